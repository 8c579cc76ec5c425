/*
 * Tests a stock of command lists from its filling to the running of a command. Factories
 * registered in libraries add their lists to the stock when their type matches its data, FillItems
 * notes the objects the commands act on, and KelGenPopupMenu turns the commands into a menu. The
 * stock owns its command lists but only refers to the objects, which belong to another list and
 * may be freed at any time. Separate tests cover the words that encode shortcuts.
 */
#include <QKeyEvent>
#include <QMenu>

#include "kelactiontest.h"
#include "keluaction_adv.h"
#include "keludllreg.h"
#include "tbmenuitem.h"

namespace
{

using MakeList = std::function<std::unique_ptr<TKelActionList>(TKelActionStock *)>;

class TestActions : public TKelTempAction
{
public:
    TestActions(quint16 aType, MakeList aMake) : m_make(std::move(aMake)) { TypeObject = aType; }
    // The maker runs on each call, so a repeated CreateActions adds new lists and shares none.
    void CreateActions(TKelActionStock *aStock) override { aStock->Add(m_make(aStock)); }

private:
    MakeList m_make;
};

template <class T> MakeList make()
{
    // The new list is passed on as a pointer to the base class, so one MakeList type serves for
    // any T.
    return [](TKelActionStock *s) { return std::unique_ptr<TKelActionList>(std::make_unique<T>(s)); };
}

// A list whose commands the test gives.
class PlainList : public TKelActionList
{
public:
    explicit PlainList(TKelActionStock *aStock, QStringList *aFreed = nullptr, QString aName = {})
        : TKelActionList(aStock), m_freed(aFreed), m_name(std::move(aName))
    {
    }
    // Nothing is recorded when no string list was given; one that was given must outlive this
    // object.
    ~PlainList() override
    {
        if (m_freed)
            m_freed->append(m_name);
    }

private:
    QStringList *m_freed;
    QString m_name;
};

} // namespace

class ActionStock : public ActionTest
{
protected:
    void TearDown() override
    {
        // Libraries a test added are removed by name so that later tests do not find their
        // factories. Counting down keeps the indexes still to be visited valid after a deletion.
        for (const char *name : {"kelTestA.so", "kelTestB.so"})
            for (int i = LibraryList->Count() - 1; i >= 0; --i)
                if (LibraryList->GetLibrary(i)->Name == QLatin1String(name))
                    LibraryList->DeleteLib(i);
        ActionTest::TearDown();
    }
    // Destroyed with the fixture object, after TearDown, so lists left in it outlive the libraries
    // that made them.
    TKelActionStock stock;
};

TEST_F(ActionStock, CreateActions_takesMatchingFactoriesInLibraryOrder_andTheDefaultCommandFromTheFirstList)
{
    TKelLibrary *a = LibraryList->AddExeLibrary("kelTestA.so");
    TKelLibrary *b = LibraryList->AddExeLibrary("kelTestB.so");
    // Registered in the reverse of the expected order: b gets its factory first, yet the list from
    // a comes first because its library was added first. The factory for 108 does not match the
    // data and adds nothing.
    b->AddAction(std::make_unique<TestActions>(107, make<TKelOpenEditActionList>()));
    a->AddAction(std::make_unique<TestActions>(108, make<TKelEditActionList>()));
    a->AddAction(std::make_unique<TestActions>(107, make<TKelOpenActionList>()));

    stock.Data = &list;
    stock.CreateActions();

    ASSERT_EQ(stock.Count(), 2);
    EXPECT_TRUE(dynamic_cast<TKelOpenActionList *>(stock.GetAction(0)));
    EXPECT_TRUE(dynamic_cast<TKelOpenEditActionList *>(stock.GetAction(1)));
    EXPECT_EQ(stock.GetAction(1)->Stock, &stock);
    EXPECT_EQ(stock.GetDefaultAction(), stock.GetAction(0)->Actions->GetItem(0));
    // Enter is in both lists: the last list that has it wins.
    EXPECT_EQ(stock.FindShortCut(0x000D), stock.GetAction(1)->Actions->ActionByName("Open"));
    EXPECT_EQ(stock.FindShortCut(0x402D)->Caption, "New");
    // The low byte is that of Enter, 0x0D, yet nothing is found, because the whole word has to
    // match.
    EXPECT_EQ(stock.FindShortCut(0x2D0D), nullptr);
    // 0 stands for no shortcut, so it must not find a command that has none.
    EXPECT_EQ(stock.FindShortCut(0), nullptr);

    stock.CreateActions(); // nothing is cleared first
    EXPECT_EQ(stock.Count(), 4);
    EXPECT_THROW(stock.GetAction(4), EListError);
}

TEST_F(ActionStock, GetDefaultAction_findsSubEntries_andIsNilWithoutOne)
{
    EXPECT_EQ(stock.GetDefaultAction(), nullptr);
    auto *plain = stock.Add(std::make_unique<PlainList>(&stock));
    TTbAction *group = plain->Actions->AddAction("Group", 0, nullptr);
    // The group itself is not marked as default, so the search has to go down into its children to
    // find this one.
    TTbAction *sub = plain->Actions->AddChield("Sub", 0, nullptr, group, {stItem, stDefault});
    EXPECT_EQ(stock.GetDefaultAction(), sub);
}

TEST_F(ActionStock, FillItems_takesTheMarkedItems_orTheActiveItem_withoutOwningThem)
{
    for (const char *n : {"a", "b", "c"})
        addItem(n);
    // Item 1 is active while 0 and 2 are marked: the marks win, item 1 is left out, and the
    // stock's ActiveItem becomes the first marked item. Only without marks does the list's active
    // item count.
    list.SetActiveNum(1);
    list.GetItem(0)->SetSelected(true);
    list.GetItem(2)->SetSelected(true);

    stock.FillItems(&list);
    ASSERT_EQ(stock.ObjectCount(), 2);
    EXPECT_EQ(stock.Obj(0), list.GetItem(0));
    EXPECT_EQ(stock.Obj(1), list.GetItem(2));
    EXPECT_EQ(stock.ActiveItem, list.GetItem(0));
    EXPECT_EQ(stock.Objects->TypeObject, 107);

    stock.ClearItems();
    list.GetItem(0)->SetSelected(false);
    list.GetItem(2)->SetSelected(false);
    stock.FillItems(&list);
    ASSERT_EQ(stock.ObjectCount(), 1);
    EXPECT_EQ(stock.Obj(0), list.GetItem(1));

    // Clearing forgets the references: the items stay in their list.
    stock.Clear();
    EXPECT_EQ(stock.ObjectCount(), 0);
    EXPECT_EQ(stock.ActiveItem, nullptr);
    EXPECT_EQ(names(&list), QStringList({"a", "b", "c"}));
    EXPECT_EQ(list.GetItem(1)->ParentList(), &list);
    // The stock's object list refuses AddItem, which keeps an item from being put into a second
    // list that does not own it.
    EXPECT_THROW(stock.Objects->AddItem(list.GetItem(0)), EAbort);

    TKelListObject empty(nullptr);
    stock.FillItems(&empty);
    EXPECT_EQ(stock.ObjectCount(), 0);
    EXPECT_EQ(stock.ActiveItem, nullptr);
}

// The objects a command was to act on that are freed before it runs (a refresh of their list)
// drop out of the stock; the others stay in their order.
TEST_F(ActionStock, ObjectsFreedMeanwhile_dropOut_andTheActiveItemWithThem)
{
    for (const char *n : {"a", "b", "c"})
        addItem(n);
    for (int i = 0; i < 3; ++i)
        list.GetItem(i)->SetSelected(true);
    stock.FillItems(&list);
    ASSERT_EQ(stock.ObjectCount(), 3);
    // Kept as a pointer because its position changes: once "a" is freed, it moves from index 2 to
    // 1.
    TKelItemObject *c = list.GetItem(2);

    list.DelItem(0);
    list.ClearDeleted(); // frees "a", the active item
    EXPECT_EQ(stock.ActiveItem.get(), nullptr);
    ASSERT_EQ(stock.ObjectCount(), 2);
    EXPECT_EQ(stock.Obj(0), list.GetItem(0));
    EXPECT_EQ(stock.Obj(1), c);

    list.Clear(); // a refresh frees every item
    EXPECT_EQ(stock.ObjectCount(), 0);
    EXPECT_THROW(stock.GetObject(0), EListError);
    // Clearing must also work when the objects are already gone and the stock has emptied itself.
    stock.ClearItems();
    EXPECT_EQ(stock.ObjectCount(), 0);
}

TEST_F(ActionStock, Clear_freesTheListsLastFirst)
{
    QStringList freed;
    stock.Add(std::make_unique<PlainList>(&stock, &freed, "first"));
    stock.Add(std::make_unique<PlainList>(&stock, &freed, "second"));
    // Needed for more than the check: the lists write to the local freed when they die, while the
    // stock itself lives on after this body.
    stock.Clear();
    EXPECT_EQ(freed, QStringList({"second", "first"}));
    EXPECT_EQ(stock.Count(), 0);
}

TEST_F(ActionStock, Refresh_reachesTheOwnerThroughAnyList)
{
    QList<TKelItemObject *> refreshed;
    auto *plain = stock.Add(std::make_unique<PlainList>(&stock));
    plain->SendRefresh(nullptr); // no handler yet
    stock.OnRefresh = [&](TKelItemObject *aItem) { refreshed << aItem; };
    TKelItemObject *item = addItem("a");
    plain->SendRefresh(item);
    stock.Refresh(nullptr);
    EXPECT_EQ(refreshed, QList<TKelItemObject *>({item, nullptr}));
}

TEST_F(ActionStock, openCommand_sendsOpenBeforeAndAfter_andDoesNothingWithoutActiveItem)
{
    TKelItemObject *item = addItem("a");
    auto *open = static_cast<TKelOpenActionList *>(stock.Add(std::make_unique<TKelOpenActionList>(&stock)));
    // Cleared after the list is made, so that only what Execute runs is counted.
    doubles.scripts.runs.clear();
    ASSERT_EQ(open->Actions->Count(), 2);
    EXPECT_EQ(open->Actions->GetItem(1)->Style, asLine);

    open->Actions->GetItem(0)->Execute();
    EXPECT_TRUE(doubles.scripts.runs.isEmpty());

    stock.FillItems(&list);
    open->Actions->GetItem(0)->Execute();
    // Two equal entries: one sent before the command's work and one after it.
    EXPECT_EQ(doubles.scripts.runs, QStringList({"108:Open", "108:Open"}));
    EXPECT_EQ(item->GetChild(), nullptr); // no child type: the host is not asked to show anything
}

TEST(ShortCutCodec, keysAndModifiersGiveTheMenuShortcutWord)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        TShortCut expected;
    };
    // The low byte of the word is the key, and the modifiers are added on top: 0x2000 for Shift,
    // 0x4000 for Ctrl, 0x8000 for Alt. Ctrl+Shift+A is 0x4000 + 0x2000 + 0x41 = 0x6041. The keypad
    // flag adds no bit but selects another key code: 5 is 0x35 on the main keyboard and 0x65 on
    // the keypad. Combinations that cannot be expressed, such as those with Meta, give 0.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 0x000D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x000D},
        {Qt::Key_Return, Qt::ControlModifier, 0x400D},
        {Qt::Key_Insert, Qt::NoModifier, 0x002D},
        {Qt::Key_Insert, Qt::ControlModifier, 0x402D},
        {Qt::Key_Delete, Qt::ControlModifier, 0x402E},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x006A},
        {Qt::Key_Slash, Qt::KeypadModifier, 0x006F},
        // The main keyboard's "/", "*", "+", "-" and "." are typed text, not the keypad's keys.
        {Qt::Key_Slash, Qt::NoModifier, 0},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 0},
        {Qt::Key_Plus, Qt::ShiftModifier, 0},
        {Qt::Key_Minus, Qt::NoModifier, 0},
        {Qt::Key_Period, Qt::NoModifier, 0},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x006D},
        {Qt::Key_F, Qt::AltModifier, 0x8046},
        {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, 0x6041},
        {Qt::Key_5, Qt::NoModifier, 0x0035},
        {Qt::Key_5, Qt::KeypadModifier, 0x0065},
        {Qt::Key_F1, Qt::NoModifier, 0x0070},
        {Qt::Key_F12, Qt::ShiftModifier, 0x207B},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x2009},
        {Qt::Key_Escape, Qt::NoModifier, 0x001B},
        {Qt::Key_A, Qt::MetaModifier, 0},
        {Qt::Key_unknown, Qt::NoModifier, 0},
        {Qt::Key_Eacute, Qt::NoModifier, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutFromKey(c.key, c.mods), c.expected) << std::hex << c.key;
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(ShortCutFromKeyEvent(&press), c.expected) << std::hex << c.key;
    }
}

TEST(ShortCutCodec, theWordsOfTheReadyMadeListsSurviveAKeySequence)
{
    // 0x006A and 0x006F are the keypad's "*" and "/". Without the keypad flag those keys give 0 in
    // the table above, so they show whether the sequence keeps it. 0xC07B is Ctrl+Alt+F12: 0x4000
    // + 0x8000 + 0x7B.
    for (TShortCut word :
         {0x000D, 0x002D, 0x006A, 0x006F, 0x8046, 0x402D, 0x400D, 0x402E, 0x6041, 0x0070, 0xC07B})
        EXPECT_EQ(ShortCutFromKeySequence(ShortCutToKeySequence(word)), word) << std::hex << word;
    EXPECT_EQ(ShortCutFromKeySequence(QKeySequence()), 0);
}

TEST_F(ActionStock, popupMenu_followsTheCommands_enabledStateVisibilityParentsAndTags)
{
    auto *plain = stock.Add(std::make_unique<PlainList>(&stock));
    QList<QObject *> senders;
    auto record = [&](QObject *aSender) { senders << aSender; };
    TTbAction *run = plain->Actions->AddAction("Run", 0x000D, record);
    run->Tag = 42;
    TTbAction *off = plain->Actions->AddAction("Off", 0, record);
    off->SetEnabled(false);
    plain->Actions->AddLine();
    TTbAction *hidden = plain->Actions->AddAction("Hidden", 0, record);
    hidden->Visible = false;
    TTbAction *group = plain->Actions->AddAction("Group", 0, nullptr);
    plain->Actions->AddChield("Inner", 0, record, group);
    plain->Actions->AddChield("Orphan", 0, record, hidden); // its parent has no item

    QMenu menu;
    menu.addAction("left over");
    KelGenPopupMenu(&menu, &stock);

    QStringList shown;
    for (QAction *a : menu.actions())
        shown << a->text() + (a->isEnabled() ? "" : "(off)");
    // The entry "left over" is gone, and neither the line nor the hidden command has an item.
    // "Inner" is missing because it sits in the submenu of "Group", while "Orphan" moves up to the
    // top level.
    EXPECT_EQ(shown, QStringList({"Run", "Off(off)", "Group", "Orphan"}));
    QAction *groupItem = menu.actions()[2];
    ASSERT_NE(groupItem->menu(), nullptr);
    ASSERT_EQ(groupItem->menu()->actions().size(), 1);
    EXPECT_EQ(groupItem->menu()->actions()[0]->text(), "Inner");
    EXPECT_TRUE(menu.actions()[0]->shortcut().isEmpty());

    QAction *runItem = menu.actions()[0];
    EXPECT_EQ(KelMenuItemTag(runItem), 42);
    // The command itself is not a menu item, so the result is 0 although its Tag is 42.
    EXPECT_EQ(KelMenuItemTag(run), 0);
    runItem->trigger();
    EXPECT_TRUE(senders.isEmpty()); // once the click's event is over
    menu.actions()[1]->trigger();   // disabled: runs nothing
    // The trigger only queues the command; the handler runs here, in the event loop. One sender in
    // the list also proves that the disabled item queued nothing.
    QCoreApplication::processEvents();
    ASSERT_EQ(senders.size(), 1);
    // The handler is given the menu item and not the command, so it can read the tag from its
    // sender.
    EXPECT_EQ(senders[0], runItem);

    // Rebuilt from scratch each time; a command enabled again shows enabled.
    off->SetEnabled(true);
    // The items fetched before belong to the former build, so the menu is read by index again.
    // Four entries and not eight show that the old ones were replaced.
    KelGenPopupMenu(&menu, &stock);
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
}
