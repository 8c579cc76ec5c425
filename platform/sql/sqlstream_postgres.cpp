// PostgreSQL results over ODBC read in batches through a server cursor (DECLARE ... FETCH) in a
// transaction, instead of the driver's copy of the whole result. Each batch is an ordinary result
// of the same driver, so a streamed value reads as the buffered one.
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <deque>

#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "sqlstream.h"

namespace
{

// Rows asked of the server at a time: small enough to hold, large enough that the round trips
// cost little.
constexpr int batchRows = 2000;

std::atomic<int> cursorCounter = 0;

// The connection's current transaction as the server names it ("3/17"); empty when it cannot say.
QString transactionOf(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT virtualtransaction FROM pg_locks WHERE pid = pg_backend_pid() "
                               "AND locktype = 'virtualxid'")) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

class PostgresStream : public SqlRowStream
{
public:
    PostgresStream(SqlConnection &connection, QSqlDatabase &db, const QString &name, bool ownTransaction)
        : m_connection(connection), m_life(connection.LifeOf()), m_wait(connection.WaiterOf()), m_db(db),
          m_name(name), m_ownTransaction(ownTransaction)
    {
    }
    // A stream freed before its end closes its cursor as a freed cursor does: the server gets a
    // moment to answer, then the connection is cut (SqlConnection::DropStream).
    ~PostgresStream() override
    {
        if (m_open)
            m_connection.DropStream(*this, false);
    }

    // The first batch; false when the server refused it (Error set, the cursor closed).
    bool Start()
    {
        if (!fetchBatch()) {
            Error = m_batch ? m_batch->lastError() : QSqlError();
            finish(true);
            return false;
        }
        m_record = m_batch->record();
        return true;
    }

    QSqlRecord Record() const override { return m_record; }
    const QSqlQuery *Description() const override { return m_batch.get(); }
    bool Streaming() const override { return m_open; }
    void Forget() override
    {
        m_open = false;
        m_batch.reset();
        m_db = QSqlDatabase();
    }

    bool Next() override
    {
        m_row.clear();
        m_onCopy = true;
        if (!m_settled.empty()) {
            m_row = std::move(m_settled.front());
            m_settled.pop_front();
            return true;
        }
        if (!m_open) {
            if (m_settledError.isValid()) {
                Error = m_settledError;
                m_settledError = QSqlError();
            }
            return false;
        }
        if (!nextRow())
            return false;
        m_onCopy = false;
        return true;
    }

    QVariant Value(int column) const override
    {
        if (m_onCopy)
            return m_row.value(column);
        return m_batch ? m_batch->value(column) : QVariant();
    }

    void Settle() override { readAhead(-1, -1); }

    void ReadAhead(int rows, qsizetype bytes) override { readAhead(rows, bytes); }

    qint64 Fetched() const override { return m_fetched; }

    void Drop() override
    {
        if (m_open)
            finish(false);
    }

    qint64 Finish() override
    {
        if (!m_onCopy) {
            m_row = currentRow();
            m_onCopy = true;
        }
        while (m_open && nextRow()) {
        }
        if (Error.isValid()) {
            Error = QSqlError();
            return -1;
        }
        return m_fetched;
    }

private:
    // Reads rows into memory until the end, rows rows or bytes of values (negative: no limit);
    // a failure is kept for the move past the last row read.
    void readAhead(int rows, qsizetype bytes)
    {
        if (!m_open)
            return;
        if (!m_onCopy) {
            m_row = currentRow();
            m_onCopy = true;
        }
        qsizetype read = 0;
        for (int n = 0; (rows < 0 || n < rows) && (bytes < 0 || read < bytes) && nextRow(); ++n) {
            QList<QVariant> row = currentRow();
            for (const QVariant &value : row)
                read += valueBytes(value);
            m_settled.push_back(std::move(row));
        }
        if (Error.isValid()) {
            m_settledError = Error;
            Error = QSqlError();
        }
    }

    static qsizetype valueBytes(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::QString:
            return 2 * value.toString().size();
        case QMetaType::QByteArray:
            return value.toByteArray().size();
        default:
            return 8;
        }
    }

    QList<QVariant> currentRow() const
    {
        QList<QVariant> row;
        const int count = m_record.count();
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(m_batch->value(i));
        return row;
    }

    // The next row of the server cursor, the next batch fetched when one ends; at the end or on
    // a failure (Error set) the cursor closes.
    bool nextRow()
    {
        for (;;) {
            if (m_batch->next()) {
                ++m_inBatch;
                ++m_fetched;
                return true;
            }
            if (m_batch->lastError().isValid()) {
                Error = m_batch->lastError();
                Incomplete = true;
                finish(true);
                return false;
            }
            // A short batch was the last one.
            if (m_inBatch < batchRows) {
                finish(false);
                return false;
            }
            if (!fetchBatch()) {
                Error = m_batch->lastError();
                Incomplete = true;
                finish(true);
                return false;
            }
        }
    }

    bool fetchBatch()
    {
        // Read on the waiting thread of a settle or count, the connection may be freed meanwhile:
        // nothing of it is touched then.
        if (SqlConnection::Freed(*m_life))
            throw EDatabaseError(SqlConnection::ClosedWhileRunning());
        // The batch read last stays until the next one came: its columns describe the result.
        auto batch = std::make_unique<QSqlQuery>(m_db);
        batch->setForwardOnly(true);
        bool done = false;
        m_wait([&] {
            done = batch->exec(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(batchRows).arg(m_name));
        });
        m_batch = std::move(batch);
        m_inBatch = 0;
        return done;
    }

    // Closes the server cursor and ends the transaction opened for it (rolled back after a
    // failure); the caller's own transaction stays open.
    void finish(bool failed)
    {
        m_open = false;
        // A connection gone has nothing to close, and asking would wait on a dead socket.
        if (SqlConnection::Freed(*m_life) || m_connection.Lost() ||
            (Error.isValid() && m_connection.Catalog().IsConnectionLost(Error)))
            return;
        QSqlQuery close(m_db);
        const bool closed = close.exec(QStringLiteral("CLOSE ") + m_name);
        close.finish();
        if (!m_ownTransaction)
            return;
        if (failed || !closed || !m_db.commit())
            m_db.rollback();
    }

    SqlConnection &m_connection; // not touched once the connection was freed (m_life)
    std::shared_ptr<SqlConnectionLife> m_life;
    SqlConnection::Waiter m_wait;
    QSqlDatabase m_db; // the connection's, shared
    QString m_name;
    bool m_ownTransaction;
    bool m_open = true;
    std::unique_ptr<QSqlQuery> m_batch;
    int m_inBatch = 0;
    qint64 m_fetched = 0;
    QSqlRecord m_record;
    // The current row is m_row (a settled row, none yet, the end), not the batch's.
    bool m_onCopy = true;
    QList<QVariant> m_row;
    std::deque<QList<QVariant>> m_settled;
    QSqlError m_settledError;
};

} // namespace

bool PostgresStreams(SqlConnection &connection, const QString &sql)
{
    if (!connection.ServerCursors() || connection.Driver() != u"QODBC" || !MySQLStreams(sql))
        return false;
    const QSqlDriver *driver = connection.Database().driver();
    return driver && connection.IsOpen() && driver->dbmsType() == QSqlDriver::PostgreSQL;
}

std::unique_ptr<SqlRowStream> OpenPostgresStream(SqlConnection &connection, const QString &sql)
{
    if (!PostgresStreams(connection, sql))
        return nullptr;
    QSqlDatabase &db = connection.Database();
    // A server cursor lives in a transaction: the caller's when one is open (begun through the
    // connection or typed), else one of its own that ends with the cursor. Two statements name
    // the same transaction only inside a transaction block; committing by itself, the connection
    // runs each in a new one.
    bool own = false;
    if (!connection.InTransaction()) {
        const QString before = transactionOf(db);
        const QString now = transactionOf(db);
        if (before.isEmpty() || now.isEmpty())
            return nullptr;
        if (before != now) {
            if (!db.transaction())
                return nullptr;
            own = true;
        }
    }
    const QString name = QStringLiteral("kel_rows_%1").arg(++cursorCounter);
    {
        QSqlQuery declare(db);
        if (!declare.exec(QStringLiteral("DECLARE ") + name + QStringLiteral(" NO SCROLL CURSOR FOR ") +
                          sql)) {
            declare.finish();
            if (own)
                db.rollback();
            return nullptr;
        }
    }
    auto stream = std::make_unique<PostgresStream>(connection, db, name, own);
    if (!stream->Start())
        return nullptr;
    return stream;
}
