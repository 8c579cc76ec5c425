// Login prompt: a modal dialog over a record of login and password.
#include "kelfloginprompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tbedit.h"
#include "utbfields.h"

TFrmLoginPrompt *FrmLoginPrompt = nullptr;

TFrmLoginPrompt::TFrmLoginPrompt(QWidget *aOwner)
    : TFrmLanguage(aOwner, Qt::Dialog), Fields(std::make_unique<TMavFields>())
{
    setObjectName(QStringLiteral("FrmLoginPrompt"));
    setWindowTitle(QStringLiteral("Login"));
    FrmLoginPrompt = this;

    lCaption = new QLabel(QStringLiteral("Enter your Login and Password"), this);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    Label1 = new QLabel(QStringLiteral("Login:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    eLogin = new TTbEdit(this);
    eLogin->setObjectName(QStringLiteral("eLogin"));
    ePasswd = new TTbEdit(this);
    ePasswd->setObjectName(QStringLiteral("ePasswd"));
    ePasswd->setEchoMode(QLineEdit::Password);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bOk->setAutoDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    Label1->setBuddy(eLogin);
    Label2->setBuddy(ePasswd);

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(eLogin, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ePasswd, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lCaption);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    eLogin->SetField(Fields->AddField(QStringLiteral("login"), kft_string));
    ePasswd->SetField(Fields->AddField(QStringLiteral("passwd"), kft_string));
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    // Enter in an edit presses the default button, as in a dialog.
    for (TTbEdit *edit : {eLogin, ePasswd})
        connect(edit, &QLineEdit::returnPressed, this, [this] { bOkClick(); });
    setTabOrder(eLogin, ePasswd);
    setTabOrder(ePasswd, bOk);
    setTabOrder(bOk, bCancel);
    ePasswd->setFocus();
    TranslateForm();
}

TFrmLoginPrompt::~TFrmLoginPrompt()
{
    if (FrmLoginPrompt == this)
        FrmLoginPrompt = nullptr;
    // The edits go with the form's children; they must not reach the record afterwards.
    eLogin->SetField(nullptr);
    ePasswd->SetField(nullptr);
}

TModalResult TFrmLoginPrompt::ShowModal()
{
    // The field texts the caller set are the ones shown.
    return KelShowModal(this, ModalResult);
}

void TFrmLoginPrompt::bOkClick()
{
    bOk->setFocus();
    // The focus move is the edits' exit only in an active window: hand the texts over anyway.
    eLogin->ExitEdit(bOk);
    ePasswd->ExitEdit(bOk);
    ModalResult = mrOk;
    close();
}

void TFrmLoginPrompt::keyPressEvent(QKeyEvent *aEvent)
{
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier) {
        aEvent->accept();
        bCancelClick();
        return;
    }
    TFrmLanguage::keyPressEvent(aEvent);
}

void TFrmLoginPrompt::bCancelClick()
{
    ModalResult = mrCancel;
    close();
}
