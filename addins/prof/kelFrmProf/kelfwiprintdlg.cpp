// The print dialog.
#include "kelfwiprintdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "bqpageview.h"
#include "bqreport.h"
#include "codes.h"
#include "kelccombo.h"
#include "kelcreatefrmprof.h"
#include "keldprint.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "rtlexceptions.h"
#include "tbedit.h"
#include "utbfields.h"

namespace
{

// The service's variable "reportname": the report chosen.
TMavField *reportField(TKelDPrint *aPrint)
{
    // aPrint must not be null. The result can be null when the service has no such variable, which
    // SetData() checks before it binds anything.
    return aPrint->GetVariables()->FieldByName(QStringLiteral("reportname"));
}

} // namespace

// Builds a report in the line format that LoadFromText() reads: settings first, then bands that
// enclose their cells. There are 8 setting lines, and each band has 3 opening lines, 4 cells of 5
// lines and a closing one, 24 in all, so 4 bands bring the text to 104 lines.
QString KelPrintDlgExample()
{
    QStringList l{QStringLiteral("ORIENTATION=PORTRAIT"), QStringLiteral("LEFTMARGIN=100"),
                  QStringLiteral("TOPMARGIN=100"),        QStringLiteral("RIGHTMARGIN=100"),
                  QStringLiteral("BOTTOMMARGIN=100"),     QStringLiteral("PAPERSIZE=9"),
                  QStringLiteral("FONTNAME=ARIAL"),       QStringLiteral("FONTSIZE=10")};
    for (int b = 0; b < 4; ++b) {
        l << QStringLiteral("BAND") << QStringLiteral("  NAME=Band %1").arg(b)
          << QStringLiteral("  HEIGHT=19");
        // The first number is the band and the second the cell, both from 0: the last cell of all
        // reads "Band 3 Cell 3".
        for (int c = 0; c < 4; ++c)
            l << QStringLiteral("  CELL") << QStringLiteral("    VALUE=Band %1 Cell %2").arg(b).arg(c)
              << QStringLiteral("    WIDTH=150") << QStringLiteral("    FRAMEWIDTH=1")
              << QStringLiteral("  ENDCELL");
        l << QStringLiteral("ENDBAND");
    }
    // join() puts line ends only between the lines, so the last ENDBAND gets its own here.
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

TFrmPrintDlg::TFrmPrintDlg(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmPrintDlg"));
    setWindowTitle(QStringLiteral("Prepare Print"));
    resize(720, 560);

    auto *top = new QWidget(this);
    Label1 = new QLabel(QStringLiteral("Select Report Template:"), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    eReportName = new TKelComboBox(top);
    eReportName->setObjectName(QStringLiteral("eReportName"));
    eReportName->SetListFieldName(QStringLiteral("name"));
    eReportName->SetListFieldValue(QStringLiteral("name"));
    // Runs when the chosen entry changes; SetData() also calls the same method directly for a
    // report chosen earlier.
    eReportName->OnChangeItem = [this](QObject *) { eReportNameChangeItem(); };
    const auto button = [top](const char *aName, const QString &aText) {
        auto *b = new QPushButton(aText, top);
        b->setObjectName(QLatin1String(aName));
        return b;
    };
    bGen = button("bGen", QStringLiteral("Generate"));
    bPreview = button("bPreview", QStringLiteral("Preview"));
    bPrint = button("bPrint", QStringLiteral("Print"));
    bHtml = button("bHtml", QStringLiteral("HTML"));
    bXLS = button("bXLS", QStringLiteral("Excel"));
    connect(bGen, &QPushButton::clicked, this, [this] { bGenClick(); });
    connect(bPreview, &QPushButton::clicked, this, [this] { bPreviewClick(); });
    connect(bPrint, &QPushButton::clicked, this, [this] { bPrintClick(); });
    connect(bHtml, &QPushButton::clicked, this, [this] { bHtmlClick(); });
    connect(bXLS, &QPushButton::clicked, this, [this] { bXLSClick(); });
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(Label1);
    row->addWidget(eReportName, 1);
    for (QPushButton *b : {bGen, bPreview, bPrint, bHtml, bXLS})
        row->addWidget(b);

    pcReport = new QTabWidget(this);
    pcReport->setObjectName(QStringLiteral("pcReport"));
    // Made without a parent: addTab() below puts the page into the tab widget, which then owns it.
    tsReport = new QWidget;
    tsReport->setObjectName(QStringLiteral("tsReport"));
    tsScript = new QWidget;
    tsScript->setObjectName(QStringLiteral("tsScript"));
    pcReport->addTab(tsReport, QStringLiteral("Report"));
    pcReport->addTab(tsScript, QStringLiteral("Script"));

    // One report object serves the page view, both exports, preview and print, so a single
    // "Generate" changes what all of them put out.
    UserRep = new TBqUserRep(this);
    UserRep->setObjectName(QStringLiteral("UserRep"));
    UserRep->LoadFromText(KelPrintDlgExample());
    // The example shows (and prints) its bands as designed until a report is generated.
    for (const TBqBand &band : UserRep->Bands)
        UserRep->AddBands(band.Name);
    RepView = new TBqPageView(tsReport);
    RepView->setObjectName(QStringLiteral("RepView"));
    RepView->SetReport(UserRep);
    (new QVBoxLayout(tsReport))->addWidget(RepView);
    tsReport->layout()->setContentsMargins(0, 0, 0, 0);

    eRepscr = new TTbSynMemoEdit(tsScript);
    eRepscr->setObjectName(QStringLiteral("eRepscr"));
    QFont font(QStringLiteral("Courier New")); // fontconfig gives its metric twin
    font.setStyleHint(QFont::Monospace);
    eRepscr->setFont(font);
    (new QVBoxLayout(tsScript))->addWidget(eRepscr);
    tsScript->layout()->setContentsMargins(0, 0, 0, 0);

    eHtml = new TBqHTMLExport(this);
    eHtml->Report = UserRep;
    eExcel = new TBqExcelExport(this);
    eExcel->Report = UserRep;

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(pcReport, 1);
    // The layout sits on a widget of its own, because a layout on the form would also claim the
    // strip of OK and Cancel.
    auto *host = new QWidget(this);
    host->setLayout(layout);
    // Must be set before the resizeEvent() call below, which places this widget without a null
    // check.
    m_body = host;
    resizeEvent(nullptr);
    TranslateForm();
}

// The members are still alive in this body, so applyPending() can reach the print service through
// m_object. The combo then lets go of m_reportNames, which is destroyed before the child widgets
// are.
TFrmPrintDlg::~TFrmPrintDlg()
{
    applyPending();
    eReportName->SetField(nullptr);
    eReportName->SetListSource(nullptr);
    eRepscr->SetField(nullptr);
}

// The base class handles a real event first; only then is the position of Panel1 read. Its top
// edge is the height left for the body, and without a Panel1 the body fills the form.
void TFrmPrintDlg::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Above the bottom strip of OK and Cancel.
    m_body->setGeometry(0, 0, width(), Panel1 ? Panel1->y() : height());
}

// Looked up anew at each call instead of being kept, because the object can be freed while the
// dialog is open. The watched pointer is null then, and so is the result.
TKelDPrint *TFrmPrintDlg::Printer() const
{
    TKelObject *object = m_object.get();
    return object ? dynamic_cast<TKelDPrint *>(object->GetCBN(QStringLiteral("Print"))) : nullptr;
}

void TFrmPrintDlg::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    // Set before Printer() is asked, as that starts from m_object.
    m_object.reset(aObject);
    TKelDPrint *print = Printer();
    // Without a print service or its variable the combo and the editor stay unbound, and the
    // dialog still opens.
    if (!print || !reportField(print))
        return;
    m_reportNames = print->GetReportList();
    eReportName->SetField(reportField(print));
    eReportName->SetListSource(m_reportNames.get());
    // The entry shown is the chosen one from the start. A report chosen in an earlier opening
    // (the list's print service keeps it) is the one the script page edits.
    if (eReportName->count() > 0 && eReportName->currentIndex() >= 0 &&
        reportField(print)->GetValue().isEmpty())
        eReportName->ChangeItem(eReportName);
    else if (!reportField(print)->GetValue().isEmpty())
        eReportNameChangeItem();
}

// GetTemplate() has to come first: it makes the named report current, and CurrentReport() is read
// after it. If no report is current, the editor is left without a field.
void TFrmPrintDlg::eReportNameChangeItem()
{
    TKelDPrint *print = Printer();
    if (!print)
        return;
    print->GetTemplate(reportField(print)->GetValue());
    TKelItemObject *report = print->CurrentReport();
    eRepscr->SetField(report ? report->GetFBN(QStringLiteral("repscr")) : nullptr);
}

// Guards generating and every output. A name of blanks alone counts as no choice.
bool TFrmPrintDlg::reportChosen()
{
    TKelDPrint *print = Printer();
    if (print && reportField(print) && !reportField(print)->GetValue().trimmed().isEmpty())
        return true;
    // Without a report there are no rows to show: an empty page or sheet would say nothing.
    KelShowMessage(KelTextOr(QStringLiteral("kelfwiprintdlg.no_report"),
                             QStringLiteral("Choose a report first, or make one in the Reports project.")));
    return false;
}

// Fills UserRep by the chosen report's script. The typed script must reach its field before the
// fill reads it, and nothing of the dialog may be used after the fill until it is known to be
// still there.
void TFrmPrintDlg::bGenClick()
{
    if (!reportChosen())
        return;
    TKelDPrint *print = Printer();
    // The script being typed is written to its field first, as leaving the editor does.
    eRepscr->ExitEdit(eRepscr);
    // Points the service at this dialog's report, so the rows land where the page view and the
    // exports look.
    print->Report = UserRep;
    // A row's script may wait on a server: a script or timer may close this dialog, or free the
    // list (and its print service), meanwhile.
    const QPointer<TFrmPrintDlg> alive(this);
    print->PrintScriptByName(reportField(print)->GetValue());
    // alive is tested first, since Printer() reads a member of the dialog. The pointer in print is
    // used again only when both tests pass.
    if (!alive || !Printer())
        return;
    // The fill began a new edit of the chosen report: the editor follows its field.
    TKelItemObject *report = print->CurrentReport();
    eRepscr->SetField(report ? report->GetFBN(QStringLiteral("repscr")) : nullptr);
    RepView->Refresh();
    // Brings the pages to the front, so the result is seen even when the button was pressed from
    // "Script".
    pcReport->setCurrentWidget(tsReport);
}

// Runs an output of the report; a file it could not write is an error, shown and logged as the
// CSV export's is. False then.
static bool told(const std::function<void()> &aOutput)
{
    // Catches std::exception and its descendants, and reads their text as UTF-8. The false result
    // is what keeps exportTo() from opening a file that was not written.
    try {
        aOutput();
        return true;
    } catch (const std::exception &e) {
        KelError().ErrRaise(kelPrintType, QStringLiteral("Print"), QStringLiteral("cannot_save_file"),
                            QString::fromUtf8(e.what()), kelRaiseError);
        return false;
    }
}

// Generates nothing: it shows what UserRep holds at the moment, which is the example until the
// first "Generate".
void TFrmPrintDlg::bPreviewClick()
{
    if (reportChosen())
        told([this] { UserRep->Preview(); });
}

// Prints the present content of UserRep, likewise without generating it first.
void TFrmPrintDlg::bPrintClick()
{
    if (reportChosen())
        told([this] { UserRep->Print(); });
}

// The shared path of both exports, which differ only in the exporter, the filter and the extension
// passed in.
void TFrmPrintDlg::exportTo(TBqCustomExport *aExport, const QString &aFilterKey, const QString &aFilter,
                            const QString &aExt)
{
    if (!reportChosen())
        return;
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::SaveFile;
    // A text found for the key replaces the whole filter, pattern included, while aExt stays as
    // passed. Both have to name the same extension.
    request.filter = KelTextOr(aFilterKey, aFilter);
    request.defaultExt = aExt;
    request.promptOverwrite = true;
    const QString file = RunFileDialog(request);
    // An empty name means the user cancelled, which ends the export without a message.
    if (file.isEmpty())
        return;
    aExport->SetFileName(file);
    if (!told([aExport] { aExport->Execute(); }))
        return; // nothing to open
    // The hook may be unset; the file is then written but not opened. fromLocalFile() turns the
    // path into a proper file URL, with blanks and other special characters handled.
    if (OpenUrlHook)
        OpenUrlHook(QUrl::fromLocalFile(file));
}

void TFrmPrintDlg::bHtmlClick()
{
    exportTo(eHtml, QStringLiteral("kelfwiprintdlg.html_file___html___html"),
             QStringLiteral("HTML file (*.html)|*.html"), QStringLiteral("html"));
}

void TFrmPrintDlg::bXLSClick()
{
    exportTo(eExcel, QStringLiteral("kelfwiprintdlg.excel_files___xls___xls"),
             QStringLiteral("Excel files (*.xlsx)|*.xlsx"), QStringLiteral("xlsx"));
}

// Called by end() and again by the destructor, which covers a dialog that goes without OK or
// Cancel. A second run finds no current report and no bound field, so it changes nothing more.
void TFrmPrintDlg::applyPending()
{
    // As the next choice of a report would: the open edit is applied, no report stays current.
    if (TKelDPrint *print = Printer())
        print->GetTemplate(QString());
    if (eRepscr)
        eRepscr->SetField(nullptr);
}

// The result is not used, because OK and Cancel do the same. The order counts: ExitEdit() writes
// the typed script to its field, applyPending() then applies that edit and unbinds the editor, and
// only after that does the dialog close. Unbinding first would leave the typed text without a
// field to go to.
void TFrmPrintDlg::end(TModalResult)
{
    eRepscr->ExitEdit(eRepscr);
    applyPending();
    MyCloseForm();
    close();
}

void TFrmPrintDlg::ClickOK()
{
    end(mrOk);
}

// Closes the dialog but does not take back a changed script.
void TFrmPrintDlg::ClickCancel()
{
    end(mrCancel);
}

// ---------------------------------------------------------------------------------------------
// TKelVPrintDlg

TKelVPrintDlg::TKelVPrintDlg()
{
    SetName(QStringLiteral("PrintDlg"));
    TypeObject = kelPrintType;
}

// The form is held by the unique_ptr while SetData() runs, so an exception there does not leak it;
// release() then leaves it to its owner.
TKelFViewer *TKelVPrintDlg::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto form = std::make_unique<TFrmPrintDlg>(aOwner);
    form->SetData(aObject);
    return form.release();
}

void KelRegisterPrintDlg(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVPrintDlg>(aHandle, aName);
}

// Hands the function above over for registration; no other line here calls it.
KEL_FRMPROF_UNIT(200, KelRegisterPrintDlg);
