// Designing a report as a user does: in the "Reports" window a new report, a band made in the band
// dialog with a cell made in the cell dialog, "Create Head" and the copy renamed, OK; the
// designer page widens a cell; after a restart the report, its bands, cells and the widened
// template are in the report layout database.
#include <QAbstractButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "bqeditrep.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "programtest.h"

namespace
{

class ReportViewerScenario : public ProgramTest
{
protected:
    // The project window of "Reports", brought to the front.
    static TFrmTreeList *ReportsWindow()
    {
        TKelListObject *root = LibraryList->Projects.GetProject(QStringLiteral("Reports"));
        for (QWidget *w : QApplication::allWidgets())
            if (auto *tree = qobject_cast<TFrmTreeList *>(w); tree && root && tree->Root() == root) {
                if (auto *tabs = qobject_cast<QTabWidget *>(tree->parentWidget()->parentWidget()))
                    if (tabs->currentWidget() != tree)
                        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                          tabs->tabBar()->tabRect(tabs->indexOf(tree)).center());
                return tree;
            }
        return nullptr;
    }
    static void Settle(TFrmTreeList *aWindow)
    {
        EXPECT_TRUE(waitFor([aWindow] { return !aWindow->ChangeFormTimer->isActive(); }));
    }
    static void Click(QWidget *aPage, const QString &aName)
    {
        auto *button = aPage ? aPage->findChild<QAbstractButton *>(aName) : nullptr;
        ASSERT_NE(button, nullptr) << aName.toStdString();
        ASSERT_TRUE(button->isEnabled()) << aName.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void ClickRow(QTableView *aGrid, int aRow)
    {
        QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {},
                          aGrid->visualRect(aGrid->model()->index(aRow, 1)).center());
    }
    QString staticDb() const { return home.filePath(QStringLiteral("Layout/KelbaseLayout_static.sqlite")); }
};

TEST_F(ReportViewerScenario, newReport_bandCellHeaderAndDesignerWidth_areKeptAfterARestart)
{
    Start();
    TFrmTreeList *window = ReportsWindow();
    ASSERT_NE(window, nullptr) << kelError->Code.toStdString();
    Settle(window);
    QWidget *list = Page(window, QStringLiteral("FrmReportList"));
    ASSERT_NE(list, nullptr);
    auto *grid = list->findChild<QTableView *>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(LibraryList->Projects.GetProject(QStringLiteral("Reports"))->Count(), 0); // an empty "Reports"

    // New report: its page opens; the name typed.
    RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
    Settle(window);
    QWidget *page = Page(window, QStringLiteral("FrmReportItem"));
    ASSERT_NE(page, nullptr) << "no report page";
    EXPECT_FALSE(page->findChild<QAbstractButton *>(QStringLiteral("bCreateHead"))->isEnabled());
    TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Shop"));

    // New band: named "Row" in the band dialog, whose New makes a cell "[coname]" 200 wide.
    answers.Add([](QWidget *aBand) {
        ASSERT_EQ(aBand->objectName(), QStringLiteral("FrmReportBandList"));
        TypeInto(aBand->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Row"));
        QTimer::singleShot(0, aBand, [aBand] { Click(aBand, QStringLiteral("Button4")); });
    });
    answers.Add([](QWidget *aCell) {
        ASSERT_EQ(aCell->objectName(), QStringLiteral("FrmReportFieldItem"));
        TypeInto(aCell->findChild<QLineEdit *>(QStringLiteral("eCaption")), QStringLiteral("[coname]"));
        TypeInto(aCell->findChild<QLineEdit *>(QStringLiteral("eWidth")),
                 QStringLiteral("2x00")); // x refused
        EXPECT_TRUE(ClickButton(aCell, QStringLiteral("OK")));
    });
    answers.Add([](QWidget *aBand) { EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK"))); });
    Click(page, QStringLiteral("Button4"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << answers.unexpected.join(u'|').toStdString();
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 1; }));

    // Create Head on it; the copy renamed "Header" in its band dialog.
    ClickRow(bands, 0);
    Click(page, QStringLiteral("bCreateHead"));
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 2; }));
    ClickRow(bands, 1);
    answers.Add([](QWidget *aBand) {
        TypeInto(aBand->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Header"));
        EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
    });
    Click(page, QStringLiteral("Button5")); // Edit
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << answers.unexpected.join(u'|').toStdString();

    // The designer, loaded again: the "Row" cell widened by dragging its right edge 100 pixels, then left.
    QWidget *designer = Page(window, QStringLiteral("FrmReportItemWiz"));
    ASSERT_NE(designer, nullptr);
    auto *editor = designer->findChild<TBqEditRep *>(QStringLiteral("eRepEdit"));
    ASSERT_NE(editor, nullptr);
    Click(designer, QStringLiteral("Button1")); // takes the template the bands made
    ASSERT_EQ(editor->Report().Bands.size(), 2u);
    EXPECT_EQ(editor->Report().Bands[0].Cells[0].Width, 200);
    const QRect cell = editor->CellRect(0, 0);
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(cell.right() + 1, cell.center().y()));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(cell.left() + 300, cell.center().y()));
    EXPECT_EQ(editor->Report().Bands[0].Cells[0].Width, 300);
    page = Page(window, QStringLiteral("FrmReportItem")); // the designer is left
    ASSERT_NE(page, nullptr);
    Click(page, QStringLiteral("bOk"));
    Settle(window);

    // Closing saves: Yes to every question.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT name FROM replst"), QStringList{"Shop"});
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT name FROM repbnd ORDER BY ident"),
              (QStringList{"Row", "Header"}));
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT repval || ':' || width FROM repfld ORDER BY ident"),
              (QStringList{"[coname]:200", "coname:200"}));
    const QStringList templates = sqliteRows(staticDb(), "SELECT template FROM replst");
    ASSERT_EQ(templates.size(), 1);
    EXPECT_TRUE(templates[0].contains(QStringLiteral("WIDTH=300"))) << templates[0].toStdString();
    EXPECT_TRUE(templates[0].contains(QStringLiteral("NAME=Header")));

    // Restart: the report is there and its designer shows the widened cell.
    Start();
    window = ReportsWindow();
    ASSERT_NE(window, nullptr);
    Settle(window);
    list = Page(window, QStringLiteral("FrmReportList"));
    ASSERT_NE(list, nullptr);
    grid = list->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
    TKelItemObject *report = LibraryList->Projects.GetProject(QStringLiteral("Reports"))->GetItem(0);
    EXPECT_EQ(report->GetFBN(QStringLiteral("name"))->GetString(), QStringLiteral("Shop"));
    EXPECT_TRUE(
        report->GetFBN(QStringLiteral("template"))->GetString().contains(QStringLiteral("WIDTH=300")));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

} // namespace
