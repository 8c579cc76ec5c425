// A database connection through Qt SQL: driver, locator, credentials, a unique connection name,
// transactions tracked, the last inserted identity and lost-connection detection. Everything
// stays on the thread that opened the connection.
#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>

#include "sqlcursor.h"
#include "sqldataset.h"
#include "sqlstallwatch.h"

class SqlCatalog;
class SqlCursor;
class SqlRowStream;
struct SqlConnectionLife;
class QSqlQuery;
struct sqlite3_stmt;

// The driver's handle of the statement a call of the connection runs now (an ODBC statement
// handle), for a stop asked from another thread; null between statements. The mutex is held
// while the handle is used there, and while it is set or cleared.
struct SqlRunningStatement {
    std::mutex Mutex;
    void *Handle = nullptr;
};

// Whether a call on a local file waits off the main thread now (SqlConnection::WaitOn): what
// reads through a connection from the main thread meanwhile (a paced fetch) waits for its end.
bool SqlLocalCallWaiting();

class SqlConnection
{
public:
    // driver is a Qt driver name: "QSQLITE", "QODBC", "QIBASE", "QMYSQL", "QPSQL".
    explicit SqlConnection(const QString &driver);
    // Closes and removes the Qt connection. Freed while a call of its own waits on the server
    // (from an event the wait let run: a script, a timer), it cuts that wait: the call ends as
    // cancelled (EDatabaseError, ClosedWhileRunning) and the driver goes once it returned.
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    QString Driver() const { return m_driver; }
    // Unique per process ("kelsql-1", "kelsql-2", ...).
    QString ConnectionName() const { return m_name; }

    void SetDatabaseName(const QString &locator) { m_db.setDatabaseName(locator); }
    QString DatabaseName() const { return m_db.databaseName(); }
    void SetUserName(const QString &user) { m_db.setUserName(user); }
    void SetPassword(const QString &password) { m_db.setPassword(password); }
    void SetHostName(const QString &host) { m_db.setHostName(host); }
    void SetPort(int port) { m_db.setPort(port); }
    void SetConnectOptions(const QString &options) { m_db.setConnectOptions(options); }

    // EDatabaseError with the driver's message ("Driver not loaded" when Qt has no such driver).
    void Open();
    void Close();
    bool IsOpen() const { return m_db.isOpen(); }

    // Real transactions of the engine; EDatabaseError when the engine refuses.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Runs one statement with positional parameters ("?"). EDatabaseError with the engine's message.
    // On SQLite an INSERT, UPDATE or DELETE is prepared once per text and kept for the next run.
    void Execute(const QString &sql, const QList<QVariant> &params = {});
    // Runs one statement as Execute does and returns the rows it affected (-1 when the driver
    // cannot tell). Only for callers that use the count: some drivers (QIBASE) warn when asked
    // about a statement that is not DML.
    int ExecuteCount(const QString &sql, const QList<QVariant> &params = {});
    // Opens a forward-only result.
    // mayStream false for a user's own statement: it runs once, as written (no count first).
    // count: how a result that streams gets its row count (sqlcursor.h).
    std::unique_ptr<SqlCursor> OpenCursor(const QString &sql, const QList<QVariant> &params = {},
                                          bool mayStream = true, SqlRowCount count = SqlRowCount::First);
    // Whether such a statement on a PostgreSQL server over ODBC reads its rows in batches through
    // a server cursor (in a transaction of its own when none is open); off until a caller that
    // reads whole tables asks for it.
    void SetServerCursors(bool on) { m_serverCursors = on; }
    bool ServerCursors() const { return m_serverCursors; }
    // Opens a whole table for reading and appending (cursors end before their connection).
    std::unique_ptr<SqlCursor> OpenTable(const QString &table);

    // Identity of the last inserted row (through the catalog adapter), 0 when none.
    qint64 LastInsertId(const QString &table = {});
    // The name quoted in the driver's quote character with inner ones doubled ("a b" -> "\"a b\"");
    // drivers other than SQLite's quote each part of "schema.table" on its own.
    QString QuoteIdentifier(const QString &name) const;

    SqlCatalog &Catalog();
    // The Qt connection, free for a statement: a result still streaming from the server is read
    // to its end first (MariaDB runs nothing else on a connection while a result streams; a
    // PostgreSQL cursor's transaction is ended, so the statement runs as without it). A query
    // made on it must end before the next cursor opens: even closing a statement talks to the server.
    QSqlDatabase &Database()
    {
        SettleStream();
        return m_db;
    }

    // Called when an operation finds the connection gone: once for each loss (until Open).
    std::function<void()> OnConnectionLost;
    // Whether the last failure found the connection gone (the server went away or stopped
    // answering), or a wait on it was cut (a Stop the engine could not carry out, the stall
    // limits); cleared by Open.
    bool Lost() const { return m_lost; }
    // Shuts the connection's sockets down when a call waits longer than the timeouts allow.
    SqlStallWatch &StallWatch() { return *m_watch; }
    // The statement a call runs now through the driver (SqlCatalog::Stopper).
    std::shared_ptr<SqlRunningStatement> RunningStatement() const { return m_running; }
    // The text of a call that Stop ended with the engine's help (the connection stays open).
    static QString Stopped();
    // The beginning of the text of a call whose wait was ended by cutting the connection: the
    // engine could not be asked to stop it, or did not in time.
    static QString NotStopped();
    // For an operation's failure: notes and reports a lost connection (OnConnectionLost) and
    // returns the text for EDatabaseError.
    QString NoteError(const QSqlError &error);
    // The same for a failure known by its text; lost says whether the engine found the
    // connection gone.
    QString NoteFailure(const QString &text, bool lost);

    // Prepares and executes a query, throwing EDatabaseError (and reporting a lost connection).
    // forwardOnly results suit one pass over many rows.
    void Exec(QSqlQuery &query, const QString &sql, const QList<QVariant> &params, bool forwardOnly);
    // The engine's message of an error (database text first), for EDatabaseError texts.
    static QString ErrorText(const QSqlError &error);
    // Runs a call on the connection as a call of its stall watch; on a server the main thread
    // keeps handling events while the call waits (SqlStallWatch::Run; wholeMessages as there), and
    // so it does for a local file inside a user's command that shows its waits (KelStoppableScope,
    // SqlStallWatch::RunLocal).
    // Nothing of the connection is touched once the wait ended, if it was freed meanwhile.
    void WaitOn(const std::function<void()> &call, bool wholeMessages = false);
    // Whether a call of this connection waits on the server now.
    bool CallWaiting() const;
    // Given up by its owner while a call of its own waits: the wait is cut and the call ends as
    // cancelled, as does every later call, at once. The connection is only freed afterwards.
    void Abandon();
    // The reason of a call that ended because its connection was freed or given up meanwhile.
    static QString ClosedWhileRunning();

    // What of the connection outlives it while something still holds it (a waiting call, a cursor).
    using Life = SqlConnectionLife;
    // Cursors open on the connection. When it goes, each one still open lets go of what it reads
    // through the driver (SqlCursor::LeaveConnection) before the driver goes; Gone tells it so
    // afterwards, and nothing of the connection is touched any more.
    std::shared_ptr<Life> AddCursor(SqlCursor *cursor);
    static void RemoveCursor(Life &life, SqlCursor *cursor);
    static bool Gone(const Life &life);
    // For what reads through the connection on the waiting thread of another of its calls (a
    // stream read in batches): WaitOn that holds what it needs itself, and whether the connection
    // was freed or given up meanwhile. Neither touches a connection that went.
    using Waiter = std::function<void(const std::function<void()> &call)>;
    Waiter WaiterOf();
    std::shared_ptr<Life> LifeOf() const { return m_life; }
    static bool Freed(const Life &life);
    // The reason of a call on a cursor whose connection was freed before.
    static QString Closed();

    // Cursors stepping an SQLite statement themselves: told before Close ends their statements.
    void AddSteppingCursor(SqlCursor *cursor) { m_stepping.insert(cursor); }
    void RemoveSteppingCursor(SqlCursor *cursor) { m_stepping.remove(cursor); }
    // The cursor whose result streams from the server (one at a time), or null.
    void SetStreamingCursor(SqlCursor *cursor) { m_streaming = cursor; }
    SqlCursor *StreamingCursor() const { return m_streaming; }
    // Reads the rest of a streaming result into its cursor, freeing the connection.
    void SettleStream();
    // Lets go of a stream's rows still on the server (SqlRowStream::Drop). mayWait: on a server
    // the wait runs off the main thread and Stop ends it (SqlStallWatch::Run). Otherwise
    // (a stream freed with its cursor: nothing may run meanwhile) the server is given
    // DropAnswerMs to answer; then the connection is cut and left lost, so that the next action
    // connects again.
    void DropStream(SqlRowStream &stream, bool mayWait);
    static constexpr int DropAnswerMs = 1000;

private:
    [[noreturn]] void fail(const QSqlError &error);
    // Execute and ExecuteCount: the rows affected when count, else -1.
    int run(const QString &sql, const QList<QVariant> &params, bool count);
    // Runs a call through the stall watch, counted among the connection's waits; a wait it ended
    // (cut or stalled) marks the connection lost. True when the connection went meanwhile (freed
    // or given up): then self is not touched. inDriver: called from inside the driver's own call.
    // local: a call on the local file (SqlStallWatch::RunLocal).
    static bool runWatched(std::shared_ptr<Life> life, std::shared_ptr<SqlStallWatch> watch,
                           const std::function<void()> &call, bool wholeMessages, bool inDriver,
                           SqlConnection *self, bool local = false);
    void noteEnded();
    // Whether the connection talks to a server over the network.
    bool onServer() const;
    // Whether a call on the local file waits now, so that Stop can end it: inside a user's command
    // that shows its waits (KelStoppableScope) and inside no other wait.
    bool stoppableHere() const;
    // Refuses a call on the local file from an event that runs while another call of the
    // connection waits: the engine's connection serves one thread at a time.
    void refuseWhileWaiting() const;
    // A prepared statement kept for its text, and the engine's statement under it (SQLite).
    struct KeptStatement {
        QSqlQuery *query = nullptr; // owned
        sqlite3_stmt *stmt = nullptr;
    };
    // The kept statement of that text, prepared; nullptr for statements that are not kept.
    KeptStatement *keptStatement(const QString &sql);
    // Binds and steps the engine's statement as the driver does; false leaves the run to the
    // driver (a value the driver converts itself, or the values do not fit the statement).
    bool runDirectly(const KeptStatement &kept, const QList<QVariant> &params);
    void dropStatements();

    QString m_driver;
    QString m_name;
    QSqlDatabase m_db;
    std::unique_ptr<SqlCatalog> m_catalog;
    bool m_inTransaction = false;
    bool m_lost = false;
    // Shared with the Firebird driver's waiter, which may still run while the connection goes.
    std::shared_ptr<SqlStallWatch> m_watch = std::make_shared<SqlStallWatch>();
    // The waits of the connection's calls; what a waiting call still uses when the connection goes.
    std::shared_ptr<Life> m_life;
    std::shared_ptr<SqlRunningStatement> m_running = std::make_shared<SqlRunningStatement>();
    QHash<QString, KeptStatement> m_statements;
    QSet<SqlCursor *> m_stepping;
    SqlCursor *m_streaming = nullptr;
    bool m_serverCursors = false;
};
