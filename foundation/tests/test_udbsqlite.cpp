/*
 * Runs the database model against real SQLite databases and checks both what reaches the engine
 * and what comes back. Before each test the fixture opens a new database file and creates the
 * table t in it. Tests then write through the model, or with plain SQL where the stored form
 * matters, and usually read back through a selector ordered by id. The tests of packed rows run
 * one select twice, with and without a boolean column, and take the rows filled field by field as
 * the reference for the packed ones.
 */
#include <gtest/gtest.h>

#include "dbtesthelp.h"
#include "olog.h"

namespace
{

// Gives each test its own database file, open model and table t, so identities start at 1 and no
// test sees the rows of another.
class SqliteModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ResetFormatSettings();
        path = newDatabaseFile(dir);
        model = openSqlite(path);
        // The tests rely on this layout: ids follow the insertion order from 1, and
        // TableListsAndFieldLists counts the ten columns. The last column is named by an SQL
        // keyword, so it must be quoted here, and the model has to cope with it in the statements
        // it builds.
        model->ExecSQL(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), "
                           "note TEXT, qty SMALLINT, price NUMERIC(10, 2), born DATE, seen DATETIME, "
                           "ok BOOLEAN, pic BLOB, \"order\" INTEGER)"));
    }
    // Record for one row of t with no values set yet. Its blob field pic is named in an INSERT
    // even when it was never set, which is why the expected statements below read "(name, pic)"
    // after only a name was given.
    std::unique_ptr<TMavFields> newRow() { return everyTypeRow(QStringLiteral("order"), kft_integer); }
    // Rows "name 0", "name 1", ... with the quantities 0, 1, ...
    void insertNamedRows(int aRows)
    {
        // One transaction around all the inserts: without it SQLite would commit every row on its
        // own, which is slow for the thousands of rows one test asks for.
        model->BeginWork();
        for (int i = 0; i < aRows; ++i) {
            auto r = newRow();
            r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("name %1").arg(i));
            r->FieldByName(QStringLiteral("qty"))->SetInteger(i);
            model->Insert(r.get(), QStringLiteral("t"));
        }
        model->CommitWork();
    }
    // Selects the columns of t into a new selector that the caller owns. A null where gives the
    // whole table; otherwise its fields are copied into the condition, so the caller can go on
    // changing its own record between calls. The selector works on the fixture's model and must
    // not outlive it.
    std::unique_ptr<TMavSelector> selectAll(TMavFields *where = nullptr)
    {
        auto s = std::make_unique<TMavSelector>(model.get());
        s->SetSelect(newRow());
        s->From->AddField(QStringLiteral("t"), kft_string);
        if (where)
            s->Where->CopyFields(where);
        // Tests address rows by index, so the order must be fixed: row 0 is the lowest id, the
        // first one inserted.
        s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        s->Execute();
        return s;
    }
    // Declared before the model on purpose of order: members are destroyed in reverse, so the
    // model goes first and the directory with its database file is removed after it.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TMavDBModel> model;
};

// Writes one full row and one empty row and reads both back. The name holds a quote, a closing
// bracket and a DROP TABLE; it can only come back unchanged if it travels as a value and not as
// part of the statement.
TEST_F(SqliteModelTest, InsertAndSelect_roundTripEveryType)
{
    auto r = newRow();
    // The byte array is given its length because it starts with a zero byte; built from the bare
    // literal it would end there and be empty.
    fillEveryType(r.get(), QStringLiteral("O'Brien'); DROP TABLE t; --"), QStringLiteral("Žluťoučký kůň"),
                  QByteArray("\0\1\2", 3));
    r->FieldByName(QStringLiteral("order"))->SetInteger(7);
    model->Insert(r.get(), QStringLiteral("t"));
    EXPECT_EQ(model->LastIdent, 1);
    model->Insert(newRow().get(), QStringLiteral("t")); // all null but the identity

    auto s = selectAll();
    ASSERT_EQ(s->Rows->Count(), 2);
    TMavFields *got = s->Rows->GetRow(0);
    EXPECT_EQ(got->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    expectEveryType(got, QStringLiteral("O'Brien'); DROP TABLE t; --"), QStringLiteral("Žluťoučký kůň"),
                    QByteArray("\0\1\2", 3));
    EXPECT_EQ(got->FieldByName(QStringLiteral("order"))->GetValue(), QStringLiteral("7"));
    TMavFields *empty = s->Rows->GetRow(1);
    // QString compares null and empty as equal, so this asks for an empty text in each column and
    // does not tell the two apart.
    for (const char *name : {"name", "qty", "price", "born", "seen", "ok", "order"})
        EXPECT_EQ(empty->FieldByName(QString::fromLatin1(name))->GetValue(), QString()) << name;
}

// Two equal rows are inserted and only the second is addressed. The change record carries name "b"
// with its flag cleared, so if unchanged fields were written too, row 2 would end up as "b"
// instead of "a".
TEST_F(SqliteModelTest, Update_writesOnlyChangedFields_andNothingWhenNoneChanged)
{
    auto r = newRow();
    r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("a"));
    r->FieldByName(QStringLiteral("qty"))->SetInteger(1);
    model->Insert(r.get(), QStringLiteral("t"));
    model->Insert(r.get(), QStringLiteral("t"));
    TMavFields change;
    change.AddField(QStringLiteral("name"), kft_string, QStringLiteral("b"))->SetChanged(false);
    TMavField *qty = change.AddField(QStringLiteral("qty"), kft_smallint, QStringLiteral("1"));
    // Adding a field with a value may leave it flagged, so the flags of the whole record are
    // cleared before the first Update, which then has nothing to write.
    change.SetChanged(false);
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("2"));
    EXPECT_NO_THROW(model->Update(&change, &where, QStringLiteral("t"))); // nothing changed: no statement
    // Setting a new value flags qty again, and qty alone: the second Update writes 9 there and
    // leaves the name as it was.
    qty->SetInteger(9);
    model->Update(&change, &where, QStringLiteral("t"));
    auto s = selectAll();
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("9"));
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName(QStringLiteral("name"))->GetValue(), QStringLiteral("a"));
}

// A where field without a value must select rows by null. In SQL a comparison with NULL is never
// true, so an ordinary "qty = NULL" would match no row. Row 1 has no quantity and row 2 has 5, so
// "=" has to find id 1 and "<>" id 2.
TEST_F(SqliteModelTest, NullWhereField_matchesNullRows)
{
    auto r = newRow();
    model->Insert(r.get(), QStringLiteral("t"));
    r->FieldByName(QStringLiteral("qty"))->SetInteger(5);
    model->Insert(r.get(), QStringLiteral("t"));
    TMavFields where;
    where.AddField(QStringLiteral("qty"), kft_smallint);
    auto s = selectAll(&where);
    ASSERT_EQ(s->Rows->Count(), 1);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    where.GetField(0)->SetSymbol(QStringLiteral("<>"));
    s = selectAll(&where);
    ASSERT_EQ(s->Rows->Count(), 1);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("2"));
    where.GetField(0)->SetSymbol(QStringLiteral("="));
    // Delete follows the same null rule as the selects: with "=" restored it removes row 1 and
    // leaves row 2.
    model->Delete(&where, QStringLiteral("t"));
    EXPECT_EQ(selectAll()->Rows->Count(), 1);
}

// First deletes by a value that would match everything if it were pasted into the statement, then
// with a where record that has no fields. The empty record means no condition at all, so the whole
// table goes; a caller that may end up with no conditions has to check that itself.
TEST_F(SqliteModelTest, Delete_withEmptyWhereRemovesEveryRow)
{
    model->Insert(newRow().get(), QStringLiteral("t"));
    model->Insert(newRow().get(), QStringLiteral("t"));
    TMavFields where;
    where.AddField(QStringLiteral("name"), kft_string, QStringLiteral("x' OR '1'='1"));
    model->Delete(&where, QStringLiteral("t"));
    EXPECT_EQ(selectAll()->Rows->Count(), 2); // the value is compared, never run
    TMavFields none;
    model->Delete(&none, QStringLiteral("t"));
    EXPECT_EQ(selectAll()->Rows->Count(), 0);
}

// A failing statement is reported as EAbort. The message starts with the statement as built,
// placeholders included, goes on with the engine's own text and, for an insert, ends with the
// field values.
TEST_F(SqliteModelTest, StatementFailures_carryStatementAndEngineText)
{
    auto r = newRow();
    r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("x"));
    try {
        model->Insert(r.get(), QStringLiteral("missing"));
        // Reached only if no exception came: FAIL records the failure and leaves the test.
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
            "INSERT INTO missing\r\n(name, pic) VALUES \r\n(:name, :pic)\r\nno such table: missing")))
            << e.what();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("ok=;pic=;order=;"))) << e.what();
    }
    // SQLite itself would store "many" in a SMALLINT column as text, since declared types only
    // state a preference there. The refusal therefore has to come from the model's own conversion
    // of the value.
    r->FieldByName(QStringLiteral("qty"))->SetValue(QStringLiteral("many"));
    EXPECT_THROW(model->Insert(r.get(), QStringLiteral("t")), EAbort);
    TStringList script;
    script.fromQStringList({"SELEC broken;"});
    try {
        model->ExecSQL(&script);
        FAIL();
    } catch (const EAbort &e) {
        // The statement is shown without the semicolon that ended it in the script.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SELEC broken\r\n"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("syntax error"))) << e.what();
    }
    EXPECT_NO_THROW(model->InfoTables()); // the connection is still usable
}

// An INSERT's text is kept per table and column list: rows of another table, of another column
// list (a null field leaves its column out), a name spelled otherwise, and more lists than are
// kept each get their own columns; a failure still shows its own statement.
TEST_F(SqliteModelTest, Insert_keptTextsNeverMixTablesOrColumnLists)
{
    // u has the three columns the rows below use, under the same names as in t. A text kept for
    // the wrong table would therefore run without an error and show only as a row in the wrong
    // place.
    model->ExecSQL(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), "
                                  "qty SMALLINT, \"order\" INTEGER)"));
    QStringList wanted[2]; // per table t, u: "name|qty|order" of each row in order
    // Each k goes to one table in the first round and to the other in the second, so every column
    // list built here is used for both tables.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 48; ++k) {
            QString spelling = QStringLiteral("name");
            // The low four bits of k choose which letters are upper case: k = 5 sets letters 0 and
            // 2 and gives "NaMe". SQLite ignores case in column names, so each spelling reaches
            // the same column.
            for (int letter = 0; letter < 4; ++letter)
                if (k & (1 << letter))
                    spelling[letter] = spelling[letter].toUpper();
            const QString name = QStringLiteral("n%1-%2").arg(k).arg(round);
            // From k = 16 to 31 the quantity has a value; elsewhere it is empty and so null.
            const QString qty = k & 16 ? QString::number(k) : QString();
            // Every third row gets an order value; the others get two blanks, which must read back
            // as empty from the integer column. The expected text is trimmed for that reason.
            const QString order = k % 3 == 0 ? QString::number(round + 1) : QStringLiteral("  ");
            TMavFields row;
            row.AddField(QStringLiteral("id"), kft_autoinc);
            if (k & 32) { // another field order
                row.AddField(QStringLiteral("order"), kft_integer, order);
                row.AddField(QStringLiteral("qty"), kft_smallint, qty);
                row.AddField(spelling, kft_string, name);
            } else {
                row.AddField(spelling, kft_string, name);
                row.AddField(QStringLiteral("qty"), kft_smallint, qty);
                row.AddField(QStringLiteral("order"), kft_integer, order);
            }
            // k / 2 keeps a table for two rows running and then switches, so there are inserts
            // following one into the same table and inserts following one into the other. In round
            // 0, k = 0 and 1 go to t, 2 and 3 to u; round 1 swaps them.
            const int table = (k / 2 + round) % 2;
            model->Insert(&row, table ? QStringLiteral("u") : QStringLiteral("t"));
            // For example k = 21 in round 0: quantity 21, order 1 because 21 is divisible by 3,
            // table 10 % 2 = 0, so t is expected to hold "n21-0|21|1".
            wanted[table] << name + u'|' + qty + u'|' + order.trimmed();
        }
    }
    // Ids grow with the inserts, so reading by id gives the rows in the order in which the
    // expected texts were collected. A value in the wrong column, row or table breaks the
    // comparison of the lists.
    for (int table = 0; table < 2; ++table) {
        TMavSelector s(model.get());
        s.Select->AddField(QStringLiteral("name"), kft_string);
        s.Select->AddField(QStringLiteral("qty"), kft_smallint);
        s.Select->AddField(QStringLiteral("order"), kft_integer);
        s.From->AddField(table ? QStringLiteral("u") : QStringLiteral("t"), kft_string);
        s.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        s.Execute();
        QStringList got;
        for (TMavFields *r : *s.Rows)
            got << r->Value(0) + u'|' + r->Value(1) + u'|' + r->Value(2);
        EXPECT_EQ(got, wanted[table]) << table;
    }
    // Done twice so that the second failure meets a table and column list already seen once, and
    // must still report the complete statement.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TMavFields row;
        row.AddField(QStringLiteral("qty"), kft_smallint, QStringLiteral("1"));
        try {
            model->Insert(&row, QStringLiteral("missing"));
            FAIL();
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("INSERT INTO missing\r\n(qty) VALUES \r\n(:qty)\r\nno such table: missing")))
                << e.what();
        }
    }
}

// AUTOINCREMENT makes SQLite create its own table sqlite_sequence in the same file, so the
// expected list also shows that the engine's internal tables are left out.
TEST_F(SqliteModelTest, TableListsAndFieldLists)
{
    model->ExecSQL(QStringLiteral("CREATE TABLE alpha (a INTEGER)"));
    // Tables is read after this call, which brings in the table just created by plain SQL.
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList({"alpha", "t"}));
    auto fields = model->GetTableFields(QStringLiteral("t"));
    ASSERT_EQ(fields->Count(), 10);
    // The declared types are mapped to field types: the AUTOINCREMENT key becomes kft_autoinc,
    // TEXT becomes kft_memo and DATETIME becomes kft_datetime. An unknown table throws instead of
    // giving an empty list.
    EXPECT_EQ(fields->GetField(0)->FieldType(), kft_autoinc);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("note"))->FieldType(), kft_memo);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("seen"))->FieldType(), kft_datetime);
    EXPECT_THROW(model->GetTableFields(QStringLiteral("nope")), EAbort);
}

// Closing with uncommitted work drops it. The table was created before BeginWork, so it survives
// in the file, and after reopening it is there without the inserted row.
TEST_F(SqliteModelTest, Close_rollsBackAnOpenTransactionAndRefusesWork)
{
    model->BeginWork();
    model->Insert(newRow().get(), QStringLiteral("t"));
    model->Close();
    EXPECT_FALSE(model->InTransaction);
    // A closed model throws and does not reopen the file by itself; Open has to be called before
    // any further work.
    EXPECT_THROW(model->InfoTables(), EAbort);
    model->Open();
    EXPECT_EQ(selectAll()->Rows->Count(), 0);
}

TEST_F(SqliteModelTest, MemoryDatabase_servesAsAConnection)
{
    // An in-memory SQLite database belongs to the connection that opened it, so both the script
    // and the select have to go through this one model.
    auto mem = openSqlite(QStringLiteral(":memory:"));
    // One string with two statements: both have to run, or the select below would not find its
    // row.
    mem->ExecSQL(QStringLiteral("CREATE TABLE m (a INTEGER);\nINSERT INTO m VALUES (1);"));
    TMavSelector s(mem.get());
    // The statement is given as text here, so neither Select nor From is filled.
    s.SQL->Add(QStringLiteral("SELECT a FROM m"));
    s.Execute();
    EXPECT_EQ(s.Rows->Count(), 1);
}

} // namespace

namespace
{

// Runs one statement of each kind with a log attached and expects one entry for each, in the order
// in which they ran.
TEST_F(SqliteModelTest, Log_recordsEachKindOfStatement)
{
    TMavLog log(dir.filePath(QStringLiteral("db.sqlite")));
    model->Log = &log;
    auto r = newRow();
    r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("x"));
    model->Insert(r.get(), QStringLiteral("t"));
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    // Without this the name set for the insert would still count as changed and the UPDATE would
    // write it as well; the expected entry sets only qty.
    r->SetChanged(false);
    r->FieldByName(QStringLiteral("qty"))->SetInteger(2);
    model->Update(r.get(), &where, QStringLiteral("t"));
    // The result is dropped; the call is here for its log entry.
    selectAll();
    model->Delete(&where, QStringLiteral("t"));
    // The log is a local object while the model belongs to the fixture and lives longer, so it
    // must be detached before this function ends.
    model->Log = nullptr;
    ASSERT_EQ(log.Count(), 4);
    // The log keeps a statement on one line, with a blank for each line break. The text "VALUES
    // \r\n(" known from the error messages becomes "VALUES  (", with two blanks.
    EXPECT_TRUE(log[0].contains(QLatin1String("INSERT - INSERT INTO t (name, pic) VALUES  (:name, :pic) ")))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QLatin1String("UPDATE - UPDATE t SET qty= :qty WHERE id = 1")))
        << log[1].toStdString();
    EXPECT_TRUE(log[2].contains(QLatin1String("SELECT - SELECT "))) << log[2].toStdString();
    EXPECT_TRUE(log[3].contains(QLatin1String("DELETE - DELETE FROM t WHERE id = 1")))
        << log[3].toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("db.log"))));
}

// Inserts one after another into the columns each row gives a value, whichever came before: the
// statement and its logged text follow the row and the table.
TEST_F(SqliteModelTest, Inserts_oneAfterAnother_eachIntoTheColumnsOfItsOwnRow)
{
    model->ExecSQL(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY, name VARCHAR(30), qty SMALLINT)"));
    TMavLog log(dir.filePath(QStringLiteral("db.sqlite")));
    model->Log = &log;
    // A null name or qty leaves that field without a value; logged is how the entry must end. The
    // order of the cases matters: the same columns twice, one more column, another table, back to
    // the first list, and then a row without any value.
    struct Case {
        const char *table, *name, *qty, *logged;
    } cases[] = {
        {"t", "a", nullptr, "INSERT INTO t (name, pic) VALUES  (:name, :pic) "},
        {"t", "b", nullptr, "INSERT INTO t (name, pic) VALUES  (:name, :pic) "},
        {"t", "c", "3", "INSERT INTO t (name, qty, pic) VALUES  (:name, :qty, :pic) "},
        {"u", "d", "4", "INSERT INTO u (name, qty) VALUES  (:name, :qty) "},
        {"t", "e", nullptr, "INSERT INTO t (name, pic) VALUES  (:name, :pic) "},
        {"u", nullptr, nullptr, " INSERT - INSERT INTO u "}, // DEFAULT VALUES, not shown
        {"u", "f", nullptr, "INSERT INTO u (name) VALUES  (:name) "},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TMavFields> r;
        if (QLatin1String(c.table) == u"t") {
            r = newRow();
        } else {
            // The record from newRow cannot be used for u: it always names pic in the insert, and
            // u has no such column.
            r = std::make_unique<TMavFields>();
            r->AddField(QStringLiteral("name"), kft_string);
            r->AddField(QStringLiteral("qty"), kft_smallint);
        }
        if (c.name)
            r->FieldByName(QStringLiteral("name"))->SetString(QString::fromLatin1(c.name));
        if (c.qty)
            r->FieldByName(QStringLiteral("qty"))->SetString(QString::fromLatin1(c.qty));
        model->Insert(r.get(), QString::fromLatin1(c.table));
    }
    model->Log = nullptr;
    ASSERT_EQ(log.Count(), int(std::size(cases)));
    // Only the end of each entry is compared, since what stands before the statement is not part
    // of this test.
    for (int i = 0; i < log.Count(); ++i)
        EXPECT_TRUE(log[i].endsWith(QLatin1String(cases[i].logged))) << log[i].toStdString();
    TMavSelector s(model.get());
    s.Select->AddField(QStringLiteral("name"), kft_string);
    s.Select->AddField(QStringLiteral("qty"), kft_string);
    s.From->AddField(QStringLiteral("u"), kft_string);
    s.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    s.Execute();
    // Three of the seven cases went to u. The one without values must have made a row too, which
    // reads as "/": empty name and empty quantity.
    ASSERT_EQ(s.Rows->Count(), 3);
    const QStringList stored = {QStringLiteral("d/4"), QStringLiteral("/"), QStringLiteral("f/")};
    for (int i = 0; i < 3; ++i) {
        TMavFields *row = s.Rows->GetRow(i);
        EXPECT_EQ(row->FieldByName(QStringLiteral("name"))->GetValue() + u'/' +
                      row->FieldByName(QStringLiteral("qty"))->GetValue(),
                  stored[i]);
    }
}

} // namespace

namespace
{

// The columns of t in id order; the boolean column "ok" added makes the rows filled field by
// field (the reference for packed rows).
std::unique_ptr<TMavSelector>
selectColumns(TMavDBModel *aModel, const std::vector<std::pair<const char *, TMavFieldType>> &aColumns,
              bool aWithBoolean)
{
    // The field types are those the caller asks for and need not be the declared ones; one test
    // reads the integer column "order" as kft_string.
    auto s = std::make_unique<TMavSelector>(aModel);
    for (const auto &[name, type] : aColumns)
        s->Select->AddField(QString::fromLatin1(name), type);
    // Added last so that the other columns keep the same index in both results, and the
    // comparisons can go by index.
    if (aWithBoolean)
        s->Select->AddField(QStringLiteral("ok"), kft_boolean);
    s->From->AddField(QStringLiteral("t"), kft_string);
    s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    s->Execute();
    return s;
}

} // namespace

// Rows of a result without stream or boolean columns come packed; they must read exactly as the
// rows filled field by field (the reference: the same select with a boolean column added).
TEST_F(SqliteModelTest, PackedRows_readAsRowsFilledFieldByField)
{
    // The rows cover ordinary values, nulls, a name made only of blanks, an empty note and text
    // outside ASCII.
    model->ExecSQL(QStringLiteral(
        "INSERT INTO t (name, note, qty, price, born, seen, ok) VALUES ('plain', ' padded ', 3, 12.5, "
        "'2024-03-12', '2024-03-12 10:15:00', 1), ('   ', '', NULL, NULL, NULL, NULL, 0), "
        "('Žluťoučký kůň', 'x', -7, 0, '1999-12-31', NULL, NULL)"));
    // id is asked for second but must be found at index 0, which puts name at index 1. "spare" is
    // no column of t; asked for as kft_none, it must not make the select fail.
    const auto select = [&](bool aWithBoolean) {
        return selectColumns(model.get(),
                             {{"name", kft_string},
                              {"id", kft_autoinc}, // copied to the front
                              {"note", kft_memo},
                              {"qty", kft_smallint},
                              {"price", kft_float},
                              {"born", kft_date},
                              {"seen", kft_datetime},
                              {"spare", kft_none}},
                             aWithBoolean);
    };
    auto packed = select(false);
    auto filled = select(true);
    ASSERT_EQ(packed->Rows->Count(), 3);
    ASSERT_EQ(filled->Rows->Count(), 3);
    // The copies are made before any field object of the packed rows is asked for, so they start
    // from rows nobody has touched yet.
    TMavRows copies, referenceCopies;
    copies.CopyRows(packed->Rows.get());
    referenceCopies.CopyRows(filled->Rows.get());
    // The column name is matched without regard to case. The result is the row index, 2 for the
    // third row.
    EXPECT_EQ(packed->Rows->Find(QStringLiteral("NAME"), QStringLiteral("Žluťoučký kůň")), 2);
    for (int r = 0; r < 3; ++r) {
        TMavFields *row = packed->Rows->GetRow(r);
        TMavFields *reference = filled->Rows->GetRow(r);
        ASSERT_EQ(row->Count(), 8);
        EXPECT_EQ(row->IndexOfName(QStringLiteral("ID")), 0);
        // Value is compared first and GetField only further down, because field objects are made
        // when asked for; the other way round, Value would no longer be reading an untouched
        // packed row.
        for (int i = 0; i < row->Count(); ++i)
            EXPECT_EQ(row->Value(i), reference->GetField(i)->GetValue()) << r << " " << i;
        for (const auto &[each, same] :
             {std::pair(row, reference), std::pair(copies.GetRow(r), referenceCopies.GetRow(r))}) {
            EXPECT_FALSE(each->Changed);
            for (int i = 0; i < each->Count(); ++i) {
                TMavField *f = each->GetField(i);
                TMavField *g = same->GetField(i);
                EXPECT_EQ(f->Name(), g->Name());
                EXPECT_EQ(f->FieldType(), g->FieldType());
                EXPECT_EQ(f->FTS(), g->FTS());
                EXPECT_EQ(f->GetValue(), g->GetValue()) << r << " " << i;
                // Flags are compared with the reference and not with a fixed value: what matters
                // is that packed rows give the same answer as filled ones.
                EXPECT_EQ(f->Changed(), g->Changed()) << r << " " << i;
                EXPECT_EQ(f->OldValue(), g->OldValue());
                // Each field must name the record it is in now; for a copied row that is the copy
                // and not the source.
                EXPECT_EQ(f->Fields(), each);
            }
        }
    }
    // A row whose flags were cleared while packed reads as a filled row after the same call.
    TMavRows cleared;
    cleared.CopyRows(packed->Rows.get());
    cleared.GetRow(0)->SetChanged(false);
    filled->Rows->GetRow(0)->SetChanged(false);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cleared.GetRow(0)->GetField(i)->Changed(), filled->Rows->GetRow(0)->GetField(i)->Changed());
    // Edited like any row.
    TMavFields *row = packed->Rows->GetRow(1);
    row->FieldByName(QStringLiteral("qty"))->SetInteger(9);
    EXPECT_EQ(row->Value(row->IndexOfName(QStringLiteral("qty"))), QStringLiteral("9"));
    // Taken into another record with a change handler for its fields, still packed: the fields
    // made later belong to that record and call the handler.
    TMavFields taken;
    taken.TakeFields(copies.GetRow(0));
    // Taking moves the fields, so the source stays in its list as a record with none.
    EXPECT_EQ(copies.GetRow(0)->Count(), 0);
    QStringList changes;
    taken.SetFieldsOnChangeField([&](TMavField *aField) {
        changes << aField->Name() + QLatin1Char('=') + aField->GetValue();
        EXPECT_EQ(aField->Fields(), &taken);
    });
    ASSERT_EQ(taken.Count(), 8);
    EXPECT_EQ(taken.Value(1), QStringLiteral("plain"));
    taken.FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("edited"));
    taken.GetField(0)->SetInteger(5);
    // The whole list is compared, so exactly one call is expected per edit, in the order of the
    // edits.
    EXPECT_EQ(changes, QStringList({QStringLiteral("name=edited"), QStringLiteral("id=5")}));
}

// Values read straight from the engine into packed rows (integers, ASCII text) must give the
// texts and flags of rows filled field by field, whatever the stored class under each declared
// type: white space at the ends, empty and embedded zero characters, extreme integers, UTF-8.
TEST_F(SqliteModelTest, PackedRows_ofEveryStoredClass_readAsRowsFilledFieldByField)
{
    // SQLite converts by column type on the way in: '0012' in the integer column "order" is stored
    // as the number 12, 42 in name as the text "42", while 'yes' in ok stays text. One declared
    // type can thus hold several stored classes, and reading has to go by the stored one.
    model->ExecSQL(QStringLiteral(
        "INSERT INTO t (name, note, qty, price, born, seen, ok, \"order\") VALUES "
        "('plain', 'tab' || char(9), 3, 12.5, '2024-03-12', '2024-03-12 10:15:00', 1, 7), "
        "(char(9) || 'lead', '', -32768, -0.0, '12.3.2024', '2024-03-12T10:15:00', 0, -9223372036854775808), "
        "('a' || char(0) || 'b', 'Žluťoučký kůň', NULL, '10.50', NULL, NULL, NULL, 9223372036854775807), "
        "('€ only', 'x' || char(13), '12', 1e300, '1999-12-31', '1999-12-31', 2, NULL), "
        "(' ', 'trailing ', 0, NULL, NULL, NULL, 'yes', 0), "
        "(42, 3.5, 7, 1, NULL, NULL, 1, '0012')"));
    const auto select = [&](bool aWithBoolean) {
        return selectColumns(model.get(),
                             {{"id", kft_autoinc},
                              {"name", kft_string},
                              {"note", kft_memo},
                              {"qty", kft_integer},
                              {"price", kft_float},
                              {"born", kft_date},
                              {"seen", kft_datetime},
                              {"order", kft_string}},
                             aWithBoolean);
    };
    auto packed = select(false);
    auto filled = select(true);
    ASSERT_EQ(packed->Rows->Count(), 6);
    ASSERT_EQ(filled->Rows->Count(), 6);
    for (int r = 0; r < 6; ++r) {
        TMavFields *row = packed->Rows->GetRow(r);
        TMavFields *reference = filled->Rows->GetRow(r);
        ASSERT_EQ(row->Count(), 8);
        for (int i = 0; i < row->Count(); ++i) {
            // The count comes from the packed row, so the additional boolean column at the end of
            // the reference is never compared.
            EXPECT_EQ(row->Value(i), reference->GetField(i)->GetValue()) << r << " " << i;
            EXPECT_EQ(row->GetField(i)->FieldType(), reference->GetField(i)->FieldType()) << r << " " << i;
            EXPECT_EQ(row->GetField(i)->GetValue(), reference->GetField(i)->GetValue()) << r << " " << i;
            EXPECT_EQ(row->GetField(i)->Changed(), reference->GetField(i)->Changed()) << r << " " << i;
        }
    }
    // Text comes as the database holds it: an edit must not lose blanks or line breaks at its ends.
    for (TMavRows *rows : {packed->Rows.get(), filled->Rows.get()}) {
        EXPECT_EQ(rows->GetRow(0)->GetField(2)->GetValue(), QStringLiteral("tab\t"));
        EXPECT_EQ(rows->GetRow(1)->GetField(1)->GetValue(), QStringLiteral("\tlead"));
        EXPECT_EQ(rows->GetRow(3)->GetField(2)->GetValue(), QStringLiteral("x\r"));
        EXPECT_EQ(rows->GetRow(4)->GetField(1)->GetValue(), QStringLiteral(" "));
        EXPECT_EQ(rows->GetRow(4)->GetField(2)->GetValue(), QStringLiteral("trailing "));
    }
    // The smallest 64-bit integer, which leaves no room for negating it while its digits are
    // written; it must come out complete.
    EXPECT_EQ(packed->Rows->GetRow(1)->Value(7), QStringLiteral("-9223372036854775808"));
    // Three characters with a zero in the middle: the text must be read by its length, as reading
    // up to the first zero would give only "a".
    EXPECT_EQ(packed->Rows->GetRow(2)->Value(1),
              QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(packed->Rows->GetRow(2)->Value(2), QStringLiteral("Žluťoučký kůň"));
}

// A large result packs its rows into shared blocks of many rows: rows freed, edited, copied or
// moved in any order leave the others reading as rows filled field by field.
TEST_F(SqliteModelTest, PackedRows_ofALargeResultOutliveEachOther)
{
    // Must stay a multiple of 3: the count of moved rows and the index formula further down depend
    // on it.
    constexpr int rows = 12000;
    model->BeginWork();
    for (int i = 0; i < rows; ++i) {
        auto r = newRow();
        r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("name %1").arg(i));
        r->FieldByName(QStringLiteral("qty"))->SetInteger(i);
        // Every seventh row has text outside ASCII with its own number, the others a plain "x", so
        // both kinds of text lie mixed among the packed rows.
        r->FieldByName(QStringLiteral("note"))
            ->SetString(i % 7 ? QStringLiteral("x") : QStringLiteral("kůň %1").arg(i));
        model->Insert(r.get(), QStringLiteral("t"));
    }
    model->CommitWork();
    const auto select = [&](bool aWithBoolean) {
        return selectColumns(
            model.get(),
            {{"id", kft_autoinc}, {"name", kft_string}, {"qty", kft_integer}, {"note", kft_memo}},
            aWithBoolean);
    };
    // Never changed below, so it stays the reference for the moved, edited and untouched rows
    // alike.
    auto filled = select(true);
    auto packed = select(false);
    ASSERT_EQ(packed->Rows->Count(), rows);
    TMavRows kept;
    // Goes from the last row to the first and treats neighbours differently: one is moved out, one
    // edited, one left alone. If a change to one row disturbed shared storage, the rows next to it
    // would show it.
    for (int r = rows - 1; r >= 0; --r) {
        if (r % 3 == 0)
            kept.Add(std::make_unique<TMavFields>())->TakeFields(packed->Rows->GetRow(r)); // moved, packed
        else if (r % 3 == 1)
            packed->Rows->GetRow(r)->FieldByName(QStringLiteral("qty"))->SetInteger(-r); // unpacked
    }
    TMavRows copies;
    // Copied after the moves and edits, so the copies must hold emptied records, negated
    // quantities and untouched rows side by side.
    copies.CopyRows(packed->Rows.get());
    packed.reset(); // frees the rows left packed and the edited ones
    ASSERT_EQ(kept.Count(), rows / 3);
    for (int k = 0; k < kept.Count(); ++k) {
        // Rows were moved from the end: k = 0 is row 11997, k = 1 is row 11994, and the last, k =
        // 3999, is row 0.
        const int r = rows - 3 - 3 * k;
        TMavFields *row = kept.GetRow(k);
        // ASSERT stops at the first difference; EXPECT could report thousands of them here.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(row->Value(i), filled->Rows->GetRow(r)->GetField(i)->GetValue()) << r << " " << i;
    }
    for (int r = 0; r < rows; ++r) {
        TMavFields *row = copies.GetRow(r);
        if (r % 3 == 0) {
            ASSERT_EQ(row->Count(), 0);
        } else {
            // Index 2 is the quantity: row 4 was edited and must read "-4", row 5 was not and
            // reads "5".
            ASSERT_EQ(row->Value(2), r % 3 == 1 ? QString::number(-r) : QString::number(r)) << r;
        }
        if (r % 3 == 2) {
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(row->GetField(i)->GetValue(), filled->Rows->GetRow(r)->GetField(i)->GetValue())
                    << r;
        }
    }
}

// The change handler a record gives the fields of its packed row (kept beside the rows of a large
// result) must act as on a row filled field by field, whatever happens to the row: edited, moved,
// copied, given another handler or none, freed unread.
TEST_F(SqliteModelTest, PackedRows_ofALargeResultKeepTheirFieldsChangeHandler)
{
    constexpr int rows = 9000;
    insertNamedRows(rows);
    const auto select = [&](bool aWithBoolean) {
        return selectColumns(model.get(), {{"id", kft_autoinc}, {"name", kft_string}, {"qty", kft_integer}},
                             aWithBoolean);
    };
    // Row r gets step r % 6, so the 9000 rows give 1500 of each kind. Steps is only the number of
    // kinds and has to stay last.
    enum Step { Edit, TakeThenEdit, CopyThenEditCopy, ReplaceThenEdit, ClearThenEdit, FreeUnread, Steps };
    // What each handler saw, per row: "tag:name=value@record".
    const auto run = [&](TMavSelector &aSelect, QStringList &aLog) {
        // These hold the moved and copied records until the function ends, beyond the rows of the
        // select they came from.
        TMavRows moved;
        std::vector<std::unique_ptr<TMavFields>> records;
        // The tag is copied into the handler because some handlers run after the loop; the log is
        // held by reference and has to outlive the records. An entry looks like "6:qty=-6@3",
        // where 3 is the number of fields in the record the field belongs to, or -1 if it belongs
        // to none.
        const auto handler = [&aLog](const QString &aTag) {
            return [&aLog, aTag](TMavField *aField) {
                aLog << aTag + u':' + aField->Name() + u'=' + aField->GetValue() + u'@' +
                            QString::number(aField->Fields() ? aField->Fields()->Count() : -1);
            };
        };
        for (int r = 0; r < rows; ++r) {
            TMavFields *row = aSelect.Rows->GetRow(r);
            const QString tag = QString::number(r);
            row->SetFieldsOnChangeField(handler(tag));
            switch (Step(r % Steps)) {
            case Edit:
                row->FieldByName(QStringLiteral("qty"))->SetInteger(-r);
                break;
            case TakeThenEdit: {
                TMavFields *into = moved.Add(std::make_unique<TMavFields>());
                into->TakeFields(row);
                into->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("moved"));
                break;
            }
            case CopyThenEditCopy: {
                records.push_back(std::make_unique<TMavFields>());
                records.back()->CopyFields(row);
                // Whether a copy passes its edit to the handler of the original is not fixed here;
                // it only has to be the same for both kinds of rows. The original is edited right
                // after, to show that it still has its own.
                records.back()->GetField(1)->SetString(QStringLiteral("copy"));
                row->GetField(2)->SetInteger(r + 1);
                break;
            }
            case ReplaceThenEdit:
                // The added "b" tells the second handler from the first: row 3 should log under
                // "3b", and an entry under "3" would mean that the old handler was kept.
                row->SetFieldsOnChangeField(handler(tag + u'b'));
                row->GetField(0)->SetInteger(r + 100000);
                break;
            case ClearThenEdit:
                row->SetFieldsOnChangeField(nullptr);
                row->GetField(1)->SetString(QStringLiteral("quiet"));
                break;
            default:
                // FreeUnread ends up here: the row got a handler but is freed without any of its
                // fields being read.
                break;
            }
        }
        // Moved rows keep the handler after the rows they came from are gone.
        aSelect.Rows->Clear();
        // Moved row m came from row 6m + 1 and has that number as its quantity, which always
        // differs from m, so each of these edits is a real change.
        for (int m = 0; m < moved.Count(); ++m)
            moved.GetRow(m)->GetField(2)->SetInteger(m);
    };
    auto filled = select(true);
    auto packed = select(false);
    ASSERT_EQ(packed->Rows->Count(), rows);
    ASSERT_EQ(filled->Rows->Count(), rows);
    // The reference rows have the boolean column last: remove it so that counts match.
    for (int r = 0; r < rows; ++r)
        filled->Rows->GetRow(r)->DeleteField(QStringLiteral("ok"));
    QStringList packedLog, filledLog;
    // A run edits and then clears the rows of its selector, so each result can be used only once.
    run(*filled, filledLog);
    run(*packed, packedLog);
    ASSERT_EQ(packedLog.size(), filledLog.size());
    for (qsizetype i = 0; i < packedLog.size(); ++i)
        ASSERT_EQ(packedLog[i], filledLog[i]) << i;
    // Two empty logs would be equal as well; this makes sure the handlers were really called.
    EXPECT_GT(packedLog.size(), rows / 2);
}

// A record the row hook empties may carry the next row: every row still arrives as a fresh record
// would (its own values, no changed flag, owner or handler), whatever the hook did to the last one.
TEST_F(SqliteModelTest, RowHook_getsEveryRowAsAFreshRecord_whateverItDidToTheLastOne)
{
    constexpr int rows = 40;
    insertNamedRows(rows);
    for (const bool withBoolean : {false, true}) { // packed rows, and rows filled field by field
        TMavSelector s(model.get());
        s.Select->AddField(QStringLiteral("name"), kft_string);
        s.Select->AddField(QStringLiteral("qty"), kft_integer);
        if (withBoolean)
            s.Select->AddField(QStringLiteral("ok"), kft_boolean);
        s.From->AddField(QStringLiteral("t"), kft_string);
        s.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        TMavRows taken;
        int seen = 0;
        int owner = 0;
        // Called once per row during Execute. The checks come before the switch, so they see the
        // record as it was handed over, after whatever the previous call did to its own.
        s.OnSelectRow = [&](TMavFields *aRecord, bool &aAccept) {
            EXPECT_EQ(aRecord->Count(), withBoolean ? 3 : 2) << seen;
            EXPECT_FALSE(aRecord->Changed) << seen;
            EXPECT_EQ(aRecord->Owner, nullptr) << seen;
            EXPECT_FALSE(aRecord->OnAddField()) << seen;
            EXPECT_EQ(aRecord->Value(0), QStringLiteral("name %1").arg(seen));
            EXPECT_EQ(aRecord->Value(1), QString::number(seen));
            // Takes the number of the current row and then advances seen, so after the switch seen
            // already stands for the next row.
            switch (seen++ % 6) {
            case 0: // fields moved out, the record left empty
            case 1:
                taken.Add(std::make_unique<TMavFields>())->TakeFields(aRecord);
                break;
            case 2: // emptied and marked
                taken.Add(std::make_unique<TMavFields>())->TakeFields(aRecord);
                aRecord->Changed = true;
                break;
            case 3: // emptied and owned
                taken.Add(std::make_unique<TMavFields>())->TakeFields(aRecord);
                // Only the address counts, as a mark that must not turn up on a later record.
                aRecord->Owner = &owner;
                break;
            case 4: // emptied with a handler for fields added later
                taken.Add(std::make_unique<TMavFields>())->TakeFields(aRecord);
                aRecord->SetOnAddField([](TMavField *) {});
                break;
            default: // left as it came
                break;
            }
            // The row is refused in every case, so the result does not keep the record and it can
            // be handed over again.
            aAccept = false;
        };
        s.Execute();
        EXPECT_EQ(seen, rows);
        // Five of every six rows are taken. With 40 rows that is 6 * 5 = 30 from the full groups
        // and 4 from the rest, 34 in all; the remainder may be added as it is because only the
        // sixth case takes nothing.
        ASSERT_EQ(taken.Count(), rows / 6 * 5 + rows % 6);
        for (int k = 0; k < taken.Count(); ++k) {
            // Turns the index among the taken rows back into the row number by skipping each sixth
            // row: k = 7 gives 1 * 6 + 2 = 8.
            const int r = k / 5 * 6 + k % 5;
            EXPECT_EQ(taken.GetRow(k)->FieldByName(QStringLiteral("name"))->GetValue(),
                      QStringLiteral("name %1").arg(r));
            EXPECT_EQ(taken.GetRow(k)->FieldByName(QStringLiteral("qty"))->GetValue(), QString::number(r));
        }
    }
}

// A NUMERIC(10,2) keeps its two decimals in every output, whether the result is a typed select of
// the table's fields or the text of a statement: the rows take the scale of their header.
TEST_F(SqliteModelTest, NumericColumn_rowsShowTheColumnsScale)
{
    // These go into the statement as they stand, without quotes, so the last one becomes an SQL
    // null. SQLite does not enforce the scale of NUMERIC(10, 2) and does not store trailing zeros,
    // so the two decimals can only come from the column's declaration.
    const QStringList prices{QStringLiteral("145"), QStringLiteral("12.3"), QStringLiteral("120.25"),
                             QStringLiteral("-7.5"), QStringLiteral("NULL")};
    for (const QString &price : prices)
        model->ExecSQL(QStringLiteral("INSERT INTO t (name, price) VALUES ('x', %1)").arg(price));
    const QStringList shown{QStringLiteral("145,00"), QStringLiteral("12,30"), QStringLiteral("120,25"),
                            QStringLiteral("-7,50"), QString()};
    const auto shownOf = [](TMavSelector &aSelector) {
        QStringList texts;
        for (TMavFields *r : *aSelector.Rows)
            texts << r->FieldByName(QStringLiteral("price"))->ShownText();
        return texts;
    };

    TMavSelector text(model.get());
    text.SQL->Add(QStringLiteral("SELECT id, price, qty FROM t ORDER BY id"));
    text.Execute();
    // No field types are given with a statement text, so the header has to learn the scale from
    // the result column. qty is declared without one and gives -1.
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("price"))->Scale(), 2);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("qty"))->Scale(), -1);
    EXPECT_EQ(shownOf(text), shown);

    TMavSelector typed(model.get());
    // Takes all columns of t, the boolean and the blob among them, so these rows are filled field
    // by field, whereas the three columns of the text select above need neither. The scale has to
    // reach both kinds of rows.
    typed.SetSelect(model->GetTableFields(QStringLiteral("t")));
    typed.From->AddField(QStringLiteral("t"), kft_string);
    typed.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    typed.Execute();
    EXPECT_EQ(shownOf(typed), shown);
    // What the field holds is unchanged: only outputs show the decimals.
    EXPECT_EQ(typed.Rows->GetRow(1)->FieldByName(QStringLiteral("price"))->GetValue(),
              QStringLiteral("12,3"));
}
