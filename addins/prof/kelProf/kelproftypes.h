// Object type numbers of the Professional family (kelProf and its viewers in kelFrmProf). The
// Lite objects it extends (connections, tables, statements) keep their Lite numbers.
#pragma once

namespace KelProfType
{
constexpr int MakerItem = 99;              // the macro maker's view
constexpr int ReportList = 131;            // "ReportList", the reports root
constexpr int Print = 141;                 // "Print": printing, and the import wizard's action
constexpr int TableDirMasterItem = 145;    // "TableDirMasterItem", the folder "Masters"
constexpr int MasterList = 146;            // "MasterList"
constexpr int MasterItem = 147;            // "MasterItem"
constexpr int MasterFieldList = 148;       // "MasterFieldList"
constexpr int MasterFieldItem = 149;       // "MasterFieldItem"
constexpr int DiagramList = 150;           // the database diagrams
constexpr int Diagram = 151;               // one diagram
constexpr int DiagramTableList = 152;      // the tables placed on a diagram
constexpr int DiagramTable = 153;          // one table on a diagram
constexpr int TableDirSQLCreateItem = 158; // "TableDirSQLCreateItem"
constexpr int TableDirSQLDropItem = 159;   // "TableDirSQLDropItem"
constexpr int SQLTblCreateList = 160;      // "SQLTblCreateList"
constexpr int TblSqlItem = 161;            // the table statement editor (no object carries it)
} // namespace KelProfType
