// Designing a report as a user does: in the "Reports" window a new report, a band made in the band
// dialog with a cell made in the cell dialog, "Create Head" and the copy renamed, OK; the
// designer page widens a cell; after a restart the report, its bands, cells and the widened
// template are in the report layout database. A width set in the designer stays through the
// template page and the next band edit. The band grid shows each band's type number.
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

    // The program started, a new report named aName from the reports list's pop-up menu;
    // answers its page (nil when something on the way is missing) and the reports window.
    QWidget *StartWithNewReport(TFrmTreeList *&aWindow, const QString &aName)
    {
        Start();
        aWindow = ReportsWindow();
        if (!aWindow)
            return nullptr;
        Settle(aWindow);
        QWidget *list = Page(aWindow, QStringLiteral("FrmReportList"));
        auto *grid = list ? list->findChild<QTableView *>() : nullptr;
        if (!grid)
            return nullptr;
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        if (!ClickMenuEntry(QStringLiteral("New")))
            return nullptr;
        Settle(aWindow);
        QWidget *page = Page(aWindow, QStringLiteral("FrmReportItem"));
        if (page)
            TypeInto(page->findChild<QLineEdit *>(QStringLiteral("eName")), aName);
        return page;
    }
    // "New" on the report page: a band named aBand whose band dialog makes one cell per value
    // ("New" there, each cell dialog closed with OK), closed with OK.
    void NewBand(QWidget *aPage, const QString &aBand, const QStringList &aCells)
    {
        const auto next = [](QWidget *aBand, bool aMore) {
            QTimer::singleShot(0, aBand, [aBand, aMore] {
                if (aMore)
                    Click(aBand, QStringLiteral("Button4"));
                else
                    EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
            });
        };
        answers.Add([aBand, next, more = !aCells.isEmpty()](QWidget *aDialog) {
            TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eName")), aBand);
            next(aDialog, more);
        });
        for (int i = 0; i < aCells.size(); ++i)
            answers.Add([value = aCells[i], next, more = i + 1 < aCells.size()](QWidget *aCell) {
                TypeInto(aCell->findChild<QLineEdit *>(QStringLiteral("eCaption")), value);
                QWidget *band = aCell->parentWidget()->window();
                EXPECT_TRUE(ClickButton(aCell, QStringLiteral("OK")));
                next(band, more);
            });
        Click(aPage, QStringLiteral("Button4"));
        EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
            << answers.unexpected.join(u'|').toStdString();
    }
    static QStringList Names(TKelListObject *aList)
    {
        QStringList names;
        for (int i = 0; aList && i < aList->Count(); ++i)
            names << aList->GetItem(i)->GetFBN(QStringLiteral("name"))->GetString();
        return names;
    }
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
    // the width set in the designer is the cell's too
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT repval || ':' || width FROM repfld ORDER BY ident"),
              (QStringList{"[coname]:300", "coname:200"}));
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

TEST_F(ReportViewerScenario, bandsMovedUp_keepTheirOrderAfterSaveAndRestart)
{
    TFrmTreeList *window = nullptr;
    QWidget *page = StartWithNewReport(window, QStringLiteral("Orders"));
    ASSERT_NE(page, nullptr) << kelError->Code.toStdString();
    NewBand(page, QStringLiteral("Row"), {QStringLiteral("[coname]")});
    NewBand(page, QStringLiteral("Total"), {});
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 2; }));
    // "Create Head" on "Row" appends the header; Up twice takes it to the top.
    ClickRow(bands, 0);
    Click(page, QStringLiteral("bCreateHead"));
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 3; }));
    ClickRow(bands, 2);
    Click(page, QStringLiteral("bUp"));
    Click(page, QStringLiteral("bUp"));
    EXPECT_EQ(Names(dynamic_cast<TKelFItemListViewer *>(page)->GetChild()),
              (QStringList{"H-Row", "Row", "Total"}));
    Click(page, QStringLiteral("bOk"));
    Settle(window);
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT name FROM repbnd ORDER BY posbnd"),
              (QStringList{"H-Row", "Row", "Total"}));

    // After a restart the bands come in that order, and the template they make has it too.
    Start();
    window = ReportsWindow();
    ASSERT_NE(window, nullptr);
    Settle(window);
    TKelListObject *reports = LibraryList->Projects.GetProject(QStringLiteral("Reports"));
    ASSERT_EQ(reports->Count(), 1);
    TKelItemObject *report = reports->GetItem(0);
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("eTree"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem *node = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tree->expandAll();
        const auto found = tree->findItems(QStringLiteral("Orders"), Qt::MatchExactly | Qt::MatchRecursive);
        node = found.isEmpty() ? nullptr : found.first();
        return node != nullptr;
    }));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    Settle(window);
    EXPECT_EQ(Names(report->GetChild()), (QStringList{"H-Row", "Row", "Total"}));
    QWidget *source = Page(window, QStringLiteral("FrmReportItemTemp"));
    ASSERT_NE(source, nullptr);
    report->GetFBN(QStringLiteral("template"))->SetString(QString());
    Click(source, QStringLiteral("bGenerate"));
    const QString generated = report->GetFBN(QStringLiteral("template"))->GetString();
    EXPECT_LT(generated.indexOf(QStringLiteral("NAME=H-Row")),
              generated.indexOf(QStringLiteral("NAME=Total")));
    EXPECT_LT(generated.indexOf(QStringLiteral("NAME=H-Row")),
              generated.indexOf(QStringLiteral("NAME=Row\r\n")));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

// The report page's band grid shows each band's type under "Type Object": the number chosen in the
// band dialog's picker, and 0 for a band that never had one chosen.
TEST_F(ReportViewerScenario, bandGrid_showsEachBandsTypeNumber)
{
    TFrmTreeList *window = nullptr;
    QWidget *page = StartWithNewReport(window, QStringLiteral("Listing"));
    ASSERT_NE(page, nullptr) << kelError->Code.toStdString();
    // "Row": the picker ("...") of the band dialog, the project "Reports" chosen, Select; OK.
    answers.Add([](QWidget *aBand) {
        ASSERT_EQ(aBand->objectName(), QStringLiteral("FrmReportBandList"));
        TypeInto(aBand->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Row"));
        QTimer::singleShot(0, aBand, [aBand] {
            Click(aBand, QStringLiteral("bSelDir"));
            EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
        });
    });
    answers.Add([](QWidget *aPicker) {
        ASSERT_EQ(aPicker->objectName(), QStringLiteral("FrmKelbaseDirectory"));
        auto *tree = aPicker->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        ASSERT_NE(tree, nullptr);
        const auto found = tree->findItems(QStringLiteral("Reports"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
        EXPECT_TRUE(ClickButton(aPicker, QStringLiteral("Select")));
    });
    Click(page, QStringLiteral("Button4"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
        << answers.unexpected.join(u'|').toStdString();
    NewBand(page, QStringLiteral("Total"), {});
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 2; }));
    QWidget *sheet = page->parentWidget();
    EXPECT_EQ(ItemListCell(sheet, QStringLiteral("name"), 0), QStringLiteral("Row"));
    // the type of the project's list, the reports list
    const quint16 reportList = LibraryList->Projects.GetProject(QStringLiteral("Reports"))->TypeObject;
    EXPECT_EQ(ItemListCell(sheet, QStringLiteral("type"), 0), QString::number(reportList));
    EXPECT_EQ(ItemListCell(sheet, QStringLiteral("name"), 1), QStringLiteral("Total"));
    EXPECT_EQ(ItemListCell(sheet, QStringLiteral("type"), 1), QStringLiteral("0"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

TEST_F(ReportViewerScenario, aBandEditedAfterItsCellWasEditedByDoubleClick_opensAgain)
{
    TFrmTreeList *window = nullptr;
    QWidget *page = StartWithNewReport(window, QStringLiteral("Cells"));
    ASSERT_NE(page, nullptr) << kelError->Code.toStdString();
    const QStringList values = {"[a]", "[b]", "[c]", "[d]", "[e]", "[f]"};
    NewBand(page, QStringLiteral("Row"), values);
    NewBand(page, QStringLiteral("Other"), {QStringLiteral("[c]")});
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 2; }));

    // Edit "Row"; in its dialog a double-click on a cell, OK there, OK in the band; then every
    // band opens again, the edited one and the other.
    for (int cellRow : {5, 0}) {
        SCOPED_TRACE(cellRow);
        ClickRow(bands, 0);
        answers.Add([cellRow](QWidget *aBand) {
            ASSERT_EQ(aBand->objectName(), QStringLiteral("FrmReportBandList"));
            QTimer::singleShot(0, aBand, [aBand, cellRow] {
                auto *cells = aBand->findChild<QTableView *>();
                QTest::mouseDClick(cells->viewport(), Qt::LeftButton, {},
                                   cells->visualRect(cells->model()->index(cellRow, 1)).center());
            });
        });
        answers.Add([cellRow, values](QWidget *aCell) {
            auto *caption = aCell->findChild<QLineEdit *>(QStringLiteral("eCaption"));
            EXPECT_EQ(caption->text(), values[cellRow]);
            TypeInto(caption, caption->text() + QStringLiteral("!"));
            QWidget *band = aCell->parentWidget()->window();
            EXPECT_TRUE(ClickButton(aCell, QStringLiteral("OK")));
            QTimer::singleShot(0, band, [band] { EXPECT_TRUE(ClickButton(band, QStringLiteral("OK"))); });
        });
        Click(page, QStringLiteral("Button5"));
        ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }))
            << answers.unexpected.join(u'|').toStdString();
        for (int row : {0, 1, 0}) {
            SCOPED_TRACE(row);
            ClickRow(bands, row);
            QString opened;
            answers.Add([&opened](QWidget *aBand) {
                opened = aBand->objectName();
                EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
            });
            Click(page, QStringLiteral("Button5"));
            EXPECT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
            EXPECT_EQ(opened, QStringLiteral("FrmReportBandList"));
        }
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    TKelListObject *cells = dynamic_cast<TKelFItemListViewer *>(page)->GetChild()->GetItem(0)->GetChild();
    ASSERT_EQ(cells->Count(), 6);
    EXPECT_EQ(cells->GetItem(0)->GetFBN(QStringLiteral("repval"))->GetString(), QStringLiteral("[a]!"));
    EXPECT_EQ(cells->GetItem(4)->GetFBN(QStringLiteral("repval"))->GetString(), QStringLiteral("[e]"));
    EXPECT_EQ(cells->GetItem(5)->GetFBN(QStringLiteral("repval"))->GetString(), QStringLiteral("[f]!"));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

} // namespace

// A cell widened in the designer, then the template ("Source") page opened and OK: the width is
// in the template and in the cell; the next band edit, which makes the template again from the
// bands, keeps it; after a restart the designer shows it.
TEST_F(ReportViewerScenario, designerWidth_isKeptThroughTheTemplatePageAndTheNextBandEdit)
{
    TFrmTreeList *window = nullptr;
    QWidget *page = StartWithNewReport(window, QStringLiteral("Widths"));
    ASSERT_NE(page, nullptr) << kelError->Code.toStdString();
    NewBand(page, QStringLiteral("Row"), {QStringLiteral("[a]"), QStringLiteral("[b]")});
    auto *bands = page->findChild<QTableView *>();
    ASSERT_TRUE(waitFor([&] { return bands->model()->rowCount() == 1; }));
    // The report's node clicked in the tree: its pages show.
    const auto openReport = [&] {
        auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        QTreeWidgetItem *node = nullptr;
        waitFor([&] {
            tree->expandAll();
            const auto found =
                tree->findItems(QStringLiteral("Widths"), Qt::MatchExactly | Qt::MatchRecursive);
            node = found.isEmpty() ? nullptr : found.first();
            return node != nullptr;
        });
        if (node)
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        Settle(window);
        return node != nullptr;
    };

    QWidget *designer = Page(window, QStringLiteral("FrmReportItemWiz"));
    ASSERT_NE(designer, nullptr);
    auto *editor = designer->findChild<TBqEditRep *>(QStringLiteral("eRepEdit"));
    ASSERT_NE(editor, nullptr);
    Click(designer, QStringLiteral("Button1"));
    ASSERT_EQ(editor->Report().Bands.size(), 1u);
    // The user's click in the designer gives it the keyboard (offscreen, the window first).
    editor->window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return editor->isActiveWindow(); }));
    editor->setFocus(Qt::MouseFocusReason);
    const int before = editor->Report().Bands[0].Cells[0].Width;
    const QRect cell = editor->CellRect(0, 0);
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(cell.right() + 1, cell.center().y()));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(cell.left() + before + 80, cell.center().y()));
    const int widened = editor->Report().Bands[0].Cells[0].Width;
    ASSERT_GT(widened, before);
    const QString width = QStringLiteral("WIDTH=%1").arg(widened);

    // The template page, OK there.
    QWidget *source = Page(window, QStringLiteral("FrmReportItemTemp"));
    ASSERT_NE(source, nullptr);
    TKelItemObject *report = dynamic_cast<TKelFItemViewer *>(source)->ItemData();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->GetFBN(QStringLiteral("template"))->GetString().contains(width));
    Click(source, QStringLiteral("bOk"));
    Settle(window);
    TKelItemObject *row = report->GetChild()->GetItem(0)->GetChild()->GetItem(0);
    EXPECT_EQ(row->GetFBN(QStringLiteral("width"))->GetString(), QString::number(widened));

    // The next band edit makes the template again from the bands and cells.
    ASSERT_TRUE(openReport());
    page = Page(window, QStringLiteral("FrmReportItem"));
    ASSERT_NE(page, nullptr);
    bands = page->findChild<QTableView *>();
    ClickRow(bands, 0);
    answers.Add([](QWidget *aBand) {
        TypeInto(aBand->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Rows"));
        EXPECT_TRUE(ClickButton(aBand, QStringLiteral("OK")));
    });
    Click(page, QStringLiteral("Button5")); // Edit
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    Click(page, QStringLiteral("bOk"));
    Settle(window);
    const QString generated = report->GetFBN(QStringLiteral("template"))->GetString();
    EXPECT_TRUE(generated.contains(QStringLiteral("NAME=Rows"))) << generated.toStdString();
    EXPECT_TRUE(generated.contains(width)) << generated.toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_EQ(sqliteRows(staticDb(), "SELECT repval || ':' || width FROM repfld ORDER BY posfld"),
              (QStringList{QStringLiteral("[a]:%1").arg(widened), QStringLiteral("[b]:%1").arg(before)}));
    const QStringList templates = sqliteRows(staticDb(), "SELECT template FROM replst");
    ASSERT_EQ(templates.size(), 1);
    EXPECT_TRUE(templates[0].contains(width)) << templates[0].toStdString();

    // After a restart the designer shows the width.
    Start();
    window = ReportsWindow();
    ASSERT_NE(window, nullptr);
    Settle(window);
    ASSERT_TRUE(openReport());
    designer = Page(window, QStringLiteral("FrmReportItemWiz"));
    ASSERT_NE(designer, nullptr);
    editor = designer->findChild<TBqEditRep *>(QStringLiteral("eRepEdit"));
    ASSERT_EQ(editor->Report().Bands.size(), 1u);
    EXPECT_EQ(editor->Report().Bands[0].Cells[0].Width, widened);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}
