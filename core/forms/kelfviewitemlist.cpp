// Item-list viewer: one item with OK and Cancel, and its child list in a grid.
#include "kelfviewitemlist.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "kelfviewlist.h"
#include "utbfields.h"

TKelFItemListViewer::TKelFItemListViewer(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("KelFItemListViewer"));
    setWindowTitle(QStringLiteral("Item List"));

    Grd = new TTbEventGrid(this);
    Grd->setObjectName(QStringLiteral("Grd"));
    Grd->setSelectionBehavior(QAbstractItemView::SelectRows);
    HdrTblFields = new TTbGrdHdrList(this);
    HdrTblFields->setObjectName(QStringLiteral("HdrTblFields"));
    HdrTblFields->SetGrid(Grd);
    HdrTblFields->SetReadOnly(true);
    Grd->SetRowLimit(4);

    actNew = new QAction(QStringLiteral("New"), Actions);
    actNew->setObjectName(QStringLiteral("actNew"));
    actEdit = new QAction(QStringLiteral("Edit"), Actions);
    actEdit->setObjectName(QStringLiteral("actEdit"));
    actDelete = new QAction(QStringLiteral("Delete"), Actions);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    Button4 = KelActionButton(this, QStringLiteral("Button4"), actNew, false);
    Button5 = KelActionButton(this, QStringLiteral("Button5"), actEdit, false);
    Button3 = KelActionButton(this, QStringLiteral("Button3"), actDelete, false);

    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdGetCellData(aCol, aRow, aHeader);
    };
    Grd->OnChangeRow = [this](int aOldRow, int aNewRow) { GrdChangeRow(aOldRow, aNewRow); };
    setFocusProxy(Grd);
    resizeEvent(nullptr);
}

TKelFItemListViewer::~TKelFItemListViewer()
{
    Grd->OnGetCellData = nullptr;
    Grd->OnChangeRow = nullptr;
    Grd->SetRowLimit(0);
    releaseChild();
}

void TKelFItemListViewer::resizeEvent(QResizeEvent *aEvent)
{
    TKelFItemViewer::resizeEvent(aEvent);
    // The grid fills the left part above Panel1; the buttons stand on the right, 32 pixels apart,
    // as wide as the widest text among them (a page adds its own below).
    int column = 75;
    const auto buttons = findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton *button : buttons)
        column = qMax(column, button->sizeHint().width());
    for (QPushButton *button : buttons)
        button->resize(column, button->height());
    const int right = width() - 8 - column;
    Grd->setGeometry(8, 8, qMax(0, right - 16), qMax(0, height() - 29 - 16));
    int y = 8;
    for (QPushButton *button : {Button4, Button5, Button3}) {
        button->move(right, y);
        y += 32;
    }
}

void TKelFItemListViewer::releaseChild()
{
    if (m_child)
        m_child->OnChangeActive = nullptr;
    m_child = nullptr;
}

TKelListObject *TKelFItemListViewer::GetChild()
{
    TKelItemObject *item = ItemData();
    return item ? item->GetChild() : nullptr;
}

void TKelFItemListViewer::SetData(TKelObject *aObject)
{
    releaseChild();
    // The children may be asked of a server (also by the refresh of the item): a script or timer
    // may free the object (or close this page) meanwhile, and then nothing of either is touched
    // again.
    const QPointer<TKelFItemListViewer> self(this);
    const TWatchedPtr<TKelObject> alive(aObject);
    const auto gone = [&] {
        if (self && !alive)
            Data = nullptr; // nothing left to show, nor to let go of
        return !self || !alive;
    };
    TKelFItemViewer::SetData(aObject);
    if (gone())
        return;
    HdrTblFields->Clear();
    TKelListObject *child = GetChild();
    if (gone())
        return;
    if (child) {
        m_child = child;
        child->OnChangeActive = [this](TKelItemObject *aItem, int aIndex) {
            hndlChangeActive(aItem, aIndex);
        };
        // Row 1 of the children; an item without children has no row to show.
        StatusBar(0, KelRowOfRows(child->Count() > 0 ? 1 : 0, child->Count()));
        Grd->SetRowLimit(child->Count());
    }
}

void TKelFItemListViewer::hndlChangeActive(TKelItemObject *, int aIndex)
{
    if (ItemData() && m_child)
        StatusBar(0, KelRowOfRows(aIndex + 1, m_child->Count()));
    RefreshBtn();
}

TTbGrdHdr *TKelFItemListViewer::AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                          quint16 aWidth, TCellWidthStyle aStyle)
{
    return KelAddViewerHeader(HdrTblFields, aName, aCaption, aType, aWidth, aStyle, true);
}

void TKelFItemListViewer::RefreshBtn() {}

void TKelFItemListViewer::Refresh(TKelItemObject *aItem)
{
    TKelFItemViewer::Refresh(aItem);
    // Every child has a row (the grid would otherwise keep the rows it was designed with).
    if (m_child)
        Grd->SetRowLimit(m_child->Count());
    Grd->ResizedColumns();
}

void TKelFItemListViewer::RefreshRows(TKelListObject *aList, TKelItemObject *aItem)
{
    if (!aList)
        return;
    Grd->SetRowLimit(aList->Count());
    if (aList->ActiveNum >= 0 && aList->ActiveNum < aList->Count())
        Grd->SetActiveRow(aList->ActiveNum + 1);
    if (const int index = aItem ? aList->IndexOf(aItem) : -1; index >= 0)
        Grd->RefreshRow(index + 1);
    else
        Grd->Refresh();
}

void TKelFItemListViewer::MyCloseForm()
{
    releaseChild();
    TKelFItemViewer::MyCloseForm();
}

void TKelFItemListViewer::GrdChangeRow(int, int aNewRow)
{
    if (m_child)
        m_child->SetActiveNum(aNewRow - 1);
    RefreshBtn();
}

void TKelFItemListViewer::GrdGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    if (!m_child || aRow <= 0 || aRow > m_child->Count() || !aHeader)
        return;
    if (TMavField *field = m_child->GetItem(aRow - 1)->GetFBN(aHeader->FieldName()))
        KelHeaderValue(aHeader, field);
}
