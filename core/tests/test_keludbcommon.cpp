// Table-backed behaviour objects: rows of a table described by a table definition, written
// by the items themselves and read by the list; objects that are never loaded or saved.
#include "keludbcommon.h"

#include "kelservicedoubles.h"
#include "keludbfill.h"
#include "kelutbllist.h"
#include "layoutdb.h"

#include <gtest/gtest.h>

namespace
{

constexpr quint16 listType = 900;
constexpr quint16 connType = 901;

// Adds nothing to its base; it exists so that its typeid can be the key of the table definition.
class ConnItem : public TKelCdbItem
{
public:
    using TKelCdbItem::TKelCdbItem;
};

class ConnList : public TKelCdbList
{
public:
    ConnList(TKelObject *aObject, const QString &aName) : TKelCdbList(aObject, aName)
    {
        // This must be the same type as the key put into tableDefs by the fixture, since that
        // entry names the table and its columns.
        TblClass = std::type_index(typeid(ConnItem));
        ChildType = connType;
    }
};

// Sets up a list whose items are rows of the table "conns". The definition describes the table,
// but the table itself does not exist until a load creates it.
class TableBacked : public ::testing::Test
{
protected:
    TableBacked()
    {
        services.libraries.Add<ConnList>("connlist", listType);
        services.libraries.Add<ConnItem>("conn", connType);
        services.properties.ints["save_property"] = 0;
        definition = std::make_unique<TMavTableFields>();
        definition->Add(std::make_unique<TMavTableField>("ident", kft_autoinc, 0, 0, false));
        definition->Add(std::make_unique<TMavTableField>("name", kft_string, 40, 0, false));
        definition->Add(std::make_unique<TMavTableField>("port", kft_integer, 0, 0, false));
        // The entry holds a plain pointer; the fixture keeps the definition alive.
        services.properties.tableDefs[std::type_index(typeid(ConnItem))] = {"conns", definition.get()};
        root = makeRoot();
    }
    // A second root on the same database starts empty, so loading it shows what was really stored.
    std::unique_ptr<TKelTblListObject> makeRoot()
    {
        auto list = std::make_unique<TKelTblListObject>(nullptr);
        list->TypeObject = listType;
        list->Db = layout.db.get();
        return list;
    }
    // Adds an item and applies its edit, which changes the object alone; the row is written by the
    // next Save of the root.
    TKelItemObject *add(const QString &name, int port)
    {
        TKelItemObject *item = root->AddItemType(connType);
        item->BeginEdit();
        item->GetFBN("name")->SetString(name);
        item->GetFBN("port")->SetInteger(port);
        item->ApplyEdit();
        return item;
    }
    ServiceDoubles services;
    LayoutDb layout;
    std::unique_ptr<TMavTableFields> definition;
    // Declared last and so destroyed first, while the database, the definition and the services it
    // uses still exist.
    std::unique_ptr<TKelTblListObject> root;
};

} // namespace

TEST_F(TableBacked, Load_createsTheMissingTable_andItemsTakeItsColumns)
{
    root->Load();
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(layout.query("SELECT name FROM pragma_table_info('conns') ORDER BY cid"),
              (QStringList{"ident", "name", "port"}));
    TKelItemObject *item = add("db1", 3050);
    // The key column is no field of the item; after a save its value is found in ID.
    EXPECT_EQ(item->GetFBN("ident"), nullptr);
    EXPECT_EQ(item->GetFBN("name")->GetString(), "db1"); // no column type text as a value
    EXPECT_TRUE(item->Inserted);
}

TEST_F(TableBacked, NewItemSavedTwice_insertsThenUpdatesItsRow)
{
    root->Load();
    TKelItemObject *item = add("db1", 3050);
    root->Save();
    // The first save inserts the row, takes over its key and ends the Inserted state. That state
    // decides whether the second save updates or inserts.
    ASSERT_GT(item->ID, 0);
    EXPECT_FALSE(item->Inserted);
    item->BeginEdit();
    item->GetFBN("port")->SetInteger(3051);
    item->ApplyEdit();
    root->Save();
    // A single row with the same key and port 3051: the second save has changed the row and not
    // added one.
    EXPECT_EQ(layout.query("SELECT ident, name, port FROM conns"),
              QStringList{QStringLiteral("%1|db1|3051").arg(item->ID)});
    std::unique_ptr<TKelTblListObject> loaded = makeRoot();
    loaded->Load();
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->GetItem(0)->ID, item->ID);
    EXPECT_EQ(loaded->GetItem(0)->GetFBN("port")->GetInteger(), 3051);
    EXPECT_EQ(loaded->GetItem(0)->TypeObject, connType);
}

TEST_F(TableBacked, DeletesAndSaves_runInOneTransaction_thatAFailureRollsBack)
{
    root->Load();
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("c%1").arg(i), i);
    root->Save();
    root->DelItem(0);
    // After the first deletion c1 is at position 0, so the two calls remove c0 and c1.
    root->DelItem(0);
    add("new", 9);
    root->Save();
    EXPECT_EQ(layout.query("SELECT name FROM conns ORDER BY ident"), (QStringList{"c2", "c3", "c4", "new"}));
    EXPECT_FALSE(services.properties.inTransaction);

    // The trigger refuses the row named "bad" alone, so the deletion and the item "good" give no
    // reason to fail themselves.
    layout.db->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON conns WHEN NEW.name = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
    root->DelItem(0);
    TKelItemObject *good = add("good", 1);
    add("bad", 2);
    root->Save();
    ASSERT_FALSE(services.error.errors.empty());
    EXPECT_EQ(services.error.errors.back().Code, "cannot_save_application_data");
    // The table is as it was before the save: c2 is back although its item was deleted, and "good"
    // is not there although nothing was wrong with it.
    EXPECT_EQ(layout.query("SELECT name FROM conns ORDER BY ident"), (QStringList{"c2", "c3", "c4", "new"}));
    // The flags must go with the rollback. If "good" counted as stored, a later save would try to
    // update a row that does not exist.
    EXPECT_TRUE(good->Inserted);
    EXPECT_TRUE(good->Changed);
    EXPECT_FALSE(services.properties.inTransaction);
}

TEST_F(TableBacked, Paste_leavesTheObjectCopiedFromStored)
{
    root->Load();
    TKelItemObject *item = add("db1", 1);
    root->Save();
    root->SendMessage(item, "Paste", atBefore);
    // If Paste marked the source item as new, the save below would insert a second row beside
    // "db1".
    EXPECT_FALSE(item->Inserted);
    // Changed later, it is updated, not stored a second time.
    item->BeginEdit();
    item->GetFBN("name")->SetString("db2");
    item->ApplyEdit();
    root->Save();
    EXPECT_EQ(layout.query("SELECT name FROM conns ORDER BY ident"), QStringList{"db2"});
}

TEST_F(TableBacked, WithoutLayoutData_loadAndSaveDoNothing)
{
    // With layout data switched off the behaviour objects answer false, and not even the table is
    // created.
    services.properties.useData = false;
    TKelItemObject *item = add("db1", 1);
    EXPECT_FALSE(root->SendMessage(nullptr, "Load", atBefore));
    EXPECT_FALSE(item->SendMessage(nullptr, "Save", atBefore));
    EXPECT_FALSE(root->SendMessage(nullptr, "Save", atBefore));
    EXPECT_EQ(layout.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'conns'"), QStringList{"0"});
}

TEST_F(TableBacked, ProbeFailureOtherThanAMissingTable_isReportedAndCreatesNothing)
{
    // A closed database also makes the probe fail, but for another reason than a missing table, so
    // creating the table would be the wrong answer.
    layout.db->Close();
    auto *list = static_cast<ConnList *>(root->GetCBN("connlist"));
    list->CheckTable();
    ASSERT_FALSE(services.error.errors.empty());
    EXPECT_EQ(services.error.errors.back().Code, "cannot_open_table");
    EXPECT_TRUE(KelIsMissingTableError("no such table: conns"));
    EXPECT_FALSE(KelIsMissingTableError("Database is not open"));
}

TEST_F(TableBacked, NotSavedObjects_refuseLoadAndSave)
{
    TKelItemObject item(nullptr);
    TKelCNotSaveItem notSaved(&item, "x");
    TKelCNotSaveList notLoaded(&item, "y");
    // The refusal holds for all three times, and for one message per object: the item that is not
    // saved still accepts Load.
    for (TKelMessageTime t : {atNow, atBefore, atAfter}) {
        EXPECT_FALSE(notSaved.SendMessage(nullptr, "Save", t));
        EXPECT_FALSE(notLoaded.SendMessage(nullptr, "Load", t));
        EXPECT_TRUE(notSaved.SendMessage(nullptr, "Load", t));
    }
}

TEST_F(TableBacked, FillRoutines)
{
    TMavFields source, target;
    source.AddField("a", kft_string, "1");
    target.AddField("a", kft_integer, "0");
    target.AddField("b", kft_string, "keep");
    // Fields are matched by name. The integer field a takes over "1" from a string field, and b,
    // which the source does not have, keeps its value.
    CopyFieldsFromLoad(&source, &target);
    EXPECT_EQ(target.FieldByName("a")->GetString(), "1");
    EXPECT_EQ(target.FieldByName("b")->GetString(), "keep");

    // Loading creates the table whose columns are read next.
    root->Load();
    TKelItemObject bare(nullptr);
    AddFieldsToItem(layout.db.get(), "conns", &bare);
    // All three columns become fields here, the key included, unlike the items of a table-backed
    // list.
    EXPECT_EQ(bare.Fields->Count(), 3);
}
