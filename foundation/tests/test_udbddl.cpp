/*
 * Checks the SQL that the table properties classes generate, mostly as plain text. With a null
 * model they only build statements; with RecordingModel the tests look at which statements were
 * sent and in what order. describe gives several tests the same small table, which they then
 * rename or extend. The last group runs the SQLite dialect on a database file and reads the table
 * back through the model, so the generated DDL and the reading of metadata check each other.
 */
#include <gtest/gtest.h>

#include "dbtesthelp.h"

namespace
{

// id integer not null, name string(30); a primary index on id when asked.
void describe(TMavTableProperties &p, bool primary)
{
    p.SetTableName(QStringLiteral("t"));
    // SetNull(true) makes the column NOT NULL, as the expected texts below show, and not nullable
    // as the name might suggest. AddField returns the new field, which allows the chained call.
    p.Fields->AddField(QStringLiteral("id"), kft_integer, 0, 0)->SetNull(true);
    p.Fields->AddField(QStringLiteral("name"), kft_string, 30, 0);
    // The options decide what an index becomes: one with ixPrimary turns into the PRIMARY KEY line
    // of CREATE TABLE and is left out by CreateSecondaryIndex.
    if (primary)
        p.Indexes->AddIndex(QStringLiteral("pk"), QStringLiteral("t"), {ixPrimary})
            ->Add(QStringLiteral("id"));
}

TEST(DefaultProperties, CreateTable_withPrimaryIndex)
{
    // Building the text needs no connection, so a null model is enough as long as nothing is sent.
    TMavDefaultProperties p(nullptr);
    describe(p, true);
    // Each column line keeps its comma because the key line follows. The index name pk does not
    // appear, so the engine chooses the name of the constraint.
    EXPECT_EQ(p.GetSQLCreateTable()->toQStringList(),
              QStringList(
                  {"CREATE TABLE t (", "id  INTEGER  NOT NULL,", "name  CHAR(30) ,", "PRIMARY KEY (id));"}));
}

TEST(DefaultProperties, CreateTable_withoutPrimaryIndex_losesTheLastComma)
{
    TMavDefaultProperties p(nullptr);
    describe(p, false);
    // No key line follows here, so the closing text takes the place of the last comma: "name
    // CHAR(30) ," becomes "name  CHAR(30) );".
    EXPECT_EQ(p.GetSQLCreateTable()->toQStringList(),
              QStringList({"CREATE TABLE t (", "id  INTEGER  NOT NULL,", "name  CHAR(30) );"}));
    TMavDefaultProperties empty(nullptr);
    empty.SetTableName(QStringLiteral("e"));
    EXPECT_EQ(empty.GetSQLCreateTable()->toQStringList(), QStringList({"CREATE TABLE e );"}));
}

TEST(DefaultProperties, ColumnTexts)
{
    TMavDefaultProperties p(nullptr);
    TMavTableField *s = p.Fields->AddField(QStringLiteral("s"), kft_smallint, 0, 0);
    // The default dialect has an empty template for smallint, so just the column name and a blank
    // remain.
    EXPECT_EQ(p.GetSQLCreateField(s), QStringLiteral("s "));
    TMavTableField *f = p.Fields->AddField(QStringLiteral("f"), kft_float, 10, 2);
    // GetString gives the type part without the column name, with length 10 and scale 2 filled in.
    EXPECT_EQ(f->GetString(), QStringLiteral(" NUMERIC(10, 2) "));
    TMavSQLProperties mssql(nullptr);
    TMavTableField *n = mssql.Fields->AddField(QStringLiteral("n"), kft_string, 5, 0);
    // This dialect writes NULL for a nullable column, where the default one leaves the place
    // blank.
    EXPECT_EQ(mssql.GetSQLCreateField(n), QStringLiteral("n  CHAR(5)  NULL"));
    // The text is accepted in lower case and sets NotNull. GetSQLCreateField builds its result
    // from the field's state at each call, so the same field now gives NOT NULL.
    n->SetNullStr(QStringLiteral("not null"));
    EXPECT_TRUE(n->NotNull);
    EXPECT_EQ(mssql.GetSQLCreateField(n), QStringLiteral("n  CHAR(5)  NOT NULL"));
}

TEST(DefaultProperties, IndexAndDropTexts)
{
    TMavDefaultProperties p(nullptr);
    TMavIndexFields *ix = p.Indexes->AddIndex(QStringLiteral("ix"), QStringLiteral("t"), {});
    ix->Add(QStringLiteral("a"));
    ix->Add(QStringLiteral("b"));
    // The columns appear in the order they were added. The table name comes from the index itself,
    // since p gets its own name only further down.
    EXPECT_EQ(p.GetSQLCreateIndex(ix), QStringLiteral("CREATE INDEX ix ON t(a, b);"));
    EXPECT_EQ(ix->GetIndexFields(), QStringLiteral("a, b"));
    p.SetTableName(QStringLiteral("t"));
    // The drop texts carry no closing semicolon, unlike the create texts.
    EXPECT_EQ(p.GetSQLDropTable()->toQStringList(), QStringList({"DROP TABLE t"}));
    EXPECT_EQ(p.GetSQLDropIndex(ix)->toQStringList(), QStringList({"DROP INDEX ix"}));
    // Without an index marked ixPrimary the search returns null, which callers have to check
    // before they use the result.
    EXPECT_EQ(p.Indexes->FindPrimaryIndex(), nullptr);
}

TEST(DefaultProperties, CreateSecondaryIndex_skipsPrimaryAndSendsNothingWithoutOthers)
{
    RecordingModel m;
    TMavDefaultProperties p(&m);
    describe(p, true);
    // The primary key is the only index so far and belongs to CREATE TABLE, so nothing may be
    // sent.
    p.CreateSecondaryIndex();
    EXPECT_TRUE(m.statements.isEmpty());
    p.Indexes->AddIndex(QStringLiteral("ix1"), QStringLiteral("t"), {})->Add(QStringLiteral("name"));
    p.Indexes->AddIndex(QStringLiteral("ix2"), QStringLiteral("t"), {ixUnique})->Add(QStringLiteral("id"));
    p.CreateSecondaryIndex();
    // The statements arrive without the semicolon that GetSQLCreateIndex puts at the end of its
    // text, and in the order in which the indexes were added.
    EXPECT_EQ(m.statements, QStringList({"CREATE INDEX ix1 ON t(name)", "CREATE INDEX ix2 ON t(id)"}));
    p.CreateTable();
    // The list of lines is sent as one statement, joined with line feeds and again without the
    // final semicolon.
    EXPECT_EQ(
        m.statements.last(),
        QStringLiteral("CREATE TABLE t (\nid  INTEGER  NOT NULL,\nname  CHAR(30) ,\nPRIMARY KEY (id))"));
}

TEST(DialectProperties, TemplatesPerServer)
{
    // One row of the table: a function that makes the dialect object, the name of a field type and
    // the template expected for it.
    struct Case {
        std::function<std::unique_ptr<TMavTableProperties>()> make;
        const char *type;
        const char *templ;
    };
    // The argument is used for its type alone. The returned function creates a new object of that
    // type on each call, which lets one array hold cases for different classes.
    auto of = [](auto tag) {
        using T = decltype(tag);
        return [] { return std::unique_ptr<TMavTableProperties>(new T(nullptr)); };
    };
    // The words between percent signs are places to fill in: "NUMERIC(%LENGTH%, %SCALE%)" with 10
    // and 2 gives the NUMERIC(10, 2) seen in the column test. %NULL% takes the null clause.
    const Case cases[] = {
        {of(TMavDefaultProperties(nullptr)), "memo", "%FIELDNAME% BLOB(1, 1) %NULL%"},
        {of(TMavDefaultProperties(nullptr)), "smallint", ""},
        {of(TMavInterbaseProperties(nullptr)), "boolean", "%FIELDNAME% INTEGER %NULL%"},
        {of(TMavInterbaseProperties(nullptr)), "smallint", "%FIELDNAME% INTEGER %NULL%"},
        {of(TMavSybaseProperties(nullptr)), "autoinc",
         "%FIELDNAME% NUMERIC(%LENGTH%, %SCALE%) IDENTITY %NULL%"},
        {of(TMavSybaseProperties(nullptr)), "stream", "%FIELDNAME% BINARY(%LENGTH%) %NULL%"},
        {of(TMavSQLProperties(nullptr)), "string", "%FIELDNAME% CHAR(%LENGTH%) %NULL%"},
        {of(TMavSQLProperties(nullptr)), "autoinc", "%FIELDNAME% INTEGER IDENTITY %NULL%"},
        {of(TMavOracleProperties(nullptr)), "stream", "%FIELDNAME% LONG RAW %NULL%"},
        {of(TMavOracleProperties(nullptr)), "integer", "%FIELDNAME% NUMBER(%LENGTH%) %NULL%"},
        {of(TMavParadoxProperties(nullptr)), "float", "%FIELDNAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"},
        {of(TMavAccessProperties(nullptr)), "autoinc", "%FIELDNAME% AUTONUMBER %NULL%"},
        {of(TMavMySQLProperties(nullptr)), "date", "%FIELDNAME% DATE %NULL%"},
        {of(TMavSQLiteProperties(nullptr)), "autoinc",
         "%FIELDNAME% INTEGER PRIMARY KEY AUTOINCREMENT %NULL%"},
        {of(TMavSQLiteProperties(nullptr)), "datetime", "%FIELDNAME% DATETIME %NULL%"},
    };
    for (const Case &c : cases) {
        auto p = c.make();
        // Types is an ordinary field list with the type name as field name and the template as its
        // value, so a template is found by name and not by position.
        EXPECT_EQ(p->Types->FieldByName(QString::fromLatin1(c.type))->GetValue(),
                  QString::fromLatin1(c.templ))
            << c.type << " " << c.templ;
    }
    TMavTableProperties plain(nullptr);
    // The base class already has an entry for each of the ten field types, the same number that
    // the SQLite test of all types runs through.
    EXPECT_EQ(plain.Types->Count(), 10);
    EXPECT_EQ(plain.Types->GetField(0)->Name(), QStringLiteral("string"));
}

TEST(InterbaseProperties, CreateAndDropManageTheGenerator)
{
    RecordingModel m;
    TMavInterbaseProperties p(&m);
    describe(p, false);
    // Replaces the name t that describe has set. Generator and procedure names are derived from
    // the name that is current when CreateTable runs.
    p.SetTableName(QStringLiteral("orders"));
    p.CreateTable();
    // The order matters: first the table, then the generator, then the procedure whose body refers
    // to that generator.
    ASSERT_EQ(m.statements.size(), 3);
    EXPECT_EQ(m.statements[1], QStringLiteral("CREATE GENERATOR \"GEN_ORDERS\""));
    EXPECT_EQ(m.statements[2],
              QStringLiteral("CREATE PROCEDURE \"SERIAL_ORDERS\"  RETURNS (\n\"ID_ORDERS\" INTEGER\n) AS\n"
                             "begin \"ID_ORDERS\" = gen_id(\"GEN_ORDERS\",1); suspend; end"));
    m.statements.clear();
    // Makes the model refuse one statement. DropTable has to carry on to the generator, so a table
    // without a serial procedure can still be dropped. The refused statement is missing from the
    // list.
    m.failWhen = [](const QString &s) { return s.startsWith(QLatin1String("DROP PROCEDURE")); };
    p.DropTable();
    EXPECT_EQ(m.statements, QStringList({"DROP TABLE orders", "DROP GENERATOR \"GEN_ORDERS\""}));
    // Names built from any table name stay valid identifiers.
    m.statements.clear();
    // The name is put in upper case and quoted: each double quote inside is doubled and the single
    // quote stays, so o'x "y" ends up as O'X ""Y"".
    p.SetTableName(QStringLiteral("o'x \"y\""));
    p.DropTable();
    EXPECT_EQ(m.statements.last(), QStringLiteral("DROP GENERATOR \"GEN_O'X \"\"Y\"\"\""));
}

TEST(TableFields, CopyFieldsKeepsColumnShape)
{
    TMavDefaultProperties p(nullptr);
    describe(p, false);
    TMavTableFields copy;
    copy.CopyFields(p.Fields.get());
    ASSERT_EQ(copy.Count(), 2);
    // The dynamic cast checks that the copies are real table fields and not just base fields with
    // the same name and type.
    auto *name = dynamic_cast<TMavTableField *>(copy.GetField(1));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->FieldType(), kft_string);
    EXPECT_EQ(name->Length, 0); // only "field" kinds carry the column shape
    auto *source = static_cast<TMavTableField *>(p.Fields->GetField(1));
    TMavTableField shaped(QStringLiteral("x"), kft_field, 12, 3, true);
    shaped.TypeTemplate = QStringLiteral("T");
    // The source has the kind kft_field, so this copy takes over length, null rule and type, and
    // the former string column becomes a kft_field one.
    source->CopyFrom(&shaped);
    EXPECT_EQ(source->Length, 12);
    EXPECT_EQ(source->FieldType(), kft_field);
    EXPECT_TRUE(source->NotNull);
}

// Gives each test an SQLite file of its own. C++ destroys the members in reverse order: first the
// properties, which point to the model, then the model, then the directory with the file.
class SqlitePropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        model = openSqlite(newDatabaseFile(dir));
        props = std::make_unique<TMavSQLiteProperties>(model.get());
    }
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;
    std::unique_ptr<TMavSQLiteProperties> props;
};

TEST_F(SqlitePropertiesTest, CreateTable_autoincIsTheOnlyPrimaryKey_andTextIgnoresCase)
{
    // The blank in the table name, the one in the index name and the column called when, an SQL
    // keyword, work only if the names are quoted in every statement.
    props->SetTableName(QStringLiteral("kel items"));
    props->Fields->AddField(QStringLiteral("id"), kft_autoinc, 0, 0);
    props->Fields->AddField(QStringLiteral("caption"), kft_string, 30, 0)->SetNull(true);
    props->Fields->AddField(QStringLiteral("price"), kft_float, 10, 2);
    props->Fields->AddField(QStringLiteral("ok"), kft_boolean, 0, 0);
    props->Fields->AddField(QStringLiteral("when"), kft_datetime, 0, 0);
    // SQLite allows one primary key, and AUTOINCREMENT only inside the column's own PRIMARY KEY
    // clause. This index names the same column, so it must not add a second clause.
    props->Indexes->AddIndex(QStringLiteral("pk"), QStringLiteral("kel items"), {ixPrimary})
        ->Add(QStringLiteral("id"));
    props->Indexes->AddIndex(QStringLiteral("ix caption"), QStringLiteral("kel items"), {})
        ->Add(QStringLiteral("caption"));
    props->CreateTable();
    props->CreateSecondaryIndex();
    TMavFields row;
    // No value is given for id, so the database assigns it and the model reports it in LastIdent.
    row.AddField(QStringLiteral("id"), kft_autoinc);
    TMavField *caption = row.AddField(QStringLiteral("caption"), kft_string, QStringLiteral("Ann"));
    model->Insert(&row, QStringLiteral("kel items"));
    EXPECT_EQ(model->LastIdent, 1);
    caption->SetValue(QStringLiteral("Bob"));
    // The same record goes in again with another caption and has to get the next number, 2, rather
    // than a duplicate of 1.
    model->Insert(&row, QStringLiteral("kel items"));
    EXPECT_EQ(model->LastIdent, 2);
    TMavSelector s(model.get());
    s.Select->AddField(QStringLiteral("id"), kft_integer);
    s.From->AddField(QStringLiteral("kel items"), kft_string);
    // The stored caption is "Ann". That "ANN" finds it shows that text columns of this dialect
    // compare without regard to case, unlike the dBase model.
    s.Where->AddField(QStringLiteral("caption"), kft_string, QStringLiteral("ANN"));
    s.Execute();
    ASSERT_EQ(s.Rows->Count(), 1);
    EXPECT_EQ(s.Rows->GetRow(0)->GetField(0)->GetInteger(), 1);

    // A new properties object is filled from the database, so nothing left over from props can
    // make the checks succeed.
    TMavSQLiteProperties read(model.get());
    model->GetTableProperties(QStringLiteral("kel items"), &read);
    ASSERT_EQ(read.Fields->Count(), 5);
    auto *id = static_cast<TMavTableField *>(read.Fields->GetField(0));
    EXPECT_EQ(id->FieldType(), kft_autoinc);
    auto *cap = static_cast<TMavTableField *>(read.Fields->GetField(1));
    EXPECT_EQ(cap->FieldType(), kft_string);
    EXPECT_EQ(cap->Length, 30);
    EXPECT_TRUE(cap->NotNull);
    EXPECT_EQ(read.Fields->GetField(2)->FieldType(), kft_float);
    EXPECT_EQ(read.Fields->GetField(3)->FieldType(), kft_boolean);
    EXPECT_EQ(read.Fields->GetField(4)->FieldType(), kft_datetime);
    ASSERT_NE(read.Indexes->FindPrimaryIndex(), nullptr);
    EXPECT_EQ(read.Indexes->FindPrimaryIndex()->GetIndexFields(), QStringLiteral("id"));
    // A lower bound: the primary key and the caption index must be there.
    EXPECT_GE(read.Indexes->Count(), 2);
    props->DropTable();
    // Tables holds the result of the last listing, so it has to be read again after the drop.
    model->InfoTables();
    EXPECT_EQ(model->Tables->Count(), 0);
}

TEST_F(SqlitePropertiesTest, CreateTable_autoincBesideAnotherPrimaryKey_isRefused)
{
    props->SetTableName(QStringLiteral("t"));
    props->Fields->AddField(QStringLiteral("id"), kft_autoinc, 0, 0);
    props->Fields->AddField(QStringLiteral("code"), kft_string, 5, 0);
    // The key is on code while id is an autoinc column, which would need two primary keys in one
    // table.
    props->Indexes->AddIndex(QStringLiteral("pk"), QStringLiteral("t"), {ixPrimary})
        ->Add(QStringLiteral("code"));
    EXPECT_THROW(props->CreateTable(), EAbort);
    // A refused CreateTable leaves the definition as it was, with the primary index still in the
    // list.
    EXPECT_TRUE(props->Indexes->FindPrimaryIndex() != nullptr);
}

TEST_F(SqlitePropertiesTest, CreateTable_everyFieldTypeHasATemplate)
{
    props->SetTableName(QStringLiteral("all_types"));
    // Runs through the enum by number, so it relies on the ten types having the values 0 to 9.
    // Length 10 and scale 2 go to all of them, including those whose template has no use for them.
    for (int t = 0; t < 10; ++t)
        props->Fields->AddField(QStringLiteral("c%1").arg(t), TMavFieldType(t), 10, 2);
    EXPECT_NO_THROW(props->CreateTable());
    auto fields = model->GetTableFields(QStringLiteral("all_types"));
    ASSERT_EQ(fields->Count(), 10);
    for (int t = 0; t < 10; ++t) {
        const TMavFieldType expected = TMavFieldType(t) == kft_memo ? kft_memo : TMavFieldType(t);
        EXPECT_EQ(fields->FieldByName(QStringLiteral("c%1").arg(t))->FieldType(), expected) << t;
    }
}

} // namespace
