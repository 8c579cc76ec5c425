// Object dialogs: any object of the tree in a modal dialog whose tabs are every viewer page
// registered for its type, as a project window would show them, without the tree.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"
#include "keludllreg.h"

class QTabWidget;
class TKelFViewer;
class TKelObject;

class TFrmKelDlgs : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmKelDlgs(QWidget *aOwner = nullptr);
    // Detaches the viewers before they and the dialog go.
    ~TFrmKelDlgs() override;

    QTabWidget *PC = nullptr;
    TKelObject *Object = nullptr;
    int DialogResult = 0;
    TModalResult ModalResult = mrNone;

    // A tab per view factory that accepts the object, in library load order and registration
    // order; the dialog is shown only once all exist.
    void AddTabs();
    // A viewer asked to show another object: the dialog ends.
    void ChangeFormFromForm(TKelObject *aObject);
    // An item viewer ended with OK (1) or Cancel (2).
    void hndlCloseClick(int aCode);

private:
    QList<TKelFViewer *> m_viewers;
};

// Shows aObject in the dialog and answers 0, or the code of the last OK (1) or Cancel (2) of one
// of its item viewers. The dialog and its viewers are freed before it returns. Throws Exception
// for no object.
int ShowDlgs(TKelObject *aObject);

void KelRegisterKelDlgs(TKelHandle aHandle, const QString &aName);
