// SQLite statements stepped past Qt's driver: the engine's statement under a prepared query, and
// the error a failed step gives, as the driver gives it.
#pragma once

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <sqlite3.h>

// The engine's statement under a prepared SQLite query; nullptr when the driver shows none.
inline sqlite3_stmt *SqliteStatementOf(const QSqlQuery &aQuery)
{
    if (!aQuery.result())
        return nullptr;
    const QVariant handle = aQuery.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// For a step that failed with aCode: resets the statement and gives the driver's "Unable to fetch
// row" with the engine's message and code (a generic error has its own message only after the
// reset).
inline QSqlError SqliteStepError(sqlite3_stmt *aStatement, int aCode)
{
    const bool resetFirst = aCode == SQLITE_ERROR || aCode == SQLITE_CONSTRAINT;
    if (resetFirst)
        aCode = sqlite3_reset(aStatement);
    const QSqlError error(
        QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
        QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(aStatement)))),
        QSqlError::ConnectionError, QString::number(aCode));
    if (!resetFirst)
        sqlite3_reset(aStatement);
    return error;
}
