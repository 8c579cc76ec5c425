// The key-word page of a dialect.
#include "kelfwiwords.h"

#include <QResizeEvent>

#include "kelcreatefrmlite.h"
#include "kelfwidialect.h"
#include "kelfwldialect.h"
#include "kellitetypes.h"
#include "keluobject.h"
#include "tbedit.h"

// Shows the key words of one dialect in a single memo that fills the form above the button panel.
// The view factory creates the page and passes it the dialect, and SetData then looks up the
// dialect's word list and binds the memo to its text field.
TFrmDialectWordsItem::TFrmDialectWordsItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDialectWordsItem"));
    setWindowTitle(QStringLiteral("Key Words"));
    resize(420, 320);
    eWords = KelDialectMemo(this, QStringLiteral("eWords"));
    // The memo has to exist by now, because the handler uses it unchecked. At 420 by 320 it
    // becomes 420 wide and 320 less the height of Panel1 high.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmDialectWordsItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    eWords->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmDialectWordsItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelListObject *words = KelDialectPartList(ItemData(), QStringLiteral("Words"));
    // Only the first entry is edited. A missing or empty list gives null, and the memo then
    // receives a null field.
    TKelItemObject *first = words && words->Count() > 0 ? words->GetItem(0) : nullptr;
    eWords->SetField(first ? first->GetFBN(QStringLiteral("words")) : nullptr);
}

TKelVDialectWordsItem::TKelVDialectWordsItem()
{
    SetName(QStringLiteral("DialectKeyWords"));
    TypeObject = KelLiteType::Dialect;
}

TKelFViewer *TKelVDialectWordsItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmDialectWordsItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterDialectWordsItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectWordsItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(640, KelRegisterDialectWordsItem);
