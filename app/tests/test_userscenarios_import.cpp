// The import wizard as a user meets it: on a row of the connection list Ctrl+I opens the wizard,
// the text comes from the clipboard, ";" is chosen, Next leads through the assignment to Finish,
// and the imported connections are in the list and, saved at closing, in the layout database.
// On a table's data: a script edited through "Advanced..." is kept and run, an import into a
// new grid shows its rows on the data page, and values a field cannot read are told by the
// file's row and column and shown as they came. A row whose script loops is ended by Esc, and
// with it the whole import: the rows before it stay in the grid, unapplied.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "keluerror.h"
#include "ovusgrid.h"
#include "programtest.h"

namespace
{

class ImportScenario : public ProgramTest
{
protected:
    static void Click(QWidget *aForm, const char *aName)
    {
        auto *w = aForm->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(w, nullptr) << aName;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << aName;
        // a radio button or check box takes a click on its mark or text, as a user gives it, not
        // one in the empty width its layout stretched it to
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    static QString PageShown(QWidget *aForm)
    {
        auto *book = aForm->findChild<QStackedWidget *>(QStringLiteral("Notebook"));
        return book && book->currentWidget() ? book->currentWidget()->objectName() : QString();
    }
    // On the wizard: into this list, from the clipboard, ";" chosen, then "Advanced..." on the
    // assignment and aLine typed, through the editor's window as the window system delivers keys,
    // as a line of its own after the first "Begin" (of AssignFields); the wizard active again.
    // The editor's text then.
    static QString TypeIntoTheScript(QWidget *aForm, const QString &aLine)
    {
        aForm->activateWindow();
        if (!QTest::qWaitForWindowActive(aForm))
            return {};
        Click(aForm, "bNext");   // Welcome: into this list
        Click(aForm, "Button2"); // From Clipboard
        Click(aForm, "bNext");
        Click(aForm, "bNext");       // Format
        Click(aForm, "eSeparator1"); // Středník
        Click(aForm, "bNext");
        if (PageShown(aForm) != QStringLiteral("Assign"))
            return {};
        // the editor "Advanced..." opens: not one an earlier test left open
        const auto editors = [] {
            QList<QsciScintilla *> all;
            for (QWidget *top : QApplication::topLevelWidgets())
                all += top->findChildren<QsciScintilla *>(QStringLiteral("eSource"));
            return all;
        };
        const QList<QsciScintilla *> before = editors();
        Click(aForm, "Button6"); // Advanced...
        QsciScintilla *source = nullptr;
        if (!waitFor([&] {
                for (QsciScintilla *e : editors())
                    if (e->isVisible() && !before.contains(e))
                        source = e;
                return source != nullptr;
            }))
            return {};
        QWidget *editor = source->window();
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor))
            return {};
        source->setFocus(Qt::MouseFocusReason);
        // a loaded machine may move the focus a turn of the event loop later: the keys wait for it
        if (!waitFor([&] { return QApplication::focusWidget() == source; }))
            return {};
        QWindow *window = editor->windowHandle();
        QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Return);
        for (const QChar c : aLine)
            QTest::keyClick(window, c.toLatin1());
        const QString text = source->text();
        aForm->activateWindow();
        return QTest::qWaitForWindowActive(aForm) ? text : QString();
    }
    // The program on a SQLite database of products, its table's data page shown.
    TTbEventGrid *StartOnProducts()
    {
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db,
                   {QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, note TEXT)"),
                    QStringLiteral("INSERT INTO products VALUES (1, 'pen', 'blue')")});
        Start();
        NewConnection(QStringLiteral("shop"), db);
        if (HasFatalFailure())
            return nullptr;
        if (!ShowTables())
            return nullptr;
        return ViewData(0);
    }
    // Ctrl+I on the first row of the data grid; true when the wizard was answered and closed.
    bool ImportOn(TTbEventGrid *aGrid)
    {
        QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {},
                          aGrid->visualRect(aGrid->model()->index(0, 1)).center());
        QTest::keyClick(aGrid, Qt::Key_I, Qt::ControlModifier);
        return waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); });
    }
    void EditScriptAndImport(const QString &aAnswer, const QStringList &aStored);
    QString db;
};

} // namespace

TEST_F(ImportScenario, ctrlI_importsRowsFromTheClipboardIntoTheConnectionList)
{
    Start();
    NewConnection(QStringLiteral("first"), home.filePath(QStringLiteral("a.sqlite")));
    ASSERT_FALSE(HasFatalFailure());
    // The alias holds the separator inside qualifiers, and O'Neil an apostrophe.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("coname;model;dialect;alias\r\n"
                       "imported one;NATIVE-SQLITE;SQLite;\"/tmp/x;y.sqlite\"\r\n"
                       "O'Neil;NATIVE-SQLITE;SQLite;/tmp/o.sqlite\r\n"));
    QStringList pages;
    answers.Add([&pages](QWidget *aForm) {
        pages << PageShown(aForm);
        Click(aForm, "bNext"); // Welcome: into the current list
        pages << PageShown(aForm);
        Click(aForm, "Button2"); // From Clipboard
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bNext"); // Format: the first row is the header
        pages << PageShown(aForm);
        Click(aForm, "eSeparator1"); // Středník
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bFinish");
    });
    QTableView *grid = ListGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(pages, (QStringList{"Welcome", "Source", "Format", "Separators", "Assign", "Finish"}));
    EXPECT_TRUE(waitFor([&] { return ListGrid()->model()->rowCount() == 3; }))
        << ListGrid()->model()->rowCount() << " "
        << QString::fromUtf8([&] {
               QFile f(home.filePath(QStringLiteral("Kelbase.log")));
               f.open(QIODevice::ReadOnly);
               return f.readAll();
           }())
               .toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); }); // save at closing
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(LayoutHolds(QStringLiteral("imported one")));
    EXPECT_TRUE(LayoutHolds(QStringLiteral("/tmp/x;y.sqlite")));
    EXPECT_TRUE(LayoutHolds(QStringLiteral("O'Neil")));
}

// "Advanced..." on the assignment: the script is edited in the script editor (typed into its
// window, which takes input while the wizard waits); leaving the assignment asks whether the
// import script is to take the edit: "Yes" keeps it and the edited script is the one that
// imports (the value read back from the file), "No" makes the script anew from the assignment.
void ImportScenario::EditScriptAndImport(const QString &aAnswer, const QStringList &aStored)
{
    TTbEventGrid *grid = StartOnProducts();
    ASSERT_NE(grid, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("id;name\r\n2;cup\r\n"));
    QString question;
    bool typed = false;
    answers.Add([&](QWidget *aForm) {
        typed = TypeIntoTheScript(aForm, QStringLiteral("aTarget.FBN['note'].AsString := 'edited';"))
                    .contains(QStringLiteral("'edited'"));
        ASSERT_TRUE(typed) << "the editor took no keys";
        NestedAnswer confirm(aForm, [&](QWidget *aBox) {
            for (auto *label : aBox->findChildren<QLabel *>())
                question += label->text();
            ClickButton(aBox, aAnswer);
        });
        Click(aForm, "bNext"); // leaves the assignment
        EXPECT_TRUE(confirm.answered);
        ASSERT_EQ(PageShown(aForm), QStringLiteral("Finish"));
        Click(aForm, "bFinish");
    });
    ASSERT_TRUE(ImportOn(grid));
    ASSERT_TRUE(typed);
    EXPECT_TRUE(question.contains(QStringLiteral("Přejete si změnit importní skript?")))
        << question.toStdString();
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; })) << grid->model()->rowCount();
    QWidget *page = Find<QWidget>(QStringLiteral("FrmDataList"));
    ASSERT_NE(page, nullptr);
    ProgramTest::Click(page->findChild<QAbstractButton *>(QStringLiteral("bApply")));
    EXPECT_TRUE(waitFor([&] {
        return sqliteRows(db, "SELECT id, name, note FROM products ORDER BY id") == aStored;
    })) << sqliteRows(db, "SELECT id, name, note FROM products ORDER BY id").join(u'/').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(ImportScenario, advancedScriptEdit_isAskedAbout_yesKeepsItAndRunsIt)
{
    EditScriptAndImport(QStringLiteral("Yes"), {"1|pen|blue", "2|cup|edited"});
}

TEST_F(ImportScenario, advancedScriptEdit_isAskedAbout_noMakesTheScriptAnew)
{
    EditScriptAndImport(QStringLiteral("No"), {"1|pen|blue", "2|cup|"});
}

// "Výsledek importu vložit do mřížky" on a table's data, the text from a file: the data page
// shows the new grid with the file's rows, and the program goes on (another page, the table's
// data again) with the table as it was.
TEST_F(ImportScenario, importIntoANewGrid_showsItsRowsAndTheProgramGoesOn)
{
    TTbEventGrid *grid = StartOnProducts();
    ASSERT_NE(grid, nullptr);
    const QString file = home.filePath(QStringLiteral("goods.csv"));
    {
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("code;title;price\n7;chair;12,5\n8;table;40\n9;lamp;8\n");
    }
    QStringList pages;
    answers.Add([&](QWidget *aForm) {
        aForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aForm));
        Click(aForm, "eResultList"); // Výsledek importu vložit do mřížky
        Click(aForm, "bNext");
        {
            NestedAnswer choose(aForm, ChooseFile(file));
            Click(aForm, "Button1"); // From File...
            EXPECT_TRUE(choose.answered);
        }
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bNext");       // Format
        Click(aForm, "eSeparator1"); // Středník
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bFinish");
    });
    ASSERT_TRUE(ImportOn(grid));
    EXPECT_EQ(pages, (QStringList{"Format", "Finish"}));
    TTbEventGrid *shown = nullptr;
    EXPECT_TRUE(waitFor([&] {
        auto *page = Find<QWidget>(QStringLiteral("FrmDataList"));
        shown = page ? page->findChild<TTbEventGrid *>() : nullptr;
        return shown && shown->model()->rowCount() == 3;
    }));
    ASSERT_NE(shown, nullptr);
    QStringList titles;
    for (int row = 0; row < 3; ++row)
        titles << CellText(shown->window(), QStringLiteral("title"), row);
    EXPECT_EQ(titles, (QStringList{"chair", "table", "lamp"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    // Away: the page asks about the imported rows, "No" lets them go with the grid and the list it
    // came from; the table is as it was.
    QString question;
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            question += label->text();
        ClickButton(aBox, QStringLiteral("No"));
    });
    ClickNode(QStringLiteral("shop"));
    EXPECT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(question.contains(QStringLiteral("Data not saved"))) << question.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, note FROM products ORDER BY id"), QStringList{"1|pen|blue"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A file written under another locale (dot decimals, ISO dates) imported into a table's data
// under one that writes "12,5": each value its field cannot read is told at the import, naming the
// file's row and column; the grid shows the text as it came, never a made-up 0; a value that
// converts is taken as it is.
TEST_F(ImportScenario, valuesThatDoNotConvert_areToldAtTheImportByFileRowAndColumn_andShownAsTheyCame)
{
    db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(
        db, {QStringLiteral("CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT, price REAL, made DATE)"),
             QStringLiteral("INSERT INTO goods VALUES (1, 'pen', 1.5, '2022-05-01')")});
    Start();
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowTables(), nullptr);
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    const QString file = home.filePath(QStringLiteral("prices.csv"));
    {
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("id;name;price;made\n2;cup;12.5;2023-01-15\n3;pan;4,5;15.1.2023\n");
    }
    answers.Add([&](QWidget *aForm) {
        aForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aForm));
        Click(aForm, "bNext"); // Welcome: into this list
        {
            NestedAnswer choose(aForm, ChooseFile(file));
            Click(aForm, "Button1"); // From File...
            EXPECT_TRUE(choose.answered);
        }
        Click(aForm, "bNext");
        Click(aForm, "bNext");       // Format
        Click(aForm, "eSeparator1"); // Středník
        Click(aForm, "bNext");
        ASSERT_EQ(PageShown(aForm), QStringLiteral("Assign"));
        Click(aForm, "bNext");
        ASSERT_EQ(PageShown(aForm), QStringLiteral("Finish"));
        Click(aForm, "bFinish");
    });
    ASSERT_TRUE(ImportOn(grid));
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3; })) << grid->model()->rowCount();

    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString told = FrmError->eError->toPlainText();
    for (const char *place : {"row 1, column \"price\": \"12.5\"", "row 1, column \"made\": \"2023-01-15\""})
        EXPECT_TRUE(told.contains(QLatin1String(place))) << place << "\n" << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("prices.csv"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("row 2,")))
        << told.toStdString(); // "4,5" and "15.1.2023" convert

    // What the grid shows (column 3 price, 4 made) for the two imported rows.
    const auto shown = [&](int aRow, int aCol) {
        TTbGrdHdr *header = grid->Header()->GetHeader(aCol);
        grid->GetCellData(aCol, aRow + 1, header);
        if (auto *number = dynamic_cast<TTbGrdFloatHdr *>(header))
            return number->ViewText().trimmed();
        auto *text = dynamic_cast<TTbGrdTextHdr *>(header);
        return text && !text->Unreadable.isEmpty() ? QStringLiteral("unreadable:") + text->Unreadable
                                                   : QStringLiteral("readable");
    };
    EXPECT_EQ(shown(1, 3), QStringLiteral("12.5"));
    EXPECT_EQ(shown(1, 4), QStringLiteral("unreadable:2023-01-15"));
    EXPECT_EQ(shown(2, 3), QStringLiteral("4,500"));
    EXPECT_EQ(shown(2, 4), QStringLiteral("readable"));
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM goods"), QStringList{"1"}); // nothing applied yet
}

// The assignment's script edited to loop on the second row of three: while it loops the status
// bar says how to stop it; Esc ends the whole import (the third row is not read), the error window
// says so, the first row stays in the grid unapplied, and Apply writes it alone.
TEST_F(ImportScenario, aRowScriptThatLoops_isEndedByEsc_withTheWholeImport_andNothingApplied)
{
    TTbEventGrid *grid = StartOnProducts();
    ASSERT_NE(grid, nullptr);
    auto *status = Projects()->findChild<QStatusBar *>(QStringLiteral("eStatus"));
    ASSERT_NE(status, nullptr);
    const auto log = [this] {
        QFile f(home.filePath(QStringLiteral("Kelbase.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("id;name\r\n2;cup\r\n3;loop\r\n4;mug\r\n"));

    // Once the second row's script loops and the status bar tells of it, the user presses Esc.
    EscOnceTold user(home.filePath(QStringLiteral("Kelbase.log")), QStringLiteral("the loop begins"));
    answers.Add([&](QWidget *aForm) {
        const QString script =
            TypeIntoTheScript(aForm, QStringLiteral("if aSource.FBN['name'].AsString = 'loop' then begin "
                                                    "WriteToLog('the loop begins'); while True do "
                                                    "aTarget.FBN['note'].AsString := 'looping'; end;"));
        ASSERT_TRUE(script.contains(QStringLiteral("'looping'"))) << script.toStdString();
        NestedAnswer confirm(aForm, [&](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
        Click(aForm, "bNext"); // leaves the assignment, the edit kept
        EXPECT_TRUE(confirm.answered);
        ASSERT_EQ(PageShown(aForm), QStringLiteral("Finish"));
        user.Start();
        Click(aForm, "bFinish");
    });
    ASSERT_TRUE(ImportOn(grid));
    user.Stop();
    EXPECT_EQ(user.Told, QStringLiteral("A script is running. Press Esc to stop it."));
    EXPECT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    EXPECT_TRUE(
        FrmError->eError->toPlainText().contains(QStringLiteral("The import was stopped (Esc) at row 2")))
        << FrmError->eError->toPlainText().toStdString();
    EXPECT_EQ(log().count(QStringLiteral("the loop begins")), 1) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; })) << grid->model()->rowCount();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, note FROM products ORDER BY id"), QStringList{"1|pen|blue"});

    QWidget *page = Find<QWidget>(QStringLiteral("FrmDataList"));
    ASSERT_NE(page, nullptr);
    ProgramTest::Click(page->findChild<QAbstractButton *>(QStringLiteral("bApply")));
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, note FROM products ORDER BY id"),
              (QStringList{"1|pen|blue", "2|cup|"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
