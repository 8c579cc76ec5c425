// The program as a user meets a table's page: a statement added on it to run when the tool
// creates the table, the table created again from its page, the statement's work checked with the
// engine's client, and the statement still there after a restart; a page of more tabs than room; a
// table that a directory of dBase files cannot make; a dropped table leaving the tree at once; the
// Fields page of a connection whose dialect has no data types for its columns; tables made and
// dropped on the SQL page of a dBase folder.
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "keluerror.h"
#include "programtest.h"

namespace
{

class TableSQLScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))")});
    }
    // The project window's page that holds a child of that object name.
    static QWidget *PageWith(const QString &aChild)
    {
        QTabWidget *tabs = Projects()->PC;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->findChild<QWidget *>(aChild)) {
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                return tabs->widget(i);
            }
        return nullptr;
    }
    // The tables stock (one row) and orders beside customers, the program started and the
    // connection made.
    void StartWithStock()
    {
        sqliteExec(db, {QStringLiteral("CREATE TABLE stock (id INTEGER PRIMARY KEY, v VARCHAR(20))"),
                        QStringLiteral("INSERT INTO stock VALUES (1, 'a')"),
                        QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY)")});
        Start();
        NewConnection(QStringLiteral("Shop"), db);
    }
    QStringList Views() const { return sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'view'"); }

    QString db;
};

} // namespace

TEST_F(TableSQLScenario, aCreateStatement_runsWhenTheTableIsCreated_andIsKeptAfterARestart)
{
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("customers"));
    QWidget *page = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (page = ShowTab(QStringLiteral("View, Trigers, etc..."))) != nullptr; }));
    EXPECT_FALSE(Button(page, "Button5")->isEnabled()); // Edit: nothing to edit yet
    EXPECT_FALSE(Button(page, "bUp")->isEnabled());

    // New: the statement dialog, set to run on create table; a name and the text typed.
    answers.Add([](QWidget *aDialog) {
        auto *when = aDialog->findChild<QComboBox *>(QStringLiteral("etblact"));
        ASSERT_NE(when, nullptr);
        EXPECT_EQ(when->currentText(), QStringLiteral("On Create Table"));
        EXPECT_EQ(when->count(), 3);
        auto *name = aDialog->findChild<QLineEdit *>(QStringLiteral("eName"));
        EXPECT_TRUE(name->text().startsWith(QStringLiteral("SQL-"))) << name->text().toStdString();
        TypeInto(name, QStringLiteral("names view"));
        auto *sql = aDialog->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        sql->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(sql, QStringLiteral("CREATE VIEW names AS SELECT name FROM customers"));
        EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("OK")));
    });
    Click(Button(page, "Button4")); // New
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    auto *grid = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    EXPECT_EQ(ItemListCell(page, QStringLiteral("when"), 0), QStringLiteral("On Create Table"));
    EXPECT_EQ(ItemListCell(page, QStringLiteral("name"), 0), QStringLiteral("names view"));
    EXPECT_TRUE(Button(page, "Button5")->isEnabled());
    EXPECT_EQ(Views(), QStringList());

    // The table gone behind the program's back; Create on its own page makes it again.
    sqliteExec(db, {QStringLiteral("DROP TABLE customers")});
    QWidget *tablePage = PageWith(QStringLiteral("bCreateTable"));
    ASSERT_NE(tablePage, nullptr);
    Click(Button(tablePage, "bCreateTable"));
    EXPECT_TRUE(waitFor([&] { return Views() == QStringList{"names"}; })) << Views().join(u'|').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM names"), QStringList{"0"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    // Closing asks whether to save the changes: Yes.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    EXPECT_EQ(sqliteRows(layout, "SELECT name, tblact, tbllst > 0 FROM sqllst WHERE tblact <> 0"),
              QStringList{"names view|1|1"});
    Start();
    ClickNode(QStringLiteral("customers"));
    ASSERT_TRUE(
        waitFor([&] { return (page = ShowTab(QStringLiteral("View, Trigers, etc..."))) != nullptr; }));
    grid = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    EXPECT_EQ(ItemListCell(page, QStringLiteral("name"), 0), QStringLiteral("names view"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// A table's page has more tabs than a narrow main window has room for: the tabs scroll, and the
// main window keeps the width the user gave it.
TEST_F(TableSQLScenario, aTablePageWithMoreTabsThanRoom_leavesTheMainWindowsWidth)
{
    TFrmMain *main = Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    // as narrow as the user can make it
    main->resize(1, main->height());
    QCoreApplication::processEvents();
    const int narrow = main->width();
    ClickNode(QStringLiteral("customers"));
    QTabWidget *tabs = Projects()->PC;
    ASSERT_TRUE(waitFor([&] { return ShowTab(QStringLiteral("View, Trigers, etc...")) != nullptr; }));
    // all tabs side by side would not fit
    ASSERT_GT(tabs->tabBar()->sizeHint().width(), tabs->width()) << tabs->count() << " tabs";
    QCoreApplication::processEvents();
    EXPECT_EQ(main->width(), narrow);
    EXPECT_LE(main->minimumSizeHint().width(), narrow);
    // the last tab scrolls into sight when it is chosen
    tabs->setCurrentIndex(tabs->count() - 1);
    EXPECT_TRUE(tabs->tabBar()->rect().intersects(tabs->tabBar()->tabRect(tabs->count() - 1)));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// A BDE alias on a directory of dBase files: a table defined in the program without fields and
// created from its page is refused with the reason, and no file is made.
TEST_F(TableSQLScenario, createTable_onABdeDirectoryAlias_isRefused_andMakesNoFile)
{
    const QString dir = home.filePath(QStringLiteral("dbase"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Start();
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New")));
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; }));
    Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("BDE"));
    Choose(Find<QComboBox>(QStringLiteral("eDialect")), QStringLiteral("ODBC"));
    TypeInto(name, QStringLiteral("Files"));
    TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), dir);
    ASSERT_TRUE(ClickButton(name->window(), QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return ListGrid() && ListGrid()->model()->rowCount() == 1; }));

    // a new table in the empty table list: its name typed, OK
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    RightClick(tables->viewport(), QPoint(40, tables->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    QWidget *page = WaitFor<QWidget>(QStringLiteral("FrmTableItem"));
    ASSERT_NE(page, nullptr);
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("orders"));
    Click(Button(page, "bOk"));

    ClickNode(QStringLiteral("orders"));
    QWidget *tablePage = PageWith(QStringLiteral("bCreateTable"));
    ASSERT_NE(tablePage, nullptr);
    Click(Button(tablePage, "bCreateTable"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing is said";
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(QStringLiteral("The table orders has no fields")))
        << FrmError->eError->toPlainText().toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList());
    FrmError->close();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// A table dropped from the table list's pop-up menu, that only the database listed, leaves the
// tree at once while its data page is open, and the page goes with it. The database no longer has
// it; the other tables stay, nodes and all.
TEST_F(TableSQLScenario, aDroppedTable_leavesTheTreeAndItsDataPageAtOnce)
{
    StartWithStock();
    ASSERT_FALSE(HasFatalFailure());
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    const auto rowOf = [&tables](const QString &aName) {
        for (int r = 0; r < tables->model()->rowCount(); ++r)
            if (CellText(Projects(), QStringLiteral("name"), r) == aName)
                return r;
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("stock")) >= 0; }));
    ASSERT_NE(ViewData(rowOf(QStringLiteral("stock"))), nullptr);
    EXPECT_TRUE(HasNode(QStringLiteral("stock")));

    tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("stock")) >= 0; }));
    answers.Add([](QWidget *aBox) { EXPECT_TRUE(ClickButton(aBox, QStringLiteral("Yes"))); });
    QStringList seen;
    const QPoint at = tables->visualRect(tables->model()->index(rowOf(QStringLiteral("stock")), 1)).center();
    ASSERT_TRUE(PopupMenu(tables, at, {QStringLiteral("Create/Drop"), QStringLiteral("Drop table")}, &seen))
        << seen.join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(
        waitFor([&] { return !HasNode(QStringLiteral("stock")) && rowOf(QStringLiteral("stock")) < 0; }));
    EXPECT_TRUE(waitFor([] { return DataPage() == nullptr; }));
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"customers", "orders"}));
    EXPECT_TRUE(HasNode(QStringLiteral("orders")));
    EXPECT_TRUE(HasNode(QStringLiteral("customers")));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// A table the layout keeps, dropped from its own page: its node and its pages go at once and the
// table list shows instead. The database no longer has it; the other tables keep their nodes, and
// the layout saved afterwards no longer holds it.
TEST_F(TableSQLScenario, aStoredTableDroppedFromItsPage_leavesTheTreeAndItsPagesAtOnce)
{
    StartWithStock();
    ASSERT_FALSE(HasFatalFailure());
    // A description typed on the table's page, OK; closing asks whether to save: Yes, the layout
    // keeps the table from now on.
    ClickNode(QStringLiteral("stock"));
    QWidget *described = PageWith(QStringLiteral("eDesc"));
    ASSERT_NE(described, nullptr);
    auto *desc = described->findChild<QsciScintilla *>(QStringLiteral("eDesc"));
    desc->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(desc, QStringLiteral("goods in store"));
    Click(Button(described, "bOk"));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    ASSERT_EQ(sqliteRows(layout, "SELECT name, descpt FROM tbllst WHERE name = 'stock'"),
              QStringList{"stock|goods in store"});

    Start();
    ClickNode(QStringLiteral("stock"));
    QWidget *tablePage = PageWith(QStringLiteral("bDropTable"));
    ASSERT_NE(tablePage, nullptr);
    answers.Add([](QWidget *aBox) { EXPECT_TRUE(ClickButton(aBox, QStringLiteral("Yes"))); });
    Click(Button(tablePage, "bDropTable"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(waitFor([] { return !HasNode(QStringLiteral("stock")); }));
    EXPECT_TRUE(waitFor([] { return Find<QWidget>(QStringLiteral("FrmTableItem")) == nullptr; }));
    EXPECT_NE(ListGrid(QStringLiteral("FrmTableList")), nullptr);
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"customers", "orders"}));
    EXPECT_TRUE(HasNode(QStringLiteral("orders")));
    EXPECT_TRUE(HasNode(QStringLiteral("customers")));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_EQ(sqliteRows(layout, "SELECT COUNT(*) FROM tbllst WHERE name = 'stock'"), QStringList{"0"});
}

// A connection whose dialect is not among the program's (a layout made elsewhere, as for a
// Paradox directory) has no data types to write a column's DDL with: the Fields page shows each
// column's type by its name under "Data Type", and its columns have titles of their own.
TEST_F(TableSQLScenario, fieldsPage_withoutADataTypeForTheColumns_showsTheTypeNames)
{
    sqliteExec(db,
               {QStringLiteral("CREATE TABLE parts (code INTEGER NOT NULL, label VARCHAR(20), made DATE)")});
    Start();
    NewStoredConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    sqliteExec(layout, {QStringLiteral("UPDATE conlst SET dialect = 'Paradox'")});

    Start();
    ClickNode(QStringLiteral("parts"));
    QWidget *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = ShowTab(QStringLiteral("Fields"))) != nullptr; }));
    auto *fields = page->findChild<TKelFItemListViewer *>();
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(waitFor([&] { return fields->Grd->RowLimit() == 3; }));
    QStringList titles;
    for (int i = 0; i < fields->HdrTblFields->Count(); ++i)
        titles << fields->HdrTblFields->GetHeader(i)->Caption();
    EXPECT_EQ(titles, (QStringList{"Key", "Pos", "Field Name", "Data Type", "Description"}));
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << ItemListCell(page, QStringLiteral("name"), row) + u' ' +
                     ItemListCell(page, QStringLiteral("type"), row);
    EXPECT_EQ(shown, (QStringList{"code integer", "label string", "made date"}));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// Tables made and dropped on the SQL page of a dBase folder: a link named like the new table is
// not written through, a text file named like a table is not dropped, two statements on one line
// are refused as a whole; a table made names its code page in its header and dbfread reads it.
TEST_F(TableSQLScenario, sqlPage_onADBaseFolder_makesTablesInTheFolderOnly)
{
    const QString dir = home.filePath(QStringLiteral("dbase")),
                  outside = home.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(QStringLiteral("../outside/missing.dbf"), dir + QStringLiteral("/evil.dbf")));
    {
        QFile notes(dir + QStringLiteral("/notes.dbf"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a table\n");
    }
    Start();
    NewConnection(QStringLiteral("Files"), dir, QStringLiteral("BDE"), QStringLiteral("ODBC"));
    ClickNode(QStringLiteral("Temporaly SQL"));
    QWidget *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    const auto files = [&] {
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
        names.sort();
        return names;
    };
    const QStringList before = files();
    const struct {
        const char *sql, *said;
    } refused[] = {
        {"CREATE TABLE evil (A CHAR(2))", "evil.dbf"},
        {"DROP TABLE notes", "does not read as a dBase table"},
        {"CREATE TABLE m1 (A CHAR(2)); CREATE TABLE m2 (A CHAR(2))", "multiple statements"},
    };
    for (const auto &c : refused) {
        RunSqlStatement(statement, QString::fromLatin1(c.sql));
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error for " << c.sql;
        const QString said = FrmError->eError->toPlainText();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
        FrmError->close();
        EXPECT_EQ(files(), before) << c.sql;
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList());

    RunSqlStatement(statement, QStringLiteral("CREATE TABLE ucebny (NAZEV CHAR(20), POZN TEXT)"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(dir + QStringLiteral("/ucebny.dbt")); }));
    RunSqlStatement(statement, QStringLiteral("INSERT INTO ucebny (NAZEV, POZN) VALUES ('U1', 'upstairs')"));
    QProcess dbfread;
    const auto readBack = [&] {
        dbfread.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, dbfread\n"
                            "print(hex(open(sys.argv[1], 'rb').read(30)[29]))\n"
                            "for r in dbfread.DBF(sys.argv[1]): print(r['NAZEV'] + '|' + r['POZN'])\n"),
             dir + QStringLiteral("/ucebny.dbf")});
        dbfread.waitForFinished(-1);
        return QString::fromUtf8(dbfread.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    EXPECT_TRUE(waitFor([&] {
        return readBack() == QStringList{"0xc8", "U1|upstairs"};
    })) << readBack().join(u'/').toStdString();
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}
