// Master definition page.
#include "kelfwlmasterfield.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "kelccombo.h"
#include "kelfwitable.h"
#include "kelfwlmastertables.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbedit.h"

namespace
{

// Edits one master definition: a combo for the master table, a grid of linked field pairs and a
// description. SetData adds the columns, fills the grid, then binds the combo and the description
// editor to the item's fields. GetChild supplies the list of pairs, which the New, Edit, Delete
// and refresh methods hand to the shared KelListPage functions, with 149 as the type of a pair.
// The heights below divide the client area in resizeEvent.
const int comboRow = 30;   // "Master Table:" above the grid
const int headingRow = 20; // "Relation Fields"
// Includes one headingRow for the label, so the editor gets 80 - 20 = 60 unless its minimum size
// hint is larger.
const int descHeight = 80; // "Description" and its editor below the grid

} // namespace

TFrmMasterFieldItem::TFrmMasterFieldItem(QWidget *aOwner) : TKelFItemListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmMasterFieldItem"));
    setWindowTitle(QStringLiteral("Master Table"));
    resize(480, 360);
    emsttbl = new TKelComboBox(this);
    emsttbl->setObjectName(QStringLiteral("emsttbl"));
    emsttbl->SetListFieldName(QStringLiteral("name"));
    emsttbl->SetListFieldValue(QStringLiteral("name"));
    KelEditLabel(this, QStringLiteral("lMstTbl"), QStringLiteral("Master Table:"), emsttbl)
        ->setGeometry(8, 8, 90, 22);
    lRelation = new QLabel(QStringLiteral("Relation Fields"), this);
    lRelation->setObjectName(QStringLiteral("lRelation"));
    lRelation->setFrameShape(QFrame::Panel);
    lDescpt = new QLabel(QStringLiteral("Description"), this);
    lDescpt->setObjectName(QStringLiteral("lDescpt"));
    lDescpt->setFrameShape(QFrame::Panel);
    eDescpt = new TTbSynMemoEdit(this);
    eDescpt->setObjectName(QStringLiteral("eDescpt"));

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this] { actEditExecute(); });
    // The callback holds this page's pointer, so the destructor has to clear it.
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdTblFieldsGetCellData(aCol, aRow, aHeader);
    };
    // Has to follow the creation of the combo, labels and editor, which the layout uses unchecked.
    // The null event is passed on to the base as well.
    resizeEvent(nullptr);
    TranslateForm();
}

TFrmMasterFieldItem::~TFrmMasterFieldItem()
{
    // The grid belongs to the base part and is still there after this destructor. Cutting the
    // connections and the callback keeps a late grid event from calling into a page already half
    // destroyed; the editors likewise let go of the item's fields and the table list.
    disconnect(Grd, nullptr, this, nullptr);
    Grd->OnGetCellData = nullptr;
    emsttbl->SetField(nullptr);
    emsttbl->SetListSource(nullptr);
    eDescpt->SetField(nullptr);
}

void TFrmMasterFieldItem::resizeEvent(QResizeEvent *aEvent)
{
    // Must come first: the strips are cut from the geometry the base has just given the grid.
    TKelFItemListViewer::resizeEvent(aEvent);
    // The base lays the grid over the whole client: the combo, the heading and the description
    // take their strips from it.
    const QRect grid = Grd->geometry();
    // Starting at 100 with 92 less than the grid's width, the combo ends at the grid's right edge,
    // 8 + width.
    emsttbl->setGeometry(100, 8, qMax(0, grid.width() - 92), 22);
    lRelation->setGeometry(8, 8 + comboRow, grid.width(), headingRow - 2);
    const int top = 8 + comboRow + headingRow;
    // The description's editor never lower than it needs to be read.
    const int memoHeight = qMax(descHeight - headingRow, eDescpt->minimumSizeHint().height());
    // For a base grid 300 high and a memo of 60 this leaves 170: the grid spans 58 to 228, the
    // label starts at 230 and the memo fills 248 to 308, the bottom of the base's area at 8 + 300.
    // At 130 or less the grid shrinks to nothing.
    const int height = qMax(0, grid.height() - comboRow - headingRow - headingRow - memoHeight);
    Grd->setGeometry(8, top, grid.width(), height);
    lDescpt->setGeometry(8, top + height + 2, grid.width(), headingRow - 2);
    eDescpt->setGeometry(8, top + height + headingRow, grid.width(), memoHeight);
    int y = top;
    for (QPushButton *button : {Button4, Button5, Button3}) {
        button->move(button->x(), y);
        y += 32;
    }
}

void TFrmMasterFieldItem::SetData(TKelObject *aObject)
{
    TKelFItemListViewer::SetData(aObject);
    AddHeader(QStringLiteral("fldsel"),
              KelTextOr(QStringLiteral("frmmasterfielditem.self_field"), QStringLiteral("Self Field")),
              kft_string, 80, wsFixed);
    AddHeader(QStringLiteral("fldmst"),
              KelTextOr(QStringLiteral("frmmasterfielditem.master_field"), QStringLiteral("Master Field")),
              kft_string, 80, wsFixed);
    Refresh(nullptr);
    TKelItemObject *item = ItemData();
    // The master is one of the tables of the same connection.
    TKelObject *tables = item ? item->GetObjectByType(KelLiteType::TableList, owUp) : nullptr;
    // Without a table list the cast yields null and the combo has no source. The list is set
    // before the field, so the tables are there when the stored name is bound.
    emsttbl->SetListSource(dynamic_cast<TKelListObject *>(tables));
    emsttbl->SetField(item ? item->GetFBN(QStringLiteral("msttbl")) : nullptr);
    eDescpt->SetField(item ? item->GetFBN(QStringLiteral("descpt")) : nullptr);
}

TKelListObject *TFrmMasterFieldItem::GetChild()
{
    TKelItemObject *item = ItemData();
    return item ? item->GetChild() : nullptr;
}

void TFrmMasterFieldItem::Refresh(TKelItemObject *aItem)
{
    TKelFItemListViewer::Refresh(aItem);
    // This ends in the page's own RefreshBtn, so callers of Refresh need not update the buttons
    // themselves.
    KelListPageRefresh(this, GetChild(), aItem);
}

void TFrmMasterFieldItem::RefreshBtn()
{
    KelListPageButtons(this, GetChild());
}

void TFrmMasterFieldItem::GrdTblFieldsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *list = GetChild();
    auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // Row 0 stands for no item; grid row 1 is list item 0, and the last valid row equals Count().
    if (!list || !text || aRow <= 0 || aRow > list->Count())
        return;
    TMavField *field = list->GetItem(aRow - 1)->GetFBN(aHeader->FieldName());
    text->Value = field ? field->GetString() : QString();
}

void TFrmMasterFieldItem::actNewExecute()
{
    KelListPageNew(this, GetChild(), 149);
}

void TFrmMasterFieldItem::actEditExecute()
{
    KelListPageEdit(this, GetChild(), 149);
}

void TFrmMasterFieldItem::actDeleteExecute()
{
    KelListPageDelete(this, GetChild());
}

TKelVMasterFieldList::TKelVMasterFieldList()
{
    TypeObject = KelProfType::MasterItem;
}

TKelFViewer *TKelVMasterFieldList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr deletes the page if SetData throws.
    auto page = std::make_unique<TFrmMasterFieldItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}
