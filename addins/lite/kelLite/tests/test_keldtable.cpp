// Tables of a connection: stored rows merged with the database's tables, owner-prefixed names,
// no row written for a table the user never touched, the table's description, drop answers.
#include "litefixture.h"

#include "keldtable.h"
#include "kellitetypes.h"
#include "ownermodel.h"
#include "tablefixture.h"
#include "udbxml.h"

namespace
{

// A behaviour object of tables that does (or fails) the drop work, as the table creation does.
bool dropFails = false;
// Stands in for the part that does the drop. With dropFails set it raises "cannot_drop_table" at
// atBefore, ahead of the drop itself; otherwise messages just go on to the base class.
class DropWork : public TKelCommon
{
public:
    DropWork(TKelObject *aData, const QString &aName) : TKelCommon(aData, aName)
    {
        TypeObject = KelLiteType::Table;
    }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        if (aMessage == "DropTable" && aTime == atBefore && dropFails)
            KelError().ErrRaise(KelLiteType::Table, Name, "cannot_drop_table", "refused", kelRaiseError);
        return TKelCommon::SendMessage(aSender, aMessage, aTime);
    }
};
// Makes one DropWork for each object it is asked for and hands over its ownership. It has the same
// type as DropWork, the table type, and is registered before start() by the test that needs it.
class DropWorkMethod : public TKelMethod
{
public:
    DropWorkMethod()
    {
        SetName("DropWork");
        TypeObject = KelLiteType::Table;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<DropWork>(aObject, Name);
    }
};

} // namespace

// Works on a real layout file and real databases. The tests go from a connection to its tables
// with tablesOf(), and from a table item to its behaviour object with tableOf().
class Tables : public LiteTest
{
protected:
    // Goes down two levels: from the connection to its folders, then to the list below the tables
    // folder. A missing level is recorded as a failure and gives null, which the callers do not
    // check again.
    TKelListObject *tablesOf(TKelItemObject *aConnection)
    {
        TKelListObject *folders = aConnection->GetChild();
        EXPECT_NE(folders, nullptr);
        TKelItemObject *tablesFolder =
            folders ? folders->FindType(KelLiteType::ConnectDirTableItem) : nullptr;
        EXPECT_NE(tablesFolder, nullptr);
        return tablesFolder ? tablesFolder->GetChild() : nullptr;
    }
    static QStringList names(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; i < aList->Count(); ++i)
            result << aList->GetItem(i)->GetFBN("name")->GetValue();
        return result;
    }
    static TKelDTable *tableOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelDTable *>(aTable->GetCBN("Table"));
    }
};

TEST_F(Tables, ConnectionFolders_areTablesAndSql_madeAfreshAndNeverStored)
{
    start();
    TKelItemObject *connection =
        addConnection("Local", "NATIVE-SQLITE", database("d.sqlite", {"CREATE TABLE t (id INTEGER)"}));
    TKelListObject *folders = connection->GetChild();
    ASSERT_EQ(folders->Count(), 2);
    EXPECT_EQ(folders->GetItem(0)->TypeObject, KelLiteType::ConnectDirTableItem);
    EXPECT_EQ(folders->GetItem(1)->TypeObject, KelLiteType::ConnectDirSQLItem);
    // Loading a second time must give the same two folders and not append another pair.
    folders->Load();
    EXPECT_EQ(folders->Count(), 2);
    root->Save();
    // Looks in the schema of the layout file: "0" says that saving did not even create a table
    // "kelitems" for the folders.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'kelitems'"),
              QStringList{"0"});

    // A table's folders: fields, indexes and the two of the Professional add-in.
    TKelListObject *tables = tablesOf(connection);
    ASSERT_EQ(tables->Count(), 1);
    TKelListObject *tableFolders = tables->GetItem(0)->GetChild();
    ASSERT_EQ(tableFolders->Count(), 4);
    QList<int> types;
    for (int i = 0; i < 4; ++i)
        types << tableFolders->GetItem(i)->TypeObject;
    // The lists are compared in order, so this fixes the position of each folder as well as its
    // type. The lines below rely on it when they take folders 0 and 2.
    EXPECT_EQ(types, (QList<int>{109, 119, 145, 158}));
    EXPECT_EQ(tableFolders->GetItem(0)->GetFBN("name")->GetValue(), "Fields");
    EXPECT_EQ(tableFolders->GetItem(2)->Fields->Count(), 0);

    // The pasted item is called "FIELDS" and the folder "Fields". The paste has to match them
    // without regard to case, answer false, and put the description into the existing folder.
    TKelItemObject pasted(nullptr);
    pasted.Fields->AddField("name", kft_string, "FIELDS");
    pasted.Fields->AddField("descpt", kft_string, "pasted");
    EXPECT_FALSE(tableFolders->SendMessage(&pasted, "Paste", atBefore));
    EXPECT_EQ(tableFolders->GetItem(0)->GetFBN("descpt")->GetValue(), "pasted");
}

TEST_F(Tables, DatabaseTables_joinTheStoredOnes_andOnlyTouchedOnesAreWritten)
{
    start();
    const QString db = database(
        "d.sqlite", {"CREATE TABLE ORDERS (id INTEGER PRIMARY KEY)", "CREATE TABLE items (id INTEGER)"});
    TKelItemObject *connection = addConnection("Local", "NATIVE-SQLITE", db, "scott");
    root->Save();
    TKelListObject *tables = tablesOf(connection);
    ASSERT_EQ(names(tables), (QStringList{"ORDERS", "items"}));
    TKelItemObject *orders = tables->GetItem(0);
    // An item that comes from the database alone is Inserted, as it has no stored row yet, but not
    // changed. That pair is what keeps Save() from writing a row for it.
    EXPECT_TRUE(orders->Inserted);
    EXPECT_FALSE(orders->GetChanged());
    EXPECT_FALSE(connection->GetChanged());
    // The database gives no owner for this table, so the "scott" of the connection is taken. The
    // prefix stays "0", and "tablename" is therefore the bare name.
    EXPECT_EQ(orders->GetFBN("owner")->GetValue(), "scott");
    EXPECT_EQ(orders->GetFBN("prefix")->GetValue(), "0");
    EXPECT_EQ(tableOf(orders)->GetVariable("tablename")->GetValue(), "ORDERS");

    // Opening the list wrote nothing; a save writes only the table the user changed.
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tbllst"), QStringList{"0"});
    orders->BeginEdit();
    // The new name differs from the database's "ORDERS" in case only, so the stored row can still
    // be matched with that table after the restart.
    orders->GetFBN("name")->SetString("Orders");
    orders->GetFBN("descpt")->SetString("kept by the user");
    orders->ApplyEdit();
    root->Save();
    // One row only: "items" was listed but not edited, so it is absent. conlst ties the row to its
    // connection.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT conlst, name, descpt, tblbck, events FROM tbllst"),
              QStringList{QString("%1|Orders|kept by the user|1|255").arg(connection->ID)});

    // After a restart the stored "Orders" and the database's "ORDERS" are one item.
    restart();
    // The list is fetched anew from the root, as the items from before the restart must not be
    // used again.
    tables = tablesOf(root->GetItem(0));
    EXPECT_EQ(names(tables), (QStringList{"Orders", "items"}));
    // The item now has a stored row, so it no longer counts as inserted.
    EXPECT_FALSE(tables->GetItem(0)->Inserted);
    EXPECT_EQ(tables->GetItem(0)->GetFBN("descpt")->GetValue(), "kept by the user");

    // A table dropped behind the tool's back stays as stored; the database reports it no more.
    sqliteExec(db, {"DROP TABLE ORDERS"});
    TKelDTable *table = tableOf(tables->GetItem(0));
    // The names are asked for in another case than the tables have. "orders" is missing because it
    // was dropped and not because of its spelling, as "ITEMS" is found.
    EXPECT_FALSE(table->GetTL()->TableExists("orders"));
    EXPECT_EQ(table->GetProperty(), nullptr);
    EXPECT_TRUE(table->GetTL()->TableExists("ITEMS"));
    ASSERT_NE(tableOf(tables->GetItem(1))->GetProperty(), nullptr);
    EXPECT_EQ(tableOf(tables->GetItem(1))->GetProperty()->Fields->Count(), 1);
}

TEST_F(Tables, OwnerPrefixedNames_giveNameOwnerAndPrefix_andReloadAddsNoSecondItem)
{
    // The model has to be registered before the connection that names "TEST-OWNER" is made.
    OwnerSQLiteModel::Register();
    start();
    const QString db = database("d.sqlite", {"CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)"});
    TKelItemObject *connection = addConnection("Owned", "TEST-OWNER", db, "scott");
    TKelListObject *tables = tablesOf(connection);
    ASSERT_EQ(names(tables), QStringList{"customers"});
    TKelItemObject *customers = tables->GetItem(0);
    // The owner that comes with the table's name wins over the connection's "scott". With the
    // prefix "1" it goes in front of "tablename", while the item's name and "bname" stay without
    // it.
    EXPECT_EQ(customers->GetFBN("owner")->GetValue(), "sales");
    EXPECT_EQ(customers->GetFBN("prefix")->GetValue(), "1");
    EXPECT_EQ(customers->GetFBN("bname")->GetValue(), "customers");
    EXPECT_EQ(tableOf(customers)->GetVariable("tablename")->GetValue(), "sales.customers");
    ASSERT_NE(tableOf(customers)->GetProperty(), nullptr);
    EXPECT_EQ(tableOf(customers)->GetProperty()->Fields->Count(), 2);
    // A second load has to match "sales.customers" with the item "customers"; comparing the full
    // name with the bare one would add a second item.
    tables->Load();
    EXPECT_EQ(names(tables), QStringList{"customers"});
}

TEST_F(Tables, NewTable_takesTheNextFreeName_andABlankNameIsRefused)
{
    start();
    TKelItemObject *connection =
        addConnection("Local", "NATIVE-SQLITE", database("d.sqlite", {"CREATE TABLE Table1 (id INTEGER)"}));
    TKelListObject *tables = tablesOf(connection);
    TKelItemObject *table = tables->GetChild();
    // The type is set before New(), which then fills in the name. "Table1" is taken by a table
    // that exists only in the database, so the next free name is "Table2".
    table->TypeObject = KelLiteType::Table;
    table->BeginEdit();
    table->New();
    EXPECT_EQ(table->GetFBN("name")->GetValue(), "Table2");
    table->GetFBN("name")->SetString("");
    EXPECT_FALSE(table->ApplyEdit());
    EXPECT_EQ(codes.last(), "table_name_filled");
}

TEST_F(Tables, ServerDown_leavesTheStoredRows_andSaysWhy)
{
    start();
    // Port 1 is used so that no server answers. Nothing was stored for this connection either, so
    // an empty list is the right result.
    TKelItemObject *connection =
        addConnection("Down", "ADO", "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=1;UID=u;PWD=x");
    TKelListObject *tables = tablesOf(connection);
    EXPECT_EQ(tables->Count(), 0);
    EXPECT_TRUE(codes.contains("connection_failed"));
}

TEST_F(Tables, DropTable_answersWhatTheWorkAnswered)
{
    // Registered before start(), so that the tables made later get their DropWork.
    RegisterMethodClass<DropWorkMethod>(0, "kelTestDrop.so");
    start();
    // An XML directory with one table: its model drops it itself.
    const QString dir = m_dir.path() + "/xml";
    // The table is made through a model of its own, before the connection is added, so that the
    // connection finds it when its list is read.
    auto model = OpenDbModel("NATIVE-XML", dir, {}, {});
    TMavXMLProperties made(model.get());
    made.SetTableName("t");
    made.Fields->AddField("id", kft_integer, 0, 0);
    made.CreateTable();
    TKelItemObject *connection = addConnection("Local", "NATIVE-XML", dir);
    TKelDTable *table = tableOf(tablesOf(connection)->GetItem(0));
    dropFails = false;
    EXPECT_TRUE(table->DropTable());
    // The first drop has already removed the table, so this second call is only about the answer:
    // the refusal raised by DropWork has to come back as false.
    dropFails = true;
    EXPECT_FALSE(table->DropTable());
    // The flag outlives the test; left set, it would make drops fail in later tests of the same
    // program.
    dropFails = false;
}

// Two tables whose names differ in case only (files "Ab" and "aB" of one directory): each keeps
// its own stored row, description and field description across restarts and later edits.
TEST_F(Tables, CaseTwins_keepTheirOwnDescriptionsAndFields_acrossRestarts)
{
    start();
    const QString dir = m_dir.path() + "/twins";
    ASSERT_NO_FATAL_FAILURE(makeXmlTables(dir, {"Ab", "aB"}));
    TKelItemObject *connection = addConnection("Local", "NATIVE-XML", dir);
    root->Save();

    // The lookup has to tell case apart, or both names would give the same twin.
    const auto twin = [this](TKelItemObject *aConnection, const QString &aName) {
        TKelItemObject *table = tablesOf(aConnection)->GetIBN("name", aName);
        EXPECT_NE(table, nullptr) << aName.toStdString();
        return table;
    };
    // Gives null unless there is exactly one field, so a twin that also took over the other's
    // field is noticed.
    const auto fieldOf = [](TKelItemObject *aTable) -> TKelItemObject * {
        auto *fields =
            dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::FieldList, owDown));
        return fields && fields->Count() == 1 ? fields->GetItem(0) : nullptr;
    };
    const auto describe = [](TKelItemObject *aItem, const QString &aText) {
        aItem->BeginEdit();
        aItem->GetFBN("descpt")->SetString(aText);
        EXPECT_TRUE(aItem->ApplyEdit());
    };
    ASSERT_EQ(tablesOf(connection)->Count(), 2);
    for (const char *name : {"Ab", "aB"}) {
        TKelItemObject *table = twin(connection, name);
        ASSERT_NE(table, nullptr);
        describe(table, QString("table ") + name);
        TKelItemObject *field = fieldOf(table);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->GetFBN("name")->GetValue(), QString("col_") + name);
        describe(field, QString("field of ") + name);
    }
    root->Save();
    // The join follows each field row to its table row by identifier. A field stored below the
    // wrong twin would show up as a mixed line such as "Ab|...|col_aB|...".
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT t.name, t.descpt, f.name, f.descpt FROM tbllst t "
                                       "JOIN tblfld f ON f.tbllst = t.ident ORDER BY t.ident"),
              (QStringList{"Ab|table Ab|col_Ab|field of Ab", "aB|table aB|col_aB|field of aB"}));

    // After a restart each twin is one item with its own texts; changing one leaves the other.
    const auto check = [&](const QString &aSecond) {
        restart();
        TKelItemObject *reopened = root->GetItem(0);
        ASSERT_EQ(tablesOf(reopened)->Count(), 2);
        const struct {
            QString name, table, field;
        } expected[] = {{"Ab", "table Ab", "field of Ab"}, {"aB", aSecond, "field of aB"}};
        for (const auto &e : expected) {
            TKelItemObject *table = twin(reopened, e.name);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->GetFBN("descpt")->GetValue(), e.table) << e.name.toStdString();
            ASSERT_NE(fieldOf(table), nullptr) << e.name.toStdString();
            EXPECT_EQ(fieldOf(table)->GetFBN("descpt")->GetValue(), e.field) << e.name.toStdString();
        }
    };
    check("table aB");
    // The restart inside check() replaced the items, so the twin is looked up again from the root.
    describe(twin(root->GetItem(0), "aB"), "changed aB");
    root->Save();
    check("changed aB");
    // Still two rows: the edit changed the row of "aB" in place and added none.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tbllst"), QStringList{"2"});
    // the name column compares without case: the rows above are told apart by identifier alone
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tbllst WHERE name = 'AB'"), QStringList{"2"});
}
