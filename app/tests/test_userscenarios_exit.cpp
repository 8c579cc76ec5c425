// Leaving the program as a user does, with work not saved: every save question at exit (the data
// page's, each project's) answered Cancel keeps the program running with everything as it was,
// Yes and No keep their meaning, from System -> Exit as from the window manager's close; and
// and so when the program is told to end by SIGTERM or SIGINT (the session's logout, kill, Ctrl+C);
// what a page still holds (a new report with its band, an FTP connection just OK'd, a table
// defined on the data's "Special" page) is saved with its project. The layout databases, the
// FTP store and the user's database are read back with their own engines afterwards. Leaving the
// data page inside the project window (a node clicked, the connection's node collapsed) asks so too.
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <csignal>

#include "fulldisk.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "ovusgrid.h"
#include "programtest.h"

namespace
{

// How the user leaves the program.
enum class TExitWay { Menu, WindowManager, TermSignal, IntSignal };

class ExitScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna')"),
                        QStringLiteral("INSERT INTO customers VALUES (2, 'Bert')")});
    }

    // Leaves the program: System -> Exit, the window manager's close of the main window, or a
    // signal to the process.
    static void Exit(TExitWay aWay)
    {
        ASSERT_TRUE(FrmMain);
        if (aWay == TExitWay::WindowManager) {
            FrmMain->windowHandle()->close();
            return;
        }
        if (aWay == TExitWay::TermSignal || aWay == TExitWay::IntSignal) {
            ASSERT_EQ(std::raise(aWay == TExitWay::TermSignal ? SIGTERM : SIGINT), 0);
            return;
        }
        SystemExit();
    }
    // The program is still running: its main window shows and nothing was shut down.
    static bool Running() { return FrmMain && FrmMain->isVisible() && !FrmMain->ShutdownDone(); }
    // The answer to the next question box: its text noted, the button clicked.
    void Answer(const QString &aButton)
    {
        answers.Add([this, aButton](QWidget *aBox) {
            auto *box = qobject_cast<QMessageBox *>(aBox);
            asked << (box ? box->text() : aBox->windowTitle());
            EXPECT_TRUE(ClickButton(aBox, aButton)) << aButton.toStdString();
        });
    }
    // The program after a shutdown that was not stopped: freed as the harness does.
    void Ended()
    {
        EXPECT_FALSE(FrmMain && FrmMain->isVisible());
        delete FrmMain.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The table list of the connection: its "Tables" node clicked in the tree.
    static QTableView *ShowTables()
    {
        ClickNode(QStringLiteral("Tables"));
        return ListGrid(QStringLiteral("FrmTableList"));
    }
    // The data page of the table in row aRow of the table list ("View data" from its pop-up
    // menu), its rows loaded.
    static QWidget *ViewData(QTableView *aTables, int aRow)
    {
        EXPECT_TRUE(waitFor([&] { return aTables->model()->rowCount() > aRow; }));
        RightClick(aTables->viewport(), aTables->visualRect(aTables->model()->index(aRow, 1)).center());
        EXPECT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
        QWidget *page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = Find<QWidget>(QStringLiteral("FrmDataList"));
            auto *stop = page ? page->findChild<QWidget *>(QStringLiteral("bStop")) : nullptr;
            return page && stop && !stop->isEnabled();
        })) << "no data page";
        return page;
    }
    // A cell of the data grid typed over and left with Enter.
    static void TypeIntoCell(QWidget *aPage, int aRow, int aCol, const QString &aText)
    {
        auto *grid = aPage->findChild<TTbEventGrid *>();
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(aRow, aCol)).center());
        QLineEdit *editor = nullptr;
        ASSERT_TRUE(waitFor([&] {
            editor = nullptr;
            for (auto *e : grid->findChildren<QLineEdit *>())
                if (e->isVisible())
                    editor = e;
            return editor != nullptr;
        })) << "no cell editor";
        editor->selectAll();
        QTest::keyClicks(editor, aText);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A new connection (not saved) and, on the data page of its first table, the first row's
    // name typed over ("Annabel"), not applied.
    void NewConnectionWithAnEditedRow(QWidget *&aData)
    {
        NewConnection(QStringLiteral("shop"), db);
        ASSERT_FALSE(HasFatalFailure());
        QTableView *tables = ShowTables();
        ASSERT_NE(tables, nullptr) << "the table list does not show";
        aData = ViewData(tables, 0);
        ASSERT_NE(aData, nullptr);
        Click(Button(aData, QStringLiteral("bEdit")));
        TypeIntoCell(aData, 0, 2, QStringLiteral("Annabel"));
    }
    // The tree's node of the object whose page is shown: that of the nearest object above it that
    // has a node.
    static QTreeWidgetItem *ShownNode()
    {
        TFrmTreeList *window = Projects();
        for (TKelObject *o = window->CurrentObject(); o; o = o->Owner)
            if (QTreeWidgetItem *node = window->FindNode(o))
                return node;
        return nullptr;
    }
    // The project window whose root is the project of that name, its tab brought to the front.
    static TFrmTreeList *ProjectWindow(const QString &aProject)
    {
        TKelListObject *root = LibraryList->Projects.GetProject(aProject);
        TFrmTreeList *window = nullptr;
        for (TFrmTreeList *w : FrmMain->findChildren<TFrmTreeList *>())
            if (root && w->Root() == root)
                window = w;
        if (!window)
            return nullptr;
        QTabWidget *tabs = FrmMain->PC;
        if (tabs->currentWidget() != window)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(tabs->indexOf(window)).center());
        waitFor([&] { return window->isVisible() && !window->ChangeFormTimer->isActive(); });
        return window;
    }
    // The pop-up menu's entry on the list page's grid: on the row, or below the rows (-1).
    static bool ContextMenu(QWidget *aPage, int aRow, const QString &aEntry)
    {
        auto *grid = aPage ? aPage->findChild<QTableView *>() : nullptr;
        if (!grid)
            return false;
        const QPoint at = aRow < 0 ? QPoint(40, grid->viewport()->height() - 8)
                                   : grid->visualRect(grid->model()->index(aRow, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        RightClick(grid->viewport(), at);
        return ClickMenuEntry(aEntry);
    }
    // Ctrl+S as the window system delivers it: to the control with the keyboard focus, or to the
    // active window when no control has it.
    static void CtrlS()
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : QApplication::activeWindow(), Qt::Key_S, Qt::ControlModifier);
    }
    QString staticDb() const { return home.filePath(QStringLiteral("Layout/KelbaseLayout_static.sqlite")); }
    QByteArray FtpStore() const
    {
        QFile f(home.filePath(QStringLiteral("FTP/FTP.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString db;
    QStringList asked; // the texts of the questions answered, in order
};

const QString dataQuestion = QStringLiteral("Data not saved. Do you want save data?");

class ExitWayScenario : public ExitScenario, public ::testing::WithParamInterface<TExitWay>
{
};

} // namespace

// A new connection and a data edit, neither saved. Cancel on the data question, then on the
// project question, keeps the program running with the edit and the connection; then Yes to
// the data and Yes (System -> Exit) or No (window manager, a signal) to the project ends it. A
// signal the user answered with Cancel leaves the next one asking again.
TEST_P(ExitWayScenario, cancelOnEachSaveQuestion_keepsTheProgramAndTheWork_YesAndNoEndIt)
{
    Start();
    QWidget *data = nullptr;
    NewConnectionWithAnEditedRow(data);
    ASSERT_FALSE(HasFatalFailure());

    // Cancel on the data question: nothing closes, nothing is written, nothing more is asked.
    Answer(QStringLiteral("Cancel"));
    Exit(GetParam());
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(asked, QStringList{dataQuestion});
    EXPECT_TRUE(Running());
    EXPECT_EQ(Find<QWidget>(QStringLiteral("FrmDataList")), data);
    EXPECT_TRUE(Button(data, QStringLiteral("bApply"))->isEnabled()) << "the data edit is gone";
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers WHERE id = 1"), QStringList{"Anna"});
    EXPECT_FALSE(LayoutHolds(QStringLiteral("shop")));

    // Yes to the data, Cancel on the connections: the data is stored, the program goes on.
    asked.clear();
    Answer(QStringLiteral("Yes"));
    Answer(QStringLiteral("Cancel"));
    Exit(GetParam());
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], dataQuestion);
    EXPECT_TRUE(asked[1].contains(QStringLiteral("Connections"))) << asked[1].toStdString();
    EXPECT_TRUE(Running());
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers WHERE id = 1"), QStringList{"Annabel"});
    EXPECT_FALSE(LayoutHolds(QStringLiteral("shop")));
    ASSERT_NE(ListGrid(), nullptr);
    EXPECT_TRUE(Projects()->IsModified()) << "the new connection is gone";

    // Asked once more: Yes keeps the connection, No leaves it out; the program ends.
    asked.clear();
    const bool yes = GetParam() == TExitWay::Menu;
    Answer(yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    Exit(GetParam());
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Connections"))) << asked[0].toStdString();
    Ended();
    EXPECT_EQ(LayoutHolds(QStringLiteral("shop")), yes);
    EXPECT_EQ(LayoutHolds(db), yes);
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers ORDER BY id"), (QStringList{"Annabel", "Bert"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitWayScenario,
                         ::testing::Values(TExitWay::Menu, TExitWay::WindowManager, TExitWay::TermSignal,
                                           TExitWay::IntSignal),
                         [](const ::testing::TestParamInfo<TExitWay> &aInfo) {
                             switch (aInfo.param) {
                             case TExitWay::Menu:
                                 return std::string("SystemExit");
                             case TExitWay::WindowManager:
                                 return std::string("WindowManager");
                             case TExitWay::TermSignal:
                                 return std::string("SIGTERM");
                             case TExitWay::IntSignal:
                                 break;
                             }
                             return std::string("SIGINT");
                         });

// Collapsing the connection's node with the data page's edit not applied: Cancel on the
// connections' question goes on as No, Cancel on the data question keeps the page; each is asked
// once, and the tree's current node is that of the page shown.
TEST_F(ExitScenario, collapsingTheConnectionCancelOnBothQuestions_asksEachOnce_andKeepsTheDataPage)
{
    Start();
    QWidget *data = nullptr;
    NewConnectionWithAnEditedRow(data);
    ASSERT_FALSE(HasFatalFailure());
    QTreeWidgetItem *connection = OpenNode(QStringLiteral("shop"));
    ASSERT_NE(connection, nullptr);
    QTreeWidget *tree = connection->treeWidget();

    // the node's expand sign clicked
    Answer(QStringLiteral("Cancel"));
    Answer(QStringLiteral("Cancel"));
    ClickBranchSign(connection);
    // the collapse done: its nodes gone, no question open
    ASSERT_TRUE(waitFor([&] {
        return answers.Done() && connection->childCount() == 0 && !QApplication::activeModalWidget();
    })) << asked.join(u'|').toStdString();
    ASSERT_EQ(asked.size(), 2) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Connections"))) << asked[0].toStdString();
    EXPECT_EQ(asked[1], dataQuestion);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(Find<QWidget>(QStringLiteral("FrmDataList")), data);
    EXPECT_TRUE(Button(data, QStringLiteral("bApply"))->isEnabled()) << "the data edit is gone";
    EXPECT_EQ(tree->currentItem(), ShownNode());
}

// A click on another node with the data page's edit not applied, Cancel on the data question:
// the page stays, and so does the tree's current node, that of the page shown.
TEST_F(ExitScenario, clickOnAnotherNodeCancelOnTheDataQuestion_theTreeStaysOnTheShownPagesNode)
{
    Start();
    QWidget *data = nullptr;
    NewConnectionWithAnEditedRow(data);
    ASSERT_FALSE(HasFatalFailure());
    auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
    QTreeWidgetItem *shown = ShownNode();
    ASSERT_NE(shown, nullptr);

    Answer(QStringLiteral("Cancel"));
    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_NE(root, shown);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(asked, QStringList{dataQuestion});
    EXPECT_EQ(Find<QWidget>(QStringLiteral("FrmDataList")), data);
    EXPECT_TRUE(Button(data, QStringLiteral("bApply"))->isEnabled()) << "the data edit is gone";
    EXPECT_TRUE(waitFor([&] { return tree->currentItem() == shown; }))
        << (tree->currentItem() ? tree->currentItem()->text(0).toStdString() : std::string("none"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// No to the data question and then Cancel on the project question: the exit does not happen, so
// the No has not taken the edit away; it is still there and Apply stores it.
TEST_F(ExitScenario, noToTheDataThenCancelOnTheProject_keepsTheEditThatApplyThenStores)
{
    Start();
    QWidget *data = nullptr;
    NewConnectionWithAnEditedRow(data);
    ASSERT_FALSE(HasFatalFailure());

    Answer(QStringLiteral("No"));
    Answer(QStringLiteral("Cancel"));
    Exit(TExitWay::Menu);
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], dataQuestion);
    EXPECT_TRUE(asked[1].contains(QStringLiteral("Connections"))) << asked[1].toStdString();
    ASSERT_TRUE(Running());
    ASSERT_EQ(Find<QWidget>(QStringLiteral("FrmDataList")), data);
    ASSERT_TRUE(Button(data, QStringLiteral("bApply"))->isEnabled()) << "the data edit is gone";
    Click(Button(data, QStringLiteral("bApply")));
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers ORDER BY id"), (QStringList{"Annabel", "Bert"}));

    // Nothing left on the page: only the project is asked about.
    asked.clear();
    Answer(QStringLiteral("No"));
    Exit(TExitWay::Menu);
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Connections"))) << asked[0].toStdString();
    Ended();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers ORDER BY id"), (QStringList{"Annabel", "Bert"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A new connection's page left with Cancel leaves nothing to save: the exit asks nothing and the
// layout database holds no connection.
TEST_F(ExitScenario, newConnectionCancelled_leavesNothingToSave_theExitAsksNothing)
{
    Start();
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; }));
    TypeInto(name, QStringLiteral("shop"));
    TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), db);
    ASSERT_TRUE(ClickButton(name->window(), QStringLiteral("Cancel")));
    ASSERT_TRUE(waitFor([&] { return Find<QLineEdit>(QStringLiteral("eConnection")) == nullptr; }));
    EXPECT_FALSE(Projects()->IsModified()) << "a cancelled connection left the project changed";

    Exit(TExitWay::Menu);
    ASSERT_TRUE(waitFor([] { return !FrmMain || FrmMain->ShutdownDone(); }));
    Ended();
    EXPECT_FALSE(LayoutHolds(QStringLiteral("shop")));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A new report renamed, a band made in the band dialog and OK'd there, the report page left
// without its OK: closing the program asks about "Reports", Yes keeps the report and its band.
TEST_F(ExitScenario, newReportWithABand_notOkd_isSavedByTheExitQuestion)
{
    Start();
    TFrmTreeList *window = ProjectWindow(QStringLiteral("Reports"));
    ASSERT_NE(window, nullptr);
    QWidget *list = Page(window, QStringLiteral("FrmReportList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ContextMenu(list, -1, QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    QWidget *page = Page(window, QStringLiteral("FrmReportItem"));
    ASSERT_NE(page, nullptr) << "no report page";
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Shop"));
    answers.Add([](QWidget *aBand) {
        ASSERT_EQ(aBand->objectName(), QStringLiteral("FrmReportBandList"));
        TypeInto(aBand->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Row"));
        EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
    });
    Click(Button(page, QStringLiteral("Button4"))); // New band
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << answers.unexpected.join(u'|').toStdString();
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(bands && waitFor([&] { return bands->model()->rowCount() == 1; }));

    Answer(QStringLiteral("Yes"));
    Exit(TExitWay::WindowManager);
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Reports"))) << asked[0].toStdString();
    Ended();
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT name FROM replst"), QStringList{"Shop"});
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT name FROM repbnd"), QStringList{"Row"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// An FTP connection made, OK, and Ctrl+S pressed at once on the list the OK went back to; then
// edited the same way: the store holds each value at once.
TEST_F(ExitScenario, ftpConnectionEdited_okThenCtrlS_isStoredAtOnce)
{
    Start();
    TFrmTreeList *window = ProjectWindow(QStringLiteral("ftp"));
    ASSERT_NE(window, nullptr);
    QWidget *list = Page(window, QStringLiteral("FrmFtpList"));
    ASSERT_TRUE(ContextMenu(list, -1, QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    QWidget *page = Page(window, QStringLiteral("FrmFtpItem"));
    ASSERT_NE(page, nullptr) << "no connection page";
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eConnection")), QStringLiteral("archive"));
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eHost")), QStringLiteral("first.example"));
    Click(Button(page, QStringLiteral("bOk")));
    // Back on the list, nothing clicked: Ctrl+S.
    list = Page(window, QStringLiteral("FrmFtpList"));
    ASSERT_NE(list, nullptr);
    CtrlS();
    EXPECT_TRUE(FtpStore().contains("first.example")) << FtpStore().toStdString();

    ASSERT_TRUE(ContextMenu(list, 0, QStringLiteral("Edit"))) << MenuEntries().join(u'|').toStdString();
    page = Page(window, QStringLiteral("FrmFtpItem"));
    ASSERT_NE(page, nullptr) << "no connection page";
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eHost")), QStringLiteral("second.example"));
    Click(Button(page, QStringLiteral("bOk")));
    ASSERT_NE(Page(window, QStringLiteral("FrmFtpList")), nullptr);
    CtrlS();
    EXPECT_TRUE(FtpStore().contains("second.example")) << FtpStore().toStdString();
    EXPECT_FALSE(window->IsModified());
    Stop(); // nothing left to save: no question
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A table defined on the data's "Special" page and OK'd: the exit asks, and Yes writes the
// table's layout row.
TEST_F(ExitScenario, tableDefinedOnTheSpecialPage_isAskedAboutAndSavedAtExit)
{
    Start();
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    Answer(QStringLiteral("Yes"));
    Stop(); // the connection is kept: nothing else is changed
    ASSERT_TRUE(LayoutHolds(QStringLiteral("shop")));
    asked.clear();

    Start();
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(ViewData(tables, 0), nullptr);
    EXPECT_FALSE(Projects()->IsModified());
    QWidget *special = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QWidget *sheet = ShowTab(QStringLiteral("Special"));
        special = sheet ? sheet->findChild<QWidget *>(QStringLiteral("FrmSQLListProf")) : nullptr;
        return special && special->isVisible();
    })) << "no Special page";
    answers.Add([](QWidget *aHost) {
        EXPECT_TRUE(
            ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")), QStringLiteral("OK")));
    });
    Click(Button(special, QStringLiteral("bDefTbl")));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << answers.unexpected.join(u'|').toStdString();
    ASSERT_TRUE(Button(special, QStringLiteral("bCreateTable"))->isEnabled()) << "no table defined";

    Answer(QStringLiteral("Yes"));
    Exit(TExitWay::Menu);
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << "no question at exit";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Connections"))) << asked[0].toStdString();
    Ended();
    EXPECT_TRUE(LayoutHolds(QStringLiteral("Table1"))) << "the table's layout row is not written";
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The settings file lies on a disk that is full when the program ends: the user is told which
// file was not written and why before the program is gone.
TEST_F(ExitScenario, settingsOnAFullDisk_theUserIsToldTheFileAndTheReason_atTheExit)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString settings = home.filePath(QStringLiteral("Kelbase.ini"));
    const QString onDisk = disk.path() + QStringLiteral("Kelbase.ini");
    putFile(onDisk, fileBytes(settings)); // none before the start of the monolithic program
    ASSERT_TRUE(!QFile::exists(settings) || QFile::remove(settings));
    ASSERT_TRUE(QFile::link(onDisk, settings));
    Start();
    disk.fill();
    QString told;
    bool errorWindowInFront = false;
    answers.Add([&told, &errorWindowInFront](QWidget *aBox) {
        if (auto *box = qobject_cast<QMessageBox *>(aBox))
            told = box->text();
        // the error window shows the same failure: over the box, not hidden behind it
        errorWindowInFront =
            waitFor([aBox] { return FrmError && FrmError->isVisible() && FrmError->parentWidget() == aBox; });
        ClickButton(aBox, QStringLiteral("OK"));
    });
    Exit(TExitWay::Menu);
    ASSERT_TRUE(waitFor([] { return !FrmMain || FrmMain->ShutdownDone(); }));
    EXPECT_TRUE(errorWindowInFront);
    // the file by the name the program knows it
    EXPECT_TRUE(told.contains(QStringLiteral("\"%1\": No space left on device").arg(settings)))
        << told.toStdString() << " | " << answers.unexpected.join(u'|').toStdString();
}
