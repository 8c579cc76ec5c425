// The data-type page of a dialect.
#include "kelfwidatatype.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "kelfwitable.h"
#include "kellitetypes.h"
#include "keluobject.h"
#include "rtlconvert.h"
#include "tbedit.h"
#include "utbfields.h"

// Builds the page that edits one data type of a dialect, on top of TFrmDialectEntryItem, which
// keeps the list box, the choice and the edit cycle. When the choice changes, the base calls
// bindEntry to tie the five edits to the fields of the new entry. Before an entry is applied, the
// base asks entryValid, which checks the default length and scale. CreateView makes the page and
// then hands it the dialect through SetData, which starts the first edit.
TFrmDialectDataTypeItem::TFrmDialectDataTypeItem(QWidget *aOwner)
    : TFrmDialectEntryItem(aOwner, QStringLiteral("Data Types"))
{
    setObjectName(QStringLiteral("FrmDialectDataTypeItem"));
    setWindowTitle(QStringLiteral("Data Types"));
    resize(480, 400);

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    // The base constructor made the list box a child of the page itself; it has to move to pClient
    // for the grid below to lay it out.
    eNameDDL->setParent(pClient);
    const auto edit = [this](const char *aName) {
        auto *e = new TTbEdit(pClient);
        e->setObjectName(QLatin1String(aName));
        e->setEnabled(false);
        return e;
    };
    eDDL = edit("eDDL");
    eLength = edit("eLength");
    eScale = edit("eScale");
    edefnull = edit("edefnull");
    edefnotnull = edit("edefnotnull");

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(eNameDDL, 0, 0, 1, 2);
    int row = 1;
    const auto addRow = [&](const char *aLabel, const QString &aText, QWidget *aEdit) {
        grid->addWidget(KelEditLabel(pClient, QLatin1String(aLabel), aText, aEdit), row, 0);
        // The counter moves on only after the label and its edit share a row, so the five calls
        // fill rows 1 to 5 below the list box.
        grid->addWidget(aEdit, row++, 1);
    };
    addRow("lDDL", QStringLiteral("&DDL :"), eDDL);
    addRow("lLength", QStringLiteral("Default &Length :"), eLength);
    addRow("lScale", QStringLiteral("Default &Scale :"), eScale);
    addRow("ldefnull", QStringLiteral("Default required to &NULL :"), edefnull);
    addRow("ldefnotnull", QStringLiteral("Default required to N&OT NULL :"), edefnotnull);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);

    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmDialectDataTypeItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Leaves the strip of Panel1 free at the bottom: 400 high with a panel of 40 gives 360, and a
    // page lower than its panel gives 0 instead of a negative height.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmDialectDataTypeItem::bindEntry(TKelItemObject *aItem)
{
    const std::pair<TTbEdit *, const char *> bindings[] = {{eDDL, "ddl"},
                                                           {eLength, "deflength"},
                                                           {eScale, "defscale"},
                                                           {edefnull, "ddlnull"},
                                                           {edefnotnull, "ddlnotnull"}};
    for (const auto &[edit, field] : bindings) {
        edit->SetField(aItem ? aItem->GetFBN(QLatin1String(field)) : nullptr);
        // Clearing comes after the edit is unbound, so the empty text does not go into the entry
        // just left.
        if (!aItem)
            edit->clear();
        edit->setEnabled(aItem);
    }
}

bool TFrmDialectDataTypeItem::entryValid()
{
    // Stops at the first wrong value, so if both are wrong only the length is reported. The other
    // three edits are not checked here.
    for (TTbEdit *edit : {eLength, eScale}) {
        TMavField *field = edit->Field();
        if (!field || field->IsValid())
            continue;
        // An edit that refused its text has taken the focus back and said so already.
        if (QApplication::focusWidget() != edit) {
            try {
                // Called only for the exception it throws on text that is no whole number; the
                // exception's text becomes the message.
                StrToInt(field->GetValue());
            } catch (const std::exception &e) {
                KelShowMessage(QString::fromUtf8(e.what()));
            }
            edit->setFocus();
        }
        return false;
    }
    return true;
}

TKelVDialectDataTypeItem::TKelVDialectDataTypeItem()
{
    SetName(QStringLiteral("DialectDataType"));
    TypeObject = KelLiteType::Dialect;
}

TKelFViewer *TKelVDialectDataTypeItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr deletes the page if SetData throws.
    auto page = std::make_unique<TFrmDialectDataTypeItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterDialectDataTypeItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectDataTypeItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(670, KelRegisterDialectDataTypeItem);
