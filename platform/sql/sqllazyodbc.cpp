// The ODBC driver manager loaded at the first ODBC call instead of at start: the functions the
// program calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <sql.h>
#include <sqlext.h>

namespace
{
// One library object serves every forwarder below, so a handle made through one call goes back to
// the same driver manager in the next. The name carries the major version 2, the runtime library's
// own name, so no development package has to be installed.
LazyLibrary odbcLibrary("libodbc.so.2");
}

// InputHandle is the parent of the new handle: null for an environment, the environment for a
// connection, the connection for a statement. OdbcBindingOf uses the last form for its probing
// statement.
KEL_LAZY_FORWARDER SQLRETURN SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle,
                                            SQLHANDLE *OutputHandle)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLAllocHandle)(HandleType, InputHandle, OutputHandle);
}

// rgbValue and pcbValue are kept as addresses and read only when the statement runs, so the
// caller's memory must outlive this call. OdbcExecBound holds its buffers in a vector for that
// reason.
KEL_LAZY_FORWARDER SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
                                              SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN cbColDef,
                                              SQLSMALLINT ibScale, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                              SQLLEN *pcbValue)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLBindParameter)(hstmt, ipar, fParamType, fCType, fSqlType, cbColDef,
                                                        ibScale, rgbValue, cbValueMax, pcbValue);
}

// ODBC lets another thread cancel a statement that is still executing, so this can be entered
// while a different forwarder is waiting inside the library.
KEL_LAZY_FORWARDER SQLRETURN SQLCancel(SQLHSTMT StatementHandle)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLCancel)(StatementHandle);
}

// Reports an error when no cursor is open, unlike SQLFreeStmt with SQL_CLOSE. OdbcBindingOf
// ignores the result, as its probe may have opened none.
KEL_LAZY_FORWARDER SQLRETURN SQLCloseCursor(SQLHSTMT StatementHandle)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLCloseCursor)(StatementHandle);
}

// iField decides where the answer goes: texts into pCharAttr, numbers into pNumAttr. cbCharAttrMax
// counts bytes, not characters, although the text is wide.
KEL_LAZY_FORWARDER SQLRETURN SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField,
                                              SQLPOINTER pCharAttr, SQLSMALLINT cbCharAttrMax,
                                              SQLSMALLINT *pcbCharAttr, SQLLEN *pNumAttr)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLColAttributeW)(hstmt, iCol, iField, pCharAttr, cbCharAttrMax,
                                                        pcbCharAttr, pNumAttr);
}

// The answer is a result set on hstmt, read with SQLFetch and SQLGetData like that of a query. The
// name lengths count characters, or are SQL_NTS for terminated names.
KEL_LAZY_FORWARDER SQLRETURN SQLColumnsW(SQLHSTMT hstmt, SQLWCHAR *szCatalogName, SQLSMALLINT cbCatalogName,
                                         SQLWCHAR *szSchemaName, SQLSMALLINT cbSchemaName,
                                         SQLWCHAR *szTableName, SQLSMALLINT cbTableName,
                                         SQLWCHAR *szColumnName, SQLSMALLINT cbColumnName)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLColumnsW)(hstmt, szCatalogName, cbCatalogName, szSchemaName,
                                                   cbSchemaName, szTableName, cbTableName, szColumnName,
                                                   cbColumnName);
}

// cbSqlStr counts characters, or is SQL_NTS for a terminated text, which is how OdbcBindingOf
// passes its probe.
KEL_LAZY_FORWARDER SQLRETURN SQLExecDirectW(SQLHSTMT hstmt, SQLWCHAR *szSqlStr, SQLINTEGER cbSqlStr)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLExecDirectW)(hstmt, szSqlStr, cbSqlStr);
}

// The end of the rows comes back as SQL_NO_DATA, which SQL_SUCCEEDED counts as no success, so one
// test covers both the end and an error.
KEL_LAZY_FORWARDER SQLRETURN SQLFetch(SQLHSTMT StatementHandle)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLFetch)(StatementHandle);
}

// Handles go in the reverse order of their making: statements, then the disconnected connection,
// then the environment.
KEL_LAZY_FORWARDER SQLRETURN SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLFreeHandle)(HandleType, Handle);
}

// Option chooses what is let go. OdbcExecBound passes SQL_RESET_PARAMS, which drops the bound
// parameter addresses but leaves the statement prepared and its cursor open.
KEL_LAZY_FORWARDER SQLRETURN SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLFreeStmt)(StatementHandle, Option);
}

// Attribute decides whether Value receives a number or a text; BufferLength matters for texts and
// counts bytes.
KEL_LAZY_FORWARDER SQLRETURN SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                               SQLPOINTER Value, SQLINTEGER BufferLength,
                                               SQLINTEGER *StringLength)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLGetConnectAttr)(ConnectionHandle, Attribute, Value, BufferLength,
                                                         StringLength);
}

// BufferLength counts bytes for wide texts too. A null column is reported only through
// StrLen_or_Ind, as SQL_NULL_DATA, and the call fails if that pointer is null then.
KEL_LAZY_FORWARDER SQLRETURN SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                        SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                                        SQLLEN *StrLen_or_Ind)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLGetData)(StatementHandle, ColumnNumber, TargetType, TargetValue,
                                                  BufferLength, StrLen_or_Ind);
}

// Records count from 1 and SQL_NO_DATA follows the last. The next ODBC call on the handle discards
// them, so they must be read right after the failure. cbErrorMsgMax counts characters, and
// szSqlState needs room for five and a terminator.
KEL_LAZY_FORWARDER SQLRETURN SQLGetDiagRecW(SQLSMALLINT fHandleType, SQLHANDLE handle, SQLSMALLINT iRecord,
                                            SQLWCHAR *szSqlState, SQLINTEGER *pfNativeError,
                                            SQLWCHAR *szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                                            SQLSMALLINT *pcbErrorMsg)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLGetDiagRecW)(fHandleType, handle, iRecord, szSqlState, pfNativeError,
                                                      szErrorMsg, cbErrorMsgMax, pcbErrorMsg);
}

// The type written to rgbInfoValue depends on fInfoType: the conversion items OdbcBindingOf asks
// for are 32-bit masks, others are 16-bit numbers or texts. cbInfoValueMax counts bytes.
KEL_LAZY_FORWARDER SQLRETURN SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
                                         SQLSMALLINT cbInfoValueMax, SQLSMALLINT *pcbInfoValue)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLGetInfoW)(hdbc, fInfoType, rgbInfoValue, cbInfoValueMax,
                                                   pcbInfoValue);
}

// Gives a result set with a row for each matching type of the data source; OdbcBindingOf reads the
// column size of timestamps from its third column.
KEL_LAZY_FORWARDER SQLRETURN SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLGetTypeInfo)(StatementHandle, DataType);
}

// A count of 0 means the statement returns no rows, as after an update, which tells it from a
// query that found nothing.
KEL_LAZY_FORWARDER SQLRETURN SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT *ColumnCount)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLNumResultCols)(StatementHandle, ColumnCount);
}

// The names are taken literally, not as search patterns as SQLColumnsW may take them, so the
// caller must know the exact table.
KEL_LAZY_FORWARDER SQLRETURN SQLPrimaryKeysW(SQLHSTMT hstmt, SQLWCHAR *szCatalogName,
                                             SQLSMALLINT cbCatalogName, SQLWCHAR *szSchemaName,
                                             SQLSMALLINT cbSchemaName, SQLWCHAR *szTableName,
                                             SQLSMALLINT cbTableName)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLPrimaryKeysW)(hstmt, szCatalogName, cbCatalogName, szSchemaName,
                                                       cbSchemaName, szTableName, cbTableName);
}

// Besides the indexes the result set may hold a row about the table itself, marked SQL_TABLE_STAT,
// which a reader of indexes has to skip.
KEL_LAZY_FORWARDER SQLRETURN SQLStatisticsW(SQLHSTMT hstmt, SQLWCHAR *szCatalogName,
                                            SQLSMALLINT cbCatalogName, SQLWCHAR *szSchemaName,
                                            SQLSMALLINT cbSchemaName, SQLWCHAR *szTableName,
                                            SQLSMALLINT cbTableName, SQLUSMALLINT fUnique,
                                            SQLUSMALLINT fAccuracy)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLStatisticsW)(hstmt, szCatalogName, cbCatalogName, szSchemaName,
                                                      cbSchemaName, szTableName, cbTableName, fUnique,
                                                      fAccuracy);
}

// szTableType is a list of types separated by commas, such as TABLE,VIEW, not a pattern.
KEL_LAZY_FORWARDER SQLRETURN SQLTablesW(SQLHSTMT hstmt, SQLWCHAR *szCatalogName, SQLSMALLINT cbCatalogName,
                                        SQLWCHAR *szSchemaName, SQLSMALLINT cbSchemaName,
                                        SQLWCHAR *szTableName, SQLSMALLINT cbTableName, SQLWCHAR *szTableType,
                                        SQLSMALLINT cbTableType)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLTablesW)(hstmt, szCatalogName, cbCatalogName, szSchemaName,
                                                  cbSchemaName, szTableName, cbTableName, szTableType,
                                                  cbTableType);
}

// The position in the list is kept with the environment: start with SQL_FETCH_FIRST and go on with
// SQL_FETCH_NEXT until SQL_NO_DATA. The texts are narrow here, so both buffer lengths count bytes.
KEL_LAZY_FORWARDER SQLRETURN SQLDataSources(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction,
                                            SQLCHAR *ServerName, SQLSMALLINT BufferLength1,
                                            SQLSMALLINT *NameLength1, SQLCHAR *Description,
                                            SQLSMALLINT BufferLength2, SQLSMALLINT *NameLength2)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLDataSources)(EnvironmentHandle, Direction, ServerName, BufferLength1,
                                                      NameLength1, Description, BufferLength2, NameLength2);
}

// Walks the installed drivers as SQLDataSources walks the sources. The attributes arrive as
// several terminated key=value texts in a row with an empty one last, so reading up to the first
// NUL yields just the first pair.
KEL_LAZY_FORWARDER SQLRETURN SQLDrivers(SQLHENV henv, SQLUSMALLINT fDirection, SQLCHAR *szDriverDesc,
                                        SQLSMALLINT cbDriverDescMax, SQLSMALLINT *pcbDriverDesc,
                                        SQLCHAR *szDriverAttributes, SQLSMALLINT cbDrvrAttrMax,
                                        SQLSMALLINT *pcbDrvrAttr)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLDrivers)(henv, fDirection, szDriverDesc, cbDriverDescMax,
                                                  pcbDriverDesc, szDriverAttributes, cbDrvrAttrMax,
                                                  pcbDrvrAttr);
}

// Value is either a number put into the pointer itself or the address of a text, depending on
// Attribute. Some attributes, such as the login timeout, count only when set before connecting.
KEL_LAZY_FORWARDER SQLRETURN SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                               SQLPOINTER Value, SQLINTEGER StringLength)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLSetConnectAttr)(ConnectionHandle, Attribute, Value, StringLength);
}

// SQL_ATTR_ODBC_VERSION has to be set here before a connection handle is allocated from the
// environment, or that allocation fails.
KEL_LAZY_FORWARDER SQLRETURN SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                           SQLINTEGER StringLength)
{
    return KEL_LAZY_CALL(odbcLibrary, SQLSetEnvAttr)(EnvironmentHandle, Attribute, Value, StringLength);
}
