// The Word folder of the connection list as a user meets it: rows made through the list's own
// "New", commands chosen from the pop-up menu, file dialogs answered by typing a path. What the
// desktop would open is recorded, never started; the documents and the layout database are
// checked afterwards.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include "kelsqlite.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "officedoc.h"
#include "officefixture.h"
#include "programtest.h"

namespace
{

class WordScenario : public ProgramTest
{
protected:
    // Right-click on the grid's point, then the entries of the pop-up menu and its sub-menus.
    static bool Menu(QPoint aAt, const QStringList &aEntries)
    {
        return PopupMenu(ListGrid(), aAt, aEntries, &lastMenu());
    }
    // A double click on the command of the project window's command tree (its folder opened).
    static bool RunCommand(const QString &aCaption)
    {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eActions"));
        if (!tree)
            return false;
        const QList<QTreeWidgetItem *> found =
            tree->findItems(aCaption, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        for (QTreeWidgetItem *up = found[0]->parent(); up; up = up->parent())
            up->setExpanded(true);
        tree->scrollToItem(found[0]);
        const QPoint at = tree->visualItemRect(found[0]).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    // The entries of the last menu a case opened (for failure messages).
    static QStringList &lastMenu()
    {
        static QStringList entries;
        return entries;
    }
    static QPoint Row(int aRow)
    {
        QTableView *grid = ListGrid();
        return grid->visualRect(grid->model()->index(aRow, 0)).center();
    }
    // A SQLite connection made with "New" on the list's empty part, OK clicked.
    void NewConnection(const QString &aName, const QString &aAlias)
    {
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(Menu(QPoint(40, grid->viewport()->height() - 8), {QStringLiteral("New")}))
            << MenuEntries().join(u'|').toStdString();
        QLineEdit *name = nullptr;
        waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; });
        ASSERT_NE(name, nullptr);
        Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("NATIVE-SQLITE"));
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect")); dialect && dialect->count())
            Choose(dialect, QStringLiteral("SQLite"));
        TypeInto(name, aName);
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), aAlias);
        QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("bOk")), Qt::LeftButton);
        waitFor([&] { return !Find<QLineEdit>(QStringLiteral("eConnection")); });
    }
    // The next file dialog gets the path typed and Open clicked.
    void AnswerFile(const QString &aPath)
    {
        answers.Add([aPath](QWidget *aDialog) {
            auto *dialog = qobject_cast<QFileDialog *>(aDialog);
            ASSERT_NE(dialog, nullptr);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The folder first, as a user goes there, then the file's name typed.
            dialog->setDirectory(QFileInfo(aPath).path());
            QTest::keyClicks(name, QFileInfo(aPath).fileName());
            if (QWidget *completion = QApplication::activePopupWidget())
                completion->hide();
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                                  ->button(QDialogButtonBox::Open),
                              Qt::LeftButton);
        });
    }
    // Starts the program with three connections and the desktop's opening recorded.
    void StartWithConnections()
    {
        Start();
        OpenUrlHook = [this](const QUrl &aUrl) {
            opened << aUrl.toLocalFile();
            return true;
        };
        for (const char *name : {"alpha", "beta", "gamma"}) {
            NewConnection(QLatin1String(name),
                          home.filePath(QLatin1String(name) + QStringLiteral(".sqlite")));
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_TRUE(waitFor([] { return ListGrid()->model()->rowCount() == 3; }));
    }
    void TearDown() override
    {
        // Closing asks whether to save (No) and whether to empty the temporary directory (Yes),
        // unless a case closed the program already.
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
        ProgramTest::TearDown();
    }
    // The shop's one customer on the data page, in edit mode: the grid, or null after a failure.
    TTbEventGrid *EditShopData(const QString &aDb)
    {
        sqliteExec(aDb, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(400))"),
                         QStringLiteral("INSERT INTO customers VALUES (1, 'Anna')")});
        Start();
        ProgramTest::NewConnection(QStringLiteral("shop"), aDb);
        if (HasFatalFailure() || !ShowTables())
            return nullptr;
        TTbEventGrid *grid = ViewData(0);
        if (!grid || grid->model()->rowCount() != 1) {
            ADD_FAILURE() << "the data page does not show the one customer";
            return nullptr;
        }
        DataButton("bEdit");
        return grid;
    }
    QStringList opened;
};

} // namespace

TEST_F(WordScenario, aFormOfTheCurrentConnection_opensWithOneLabelledFieldPerField)
{
    StartWithConnections();
    ASSERT_FALSE(HasFatalFailure());
    QTest::mouseClick(ListGrid()->viewport(), Qt::LeftButton, {}, Row(1));
    ASSERT_TRUE(Menu(Row(1), {QStringLiteral("Word"), QStringLiteral("Create Word form")}))
        << lastMenu().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    auto doc = office::WordDocument::Open(opened[0]);
    EXPECT_TRUE(opened[0].startsWith(Properties->GetSetting(QStringLiteral("temporaly_directory"))));
    const int coname = doc->FindField(QStringLiteral("coname"));
    ASSERT_GT(coname, 0);
    EXPECT_TRUE(doc->Text().contains(QStringLiteral("coname: ")));
    EXPECT_GE(doc->FieldCount(), 5);
    EXPECT_FALSE(officetest::pythonDocx(QString::fromLatin1(officetest::docxDump), opened[0]).isEmpty());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(WordScenario, aTemplateFilledFromAllRows_andAFilledFormAddsOneRow)
{
    StartWithConnections();
    ASSERT_FALSE(HasFatalFailure());
    // A template with the fields CONAME, ALIAS, DIALECT, MODEL and Notes.
    office::WordDocument form;
    for (const char *name : {"CONAME", "ALIAS", "DIALECT", "MODEL", "Notes"}) {
        form.AppendText(QLatin1String(name) + QStringLiteral(": "));
        form.AddFormField(office::FieldKind::Text, QLatin1String(name));
        form.AppendText(QStringLiteral("\r\n"));
    }
    form.SetFieldResult(5, QStringLiteral("left as it is"));
    form.SaveAs(home.filePath(QStringLiteral("letter.dotx")));

    QTest::mouseClick(ListGrid()->viewport(), Qt::LeftButton, {}, Row(0));
    ASSERT_TRUE(Menu(Row(0), {QStringLiteral("Selections"), QStringLiteral("Select all")}))
        << lastMenu().join(u'|').toStdString();
    TKelListObject *list = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([list] {
        for (int i = 0; i < list->Count(); ++i)
            if (!list->GetItem(i)->Selected())
                return false;
        return true;
    }));
    AnswerFile(home.filePath(QStringLiteral("letter.dotx")));
    // The project window's commands apply to the selected rows, as the pop-up menu's do.
    ASSERT_TRUE(RunCommand(QStringLiteral("Fill Word template")));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 3; }))
        << opened.size() << " " << answers.unexpected.join(u'\n').toStdString() << " " << answers.Done();
    QStringList names;
    for (const QString &file : opened) {
        auto doc = office::WordDocument::Open(file);
        names << doc->FieldResult(1);
        EXPECT_EQ(doc->FieldResult(2), home.filePath(doc->FieldResult(1) + QStringLiteral(".sqlite")));
        EXPECT_EQ(doc->FieldResult(3), QStringLiteral("SQLite"));
        EXPECT_EQ(doc->FieldResult(4), QStringLiteral("NATIVE-SQLITE"));
        EXPECT_EQ(doc->FieldResult(5), QStringLiteral("left as it is"));
        EXPECT_FALSE(officetest::pythonDocx(QString::fromLatin1(officetest::docxDump), file).isEmpty());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"alpha", "beta", "gamma"}));

    // One filled form read back while all rows are selected: exactly one new row.
    form.SetFieldResult(1, QStringLiteral("delta"));
    form.SetFieldResult(2, QStringLiteral("/srv/delta.sqlite"));
    form.SetFieldResult(3, QStringLiteral("SQLite"));
    form.SetFieldResult(4, QStringLiteral("NATIVE-SQLITE"));
    form.SaveAs(home.filePath(QStringLiteral("delta.docx")));
    AnswerFile(home.filePath(QStringLiteral("delta.docx")));
    ASSERT_TRUE(Menu(Row(0), {QStringLiteral("Word"), QStringLiteral("Add form to DB")}));
    EXPECT_TRUE(waitFor([] { return ListGrid()->model()->rowCount() == 4; }))
        << (kelError ? (kelError->Code + u' ' + kelError->Message).toStdString() : std::string());
    EXPECT_TRUE(answers.Done());
    // Kept: closing asks to save, Yes; the documents left in the temporary directory go.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QStringList rows = sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")),
                                        "SELECT coname, alias FROM conlst ORDER BY coname");
    EXPECT_EQ(rows.filter(QStringLiteral("delta")), QStringList{QStringLiteral("delta|/srv/delta.sqlite")});
    EXPECT_EQ(rows.size(), 4);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A form read into a table's data, all its fields blank: the row it added is there to fill in,
// and Cancel on the data page takes it back as it takes back any row added.
TEST_F(WordScenario, aBlankFormAddedToATablesData_isTakenBackByCancel)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    TTbEventGrid *grid = EditShopData(db);
    ASSERT_NE(grid, nullptr);

    office::WordDocument form;
    form.AppendText(QStringLiteral("NAME: "));
    form.AddFormField(office::FieldKind::Text, QStringLiteral("NAME"));
    form.SaveAs(home.filePath(QStringLiteral("blank.docx")));
    AnswerFile(home.filePath(QStringLiteral("blank.docx")));
    const QPoint row = grid->visualRect(grid->model()->index(0, 1)).center();
    QStringList seen;
    ASSERT_TRUE(PopupMenu(grid, row, {QStringLiteral("Word"), QStringLiteral("Add form to DB")}, &seen))
        << seen.join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && grid->model()->rowCount() == 2; }))
        << grid->model()->rowCount() << " " << answers.unexpected.join(u'\n').toStdString();

    DataButton("bCancel");
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; })) << grid->model()->rowCount();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers"), QStringList{"1|Anna"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Forms kept as Word 97 files (.doc) go through LibreOffice both ways: two read into a table's
// data one after the other (the second conversion reuses the first one's private profile) add
// their rows, and Apply writes them, a long text and a name with diacritics whole.
TEST_F(WordScenario, twoWord97FormsAddedToATablesData_areAppliedWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    TTbEventGrid *grid = EditShopData(db);
    ASSERT_NE(grid, nullptr);

    const QString longName = QString(300, u'x');
    const QStringList names{QString::fromUtf8("Žluťoučký kůň"), longName};
    for (int i = 0; i < names.size(); ++i) {
        office::WordDocument form;
        form.AppendText(QStringLiteral("ID: "));
        form.AddFormField(office::FieldKind::Text, QStringLiteral("ID"));
        form.AppendText(QStringLiteral("\r\nNAME: "));
        form.AddFormField(office::FieldKind::Text, QStringLiteral("NAME"));
        form.SetFieldResult(1, QString::number(i + 2));
        form.SetFieldResult(2, names[i]);
        const QString file = home.filePath(QStringLiteral("form%1.doc").arg(i));
        form.SaveAs(file);
        AnswerFile(file);
        const QPoint row = grid->visualRect(grid->model()->index(0, 1)).center();
        QStringList seen;
        ASSERT_TRUE(PopupMenu(grid, row, {QStringLiteral("Word"), QStringLiteral("Add form to DB")}, &seen))
            << seen.join(u'|').toStdString();
        ASSERT_TRUE(waitFor([&] { return answers.Done() && grid->model()->rowCount() == i + 2; }))
            << grid->model()->rowCount() << " " << answers.unexpected.join(u'\n').toStdString();
    }
    DataButton("bApply");
    EXPECT_TRUE(
        waitFor([&] { return sqliteRows(db, "SELECT count(*) FROM customers") == QStringList{"3"}; }));
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM customers ORDER BY id"),
              (QStringList{"1|Anna", QString::fromUtf8("2|Žluťoučký kůň"), QStringLiteral("3|") + longName}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A template filled from a table's row: a NUMERIC(10,2) price goes into the form with its two
// decimals, as the data grid shows it ("145,00", "12,30"), a NULL one as nothing.
TEST_F(WordScenario, aTemplateFilledFromATablesRow_writesThePriceWithItsDecimals)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE drugs (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                   "price NUMERIC(10,2))"),
                    QStringLiteral("INSERT INTO drugs VALUES (1, 'Acylpyrin', 145)"),
                    QStringLiteral("INSERT INTO drugs VALUES (2, 'Paralen', 12.3)"),
                    QStringLiteral("INSERT INTO drugs VALUES (3, 'Ibalgin', NULL)")});
    Start();
    OpenUrlHook = [this](const QUrl &aUrl) {
        opened << aUrl.toLocalFile();
        return true;
    };
    ProgramTest::NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowTables(), nullptr);
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3; }));
    EXPECT_EQ(DataCell(grid, 0, 3), QStringLiteral("145,00"));
    EXPECT_EQ(DataCell(grid, 1, 3), QStringLiteral("12,30"));

    office::WordDocument form;
    for (const char *name : {"NAME", "PRICE"}) {
        form.AppendText(QLatin1String(name) + QStringLiteral(": "));
        form.AddFormField(office::FieldKind::Text, QLatin1String(name));
        form.AppendText(QStringLiteral("\r\n"));
    }
    form.SaveAs(home.filePath(QStringLiteral("leaflet.dotx")));
    QStringList prices;
    for (int row = 0; row < 3; ++row) {
        const QPoint at = grid->visualRect(grid->model()->index(row, 2)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        AnswerFile(home.filePath(QStringLiteral("leaflet.dotx")));
        QStringList seen;
        ASSERT_TRUE(
            PopupMenu(grid, at, {QStringLiteral("Word"), QStringLiteral("Fill Word template")}, &seen))
            << seen.join(u'|').toStdString();
        ASSERT_TRUE(waitFor([&] { return opened.size() == row + 1; }))
            << answers.unexpected.join(u'\n').toStdString();
        auto doc = office::WordDocument::Open(opened.last());
        prices << doc->FieldResult(1) + u'=' + doc->FieldResult(2);
    }
    EXPECT_EQ(prices, (QStringList{"Acylpyrin=145,00", "Paralen=12,30", "Ibalgin="}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
