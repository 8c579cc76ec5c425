// The report designer page: the report's template in the engine's visual editor; what the user
// changes there becomes the report's "template" when the editor is left. Shown, it loads the
// template of the moment.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QPushButton;
class QScrollArea;
class TBqEditRep;
class TKelDReport;

class TFrmReportItemWiz : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmReportItemWiz(QWidget *aOwner = nullptr);
    ~TFrmReportItemWiz() override;
    QPushButton *Button1 = nullptr; // loads the editor again
    QScrollArea *sbRepEdit = nullptr;
    TBqEditRep *eRepEdit = nullptr;

    // Loads the editor from the report.
    void SetData(TKelObject *aObject) override;
    // The editor from the report's current "template".
    void LoadEditor();
    // "template" := what the editor saves, when it changed anything since it was loaded and the
    // template is still the one it loaded (a template changed meanwhile is not overwritten). The
    // widths, heights and values set in the editor go to the report's cells and bands as well.
    void ToTemplate();
    // The editor's changes are kept before the page lets go of the report.
    void MyCloseForm() override;
    void ClickOK() override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
    // The editor's changes are kept, then the editor shows the current template.
    void showEvent(QShowEvent *aEvent) override;

private:
    TKelDReport *report();
    QString templateText();
    // The editor's band heights, cell widths and values into the report's bands and cells, so
    // that a template made again from them keeps them; only where the editor shows the bands and
    // cells the report has, one for one.
    void keepInCells();
    QString m_loaded;        // the template the editor was loaded from
    bool m_readable = false; // the editor could read it
};

// "ReportItem": the designer page of type 132.
class TKelVReportWizItem : public TKelView
{
public:
    TKelVReportWizItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterReportWiz(TKelHandle aHandle, const QString &aName);
