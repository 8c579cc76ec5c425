#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <limits>

#include "kelsql.h"
#include "sqlaffected.h"
#include "sqltesthelp.h"

namespace
{

class SqlConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("t.sqlite"));
        conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
        conn->SetDatabaseName(path);
        conn->Open();
        conn->Execute(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30))"));
    }
    int count()
    {
        auto c = conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM t"));
        return c->Fields(0)->AsInteger();
    }
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SqlConnection> conn;
};

TEST_F(SqlConnectionTest, Execute_bindsParametersByPosition_valueIsNeverSql)
{
    const QString evil = QStringLiteral("x'); DROP TABLE t; --");
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {evil}), 1);
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t WHERE name = ?"), {evil});
    ASSERT_FALSE(c->Eof());
    EXPECT_EQ(c->Fields(0)->AsString(), evil);
}

TEST_F(SqlConnectionTest, ExecuteCount_returnsTheRowsTheStatementAffected)
{
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a'), ('a'), ('b')"));
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("UPDATE t SET name = ? WHERE name = ?"),
                                 {QStringLiteral("c"), QStringLiteral("a")}),
              2);
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("DELETE FROM t WHERE name = ?"), {QStringLiteral("none")}),
              0);
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("DELETE FROM t")), 3);
}

// A statement kept prepared counts each run of its own, whether it runs past the driver (texts,
// numbers) or through it (a date, which the driver converts itself).
TEST_F(SqlConnectionTest, ExecuteCount_ofAKeptStatement_countsEachRun)
{
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a'), ('b')"));
    const QString update = QStringLiteral("UPDATE t SET name = ? WHERE id = ?");
    for (const auto &[value, id, reached] :
         {std::tuple{QVariant(QStringLiteral("x")), 1, 1}, std::tuple{QVariant(QStringLiteral("y")), 7, 0},
          std::tuple{QVariant(QDate(2024, 2, 29)), 2, 1}, std::tuple{QVariant(QDate(2024, 3, 1)), 9, 0}})
        EXPECT_EQ(conn->ExecuteCount(update, {value, id}), reached) << value.toString().toStdString() << id;
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("DELETE FROM t WHERE id = ?"), {2}), 1);
    EXPECT_EQ(conn->ExecuteCount(QStringLiteral("DELETE FROM t WHERE id = ?"), {2}), 0);
}

TEST_F(SqlConnectionTest, LastInsertId_followsAutoincrement)
{
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('b')"));
    EXPECT_EQ(conn->LastInsertId(QStringLiteral("t")), 2);
}

// An INSERT run again is the statement prepared the first time: each run takes its own values,
// a failed run leaves it usable, and it lives through a rebuilt table, a rollback and a reopen.
TEST_F(SqlConnectionTest, RepeatedStatement_takesNewValues_andOutlivesSchemaChangesAndReopen)
{
    const QString insert = QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)");
    conn->Execute(insert, {1, QStringLiteral("a")});
    conn->Execute(insert, {2, QStringLiteral("b")});
    EXPECT_EQ(conn->LastInsertId(), 2);
    EXPECT_THROW(conn->Execute(insert, {2, QStringLiteral("twice")}), EDatabaseError);
    conn->Execute(insert, {3, QStringLiteral("c")});
    EXPECT_EQ(count(), 3);
    auto names = conn->OpenCursor(QStringLiteral("SELECT group_concat(name, '') FROM t ORDER BY id"));
    EXPECT_EQ(names->Fields(0)->AsString(), QStringLiteral("abc"));
    names.reset();

    conn->Execute(QStringLiteral("DROP TABLE t"));
    conn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, extra INTEGER, name VARCHAR(30))"));
    conn->BeginTransaction();
    conn->Execute(insert, {7, QStringLiteral("rolled back")});
    conn->Rollback();
    conn->Execute(insert, {8, QStringLiteral("d")});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(conn->LastInsertId(), 8);

    conn->Close();
    conn->Open();
    conn->Execute(insert, {9, QStringLiteral("e")});
    EXPECT_EQ(count(), 2);
}

// A kept statement binds and runs its values itself: every kind of value must be stored as the
// driver stores it (the reference: the same insert through a statement prepared afresh), also
// when runs of values the driver converts itself come in between.
TEST_F(SqlConnectionTest, KeptStatement_storesEveryKindOfValueAsTheDriverDoes)
{
    conn->Execute(QStringLiteral("CREATE TABLE v (k INTEGER, x)"));
    const QList<QVariant> values = {QVariant(),
                                    QVariant::fromValue(nullptr),
                                    QString(),
                                    QStringLiteral(""),
                                    QStringLiteral("  "),
                                    QString::fromUtf8("Žluťoučký kůň € 😀"),
                                    QStringLiteral("12"),
                                    QString(QChar(0)) + QStringLiteral("after nul"),
                                    QByteArray(),
                                    QByteArray(""),
                                    QByteArray("\0\1\2", 3),
                                    42,
                                    -7,
                                    true,
                                    false,
                                    4000000000u,
                                    std::numeric_limits<qint64>::min(),
                                    std::numeric_limits<qint64>::max(),
                                    std::numeric_limits<quint64>::max(),
                                    1.5,
                                    -0.0,
                                    1e300,
                                    QDate(2024, 2, 29),
                                    QTime(23, 59, 58, 7),
                                    QDateTime(QDate(2024, 2, 29), QTime(1, 2, 3, 4)),
                                    QStringLiteral("last")};
    const QString insert = QStringLiteral("INSERT INTO v (k, x) VALUES (?, ?)");
    for (int i = 0; i < values.size(); ++i) {
        conn->Execute(insert, {2 * i, values[i]});
        QSqlQuery fresh(conn->Database());
        conn->Exec(fresh, insert, {2 * i + 1, values[i]}, true);
    }
    auto rows = conn->OpenCursor(QStringLiteral("SELECT k, typeof(x), quote(x) FROM v ORDER BY k"));
    QStringList kept, driver;
    for (; !rows->Eof(); rows->Next())
        (rows->Fields(0)->AsInteger() % 2 ? driver : kept)
            << rows->Fields(1)->AsString() + u' ' + rows->Fields(2)->AsString();
    ASSERT_EQ(kept.size(), values.size());
    EXPECT_EQ(kept, driver);
    EXPECT_EQ(kept[0], QStringLiteral("null NULL"));
    EXPECT_EQ(kept[3], QStringLiteral("text ''"));
    EXPECT_EQ(kept[11], QStringLiteral("integer 42"));
}

// A failing run of a kept statement reports what the driver reports, and the statement stays
// usable: an engine refusal, and values that do not fit the statement.
TEST_F(SqlConnectionTest, KeptStatement_failsAsTheDriverDoes_andRunsAgain)
{
    conn->Execute(QStringLiteral("CREATE TABLE u (k INTEGER UNIQUE, x TEXT NOT NULL)"));
    const QString insert = QStringLiteral("INSERT INTO u (k, x) VALUES (?, ?)");
    conn->Execute(insert, {1, QStringLiteral("a")});
    const QList<QList<QVariant>> failing = {{1, QStringLiteral("twice")}, {2, QVariant()}, {3}};
    for (const QList<QVariant> &params : failing) {
        QString viaKept, viaDriver;
        try {
            conn->Execute(insert, params);
        } catch (const EDatabaseError &e) {
            viaKept = e.Message();
        }
        try {
            QSqlQuery fresh(conn->Database());
            conn->Exec(fresh, insert, params, true);
        } catch (const EDatabaseError &e) {
            viaDriver = e.Message();
        }
        EXPECT_FALSE(viaKept.isEmpty()) << params.size();
        EXPECT_EQ(viaKept, viaDriver);
        conn->Execute(insert, {10 + params.size() * 10 + params.value(0).toInt(), QStringLiteral("ok")});
    }
    auto c =
        conn->OpenCursor(QStringLiteral("SELECT group_concat(k, ',') FROM (SELECT k FROM u ORDER BY k)"));
    EXPECT_EQ(c->Fields(0)->AsString(), QStringLiteral("1,23,31,32"));
}

// Savepoints around each row, run again and again as a long apply does: a failed row is taken
// back alone, the others stay, also after a reopen.
TEST_F(SqlConnectionTest, RepeatedSavepoints_takeBackTheFailedRowAlone)
{
    const QString insert = QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)");
    for (int round = 0; round < 2; ++round) {
        conn->BeginTransaction();
        for (int id : {1, 2, 2, 3}) { // the second 2 fails
            conn->Execute(QStringLiteral("SAVEPOINT row_sp"));
            try {
                conn->Execute(insert, {id + round * 10, QStringLiteral("n")});
            } catch (const EDatabaseError &) {
                conn->Execute(QStringLiteral("ROLLBACK TO SAVEPOINT row_sp"));
            }
            conn->Execute(QStringLiteral("RELEASE SAVEPOINT row_sp"));
        }
        conn->Commit();
        EXPECT_EQ(count(), 3 * (round + 1));
        conn->Close();
        conn->Open();
    }
    EXPECT_THROW(conn->Execute(QStringLiteral("RELEASE SAVEPOINT row_sp")), EDatabaseError);
}

TEST_F(SqlConnectionTest, Transactions_rollbackUndoes_commitKeeps)
{
    conn->BeginTransaction();
    EXPECT_TRUE(conn->InTransaction());
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
    conn->Rollback();
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(count(), 0);
    conn->BeginTransaction();
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')"));
    conn->Commit();
    EXPECT_EQ(count(), 1);
}

TEST_F(SqlConnectionTest, BadStatement_raisesEngineMessage)
{
    try {
        conn->Execute(QStringLiteral("SELEC nonsense"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("syntax error"))) << e.what();
    }
    EXPECT_THROW(conn->OpenCursor(QStringLiteral("SELECT * FROM missing")), EDatabaseError);
    EXPECT_TRUE(conn->IsOpen());
}

TEST_F(SqlConnectionTest, LockedDatabase_raisesLockedMessage)
{
    SqlConnection other(QStringLiteral("QSQLITE"));
    other.SetDatabaseName(path);
    other.SetConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    other.Open();
    conn->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        other.Execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("locked"))) << e.what();
    }
    conn->Execute(QStringLiteral("ROLLBACK"));
}

TEST_F(SqlConnectionTest, QuoteIdentifier_quotesThroughDriver)
{
    EXPECT_EQ(conn->QuoteIdentifier(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    conn->Execute(QStringLiteral("CREATE TABLE %1 (%2 INTEGER)")
                      .arg(conn->QuoteIdentifier(QStringLiteral("od er")),
                           conn->QuoteIdentifier(QStringLiteral("select"))));
    EXPECT_TRUE(conn->Catalog().Tables(*conn).contains(QStringLiteral("od er")));
}

TEST_F(SqlConnectionTest, QuoteIdentifier_quotesNamesThatLookQuotedAlready)
{
    // The driver's helper returns such names unchanged, so that they would end their own quotes.
    EXPECT_EQ(conn->QuoteIdentifier(QStringLiteral("[victim]")), QStringLiteral("\"[victim]\""));
    EXPECT_EQ(conn->QuoteIdentifier(QStringLiteral("\"victim\"")), QStringLiteral("\"\"\"victim\"\"\""));
    conn->Execute(QStringLiteral("CREATE TABLE victim (k INTEGER)"));
    EXPECT_ANY_THROW(
        conn->Execute(QStringLiteral("DROP TABLE ") + conn->QuoteIdentifier(QStringLiteral("[victim]"))));
    EXPECT_TRUE(conn->Catalog().Tables(*conn).contains(QStringLiteral("victim")));
}

TEST(SqlConnection, ChangesRows_byTheStatementsFirstWord)
{
    const struct {
        const char *sql;
        bool changes;
    } cases[] = {
        {"INSERT INTO t VALUES (1)", true},
        {" \t\r\n  update t SET a = 1", true},
        {"Delete FROM t", true},
        {"merge INTO t USING s ON 1 = 1", true},
        {"REPLACE INTO t VALUES (1)", true},
        {"insert(", true},
        {"SELECT * FROM t", false},
        {"SAVEPOINT kel_apply_row", false},
        {"INSERTS", false},
        {"INSERT_x", false},
        {"-- INSERT", false},
        {"", false},
        {"   ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SqlChangesRows(QString::fromLatin1(c.sql)), c.changes) << c.sql;
}

TEST(SqlConnection, UnknownDriver_raisesDriverNotLoaded)
{
    ensureCoreApplication();
    SqlConnection c(QStringLiteral("QNOSUCH"));
    try {
        c.Open();
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("QNOSUCH")));
    }
    EXPECT_FALSE(c.IsOpen());
}

TEST(SqlConnection, ConnectionNames_areUnique)
{
    ensureCoreApplication();
    SqlConnection a(QStringLiteral("QSQLITE")), b(QStringLiteral("QSQLITE"));
    EXPECT_NE(a.ConnectionName(), b.ConnectionName());
}

TEST(SqlConnection, CloseInTransaction_rollsBack)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.sqlite"));
    {
        SqlConnection c(QStringLiteral("QSQLITE"));
        c.SetDatabaseName(path);
        c.Open();
        c.Execute(QStringLiteral("CREATE TABLE t (a INTEGER)"));
        c.BeginTransaction();
        c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        c.Close();
        EXPECT_FALSE(c.InTransaction());
    }
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(path);
    c.Open();
    EXPECT_EQ(c.OpenCursor(QStringLiteral("SELECT COUNT(*) FROM t"))->Fields(0)->AsInteger(), 0);
}

} // namespace

namespace
{

TEST(SqlConnection, Sqlite_doubleQuotedUnknownName_isAnError)
{
    ensureCoreApplication();
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(QStringLiteral(":memory:"));
    c.Open();
    c.Execute(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    EXPECT_THROW(c.OpenCursor(QStringLiteral("SELECT \"nosuch\" FROM t")), EDatabaseError);
}

} // namespace

namespace
{

TEST(SqlConnection, TwoStatementsAtOnce_giveTheDriversReason)
{
    ensureCoreApplication();
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(QStringLiteral(":memory:"));
    c.Open();
    try {
        c.Execute(QStringLiteral("CREATE TABLE a (x INTEGER); CREATE TABLE b (x INTEGER)"));
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_NE(e.Message(), QStringLiteral("not an error"));
        EXPECT_TRUE(e.Message().contains(QLatin1String("multiple statements"))) << e.what();
    }
}

} // namespace

TEST(SqlConnection, ALocalFile_isOpenedAndUsedWithoutAThreadOfItsOwn)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = threads();
    {
        SqlConnection c(QStringLiteral("QSQLITE"));
        c.SetDatabaseName(dir.filePath(QStringLiteral("local.sqlite")));
        c.Open();
        c.Execute(QStringLiteral("CREATE TABLE t (a INTEGER)"));
        c.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        EXPECT_EQ(c.OpenCursor(QStringLiteral("SELECT COUNT(*) FROM t"))->Fields(0)->AsInteger(), 1);
        EXPECT_EQ(threads(), before);
    }
}
