// Master tables: a table's definitions and their field pairs live in "tblmst" and "mstfld" of the
// layout database, load per connection and table, sum up as one line, find the master's fields
// by name, merge a pasted definition of a master already named, and never land under an owner
// that has no identifier yet. Real SQLite connections and layout file.
#include "keldmaster.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "kelsqlite.h"
#include "keludbcon.h"
#include "proftest.h"
#include "tablefixture.h"

namespace
{

// Every test starts with one SQLite connection in the "connections" project that owns two tables,
// orders and customer. Master definitions (type 147) go into a table's master list, and their
// field pairs (type 149) into the child list of the definition. Tests build these in memory, save
// the whole project, and either query the layout file or call reload() to read everything back.
class MasterTables : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        db = app + "shop.sqlite";
        // The database spells the table "customer" while the layout item below is named
        // "Customer", and "region" exists only in the layout. The tests work on the layout's
        // definitions, not on the real columns.
        sqliteExec(db,
                   {"CREATE TABLE customer (id INTEGER, code TEXT)", "CREATE TABLE orders (custid INTEGER)"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        orders = addTestTable(connection, "orders", {{"custid", "integer", 0, 0}, {"region", "text", 10, 0}});
        customer = addTestTable(connection, "Customer", {{"id", "integer", 0, 2}, {"code", "text", 10, 0}});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // tables without checking them again.
        ASSERT_TRUE(orders && customer);
        connections->Save();
    }
    QString layout() const { return app + "Layout/KelbaseLayout.sqlite"; }
    static TKelListObject *mastersOf(TKelItemObject *aTable)
    {
        // The cast gives null when the object is absent or is not a list. Callers use the result
        // directly, so aTable must already carry its masters folder.
        return dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelProfType::MasterList, owDown));
    }
    // aMaster is plain text, not a link: it may differ in case from the table it names or name no
    // table. Nothing is saved explicitly here, so a test that reads the layout has to save first.
    static TKelItemObject *addMaster(TKelItemObject *aTable, const QString &aMaster,
                                     const QList<std::pair<QString, QString>> &aPairs)
    {
        TKelItemObject *definition = add(mastersOf(aTable), 147, {{"msttbl", aMaster}});
        for (const auto &[sel, mst] : aPairs)
            add(definition->GetChild(), 149, {{"fldsel", sel}, {"fldmst", mst}});
        return definition;
    }
    static TKelDMasterItem *masterOf(TKelItemObject *aDefinition)
    {
        return dynamic_cast<TKelDMasterItem *>(aDefinition->GetCBN("MasterItem"));
    }
    void reload()
    {
        // Everything is stopped and started again so that the objects come from the files.
        // Pointers taken before this call must not be used afterwards; only the fixture's own
        // members are fetched anew, and they are null if a table did not come back.
        stop();
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        // The fixture's connection is taken by position, so a test that adds another must add it
        // after this one, where it becomes item 1.
        connection = connections->GetItem(0);
        auto *tables = listOf(connection, 106);
        orders = tables->Find("name", "orders");
        customer = tables->Find("name", "Customer");
    }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    TKelItemObject *orders = nullptr;
    TKelItemObject *customer = nullptr;
    QString db;
};

TEST_F(MasterTables, aTable_hasTheMastersFolder_andTheLayoutHoldsBothTables)
{
    auto *folder =
        dynamic_cast<TKelItemObject *>(orders->GetObjectByType(KelProfType::TableDirMasterItem, owDown));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetFBN("name")->GetValue(), "Masters");
    EXPECT_EQ(folder->GetFBN("descpt")->GetValue(), "Define Master Tables");
    TKelListObject *list = mastersOf(orders);
    ASSERT_NE(list, nullptr);
    // The list and its behaviour object are there before the first definition is, so an empty
    // master list is a count of 0 and not a missing list.
    EXPECT_NE(list->GetCBN("MasterList"), nullptr);
    EXPECT_EQ(list->Count(), 0);
    const QStringList tables = sqliteRows(layout(), "SELECT name FROM sqlite_master WHERE name IN "
                                                    "('tblmst', 'mstfld') ORDER BY name");
    EXPECT_EQ(tables, (QStringList{"mstfld", "tblmst"}));
    // Sorting by cid gives the columns in table order, so a column moved or added fails this check
    // as well as a renamed one.
    EXPECT_EQ(sqliteRows(layout(), "SELECT name FROM pragma_table_info('mstfld') ORDER BY cid"),
              (QStringList{"ident", "conlst", "tbllst", "tblmst", "fldsel", "fldmst"}));
}

TEST_F(MasterTables, definitionsAndPairs_areStoredWithTheirOwners_andComeBack)
{
    TKelItemObject *definition = addMaster(orders, "Customer", {{"custid", "id"}, {"region", "code"}});
    // Pairs are joined in the order they were added, as "selected->master" with a comma and a
    // blank between them. A definition without pairs gives an empty text.
    EXPECT_EQ(masterOf(definition)->LinkedFields(), "custid->id, region->code");
    EXPECT_EQ(masterOf(addMaster(customer, "orders", {}))->LinkedFields(), "");
    EXPECT_EQ(definition->GetCaption(), "Customer");
    connections->Save();
    // The last two columns are comparisons, so 1 means the pair carries the identifier of its
    // definition and of its table. The definition under customer has no pairs and drops out of the
    // inner join, which leaves the two rows of orders.
    EXPECT_EQ(sqliteRows(layout(), "SELECT m.msttbl, f.fldsel, f.fldmst, f.tblmst = m.ident, "
                                   "f.tbllst = m.tbllst FROM tblmst m JOIN mstfld f ON f.tbllst = m.tbllst "
                                   "ORDER BY f.ident"),
              (QStringList{"Customer|custid|id|1|1", "Customer|region|code|1|1"}));

    reload();
    ASSERT_TRUE(orders && customer);
    ASSERT_EQ(mastersOf(orders)->Count(), 1);
    TKelItemObject *back = mastersOf(orders)->GetItem(0);
    EXPECT_EQ(masterOf(back)->LinkedFields(), "custid->id, region->code");
    // A definition without pairs has to come back too; its row must not depend on there being any
    // in "mstfld".
    ASSERT_EQ(mastersOf(customer)->Count(), 1);
    EXPECT_EQ(masterOf(mastersOf(customer)->GetItem(0))->LinkedFields(), "");
}

TEST_F(MasterTables, theMastersFields_areFoundByName_withoutCase_andNoneForAnUnknownTable)
{
    TKelItemObject *known = addMaster(orders, "CUSTOMER", {});
    TKelListObject *fields = masterOf(known)->GetMstField();
    ASSERT_NE(fields, nullptr);
    // The lists are compared by address: the caller gets the field list of the customer table
    // itself, not a copy of it.
    EXPECT_EQ(fields, listOf(customer, 111));
    EXPECT_EQ(masterOf(known)->GetSelField(), listOf(orders, 111));
    TKelItemObject *unknown = addMaster(orders, "nowhere", {});
    // The master's fields need a table of that name, the selected fields only the table that owns
    // the definition. An unknown master therefore loses the first list and keeps the second.
    EXPECT_EQ(masterOf(unknown)->GetMstField(), nullptr);
    EXPECT_EQ(masterOf(unknown)->GetSelField(), listOf(orders, 111));
}

TEST_F(MasterTables, oneTableNameOnTwoConnections_eachSeesOnlyItsOwnDefinitions)
{
    TKelItemObject *other = addTestConnection(connections, "NATIVE-SQLITE", app + "other.sqlite", "SQLite");
    // Both connections own a table named "orders", so matching definitions by table name alone
    // would show both masters under each of them.
    TKelItemObject *otherOrders = addTestTable(other, "orders", {});
    addMaster(orders, "Customer", {{"custid", "id"}});
    addMaster(otherOrders, "suppliers", {});
    connections->Save();
    reload();
    // otherOrders dates from before the reload, so the second table is looked up again through its
    // connection.
    auto *second = listOf(connections->GetItem(1), 106)->Find("name", "orders");
    ASSERT_NE(second, nullptr);
    QStringList first, others;
    for (int i = 0; i < mastersOf(orders)->Count(); ++i)
        first << mastersOf(orders)->GetItem(i)->GetCaption();
    for (int i = 0; i < mastersOf(second)->Count(); ++i)
        others << mastersOf(second)->GetItem(i)->GetCaption();
    EXPECT_EQ(first, QStringList{"Customer"});
    EXPECT_EQ(others, QStringList{"suppliers"});
}

TEST_F(MasterTables, pastingADefinitionOfAMasterAlreadyNamed_replacesItsContent)
{
    TKelItemObject *existing = addMaster(orders, "Customer", {});
    // The pasted object stands on the stack with no owner. Its values have to be copied into the
    // existing item, because it goes away with the test.
    TKelItemObject pasted(nullptr);
    pasted.Fields->AddField("msttbl", kft_string, "customer");
    pasted.Fields->AddField("descpt", kft_memo, "who ordered");
    // "customer" matches "Customer" without regard to case, so the message returns false, no
    // second item appears, and the existing definition becomes the paste object.
    EXPECT_FALSE(mastersOf(orders)->SendMessage(&pasted, "Paste", atBefore));
    EXPECT_EQ(mastersOf(orders)->Count(), 1);
    EXPECT_EQ(existing->GetFBN("descpt")->GetValue(), "who ordered");
    EXPECT_EQ(Properties->PasteObject, existing);

    TKelItemObject pair(nullptr);
    pair.Fields->AddField("fldsel", kft_string, "custid");
    pair.Fields->AddField("fldmst", kft_string, "ID");
    // Pairs are matched by the master's field: "ID" meets "id", and the kept pair changes its
    // selected field from "x" to "custid".
    TKelItemObject *kept = add(existing->GetChild(), 149, {{"fldsel", "x"}, {"fldmst", "id"}});
    EXPECT_FALSE(existing->GetChild()->SendMessage(&pair, "Paste", atBefore));
    EXPECT_EQ(kept->GetFBN("fldsel")->GetValue(), "custid");
}

// A table merged from the database has no row yet; a pair applied while its definition is new
// (the definition dialog still open) has none either. Each stores its owner first.
TEST_F(MasterTables, aDefinitionUnderATableNotStoredYet_storesTheTableFirst_andSurvivesReload)
{
    sqliteExec(db, {"CREATE TABLE found (a INTEGER)"});
    TKelListObject *tables = listOf(connection, 106);
    TKelItemObject *found = tables->Find("name", "found");
    // The table may already be listed; otherwise it is made the way a found table is, with its
    // name set between the two calls.
    if (!found) {
        found = KelAddFoundItem(tables, KelLiteType::Table);
        found->GetFBN("name")->SetString("found");
        KelFoundItemDone(found);
    }
    // The test means something only while the table has no identifier; 0 stands for not stored.
    ASSERT_EQ(found->ID, 0);
    TKelItemObject *definition = addMaster(found, "Customer", {});
    TKelItemObject *pair = add(definition->GetChild(), 149, {{"fldsel", "a"}, {"fldmst", "id"}});
    // The pair alone first, as applying it in the dialog saves it.
    pair->SetChanged(true);
    // Saving the innermost item has to work upwards: the pair needs the definition's identifier
    // and the definition needs the table's, so all three have one afterwards.
    pair->Save();
    EXPECT_NE(found->ID, 0);
    EXPECT_NE(definition->ID, 0);
    EXPECT_NE(pair->ID, 0);
    connections->Save();
    // A 0 in an owner column would be a row written before its owner was stored, which no table
    // would find again on loading.
    EXPECT_EQ(sqliteRows(layout(), "SELECT count(*) FROM tblmst WHERE tbllst = 0 OR conlst = 0"),
              QStringList{"0"});
    EXPECT_EQ(sqliteRows(layout(), "SELECT count(*) FROM mstfld WHERE tbllst = 0 OR tblmst = '0'"),
              QStringList{"0"});
    reload();
    found = listOf(connection, 106)->Find("name", "found");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(mastersOf(found)->Count(), 1);
    EXPECT_EQ(masterOf(mastersOf(found)->GetItem(0))->LinkedFields(), "a->id");
    // The table is stored by the pair's save and met again by the project's save; the second must
    // not insert another row.
    EXPECT_EQ(sqliteRows(layout(), "SELECT count(*) FROM tbllst WHERE name = 'found'"), QStringList{"1"});
}

} // namespace
