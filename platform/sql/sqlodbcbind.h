// Values bound to an ODBC statement past Qt's driver, a text with its own length: Qt's QODBC
// (6.4) counts the terminator into a wide text's length, and drivers that take the length as
// given (MariaDB's) store a NUL byte after every text. Also the driver's messages of a handle.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QSqlQuery;

// How a driver takes values, read once per connection as Qt's driver reads it.
struct OdbcBinding {
    bool wideTexts = false; // texts as UTF-16 (SQL_C_WCHAR); else UTF-8 (SQL_C_CHAR)
    int timestampSize = 19; // column size of the driver's timestamps; the fraction digits follow
};

// The binding of the driver behind an ODBC connection handle (SQLHDBC).
OdbcBinding OdbcBindingOf(void *dbc);

// Binds params to the "?" marks of query (prepared on a QODBC connection; no values given to Qt)
// and executes it through Qt, which reads the result as its own. Each value binds as Qt's driver
// binds its type, a text with its own length (no terminator). False when the driver refuses a
// value (its message in *bindError) or the statement fails (the error in the query).
bool OdbcExecBound(QSqlQuery &query, const QList<QVariant> &params, const OdbcBinding &binding,
                   QString *bindError);

// The driver's messages about a handle (SQLGetDiagRec), joined; whenNone when it has none. type is
// the handle's SQL_HANDLE_ kind.
QString OdbcDiagnostics(short type, void *handle, const QString &whenNone);
