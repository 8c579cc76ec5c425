// Every dialog and page of the program as a user opens them, at the size they open with: each
// visible control gets at least the size it asks to be read (its own minimum size hint) and lies
// inside its parent. Walked: the main menu's dialogs; the pages of every node of every project
// window (connections on a SQLite file, dialects, FTP, reports, XML) on every tab; the pages
// "New" opens on the lists of connections, FTP sites and reports; a new report's band dialog and
// the band's field dialog; the field and index dialogs a table's "Edit" opens, and the index's
// dual list of fields; a master table's dialog and its relation field dialog; the import wizard
// page by page and the print dialog tab by tab; the find panel of a list; the progress window of
// rows applied; a table's data pages and its primary key's dual list, the Special page's "Define
// table..." window and its "View Data" window; the error window and its report row; the login
// prompt of a connection that asks for one and the database details of the MySQL, ADO and BDE
// models; an XML file's page and its element's page.
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "kelfsimpleform.h"
#include "kelfview.h"
#include "kelfviewlist.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "keluprogress.h"
#include "programtest.h"

namespace
{

class DialogScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                       "credit REAL)"),
                        QStringLiteral("CREATE INDEX customers_name ON customers (name)"),
                        QStringLiteral("CREATE VIEW rich AS SELECT * FROM customers WHERE credit > 10"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna', 12.5)")});
    }
    // What a window or page shows crushed, under its name; nothing when all reads.
    void Check(const QString &aWhat, QWidget *aWindow)
    {
        walked << aWhat;
        if (!aWindow) {
            failures << aWhat + QStringLiteral(": did not open");
            return;
        }
        // A page shown on several nodes and tabs is told once, where it was first met.
        for (const QString &crushed : CrushedControls(aWindow))
            if (!told.contains(aWindow->objectName() + crushed)) {
                told << aWindow->objectName() + crushed;
                failures << aWhat + QStringLiteral(": ") + crushed;
            }
    }
    // The modal dialog the trigger opens, checked as it shows, then closed with Esc.
    void CheckModal(const QString &aWhat, const std::function<void()> &aTrigger)
    {
        bool seen = false;
        answers.Add([&, aWhat](QWidget *aDialog) {
            seen = true;
            Check(aWhat, aDialog);
            QTest::keyClick(aDialog, Qt::Key_Escape);
            if (aDialog->isVisible())
                aDialog->close();
        });
        aTrigger();
        if (!waitFor([&] { return seen; }))
            failures << aWhat + QStringLiteral(": did not open");
    }
    // An entry of the main window's menu, clicked.
    static void MainMenu(QMenu *aMenu, const QString &aEntry)
    {
        QMenuBar *bar = FrmMain->MainMenu1;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(aMenu->menuAction()).center());
        ClickMenuEntry(aEntry);
    }
    // Every visible page of the project windows.
    void CheckPages(const QString &aWhere)
    {
        for (auto *page : FrmMain->findChildren<TKelFViewer *>())
            if (page->isVisible() && !qobject_cast<TKelFViewer *>(page->parentWidget()))
                Check(aWhere + QStringLiteral(" / ") + page->objectName(), page);
    }

    // The pages of every node of the project window's tree, on every tab they show.
    void CheckProject(TFrmTreeList *aWindow, const QString &aWhere)
    {
        aWindow->eTree->expandAll();
        QStringList nodes;
        for (QTreeWidgetItemIterator it(aWindow->eTree); *it; ++it)
            nodes << (*it)->text(0);
        for (const QString &node : nodes) {
            // A node met again, as its tree shows it now (a click may fill or change the tree).
            waitFor([&] { return !aWindow->ChangeFormTimer->isActive(); });
            aWindow->eTree->expandAll();
            const auto found = aWindow->eTree->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty())
                continue;
            aWindow->eTree->scrollToItem(found.first());
            QTest::mouseClick(aWindow->eTree->viewport(), Qt::LeftButton, {},
                              aWindow->eTree->visualItemRect(found.first()).center());
            waitFor([&] { return !aWindow->ChangeFormTimer->isActive(); });
            CheckTabs(aWindow, aWhere + QStringLiteral(" / ") + node);
        }
    }
    // The grid of the list aList on the first tab of the first node of the project window
    // aProject, each clicked to the front; null when it does not show.
    static QTableView *ShowList(const QString &aProject, const QString &aList)
    {
        TFrmTreeList *window = nullptr;
        for (auto *projects : FrmMain->findChildren<QTabWidget *>())
            for (int p = 0; p < projects->count(); ++p)
                if (auto *project = qobject_cast<TFrmTreeList *>(projects->widget(p));
                    project && projects->tabText(p).remove(u'&') == aProject) {
                    window = project;
                    QTest::mouseClick(projects->tabBar(), Qt::LeftButton, {},
                                      projects->tabBar()->tabRect(p).center());
                }
        QTableView *grid = nullptr;
        if (window && window->eTree->topLevelItemCount()) {
            QTreeWidgetItem *top = window->eTree->topLevelItem(0);
            window->eTree->scrollToItem(top);
            QTest::mouseClick(window->eTree->viewport(), Qt::LeftButton, {},
                              window->eTree->visualItemRect(top).center());
            waitFor([&] {
                QTabBar *tabs = window->PC->tabBar();
                if (window->ChangeFormTimer->isActive() || !tabs->count())
                    return false;
                if (window->PC->currentIndex() != 0)
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
                QWidget *list = window->findChild<QWidget *>(aList);
                grid = list ? list->findChild<QTableView *>() : nullptr;
                return grid && grid->isVisible();
            });
        }
        return grid && grid->isVisible() ? grid : nullptr;
    }
    // The page a list's "New" opens (a right-click below the list's rows), checked, then
    // cancelled.
    void CheckNew(const QString &aProject, const QString &aList)
    {
        const QString what = aProject + QStringLiteral(" / New");
        QTableView *grid = ShowList(aProject, aList);
        if (!grid) {
            failures << what + QStringLiteral(": no list ") + aList;
            return;
        }
        CheckEntry(what, grid, QPoint(40, grid->viewport()->height() - 8), QStringLiteral("New"));
    }
    // The page an entry of a list's pop-up menu opens (a right-click at aAt), checked, then
    // cancelled.
    void CheckEntry(const QString &aWhat, QTableView *aGrid, const QPoint &aAt, const QString &aEntry)
    {
        const QString what = aWhat;
        // The item's page: a new visible page in any window.
        const auto pages = [] {
            QSet<QWidget *> shown;
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *page : top->findChildren<TKelFViewer *>())
                    if (page->isVisible() && !qobject_cast<TKelFViewer *>(page->parentWidget()))
                        shown << page;
            return shown;
        };
        const QSet<QWidget *> before = pages();
        if (aGrid->indexAt(aAt).isValid()) // a row is chosen first
            QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {}, aAt);
        RightClick(aGrid->viewport(), aAt);
        if (!ClickMenuEntry(aEntry)) {
            failures << what + QStringLiteral(": no ") + aEntry + QStringLiteral(" in ") +
                            MenuEntries().join(u'|');
            return;
        }
        QWidget *opened = nullptr;
        waitFor([&] {
            for (QWidget *page : pages() - before)
                opened = page;
            return opened != nullptr;
        });
        Check(what + QStringLiteral(" ") + (opened ? opened->objectName() : QString()), opened);
        // Cancel leaves the new item unmade; a window of its own is closed.
        if (opened && !ClickButton(opened, QStringLiteral("Cancel")) && opened->window() != FrmMain)
            opened->window()->close();
    }
    // The pages on every tab of the tab widgets in aRoot (outermost first), each clicked open.
    void CheckTabs(QWidget *aRoot, const QString &aWhere)
    {
        for (auto *tabs : aRoot->findChildren<QTabWidget *>()) {
            bool outermost = true;
            for (QWidget *p = tabs->parentWidget(); p && p != aRoot; p = p->parentWidget())
                outermost = outermost && !qobject_cast<QTabWidget *>(p);
            if (!outermost || !tabs->isVisible())
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                    continue;
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                const QString where = aWhere + QStringLiteral(" / ") + tabs->tabText(i).remove(u'&');
                CheckPages(where);
                CheckTabs(tabs->widget(i), where);
            }
        }
    }

    QString db;
    QStringList walked;
    QStringList failures;
    QSet<QString> told;
};

} // namespace

TEST_F(DialogScenario, everyDialogAndPage_opensWithItsControlsReadable)
{
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());

    // The main menu's dialogs.
    CheckModal(QStringLiteral("Properties..."),
               [] { MainMenu(FrmMain->mSystem, QStringLiteral("Properties...")); });
    CheckModal(QStringLiteral("Addin Packages..."),
               [] { MainMenu(FrmMain->mSystem, QStringLiteral("Addin Packages...")); });
    CheckModal(QStringLiteral("Library Settings..."),
               [] { MainMenu(FrmMain->mSystem, QStringLiteral("Library Settings...")); });
    CheckModal(QStringLiteral("About..."), [] { MainMenu(FrmMain->mHelp, QStringLiteral("About...")); });
    CheckModal(QStringLiteral("Thanks..."),
               [] { MainMenu(FrmMain->mHelp, QString(FrmMain->actThanks->text()).remove(u'&')); });

    // The pages of every node of every project window's tree (the connections, the dialects,
    // FTP, reports, XML), on every tab they show.
    QTabWidget *projects = nullptr;
    for (auto *tabs : FrmMain->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (qobject_cast<TFrmTreeList *>(tabs->widget(i)))
                projects = tabs;
    ASSERT_NE(projects, nullptr);
    for (int p = 0; p < projects->count(); ++p) {
        auto *window = qobject_cast<TFrmTreeList *>(projects->widget(p));
        if (!window)
            continue;
        QTest::mouseClick(projects->tabBar(), Qt::LeftButton, {}, projects->tabBar()->tabRect(p).center());
        CheckProject(window, projects->tabText(p).remove(u'&'));
    }

    // What "New" opens on the lists of connections, FTP sites and reports.
    CheckNew(QStringLiteral("Connections"), QStringLiteral("FrmConnectList"));
    CheckNew(QStringLiteral("FTP"), QStringLiteral("FrmFtpList"));
    CheckNew(QStringLiteral("Reports"), QStringLiteral("FrmReportList"));

    // A new report's "New band" dialog, and the field dialog the band's "New" opens; both
    // cancelled, then the report.
    QTableView *reports = ShowList(QStringLiteral("Reports"), QStringLiteral("FrmReportList"));
    ASSERT_NE(reports, nullptr);
    RightClick(reports->viewport(), QPoint(40, reports->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New")));
    QWidget *report = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *page : top->findChildren<QWidget *>(QStringLiteral("FrmReportItem")))
                if (page->isVisible())
                    report = page;
        return report != nullptr;
    })) << "no report page";
    answers.Add([&](QWidget *aBand) {
        Check(QStringLiteral("Report / New band ") + aBand->objectName(), aBand);
        QTimer::singleShot(0, aBand, [aBand] { Click(Button(aBand, QStringLiteral("Button4"))); });
    });
    answers.Add([&](QWidget *aField) {
        Check(QStringLiteral("Report / New band / New ") + aField->objectName(), aField);
        QWidget *band = aField->parentWidget()->window();
        ClickButton(aField, QStringLiteral("Cancel"));
        QTimer::singleShot(0, band, [band] { ClickButton(band, QStringLiteral("Cancel")); });
    });
    Click(Button(report, QStringLiteral("Button4")));
    EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
        << "no band or field dialog";
    ClickButton(report, QStringLiteral("Cancel"));

    // On the connection list: the import wizard (Ctrl+I), each page as Next shows it, and the
    // print dialog (Ctrl+P) with each of its tabs.
    ShowTab(QStringLiteral("Connections"));
    ClickNode(QStringLiteral("ConnectList"));
    QTableView *connections = ListGrid(QStringLiteral("FrmConnectList"));
    ASSERT_NE(connections, nullptr);
    QTest::mouseClick(connections->viewport(), Qt::LeftButton, {},
                      connections->visualRect(connections->model()->index(0, 0)).center());
    QGuiApplication::clipboard()->setText(
        QStringLiteral("coname;model;dialect;alias\r\nimported;NATIVE-SQLITE;SQLite;") +
        home.filePath(QStringLiteral("imported.sqlite")));
    answers.Add([&](QWidget *aWizard) {
        Check(QStringLiteral("Import wizard 1"), aWizard);
        for (const char *button : {"bNext", "Button2", "bNext", "bNext", "eSeparator1", "bNext", "bNext"}) {
            Click(Button(aWizard, QLatin1String(button)));
            if (QLatin1String(button) == QLatin1String("bNext"))
                Check(QStringLiteral("Import wizard %1")
                          .arg(walked.filter(QStringLiteral("Import wizard")).size() + 1),
                      aWizard);
        }
        Click(Button(aWizard, QStringLiteral("bFinish")));
    });
    QTest::keyClick(connections, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); })) << "no wizard";
    answers.Add([&](QWidget *aDialog) {
        auto *tabs = aDialog->findChild<QTabWidget *>(QStringLiteral("pcReport"));
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
            Check(QStringLiteral("Print / ") + tabs->tabText(i).remove(u'&'), aDialog);
        }
        ClickButton(aDialog, QStringLiteral("Cancel"));
    });
    QTest::keyClick(connections, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
        << "no print dialog";

    // What "Edit" opens on a table's first field and index.
    ClickNode(QStringLiteral("customers"));
    for (const char *tab : {"Fields", "Indexes"}) {
        ShowTab(QLatin1String(tab));
        QTableView *grid = nullptr;
        waitFor([&] {
            for (auto *view : Projects()->findChildren<QTableView *>())
                if (view->isVisible())
                    grid = view;
            return grid != nullptr;
        });
        ASSERT_NE(grid, nullptr) << tab;
        QAbstractButton *edit = Button(grid->parentWidget(), QStringLiteral("Button5"));
        ASSERT_NE(edit, nullptr) << tab;
        CheckModal(QLatin1String(tab) + QStringLiteral(" / Edit"), [&] {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 1)).center());
            Click(edit);
        });
        if (QLatin1String(tab) != QStringLiteral("Indexes"))
            continue;
        // The index's "Assign": the dual list of the table's fields; both cancelled.
        QPointer<QWidget> index;
        answers.Add([&](QWidget *aDialog) {
            index = aDialog;
            QTimer::singleShot(0, aDialog, [aDialog] { ClickButton(aDialog, QStringLiteral("Assign")); });
        });
        answers.Add([&](QWidget *aDual) {
            Check(QStringLiteral("Indexes / Edit / Assign ") + aDual->objectName(), aDual);
            ClickButton(aDual, QStringLiteral("Cancel"));
            QTimer::singleShot(0, [&] {
                if (index)
                    ClickButton(index, QStringLiteral("Cancel"));
            });
        });
        Click(edit);
        EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
            << "no dual list";
    }

    // A master table's definition dialog (New on the table's "Master Tables") and the relation
    // field dialog the definition's New opens; both cancelled.
    ClickNode(QStringLiteral("customers"));
    QWidget *masters = nullptr;
    ASSERT_TRUE(waitFor([&] { return (masters = ShowTab(QStringLiteral("Master Tables"))) != nullptr; }));
    QPointer<QWidget> definition;
    answers.Add([&](QWidget *aDialog) {
        definition = aDialog;
        Check(QStringLiteral("Master Tables / New ") + aDialog->objectName(), aDialog);
        Choose(aDialog->findChild<QComboBox *>(QStringLiteral("emsttbl")), QStringLiteral("customers"));
        QTimer::singleShot(0, aDialog, [aDialog] { Click(Button(aDialog, QStringLiteral("Button4"))); });
    });
    answers.Add([&](QWidget *aPair) {
        Check(QStringLiteral("Master Tables / New / New ") + aPair->objectName(), aPair);
        ClickButton(aPair, QStringLiteral("Cancel"));
        QTimer::singleShot(0, [&] {
            if (definition)
                ClickButton(definition, QStringLiteral("Cancel"));
        });
    });
    Click(Button(masters, QStringLiteral("Button4")));
    EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
        << "no master table or relation field dialog";

    // The find panel of the table list.
    ShowTab(QStringLiteral("Connections"));
    ClickNode(QStringLiteral("Tables"));
    ShowTab(QStringLiteral("Tables")); // the walk left the last tab in front
    if (QWidget *tables = WaitFor<QWidget>(QStringLiteral("FrmTableList"))) {
        ASSERT_TRUE(waitFor([&] { return Button(tables, QStringLiteral("bFind"))->isEnabled(); }));
        Click(Button(tables, QStringLiteral("bFind")));
        // The pop-up of the fields to find in: the first.
        QMenu *fields = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (fields = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
        ASSERT_FALSE(fields->actions().isEmpty());
        QTest::mouseClick(fields, Qt::LeftButton, {},
                          fields->actionGeometry(fields->actions().first()).center());
        EXPECT_TRUE(
            waitFor([&] { return tables->findChild<QWidget *>(QStringLiteral("pFind"))->isVisible(); }));
        Check(QStringLiteral("Tables / Find"), tables->findChild<QWidget *>(QStringLiteral("pFind")));
        QTest::keyClick(tables->findChild<QLineEdit *>(QStringLiteral("eFind")), Qt::Key_Escape);
    }

    // A table's data; the progress window of an edited row applied, checked as it shows.
    TTbEventGrid *data = ViewData(0);
    ASSERT_NE(data, nullptr);
    bool progressSeen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!progressSeen && FrmProgress && FrmProgress->isVisible()) {
            progressSeen = true;
            Check(QStringLiteral("Progress"), FrmProgress);
        }
    });
    watch.start(0);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(data, 0, 2, QStringLiteral("Anna B")));
    DataButton("bApply");
    EXPECT_TRUE(waitFor([&] {
        return sqliteRows(db, "SELECT name FROM customers") == QStringList{"Anna B"} && !FrmProgress;
    })) << "the edited row not applied";
    watch.stop();
    // The data's primary key: the dual list of its fields.
    CheckModal(QStringLiteral("Data / Primary key"),
               [] { Click(Button(DataPage(), QStringLiteral("bPrimaryKey"))); });

    // The data's pages, and the Special page's "Define table..." window.
    CheckTabs(Projects(), QStringLiteral("customers data"));
    QWidget *special = ShowSpecial();
    ASSERT_NE(special, nullptr);
    CheckModal(QStringLiteral("Define table..."), [&] { Click(Button(special, QStringLiteral("bDefTbl"))); });

    // "View Data" of a table the Special page defines and makes: a window of its own.
    answers.Add([](QWidget *aHost) {
        TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("customers_copy"));
        ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")), QStringLiteral("OK"));
    });
    Click(Button(special, QStringLiteral("bDefTbl")));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
        << "no table defined";
    Click(Button(special, QStringLiteral("bCreateTable")));
    Click(Button(special, QStringLiteral("bViewData")));
    TFrmSimpleForm *window = nullptr;
    waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TFrmSimpleForm *>(top); form && form->isVisible())
                if (auto *page = form->findChild<QWidget *>(QStringLiteral("FrmDataList"));
                    page && page->isVisible())
                    window = form;
        return window != nullptr;
    });
    Check(QStringLiteral("View Data"), window);
    if (window)
        window->close();

    // The error window of a statement the engine refuses, and its report row.
    ClickNode(QStringLiteral("Temporaly SQL"));
    ShowTab(QStringLiteral("SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    text->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(text, QStringLiteral("UPDATE nosuch SET x = 1"));
    Click(Button(statement, QStringLiteral("Button2"))); // Execute
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    Check(QStringLiteral("Error"), FrmError);
    QTest::mouseClick(FrmError->bSendError, Qt::LeftButton); // "Write report"
    Check(QStringLiteral("Error / Write report"), FrmError);
    FrmError->close();

    // The login prompt of a connection with "Login Prompt" ticked, as its page's Connect asks.
    ShowTab(QStringLiteral("Connections"));
    ClickNode(QStringLiteral("ConnectList"));
    ASSERT_NE(ListGrid(), nullptr);
    RightClick(ListGrid()->viewport(), QPoint(40, ListGrid()->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New")));
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; }));
    Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("NATIVE-SQLITE"));
    TypeInto(name, QStringLiteral("Guarded"));
    TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), db);
    Click(Find<QAbstractButton>(QStringLiteral("eConLoginPrompt")));
    CheckModal(QStringLiteral("Login prompt"),
               [] { Click(Find<QAbstractButton>(QStringLiteral("butConnect"))); });
    // The database details the alias button ("...") opens for the models of servers, ADO and BDE.
    for (const char *model : {"NATIVE-MYSQL", "ADO", "BDE"}) {
        Choose(Find<QComboBox>(QStringLiteral("eModel")), QLatin1String(model));
        CheckModal(QStringLiteral("Alias of ") + QLatin1String(model),
                   [] { Click(Find<QAbstractButton>(QStringLiteral("BitBtn1"))); });
    }
    ClickButton(name->window(), QStringLiteral("Cancel"));

    // The XML project: a file added, its page (Edit), then opened, and its top element's page.
    QFile xml(home.filePath(QStringLiteral("catalog.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?>\n<catalog><book title=\"Guide\">text</book></catalog>\n");
    xml.close();
    // The visible grid of the XML window's list page, once its list has aRows items.
    const auto xmlGrid = [&](const QString &aPage, int aRows) {
        QTableView *grid = nullptr;
        waitFor([&] {
            grid = nullptr;
            for (auto *page : FrmMain->findChildren<TKelFListViewer *>(aPage))
                if (page->isVisible() && page->ListData() && page->ListData()->Count() == aRows)
                    for (auto *g : page->findChildren<QTableView *>())
                        if (g->isVisible())
                            grid = g;
            return grid != nullptr;
        });
        return grid;
    };
    const auto row = [](QTableView *aGrid, int aRow) {
        return aGrid->visualRect(aGrid->model()->index(aRow, 1)).center();
    };
    ASSERT_NE(ShowList(QStringLiteral("XML"), QStringLiteral("FrmXMLList")), nullptr);
    QTableView *files = xmlGrid(QStringLiteral("FrmXMLList"), 0);
    ASSERT_NE(files, nullptr);
    answers.Add([&](QWidget *aDialog) {
        auto *path = aDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(path, nullptr);
        path->setFocus();
        path->setText(xml.fileName());
        QTest::keyClick(path, Qt::Key_Return);
    });
    RightClick(files->viewport(), QPoint(40, files->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Add XML file"))) << MenuEntries().join(u'|').toStdString();
    files = xmlGrid(QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr);
    CheckEntry(QStringLiteral("XML / Edit"), files, row(files, 0), QStringLiteral("Edit"));
    files = xmlGrid(QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, row(files, 0));
    RightClick(files->viewport(), row(files, 0));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Open"))) << MenuEntries().join(u'|').toStdString();
    QTableView *top = xmlGrid(QStringLiteral("FrmXMLNodeList"), 1);
    ASSERT_NE(top, nullptr);
    CheckEntry(QStringLiteral("XML / catalog / Edit"), top, row(top, 0), QStringLiteral("Edit"));

    // The walk reached the pages and windows it is meant to.
    for (const char *form :
         {"Dialects / SQLite / Data Types / FrmDialectDataTypeItem",
          "Connections / customers / Fields / FrmTableFieldList",
          "Connections / Temporaly SQL / SQL / FrmSqlItem", "Macros / FrmMakerItem",
          "Connections / New FrmConnectItem", "FTP / New FrmFtpItem", "Reports / New FrmReportItem",
          "Import wizard 6", "Print / Script", "Fields / Edit", "Indexes / Edit",
          "customers data / Special / FrmSQLListProf", "Define table...", "Error / Write report", "Progress",
          "View Data", "Login prompt"})
        EXPECT_TRUE(walked.filter(QLatin1String(form)).size() > 0) << form << " not walked";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
