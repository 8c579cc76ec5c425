// The print dialog: choosing a report, editing its script, filling, the pages, the exports.
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include "bqpageview.h"
#include "bqreport.h"
#include "codes.h"
#include "kelccombo.h"
#include "kelcreatefrmprof.h"
#include "kelfview.h"
#include "kelfwiprintdlg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "proftest.h"
#include "tbedit.h"

namespace
{

// The fixture swaps the program's outward calls for recorders: file dialogs, opened URLs and
// messages land in its members, where a test reads them after a click. A test starts the program,
// makes its reports, calls makeRows and then open, because the dialog is built on the rows.
// Generate then fills the dialog's UserRep, from which the output, the pages and the exports are
// checked.
class PrintDlgTest : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        // Returning true reports a successful opening. The local path is kept, so a test can
        // compare it with the path it gave to the file dialog.
        OpenUrlHook = [this](const QUrl &aUrl) {
            opened << aUrl.toLocalFile();
            return true;
        };
        // The hook reads the answer member when a dialog is asked for, not when the hook is set,
        // so a test can change it between clicks. An empty answer stands for a cancelled dialog.
        SetFileDialogHook([this](const TFileDialogRequest &aRequest) {
            requests.push_back(aRequest);
            return answer;
        });
        KelShowMessageHook = [this](const QString &aText) { messages << aText; };
    }
    void TearDown() override
    {
        // The dialog goes before the rows because it was handed a bare pointer to them. The hooks
        // are cleared next: they are global and capture this fixture, so they must not outlive it.
        dialog.reset();
        rows.reset();
        OpenUrlHook = nullptr;
        SetFileDialogHook(nullptr);
        KelShowMessageHook = nullptr;
        // Set only by the printing test, whose hook holds references to that test's local
        // variables.
        BqShowModalHook = nullptr;
        ProfTest::TearDown();
    }
    // The chosen objects of a window: rows with a "name".
    TKelListObject *makeRows(const QStringList &aNames)
    {
        // A second call replaces the list and destroys the rows made before, so no dialog may
        // still be using them.
        rows = std::make_unique<TKelListObject>(nullptr);
        rows->TypeObject = 9000;
        for (const QString &name : aNames) {
            // The list takes over the new row; the bare pointer it returns serves to add the field
            // and to pass the row to AddItem.
            TKelItemObject *row = rows->AdoptItem(std::make_unique<TKelItemObject>(rows.get()));
            row->Fields->AddField(QStringLiteral("name"), kft_string, name);
            rows->AddItem(row);
        }
        return rows.get();
    }
    // kelFrmProf registered; the dialog made by its factory for the rows.
    TFrmPrintDlg *open()
    {
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        // The factory is given the first row only, and SetData passes the whole list afterwards.
        // So makeRows must have been called with at least one name.
        TKelFViewer *viewer = LibraryList->CreateViewer(nullptr, kelPrintType, rows->GetItem(0));
        // A viewer of another class casts to null. That fails the expectation below, and the null
        // returned stops the test at its ASSERT_TRUE(open()).
        dialog.reset(dynamic_cast<TFrmPrintDlg *>(viewer));
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            dialog->SetData(rows.get());
        return dialog.get();
    }
    // A report whose script adds a "Row" band per object.
    TKelItemObject *scripted(const QString &aName, const QString &aCell)
    {
        // "Header" holds fixed text, while the cell of "Row" may name a field in brackets:
        // "[name]" becomes the value the script has put under that name.
        TKelItemObject *report =
            addReport(aName, {{QStringLiteral("Header"), {"Names"}}, {QStringLiteral("Row"), {aCell}}});
        report->BeginEdit();
        // The script copies the current object's fields into the report, then adds one "Row" band.
        // The copy has to come first, since the band takes its values from it.
        report->GetFBN(QStringLiteral("repscr"))
            ->SetValue(QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));
        report->ApplyEdit();
        return report;
    }
    // The filled bands in order, each as the band's name, a colon and the text of its first cell,
    // such as "Row:a!". A band without cells gives the name and the colon alone.
    QStringList output() const
    {
        QStringList result;
        const TBqUserRep &rep = *dialog->UserRep;
        // An output band stores the index of its definition in Bands, not the name, so the name is
        // looked up there.
        for (const TBqOutBand &out : rep.Output)
            result << rep.Bands[size_t(out.Band)].Name + u':' +
                          (out.Cells.empty() ? QString() : out.Cells[0].Text);
        return result;
    }
    void choose(const QString &aName)
    {
        // An unknown name gives -1, which fails the assertion and leaves the selection as it was.
        const int i = dialog->eReportName->findText(aName);
        ASSERT_GE(i, 0);
        dialog->eReportName->setCurrentIndex(i);
        // QComboBox does not emit its activated signal when the index is set from code, so the
        // handler is called directly, as if a user had chosen.
        dialog->eReportName->ChangeItem(dialog->eReportName);
    }

    // Declared before the dialog, so that even without TearDown the members' reverse destruction
    // order would remove the dialog first.
    std::unique_ptr<TKelListObject> rows;
    std::unique_ptr<TFrmPrintDlg> dialog;
    std::vector<TFileDialogRequest> requests;
    // The path that file dialogs return; empty means cancelled.
    QString answer;
    QStringList opened;
    QStringList messages;
};

TEST_F(PrintDlgTest, BeforeTheFirstFillThePagesShowTheExampleOfFourBands)
{
    startProf();
    makeRows({"a"});
    ASSERT_TRUE(open());
    ASSERT_EQ(dialog->UserRep->Bands.size(), 4u);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(dialog->UserRep->Bands[size_t(b)].Name, QStringLiteral("Band %1").arg(b));
        EXPECT_EQ(dialog->UserRep->Bands[size_t(b)].Cells.size(), 4u);
    }
    // The view shows the dialog's own report object, not a copy.
    EXPECT_EQ(dialog->RepView->Report(), dialog->UserRep);
    EXPECT_EQ(dialog->RepView->PageCount(), 1);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Prepare Print"));
}

TEST_F(PrintDlgTest, ChosenScriptIsEditedRunOncePerObjectAndKept)
{
    startProf();
    // With two reports the choice has to go by name; a row laid out by this one would begin with
    // "x".
    scripted(QStringLiteral("Other"), QStringLiteral("x[name]"));
    TKelItemObject *report = scripted(QStringLiteral("Names"), QStringLiteral("[name]"));
    makeRows({"a", "b"});
    ASSERT_TRUE(open());
    EXPECT_EQ(dialog->eReportName->count(), 2);
    choose(QStringLiteral("Names"));
    EXPECT_EQ(dialog->eRepscr->text(),
              QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));

    // The edited script runs, once per object, after "Header".
    dialog->eRepscr->setText(QStringLiteral("begin ReportItemToRep(Self); ReportStrToRep('name', "
                                            "Self['name'].AsString + '!'); ReportAddBand('Row'); end."));
    dialog->bGen->click();
    // For the first object ReportItemToRep puts "a" under name, ReportStrToRep overwrites it with
    // "a!", and the added band shows "Row:a!". "Header" appears once, ahead of both rows.
    EXPECT_EQ(output(), (QStringList{"Header:Names", "Row:a!", "Row:b!"}));
    EXPECT_EQ(dialog->RepView->PageCount(), 1);
    EXPECT_EQ(dialog->pcReport->currentWidget(), dialog->tsReport);
    // Generate has also stored the edited text in the report, not just run it.
    EXPECT_TRUE(field(report, "repscr").contains(u'!'));

    // Edited after the last "Generate" and closed by Cancel: the edit is applied, not lost.
    dialog->eRepscr->setText(QStringLiteral("begin end."));
    dialog->bCancel->click();
    // Null here means that no edit is left open on the report.
    EXPECT_EQ(report->RevertFields, nullptr);
    EXPECT_EQ(field(report, "repscr"), QStringLiteral("begin end."));
}

// Opened again, the dialog shows the report chosen before; its script page edits that report,
// and what is typed there is what "Generate" runs.
TEST_F(PrintDlgTest, OpenedAgainTheScriptPageEditsTheReportChosenBefore)
{
    startProf();
    TKelItemObject *report = scripted(QStringLiteral("Names"), QStringLiteral("[name]"));
    scripted(QStringLiteral("Other"), QStringLiteral("x[name]"));
    makeRows({"a", "b"});
    ASSERT_TRUE(open());
    choose(QStringLiteral("Names"));
    dialog->bGen->click();
    dialog->bOk->click();
    // Destroying the dialog makes sure that what the next one shows was kept outside it.
    dialog.reset();

    // This time choose is not called: the name and the script have to appear by themselves.
    ASSERT_TRUE(open());
    EXPECT_EQ(dialog->eReportName->currentText(), QStringLiteral("Names"));
    EXPECT_EQ(dialog->eRepscr->text(),
              QStringLiteral("begin ReportItemToRep(Self); ReportAddBand('Row'); end."));
    dialog->eRepscr->setText(QStringLiteral("begin ReportItemToRep(Self); ReportStrToRep('name', "
                                            "Self['name'].AsString + '?'); ReportAddBand('Row'); end."));
    dialog->bGen->click();
    EXPECT_EQ(output(), (QStringList{"Header:Names", "Row:a?", "Row:b?"}));
    dialog->bOk->click();
    EXPECT_TRUE(field(report, "repscr").contains(u'?'));
}

TEST_F(PrintDlgTest, TheServiceForgetsTheDialogsReportWhenTheDialogGoes)
{
    startProf();
    scripted(QStringLiteral("Names"), QStringLiteral("[name]"));
    makeRows({"a"});
    ASSERT_TRUE(open());
    choose(QStringLiteral("Names"));
    dialog->bGen->click();
    // The service belongs to the rows, so it is still there after the dialog has gone.
    auto *print = dynamic_cast<TKelDPrint *>(rows->GetCBN(QStringLiteral("Print")));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->Report.data(), dialog->UserRep);
    dialog.reset();
    EXPECT_TRUE(print->Report.isNull());
    // Cleared so that the code read below can only come from this call.
    kelError->Code.clear();
    // With no report to fill, the call has to record an error code rather than throw or reach for
    // the destroyed report.
    EXPECT_NO_THROW(print->PrintScriptByName(QStringLiteral("Names")));
    EXPECT_EQ(kelError->Code, QStringLiteral("no_engine_report"));
}

// Without reports the list is empty, and Generate fills nothing: the dialog keeps its example
// (four bands) and says that a report must be chosen first.
TEST_F(PrintDlgTest, EmptyReportsGiveAnEmptyList_andGenerateKeepsTheExample)
{
    startProf();
    makeRows({"a"});
    ASSERT_TRUE(open());
    EXPECT_EQ(dialog->eReportName->count(), 0);
    dialog->bGen->click();
    // The example's four bands are still the output, so the failed Generate has not cleared them.
    EXPECT_EQ(dialog->UserRep->Output.size(), 4u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Choose a report first"))) << messages[0].toStdString();
}

TEST_F(PrintDlgTest, ExportsAskForAFileWriteItAndOpenItOnlyWhenWritten)
{
    startProf();
    scripted(QStringLiteral("Names"), QStringLiteral("[name]"));
    // The "<" is there to show that the HTML export escapes the text of its cells.
    makeRows({"a<b", "c"});
    ASSERT_TRUE(open());
    choose(QStringLiteral("Names"));
    dialog->bGen->click();
    const QString html = (app + QStringLiteral("out.html"));
    const QString xlsx = (app + QStringLiteral("out.xlsx"));
    // One click on an export button: the path the file dialog returns, the extension it should
    // propose, and whether a file should exist afterwards.
    struct Case {
        QPushButton *button;
        QString answer;
        QString ext;
        bool written;
    };
    const std::vector<Case> cases{
        {dialog->bHtml, QString(), QStringLiteral("html"), false}, // cancelled: nothing written
        {dialog->bHtml, html, QStringLiteral("html"), true},
        {dialog->bXLS, QString(), QStringLiteral("xlsx"), false},
        {dialog->bXLS, xlsx, QStringLiteral("xlsx"), true},
        {dialog->bXLS, (app + QStringLiteral("no/such/dir/out.xlsx")), QStringLiteral("xlsx"), false},
    };
    // A file that cannot be written is an error, as the CSV export's is, not a notice.
    QStringList errors;
    kelError->OnError = [&errors](const QString &aText, TSetKelRaiseType aRaise) {
        if (aRaise.Contains(ttError))
            errors << aText;
    };
    for (const Case &c : cases) {
        // Everything recorded is emptied for each case, so the counts below belong to a single
        // click.
        requests.clear();
        opened.clear();
        messages.clear();
        errors.clear();
        answer = c.answer;
        c.button->click();
        ASSERT_EQ(requests.size(), 1u) << c.answer.toStdString();
        EXPECT_EQ(requests[0].defaultExt, c.ext);
        EXPECT_TRUE(requests[0].filter.endsWith(QStringLiteral("*.") + c.ext));
        EXPECT_TRUE(requests[0].promptOverwrite);
        EXPECT_EQ(opened, c.written ? QStringList{c.answer} : QStringList{}) << c.answer.toStdString();
        EXPECT_EQ(QFile::exists(c.answer), c.written);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        // One error is expected only when a path was given but not written, as with the missing
        // directory. A cancelled dialog also writes nothing, yet must stay silent.
        EXPECT_EQ(errors.size(), !c.answer.isEmpty() && !c.written ? 1 : 0)
            << errors.join(u'|').toStdString();
        if (!c.written && !c.answer.isEmpty() && !errors.isEmpty())
            EXPECT_TRUE(errors[0].contains(c.answer)) << errors[0].toStdString();
    }
    // The handler refers to the local error list, so it is removed before that list goes out of
    // scope.
    kelError->OnError = nullptr;
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("a&lt;b")));
    EXPECT_TRUE(text.contains(QStringLiteral("Names")));
}

TEST_F(PrintDlgTest, PreviewAndPrintGoThroughTheEngineDialogs)
{
    startProf();
    scripted(QStringLiteral("Names"), QStringLiteral("[name]"));
    makeRows({"first row", "second row"});
    ASSERT_TRUE(open());
    choose(QStringLiteral("Names"));
    dialog->bGen->click();
    const QString pdf = (app + QStringLiteral("print.pdf"));
    QStringList shown;
    // The hook plays the user's part: the preview is only noted, while the print dialog is
    // accepted and its printer pointed at a PDF file.
    BqShowModalHook = [&](QWidget *aDialog) {
        if (qobject_cast<QPrintPreviewDialog *>(aDialog))
            shown << QStringLiteral("preview");
        if (auto *print = qobject_cast<QPrintDialog *>(aDialog)) {
            shown << QStringLiteral("print");
            print->accept();
            // The dialog's accept takes its own settings: the file is chosen after it.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
        }
    };
    dialog->bPreview->click();
    dialog->bPrint->click();
    EXPECT_EQ(shown, (QStringList{"preview", "print"}));
    QProcess text;
    // The "-" sends the extracted text to standard output. The pdftotext program must be
    // installed, or the wait returns false and the test fails here.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Names")));
    EXPECT_TRUE(out.contains(QStringLiteral("first row")));
    EXPECT_TRUE(out.contains(QStringLiteral("second row")));
}

} // namespace
