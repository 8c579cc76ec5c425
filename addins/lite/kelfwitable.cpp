// Table page of the Lite add-in.
#include "kelfwitable.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kelcreatefrmlite.h"
#include "kelfwltable.h"
#include "tbedit.h"

// Makes one caption of the grid. The buddy gives the "&" in aText its effect: Alt+N for "Table
// &Name :" moves the focus to eName. The label belongs to aParent, so callers need not delete it.
QLabel *KelEditLabel(QWidget *aParent, const QString &aName, const QString &aText, QWidget *aBuddy)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(aName);
    label->setBuddy(aBuddy);
    return label;
}

// ---------------------------------------------------------------------------------------------
// TFrmTableItem

TFrmTableItem::TFrmTableItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTableItem"));
    setWindowTitle(QStringLiteral("Table"));

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eOwner = new TTbEdit(pClient);
    eOwner->setObjectName(QStringLiteral("eOwner"));
    ePrefix = new TTBCheckBox(pClient);
    ePrefix->setObjectName(QStringLiteral("ePrefix"));
    eBackup = new TTBCheckBox(pClient);
    eBackup->setObjectName(QStringLiteral("eBackup"));
    eDesc = new TTbSynMemoEdit(pClient);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    auto *lDesc = new QLabel(QStringLiteral("Description"), pClient);
    lDesc->setObjectName(QStringLiteral("lDesc"));
    lDesc->setFrameStyle(QFrame::Panel | QFrame::Raised);

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lName"), QStringLiteral("Table &Name :"), eName), 0, 0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lOwner"), QStringLiteral("&Owner :"), eOwner), 1, 0);
    grid->addWidget(eOwner, 1, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lPrefix"), QStringLiteral("Use &Prefix :"), ePrefix), 2, 0);
    grid->addWidget(ePrefix, 2, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lBackup"), QStringLiteral("For &Backup:"), eBackup), 3, 0);
    grid->addWidget(eBackup, 3, 1);
    grid->addWidget(lDesc, 4, 0, 1, 2);
    grid->addWidget(eDesc, 5, 0, 1, 2);
    // The memo's row and the editors' column take the spare space, so on a larger page only the
    // description grows in height while the captions keep their width.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    // Places pClient now, without waiting for Qt's first resize event. The null argument marks the
    // call as the page's own.
    resizeEvent(nullptr);
    TranslateForm();
}

// Also called by the constructor with null, which must not reach the base class as an event; the
// layout below needs only the page's current size.
void TFrmTableItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // The client area ends where Panel1's height begins. The lower bound matters on a very small
    // page: with a height of 20 and a panel of 30, it gets 0 instead of -10.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmTableItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    // Without an item, each editor is handed a null field, so none stays bound to the object shown
    // before.
    const auto field = [item](const char *aName) { return item ? item->GetFBN(QLatin1String(aName)) : nullptr; };
    eName->SetField(field("name"));
    eOwner->SetField(field("owner"));
    ePrefix->SetField(field("prefix"));
    eBackup->SetField(field("tblbck"));
    eDesc->SetField(field("descpt"));
}

// ---------------------------------------------------------------------------------------------
// TKelVTableItem

TKelVTableItem::TKelVTableItem()
{
    // The number of KelLiteType::Table; the two must stay equal.
    TypeObject = 107;
    Bitmap = KelTableImage(QStringLiteral("TABLE"));
}

// The unique_ptr owns the page until SetData has returned: if that throws, the page is deleted,
// which also takes it off aOwner's children.
TKelFViewer *TKelVTableItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmTableItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTableItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(310, KelRegisterTableItemView);
