// PostgreSQL results over ODBC that stream through a server cursor as a cursor moves: the same
// rows and values as the driver's buffered result, other statements and transactions on the
// connection while a result streams, and no transaction left behind.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "kelsql.h"
#include "postgresserver.h"
#include "sqltesthelp.h"
#include "streamtesthelp.h"

namespace
{

class SqlStreamPostgresTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureCoreApplication();
        server = new PostgresServer;
        if (!server->Start(serverProblem)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (server)
            server->Stop();
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server: " << serverProblem.toStdString();
            GTEST_SKIP() << "no PostgreSQL server: " << serverProblem.toStdString();
        }
        other = connect();
        other->Execute(QStringLiteral("DROP SCHEMA public CASCADE"));
        other->Execute(QStringLiteral("CREATE SCHEMA public"));
        conn = connect();
        conn->SetServerCursors(true);
    }
    void TearDown() override
    {
        conn.reset();
        other.reset();
    }

    static std::unique_ptr<SqlConnection> connect()
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
        c->SetDatabaseName(server->ConnectString(
            QStringLiteral(";UID=kel;PWD={%1}").arg(QString(serverPassword).replace(u"}"_qs, u"}}"_qs))));
        c->Open();
        return c;
    }

    // n rows (id, a text, a number) in table big.
    void fillBig(int n)
    {
        other->Execute(QStringLiteral(
            "CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION)"));
        other->Execute(QStringLiteral("INSERT INTO big SELECT g, 'řádek ' || g, g / 4.0 FROM "
                                      "generate_series(1, %1) g")
                           .arg(n));
    }
    // Read through the second connection.
    int count(const QString &sql)
    {
        auto c = other->OpenCursor(sql);
        return c->Fields(0)->AsInteger();
    }
    // Sessions of the server that sit in a transaction between statements.
    int idleInTransaction()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state LIKE 'idle in%'"));
    }

    inline static PostgresServer *server = nullptr;
    inline static QString serverProblem;
    std::unique_ptr<SqlConnection> other;
    std::unique_ptr<SqlConnection> conn;
};

// Every value of a streamed row is the one the driver's buffered result gives (type, null,
// value, text), and the fields have the kinds and sizes of a buffered cursor's.
TEST_F(SqlStreamPostgresTest, StreamedRows_readAsTheBufferedDriverReadsThem)
{
    other->Execute(QStringLiteral(
        "CREATE TABLE v (id SERIAL PRIMARY KEY, s SMALLINT, i INT NOT NULL, b BIGINT, n NUMERIC(20,6), "
        "n0 NUMERIC, r REAL, f DOUBLE PRECISION, d DATE, tm TIME, tm3 TIME(3), ts TIMESTAMP, "
        "ts6 TIMESTAMP(6), tz TIMESTAMPTZ, c CHAR(5), vc VARCHAR(40), tx TEXT, by BYTEA, bo BOOLEAN, "
        "u UUID)"));
    other->Execute(QStringLiteral(
        "INSERT INTO v (s, i, b, n, n0, r, f, d, tm, tm3, ts, ts6, tz, c, vc, tx, by, bo, u) VALUES "
        "(-32768, -2147483648, -9223372036854775808, -12345678901234.123456, 1e-30, 3.14, 0.1, "
        "'2024-03-12', '10:15:00', '23:59:59.999', '2024-03-12 10:15:00', '1999-12-31 23:59:59.123456', "
        "'2024-03-12 10:15:00+02', 'ab', 'Žluťoučký kůň 😀 €', E'line\\nbreak\\ttab', '\\x00ff10', true, "
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'), "
        "(32767, 2147483647, 9223372036854775807, 0.000001, 123456789012345678901234567890, -1.5e30, "
        "1e300, '0001-01-01', '00:00:00', '00:00:00.001', '9999-12-31 23:59:59', "
        "'2000-01-01 00:00:00.000001', '1970-01-01 00:00:00+00', '', '', '', '\\x', false, NULL), "
        "(NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL), "
        "(0, 1, 0, 0, -0.5, -0.0, 2.2250738585072014e-308, '2024-02-29', '12:00:00', '00:00:00.5', "
        "'2024-02-29 00:00:00', '2024-02-29 12:00:00.5', '2024-02-29 12:00:00.5-05', '  x', ' padded ', "
        "'trailing space ', '\\xfffe', true, '00000000-0000-0000-0000-000000000000')"));
    const QString sql = QStringLiteral("SELECT * FROM v ORDER BY id");
    auto streamed = conn->OpenCursor(sql);
    ASSERT_TRUE(streamed->Streaming());
    EXPECT_EQ(streamed->RecordCount(), 4);
    // A parameter, or a statement of the user's own, keeps the driver's buffered result; so does
    // a connection that did not ask for server cursors.
    auto buffered = conn->OpenCursor(QStringLiteral("SELECT * FROM v WHERE id > ? ORDER BY id"), {0});
    EXPECT_FALSE(buffered->Streaming());
    EXPECT_FALSE(conn->OpenCursor(sql, {}, false)->Streaming());
    EXPECT_FALSE(other->OpenCursor(sql)->Streaming());
    // Opening those read the streaming result whole; once more from the start.
    streamed = conn->OpenCursor(sql);
    ASSERT_TRUE(streamed->Streaming());
    QSqlQuery q(other->Database());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExpectStreamedAsBuffered(*streamed, *buffered, q, 4));
    // Read again from the start.
    streamed->First();
    EXPECT_TRUE(streamed->Streaming());
    EXPECT_EQ(streamed->Fields(2)->AsInteger(), -2147483647 - 1);

    // An empty result describes its columns as a buffered one does.
    auto empty = conn->OpenCursor(QStringLiteral("SELECT * FROM v WHERE id < 0"));
    auto emptyBuffered = conn->OpenCursor(QStringLiteral("SELECT * FROM v WHERE id < 0"), {}, false);
    EXPECT_TRUE(empty->Eof());
    EXPECT_FALSE(empty->Streaming());
    EXPECT_EQ(empty->RecordCount(), 0);
    ASSERT_EQ(empty->FieldCount(), emptyBuffered->FieldCount());
    for (int i = 0; i < empty->FieldCount(); ++i) {
        EXPECT_EQ(empty->Fields(i)->FieldName(), emptyBuffered->Fields(i)->FieldName()) << i;
        EXPECT_EQ(empty->Fields(i)->DataType(), emptyBuffered->Fields(i)->DataType()) << i;
        EXPECT_EQ(empty->Fields(i)->Size(), emptyBuffered->Fields(i)->Size()) << i;
    }
    EXPECT_FALSE(empty->FieldValue(0).isValid());
    streamed.reset();
    EXPECT_EQ(idleInTransaction(), 0);
}

// More rows than one batch, read to the end; the count is known before the rows come, and the
// transaction opened for the cursor ends with it: the connection commits each statement again.
TEST_F(SqlStreamPostgresTest, ManyBatches_readInOrderAndTheConnectionCommitsAgain)
{
    const int n = 7001;
    fillBig(n);
    auto c = conn->OpenCursor(QStringLiteral("SELECT id, name, amount FROM big ORDER BY id"));
    ASSERT_TRUE(c->Streaming());
    EXPECT_EQ(c->RecordCount(), n);
    int id = 0;
    for (; !c->Eof(); c->Next()) {
        ++id;
        ASSERT_EQ(c->Fields(0)->AsInteger(), id);
        ASSERT_EQ(c->Fields(1)->AsString(), QStringLiteral("řádek %1").arg(id));
        ASSERT_EQ(c->FieldValue(2).toDouble(), id / 4.0);
    }
    EXPECT_EQ(id, n);
    EXPECT_FALSE(c->Streaming());
    EXPECT_EQ(idleInTransaction(), 0);
    conn->Execute(QStringLiteral("INSERT INTO big VALUES (0, 'zero', 0)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), n + 1);
}

// Any statement while a result streams (a write that commits at once, a failing statement, a
// transaction, another result, the caller's own query) runs as without the stream, and the
// streamed rows stay those of the result as it was when it opened.
TEST_F(SqlStreamPostgresTest, StatementWhileStreaming_runsAsBeforeAndTheRowsStayRight)
{
    const int n = 5000;
    fillBig(n);
    auto c = conn->OpenCursor(QStringLiteral("SELECT id, name, amount FROM big ORDER BY id"));
    ASSERT_TRUE(c->Streaming());
    int id = 0;
    const auto readRows = [&](int rows) {
        for (int k = 0; k < rows && !c->Eof(); ++k, c->Next()) {
            ++id;
            ASSERT_EQ(c->Fields(0)->AsInteger(), id);
            ASSERT_EQ(c->Fields(1)->AsString(), QStringLiteral("řádek %1").arg(id));
        }
    };
    readRows(10);
    // A write to the very table commits at once, as the connection does without a stream.
    conn->Execute(QStringLiteral("DELETE FROM big WHERE id > 100"));
    EXPECT_FALSE(c->Streaming());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 100);
    EXPECT_EQ(idleInTransaction(), 0);
    readRows(2500);
    EXPECT_EQ(id, 2510);

    auto d = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    ASSERT_TRUE(d->Streaming());
    EXPECT_EQ(d->Fields(0)->AsInteger(), 1);
    // A failing statement fails alone; the rows read on.
    EXPECT_THROW(conn->Execute(QStringLiteral("INSERT INTO big VALUES (1, 'again', 1)")), EDatabaseError);
    EXPECT_FALSE(d->Streaming());
    conn->Execute(QStringLiteral("INSERT INTO big VALUES (101, 'next', 1)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 101);

    // A transaction of the caller's, begun while a result streams, is the caller's alone.
    auto e = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    ASSERT_TRUE(e->Streaming());
    conn->BeginTransaction();
    conn->Execute(QStringLiteral("INSERT INTO big VALUES (1000, 'x', 1)"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 101);
    conn->Rollback();
    {
        QSqlQuery q(conn->Database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT MAX(id) FROM big"))) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 101);
    }
    EXPECT_EQ(idleInTransaction(), 0);
    readRows(n);
    EXPECT_EQ(id, n);
    int seen = 1;
    for (d->Next(); !d->Eof(); d->Next())
        EXPECT_EQ(d->Fields(0)->AsInteger(), ++seen);
    EXPECT_EQ(seen, 100);
    seen = 0;
    for (; !e->Eof(); e->Next())
        EXPECT_EQ(e->Fields(0)->AsInteger(), ++seen);
    EXPECT_EQ(seen, 101);
}

// A transaction the caller opened (through the connection, or a BEGIN of its own on the driver)
// holds the cursor: its uncommitted rows stream, and it stays open and uncommitted after the
// rows are read.
TEST_F(SqlStreamPostgresTest, CallersTransaction_isUsedAndLeftOpen)
{
    fillBig(10);
    const auto run = [&](const QString &sql) {
        QSqlQuery q(conn->Database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    struct Case {
        const char *name;
        std::function<void()> begin, rollback;
    } cases[] = {
        {"connection", [&] { conn->BeginTransaction(); }, [&] { conn->Rollback(); }},
        {"typed", [&] { run(QStringLiteral("BEGIN")); }, [&] { run(QStringLiteral("ROLLBACK")); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        k.begin();
        conn->Execute(QStringLiteral("INSERT INTO big SELECT g, 'new', 0 FROM generate_series(11, 4500) g"));
        {
            auto c = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
            ASSERT_TRUE(c->Streaming());
            EXPECT_EQ(c->RecordCount(), 4500);
            int id = 0;
            for (; !c->Eof(); c->Next())
                ASSERT_EQ(c->Fields(0)->AsInteger(), ++id);
            EXPECT_EQ(id, 4500);
        }
        // Dropped mid-stream as well.
        {
            auto c = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
            ASSERT_TRUE(c->Streaming());
            c->Next();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 10);
        EXPECT_EQ(idleInTransaction(), 1);
        k.rollback();
        EXPECT_EQ(idleInTransaction(), 0);
        EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT COUNT(*) FROM big"))->Fields(0)->AsInteger(), 10);
    }
}

// Opening a cursor while another streams: the first one's rows are kept and read on; a cursor
// let go mid-stream ends its transaction.
TEST_F(SqlStreamPostgresTest, CursorOpenedWhileAnotherStreams_bothReadTheirRows)
{
    fillBig(4500);
    auto a = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    auto b = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id DESC"));
    EXPECT_FALSE(a->Streaming());
    EXPECT_TRUE(b->Streaming());
    EXPECT_EQ(b->RecordCount(), 4500);
    int ia = 0, ib = 4501;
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
    EXPECT_EQ(ia, 4500);
    EXPECT_EQ(ib, 1);
    {
        auto c = conn->OpenCursor(QStringLiteral("SELECT id FROM big"));
        EXPECT_TRUE(c->Streaming());
        EXPECT_EQ(idleInTransaction(), 1);
        c->Next();
    }
    EXPECT_EQ(idleInTransaction(), 0);
    conn->Execute(QStringLiteral("DELETE FROM big WHERE id > 10"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 10);
}

// A failing SELECT reports the server's error as before and leaves the connection as it was:
// committing each statement, or in the caller's transaction.
TEST_F(SqlStreamPostgresTest, FailingSelect_reportsTheErrorAndLeavesTheConnectionUsable)
{
    fillBig(10);
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        if (inTransaction)
            conn->BeginTransaction();
        try {
            conn->OpenCursor(QStringLiteral("SELECT nothing FROM big"));
            FAIL() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("column \"nothing\" does not exist")))
                << e.Message().toStdString();
        }
        conn->Execute(QStringLiteral("INSERT INTO big VALUES (%1, 'after', 0)").arg(inTransaction ? 12 : 11));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 11);
        EXPECT_EQ(idleInTransaction(), inTransaction ? 1 : 0);
        if (inTransaction)
            conn->Commit();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 12);
}

// The connection closing under a streaming cursor keeps the row it stands on and ends the result
// at the next move; the server ending the session mid-stream ends the result with the driver's
// error and notes the connection lost.
TEST_F(SqlStreamPostgresTest, ConnectionEndsMidStream_keepsTheRowAndEnds)
{
    fillBig(5000);
    auto c = conn->OpenCursor(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
    c->Next();
    conn->Close();
    EXPECT_EQ(c->Fields(0)->AsInteger(), 2);
    EXPECT_EQ(c->Fields(1)->AsString(), QStringLiteral("řádek 2"));
    c->Next();
    EXPECT_TRUE(c->Eof());
    c.reset();

    conn->Open();
    EXPECT_EQ(idleInTransaction(), 0);
    c = conn->OpenCursor(QStringLiteral("SELECT id FROM big ORDER BY id"));
    ASSERT_TRUE(c->Streaming());
    QString failure;
    c->OnFetchError = [&](const QString &message) { failure = message; };
    int lost = 0;
    conn->OnConnectionLost = [&] { ++lost; };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                   "pid <> pg_backend_pid() AND backend_type = 'client backend'")),
              1);
    int id = 0;
    for (; !c->Eof(); c->Next())
        ASSERT_EQ(c->Fields(0)->AsInteger(), ++id);
    EXPECT_LT(id, 5000);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(conn->Lost());
}

// A statement the user typed runs once, as written: read whole, not counted first.
TEST_F(SqlStreamPostgresTest, AUsersOwnStatement_runsOnce)
{
    conn->Execute(QStringLiteral("CREATE SEQUENCE s"));
    auto c = conn->OpenCursor(QStringLiteral("SELECT nextval('s') AS x"), {}, false);
    EXPECT_FALSE(c->Streaming());
    EXPECT_EQ(c->Fields(0)->AsInteger(), 1);
    c.reset();
    EXPECT_EQ(conn->OpenCursor(QStringLiteral("SELECT last_value FROM s"))->Fields(0)->AsInteger(), 1);
}

} // namespace

// Counted as read, the count is the number of rows the cursor delivers: a short result is read
// ahead and known at once, a long one when its end is read, when asked (the rest read first and
// still delivered in order) or when the reading is finished early; the statement runs once.
TEST_F(SqlStreamPostgresTest, CountedAsRead_isTheNumberOfRowsDelivered)
{
    fillBig(7001);
    conn->Execute(QStringLiteral("CREATE TEMPORARY TABLE mine AS SELECT id FROM big WHERE id <= 1200"));
    struct Case {
        const char *sql;
        bool inTransaction; // with 2500 uncommitted rows of the session
        int rows;
    } cases[] = {
        {"SELECT id FROM big WHERE id <= 10", false, 10},
        {"SELECT id FROM big WHERE id < 0", false, 0},
        {"SELECT id, name, amount FROM big ORDER BY id", false, 7001},
        {"SELECT id FROM mine", false, 1200},
        {"SELECT id FROM big", true, 9501},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.inTransaction) {
            conn->BeginTransaction();
            conn->Execute(
                QStringLiteral("INSERT INTO big SELECT g, 'new', 0 FROM generate_series(10001, 12500) g"));
        }
        const QString sql = QString::fromLatin1(c.sql);
        ExpectCountedAsRead(*conn, sql, c.rows);
        if (c.inTransaction)
            conn->Rollback();
        EXPECT_EQ(idleInTransaction(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM big")), 7001);

    // The statement runs once: a sequence it moves moves once per row.
    conn->Execute(QStringLiteral("CREATE SEQUENCE once"));
    auto v = conn->OpenCursor(QStringLiteral("SELECT nextval('once') AS x FROM big"), {}, true,
                              SqlRowCount::AsRead);
    EXPECT_TRUE(v->Streaming());
    for (int k = 0; k < 2500; ++k)
        v->Next();
    v->FinishCount();
    EXPECT_EQ(v->RecordCount(), 7001);
    v.reset();
    EXPECT_EQ(count(QStringLiteral("SELECT last_value FROM once")), 7001);
}
