#include <gtest/gtest.h>

#include <QSqlError>

#include "kelsql.h"
#include "sqlcatalog_mysql.h"
#include "sqltesthelp.h"

namespace
{

TEST(MySQLColumnType, LengthsAndScalesComeFromDigitsOnly)
{
    struct Case {
        const char *type;
        const char *word;
        int length;
        int scale;
    } cases[] = {
        {"decimal(10,2)", "decimal", 10, 2},
        {"decimal(10,2) unsigned zerofill", "decimal", 10, 2},
        {"varchar(50)", "varchar", 50, 0},
        {"int(10) unsigned", "int", 10, 0},
        {"INT(11)", "int", 11, 0},
        {"bigint unsigned", "bigint", 0, 0},
        {"double", "double", 0, 0},
        {"float(7, 4)", "float", 7, 4},
        {"enum('a','bcd','ef')", "enum", 3, 0},
        {"enum('it''s','x,y)z')", "enum", 5, 0},
        {"set('x','yy')", "set", 2, 0},
        {"longtext", "longtext", 0, 0},
        {"datetime(6)", "datetime", 6, 0},
        {"", "", 0, 0},
        {"int(abc)", "int", 0, 0},
    };
    for (const Case &c : cases) {
        const MySQLColumnType t = parseMySQLColumnType(QString::fromLatin1(c.type));
        EXPECT_EQ(t.Word, QString::fromLatin1(c.word)) << c.type;
        EXPECT_EQ(t.Length, c.length) << c.type;
        EXPECT_EQ(t.Scale, c.scale) << c.type;
    }
}

TEST(MySQLIndexRows, MultiColumnIndexesAreGroupedInKeyOrder)
{
    const QList<MySQLIndexRow> rows = {
        {QStringLiteral("PRIMARY"), false, 1, QStringLiteral("id"), QStringLiteral("A")},
        {QStringLiteral("ix_name"), true, 2, QStringLiteral("first name"), QStringLiteral("A")},
        {QStringLiteral("ux_code"), false, 1, QStringLiteral("code"), QStringLiteral("D")},
        {QStringLiteral("ix_name"), true, 1, QStringLiteral("last_name"), QStringLiteral("A")},
    };
    const QList<SqlIndexInfo> ix = groupMySQLIndexRows(rows);
    ASSERT_EQ(ix.size(), 3);
    EXPECT_EQ(ix[0].Name, QStringLiteral("PRIMARY"));
    EXPECT_TRUE(ix[0].Primary);
    EXPECT_TRUE(ix[0].Unique);
    EXPECT_EQ(ix[1].Name, QStringLiteral("ix_name"));
    EXPECT_FALSE(ix[1].Unique);
    EXPECT_FALSE(ix[1].Primary);
    // Seq_in_index decides the order; a name with a blank stays one column.
    EXPECT_EQ(ix[1].Columns, QStringList({QStringLiteral("last_name"), QStringLiteral("first name")}));
    EXPECT_TRUE(ix[2].Unique);
    EXPECT_TRUE(ix[2].Descending);
    EXPECT_TRUE(groupMySQLIndexRows({}).isEmpty());
}

TEST(MySQLColumnKind, ServerTypesBecomeFieldKinds)
{
    struct Case {
        int code;
        QMetaType::Type value;
        bool autoIncrement;
        TFieldType kind;
    } cases[] = {
        {1, QMetaType::Char, false, ftSmallint}, // tinyint
        {2, QMetaType::Short, false, ftSmallint},
        {2, QMetaType::UShort, false, ftWord},
        {3, QMetaType::Int, false, ftInteger},
        {3, QMetaType::UInt, false, ftLargeint}, // int unsigned
        {3, QMetaType::UInt, true, ftAutoInc},
        {8, QMetaType::LongLong, false, ftLargeint},
        {8, QMetaType::LongLong, true, ftAutoInc},
        {9, QMetaType::Int, false, ftInteger},  // mediumint
        {13, QMetaType::Int, false, ftInteger}, // year
        {5, QMetaType::Double, false, ftFloat},
        {246, QMetaType::Double, false, ftBCD},
        {10, QMetaType::QDate, false, ftDate},
        {12, QMetaType::QDateTime, false, ftDateTime},
        {7, QMetaType::QDateTime, false, ftDateTime},
        {11, QMetaType::QString, false, ftTime},
        {253, QMetaType::QString, false, ftString},
        {253, QMetaType::QByteArray, false, ftString}, // varchar with a binary collation
        {254, QMetaType::QString, false, ftString},    // char, enum, set
        {252, QMetaType::QString, false, ftMemo},      // text
        {252, QMetaType::QByteArray, false, ftBlob},   // blob
        {16, QMetaType::QString, false, ftBytes},      // bit
        {6, QMetaType::QString, false, ftUnknown},     // SELECT NULL
    };
    for (const Case &c : cases)
        EXPECT_EQ(mySQLColumnKind(c.code, c.value, c.autoIncrement), c.kind) << c.code << " " << c.value;
}

TEST(MySQLConnectionLost, ClientErrorsOfAGoneServer)
{
    for (const char *code : {"2006", "2013", "2055", "1927"})
        EXPECT_TRUE(isMySQLConnectionLost(QString::fromLatin1(code))) << code;
    for (const char *code : {"", "1045", "1146", "2003"})
        EXPECT_FALSE(isMySQLConnectionLost(QString::fromLatin1(code))) << code;
}

TEST(MySQLInsertReturning, MariaDBFrom10_5Only)
{
    const struct {
        const char *version;
        bool returning;
    } cases[] = {
        {"10.11.19-MariaDB", true},
        {"10.5.0-MariaDB-log", true},
        {"11.4.2-MariaDB-ubu2404", true},
        {"10.4.32-MariaDB", false},
        {"8.0.36", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mySQLInsertReturning(QString::fromLatin1(c.version)), c.returning) << c.version;
}

TEST(MySQLCatalog, IsTheAdapterOfQMYSQL)
{
    // The generic adapter reports every error as a lost connection only for connection errors;
    // this one also knows the client's codes.
    auto catalog = CreateSqlCatalog(QStringLiteral("QMYSQL"));
    QSqlError gone(QStringLiteral("MySQL server has gone away"), QString(), QSqlError::StatementError,
                   QStringLiteral("2006"));
    EXPECT_TRUE(catalog->IsConnectionLost(gone));
    EXPECT_FALSE(CreateSqlCatalog(QStringLiteral("QSQLITE"))->IsConnectionLost(gone));
}

} // namespace
