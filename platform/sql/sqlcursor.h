// A forward-only cursor over a query result, as a dataset: the fields carry VCL kinds that the
// connection's catalog adapter gives the result columns. A cursor opened on a whole table can
// also append rows (Append, field setters, Post).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "sqldataset.h"

class QSqlQuery;
class SqlConnection;
class SqlRowStream;
struct SqlConnectionLife;

struct sqlite3_stmt;

// How a result that streams from the server gets its row count. First: the server counts the
// rows before they come, so RecordCount is known at once. AsRead: the rows are counted as they are
// read, so the first row comes sooner; a short result is read ahead and known at once, a longer
// one when its end is read (RecordCountKnown), or when RecordCount reads the rest into memory.
enum class SqlRowCount { First, AsRead };

class SqlCursor : public TDataSet
{
public:
    // Executes sql at once; EDatabaseError with the engine's message. table, when given, is the
    // one table the result reads, which makes the cursor writable. mayStream false: the statement
    // runs once, as written, and its rows are read whole (a user's own text).
    SqlCursor(SqlConnection &connection, const QString &sql, const QList<QVariant> &params,
              const QString &table = {}, bool mayStream = true, SqlRowCount count = SqlRowCount::First);
    ~SqlCursor() override;

    // Only the first call is free; moving back re-runs the statement.
    void First() override;
    void Next() override;
    bool Eof() const override { return m_eof; }
    // Rows of the result when the driver knows it without reading them all, else -1. A streamed
    // result counted as read: its rows not yet read are read into memory first; -1 when reading
    // them failed or was stopped (the rows read are no count).
    int RecordCount() const override;
    // Whether RecordCount answers without reading rows.
    bool RecordCountKnown() const;
    // Stops reading a streamed result: the rows still on the server are passed over, counted for
    // RecordCount; the cursor ends after the rows already read.
    void FinishCount();
    void Close() override;
    bool CanModify() const override { return !m_table.isEmpty(); }
    QString SQL() const { return m_sql; }

    // Called with the engine's message when moving to the next row fails; the result then ends
    // (Eof) and a lost connection is reported through the connection.
    std::function<void(const QString &message)> OnFetchError;

    PlainValue FieldPlainValue(int index) const override;
    // The connection closes: the current row is kept for reading, the statement let go.
    void LeaveStatement();
    // Another statement is about to run on the connection: the rest of a result that streams
    // from the server is read into memory first.
    void SettleStream();
    // Whether rows come from the server as the cursor moves (not yet all read).
    bool Streaming() const;
    // The connection goes while the cursor is open: the current row is kept for reading (and a
    // known count), what reads through the driver is let go. Later calls that need the
    // connection fail (EDatabaseError); closing and freeing the cursor touch nothing of it.
    // whole: the connection is still there (it was not freed under a waiting call).
    void LeaveConnection(bool whole);

protected:
    QVariant GetFieldValue(int index) const override;
    void DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &oldValues) override;

private:
    void execute();
    // Counts the rows before a stream opens (First); false when the server cannot count them.
    bool countFirst();
    // The count of a stream counted as read, reading the rest of it when needed.
    void countStream() const;
    void nextStatementRow();
    void nextStreamRow();
    // Moves the stream to its next row (SqlRowStream::Next); rows still to come from the server
    // are read up to batch at a time.
    bool streamNext(int batch);
    // mayWait: a wait on the server for the rows let go runs off the main thread, and Stop ends
    // it (SqlConnection::DropStream); false where nothing may run meanwhile (the cursor is freed).
    void leaveRows(bool mayWait = false);
    void dropStream(bool mayWait = false);
    void releaseQuery();
    // Whether the connection went (LeaveConnection).
    bool gone() const;

    SqlConnection &m_connection; // not touched once it went
    std::shared_ptr<SqlConnectionLife> m_life;
    QString m_sql;
    QList<QVariant> m_params;
    QString m_table;
    bool m_mayStream = true;
    SqlRowCount m_countMode = SqlRowCount::First;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_eof = true;
    bool m_moved = false;
    // SQLite: the statement under the query, stepped here after the first row so that the
    // rows are read without the driver's copies; null for other drivers.
    sqlite3_stmt *m_stmt = nullptr;
    // MariaDB, PostgreSQL over ODBC: the result read from the server as the cursor moves
    // (parameterless SELECTs), instead of the driver's whole copy; null for other drivers and
    // statements.
    std::unique_ptr<SqlRowStream> m_stream;
    mutable int m_streamCount = -1; // rows of the streamed result; -1 while not known
    // The row read when the connection closed under a stepping cursor.
    QList<QVariant> m_leftRow;
    bool m_left = false;
};
