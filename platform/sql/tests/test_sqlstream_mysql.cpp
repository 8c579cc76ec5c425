// MariaDB results that stream from the server as a cursor moves: the same rows and values as the
// driver's buffered result, and other statements on the connection while a result streams.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "kelsql.h"
#include "mariadbserver.h"
#include "sqltesthelp.h"
#include "streamtesthelp.h"

namespace
{

class SqlStreamMySQLTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureCoreApplication();
        SharedMariaDB::Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                                            "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'"));
    }
    static void TearDownTestSuite() { SharedMariaDB::Stop(); }
    void SetUp() override
    {
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(SharedMariaDB::Server->Sql(
            QStringLiteral("DROP DATABASE IF EXISTS kelstream; CREATE DATABASE kelstream")))
            << SharedMariaDB::Server->Error.toStdString();
        conn = std::make_unique<SqlConnection>(QStringLiteral("QMYSQL"));
        conn->SetHostName(QStringLiteral("127.0.0.1"));
        conn->SetPort(SharedMariaDB::Server->Port);
        conn->SetUserName(QStringLiteral("kel"));
        conn->SetPassword(QStringLiteral("kel-secret"));
        conn->SetDatabaseName(QStringLiteral("kelstream"));
        conn->Open();
    }
    void TearDown() override { conn.reset(); }

    // n rows (id, a text, a number) in table big.
    void fillBig(int n)
    {
        conn->Execute(
            QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE)"));
        conn->Execute(
            QStringLiteral("INSERT INTO big SELECT seq, CONCAT('řádek ', seq), seq / 4 FROM seq_1_to_%1")
                .arg(n));
    }

    std::unique_ptr<SqlConnection> conn;
};

// Every value of a streamed row is the one the driver's buffered result gives (type, null,
// value), and the fields have the kinds and sizes of a buffered cursor's.
TEST_F(SqlStreamMySQLTest, StreamedRows_readAsTheBufferedDriverReadsThem)
{
    conn->Execute(QStringLiteral(
        "CREATE TABLE v (id INT AUTO_INCREMENT PRIMARY KEY, t TINYINT, tu TINYINT UNSIGNED, s SMALLINT, "
        "su SMALLINT UNSIGNED, m MEDIUMINT, i INT, iu INT UNSIGNED, b BIGINT, bu BIGINT UNSIGNED, "
        "dec1 DECIMAL(20,6), dec2 DECIMAL(5,0), f FLOAT, d DOUBLE, dt DATE, tm TIME, tm3 TIME(3), "
        "dtm DATETIME, dtm6 DATETIME(6), ts TIMESTAMP NULL, y YEAR, c CHAR(5), vc VARCHAR(40), tx TEXT, "
        "bl BLOB, vb VARBINARY(8), bt BIT(10), en ENUM('one','two'), st SET('a','b'), bo BOOLEAN)"));
    conn->Execute(QStringLiteral(
        "INSERT INTO v (t, tu, s, su, m, i, iu, b, bu, dec1, dec2, f, d, dt, tm, tm3, dtm, dtm6, ts, y, c, "
        "vc, "
        "tx, bl, vb, bt, en, st, bo) VALUES "
        "(-128, 255, -32768, 65535, -8388608, -2147483648, 4294967295, -9223372036854775808, "
        "18446744073709551615, -12345678901234.123456, 99999, 3.14, 0.1, '2024-03-12', '10:15:00', "
        "'-838:59:59.500', '2024-03-12 10:15:00', '1999-12-31 23:59:59.123456', '2024-03-12 10:15:00', "
        "2024, 'ab', 'Žluťoučký kůň 😀 €', 'line\\nbreak\\ttab', X'00FF10', X'', b'1010101010', 'two', "
        "'a,b', 1), "
        "(127, 0, 32767, 0, 8388607, 2147483647, 0, 9223372036854775807, 0, 0.000001, -1, -1.5e30, "
        "1e300, '1000-01-01', '838:59:59', '00:00:00.001', '9999-12-31 23:59:59', "
        "'2000-01-01 00:00:00.000001', NULL, 1901, '', '', '', X'41', X'0000', b'0', 'one', '', 0), "
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -0.0, 2.2250738585072014e-308, '2024-02-29', '00:00:00', "
        "'23:59:59.999', '2024-02-29 00:00:00', '2024-02-29 12:00:00.5', '1970-01-02 00:00:00', 2155, "
        "'  x', ' padded ', 'trailing space ', X'FFFE', X'7F', b'1111111111', 'one', 'b', 1)"));
    const QString sql = QStringLiteral("SELECT * FROM v ORDER BY id");
    auto streamed = conn->OpenCursor(sql);
    ASSERT_TRUE(streamed->Streaming());
    // A parameter keeps the cursor on the driver's buffered result.
    auto buffered = conn->OpenCursor(QStringLiteral("SELECT * FROM v WHERE id > ? ORDER BY id"), {0});
    EXPECT_FALSE(buffered->Streaming());
    auto q = std::make_unique<QSqlQuery>(conn->Database());
    q->setForwardOnly(true);
    ASSERT_TRUE(q->prepare(sql));
    ASSERT_TRUE(q->exec());
    ASSERT_NO_FATAL_FAILURE(ExpectStreamedAsBuffered(*streamed, *buffered, *q, 4));
    q.reset();
    // Read again from the start.
    streamed->First();
    EXPECT_EQ(streamed->Fields(1)->AsInteger(), -128);
}

// Any statement while a result streams (a write to the streamed table, another result, a
// transaction, a query of the caller's own) runs, and the streamed rows stay those of the
// result as it was when it opened.
TEST_F(SqlStreamMySQLTest, StatementWhileStreaming_runsAndTheRowsStayRight)
{
    const int n = 20000;
    fillBig(n);
    auto c = conn->OpenCursor(QStringLiteral("SELECT id, name, amount FROM big ORDER BY id"));
    ASSERT_TRUE(c->Streaming());
    int id = 0;
    const auto readRows = [&](int count) {
        for (int k = 0; k < count && !c->Eof(); ++k, c->Next()) {
            ++id;
            ASSERT_EQ(c->Fields(0)->AsInteger(), id);
            ASSERT_EQ(c->Fields(1)->AsString(), QStringLiteral("řádek %1").arg(id));
            ASSERT_EQ(c->FieldValue(2).toDouble(), id / 4.0);
        }
    };
    readRows(10);
    // A write to the very table: the rest of the result is read first.
    conn->Execute(QStringLiteral("DELETE FROM big WHERE id > 100"));
    EXPECT_FALSE(c->Streaming());
    readRows(10);
    EXPECT_EQ(id, 20);
    // Another result on the same connection, read while the first one is still open.
    {
        auto other = conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM big"));
        EXPECT_EQ(other->Fields(0)->AsInteger(), 100);
    }
    readRows(n);
    EXPECT_EQ(id, n);
    EXPECT_TRUE(c->Eof());

    // A second streaming cursor, then a transaction and the caller's own query through the
    // connection, between its rows.
    auto d = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    ASSERT_TRUE(d->Streaming());
    EXPECT_EQ(d->Fields(0)->AsInteger(), 1);
    conn->BeginTransaction();
    conn->Execute(QStringLiteral("INSERT INTO big VALUES (1000, 'x', 1)"));
    conn->Rollback();
    {
        QSqlQuery q(conn->Database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT MAX(id) FROM big"))) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 100);
    }
    int seen = 1;
    for (d->Next(); !d->Eof(); d->Next())
        EXPECT_EQ(d->Fields(0)->AsInteger(), ++seen);
    EXPECT_EQ(seen, 100);
}

// Opening a cursor while another streams: the first one's rows are kept and read on.
TEST_F(SqlStreamMySQLTest, CursorOpenedWhileAnotherStreams_bothReadTheirRows)
{
    fillBig(3000);
    auto a = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    auto b = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id DESC"));
    EXPECT_FALSE(a->Streaming());
    EXPECT_TRUE(b->Streaming());
    // The count is known before the rows come, as with the driver's whole result.
    EXPECT_EQ(b->RecordCount(), 3000);
    EXPECT_EQ(
        conn->OpenCursor(QStringLiteral("SELECT id FROM big WHERE id <= 10 -- a comment"))->RecordCount(),
        10);
    int ia = 0, ib = 3001;
    while (!a->Eof() || !b->Eof()) {
        if (!a->Eof()) {
            EXPECT_EQ(a->Fields(0)->AsInteger(), ++ia);
            a->Next();
        }
        if (!b->Eof()) {
            EXPECT_EQ(b->Fields(0)->AsInteger(), --ib);
            b->Next();
        }
    }
    EXPECT_EQ(ia, 3000);
    EXPECT_EQ(ib, 1);
    // An empty result still describes its columns.
    auto empty = conn->OpenCursor(QStringLiteral("SELECT id, name FROM big WHERE id < 0"));
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->FieldCount(), 2);
    EXPECT_EQ(empty->Fields(1)->FieldName(), QStringLiteral("name"));
    EXPECT_FALSE(empty->FieldValue(0).isValid());
    // A cursor let go mid-stream frees the connection.
    {
        auto c = conn->OpenCursor(QStringLiteral("SELECT id FROM big"));
        EXPECT_TRUE(c->Streaming());
    }
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM big"))->Fields(0)->AsInteger(), 3000);
}

// The connection closing under a streaming cursor: the row it stands on stays readable and the
// result ends at the next move; a failing statement reports the server's error as before.
TEST_F(SqlStreamMySQLTest, ConnectionClosedMidStream_keepsTheRowAndEnds)
{
    fillBig(5000);
    auto c = conn->OpenCursor(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
    c->Next();
    conn->Close();
    EXPECT_EQ(c->Fields(0)->AsInteger(), 2);
    EXPECT_EQ(c->Fields(1)->AsString(), QStringLiteral("řádek 2"));
    c->Next();
    EXPECT_TRUE(c->Eof());

    conn->Open();
    try {
        conn->OpenCursor(QStringLiteral("SELECT nothing FROM big"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Unknown column 'nothing'")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM big"))->Fields(0)->AsInteger(), 5000);
}

// A statement the user typed runs once, as written: read whole, not counted first (counting
// would run it twice: a sequence or a variable it moves would move twice).
TEST_F(SqlStreamMySQLTest, AUsersOwnStatement_runsOnce)
{
    conn->Execute(QStringLiteral("SET @n = 0"));
    auto c = conn->OpenCursor(QStringLiteral("SELECT @n := @n + 1 AS x"), {}, false);
    EXPECT_FALSE(c->Streaming());
    EXPECT_EQ(c->Fields(0)->AsInteger(), 1);
    c.reset();
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT @n"))->Fields(0)->AsInteger(), 1);
}

// A result counted as it is read: the count is the number of rows the cursor delivers, known at
// once for a short result and at the end (or when asked, by reading the rest) for a long one;
// nothing runs but the statement itself, so what it reads is what the session sees.
TEST_F(SqlStreamMySQLTest, CountedAsRead_isTheNumberOfRowsDelivered)
{
    fillBig(5000);
    conn->Execute(QStringLiteral("CREATE VIEW half AS SELECT id, name FROM big WHERE id % 2 = 0"));
    conn->Execute(QStringLiteral("CREATE TEMPORARY TABLE mine AS SELECT id FROM big WHERE id <= 1200"));
    // A temporary table of the session shadowing a table of the same name.
    conn->Execute(QStringLiteral("CREATE TABLE shadow AS SELECT id FROM big"));
    conn->Execute(QStringLiteral("CREATE TEMPORARY TABLE shadow AS SELECT id FROM big WHERE id <= 1700"));
    struct Case {
        const char *sql;
        bool inTransaction; // with 2500 uncommitted rows of the session
        int rows;
    } cases[] = {
        {"SELECT id FROM big WHERE id <= 10", false, 10},
        {"SELECT id FROM big WHERE id < 0", false, 0},
        {"SELECT id, name, amount FROM big ORDER BY id", false, 5000},
        {"SELECT id, name FROM half", false, 2500},
        {"SELECT id FROM mine", false, 1200},
        {"SELECT id FROM shadow", false, 1700},
        {"SELECT id FROM big", true, 7500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.inTransaction) {
            conn->BeginTransaction();
            conn->Execute(QStringLiteral("INSERT INTO big SELECT seq, 'new', 0 FROM seq_10001_to_12500"));
        }
        const QString sql = QString::fromLatin1(c.sql);
        ExpectCountedAsRead(*conn, sql, c.rows);
        if (c.inTransaction)
            conn->Rollback();
    }
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM big"))->Fields(0)->AsInteger(), 5000);

    // The statement runs once: a variable it moves moves once per row.
    conn->Execute(QStringLiteral("SET @n = 0"));
    auto v =
        conn->OpenCursor(QStringLiteral("SELECT @n := @n + 1 AS x FROM big"), {}, true, SqlRowCount::AsRead);
    EXPECT_TRUE(v->Streaming());
    for (int k = 0; k < 1500; ++k)
        v->Next();
    v->FinishCount();
    EXPECT_EQ(v->RecordCount(), 5000);
    v.reset();
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT @n"))->Fields(0)->AsInteger(), 5000);
}

// Cursors that outlive their freed connection: one streaming part way through its rows, one
// counted as read, one buffered. Each keeps its row (and a known count); moving on fails as
// closed, and freeing it touches nothing of the connection or its driver.
TEST_F(SqlStreamMySQLTest, ConnectionFreed_cursorsKeepTheirRow_movingOnFailsAsClosed)
{
    fillBig(3000);
    const QString sql = QStringLiteral("SELECT id, name FROM big ORDER BY id");
    auto buffered = conn->OpenCursor(sql, {}, false);
    // Read to its end in memory as the next one opens.
    auto asRead = conn->OpenCursor(QStringLiteral("SELECT id FROM big WHERE id > 1500 ORDER BY id"), {}, true,
                                   SqlRowCount::AsRead);
    auto streamed = conn->OpenCursor(sql);
    streamed->Next();
    buffered->Next();
    buffered->Next();
    ASSERT_TRUE(streamed->Streaming());
    conn.reset();

    struct Case {
        const char *name;
        SqlCursor *cursor;
        qint64 id;
        int count;
    };
    for (const Case &c :
         {Case{"streamed", streamed.get(), 2, 3000}, Case{"as read", asRead.get(), 1501, 1500},
          Case{"buffered", buffered.get(), 3, 3000}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.cursor->Eof());
        EXPECT_EQ(c.cursor->Fields(0)->AsInteger(), c.id);
        EXPECT_FALSE(c.cursor->Streaming());
        EXPECT_EQ(c.cursor->RecordCount(), c.count);
        try {
            c.cursor->Next();
            ADD_FAILURE() << "moved on without its connection";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Canceled: the connection was closed."));
        }
        EXPECT_TRUE(c.cursor->Eof());
    }
    streamed.reset();
    asRead.reset();
    buffered.reset();
}

} // namespace
