// The action lists of kelProf.
#include "kelareport.h"

#include <QClipboard>
#include <QGuiApplication>

#include "codes.h"
#include "keldprint.h"
#include "keldreport.h"
#include "kelfview.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "rtl.h"

namespace
{

// Carries out the commands on reports, printing, export and scripts. A factory's CreateActions
// puts its action list into a stock, and the handlers then read the chosen objects, the active
// item or the Data of that stock at the moment of the call. The work itself lies elsewhere: in the
// print viewer, the "Print" behaviour of a list, or a script macro. Failures in opening the viewer
// or saving a CSV file are caught and reported through KelError.
constexpr TShortCut ctrlAlt = scCtrl | scAlt;

// Copies the pointers of the chosen objects in stock order; the objects stay with their owner. A
// null stock gives an empty vector.
std::vector<TKelItemObject *> chosen(TKelActionStock *aStock)
{
    std::vector<TKelItemObject *> objects;
    for (int i = 0; aStock && i < aStock->ObjectCount(); ++i)
        objects.push_back(aStock->GetObject(i));
    return objects;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelAReportList

void TKelAReportList::actOpen(QObject *)
{
    // The report is passed to its own ChangeObject, and without an active item nothing happens.
    if (TKelItemObject *report = Stock ? Stock->ActiveItem : nullptr)
        report->ChangeObject(report);
}

void TKelAReportList::actDelete(QObject *Sender)
{
    // Nothing chosen means no question and no deletion.
    if (!Stock || Stock->ObjectCount() == 0)
        return;
    QString question;
    // One report is asked about by name, several by their number: with three chosen the text holds
    // "3".
    if (Stock->ObjectCount() == 1) {
        // The active item or its name field may be absent; the question then ends without a name.
        TMavField *name = Stock->ActiveItem ? Stock->ActiveItem->GetFBN(QStringLiteral("name")) : nullptr;
        question = QStringLiteral("Do you really want to delete the selected report ") +
                   (name ? name->GetString() : QString()) + u'?';
    } else {
        question = Format(QStringLiteral("Do you really want to delete the %d selected report?"),
                          {Stock->ObjectCount()});
    }
    // The inherited command does the deleting, so an answer other than Yes leaves the reports
    // untouched.
    if (KelConfirm(question) == mrYes)
        TKelEditActionList::actDelete(Sender);
}

// ---------------------------------------------------------------------------------------------
// TKelAPrint

TKelAPrint::TKelAPrint(TKelActionStock *aStock) : TKelActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.PrintDlg"), QStringLiteral("Print")), scCtrl | 'P',
                       handler(&TKelAPrint::actPrintDlg), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.SaveCSV"), QStringLiteral("Save as CSV")),
                       ctrlAlt | 'S', handler(&TKelAPrint::actSaveCSVDlg), {stItem});
    // The action is kept in a variable because its second shortcut is set after it has been added.
    TTbAction *toClipboard = Actions->AddAction(
        KelTextOr(QStringLiteral("Action.RowsToClipboard"), QStringLiteral("Rows to clipboard")),
        ctrlAlt | 'C', handler(&TKelAPrint::actCopyToClipboard), {stItem});
    // Ctrl+C on a data grid copies the rows as this command does.
    toClipboard->SecondShortCut = scCtrl | 'C';
}

void TKelAPrint::actPrintDlg(QObject *)
{
    // The viewer is built for the active item but filled with all chosen objects, so both must be
    // there.
    if (!Stock || Stock->ObjectCount() == 0 || !Stock->ActiveItem) {
        KelError().ErrRaise(kelPrintType, QStringLiteral("actPrintdlg"),
                            QStringLiteral("cannot_selected_object"), QStringLiteral("kelProf.so"),
                            kelRaiseError);
        return;
    }
    ErrTry();
    // Declared outside the try block because it is used after it.
    TKelFViewer *viewer = nullptr;
    try {
        viewer = LibraryList->CreateViewer(nullptr, kelPrintType, Stock->ActiveItem);
    } catch (const std::exception &e) {
        KelError().ErrRaise(kelPrintType, QStringLiteral("actPrintdlg"),
                            QStringLiteral("cannot_create_viewer"), QString::fromUtf8(e.what()),
                            kelRaiseError);
        return;
    }
    // A null viewer without an exception ends the command quietly.
    if (!viewer)
        return;
    // The viewer was created with a null first argument; this pointer frees it when the function
    // ends, after the modal loop.
    std::unique_ptr<QWidget> owner(viewer);
    viewer->SetData(Stock->Objects.get());
    TModalResult result = mrNone;
    KelShowModal(owner.get(), result);
}

void TKelAPrint::actSaveCSVDlg(QObject *)
{
    TKelItemObject *active = Stock ? Stock->ActiveItem : nullptr;
    // The export covers the list the active object belongs to, not the chosen rows alone.
    TKelListObject *list = active ? active->ParentList() : nullptr;
    if (!list)
        return;
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::SaveFile;
    request.filter = QStringLiteral("CSV Files (*.csv)|*.csv");
    request.defaultExt = QStringLiteral("csv");
    request.promptOverwrite = true;
    const QString file = RunFileDialog(request);
    if (file.isEmpty())
        return;
    // The behaviour is looked up on the list, after the dialog; a list without a "Print" behaviour
    // of this class writes no file.
    auto *print = dynamic_cast<TKelDPrint *>(list->GetCBN(QStringLiteral("Print")));
    if (!print)
        return;
    ErrTry();
    try {
        print->SaveCSV(file);
    } catch (const std::exception &e) {
        KelError().ErrRaise(kelPrintType, QStringLiteral("Print"), QStringLiteral("cannot_save_file"),
                            QString::fromUtf8(e.what()), kelRaiseError);
    }
}

void TKelAPrint::actCopyToClipboard(QObject *)
{
    // The second argument is the caption, taken from the translated texts or from the English
    // default.
    const QString text =
        KelClipboardText(chosen(Stock), KelTextOr(QStringLiteral("keldprint.copy_to_clipboard"),
                                                  QStringLiteral("Copy to clipboard...")));
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// ---------------------------------------------------------------------------------------------
// TKelAExecuteScript

TKelAExecuteScript::TKelAExecuteScript(TKelActionStock *aStock) : TKelActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.ExecuteScript"), QStringLiteral("Execute script")),
                       scCtrl | 'E', handler(&TKelAExecuteScript::actExecuteDlg), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.ExecuteWizard"), QStringLiteral("Execute wizard")),
                       scCtrl | 'W', handler(&TKelAExecuteScript::actExecuteWizardDlg), {stItem});
}

// Shared by both script commands, which differ in the folder the file dialog starts in.
void TKelAExecuteScript::execute(const QString &aFolder)
{
    // Progress left by an earlier run is cleared even if the dialog is then cancelled.
    if (Properties && Properties->Progress)
        Properties->Progress->ClearAll();
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::OpenFile;
    // AppDir and the folder are joined without a separator, so AppDir has to end with one.
    request.initialDir = (Properties ? Properties->AppDir : QString()) + aFolder;
    request.filter = QStringLiteral("*.ifps3|*.ifps3");
    request.defaultExt = QStringLiteral("ifps3");
    const QString file = RunFileDialog(request);
    if (file.isEmpty())
        return;
    auto macro = std::make_unique<TKelScriptMaker>(nullptr);
    macro->New();
    macro->SetFileName(file);
    TKelProcesor *procesor = macro->GetProcesor();
    // The script works on the active item if there is one, else on the stock's Data, else on
    // nothing. The cast gives both branches the same pointer type.
    procesor->Data =
        Stock ? (Stock->ActiveItem ? static_cast<TKelObject *>(Stock->ActiveItem) : Stock->Data) : nullptr;
    procesor->Stock = Stock;
    // The script may clear the stock that owns this list, or free it (a command it runs, a modal
    // loop): nothing of the list is touched after the run then.
    const TWatchedPtr<TKelActionList> alive(this);
    macro->Execute();
    // A run that has not ended (paused in the debugger) keeps its macro; any ended run frees it.
    if (procesor->CE->GetRunning())
        (void)macro.release();
    // The watched pointer is null once the list is gone, and then no refresh is sent.
    if (alive)
        SendRefresh(nullptr);
}

void TKelAExecuteScript::actExecuteDlg(QObject *)
{
    execute(QStringLiteral("Scripts"));
}

void TKelAExecuteScript::actExecuteWizardDlg(QObject *)
{
    execute(QStringLiteral("Wizards"));
}

// ---------------------------------------------------------------------------------------------
// Factories

void TKelTAReportList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAReportList>(aStock));
}

void TKelTAPrint::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAPrint>(aStock));
}

void TKelTAExecuteScript::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAExecuteScript>(aStock));
}

void KelRegisterReportActions(TKelHandle aHandle)
{
    // The order of these calls is the order promised in the header.
    RegisterActionClass<TKelTAReportList>(aHandle, kelProfLibraryName);
    RegisterActionClass<TKelTAPrint>(aHandle, kelProfLibraryName);
    RegisterActionClass<TKelTAExecuteScript>(aHandle, kelProfLibraryName);
}
