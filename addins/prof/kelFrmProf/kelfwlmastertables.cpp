// Master tables page.
#include "kelfwlmastertables.h"

#include <QAction>

#include "kelcreatefrmprof.h"
#include "keldmaster.h"
#include "kelfwimasterfield.h"
#include "kelfwlfield.h"
#include "kelfwlmasterfield.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "kelutbllist.h"

// Shows the master tables a table names, and holds the list work shared with other pages: New,
// Edit, Delete, refresh and button state. New and Edit put an item into edit state, run the modal
// dialog for its type and call Keep on the flags taken beforehand only when it ends in mrOk. After
// their work the page's virtual Refresh leads back to KelListPageRefresh, which redraws the rows
// and then updates the buttons. The list itself is found by GetChild through the table's "Masters"
// folder.
void KelListPageNew(TKelFItemListViewer *aPage, TKelListObject *aList, quint16 aType)
{
    if (!aList)
        return;
    // Taken before AdoptItem touches the list, so it sees the flags as they were.
    TKelChangedFlags before(aList);
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *item = aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList));
    // New() runs on an item that already has its type, and BeginEdit on one already marked as
    // inserted; keep this order.
    item->TypeObject = aType;
    item->New();
    item->Inserted = true;
    item->BeginEdit();
    // The item is not used after the dialog: the list's temporary ownership ends when it is
    // applied or reverted, and a reverted item may be gone.
    if (KelEditItemModal(aPage, aType, item) == mrOk)
        before.Keep();
    aPage->Refresh(nullptr);
}

void KelListPageEdit(TKelFItemListViewer *aPage, TKelListObject *aList, quint16 aType)
{
    TKelItemObject *item = aList ? aList->GetActiveObject() : nullptr;
    // Needed although the Edit action is disabled for an empty list: a double-click on the grid
    // calls the page's Edit directly.
    if (!item)
        return;
    // Starts from the item, which is already in the list; New has to start from the list instead.
    TKelChangedFlags before(item);
    item->BeginEdit();
    if (KelEditItemModal(aPage, aType, item) == mrOk)
        before.Keep();
    aPage->Refresh(nullptr);
}

void KelListPageDelete(TKelFItemListViewer *aPage, TKelListObject *aList)
{
    // Removes without asking. With no active item only the refresh remains.
    if (TKelItemObject *item = aList ? aList->GetActiveObject() : nullptr)
        item->Remove();
    aPage->Refresh(nullptr);
}

void KelListPageRefresh(TKelFItemListViewer *aPage, TKelListObject *aList, TKelItemObject *aItem)
{
    aPage->RefreshRows(aList, aItem);
    aPage->RefreshBtn();
}

void KelListPageButtons(TKelFItemListViewer *aPage, TKelListObject *aList)
{
    // Edit and Delete act on the active item: with none there is nothing to act on.
    const bool any = aList && aList->Count() > 0;
    // New is left as it is, so it can be used on an empty list; without any list KelListPageNew
    // simply returns.
    aPage->actEdit->setEnabled(any);
    aPage->actDelete->setEnabled(any);
}

// ---------------------------------------------------------------------------------------------
// TFrmMasterTableList

TFrmMasterTableList::TFrmMasterTableList(QWidget *aOwner) : TKelFItemListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmMasterTableList"));
    setWindowTitle(QStringLiteral("Master Tables"));
    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this] { actEditExecute(); });
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdTblFieldsGetCellData(aCol, aRow, aHeader);
    };
    TranslateForm();
}

TFrmMasterTableList::~TFrmMasterTableList()
{
    // The grid can outlast this part of the page, so neither its signals nor its callback may keep
    // a pointer to it.
    disconnect(Grd, nullptr, this, nullptr);
    Grd->OnGetCellData = nullptr;
}

TKelListObject *TFrmMasterTableList::GetChild()
{
    TKelItemObject *table = ItemData();
    // Goes from the table to its list of folders, to the folder named "Masters", to that folder's
    // list. A null at any step ends in null, which the callers accept as "no list".
    TKelListObject *folders = table ? table->GetChild() : nullptr;
    TKelItemObject *masters =
        folders ? folders->Find(QStringLiteral("name"), QStringLiteral("Masters")) : nullptr;
    return masters ? masters->GetChild() : nullptr;
}

void TFrmMasterTableList::SetData(TKelObject *aObject)
{
    TKelFItemListViewer::SetData(aObject);
    AddHeader(QStringLiteral("msttbl"),
              KelTextOr(QStringLiteral("frmmastertablelist.master_table"), QStringLiteral("Master Table")),
              kft_string, 120, wsFixed);
    // Not read from a field of that name: GrdTblFieldsGetCellData recognises "fields" and builds
    // the text.
    AddHeader(QStringLiteral("fields"),
              KelTextOr(QStringLiteral("frmmastertablelist.linked_fields"), QStringLiteral("Linked Fields")),
              kft_string, 150, wsFixed);
    AddHeader(QStringLiteral("descpt"),
              KelTextOr(QStringLiteral("frmmastertablelist.description"), QStringLiteral("Description")),
              kft_string, 60, wsSpace);
    Refresh(nullptr);
}

void TFrmMasterTableList::Refresh(TKelItemObject *aItem)
{
    TKelFItemListViewer::Refresh(aItem);
    KelListPageRefresh(this, GetChild(), aItem);
}

void TFrmMasterTableList::RefreshBtn()
{
    KelListPageButtons(this, GetChild());
}

void TFrmMasterTableList::GrdTblFieldsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *list = GetChild();
    auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // With three items, rows 1 to 3 show items 0 to 2; row 0 and row 4 are left alone.
    if (!list || !text || aRow <= 0 || aRow > list->Count())
        return;
    TKelItemObject *item = list->GetItem(aRow - 1);
    // Handled before the general lookup, because the text comes from the item's "MasterItem"
    // object. Without such an object the cell is empty.
    if (aHeader->FieldName() == QStringLiteral("fields")) {
        auto *master = dynamic_cast<TKelDMasterItem *>(item->GetCBN(QStringLiteral("MasterItem")));
        text->Value = master ? master->LinkedFields() : QString();
        return;
    }
    TMavField *field = item->GetFBN(aHeader->FieldName());
    text->Value = field ? field->GetString() : QString();
}

void TFrmMasterTableList::actNewExecute()
{
    KelListPageNew(this, GetChild(), 147);
}

void TFrmMasterTableList::actEditExecute()
{
    KelListPageEdit(this, GetChild(), 147);
}

void TFrmMasterTableList::actDeleteExecute()
{
    KelListPageDelete(this, GetChild());
}

// ---------------------------------------------------------------------------------------------

TKelVMasterTableList::TKelVMasterTableList()
{
    TypeObject = KelLiteType::Table;
}

TKelFViewer *TKelVMasterTableList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Held by a unique_ptr so that an exception in SetData does not leave a half-prepared page
    // behind.
    auto page = std::make_unique<TFrmMasterTableList>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterMasterViews(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVMasterTableList>(aHandle, aName);
    // The definition page's own source file has no registration line; it depends on this call.
    RegisterViewClass<TKelVMasterFieldList>(aHandle, aName);
    RegisterViewClass<TKelVMasterFieldRel>(aHandle, aName);
}

KEL_FRMPROF_UNIT(500, KelRegisterMasterViews);
