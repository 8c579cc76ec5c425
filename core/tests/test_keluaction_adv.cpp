/*
 * Checks the ready-made command lists that are built over a stock, and how the macros of a script
 * library take their place among those commands. One fixture leaves the program's own script
 * runner in place and lets a macro fail to compile; the other puts in a recording runner and works
 * through a list object whose refreshes, prompts and errors are logged. Control runs from a
 * command found by its caption, through its handler, to the list or the runner. Both fixtures
 * exchange the global script library for one loaded from a directory written in SetUp, so TearDown
 * has to put the saved one back. The stock needs its data before a command list is made, or the
 * macros are left out.
 */
#include "keltestpaths.h"
#include <QMenu>

#include "kelactiontest.h"
#include "keluaction_adv.h"
#include "keludllreg.h"
#include "kelufilescript.h"
#include "tbmenuitem.h"

namespace
{

// Stands in for the script runner: it notes the macro's name, the stock and the data, then ends as
// the test asks. With failWith set it reports that text and returns false; with throws set it
// raises EAbort after the notes are taken, so the run still shows in ran.
class MacroRunner : public TestScriptRunner
{
public:
    bool RunMacro(TKelObjectScriptItem *aMacro, TKelActionStock *aStock, TKelObject *aData,
                  const TMacroError &aOnError) override
    {
        ran << aMacro->GetName();
        stock = aStock;
        data = aData;
        if (!failWith.isEmpty())
            aOnError(3, 5, failWith);
        if (throws)
            throw EAbort("runner failed");
        return failWith.isEmpty();
    }
    QStringList ran;
    TKelActionStock *stock = nullptr;
    TKelObject *data = nullptr;
    QString failWith;
    bool throws = false;
};

// Turns a command into one line of text so that a whole list can be compared at once. A separator
// becomes "-"; a child with a shortcut becomes, for instance, "Selections>Invert 002d".
QString describe(TTbAction *a)
{
    if (a->Style == asLine)
        return "-";
    QString text = a->Caption;
    // The direct parent alone is put in front, so a command two groups deep reads "Tool B>Tool C",
    // without "Tools".
    if (a->Parent)
        text = a->Parent->Caption + ">" + text;
    // Four hex digits filled with zeros: 0x2d gives " 002d". A shortcut of 0 adds nothing.
    if (a->ShortCut)
        text += QString(" %1").arg(a->ShortCut, 4, 16, QChar('0'));
    if (a->State.Contains(stDefault))
        text += " default";
    if (!a->OnExecute)
        text += " nohandler";
    return text;
}

} // namespace

// The script processor's runner, as the program has it (no service doubles).
class MacroRun : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        start();
        // The global points at a member of the fixture, so TearDown sets it back to null before
        // that member is destroyed.
        kelError = &error;
        error.OnError = [this](const QString &, TSetKelRaiseType) {
            reported << error.Code + "|" + error.Module;
        };
        const QString dir = app + "Actions/";
        // The script calls a routine that nothing declares, so it fails before any of it can run.
        writeFile(app + "bad.pas", "begin\r\n  NoSuchRoutine;\r\nend.\r\n");
        // The typeobject 107 has to equal the TypeObject the test gives its list, otherwise the
        // macro would not be among the commands.
        writeFile(dir + "m.xml", QString("<Actions><Action><name>Bad</name><typeobject>107</typeobject>"
                                         "<scriptfilename>%1bad.pas</scriptfilename><caption>Bad</caption>"
                                         "<state>2</state></Action></Actions>")
                                     .arg(app)
                                     .toUtf8());
        // The program's own script list is moved aside and not changed. Moving it back in TearDown
        // destroys the list made here.
        saved = std::move(LibraryList->Scripts);
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        LibraryList->Scripts->LoadDir(dir);
    }
    void TearDown() override
    {
        LibraryList->Scripts = std::move(saved);
        kelError = nullptr;
        KelServiceTest::TearDown();
    }
    std::unique_ptr<TKelFileScriptList> saved;
    TKelErrorObject error;
    QStringList reported;
};

TEST_F(MacroRun, aMacroThatDoesNotCompile_isReportedAsAnExecuteError_andItsHandlerIsNotLeftBehind)
{
    // Declared before the stock, so it is destroyed after the stock that points to it.
    TKelListObject list(nullptr);
    list.TypeObject = 107;
    TKelActionStock stock;
    // Set before the command list is made, because macros are chosen by the type of the stock's
    // data.
    stock.Data = &list;
    auto *actions =
        static_cast<TKelSelectedActionList *>(stock.Add(std::make_unique<TKelSelectedActionList>(&stock)));
    TTbAction *bad = actions->Actions->ActionByName("Bad");
    ASSERT_NE(bad, nullptr);
    bad->Execute();
    EXPECT_EQ(reported, QStringList({"execute_error|kelProf.so"}));
    auto *macro = static_cast<TKelObjectScriptItem *>(bad->Data);
    // The macro belongs to the script library and outlives this test's stock. An error handler or
    // stock pointer kept in it after the run would dangle once the locals are gone, so both must
    // be empty even when the run failed.
    EXPECT_FALSE(macro->OnErrorLine);
    EXPECT_EQ(macro->GetProcesor()->Stock, nullptr);
}

// Fixture for the commands themselves: the recording runner replaces the script double, the macros
// come from a copy of macros.xml, and the stock works on the fixture's list.
class ReadyLists : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        // Each text is its own key, so a logged prompt shows which texts the command asked for.
        for (const char *key :
             {"Dlg.SelectFind", "Prompt.SelectFind", "Dlg.SequenceFind", "Prompt.SequenceFind"})
            doubles.language.texts.insert(QLatin1String(key), QLatin1String(key));
        const QString dir = app + "Actions/";
        QDir().mkpath(dir);
        QFile::copy(KEL_TEST_SOURCE_DIR "/actions/macros.xml", dir + "macros.xml");
        // QFile::copy takes over the permissions of its source, so a read-only source tree would
        // leave a copy that cannot be written.
        QFile::setPermissions(dir + "macros.xml", QFile::ReadOwner | QFile::WriteOwner);
        saved = std::move(LibraryList->Scripts);
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        LibraryList->Scripts->LoadDir(dir);
        // The runner is handed over by address and is a member of the fixture; TearDown sets the
        // double again before the runner is destroyed.
        SetKelScriptRunner(&runner);
        stock.Data = &list;
        list.OnRefresh = [this](TKelObject *) { ++listRefreshes; };
    }
    void TearDown() override
    {
        // Cleared first, while the macros still exist: the commands hold pointers to macro items
        // in Data, and giving the saved script list back destroys those items.
        stock.Clear();
        SetKelScriptRunner(&doubles.scripts);
        LibraryList->Scripts = std::move(saved);
        ActionTest::TearDown();
    }
    // The stock takes ownership; the returned pointer is good until the stock is cleared.
    template <class T> T *create() { return static_cast<T *>(stock.Add(std::make_unique<T>(&stock))); }
    // Fills the stock from the list as a viewer does before a command, then runs it.
    void run(TKelActionList *aList, const QString &aCaption)
    {
        // Old items are dropped before filling, so a second run works from the list's present
        // marks and active row and not from those of the run before.
        stock.ClearItems();
        stock.FillItems(&list);
        TTbAction *a = aList->Actions->ActionByName(aCaption);
        // A failed assertion leaves this helper alone, not the test that called it; the test goes
        // on to its own checks.
        ASSERT_NE(a, nullptr) << aCaption.toStdString();
        a->Execute();
    }

    std::unique_ptr<TKelFileScriptList> saved;
    MacroRunner runner;
    TKelActionStock stock;
    int listRefreshes = 0;
};

TEST_F(ReadyLists, openEditList_commandsInOrder_withTheMacrosOfTheType)
{
    auto *actions = create<TKelOpenEditActionList>();
    QStringList order;
    for (int i = 0; i < actions->Actions->Count(); ++i)
        order << describe(actions->Actions->GetItem(i));
    // There are 19 entries: eight up to the second separator, five from the macros, a separator,
    // then New, Edit, Delete, Open and a last separator. The groups have no handler of their own.
    EXPECT_EQ(order,
              QStringList({"Selections nohandler", "Selections>Invert 002d", "Selections>InvertAll 006a",
                           "Selections>SelectAll 006f", "Selections>SelectFind 8046", "-", "SequenceFind",
                           "-", "Export table", "Tools nohandler", "Tools>Tool A", "Tools>Tool B nohandler",
                           "Tool B>Tool C", "-", "New 402d", "Edit 400d", "Delete 402e", "Open 000d default",
                           "-"}));

    TTbAction *exportCmd = actions->Actions->ActionByName("Export table");
    TTbAction *tools = actions->Actions->ActionByName("Tools");
    TTbAction *toolC = actions->Actions->ActionByName("Tool C");
    auto *exportMacro = static_cast<TKelObjectScriptItem *>(exportCmd->Data);
    EXPECT_EQ(exportMacro->GetName(), "Export");
    // The command's Tag is the macro's ID, which is what lets a menu item lead back to its macro.
    // A group has no macro to run and keeps Tag 0.
    EXPECT_EQ(exportCmd->Tag, exportMacro->ID);
    EXPECT_NE(exportCmd->Tag, 0);
    EXPECT_EQ(tools->Tag, 0);
    EXPECT_TRUE(exportCmd->Visible);
    EXPECT_TRUE(tools->Visible);
    EXPECT_FALSE(toolC->Visible); // state bit 1 off
    EXPECT_EQ(stock.GetDefaultAction(), actions->Actions->ActionByName("Open"));

    // Choosing a group runs nothing.
    tools->Execute();
    EXPECT_TRUE(runner.ran.isEmpty());
}

// Both lists are the beginning of the full list of 19. The selected list stops at the separator
// after the macros, 8 + 5 + 1 = 14; the edit list adds New, Edit and Delete, which makes 17.
TEST_F(ReadyLists, selectedAndEditLists_endWhereTheirPartEnds)
{
    auto *selected = create<TKelSelectedActionList>();
    auto *edit = create<TKelEditActionList>();
    EXPECT_EQ(selected->Actions->Count(), 14);
    EXPECT_EQ(selected->Actions->GetItem(13)->Style, asLine);
    EXPECT_EQ(edit->Actions->Count(), 17);
    EXPECT_EQ(edit->Actions->GetItem(16)->Caption, "Delete");

    // A stock without data offers no macros.
    TKelActionStock bare;
    TKelSelectedActionList plain(&bare);
    // The 14 entries less the five from the macros.
    EXPECT_EQ(plain.Actions->Count(), 9);
}

TEST_F(ReadyLists, macroCommand_runsTheMacroWithStockAndData_reportsItsErrors_andRefreshes)
{
    auto *actions = create<TKelSelectedActionList>();
    runner.failWith = "Unknown identifier 'x'";
    run(actions, "Export table");
    // The command is found by its caption "Export table", while the runner notes the macro's name
    // "Export".
    EXPECT_EQ(runner.ran, QStringList({"Export"}));
    EXPECT_EQ(runner.stock, &stock);
    EXPECT_EQ(runner.data, &list);
    // The report carries the runner's text; the 3 and 5 that the runner passes with it do not
    // appear.
    EXPECT_EQ(reported, QStringList({"execute_error|kelProf.so|Unknown identifier 'x'|0"}));
    // The list is refreshed after a failed run too, since a macro may have changed data before it
    // failed.
    EXPECT_EQ(listRefreshes, 1);

    // An exception out of the run does not break the command.
    runner.failWith.clear();
    runner.throws = true;
    EXPECT_NO_THROW(run(actions, "Tool A"));
    // "A" is noted before the exception is raised, which proves that the run was really started.
    EXPECT_EQ(runner.ran, QStringList({"Export", "A"}));
    EXPECT_EQ(listRefreshes, 2);
}

TEST_F(ReadyLists, macroFromAPopupMenu_isFoundByTheItemsTag_andAMissingOneIsLogged)
{
    auto *actions = create<TKelSelectedActionList>();
    QMenu menu;
    // The menu items know their macro by tag, so this takes another way to the handler than
    // Execute does.
    KelGenPopupMenu(&menu, &stock);
    QAction *exportItem = nullptr;
    for (QAction *a : menu.actions())
        if (a->text() == "Export table")
            exportItem = a;
    ASSERT_NE(exportItem, nullptr);
    exportItem->trigger();
    QCoreApplication::processEvents(); // the command runs after the click's event
    EXPECT_EQ(runner.ran, QStringList({"Export"}));

    // An item whose tag belongs to no macro: the runner must stay untouched, so ran keeps its
    // single entry, and the log tells why.
    TTbMenuItem stray;
    stray.setProperty("kelTag", 987654);
    actions->ActExecScript(&stray);
    EXPECT_EQ(runner.ran.size(), 1);
    ASSERT_FALSE(doubles.properties.log.isEmpty());
    EXPECT_EQ(doubles.properties.log.last(), "The registered script cannot be found");

    actions->ActExecScript(nullptr); // only the refresh
    // One refresh for the click, one for the stray item and one for the null sender.
    EXPECT_EQ(listRefreshes, 3);
}

TEST_F(ReadyLists, invert_marksAndMovesDown_butStaysOnTheLastRow)
{
    auto *actions = create<TKelSelectedActionList>();
    for (const char *n : {"a", "b", "c"})
        addItem(n);
    // From row 0 the first two runs mark a and b and move to rows 1 and 2. The third marks c and
    // has no row below to go to, so the fourth meets c again and takes its mark away.
    list.SetActiveNum(0);
    run(actions, "Invert");
    run(actions, "Invert");
    EXPECT_EQ(marked(), QStringList({"a", "b"}));
    EXPECT_EQ(list.ActiveNum, 2);
    run(actions, "Invert");
    EXPECT_EQ(marked(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(list.ActiveNum, 2);
    run(actions, "Invert");
    EXPECT_EQ(marked(), QStringList({"a", "b"}));

    // Every mark is turned round: a and b were marked, so c alone is marked afterwards.
    run(actions, "InvertAll");
    EXPECT_EQ(marked(), QStringList({"c"}));
    run(actions, "SelectAll");
    EXPECT_EQ(marked(), QStringList({"a", "b", "c"}));
    // Four times Invert, then InvertAll and SelectAll: one refresh for each command.
    EXPECT_EQ(listRefreshes, 6);
}

TEST_F(ReadyLists, selectFind_marksEveryItemWithTheTextInAnyField_andKeepsOtherMarks)
{
    auto *actions = create<TKelSelectedActionList>();
    addItem("Alpha", "first");
    addItem("beta", "note: ALFA");
    addItem("gamma", "x");
    addItem("delta", "");
    list.SetActiveNum(3);
    // "delta" does not contain the text and is marked beforehand, so it shows whether older marks
    // survive the search.
    list.GetItem(3)->SetSelected(true);
    // The blanks are cut off and case is ignored: "AL" is found in the name "Alpha" and in the
    // note "note: ALFA", but not in "gamma" or its note "x".
    dialogs->inputs.push_back("  AL ");
    run(actions, "SelectFind");
    EXPECT_EQ(dialogs->prompts, QStringList({"Dlg.SelectFind/Prompt.SelectFind"}));
    EXPECT_EQ(marked(), QStringList({"Alpha", "beta", "delta"}));

    run(actions, "SelectFind"); // cancelled
    // Blanks alone count as no text, so no further item gets a mark.
    dialogs->inputs.push_back("   ");
    run(actions, "SelectFind"); // nothing entered
    EXPECT_EQ(marked(), QStringList({"Alpha", "beta", "delta"}));
}

TEST_F(ReadyLists, sequenceFind_looksAfterTheActiveRowFirst_andAtTheActiveRowLast)
{
    auto *actions = create<TKelSelectedActionList>();
    struct Case {
        QStringList notes; // of the five items; the active one is item 3
        int expected;      // -1: not found
    };
    // With row 3 active the rows are looked at in the order 4, 0, 1, 2, 3. Hits in 1 and 4
    // therefore give 4, hits in 1 and 3 give 1, hits in 0 and 2 give 0, and row 3 is found when it
    // holds the sole hit.
    const Case cases[] = {
        {{"", "hit", "", "", "hit"}, 4}, {{"", "hit", "", "hit", ""}, 1}, {{"", "", "", "hit", ""}, 3},
        {{"hit", "", "hit", "", ""}, 0}, {{"", "", "", "", ""}, -1},
    };
    for (const Case &c : cases) {
        list.Clear();
        for (int i = 0; i < 5; ++i)
            addItem(QString("item%1").arg(i), c.notes[i]);
        list.SetActiveNum(3);
        dialogs->inputs.push_back("HIT");
        // Emptied for each case, so after the loop it holds the report of the last case alone. The
        // case without a hit must therefore stay last in the table.
        reported.clear();
        run(actions, "SequenceFind");
        EXPECT_EQ(list.ActiveNum, c.expected < 0 ? 3 : c.expected) << c.notes.join(',').toStdString();
        // A hit in the active row and no hit both leave row 3 active; the report is what tells
        // them apart.
        EXPECT_EQ(reported.isEmpty(), c.expected >= 0);
    }
    EXPECT_EQ(reported, QStringList({"Search_not_Found|ItemObject|hit|107"}));
    EXPECT_TRUE(error.Raise.Contains(ttWarning));
}

TEST_F(ReadyLists, delete_removesTheObjectsLastFirst_thenAsksForOneFullRefresh)
{
    auto *actions = create<TKelEditActionList>();
    for (int i = 0; i < 8; ++i)
        addItem(QString::number(i));
    // Going from the end keeps the remaining positions valid. If item 1 went first, items 4 and 7
    // would move to positions 3 and 6.
    for (int i : {1, 4, 7})
        list.GetItem(i)->SetSelected(true);
    QStringList removed;
    // The name is read here, so the hook has to be called while the item still has its fields.
    list.OnDelItem = [&](TKelItemObject *aItem) { removed << aItem->GetFBN("name")->GetString(); };
    QList<TKelItemObject *> refreshed;
    stock.OnRefresh = [&](TKelItemObject *aItem) { refreshed << aItem; };
    run(actions, "Delete");
    EXPECT_EQ(removed, QStringList({"7", "4", "1"}));
    // A null item asks for a refresh of everything, and it comes once for three deletions.
    EXPECT_EQ(refreshed, QList<TKelItemObject *>({nullptr}));
    EXPECT_EQ(names(&list), QStringList({"0", "2", "3", "5", "6"}));
}

TEST_F(ReadyLists, newAndEdit_handTheObjectToTheHostInEdit)
{
    auto *actions = create<TKelEditActionList>();
    TKelItemObject *item = addItem("a");
    QList<TKelObject *> shown;
    list.OnChangeObject = [&](TKelObject *aObject) { shown << aObject; };

    run(actions, "Edit");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], item);
    // RevertFields is set while an object is being edited, which shows that the host receives it
    // ready for changes.
    EXPECT_TRUE(item->RevertFields != nullptr);
    // Ends the edit, so that the New command below starts with no edit open.
    item->RevertEdit();

    run(actions, "New");
    ASSERT_EQ(shown.size(), 2);
    auto *created = dynamic_cast<TKelItemObject *>(shown[1]);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, item);
    EXPECT_TRUE(created->Inserted);
    EXPECT_EQ(created->Owner, &list);
    EXPECT_TRUE(created->RevertFields != nullptr);
    EXPECT_EQ(list.Count(), 1); // joins the list only when applied
    // Holds is true although Count is still 1, so it also answers for a new object that waits to
    // be applied.
    EXPECT_TRUE(list.Holds(created));

    // The handlers are called directly, as the stock has nothing left to fill commands from;
    // without data they must neither throw nor show an object.
    stock.Data = nullptr;
    stock.ClearItems();
    EXPECT_NO_THROW(actions->actNew(nullptr));
    EXPECT_NO_THROW(actions->actEdit(nullptr));
    EXPECT_EQ(shown.size(), 2);
}
