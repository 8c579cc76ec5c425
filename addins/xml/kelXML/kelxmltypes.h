// Object type numbers of the XML add-in (kelXML and its viewers in kelFrmXML).
#pragma once

namespace KelXmlType
{
constexpr int ConnectSetting = 950; // the add-in's setting item
constexpr int XMLList = 951;        // "XMLList", the XML files (the project root)
constexpr int XML = 952;            // "XML", one file
constexpr int XMLNodeList = 953;    // "XMLNodeList", the elements of a file or of an element
constexpr int XMLNode = 954;        // "XMLNode", one element
} // namespace KelXmlType
