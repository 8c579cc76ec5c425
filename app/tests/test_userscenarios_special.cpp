// The program as a user meets a data list's "Special" page: a table's data opened from the table
// list, the page's "Define table..." completed in the table pages, the new table created, its
// data shown in a window of its own, and dropped after the question; an empty table's copy keeps
// its declared lengths and decimals. The SQLite file is checked with the engine's own client after
// each step. On a folder of Paradox or dBase tables the made table is a file read back by the
// project's readers, listed in the tree at once, gone when dropped.
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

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

namespace
{

// A BDE directory alias on a folder of Paradox or dBase tables: the new table is a file of the
// folder's kind, read back by the engine's own readers, and dropping it removes its files.
class FolderSpecialScenario : public SpecialScenario
{
protected:
    void Run(const QString &aModel, bool aParadox)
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
        Start();
        NewConnection(QStringLiteral("Folder"), folder + u'/', aModel, QStringLiteral("ODBC"));
        ASSERT_FALSE(HasFatalFailure());
        QWidget *special = nullptr;
        OpenSpecial(special);
        ASSERT_FALSE(HasFatalFailure());

        answers.Add([](QWidget *aHost) {
            TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("copy"));
            EXPECT_TRUE(ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")),
                                    QStringLiteral("OK")));
        });
        Click(special, QStringLiteral("bDefTbl"));
        ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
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
    Run(QStringLiteral("BDE-PDX"), true);
}

TEST_F(FolderSpecialScenario, aDBaseFolder_makesAndDropsADBaseTable)
{
    Run(QStringLiteral("BDE"), false);
}
