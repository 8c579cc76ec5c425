#include <gtest/gtest.h>

#include "kelsql.h"
#include "sqltesthelp.h"

namespace
{

class SqliteCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
        conn->SetDatabaseName(dir.filePath(QStringLiteral("k.sqlite")));
        conn->Open();
    }
    QTemporaryDir dir;
    std::unique_ptr<SqlConnection> conn;
};

TEST_F(SqliteCatalogTest, Tables_sortedWithoutInternalTables)
{
    conn->Execute(QStringLiteral("CREATE TABLE zeta (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
    conn->Execute(QStringLiteral("CREATE TABLE alpha (a INTEGER)"));
    EXPECT_EQ(conn->Catalog().Tables(*conn), QStringList({QStringLiteral("alpha"), QStringLiteral("zeta")}));
}

TEST_F(SqliteCatalogTest, Columns_describeTypesLengthsAndIdentity)
{
    conn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "name VARCHAR(30) NOT NULL, price NUMERIC(10, 2), raw)"));
    const auto cols = conn->Catalog().Columns(*conn, QStringLiteral("t"));
    ASSERT_EQ(cols.size(), 4);
    EXPECT_EQ(cols[0].Type, ftAutoInc);
    EXPECT_TRUE(cols[0].AutoIncrement);
    EXPECT_TRUE(cols[0].PrimaryKey);
    EXPECT_EQ(cols[1].Type, ftString);
    EXPECT_EQ(cols[1].Length, 30);
    EXPECT_TRUE(cols[1].NotNull);
    EXPECT_EQ(cols[2].Type, ftFloat);
    EXPECT_EQ(cols[2].Length, 10);
    EXPECT_EQ(cols[2].Scale, 2);
    EXPECT_EQ(cols[3].Type, ftBlob);
    EXPECT_THROW(conn->Catalog().Columns(*conn, QStringLiteral("missing")), EDatabaseError);
}

// A rowid table's INTEGER PRIMARY KEY of its own is the rowid: the engine fills it, with or
// without AUTOINCREMENT. Other keys are the user's to give.
TEST_F(SqliteCatalogTest, Columns_theRowidKeyIsAnIdentity_otherKeysAreNot)
{
    const struct {
        const char *table;
        bool identity;
    } cases[] = {
        {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", true},
        {"CREATE TABLE t (v TEXT, id integer, PRIMARY KEY (id))", true},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)", true},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT) WITHOUT ROWID", false},
        {"CREATE TABLE t (id INT PRIMARY KEY, v TEXT)", false},
        {"CREATE TABLE t (id INTEGER, v TEXT, PRIMARY KEY (id, v))", false},
        {"CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)", false},
    };
    for (const auto &c : cases) {
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        conn->Execute(QString::fromLatin1(c.table));
        const auto cols = conn->Catalog().Columns(*conn, QStringLiteral("t"));
        const auto id =
            std::find_if(cols.begin(), cols.end(), [](const SqlColumnInfo &i) { return i.Name == u"id"; });
        ASSERT_NE(id, cols.end()) << c.table;
        EXPECT_EQ(id->AutoIncrement, c.identity) << c.table;
        EXPECT_EQ(id->Type == ftAutoInc, c.identity) << c.table;
        EXPECT_TRUE(id->PrimaryKey) << c.table;
    }
}

// A row is inserted as sent unless the table can change it: a default, a generated column, a
// trigger of the table (also a temporary one, and one named in another case). Another table's
// trigger changes nothing here.
TEST_F(SqliteCatalogTest, InsertKeepsRow_onlyWhereNothingOfTheTableChangesTheRow)
{
    const struct {
        QStringList statements;
        bool keeps;
    } cases[] = {
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, price NUMERIC(10, 2))"}, true},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "CREATE TABLE other (n INTEGER)",
          "CREATE TRIGGER other_t AFTER INSERT ON other BEGIN SELECT 1; END"},
         true},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, state TEXT DEFAULT 'fresh')"}, false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, made TEXT DEFAULT CURRENT_TIMESTAMP)"}, false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER AS (a * 2))"}, false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER AS (a * 2) STORED)"}, false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
          "CREATE TRIGGER t_name AFTER INSERT ON t BEGIN UPDATE t SET name = upper(name) WHERE id = NEW.id; "
          "END"},
         false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
          "CREATE TRIGGER t_name AFTER INSERT ON \"T\" BEGIN SELECT 1; END"},
         false},
        {{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
          "CREATE TEMP TRIGGER t_name AFTER INSERT ON main.t BEGIN SELECT 1; END"},
         false},
    };
    for (const auto &c : cases) {
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS other"));
        for (const QString &statement : c.statements)
            conn->Execute(statement);
        EXPECT_EQ(conn->Catalog().InsertKeepsRow(*conn, QStringLiteral("t")), c.keeps)
            << c.statements.join(u';').toStdString();
    }
}

TEST_F(SqliteCatalogTest, Indexes_primaryFirstWithColumnsInKeyOrder)
{
    conn->Execute(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT, c TEXT, PRIMARY KEY (b, a))"));
    conn->Execute(QStringLiteral("CREATE UNIQUE INDEX ix_c ON t (c DESC, a)"));
    const auto ix = conn->Catalog().Indexes(*conn, QStringLiteral("t"));
    ASSERT_EQ(ix.size(), 2);
    const auto primary = std::find_if(ix.begin(), ix.end(), [](const SqlIndexInfo &i) { return i.Primary; });
    ASSERT_NE(primary, ix.end());
    EXPECT_EQ(primary->Columns, QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    const auto c =
        std::find_if(ix.begin(), ix.end(), [](const SqlIndexInfo &i) { return i.Name == u"ix_c"; });
    ASSERT_NE(c, ix.end());
    EXPECT_TRUE(c->Unique);
    EXPECT_TRUE(c->Descending);
    EXPECT_EQ(c->Columns, QStringList({QStringLiteral("c"), QStringLiteral("a")}));
}

TEST_F(SqliteCatalogTest, Indexes_integerPrimaryKeyIsReportedAsPrimary)
{
    conn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    const auto ix = conn->Catalog().Indexes(*conn, QStringLiteral("t"));
    ASSERT_EQ(ix.size(), 1);
    EXPECT_TRUE(ix[0].Primary);
    EXPECT_EQ(ix[0].Columns, QStringList({QStringLiteral("id")}));
}

TEST(FieldTypeFromDeclaredType, MapsCommonSqlTypes)
{
    struct Case {
        const char *declared;
        TFieldType kind;
        int length;
    };
    const Case cases[] = {{"INTEGER", ftInteger, 0},
                          {"int", ftInteger, 0},
                          {"SMALLINT", ftSmallint, 0},
                          {"BIGINT", ftLargeint, 0},
                          {"VARCHAR(30)", ftString, 30},
                          {"CHAR (5)", ftString, 5},
                          {"TEXT", ftMemo, 0},
                          {"CLOB", ftMemo, 0},
                          {"DATE", ftDate, 0},
                          {"DATETIME", ftDateTime, 0},
                          {"TIMESTAMP", ftDateTime, 0},
                          {"TIME", ftTime, 0},
                          {"NUMERIC(10, 2)", ftFloat, 10},
                          {"DOUBLE PRECISION", ftFloat, 0},
                          {"BOOLEAN", ftBoolean, 0},
                          {"BLOB", ftBlob, 0},
                          {"BYTES(16)", ftBytes, 16},
                          {"", ftUnknown, 0},
                          {"whatever", ftString, 0}};
    for (const Case &c : cases) {
        int length = -1;
        EXPECT_EQ(FieldTypeFromDeclaredType(QString::fromLatin1(c.declared), &length), c.kind) << c.declared;
        EXPECT_EQ(length, c.length) << c.declared;
    }
}

TEST(SqlCatalog, UnknownDriver_getsGenericAdapter)
{
    EXPECT_NE(CreateSqlCatalog(QStringLiteral("QNOSUCH")), nullptr);
}

} // namespace
