// The program as a user meets it: started as main() starts it, driven with the mouse and the
// keyboard, modal dialogs answered through their own buttons; each case checks the database with
// the engine's own client afterwards.
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "kelfviewitemlist.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "mariadbserver.h"
#include "ovusgrid.h"
#include "postgresserver.h"
#include "programtest.h"
#include "progresscancel.h"
#include "rtlwait.h"
#include "sqlstallwatch.h"
#include "tcpproxy.h"

namespace
{

class UserScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                       "credit REAL, note TEXT)"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna', 12.5, 'first')"),
                        QStringLiteral("INSERT INTO customers VALUES (2, 'Bert', 7.25, 'second')"),
                        QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")});
    }

    // The scratch statement's page opened from the tree (aStatement) and its editor clicked
    // into; null when either is missing.
    QsciScintilla *OpenScratchStatement(QWidget *&aStatement)
    {
        ClickNode(QStringLiteral("Temporaly SQL"));
        aStatement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
        auto *text = aStatement ? aStatement->findChild<QsciScintilla *>(QStringLiteral("eSQL")) : nullptr;
        if (text) {
            QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
            waitFor([&] { return text->hasFocus(); });
        }
        return text;
    }
    // Whether the statement's result below its editor comes to show one row, cell aCol holding aText.
    static bool ResultShowsOneRow(QWidget *aStatement, int aCol, const QString &aText)
    {
        auto *results = aStatement->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
        return results && waitFor([&] {
                   auto *grid = results->currentWidget()
                                    ? results->currentWidget()->findChild<TTbEventGrid *>()
                                    : nullptr;
                   return grid && grid->model()->rowCount() == 1 && DataCell(grid, 0, aCol) == aText;
               });
    }
    // A right-click on the point of the grid, then the entry of the pop-up menu.
    static bool ContextMenu(QTableView *aGrid, const QPoint &aAt, const QString &aEntry)
    {
        RightClick(aGrid->viewport(), aAt);
        return ClickMenuEntry(aEntry);
    }
    // The centre of the cell of data row aRow (from 0: the grid's model holds no header row).
    static QPoint CellCentre(QTableView *aGrid, int aRow, int aCol)
    {
        return aGrid->visualRect(aGrid->model()->index(aRow, aCol)).center();
    }
    // Right-click on the empty connection list, "New", and the connection page filled in (left
    // open: the caller clicks OK or Connect).
    void FillNewConnection(const QString &aName, const QString &aModel, const QString &aDialect,
                           const QString &aAlias, const QString &aLogin = {}, const QString &aPassword = {})
    {
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(ContextMenu(grid, QPoint(40, grid->viewport()->height() - 8), QStringLiteral("New")))
            << MenuEntries().join(u'|').toStdString();
        auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
        ASSERT_NE(name, nullptr) << "no connection page";
        // The model first: choosing it sets the page up for that model.
        Choose(Find<QComboBox>(QStringLiteral("eModel")), aModel);
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect")); dialect && dialect->count())
            Choose(dialect, aDialect);
        TypeInto(name, aName);
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), aAlias);
        if (!aLogin.isEmpty())
            TypeInto(Find<QLineEdit>(QStringLiteral("eLogin")), aLogin);
        if (!aPassword.isEmpty())
            TypeInto(Find<QLineEdit>(QStringLiteral("ePasswd")), aPassword);
    }
    // A SQLite connection on the test's database made from the empty list, OK clicked.
    void NewSqliteConnection(const QString &aName)
    {
        FillNewConnection(aName, QStringLiteral("NATIVE-SQLITE"), QStringLiteral("SQLite"), db);
        ASSERT_FALSE(HasFatalFailure());
        auto *ok = Find<QAbstractButton>(QStringLiteral("bOk"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        // What the user waits for: the page goes back to the connection list, the new row in it.
        ASSERT_NE(ListGrid(QStringLiteral("FrmConnectList")), nullptr)
            << "the connection list does not come back";
    }

    // Starts the program, makes the SQLite connection on the test's database from the empty list
    // and shows its table list.
    void StartOn(const QString &aName)
    {
        Start();
        NewSqliteConnection(aName);
        ASSERT_FALSE(HasFatalFailure());
        ShowTables();
    }
    // The connection's node in the tree opened and its "Tables" clicked: the table list shows.
    void ShowTables() { ASSERT_NE(ProgramTest::ShowTables(), nullptr) << "the table list does not show"; }
    // The memo view closed with its button, Return in the cell editor it came from, and Apply.
    static void CloseMemoViewAndApply(QPlainTextEdit *aMemo, QLineEdit *aEditor)
    {
        ASSERT_TRUE(ClickButton(aMemo->window(), QStringLiteral("Close")));
        aEditor->window()->activateWindow();
        ASSERT_TRUE(waitFor([&] { return aEditor->isActiveWindow(); }));
        aEditor->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(aEditor, Qt::Key_Return);
        DataButton("bApply");
    }

    // Run (a button of the statement's page aStatement) clicked; once the progress window shows
    // with its Cancel and aReady holds, the user clicks Cancel. The error window that comes says
    // the statement was stopped, not that the connection was lost, and is closed.
    static void StopFromTheProgressWindow(QWidget *aStatement, const char *aRun,
                                          const std::function<bool()> &aReady)
    {
        bool clicked = false;
        QString caption;
        QTimer user;
        user.setInterval(100);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked || !FrmProgress || !FrmProgress->isVisible() || !FrmProgress->bCancel->isVisible() ||
                !aReady())
                return;
            clicked = true;
            caption = FrmProgress->lFirst->text();
            QTest::mouseClick(FrmProgress->bCancel, Qt::LeftButton);
        });
        user.start();
        Click(Button(aStatement, aRun));
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
        user.stop();
        EXPECT_TRUE(clicked) << "no progress window with its Cancel";
        EXPECT_TRUE(caption.contains(QStringLiteral("Temporaly SQL"))) << caption.toStdString();
        const QString said = FrmError->eError->toPlainText();
        EXPECT_TRUE(said.contains(QStringLiteral("The statement was stopped."))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Lost connection"))) << said.toStdString();
        FrmError->close();
    }

    QString db;
};

} // namespace

TEST_F(UserScenario, startCloseAndStartAgain_showsTheEmptyConnectionList_andKeepsTheFilesInTheHome)
{
    Start();
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    Stop();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Kelbase.ini"))));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"))));
    Start();
    EXPECT_NE(ListGrid(), nullptr);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(UserScenario, newConnection_fromTheEmptyList_isKeptAcrossARestart)
{
    Start();
    NewSqliteConnection(QStringLiteral("shop"));
    ASSERT_FALSE(HasFatalFailure());
    // Closing asks whether to save the changes: Yes.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(LayoutHolds(QStringLiteral("shop")));
    EXPECT_TRUE(LayoutHolds(db));

    Start();
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
}

TEST_F(UserScenario, editACell_andApply_storesTheValue_andItIsThereAfterARestart)
{
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0); // customers
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("Annabel"))); // Anna's name
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers WHERE id = 1"), QStringList{"Annabel"});
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM customers"), QStringList{"2"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    Start();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers WHERE id = 1"), QStringList{"Annabel"});
    QTableView *list = ListGrid();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; })) << "the connection is not listed";
}

TEST_F(UserScenario, emptiedNumberCell_isStoredAsNull)
{
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    QLineEdit *editor = EditCell(grid, 0, 3); // Anna's credit
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT credit FROM customers WHERE id = 1", "<null>"), QStringList{"<null>"});
}

// A database value keeps its blanks and line breaks at the ends through an edit: the cell
// editor opens with them, the memo view too, and the database gets what the user sees and typed.
TEST_F(UserScenario, blanksAndLineBreaksAtTheEnds_surviveAnEditInTheCellAndInTheMemoView)
{
    sqliteExec(db, {QStringLiteral("UPDATE customers SET note = 'ab   ' WHERE id = 1"),
                    QStringLiteral("UPDATE customers SET note = '  line1' || char(10) || 'line2' || char(10) "
                                   "WHERE id = 2")});
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    // Enter on Anna's note opens its editor; End, C, and on to the next row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 4));
    QTest::keyClick(grid, Qt::Key_Return);
    QLineEdit *editor = nullptr;
    const auto editorOn = [&](int aRow) {
        return waitFor([&] {
            editor = nullptr;
            for (auto *e : grid->findChildren<QLineEdit *>())
                if (e->isVisible() &&
                    e->geometry().intersects(grid->visualRect(grid->model()->index(aRow, 4))))
                    editor = e;
            return editor != nullptr;
        });
    };
    ASSERT_TRUE(editorOn(0)) << "Enter opens no editor";
    EXPECT_EQ(editor->text(), "ab   ");
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("C"));
    QTest::keyClick(editor, Qt::Key_Down);

    // Bert's note has line breaks: the memo view edits it.
    ASSERT_TRUE(editorOn(1)) << "no editor on the next row";
    QTest::keyClick(editor, Qt::Key_Backspace);
    auto *memo = WaitFor<QPlainTextEdit>(QStringLiteral("eMemo"));
    ASSERT_NE(memo, nullptr) << "no memo view";
    EXPECT_EQ(memo->toPlainText(), "  line1\nline2\n");
    memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("Z"));
    CloseMemoViewAndApply(memo, editor);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(sqliteRows(db, "SELECT quote(note) FROM customers WHERE id = 1"), QStringList{"'ab   C'"});
    EXPECT_EQ(sqliteRows(db, "SELECT replace(note, char(10), '|') FROM customers WHERE id = 2"),
              QStringList{"Z  line1|line2|"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A value too long for the cell: the key that would change it opens the memo view, where the
// text is edited whole.
TEST_F(UserScenario, longText_EndBackspaceInTheMemoViewAndApply_keepsAllButTheLastCharacter)
{
    const QString text = QString(240000, u'x');
    sqliteExec(db, {QStringLiteral("UPDATE customers SET note = '%1' WHERE id = 1").arg(text)});
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    QLineEdit *editor = EditCell(grid, 0, 4); // Anna's note
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    auto *memo = WaitFor<QPlainTextEdit>(QStringLiteral("eMemo"));
    ASSERT_NE(memo, nullptr) << "no memo view";
    EXPECT_EQ(memo->toPlainText().size(), text.size());
    memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Backspace);
    CloseMemoViewAndApply(memo, editor);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sqliteRows(db, "SELECT length(note) FROM customers WHERE id = 1"), QStringList{"239999"});
    EXPECT_EQ(sqliteRows(db, "SELECT note FROM customers WHERE id = 1"), QStringList{text.left(239999)});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(UserScenario, newRowLeftUntouched_EscAndApply_insertsNothing)
{
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    DataButton("bAdd");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
    if (DataPage()->findChild<QAbstractButton *>(QStringLiteral("bApply"))->isEnabled())
        DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM customers"), QStringList{"2"});
}

// A table whose key is an INTEGER PRIMARY KEY (no AUTOINCREMENT): a row added with the key left
// empty gets the key the engine gives, shows it, and is edited and deleted at once.
TEST_F(UserScenario, addedRowOfAnIntegerKeyTable_showsItsKey_andIsEditedAndDeletedAtOnce)
{
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0); // customers
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    DataButton("bAdd");
    QLineEdit *editor = EditCell(grid, 2, 2); // the new row's name
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Cyril"));
    QTest::keyClick(editor, Qt::Key_Return);
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers WHERE id > 2"), QStringList{"3|Cyril"});
    EXPECT_EQ(DataCell(grid, 2, 1), QStringLiteral("3"));

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("Cyrus")));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers WHERE id > 2"), QStringList{"3|Cyrus"});

    DataButton("bEdit");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 2, 2));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
    DataButton("bDel");
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers ORDER BY id"),
              (QStringList{"1|Anna", "2|Bert"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A key a trigger fills in, which SQLite does not tell: the row added with "+" and applied shows no
// key (never a guessed one), and a click into it to edit says that it needs a reload and opens no
// editor; the other rows are edited as ever, and the file keeps the added row as written.
TEST_F(UserScenario, addedRowWhoseKeyATriggerGives_refusesEditsUntilReloaded_andSaysSo)
{
    sqliteExec(db,
               {QStringLiteral("CREATE TABLE tags (code VARCHAR(10) PRIMARY KEY, name VARCHAR(20))"),
                QStringLiteral("CREATE TRIGGER tags_code AFTER INSERT ON tags WHEN NEW.code IS NULL BEGIN "
                               "UPDATE tags SET code = 'T' || NEW.rowid WHERE rowid = NEW.rowid; END"),
                QStringLiteral("INSERT INTO tags (name) VALUES ('first')")});
    StartOn(QStringLiteral("shop"));
    ASSERT_FALSE(HasFatalFailure());
    TTbEventGrid *grid = ViewData(2); // tags
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    EXPECT_EQ(DataCell(grid, 0, 1), QStringLiteral("T1"));

    DataButton("bEdit");
    DataButton("bAdd");
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("second")));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM tags ORDER BY rowid"),
              (QStringList{"T1|first", "T2|second"}));
    EXPECT_EQ(DataCell(grid, 1, 1), QString());

    QString said;
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            said += label->text() + u' ';
        if (!ClickButton(aBox, QStringLiteral("OK")))
            QTest::keyClick(aBox, Qt::Key_Escape);
    });
    DataButton("bEdit");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 1, 2));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(said.contains(QStringLiteral("Reload the data before changing it"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("tags"))) << said.toStdString();
    for (auto *editor : grid->findChildren<QLineEdit *>())
        EXPECT_FALSE(editor->isVisible()) << "an editor opened on the row";

    // the fetched row is edited as ever
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("one")));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM tags ORDER BY rowid"),
              (QStringList{"T1|one", "T2|second"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The rows after the first are written in one transaction. A commit the engine refuses (a
// deferred foreign key the user switched on) takes them back: they keep their values and marks,
// Apply stays enabled, and closing the program asks about the data.
TEST_F(UserScenario, applyWhoseCommitIsRefused_keepsTheRowsPending_ApplyEnabled_andClosingAsks)
{
    sqliteExec(
        db, {QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"),
             QStringLiteral("INSERT INTO parent VALUES (1), (2)"),
             QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES "
                            "parent (id) DEFERRABLE INITIALLY DEFERRED, name TEXT)"),
             QStringLiteral("INSERT INTO child VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 2, 'd')")});
    StartOn(QStringLiteral("shop"));
    // The scratch statement switches the foreign keys on for the connection.
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    text->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(text, QStringLiteral("PRAGMA foreign_keys = ON"));
    Click(Button(statement, "Button2")); // Execute
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    ShowTables();
    TTbEventGrid *grid = ViewData(0); // child
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 2, 3, QStringLiteral("C")));  // row 3's name
    ASSERT_TRUE(TypeInCell(grid, 1, 3, QStringLiteral("B")));  // row 2's name
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("99"))); // row 1's parent: none such
    DataButton("bApply");
    // The error window tells the engine's refusal.
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(QStringLiteral("FOREIGN KEY")))
        << FrmError->eError->toPlainText().toStdString();
    FrmError->close();
    // Row 3, the first written, went on its own; the commit of the others was taken back.
    EXPECT_EQ(sqliteRows(db, "SELECT id, parent, name FROM child ORDER BY id"),
              (QStringList{"1|1|a", "2|1|b", "3|2|C", "4|2|d"}));
    EXPECT_EQ(DataCell(grid, 0, 2), QStringLiteral("99"));
    EXPECT_EQ(DataCell(grid, 1, 3), QStringLiteral("B"));
    auto *apply = DataPage()->findChild<QAbstractButton *>(QStringLiteral("bApply"));
    EXPECT_TRUE(apply->isEnabled());

    // Closing asks about the data not saved: No (nothing is written); the connection is kept.
    QStringList asked;
    for (int i = 0; i < 3; ++i)
        answers.Add([&](QWidget *aBox) {
            QString question;
            for (auto *label : aBox->findChildren<QLabel *>())
                question += label->text();
            asked << question;
            ClickButton(aBox, question.contains(QStringLiteral("Data not saved")) ? QStringLiteral("No")
                                                                                  : QStringLiteral("Yes"));
        });
    Stop();
    EXPECT_TRUE(asked.join(u'|').contains(QStringLiteral("Data not saved")))
        << asked.join(u'|').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, parent, name FROM child ORDER BY id"),
              (QStringList{"1|1|a", "2|1|b", "3|2|C", "4|2|d"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The scratch statement: the user types an INSERT, clicks in the text where the first column
// goes, picks the table and a field in the lists beside the text and inserts the field there
// with "Add FLD >>". The statement goes in whole and runs.
TEST_F(UserScenario, sqlPage_aFieldPickedFromTheList_goesInWhereTheUserClicked_andTheStatementRuns)
{
    StartOn(QStringLiteral("shop"));
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QTest::keyClicks(text, QStringLiteral("INSERT INTO customers (id) VALUES ('Cecil', 3)"));
    // A click just after "(" puts the caret there.
    const long pos = long(QStringLiteral("INSERT INTO customers (").size());
    const QPoint afterParen(int(text->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
                            int(text->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) +
                                4);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, afterParen);
    ClickEntry(statement->findChild<QListWidget *>(QStringLiteral("eTables")), QStringLiteral("customers"));
    ClickEntry(statement->findChild<QListWidget *>(QStringLiteral("eFields")), QStringLiteral("name"));
    Click(Button(statement, "Button6")); // Add FLD >>
    EXPECT_EQ(text->text(), QStringLiteral("INSERT INTO customers (name, id) VALUES ('Cecil', 3)"));
    QTest::keyClicks(text, QStringLiteral(" "));
    EXPECT_EQ(text->text(), QStringLiteral("INSERT INTO customers (name,  id) VALUES ('Cecil', 3)"));

    Click(Button(statement, "Button2")); // Execute
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers ORDER BY id"),
              (QStringList{"1|Anna", "2|Bert", "3|Cecil"}));
}

// The scratch statement on the connection's own SQLite file counting far, by Result and by
// Execute (an insert of every number): the window keeps painting, the progress window shows, the
// user clicks its Cancel. The error window says the statement was stopped, no row went in, and the
// next Result on the same connection shows its row.
TEST_F(UserScenario, sqlPage_aLongStatementStoppedFromTheProgressWindow_onAnSQLiteFile_andTheNextRuns)
{
    StartOn(QStringLiteral("shop"));
    ASSERT_FALSE(HasFatalFailure());
    QWidget *statement = nullptr;
    QsciScintilla *text = OpenScratchStatement(statement);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->hasFocus());
    const QString counting =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 100000000) ");
    // Button1 is Result, Button2 Execute.
    for (const auto &[run, sql] :
         {std::pair{"Button1", QStringLiteral("SELECT count(*) FROM c")},
          std::pair{"Button2", QStringLiteral("INSERT INTO notes (body) SELECT x FROM c")}}) {
        SCOPED_TRACE(run);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, counting + sql);
        StopFromTheProgressWindow(statement, run, [] { return true; });
        ASSERT_FALSE(HasFatalFailure());

        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral("SELECT 42 AS answer"));
        Click(Button(statement, "Button1"));
        EXPECT_TRUE(ResultShowsOneRow(statement, 1, QStringLiteral("42"))) << "no row below the editor";
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM notes"), QStringList{QStringLiteral("0")});
}

// Ctrl+I on a table's data: Esc leaves the wizard without a row; then the text from the
// clipboard (an empty number, a long Czech note, a qualified cell holding the separator), a
// wrong "to" refused and typed again, the assignment row clicked, Finish and Apply.
TEST_F(UserScenario, importWizardOnTableData_EscImportsNothing_thenRowsWithNullAndLongTextAreApplied)
{
    StartOn(QStringLiteral("shop"));
    TTbEventGrid *grid = ViewData(0); // customers
    ASSERT_NE(grid, nullptr);
    auto click = [](QWidget *aForm, const char *aName) {
        auto *w = aForm->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(w, nullptr) << aName;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << aName;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    };
    auto wizardShown = [&] {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 2));
        QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
        return waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); });
    };

    answers.Add([](QWidget *aForm) { QTest::keyClick(aForm, Qt::Key_Escape); });
    ASSERT_TRUE(wizardShown()) << "Esc did not close the wizard";
    EXPECT_EQ(grid->model()->rowCount(), 2);

    QString note;
    while (note.size() < 3000)
        note += QStringLiteral("žluťoučký kůň úpěl ");
    note = note.trimmed();
    QGuiApplication::clipboard()->setText(QStringLiteral("id;name;credit;note\r\n3;Cyril;;") + note +
                                          QStringLiteral("\r\n4;\"Dana; D.\";4,5;short\r\n"));
    QString refused, target;
    answers.Add([&](QWidget *aForm) {
        // the focus moves, and the edits write what was typed, only in the active window
        aForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aForm));
        click(aForm, "bNext");   // Welcome: into this list
        click(aForm, "Button2"); // From Clipboard
        click(aForm, "bNext");
        auto *to = aForm->findChild<QLineEdit *>(QStringLiteral("eTo"));
        ASSERT_NE(to, nullptr);
        QTest::mouseClick(to, Qt::LeftButton);
        QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(to, QStringLiteral("abc"));
        // The focus leaves: the refusal's message box opens inside this answer, so it is answered
        // from a timer of its own.
        QTimer answerRefusal;
        answerRefusal.setInterval(20);
        QObject::connect(&answerRefusal, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == aForm || !box->isVisible())
                return;
            answerRefusal.stop();
            for (auto *label : box->findChildren<QLabel *>())
                refused += label->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        answerRefusal.start();
        click(aForm, "bHelp");
        answerRefusal.stop();
        QTest::mouseClick(to, Qt::LeftButton);
        QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(to, QStringLiteral("0"));
        click(aForm, "bNext");       // Format
        click(aForm, "eSeparator1"); // Středník
        click(aForm, "bNext");       // Separators
        auto *assign = aForm->findChild<TTbEventGrid *>(QStringLiteral("Grd"));
        ASSERT_NE(assign, nullptr);
        QTest::mouseClick(assign->viewport(), Qt::LeftButton, {}, assign->CellRect(1, 2).center());
        target = aForm->findChild<QLineEdit *>(QStringLiteral("eTarget"))->text();
        click(aForm, "bNext");
        click(aForm, "bFinish");
    });
    ASSERT_TRUE(wizardShown());
    EXPECT_TRUE(refused.contains(QStringLiteral("abc is not valid float format!"))) << refused.toStdString();
    EXPECT_EQ(target, QStringLiteral("name"));
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 4; })) << grid->model()->rowCount();
    // The status bar of the project window that shows the page counts the imported rows too.
    QStatusBar *bar = nullptr;
    for (QWidget *w = grid->parentWidget(); w && !bar; w = w->parentWidget())
        bar = w->findChild<QStatusBar *>(QStringLiteral("eStatus"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    const auto panels = bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(panels.isEmpty());
    EXPECT_TRUE(panels.first()->text().endsWith(QStringLiteral(" / 4")))
        << panels.first()->text().toStdString();
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, credit, length(note) FROM customers WHERE id > 2 ORDER BY id",
                         "<null>"),
              (QStringList{QStringLiteral("3|Cyril|<null>|%1").arg(note.size()), "4|Dana; D.|4.5|5"}));
    EXPECT_EQ(sqliteRows(db, "SELECT note FROM customers WHERE id = 3"), QStringList{note});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

namespace
{

// A MariaDB server of the tests with a database "shop", a user "kel" whose password is "right-pw"
// and a table of one row.
class UserScenarioOnServer : public UserScenario
{
protected:
    static void SetUpTestSuite()
    {
        UserScenario::SetUpTestSuite();
        SharedMariaDB::Start(QStringLiteral(
            "CREATE DATABASE shop; CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'right-pw'; "
            "GRANT ALL ON shop.* TO 'kel'@'127.0.0.1'; CREATE TABLE shop.items (id INT PRIMARY KEY, "
            "name VARCHAR(20)); INSERT INTO shop.items VALUES (1, 'pen'); "
            // More rows than a paced fetch reads ahead: the page's rows stream from the server.
            "CREATE TABLE shop.stock (id INT PRIMARY KEY, price DECIMAL(10,2), note TEXT); "
            "INSERT INTO shop.stock SELECT seq, seq / 4, CONCAT('row ', seq) FROM shop.seq_1_to_3000"));
    }
    static void TearDownTestSuite() { SharedMariaDB::Stop(); }
    void SetUp() override
    {
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserScenario::SetUp();
    }
    // Rows of a query through the server's own command-line client, as the user "kel"; NULL as
    // "NULL".
    static QStringList ServerRows(const QString &aSql)
    {
        QProcess client;
        client.start(MariaDBServer::Tool(QStringLiteral("mariadb")),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                      QStringLiteral("-P%1").arg(SharedMariaDB::Server->Port), QStringLiteral("-ukel"),
                      QStringLiteral("-pright-pw"), QStringLiteral("-N"), QStringLiteral("-B"),
                      QStringLiteral("-e"), aSql});
        client.waitForFinished(30000);
        return QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The connection to the test server (or to the port of a path to it) made from the empty list
    // with the right password, and its table list shown.
    void StartOnServer(int aPort = 0)
    {
        Start();
        FillNewConnection(
            QStringLiteral("server"), QStringLiteral("NATIVE-MYSQL"), QStringLiteral("MySQL"),
            QStringLiteral("127.0.0.1;%1;shop").arg(aPort ? aPort : SharedMariaDB::Server->Port),
            QStringLiteral("kel"), QStringLiteral("right-pw"));
        ASSERT_FALSE(HasFatalFailure());
        QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("bOk")), Qt::LeftButton);
        ASSERT_NE(ListGrid(QStringLiteral("FrmConnectList")), nullptr)
            << "the connection list does not come back";
        ShowTables();
    }
    // The path stalled, then aAct does what waits on the server, with a user who clicks Cancel
    // on each progress window that offers it; only that Cancel ends the wait (the limits are far
    // beyond the test's bound). Once the error window shows, gives what the progress windows
    // said; their caption is checked against aCaption (the command's own first words).
    static void CancelOnStalledPath(TcpProxy &aPath, const QString &aCaption,
                                    const std::function<void()> &aAct)
    {
        const SqlTimeouts saved = GetSqlTimeouts();
        SetSqlTimeouts({5, 600, 600});
        ProgressCanceller user;
        // A wait that offers no Cancel is ended after a while all the same, so that the test ends.
        bool rescued = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] { rescued = KelCancelWait(); });
        rescue.start(30000);
        aPath.Stall();
        aAct();
        EXPECT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
        SetSqlTimeouts(saved);
        EXPECT_FALSE(rescued) << "nothing offered to end the wait";
        ASSERT_EQ(user.Shown.size(), 1) << user.Shown.join(u'\n').toStdString();
        EXPECT_TRUE(user.Shown[0].startsWith(aCaption + QStringLiteral(" ("))) << user.Shown[0].toStdString();
        ASSERT_TRUE(FrmError);
        // A statement the server could not be asked to stop; a connecting again that was ended.
        const QString said = FrmError->eError->toPlainText();
        EXPECT_TRUE(said.contains(QStringLiteral("the statement could not be stopped")) ||
                    said.contains(QStringLiteral("the wait on the server was ended")))
            << said.toStdString();
    }
    // The program connected through aPath, and its table list (aTables) once it shows rows.
    void StartOnPath(const TcpProxy &aPath, QTableView *&aTables)
    {
        StartOnServer(aPath.Port);
        ASSERT_FALSE(HasFatalFailure());
        aTables = ListGrid(QStringLiteral("FrmTableList"));
        ASSERT_NE(aTables, nullptr);
        ASSERT_TRUE(waitFor([&] { return aTables->model()->rowCount() > 0; }));
    }
    // CancelOnStalledPath, then the error window closed and the progress window gone.
    static void CancelOnStalledPathAndClose(TcpProxy &aPath, const QString &aCaption,
                                            const std::function<void()> &aAct)
    {
        CancelOnStalledPath(aPath, aCaption, aAct);
        if (HasFatalFailure())
            return;
        FrmError->close();
        EXPECT_TRUE(waitFor([] { return !FrmProgress; }));
    }
    // The right-click on the table list's row and "View data".
    static void ClickViewData(QTableView *aTables, int aRow)
    {
        RightClick(aTables->viewport(), aTables->visualRect(aTables->model()->index(aRow, 1)).center());
        EXPECT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
    }
};

} // namespace

TEST_F(UserScenarioOnServer, wrongPassword_theLoginPromptAsks_andTheRightOneConnects)
{
    Start();
    FillNewConnection(QStringLiteral("server"), QStringLiteral("NATIVE-MYSQL"), QStringLiteral("MySQL"),
                      QStringLiteral("127.0.0.1;%1;shop").arg(SharedMariaDB::Server->Port),
                      QStringLiteral("kel"), QStringLiteral("wrong-pw"));
    ASSERT_FALSE(HasFatalFailure());
    // The connection fails: the login prompt asks, in front of everything; the right password.
    answers.Add([](QWidget *aPrompt) {
        auto *password = aPrompt->findChild<QLineEdit *>(QStringLiteral("ePasswd"));
        ASSERT_NE(password, nullptr) << aPrompt->metaObject()->className();
        // Activation reaches the window shortly after it shows.
        EXPECT_TRUE(waitFor([&] { return aPrompt->isActiveWindow(); }, 5000));
        TypeInto(password, QStringLiteral("right-pw"));
        ClickButton(aPrompt, QStringLiteral("OK"));
    });
    QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("butConnect")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return answers.Done(); }, 60000));
    auto *connect = Find<QAbstractButton>(QStringLiteral("butConnect"));
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(waitFor([&] { return connect->text().remove(u'&') == QStringLiteral("Disconnect"); }, 60000))
        << connect->text().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A server table longer than a paced fetch reads ahead: its rows stream in, all of them reach the
// page; a wrong number is refused and Esc leaves the cell as it was, an emptied number is stored
// as NULL and a long text whole, and the statements after the stream run as written.
TEST_F(UserScenarioOnServer, streamedTable_viewEditAndApply_storesNullAndLongText_refusesAWrongNumber)
{
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    TTbEventGrid *grid = ViewData(1); // the tables come by name: items, stock
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3000; })) << grid->model()->rowCount();
    DataButton("bEdit");

    QLineEdit *editor = EditCell(grid, 0, 2); // the price of row 1 emptied
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    const QString longText = QStringLiteral("long note ") + QString(400, u'x');
    ASSERT_TRUE(TypeInCell(grid, 2, 3, longText)); // the note of row 3
    // "abc" in a price: the message, OK, then Esc gives the cell back.
    QString refused;
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            refused += label->text();
        ClickButton(aBox, QStringLiteral("OK"));
    });
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("abc"))); // the price of row 2
    EXPECT_TRUE(waitFor([&] { return answers.Done(); })) << "no message for a wrong number";
    EXPECT_TRUE(refused.contains(QStringLiteral("abc"))) << refused.toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);

    DataButton("bApply");

    EXPECT_EQ(ServerRows(QStringLiteral("SELECT price FROM shop.stock WHERE id = 1")), QStringList{"NULL"});
    EXPECT_EQ(ServerRows(QStringLiteral("SELECT price FROM shop.stock WHERE id = 2")), QStringList{"0.50"});
    EXPECT_EQ(ServerRows(QStringLiteral("SELECT note FROM shop.stock WHERE id = 3")), QStringList{longText});
    EXPECT_EQ(ServerRows(QStringLiteral("SELECT COUNT(*) FROM shop.stock")), QStringList{"3000"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Rows added to a table whose key is AUTO_INCREMENT: the first written goes on its own, the next
// in the transaction; each shows the key the server gave it once the commit is done, and is
// edited by it.
TEST_F(UserScenarioOnServer, addedRowsOfAnAutoIncrementTable_showTheirKeys_andAreEditedByThem)
{
    // (After "items" and "stock" by name: the other cases see their tables where they were.)
    ServerRows(QStringLiteral("DROP TABLE IF EXISTS shop.tickets; CREATE TABLE shop.tickets (id INT "
                              "AUTO_INCREMENT PRIMARY KEY, title VARCHAR(20)); INSERT INTO shop.tickets "
                              "(title) VALUES ('first')"));
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    TTbEventGrid *grid = ViewData(2); // tickets
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    for (const auto &[row, title] : {std::pair{1, "second"}, std::pair{2, "third"}}) {
        DataButton("bAdd");
        QLineEdit *editor = EditCell(grid, row, 2);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QString::fromLatin1(title));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    DataButton("bApply");
    // Rows added one after another are written in the order they were added.
    EXPECT_EQ(ServerRows(QStringLiteral("SELECT id, title FROM shop.tickets ORDER BY id")),
              (QStringList{"1\tfirst", "2\tsecond", "3\tthird"}));
    EXPECT_EQ(DataCell(grid, 1, 1), QStringLiteral("2"));
    EXPECT_EQ(DataCell(grid, 2, 1), QStringLiteral("3"));

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("2nd")));
    DataButton("bApply");
    EXPECT_EQ(ServerRows(QStringLiteral("SELECT id, title FROM shop.tickets ORDER BY id")),
              (QStringList{"1\tfirst", "2\t2nd", "3\tthird"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    ServerRows(QStringLiteral("DROP TABLE shop.tickets"));
}

// View data on a table whose path to the server stops forwarding: its columns and keys are asked
// before the data page exists. The progress window shows what waits, with Cancel; a click ends
// the wait, the error window says so and no page shows. Once the path forwards again, the next
// View data connects anew and shows the rows.
TEST_F(UserScenarioOnServer,
       viewDataOnAStalledPath_theProgressWindowsCancelEndsTheWait_andTheNextOneShowsTheRows)
{
    TcpProxy path(SharedMariaDB::Server->Port);
    QTableView *tables = nullptr;
    StartOnPath(path, tables);
    ASSERT_FALSE(HasFatalFailure());
    CancelOnStalledPathAndClose(path, QStringLiteral("Open data of items"),
                                [&] { ClickViewData(tables, 0); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(DataPage(), nullptr);

    path.Resume();
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(DataCell(grid, 0, 2), QStringLiteral("pen"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// After a Cancel the connection is lost; a View data still on the stalled path connects anew, and
// its Cancel ends the command: nothing more is asked of the server (connecting again waited for
// the connect limit with no Cancel), and the failure is reported once.
TEST_F(UserScenarioOnServer, viewDataAgainOnTheStalledPath_itsCancelEndsTheCommand_andOneMessageSaysSo)
{
    TcpProxy path(SharedMariaDB::Server->Port);
    QTableView *tables = nullptr;
    StartOnPath(path, tables);
    ASSERT_FALSE(HasFatalFailure());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        CancelOnStalledPath(path, QStringLiteral("Open data of items"), [&] { ClickViewData(tables, 0); });
        ASSERT_FALSE(HasFatalFailure());
        // The command is over once its progress window has gone: one report, the code of the
        // failure and what the connection said.
        ASSERT_TRUE(waitFor([] { return !FrmProgress; }));
        const QString said = FrmError->eError->toPlainText();
        // The second time the program connects again first, and that wait is the one ended.
        const QString ended = attempt == 1 ? QStringLiteral("the statement could not be stopped")
                                           : QStringLiteral("the wait on the server was ended");
        EXPECT_EQ(said.count(ended), 1) << said.toStdString();
        FrmError->close();
    }
    EXPECT_EQ(DataPage(), nullptr);
    path.Resume();
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(DataCell(grid, 0, 2), QStringLiteral("pen"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Another table chosen in the data page's Table box: its columns and keys are asked of the server.
// On a stalled path the progress window shows what waits, with Cancel; a click ends the wait, the
// error window says so and the page stays. Once the path forwards again, the next choice shows
// that table's key.
TEST_F(UserScenarioOnServer,
       tableBoxChoiceOnAStalledPath_theProgressWindowsCancelEndsTheWait_andTheNextOneShowsItsKey)
{
    // After "items" and "stock" by name: the other cases see their tables where they were.
    ServerRows(
        QStringLiteral("DROP TABLE IF EXISTS shop.zones; CREATE TABLE shop.zones (zone INT PRIMARY KEY, "
                       "label VARCHAR(20))"));
    TcpProxy path(SharedMariaDB::Server->Port);
    StartOnServer(path.Port);
    ASSERT_FALSE(HasFatalFailure());
    TTbEventGrid *grid = ViewData(0); // items
    ASSERT_NE(grid, nullptr);
    QWidget *page = DataPage();
    auto *box = page->findChild<QComboBox *>(QStringLiteral("eTableName"));
    auto *key = page->findChild<QLabel *>(QStringLiteral("lKeys"));
    ASSERT_TRUE(box && key);
    ASSERT_EQ(box->currentText(), QStringLiteral("items"));
    CancelOnStalledPathAndClose(path, QStringLiteral("Read the columns of stock"),
                                [&] { Choose(box, QStringLiteral("stock")); });
    ASSERT_FALSE(HasFatalFailure());
    // The page answers: its rows are still there.
    EXPECT_EQ(DataPage(), page);
    EXPECT_EQ(DataCell(grid, 0, 2), QStringLiteral("pen"));

    path.Resume();
    Choose(box, QStringLiteral("zones"));
    EXPECT_TRUE(waitFor([&] { return key->text() == QStringLiteral("zone"); })) << key->text().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    ServerRows(QStringLiteral("DROP TABLE shop.zones"));
}

// The scratch statement's Result on a stalled path: the statement waits before a data page exists.
// The progress window shows what waits, with Cancel; a click ends the wait and the error window
// says so. Once the path forwards again, the next Result shows the rows below the editor.
TEST_F(UserScenarioOnServer,
       statementResultOnAStalledPath_theProgressWindowsCancelEndsTheWait_andTheNextOneShowsTheRows)
{
    TcpProxy path(SharedMariaDB::Server->Port);
    StartOnServer(path.Port);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    text->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(text, QStringLiteral("SELECT id, name FROM items"));
    CancelOnStalledPathAndClose(path, QStringLiteral("Open data of Temporaly SQL"),
                                [&] { Click(Button(statement, "Button1")); }); // Result
    ASSERT_FALSE(HasFatalFailure());

    path.Resume();
    Click(Button(statement, "Button1"));
    EXPECT_TRUE(ResultShowsOneRow(statement, 2, QStringLiteral("pen"))) << "no rows below the editor";
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Three rows edited and applied while the path to the server stops forwarding as the second row's
// statement goes; during the wait the user clicks the page's Stop (once more: the progress
// window's Cancel). The Apply ends at once: one message says it was stopped and that one row was
// written, the first row written is in the database and the other two are not, and they keep
// their values for the next Apply, which writes them once the path forwards again.
TEST_F(UserScenarioOnServer, applyStoppedWhileTheServerStalls_saysOnceWhatWasWritten_andTheRestStaysToApply)
{
    // After "items" and "stock" by name: the other cases see their tables where they were.
    ServerRows(
        QStringLiteral("DROP TABLE IF EXISTS shop.zstop; CREATE TABLE shop.zstop (id INT PRIMARY KEY, "
                       "name VARCHAR(20)); INSERT INTO shop.zstop VALUES (1, 'a-row1'), (2, 'a-row2'), "
                       "(3, 'a-row3')"));
    TcpProxyProcess path(SharedMariaDB::Server->Port);
    StartOnServer(path.Port);
    ASSERT_FALSE(HasFatalFailure());
    TTbEventGrid *grid = ViewData(2); // zstop
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    QWidget *page = DataPage();
    const SqlTimeouts saved = GetSqlTimeouts();
    QString before = QStringLiteral("a");
    for (const auto &[stopper, now] : {std::pair{"bStop", "b"}, std::pair{"bCancel", "c"}}) {
        SCOPED_TRACE(stopper);
        const auto value = [](const QString &aRound, int aId) {
            return QStringLiteral("%1-row%2").arg(aRound).arg(aId);
        };
        DataButton("bEdit");
        for (int row = 0; row < 3; ++row)
            ASSERT_TRUE(TypeInCell(grid, row, 2, value(now, row + 1)));
        // Return in the last row opened a new one: Esc takes it back untouched.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3; })) << grid->model()->rowCount();
        // Only the user ends this wait: the limits are far beyond the test's bound.
        SetSqlTimeouts({60, 600, 600});
        // Rows are written last first: row 3 alone, then rows 2 and 1 in one transaction.
        path.StallOnClientText(value(now, 2).toLatin1());
        int ticksWaiting = 0;
        bool clicked = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicked || !KelWaiting() || !path.HeldYet() || ++ticksWaiting < 5)
                return;
            QWidget *button = QLatin1String(stopper) == QLatin1String("bStop")
                                  ? page->findChild<QWidget *>(QStringLiteral("bStop"))
                                  : (FrmProgress ? FrmProgress->bCancel : nullptr);
            if (!button || !button->isVisible() || !button->isEnabled())
                return;
            clicked = true;
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // A wait that no click ends is ended all the same, so that the test ends.
        bool rescued = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] { rescued = KelCancelWait(); });
        rescue.start(60000);
        user.start();
        DataButton("bApply");
        user.stop();
        rescue.stop();
        SetSqlTimeouts(saved);
        EXPECT_TRUE(clicked);
        EXPECT_FALSE(rescued) << "the Apply waited on after the click";

        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no message";
        const QString said = FrmError->eError->toPlainText();
        // One message: the stop and what was written, nothing of the cut row or of connecting.
        EXPECT_EQ(said.count(QStringLiteral("rows written")), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("1 of 3 rows written"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Lost connection"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("cannot_"), Qt::CaseInsensitive)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("connection_failed"))) << said.toStdString();
        QTest::mouseClick(FrmError->bOk, Qt::LeftButton);
        EXPECT_EQ(ServerRows(QStringLiteral("SELECT id, name FROM shop.zstop ORDER BY id")),
                  (QStringList{"1\t" + value(before, 1), "2\t" + value(before, 2), "3\t" + value(now, 3)}));
        // The rows not written keep their values, and Apply stays enabled for them.
        EXPECT_EQ(DataCell(grid, 0, 2), value(now, 1));
        EXPECT_EQ(DataCell(grid, 1, 2), value(now, 2));
        EXPECT_FALSE(Button(page, QStringLiteral("bStop"))->isEnabled());

        path.Resume();
        DataButton("bApply");
        EXPECT_EQ(ServerRows(QStringLiteral("SELECT id, name FROM shop.zstop ORDER BY id")),
                  (QStringList{"1\t" + value(now, 1), "2\t" + value(now, 2), "3\t" + value(now, 3)}));
        EXPECT_FALSE(Button(page, QStringLiteral("bApply"))->isEnabled());
        EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
        before = QLatin1String(now);
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    ServerRows(QStringLiteral("DROP TABLE shop.zstop"));
}

namespace
{

// A PostgreSQL server of the tests reached through its ODBC driver, as the connection page offers
// it: a table "customer" with a quoted mixed-case column, and a table "Customer Orders" with a
// quoted mixed-case column; psql checks what the program wrote.
class UserScenarioOnPostgres : public UserScenario
{
protected:
    static void SetUpTestSuite()
    {
        UserScenario::SetUpTestSuite();
        server = new PostgresServer;
        if (!server->Start(problem)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (server)
            server->Stop();
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server: " << problem.toStdString();
            GTEST_SKIP() << "no PostgreSQL server: " << problem.toStdString();
        }
        UserScenario::SetUp();
        Psql(QStringLiteral(
            "DROP TABLE IF EXISTS customer, \"Customer Orders\"; "
            "CREATE TABLE customer (id INTEGER PRIMARY KEY, \"LastName\" VARCHAR(40), first_name "
            "VARCHAR(40)); "
            "INSERT INTO customer VALUES (1, 'Novák', 'Jan'), (2, 'Dvořák', 'Eva'); "
            "CREATE TABLE \"Customer Orders\" (order_id INTEGER PRIMARY KEY, \"Amount\" INTEGER); "
            "INSERT INTO \"Customer Orders\" VALUES (1, 100), (2, 200)"));
    }
    // Rows of psql's unaligned output as the user "kel".
    static QStringList Psql(const QString &aSql)
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), serverPassword);
        client.setProcessEnvironment(env);
        client.start(QStringLiteral("psql"),
                     {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(server->Port), QStringLiteral("-U"), QStringLiteral("kel"),
                      QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-At"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), aSql});
        client.waitForFinished(30000);
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        return QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The ODBC connection made from the empty list, and its table list shown.
    void StartOnServer()
    {
        Start();
        FillNewConnection(QStringLiteral("pg"), QStringLiteral("ADO"), QStringLiteral("PostgreSQL"),
                          server->ConnectString(), QStringLiteral("kel"), serverPassword);
        ASSERT_FALSE(HasFatalFailure());
        QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("bOk")), Qt::LeftButton);
        ASSERT_NE(ListGrid(QStringLiteral("FrmConnectList")), nullptr)
            << "the connection list does not come back";
        ShowTables();
    }
    // View data on the table of that row of the table list ("customer", then "Customer
    // Orders"), the first row's cell of the column edited to the text, Apply.
    void EditAndApply(int aTableRow, const QString &aColumn, const QString &aText)
    {
        TTbEventGrid *grid = ViewData(aTableRow);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(DataCell(grid, 0, 1), QStringLiteral("1"));
        EXPECT_EQ(grid->Header()->GetHeader(2)->FieldName(), aColumn); // the engine's spelling
        DataButton("bEdit");
        ASSERT_TRUE(TypeInCell(grid, 0, 2, aText));
        DataButton("bApply");
    }

    void DropTwinThenShowFieldsPages(bool aFromTheList);

    inline static PostgresServer *server = nullptr;
    inline static QString problem;
};

} // namespace

TEST_F(UserScenarioOnPostgres, viewDataEditAndApply_onAQuotedMixedCaseColumn_writesThatColumn)
{
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    EditAndApply(0, QStringLiteral("LastName"), QStringLiteral("Smetana"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Psql(QStringLiteral("SELECT id, \"LastName\", first_name FROM customer ORDER BY id")),
              (QStringList{QStringLiteral("1|Smetana|Jan"), QStringLiteral("2|Dvořák|Eva")}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(UserScenarioOnPostgres, viewDataEditAndApply_onAQuotedTableWithABlank_writesThatTable)
{
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    EditAndApply(1, QStringLiteral("Amount"), QStringLiteral("250"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Psql(QStringLiteral("SELECT order_id, \"Amount\" FROM \"Customer Orders\" ORDER BY order_id")),
              (QStringList{QStringLiteral("1|250"), QStringLiteral("2|200")}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A table whose key is a serial: a row added with "+" and its key left empty shows, once applied,
// the key the server gave it, and an edit of that row at once reaches it.
// A NUMERIC(10,2) through the ODBC driver: prices typed with more decimals are rounded half-up
// when the edit is taken, so the grid shows what the server holds (psql); a price whose whole
// part is too long is the server's to refuse, and the row keeps what it held.
TEST_F(UserScenarioOnPostgres, viewData_aPriceTypedWithMoreDecimals_isRoundedHalfUp_asTheServerHoldsIt)
{
    Psql(QStringLiteral("DROP TABLE IF EXISTS price; "
                        "CREATE TABLE price (id INTEGER PRIMARY KEY, amount NUMERIC(10,2)); "
                        "INSERT INTO price VALUES (1, 1), (2, 2), (3, 3)"));
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    QTableView *tables = ListGrid(QStringLiteral("FrmTableList"));
    ASSERT_NE(tables, nullptr);
    TTbEventGrid *grid = ViewDataOf(tables, QStringLiteral("price"), 3);
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("12,345")));
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("99,999")));
    DataButton("bApply");
    EXPECT_EQ(Psql(QStringLiteral("SELECT id, amount FROM price ORDER BY id")),
              (QStringList{"1|12.35", "2|100.00", "3|3.00"}));
    EXPECT_EQ(DataCell(grid, 0, 2), QStringLiteral("12,35"));
    EXPECT_EQ(DataCell(grid, 1, 2), QStringLiteral("100,00"));
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("123456789,5")));
    DataButton("bApply");
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(QStringLiteral("numeric field overflow")))
        << FrmError->eError->toPlainText().toStdString();
    FrmError->close();
    EXPECT_EQ(Psql(QStringLiteral("SELECT id, amount FROM price ORDER BY id")),
              (QStringList{"1|12.35", "2|100.00", "3|3.00"}));
    Psql(QStringLiteral("DROP TABLE price"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(UserScenarioOnPostgres, addedRowOfASerialKeyTable_showsItsKey_andItsEditReachesTheRow)
{
    Psql(QStringLiteral("DROP TABLE IF EXISTS drugs; "
                        "CREATE TABLE drugs (id SERIAL PRIMARY KEY, name VARCHAR(20), price NUMERIC(10,2)); "
                        "INSERT INTO drugs (name, price) SELECT 'old' || n, n FROM generate_series(1, 5) n"));
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    QTableView *tables = ListGrid(QStringLiteral("FrmTableList"));
    ASSERT_NE(tables, nullptr);
    int drugs = -1;
    ASSERT_TRUE(waitFor([&] {
        for (int r = 0; r < tables->model()->rowCount(); ++r)
            if (CellText(Projects(), QStringLiteral("name"), r) == QStringLiteral("drugs"))
                drugs = r;
        return drugs >= 0;
    }));
    TTbEventGrid *grid = ViewData(drugs);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 5; }));

    // "+", the name and the price typed, the key left empty, Apply
    DataButton("bEdit");
    DataButton("bAdd");
    ASSERT_TRUE(TypeInCell(grid, 5, 2, QStringLiteral("Aspirin")));
    ASSERT_TRUE(TypeInCell(grid, 5, 3, QStringLiteral("12")));
    DataButton("bApply");
    EXPECT_EQ(Psql(QStringLiteral("SELECT id, name, price FROM drugs WHERE id > 5")),
              QStringList{QStringLiteral("6|Aspirin|12.00")});
    EXPECT_EQ(DataCell(grid, 5, 1), QStringLiteral("6"));

    // the new row's price typed over, Apply: the server's row 6 has it
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 5, 3, QStringLiteral("20")));
    DataButton("bApply");
    EXPECT_EQ(Psql(QStringLiteral("SELECT id, name, price FROM drugs WHERE id > 4 ORDER BY id")),
              (QStringList{QStringLiteral("5|old5|5.00"), QStringLiteral("6|Aspirin|20.00")}));
    EXPECT_EQ(DataCell(grid, 5, 1), QStringLiteral("6"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Twins whose names differ in case only: "Stock" dropped from its own page leaves the tree at once
// with its pages, and the table list shows instead; stock keeps its node and its rows.
TEST_F(UserScenarioOnPostgres, aTableDroppedFromItsPage_leavesTheTreeAtOnce_itsTwinStays)
{
    Psql(QStringLiteral("DROP TABLE IF EXISTS \"Stock\", stock; "
                        "CREATE TABLE \"Stock\" (id INTEGER PRIMARY KEY); "
                        "CREATE TABLE stock (id INTEGER PRIMARY KEY, v VARCHAR(10)); "
                        "INSERT INTO stock VALUES (1, 'kept')"));
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Stock"));
    ASSERT_FALSE(HasFatalFailure());
    QWidget *page = Page(Projects(), QStringLiteral("FrmTableItem"));
    ASSERT_NE(page, nullptr);
    answers.Add([](QWidget *aBox) { EXPECT_TRUE(ClickButton(aBox, QStringLiteral("Yes"))); });
    Click(page->findChild<QAbstractButton *>(QStringLiteral("bDropTable")));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(waitFor([] { return !HasNode(QStringLiteral("Stock")); }));
    EXPECT_TRUE(waitFor([] { return Find<QWidget>(QStringLiteral("FrmTableItem")) == nullptr; }));
    EXPECT_NE(ListGrid(QStringLiteral("FrmTableList")), nullptr);
    EXPECT_TRUE(HasNode(QStringLiteral("stock")));
    EXPECT_EQ(Psql(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' AND "
                                  "lower(tablename) = 'stock'")),
              QStringList{QStringLiteral("stock")});
    EXPECT_EQ(Psql(QStringLiteral("SELECT v FROM stock")), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    Psql(QStringLiteral("DROP TABLE stock"));
}

namespace
{

// The entries a completion list shows, as they would be inserted.
QStringList completionEntries(QListWidget *aList)
{
    QStringList entries;
    for (int i = 0; i < aList->count(); ++i)
        entries << aList->item(i)->data(Qt::UserRole).toString();
    return entries;
}

} // namespace

// The SQL page on an ODBC connection: after "customer." the completion offers that table's
// fields, so does Ctrl+Space after the start of one, and Enter puts the chosen one in.
TEST_F(UserScenarioOnPostgres, sqlPage_afterATableAndADot_theCompletionOffersItsFields)
{
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    auto *popup = statement->findChild<QFrame *>(QStringLiteral("scpDemo"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(popup, nullptr);
    auto *list = popup->findChild<QListWidget *>();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    ASSERT_TRUE(waitFor([&] { return text->hasFocus(); }));
    QTest::keyClicks(text, QStringLiteral("SELECT customer."));
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); })) << "no completion after the dot";
    EXPECT_EQ(completionEntries(list), (QStringList{"id", "LastName", "first_name"}));
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    QTest::keyClicks(text, QStringLiteral("fi"));
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(completionEntries(list), QStringList{"first_name"});
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->text(), QStringLiteral("SELECT customer.first_name"));

    // After a name that is no table: the tables and key words, as anywhere else.
    QTest::keyClicks(text, QStringLiteral(" FROM customer c WHERE c."));
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    const QStringList general = completionEntries(list);
    EXPECT_TRUE(general.contains(QStringLiteral("customer "))) << general.join(u'|').toStdString();
    EXPECT_FALSE(general.contains(QStringLiteral("first_name"))) << general.join(u'|').toStdString();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The scratch statement run on PostgreSQL while it sleeps, by Result and by Execute: once the
// server runs it, the user clicks the progress window's Cancel. The server is asked to cancel it,
// the error window says the statement was stopped, the server runs it no more, and the next Result
// on the same connection shows its row.
TEST_F(UserScenarioOnPostgres,
       sqlPage_aLongStatementStoppedFromTheProgressWindow_endsOnTheServer_andTheNextRuns)
{
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    QWidget *statement = nullptr;
    QsciScintilla *text = OpenScratchStatement(statement);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->hasFocus());
    const QString sleeping = QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query = 'SELECT pg_sleep(25)'");
    // Button1 is Result, Button2 Execute.
    for (const char *run : {"Button1", "Button2"}) {
        SCOPED_TRACE(run);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral("SELECT pg_sleep(25)"));
        StopFromTheProgressWindow(statement, run,
                                  [&] { return Psql(sleeping) == QStringList{QStringLiteral("1")}; });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(waitFor([&] { return Psql(sleeping) == QStringList{QStringLiteral("0")}; }))
            << "the server runs the statement on";

        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral("SELECT 42 AS answer"));
        Click(Button(statement, "Button1"));
        EXPECT_TRUE(ResultShowsOneRow(statement, 1, QStringLiteral("42"))) << "no row below the editor";
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A table dropped beside its case twin after the Fields pages were seen, from its own page or from
// the table list; then tables are chosen in turn, on each the user picks the last field: every
// table shows its Fields page with all its fields and no error comes, also one whose picked field
// lies beyond the rows of the table shown before ("Grid index out of range", the page gone).
void UserScenarioOnPostgres::DropTwinThenShowFieldsPages(bool aFromTheList)
{
    Psql(QStringLiteral("DROP TABLE IF EXISTS \"Recepty\", recepty; "
                        "CREATE TABLE \"Recepty\" (id INTEGER PRIMARY KEY, lek VARCHAR(20), davka INTEGER); "
                        "CREATE TABLE recepty (id INTEGER PRIMARY KEY, nazev VARCHAR(20))"));
    StartOnServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto fieldsOf = [&](const QString &aTable) {
        ClickNode(aTable);
        QWidget *page = nullptr;
        EXPECT_TRUE(waitFor([&] { return (page = ShowTab(QStringLiteral("Fields"))) != nullptr; }))
            << "no Fields page on " << aTable.toStdString();
        auto *fields = page ? page->findChild<TKelFItemListViewer *>() : nullptr;
        if (!fields)
            return QStringList{QStringLiteral("<no fields page>")};
        waitFor([&] { return fields->Grd->RowLimit() > 0; });
        QStringList names;
        for (int row = 0; row < fields->Grd->RowLimit(); ++row)
            names << ItemListCell(page, QStringLiteral("name"), row);
        // The user picks the last field.
        QTableView *grid = fields->Grd;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 2)).center());
        if (FrmError && FrmError->isVisible()) {
            ADD_FAILURE() << aTable.toStdString() << ": " << FrmError->eError->toPlainText().toStdString();
            FrmError->close();
        }
        return names;
    };
    EXPECT_EQ(fieldsOf(QStringLiteral("recepty")), (QStringList{"id", "nazev"}));
    EXPECT_EQ(fieldsOf(QStringLiteral("Recepty")), (QStringList{"id", "lek", "davka"}));
    answers.Add([](QWidget *aBox) { EXPECT_TRUE(ClickButton(aBox, QStringLiteral("Yes"))); });
    if (aFromTheList) {
        QTableView *tables = ProgramTest::ShowTables();
        ASSERT_NE(tables, nullptr);
        int row = -1;
        ASSERT_TRUE(waitFor([&] {
            for (row = tables->model()->rowCount() - 1; row >= 0; --row)
                if (CellText(Projects(), QStringLiteral("name"), row) == u"Recepty")
                    break;
            return row >= 0;
        }));
        QStringList seen;
        const QPoint at = tables->visualRect(tables->model()->index(row, 1)).center();
        QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(
            PopupMenu(tables, at, {QStringLiteral("Create/Drop"), QStringLiteral("Drop table")}, &seen))
            << seen.join(u'|').toStdString();
    } else {
        ShowTab(QStringLiteral("Table"));
        QWidget *page = Page(Projects(), QStringLiteral("FrmTableItem"));
        ASSERT_NE(page, nullptr);
        Click(page->findChild<QAbstractButton *>(QStringLiteral("bDropTable")));
    }
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(waitFor([] { return !HasNode(QStringLiteral("Recepty")); }));

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(fieldsOf(QStringLiteral("recepty")), (QStringList{"id", "nazev"}));
        EXPECT_EQ(fieldsOf(QStringLiteral("customer")), (QStringList{"id", "LastName", "first_name"}));
        EXPECT_EQ(fieldsOf(QStringLiteral("Customer Orders")), (QStringList{"order_id", "Amount"}));
    }
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' AND "
                                  "lower(tablename) = 'recepty'")),
              QStringList{QStringLiteral("recepty")});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    Psql(QStringLiteral("DROP TABLE recepty"));
}

TEST_F(UserScenarioOnPostgres, aTwinDroppedFromItsPage_theOtherTablesStillShowTheirFieldsPages)
{
    DropTwinThenShowFieldsPages(false);
}

TEST_F(UserScenarioOnPostgres, aTwinDroppedFromTheTableList_theOtherTablesStillShowTheirFieldsPages)
{
    DropTwinThenShowFieldsPages(true);
}
