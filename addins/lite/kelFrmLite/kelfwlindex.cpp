// Indexes page of the Lite add-in.
#include "kelfwlindex.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "codes.h"
#include "kelcreatefrmlite.h"
#include "keldindex.h"
#include "kelfwlfield.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbctrls.h"
#include "utbfields.h"

namespace
{

// Null when there is no item and also when its "Index" object is of another class, so callers need
// a single test before running DDL.
TKelDIndex *indexOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDIndex *>(aItem->GetCBN(QStringLiteral("Index"))) : nullptr;
}

} // namespace

// The words always come out in the order Primary, Unique, Case, whatever the value, and bits other
// than these three are ignored.
QString KelIndexKindText(int aState)
{
    QString text;
    if (GetBit(aState, kelIndexPrimary))
        text += QStringLiteral("Primary, ");
    if (GetBit(aState, kelIndexUnique))
        text += QStringLiteral("Unique, ");
    if (GetBit(aState, kelIndexCase))
        text += QStringLiteral("Case, ");
    // Each word brought its own separator, so the last one is cut: "Primary, Unique, " becomes
    // "Primary, Unique". With no bit set the text is empty and stays so.
    if (text.size() > 2)
        text.chop(2);
    return text;
}

// ---------------------------------------------------------------------------------------------
// TFrmTableIndexList

TFrmTableIndexList::TFrmTableIndexList(QWidget *aOwner) : TKelFItemListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTableIndexList"));
    setWindowTitle(QStringLiteral("Indexes"));

    actCreateIndex = new QAction(QStringLiteral("Create Index"), Actions);
    actCreateIndex->setObjectName(QStringLiteral("actCreateIndex"));
    actDropIndex = new QAction(QStringLiteral("Drop Index"), Actions);
    actDropIndex->setObjectName(QStringLiteral("actDropIndex"));
    bCreateIndex = KelActionButton(this, QStringLiteral("bCreateIndex"), actCreateIndex, false);
    bDropIndex = KelActionButton(this, QStringLiteral("bDropIndex"), actDropIndex, false);

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actCreateIndex, &QAction::triggered, this, [this] { actCreateIndexExecute(); });
    connect(actDropIndex, &QAction::triggered, this, [this] { actDropIndexExecute(); });
    // A double click calls the method directly, past the enabled state of actEdit, so
    // actEditExecute has to check for an active index itself.
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this] { actEditExecute(); });

    // The callback captures this page, which is why the destructor clears it.
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdTblFieldsGetCellData(aCol, aRow, aHeader);
    };
    // Places the two extra buttons for the first time; it must come after both are created,
    // because resizeEvent moves them.
    resizeEvent(nullptr);
    TranslateForm();
}

// The signals and the cell callback lead into members of this class, so they are cut before the
// base classes are torn down and can no longer reach a half-destroyed page.
TFrmTableIndexList::~TFrmTableIndexList()
{
    disconnect(Grd, nullptr, this, nullptr);
    Grd->OnGetCellData = nullptr;
}

void TFrmTableIndexList::resizeEvent(QResizeEvent *aEvent)
{
    TKelFItemListViewer::resizeEvent(aEvent);
    // Create and Drop stand below the base's three buttons.
    int y = Button3->y() + 32;
    // The buttons stack in steps of 32 from Button3, so they follow wherever the base has put it:
    // with Button3 at y 70 they stand at 102 and 134.
    for (QPushButton *button : {bCreateIndex, bDropIndex}) {
        button->move(Button3->x(), y);
        y += 32;
    }
}

// Nothing is cached: each call searches below the shown table again. Null means that no object is
// shown, that no index list was found or that the object found is not a list, and callers must
// expect it.
TKelListObject *TFrmTableIndexList::GetIndexList()
{
    TKelItemObject *table = ItemData();
    return table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::IndexList, owDown))
                 : nullptr;
}

TKelItemObject *TFrmTableIndexList::activeIndex()
{
    TKelListObject *indexes = GetIndexList();
    return indexes ? indexes->GetActiveObject() : nullptr;
}

void TFrmTableIndexList::SetData(TKelObject *aObject)
{
    // The indexes are asked of the server: see TFrmTableFieldList::SetData.
    const QPointer<TFrmTableIndexList> self(this);
    // Both watches have to exist before the base call. If the page or the object is gone when it
    // returns, the method leaves without touching a member or adding columns.
    const TWatchedPtr<TKelObject> alive(aObject);
    TKelFItemListViewer::SetData(aObject);
    if (!self || !alive)
        return;
    AddHeader(QStringLiteral("primary"),
              KelTextOr(QStringLiteral("kelfwlindex.prim"), QStringLiteral("Prim")), kft_string, 20, wsFixed)
        ->MinWidth = 20;
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwlindex.index_name"), QStringLiteral("Index Name")), kft_string,
              100, wsFixed);
    AddHeader(QStringLiteral("state"),
              KelTextOr(QStringLiteral("kelfwlindex.index_type"), QStringLiteral("Index Type")), kft_string,
              100, wsFixed);
    AddHeader(QStringLiteral("fields"),
              KelTextOr(QStringLiteral("kelfwlindex.fields"), QStringLiteral("Fields")), kft_string, 100,
              wsSpace);
    Refresh(nullptr);
}

void TFrmTableIndexList::Refresh(TKelItemObject *aItem)
{
    TKelFItemListViewer::Refresh(aItem);
    const QPointer<TFrmTableIndexList> self(this); // the indexes may be asked of the server
    TKelListObject *indexes = GetIndexList();
    // When the page was destroyed during the lookup, neither the list nor the members may be used
    // any more.
    if (!self)
        return;
    RefreshRows(indexes, aItem);
    RefreshBtn();
}

// The test is on the number of indexes, not on the active one, so the four handlers still cope
// with a null active index. New is left alone, as it needs no existing index.
void TFrmTableIndexList::RefreshBtn()
{
    TKelListObject *indexes = GetIndexList();
    const bool any = indexes && indexes->Count() > 0;
    actDelete->setEnabled(any);
    actEdit->setEnabled(any);
    // Both act on the active index: with none there is nothing to run.
    actCreateIndex->setEnabled(any);
    actDropIndex->setEnabled(any);
}

void TFrmTableIndexList::GrdTblFieldsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *indexes = GetIndexList();
    auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // Row 0 is the header and data rows count from 1, so row 1 shows item 0 and, with three
    // indexes, rows 1 to 3 pass. For anything else the header's value is left as it was.
    if (!indexes || !text || aRow <= 0 || aRow > indexes->Count())
        return;
    TKelItemObject *item = indexes->GetItem(aRow - 1);
    const QString &name = aHeader->FieldName();
    TMavField *field = item->GetFBN(name);
    // An item without a "state" field counts as 0, which gives an empty text.
    if (name == QStringLiteral("state"))
        text->Value = KelIndexKindText(field ? int(field->GetValue().toInt()) : 0);
    else if (name == QStringLiteral("name") || name == QStringLiteral("fields"))
        text->Value = field ? field->GetString() : QString();
    else
        text->Value.clear();
}

void TFrmTableIndexList::actNewExecute()
{
    TKelListObject *indexes = GetIndexList();
    if (!indexes)
        return;
    // Taken before AdoptItem and BeginEdit, so it holds the flags of the list and its owners as
    // they were before the new index. They are put back when the method ends, after the refresh,
    // unless Keep was called.
    TKelChangedFlags before(indexes);
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *index = indexes->AdoptItem(std::make_unique<TKelTblItemObject>(indexes));
    index->TypeObject = KelLiteType::Index;
    index->New();
    index->Inserted = true;
    index->BeginEdit();
    // Any result other than mrOk skips Keep, so a cancelled new index leaves no changed mark on
    // the table or its owners.
    if (KelEditItemModal(this, 121, index) == mrOk)
        before.Keep();
    Refresh(nullptr);
}

void TFrmTableIndexList::actEditExecute()
{
    TKelItemObject *index = activeIndex();
    if (!index)
        return;
    // The snapshot starts at the index itself, unlike in actNewExecute, so its own flag is
    // restored too when the edit is not applied. It must precede BeginEdit.
    TKelChangedFlags before(index);
    index->BeginEdit();
    if (KelEditItemModal(this, 121, index) == mrOk)
        before.Keep();
    Refresh(nullptr);
}

// No TKelChangedFlags is used here: whatever Remove marks as changed has to stay marked for the
// next save.
void TFrmTableIndexList::actDeleteExecute()
{
    if (TKelItemObject *index = activeIndex())
        index->Remove();
    Refresh(nullptr);
}

// Works on the index object behind the active row; without one it does nothing. The rows are not
// refreshed afterwards.
void TFrmTableIndexList::actCreateIndexExecute()
{
    if (TKelDIndex *index = indexOf(activeIndex()))
        index->CreateIndex();
}

// Only calls DropIndex on the object: unlike actDeleteExecute, it does not itself take the index
// out of the list.
void TFrmTableIndexList::actDropIndexExecute()
{
    if (TKelDIndex *index = indexOf(activeIndex()))
        index->DropIndex();
}

// ---------------------------------------------------------------------------------------------
// TKelVTableIndexList

TKelVTableIndexList::TKelVTableIndexList()
{
    // The factory is tied to the table, not to its index list; the page finds the list below the
    // table through GetIndexList.
    TypeObject = KelLiteType::Table;
}

TKelFViewer *TKelVTableIndexList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Held by the unique_ptr while SetData runs, so an exception there destroys the page instead
    // of leaving it half filled under aOwner.
    auto page = std::make_unique<TFrmTableIndexList>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableIndexListView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTableIndexList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(330, KelRegisterTableIndexListView);
