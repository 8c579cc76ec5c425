// The print dialog as a user meets it: a report with a script in "Reports", a connection row
// chosen, Ctrl+P, the report picked, the script edited, "Generate", then OK; the pages show the
// header and the row, and the edited script is stored when the project is saved.
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <Qsci/qsciscintilla.h>

#include "bqreport.h"
#include "kelsqlite.h"
#include "keluerror.h"
#include "kelutbllist.h"
#include "programtest.h"

namespace
{

class PrintDialogScenario : public ProgramTest
{
protected:
    // A new applied item of a list, with its fields set (what the report pages make).
    static TKelItemObject *add(TKelListObject *aList, quint16 aType,
                               const std::vector<std::pair<const char *, QString>> &aFields)
    {
        TKelItemObject *item = aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList));
        item->TypeObject = aType;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        for (const auto &[name, value] : aFields)
            item->GetFBN(QLatin1String(name))->SetString(value);
        item->ApplyEdit();
        return item;
    }
};

TEST_F(PrintDialogScenario, ctrlP_generatesTheChosenReportByItsEditedScript)
{
    Start();
    TKelListObject *reports = LibraryList->Projects.GetProject(QStringLiteral("Reports"));
    ASSERT_NE(reports, nullptr) << kelError->Code.toStdString();
    TKelItemObject *report = add(reports, 132, {{"name", QStringLiteral("Connections")}});
    TKelItemObject *header = add(report->GetChild(), 140, {{"name", QStringLiteral("Header")}});
    add(header->GetChild(), 137,
        {{"repval", QStringLiteral("Our connections")}, {"width", QStringLiteral("300")}});
    TKelItemObject *row = add(report->GetChild(), 140, {{"name", QStringLiteral("Row")}});
    add(row->GetChild(), 137, {{"repval", QStringLiteral("[coname]")}, {"width", QStringLiteral("300")}});
    report->BeginEdit();
    report->ApplyEdit(); // the template follows the bands

    // A connection to print.
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")});
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));

    QStringList seen;
    answers.Add([&](QWidget *aForm) {
        ASSERT_EQ(aForm->objectName(), QStringLiteral("FrmPrintDlg"));
        Choose(aForm->findChild<QComboBox *>(QStringLiteral("eReportName")), QStringLiteral("Connections"));
        auto *tabs = aForm->findChild<QTabWidget *>(QStringLiteral("pcReport"));
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(1); // "Script"
        auto *script = aForm->findChild<QsciScintilla *>(QStringLiteral("eRepscr"));
        ASSERT_NE(script, nullptr);
        script->setFocus(Qt::MouseFocusReason);
        script->selectAll();
        QTest::keyClicks(script, QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));
        QTest::mouseClick(aForm->findChild<QPushButton *>(QStringLiteral("bGen")), Qt::LeftButton);
        auto *rep = dynamic_cast<TBqUserRep *>(aForm->findChild<QObject *>(QStringLiteral("UserRep")));
        ASSERT_NE(rep, nullptr);
        for (const TBqOutBand &out : rep->Output)
            seen << rep->Bands[size_t(out.Band)].Name + u':' + out.Cells[0].Text;
        ClickButton(aForm, QStringLiteral("OK"));
    });
    const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !seen.isEmpty(); }, 10000)) << kelError->Code.toStdString();
    EXPECT_EQ(seen, (QStringList{"Header:Our connections", "Row:shop"}));

    // Saved at the end: the script edited in the dialog is stored with the report.
    // Two windows ask (the reports and the connections): Yes to both.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    const QStringList scripts =
        sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout_static.sqlite")),
                   "SELECT repscr FROM replst WHERE name = 'Connections'");
    EXPECT_EQ(scripts, QStringList{"begin ReportItemToRep(Self); ReportAddBand('Row'); end."});
}

} // namespace
