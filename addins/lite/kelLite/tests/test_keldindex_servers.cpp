// Indexes on MariaDB (the native model: SHOW INDEX) and PostgreSQL (ODBC: SQLStatistics) servers
// that this program starts once: the secondary indexes listed, an index created and dropped
// through the shipped dialects, and the servers' refusals reported with nothing changed.
#include "dialecttest.h"
#include "keldconnect.h"
#include "keldindex.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "serverenvironment.h"
#include "tablefixture.h"

namespace
{

const auto *const environment = ::testing::AddGlobalTestEnvironment(
    new ServerEnvironment("CREATE DATABASE shop; CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'pw'; "
                          "GRANT ALL ON shop.* TO 'kel'@'127.0.0.1'; "
                          "CREATE TABLE shop.orders (id INT PRIMARY KEY, cust INT, code VARCHAR(10) UNIQUE, "
                          "total INT, INDEX ix_total (total))"));

} // namespace

// Fixture shared by both servers: it starts the tool with its connections, and each test adds the
// connection it needs. indexesOf opens that connection and finds the table's index list, addIndex
// and indexOf prepare and run DDL, and the outcome is read back from the server through the
// connection's model. The servers outlive a single test, so what a test creates stays until it is
// dropped.
class ServerIndexes : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
    }
    TKelListObject *indexesOf(TKelItemObject *aConnection, const QString &aTable)
    {
        // The model is opened first so that a failed connection shows its own message, and not
        // just a table that was not found.
        EXPECT_NE(KelConnectionModel(aConnection), nullptr) << kelError->Message.toStdString();
        auto *tables =
            dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(KelLiteType::TableList, owDown));
        TKelItemObject *table = nullptr;
        // Matched by the end of the name, so a listed name with a prefix, such as public.orders,
        // is found as well. If several names end alike, the last one is taken.
        for (int i = 0; tables && i < tables->Count(); ++i)
            if (tables->GetItem(i)->GetFBN("name")->GetValue().endsWith(aTable))
                table = tables->GetItem(i);
        EXPECT_NE(table, nullptr) << names(tables).join(',').toStdString();
        return table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::IndexList, owDown))
                     : nullptr;
    }
    static QStringList describe(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; aList && i < aList->Count(); ++i)
            result << aList->GetItem(i)->GetFBN("name")->GetValue() + "|" +
                          aList->GetItem(i)->GetFBN("fields")->GetValue() + "|" +
                          aList->GetItem(i)->GetFBN("state")->GetValue();
        // Sorted, so the expected lists must be written in sorted order, with capitals before
        // small letters.
        result.sort();
        return result;
    }
    static TKelItemObject *addIndex(TKelListObject *aList, const QString &aName, const QString &aFields)
    {
        // No state is set, unlike the name and the columns: these tests create plain indexes only.
        TKelItemObject *ix = aList->AddItemType(KelLiteType::Index);
        ix->BeginEdit();
        ix->GetFBN("name")->SetString(aName);
        ix->GetFBN("fields")->SetString(aFields);
        EXPECT_TRUE(ix->ApplyEdit());
        return ix;
    }
    static TKelDIndex *indexOf(TKelItemObject *aItem)
    {
        return dynamic_cast<TKelDIndex *>(aItem->GetCBN("Index"));
    }
    TKelListObject *connections = nullptr;
};

TEST_F(ServerIndexes, MariaDB_listsCreatesAndDrops_andReportsRefusals)
{
    // Without a server the test is skipped on a developer's machine but fails where CI is set, so
    // a broken setup there cannot pass unnoticed.
    if (!SharedMariaDB::Server) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "no MariaDB server: " << SharedMariaDB::StartError.toStdString();
        GTEST_SKIP() << "no MariaDB server";
    }
    TKelItemObject *connection = addTestConnection(
        connections, "NATIVE-MYSQL", QString("127.0.0.1;%1;shop;").arg(SharedMariaDB::Server->Port), "MySQL",
        "kel", "pw");
    TKelListObject *indexes = indexesOf(connection, "orders");
    ASSERT_NE(indexes, nullptr);
    // The primary key is left out. The unique column's index bears the column's name, as MariaDB
    // gives it, and has state 2 for unique.
    EXPECT_EQ(describe(indexes), (QStringList{"code|code|2", "ix_total|total|0"}));

    TKelItemObject *ix = addIndex(indexes, "by cust", "cust, total");
    ErrTry();
    indexOf(ix)->CreateIndex();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    // Goes from the index list up to its table item and reads the index names through the table's
    // properties, so items added to the list but never created on the server do not count.
    const auto server = [&] {
        QStringList result;
        auto *table = dynamic_cast<TKelDTable *>(
            indexes->Owner->GetObjectByType(KelLiteType::Table, owUp)->GetCBN("Table"));
        TMavTableProperties *properties = table->GetProperty();
        for (int i = 0; properties && i < properties->Indexes->Count(); ++i)
            result << properties->Indexes->GetIndex(i)->IndexName;
        result.sort();
        return result;
    };
    EXPECT_TRUE(server().contains("by cust")) << server().join(',').toStdString();
    // Taken while "by cust" exists, so the refusals are measured against a list that includes the
    // new index.
    const QStringList made = server();
    // In order: no columns, a name already taken, a reserved word as the name with an unknown
    // column, and a drop of an index that was never created.
    const struct {
        QString name, fields;
        bool drop;
    } refused[] = {{"no fields", "", false},
                   {"ix_total", "cust", false},
                   {"select", "nothing", false},
                   {"never made", "cust", true}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        TKelItemObject *bad = addIndex(indexes, c.name, c.fields);
        ErrTry();
        c.drop ? indexOf(bad)->DropIndex() : indexOf(bad)->CreateIndex();
        EXPECT_EQ(kelError->Code, c.drop ? "cannot_drop_index" : "cannot_create_index");
        // The wording is the server's own, so only a message that is not empty is asked for.
        EXPECT_FALSE(kelError->Message.isEmpty());
        EXPECT_EQ(server(), made);
    }
    // The drop comes after the refusals and uses the first item again, which shows that the failed
    // statements did not spoil the connection.
    ErrTry();
    indexOf(ix)->DropIndex();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_FALSE(server().contains("by cust"));
}

TEST_F(ServerIndexes, PostgreSQL_listsCreatesAndDrops_mixedCaseToo_andRefusesConstraintDrops)
{
    if (!postgres) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "no PostgreSQL server: " << postgresProblem.toStdString();
        GTEST_SKIP() << "no PostgreSQL server: " << postgresProblem.toStdString();
    }
    TKelItemObject *connection =
        addTestConnection(connections, "ADO", postgres->ConnectString(), "PostgreSQL", "kel", serverPassword);
    TKelDConnect *connect = KelConnectOf(connection);
    ASSERT_NE(KelConnectionModel(connection), nullptr) << kelError->Message.toStdString();
    // Run before the index list is asked for, so the merge finds the table. Three statements go in
    // one call, each on a new line after a semicolon. Only the quoted name keeps its capitals;
    // PostgreSQL folds unquoted names to lower case.
    connect->Execute(
        "CREATE TABLE orders (id INT PRIMARY KEY, cust INT, code VARCHAR(10) UNIQUE, total INT);\r\n"
        "CREATE INDEX ix_total ON orders (total);\r\nCREATE INDEX \"Ix_Mixed\" ON orders (cust)");
    TKelListObject *indexes = indexesOf(connection, "orders");
    ASSERT_NE(indexes, nullptr);
    // Names as the server has them: the mixed-case index drops under its listed name.
    EXPECT_EQ(describe(indexes),
              (QStringList{"Ix_Mixed|cust|0", "ix_total|total|0", "orders_code_key|code|2"}));
    ErrTry();
    // PostgreSQL will not drop an index that a constraint depends on, and its message has to reach
    // the user.
    indexOf(indexes->Find("name", "orders_code_key"))->DropIndex();
    EXPECT_EQ(kelError->Code, "cannot_drop_index");
    EXPECT_TRUE(kelError->Message.contains("constraint")) << kelError->Message.toStdString();
    ErrTry();
    // A drop sent without quotes would look for ix_mixed and fail, so success shows that the name
    // was quoted as listed.
    indexOf(indexes->GetIBN("name", "Ix_Mixed"))->DropIndex();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    // Read into new properties straight from the model, so the list's own items cannot hide a drop
    // that did not happen.
    TMavTableProperties properties(KelConnectionModel(connection));
    KelConnectionModel(connection)->GetTableProperties("orders", &properties);
    QStringList left;
    for (int i = 0; i < properties.Indexes->Count(); ++i)
        left << properties.Indexes->GetIndex(i)->IndexName;
    EXPECT_FALSE(left.contains("Ix_Mixed")) << left.join(',').toStdString();
    // The other plain index is still there, so the drop hit only the one it named.
    EXPECT_TRUE(left.contains("ix_total")) << left.join(',').toStdString();
    TKelItemObject *ix = addIndex(indexes, "by_code_total", "code, total");
    ErrTry();
    indexOf(ix)->CreateIndex();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    // Dropped within the same ErrTry as the creation, whose success was asserted just before, so
    // an error seen below can only come from the drop.
    indexOf(ix)->DropIndex();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
}
