// Server results read row by row as the caller moves, instead of loaded whole before the first
// row: the rows not yet read stay on the server's side of the connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <deque>
#include <memory>

class QSqlDatabase;
class QSqlQuery;
class SqlConnection;

class SqlRowStream
{
public:
    virtual ~SqlRowStream() = default;
    // The result's columns, as the driver describes them.
    virtual QSqlRecord Record() const = 0;
    // Moves to the next row; false at the end or when reading failed (Error set).
    virtual bool Next() = 0;
    // Column of the current row, the value Qt's driver gives for it.
    virtual QVariant Value(int column) const = 0;
    // Reads the rows still on the server into memory, so that the connection can run other
    // statements; the current row and the rows after it stay as they are.
    virtual void Settle() = 0;
    // Whether rows are still being read from the server.
    virtual bool Streaming() const = 0;
    // A result of the driver whose columns are the stream's, for the catalog to describe them;
    // null when Record() says all there is.
    virtual const QSqlQuery *Description() const { return nullptr; }
    // Reads up to rows rows (or bytes of values) ahead into memory, so that a short result ends
    // at once; the rows are given as they would have been.
    virtual void ReadAhead(int rows, qsizetype bytes) = 0;
    // Rows read from the server so far (at the end: the rows of the result).
    virtual qint64 Fetched() const = 0;
    // Reads the rows still on the server without keeping them; the result's row count, or -1
    // when reading failed.
    virtual qint64 Finish() = 0;
    // Whether Next has its row (or the end) in memory already, so that it waits on nothing.
    virtual bool RowAhead() const { return false; }
    // Lets go of the rows still on the server now (the server is told: the result read off, the
    // server cursor closed), so that freeing the stream waits on nothing; the rows read ahead stay.
    virtual void Drop() = 0;
    // The connection goes: nothing more is said to the server, and freeing the stream afterwards
    // frees only its memory. The rows already read stay.
    virtual void Forget() = 0;
    QSqlError Error;
    // Whether reading failed (or was stopped) before the result's end: the rows read are not all
    // of it, and their number is no count of it.
    bool Incomplete = false;
};

// Whether sql is a statement whose result can stream: one SELECT, no INTO.
bool MySQLStreams(const QString &sql);

// A streamed MariaDB/MySQL result of a parameterless SELECT on db (a QMYSQL connection), or null
// when the statement is not one that streams or the server refused it (the caller then runs it
// the usual way, which reports the server's error).
std::unique_ptr<SqlRowStream> OpenMySQLStream(QSqlDatabase &db, const QString &sql);

// Whether sql on connection is a statement whose result can stream from a PostgreSQL server over
// ODBC: one SELECT, no INTO, on a connection whose caller asked for server cursors.
bool PostgresStreams(SqlConnection &connection, const QString &sql);

// A PostgreSQL result of a parameterless SELECT over ODBC, read in batches through a server
// cursor in the caller's transaction, or in one of its own (begun here, ended when the rows are
// read, the stream settled or dropped); null when the statement does not stream or the server
// refused the cursor (the caller then runs it the usual way, which reports the server's error).
std::unique_ptr<SqlRowStream> OpenPostgresStream(SqlConnection &connection, const QString &sql);
