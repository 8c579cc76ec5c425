// The scale of a result's fixed-point columns as every engine describes it: NUMERIC(10,2) has two
// decimals on SQLite, PostgreSQL (native and through ODBC), Firebird and MariaDB, buffered and
// streamed; a floating-point, integer or text column has none.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <memory>

#include "firebirdserver.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "sqldriver_ibase.h"
#include "sqltesthelp.h"

namespace
{

// The columns of "SELECT price, f, i, s FROM scaled": NUMERIC(10,2), a floating-point number, an
// integer and a text.
const QString selectScaled = QStringLiteral("SELECT price, f, i, s FROM scaled ORDER BY i");
// One entry per column of selectScaled, in its order. -1 stands for a column without a scale,
// which keeps it apart from a scale of 0.
const QList<int> expectedScales{2, -1, -1, -1};

// Reads only the column descriptions and leaves the cursor on its row, so pricesOf can still read
// the whole result afterwards.
QList<int> scalesOf(SqlCursor &aCursor)
{
    QList<int> scales;
    for (int i = 0; i < aCursor.FieldCount(); ++i)
        scales << aCursor.Fields(i)->Scale();
    return scales;
}

// The prices as the cursor reads them, null as -1000.
QList<double> pricesOf(SqlCursor &aCursor)
{
    // Starts at the cursor's current row and runs it to the end: a second call on the same cursor
    // would give an empty list.
    QList<double> prices;
    for (; !aCursor.Eof(); aCursor.Next())
        prices << (aCursor.Fields(0)->IsNull() ? -1000 : aCursor.Fields(0)->AsFloat());
    return prices;
}

// In the order of i, so the last entry is the null price. The comparison is exact: 12.3 has to
// arrive as the very double the literal gives.
const QList<double> expectedPrices{145, 12.3, 120.25, -7.5, -1000};

// The five rows every engine gets (i orders them).
QStringList insertRows()
{
    // The values go in by position, so each engine's table must declare price, f, i, s in this
    // order. 145 is written without decimals and f holds whole numbers too: the scale has to come
    // from the column, not from how a value looks.
    return {QStringLiteral("INSERT INTO scaled VALUES (145, 1.5, 1, 'a')"),
            QStringLiteral("INSERT INTO scaled VALUES (12.3, 2.25, 2, 'b')"),
            QStringLiteral("INSERT INTO scaled VALUES (120.25, 3, 3, 'c')"),
            QStringLiteral("INSERT INTO scaled VALUES (-7.5, -4, 4, 'd')"),
            QStringLiteral("INSERT INTO scaled VALUES (NULL, NULL, 5, NULL)")};
}

// Expects a connection that is open and a table scaled holding exactly the rows of insertRows. The
// traces name the engine and the mode in a failure, since all engines share these two checks.
void expectScaledResult(SqlConnection &aConn, const char *aWhat)
{
    SCOPED_TRACE(aWhat);
    for (const bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "may stream" : "buffered");
        // The cursor is freed at the end of each pass, so the streamed result is gone before the
        // buffered one is opened on the same connection.
        const std::unique_ptr<SqlCursor> cursor = aConn.OpenCursor(selectScaled, {}, stream);
        EXPECT_EQ(scalesOf(*cursor), expectedScales);
        EXPECT_EQ(pricesOf(*cursor), expectedPrices);
    }
}

} // namespace

TEST(SqlScale, Sqlite_declaredNumericKeepsItsScale)
{
    ensureCoreApplication();
    // Declared before the connection and so destroyed after it: the database file is closed by the
    // time its directory is removed.
    QTemporaryDir dir;
    SqlConnection conn(QStringLiteral("QSQLITE"));
    conn.SetDatabaseName(dir.path() + QStringLiteral("/scaled.sqlite"));
    conn.Open();
    conn.Execute(
        QStringLiteral("CREATE TABLE scaled (price NUMERIC(10,2), f REAL, i INTEGER, s VARCHAR(10))"));
    for (const QString &sql : insertRows())
        conn.Execute(sql);
    expectScaledResult(conn, "SQLite");
    // A number declared without a length says no scale; an expression has no declared type.
    const auto other =
        conn.OpenCursor(QStringLiteral("SELECT CAST(price AS NUMERIC), price * 2 FROM scaled"));
    EXPECT_EQ(scalesOf(*other), (QList<int>{-1, -1}));
}

class PostgresScale : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureCoreApplication();
        server = new PostgresServer;
        // A failed start leaves server null and its reason in serverProblem, which SetUp reports
        // for each test.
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
        // Both branches leave SetUp with a failure or a skip, and GoogleTest then doesn't run the
        // test body. That is why the bodies use server without checking it.
        if (!server) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server: " << serverProblem.toStdString();
            GTEST_SKIP() << "no PostgreSQL server: " << serverProblem.toStdString();
        }
    }
    static std::unique_ptr<SqlConnection> odbc()
    {
        auto c = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
        // In an ODBC connection string a braced value may hold a semicolon, but a closing brace in
        // it must be doubled: a}b is sent as {a}}b}.
        c->SetDatabaseName(server->ConnectString(
            QStringLiteral(";UID=kel;PWD={%1}").arg(QString(serverPassword).replace(u"}"_qs, u"}}"_qs))));
        c->Open();
        return c;
    }

    inline static PostgresServer *server = nullptr;
    inline static QString serverProblem;
};

TEST_F(PostgresScale, NativeAndOdbc_numericKeepsItsScale)
{
    auto conn = odbc();
    conn->Execute(QStringLiteral("DROP TABLE IF EXISTS scaled"));
    conn->Execute(QStringLiteral(
        "CREATE TABLE scaled (price NUMERIC(10,2), f DOUBLE PRECISION, i INTEGER, s VARCHAR(10))"));
    // The native connection further down reads these same rows; it creates none of its own.
    for (const QString &sql : insertRows())
        conn->Execute(sql);
    expectScaledResult(*conn, "PostgreSQL through ODBC");
    conn->SetServerCursors(true);
    expectScaledResult(*conn, "PostgreSQL through ODBC, server cursors");
    // Comes after the ODBC checks, so they have run even where the native driver is missing; the
    // test then counts as skipped unless one of them failed.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is not installed";
    SqlConnection native(QStringLiteral("QPSQL"));
    native.SetHostName(QStringLiteral("127.0.0.1"));
    native.SetPort(server->Port);
    native.SetDatabaseName(QStringLiteral("postgres"));
    native.SetUserName(QStringLiteral("kel"));
    native.SetPassword(serverPassword);
    native.Open();
    expectScaledResult(native, "PostgreSQL native");
}

TEST(SqlScale, Firebird_scaledIntegerKeepsItsScale)
{
    ensureApplication();
    if (!FirebirdServer::Available()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "no Firebird server";
        GTEST_SKIP() << "no Firebird server";
    }
    FirebirdServer server;
    // Only a missing server can be skipped; one that is there but doesn't start fails the test
    // everywhere.
    ASSERT_TRUE(server.Start()) << server.Error.toStdString();
    const QString file =
        server.MakeDatabase(QStringLiteral("scaled"),
                            QStringLiteral("CREATE TABLE scaled (price NUMERIC(10,2), f DOUBLE PRECISION, "
                                           "i INTEGER, s VARCHAR(10))"));
    ASSERT_FALSE(file.isEmpty()) << server.Error.toStdString();
    SqlConnection conn(IbaseDriverName());
    conn.SetDatabaseName(server.Locator(file));
    conn.SetUserName(QStringLiteral("SYSDBA"));
    conn.SetPassword(server.Password);
    conn.Open();
    for (const QString &sql : insertRows())
        conn.Execute(sql);
    // Firebird keeps NUMERIC(10,2) as a scaled integer, 12.3 as 1230, so a lost scale would show
    // in the prices as well as in the description.
    expectScaledResult(conn, "Firebird");
    // A NUMERIC(4,1) is kept in a SMALLINT: one decimal all the same.
    const auto small = conn.OpenCursor(QStringLiteral("SELECT CAST(1.5 AS NUMERIC(4,1)) FROM RDB$DATABASE"));
    // Here 1.5 is kept as 15 with one decimal. RDB$DATABASE has a single row, which makes it the
    // usual table to select an expression from.
    EXPECT_EQ(scalesOf(*small), QList<int>{1});
}

class MariaScale : public WithSharedMariaDB<::testing::Test>
{
protected:
    void SetUp() override { SharedMariaDB::Require(); }
};

TEST_F(MariaScale, DecimalKeepsItsScale)
{
    // Run through the server's own helper because the connection below names kelscale as its
    // database, which must exist before it opens.
    ASSERT_TRUE(SharedMariaDB::Server->Sql(QStringLiteral("CREATE DATABASE IF NOT EXISTS kelscale")));
    SqlConnection conn(QStringLiteral("QMYSQL"));
    conn.SetHostName(QStringLiteral("127.0.0.1"));
    conn.SetPort(SharedMariaDB::Server->Port);
    conn.SetDatabaseName(QStringLiteral("kelscale"));
    conn.SetUserName(QStringLiteral("kel"));
    conn.SetPassword(QStringLiteral("kel-secret"));
    conn.Open();
    // The database may already be there with the table in it, and the CREATE TABLE that follows
    // would then fail.
    conn.Execute(QStringLiteral("DROP TABLE IF EXISTS scaled"));
    conn.Execute(QStringLiteral("CREATE TABLE scaled (price NUMERIC(10,2), f DOUBLE, i INT, s VARCHAR(10))"));
    for (const QString &sql : insertRows())
        conn.Execute(sql);
    expectScaledResult(conn, "MariaDB");
}
