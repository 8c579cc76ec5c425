// The registration of kelFrmXML: the pages of the XML add-in's objects, in the order file list,
// element, element list, file.
#pragma once

#include <QPixmap>
#include <memory>

#include "keludllreg.h"

// The add-in's file name.
QString KelFrmXMLName();
// One of the add-in's icons ("XMLFILE", "XMLNODE", "XMLNODEITEM").
std::unique_ptr<QPixmap> KelFrmXMLIcon(const QString &aName);

extern "C" void RegisterKelFrmXML(TKelHandle aHandle);
