// The table, folder and data-list action lists: their commands, viewing a table's data in a data
// list under the table (freed again after a reported error), creating and dropping tables, and
// deleting tables with the fixed English confirmations.
#include "dataviewtest.h"

#include "kelatable.h"
#include "kellitetypes.h"
#include "keluaction.h"

// Checks the commands of the table, folder and data lists against a SQLite database: what the
// factories offer, viewing a table's rows, and dropping or deleting tables. Each test connects
// with its own schema, has actions() build a stock for a list and its items, queues the answers to
// the confirmations and calls a command. It then compares the list, the database and the reported
// error codes, because a table's item and the table itself can go separately.
class TableActions : public DataViewTest
{
protected:
    // Set in the constructor, so the flag is in place before any SetUp runs.
    TableActions() { withDialects = true; }
    // The action list the registered factories make for the list, with the list's active item
    // (or the given items) as the objects the commands apply to.
    template <class T> T *actions(TKelListObject *aList, const QList<TKelItemObject *> &aObjects = {})
    {
        stock = std::make_unique<TKelActionStock>();
        stock->Data = aList;
        // Without given items the stock fills itself from the list, so a test must call
        // SetActiveObject before actions().
        if (aObjects.isEmpty())
            stock->FillItems(aList);
        else
            for (TKelItemObject *object : aObjects)
                stock->AddObject(object);
        stock->CreateActions();
        // The stock can hold several action lists; the first of type T is taken, and nullptr means
        // that no factory made one.
        for (int i = 0; i < stock->Count(); ++i)
            if (auto *list = dynamic_cast<T *>(stock->GetAction(i)))
                return list;
        return nullptr;
    }
    void TearDown() override
    {
        // The stock refers to lists and items of the connection, so it is released before the base
        // fixture takes them down.
        stock.reset();
        DataViewTest::TearDown();
    }
    std::unique_ptr<TKelActionStock> stock;
};

TEST_F(TableActions, Factories_serveTheirTypes_inTheirOrder_withTheirCommands)
{
    TKelLibrary *library = LibraryList->GetLibByName("kelFrmLite.so");
    ASSERT_NE(library, nullptr);
    QList<int> types;
    for (int i = 0; i < library->ActionCount(); ++i)
        types << library->GetAction(i)->TypeObject;
    const QList<int> ours{113, 106, 103, 108};
    // std::search wants the four types next to each other in this order; other factories may stand
    // before or after them.
    EXPECT_NE(std::search(types.begin(), types.end(), ours.begin(), ours.end()), types.end());

    connect({"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    auto *tableList = actions<TKelATableList>(tables());
    ASSERT_NE(tableList, nullptr);
    // Double click and Enter edit the table; Ctrl+Enter views its data.
    TTbAction *byDefault = stock->GetDefaultAction();
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->State, TTbActionState({stItem, stDefault}));
    // 0x0D is Enter.
    TTbAction *ctrlEnter = stock->FindShortCut(scCtrl | 0x0D);
    ASSERT_NE(ctrlEnter, nullptr);
    EXPECT_NE(ctrlEnter, byDefault);
    // "Action.CDFileSystem": a parent entry without a command, over create and drop.
    TTbAction *group = nullptr;
    for (int i = 0; i < tableList->Actions->Count(); ++i)
        if (TTbAction *a = tableList->Actions->GetItem(i);
            !a->Parent && !a->OnExecute && a->State == TTbActionState({stMulti}))
            group = a;
    ASSERT_NE(group, nullptr);
    int children = 0;
    for (int i = 0; i < tableList->Actions->Count(); ++i)
        if (TTbAction *a = tableList->Actions->GetItem(i); a->Parent == group) {
            ++children;
            EXPECT_EQ(a->State, TTbActionState({stMulti}));
            EXPECT_TRUE(a->OnExecute);
        }
    // Create and drop are the two children, each with a handler of its own.
    EXPECT_EQ(children, 2);

    // A bare list without owner or connection is enough here: changing its TypeObject is what
    // makes another factory answer.
    TKelListObject folders(nullptr);
    folders.TypeObject = KelLiteType::TableDirList;
    auto *folderList = actions<TKelATableDirList>(&folders);
    ASSERT_NE(folderList, nullptr);
    TTbAction *load = folderList->Actions->GetItem(folderList->Actions->Count() - 1);
    EXPECT_EQ(load->State, TTbActionState({stMulti}));
    EXPECT_FALSE(load->OnExecute); // shown without a command
    folders.TypeObject = KelLiteType::ConnectDirList;
    EXPECT_NE(actions<TKelAConnectDirList>(&folders), nullptr);
    folders.TypeObject = KelLiteType::DataList;
    EXPECT_NE(actions<TKelADataList>(&folders), nullptr);
}

TEST_F(TableActions, ViewData_showsTheTablesRowsInADataListUnderTheTable)
{
    // The blank in the name makes the view fail unless the name is quoted in the SQL.
    connect({"CREATE TABLE \"odd name\" (id INTEGER PRIMARY KEY, name TEXT)",
             "INSERT INTO \"odd name\" VALUES (1, 'a')", "INSERT INTO \"odd name\" VALUES (2, 'b')"});
    TKelItemObject *odd = table("odd name");
    ASSERT_NE(odd, nullptr);
    tables()->SetActiveObject(odd);
    actions<TKelATableList>(tables())->actViewData(nullptr);
    ASSERT_NE(viewer(), nullptr);
    // The data list loads in a thread, so its rows are checked only after the wait.
    ASSERT_TRUE(loaded());
    TKelListObject *list = rows();
    EXPECT_EQ(shown, list);
    EXPECT_EQ(list->TypeObject, KelLiteType::DataList);
    // The rows hang below the table's own item, not beside it in the table list.
    EXPECT_EQ(list->Owner, odd);
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
    EXPECT_EQ(data->GetTableName(), "odd name");
    EXPECT_TRUE(data->Threaded);
    EXPECT_EQ(list->Count(), 2);
    // Rows count from 0, so row 1 is the second one, (2, 'b').
    EXPECT_EQ(value(1, "name"), "b");
    // The single key is the primary key column id.
    EXPECT_EQ(data->Keys->Count(), 1);
}

TEST_F(TableActions, ViewData_ofATableDroppedBehindTheToolsBack_reportsIt_andShowsNothing)
{
    connect({"CREATE TABLE t (id INTEGER PRIMARY KEY)", "CREATE TABLE u (id INTEGER PRIMARY KEY)"});
    TKelItemObject *t = table("t");
    ASSERT_NE(t, nullptr);
    // Dropped past the tool, so the table list still holds the item t and the command can be
    // called on it.
    sqliteExec(db, {"DROP TABLE t"});
    tables()->SetActiveObject(t);
    actions<TKelATableList>(tables())->actViewData(nullptr);
    EXPECT_TRUE(codes.contains("cannot_open_data")) << codes.join(',').toStdString();
    EXPECT_TRUE(texts.join(' ').contains("'t' not found")) << texts.join('\n').toStdString();
    // The hook that records the shown list was not reached: the failure is reported before
    // anything is displayed.
    EXPECT_EQ(shown, nullptr);
    // The tool stays usable: another table opens.
    codes.clear();
    tables()->SetActiveObject(table("u"));
    actions<TKelATableList>(tables())->actViewData(nullptr);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_NE(viewer(), nullptr);
}

TEST_F(TableActions, DeleteOfThreeTables_answeringNoToTheDrop_keepsTheDatabaseTables)
{
    connect({"CREATE TABLE a (id INTEGER)", "CREATE TABLE b (id INTEGER)", "CREATE TABLE c (id INTEGER)",
             "CREATE TABLE d (id INTEGER)"});
    auto *list = actions<TKelATableList>(tables(), {table("a"), table("b"), table("c")});
    // The answers are taken in order: Yes to deleting the items, No to dropping the tables.
    dialogs->confirms = {mrYes, mrNo};
    list->actDelete(nullptr);
    EXPECT_EQ(dialogs->questions, (QStringList{"Do you really want to delete the 3 selected table?",
                                               "Do you really want to DROP TABLE(s), too?"}));
    // The items a, b and c leave the list and only d stays, while the database keeps all four
    // tables.
    ASSERT_EQ(tables()->Count(), 1);
    EXPECT_EQ(tables()->GetItem(0)->GetFBN("name")->GetValue(), "d");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"a", "b", "c", "d"}));
}

TEST_F(TableActions, AnswerNo_changesNothing_andTheQuestionsNameTheTableOrTheirNumber)
{
    connect({"CREATE TABLE a (id INTEGER)", "CREATE TABLE b (id INTEGER)"});
    tables()->SetActiveObject(table("a"));
    auto *list = actions<TKelATableList>(tables());
    // No to the first question ends the delete, so the question about DROP TABLE is not asked.
    dialogs->confirms = {mrNo};
    list->actDelete(nullptr);
    dialogs->confirms = {mrNo};
    list->actDropTable(nullptr);
    // The questions of both commands add up here, one from each; a single table is named, several
    // are counted.
    EXPECT_EQ(dialogs->questions, (QStringList{"Do you really want to delete the selected table a?",
                                               "Do you really want to DROP the selected table a?"}));
    EXPECT_EQ(tables()->Count(), 2);

    list = actions<TKelATableList>(tables(), {table("a"), table("b")});
    dialogs->confirms = {mrNo};
    list->actDropTable(nullptr);
    EXPECT_EQ(dialogs->questions.last(), "Do you really want to DROP the 2 selected table?");
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), QStringList{"2"});
    EXPECT_EQ(tables()->Count(), 2);
}

TEST_F(TableActions, DropAndDelete_dropTheDatabaseTable_andAFailedDropKeepsTheItem)
{
    connect({"CREATE TABLE a (id INTEGER)", "CREATE TABLE b (id INTEGER)"});
    auto *list = actions<TKelATableList>(tables(), {table("a")});
    dialogs->confirms = {mrYes};
    // Clears what connecting may have reported, so that the codes below come from the drop alone.
    codes.clear();
    list->actDropTable(nullptr);
    EXPECT_TRUE(codes.isEmpty()) << texts.join("\n").toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"), QStringList{"b"});

    // "a" is gone from the database: dropping it with the delete fails, so its item stays.
    list = actions<TKelATableList>(tables(), {table("a"), table("b")});
    dialogs->confirms = {mrYes, mrYes};
    list->actDelete(nullptr);
    // Only the drop of a fails, giving one code; b is still dropped and its item removed, so one
    // failure does not stop the other table.
    EXPECT_EQ(codes, QStringList{"cannot_drop_table"});
    ASSERT_EQ(tables()->Count(), 1);
    EXPECT_EQ(tables()->GetItem(0)->GetFBN("name")->GetValue(), "a");
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), QStringList{"0"});
}

// Dropped tables leave the list once the command is over, whether only the database listed them
// or the layout keeps them with the user's changes; the table not dropped stays.
TEST_F(TableActions, DropTable_theDroppedTablesLeaveTheList_storedOrNot)
{
    connect({"CREATE TABLE a (id INTEGER)", "CREATE TABLE b (id INTEGER)", "CREATE TABLE c (id INTEGER)"});
    // Marks b as changed by the user, which makes it the table the layout keeps; a is known from
    // the database alone.
    table("b")->SetChanged(true);
    auto *list = actions<TKelATableList>(tables(), {table("a"), table("b")});
    dialogs->confirms = {mrYes};
    list->actDropTable(nullptr);
    EXPECT_TRUE(codes.isEmpty()) << texts.join("\n").toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"), QStringList{"c"});
    // The items go after the command has returned, so the list is polled instead of being checked
    // at once.
    EXPECT_TRUE(waitFor([&] { return tables()->Count() == 1; }));
    EXPECT_EQ(table("a"), nullptr);
    EXPECT_EQ(table("b"), nullptr);
    EXPECT_NE(table("c"), nullptr);
}
