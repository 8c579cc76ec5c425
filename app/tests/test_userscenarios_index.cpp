// The program as a user meets a table's indexes and a connection's stored SQL: started as main()
// starts it, driven with the mouse and the keyboard, modal dialogs answered through their own
// controls; each case checks the database file with the engine's own client afterwards.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "keluerror.h"
#include "programtest.h"

namespace
{

class IndexScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                       "credit REAL)"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna', 12.5)"),
                        QStringLiteral("INSERT INTO customers VALUES (2, 'Bert', 7.25)"),
                        QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")});
    }

    // The first start: a SQLite connection on the test's database made from the empty list.
    void NewSqliteConnection()
    {
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
        auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
        ASSERT_NE(name, nullptr) << "no connection page";
        Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("NATIVE-SQLITE"));
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect")); dialect && dialect->count())
            Choose(dialect, QStringLiteral("SQLite"));
        TypeInto(name, QStringLiteral("Shop"));
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), db);
        Click(Find<QAbstractButton>(QStringLiteral("bOk")));
    }
    // A new stored statement of the connection: SQL → New in the list, its name and text typed
    // into the editor page. Gives the page (nullptr after a failed check) and its text editor.
    QWidget *NewStatement(const QString &aName, const QString &aText, QsciScintilla *&aSql)
    {
        aSql = nullptr;
        ClickNode(QStringLiteral("SQL"));
        QTableView *list = ListGrid();
        EXPECT_NE(list, nullptr);
        if (!list)
            return nullptr;
        RightClick(list->viewport(), QPoint(40, list->viewport()->height() - 8));
        EXPECT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
        QWidget *editor = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        TypeInto(editor->findChild<QLineEdit *>(QStringLiteral("eName")), aName);
        aSql = editor->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        aSql->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(aSql, aText);
        return editor;
    }
    // The first start with the connection made, the "Indexes" page of "customers" shown.
    QWidget *StartOnIndexes()
    {
        Start();
        NewSqliteConnection();
        if (HasFatalFailure())
            return nullptr;
        ClickNode(QStringLiteral("customers"));
        QWidget *page = nullptr;
        waitFor([&] { return (page = ShowTab(QStringLiteral("Indexes"))) != nullptr; });
        return page;
    }
    // The answer to the dual list of "Assign": the field moved to the assigned side, OK.
    static void AssignField(QWidget *aDual, const QString &aField)
    {
        auto *source = aDual->findChild<QListWidget *>(QStringLiteral("eSource"));
        ASSERT_NE(source, nullptr);
        const auto found = source->findItems(aField, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        source->setCurrentItem(found.first());
        EXPECT_TRUE(ClickButton(aDual, QStringLiteral(">")));
        EXPECT_TRUE(ClickButton(aDual, QStringLiteral("OK")));
    }
    QStringList Indexes() const
    {
        return sqliteRows(db,
                          "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'customers' "
                          "ORDER BY name");
    }

    QString db;
};

} // namespace

TEST_F(IndexScenario, newIndex_assignedAndCreated_isKept_andDroppedAfterARestart)
{
    QWidget *page = StartOnIndexes();
    ASSERT_NE(page, nullptr) << "no Indexes page";
    EXPECT_FALSE(Button(page, "bCreateIndex")->isEnabled()); // no index yet

    // New: the index page; Assign: the table's fields, "name" moved to the assigned side.
    // (A dialog opened from an answer is answered by the next one once that answer returned.)
    answers.Add([](QWidget *aDialog) {
        TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("by_name"));
        QTimer::singleShot(0, aDialog, [aDialog] { ClickButton(aDialog, QStringLiteral("Assign")); });
    });
    answers.Add([](QWidget *aDual) { AssignField(aDual, QStringLiteral("name")); });
    answers.Add([](QWidget *aDialog) { EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("OK"))); });
    Click(Button(page, "Button4")); // New
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    auto *grid = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    Click(Button(page, "bCreateIndex"));
    EXPECT_EQ(Indexes(), QStringList{"by_name"});
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM pragma_index_info('by_name')"), QStringList{"name"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    // Closing asks whether to save the changes: Yes.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    Start();
    ClickNode(QStringLiteral("customers"));
    ASSERT_TRUE(waitFor([&] { return (page = ShowTab(QStringLiteral("Indexes"))) != nullptr; }));
    grid = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    Click(Button(page, "bDropIndex"));
    EXPECT_EQ(Indexes(), QStringList());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// The index's fields come from "Assign": the box does not take typing, and OK refuses an index
// without fields, saying so, with the page left open; the fields assigned then are stored.
TEST_F(IndexScenario, newIndexWithoutFields_okIsRefused_theAssignedFieldsAreStored)
{
    QWidget *page = StartOnIndexes();
    ASSERT_NE(page, nullptr) << "no Indexes page";

    // (A dialog opened from an answer is answered by the next one once that answer returned; the
    // index dialog, back in front, by the one after.)
    QString typed = QStringLiteral("<not typed>");
    QString told;
    QString assigned;
    answers.Add([&](QWidget *aDialog) {
        TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("by_credit"));
        auto *fields = aDialog->findChild<QLineEdit *>(QStringLiteral("eFields"));
        fields->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(fields, QStringLiteral("product, baked"));
        typed = fields->text();
        QTimer::singleShot(0, aDialog, [aDialog] { ClickButton(aDialog, QStringLiteral("OK")); });
    });
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            told += label->text();
        ClickButton(aBox, QStringLiteral("OK"));
    });
    answers.Add([](QWidget *aDialog) {
        EXPECT_EQ(aDialog->objectName(), QStringLiteral("FrmIndexItem")) << "the dialog did not stay";
        QTimer::singleShot(0, aDialog, [aDialog] { ClickButton(aDialog, QStringLiteral("Assign")); });
    });
    answers.Add([](QWidget *aDual) { AssignField(aDual, QStringLiteral("credit")); });
    answers.Add([&](QWidget *aDialog) {
        assigned = aDialog->findChild<QLineEdit *>(QStringLiteral("eFields"))->text();
        EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("OK")));
    });
    Click(Button(page, "Button4")); // New
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(typed, QString()) << "the box took typing";
    EXPECT_TRUE(told.contains(QStringLiteral("no fields"))) << told.toStdString();
    EXPECT_EQ(assigned, QStringLiteral("credit"));
    auto *grid = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_EQ(sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")),
                         "SELECT name, fields FROM tblidx"),
              QStringList{"by_credit|credit"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

TEST_F(IndexScenario, storedStatement_resultHistoryAndF9_andTheHistoryIsKept)
{
    Start();
    NewSqliteConnection();
    ASSERT_FALSE(HasFatalFailure());
    QsciScintilla *sql = nullptr;
    QWidget *editor =
        NewStatement(QStringLiteral("totals"), QStringLiteral("SELECT name FROM customers"), sql);
    ASSERT_NE(editor, nullptr);
    Click(Button(editor, "Button1")); // Result
    auto *results = editor->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
    ASSERT_TRUE(waitFor([&] {
        auto *rows = results->currentWidget() ? results->currentWidget()->findChild<QTableView *>() : nullptr;
        return rows && rows->model()->rowCount() == 2;
    })) << "no rows below the editor";

    // A second text, filed by Next; Previous brings it back.
    sql->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(sql, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sql, QStringLiteral("INSERT INTO notes (body) VALUES ('hi')"));
    Click(Button(editor, "Button4")); // Next
    EXPECT_EQ(sql->text(), QString());
    Click(Button(editor, "Button3")); // Previous
    EXPECT_EQ(sql->text().trimmed(), QStringLiteral("INSERT INTO notes (body) VALUES ('hi')"));
    Click(Button(editor, "bOk"));

    // F9 in the list runs the statement (Execute, the first of the two F9 commands).
    ClickNode(QStringLiteral("SQL"));
    QTableView *list = ListGrid();
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 2; }));
    const int row = 1; // below the scratch statement, which each load puts first
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 1)).center());
    QTest::keyClick(list, Qt::Key_F9);
    EXPECT_TRUE(waitFor([&] { return sqliteRows(db, "SELECT body FROM notes") == QStringList{"hi"}; }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    const QStringList stored = sqliteRows(layout, "SELECT sqlval FROM sqllst WHERE name = 'totals'");
    ASSERT_EQ(stored.size(), 1);
    // (The row is written trimmed: the line breaks around the whole history are not kept.)
    EXPECT_EQ(stored.first().trimmed(),
              "// **** OLDER SQL NO.1 **** //\r\nSELECT name FROM customers\r\n\r\n"
              "// **** OLDER SQL NO.2 **** //\r\nINSERT INTO notes (body) VALUES ('hi')");
    Start();
    ClickNode(QStringLiteral("totals"));
    editor = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(editor, nullptr);
    sql = editor->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    EXPECT_EQ(sql->text().trimmed(), QStringLiteral("INSERT INTO notes (body) VALUES ('hi')"));
    Click(Button(editor, "Button3")); // Previous
    EXPECT_EQ(sql->text().trimmed(), QStringLiteral("INSERT INTO notes (body) VALUES ('hi')"));
    Click(Button(editor, "Button3"));
    EXPECT_EQ(sql->text().trimmed(), QStringLiteral("SELECT name FROM customers"));
}

// Next files the edited newest text and leaves the editor empty: Execute then runs nothing and
// says so, and neither does F9 on the statement in the SQL list; the table keeps its rows.
TEST_F(IndexScenario, anEditorLeftEmptyByNext_runsNothing_onExecuteOrF9)
{
    Start();
    NewSqliteConnection();
    ASSERT_FALSE(HasFatalFailure());
    QsciScintilla *sql = nullptr;
    QWidget *editor = NewStatement(QStringLiteral("cleanup"), QStringLiteral("DELETE FROM customers"), sql);
    ASSERT_NE(editor, nullptr);
    Click(Button(editor, "Button4")); // Next: the text is filed, the editor empty
    EXPECT_EQ(sql->text(), QString());
    QString said; // Execute: told there is nothing to run
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            said += label->text();
        QTest::keyClick(aBox, Qt::Key_Return);
    });
    Click(Button(editor, "Button2"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << "nothing said";
    EXPECT_TRUE(said.contains(QStringLiteral("There is no statement to run"))) << said.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM customers"), QStringList{"2"});
    Click(Button(editor, "bOk"));

    ClickNode(QStringLiteral("SQL"));
    QTableView *list = ListGrid();
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 2; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 1)).center()); // below the scratch one
    QTest::keyClick(list, Qt::Key_F9); // its command runs while the key is handled
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM customers"), QStringList{"2"});
    EXPECT_FALSE(FrmError && FrmError->isVisible());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}
