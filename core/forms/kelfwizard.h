// Wizard form of Kelbase: shows one page of a wizard at a time — its caption, its description and
// a working area into which the page's controls are placed by position — with the buttons Prev,
// Next, Finish, Save and Load.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "kelflangform.h"
#include "keluwizard.h"

class QAction;
class QFrame;
class QLabel;
class QPushButton;

// Builds the controls of a page inside aPlace (the working area pMain).
using TKelWizFormCreate = std::function<void(TKelPageWizard *aPage, QWidget *aPlace)>;
// A control class: makes a control owned by aOwner.
using TKelControlClass = std::function<QWidget *(QWidget *aOwner)>;

class TKelWizard : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TKelWizard(QWidget *aOwner = nullptr);
    // Frees the page controls, then the wizard (so no control outlives the data it shows).
    ~TKelWizard() override;

    QFrame *pTop = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *lCaption = nullptr;
    QLabel *lDesc = nullptr;
    QLabel *pImage = nullptr;
    QFrame *pMain = nullptr;
    QFrame *pBottom = nullptr;
    QPushButton *bHelp = nullptr;
    QPushButton *BitBtn1 = nullptr; // Save
    QPushButton *BitBtn2 = nullptr; // Load
    QPushButton *bPrev = nullptr;
    QPushButton *bNext = nullptr;
    QPushButton *bFinish = nullptr;
    QAction *actHelp = nullptr;
    QAction *actSave = nullptr;
    QAction *actLoad = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actFinish = nullptr;

    TKelWizFormCreate OnCreateForm;
    TChangePageWizard OnChangePage;
    TWizardPage OnFinished;
    int NextTop = 5;       // top of the next control placed in pMain
    bool ClearOnGo = true; // Go empties pMain first
    bool Loading = false;  // while Load shows the page of a wizard just read from a file

    TKelSimpleWizard *WizardList() const { return m_wizard.get(); }
    // Takes the wizard (the one attached before is freed) and routes its page change and finish
    // to this form.
    virtual void SetWizardList(TKelSimpleWizard *aWizard);
    // Shows a page: empties pMain (while ClearOnGo), caption and description, OnCreateForm, and
    // the buttons by the page's next and previous page.
    virtual void Go(TKelPageWizard *aPage);
    virtual void hndlOnChangePage(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage);
    virtual void hndlOnFinished(TKelPageWizard *aPage);

    // Takes every control out of pMain (they are kept, hidden, for the page builders) and starts
    // placing at the top again.
    void RemoveAllControls();
    // Places the control in pMain at left 84 and top NextTop, and moves NextTop below it.
    void AddControl(QWidget *aControl);
    // A right-aligned label 80 wide at the left of the current line; NextTop stays.
    QLabel *AddLabel(const QString &aText);
    QWidget *AddControlClass(const TKelControlClass &aClass);
    QWidget *AddLabeledControlClass(const QString &aCaption, const TKelControlClass &aClass);
    template <class T> T *AddControlClass()
    {
        return static_cast<T *>(AddControlClass([](QWidget *o) -> QWidget * { return new T(o); }));
    }
    template <class T> T *AddLabeledControlClass(const QString &aCaption)
    {
        AddLabel(aCaption);
        return AddControlClass<T>();
    }
    // The controls taken out of pMain.
    QWidget *Parking() const { return m_parking; }

    void actNextExecute();
    void actPrevExecute();
    void actFinishExecute();
    void actSaveExecute();
    void actLoadExecute();

protected:
    void showEvent(QShowEvent *aEvent) override;
    // The window grown to what the shown page asks (its size hint).
    void fitPage();

private:
    std::unique_ptr<TKelSimpleWizard> m_wizard;
    QWidget *m_parking = nullptr;
};
