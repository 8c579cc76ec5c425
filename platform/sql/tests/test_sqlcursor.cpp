#include <gtest/gtest.h>

#include "kelsql.h"
#include "sqltesthelp.h"

namespace
{

class SqlCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        conn->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('Bob')"));
    }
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
    EXPECT_EQ(c->FieldByName(QStringLiteral("NAME"))->Size(), 30);
}

TEST_F(SqlCursorTest, TypedAccessors_convertWithFormatSettings)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT * FROM t ORDER BY id"));
    EXPECT_EQ(c->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Ann"));
    EXPECT_EQ(c->FieldByName(QStringLiteral("qty"))->AsInteger(), 3);
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("price"))->AsFloat(), 2.5);
    EXPECT_EQ(c->FieldByName(QStringLiteral("price"))->AsString(), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("born"))->AsDateTime(), EncodeDate(2024, 3, 12));
    EXPECT_EQ(c->FieldByName(QStringLiteral("born"))->AsString(), QStringLiteral("12.3.2024"));
    EXPECT_DOUBLE_EQ(c->FieldByName(QStringLiteral("seen"))->AsDateTime(),
                     EncodeDate(2024, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_TRUE(c->FieldByName(QStringLiteral("ok"))->AsBoolean());
    EXPECT_EQ(c->FieldByName(QStringLiteral("pic"))->AsBytes(), QByteArray("\x01\x02", 2));
    c->Next();
    EXPECT_FALSE(c->Eof());
    EXPECT_TRUE(c->FieldByName(QStringLiteral("born"))->IsNull());
    EXPECT_EQ(c->FieldByName(QStringLiteral("born"))->AsDateTime(), 0);
    EXPECT_EQ(c->FieldByName(QStringLiteral("qty"))->AsInteger(), 0);
    EXPECT_FALSE(c->FieldByName(QStringLiteral("ok"))->AsBoolean());
    c->Next();
    EXPECT_TRUE(c->Eof());
    EXPECT_TRUE(c->FieldByName(QStringLiteral("name"))->IsNull());
}

TEST_F(SqlCursorTest, First_afterMoving_readsFromTheStartAgain)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t ORDER BY id"));
    c->Next();
    c->Next();
    EXPECT_TRUE(c->Eof());
    c->First();
    EXPECT_EQ(c->Fields(0)->AsString(), QStringLiteral("Ann"));
}

TEST_F(SqlCursorTest, FieldByName_unknownField_raisesNotFound)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT name FROM t"));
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
    c->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Cy'x"));
    c->FieldByName(QStringLiteral("born"))->SetAsDateTime(EncodeDate(2020, 1, 2));
    c->FieldByName(QStringLiteral("price"))->SetAsString(QStringLiteral("1,25"));
    c->Post();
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
    EXPECT_THROW(c->Fields(0)->SetAsString(QStringLiteral("x")), EDatabaseError);
}

TEST_F(SqlCursorTest, ExpressionColumns_takeKindOfTheirValues)
{
    auto c = conn->OpenCursor(QStringLiteral("SELECT COUNT(*) AS n, 1.5 AS f, 'x' AS s FROM t"));
    EXPECT_EQ(c->Fields(0)->DataType(), ftInteger);
    EXPECT_EQ(c->Fields(0)->AsInteger(), 2);
    EXPECT_EQ(c->Fields(1)->DataType(), ftFloat);
    EXPECT_EQ(c->Fields(2)->DataType(), ftString);
}

} // namespace
