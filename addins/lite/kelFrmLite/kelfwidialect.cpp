// The page of one dialect.
#include "kelfwidialect.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kelcreatefrmlite.h"
#include "kelfwitable.h"
#include "kelfwlconnect.h"
#include "kellitetypes.h"
#include "keluobject.h"
#include "tbedit.h"

// Makes the page for a dialect's name and description, and two widget helpers, a heading bar and a
// fixed-pitch memo, that the DDL page uses too. CreateView builds the page and passes the dialect
// to SetData, which binds both controls straight to the dialect's own fields. There is no list and
// no entry edit here, so OK, Cancel and closing are left to TKelFItemViewer.
QLabel *KelHighlightBar(QWidget *aParent, const QString &aName, const QString &aText)
{
    auto *bar = new QLabel(aText, aParent);
    bar->setObjectName(aName);
    // Without this the label would not paint its background role, leaving highlighted text on the
    // ordinary background.
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Highlight);
    bar->setForegroundRole(QPalette::HighlightedText);
    bar->setContentsMargins(4, 2, 4, 2);
    return bar;
}

TTbSynMemoEdit *KelDialectMemo(QWidget *aParent, const QString &aName)
{
    auto *memo = new TTbSynMemoEdit(aParent);
    memo->setObjectName(aName);
    QFont font(QStringLiteral("Courier New"), 10);
    // Makes the font matching look for another fixed-pitch font where Courier New is not
    // installed.
    font.setStyleHint(QFont::Monospace);
    memo->setFont(font);
    return memo;
}

TFrmDialectItem::TFrmDialectItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDialectItem"));
    setWindowTitle(QStringLiteral("Dialect"));
    resize(420, 320);

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eDesc = KelDialectMemo(pClient, QStringLiteral("eDesc"));

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lName"), QStringLiteral("&Dialect Name:"), eName),
                    0, 0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(KelHighlightBar(pClient, QStringLiteral("lDesc"), QStringLiteral("Description")), 1, 0, 1,
                    2);
    grid->addWidget(eDesc, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    // Places pClient at once, without waiting for a real resize event; the null argument makes
    // resizeEvent skip the inherited handler.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmDialectItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmDialectItem::SetData(TKelObject *aObject)
{
    // The inherited call comes first, because ItemData is read right after it to find the new
    // dialect.
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    // Without a dialect both controls are unbound, so neither keeps a field of the previous one.
    eName->SetField(item ? item->GetFBN(QStringLiteral("name")) : nullptr);
    eDesc->SetField(item ? item->GetFBN(QStringLiteral("descpt")) : nullptr);
}

TKelVDialectItem::TKelVDialectItem()
{
    SetName(QStringLiteral("DialectItem"));
    TypeObject = KelLiteType::Dialect;
    Icon = KelFrmLiteIcon(QStyle::SP_FileDialogInfoView);
}

TKelFViewer *TKelVDialectItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Owned here until SetData has returned, so an exception there does not leave a half-filled
    // page in aOwner.
    auto page = std::make_unique<TFrmDialectItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterDialectItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(610, KelRegisterDialectItem);
