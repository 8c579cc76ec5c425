// The program as a user meets a data list's "Special" page: a table's data opened from the table
// list, the page's "Define table..." completed in the table pages, the new table created, its
// data shown in a window of its own, and dropped after the question; an empty table's copy keeps
// its declared lengths and decimals. The SQLite file is checked with the engine's own client after
// each step. A definition belongs to the data page it was made on; a query result's decimals are
// the result's own. On a folder of Paradox or dBase tables the made table is a file read back by
// the project's readers (the key and the memos kept), listed in the tree at once, gone when
// dropped; one the folder refuses is said and not listed.
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>

#include "dbf.h"
#include "kelfsimpleform.h"
#include "kelfview.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "pdxtable.h"
#include "programtest.h"

namespace
{

class SpecialScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                       "credit REAL)"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna', 12.5)"),
                        QStringLiteral("INSERT INTO customers VALUES (2, 'Bertram Smith', 7.25)")});
    }
    static void Click(QWidget *aPage, const QString &aButton)
    {
        auto *button = aPage->findChild<QAbstractButton *>(aButton);
        ASSERT_NE(button, nullptr) << aButton.toStdString();
        ASSERT_TRUE(button->isEnabled()) << aButton.toStdString() << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The "Special" page of the only table's data, opened from the table list.
    static void OpenSpecial(QWidget *&aSpecial)
    {
        QTableView *tables = ShowTables();
        ASSERT_NE(tables, nullptr) << "the table list does not show";
        // The only table: the grid's last row (above it, the header row).
        ASSERT_TRUE(waitFor([&] { return tables->model()->rowCount() > 0; }));
        const int last = tables->model()->rowCount() - 1;
        RightClick(tables->viewport(), tables->visualRect(tables->model()->index(last, 1)).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
        aSpecial = ShowSpecial();
        ASSERT_NE(aSpecial, nullptr) << "no Special page";
    }
    QStringList Tables() const
    {
        return sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }
    // "Define table..." on the page: the table pages in a window of their own; aName typed, OK.
    void Define(QWidget *aSpecial, const QString &aName)
    {
        answers.Add([aName](QWidget *aHost) {
            TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), aName);
            EXPECT_TRUE(ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")),
                                    QStringLiteral("OK")));
        });
        Click(aSpecial, QStringLiteral("bDefTbl"));
        ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    }
    // The data page of the table of that name, opened from the table list.
    static TTbEventGrid *DataOf(const QString &aTable)
    {
        QTableView *tables = ShowTables();
        EXPECT_NE(tables, nullptr) << "the table list does not show";
        if (!tables)
            return nullptr;
        int row = -1;
        EXPECT_TRUE(waitFor([&] {
            for (int i = 0; i < tables->model()->rowCount(); ++i)
                if (CellText(Projects(), QStringLiteral("name"), i) == aTable)
                    row = i;
            return row >= 0;
        })) << aTable.toStdString();
        return row >= 0 ? ViewData(row) : nullptr;
    }
    QStringList ColumnTypes(const QString &aTable) const
    {
        return sqliteRows(
            db, QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info('%1') ORDER BY cid")
                    .arg(aTable));
    }

    QString db;
};

} // namespace

TEST_F(SpecialScenario, aTablesDataBecomesANewTable_createdShownAndDropped)
{
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    QWidget *special = nullptr;
    OpenSpecial(special);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(special->findChild<QAbstractButton *>(QStringLiteral("bCreateTable"))->isEnabled());

    // "Define table...": the table pages in a window of their own; the name typed, OK.
    QStringList pages;
    answers.Add([&pages](QWidget *aHost) {
        auto *tabs = aHost->findChild<QTabWidget *>(QStringLiteral("PC"));
        ASSERT_NE(tabs, nullptr) << "not the table pages";
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i).remove(u'&');
        TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("customers_copy"));
        EXPECT_TRUE(
            ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")), QStringLiteral("OK")));
    });
    Click(special, QStringLiteral("bDefTbl"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(pages.contains(QStringLiteral("Table"))) << pages.join(u'|').toStdString();
    EXPECT_TRUE(pages.contains(QStringLiteral("Fields"))) << pages.join(u'|').toStdString();

    Click(special, QStringLiteral("bCreateTable"));
    EXPECT_TRUE(Tables().contains(QStringLiteral("customers_copy"))) << Tables().join(u'|').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM pragma_table_info('customers_copy') ORDER BY cid"),
              (QStringList{"id", "name", "credit"}));
    sqliteExec(db, {QStringLiteral("INSERT INTO customers_copy (id, name) VALUES (5, 'Copied')")});

    // "View Data": a window of its own with the new table's rows.
    Click(special, QStringLiteral("bViewData"));
    TFrmSimpleForm *window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TFrmSimpleForm *>(top); form && form->isVisible())
                window = form;
        return window != nullptr;
    })) << "no data window";
    // What the window's data page holds: the one row of the new table.
    TKelListObject *rows = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto *page = qobject_cast<TKelFViewer *>(window->findChild<QWidget *>(QStringLiteral("FrmDataList")));
        rows = page ? dynamic_cast<TKelListObject *>(page->Data) : nullptr;
        return rows && rows->Count() == 1;
    })) << "the new table's row does not show";
    EXPECT_EQ(rows->GetItem(0)->GetFBN(QStringLiteral("name"))->GetValue(), QStringLiteral("Copied"));
    window->close();

    // "Drop Table" asks first: No keeps it, Yes drops it.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Click(special, QStringLiteral("bDropTable"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_TRUE(Tables().contains(QStringLiteral("customers_copy")));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Click(special, QStringLiteral("bDropTable"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_FALSE(Tables().contains(QStringLiteral("customers_copy")));
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM customers"), QStringList{"2"});
    // Closing asks whether to save the changes: No.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// An empty table's data: "Define table..." takes the columns' declared lengths and decimals from
// the table (there are no values to measure), and "Create Table" makes them so in the file.
TEST_F(SpecialScenario, anEmptyTablesData_definesTheDeclaredLengthsAndDecimals)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE prices (code VARCHAR(20), amount NUMERIC(10,2))")});
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr) << "the table list does not show";
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < tables->model()->rowCount(); ++i)
            if (CellText(Projects(), QStringLiteral("name"), i) == QStringLiteral("prices"))
                row = i;
        return row >= 0;
    }));
    ASSERT_NE(ViewData(row), nullptr);
    QWidget *special = ShowSpecial();
    ASSERT_NE(special, nullptr) << "no Special page";

    answers.Add([](QWidget *aHost) {
        TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("prices_copy"));
        EXPECT_TRUE(
            ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")), QStringLiteral("OK")));
    });
    Click(special, QStringLiteral("bDefTbl"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    Click(special, QStringLiteral("bCreateTable"));
    EXPECT_EQ(sqliteRows(db, "SELECT name || ' ' || type FROM pragma_table_info('prices_copy') ORDER BY cid"),
              (QStringList{"code VARCHAR(20)", "amount DECIMAL(10, 2)"}));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// "Define table..." on one table's data, then on another's: the second page starts without a
// definition, and the table it makes has the second table's columns under the second name.
TEST_F(SpecialScenario, aDefinitionBelongsToTheDataPageItWasMadeOn)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE prices (code VARCHAR(20), amount NUMERIC(10,2))")});
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(DataOf(QStringLiteral("customers")), nullptr);
    QWidget *special = ShowSpecial();
    ASSERT_NE(special, nullptr) << "no Special page";
    Define(special, QStringLiteral("customers_copy"));
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_NE(ShowTab(QStringLiteral("Data Result")), nullptr); // the data as the user left it
    ASSERT_NE(DataOf(QStringLiteral("prices")), nullptr);
    special = ShowSpecial();
    ASSERT_NE(special, nullptr) << "no Special page";
    for (const char *button : {"bCreateTable", "bDropTable", "bViewData"})
        EXPECT_FALSE(special->findChild<QAbstractButton *>(QLatin1String(button))->isEnabled()) << button;
    Define(special, QStringLiteral("prices_copy"));
    ASSERT_FALSE(HasFatalFailure());
    Click(special, QStringLiteral("bCreateTable"));
    EXPECT_EQ(ColumnTypes(QStringLiteral("prices_copy")),
              (QStringList{"code VARCHAR(20)", "amount DECIMAL(10, 2)"}));
    EXPECT_FALSE(Tables().contains(QStringLiteral("customers_copy"))) << Tables().join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// A query's result on the SQL page: a fixed-point column keeps the decimals the result gives, a
// computed one is sized by its values; neither loses the whole digits of 1,234,567.25.
TEST_F(SpecialScenario, aQueryResultsNumbers_keepTheirDecimalsAndWholeDigits)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE prices (code VARCHAR(20), amount NUMERIC(10,2))"),
                    QStringLiteral("INSERT INTO prices VALUES ('A1', 1234567.25)")});
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QTest::keyClicks(text, QStringLiteral("SELECT amount, amount * 2 AS twice FROM prices"));
    Click(statement, QStringLiteral("Button1")); // Result
    auto *pages = statement->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
    ASSERT_NE(pages, nullptr);
    QWidget *special = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i).remove(u'&') == QStringLiteral("Special")) {
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
                special = pages->widget(i)->findChild<QWidget *>(QStringLiteral("FrmSQLListProf"));
            }
        return special && special->isVisible();
    })) << "no Special page of the result";
    Define(special, QStringLiteral("from_query"));
    ASSERT_FALSE(HasFatalFailure());
    Click(special, QStringLiteral("bCreateTable"));
    EXPECT_EQ(ColumnTypes(QStringLiteral("from_query")),
              (QStringList{"amount DECIMAL(9, 2)", "twice DECIMAL(10, 3)"}));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

namespace
{

// A BDE directory alias on a folder of Paradox or dBase tables: the new table is a file of the
// folder's kind, read back by the engine's own readers, and dropping it removes its files.
class FolderSpecialScenario : public SpecialScenario
{
protected:
    void Run(const QString &aModel, bool aParadox, const QString &aDialect)
    {
        folder = home.filePath(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString ext = aParadox ? QStringLiteral(".db") : QStringLiteral(".dbf");
        if (aParadox) {
            PdxCreateTable(QDir(folder).filePath("stock.db"),
                           {TPdxField{"Qty", TPdxType::Long, 4, 0}, TPdxField{"Born", TPdxType::Date, 4, 0}},
                           1, 1250);
        } else {
            TDbf dbf;
            dbf.FileName = QDir(folder).filePath("stock.dbf");
            dbf.FieldDefs = {TDbfFieldDef{"QTY", TDbfDataType::Integer, 0, 0, false},
                             TDbfFieldDef{"BORN", TDbfDataType::Date, 0, 0, false}};
            dbf.CreateTable();
        }
        QWidget *special = SpecialOnFolder(aModel, aDialect);
        ASSERT_NE(special, nullptr);

        Define(special, QStringLiteral("copy"));
        ASSERT_FALSE(HasFatalFailure());
        Click(special, QStringLiteral("bCreateTable"));
        const QString made = QDir(folder).filePath(QStringLiteral("copy") + ext);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(made); }, 5000))
            << FolderFiles().join(u'|').toStdString()
            << (FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText().toStdString()
                                                  : std::string());
        QStringList fields;
        if (aParadox) {
            TPdxTable pdx(made);
            for (const TPdxField &f : pdx.Fields())
                fields << f.Name.toUpper();
            EXPECT_EQ(pdx.KeyFields(), 1) << "the key is not carried over";
        } else {
            TDbf dbf;
            dbf.FileName = made;
            dbf.ReadOnly = true;
            dbf.Open();
            for (const TDbfFieldDef &f : dbf.FieldDefs)
                fields << f.Name.toUpper();
        }
        EXPECT_EQ(fields, (QStringList{"QTY", "BORN"}));
        // the tree lists it at once (without leaving the data page, which holds the defined table)
        EXPECT_TRUE(
            waitFor([&] { return TreeTables().contains(QStringLiteral("copy"), Qt::CaseInsensitive); }, 5000))
            << TreeTables().join(u'|').toStdString();

        // "Drop Table" asks first: No keeps it, Yes removes its files
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
        Click(special, QStringLiteral("bDropTable"));
        ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
        EXPECT_TRUE(QFile::exists(made));
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
        Click(special, QStringLiteral("bDropTable"));
        ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(made); }, 5000))
            << FolderFiles().join(u'|').toStdString()
            << (FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText().toStdString()
                                                  : std::string());
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("stock") + ext)));
        EXPECT_TRUE(waitFor(
            [&] { return !TreeTables().contains(QStringLiteral("copy"), Qt::CaseInsensitive); }, 5000))
            << TreeTables().join(u'|').toStdString();
        // none of its files is left (.px, .mb; .dbt)
        for (const QString &f : FolderFiles())
            EXPECT_FALSE(f.startsWith(QStringLiteral("copy."), Qt::CaseInsensitive)) << f.toStdString();
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
        Stop();
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    }
    // The program started with a connection of the model and dialect on the folder, the
    // "Special" page of its first table's data shown.
    QWidget *SpecialOnFolder(const QString &aModel, const QString &aDialect)
    {
        Start();
        NewConnection(QStringLiteral("Folder"), folder + u'/', aModel, aDialect);
        if (HasFatalFailure())
            return nullptr;
        QWidget *special = nullptr;
        OpenSpecial(special);
        return HasFatalFailure() ? nullptr : special;
    }
    QStringList FolderFiles() const { return QDir(folder).entryList(QDir::Files); }
    // The names the tree shows under the connection's "Tables" node.
    static QStringList TreeTables()
    {
        QStringList names;
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        if (!tree)
            return names;
        tree->expandAll();
        const auto found =
            tree->findItems(QStringLiteral("Tables"), Qt::MatchStartsWith | Qt::MatchRecursive);
        for (QTreeWidgetItem *node : found)
            for (int i = 0; i < node->childCount(); ++i)
                names << node->child(i)->text(0);
        return names;
    }

    QString folder;
};

} // namespace

TEST_F(FolderSpecialScenario, aParadoxFolder_makesAndDropsAParadoxTable)
{
    Run(QStringLiteral("BDE-PDX"), true, QStringLiteral("ODBC"));
}

TEST_F(FolderSpecialScenario, aDBaseFolder_makesAndDropsADBaseTable)
{
    Run(QStringLiteral("BDE"), false, QStringLiteral("ODBC"));
}

// The dialect made for table directories makes and drops the folder's tables too.
TEST_F(FolderSpecialScenario, aParadoxFolder_underTheFileSystemsDialect_makesAndDropsAParadoxTable)
{
    Run(QStringLiteral("BDE-PDX"), true, QStringLiteral("File Systems"));
}

TEST_F(FolderSpecialScenario, aDBaseFolder_underTheFileSystemsDialect_makesAndDropsADBaseTable)
{
    Run(QStringLiteral("BDE"), false, QStringLiteral("File Systems"));
}

// A dBase table with a memo: the copy's memo is a memo again (not a text of a length the folder
// refuses), read back from the made file.
TEST_F(FolderSpecialScenario, aDBaseTablesMemo_isCopiedAsAMemo)
{
    folder = home.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        TDbf dbf;
        dbf.FileName = QDir(folder).filePath("knihy.dbf");
        dbf.FieldDefs = {TDbfFieldDef{"NAZEV", TDbfDataType::String, 30, 0, false},
                         TDbfFieldDef{"OBSAH", TDbfDataType::Memo, 10, 0, false}};
        dbf.CreateTable();
    }
    QWidget *special = SpecialOnFolder(QStringLiteral("BDE"), QStringLiteral("File Systems"));
    ASSERT_NE(special, nullptr);
    Define(special, QStringLiteral("knihy_kopie"));
    ASSERT_FALSE(HasFatalFailure());
    Click(special, QStringLiteral("bCreateTable"));
    const QString made = QDir(folder).filePath(QStringLiteral("knihy_kopie.dbf"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(made); }, 5000))
        << (FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText().toStdString()
                                              : std::string());
    TDbf dbf;
    dbf.FileName = made;
    dbf.ReadOnly = true;
    dbf.Open();
    QStringList fields;
    for (const TDbfFieldDef &f : dbf.FieldDefs)
        fields << QStringLiteral("%1 %2 %3").arg(f.Name.toUpper()).arg(int(f.DataType)).arg(f.Size);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("NAZEV %1 30").arg(int(TDbfDataType::String)),
                                   QStringLiteral("OBSAH %1 10").arg(int(TDbfDataType::Memo))}));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// A table the folder cannot make (its name would be a hidden file): the refusal is said, and
// the tree does not list a table that was not made.
TEST_F(FolderSpecialScenario, aTableTheFolderRefuses_isSaid_andNotListed)
{
    folder = home.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    PdxCreateTable(QDir(folder).filePath("stock.db"), {TPdxField{"Qty", TPdxType::Long, 4, 0}}, 1, 1250);
    QWidget *special = SpecialOnFolder(QStringLiteral("BDE-PDX"), QStringLiteral("File Systems"));
    ASSERT_NE(special, nullptr);
    Define(special, QStringLiteral(".hidden"));
    ASSERT_FALSE(HasFatalFailure());
    Click(special, QStringLiteral("bCreateTable"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing was said";
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(QStringLiteral("begins with a dot")))
        << FrmError->eError->toPlainText().toStdString();
    FrmError->close();
    EXPECT_TRUE(waitFor([&] { return !TreeTables().contains(QStringLiteral(".hidden")); }, 5000))
        << TreeTables().join(u'|').toStdString();
    EXPECT_TRUE(TreeTables().contains(QStringLiteral("stock"))) << TreeTables().join(u'|').toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".hidden*")}, QDir::Files | QDir::Hidden).isEmpty());
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}
