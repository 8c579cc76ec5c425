/*
 * Checks, against a real SQLite file, how a cursor opened through SqlConnection types, converts
 * and steps over result rows, and how it behaves when a fetch fails or its connection goes away.
 * OpenCursor leaves the cursor on the first row, so tests read fields at once and then call Next
 * until Eof. OpenTable gives the writable form, used with Append, the field setters and Post.
 * Where the right answer is whatever Qt's driver gives, the same SQL also runs in a QSqlQuery and
 * the two results are compared.
 */
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <limits>

#include "kelsql.h"
#include "sqltesthelp.h"

namespace
{

// Gives each test its own database file with two rows, Ann with id 1 and Bob with id 2. Several
// tests rely on exactly these ids and this count.
class SqlCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt loads its SQL drivers as plugins and needs the application object for that, so this
        // comes before the connection is made.
        ensureCoreApplication();
        conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
        conn->SetDatabaseName(dir.filePath(QStringLiteral("c.sqlite")));
        conn->Open();
        conn->Execute(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), note TEXT, "
            "qty SMALLINT, price NUMERIC(10, 2), born DATE, seen DATETIME, ok BOOLEAN, pic BLOB)"));
        conn->Execute(QStringLiteral(
            "INSERT INTO t (name, note, qty, price, born, seen, ok, pic) "
            "VALUES ('Ann', 'long', 3, 2.5, '2024-03-12', '2024-03-12 10:15:00', 1, x'0102')"));
        // Leaves everything but the generated id and the name NULL, which makes this the row for
        // checking how nulls convert.
        conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('Bob')"));
    }
    // Declared before conn and therefore destroyed after it, so the connection is gone before the
    // directory and its database file are removed.
    QTemporaryDir dir;
    std::unique_ptr<SqlConnection> conn;
};

TEST_F(SqlCursorTest, ColumnKinds_comeFromDeclaredTypes)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT * FROM t"));
    const std::vector<std::pair<const char *, TFieldType>> cases = {
        {"id", ftInteger}, {"name", ftString},   {"note", ftMemo},  {"qty", ftSmallint}, {"price", ftFloat},
        {"born", ftDate},  {"seen", ftDateTime}, {"ok", ftBoolean}, {"pic", ftBlob}};
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(c->FieldByName(QString::fromLatin1(name))->DataType(), kind) << name;
    // The column is declared as name, so this lookup also shows that case does not matter. The
    // size 30 comes from VARCHAR(30).
    EXPECT_EQ(c->FieldByName(QStringLiteral("NAME"))->Size(), 30);
}

TEST_F(SqlCursorTest, TypedAccessors_convertWithFormatSettings)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT * FROM t ORDER BY id"));
    EXPECT_EQ(c->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Ann"));
    EXPECT_EQ(c->FieldByName(QStringLiteral("qty"))->AsInteger(), 3);
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("price"))->AsFloat(), 2.5);
    // Text conversion follows the format settings, here with a decimal comma, while AsFloat above
    // gives the bare number: 2.5 reads as "2,5".
    EXPECT_EQ(c->FieldByName(QStringLiteral("price"))->AsString(), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("born"))->AsDateTime(), EncodeDate(2024, 3, 12));
    EXPECT_EQ(c->FieldByName(QStringLiteral("born"))->AsString(), QStringLiteral("12.3.2024"));
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("seen"))->AsDateTime(),
                     EncodeDate(2024, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_TRUE(c->FieldByName(QStringLiteral("ok"))->AsBoolean());
    EXPECT_EQ(c->FieldByName(QStringLiteral("pic"))->AsBytes(), QByteArray("\x01\x02", 2));
    // On Bob's row the unset columns read as the zero of the type asked for: 0 for a date or an
    // integer, false for a boolean. IsNull is what tells such a null from a stored zero.
    c->Next();
    EXPECT_FALSE(c->Eof());
    EXPECT_TRUE(c->FieldByName(QStringLiteral("born"))->IsNull());
    EXPECT_EQ(c->FieldByName(QStringLiteral("born"))->AsDateTime(), 0);
    EXPECT_EQ(c->FieldByName(QStringLiteral("qty"))->AsInteger(), 0);
    EXPECT_FALSE(c->FieldByName(QStringLiteral("ok"))->AsBoolean());
    c->Next();
    EXPECT_TRUE(c->Eof());
    // Past the last row a field can still be asked for and reads as null; it does not keep Bob's
    // name.
    EXPECT_TRUE(c->FieldByName(QStringLiteral("name"))->IsNull());
}

TEST_F(SqlCursorTest, First_afterMoving_readsFromTheStartAgain)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t ORDER BY id"));
    // Two rows need two moves: the first reaches Bob, the second passes the end, so First has to
    // restart a result that is already used up.
    c->Next();
    c->Next();
    EXPECT_TRUE(c->Eof());
    c->First();
    EXPECT_EQ(c->Fields(0)->AsString(), QStringLiteral("Ann"));
}

TEST_F(SqlCursorTest, FieldByName_unknownField_raisesNotFound)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t"));
    // The two lookups differ on an unknown name: FindField returns a null pointer for the caller
    // to test, FieldByName raises an error with the name in its message.
    EXPECT_EQ(c->FindField(QStringLiteral("nope")), nullptr);
    try {
        c->FieldByName(QStringLiteral("nope"));
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'nope' not found"));
    }
}

TEST_F(SqlCursorTest, AppendPost_onTable_insertsRow)
{
    auto c = conn->OpenTable(QStringLiteral("t"));
    c->Append();
    // The apostrophe checks that the value reaches the table intact and does not end an SQL string
    // early. The row is later found by this same text.
    c->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Cy'x"));
    c->FieldByName(QStringLiteral("born"))->SetAsDateTime(EncodeDate(2020, 1, 2));
    // Setters read text by the same settings as AsString writes it, so "1,25" must arrive in the
    // table as the number 1.25.
    c->FieldByName(QStringLiteral("price"))->SetAsString(QStringLiteral("1,25"));
    c->Post();
    // Reads through a second cursor, so the values come from the database and not from the record
    // just edited.
    auto r = conn->OpenCursor(QStringLiteral("SELECT born, price FROM t WHERE name = ?"),
                              {QStringLiteral("Cy'x")});
    ASSERT_FALSE(r->Eof());
    EXPECT_EQ(r->Fields(0)->AsString(), QStringLiteral("2.1.2020"));
    EXPECT_DOUBLE_EQ(r->Fields(1)->AsFloat(), 1.25);
}

TEST_F(SqlCursorTest, Append_onQueryResult_isRefused)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t"));
    EXPECT_THROW(c->Append(), EDatabaseError);
    // Without an Append that succeeded there is no new record to write to, so setting a field is
    // refused as well.
    EXPECT_THROW(c->Fields(0)->SetAsString(QStringLiteral("x")), EDatabaseError);
}

TEST_F(SqlCursorTest, ExpressionColumns_takeKindOfTheirValues)
{
    // Computed columns have no declared type in SQLite, so their kinds can come only from the
    // values. The count is 2 for the two fixture rows.
    auto c = conn->OpenCursor(QStringLiteral("SELECT COUNT(*) AS n, 1.5 AS f, 'x' AS s FROM t"));
    EXPECT_EQ(c->Fields(0)->DataType(), ftInteger);
    EXPECT_EQ(c->Fields(0)->AsInteger(), 2);
    EXPECT_EQ(c->Fields(1)->DataType(), ftFloat);
    EXPECT_EQ(c->Fields(2)->DataType(), ftString);
}

// A column without a declared type takes the kind that holds every row's value, not the first
// row's: no value loses digits, whole numbers stay integers.
TEST_F(SqlCursorTest, UndeclaredColumns_takeKindOfEveryRow)
{
    conn->Execute(QStringLiteral("CREATE TABLE p (price NUMERIC(10, 2), loose)"));
    // SQLite's NUMERIC affinity stores 145 as an integer and 120.25 as a real, so even a column
    // with one declared type holds mixed storage classes once it is used in an expression.
    conn->Execute(QStringLiteral("INSERT INTO p VALUES (145, 1), (120.25, 2)"));
    struct Case {
        const char *sql;
        TFieldType kind;
        std::vector<QVariant> values;
    };
    // Each case pairs rows whose own kinds differ or might be misjudged. For price * 2 the rows
    // give 290 and 240.5: the kind of the first row alone would be integer and would lose the .5,
    // so float is expected. 5000000000 is above 2147483647 and widens the column to ftLargeint, a
    // leading NULL does not decide the kind, and one text turns the number 12 into "12".
    const std::vector<Case> cases = {
        {"SELECT price * 2 FROM p", ftFloat, {290.0, 240.5}},
        {"SELECT x FROM (SELECT 1 AS x UNION ALL SELECT 2.5)", ftFloat, {1.0, 2.5}},
        {"SELECT x FROM (SELECT 2.5 AS x UNION ALL SELECT 1)", ftFloat, {2.5, 1.0}},
        {"SELECT x FROM (SELECT NULL AS x UNION ALL SELECT 7)", ftInteger, {QVariant(), 7}},
        {"SELECT x FROM (SELECT 1 AS x UNION ALL SELECT 5000000000)", ftLargeint, {1, Q_INT64_C(5000000000)}},
        {"SELECT x FROM (SELECT 12 AS x UNION ALL SELECT 'a1')", ftString, {"12", "a1"}},
        {"SELECT CASE WHEN loose = 1 THEN 3 ELSE 3.75 END FROM p", ftFloat, {3.0, 3.75}},
        {"SELECT loose FROM p", ftInteger, {1, 2}},
        {"SELECT loose * 4 FROM p", ftInteger, {4, 8}},
    };
    for (const Case &k : cases) {
        auto c = conn->OpenCursor(QString::fromLatin1(k.sql));
        EXPECT_EQ(c->Fields(0)->DataType(), k.kind) << k.sql;
        for (const QVariant &v : k.values) {
            // Checked before each value, and Eof again after the last, so a result with too few or
            // too many rows fails too. This matters because finding the kind may involve rows
            // beyond the first.
            ASSERT_FALSE(c->Eof()) << k.sql;
            if (v.isNull())
                EXPECT_TRUE(c->Fields(0)->IsNull()) << k.sql;
            else if (k.kind == ftFloat)
                EXPECT_DOUBLE_EQ(c->Fields(0)->AsFloat(), v.toDouble()) << k.sql;
            else if (k.kind == ftString)
                EXPECT_EQ(c->Fields(0)->AsString(), v.toString()) << k.sql;
            else
                EXPECT_EQ(c->Fields(0)->AsLargeInt(), v.toLongLong()) << k.sql;
            c->Next();
        }
        EXPECT_TRUE(c->Eof()) << k.sql;
    }
}

// The cursor reads SQLite rows past the first itself: every value must be the one Qt's driver
// gives for the same row (type, null, value), for every storage class under every declared type,
// and the plain values must agree with them.
TEST_F(SqlCursorTest, SqliteRows_readAsTheDriverReadsThem)
{
    conn->Execute(
        QStringLiteral("CREATE TABLE v (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s VARCHAR(20), m TEXT, "
                       "b BLOB, d DATE, dt DATETIME, dec DECIMAL(10,2), ok BOOLEAN, x)"));
    // Row 1 has ordinary values, row 2 is all NULL apart from its id, and the others hold edge
    // cases: both ends of the 64-bit range, empty and blank texts, an empty blob, a zero character
    // inside a text, characters outside ASCII, and values that do not fit the declared type.
    // SQLite keeps 'text in int' as text in an INTEGER column, so the type must be taken from the
    // stored value and not from the declaration.
    conn->Execute(QStringLiteral(
        "INSERT INTO v VALUES "
        "(1, 42, 2.5, 'plain', 'Žluťoučký kůň', x'00ff', '2024-03-12', '2024-03-12 10:15:00', 12.34, 1, "
        "'any'), "
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(3, -9223372036854775808, 1e300, '   ', ' padded' || char(9), x'', '', 'not a date', '7', 0, 3), "
        "(4, 'text in int', 'txt', 12, 3.5, 'blob as text', 20240312, 1.5, 'abc', 'yes', x'41'), "
        "(5, '', -0.0, 'tab' || char(9) || 'in', 'emoji 😀', zeroblob(3), '1999-12-31', NULL, -1, 2, 1.25), "
        "(6, 9223372036854775807, 0.1, 'a' || char(0) || 'b', char(10) || 'x' || char(13), NULL, "
        "'12.3.2024', '2024-03-12T10:15:00', '10.50', 'true', '€')"));
    const QString sql = QStringLiteral("SELECT * FROM v ORDER BY id");
    auto c = conn->OpenCursor(sql);
    QSqlQuery q(conn->Database());
    // Lets the driver hand over rows one at a time without keeping earlier ones, which is enough
    // for walking in step with the cursor.
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(sql));
    int rows = 0;
    while (q.next()) {
        ASSERT_FALSE(c->Eof()) << rows;
        for (int i = 0; i < c->FieldCount(); ++i) {
            const QVariant want = q.value(i);
            const QVariant got = c->FieldValue(i);
            // The type is compared on its own because QVariant equality converts between numeric
            // types: an integer 1 and a double 1.0 would count as equal.
            EXPECT_EQ(got.typeId(), want.typeId()) << rows << " " << i;
            EXPECT_EQ(got.isNull(), want.isNull()) << rows << " " << i;
            EXPECT_EQ(got, want) << rows << " " << i;
            const TDataSet::PlainValue plain = c->FieldPlainValue(i);
            // The plain value is a second way to read the same cell, so its kind has to agree with
            // the driver's type: Integer with a 64-bit integer, Ascii with a text, Null with a
            // null. Other covers the rest, and must not be used for an integer or a null.
            switch (plain.kind) {
            case TDataSet::PlainValue::Null:
                EXPECT_TRUE(want.isNull()) << rows << " " << i;
                break;
            case TDataSet::PlainValue::Integer:
                EXPECT_EQ(want.typeId(), QMetaType::LongLong) << rows << " " << i;
                EXPECT_EQ(plain.integer, want.toLongLong()) << rows << " " << i;
                break;
            case TDataSet::PlainValue::Ascii:
                EXPECT_EQ(want.typeId(), QMetaType::QString) << rows << " " << i;
                // The length is passed along, so the text is not cut at a zero character and needs
                // no terminator.
                EXPECT_EQ(QString::fromLatin1(plain.text, plain.size), want.toString()) << rows << " " << i;
                break;
            case TDataSet::PlainValue::Other:
                EXPECT_FALSE(want.typeId() == QMetaType::LongLong || want.isNull()) << rows << " " << i;
                break;
            }
        }
        ++rows;
        c->Next();
    }
    EXPECT_EQ(rows, 6);
    EXPECT_TRUE(c->Eof());
    // After the end there is no row: the value is an invalid QVariant, and the plain kind is
    // Other, not Null.
    EXPECT_FALSE(c->FieldValue(1).isValid());
    EXPECT_EQ(c->FieldPlainValue(1).kind, TDataSet::PlainValue::Other);
    // Read again from the start.
    c->First();
    EXPECT_EQ(c->Fields(1)->AsInteger(), 42);
    c->Next();
    c->Next();
    // Two moves from row 1 lead to row 3, whose i is the smallest 64-bit integer. AsLargeInt is
    // needed, as it does not fit in 32 bits.
    EXPECT_EQ(c->Fields(1)->AsLargeInt(), std::numeric_limits<qint64>::min());
}

// A row that fails to come ends the result with the driver's own report.
TEST_F(SqlCursorTest, SqliteFetchFailure_reportsAsTheDriverDoes)
{
    // The smallest 64-bit integer has no positive counterpart, so SQLite's abs fails with an
    // integer overflow. This happens for id 2 only, after the first row has been delivered
    // normally.
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE id END FROM t ORDER BY id");
    auto c = conn->OpenCursor(sql);
    QStringList reports;
    // Can be set after opening, because the failing row is the second one and its report comes
    // during Next.
    c->OnFetchError = [&](const QString &text) { reports << text; };
    EXPECT_EQ(c->Fields(0)->AsInteger(), 1);
    c->Next();
    EXPECT_TRUE(c->Eof());
    QSqlQuery q(conn->Database());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(sql));
    ASSERT_TRUE(q.next());
    EXPECT_FALSE(q.next());
    ASSERT_TRUE(q.lastError().isValid());
    // Comparing whole lists also proves that the failure is reported exactly once.
    EXPECT_EQ(reports, QStringList{conn->NoteError(q.lastError())});
    EXPECT_TRUE(reports.value(0).contains(QLatin1String("integer overflow")))
        << reports.value(0).toStdString();
}

// Closing the connection ends its statements: a cursor part way through keeps its current row
// and ends on the next move as the driver's own result does.
TEST_F(SqlCursorTest, SqliteConnectionClosed_midResult_keepsTheRowAndEndsAsTheDriver)
{
    // Adds a third row, so that one is still to come when the connection closes on Bob.
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('Cyd')"));
    const QString sql = QStringLiteral("SELECT id, name FROM t ORDER BY id");
    auto c = conn->OpenCursor(sql);
    QStringList reports;
    c->OnFetchError = [&](const QString &text) { reports << text; };
    c->Next();
    QSqlQuery q(conn->Database());
    q.setForwardOnly(true);
    // Brings the driver's query to the same second row, so both results are cut off at the same
    // point.
    ASSERT_TRUE(q.exec(sql));
    ASSERT_TRUE(q.next());
    ASSERT_TRUE(q.next());
    conn->Close();
    EXPECT_EQ(c->Fields(1)->AsString(), q.value(1).toString());
    EXPECT_EQ(c->Fields(1)->AsString(), QStringLiteral("Bob"));
    EXPECT_EQ(c->FieldValue(0), q.value(0));
    c->Next();
    // The driver's own outcome sets the expectation: whether it ends here, and whether it leaves
    // an error, is taken from q and not assumed.
    const bool more = q.next();
    EXPECT_EQ(c->Eof(), !more);
    QStringList wanted;
    if (!more && q.lastError().isValid())
        wanted << conn->NoteError(q.lastError());
    EXPECT_EQ(reports, wanted);
}

// A cursor that outlives its connection (freed while a list, a script or a page holds the cursor)
// keeps the row it stands on; moving on, starting again or writing fail as closed, and closing and
// freeing it touch nothing of the freed connection.
TEST_F(SqlCursorTest, ConnectionFreed_cursorKeepsItsRow_laterCallsFailAsClosed)
{
    conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('Cyd')"));
    // Three cursors stand in different places when the connection is freed: moved is part way
    // through, table is on its first row and will be written to, and ended has no rows because no
    // id is 99.
    auto moved = conn->OpenCursor(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    moved->Next();
    auto table = conn->OpenTable(QStringLiteral("t"));
    auto ended = conn->OpenCursor(QStringLiteral("SELECT name FROM t WHERE id = ?"), {99});
    ASSERT_TRUE(ended->Eof());
    conn.reset();

    // Runs a call and returns the message of the EDatabaseError it raises, or an empty string if
    // it raises none, so a call that wrongly succeeds fails the comparison.
    const auto closedError = [](const std::function<void()> &aCall) {
        try {
            aCall();
        } catch (const EDatabaseError &e) {
            return e.Message();
        }
        return QString();
    };
    const QString closed = QStringLiteral("Canceled: the connection was closed.");
    EXPECT_EQ(moved->Fields(1)->AsString(), QStringLiteral("Bob"));
    EXPECT_FALSE(moved->Eof());
    // The failed move gives up the kept row: from here on the cursor is at its end and its values
    // are invalid.
    EXPECT_EQ(closedError([&] { moved->Next(); }), closed);
    EXPECT_TRUE(moved->Eof());
    EXPECT_FALSE(moved->FieldValue(1).isValid());
    EXPECT_EQ(closedError([&] { moved->First(); }), closed);
    EXPECT_TRUE(moved->Eof());
    moved->Close();

    EXPECT_EQ(table->Fields(1)->AsString(), QStringLiteral("Ann"));
    // Starting and filling a new record work without the connection, since they change only the
    // record in memory. Post is the first step that needs the database.
    table->Append();
    table->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Dan"));
    EXPECT_EQ(closedError([&] { table->Post(); }), closed);
    table.reset();

    // A result already at its end stays so.
    ended->Next();
    EXPECT_TRUE(ended->Eof());
    EXPECT_EQ(ended->RecordCount(), -1);
    ended.reset();
    moved.reset();
}

} // namespace
