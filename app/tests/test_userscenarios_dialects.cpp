// The dialects and the script dialogs as a user meets them in the assembled program: a dialect's
// DDL templates edited in its pages and kept across a restart, a macro that asks and tells
// through the program's own boxes, and Ctrl+C in the connection list.
#include <QComboBox>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "kelfviewlist.h"
#include "kelsqlite.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "programtest.h"

namespace
{

// Drives the dialect editor, the script runner and the connection list through real mouse and key
// events, then checks the screen and the SQLite files behind it. The helpers find a project window
// by the type of its root object and then search only inside it, polling because pages appear some
// time after the click that opens them. Replies to modal boxes go into the fixture's answers
// before the step that raises the box, and an unplanned box shows up in answers.unexpected. Edits
// reach the static layout database only when the program is left and the save question is
// answered, so stored rows are read after Stop.
class DialectScenario : public ProgramTest
{
protected:
    // The project window whose root is of the type (51 the dialects, 101 the connections),
    // brought to the front by a click on its tab of the main window.
    static TFrmTreeList *ProjectWindow(quint16 aType)
    {
        // Stays null if no matching window turns up in time. Root() is tested before its type is
        // read, so a tree window without a root is passed over.
        TFrmTreeList *found = nullptr;
        waitFor([&] {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *t = dynamic_cast<TFrmTreeList *>(w);
                    t && t->Root() && t->Root()->TypeObject == aType)
                    found = t;
            return found != nullptr;
        });
        if (!found || !FrmMain)
            return found;
        // The window may sit inside a wrapper page, hence the isAncestorOf test. The loop does not
        // stop at the first hit: with nested tab widgets, each one that holds the window gets its
        // tab clicked.
        for (auto *tabs : FrmMain->findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) == found || tabs->widget(i)->isAncestorOf(found))
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                      tabs->tabBar()->tabRect(i).center());
        return found;
    }
    static TFrmTreeList *DialectsWindow() { return ProjectWindow(51); }
    // The visible grid of the window's list page.
    static QTableView *Grid(QWidget *aWindow)
    {
        QTableView *grid = nullptr;
        waitFor([&] {
            // Cleared on each poll, so a grid seen earlier but hidden or replaced since is not
            // returned.
            grid = nullptr;
            for (auto *g : aWindow->findChildren<QTableView *>())
                if (g->isVisible())
                    grid = g;
            return grid != nullptr;
        });
        return grid;
    }
    // Finds a visible child by object name, or returns null when none shows up in time. Visibility
    // matters because names repeat within a window: the data types page and the DDL page both have
    // a list called eNameDDL.
    template <class W> static W *Child(QWidget *aWindow, const QString &aName)
    {
        W *found = nullptr;
        waitFor([&] {
            found = nullptr;
            for (W *w : aWindow->findChildren<W *>(aName))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Opens the dialect for editing from the dialect list: right-click on its row, "Edit".
    void EditDialect(TFrmTreeList *aWindow, const QString &aName)
    {
        QTableView *grid = Grid(aWindow);
        ASSERT_NE(grid, nullptr);
        // the grid's rows are the list's items in order
        int row = -1;
        // The item is looked up again on each poll, and the grid must have caught up with the
        // list: an item at index 2 needs at least 3 rows before its cell can be clicked.
        ASSERT_TRUE(waitFor([&] {
            TKelItemObject *item = aWindow->Root()->Find(QStringLiteral("name"), aName);
            row = item ? aWindow->Root()->IndexOf(item) : -1;
            return row >= 0 && grid->model()->rowCount() > row;
        })) << aName.toStdString();
        // visualRect gives viewport coordinates, so both clicks below go to the viewport and not
        // to the grid itself.
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        // The left click makes the row current before the context menu is opened on it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        RightClick(grid->viewport(), at);
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Edit"))) << MenuEntries().join(u'|').toStdString();
    }
    // Shows the page of the window's page control whose tab reads aTab.
    static QWidget *ShowPage(TFrmTreeList *aWindow, const QString &aTab)
    {
        auto *pages = aWindow->findChild<QTabWidget *>(QStringLiteral("PC"));
        if (!pages)
            return nullptr;
        int tab = -1;
        // Tab texts may carry a mnemonic mark, so "&Data Types" has to match "Data Types". The
        // tabs are read again on each poll, as they can be added after the page control exists.
        waitFor([&] {
            for (int i = 0; i < pages->count(); ++i)
                if (pages->tabText(i).remove(u'&') == aTab)
                    tab = i;
            return tab >= 0;
        });
        if (tab < 0)
            return nullptr;
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(tab).center());
        return pages->widget(tab);
    }
    static QStringList Entries(QListWidget *aBox)
    {
        QStringList texts;
        for (int i = 0; i < aBox->count(); ++i)
            texts << aBox->item(i)->text();
        return texts;
    }
    // A different file from the KelbaseLayout.sqlite that holds the connections; the dialects and
    // their templates are read from this one.
    QString StaticLayout() const
    {
        return home.filePath(QStringLiteral("Layout/KelbaseLayout_static.sqlite"));
    }
};

} // namespace

// Runs the program twice on the same home folder: the first run adds one template and deletes
// another, the second shows what was kept.
TEST_F(DialectScenario, ddlTemplates_addedAndDeleted_areKeptAsSaved_andTheDefaultsComeBack)
{
    Start();
    TFrmTreeList *window = DialectsWindow();
    ASSERT_NE(window, nullptr);
    EditDialect(window, QStringLiteral("SQLite"));
    // A fatal assertion inside a helper only returns from that helper, so the test has to check
    // for it and stop here itself.
    ASSERT_FALSE(HasFatalFailure());

    // the data types first: the ten of the dialect
    QWidget *types = ShowPage(window, QStringLiteral("Data Types"));
    ASSERT_NE(types, nullptr);
    // Searched from the page and not from the window, which keeps it apart from the list of the
    // same name on the DDL page.
    auto *typeList = Child<QListWidget>(types, QStringLiteral("eNameDDL"));
    ASSERT_NE(typeList, nullptr);
    EXPECT_EQ(typeList->count(), 10);

    QWidget *ddl = ShowPage(window, QStringLiteral("DDL Setting"));
    ASSERT_NE(ddl, nullptr);
    auto *names = Child<QListWidget>(ddl, QStringLiteral("eNameDDL"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(Entries(names), QStringList({"Create Index", "Create Table", "Drop Index", "Drop Table"}));
    ASSERT_NE(names->currentItem(), nullptr);
    EXPECT_EQ(names->currentItem()->text(), "Create Index");

    // "Add": the input box asks for the name
    answers.Add([](QWidget *aDialog) {
        auto *edit = aDialog->findChild<QLineEdit *>();
        // A failed assertion here leaves only this lambda; the test body goes on and fails at the
        // wait for the new entry.
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Comment"));
        ClickButton(aDialog, QStringLiteral("OK"));
    });
    QTest::mouseClick(Child<QAbstractButton>(ddl, QStringLiteral("bAdd")), Qt::LeftButton);
    // The current item can be null while the list is refilled, so it is tested before its text is
    // read.
    ASSERT_TRUE(waitFor([&] { return names->currentItem() && names->currentItem()->text() == "Comment"; }))
        << Entries(names).join(u'|').toStdString();
    auto *memo = Child<QsciScintilla>(ddl, QStringLiteral("eDdl"));
    ASSERT_NE(memo, nullptr);
    // offscreen, a closed dialog leaves no window active: focus (and the memo's write when it is
    // left) needs the active window, as the user's click gives it
    memo->window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return memo->isActiveWindow(); }));
    memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(memo, QStringLiteral("{ a note }"));
    names->setFocus(Qt::MouseFocusReason); // the click on the list below takes the focus

    // "Del" on "Drop Table"
    ClickEntry(names, QStringLiteral("Drop Table"));
    QTest::mouseClick(Child<QAbstractButton>(ddl, QStringLiteral("bDel")), Qt::LeftButton);
    // Within the session the new entry stays at the end, after the older ones. The sorted order
    // appears only once the list is loaded again, as the check after the restart shows.
    EXPECT_EQ(Entries(names), QStringList({"Create Index", "Create Table", "Drop Index", "Comment"}));
    QTest::mouseClick(Child<QAbstractButton>(ddl, QStringLiteral("bOk")), Qt::LeftButton);

    // closing asks whether to save: Yes
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    // The join limits the match to the SQLite dialect, since other dialects may have templates of
    // the same name.
    EXPECT_EQ(sqliteRows(StaticLayout(), "SELECT d.ddl FROM ddlddl d JOIN ddlsrv s ON s.ident = d.ddlsrv "
                                         "WHERE s.name = 'SQLite' AND d.name = 'Comment'"),
              QStringList{"{ a note }"});
    // COUNT(*) yields one row even when nothing matches, so "0" proves that the query ran and
    // found no template, which an empty result would not.
    EXPECT_EQ(sqliteRows(StaticLayout(), "SELECT COUNT(*) FROM ddlddl d JOIN ddlsrv s ON s.ident = d.ddlsrv "
                                         "WHERE s.name = 'SQLite' AND d.name = 'Drop Table'"),
              QStringList{"0"});

    // after a restart "Drop Table" is there again, empty
    Start();
    // The window, page, list and memo pointers belong to the run that Stop ended, so each is
    // fetched anew before use.
    window = DialectsWindow();
    ASSERT_NE(window, nullptr);
    EditDialect(window, QStringLiteral("SQLite"));
    ASSERT_FALSE(HasFatalFailure());
    ddl = ShowPage(window, QStringLiteral("DDL Setting"));
    ASSERT_NE(ddl, nullptr);
    names = Child<QListWidget>(ddl, QStringLiteral("eNameDDL"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(Entries(names),
              QStringList({"Comment", "Create Index", "Create Table", "Drop Index", "Drop Table"}));
    ClickEntry(names, QStringLiteral("Drop Table"));
    memo = Child<QsciScintilla>(ddl, QStringLiteral("eDdl"));
    ASSERT_NE(memo, nullptr);
    // The name is back in the list although no row was stored for it, and the deleted text does
    // not return with it.
    EXPECT_EQ(memo->text(), "");
    ClickEntry(names, QStringLiteral("Comment"));
    EXPECT_EQ(memo->text(), "{ a note }");
}

// Runs a script directly, without opening an editor page. Both replies are queued first because
// the boxes come up while Execute is still running, and they are used in the order added: input
// box, then message box.
TEST_F(DialectScenario, aMacro_asksAndTells_throughTheProgramsBoxes_andBindsAnEdit)
{
    Start();
    // the input box: the name typed and OK; the message box: OK
    answers.Add([](QWidget *aDialog) {
        auto *edit = aDialog->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // Selecting first makes the typing replace the proposed 'nobody'; otherwise the name could
        // become a mix of both.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Eve"));
        ClickButton(aDialog, QStringLiteral("OK"));
    });
    // Filled by reference from the reply below, and left empty if the box that comes up is not a
    // QMessageBox.
    QString told;
    answers.Add([&told](QWidget *aBox) {
        if (auto *box = qobject_cast<QMessageBox *>(aBox))
            told = box->text();
        ClickButton(aBox, QStringLiteral("OK"));
    });
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    // The edit is bound to the field before the field gets its value, and the message reads the
    // edit. So "Eve" travels from the input box to s, to F and on to E.Text, and "Hello Eve"
    // appears only if the binding passes the change on.
    macro->GetSource()->SetText("var s: String; F: TMavField; E: TTbEdit;\n"
                                "begin\n"
                                "  s := 'nobody';\n"
                                "  if InputQuery('Who', 'Name', s) then begin\n"
                                "    F := TMavField.Create('who', kft_string);\n"
                                "    E := TTbEdit.Create(nil); E.FIELD := F;\n"
                                "    F.AsString := s;\n"
                                "    ShowMessage('Hello ' + E.Text);\n"
                                "    E.Free; F.Free;\n"
                                "  end;\n"
                                "end.");
    EXPECT_TRUE(macro->Execute());
    EXPECT_EQ(told, "Hello Eve");
    // Both replies must have been used; a script that skipped a box would leave one waiting.
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Builds its connection by hand through the page, then presses Ctrl+C on its row: the key must act
// as the connect command and not as a copy.
TEST_F(DialectScenario, ctrlCInTheConnectionList_connects_andCopiesNothing)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")});
    Start();
    TFrmTreeList *connections = ProjectWindow(101);
    ASSERT_NE(connections, nullptr);
    QTableView *grid = Grid(connections);
    ASSERT_NE(grid, nullptr);
    // a new connection from the empty list: right-click, "New", the page filled in, OK
    RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    auto *name = Child<QLineEdit>(connections, QStringLiteral("eConnection"));
    ASSERT_NE(name, nullptr);
    auto *model = Child<QComboBox>(connections, QStringLiteral("eModel"));
    ASSERT_NE(model, nullptr);
    model->setFocus(Qt::MouseFocusReason);
    const int sqlite = model->findText(QStringLiteral("NATIVE-SQLITE"));
    ASSERT_GE(sqlite, 0);
    // Steps with the arrow keys, as a user does: from entry 0 to entry 3 takes three presses of
    // Down. The check above is needed, as a target of -1 could never be reached and the loop would
    // not end.
    while (model->currentIndex() != sqlite)
        QTest::keyClick(model, model->currentIndex() < sqlite ? Qt::Key_Down : Qt::Key_Up);
    auto *dialect = Child<QComboBox>(connections, QStringLiteral("eDialect"));
    ASSERT_NE(dialect, nullptr);
    dialect->setFocus(Qt::MouseFocusReason);
    const int sqliteDialect = dialect->findText(QStringLiteral("SQLite"));
    ASSERT_GE(sqliteDialect, 0);
    while (dialect->currentIndex() != sqliteDialect)
        QTest::keyClick(dialect, dialect->currentIndex() < sqliteDialect ? Qt::Key_Down : Qt::Key_Up);
    TypeInto(name, QStringLiteral("shop"));
    TypeInto(Child<QLineEdit>(connections, QStringLiteral("eAlias")), db);
    QTest::mouseClick(Child<QAbstractButton>(connections, QStringLiteral("bOk")), Qt::LeftButton);

    // Looked up again, because the list was replaced by the connection page in the meantime and
    // the earlier pointer may no longer be the visible grid.
    grid = Grid(connections);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    // The shortcut goes to the grid, so the grid takes the focus after its row has been made
    // current.
    grid->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return CellText(connections, QStringLiteral("status"), 0) == "Connected"; }))
        << CellText(connections, QStringLiteral("status"), 0).toStdString();
    // This is the program's own clipboard, not the system's. It is checked after the wait for
    // "Connected", when the key press has surely been handled.
    EXPECT_TRUE(Properties->Clipboard.empty());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// Follows an edited template to its effect: the dialect's script is replaced, a table is dropped,
// and the page's create button must build it again with the new script. The program is not
// restarted in between, so the edit has to work before it is saved.
TEST_F(DialectScenario, theSQLiteDialectsCreateTable_editedByTheUser_makesTheTable)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER, name VARCHAR(40))")});
    Start();
    TFrmTreeList *window = DialectsWindow();
    ASSERT_NE(window, nullptr);
    EditDialect(window, QStringLiteral("SQLite"));
    ASSERT_FALSE(HasFatalFailure());
    QWidget *ddl = ShowPage(window, QStringLiteral("DDL Setting"));
    ASSERT_NE(ddl, nullptr);
    auto *names = Child<QListWidget>(ddl, QStringLiteral("eNameDDL"));
    ASSERT_NE(names, nullptr);
    ClickEntry(names, QStringLiteral("Create Table"));
    auto *memo = Child<QsciScintilla>(ddl, QStringLiteral("eDdl"));
    ASSERT_NE(memo, nullptr);
    memo->window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return memo->isActiveWindow(); }));
    memo->setFocus(Qt::MouseFocusReason);
    // the whole template replaced by the user's own: the statement with a remark of theirs
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("begin TKelDConnect(Self.GetObjectByType(102, owUp).CBN['Connect'])"
                                          ".ExecuteStatement('CREATE TABLE \"' + Self['name'].AsString + "
                                          "'\" ( /* mine */ ' + Self.Vars['fields'].AsString + ')'); end."));
    // The memo hands over its text when it loses the focus, so this has to come before the OK
    // click.
    names->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(Child<QAbstractButton>(ddl, QStringLiteral("bOk")), Qt::LeftButton);

    // the table dropped and made again from its page
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("customers"));
    auto *drop = qobject_cast<QAbstractButton *>(Page(Projects(), QStringLiteral("bDropTable")));
    ASSERT_NE(drop, nullptr);
    answers.Add([](QWidget *aBox) { EXPECT_TRUE(ClickButton(aBox, QStringLiteral("Yes"))); });
    Click(drop);
    // Waits until the drop question has been answered; only then can the table disappear.
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    // Reads the database file anew on each call, which lets the waits below see the change. It
    // gives an empty string while the table does not exist.
    const auto schema = [&db] {
        return sqliteRows(db, "SELECT sql FROM sqlite_master WHERE name = 'customers'").join(u'|');
    };
    EXPECT_TRUE(waitFor([&] { return schema().isEmpty(); })) << schema().toStdString();
    // The page stays open after the drop and still knows the table's fields, from which the
    // statement is built.
    Click(drop->window()->findChild<QAbstractButton *>(QStringLiteral("bCreateTable")));
    EXPECT_TRUE(waitFor([&] { return !schema().isEmpty(); }));
    // the user's remark and the dialect's data types
    EXPECT_TRUE(schema().startsWith("CREATE TABLE \"customers\" ( /* mine */ \"id\" INTEGER"))
        << schema().toStdString();
    // The column's length must survive the drop too, not just its type name.
    EXPECT_TRUE(schema().contains("\"name\" VARCHAR(40)")) << schema().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    // Two replies, where the connection test queues one: here a dialect was changed as well as a
    // connection added. They are queued last, for the questions asked when the program is left
    // after the test body.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}
