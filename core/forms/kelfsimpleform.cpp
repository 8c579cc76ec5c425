// Simple form: a translated host window with a page control.
#include "kelfsimpleform.h"

#include <QTabWidget>
#include <QVBoxLayout>

// Hosts viewer pages in a window of its own, and closes that window as soon as a page asks to show
// another object.
TFrmSimpleForm *FrmSimpleForm = nullptr;

TFrmSimpleForm::TFrmSimpleForm(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Window)
{
    setObjectName(QStringLiteral("FrmSimpleForm"));
    setWindowTitle(QStringLiteral("Form"));
    FrmSimpleForm = this;
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PC);
    TranslateForm();
}

TFrmSimpleForm::~TFrmSimpleForm()
{
    // Only the form the pointer still names clears it; a later form may have replaced it.
    if (FrmSimpleForm == this)
        FrmSimpleForm = nullptr;
}

void TFrmSimpleForm::hndlChangeForm(TKelObject *)
{
    close();
}
