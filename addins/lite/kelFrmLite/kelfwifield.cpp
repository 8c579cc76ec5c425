// Field page of the Lite add-in.
#include "kelfwifield.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "keldfields.h"
#include "keldtable.h"
#include "kelfwitable.h"
#include "kelfwltable.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "rtl.h"
#include "tbedit.h"

namespace
{

// Builds the page that edits one field of a table, and the factory that makes such pages. The
// constructor only lays out unbound edits; SetData then finds the field, its connection and that
// connection's data types, and ties the edits to the item. After that ChangeField keeps the two
// "state" boxes and the DDL line in step with the edits. ClickOK checks length and scale before it
// lets the base class apply the edit.
TKelDField *fieldOf(TKelItemObject *aItem)
{
    // The cast yields nullptr for a missing "Field" as well as for one of another class, so
    // callers need a single test for both.
    return aItem ? dynamic_cast<TKelDField *>(aItem->GetCBN(QStringLiteral("Field"))) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TFrmFieldItem

TFrmFieldItem::TFrmFieldItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmFieldItem"));
    setWindowTitle(QStringLiteral("Field"));
    resize(420, 360);

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    const auto edit = [this](const char *aName) {
        auto *e = new TTbEdit(pClient);
        e->setObjectName(QLatin1String(aName));
        return e;
    };
    eName = edit("eName");
    eType = new TKelComboBox(pClient);
    eType->setObjectName(QStringLiteral("eType"));
    eType->UseNull = false;
    eLength = edit("eLength");
    eScale = edit("eScale");
    eDefval = edit("eDefval");
    eReserved1 = edit("eReserved1");
    eReserved2 = edit("eReserved2");
    eNull = new TTbBitCheckBox(pClient);
    eNull->setObjectName(QStringLiteral("eNull"));
    eNull->setText(QStringLiteral("N&ull"));
    // Both boxes work on "state", bit 0 here and bit 1 below: a value of 3 has both set, 2 has the
    // primary key's alone.
    eNull->SetBit(0);
    ePrimary = new TTbBitCheckBox(pClient);
    ePrimary->setObjectName(QStringLiteral("ePrimary"));
    ePrimary->setText(QStringLiteral("&Primary key"));
    ePrimary->SetBit(1);
    auto *lDDL = new QLabel(QStringLiteral("DDL"), pClient);
    lDDL->setObjectName(QStringLiteral("lDDL"));
    eDDL = new QLabel(pClient);
    eDDL->setObjectName(QStringLiteral("eDDL"));
    eDDL->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    eDDL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *lDesc = new QLabel(QStringLiteral("Description"), pClient);
    lDesc->setObjectName(QStringLiteral("lDesc"));
    eDesc = new TTbSynMemoEdit(pClient);
    eDesc->setObjectName(QStringLiteral("eDesc"));

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    int row = 0;
    // Label and edit share one row because row moves on only in the second call; the edit spans
    // columns 1 to 3.
    const auto addRow = [&](const char *aLabel, const QString &aText, QWidget *aEdit) {
        grid->addWidget(KelEditLabel(pClient, QLatin1String(aLabel), aText, aEdit), row, 0);
        grid->addWidget(aEdit, row++, 1, 1, 3);
    };
    addRow("lName", QStringLiteral("Field &Name :"), eName);
    addRow("lType", QStringLiteral("&Data type:"), eType);
    // Length and scale sit side by side: length in column 1, the scale's label in 2 and its edit
    // in 3. The four-column grid exists for this row.
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lLength"), QStringLiteral("&Length:"), eLength),
                    row, 0);
    grid->addWidget(eLength, row, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lScale"), QStringLiteral("&Scale:"), eScale), row,
                    2);
    grid->addWidget(eScale, row++, 3);
    addRow("lDefval", QStringLiteral("D&efault value:"), eDefval);
    addRow("lReserved1", QStringLiteral("Reserved &1:"), eReserved1);
    addRow("lReserved2", QStringLiteral("Reserved &2:"), eReserved2);
    grid->addWidget(eNull, row, 1);
    grid->addWidget(ePrimary, row++, 2, 1, 2);
    grid->addWidget(lDDL, row, 0);
    grid->addWidget(eDDL, row++, 1, 1, 3);
    grid->addWidget(lDesc, row++, 0, 1, 4);
    grid->addWidget(eDesc, row, 0, 1, 4);
    // row was not advanced after the memo, so it still names the memo's row, which takes the spare
    // height.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmFieldItem::resizeEvent(QResizeEvent *aEvent)
{
    // The constructor calls this with nullptr to place pClient before a real event arrives; the
    // base class must not be handed that.
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Leaves the height of Panel1 free at the bottom. On a page 20 high with a panel of 30 the
    // height becomes 0, not -10.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmFieldItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    TKelDField *field = fieldOf(item);
    // Each lookup depends on the one before. A field without a connection leaves connect null, and
    // the page still opens, with no list of types.
    TKelItemObject *connection = field ? field->GetConnect() : nullptr;
    TKelDConnect *connect = connection ? KelConnectOf(connection) : nullptr;
    // The list first: the combo selects the field's value among its entries when bound.
    eType->SetListFieldName(QStringLiteral("name"));
    eType->SetListFieldValue(QStringLiteral("name"));
    eType->SetListSource(connect ? connect->GetDataTypes() : nullptr);
    // Without an item each edit is given nullptr, so none is left on a field of the item shown
    // before.
    const auto value = [item](const char *aName) {
        return item ? item->GetFBN(QLatin1String(aName)) : nullptr;
    };
    eName->SetField(value("name"));
    eType->SetField(value("type"));
    eLength->SetField(value("length"));
    eScale->SetField(value("scale"));
    eDefval->SetField(value("defval"));
    eReserved1->SetField(value("reserved1"));
    eReserved2->SetField(value("reserved2"));
    eNull->SetField(value("state"));
    ePrimary->SetField(value("state"));
    eDesc->SetField(value("descpt"));
    // Opening the page is no edit, so the first DDL line is asked for here and not left to
    // ChangeField.
    showDDL();
}

// Builds the line anew from the field's present values. An Exception's message is shown in its
// place, so a half-typed name does not break the edit that led here.
void TFrmFieldItem::showDDL()
{
    TKelDField *field = fieldOf(ItemData());
    try {
        eDDL->setText(field ? field->GetDDL().trimmed() : QString());
    } catch (const Exception &e) {
        eDDL->setText(e.Message()); // a name no statement can hold
    }
}

void TFrmFieldItem::ChangeField(TMavField *aField)
{
    if (aField && aField->Name() == QStringLiteral("state")) {
        eNull->SetChecked();
        ePrimary->SetChecked();
    }
    showDDL();
}

void TFrmFieldItem::ClickOK()
{
    // The edit being left writes its value first.
    bOk->setFocus();
    for (TTbEdit *edit : {eLength, eScale}) {
        TMavField *field = edit->Field();
        // An edit without a field has nothing to check and counts as valid.
        if (!field || field->IsValid())
            continue;
        // Keeps the page open; the return below then skips the base class's OK, which would apply
        // the edit.
        FreeOnClose = false;
        // An edit that refused its text has taken the focus back and said so already.
        if (QApplication::focusWidget() != edit) {
            const QString caption = edit == eLength ? QStringLiteral("Length") : QStringLiteral("Scale");
            const QString text = KelTextOr(QStringLiteral("kelfwifield.not_a_number"),
                                           QStringLiteral("%s: \"%s\" is not a whole number."));
            // The text may come from a translation whose placeholders do not fit the two
            // arguments. Format then throws, and the raw text is shown instead of no message.
            try {
                KelShowMessage(Format(text, {caption, field->GetValue()}));
            } catch (const Exception &) {
                KelShowMessage(text);
            }
            edit->setFocus();
        }
        return;
    }
    TKelFItemViewer::ClickOK();
}

// ---------------------------------------------------------------------------------------------
// TKelVFieldItem

TKelVFieldItem::TKelVFieldItem()
{
    TypeObject = KelLiteType::Field;
    Bitmap = KelTableImage(QStringLiteral("FIELD"));
}

TKelFViewer *TKelVFieldItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr holds the page while SetData runs: if that throws, the page is deleted and
    // aOwner is not left with a half-bound child.
    auto page = std::make_unique<TFrmFieldItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterFieldItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVFieldItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(340, KelRegisterFieldItemView);
