#include <gtest/gtest.h>

#include <QFile>

#include "kelsql.h"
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
