// A database connection through Qt SQL.
#include "sqlconnection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "rtlformat.h"
#include "sqlcatalog.h"
#include "sqlcursor.h"

namespace
{
int connectionCounter = 0;
}

SqlConnection::SqlConnection(const QString &driver)
    : m_driver(driver), m_name(QStringLiteral("kelsql-%1").arg(++connectionCounter))
{
    m_db = QSqlDatabase::addDatabase(driver, m_name);
    m_catalog = CreateSqlCatalog(driver);
}

SqlConnection::~SqlConnection()
{
    Close();
    dropStatements();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QString SqlConnection::ErrorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    // SQLite states "not an error" when the driver itself refused the statement.
    if (text.isEmpty() || text == u"not an error")
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database error");
    return text;
}

QString SqlConnection::NoteError(const QSqlError &error)
{
    return NoteFailure(ErrorText(error), m_catalog->IsConnectionLost(error));
}

QString SqlConnection::NoteFailure(const QString &text, bool lost)
{
    QString result = text;
    const bool stalled = m_watch.Stalled();
    if (stalled)
        result = Format(QStringLiteral("Lost connection: the server did not answer for %d s. %s"),
                        {m_watch.StalledAfter(), text});
    if (stalled || lost) {
        // Nothing more will come over these sockets.
        m_watch.Stop();
        m_lost = true;
        if (OnConnectionLost)
            OnConnectionLost();
    }
    return result;
}

void SqlConnection::fail(const QSqlError &error)
{
    throw EDatabaseError(NoteError(error));
}

void SqlConnection::Open()
{
    if (m_db.isOpen())
        return;
    if (!m_db.isValid())
        throw EDatabaseError(Format(QStringLiteral("Driver not loaded: %s"), {m_driver}));
    m_lost = false;
    m_watch.BeginOpen();
    const bool opened = m_db.open();
    m_watch.EndOpen(opened);
    if (!opened) {
        const QSqlError error = m_db.lastError();
        m_db.close();
        QString text = ErrorText(error);
        if (m_watch.Stalled())
            text = Format(QStringLiteral("Lost connection: the server did not answer for %d s. %s"),
                          {m_watch.StalledAfter(), text});
        throw EDatabaseError(text);
    }
    try {
        SqlStallWatch::Call call(m_watch);
        m_catalog->Configure(*this);
    } catch (...) {
        m_watch.Stop();
        m_db.close();
        throw;
    }
}

void SqlConnection::SettleStream()
{
    if (SqlCursor *cursor = m_streaming) {
        m_streaming = nullptr;
        cursor->SettleStream();
    }
}

void SqlConnection::Close()
{
    // Closing ends every statement of the connection.
    for (SqlCursor *cursor : QSet<SqlCursor *>(m_stepping))
        cursor->LeaveStatement();
    m_stepping.clear();
    if (SqlCursor *cursor = m_streaming) {
        m_streaming = nullptr;
        cursor->LeaveStatement();
    }
    dropStatements();
    if (!m_db.isOpen())
        return;
    if (m_inTransaction) {
        m_inTransaction = false;
        // A lost connection has nothing to roll back, and asking would wait on a dead socket.
        if (!m_lost) {
            SqlStallWatch::Call call(m_watch);
            m_db.rollback();
        }
    }
    m_watch.Stop();
    m_db.close();
}

void SqlConnection::BeginTransaction()
{
    SettleStream();
    SqlStallWatch::Call call(m_watch);
    if (!m_db.transaction())
        fail(m_db.lastError());
    m_inTransaction = true;
}

void SqlConnection::Commit()
{
    SettleStream();
    SqlStallWatch::Call call(m_watch);
    if (!m_db.commit())
        fail(m_db.lastError());
    m_inTransaction = false;
}

void SqlConnection::Rollback()
{
    SettleStream();
    // A failed rollback still ends the transaction for the engine.
    m_inTransaction = false;
    SqlStallWatch::Call call(m_watch);
    if (!m_db.rollback())
        fail(m_db.lastError());
}

void SqlConnection::Exec(QSqlQuery &query, const QString &sql, const QList<QVariant> &params,
                         bool forwardOnly)
{
    SettleStream();
    if (!m_db.isOpen())
        throw EDatabaseError(QStringLiteral("Database is not open"));
    query.setForwardOnly(forwardOnly);
    SqlStallWatch::Call call(m_watch);
    if (!query.prepare(sql))
        fail(query.lastError());
    for (const QVariant &p : params)
        query.addBindValue(p);
    if (!query.exec())
        fail(query.lastError());
}

void SqlConnection::dropStatements()
{
    qDeleteAll(m_statements);
    m_statements.clear();
}

QSqlQuery *SqlConnection::keptStatement(const QString &sql)
{
    // SQLite only: a prepared statement of a server driver may hold server resources or a
    // transaction of its own.
    if (m_driver != u"QSQLITE" || !m_db.isOpen())
        return nullptr;
    if (QSqlQuery *kept = m_statements.value(sql))
        return kept;
    const QStringView head = QStringView(sql).trimmed().left(6);
    if (head.compare(u"INSERT", Qt::CaseInsensitive) != 0 &&
        head.compare(u"UPDATE", Qt::CaseInsensitive) != 0 &&
        head.compare(u"DELETE", Qt::CaseInsensitive) != 0)
        return nullptr;
    if (m_statements.size() >= 64)
        dropStatements();
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    SqlStallWatch::Call call(m_watch);
    if (!query->prepare(sql))
        fail(query->lastError());
    QSqlQuery *kept = query.release();
    m_statements.insert(sql, kept);
    return kept;
}

void SqlConnection::Execute(const QString &sql, const QList<QVariant> &params)
{
    SettleStream();
    if (QSqlQuery *kept = keptStatement(sql)) {
        for (int i = 0; i < params.size(); ++i)
            kept->bindValue(i, params[i]);
        SqlStallWatch::Call call(m_watch);
        if (!kept->exec())
            fail(kept->lastError());
        return;
    }
    QSqlQuery query(m_db);
    Exec(query, sql, params, true);
}

int SqlConnection::ExecuteCount(const QString &sql, const QList<QVariant> &params)
{
    SettleStream();
    QSqlQuery query(m_db);
    Exec(query, sql, params, true);
    return query.numRowsAffected();
}

std::unique_ptr<SqlCursor> SqlConnection::OpenCursor(const QString &sql, const QList<QVariant> &params)
{
    return std::make_unique<SqlCursor>(*this, sql, params);
}

std::unique_ptr<SqlCursor> SqlConnection::OpenTable(const QString &table)
{
    return std::make_unique<SqlCursor>(*this, QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table),
                                       QList<QVariant>(), table);
}

qint64 SqlConnection::LastInsertId(const QString &table)
{
    SettleStream();
    return m_catalog->LastIdentity(*this, table);
}

QString SqlConnection::QuoteIdentifier(const QString &name) const
{
    // The drivers' own helper leaves a name it takes for quoted already as it stands ("[a]",
    // "\"a\""), so such a name would end its own quotes: only the quote character is the driver's.
    QChar open = u'"';
    bool qualified = false;
    if (const QSqlDriver *driver = m_db.driver()) {
        const QString probe = driver->escapeIdentifier(QStringLiteral("x"), QSqlDriver::FieldName);
        if (probe.size() == 3 && probe[1] == u'x' && !probe[0].isSpace() && !probe[0].isLetterOrNumber())
            open = probe[0];
        // Drivers other than SQLite's read "a.b" as a qualified name, as their helper does.
        qualified = Driver() != u"QSQLITE";
    }
    const QChar close = open == u'[' ? QChar(u']') : open;
    const auto quoted = [&](const QString &part) {
        return open + QString(part).replace(close, QString(2, close)) + close;
    };
    if (!qualified)
        return quoted(name);
    QStringList parts = name.split(u'.');
    for (QString &part : parts)
        part = quoted(part);
    return parts.join(u'.');
}

SqlCatalog &SqlConnection::Catalog()
{
    return *m_catalog;
}
