// Stop on a local SQLite file: inside a user's command that shows its waits, a long statement
// runs off the main thread, Stop interrupts it in the engine, the call ends with "The statement
// was stopped." and the same connection answers the next one. Outside such a command the calls
// stay on the main thread.
#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <memory>
#include <sqlite3.h>

#include "kelsql.h"
#include "rtlwait.h"
#include "sqltesthelp.h"

namespace
{

// Counts far enough to run for minutes unless stopped.
const char *const countingCte =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) ";

struct SqliteStopCase {
    const char *name;
    bool cursor; // opened as a result (a cursor), else executed
    const char *sql;
};

const SqliteStopCase sqliteStopCases[] = {
    {"ResultOfACount", true, "SELECT count(*) FROM c"},
    {"ResultOfRowsFarAhead", true, "SELECT x FROM c WHERE x > 999999990"},
    // The first row comes at once; the column's kind is read from the whole result.
    {"ResultOfManyRows", true, "SELECT x FROM c"},
    {"ExecuteOfACount", false, "SELECT count(*) FROM c"},
    {"ExecuteOfAnInsert", false, "INSERT INTO n SELECT x FROM c"},
};

class SqliteStop : public ::testing::TestWithParam<SqliteStopCase>
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
        conn->SetDatabaseName(dir.filePath(QStringLiteral("stop.sqlite")));
        conn->Open();
        conn->Execute(QStringLiteral("CREATE TABLE n (x INTEGER)"));
        // Notes the thread each statement that calls it runs on.
        const QVariant handle = conn->Database().driver()->handle();
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
        ASSERT_EQ(sqlite3_create_function(
                      db, "kel_thread", 0, SQLITE_UTF8, &ranOffMain,
                      [](sqlite3_context *aContext, int, sqlite3_value **) {
                          *static_cast<bool *>(sqlite3_user_data(aContext)) =
                              QThread::currentThread() != QCoreApplication::instance()->thread();
                          sqlite3_result_int(aContext, 1);
                      },
                      nullptr, nullptr),
                  SQLITE_OK);
    }
    int answer(const QString &aSql)
    {
        auto cursor = conn->OpenCursor(aSql);
        return cursor->Eof() ? -1 : cursor->Fields(0)->AsInteger();
    }

    QTemporaryDir dir;
    std::unique_ptr<SqlConnection> conn;
    bool ranOffMain = false;
};

TEST_P(SqliteStop, insideACommand_StopInterruptsTheStatement_andTheConnectionAnswersTheNext)
{
    const SqliteStopCase &c = GetParam();
    int losses = 0;
    conn->OnConnectionLost = [&] { ++losses; };
    // Stop once the statement waits, as the user would press it; before that, a timer's statement
    // on the same connection is refused instead of running beside it.
    bool stopped = false;
    QString refused;
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stopped || !KelWaiting())
            return;
        try {
            answer(QStringLiteral("SELECT 1"));
        } catch (const EDatabaseError &e) {
            refused = e.Message();
        }
        stopped = KelCancelWait();
    });
    user.start();
    QString error;
    try {
        const KelStoppableScope command;
        const QString sql = QString::fromLatin1(countingCte) + QString::fromLatin1(c.sql);
        if (c.cursor)
            conn->OpenCursor(sql, {}, false);
        else
            conn->Execute(sql);
    } catch (const EDatabaseError &e) {
        error = e.Message();
    }
    user.stop();
    ASSERT_TRUE(stopped) << error.toStdString();
    EXPECT_EQ(error, SqlConnection::Stopped());
    EXPECT_EQ(refused, QStringLiteral("The connection is busy with another statement."));
    EXPECT_FALSE(conn->Lost());
    EXPECT_EQ(losses, 0);
    ASSERT_TRUE(conn->IsOpen());
    EXPECT_EQ(answer(QStringLiteral("SELECT 42")), 42);
    // An insert stopped part way leaves no row.
    EXPECT_EQ(answer(QStringLiteral("SELECT count(*) FROM n")), 0);
    // A failure after the stop is told as the engine says it.
    try {
        conn->Execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table"))) << e.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, SqliteStop, ::testing::ValuesIn(sqliteStopCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Inside a command a statement runs off the main thread (and waits); outside one, on the main
// thread, as the many statements of an import or an Apply do.
TEST_F(SqliteStop, statementsWaitOnlyInsideACommand)
{
    {
        const KelStoppableScope command;
        EXPECT_EQ(answer(QStringLiteral("SELECT kel_thread()")), 1);
        EXPECT_TRUE(ranOffMain);
        ranOffMain = false;
        conn->Execute(QStringLiteral("INSERT INTO n VALUES (kel_thread())"));
        EXPECT_TRUE(ranOffMain);
    }
    ranOffMain = true;
    EXPECT_EQ(answer(QStringLiteral("SELECT kel_thread()")), 1);
    EXPECT_FALSE(ranOffMain);
    ranOffMain = true;
    conn->Execute(QStringLiteral("INSERT INTO n VALUES (kel_thread())"));
    EXPECT_FALSE(ranOffMain);
    EXPECT_EQ(answer(QStringLiteral("SELECT count(*) FROM n")), 2);
}

} // namespace
