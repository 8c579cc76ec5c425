// Stop while a long statement runs on a server: the engine is asked to cancel it (SQLCancel over
// ODBC, KILL QUERY on MariaDB, fb_cancel_operation on Firebird), the server shows it gone, the
// call ends with "The statement was stopped." and the same connection answers the next one.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "firebirdserver.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "rtlwait.h"
#include "sqldriver_ibase.h"
#include "sqltesthelp.h"

namespace
{

// Runs two parameterized tests against each engine in a table of statements and probe queries. The
// suite starts its servers once and keeps them in static members; SetUp then decides whether the
// server of the current case is usable, and connect opens fresh connections to it. In the first
// test one connection waits in the long statement while a timer, firing during that wait, polls
// the server through a second connection and then cancels. The second test asks for a stop with
// nothing running and checks that later statements still answer.
const QString mariaOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");

// A value selects a branch in both SetUp and connect. A new one needs both, because connect would
// otherwise call Open on a null pointer.
enum class Engine { PostgresOdbc, MariaDB, MariaDBOdbc, Firebird };

struct StopCase {
    const char *name;
    Engine engine;
    const char *longSql;   // runs for minutes unless stopped
    const char *running;   // on a second connection: how many such statements the server runs
    const char *answerSql; // a short statement that answers 1
};

// Each probe matches the opening text of its long statement, so the two must change together, and
// its own text must not match or it would count itself. The MariaDB rows sleep 150 seconds for
// each of two sequence rows, 300 in all, like pg_sleep(300); Firebird is kept busy by a four-way
// cross join instead.
const StopCase stopCases[] = {
    {"PostgreSQLOverOdbc", Engine::PostgresOdbc, "SELECT pg_sleep(300)",
     "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE 'SELECT pg_sleep%'",
     "SELECT 1"},
    // A SLEEP alone that KILL QUERY ends returns 1 without an error: a row of it each.
    {"MariaDB", Engine::MariaDB, "SELECT SLEEP(150) FROM seq_1_to_2",
     "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE 'SELECT SLEEP%'", "SELECT 1"},
    {"MariaDBOverOdbc", Engine::MariaDBOdbc, "SELECT SLEEP(150) FROM seq_1_to_2",
     "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE 'SELECT SLEEP%'", "SELECT 1"},
    {"FirebirdServer", Engine::Firebird,
     "SELECT COUNT(*) FROM rdb$types a, rdb$types b, rdb$types c, rdb$types d",
     "SELECT COUNT(*) FROM mon$statements WHERE mon$state = 1 AND mon$attachment_id <> CURRENT_CONNECTION "
     "AND mon$sql_text STARTING WITH 'SELECT COUNT(*) FROM rdb$types'",
     "SELECT 1 FROM rdb$database"},
};

class StopOnServer : public ::testing::TestWithParam<StopCase>
{
protected:
    static void SetUpTestSuite()
    {
        ensureApplication();
        postgres = new PostgresServer;
        // A failed start does not fail the suite here: the null pointer and the saved reason let
        // SetUp skip or fail just the cases that need this server.
        if (!postgres->Start(postgresProblem)) {
            delete postgres;
            postgres = nullptr;
        }
        SharedMariaDB::StartWithTestUser();
        if (FirebirdServer::Available()) {
            // Ownership passes to the static pointer only after both the start and the database
            // creation succeed, so a non-null firebird implies a usable firebirdFile. Otherwise
            // the server is destroyed at the end of this block.
            auto server = std::make_unique<FirebirdServer>();
            if (server->Start()) {
                firebirdFile = server->MakeDatabase(QStringLiteral("stop"));
                if (!firebirdFile.isEmpty())
                    firebird = server.release();
                else
                    firebirdProblem = server->Error;
            } else {
                firebirdProblem = server->Error;
            }
        }
    }
    static void TearDownTestSuite()
    {
        if (postgres)
            postgres->Stop();
        delete postgres;
        postgres = nullptr;
        SharedMariaDB::Stop();
        delete firebird;
        // Must be null again: if the suite is set up twice in one process, as with --gtest_repeat,
        // this pointer is assigned only on success and SetUp compares it with null.
        firebird = nullptr;
    }
    void SetUp() override
    {
        switch (GetParam().engine) {
        case Engine::PostgresOdbc:
            if (!postgres) {
                // With CI set, a missing server is a failure, so the cases cannot drop out
                // unnoticed; elsewhere they are skipped.
                if (qEnvironmentVariableIsSet("CI"))
                    FAIL() << "no PostgreSQL server: " << postgresProblem.toStdString();
                GTEST_SKIP() << "no PostgreSQL server: " << postgresProblem.toStdString();
            }
            break;
        case Engine::MariaDBOdbc:
            if (!QFile::exists(mariaOdbcLibrary)) {
                if (qEnvironmentVariableIsSet("CI"))
                    FAIL() << "the MariaDB ODBC driver (odbc-mariadb) is missing";
                GTEST_SKIP() << "the MariaDB ODBC driver is not installed";
            }
            // The ODBC case needs the same running server as the native one, besides its driver.
            [[fallthrough]];
        case Engine::MariaDB:
            SharedMariaDB::Require();
            break;
        case Engine::Firebird:
            requireFirebirdServer();
            // A skip or fatal failure raised in a helper returns only from that helper. Without
            // this check the assertion below could turn a skip into a failure.
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_NE(firebird, nullptr) << firebirdProblem.toStdString();
            break;
        }
    }

    static std::unique_ptr<SqlConnection> connect(Engine aEngine)
    {
        std::unique_ptr<SqlConnection> c;
        switch (aEngine) {
        case Engine::PostgresOdbc:
            c = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
            // ODBC takes the whole connection string as the database name. The password stands in
            // braces, where a closing brace must be doubled: a}b is written {a}}b}.
            c->SetDatabaseName(postgres->ConnectString(
                QStringLiteral(";UID=kel;PWD={%1}").arg(QString(serverPassword).replace(u"}"_qs, u"}}"_qs))));
            break;
        case Engine::MariaDB:
            c = std::make_unique<SqlConnection>(QStringLiteral("QMYSQL"));
            c->SetHostName(QStringLiteral("127.0.0.1"));
            c->SetPort(SharedMariaDB::Server->Port);
            c->SetDatabaseName(QStringLiteral("mysql"));
            c->SetUserName(QStringLiteral("kel"));
            c->SetPassword(QStringLiteral("kel-secret"));
            break;
        case Engine::MariaDBOdbc:
            c = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
            c->SetDatabaseName(
                QStringLiteral("DRIVER=%1;Server=127.0.0.1;Port=%2;Database=mysql;UID=kel;PWD=kel-secret")
                    .arg(mariaOdbcLibrary)
                    .arg(SharedMariaDB::Server->Port));
            break;
        case Engine::Firebird:
            c = std::make_unique<SqlConnection>(IbaseDriverName());
            c->SetDatabaseName(firebird->Locator(firebirdFile));
            c->SetUserName(QStringLiteral("SYSDBA"));
            c->SetPassword(firebird->Password);
            c->SetConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
            break;
        }
        c->Open();
        return c;
    }

    static int answer(SqlConnection &aConn, const QString &aSql)
    {
        auto cursor = aConn.OpenCursor(aSql);
        // An empty result gives -1, which can be mistaken neither for a count of 0 nor for the
        // expected 1.
        return cursor->Eof() ? -1 : cursor->Fields(0)->AsInteger();
    }

    inline static PostgresServer *postgres = nullptr;
    inline static QString postgresProblem;
    inline static FirebirdServer *firebird = nullptr;
    inline static QString firebirdFile;
    inline static QString firebirdProblem;
};

TEST_P(StopOnServer, StopAsksTheEngineToCancel_theServerEndsTheStatement_andTheConnectionAnswersTheNext)
{
    const StopCase &c = GetParam();
    std::unique_ptr<SqlConnection> conn = connect(c.engine);
    std::unique_ptr<SqlConnection> watcher = connect(c.engine);
    int losses = 0;
    conn->OnConnectionLost = [&] { ++losses; };
    const QString running = QString::fromLatin1(c.running);

    // Stop once the server shows the statement running, as the user would press it.
    bool seen = false;
    bool stopped = false;
    QTimer stopper;
    stopper.setInterval(50);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Ticks before the statement waits, or after a successful cancel, do nothing.
        if (stopped || !KelWaiting())
            return;
        // Once seen, the statement is not looked up again; if KelCancelWait returns false, the
        // next tick just retries the cancel.
        if (!seen)
            seen = answer(*watcher, running) > 0;
        if (seen)
            stopped = KelCancelWait();
    });
    stopper.start();
    // Stays empty if the statement ends without an exception, which makes the comparison with
    // Stopped() fail.
    QString error;
    try {
        conn->OpenCursor(QString::fromLatin1(c.longSql), {}, false); // as a user's statement runs
    } catch (const EDatabaseError &e) {
        error = e.Message();
    }
    stopper.stop();
    ASSERT_TRUE(seen) << error.toStdString();
    ASSERT_TRUE(stopped) << error.toStdString();
    EXPECT_EQ(error, SqlConnection::Stopped());

    // The server ends it (a cut connection would leave it running on).
    QDeadlineTimer deadline(60000);
    // The client may get its error before the server drops the statement, so the probe is
    // repeated. The 60 second limit is well below the 300 seconds of the sleeps, so one that
    // merely ran out cannot pass as stopped.
    int left = answer(*watcher, running);
    while (left != 0 && !deadline.hasExpired()) {
        QTest::qWait(100);
        left = answer(*watcher, running);
    }
    EXPECT_EQ(left, 0);

    EXPECT_FALSE(conn->Lost());
    EXPECT_EQ(losses, 0);
    ASSERT_TRUE(conn->IsOpen());
    EXPECT_EQ(answer(*conn, QString::fromLatin1(c.answerSql)), 1);
}

// A stop that reaches the engine once the statement is over (the user's click as it ended) stops
// nothing that runs afterwards.
TEST_P(StopOnServer, AStopAskedBetweenStatements_leavesTheNextOneAlone)
{
    const StopCase &c = GetParam();
    std::unique_ptr<SqlConnection> conn = connect(c.engine);
    const std::function<bool()> stop = conn->Catalog().Stopper(*conn);
    // Calling an empty std::function would throw, so the test ends here if the catalog gives no
    // stopper.
    ASSERT_TRUE(stop);
    stop();
    // A leftover cancel would make one of these calls throw; the second catches one that outlasts
    // the first.
    EXPECT_EQ(answer(*conn, QString::fromLatin1(c.answerSql)), 1);
    EXPECT_EQ(answer(*conn, QString::fromLatin1(c.answerSql)), 1);
    EXPECT_FALSE(conn->Lost());
}

// The name becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, StopOnServer, ::testing::ValuesIn(stopCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
