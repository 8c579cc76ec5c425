// Lists kept in tables of their own: the table made from the child type's attributes, rows
// saved and read back, refused rows, table names, lost connections and cycles of parents.
#include "kelutbllist.h"

#include "kelservicedoubles.h"
#include "kelucustcommon.h"
#include "layoutdb.h"
#include "rtlexceptions.h"

#include <gtest/gtest.h>

namespace
{

// The types the two classes are registered under; 801 also appears as typobj in the stored rows
// and in the SQL below.
constexpr quint16 rootType = 800;
constexpr quint16 folderType = 801;

// With no name set, the table is called after the caption, "My Folders". Setting tableName makes
// the list answer GetTableName with that name instead.
class FolderList : public TKelCCOpenList
{
public:
    FolderList(TKelObject *aData, const QString &aName) : TKelCCOpenList(aData, aName)
    {
        ChildType = folderType;
    }
    QString GetCaption() override { return "My Folders"; }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        if (aMessage == "GetTableName" && !tableName.isEmpty())
            static_cast<TKelCustomListObject *>(Data)->TableName = tableName;
        return TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    }
    // Static, so it reaches lists created inside the library code, but it also survives from test
    // to test; the fixture's constructor clears it.
    static inline QString tableName;
};

// A folder holds folders: its child list uses the same table.
class Folder : public FolderList
{
public:
    using FolderList::FolderList;
    // These fields become the table's own columns, placed after ident, parent, typobj and itmord.
    void New() override
    {
        auto *item = static_cast<TKelItemObject *>(Data);
        item->Fields->AddField("name", kft_string);
        item->Fields->AddField("size", kft_integer);
    }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        // Returning false from LoadRow refuses the row. Row() is tested first because the sender
        // may carry none.
        if (aMessage == "LoadRow" && aSender.Row() &&
            aSender.Row()->FieldByName("name")->GetString() == "skip")
            return false;
        return FolderList::SendMessage(aSender, aMessage, aTime);
    }
};

// Registers both classes with the service doubles and gives each test a fresh root list on the
// layout database.
class OwnTable : public ::testing::Test
{
protected:
    OwnTable()
    {
        FolderList::tableName.clear();
        services.libraries.Add<FolderList>("folders", rootType);
        services.libraries.Add<Folder>("folder", folderType);
        services.properties.ints["save_property"] = 1;
        root = makeRoot();
    }
    // Each call gives an independent list with the same ID, so a second one sees only what the
    // first has written to the table. The ID -5 is what top-level rows carry as their parent.
    std::unique_ptr<TKelTblListObject> makeRoot()
    {
        auto list = std::make_unique<TKelTblListObject>(nullptr);
        list->TypeObject = rootType;
        list->ID = -5;
        list->Db = layout.db.get();
        return list;
    }
    // Adds an item and fills it within one edit. The row reaches the table when the caller saves
    // the item or its list.
    TKelItemObject *add(TKelListObject *list, const QString &name, int size)
    {
        TKelItemObject *item = list->AddItemType(folderType);
        item->BeginEdit();
        item->GetFBN("name")->SetString(name);
        item->GetFBN("size")->SetInteger(size);
        item->ApplyEdit();
        return item;
    }
    ServiceDoubles services;
    LayoutDb layout;
    std::unique_ptr<TKelTblListObject> root;
};

} // namespace

TEST_F(OwnTable, Load_createsTheTableFromTheAttributes_andFindsNothing)
{
    root->Load();
    EXPECT_EQ(root->Count(), 0);
    EXPECT_TRUE(root->TableChecked);
    EXPECT_EQ(layout.query("SELECT name FROM pragma_table_info('My Folders') ORDER BY cid"),
              (QStringList{"ident", "parent", "typobj", "itmord", "name", "size"}));
}

TEST_F(OwnTable, SavedItems_comeBackInOrder_andAnOrderChangeWritesOnlyTheOrder)
{
    root->Load();
    TKelItemObject *a = add(root.get(), "a", 1);
    add(root.get(), "b", 2);
    add(root.get(), "c", 3);
    root->Save();
    EXPECT_TRUE(services.error.errors.empty());
    // Each row comes back as one string joined with bars: "-5|801|1|a|1" is the root's ID, the
    // folder type, the first position, the name and the size.
    EXPECT_EQ(layout.query("SELECT parent, typobj, itmord, name, size FROM \"My Folders\" ORDER BY ident"),
              (QStringList{"-5|801|1|a|1", "-5|801|2|b|2", "-5|801|3|c|3"}));

    std::unique_ptr<TKelTblListObject> loaded = makeRoot();
    loaded->Load();
    ASSERT_EQ(loaded->Count(), 3);
    EXPECT_EQ(loaded->GetItem(0)->GetCaption(), "a");
    EXPECT_EQ(loaded->GetItem(0)->ID, a->ID);
    EXPECT_FALSE(loaded->GetItem(0)->Inserted);
    EXPECT_FALSE(loaded->GetItem(0)->Changed);

    // A loaded item whose only change is its order writes the order alone.
    layout.db->ExecSQL(QStringLiteral("UPDATE \"My Folders\" SET size = 99 WHERE ident = %1;").arg(a->ID));
    // The loaded item still holds size 1 while the table now says 99. Writing the whole row would
    // put the 1 back, so "7|99" proves that only the order was written.
    TKelItemObject *first = loaded->GetItem(0);
    first->Order->SetInteger(7);
    first->Save();
    EXPECT_EQ(
        layout.query(QStringLiteral("SELECT itmord, size FROM \"My Folders\" WHERE ident = %1").arg(a->ID)),
        QStringList{"7|99"});
    std::unique_ptr<TKelTblListObject> again = makeRoot();
    again->Load();
    ASSERT_EQ(again->Count(), 3);
    // Order 7 now sorts a behind b and c, which kept 2 and 3, so it moves from index 0 to index 2.
    EXPECT_EQ(again->GetItem(2)->GetCaption(), "a");
    EXPECT_EQ(again->GetItem(2)->GetFBN("size")->GetInteger(), 99);
}

TEST_F(OwnTable, RefusedRow_leavesNoTrace)
{
    root->Load();
    add(root.get(), "keep", 1);
    // Saving accepts this row; Folder refuses it only when it is read back, and the refused item
    // must not stay in the list as an empty entry.
    add(root.get(), "skip", 2);
    root->Save();
    std::unique_ptr<TKelTblListObject> loaded = makeRoot();
    loaded->Load();
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->GetItem(0)->GetCaption(), "keep");
}

TEST_F(OwnTable, TableName_isQuoted_andRefusedWhenNoTableCanHaveIt)
{
    // A comma, spaces and an ampersand are allowed, but they work in SQL only because the name is
    // quoted.
    FolderList::tableName = "Folders, old & new";
    root->Load();
    add(root.get(), "a", 1);
    root->Save();
    EXPECT_EQ(layout.count("\"Folders, old & new\""), 1);

    // The double quote would end the quoted name early, so the name must be refused, with EAbort,
    // before it becomes part of a statement.
    FolderList::tableName = "x\"; DROP TABLE kelitems; --";
    std::unique_ptr<TKelTblListObject> hostile = makeRoot();
    EXPECT_THROW(hostile->Load(), EAbort);
    EXPECT_EQ(layout.count("\"Folders, old & new\""), 1);
    for (const char *bad : {"", "a/b", "a\\b", "..", "[x]", "a;b", "tab\tname"})
        EXPECT_FALSE(KelValidTableName(bad)) << bad;
    EXPECT_TRUE(KelValidTableName("Connections"));
}

TEST_F(OwnTable, LostConnection_isAnError_notAMissingTable)
{
    layout.db->Close();
    EXPECT_THROW(root->Load(), EAbort);
    // TableChecked stays false, so a failed check is not remembered as a table that is there.
    EXPECT_FALSE(root->TableChecked);
    layout.db->Open();
    EXPECT_EQ(layout.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'My Folders'"), QStringList{"0"});
}

TEST_F(OwnTable, DeletingAnItem_removesTheRowsOfItsChildren)
{
    root->Load();
    TKelItemObject *parent = add(root.get(), "parent", 1);
    add(root.get(), "other", 2);
    root->Save();
    // The child list is itself a Folder list, so its rows go into the same table, with the parent
    // item's ident as their parent.
    TKelListObject *children = parent->GetChild();
    ASSERT_NE(children, nullptr);
    add(children, "child", 3);
    // Saving the root also reaches the child lists, which gives the third row.
    root->Save();
    EXPECT_EQ(layout.count("\"My Folders\""), 3);
    // The item leaves the list here; the following Save removes its row and, with it, the row of
    // its child.
    root->DelItem(0);
    root->Save();
    EXPECT_EQ(layout.query("SELECT name FROM \"My Folders\""), QStringList{"other"});
}

TEST_F(OwnTable, CycleOfParents_isCutWithALogLine)
{
    root->Load();
    // The root takes ID 2 and so loads row 1, whose child is row 2, whose child would be row 1
    // again. The first Load was needed to create the table for the inserts.
    root->ID = 2;
    layout.db->ExecSQL(
        "INSERT INTO \"My Folders\" (ident, parent, typobj, itmord, name) VALUES (1, 2, 801, 1, 'one');");
    layout.db->ExecSQL(
        "INSERT INTO \"My Folders\" (ident, parent, typobj, itmord, name) VALUES (2, 1, 801, 1, 'two');");
    root->Load();
    ASSERT_EQ(root->Count(), 1);
    // No item has type 999, so the search has to go down through every level; without the cut it
    // would never end.
    EXPECT_EQ(root->GetObjectByType(999, owDown), nullptr);
    EXPECT_EQ(services.properties.log.filter("ancestor").size(), 1);
}

TEST_F(OwnTable, WithoutLayoutData_listsLoadNothing_tableItemsStillWrite)
{
    root->Load();
    TKelItemObject *a = add(root.get(), "a", 1);
    // With useData off, an item that is already there still writes its row, while a new list loads
    // nothing even though the table holds one.
    services.properties.useData = false;
    a->Save();
    EXPECT_EQ(layout.count("\"My Folders\""), 1);
    std::unique_ptr<TKelTblListObject> loaded = makeRoot();
    loaded->Load();
    EXPECT_EQ(loaded->Count(), 0);
}
