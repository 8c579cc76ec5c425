// The table picker of the diagram page.
#include "kelfwiselecttable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "kelccombo.h"
#include "utbfields.h"

// Lets the user pick one table name in a modal dialog. The combo box lists what SetTableList was
// given and is bound to the form's own Table field, where the caller finds the picked name. OK and
// Cancel record their answer in ModalResult and hide the form.
TFrmSelectTable *FrmSelectTable = nullptr;

TFrmSelectTable::TFrmSelectTable(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmSelectTable"));
    setWindowTitle(QStringLiteral("Select Table Name"));
    FrmSelectTable = this;
    Table = std::make_unique<TMavField>(QStringLiteral("table"), kft_string);
    eTableName = new TKelComboBox(this);
    eTableName->setObjectName(QStringLiteral("eTableName"));
    eTableName->UseNull = false;
    eTableName->SetListFieldName(QStringLiteral("name"));
    eTableName->SetListFieldValue(QStringLiteral("name"));
    eTableName->SetField(Table.get());
    auto *label = new QLabel(QStringLiteral("Table Name:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setBuddy(eTableName);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bOk, &QPushButton::clicked, this, [this] {
        // Set before OnOk runs, so the callback already sees the answer while the picker is still
        // open.
        ModalResult = mrOk;
        if (OnOk)
            OnOk();
        hide();
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        ModalResult = mrCancel;
        hide();
    });
    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(eTableName, 0, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    grid->addLayout(buttons, 1, 0, 1, 2);
    TranslateForm();
}

TFrmSelectTable::~TFrmSelectTable()
{
    // The combo lets go of the field before the field goes.
    eTableName->SetField(nullptr);
    // A picker created later takes over the pointer, so only the form it names may clear it. With
    // A created first and then B, destroying A leaves the pointer at B.
    if (FrmSelectTable == this)
        FrmSelectTable = nullptr;
}

void TFrmSelectTable::SetTableList(TKelListObject *aTables)
{
    eTableName->SetListSource(aTables);
}

TModalResult TFrmSelectTable::ShowModal()
{
    return KelShowModal(this, ModalResult);
}
