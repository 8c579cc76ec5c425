// The data grid of a table as a user types into it: a text a column cannot take is refused with
// a message that names the column, stays in the cell for the user to correct and writes nothing;
// a whole number wider than 32 bits is shown and edited as it stands; a typed time is stored in
// the engine's form and shown in the column's. Esc puts a refused cell back. sqlite3's view of
// the file is checked afterwards. A table dropped behind the program's back is reported once
// when its data is asked for, in a box that answers the keyboard; an edit of a row deleted
// behind its back is refused and kept. F2 edits a cell, in view mode too; Tab goes on to the
// next cell; Ctrl+C copies rows; the main keyboard's "/" selects nothing.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "keluerror.h"

#include "kelsqlite.h"
#include "ovusgrid.h"
#include "programtest.h"
#include "rtlconvert.h"
#include "tbgrdedits.h"

namespace
{

class GridScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db,
                   {QStringLiteral("CREATE TABLE item (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, "
                                   "qty INTEGER, born DATE, price REAL)"),
                    QStringLiteral("INSERT INTO item VALUES (1, 'apple', 5, '2024-01-15', 1.5)"),
                    QStringLiteral("INSERT INTO item VALUES (2, 'pear', 5000000000, NULL, NULL)")});
    }

    // The program started, the connection made from the empty list, the table's data shown and
    // the page put in edit mode.
    TTbEventGrid *StartOnItems()
    {
        Start();
        NewConnection(QStringLiteral("shop"), db);
        if (HasFatalFailure() || !ShowTables())
            return nullptr;
        TTbEventGrid *grid = ViewData(0);
        if (grid)
            DataButton("bEdit");
        return grid;
    }
    // The program started, the connection made from the empty list, the first table's data
    // shown in view mode.
    TTbEventGrid *StartViewing()
    {
        Start();
        NewConnection(QStringLiteral("shop"), db);
        if (HasFatalFailure() || !ShowTables())
            return nullptr;
        return ViewData(0);
    }
    // The program started, the connection made from the empty list and the data of aTable
    // shown (not in edit mode); aAfterStart runs once the program has started.
    TTbEventGrid *StartOnTable(const QString &aTable, const std::function<void()> &aAfterStart = {})
    {
        Start();
        if (aAfterStart)
            aAfterStart();
        NewConnection(QStringLiteral("shop"), db);
        QTableView *tables = HasFatalFailure() ? nullptr : ShowTables();
        if (!tables)
            return nullptr;
        int row = -1;
        waitFor([&] {
            for (int i = 0; i < tables->model()->rowCount(); ++i)
                if (CellText(Projects(), QStringLiteral("name"), i) == aTable)
                    row = i;
            return row >= 0;
        });
        return row >= 0 ? ViewData(row) : nullptr;
    }
    // The text the grid draws in the number cell of data row aRow (from 0), column aCol.
    static QString NumberCell(TTbEventGrid *aGrid, int aRow, int aCol)
    {
        auto *header = dynamic_cast<TTbGrdIntHdr *>(aGrid->Header()->GetHeader(aCol));
        if (!header)
            return QStringLiteral("<no number column>");
        aGrid->GetCellData(aCol, aRow + 1, header);
        return header->IsNull ? QString() : QString::number(header->Value);
    }

    // Types aText into the cell of data row aRow (from 0), column aCol, with Return, and answers
    // the message box that follows with OK; aTold gets what it said. Answers the cell's editor.
    QLineEdit *TypeToldText(TTbEventGrid *aGrid, int aRow, int aCol, const QString &aText, QString &aTold)
    {
        // The answer may come after this returns (no editor opened): it writes to its own text.
        auto told = std::make_shared<QString>();
        answers.Add([told](QWidget *aBox) {
            for (auto *label : aBox->findChildren<QLabel *>())
                *told += label->text();
            ClickButton(aBox, QStringLiteral("OK"));
        });
        QLineEdit *editor = EditCell(aGrid, aRow, aCol);
        if (editor) {
            TypeOver(editor, aText);
            waitFor([&] { return answers.Done(); });
        }
        aTold = *told;
        return editor;
    }
    // The text the grid draws in data row aRow (from 0), column aCol: a date's too.
    static QString ShownCell(TTbEventGrid *aGrid, int aRow, int aCol)
    {
        auto *date = dynamic_cast<TTbGrdDateHdr *>(aGrid->Header()->GetHeader(aCol));
        if (!date)
            return DataCell(aGrid, aRow, aCol);
        date->IsNull = false;
        aGrid->GetCellData(aCol, aRow + 1, date);
        return date->IsNull ? QString() : date->Unreadable.isEmpty() ? date->Value : date->Unreadable;
    }

    QString db;
};

} // namespace

// Letters in a whole number, a number past what the column holds, a day February has not, a
// wrong decimal: each is told naming the column, the text stays in the cell and nothing is
// written; corrected in the same cell, Apply stores it.
TEST_F(GridScenario, wrongInputInACell_isToldNamingTheColumn_keptForCorrection_andNothingWritten)
{
    TTbEventGrid *grid = StartOnItems();
    ASSERT_NE(grid, nullptr);
    const struct {
        int col;
        const char *field;
        const char *wrong;
        const char *good;
        const char *stored;
    } cases[] = {{3, "qty", "12abc", "12", "12"},
                 {3, "qty", "99999999999999999999", "13", "13"},
                 {4, "born", "31.02.", "28.02.2024", "2024-02-28"},
                 {5, "price", "1,2x", "1,25", "1.25"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrong);
        const QStringList stored = sqliteRows(db, "SELECT * FROM item ORDER BY id");
        QString told;
        QLineEdit *editor = TypeToldText(grid, 0, c.col, QLatin1String(c.wrong), told);
        ASSERT_NE(editor, nullptr);
        ASSERT_FALSE(told.isEmpty()) << "nothing told";
        EXPECT_TRUE(told.startsWith(QLatin1String(c.field) + QStringLiteral(": "))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String(c.wrong))) << told.toStdString();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), QLatin1String(c.wrong));
        EXPECT_EQ(sqliteRows(db, "SELECT * FROM item ORDER BY id"), stored);

        TypeOver(editor, QLatin1String(c.good));
        DataButton("bApply");
        EXPECT_EQ(sqliteRows(db, QStringLiteral("SELECT %1 FROM item WHERE id = 1").arg(c.field)),
                  QStringList{c.stored});
        DataButton("bEdit");
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A BIGINT value beyond 32 bits shows as it is stored; a new one of that size typed over it is
// stored; the other row is not touched.
TEST_F(GridScenario, wholeNumberWiderThan32Bits_isShownAsStored_andAnEditOfItIsStored)
{
    TTbEventGrid *grid = StartOnItems();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(NumberCell(grid, 1, 3), "5000000000");
    QLineEdit *editor = EditCell(grid, 1, 3);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "5000000000");
    TypeOver(editor, QStringLiteral("-6000000001"));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT qty FROM item ORDER BY id"), (QStringList{"5", "-6000000001"}));
    EXPECT_EQ(NumberCell(grid, 1, 3), "-6000000001");
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A price "12.5" under Czech settings and the date "31.2.2024" are told naming the column and
// why, and the editor keeps the text, where Ctrl+A selects it; Esc puts the cell back and the
// page views again, with nothing to apply; nothing is written.
TEST_F(GridScenario, refusedPriceOrDate_isTold_escPutsTheCellBack_andApplyWritesNothing)
{
    TTbEventGrid *grid = StartOnItems();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(FormatSettings().DecimalSeparator, u','); // the tests' Czech settings
    const struct {
        int col;
        const char *field;
        const char *wrong;
        const char *why;
    } cases[] = {{5, "price", "12.5", "not a valid floating point value"},
                 {4, "born", "31.2.2024", "not a valid date"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrong);
        const QStringList stored = sqliteRows(db, "SELECT * FROM item ORDER BY id");
        const QString shown = ShownCell(grid, 0, c.col);
        QString told;
        QLineEdit *editor = TypeToldText(grid, 0, c.col, QLatin1String(c.wrong), told);
        ASSERT_NE(editor, nullptr);
        ASSERT_FALSE(told.isEmpty()) << "nothing told";
        EXPECT_TRUE(told.startsWith(QLatin1String(c.field) + QStringLiteral(": "))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String(c.wrong)) && told.contains(QLatin1String(c.why)))
            << told.toStdString();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), QLatin1String(c.wrong));
        // and under the editor
        auto *cell = dynamic_cast<GridCellEdit *>(editor);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->Refusal().contains(QLatin1String(c.wrong)) &&
                    cell->Refusal().contains(QLatin1String(c.why)))
            << cell->Refusal().toStdString();

        editor->setCursorPosition(1);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(editor->selectedText(), QLatin1String(c.wrong));

        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !editor->isVisible(); })) << "the editor stays";
        EXPECT_EQ(ShownCell(grid, 0, c.col), shown);
        EXPECT_FALSE(Button(DataPage(), QStringLiteral("bEdit"))->isChecked()) << "not viewing";
        EXPECT_FALSE(Button(DataPage(), QStringLiteral("bApply"))->isEnabled()) << "something to apply";
        EXPECT_EQ(sqliteRows(db, "SELECT * FROM item ORDER BY id"), stored);
        DataButton("bEdit"); // editing again, for the next case
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Under a 12-hour clock a typed time shows as the fetched ones do ("9:55:30" as "9:55:30 AM") once
// its editor closes and after Apply, and so do a typed date and time and a typed date: as the
// row fetched with the same values. A value with milliseconds, which the shown form leaves out,
// stays as typed. The engine holds its own form of each, milliseconds included.
TEST_F(GridScenario, typedTime_isShownInTheColumnsFormat_onceTheEditorCloses_andAfterApply)
{
    sqliteExec(
        db, {QStringLiteral("CREATE TABLE visits (id INTEGER PRIMARY KEY, visit_time TIME, seen DATETIME, "
                            "day DATE)"),
             QStringLiteral("INSERT INTO visits VALUES (1, '09:14:26', '2023-01-02 08:37:00', '2024-01-15')"),
             QStringLiteral("INSERT INTO visits VALUES (2, '10:28:00', NULL, NULL)"),
             QStringLiteral("INSERT INTO visits VALUES (3, '09:55:30', '2023-01-03 09:55:30', '2024-02-01')"),
             QStringLiteral("INSERT INTO visits VALUES (4, NULL, NULL, NULL)")});
    struct Czech {
        ~Czech() { ResetFormatSettings(); }
    } restore;
    TTbEventGrid *grid = StartOnTable(QStringLiteral("visits"), [] {
        FormatSettings().LongTimeFormat = QStringLiteral("h:nn:ss ampm");
        FormatSettings().TimeAMString = QStringLiteral("AM");
        FormatSettings().TimePMString = QStringLiteral("PM");
    });
    ASSERT_NE(grid, nullptr);
    // column 1 id, 2 visit_time, 3 seen, 4 day; the third row as fetched
    ASSERT_EQ(ShownCell(grid, 0, 2), QStringLiteral("9:14:26 AM"));
    const QStringList fetched = {ShownCell(grid, 2, 2), ShownCell(grid, 2, 3), ShownCell(grid, 2, 4)};
    ASSERT_EQ(fetched, (QStringList{"9:55:30 AM", "3.1.2023 9:55:30 AM", "1.2.2024"}));
    DataButton("bEdit");

    const struct {
        int row;
        int col;
        const char *typed;
        const char *shown;
    } typed[] = {{0, 2, "9:55:30", "9:55:30 AM"},
                 {0, 3, "3.1.2023 9:55:30", "3.1.2023 9:55:30 AM"},
                 {0, 4, "01.02.24", "1.2.2024"},
                 {1, 2, "14:5:9", "2:05:09 PM"},
                 {1, 3, "3.1.2023 14:05:09.250", "3.1.2023 14:05:09.250"},
                 {3, 2, "7:05:00.25", "7:05:00.25"}};
    for (const auto &t : typed)
        ASSERT_TRUE(TypeInCell(grid, t.row, t.col, QLatin1String(t.typed))) << t.typed;
    const auto showInTheirForms = [&] {
        for (const auto &t : typed) {
            SCOPED_TRACE(t.typed);
            EXPECT_EQ(ShownCell(grid, t.row, t.col), QLatin1String(t.shown));
        }
        EXPECT_EQ((QStringList{ShownCell(grid, 0, 2), ShownCell(grid, 0, 3), ShownCell(grid, 0, 4)}),
                  fetched);
    };
    showInTheirForms();
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, visit_time, seen, day FROM visits ORDER BY id"),
              (QStringList{"1|09:55:30|2023-01-03 09:55:30|2024-02-01", "2|14:05:09|2023-01-03 14:05:09.250|",
                           "3|09:55:30|2023-01-03 09:55:30|2024-02-01", "4|07:05:00.250||"}));
    showInTheirForms();
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(GridScenario, viewDataOfATableDroppedBehindTheProgramsBack_isReportedOnce)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE scratch (id INTEGER PRIMARY KEY)")});
    Start();
    NewConnection(QStringLiteral("shop"), db);
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return tables->model()->rowCount() == 2; }));
    int row = -1;
    for (int i = 0; i < 2; ++i)
        if (CellText(Projects(), QStringLiteral("name"), i) == QStringLiteral("scratch"))
            row = i;
    ASSERT_GE(row, 0) << CellText(Projects(), QStringLiteral("name"), 0).toStdString();
    sqliteExec(db, {QStringLiteral("DROP TABLE scratch")});

    RightClick(tables->viewport(), tables->visualRect(tables->model()->index(row, 1)).center());
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    // the page done with its question: no fetch runs
    ASSERT_TRUE(waitFor([] {
        auto *page = Find<QWidget>(QStringLiteral("FrmDataList"));
        auto *stop = page ? page->findChild<QWidget *>(QStringLiteral("bStop")) : nullptr;
        return !page || (stop && !stop->isEnabled());
    }));
    const QString shown = FrmError->eError->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("Table 'scratch' not found")), 1) << shown.toStdString();
}

// A time typed into a TIME column, a date and time into a DATETIME one, in the user's forms, are
// stored in the engine's own ("09:55:30", "2023-01-03 09:55:30"), so that the engine's time
// functions and comparisons read them; a new row's time too. A text that is no time is refused
// at Apply naming the column, and nothing is written.
TEST_F(GridScenario, typedTimesAndDateTimes_areStoredInTheEnginesForm_aTextThatIsNoTimeIsRefused)
{
    sqliteExec(
        db, {QStringLiteral("CREATE TABLE visits (id INTEGER PRIMARY KEY, visit_time TIME, seen DATETIME)"),
             QStringLiteral("INSERT INTO visits VALUES (1, '08:37:00', '2023-01-02 08:37:00')"),
             QStringLiteral("INSERT INTO visits VALUES (2, '10:28:00', NULL)")});
    TTbEventGrid *grid = StartOnTable(QStringLiteral("visits"));
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");

    // column 1 id, 2 visit_time, 3 seen
    const struct {
        int row;
        int col;
        const char *typed;
    } typed[] = {{0, 2, "9:55:30"}, {0, 3, "3.1.2023 9:55:30"}, {1, 2, "7:05"}};
    for (const auto &t : typed)
        ASSERT_TRUE(TypeInCell(grid, t.row, t.col, QLatin1String(t.typed))) << t.typed;
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, visit_time, time(visit_time), seen FROM visits ORDER BY id"),
              (QStringList{"1|09:55:30|09:55:30|2023-01-03 09:55:30", "2|07:05:00|07:05:00|"}));
    EXPECT_EQ(sqliteRows(db, "SELECT id FROM visits WHERE visit_time BETWEEN '09:00:00' AND '10:00:00'"),
              QStringList{"1"});
    EXPECT_EQ(sqliteRows(db, "SELECT id FROM visits ORDER BY visit_time"), (QStringList{"2", "1"}));

    // A new row with its time typed as the user writes it.
    DataButton("bEdit");
    DataButton("bAdd");
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() >= 3; }));
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("14:5:9"))); // the key is the engine's
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT visit_time FROM visits WHERE id = 3"), QStringList{"14:05:09"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    // No time: refused naming the column; the row keeps its stored time.
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("25:61")));
    DataButton("bApply");
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString shown = FrmError->eError->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("25:61")) && shown.contains(QStringLiteral("visit_time")))
        << shown.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT visit_time FROM visits WHERE id = 1"), QStringList{"09:55:30"});
}

// A table without a primary key takes new rows: an insert finds no row. An edit of a stored row
// cannot be written (nothing tells its twin apart) and is refused once, the row kept marked.
TEST_F(GridScenario, tableWithoutAKey_takesAddedRows_refusesAnEditOfAStoredOne)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE notes (day TEXT, note TEXT)"),
                    QStringLiteral("INSERT INTO notes VALUES ('mon', 'open')")});
    TTbEventGrid *grid = StartOnTable(QStringLiteral("notes"));
    ASSERT_NE(grid, nullptr);

    DataButton("bEdit");
    DataButton("bAdd");
    ASSERT_TRUE(TypeInCell(grid, 1, 1, QStringLiteral("tue")));
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("closed")));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT day, note FROM notes ORDER BY rowid"),
              (QStringList{"mon|open", "tue|closed"}));
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_FALSE(DataPage()->findChild<QAbstractButton *>(QStringLiteral("bApply"))->isEnabled());

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("shut")));
    DataButton("bApply");
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString shown = FrmError->eError->toPlainText();
    // said once (by its text, or by its key where no language file is read)
    EXPECT_EQ(shown.count(QStringLiteral("no primary key")) +
                  shown.count(QStringLiteral("tbl_not_update_without_keys")),
              1)
        << shown.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT day, note FROM notes ORDER BY rowid"),
              (QStringList{"mon|open", "tue|closed"}));
    EXPECT_TRUE(DataPage()->findChild<QAbstractButton *>(QStringLiteral("bApply"))->isEnabled());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A row another connection deleted after the page was filled: its edit reaches no row. Apply says
// so naming the table and the key, writes the other row edited with it, and keeps the gone row's
// edit and mark: Apply stays enabled, and once the row is back the next Apply writes the edit.
TEST_F(GridScenario, editOfARowDeletedByAnotherConnection_isRefusedNamingTableAndKey_andKeptMarked)
{
    sqliteExec(db, {QStringLiteral("INSERT INTO item VALUES (3, 'plum', 7, NULL, NULL)")});
    TTbEventGrid *grid = StartOnItems();
    ASSERT_NE(grid, nullptr);
    sqliteExec(db, {QStringLiteral("DELETE FROM item WHERE id = 2")});
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("pearl"))); // the pear, gone
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("plums")));
    DataButton("bApply");
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString shown = FrmError->eError->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("The row of item where id = 2 was not updated: it was changed or "
                                         "deleted meanwhile")),
              1)
        << shown.toStdString();
    FrmError->close();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM item ORDER BY id"), (QStringList{"1|apple", "3|plums"}));
    EXPECT_EQ(DataCell(grid, 1, 2), QStringLiteral("pearl"));
    EXPECT_EQ(DataCell(grid, 2, 2), QStringLiteral("plums"));
    EXPECT_TRUE(Button(DataPage(), QStringLiteral("bApply"))->isEnabled());

    sqliteExec(db, {QStringLiteral("INSERT INTO item VALUES (2, 'pear', 5, NULL, NULL)")});
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM item ORDER BY id"),
              (QStringList{"1|apple", "2|pearl", "3|plums"}));
    EXPECT_FALSE(Button(DataPage(), QStringLiteral("bApply"))->isEnabled());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// F2 on the grid opens the editor of the current cell, as a click on it does in edit mode; what
// is typed there is stored by Apply. Ctrl+C copies the chosen row as "Rows to clipboard" does.
TEST_F(GridScenario, f2EditsTheCurrentCell_ctrlCCopiesTheRowsAsText)
{
    TTbEventGrid *grid = StartViewing();
    ASSERT_NE(grid, nullptr);

    // Ctrl+C on the second row, in view mode.
    const QPoint second = grid->visualRect(grid->model()->index(1, 2)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); })) << "nothing copied";
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("pear"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QStringLiteral("apple"))) << copied.toStdString();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(PopupMenu(grid, second, {QStringLiteral("Rows to clipboard")}))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);

    // F2 on the same cell in edit mode: its editor opens with the value, the typed name is stored.
    DataButton("bEdit");
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto *e : grid->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        return editor != nullptr;
    })) << "no editor at "
        << grid->Col() << "," << grid->Row();
    EXPECT_EQ(editor->text(), "pear");
    EXPECT_EQ(editor->geometry(), grid->CellRect(2, 2));
    TypeOver(editor, QStringLiteral("plum"));
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM item ORDER BY id"), (QStringList{"apple", "plum"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// F2 in view mode starts editing at the current cell as Enter does: its editor opens with the
// value. Tab ends the edit and opens the next cell's editor; what was typed in both is stored
// by Apply.
TEST_F(GridScenario, f2InViewModeOpensTheCellEditor_tabEndsTheEditAndMovesToTheNextCell)
{
    TTbEventGrid *grid = StartViewing();
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 2)).center());
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit *editor = ShownEditor(grid);
    ASSERT_NE(editor, nullptr) << "F2 opened no editor in view mode";
    EXPECT_TRUE(DataPage()->findChild<QAbstractButton *>(QStringLiteral("bEdit"))->isChecked());
    EXPECT_EQ(editor->text(), "pear");
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("plum"));
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([grid] { return grid->Col() == 3 && grid->Row() == 2; }))
        << grid->Col() << "," << grid->Row();
    editor = ShownEditor(grid);
    ASSERT_NE(editor, nullptr) << "Tab opened no editor in the next cell";
    EXPECT_EQ(editor->text(), "5000000000");
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([grid] { return grid->Col() == 4; })) << grid->Col();
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT name, qty FROM item ORDER BY id"), (QStringList{"apple|5", "plum|7"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The main keyboard's "/" and "*" are text: typed on the grid in view mode (a date such as
// 2/29/2024 too) they select nothing; the keypad's "/" selects every row, its "*" inverts the
// choice. Nothing is written.
TEST_F(GridScenario, slashOfTheMainKeyboardSelectsNothing_keypadSlashSelectsAll)
{
    TTbEventGrid *grid = StartViewing();
    ASSERT_NE(grid, nullptr);
    auto *page = dynamic_cast<TKelFListViewer *>(DataPage());
    ASSERT_NE(page, nullptr);
    const QPoint first = grid->visualRect(grid->model()->index(0, 2)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first);
    grid->setFocus(Qt::TabFocusReason);

    QTest::keyClick(grid, Qt::Key_Slash);
    QTest::keyClicks(grid, QStringLiteral("2/29/2024"));
    QTest::keyClick(grid, Qt::Key_Asterisk, Qt::ShiftModifier);
    // What the keys ran is run after the event: given time, nothing is chosen.
    QTest::qWait(200);
    EXPECT_EQ(page->ListData()->SelectedCount(), 0);

    QTest::keyClick(grid, Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_TRUE(waitFor([page] { return page->ListData()->SelectedCount() == 2; }))
        << page->ListData()->SelectedCount();
    QTest::keyClick(grid, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(waitFor([page] { return page->ListData()->SelectedCount() == 0; }))
        << page->ListData()->SelectedCount();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM item ORDER BY id"), (QStringList{"1|apple", "2|pear"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The error box answers the keyboard as any message box does: Enter, Esc or Space closes it, and
// a Help button with nothing to show is not there. Each new error opens a new box.
TEST_F(GridScenario, errorBox_closesOnEnterEscOrSpace_withoutAHelpButtonThatDoesNothing)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE scratch (id INTEGER PRIMARY KEY)")});
    Start();
    NewConnection(QStringLiteral("shop"), db);
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return tables->model()->rowCount() == 2; }));
    int row = -1;
    for (int i = 0; i < 2; ++i)
        if (CellText(Projects(), QStringLiteral("name"), i) == QStringLiteral("scratch"))
            row = i;
    ASSERT_GE(row, 0);
    sqliteExec(db, {QStringLiteral("DROP TABLE scratch")});

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        RightClick(tables->viewport(), tables->visualRect(tables->model()->index(row, 1)).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
        QPointer<TFrmError> box = FrmError;
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        EXPECT_FALSE(box->bHelp->isVisible());
        EXPECT_EQ(box->eError->toPlainText().count(QStringLiteral("Table 'scratch' not found")), 1)
            << box->eError->toPlainText().toStdString();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->window(), box.data());
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(waitFor([&] { return !box || !box->isVisible(); })) << "the box stays";
        EXPECT_EQ(FrmError, nullptr);
        // back to the tables
        ASSERT_NE(ShowTables(), nullptr);
        tables = ListGrid(QStringLiteral("FrmTableList"));
        ASSERT_NE(tables, nullptr);
    }
}
