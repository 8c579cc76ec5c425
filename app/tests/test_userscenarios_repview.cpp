// The print dialog as a user meets it: a report with a script in "Reports", a connection row
// chosen, Ctrl+P, the report picked, the script edited, "Generate", then OK; the pages show the
// header and the row, and the edited script is stored when the project is saved. A row whose
// script loops is ended by Esc, and with it the whole report. Before the first Generate the
// dialog shows and prints its example; without a report, every output says one must be chosen
// first. An export to a full disk is an error that names the file, and the earlier file stays.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <Qsci/qsciscintilla.h>

#include "bqreport.h"
#include "fulldisk.h"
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
    // The report "Connections": a header band and a band "Row" showing the connection's name.
    static void AddConnectionsReport()
    {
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
    }
    // The program started (with the report "Connections" when asked) and a connection "shop"
    // made: the connection list's grid, its row shown; nullptr when a step failed.
    QTableView *StartOnShop(bool aReport)
    {
        Start();
        if (aReport)
            AddConnectionsReport();
        if (HasFatalFailure())
            return nullptr;
        NewConnection(QStringLiteral("shop"), home.filePath(QStringLiteral("shop.sqlite")));
        QTableView *grid = HasFatalFailure() ? nullptr : ListGrid();
        return grid && waitFor([&] { return grid->model()->rowCount() == 1; }) ? grid : nullptr;
    }
    // The report's script typed into the dialog's "Script" page, then "Generate"; the bands output.
    static QStringList Generate(QWidget *aForm, const QString &aScript)
    {
        QStringList seen;
        Choose(aForm->findChild<QComboBox *>(QStringLiteral("eReportName")), QStringLiteral("Connections"));
        auto *tabs = aForm->findChild<QTabWidget *>(QStringLiteral("pcReport"));
        auto *script = aForm->findChild<QsciScintilla *>(QStringLiteral("eRepscr"));
        if (!tabs || !script)
            return {QStringLiteral("no script page")};
        tabs->setCurrentIndex(1); // "Script"
        script->setFocus(Qt::MouseFocusReason);
        script->selectAll();
        QTest::keyClicks(script, aScript);
        QTest::mouseClick(aForm->findChild<QPushButton *>(QStringLiteral("bGen")), Qt::LeftButton);
        auto *rep = dynamic_cast<TBqUserRep *>(aForm->findChild<QObject *>(QStringLiteral("UserRep")));
        if (!rep)
            return {QStringLiteral("no report")};
        for (const TBqOutBand &out : rep->Output)
            seen << rep->Bands[size_t(out.Band)].Name + u':' + out.Cells[0].Text;
        return seen;
    }
};

TEST_F(PrintDialogScenario, ctrlP_generatesTheChosenReportByItsEditedScript)
{
    Start();
    AddConnectionsReport();
    ASSERT_FALSE(HasFatalFailure());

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
        seen = Generate(aForm, QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));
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

// Before the first "Generate" the dialog holds its example of four bands: with the report chosen,
// the page shows them and Print writes them (the PDF read back with pdftotext).
TEST_F(PrintDialogScenario, beforeTheFirstGenerate_theExampleIsShownAndPrinted)
{
    QTableView *grid = StartOnShop(true);
    ASSERT_NE(grid, nullptr);
    const QString pdf = home.filePath(QStringLiteral("example.pdf"));
    QStringList shown;
    bool printed = false;
    answers.Add([&](QWidget *aForm) {
        Choose(aForm->findChild<QComboBox *>(QStringLiteral("eReportName")), QStringLiteral("Connections"));
        auto *rep = dynamic_cast<TBqUserRep *>(aForm->findChild<QObject *>(QStringLiteral("UserRep")));
        ASSERT_NE(rep, nullptr);
        for (const TBqOutBand &out : rep->Output)
            shown << rep->Bands[size_t(out.Band)].Name;
        NestedAnswer print(aForm, [pdf](QWidget *aDialog) {
            auto *dialog = qobject_cast<QPrintDialog *>(aDialog);
            ASSERT_NE(dialog, nullptr) << "not the print dialog";
            dialog->accept();
            dialog->printer()->setOutputFileName(pdf);
        });
        QTest::mouseClick(aForm->findChild<QPushButton *>(QStringLiteral("bPrint")), Qt::LeftButton);
        printed = print.answered;
        ClickButton(aForm, QStringLiteral("OK"));
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(shown, (QStringList{"Band 0", "Band 1", "Band 2", "Band 3"}));
    EXPECT_TRUE(printed);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString written = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *cell : {"Band 0 Cell 0", "Band 3 Cell 3"})
        EXPECT_TRUE(written.contains(QLatin1String(cell))) << cell << ": " << written.toStdString();
    // Two windows may ask to save (the reports and the connections): No.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// With no report to choose, Generate, Preview, Print, HTML and Excel each say that a report must
// be chosen or made first, and none of them asks for a file or a printer.
TEST_F(PrintDialogScenario, withoutAReport_everyOutputSaysOneMustBeChosenFirst)
{
    QTableView *grid = StartOnShop(false);
    ASSERT_NE(grid, nullptr);
    QStringList said;
    answers.Add([&](QWidget *aForm) {
        for (const char *button : {"bGen", "bPreview", "bPrint", "bHtml", "bXLS"}) {
            QString text;
            NestedAnswer box(aForm, [&text](QWidget *aBox) {
                for (auto *label : aBox->findChildren<QLabel *>())
                    text += label->text();
                ClickButton(aBox, QStringLiteral("OK"));
            });
            QTest::mouseClick(aForm->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return box.answered; })) << button;
            said << QLatin1String(button) + u':' +
                        (text.contains(QStringLiteral("Choose a report first")) ? "told" : text);
        }
        ClickButton(aForm, QStringLiteral("OK"));
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(said, (QStringList{"bGen:told", "bPreview:told", "bPrint:told", "bHtml:told", "bXLS:told"}));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Three connections, all chosen, printed by a script that loops on the second: while it loops the status bar
// says how to stop it; Esc ends the whole report (the third row does not run), the error window
// says so, and the dialog goes on (OK closes it); printed again without the loop, every row is there.
TEST_F(PrintDialogScenario, aRowScriptThatLoops_isEndedByEsc_withTheWholeReport)
{
    Start();
    AddConnectionsReport();
    ASSERT_FALSE(HasFatalFailure());
    for (const QString &name : {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}) {
        NewConnection(name, home.filePath(name + QStringLiteral(".sqlite")));
        ASSERT_FALSE(HasFatalFailure());
    }
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3; }));
    auto *status = Projects()->findChild<QStatusBar *>(QStringLiteral("eStatus"));
    ASSERT_NE(status, nullptr);
    const auto log = [this] {
        QFile f(home.filePath(QStringLiteral("Kelbase.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    // Once the second row's script loops and the status bar tells of it, the user presses Esc.
    EscOnceTold user(home.filePath(QStringLiteral("Kelbase.log")), QStringLiteral("the loop begins"));
    QStringList seen;
    bool answered = false;
    answers.Add([&](QWidget *aForm) {
        ASSERT_EQ(aForm->objectName(), QStringLiteral("FrmPrintDlg"));
        user.Start();
        seen = Generate(aForm, QStringLiteral("begin if Self['coname'].AsString = 'beta' then begin "
                                              "WriteToLog('the loop begins'); while True do "
                                              "ReportClearValues; end; ReportItemToRep(Self); "
                                              "ReportAddBand('Row'); end."));
        ClickButton(aForm, QStringLiteral("OK"));
        answered = true;
    });
    // The three rows chosen: a click on the first, then Selections > Select all in its pop-up menu.
    const QPoint first = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(PopupMenu(grid, first, {QStringLiteral("Selections"), QStringLiteral("Select all")}));
    const TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    ASSERT_NE(connections, nullptr);
    ASSERT_TRUE(waitFor([connections] {
        for (int i = 0; i < connections->Count(); ++i)
            if (!connections->GetItem(i)->Selected())
                return false;
        return true;
    }));
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answered; }, 60000)) << kelError->Code.toStdString();
    user.Stop();
    EXPECT_EQ(user.Told, QStringLiteral("A script is running. Press Esc to stop it."));
    EXPECT_EQ(seen, (QStringList{"Header:Our connections", "Row:alpha"}));
    EXPECT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(
        QStringLiteral("The report was stopped (Esc) at row 2: it is not complete")))
        << FrmError->eError->toPlainText().toStdString();
    EXPECT_EQ(log().count(QStringLiteral("the loop begins")), 1) << log().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The message read and closed, the program goes on: printed again without the loop (the
    // dialog opens on the report chosen before, its script typed anew), the report holds every row.
    QTest::keyClick(FrmError, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return !FrmError || !FrmError->isVisible(); }));
    answered = false;
    answers.Add([&](QWidget *aForm) {
        seen = Generate(aForm, QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));
        ClickButton(aForm, QStringLiteral("OK"));
        answered = true;
    });
    QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answered; })) << kelError->Code.toStdString();
    EXPECT_EQ(seen, (QStringList{"Header:Our connections", "Row:alpha", "Row:beta", "Row:gamma"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The report's pages saved on a full disk from the print dialog (HTML, Excel, and PDF through its
// Print), and the chosen rows by "Save as CSV", each over an earlier file of that name, its
// replacement confirmed: every failure is an error (the window titled "Error", with the critical
// icon) naming the file and why, a line in the log, and the earlier file stays as it was.
TEST_F(PrintDialogScenario, anExportToAFullDisk_isAnErrorNamingTheFile_loggedAndTheEarlierFileKept)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    QTableView *grid = StartOnShop(true);
    ASSERT_NE(grid, nullptr);
    const auto log = [this] {
        QFile f(home.filePath(QStringLiteral("Kelbase.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    struct Case {
        const char *file;
        const char *button; // of the print dialog; none: "Save as CSV"
    };
    const Case cases[] = {
        {"pages.html", "bHtml"}, {"pages.xlsx", "bXLS"}, {"pages.pdf", "bPrint"}, {"rows.csv", nullptr}};
    QStringList files{QStringLiteral(".filler")};
    for (const Case &c : cases) {
        putFile(disk.path() + QLatin1String(c.file), QByteArray("earlier ") + c.file);
        files << QLatin1String(c.file);
    }
    files.sort();
    disk.fill();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = disk.path() + QLatin1String(c.file);
        // The file dialog: the name typed, the earlier file's replacement confirmed.
        const auto choose = [file](QWidget *aDialog) {
            NestedAnswer replace(aDialog, [](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
            EnterFileName(aDialog, file, [&replace] { return replace.answered; });
            EXPECT_TRUE(replace.answered);
        };
        bool answered = false;
        if (c.button) {
            const QString button = QLatin1String(c.button);
            answers.Add([&, button](QWidget *aForm) {
                ASSERT_EQ(aForm->objectName(), QStringLiteral("FrmPrintDlg"));
                EXPECT_EQ(Generate(aForm,
                                   QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end.")),
                          (QStringList{"Header:Our connections", "Row:shop"}));
                // Print: the print dialog's printer is a PDF file.
                NestedAnswer save(aForm, button == u"bPrint"
                                             ? std::function<void(QWidget *)>([file](QWidget *aDialog) {
                                                   auto *dialog = qobject_cast<QPrintDialog *>(aDialog);
                                                   ASSERT_NE(dialog, nullptr) << "not the print dialog";
                                                   dialog->accept();
                                                   dialog->printer()->setOutputFileName(file);
                                               })
                                             : std::function<void(QWidget *)>(choose));
                auto *pressed = aForm->findChild<QPushButton *>(button);
                ASSERT_NE(pressed, nullptr);
                QTest::mouseClick(pressed, Qt::LeftButton);
                EXPECT_TRUE(save.answered);
                ClickButton(aForm, QStringLiteral("OK"));
                answered = true;
            });
            QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
        } else {
            answers.Add([&](QWidget *aDialog) {
                choose(aDialog);
                answered = true;
            });
            ASSERT_TRUE(RunCommand(QStringLiteral("Save as CSV")));
        }
        ASSERT_TRUE(waitFor([&] { return answered; })) << answers.unexpected.join(u'\n').toStdString();
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
        EXPECT_EQ(FrmError->windowTitle(), QStringLiteral("Error"));
        EXPECT_EQ(FrmError->Image->pixmap().toImage(),
                  FrmError->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32).toImage());
        const QString shown = FrmError->eError->toPlainText();
        const QString why = QStringLiteral("Cannot write file \"%1\": No space left on device").arg(file);
        EXPECT_TRUE(shown.contains(why)) << shown.toStdString();
        EXPECT_TRUE(waitFor([&] { return log().contains(why); })) << log().toStdString();
        EXPECT_EQ(fileBytes(file), QByteArray("earlier ") + c.file);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        QTest::keyClick(FrmError, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([] { return !FrmError || !FrmError->isVisible(); }));
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

} // namespace
