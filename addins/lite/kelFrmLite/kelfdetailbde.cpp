// The "BDE Alias" dialog.
#include "kelfdetailbde.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tbmodal.h"
#include "udbbde.h"

// Lets the user pick a listed alias or type another one. The constructor builds the controls and
// calls FormCreate to load the names; the caller may then preset eAlias, runs ShowModal, and on
// mrOk reads the alias from eAlias, since the dialog itself stores nothing in the connection.
TFrmDetailBDE *FrmDetailBDE = nullptr;

TFrmDetailBDE::TFrmDetailBDE(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmDetailBDE"));
    setWindowTitle(QStringLiteral("BDE Alias"));
    FrmDetailBDE = this;

    Label1 = new QLabel(QStringLiteral("Alias Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    eAlias = new QComboBox(this);
    eAlias->setObjectName(QStringLiteral("eAlias"));
    eAlias->setEditable(true);
    // Pressing Enter on a typed alias leaves it in the edit line without adding it to the list.
    eAlias->setInsertPolicy(QComboBox::NoInsert);
    eAlias->setMinimumWidth(240);
    Label1->setBuddy(eAlias);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(eAlias);
    layout->addLayout(buttons);

    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    TbEnterClicks(this, bOk);
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    FormCreate();
    TranslateForm();
}

TFrmDetailBDE::~TFrmDetailBDE()
{
    // Leaves the pointer alone when a newer dialog has taken it over.
    if (FrmDetailBDE == this)
        FrmDetailBDE = nullptr;
}

void TFrmDetailBDE::FormCreate()
{
    // Emptied first, so that a repeated call does not list the names twice.
    eAlias->clear();
    eAlias->addItems(BdeAliasNames());
}

TModalResult TFrmDetailBDE::ShowModal()
{
    return KelShowModal(this, ModalResult);
}

void TFrmDetailBDE::bOkClick()
{
    ModalResult = mrOk;
    close();
}

void TFrmDetailBDE::bCancelClick()
{
    ModalResult = mrCancel;
    close();
}
