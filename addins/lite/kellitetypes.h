// Object type numbers of the Lite family: the SQL dialects (plug-in kelDialect) and the
// connections, their folders, tables, fields, data, statements and indexes (kelLite), whose
// viewers and actions kelFrmLite registers. Other families include it for the Lite objects
// they extend.
#pragma once

#include "kelcoretypes.h"

namespace KelLiteType
{
constexpr int DialectList = 51;                       // the root list of all dialects
constexpr int Dialect = 52;                           // one dialect
constexpr int DialectItemList = 53;                   // the part list of a dialect
constexpr int DialectDataTypesPart = 54;              // part "Data Types"
constexpr int DialectEventsPart = 55;                 // part "Events" (never registered)
constexpr int DialectDDLPart = 56;                    // part "DDLs"
constexpr int DialectWordsPart = 57;                  // part "Words"
constexpr int KeyWordList = 58;                       // the key-word lists of a dialect
constexpr int KeyWord = 59;                           // one key-word list
constexpr int DDLList = 60;                           // the DDL templates of a dialect
constexpr int DDLItem = 61;                           // one DDL template
constexpr int DataTypeList = 62;                      // the data types of a dialect
constexpr int DataType = 63;                          // one data type
constexpr int ConnectSetting = 100;                   // the setting item of the connections' layout database
constexpr int ConnectList = KelCoreType::ConnectList; // "ConnectList", the project root
constexpr int Connect = KelCoreType::Connect;         // "Connect", one connection
constexpr int ConnectDirList = 103;                   // "ConnectDirList", the folders of a connection
constexpr int ConnectDirTableItem = 104;              // "ConnectDirTableItem", the folder of tables
constexpr int ConnectDirSQLItem = 105;                // "ConnectDirSQLItem", the folder of statements
constexpr int TableList = KelCoreType::TableList;     // "TableList"
constexpr int Table = 107;                            // "Table"
constexpr int TableDirList = 108;                     // "TableDirList", the folders of a table
constexpr int TableDirFieldsItem = 109;               // "TableDirFieldsItem"
constexpr int FieldList = 111;                        // "FieldList"
constexpr int Field = 112;                            // "Field"
constexpr int DataList = 113;                         // "DataList", the rows of a table or a result
constexpr int Data = 114;                             // "Data", one row
constexpr int TableListSetting = 116;                 // the setting item of the table list
constexpr int SQLList = 117;                          // "SQLList"
constexpr int SQL = 118;                              // "SQL", one statement
constexpr int TableDirIndexItem = 119;                // "TableDirIndexItem"
constexpr int IndexList = 120;                        // "IndexList"
constexpr int Index = 121;                            // "Index"
} // namespace KelLiteType
