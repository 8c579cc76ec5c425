/*
 * Checks the list viewer: a grid over a list, a status text with the active row and the count, and
 * an action stock that supplies the commands for keys, double clicks and the popup menu. Tests
 * register a RecordingList through a library, let SetData build the stock, then send events and
 * compare the recorded runs. A command does not run inside the event that asks for it, so
 * processEvents must come before the check. The viewer also has to drop its callback when it lets
 * a list go.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "kelactiontest.h"
#include "kelfviewlist.h"
#include "keluaction_adv.h"
#include "keludllreg.h"

namespace
{

using MakeList = std::function<std::unique_ptr<TKelActionList>(TKelActionStock *)>;

// Leaves the making of the action list to a function, so a test can choose the list class and
// capture its own log.
class TestActions : public TKelTempAction
{
public:
    TestActions(quint16 aType, MakeList aMake) : m_make(std::move(aMake)) { TypeObject = aType; }
    // Runs for each stock that is built, so every stock gets an action list of its own, whose
    // ownership passes to the stock.
    void CreateActions(TKelActionStock *aStock) override { aStock->Add(m_make(aStock)); }

private:
    MakeList m_make;
};

// Records each run of its commands with the names of the objects the stock holds.
class RecordingList : public TKelActionList
{
public:
    RecordingList(TKelActionStock *aStock, QStringList *aRuns, const QString &aPrefix)
        : TKelActionList(aStock)
    {
        // run(what) returns the handler. The handler copies the prefix and the command name
        // because it is called after this constructor has returned, and it reads the stock when it
        // runs, not when it is made.
        auto run = [this, aRuns, aPrefix](const QString &aWhat) {
            return [this, aRuns, aPrefix, aWhat](QObject *) {
                QStringList names;
                for (int i = 0; i < Stock->ObjectCount(); ++i)
                    names << Stock->GetObject(i)->GetFBN("name")->GetString();
                *aRuns << aPrefix + aWhat + "(" + names.join(',') + ")";
            };
        };
        // Enter runs Open by its key, and stDefault makes it the command of a double click.
        Actions->AddAction("Open", 0x000D, run("open"), {stDefault});
        Actions->AddLine();
        TTbAction *edit = Actions->AddAction("Edit", 0x4045, run("edit")); // Ctrl+E
        // Decided once, while the list is being built. A menu that is to show the current state
        // therefore needs a newly built stock each time it opens.
        edit->Enabled = aStock->ActiveItem != nullptr;
        // Present in the list but not in the menu: the tests expect Open and Edit alone.
        Actions->AddAction("Hidden", 0, run("hidden"))->Visible = false;
    }
};

class ListViewer : public ActionTest
{
protected:
    void TearDown() override
    {
        // Counts down so that a deletion does not move the entries still to be looked at. A test's
        // viewer is a local, so it is gone before the factories behind its commands are deleted.
        for (int i = LibraryList->Count() - 1; i >= 0; --i)
            if (LibraryList->GetLibrary(i)->Name.startsWith("kelViewTest"))
                LibraryList->DeleteLib(i);
        ActionTest::TearDown();
    }
    void registerList(const QString &aPrefix, quint16 aType = 107)
    {
        // The start of the name matters: TearDown finds the libraries to delete by it.
        TKelLibrary *lib = LibraryList->AddExeLibrary("kelViewTest" + aPrefix + ".so");
        // The factory holds a pointer to the fixture, whose runs it fills. TearDown deletes the
        // library, so the factory does not outlive the fixture.
        lib->AddAction(std::make_unique<TestActions>(aType, [this, aPrefix](TKelActionStock *s) {
            return std::make_unique<RecordingList>(s, &runs, aPrefix);
        }));
    }
    std::unique_ptr<TKelFListViewer> makeViewer()
    {
        // Has no parent widget, so the unique_ptr is its one owner. The status handler is set
        // before the caller gives any data, so the first report is caught as well.
        auto viewer = std::make_unique<TKelFListViewer>();
        viewer->SetOnStatusBar(
            [this](quint8 aBar, const QString &aText) { status << QString::number(aBar) + ":" + aText; });
        viewer->AddHeader("name", "Name", kft_string, 0, wsFixed);
        return viewer;
    }
    void press(QWidget *aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, aKey, aModifiers);
        QCoreApplication::sendEvent(aWidget, &event);
    }
    QString cellText(TKelFListViewer &aViewer, int aRow)
    {
        auto *header = static_cast<TTbGrdStrHdr *>(aViewer.TbHeader->GetHeader(0));
        // The "?" tells a cell that the viewer left alone from one it filled with an empty text.
        // Column 0 must be a text column, as makeViewer adds it, or the cast above would be wrong.
        header->Value = "?";
        aViewer.grdGetCellData(0, aRow, header);
        return header->Value;
    }
    QStringList menuTexts(QMenu *aMenu)
    {
        QStringList texts;
        // A separator would be listed as an empty text. The expected lists hold none, so index 1
        // in the menu is Edit.
        for (QAction *a : aMenu->actions())
            texts << a->text() + (a->isEnabled() ? "" : "[off]");
        return texts;
    }

    QStringList runs;
    QStringList status;
};

} // namespace

TEST_F(ListViewer, emptyList_noRowsNoActiveRow_andEnterFindsOpenWhichDoesNothing)
{
    auto *lib = LibraryList->AddExeLibrary("kelViewTestOpen.so");
    // Uses TKelOpenEditActionList instead of the recorder, to see what its Open does when there is
    // no item.
    lib->AddAction(std::make_unique<TestActions>(
        107, [](TKelActionStock *s) { return std::make_unique<TKelOpenEditActionList>(s); }));
    auto viewer = makeViewer();
    viewer->SetData(&list);

    EXPECT_EQ(viewer->grd->RowLimit(), 0);
    EXPECT_EQ(viewer->grd->ActiveRow(), 0);
    EXPECT_EQ(status, QStringList({"0:0 / 0"}));
    int shown = 0;
    // Counts requests to show an object; on an empty list Open has none to pass on.
    list.OnChangeObject = [&](TKelObject *) { ++shown; };
    press(viewer->grd, Qt::Key_Return);
    QCoreApplication::processEvents(); // the command runs after the key's event
    ASSERT_EQ(viewer->ActionStock->Count(), 1);
    TTbActionList *commands = viewer->ActionStock->GetAction(0)->Actions.get();
    // LastAction shows that the key did find Open, so the count of 0 below means that the command
    // did nothing, not that it was missed.
    EXPECT_EQ(commands->LastAction, commands->ActionByName("Open"));
    EXPECT_EQ(shown, 0);
}

TEST_F(ListViewer, smallList_rowsActiveRowStatusAndCells)
{
    for (const char *name : {"alpha", "beta", "gamma"})
        addItem(name);
    // ActiveNum counts from 0 and grid rows from 1: item 1 is grid row 2 and is reported as 2 / 3.
    list.SetActiveNum(1);
    auto viewer = makeViewer();
    viewer->SetData(&list);

    EXPECT_EQ(viewer->grd->RowLimit(), 3);
    EXPECT_EQ(viewer->grd->ActiveRow(), 2);
    EXPECT_EQ(status, QStringList({"0:2 / 3"}));
    EXPECT_EQ(cellText(*viewer, 3), "gamma");
    EXPECT_EQ(cellText(*viewer, 4), "?"); // outside the list: left alone
    EXPECT_EQ(cellText(*viewer, 0), "?");

    viewer->grd->SetActiveRow(3); // the grid moves the list
    // Grid row 3 is item 2, and the move is reported without a Refresh.
    EXPECT_EQ(list.ActiveNum, 2);
    EXPECT_EQ(status.last(), "0:3 / 3");

    list.SetActiveNum(0);
    viewer->Refresh(nullptr); // the list moves the grid
    EXPECT_EQ(viewer->grd->ActiveRow(), 1);
}

// Rows that come or go without the list's active-item event (an import, a paced fetch, a
// delete) are counted in the status bar at the next Refresh, and only when the count changed.
TEST_F(ListViewer, rowsAddedOrDeletedQuietly_refreshShowsTheNewCountOnce)
{
    for (const char *name : {"alpha", "beta"})
        addItem(name);
    list.SetActiveNum(0);
    auto viewer = makeViewer();
    viewer->SetData(&list);
    ASSERT_EQ(status, QStringList({"0:1 / 2"}));

    viewer->Refresh(nullptr);
    EXPECT_EQ(status, QStringList({"0:1 / 2"})) << "same count: nothing new to show";

    for (const char *name : {"gamma", "delta", "epsilon"})
        addItem(name);
    // Three items join the two, so 5 rows are shown, while the active row stays 1.
    viewer->Refresh(list.GetItem(4));
    EXPECT_EQ(viewer->grd->RowLimit(), 5);
    EXPECT_EQ(status.last(), "0:1 / 5");
    // The number of reports is kept because a repeated report would have the same last text and go
    // unnoticed.
    const qsizetype reports = status.size();
    viewer->Refresh(nullptr);
    EXPECT_EQ(status.size(), reports);

    // Index 4 is the last of five. The active item 0 is not touched, so only the count changes, to
    // 4.
    list.DelItem(4);
    viewer->Refresh(nullptr);
    EXPECT_EQ(status.last(), "0:1 / 4");

    // Another list shown: its own count, reported once.
    TKelListObject other(nullptr);
    other.TypeObject = 107;
    status.clear();
    viewer->SetData(&other);
    EXPECT_EQ(status, QStringList({"0:0 / 0"}));
}

TEST_F(ListViewer, markedRow_isDrawnWithARedFont)
{
    addItem("alpha");
    addItem("beta")->SetSelected(true);
    auto viewer = makeViewer();
    viewer->SetData(&list);
    auto fontColour = [&](int aRow) {
        QBrush brush;
        QFont font;
        // Starts as black, so a row whose colour the viewer leaves alone reads as black.
        QColor colour(Qt::black);
        TCellAlignment alignment = caTopLeft;
        viewer->grdGetCellProp(0, aRow, viewer->TbHeader->GetHeader(0), brush, font, colour, alignment);
        return colour;
    };
    EXPECT_EQ(fontColour(1), QColor(Qt::black));
    // Grid row 2 is beta, the marked item.
    EXPECT_EQ(fontColour(2), QColor(255, 0, 0));
    list.GetItem(1)->SetSelected(false);
    viewer->Refresh(list.GetItem(1));
    EXPECT_EQ(fontColour(2), QColor(Qt::black));
}

TEST_F(ListViewer, addHeader_classWidthAndStylePerFieldType)
{
    // What AddHeader should make of a field type when it is given width 0: the header class, the
    // default width and the width style.
    struct Case {
        TMavFieldType type;
        const char *kind;
        int width;
        TCellWidthStyle style;
    };
    // The headers are asked for with wsByPercent. Text and memo columns turn that into wsSpace,
    // the others keep it. Flags and small numbers are number columns here, while the item-list
    // viewer makes text columns of them.
    const Case cases[] = {
        {kft_integer, "int", 80, wsByPercent},    {kft_date, "date", 80, wsByPercent},
        {kft_datetime, "date", 120, wsByPercent}, {kft_float, "float", 80, wsByPercent},
        {kft_memo, "memo", 0, wsSpace},           {kft_boolean, "int", 20, wsByPercent},
        {kft_smallint, "int", 40, wsByPercent},   {kft_string, "str", 80, wsSpace},
        {kft_autoinc, "str", 80, wsSpace},        {kft_stream, "str", 80, wsSpace},
        {kft_index, "str", 80, wsSpace},
    };
    auto kindOf = [](TTbGrdHdr *h) -> QString {
        if (dynamic_cast<TTbGrdIntHdr *>(h))
            return "int";
        if (dynamic_cast<TTbGrdDateHdr *>(h))
            return "date";
        if (dynamic_cast<TTbGrdFloatHdr *>(h))
            return "float";
        if (dynamic_cast<TTbGrdMemoHdr *>(h))
            return "memo";
        if (dynamic_cast<TTbGrdStrHdr *>(h))
            return "str";
        return "?";
    };
    TKelFListViewer viewer;
    for (const Case &c : cases) {
        // Puts the field type into a failure message, since the cases share the same checks.
        SCOPED_TRACE(FieldTypeToStr(c.type).toStdString());
        TTbGrdHdr *h = viewer.AddHeader("f", "F", c.type, 0, wsByPercent);
        EXPECT_EQ(kindOf(h), c.kind);
        EXPECT_EQ(h->ColumnWidth(), c.width);
        EXPECT_EQ(h->WidthStyle, c.style);
        EXPECT_EQ(h->MinWidth, 20);
        EXPECT_EQ(h->Name(), "gh_f");
        EXPECT_EQ(h->Caption(), "F");
    }
    // The columns all have the same name and are still kept side by side: eleven cases give eleven
    // columns.
    EXPECT_EQ(viewer.TbHeader->Count(), int(std::size(cases)));
    TTbGrdHdr *given = viewer.AddHeader("n", "N", kft_string, 55, wsFixed); // a given width keeps its style
    EXPECT_EQ(given->ColumnWidth(), 55);
    EXPECT_EQ(given->WidthStyle, wsFixed);
    // Starts the header anew and so drops the twelve columns made so far, eleven from the cases
    // and the one with a given width.
    viewer.CreateHeader();
    EXPECT_EQ(viewer.TbHeader->Count(), 0);
}

TEST_F(ListViewer, numberColumns_showFieldValues_andZeroForText)
{
    TKelItemObject *item = addItem("alpha");
    item->Fields->AddField("qty", kft_integer, "42");
    // The field's text has a decimal comma: "2,5" must reach the cell as the number 2.5.
    item->Fields->AddField("price", kft_float, "2,5");
    item->Fields->AddField("code", kft_string, "x1");
    // Made directly and not by makeViewer, which would put a name column first; here column 0 is
    // qty.
    TKelFListViewer viewer;
    viewer.SetData(&list);
    auto *qty = static_cast<TTbGrdIntHdr *>(viewer.AddHeader("qty", "Qty", kft_integer, 0, wsFixed));
    auto *price = static_cast<TTbGrdFloatHdr *>(viewer.AddHeader("price", "Price", kft_float, 0, wsFixed));
    auto *code = static_cast<TTbGrdIntHdr *>(viewer.AddHeader("code", "Code", kft_integer, 0, wsFixed));
    // The text x1 gives no number. The 7 set beforehand proves that the viewer writes the 0 and
    // does not merely leave the cell alone.
    code->Value = 7;
    for (int col = 0; col < 3; ++col)
        viewer.grdGetCellData(col, 1, viewer.TbHeader->GetHeader(col));
    EXPECT_EQ(qty->Value, 42);
    EXPECT_DOUBLE_EQ(price->Value, 2.5);
    EXPECT_EQ(code->Value, 0);
}

TEST_F(ListViewer, shortcut_theLastActionListWithTheKeyWins_andSeesTheMarks)
{
    registerList("A.");
    registerList("B.");
    addItem("alpha")->SetSelected(true);
    addItem("beta");
    addItem("gamma")->SetSelected(true);
    // Makes beta active although it is not marked, so the run shows which of the two counts.
    list.SetActiveNum(1);
    auto viewer = makeViewer();
    viewer->SetData(&list);
    ASSERT_EQ(viewer->ActionStock->Count(), 2);

    press(viewer->grd, Qt::Key_E, Qt::ControlModifier);
    press(viewer->grd, Qt::Key_E); // no command has plain E
    EXPECT_TRUE(runs.isEmpty());   // the command runs after the key's event
    QCoreApplication::processEvents();
    // Both lists have a command on Ctrl+E, and B was registered last. It gets the marked items,
    // alpha and gamma, and not the active beta.
    EXPECT_EQ(runs, QStringList({"B.edit(alpha,gamma)"}));
}

// The window around a page: records the keys that reach it.
class KeyWindow : public QWidget
{
public:
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override
    {
        // Qt passes a key press that a child does not accept on to its parent, which is how a key
        // gets here.
        keys << QKeySequence(aEvent->keyCombination()).toString();
    }
};

TEST_F(ListViewer, aKeyThatRunsACommand_isTaken_otherKeysReachTheWindow)
{
    registerList("A.");
    addItem("alpha");
    list.SetActiveNum(0);
    KeyWindow window;
    auto *viewer = new TKelFListViewer(&window); // owned by the window
    viewer->AddHeader("name", "Name", kft_string, 0, wsFixed);
    viewer->SetData(&list);

    press(viewer->grd, Qt::Key_E, Qt::ControlModifier); // "Edit"
    // No command has this key, so the viewer must leave it unaccepted for the window to see it.
    press(viewer->grd, Qt::Key_C, Qt::ControlModifier); // no command of the page
    QCoreApplication::processEvents();
    // Nothing is marked, so the command gets the active item alone.
    EXPECT_EQ(runs, QStringList({"A.edit(alpha)"}));
    EXPECT_EQ(window.keys, QStringList({"Ctrl+C"}));
    viewer->MyCloseForm();
}

TEST_F(ListViewer, doubleClick_runsTheDefaultCommandWithTheMarkedItems)
{
    registerList("A.");
    addItem("alpha")->SetSelected(true);
    addItem("beta");
    addItem("gamma")->SetSelected(true);
    auto viewer = makeViewer();
    viewer->SetData(&list);
    // Emitting the signal needs no shown window and no mouse events. The command gets the marked
    // items, whichever row was clicked.
    emit viewer->grd->doubleClicked(viewer->grd->model()->index(1, 0));
    EXPECT_TRUE(runs.isEmpty()); // after the double click's event
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, QStringList({"A.open(alpha,gamma)"}));

    for (int i = 0; i < list.Count(); ++i)
        list.GetItem(i)->SetSelected(false);
    // With the marks gone the active item counts: number 1 is beta.
    list.SetActiveNum(1);
    viewer->grdDblClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.last(), "A.open(beta)");
}

TEST_F(ListViewer, popup_isBuiltEachTimeItOpens_forTheMarkedItemsElseTheActive_withEnabledFromTheCommand)
{
    registerList("A.");
    addItem("alpha")->SetSelected(true);
    addItem("beta");
    auto viewer = makeViewer();
    viewer->SetData(&list);
    // Takes the active item away, so only the mark on alpha can enable Edit.
    list.SetActiveNum(-1);

    viewer->pmList->popup(QPoint(0, 0)); // no active item, but a marked one: Edit is on
    // The entries stay in the menu after hide(), so they can still be read and triggered; the next
    // popup builds them again.
    viewer->pmList->hide();
    EXPECT_EQ(menuTexts(viewer->pmList), QStringList({"Open", "Edit"}));
    list.GetItem(0)->SetSelected(false);
    viewer->pmList->popup(QPoint(0, 0)); // neither: Edit is off
    viewer->pmList->hide();
    EXPECT_EQ(menuTexts(viewer->pmList), QStringList({"Open", "Edit[off]"}));
    list.GetItem(0)->SetSelected(true);

    // Now alpha is marked and beta is active, so the run below shows that the mark goes before the
    // active item.
    list.SetActiveNum(1);
    viewer->pmList->popup(QPoint(0, 0));
    viewer->pmList->hide();
    EXPECT_EQ(menuTexts(viewer->pmList), QStringList({"Open", "Edit"}));
    // After three popups there is still one action list: the stock is built anew, not added to.
    EXPECT_EQ(viewer->ActionStock->Count(), 1);
    viewer->pmList->actions().at(1)->trigger();
    QCoreApplication::processEvents();               // the command runs after the click's event
    EXPECT_EQ(runs, QStringList({"A.edit(alpha)"})); // the marked items, as a key gives them

    list.GetItem(0)->SetSelected(false);
    viewer->pmList->popup(QPoint(0, 0));
    viewer->pmList->hide();
    viewer->pmList->actions().at(1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.last(), "A.edit(beta)"); // none marked: the active item
}

TEST_F(ListViewer, setDataAgain_buildsTheStockAnew_andReleasesTheListShownBefore)
{
    registerList("A.");
    addItem("alpha");
    TKelListObject other(nullptr);
    other.TypeObject = 107;
    auto viewer = makeViewer();
    viewer->SetData(&list);
    viewer->SetData(&list);
    // The list was set twice; a stock that was added to would hold 2 action lists here.
    EXPECT_EQ(viewer->ActionStock->Count(), 1);

    viewer->SetData(&other);
    // A list that is no longer shown must not call the viewer, so its callback goes when other
    // takes its place.
    EXPECT_FALSE(list.OnChangeActive);
    EXPECT_TRUE(other.OnChangeActive);
    viewer->MyCloseForm();
    EXPECT_FALSE(other.OnChangeActive);
    EXPECT_EQ(viewer->ListData(), nullptr);
}

TEST_F(ListViewer, destroyedWhileAttached_leavesNoCallbackBehind)
{
    addItem("alpha");
    addItem("beta");
    {
        // The viewer ends with this block and without MyCloseForm, so its destructor alone has to
        // clear the callback.
        auto viewer = makeViewer();
        viewer->SetData(&list);
    }
    EXPECT_FALSE(list.OnChangeActive);
    list.SetActiveNum(1); // would call into the freed viewer
    EXPECT_EQ(list.ActiveNum, 1);
}

TEST_F(ListViewer, rightClick_makesTheRowUnderTheMouseActive_andTheMenuActsOnIt)
{
    registerList("A.");
    addItem("alpha");
    addItem("beta");
    addItem("gamma");
    list.SetActiveNum(0);
    auto viewer = makeViewer();
    viewer->resize(300, 200);
    viewer->SetData(&list);
    viewer->show();
    // The cells of a scroll area are drawn on its viewport, so the mouse events go there, with
    // positions in its coordinates.
    QWidget *cells = viewer->grd->viewport();
    // Row 3 is gamma. The rectangle is read after the viewer got its size and was shown, so the
    // point lies on a cell that is laid out.
    const QPoint at = viewer->grd->CellRect(0, 3).center();
    // What the platform sends for a right click: press, context menu, release.
    QMouseEvent press(QEvent::MouseButtonPress, at, cells->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(cells, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
    QApplication::sendEvent(cells, &menu);
    QMouseEvent release(QEvent::MouseButtonRelease, at, cells->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(cells, &release);
    // Grid row 3 is item 2; before the click item 0 was active.
    EXPECT_EQ(list.ActiveNum, 2);
    // The menu opened before the button was released, and that release must not close it again.
    ASSERT_TRUE(viewer->pmList->isVisible());
    viewer->pmList->hide();
    ASSERT_EQ(menuTexts(viewer->pmList), QStringList({"Open", "Edit"}));
    viewer->pmList->actions().at(1)->trigger();
    QCoreApplication::processEvents(); // the command runs after the click's event
    EXPECT_EQ(runs, QStringList({"A.edit(gamma)"}));
}

TEST_F(ListViewer, nullNumbers_markTheHeaderNull_soTheCellShowsNothing)
{
    TKelItemObject *item = addItem("alpha");
    // A field added without a value is null, unlike the fields of beta below, which hold zeros and
    // a small number.
    item->Fields->AddField("qty", kft_integer);
    item->Fields->AddField("price", kft_float);
    item->Fields->AddField("flag", kft_boolean);
    TKelItemObject *other = addItem("beta");
    other->Fields->AddField("qty", kft_integer, "0");
    other->Fields->AddField("price", kft_float, "0,5");
    other->Fields->AddField("flag", kft_boolean, "0");
    TKelFListViewer viewer;
    viewer.SetData(&list);
    for (const char *name : {"qty", "price", "flag"}) {
        // The type comes from the field itself, so each column gets the header class that belongs
        // to its field.
        TMavFieldType type = list.GetItem(0)->GetFBN(name)->FieldType();
        TTbGrdHdr *header = viewer.AddHeader(name, name, type, 0, wsFixed);
        viewer.grdGetCellData(0, 1, header);
        EXPECT_TRUE(header->IsNull) << name;
        // The same header serves both rows, so this call must also take back the null mark that
        // row 1 left. A stored 0 is a value and must be shown.
        viewer.grdGetCellData(0, 2, header);
        EXPECT_FALSE(header->IsNull) << name;
    }
}
