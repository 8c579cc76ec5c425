// A database connection through Qt SQL.
#include "sqlconnection.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>
#include <atomic>
#include <limits>
#include <sqlite3.h>
#include <utility>

#include "rtlformat.h"
#include "rtlwait.h"
#include "sqlaffected.h"
#include "sqlcatalog.h"
#include "sqlcursor.h"
#include "sqldriver_ibase.h"
#include "sqlitestep.h"
#include "sqlstream.h"

namespace
{
int connectionCounter = 0;
int localWaits = 0; // calls on local files waiting off the main thread; main thread only

// Marks the driver's statement of a query as the one the connection runs while it lives.
class RunningMark
{
public:
    RunningMark(SqlRunningStatement &aRunning, const QSqlQuery &aQuery) : m_running(aRunning)
    {
        const QVariant handle = aQuery.result() ? aQuery.result()->handle() : QVariant();
        std::lock_guard lock(m_running.Mutex);
        m_running.Handle = handle.isValid() && handle.metaType() == QMetaType::fromType<void *>()
                               ? *static_cast<void *const *>(handle.constData())
                               : nullptr;
    }
    ~RunningMark()
    {
        std::lock_guard lock(m_running.Mutex);
        m_running.Handle = nullptr;
    }
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;

private:
    SqlRunningStatement &m_running;
};

} // namespace

struct SqlConnectionLife {
    std::atomic<int> waits{0};      // calls waiting on the server (WaitOn, the Firebird driver's)
    std::atomic<bool> freed{false}; // the connection went while a call waited
    std::atomic<bool> abandoned{false};
    // What the waiting call may still use once the connection went; freed when it returned.
    QSqlDatabase db;
    QString name;
    std::unique_ptr<SqlCatalog> catalog;
    // Main thread only: the cursors open on the connection, and whether it went.
    QSet<SqlCursor *> cursors;
    bool gone = false;

    // The connection goes: its cursors let go of their statements while the driver is still
    // there. whole: the connection's own members are still there too.
    void leaveCursors(bool whole)
    {
        gone = true;
        const QSet<SqlCursor *> open = std::exchange(cursors, {});
        for (SqlCursor *cursor : open)
            cursor->LeaveConnection(whole);
    }
    void release()
    {
        leaveCursors(false);
        db.close(); // the cut connection: the server takes back what was not committed
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        catalog.reset();
    }
    // From inside the driver's own call: once that call is over.
    static void releaseLater(const std::shared_ptr<SqlConnectionLife> &aLife)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [aLife] {
                    if (aLife->waits == 0)
                        aLife->release();
                },
                Qt::QueuedConnection);
        else
            aLife->release();
    }
};

SqlConnection::SqlConnection(const QString &driver)
    : m_driver(driver), m_name(QStringLiteral("kelsql-%1").arg(++connectionCounter)),
      m_life(std::make_shared<Life>())
{
    m_db = QSqlDatabase::addDatabase(driver, m_name);
    m_catalog = CreateSqlCatalog(driver);
}

SqlConnection::~SqlConnection()
{
    if (m_life->waits > 0) {
        // A call of ours waits below the event that frees us: its sockets are shut, so it returns
        // soon as cancelled, and the driver it still uses goes then (WaitOn), after the cursors
        // let go of theirs.
        m_life->gone = true;
        m_life->freed = true;
        m_watch->Cut();
        if (m_driver == u"QSQLITE")
            m_watch->StopLocal();
        m_life->db = m_db;
        m_life->name = m_name;
        m_life->catalog = std::move(m_catalog);
        dropStatements();
        return;
    }
    m_life->leaveCursors(true);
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
    QString text = ErrorText(error);
    // A database file that cannot grow (SQLITE_FULL) is named, as every other write names its file.
    if (m_driver == u"QSQLITE" && (error.nativeErrorCode().toInt() & 0xff) == 13)
        text = QStringLiteral("Cannot write file \"%1\": %2").arg(m_db.databaseName(), text);
    return NoteFailure(text, m_catalog->IsConnectionLost(error));
}

QString SqlConnection::NoteFailure(const QString &text, bool lost)
{
    QString result = text;
    const bool stalled = m_watch->Stalled();
    const bool cut = m_watch->WasCut();
    if (cut)
        result = NotStopped() + u' ' + text;
    else if (stalled)
        result = Format(QStringLiteral("Lost connection: the server did not answer for %d s. %s"),
                        {m_watch->StalledAfter(), text});
    else if (!lost && m_watch->WasStopped())
        return Stopped(); // the engine's words for it add nothing
    if (stalled || lost || cut) {
        // Nothing more will come over these sockets. One loss is told once: the end of the wait
        // that found it may have told it already.
        m_watch->Stop();
        const bool told = m_lost;
        m_lost = true;
        if (!told && OnConnectionLost)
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
    // A local file has no socket to watch: its open starts no watching thread.
    const bool watched = m_driver != u"QSQLITE";
    if (watched)
        m_watch->BeginOpen();
    bool opened = false;
    if (watched) {
        WaitOn([this, &opened] { opened = m_db.open(); });
    } else {
        SqlStallWatch::Call call(*m_watch);
        opened = m_db.open();
    }
    if (watched)
        m_watch->EndOpen(opened);
    // The Firebird driver's own calls on the server (statements, rows read in batches,
    // transactions) wait off the main thread too.
    if (opened && m_driver == IbaseDriverName() && onServer())
        SetIbaseWaiter(m_db, [this, life = m_life, watch = m_watch](const std::function<void()> &call) {
            // A connection freed or given up: its sockets are shut, the call answers at once.
            if (life->freed || life->abandoned) {
                call();
                return;
            }
            runWatched(life, watch, call, true, true, this);
        });
    if (!opened) {
        const QSqlError error = m_db.lastError();
        m_db.close();
        QString text = ErrorText(error);
        if (m_watch->WasCut())
            text = QStringLiteral("Lost connection: the wait on the server was ended. ") + text;
        else if (m_watch->Stalled())
            text = Format(QStringLiteral("Lost connection: the server did not answer for %d s. %s"),
                          {m_watch->StalledAfter(), text});
        throw EDatabaseError(text);
    }
    try {
        SqlStallWatch::Call call(*m_watch);
        m_catalog->Configure(*this);
        if (onServer() || m_driver == u"QSQLITE")
            m_watch->SetStopper(m_catalog->Stopper(*this));
    } catch (...) {
        m_watch->Stop();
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

void SqlConnection::DropStream(SqlRowStream &stream, bool mayWait)
{
    // A connection given up has its sockets shut: the stream lets go at once.
    if (mayWait && !m_life->abandoned) {
        WaitOn([&stream] { stream.Drop(); }, true);
        return;
    }
    {
        SqlStallWatch::Call call(*m_watch, DropAnswerMs);
        stream.Drop();
    }
    noteEnded();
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
    // What the driver does from here on no longer waits through this connection.
    if (m_driver == IbaseDriverName())
        SetIbaseWaiter(m_db, {});
    m_watch->SetStopper({});
    if (!m_db.isOpen())
        return;
    if (m_inTransaction) {
        m_inTransaction = false;
        // A lost connection has nothing to roll back, and asking would wait on a dead socket.
        if (!m_lost) {
            SqlStallWatch::Call call(*m_watch);
            m_db.rollback();
        }
    }
    m_watch->Stop();
    m_db.close();
}

void SqlConnection::BeginTransaction()
{
    SettleStream();
    bool begun = false;
    WaitOn([&] { begun = m_db.transaction(); });
    if (!begun)
        fail(m_db.lastError());
    m_inTransaction = true;
}

void SqlConnection::Commit()
{
    SettleStream();
    bool done = false;
    WaitOn([&] { done = m_db.commit(); });
    if (!done)
        fail(m_db.lastError());
    m_inTransaction = false;
}

void SqlConnection::Rollback()
{
    SettleStream();
    // A failed rollback still ends the transaction for the engine.
    m_inTransaction = false;
    bool done = false;
    WaitOn([&] { done = m_db.rollback(); });
    if (!done)
        fail(m_db.lastError());
}

void SqlConnection::Exec(QSqlQuery &query, const QString &sql, const QList<QVariant> &params,
                         bool forwardOnly)
{
    SettleStream();
    if (!m_db.isOpen())
        throw EDatabaseError(QStringLiteral("Database is not open"));
    query.setForwardOnly(forwardOnly);
    bool ran = false;
    QString bindError;
    WaitOn([&] {
        // Firebird: a statement given no values runs as written. Its ":name" may be a variable of
        // the statement's own (EXECUTE BLOCK, a procedure's body), not a placeholder.
        if (params.isEmpty() && m_driver == IbaseDriverName()) {
            ran = query.exec(sql);
            return;
        }
        if (!query.prepare(sql))
            return;
        const RunningMark running(*m_running, query);
        ran = m_catalog->ExecPrepared(query, params, &bindError);
    });
    if (!ran && !bindError.isEmpty())
        throw EDatabaseError(NoteFailure(bindError, m_catalog->IsConnectionLost(QSqlError())));
    if (!ran)
        fail(query.lastError());
}

bool SqlConnection::onServer() const
{
    if (m_driver == u"QMYSQL" || m_driver == u"QODBC" || m_driver == u"QPSQL")
        return true;
    if (m_driver != IbaseDriverName())
        return false;
    // Firebird on a server: "host:path", "host/port:path", "inet://host/path"; a path or an
    // alias alone is the embedded engine, which reads a local file.
    if (!m_db.hostName().isEmpty())
        return true;
    const QString locator = m_db.databaseName();
    const qsizetype colon = locator.indexOf(u':');
    return colon > 0 && !locator.left(colon).contains(u'\\') && locator.at(0) != u'/';
}

void SqlConnection::WaitOn(const std::function<void()> &call, bool wholeMessages)
{
    if (m_life->abandoned)
        throw EDatabaseError(ClosedWhileRunning());
    // A call on a server waits off the main thread; so does one on a local file that Stop may end.
    if (onServer()) {
        if (m_life->waits == 0)
            m_watch->ForgetStop();
        if (runWatched(m_life, m_watch, call, wholeMessages, false, this))
            throw EDatabaseError(ClosedWhileRunning());
        return;
    }
    refuseWhileWaiting();
    // A stop asked of an earlier call says nothing of this one's failure.
    if (m_life->waits == 0)
        m_watch->ForgetStop();
    if (stoppableHere()) {
        if (runWatched(m_life, m_watch, call, false, false, this, true))
            throw EDatabaseError(ClosedWhileRunning());
        return;
    }
    SqlStallWatch::Call watched(*m_watch);
    call();
}

bool SqlLocalCallWaiting()
{
    return localWaits > 0;
}

bool SqlConnection::stoppableHere() const
{
    return KelInStoppableScope() && !KelWaiting() && m_driver == u"QSQLITE";
}

void SqlConnection::refuseWhileWaiting() const
{
    if (m_life->waits == 0 || m_driver != u"QSQLITE")
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        throw EDatabaseError(QStringLiteral("The connection is busy with another statement."));
}

bool SqlConnection::runWatched(std::shared_ptr<Life> life, std::shared_ptr<SqlStallWatch> watch,
                               const std::function<void()> &call, bool wholeMessages, bool inDriver,
                               SqlConnection *self, bool local)
{
    // An event the wait lets run may free the connection: past the wait only life and watch (own
    // copies, not the connection's members) are used until it is known to be there.
    ++life->waits;
    std::exception_ptr failure;
    try {
        if (local) {
            ++localWaits;
            const auto ended = qScopeGuard([] { --localWaits; });
            watch->RunLocal(call);
        } else
            watch->Run(call, wholeMessages);
    } catch (...) {
        failure = std::current_exception();
    }
    // Calls inside this one run on the waiting thread: only the outermost, on the connection's
    // own thread, notes how the wait ended.
    const bool outermost = --life->waits == 0;
    if (life->freed) {
        // The driver goes once the waiting call returned; from inside the driver's own call, once
        // that call is over too.
        if (outermost)
            inDriver ? Life::releaseLater(life) : life->release();
        return true;
    }
    if (outermost)
        self->noteEnded();
    if (life->abandoned)
        return true;
    if (failure)
        std::rethrow_exception(failure);
    return false;
}

void SqlConnection::noteEnded()
{
    // A call whose failure its caller keeps (rows read ahead, a count) still leaves the
    // connection lost: the next action connects again instead of failing on it.
    if (m_lost || !m_db.isOpen() || !(m_watch->WasCut() || m_watch->Stalled()))
        return;
    m_watch->Stop();
    m_lost = true;
    if (OnConnectionLost)
        OnConnectionLost();
}

bool SqlConnection::CallWaiting() const
{
    return m_life->waits > 0;
}

void SqlConnection::Abandon()
{
    m_life->abandoned = true;
    // Nothing more goes over these sockets; a transaction left open ends with them.
    m_lost = true;
    m_inTransaction = false;
    m_watch->Cut();
    if (m_driver == u"QSQLITE")
        m_watch->StopLocal();
}

QString SqlConnection::ClosedWhileRunning()
{
    return QStringLiteral("Canceled: the connection was closed while the call ran.");
}

QString SqlConnection::Stopped()
{
    return QStringLiteral("The statement was stopped.");
}

QString SqlConnection::NotStopped()
{
    return QStringLiteral("Lost connection: the statement could not be stopped, the connection was closed.");
}

QString SqlConnection::Closed()
{
    return QStringLiteral("Canceled: the connection was closed.");
}

std::shared_ptr<SqlConnection::Life> SqlConnection::AddCursor(SqlCursor *cursor)
{
    m_life->cursors.insert(cursor);
    return m_life;
}

void SqlConnection::RemoveCursor(Life &life, SqlCursor *cursor)
{
    life.cursors.remove(cursor);
}

bool SqlConnection::Gone(const Life &life)
{
    return life.gone;
}

bool SqlConnection::Freed(const Life &life)
{
    return life.freed || life.abandoned;
}

SqlConnection::Waiter SqlConnection::WaiterOf()
{
    return [life = m_life, watch = m_watch, server = onServer(),
            self = this](const std::function<void()> &call) {
        if (Freed(*life))
            throw EDatabaseError(ClosedWhileRunning());
        if (!server) {
            SqlStallWatch::Call watched(*watch);
            call();
            return;
        }
        if (life->waits == 0)
            watch->ForgetStop();
        // Only the outermost wait, on the connection's own thread, touches self, and only while
        // the connection is there.
        if (runWatched(life, watch, call, false, false, self))
            throw EDatabaseError(ClosedWhileRunning());
    };
}

void SqlConnection::dropStatements()
{
    for (const KeptStatement &kept : std::as_const(m_statements))
        delete kept.query;
    m_statements.clear();
}

SqlConnection::KeptStatement *SqlConnection::keptStatement(const QString &sql)
{
    // SQLite only: a prepared statement of a server driver may hold server resources or a
    // transaction of its own.
    if (m_driver != u"QSQLITE" || !m_db.isOpen())
        return nullptr;
    if (const auto it = m_statements.find(sql); it != m_statements.end())
        return &it.value();
    // Row statements, and the savepoints taken around each row of a long run of them.
    const QStringView text = QStringView(sql).trimmed();
    const auto startsWith = [text](QStringView aWord) { return text.startsWith(aWord, Qt::CaseInsensitive); };
    if (!startsWith(u"INSERT") && !startsWith(u"UPDATE") && !startsWith(u"DELETE") &&
        !startsWith(u"SAVEPOINT ") && !startsWith(u"RELEASE ") && !startsWith(u"ROLLBACK TO "))
        return nullptr;
    if (m_statements.size() >= 64)
        dropStatements();
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    SqlStallWatch::Call call(*m_watch);
    if (!query->prepare(sql))
        fail(query->lastError());
    KeptStatement kept;
    kept.stmt = SqliteStatementOf(*query);
    kept.query = query.release();
    return &m_statements.insert(sql, kept).value();
}

bool SqlConnection::runDirectly(const KeptStatement &kept, const QList<QVariant> &params)
{
    sqlite3_stmt *stmt = kept.stmt;
    if (!stmt || sqlite3_bind_parameter_count(stmt) != params.size())
        return false;
    // Only the kinds of value the driver hands to the engine unconverted; the rest (dates,
    // times, ...) the driver converts itself.
    for (const QVariant &p : params) {
        switch (p.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
            break;
        default:
            return false;
        }
    }
    if (sqlite3_reset(stmt) != SQLITE_OK)
        return false; // the driver reports it
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &value = params[i];
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString *text = static_cast<const QString *>(value.constData());
            rc = text->isNull()
                     ? sqlite3_bind_null(stmt, i + 1)
                     : sqlite3_bind_text16(stmt, i + 1, text->unicode(),
                                           int(text->size() * qsizetype(sizeof(QChar))), SQLITE_STATIC);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
            rc = bytes->isNull()
                     ? sqlite3_bind_null(stmt, i + 1)
                     : sqlite3_bind_blob(stmt, i + 1, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, i + 1, value.toInt());
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i + 1, value.toDouble());
            break;
        default:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        }
        if (rc != SQLITE_OK)
            return false; // the driver binds again and reports it
    }
    int rc;
    {
        SqlStallWatch::Call call(*m_watch);
        rc = sqlite3_step(stmt);
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return true;
    }
    if (rc == SQLITE_ROW)
        return true; // a statement that returns rows stays on its first, as the driver leaves it
    fail(SqliteStepError(stmt, rc)); // as the driver reports it
}

namespace
{
thread_local int lastRowsAffected = -1;
}

int SqlLastRowsAffected()
{
    return lastRowsAffected;
}

void SqlNoteRowsAffected(int aRows)
{
    lastRowsAffected = aRows;
}

bool SqlChangesRows(const QString &aSql)
{
    // asked for every row a save writes: the first word, read without a pattern
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const auto wordChar = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    const QStringView text(aSql);
    qsizetype start = 0;
    while (start < text.size() && blank(text[start].unicode()))
        ++start;
    qsizetype end = start;
    while (end < text.size() && wordChar(text[end].unicode()))
        ++end;
    const QStringView word = text.sliced(start, end - start);
    for (const char16_t *kind : {u"INSERT", u"UPDATE", u"DELETE", u"MERGE", u"REPLACE"})
        if (word.compare(QStringView(kind), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int SqlConnection::run(const QString &sql, const QList<QVariant> &params, bool count)
{
    refuseWhileWaiting();
    SettleStream();
    // SQLite counts only the rows a statement changed in its own table: none for a view's
    // INSTEAD OF trigger. What the trigger changed is the growth of the connection's total.
    const qint64 totalBefore = count ? m_catalog->TotalChanges(*this) : -1;
    const auto counted = [&](int rows) {
        if (rows == 0 && totalBefore >= 0)
            if (const qint64 total = m_catalog->TotalChanges(*this); total > totalBefore)
                return int(qMin<qint64>(total - totalBefore, std::numeric_limits<int>::max()));
        return rows;
    };
    if (m_life->waits == 0)
        m_watch->ForgetStop();
    // A statement that Stop may end runs through the driver's wait; kept statements serve runs of
    // many rows.
    if (KeptStatement *kept = stoppableHere() ? nullptr : keptStatement(sql)) {
        if (runDirectly(*kept, params))
            return count && kept->stmt ? counted(sqlite3_changes(sqlite3_db_handle(kept->stmt))) : -1;
        for (int i = 0; i < params.size(); ++i)
            kept->query->bindValue(i, params[i]);
        SqlStallWatch::Call call(*m_watch);
        const bool done = kept->query->exec();
        kept->stmt = SqliteStatementOf(*kept->query); // the driver drops it after some failures
        if (!done)
            fail(kept->query->lastError());
        return count ? counted(kept->query->numRowsAffected()) : -1;
    }
    QSqlQuery query(m_db);
    Exec(query, sql, params, true);
    return count ? counted(query.numRowsAffected()) : -1;
}

void SqlConnection::Execute(const QString &sql, const QList<QVariant> &params)
{
    lastRowsAffected = -1;
    lastRowsAffected = run(sql, params, SqlChangesRows(sql));
}

int SqlConnection::ExecuteCount(const QString &sql, const QList<QVariant> &params)
{
    return run(sql, params, true);
}

std::unique_ptr<SqlCursor> SqlConnection::OpenCursor(const QString &sql, const QList<QVariant> &params,
                                                     bool mayStream, SqlRowCount count)
{
    return std::make_unique<SqlCursor>(*this, sql, params, QString(), mayStream, count);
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
