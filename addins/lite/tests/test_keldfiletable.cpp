// Tables of file and other models made and dropped by the model's DDL generator: a real SQLite
// table with its key and required columns, and the engine's refusals reported, never taken for
// success.
#include "litefixture.h"

#include "keldfields.h"
#include "keldfiletable.h"
#include "keldtable.h"
#include "tablefixture.h"

namespace
{

// Works on two sides: table() describes a table in the layout tree, while schema() and
// sqliteRows() read the SQLite file itself, so a test sees what the engine really holds.
class FileTables : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
        // "other" serves two tests: it must survive the drop of another table, and creating it
        // again must be refused.
        file = database("data.sqlite", {"CREATE TABLE other (x INTEGER)"});
        connection = addConnection("Local", "NATIVE-SQLITE", file);
    }
    // Makes only the layout item; the engine's table comes with CreateTable. A field is its name,
    // type, length and state. The item goes under the member connection, so a test can point that
    // elsewhere first.
    TKelItemObject *table(const QString &aName, const QList<TKelTestField> &aFields)
    {
        return addTestTable(connection, aName, aFields);
    }
    // Null when the item has no "Table" part or the part is of another class.
    static TKelDTable *tableOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelDTable *>(aTable->GetCBN("Table"));
    }
    // The CREATE statement as SQLite stored it, or an empty list when there is no such table. The
    // name is put between single quotes as it is, so it may hold double quotes but no single ones.
    QStringList schema(const QString &aTable)
    {
        return sqliteRows(file,
                          "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + aTable + "'");
    }

    QString file;
    TKelItemObject *connection = nullptr;
};

TEST_F(FileTables, createsTheTableWithItsKey_thenDropsIt)
{
    // The last number is the state, seen in the statements below: 2 makes id a key, 0 makes name
    // NOT NULL, and 1 leaves note free to be empty.
    TKelItemObject *item =
        table("order items", {{"id", "autoinc", 0, 2}, {"name", "string", 20, 0}, {"note", "memo", 0, 1}});
    ASSERT_NE(item->GetCBN("FileTable"), nullptr);
    ErrTry();
    // CreateTable's result is read through the error state: ErrTry opens the stretch and ErrExcept
    // tells whether something was reported in it.
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << texts.join("\n").toStdString();
    const QStringList sql = schema("order items");
    ASSERT_EQ(sql.size(), 1);
    // Line breaks and runs of blanks become single blanks, so the checks don't depend on the
    // generator's layout.
    const QString text = sql[0].simplified();
    // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY column, so this key stands in
    // the column's own line and not in a separate clause.
    EXPECT_TRUE(text.contains("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,")) << sql[0].toStdString();
    EXPECT_TRUE(text.contains("\"name\" VARCHAR(20) COLLATE NOCASE NOT NULL,")) << sql[0].toStdString();
    EXPECT_TRUE(text.contains("\"note\" TEXT COLLATE NOCASE )")) << sql[0].toStdString();

    EXPECT_TRUE(tableOf(item)->DropTable()) << texts.join("\n").toStdString();
    EXPECT_EQ(schema("order items"), QStringList());
    EXPECT_EQ(schema("other").size(), 1);
}

TEST_F(FileTables, aCompositeKey_becomesThePrimaryKeyClause)
{
    TKelItemObject *item =
        table("pairs", {{"a", "integer", 0, 2}, {"b", "integer", 0, 2}, {"c", "float", 9, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << texts.join("\n").toStdString();
    const QStringList sql = schema("pairs");
    ASSERT_EQ(sql.size(), 1);
    EXPECT_TRUE(sql[0].simplified().contains("\"a\" INTEGER NOT NULL, \"b\" INTEGER NOT NULL"))
        << sql[0].toStdString();
    // With two fields of state 2 neither column can carry the key alone: both get NOT NULL, and
    // the clause names them in field order.
    EXPECT_TRUE(sql[0].contains("PRIMARY KEY (\"a\", \"b\")")) << sql[0].toStdString();
}

// A float field without length keeps its value; names keep their case and their quotes; each
// field's DDL line (what the field page shows) is the column as the table is made.
TEST_F(FileTables, aFloatWithoutSize_andNamesOfAnyCase_areMadeAsTheFieldLineSays)
{
    TKelItemObject *item =
        table("Mixed \"Case\"", {{"CamelCase", "float", 0, 1}, {"say \"hi\"", "string", 10, 1}});
    // 111 is KelLiteType::FieldList, looked up below the table item.
    auto *fields = dynamic_cast<TKelListObject *>(item->GetObjectByType(111, owDown));
    ASSERT_NE(fields, nullptr);
    QStringList lines;
    for (int i = 0; i < fields->Count(); ++i) {
        auto *field = dynamic_cast<TKelDField *>(fields->GetItem(i)->GetCBN("Field"));
        ASSERT_NE(field, nullptr);
        lines << field->GetDDL().trimmed();
    }
    // Quotes inside a name are doubled: say "hi" becomes "say ""hi""". Two blanks stand between
    // name and type.
    EXPECT_EQ(lines, QStringList({"\"CamelCase\"  DOUBLE PRECISION",
                                  "\"say \"\"hi\"\"\"  VARCHAR(10) COLLATE NOCASE"}));
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << texts.join("\n").toStdString();
    const QStringList sql = schema("Mixed \"Case\"");
    ASSERT_EQ(sql.size(), 1);
    // Compared with the unsimplified statement, since simplified() would shrink the two blanks of
    // each line to one and no line would match.
    for (const QString &line : lines)
        EXPECT_TRUE(sql[0].contains(line)) << sql[0].toStdString() << " lacks " << line.toStdString();
    // Here the name is a string and not an identifier, so its quotes are not doubled.
    EXPECT_EQ(sqliteRows(file, "SELECT name || ' ' || type FROM pragma_table_info('Mixed \"Case\"')"),
              QStringList({"CamelCase DOUBLE PRECISION", "say \"hi\" VARCHAR(10)"}));
    // A value with a fraction shows that the column without a length doesn't round to 12 or 13.
    sqliteRows(file, "INSERT INTO \"Mixed \"\"Case\"\"\" (CamelCase) VALUES (12.5)");
    EXPECT_EQ(sqliteRows(file, "SELECT CamelCase FROM \"Mixed \"\"Case\"\"\""), QStringList({"12.5"}));
}

TEST_F(FileTables, theEnginesRefusal_isReported_andTheDropAnswersFalse)
{
    TKelItemObject *existing = table("other", {{"x", "integer", 0, 1}});
    ErrTry();
    tableOf(existing)->CreateTable();
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(error.Code, "cannot_create_table");
    EXPECT_TRUE(error.Message.contains("already exists")) << error.Message.toStdString();

    // Described in the layout but not created, so the drop reaches the engine and is refused
    // there.
    TKelItemObject *missing = table("never made", {{"x", "integer", 0, 1}});
    EXPECT_FALSE(tableOf(missing)->DropTable());
    EXPECT_EQ(error.Code, "cannot_drop_table");
    EXPECT_TRUE(error.Message.contains("no such table")) << error.Message.toStdString();
}

TEST_F(FileTables, aFieldOfNoKnownType_stopsTheCreation_withItsName)
{
    // The good field comes first, so a table made from the fields before the bad one would show up
    // in the schema check at the end.
    TKelItemObject *item = table("odd", {{"x", "integer", 0, 1}, {"price", "money", 0, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    EXPECT_EQ(error.Code, "cannot_create_table");
    EXPECT_TRUE(error.Message.contains("price") && error.Message.contains("money"))
        << error.Message.toStdString();
    EXPECT_EQ(schema("odd"), QStringList());
}

TEST_F(FileTables, aConnectionThatCannotOpen_isReported_andNothingIsClaimed)
{
    // SQLite makes a missing file but not a missing directory, so this connection cannot open.
    TKelItemObject *broken = addConnection("Broken", "NATIVE-SQLITE", m_dir.path() + "/no/such/dir/x.sqlite");
    // table() adds to the member, so it must be switched before the call.
    connection = broken;
    TKelItemObject *item = table("t", {{"x", "integer", 0, 1}});
    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_FALSE(codes.isEmpty());
}

} // namespace
