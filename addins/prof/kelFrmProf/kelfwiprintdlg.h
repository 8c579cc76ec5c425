// The print dialog: the chosen objects of a window through a report of "Reports". Pick the
// report, edit its script, fill the engine's report by it ("Generate"), see the pages, preview,
// print, or export HTML or Excel.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TBqExcelExport;
class TBqHTMLExport;
class TBqPageView;
class TBqUserRep;
class TKelComboBox;
class TKelDPrint;
class TKelListObject;
class TTbSynMemoEdit;

// The example the dialog shows until the first "Generate": four bands "Band 0" to "Band 3" of
// four cells each.
QString KelPrintDlgExample();

class TFrmPrintDlg : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmPrintDlg(QWidget *aOwner = nullptr);
    ~TFrmPrintDlg() override;

    QLabel *Label1 = nullptr;
    TKelComboBox *eReportName = nullptr;
    QPushButton *bGen = nullptr;
    QPushButton *bPreview = nullptr;
    QPushButton *bPrint = nullptr;
    QPushButton *bHtml = nullptr;
    QPushButton *bXLS = nullptr;
    QTabWidget *pcReport = nullptr;
    QWidget *tsReport = nullptr;
    QWidget *tsScript = nullptr;
    TBqUserRep *UserRep = nullptr; // the form's; the pages of tsReport show it
    TBqPageView *RepView = nullptr;
    TTbSynMemoEdit *eRepscr = nullptr;
    TBqHTMLExport *eHtml = nullptr;
    TBqExcelExport *eExcel = nullptr;

    // The "Print" behaviour object of the dialog's object; nil when it has none.
    TKelDPrint *Printer() const;
    // The report names and their binding to the service's "reportname".
    void SetData(TKelObject *aObject) override;
    // The chosen report becomes current; its script shows on "Script".
    void eReportNameChangeItem();
    void bGenClick();
    void bPreviewClick();
    void bPrintClick();
    void bHtmlClick();
    void bXLSClick();
    // OK and Cancel end the dialog; the chosen report's pending edit (its script) is applied
    // either way, so that the next save keeps it.
    void ClickOK() override;
    void ClickCancel() override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    // The save dialog, then the export to the chosen file, then the file opened.
    void exportTo(class TBqCustomExport *aExport, const QString &aFilterKey, const QString &aFilter,
                  const QString &aExt);
    void applyPending();
    // Whether a report is chosen; says that one must be chosen or made first when not.
    bool reportChosen();
    void end(TModalResult aResult);
    QWidget *m_body = nullptr; // everything above OK and Cancel
    std::unique_ptr<TKelListObject> m_reportNames;
    TWatchedPtr<TKelObject> m_object;
};

// "PrintDlg": the viewer factory of type 141.
class TKelVPrintDlg : public TKelView
{
public:
    TKelVPrintDlg();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterPrintDlg(TKelHandle aHandle, const QString &aName);
