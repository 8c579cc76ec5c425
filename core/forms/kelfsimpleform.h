// Simple form of Kelbase: an empty translated window with one page control, a host for viewer
// pages shown outside a project window.
#pragma once

#include "kelflangform.h"

class QTabWidget;
class TKelObject;

class TFrmSimpleForm : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmSimpleForm(QWidget *aOwner = nullptr);
    // FrmSimpleForm forgets the form.
    ~TFrmSimpleForm() override;

    QTabWidget *PC = nullptr; // fills the form

    // The change-form callback of a viewer placed in the form: navigating away closes the host.
    void hndlChangeForm(TKelObject *aObject);
};

// The simple form while it exists; nil otherwise.
extern TFrmSimpleForm *FrmSimpleForm;
