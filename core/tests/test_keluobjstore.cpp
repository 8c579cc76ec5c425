// Generic storage of object trees in "kelitems", "keldata" and "kelmemo": what a save writes,
// what a load reads back, the layout transaction and the bad rows a database may hold.
#include "keluobject.h"

#include "firebirdtest.h"
#include "fulldisk.h"
#include "kelservicedoubles.h"
#include "layoutdb.h"
#include "utbfields.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{

// The SQL in the bad row and list load tests writes this type as a plain 300, so a new value has
// to be changed there too.
constexpr quint16 itemType = 300;
constexpr quint16 folderType = 301;

// Items with a name, a number and a memo; folders of them have children of their own type.
class Attributes : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    // The order of the fields matters: GetIDs uses the same index, so 0 is the row of "name", 1 of
    // "num" and 2 of "note". "extra" comes last so that it does not shift them.
    void New() override
    {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        item->Fields->AddField("name", kft_string);
        item->Fields->AddField("num", kft_integer);
        item->Fields->AddField("note", kft_memo);
        if (extra)
            item->Fields->AddField("extra", kft_string, "default");
    }
    // Logs "ID message time" for each message and answers false only for "Save" while vetoSave is
    // set. The ID is read when the message arrives, so an item not stored yet is logged with 0.
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime aTime) override
    {
        messages << QStringLiteral("%1 %2 %3").arg(Data->ID).arg(aMessage).arg(int(aTime));
        return !(vetoSave && aMessage == "Save");
    }
    // Switches on an attribute that items stored earlier have no row for.
    static inline bool extra = false;
    static inline bool vetoSave = false;
    static inline QStringList messages;
};

class Storage : public ::testing::Test
{
protected:
    // The statics are reset because they outlive each test. The ID of -1 is what the top items
    // store as their parent, so a second list with the same ID and database finds them again.
    Storage()
    {
        Attributes::extra = false;
        Attributes::vetoSave = false;
        Attributes::messages.clear();
        services.libraries.Add<Attributes>("attributes", itemType);
        services.properties.ints["save_property"] = 1;
        root = std::make_unique<TKelListObject>(nullptr);
        root->ID = -1;
        root->Db = layout.db.get();
    }

    // Builds an item as a new one that has to be inserted. The type is set before New, since the
    // behaviour that adds the fields is chosen by it, and GetFBN finds the fields only after New.
    // ApplyEdit lists and numbers the item; its rows are written by a later Save.
    TKelItemObject *add(TKelListObject *list, const QString &name, int num, const QString &note = {})
    {
        TKelItemObject *item = list->AdoptItem(std::make_unique<TKelItemObject>(list));
        item->TypeObject = itemType;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(name);
        item->GetFBN("num")->SetInteger(num);
        item->GetFBN("note")->SetString(note);
        item->ApplyEdit();
        return item;
    }

    // Loads into a new list, so that whatever a test reads from it came from the database and not
    // from the objects that were saved.
    std::unique_ptr<TKelListObject> reload()
    {
        auto list = std::make_unique<TKelListObject>(nullptr);
        list->ID = -1;
        list->Db = layout.db.get();
        list->Load();
        return list;
    }

    static QStringList captions(TKelListObject *list)
    {
        QStringList result;
        for (int i = 0; i < list->Count(); ++i)
            result << list->GetItem(i)->GetCaption();
        return result;
    }

    ServiceDoubles services;
    LayoutDb layout;
    // Declared last, so it is destroyed first, while the database and the services it points to
    // still exist.
    std::unique_ptr<TKelListObject> root;
};

} // namespace

TEST_F(Storage, NewItemWithMemo_writesOneRowPerAttribute_andMemoUpdateHitsItsRow)
{
    TKelItemObject *a = add(root.get(), "alpha", 7, "long\ntext");
    root->Save();
    EXPECT_TRUE(services.error.errors.empty());
    EXPECT_FALSE(a->Inserted);
    EXPECT_GT(a->ID, 0);
    // Read as parent -1, type 300 and order 1.
    EXPECT_EQ(layout.query("SELECT parent, typobj, itmord FROM kelitems"),
              QStringList{QStringLiteral("-1|%1|1").arg(itemType)});
    // The memo has a row here like the other attributes, but its fldvalue is NULL, because its
    // text goes to "kelmemo".
    EXPECT_EQ(layout.query("SELECT fldname, fldtype, fldvalue IS NULL FROM keldata ORDER BY ident"),
              (QStringList{"name|1|0", "num|1|0", "note|1|1"}));
    // The ident of the memo's row in "keldata", which is the key that joins the text in "kelmemo"
    // to its attribute.
    const QString memoRow = QString::number(a->GetIDs(2));
    EXPECT_EQ(layout.query("SELECT keldata, kelmemo FROM kelmemo"), QStringList{memoRow + "|long\ntext"});

    a->BeginEdit();
    a->GetFBN("note")->SetString("changed");
    a->ApplyEdit();
    root->Save();
    // The same key and still one row: the changed memo is updated in place. An insert would leave
    // two texts for one attribute, and such a memo is skipped on load.
    EXPECT_EQ(layout.query("SELECT keldata, kelmemo FROM kelmemo"), QStringList{memoRow + "|changed"});
    EXPECT_EQ(layout.count("keldata"), 3);
}

TEST_F(Storage, SiblingOrderSurvivesEditSaveAndReload)
{
    TKelItemObject *first = add(root.get(), "a", 1);
    add(root.get(), "b", 2);
    add(root.get(), "c", 3);
    root->Save();
    // Applying an edit must not number the item again. With a new order of 4, "a" would come back
    // after "c".
    first->BeginEdit();
    first->GetFBN("num")->SetInteger(10);
    first->ApplyEdit();
    root->Save();
    std::unique_ptr<TKelListObject> loaded = reload();
    EXPECT_EQ(captions(loaded.get()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(loaded->GetItem(0)->GetFBN("num")->GetInteger(), 10);
    EXPECT_EQ(loaded->GetItem(0)->GetFBN("note")->GetString(), "");
    // Filling the fields during a load must not count as a change, or the next save would write
    // every loaded item again.
    EXPECT_FALSE(loaded->GetItem(0)->Changed);
    EXPECT_FALSE(loaded->GetItem(0)->Inserted);
}

TEST_F(Storage, Load_renumbersGappedOrders_andClearsSaveOnApplyMeanwhile)
{
    add(root.get(), "a", 1);
    add(root.get(), "b", 2);
    add(root.get(), "c", 3);
    root->Save();
    // The orders 1, 2, 3 become 5, 12, 19: still ascending, but with gaps and a wrong start.
    layout.db->ExecSQL("UPDATE kelitems SET itmord = itmord * 7 - 2;");
    services.properties.ints["save_property"] = 3;
    bool bitDuringLoad = true;
    // The library calls this while it builds the behaviours of each loaded item, so it sees the
    // setting in the middle of the load. The flag starts as true and can only fall, so a probe
    // that never ran would fail the test too.
    services.libraries.AddMethod(std::make_unique<TestMethod>("probe", itemType, [&](TKelObject *o) {
        bitDuringLoad = bitDuringLoad && KelSettingBit("save_property", 1);
        return std::make_unique<TKelCommon>(o, "probe");
    }));
    std::unique_ptr<TKelListObject> loaded = reload();
    EXPECT_FALSE(bitDuringLoad);
    // The bit is off only during the load. The caller's setting has to be back afterwards.
    EXPECT_TRUE(KelSettingBit("save_property", 1));
    ASSERT_EQ(loaded->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->GetItem(i)->Order->GetInteger(), i + 1);
        // The new number is marked as changed, which is why the Save below writes 1, 2, 3 back
        // although nobody edited the items.
        EXPECT_TRUE(loaded->GetItem(i)->Order->Changed());
    }
    loaded->Save();
    EXPECT_EQ(layout.query("SELECT itmord FROM kelitems ORDER BY itmord"), (QStringList{"1", "2", "3"}));
}

TEST_F(Storage, UnchangedItem_writesNothingButIsAnnounced)
{
    TKelItemObject *a = add(root.get(), "a", 1);
    root->Save();
    // Changes the row behind the object's back. If the save wrote the unchanged name, it would
    // replace "outside" with "a".
    layout.db->ExecSQL("UPDATE keldata SET fldvalue = 'outside' WHERE fldname = 'name';");
    Attributes::messages.clear();
    a->Save();
    EXPECT_EQ(layout.query("SELECT fldvalue FROM keldata WHERE fldname = 'name'"), QStringList{"outside"});
    // The behaviour is asked and told even when there is nothing to write, so it gets "Save" at
    // both times.
    EXPECT_EQ(Attributes::messages,
              (QStringList{QStringLiteral("%1 Save 1").arg(a->ID), QStringLiteral("%1 Save 2").arg(a->ID)}));
}

TEST_F(Storage, VetoedSave_keepsTheObjectOut)
{
    add(root.get(), "a", 1);
    Attributes::vetoSave = true;
    root->Save();
    // The count also shows that the table may exist while the vetoed item leaves no row in it.
    EXPECT_EQ(layout.count("kelitems"), 0);
}

TEST_F(Storage, AttributeAddedAfterFirstSave_isInsertedOnTheNextSave)
{
    add(root.get(), "a", 1);
    root->Save();
    // Set only after the first save, so the stored item has three rows while the reloaded one has
    // four fields. The fourth keeps its default, as no row overwrites it.
    Attributes::extra = true;
    std::unique_ptr<TKelListObject> loaded = reload();
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->GetItem(0)->GetFBN("extra")->GetString(), "default");
    // The missing row is inserted although nobody edited the value.
    loaded->Save();
    EXPECT_EQ(layout.query("SELECT fldvalue FROM keldata WHERE fldname = 'extra'"), QStringList{"default"});
    // Now the row exists, so a second save must not insert it again: 3 + 1 = 4 rows.
    loaded->Save();
    EXPECT_EQ(layout.count("keldata"), 4);
}

TEST_F(Storage, Delete_removesTheItemsRowsAndItsMemos)
{
    add(root.get(), "a", 1, "memo a");
    add(root.get(), "b", 2, "memo b");
    root->Save();
    // This only takes the item out of the list. Its rows, and the memo that hangs on one of them,
    // go with the next Save.
    root->DelItem(0);
    root->Save();
    EXPECT_EQ(layout.query("SELECT kelmemo FROM kelmemo"), QStringList{"memo b"});
    EXPECT_EQ(layout.count("keldata"), 3);
    EXPECT_EQ(layout.count("kelitems"), 1);
}

TEST_F(Storage, FailedInsert_rollsTheWholeSaveBack_andNothingCountsAsStored)
{
    add(root.get(), "a", 1);
    TKelItemObject *b = add(root.get(), "boom", 2);
    TKelItemObject *c = add(root.get(), "c", 3);
    // The trigger needs an existing "keldata", and the tables are otherwise created only when
    // storage first uses them.
    KelCheckGenericTables(layout.db.get());
    // Refuses the name of the second item, so the failure comes when rows of the first are already
    // written and there is something to roll back.
    layout.db->ExecSQL("CREATE TRIGGER refuse BEFORE INSERT ON keldata WHEN NEW.fldvalue = 'boom' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
    root->Save();
    // One report for the whole save, although three items were waiting.
    ASSERT_EQ(services.error.errors.size(), 1u);
    EXPECT_EQ(services.error.errors[0].Code, "cannot_save_application_data");
    EXPECT_EQ(services.error.errors[0].Module, "ItemObject");
    EXPECT_TRUE(services.error.errors[0].Message.contains("refused by trigger"));
    EXPECT_FALSE(services.properties.inTransaction);
    EXPECT_EQ(layout.count("kelitems"), 0);
    EXPECT_EQ(layout.count("keldata"), 0);
    // This includes "a", whose rows had been written before the failure. If it kept its ID and
    // counted as stored, the next save would try to update rows that the rollback has removed.
    for (int i = 0; i < root->Count(); ++i) {
        EXPECT_TRUE(root->GetItem(i)->Inserted);
        EXPECT_EQ(root->GetItem(i)->ID, 0);
        EXPECT_TRUE(root->GetItem(i)->Changed);
    }
    // Once the cause is gone the same objects save in full.
    layout.db->ExecSQL("DROP TRIGGER refuse;");
    // The name would no longer be refused; the edit shows that an item which failed to save can
    // still be changed before the next try.
    b->BeginEdit();
    b->GetFBN("name")->SetString("b");
    b->ApplyEdit();
    root->Save();
    // Three items with three attributes each make 9 rows, so nothing is missing or written twice
    // after the failed try.
    EXPECT_EQ(layout.count("kelitems"), 3);
    EXPECT_EQ(layout.count("keldata"), 9);
    EXPECT_FALSE(c->Inserted);
}

// The layout database on a full disk: a save of a small or a large memo is reported, nothing of
// it counts as stored, and the database stays sound with what was committed before.
TEST_F(Storage, onAFullDisk_aSaveIsReported_andTheDatabaseKeepsWhatWasCommitted)
{
    FullDisk disk(256);
    // Where such a disk cannot be set up, the test is skipped with the reason and does not count
    // as failed.
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "layout.sqlite";
    putFile(file, {});
    std::unique_ptr<TMavDBModel> db = OpenDbModel("NATIVE-SQLITE", file, QString(), QString());
    // The list is moved from the fixture's database to the one on the small disk.
    root->Db = db.get();
    add(root.get(), "kept", 1, "committed memo");
    // Committed while there is still room. This item and its memo are what has to be left at the
    // end.
    root->Save();
    ASSERT_TRUE(services.error.errors.empty());
    disk.fill();
    for (const int bytes : {6000, 40000}) { // under and over the 16 kB of a buffered write
        SCOPED_TRACE(bytes);
        services.error.errors.clear();
        // An item that cannot be stored stays in the list as inserted, so the second round tries
        // to save two of them.
        TKelItemObject *item = add(root.get(), "new", 2, QString(bytes, u'm'));
        root->Save();
        // One report for each item the save could not store (the one of the round before too).
        ASSERT_FALSE(services.error.errors.empty());
        for (const auto &e : services.error.errors) {
            EXPECT_EQ(e.Code, "cannot_save_application_data");
            EXPECT_TRUE(e.Message.contains("Cannot write file \"" + file + "\": database or disk is full"))
                << e.Message.toStdString();
        }
        // A failed save has to close its transaction, or the next round could not begin one.
        EXPECT_FALSE(services.properties.inTransaction);
        EXPECT_TRUE(item->Inserted);
        EXPECT_EQ(item->ID, 0);
    }
    db.reset();
    // The model is gone after the reset, so the list must not keep pointing at it.
    root->Db = layout.db.get();
    // The queries below read the file named here, which turns them to the database on the full
    // disk.
    layout.file = file;
    EXPECT_EQ(layout.query("PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(layout.query("SELECT fldvalue FROM keldata WHERE fldname = 'name'"), QStringList{"kept"});
    EXPECT_EQ(layout.query("SELECT kelmemo FROM kelmemo"), QStringList{"committed memo"});
    EXPECT_EQ(layout.count("kelitems"), 1);
}

TEST_F(Storage, Logging_objectAndFieldLines)
{
    // Adds the values 4 and 8 to the fixture's 1. With them a save logs its objects and fields.
    services.properties.ints["save_property"] = 1 | 4 | 8;
    add(root.get(), "a", 1);
    root->Save();
    // Other log lines are dropped. For one new item that leaves begin, the object, three fields,
    // the memo and commit: 1 + 1 + 3 + 1 + 1 = 7.
    QStringList lines = services.properties.log.filter(QRegularExpression("^(Insert|Field|Application)"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Application begin work");
    EXPECT_TRUE(lines[1].startsWith("Insert object Id"));
    EXPECT_EQ(lines[2], "Field name: name=a");
    EXPECT_EQ(lines[3], "Field name: num=1");
    EXPECT_EQ(lines[4], "Field name: note=");
    // The memo row is inserted and logged even though the note is empty.
    EXPECT_TRUE(lines[5].startsWith("Insert Memo Field: ID:"));
    EXPECT_EQ(lines[6], "Application commit work");
}

TEST_F(Storage, MissingTables_areCreatedWithAnIndexOnParent)
{
    // Loading from an empty database has to create the tables and give an empty list, not an
    // error.
    std::unique_ptr<TKelListObject> loaded = reload();
    EXPECT_EQ(loaded->Count(), 0);
    EXPECT_EQ(layout.query(
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'kel%' ORDER BY name"),
              (QStringList{"keldata", "kelitems", "kelmemo"}));
    const QStringList indexes = layout.query("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'index'");
    // A result row joins its columns with "|", so the pattern asks for the table name first and
    // then for "parent" anywhere in the SQL of the index.
    EXPECT_TRUE(indexes.filter(QRegularExpression("^kelitems\\|.*parent")).size() == 1)
        << indexes.join("\n").toStdString();
}

TEST_F(Storage, BadRows_areSkippedOrIgnored)
{
    KelCheckGenericTables(layout.db.get());
    layout.db->ExecSQL("INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (1, -1, 300, 1);");
    // The parent 999 is not the list being loaded, so this item must not turn up.
    layout.db->ExecSQL("INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (2, 999, 300, 1);");
    layout.db->ExecSQL(
        "INSERT INTO keldata (parent, fldname, fldtype, fldvalue) VALUES (1, 'name', 1, 'ok');");
    // No attribute has this name. The row is passed over and does not create a field.
    layout.db->ExecSQL(
        "INSERT INTO keldata (parent, fldname, fldtype, fldvalue) VALUES (1, 'gone', 1, 'x');");
    // Text for an integer attribute: the load has to get past it and still deliver the item.
    layout.db->ExecSQL(
        "INSERT INTO keldata (parent, fldname, fldtype, fldvalue) VALUES (1, 'num', 1, 'abc');");
    // No item has the ident 77, so this value must not end up in another item's name.
    layout.db->ExecSQL(
        "INSERT INTO keldata (parent, fldname, fldtype, fldvalue) VALUES (77, 'name', 1, 'orphan');");
    std::unique_ptr<TKelListObject> loaded = reload();
    ASSERT_EQ(loaded->Count(), 1);
    TKelItemObject *item = loaded->GetItem(0);
    EXPECT_EQ(item->GetCaption(), "ok");
    EXPECT_EQ(item->GetFBN("gone"), nullptr);
}

// A list's load reads the rows of all its items at once; each item must take exactly its own
// rows, in the order they were written, as an item that loads on its own does: rows of several
// items written interleaved, a name written twice (the later row wins), a memo with two rows
// (skipped), an item without rows, and rows of an item of another list.
TEST_F(Storage, ListLoad_givesEachItemItsOwnRowsInTheirOrder)
{
    KelCheckGenericTables(layout.db.get());
    // The items are inserted in an order that differs from their itmord, so the list has to come
    // back as 3, 4, 5. The idents are fixed because the expected text below names them.
    const char *rows[] = {
        "INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (5, -1, 300, 3)",
        "INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (3, -1, 300, 1)",
        "INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (4, -1, 300, 2)",
        "INSERT INTO kelitems (ident, parent, typobj, itmord) VALUES (6, 9, 300, 1)",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (10, 5, 'name', 1, 'five "
        "old')",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (11, 3, 'num', 1, '33')",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (12, 6, 'name', 1, 'other "
        "list')",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (13, 3, 'note', 1, NULL)",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (14, 5, 'note', 1, NULL)",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (15, 5, 'name', 1, 'five')",
        "INSERT INTO keldata (ident, parent, fldname, fldtype, fldvalue) VALUES (16, 3, 'name', 1, 'three')",
        "INSERT INTO kelmemo (keldata, kelmemo) VALUES (14, 'memo of five')",
        "INSERT INTO kelmemo (keldata, kelmemo) VALUES (13, 'first')",
        "INSERT INTO kelmemo (keldata, kelmemo) VALUES (13, 'second')",
    };
    for (const char *sql : rows)
        layout.db->ExecSQL(QString::fromLatin1(sql) + u';');
    std::unique_ptr<TKelListObject> loaded = reload();
    ASSERT_EQ(loaded->Count(), 3);
    // Gives "ID:name|num|note|" and then the row idents of the three attributes, so that a value
    // taken from the wrong row shows even when the text is the same.
    auto describe = [](TKelItemObject *item) {
        return QStringLiteral("%1:%2|%3|%4|%5,%6,%7")
            .arg(item->ID)
            .arg(item->GetFBN("name")->GetString(), item->GetFBN("num")->GetString(),
                 item->GetFBN("note")->GetString())
            .arg(item->GetIDs(0))
            .arg(item->GetIDs(1))
            .arg(item->GetIDs(2));
    };
    QStringList got, alone;
    for (int i = 0; i < loaded->Count(); ++i) {
        TKelItemObject *item = loaded->GetItem(i);
        got << describe(item);
        // Loads the same item by its ID in a list of its own, to compare reading one item with
        // reading a whole list.
        TKelListObject list(nullptr);
        list.Db = layout.db.get();
        TKelItemObject *single = list.AdoptItem(std::make_unique<TKelItemObject>(&list));
        single->TypeObject = itemType;
        single->ID = item->ID;
        // Off, so that the values the load sets do not mark the item as changed.
        single->CanChanging = false;
        // New has to come before Load, since a row whose name has no field is ignored.
        single->New();
        single->Load();
        alone << describe(single);
    }
    // Item 5 has two name rows, 10 and 15, and the later one gives both the text and the ident.
    // The note of item 3 has two texts, so it stays empty but keeps its ident 13. Item 4 has no
    // rows, which gives 0 for each ident. Row 12 belongs to item 6 of another list and appears
    // nowhere.
    EXPECT_EQ(got, (QStringList{"3:three|33||16,11,13", "4:|||0,0,0", "5:five||memo of five|15,0,14"}));
    EXPECT_EQ(got, alone);
}

// A save refills the rows it inserts; a model that writes each new identity back into the row
// (Firebird's) must still get a fresh identity, and every value its own row.
TEST(StorageOnFirebird, SavedTree_loadsBackWithEveryRowItsOwn)
{
    requireFirebird();
    // A skip or a fatal failure inside a helper function ends only that function, so the test has
    // to return by itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Declared before the database model, so the folder is removed only after the model is gone.
    QTemporaryDir dir;
    QString why;
    const QString file = makeFirebirdDatabase(dir.path(), why);
    ASSERT_FALSE(file.isEmpty()) << why.toStdString();
    ServiceDoubles services;
    services.libraries.Add<Attributes>("attributes", itemType);
    services.properties.ints["save_property"] = 1;
    std::unique_ptr<TMavDBModel> db =
        OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), file, QStringLiteral("SYSDBA"), QStringLiteral("x"));
    // Identity columns: the engine gives each new row its identity and the model writes it back.
    TStringList tables;
    // These tables are made by hand before the first save, because the identity columns are the
    // point of the test.
    tables.fromQStringList(
        {"CREATE TABLE kelitems (ident INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
         "parent INTEGER, typobj INTEGER, itmord INTEGER);",
         "CREATE TABLE keldata (ident INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
         "parent INTEGER, fldname VARCHAR(80), fldtype INTEGER, fldvalue VARCHAR(255));",
         "CREATE TABLE kelmemo (keldata INTEGER, kelmemo BLOB SUB_TYPE TEXT);"});
    db->ExecSQL(&tables);
    TKelListObject root(nullptr);
    root.ID = -1;
    root.Db = db.get();
    for (int i = 0; i < 3; ++i) {
        TKelItemObject *item = root.AdoptItem(std::make_unique<TKelItemObject>(&root));
        // The same steps as add() in the Storage fixture, which this test does not use, with the
        // type again set before New.
        item->TypeObject = itemType;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(QStringLiteral("item %1").arg(i));
        item->GetFBN("num")->SetInteger(10 + i);
        // The middle item has an empty memo between two filled ones, so a text stored under a
        // neighbour's row would show. The line break checks that a memo keeps its lines.
        item->GetFBN("note")->SetString(i == 1 ? QString() : QStringLiteral("note %1\nline").arg(i));
        item->ApplyEdit();
    }
    root.Save();
    // Prints the text of each reported error, so a failed save shows its cause before the checks
    // below fail.
    for (const auto &e : services.error.errors)
        ADD_FAILURE() << e.Message.toStdString();
    // A set drops duplicates, so 3 items and 3 * 3 = 9 attributes are reached only if no identity
    // was used twice. A 0 would mean an object or attribute that never got one.
    QSet<qint32> items, attributes;
    for (int i = 0; i < root.Count(); ++i) {
        items.insert(root.GetItem(i)->ID);
        for (int f = 0; f < 3; ++f)
            attributes.insert(root.GetItem(i)->GetIDs(f));
    }
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(attributes.size(), 9);
    EXPECT_FALSE(items.contains(0) || attributes.contains(0));

    TKelListObject loaded(nullptr);
    loaded.ID = -1;
    loaded.Db = db.get();
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        TKelItemObject *item = loaded.GetItem(i);
        // The ID kept by the saved object has to be the one in the database. Otherwise a later
        // save of the same object would address another row.
        EXPECT_EQ(item->ID, root.GetItem(i)->ID);
        EXPECT_EQ(item->GetFBN("name")->GetString(), QStringLiteral("item %1").arg(i));
        EXPECT_EQ(item->GetFBN("num")->GetInteger(), 10 + i);
        EXPECT_EQ(item->GetFBN("note")->GetString(),
                  i == 1 ? QString() : QStringLiteral("note %1\nline").arg(i));
    }
}
