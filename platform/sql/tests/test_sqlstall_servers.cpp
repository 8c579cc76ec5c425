// Connections whose server stops answering (a path that stops forwarding, a server stopped with
// SIGSTOP): a Firebird server's open, rows and commit, and a MariaDB row that came only in part.
// The calls wait off the main thread, whose events go on; the stall limits or a cancelled wait end
// them with a lost connection. Firebird statements given no values run as written.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include "firebirdserver.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "rtlwait.h"
#include "sqldriver_ibase.h"
#include "sqltesthelp.h"
#include "tcpproxy.h"

namespace
{

constexpr int kBigRows = 100000;

// Counts the main thread's events while it lives: a timer every 10 ms, the longest time between
// two of them, and a hook run at each.
class EventMeter
{
public:
    EventMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                Longest = std::max(Longest, m_clock.restart());
            else
                m_clock.start();
            if (KelWaiting())
                ++TicksWaiting;
            if (OnTick)
                OnTick();
        });
        m_timer.start();
    }
    qint64 Longest = 0;
    int TicksWaiting = 0;
    std::function<void()> OnTick;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Cancels the running wait after a few of the main thread's events during a wait from now on (and
// once aReady, when given, says so), as a Stop button.
void stopAfterAFewEvents(EventMeter &aMeter, bool &aStopped, std::function<bool()> aReady = {})
{
    auto ticks = std::make_shared<int>(0);
    aMeter.OnTick = [&aStopped, ticks, aReady] {
        if (aStopped || !KelWaiting() || (aReady && !aReady()))
            return;
        if (++*ticks >= 5)
            aStopped = KelCancelWait();
    };
}

// The connection freed (by a script, a timer) a few of the main thread's events into the wait of
// aCall: the call ends as cancelled, and nothing of the freed connection is touched afterwards.
void expectCanceledByItsFree(std::unique_ptr<SqlConnection> &aConn,
                             const std::function<void(SqlConnection &)> &aCall)
{
    EventMeter meter;
    const int armed = meter.TicksWaiting;
    meter.OnTick = [&] {
        if (aConn && KelWaiting() && meter.TicksWaiting >= armed + 5)
            aConn.reset();
    };
    SqlConnection *conn = aConn.get();
    try {
        aCall(*conn);
        ADD_FAILURE() << "the call ended although its connection was freed";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), SqlConnection::ClosedWhileRunning());
    }
    EXPECT_EQ(aConn, nullptr);
    meter.OnTick = nullptr;
}

class FirebirdStall : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureApplication();
        if (!FirebirdServer::Available())
            return;
        auto server = std::make_unique<FirebirdServer>();
        if (server->Start()) {
            file = server->MakeDatabase(
                QStringLiteral("big"),
                QStringLiteral("CREATE TABLE big (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(120))^\n"
                               "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                               "INSERT INTO big VALUES (:i, 'row ' || :i || ' ' || LPAD('', 100, 'x')); "
                               "i = i + 1; END END")
                    .arg(kBigRows));
            if (file.isEmpty())
                startError = server->Error;
            else
                Server = server.release();
        } else {
            startError = server->Error;
        }
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        requireFirebirdServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(Server, nullptr) << startError.toStdString();
        saved = GetSqlTimeouts();
    }
    void TearDown() override
    {
        if (Server && Server->Pid())
            ::kill(pid_t(Server->Pid()), SIGCONT);
        conn.reset();
        SetSqlTimeouts(saved);
    }
    void open(int aPort)
    {
        conn = std::make_unique<SqlConnection>(IbaseDriverName());
        conn->SetDatabaseName(Server->Locator(file, aPort));
        conn->SetUserName(QStringLiteral("SYSDBA"));
        conn->SetPassword(Server->Password);
        conn->SetConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        conn->Open();
    }
    // Reads table big; aStall runs after 2000 rows. The rows read and the fetch's error.
    int readBig(const std::function<void()> &aStall, QString &aError)
    {
        auto cursor = conn->OpenCursor(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
        cursor->OnFetchError = [&](const QString &aText) { aError = aText; };
        int rows = 0;
        for (; !cursor->Eof(); cursor->Next()) {
            EXPECT_EQ(cursor->Fields(0)->AsInteger(), rows + 1);
            if (++rows == 2000)
                aStall();
        }
        return rows;
    }

    inline static FirebirdServer *Server = nullptr;
    inline static QString file;
    inline static QString startError;
    SqlTimeouts saved;
    std::unique_ptr<SqlConnection> conn;
};

struct StallCase {
    const char *name;
    bool stopServer; // SIGSTOP on the server instead of a stalled path
};

class FirebirdStalledFetch : public FirebirdStall, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(FirebirdStalledFetch, EndsWithALostConnectionAfterTheRowsThatCame_whileEventsGoOn)
{
    const StallCase c = GetParam();
    SetSqlTimeouts({5, 3, 3});
    TcpProxyProcess proxy(Server->Port);
    open(c.stopServer ? Server->Port : proxy.Port);
    EventMeter meter;
    QString error;
    const int rows = readBig(
        [&] {
            if (c.stopServer)
                ::kill(pid_t(Server->Pid()), SIGSTOP);
            else
                proxy.Stall();
        },
        error);
    std::cout << "[ " << c.name << " ] rows: " << rows << ", longest gap between events: " << meter.Longest
              << " ms" << std::endl;
    EXPECT_GE(rows, 2000);
    EXPECT_LT(rows, kBigRows);
    EXPECT_TRUE(error.startsWith(QLatin1String("Lost connection: the server did not answer for 3 s.")))
        << error.toStdString();
    EXPECT_TRUE(conn->Lost());
    EXPECT_GT(meter.TicksWaiting, 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, FirebirdStalledFetch,
                         ::testing::Values(StallCase{"path", false}, StallCase{"sigstop", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FirebirdStall, CancellingTheWaitOfAFetch_endsIt_withTheRowsThatCame)
{
    // Only the cancel can end this wait: the limits are far beyond the test's bound.
    SetSqlTimeouts({5, 600, 600});
    TcpProxyProcess proxy(Server->Port);
    open(proxy.Port);
    EventMeter meter;
    bool stopped = false;
    QString error;
    const int rows = readBig(
        [&] {
            proxy.Stall();
            stopAfterAFewEvents(meter, stopped);
        },
        error);
    EXPECT_TRUE(stopped);
    EXPECT_GE(rows, 2000);
    EXPECT_LT(rows, kBigRows);
    EXPECT_TRUE(error.startsWith(SqlConnection::NotStopped())) << error.toStdString();
}

struct CallCase {
    const char *name;
    bool cancel; // the wait is cancelled; else the limits end it
};

class FirebirdStalledCall : public FirebirdStall, public ::testing::WithParamInterface<CallCase>
{
};

TEST_P(FirebirdStalledCall, OpenAndCommit_waitOffTheMainThread_andEndLost)
{
    const CallCase c = GetParam();
    SetSqlTimeouts(c.cancel ? SqlTimeouts{600, 600, 600} : SqlTimeouts{3, 3, 3});
    // The call waits while events run, and ends lost: stopped (an open has no statement the
    // engine could stop), or at the limits.
    const auto endsLost = [&](const std::function<void()> &aCall, const char *aWhat, bool aOpen) {
        const QString ended = !c.cancel
                                  ? QStringLiteral("Lost connection: the server did not answer for 3 s.")
                              : aOpen ? QStringLiteral("Lost connection: the wait on the server was ended.")
                                      : SqlConnection::NotStopped();
        EventMeter meter;
        bool stopped = false;
        if (c.cancel)
            stopAfterAFewEvents(meter, stopped);
        try {
            aCall();
            ADD_FAILURE() << aWhat << " through a stalled path";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(ended)) << e.Message().toStdString();
        }
        EXPECT_GT(meter.TicksWaiting, 0);
        EXPECT_EQ(stopped, c.cancel);
    };
    {
        // The open waits on a path that forwards nothing.
        TcpProxyProcess proxy(Server->Port);
        proxy.Stall();
        endsLost([&] { open(proxy.Port); }, "opened", true);
    }
    // The commit of a change waits on a path that stalled after the change.
    TcpProxyProcess proxy(Server->Port);
    open(proxy.Port);
    conn->BeginTransaction();
    conn->Execute(QStringLiteral("UPDATE big SET name = ? WHERE id = ?"), {QStringLiteral("changed"), 1});
    proxy.Stall();
    endsLost([&] { conn->Commit(); }, "committed", false);
    EXPECT_TRUE(conn->Lost());
}

INSTANTIATE_TEST_SUITE_P(Calls, FirebirdStalledCall,
                         ::testing::Values(CallCase{"limits", false}, CallCase{"cancel", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FirebirdStall, StatementsGivenNoValues_runAsWritten_theirColonNamesAreTheirOwnVariables)
{
    open(Server->Port);
    // A block and a procedure whose bodies read their own variables as ":i".
    const QString cases[] = {
        QStringLiteral("EXECUTE BLOCK RETURNS (n INTEGER) AS DECLARE i INTEGER = 0; BEGIN WHILE (:i < 3) DO "
                       "BEGIN i = :i + 1; n = :i * 10; SUSPEND; END END"),
        QStringLiteral(
            "-- numbers\nexecute block returns (n integer) as declare i integer = 0; begin while (:i < 3) "
            "do begin i = :i + 1; n = :i * 10; suspend; end end"),
    };
    for (const QString &sql : cases) {
        auto cursor = conn->OpenCursor(sql, {}, false);
        QList<int> got;
        for (; !cursor->Eof(); cursor->Next())
            got << cursor->Fields(0)->AsInteger();
        EXPECT_EQ(got, QList<int>({10, 20, 30})) << sql.toStdString();
    }
    conn->Execute(QStringLiteral("CREATE OR ALTER PROCEDURE tens (k INTEGER) RETURNS (n INTEGER) AS "
                                 "DECLARE i INTEGER = 0; BEGIN WHILE (:i < :k) DO BEGIN i = :i + 1; "
                                 "n = :i * 10; SUSPEND; END END"));
    // A caller's values are bound to its placeholders as before.
    auto cursor = conn->OpenCursor(QStringLiteral("SELECT n FROM tens(?)"), {2});
    QList<int> got;
    for (; !cursor->Eof(); cursor->Next())
        got << cursor->Fields(0)->AsInteger();
    EXPECT_EQ(got, QList<int>({10, 20}));
}

// What a freed connection's call was: an open, a statement, a commit of a change.
enum class FreedCall { Open, Statement, Commit };

struct FreedCase {
    const char *name;
    FreedCall call;
};

const auto freedCases =
    ::testing::Values(FreedCase{"open", FreedCall::Open}, FreedCase{"statement", FreedCall::Statement},
                      FreedCase{"commit", FreedCall::Commit});

// Runs the case's call through a path that stalls before it; aOpen opens the connection.
void runStalledCall(const FreedCase &aCase, std::unique_ptr<SqlConnection> &aConn, TcpProxyProcess &aProxy,
                    const std::function<void()> &aOpen, const QString &aChange)
{
    if (aCase.call != FreedCall::Open)
        aOpen();
    if (aCase.call == FreedCall::Commit) {
        aConn->BeginTransaction();
        aConn->Execute(aChange);
    }
    aProxy.Stall();
    expectCanceledByItsFree(aConn, [&](SqlConnection &aConnection) {
        switch (aCase.call) {
        case FreedCall::Open:
            aConnection.Open();
            break;
        case FreedCall::Statement:
            aConnection.Execute(aChange);
            break;
        case FreedCall::Commit:
            aConnection.Commit();
            break;
        }
    });
}

class FirebirdFreedConnection : public FirebirdStall, public ::testing::WithParamInterface<FreedCase>
{
};

// The connection freed while its own open, statement or commit waits on a stalled path: the call
// ends as cancelled, the driver goes once the waiting thread returned, and the change is not kept.
TEST_P(FirebirdFreedConnection, FreedWhileItsCallWaits_endsTheCallAsCanceled_andKeepsNothingOfIt)
{
    SetSqlTimeouts({20, 20, 20}); // the free ends these waits long before
    {
        TcpProxyProcess proxy(Server->Port);
        conn = std::make_unique<SqlConnection>(IbaseDriverName());
        conn->SetDatabaseName(Server->Locator(file, proxy.Port));
        conn->SetUserName(QStringLiteral("SYSDBA"));
        conn->SetPassword(Server->Password);
        runStalledCall(
            GetParam(), conn, proxy, [&] { conn->Open(); },
            QStringLiteral("UPDATE big SET name = 'freed' WHERE id = 1"));
    }
    open(Server->Port);
    auto cursor = conn->OpenCursor(QStringLiteral("SELECT name FROM big WHERE id = 1"));
    ASSERT_FALSE(cursor->Eof());
    EXPECT_NE(cursor->Fields(0)->AsString(), QStringLiteral("freed"));
}

INSTANTIATE_TEST_SUITE_P(Calls, FirebirdFreedConnection, freedCases,
                         [](const auto &info) { return std::string(info.param.name); });

class MariaDBFreedConnection : public WithSharedMariaDB<::testing::Test>,
                               public ::testing::WithParamInterface<FreedCase>
{
};

TEST_P(MariaDBFreedConnection, FreedWhileItsCallWaits_endsTheCallAsCanceled_andKeepsNothingOfIt)
{
    SharedMariaDB::Require();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(SharedMariaDB::Server->Sql(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS kelfreed; USE kelfreed; "
                       "CREATE TABLE IF NOT EXISTS t (id INT PRIMARY KEY, name VARCHAR(20)); "
                       "REPLACE INTO t VALUES (1, 'kept')")))
        << SharedMariaDB::Server->Error.toStdString();
    const SqlTimeouts saved = GetSqlTimeouts();
    SetSqlTimeouts({20, 20, 20}); // the free ends these waits long before
    const auto made = [](int aPort) {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("QMYSQL"));
        c->SetHostName(QStringLiteral("127.0.0.1"));
        c->SetPort(aPort);
        c->SetDatabaseName(QStringLiteral("kelfreed"));
        c->SetUserName(QStringLiteral("kel"));
        c->SetPassword(QStringLiteral("kel-secret"));
        return c;
    };
    {
        TcpProxyProcess proxy(SharedMariaDB::Server->Port);
        std::unique_ptr<SqlConnection> conn = made(proxy.Port);
        runStalledCall(
            GetParam(), conn, proxy, [&] { conn->Open(); },
            QStringLiteral("UPDATE t SET name = 'freed' WHERE id = 1"));
    }
    SetSqlTimeouts(saved);
    std::unique_ptr<SqlConnection> check = made(SharedMariaDB::Server->Port);
    check->Open();
    auto cursor = check->OpenCursor(QStringLiteral("SELECT name FROM t WHERE id = 1"));
    ASSERT_FALSE(cursor->Eof());
    EXPECT_EQ(cursor->Fields(0)->AsString(), QStringLiteral("kept"));
}

INSTANTIATE_TEST_SUITE_P(Calls, MariaDBFreedConnection, freedCases,
                         [](const auto &info) { return std::string(info.param.name); });

class MariaDBPartialRow : public WithSharedMariaDB<::testing::Test>
{
};

TEST_F(MariaDBPartialRow, ARowThatCameOnlyInPart_isWaitedForOffTheMainThread_andTheWaitCanBeCancelled)
{
    SharedMariaDB::Require();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Rows far longer than the client's read-ahead, so that their bytes are read from the socket
    // as each row is asked for.
    constexpr int kRows = 200;
    ASSERT_TRUE(SharedMariaDB::Server->Sql(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS kelwide; USE kelwide; "
                       "CREATE TABLE IF NOT EXISTS wide (id INT PRIMARY KEY, body LONGTEXT); "
                       "INSERT IGNORE INTO wide SELECT seq, REPEAT('w', 100000) FROM seq_1_to_%1")
            .arg(kRows)))
        << SharedMariaDB::Server->Error.toStdString();
    const SqlTimeouts saved = GetSqlTimeouts();
    // The limits end the wait only long after a cancel would have.
    SetSqlTimeouts({5, 30, 30});
    TcpProxyProcess proxy(SharedMariaDB::Server->Port);
    SqlConnection conn(QStringLiteral("QMYSQL"));
    conn.SetHostName(QStringLiteral("127.0.0.1"));
    conn.SetPort(proxy.Port);
    conn.SetDatabaseName(QStringLiteral("kelwide"));
    conn.SetUserName(QStringLiteral("kel"));
    conn.SetPassword(QStringLiteral("kel-secret"));
    conn.Open();
    auto cursor = conn.OpenCursor(QStringLiteral("SELECT id, body FROM wide"), {}, true, SqlRowCount::AsRead);
    QString error;
    cursor->OnFetchError = [&](const QString &aText) { error = aText; };
    EventMeter meter;
    bool stopped = false;
    bool insideDone = false;
    int rows = 0;
    for (; !cursor->Eof(); cursor->Next()) {
        if (++rows != 20)
            continue;
        // The path stalls inside a row while the reader is busy: the part of the row that came
        // waits in the socket when the row is asked for.
        proxy.StallInsideNext();
        insideDone = proxy.WaitStalledInside();
        stopAfterAFewEvents(meter, stopped);
    }
    std::cout << "[ partial row ] rows: " << rows << ", longest gap between events: " << meter.Longest
              << " ms" << std::endl;
    SetSqlTimeouts(saved);
    EXPECT_TRUE(insideDone);
    EXPECT_TRUE(stopped);
    EXPECT_LT(rows, kRows);
    EXPECT_TRUE(error.startsWith(SqlConnection::NotStopped())) << error.toStdString();
}

// A result streaming from the server whose path stalls while the rest of it is read to make room
// for the next statement, to count it, or to finish it, or while its rows are counted before it
// opens: the read waits off the main thread, whose events go on, and Stop ends it with a lost
// connection that the next action sees, told once. A result cut short has no count.
// Open: PostgreSQL's server cursor is being declared. Drop: the cursor is closed before the end of
// its rows, which the server is told of (PostgreSQL's cursor closed, MariaDB's rest read off).
// Free: the cursor is freed so, where nothing may wait: the server is given a moment, not the
// limit, before the connection is cut.
enum class StreamRead { Settle, Count, Finish, CountFirst, Open, Drop, Free };

struct StreamCase {
    const char *name;
    bool postgres; // else MariaDB
    StreamRead read;
};

class StalledStream : public WithSharedMariaDB<::testing::TestWithParam<StreamCase>>
{
protected:
    static constexpr int kMariaRows = 300000;
    // Two batches of the server cursor: the second, short one ends the cursor, which is closed.
    static constexpr int kPostgresRows = 2500;

    static void SetUpTestSuite()
    {
        WithSharedMariaDB::SetUpTestSuite();
        postgres = new PostgresServer;
        if (!postgres->Start(postgresProblem)) {
            delete postgres;
            postgres = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (postgres)
            postgres->Stop();
        delete postgres;
        postgres = nullptr;
        WithSharedMariaDB::TearDownTestSuite();
    }
    void SetUp() override
    {
        saved = GetSqlTimeouts();
        if (GetParam().postgres) {
            if (!postgres) {
                if (qEnvironmentVariableIsSet("CI"))
                    FAIL() << "no PostgreSQL server: " << postgresProblem.toStdString();
                GTEST_SKIP() << "no PostgreSQL server: " << postgresProblem.toStdString();
            }
            auto direct = postgresConnection(postgres->Port);
            direct->Execute(QStringLiteral("DROP TABLE IF EXISTS big"));
            direct->Execute(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(120))"));
            direct->Execute(
                QStringLiteral("INSERT INTO big SELECT g, 'row ' || g FROM generate_series(1, %1) g")
                    .arg(kPostgresRows));
            return;
        }
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(SharedMariaDB::BigTable(kMariaRows)) << SharedMariaDB::Server->Error.toStdString();
    }
    void TearDown() override { SetSqlTimeouts(saved); }

    static std::unique_ptr<SqlConnection> postgresConnection(int aPort)
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
        c->SetDatabaseName(QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                                          "Database=postgres;UID=kel;PWD={%2}")
                               .arg(aPort)
                               .arg(QString(serverPassword).replace(u"}"_qs, u"}}"_qs)));
        c->Open();
        c->SetServerCursors(true);
        return c;
    }
    static std::unique_ptr<SqlConnection> mariaConnection(int aPort)
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("QMYSQL"));
        c->SetHostName(QStringLiteral("127.0.0.1"));
        c->SetPort(aPort);
        c->SetDatabaseName(QStringLiteral("kelbig"));
        c->SetUserName(QStringLiteral("kel"));
        c->SetPassword(QStringLiteral("kel-secret"));
        c->Open();
        return c;
    }

    inline static PostgresServer *postgres = nullptr;
    inline static QString postgresProblem;
    SqlTimeouts saved;
};

TEST_P(StalledStream, AStreamReadOrCountedOnAStalledPath_waitsOffTheMainThread_andStopEndsIt)
{
    const StreamCase c = GetParam();
    // The limits end the wait only long after a Stop would have.
    SetSqlTimeouts({5, 30, 30});
    TcpProxyProcess proxy(c.postgres ? postgres->Port : SharedMariaDB::Server->Port);
    auto conn = c.postgres ? postgresConnection(proxy.Port) : mariaConnection(proxy.Port);
    int lostCalls = 0;
    conn->OnConnectionLost = [&] { ++lostCalls; };
    const int total = c.postgres ? kPostgresRows : kMariaRows;
    const QString sql = QStringLiteral("SELECT id, name FROM big ORDER BY id");
    std::unique_ptr<SqlCursor> cursor;
    QString fetchError;
    if (c.read != StreamRead::CountFirst && c.read != StreamRead::Open) {
        cursor = conn->OpenCursor(sql, {}, true, SqlRowCount::AsRead);
        ASSERT_TRUE(cursor->Streaming());
        cursor->OnFetchError = [&](const QString &aText) { fetchError = aText; };
    }
    // MariaDB's rows, and a count: the path stops forwarding. PostgreSQL's rows come, the path
    // stalls as the server cursor is closed after them.
    const bool held = c.postgres && (cursor || c.read == StreamRead::Open);
    if (held)
        proxy.StallOnClientText(c.read == StreamRead::Open ? "DECLARE kel_rows" : "CLOSE kel_rows");
    else
        proxy.Stall();
    EventMeter meter;
    bool stopped = false;
    // PostgreSQL's rows come in batches, each waited for on its own: the Stop comes in the stall.
    stopAfterAFewEvents(meter, stopped, [&] { return !held || proxy.HeldYet(); });
    const QString ended = SqlConnection::NotStopped();
    QElapsedTimer freeing;
    qint64 freeTook = 0;
    switch (c.read) {
    case StreamRead::CountFirst:
    case StreamRead::Open:
        try {
            if (c.read == StreamRead::Open)
                conn->OpenCursor(sql, {}, true, SqlRowCount::AsRead);
            else
                conn->OpenCursor(sql);
            ADD_FAILURE() << "opened through a stalled path";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(ended)) << e.Message().toStdString();
        }
        break;
    case StreamRead::Settle:
        try {
            conn->Execute(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "ran on a connection whose stream was cut";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(ended)) << e.Message().toStdString();
        }
        break;
    case StreamRead::Count:
        // MariaDB's rows were cut short: they are no count. PostgreSQL's had all come.
        EXPECT_EQ(cursor->RecordCount(), c.postgres ? total : -1);
        break;
    case StreamRead::Finish:
        cursor->FinishCount();
        EXPECT_EQ(cursor->RecordCount(), c.postgres ? total : -1);
        break;
    case StreamRead::Drop:
        cursor->Close();
        break;
    case StreamRead::Free:
        freeing.start();
        cursor.reset();
        freeTook = freeing.elapsed();
        break;
    }
    std::cout << "[ " << c.name << " ] longest gap between events: " << meter.Longest << " ms" << std::endl;
    if (c.read == StreamRead::Free) {
        EXPECT_LT(freeTook, 15000) << "the free waited for the limit";
    } else {
        EXPECT_TRUE(stopped);
        EXPECT_GT(meter.TicksWaiting, 0);
    }
    EXPECT_TRUE(conn->Lost());
    EXPECT_EQ(lostCalls, 1);
    if (!cursor || c.read == StreamRead::Drop)
        return;
    // The rows that came are read. A finish keeps only the rows read ahead; MariaDB's rows end
    // early, said as the cut; PostgreSQL's had all come before the cursor was closed.
    int rows = 0;
    for (; !cursor->Eof(); cursor->Next())
        ++rows;
    if (c.read == StreamRead::Finish) {
        EXPECT_LT(rows, total);
    } else if (c.postgres) {
        EXPECT_EQ(rows, total);
    } else {
        EXPECT_LT(rows, total);
        EXPECT_TRUE(fetchError.startsWith(ended)) << fetchError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, StalledStream,
                         ::testing::Values(StreamCase{"maria_settle", false, StreamRead::Settle},
                                           StreamCase{"maria_count", false, StreamRead::Count},
                                           StreamCase{"maria_finish", false, StreamRead::Finish},
                                           StreamCase{"maria_count_first", false, StreamRead::CountFirst},
                                           StreamCase{"postgres_settle", true, StreamRead::Settle},
                                           StreamCase{"postgres_count", true, StreamRead::Count},
                                           StreamCase{"postgres_finish", true, StreamRead::Finish},
                                           StreamCase{"postgres_count_first", true, StreamRead::CountFirst},
                                           StreamCase{"postgres_open", true, StreamRead::Open},
                                           StreamCase{"maria_drop", false, StreamRead::Drop},
                                           StreamCase{"maria_free", false, StreamRead::Free},
                                           StreamCase{"postgres_drop", true, StreamRead::Drop},
                                           StreamCase{"postgres_free", true, StreamRead::Free}),
                         [](const auto &info) { return std::string(info.param.name); });

class FreedUnderStream : public StalledStream
{
};

// The connection freed while a cursor's own read of its stream waits on a stalled path (to count
// it), with another cursor of it part way through a buffered result: the read ends as cancelled,
// the cursors keep the row they stand on, moving on fails as closed, and freeing them touches
// nothing of the freed connection.
TEST_P(FreedUnderStream, ConnectionFreedWhileACursorsReadWaits_itsCursorsEndAsClosed)
{
    const StreamCase c = GetParam();
    SetSqlTimeouts({20, 20, 20}); // the free ends the wait long before
    TcpProxyProcess proxy(c.postgres ? postgres->Port : SharedMariaDB::Server->Port);
    std::unique_ptr<SqlConnection> conn =
        c.postgres ? postgresConnection(proxy.Port) : mariaConnection(proxy.Port);
    const QString sql = QStringLiteral("SELECT id, name FROM big ORDER BY id");
    auto buffered = conn->OpenCursor(sql, {}, false);
    buffered->Next();
    auto streamed = conn->OpenCursor(sql, {}, true, SqlRowCount::AsRead);
    ASSERT_TRUE(streamed->Streaming());
    streamed->Next();
    // PostgreSQL's first batch came as the cursor opened: the next one stalls.
    if (c.postgres)
        proxy.StallOnClientText("FETCH FORWARD");
    else
        proxy.Stall();
    expectCanceledByItsFree(conn, [&](SqlConnection &) { streamed->RecordCount(); });
    for (SqlCursor *cursor : {buffered.get(), streamed.get()}) {
        // ODBC asks the server for a buffered row's values as they are read: the cut connection
        // gives none.
        if (cursor == streamed.get() || !c.postgres) {
            EXPECT_EQ(cursor->Fields(0)->AsInteger(), 2);
        }
        EXPECT_FALSE(cursor->Streaming());
        try {
            cursor->Next();
            ADD_FAILURE() << "moved on without its connection";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.Message(), SqlConnection::Closed());
        }
        EXPECT_TRUE(cursor->Eof());
    }
    streamed.reset();
    buffered.reset();
}

INSTANTIATE_TEST_SUITE_P(Reads, FreedUnderStream,
                         ::testing::Values(StreamCase{"maria_count", false, StreamRead::Count},
                                           StreamCase{"postgres_count", true, StreamRead::Count}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
