// List viewer: a list object in an event grid with the commands of its action stock.
#include "kelfviewlist.h"

#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "keluaction.h"
#include "rtl.h"
#include "rtldecimaltext.h"

namespace
{

// The field's number; a text that is no number goes to aUnreadable (and 0 to the number, which
// is not shown then).
qint64 fieldInteger(TMavField *aField, QString &aUnreadable)
{
    // GetInteger throws EConvertError on a text it cannot convert; catching it here lets the
    // caller go on filling the cell.
    try {
        return aField->GetInteger();
    } catch (const EConvertError &) {
        // aUnreadable is written only on this path, so the caller must hand it in empty, as
        // KelHeaderValue does.
        aUnreadable = aField->GetValue();
        return 0;
    }
}

double fieldFloat(TMavField *aField, QString &aUnreadable)
{
    try {
        return aField->GetFloat();
    } catch (const EConvertError &) {
        aUnreadable = aField->GetValue();
        return 0;
    }
}

} // namespace

// The switch picks the header class and two defaults, which count only when aWidth is 0. A
// kft_boolean column with width 0 becomes an integer column 20 wide in the list viewer, but a text
// column 80 wide with wsSpace in the item-list viewer.
TTbGrdHdr *KelAddViewerHeader(TTbGrdHdrList *aList, const QString &aName, const QString &aCaption,
                              TMavFieldType aType, quint16 aWidth, TCellWidthStyle aStyle, bool aItemList)
{
    TTbGrdHdr *header = nullptr;
    int defaultWidth = 80;
    bool spaceByDefault = false;
    switch (aType) {
    case kft_integer:
        header = new TTbGrdIntHdr(aList);
        break;
    case kft_date:
        header = new TTbGrdDateHdr(aList);
        break;
    case kft_datetime:
        // Date and time share the date header class; only the default width differs, 120 instead
        // of 80.
        header = new TTbGrdDateHdr(aList);
        defaultWidth = 120;
        break;
    case kft_float:
        header = new TTbGrdFloatHdr(aList);
        break;
    case kft_memo:
        header = new TTbGrdMemoHdr(aList);
        defaultWidth = -1; // a memo column keeps the width it was given
        spaceByDefault = true;
        break;
    case kft_boolean:
    case kft_smallint:
        if (aItemList) {
            header = new TTbGrdStrHdr(aList);
            spaceByDefault = true;
        } else {
            header = new TTbGrdIntHdr(aList);
            defaultWidth = aType == kft_boolean ? 20 : 40;
        }
        break;
    default:
        header = new TTbGrdStrHdr(aList);
        spaceByDefault = true;
        break;
    }
    header->SetName(QStringLiteral("gh_") + aName);
    header->SetFieldName(aName);
    header->SetCaption(aCaption);
    header->MinWidth = aItemList ? 50 : 20;
    if (aItemList)
        header->Alignment = caMiddleLeft;
    // The given width and style go in first and stay for any width but 0. With 0, a float column
    // becomes 80 wide and keeps aStyle, while a memo column stays at the 0 set here and has its
    // style replaced by wsSpace.
    header->SetColumnWidth(aWidth);
    header->WidthStyle = aStyle;
    if (aWidth == 0) {
        if (defaultWidth >= 0)
            header->SetColumnWidth(defaultWidth);
        if (spaceByDefault)
            header->WidthStyle = wsSpace;
    }
    // Appended last, so the list receives a header that already has its name, field, width and
    // style.
    aList->AddHdr(header);
    return header;
}

void KelHeaderValue(TTbGrdHdr *aHeader, TMavField *aField)
{
    // No value is an empty cell, not a 0 (the text kinds show the empty text anyway).
    aHeader->IsNull = aField->GetIsNull();
    // One header serves every row of its column, so the unreadable text of the row filled before
    // must go first, or it would stay for a row whose value converts.
    if (auto *text = dynamic_cast<TTbGrdTextHdr *>(aHeader))
        text->Unreadable.clear();
    if (auto *h = dynamic_cast<TTbGrdStrHdr *>(aHeader))
        h->Value = aField->GetString();
    else if (auto *h = dynamic_cast<TTbGrdIntHdr *>(aHeader))
        h->Value = fieldInteger(aField, h->Unreadable);
    else if (auto *h = dynamic_cast<TTbGrdFloatHdr *>(aHeader)) {
        h->Value = fieldFloat(aField, h->Unreadable);
        // Needs the line above to have run: fieldFloat fills Unreadable when the text is no
        // number, and only a readable value gets an exact text.
        h->Exact = h->Unreadable.isEmpty() ? LongDecimalText(aField->GetValue()) : QString();
    } else if (auto *h = dynamic_cast<TTbGrdDateHdr *>(aHeader)) {
        h->Value = aField->GetString();
        // A text that is no date is shown as such, not as if it were one.
        if (!aField->IsValid())
            h->Unreadable = h->Value;
    } else if (auto *h = dynamic_cast<TTbGrdMemoHdr *>(aHeader))
        h->Value = aField->GetString();
}

// --- TKelFListViewer ---

TKelFListViewer::TKelFListViewer(QWidget *aOwner) : TKelFViewer(aOwner)
{
    setObjectName(QStringLiteral("KelFListViewer"));
    setWindowTitle(QStringLiteral("List Viewer"));

    grd = new TTbEventGrid(this);
    grd->setObjectName(QStringLiteral("grd"));
    grd->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grd);

    TbHeader = new TTbGrdHdrList(this);
    TbHeader->setObjectName(QStringLiteral("TbHeader"));
    TbHeader->SetGrid(grd);
    TbHeader->SetReadOnly(true);
    grd->SetRowLimit(1);

    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));

    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
    grd->OnGetCellProp = [this](int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                                QColor &aFontColor, TCellAlignment &aAlignment) {
        grdGetCellProp(aCol, aRow, aHeader, aBrush, aFont, aFontColor, aAlignment);
    };
    grd->OnChangeRow = [this](int aOldRow, int aNewRow) { grdChangeRow(aOldRow, aNewRow); };
    connect(grd, &QAbstractItemView::doubleClicked, this, [this] { grdDblClick(); });
    // The position of a scroll area's context menu request is in viewport coordinates, hence the
    // mapping from the viewport and not from the grid.
    connect(grd, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { pmList->popup(grd->viewport()->mapToGlobal(aPos)); });
    // popup() emits aboutToShow before the menu appears, so the commands are built at that moment
    // and fit the list as it then is.
    connect(pmList, &QMenu::aboutToShow, this, [this] { pmListPopup(); });
    // The filter sees a key press before the grid does, which lets eventFilter take shortcut keys
    // away from it.
    grd->installEventFilter(this);
}

TKelFListViewer::~TKelFListViewer()
{
    // The grid and the menu are child objects, deleted only after this destructor body; their
    // handlers capture this viewer and must be gone by then.
    detachGrid();
    releaseList();
}

void TKelFListViewer::detachGrid()
{
    grd->removeEventFilter(this);
    disconnect(grd, nullptr, this, nullptr);
    disconnect(pmList, nullptr, this, nullptr);
    grd->OnGetCellData = nullptr;
    grd->OnGetCellProp = nullptr;
    grd->OnChangeRow = nullptr;
    grd->OnCustomDraw = nullptr;
    // The rows go only after OnChangeRow is cleared, so emptying the grid cannot reach
    // grdChangeRow and move the list's active item.
    grd->SetRowLimit(0);
}

void TKelFListViewer::releaseList()
{
    // m_list is a plain pointer that is written through here, so the list must still be alive when
    // it is released.
    if (m_list)
        m_list->OnChangeActive = nullptr;
    m_list = nullptr;
    // With -1 Refresh skips its count comparison until ShowRowOfRows has reported a count again.
    m_shownCount = -1;
}

void TKelFListViewer::ShowRowOfRows(int aRow)
{
    if (!m_list)
        return;
    // Remembered so that Refresh can tell when the count has moved on. aRow counts from 1: an
    // ActiveNum of 2 in a list of 5 is reported as row 3 of 5.
    m_shownCount = m_list->Count();
    StatusBar(0, KelRowOfRows(aRow, m_shownCount));
}

void TKelFListViewer::SetData(TKelObject *aObject)
{
    auto *list = dynamic_cast<TKelListObject *>(aObject);
    // Showing the same list again keeps its event and the remembered row count; another list, or
    // an object that is no list, drops both.
    if (m_list != list)
        releaseList(); // the list shown before no longer reports to this viewer
    TKelFViewer::SetData(aObject);
    m_list = list;
    ActionStock->Data = aObject;
    // A viewer shown again builds its commands anew instead of adding a second set.
    ActionStock->Clear();
    ActionStock->FillItems(aObject);
    ActionStock->CreateActions();
    if (m_list)
        m_list->OnChangeActive = [this](TKelItemObject *aItem, int aIndex) {
            hndlChangeActive(aItem, aIndex);
        };
    // For a newly attached list the remembered count is still -1, so this refresh leaves the
    // status bar to the call below.
    Refresh(nullptr);
    if (m_list)
        ShowRowOfRows(m_list->ActiveNum + 1);
}

void TKelFListViewer::MyCloseForm()
{
    // Released before the base closes, so a change of the active item during closing no longer
    // comes back here.
    releaseList();
    TKelFViewer::MyCloseForm();
}

void TKelFListViewer::SetOnStatusBar(TEvntKelStatusBar aEvent)
{
    TKelFViewer::SetOnStatusBar(std::move(aEvent));
    if (m_list)
        ShowRowOfRows(m_list->ActiveNum + 1);
}

void TKelFListViewer::Refresh(TKelItemObject *aItem)
{
    TKelFViewer::Refresh(aItem);
    if (!m_list)
        return;
    // The row count goes first, because the active row may lie beyond the rows the grid had
    // before. ActiveNum counts from 0 and grid rows from 1, so item 0 is row 1.
    grd->SetRowLimit(m_list->Count());
    grd->SetActiveRow(m_list->ActiveNum + 1);
    // Rows added or removed outside the list's active-item event (an import, a paced fetch).
    if (m_shownCount >= 0 && m_shownCount != m_list->Count())
        ShowRowOfRows(m_list->ActiveNum + 1);
    if (!aItem) {
        // Without an item every row is redrawn; an item not in the list redraws none, though the
        // row count and active row are already set.
        grd->Refresh();
    } else if (const int index = m_list->IndexOf(aItem); index >= 0) {
        grd->RefreshRow(index + 1);
    }
}

bool TKelFListViewer::HasClose()
{
    return TKelFViewer::HasClose();
}

TTbGrdHdr *TKelFListViewer::AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                      quint16 aWidth, TCellWidthStyle aStyle)
{
    return KelAddViewerHeader(TbHeader, aName, aCaption, aType, aWidth, aStyle, false);
}

void TKelFListViewer::hndlChangeActive(TKelItemObject *, int aIndex)
{
    if (m_list)
        ShowRowOfRows(aIndex + 1);
}

void TKelFListViewer::CreateHeader()
{
    TbHeader->Clear();
}

void TKelFListViewer::grdGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    // Items stand in rows 1 to Count. The check also covers a list that has shrunk before the grid
    // was refreshed: row 5 of a list of 4 is left alone.
    if (!m_list || aRow <= 0 || aRow > m_list->Count() || !aHeader)
        return;
    if (TMavField *field = m_list->GetItem(aRow - 1)->GetFBN(aHeader->FieldName()))
        KelHeaderValue(aHeader, field);
}

void TKelFListViewer::grdGetCellProp(int, int aRow, TTbGrdHdr *, QBrush &, QFont &, QColor &aFontColor,
                                     TCellAlignment &)
{
    // Only the font colour of marked rows is changed; other rows keep the colour the grid passed
    // in.
    if (m_list && aRow > 0 && aRow <= m_list->Count() && m_list->GetItem(aRow - 1)->Selected())
        aFontColor = QColor(255, 0, 0);
}

void TKelFListViewer::grdChangeRow(int, int aNewRow)
{
    // The inverse of the mapping in Refresh: row 3 makes item 2 active. The status bar is not
    // written here but follows through the list's OnChangeActive.
    if (m_list)
        m_list->SetActiveNum(aNewRow - 1);
}

void TKelFListViewer::grdDblClick()
{
    if (!m_list)
        return;
    // Refilled at each double click, so the default command is looked up among those that fit the
    // list's present state.
    ActionStock->ClearItems();
    ActionStock->FillItems(m_list);
    KelExecuteAfterEvent(ActionStock->GetDefaultAction());
}

bool TKelFListViewer::grdKeyDown(const QKeyEvent *aEvent)
{
    if (!m_list)
        return false;
    ActionStock->ClearItems();
    ActionStock->FillItems(m_list);
    TTbAction *action = ActionStock->FindShortCut(ShortCutFromKeyEvent(aEvent));
    KelExecuteAfterEvent(action);
    // The pointer becomes the result: null means no command has this shortcut, and eventFilter
    // then passes the key on.
    return action;
}

void TKelFListViewer::pmListPopup()
{
    // Without a list the menu is emptied, so commands from an earlier opening do not stay in it.
    if (m_list)
        GenListPopup();
    else
        pmList->clear();
}

void TKelFListViewer::GenListPopup()
{
    pmList->clear();
    ActionStock->Data = Data;
    ActionStock->Clear();
    // The menu's commands act on the marked rows, else on the active one, as keys do.
    if (m_list)
        ActionStock->FillItems(m_list);
    // The actions must be created from the freshly filled stock before the menu is generated from
    // it.
    ActionStock->CreateActions();
    KelGenPopupMenu(pmList, ActionStock.get());
}

bool TKelFListViewer::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // A key that runs a command of the page is taken here: the window's own command on the same
    // key (Copy on Ctrl+C) does not run as well.
    if (aWatched == grd && aEvent->type() == QEvent::KeyPress && grdKeyDown(static_cast<QKeyEvent *>(aEvent)))
        return true;
    // Everything not taken above goes to the base, including keys without a command, which the
    // grid can then handle itself.
    return TKelFViewer::eventFilter(aWatched, aEvent);
}
