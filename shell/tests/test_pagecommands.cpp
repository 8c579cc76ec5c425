// Commands that replace the page they were started from, run as a user starts them: the main
// window with the Lite plug-ins of the build, the real project window, its pages' pop-up menus,
// double clicks, keys and the action tree. The page, its menu and its grid stay alive until the
// event that started the command is over.
#include "keltestpaths.h"
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>
#include <gtest/gtest.h>

#include "inifile.h"
#include "kelcoretypes.h"
#include "kelfform.h"
#include "kelfmain.h"
#include "kelftreelist.h"
#include "kelfview.h"
#include "kelfviewlist.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluobject.h"
#include "keluparameters.h"
#include "ovusgrid.h"
#include "rtl.h"
#include "shelltest.h"
#include "utbfields.h"

namespace
{

// Drives page commands in a real main window and checks two things: the page that started a
// command outlives its event, and the command's result then appears. SetUp writes an ini file into
// a temporary directory, builds the window from it and picks the tab whose root is the connection
// list. The tests reach pages through that tab, create a SQLite connection where they need one,
// start a command, then wait for another current object. Messages passed to the error handler
// gather in one list, which the tests expect to be empty at their end.
class PageCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters: file names are appended to this string directly, as in app +
        // "Kelbase.ini".
        app = dir.path() + u'/';
        SetAppDir(app);
        // The hooks are set before the window is built, so its construction already runs with no
        // parameters, no opened links and questions answered No.
        KelParametersHook = [] { return QStringList(); };
        OpenUrlHook = [](const QUrl &) { return true; };
        KelConfirmHook = [](const QString &, bool) { return mrNo; };
        // Kept so that TearDown can put back the handler that was there before this test.
        savedQuestion = SaveQuestionHook;
        SaveQuestionHook = [](TFrm1Object *) { return TSaveAnswer::No; };
        QFile ini(app + "Kelbase.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Must be on disk before the main window is constructed below; KEL_BIN_DIR is a string
        // literal joined in by the preprocessor, so the path is fixed when the test is built.
        ini.write("[SETTINGS]\r\nPACKAGE_DIRECTORY=" KEL_BIN_DIR "\r\n"
                  "[Library]\r\nApp-01=kelLite.so\r\nApp-02=kelDialect.so\r\nApp-03=kelFrmLite.so\r\n");
        ini.close();
        TIniFile(app + "Kelbase.ini").Reload();
        form = new TFrmMain();
        form->resize(900, 600);
        form->show();
        // The !tree condition ends the search at the first match; tabs of another class give a
        // null cast and are passed over.
        for (int i = 0; i < form->PC->count() && !tree; ++i) {
            auto *window = qobject_cast<TFrmTreeList *>(form->PC->widget(i));
            if (window && window->Root() && window->Root()->TypeObject == KelCoreType::ConnectList)
                tree = window;
        }
        ASSERT_NE(tree, nullptr) << "no project window of the connections";
        form->PC->setCurrentWidget(tree);
        error.clear();
        // Installed last, so messages raised while the window starts do not count; from here each
        // one is appended and makes a closing error.isEmpty() check fail.
        kelError->OnError = [this](const QString &aText, TSetKelRaiseType) { error << aText; };
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, so the window may not exist yet.
        if (form)
            form->close();
        // The QPointer reads null if closing has already destroyed the window, and deleting null
        // does nothing. The hooks are reset only afterwards, so questions asked while closing
        // still get their answer.
        delete form.data();
        KelConfirmHook = nullptr;
        SaveQuestionHook = savedQuestion;
        SetAppDir(QString());
    }

    // The list page the window shows first for the shown object.
    TKelFListViewer *listPage() const
    {
        for (int i = 0; i < tree->Views()->Count(); ++i)
            if (auto *page = dynamic_cast<TKelFListViewer *>(tree->Views()->GetView(i)))
                return page;
        return nullptr;
    }
    static QPoint rowPoint(TKelFListViewer *aPage, int aItem)
    {
        // Items are one row below their index in the grid's model: item 0 is at model row 1. The
        // point is in viewport coordinates, which both rightClick and indexAt expect.
        return aPage->grd->visualRect(aPage->grd->model()->index(aItem + 1, 1)).center();
    }
    // A right click into the grid: its pop-up menu opens for the active item.
    static QMenu *rightClick(TKelFListViewer *aPage, const QPoint &aAt)
    {
        // A scroll area receives its mouse and context menu events through the viewport, so the
        // event goes there and not to the grid itself.
        QWidget *viewport = aPage->grd->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, aAt, viewport->mapToGlobal(aAt));
        QCoreApplication::sendEvent(viewport, &event);
        // The menu need not be open when sendEvent returns, hence the wait; nullptr means it did
        // not appear in time.
        return waitFor([aPage] { return aPage->pmList->isVisible(); }) ? aPage->pmList : nullptr;
    }
    static QAction *entry(QMenu *aMenu, const QString &aText)
    {
        for (QAction *a : aMenu->actions())
            if (a->text() == aText)
                return a;
        return nullptr;
    }
    // Clicks the menu entry; true when the menu and its page were still there once the click's
    // own handling of the entry was over.
    static bool clickSurvives(TKelFListViewer *aPage, QMenu *aMenu, QAction *aEntry)
    {
        // Guarded pointers turn null when their object is destroyed, so the handler below can test
        // them without touching freed memory.
        const QPointer<QMenu> menu(aMenu);
        const QPointer<TKelFListViewer> page(aPage);
        // Stays false if the click never triggers the entry, so a missed click fails the test just
        // as a destroyed page does.
        bool alive = false;
        // Connected after the entry's own handler: runs once that one is done.
        QObject::connect(aEntry, &QAction::triggered, aEntry, [&] { alive = menu && page; });
        QTest::mouseClick(aMenu, Qt::LeftButton, {}, aMenu->actionGeometry(aEntry).center());
        return alive;
    }
    bool showing(int aType) const
    {
        return tree->CurrentObject() && tree->CurrentObject()->TypeObject == aType;
    }
    // A new SQLite connection to a database with one table "customers" of two rows, applied;
    // with aFirstOkFails its first apply lacks the dialect, as a user's first OK may.
    TKelItemObject *connection(bool aFirstOkFails = false)
    {
        const QString file = app + "shop.sqlite";
        // A unique name keeps this connection from replacing another one registered with Qt, such
        // as the default connection.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)"));
            EXPECT_TRUE(q.exec("INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob')"));
        }
        // Comes after the inner block because the database handle and the query must be gone
        // before the connection is removed; otherwise Qt warns that it is still in use.
        QSqlDatabase::removeDatabase(name);
        // As "New" makes it: in the list once applied.
        TKelItemObject *item = tree->Root()->GetChild();
        item->TypeObject = KelCoreType::Connect;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("coname")->SetString("shop");
        item->GetFBN("model")->SetString("NATIVE-SQLITE");
        item->GetFBN("alias")->SetString(file);
        item->GetFBN("conopn")->SetString("0");
        if (aFirstOkFails) {
            // The failed apply has to leave a message too; the same item is then completed with
            // the dialect and applied again, so a caller passing true must clear the error list
            // itself.
            EXPECT_FALSE(item->ApplyEdit());
            EXPECT_FALSE(error.isEmpty());
        }
        item->GetFBN("dialect")->SetString("SQLite");
        EXPECT_TRUE(item->ApplyEdit());
        return item;
    }
    static TKelListObject *tablesOf(TKelItemObject *aConnection)
    {
        return dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(106, owDown));
    }
    static QStringList childTexts(QTreeWidgetItem *aNode)
    {
        QStringList texts;
        // A null node yields an empty list, so this can also be called while composing a failure
        // message.
        for (int i = 0; aNode && i < aNode->childCount(); ++i)
            texts << aNode->child(i)->text(0);
        return texts;
    }

    QTemporaryDir dir;
    QString app;
    QPointer<TFrmMain> form;
    // Found by SetUp among the tabs of the form; its null start value is what lets the search
    // there run.
    TFrmTreeList *tree = nullptr;
    QStringList error;
    std::function<TSaveAnswer(TFrm1Object *)> savedQuestion;
};

} // namespace

TEST_F(PageCommands, RightClickOnTheEmptyConnectionList_New_showsTheNewConnection)
{
    TKelFListViewer *page = listPage();
    ASSERT_NE(page, nullptr);
    // With no connection in the list, the click at (40, 40) cannot land on an item's row.
    ASSERT_EQ(tree->Root()->Count(), 0);
    QMenu *menu = rightClick(page, QPoint(40, 40));
    ASSERT_NE(menu, nullptr);
    QAction *add = entry(menu, "New");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());

    EXPECT_TRUE(clickSurvives(page, menu, add));
    ASSERT_TRUE(waitFor([this] { return showing(102); }))
        << (tree->CurrentObject() ? tree->CurrentObject()->TypeObject : -1);
    EXPECT_TRUE(error.isEmpty()) << error.join('\n').toStdString();
}

TEST_F(PageCommands, RightClickOnATableRow_ViewData_showsItsRows)
{
    TKelItemObject *shop = connection();
    TKelListObject *tables = tablesOf(shop);
    ASSERT_NE(tables, nullptr);
    TKelItemObject *customers = tables->Find("name", "customers");
    ASSERT_NE(customers, nullptr) << tables->Count() << " " << error.join('\n').toStdString();
    // Must precede listPage(), which looks through the views of the object shown at that moment.
    tree->SetListCtrl(tables);
    TKelFListViewer *page = listPage();
    ASSERT_NE(page, nullptr);
    // The menu serves the active item, and the synthetic event brings no mouse press that would
    // select the row first.
    tables->SetActiveObject(customers);
    QMenu *menu = rightClick(page, rowPoint(page, tables->IndexOf(customers)));
    ASSERT_NE(menu, nullptr);
    QAction *view = entry(menu, "View data");
    ASSERT_NE(view, nullptr);

    EXPECT_TRUE(clickSurvives(page, menu, view));
    ASSERT_TRUE(waitFor([this] { return showing(113); })) << error.join('\n').toStdString();
    auto *rows = dynamic_cast<TKelListObject *>(tree->CurrentObject());
    ASSERT_NE(rows, nullptr);
    // Two is the number of rows connection() inserted, Ann and Bob; they are waited for because
    // the list may be shown before it is filled.
    EXPECT_TRUE(waitFor([rows] { return rows->Count() == 2; })) << rows->Count();
    EXPECT_TRUE(error.isEmpty()) << error.join('\n').toStdString();
}

TEST_F(PageCommands, DoubleClickAndEnterOnAConnection_openIt_afterTheirEvent)
{
    TKelItemObject *shop = connection();
    struct Case {
        const char *how;
        std::function<void(TKelFListViewer *)> start;
    };
    const Case cases[] = {
        {"double click",
         [](TKelFListViewer *aPage) {
             // What the grid tells of a double click on the connection's row.
             emit aPage->grd->doubleClicked(aPage->grd->indexAt(rowPoint(aPage, 0)));
         }},
        {"Enter", [](TKelFListViewer *aPage) { QTest::keyClick(aPage->grd, Qt::Key_Return); }},
    };
    for (const Case &c : cases) {
        // The first round ends inside the connection, so each round goes back to the connection
        // list and fetches its page anew.
        tree->SetListCtrl(tree->Root());
        tree->Root()->SetActiveObject(shop);
        const QPointer<TKelFListViewer> page = listPage();
        ASSERT_FALSE(page.isNull()) << c.how;
        c.start(page);
        // The page that took the event is still there when the event returns.
        EXPECT_FALSE(page.isNull()) << c.how;
        // Both conditions are needed: the connection's child object is shown, and the old page has
        // really been destroyed, so its deletion was postponed and not forgotten.
        EXPECT_TRUE(waitFor([&] { return tree->CurrentObject() == shop->Child.get() && page.isNull(); }))
            << c.how << " shows type " << (tree->CurrentObject() ? tree->CurrentObject()->TypeObject : -1)
            << " page " << page.isNull();
    }
    EXPECT_TRUE(error.isEmpty()) << error.join('\n').toStdString();
}

TEST_F(PageCommands, AConnectionWhoseFirstOkFailed_listsItsTablesInTheTree)
{
    TKelItemObject *shop = connection(true);
    // Drops the message the failed first apply was expected to leave, so the check at the end sees
    // only what expanding the tree reports.
    error.clear();
    QTreeWidgetItem *node = tree->FindNode(shop);
    ASSERT_NE(node, nullptr);
    node->setExpanded(true); // as the user's click on the node's arrow
    QTreeWidgetItem *tablesNode = nullptr;
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == "Tables")
            tablesNode = node->child(i);
    ASSERT_NE(tablesNode, nullptr) << childTexts(node).join(',').toStdString();
    tablesNode->setExpanded(true);
    // Compares the whole list, so a missing table, a duplicate or a leftover extra node fails as
    // well.
    EXPECT_EQ(childTexts(tablesNode), QStringList{"customers"});
    EXPECT_TRUE(error.isEmpty()) << error.join('\n').toStdString();
}

TEST_F(PageCommands, ActionTree_New_replacesThePagesAndTheCommands_afterTheDoubleClick)
{
    QTreeWidgetItem *commands = tree->FindActionNode(tree->CommandsNodeAction());
    ASSERT_NE(commands, nullptr);
    QTreeWidgetItem *add = nullptr;
    for (int i = 0; i < commands->childCount(); ++i)
        if (commands->child(i)->text(0) == "New")
            add = commands->child(i);
    ASSERT_NE(add, nullptr);
    const QPointer<TKelFListViewer> page = listPage();
    // Emitting the signal by hand does not move the current item as a real double click would, so
    // it is set first.
    tree->eActions->setCurrentItem(add);
    emit tree->eActions->itemDoubleClicked(add, 0);
    // Directly connected handlers have already run when emit returns, so a page deleted inside
    // them would show up here as null.
    EXPECT_FALSE(page.isNull());
    ASSERT_TRUE(waitFor([this] { return showing(102); }))
        << (tree->CurrentObject() ? tree->CurrentObject()->TypeObject : -1);
    EXPECT_TRUE(error.isEmpty()) << error.join('\n').toStdString();
}
