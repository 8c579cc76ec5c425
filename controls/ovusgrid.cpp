// Unit ovuSGrid of tb_visual: the event grid on a table view, and the widget-free cell state
// it shows. The headers and their list live in ovusgridhdr.cpp.
#include "ovusgrid.h"

#include "rtlexceptions.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// GridSelection

namespace
{

// Declared as never returning, so code behind a failed range test in moveCurrent can rely on valid
// indexes.
[[noreturn]] void indexOutOfRange()
{
    throw EListError(QStringLiteral("Grid index out of range"));
}

// The upper bound is applied last and wins if the two contradict each other; a MaxWidth of 0 means
// no upper bound. With bounds 20 and 100, a width of 5 gives 20 and 150 gives 100.
int clampWidth(const TTbGrdHdr *Hdr, int W)
{
    if (W < Hdr->MinWidth)
        W = Hdr->MinWidth;
    if (Hdr->MaxWidth > 0 && W > Hdr->MaxWidth)
        W = Hdr->MaxWidth;
    return W;
}

} // namespace

int GridSelection::headerCount() const
{
    return FHeader ? FHeader->Count() : 0;
}

// Gives nullptr both for a missing list and for an index outside it, so callers need a single
// test.
TTbGrdHdr *GridSelection::headerAt(int aCol) const
{
    return FHeader && aCol >= 0 && aCol < FHeader->Count() ? FHeader->GetHeader(aCol) : nullptr;
}

void GridSelection::setColCount(int aCount)
{
    // Checked before anything is changed, so a refused count leaves the grid as it was.
    if (aCount < 1)
        throw EListError(QStringLiteral("Fixed column count must be less than column count"));
    FColCount = aCount;
    // Columns that stay keep their widths; new ones start at 64, the default section size of the
    // header view.
    FColWidths.resize(size_t(aCount), 64);
    if (FCol >= aCount)
        FCol = aCount - 1;
    FHost.countsChanged();
}

bool GridSelection::moveCurrent(int aCol, int aRow, bool Show)
{
    if (aCol < 0 || aCol >= FColCount || aRow < FixedRows || aRow >= FRowCount)
        indexOutOfRange();
    // On a refusal selectCell may have moved the current cell elsewhere already, so FCol and FRow
    // must not be overwritten with the refused position.
    if (!selectCell(aCol, aRow, Show))
        return false;
    FCol = aCol;
    FRow = aRow;
    FHost.currentCellChanged(Show);
    return true;
}

void GridSelection::setRow(int aRow)
{
    // Setting the same row again does nothing, so it neither notifies the host nor opens an
    // editor.
    if (aRow != FRow)
        moveCurrent(FCol, aRow);
}

void GridSelection::setCol(int aCol, bool Show)
{
    if (aCol != FCol)
        moveCurrent(aCol, FRow, Show);
}

int GridSelection::rowHeight(int aRow) const
{
    if (aRow >= 0 && aRow < FixedRows)
        return HeaderRowHeight;
    // The first data row has a height of its own because setRowLimit shrinks it to 0 for an empty
    // list.
    if (aRow == FixedRows)
        return FFirstRowHeight;
    return DefaultRowHeight;
}

int GridSelection::colWidth(int aCol) const
{
    return aCol >= 0 && aCol < FColCount ? FColWidths[size_t(aCol)] : 0;
}

void GridSelection::setColWidth(int aCol, int aWidth)
{
    if (aCol >= 0 && aCol < FColCount)
        FColWidths[size_t(aCol)] = aWidth;
}

void GridSelection::setRowLimit(int N)
{
    FRowLimit = N;
    if (N > 0) {
        // With one fixed row, a limit of 5 gives 6 rows. A limit of 0 gives 2 rows, the second
        // with height 0.
        FRowCount = N + FixedRows;
        FFirstRowHeight = DefaultRowHeight;
    } else {
        // The platform grid needs one data row: an empty list keeps an invisible one.
        FRowCount = FixedRows + 1;
        FFirstRowHeight = 0;
    }
    // The current row is pulled back into range before the host is told, because the host reads it
    // while it synchronises.
    if (FRow >= FRowCount)
        FRow = FRowCount - 1;
    FHost.countsChanged();
}

void GridSelection::setActiveRow(int R)
{
    if (R == FActiveRow || R < FixedRows)
        return;
    // The move may already have made R the active row and reported it through selectCell. The
    // ChangeRow below then gets two equal rows, which the grid's ChangeRow does not pass on.
    setRow(R);
    FHost.ChangeRow(FActiveRow, R);
    FActiveRow = R;
}

void GridSelection::setActiveCol(int C, bool Show)
{
    setCol(C, Show);
    FHost.ChangeCol(FActiveCol, C);
    FActiveCol = C;
}

// Decides whether the asked cell may become the current one, and on the way updates the active
// column and row, tells the host and opens the editor. Without a header list each cell is accepted
// and nothing else happens. On true the caller still has to store the current cell; on false this
// method has placed it.
bool GridSelection::selectCell(int aCol, int aRow, bool Show)
{
    bool result = true;
    if (!FHeader)
        return result;
    const int count = headerCount();
    bool moved = false;
    bool currentMoved = false;
    if (aCol < count && aCol != FActiveCol) {
        if (!headerAt(aCol)->Entered) {
            // Only the asked cell is refused: the active column still moves, to the column that
            // firstEnter finds.
            result = false;
            aCol = firstEnter(aCol); // -1: no column may be entered, the column stays
        }
        if (aCol >= 0) {
            FHost.ChangeCol(FActiveCol, aCol);
            FActiveCol = aCol;
            if (FCol != aCol) {
                FCol = aCol;
                currentMoved = true;
            }
            moved = true;
        }
    }
    // With one fixed row the data rows are 1 to FRowLimit, so the placeholder row of an empty
    // grid, row 1 with a limit of 0, never becomes the active row.
    if (FixedRows <= aRow && aRow <= FRowLimit && aRow != FActiveRow) {
        FHost.ChangeRow(FActiveRow, aRow);
        FActiveRow = aRow;
        moved = true;
    }
    // A refused cell keeps the platform's current row, yet its row became the active one: the
    // current row follows, so that the row shown as current is the viewer's row.
    if (!result && aRow == FActiveRow && FRow != aRow) {
        FRow = aRow;
        currentMoved = true;
    }
    // Reported once, after column and row are both settled, so the host never sees a half-moved
    // cell.
    if (currentMoved)
        FHost.currentCellChanged(Show);
    // No editor opens on a row past RowLimit (the invisible row of an empty grid).
    if (moved && aCol >= 0 && aCol < count && aRow <= FRowLimit)
        FHost.startCellEdit(aCol, aRow);
    return result;
}

// Looks to the right of aFrom first and then from the left edge up to it. With four columns and
// aFrom 1 the order is 2, 3, 0; -1 means that none of them may be entered.
int GridSelection::firstEnter(int aFrom) const
{
    const int last = std::min(FColCount, headerCount());
    for (int i = aFrom + 1; i < last; ++i)
        if (headerAt(i)->Entered)
            return i;
    for (int i = 0; i < aFrom && i < last; ++i)
        if (headerAt(i)->Entered)
            return i;
    return -1;
}

// Shares out the width in the order fixed, percent, shared, because each group works with what the
// earlier ones left. With a client width of 505, 500 are shared out: a fixed column of 100 leaves
// 400, two columns of 50 percent take 200 and then 100, and two shared columns get 50 each.
void GridSelection::resizedColumns(int aClientWidth)
{
    if (!FHeader)
        return;
    const int count = headerCount();
    // The header learns its width in any case; the grid's own list and the view only when the
    // column exists there, as the list may hold more headers than the grid has columns.
    auto apply = [this](int aCol, TTbGrdHdr *Hdr, int W) {
        Hdr->SetWidth(W);
        if (aCol < FColCount) {
            FColWidths[size_t(aCol)] = W;
            FHost.columnWidthChanged(aCol, W);
        }
    };
    // A column the user dragged keeps that width, as a fixed one.
    auto style = [](const TTbGrdHdr *Hdr) { return Hdr->UserWidth > 0 ? wsFixed : Hdr->WidthStyle; };
    int rest = aClientWidth - 5;
    int shared = 0;
    for (int i = 0; i < count; ++i) {
        TTbGrdHdr *hdr = headerAt(i);
        if (style(hdr) == wsFixed) {
            // A width chosen by dragging is taken as it is; only a configured width is held within
            // the column's bounds.
            const int w = hdr->UserWidth > 0 ? hdr->UserWidth : clampWidth(hdr, hdr->ColumnWidth());
            rest -= w;
            apply(i, hdr, w);
        }
    }
    // The product is formed in 64 bits so that it cannot overflow before the division. Shared
    // columns are only counted here, since their part is known once all percent columns are
    // served.
    for (int i = 0; i < count; ++i) {
        TTbGrdHdr *hdr = headerAt(i);
        if (style(hdr) == wsByPercent) {
            // Each percent column takes its share of what is left to its left.
            const int w = clampWidth(hdr, int(qint64(hdr->ColumnWidth()) * rest / 100));
            rest -= w;
            apply(i, hdr, w);
        } else if (style(hdr) == wsSpace) {
            ++shared;
        }
    }
    // What no column takes. It also collects the remainder of the division: 100 over three shared
    // columns gives 33 each and leaves 1. It turns negative when least widths need more than there
    // is.
    int spare = rest;
    if (shared > 0) {
        const int each = rest / shared;
        for (int i = 0; i < count; ++i) {
            TTbGrdHdr *hdr = headerAt(i);
            if (style(hdr) == wsSpace) {
                const int w = clampWidth(hdr, each);
                spare -= w;
                apply(i, hdr, w);
            }
        }
    }
    widenCutColumns(spare, apply);
}

// As an example, a number column of width 100 needs 120 while 10 pixels are spare and two shared
// columns could each give 30. It takes the 10 spare pixels and 5 from each shared column.
void GridSelection::widenCutColumns(int aSpare, const std::function<void(int, TTbGrdHdr *, int)> &aApply)
{
    // A column whose values were cut gets the width they need where the grid has room: the
    // width no column takes first; a number, date or time (which says nothing when cut) also
    // takes from the shared columns what they have above their least width.
    const int count = headerCount();
    for (int i = 0; i < count; ++i) {
        TTbGrdHdr *hdr = headerAt(i);
        // Passed over are shared columns, columns the user dragged and columns whose content
        // already fits.
        if (hdr->WidthStyle == wsSpace || hdr->UserWidth > 0 || hdr->ContentWidth() <= hdr->Width())
            continue;
        const int want =
            hdr->MaxWidth > 0 ? std::min(hdr->ContentWidth(), hdr->MaxWidth) : hdr->ContentWidth();
        int need = want - hdr->Width();
        // Happens when MaxWidth holds the column at or below the width it already has.
        if (need <= 0)
            continue;
        const bool value = dynamic_cast<TTbGrdIntHdr *>(hdr) || dynamic_cast<TTbGrdFloatHdr *>(hdr) ||
                           dynamic_cast<TTbGrdDateHdr *>(hdr);
        // Stays 0 for other kinds of column, so those can grow only from the spare width.
        int slack = 0;
        if (value)
            for (int s = 0; s < count; ++s)
                if (TTbGrdHdr *other = headerAt(s); other->WidthStyle == wsSpace && other->UserWidth == 0)
                    slack += std::max(0, other->Width() - other->MinWidth);
        // All or nothing: a column that still could not show its value is not widened at all. A
        // negative spare counts as none.
        if (need > std::max(aSpare, 0) + slack)
            continue; // no room: the value stays cut
        const int fromSpare = std::min(need, std::max(aSpare, 0));
        aSpare -= fromSpare;
        int fromShared = need - fromSpare;
        // Taken from the shared columns in turn, a pixel share at a time, so they stay alike.
        while (fromShared > 0) {
            // Counted anew in each round, because a column that has reached its least width drops
            // out.
            int givers = 0;
            for (int s = 0; s < count; ++s)
                if (TTbGrdHdr *other = headerAt(s);
                    other->WidthStyle == wsSpace && other->UserWidth == 0 && other->Width() > other->MinWidth)
                    ++givers;
            // Without this exit the loop would never end once no shared column can give more.
            if (givers == 0)
                break;
            // At least one pixel, so each round makes progress: 3 pixels from 5 columns would give
            // a share of 0, and instead the first three give one each.
            const int share = std::max(1, fromShared / givers);
            for (int s = 0; s < count && fromShared > 0; ++s) {
                TTbGrdHdr *other = headerAt(s);
                if (other->WidthStyle != wsSpace || other->UserWidth != 0 ||
                    other->Width() <= other->MinWidth)
                    continue;
                const int give = std::min({share, fromShared, other->Width() - other->MinWidth});
                // The smaller width is stored at once, so the slack worked out for later columns
                // no longer includes these pixels.
                aApply(s, other, other->Width() - give);
                fromShared -= give;
            }
        }
        aApply(i, hdr, want - fromShared);
    }
}

// ---------------------------------------------------------------------------------------------
// The view's helpers: a model without cell text, a delegate and a header that paint through
// the grid.

class EventGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A valid parent is a cell, and cells of a flat table have no children.
    int rowCount(const QModelIndex &aParent = {}) const override { return aParent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex &aParent = {}) const override { return aParent.isValid() ? 0 : FCols; }
    // No text comes from the model; the delegate paints each cell through the grid's paintCell.
    QVariant data(const QModelIndex &, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override
    {
        return aIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Tells the view exactly which rows or columns come or go, instead of a reset, which would
    // drop its current index. Growing from 3 to 5 columns inserts 3 to 4, and the counts change
    // between the begin and end calls, as Qt requires.
    void setCounts(int aRows, int aCols)
    {
        if (aCols > FCols) {
            beginInsertColumns({}, FCols, aCols - 1);
            FCols = aCols;
            endInsertColumns();
        } else if (aCols < FCols) {
            beginRemoveColumns({}, aCols, FCols - 1);
            FCols = aCols;
            endRemoveColumns();
        }
        if (aRows > FRows) {
            beginInsertRows({}, FRows, aRows - 1);
            FRows = aRows;
            endInsertRows();
        } else if (aRows < FRows) {
            beginRemoveRows({}, aRows, FRows - 1);
            FRows = aRows;
            endRemoveRows();
        }
    }

private:
    int FRows = 0;
    int FCols = 0;
};

class EventGridDelegate : public QAbstractItemDelegate
{
public:
    explicit EventGridDelegate(TTbEventGrid *aGrid) : QAbstractItemDelegate(aGrid), FGrid(aGrid) {}

    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
               const QModelIndex &aIndex) const override
    {
        TGridDrawState state = 0;
        if (aOption.state & QStyle::State_Selected)
            state |= gdSelected;
        if (aOption.state & QStyle::State_HasFocus)
            state |= gdFocused;
        // Model rows leave out the fixed rows, so they are added to get the grid's row number.
        FGrid->paintCell(aPainter, aIndex.column(), aIndex.row() + FGrid->FixedRows(), aOption.rect, state);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &aIndex) const override
    {
        return {FGrid->ColWidths(aIndex.column()), FGrid->RowHeights(aIndex.row() + FGrid->FixedRows())};
    }

private:
    TTbEventGrid *FGrid;
};

class EventGridHeaderView : public QHeaderView
{
public:
    explicit EventGridHeaderView(TTbEventGrid *aGrid) : QHeaderView(Qt::Horizontal, aGrid), FGrid(aGrid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        // The style's own minimum would otherwise keep narrow columns wider than the layout asks
        // for.
        setMinimumSectionSize(0);
        setDefaultSectionSize(64);
        setStretchLastSection(false);
        setSectionResizeMode(QHeaderView::Interactive);
        // The signal comes for drags and for widths set by the grid itself; FApplyingWidths marks
        // the latter, which must not be written back.
        connect(this, &QHeaderView::sectionResized, this, [this](int aCol, int, int aSize) {
            if (FPressed)
                FResized = true;
            // A drag down to nothing is remembered as 1, because a UserWidth of 0 stands for a
            // column that was never dragged.
            if (!FGrid->FApplyingWidths) {
                FGrid->FSel.setColWidth(aCol, aSize);
                // Dragged by the user: the column keeps the width through later layouts.
                if (FPressed)
                    if (TTbGrdHdr *hdr = FGrid->FSel.headerAt(aCol))
                        hdr->UserWidth = std::max(aSize, 1);
            }
        });
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // The header is as high as the grid's row 0, which it stands for.
        size.setHeight(FGrid->RowHeights(0));
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintSection(QPainter *aPainter, const QRect &aRect, int aCol) const override
    {
        FGrid->paintCell(aPainter, aCol, 0, aRect, gdFixed);
    }
    void mousePressEvent(QMouseEvent *aEvent) override
    {
        FPressed = true;
        FResized = false;
        // Set beforehand because an exception from TakeFocus skips the reset below; the release
        // then finds the flag still up and does not count as a click.
        FRefused = true;
        FGrid->TakeFocus(); // a refused edit raises and abandons the click
        FRefused = false;
        QHeaderView::mousePressEvent(aEvent);
    }
    // A double click is a second click (each click steps the sort state).
    void mouseDoubleClickEvent(QMouseEvent *aEvent) override { mousePressEvent(aEvent); }
    void mouseReleaseEvent(QMouseEvent *aEvent) override
    {
        // The base class ends a column drag first, while FPressed still marks a resize as the
        // user's.
        QHeaderView::mouseReleaseEvent(aEvent);
        // The end of a column-width drag is no click on the header.
        const bool click = FPressed && !FResized && !FRefused;
        FPressed = false;
        if (click) {
            // MouseUp works in the coordinates of the grid, not in those of the header's viewport.
            const QPoint at = viewport()->mapTo(FGrid, aEvent->position().toPoint());
            FGrid->MouseUp(aEvent->button(), aEvent->modifiers(), at.x(), at.y());
        }
    }

private:
    TTbEventGrid *FGrid;
    bool FPressed = false;
    bool FResized = false;
    bool FRefused = false;
};

// ---------------------------------------------------------------------------------------------
// TTbEventGrid

TTbEventGrid::TTbEventGrid(QWidget *AOwner) : QTableView(AOwner)
{
    FModel = new EventGridModel(this);
    FHeaderView = new EventGridHeaderView(this);
    FDelegate = new EventGridDelegate(this);
    setHorizontalHeader(FHeaderView);
    setModel(FModel);
    setItemDelegate(FDelegate);
    QHeaderView *rows = verticalHeader();
    rows->hide();
    // Needed for the placeholder row of an empty list, which has a height of 0.
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(DefaultRowHeight());
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view opens no editors itself; they come from the headers through startCellEdit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // Brings the new, still empty model into line with the counts that the selection starts with.
    countsChanged();
}

TTbEventGrid::~TTbEventGrid()
{
    // The headers outlive the grid: their editors leave it, and no edit ends into it.
    if (TTbGrdHdrList *list = Header(); list && list->Grid() == this)
        list->SetGrid(nullptr);
    // Widgets still parented to the viewport would be deleted with it.
    for (auto *editor : viewport()->findChildren<GridCellEdit *>(Qt::FindDirectChildrenOnly)) {
        editor->hide();
        editor->setParent(nullptr);
    }
}

void TTbEventGrid::SetRowLimit(int N)
{
    FPaintErrorShown = false;
    FSel.setRowLimit(N);
}

void TTbEventGrid::SetActiveRow(int R)
{
    FSel.setActiveRow(R);
}

void TTbEventGrid::SetActiveCol(int C, bool Show)
{
    FSel.setActiveCol(C, Show);
}

void TTbEventGrid::SetHeader(TTbGrdHdrList *List)
{
    FSel.setHeader(List);
    // The new headers bring their own widths, so the columns are laid out again.
    ResizedColumns();
}

void TTbEventGrid::ResizedColumns()
{
    // A column is at least as wide as its caption in the header's bold font (and its sort mark).
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int count = FSel.header() ? FSel.header()->Count() : 0;
    // The least widths are raised for this one layout and put back at the end. A sortable column
    // whose caption takes 40 pixels needs 40 + 6 + 18 = 64, so a MinWidth of 50 counts as 64 while
    // the layout runs.
    std::vector<int> least(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        TTbGrdHdr *hdr = FSel.header()->GetHeader(i);
        least[size_t(i)] = hdr->MinWidth;
        if (!hdr->Caption().isEmpty()) {
            int need = metrics.horizontalAdvance(hdr->Caption()) + 6 + (hdr->Sorted() ? 18 : 0);
            // The caption never pushes a column past its upper bound.
            if (hdr->MaxWidth > 0)
                need = qMin(need, hdr->MaxWidth);
            hdr->MinWidth = qMax(hdr->MinWidth, need);
        }
    }
    // Remembered before the layout, so a resize event caused by the layout itself finds the width
    // unchanged and starts no second one.
    FLaidOutWidth = viewport()->width();
    FSel.resizedColumns(viewport()->width());
    for (int i = 0; i < count; ++i)
        FSel.header()->GetHeader(i)->MinWidth = least[size_t(i)];
}

void TTbEventGrid::RefreshRow(int R)
{
    FPaintErrorShown = false;
    // Fixed rows are drawn by the header view, so that viewport is updated; a data row repaints
    // only its own strip.
    if (R >= 0 && R < FixedRows()) {
        FHeaderView->viewport()->update();
    } else if (R < RowCount()) {
        const int y = rowViewportPosition(R - FixedRows());
        viewport()->update(QRect(0, y, viewport()->width(), rowHeight(R - FixedRows())));
    }
}

void TTbEventGrid::Refresh()
{
    FPaintErrorShown = false;
    viewport()->update();
    FHeaderView->viewport()->update();
}

void TTbEventGrid::GetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    if (OnGetCellData)
        OnGetCellData(aCol, aRow, aHeader);
}

void TTbEventGrid::GetCellProp(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                               QColor &aFontColor, TCellAlignment &Alignment)
{
    if (OnGetCellProp)
        OnGetCellProp(aCol, aRow, aHeader, aBrush, aFont, aFontColor, Alignment);
}

void TTbEventGrid::CellEdit(int aCol, int aRow, QWidget *aControl, bool &aReadOnly)
{
    // The handler is told the column being edited (which is the active column except where a
    // key moved into a column that may not be entered).
    if (OnCellEdit)
        OnCellEdit(aCol, aRow, aControl, aReadOnly);
}

void TTbEventGrid::CellDoneEdit(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    if (OnCellDoneEdit)
        OnCellDoneEdit(aCol, aRow, aHeader);
}

void TTbEventGrid::FixedCellClick(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    if (OnFixedCellClick)
        OnFixedCellClick(aCol, aRow, aHeader);
}

void TTbEventGrid::ChangeSort(TTbGrdHdr *aHeader)
{
    if (!aHeader->Sorted())
        return;
    if (OnChangeSort)
        OnChangeSort(aHeader);
    // Runs after the handler, so the repaint shows the data in its new order.
    Refresh();
}

void TTbEventGrid::ChangeCol(int aOldCol, int aNewCol)
{
    // Drops reports in which nothing changed, which the selection may send when a column is set
    // twice, and columns that have no header.
    if (aOldCol != aNewCol && aNewCol < FSel.headerCount() && OnChangeCol)
        OnChangeCol(aOldCol, aNewCol);
}

void TTbEventGrid::ChangeRow(int aOldRow, int aNewRow)
{
    if (aOldRow != aNewRow && aNewRow <= RowLimit() && OnChangeRow)
        OnChangeRow(aOldRow, aNewRow);
}

bool TTbEventGrid::CustomDraw(QPainter *aCanvas, int ACol, int ARow, const QRect &ARect,
                              TGridDrawState AState)
{
    bool handled = false;
    // The placeholder row of an empty grid lies past RowLimit and is not offered to the handler.
    // Unless the handler sets handled, DrawCell goes on with the header's own drawing.
    if (ARow <= RowLimit() && OnCustomDraw)
        OnCustomDraw(aCanvas, ACol, ARow, ARect, AState, handled);
    return handled;
}

QRect TTbEventGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
        return {};
    if (ARow < FixedRows())
        return {FHeaderView->sectionViewportPosition(ACol), 0, FHeaderView->sectionSize(ACol),
                FHeaderView->height()};
    return visualRect(FModel->index(ARow - FixedRows(), ACol));
}

// Takes a point in grid coordinates and gives column and row, with row 0 for the header and (-1,
// -1) for a point on no cell.
QPoint TTbEventGrid::MouseCoord(int X, int Y) const
{
    const QPoint at(X, Y);
    if (FHeaderView->isVisible() && FHeaderView->geometry().contains(at)) {
        const int col = FHeaderView->logicalIndexAt(X - FHeaderView->x());
        return col >= 0 ? QPoint(col, 0) : QPoint(-1, -1);
    }
    if (viewport()->geometry().contains(at)) {
        const QModelIndex index = indexAt(at - viewport()->pos());
        if (index.isValid())
            return {index.column(), index.row() + FixedRows()};
    }
    return {-1, -1};
}

void TTbEventGrid::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    if (CustomDraw(Canvas, ACol, ARow, ARect, AState))
        return;
    TTbGrdHdr *hdr = FSel.headerAt(ACol);
    if (!hdr)
        return;
    if (ARow < FixedRows())
        hdr->DrawHdr(Canvas, ACol, ARow, ARect, AState);
    else
        hdr->DrawCell(Canvas, ACol, ARow, ARect, AState);
}

void TTbEventGrid::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers Shift, int X, int Y)
{
    const QPoint cell = MouseCoord(X, Y);
    TTbGrdHdrList *list = Header();
    if (!list || cell.y() < 0 || cell.y() >= FixedRows() || cell.x() < 0 || cell.x() >= list->Count())
        return;
    // Sorting runs handlers that may delete the header; the guarded pointer then becomes null, and
    // the test below skips the click report.
    QPointer<TTbGrdHdr> hdr = list->GetHeader(cell.x());
    if (hdr->Sorted())
        hdr->SortClick(Shift);
    if (hdr)
        FixedCellClick(cell.x(), cell.y(), hdr);
}

void TTbEventGrid::TakeFocus()
{
    if (TTbGrdHdrList *list = Header()) {
        // A guarded copy of the list, because ending an edit can run handlers that change or
        // delete headers during the loop.
        std::vector<QPointer<TTbGrdHdr>> headers;
        for (int i = 0; i < list->Count(); ++i)
            headers.emplace_back(list->GetHeader(i));
        for (const auto &hdr : headers) {
            if (!hdr || !hdr->Editing())
                continue;
            try {
                hdr->EditExit(hdr->Editor());
            } catch (...) {
                // The value was refused: the editor keeps the focus, nothing else happens.
                if (hdr && hdr->Editor())
                    hdr->Editor()->setFocus(Qt::OtherFocusReason);
                // Passing the exception on also stops the caller, so a mouse press after a refused
                // value does not move the current cell.
                throw;
            }
        }
    }
    setFocus(Qt::MouseFocusReason);
}

void TTbEventGrid::resizeEvent(QResizeEvent *aEvent)
{
    QTableView::resizeEvent(aEvent);
    // A scroll bar that comes with a widened column changes the height only: no layout, which
    // would undo the drag.
    if (viewport()->width() != FLaidOutWidth)
        ResizedColumns();
}

void TTbEventGrid::ResizedColumnsLater()
{
    // Several requests within one pass of the event loop end in a single layout.
    if (FLayoutPending)
        return;
    FLayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout, so a request made while it runs is scheduled and not lost.
        FLayoutPending = false;
        ResizedColumns();
    });
}

void TTbEventGrid::mousePressEvent(QMouseEvent *aEvent)
{
    // The grid takes the focus first, so an open edit ends before the selection moves.
    TakeFocus();
    // A right click moves too: the row under the mouse is the row a context menu acts on.
    if (aEvent->button() != Qt::LeftButton && aEvent->button() != Qt::RightButton)
        return;
    const QModelIndex index = indexAt(aEvent->position().toPoint());
    if (index.isValid())
        FSel.moveCurrent(index.column(), index.row() + FixedRows());
}

void TTbEventGrid::mouseMoveEvent(QMouseEvent *)
{
    // The current cell moves on clicks only; dragging selects nothing.
}

void TTbEventGrid::mouseReleaseEvent(QMouseEvent *aEvent)
{
    // The event is in viewport coordinates, while MouseCoord expects those of the whole grid with
    // its header.
    const QPoint at = viewport()->mapTo(this, aEvent->position().toPoint());
    MouseUp(aEvent->button(), aEvent->modifiers(), at.x(), at.y());
}

void TTbEventGrid::mouseDoubleClickEvent(QMouseEvent *aEvent)
{
    const QModelIndex index = indexAt(aEvent->position().toPoint());
    // Only the signal is sent; the first press of the pair has already moved the current cell.
    if (index.isValid())
        emit doubleClicked(index);
}

void TTbEventGrid::keyPressEvent(QKeyEvent *aEvent)
{
    CursorAction action;
    switch (aEvent->key()) {
    case Qt::Key_Up:
        action = MoveUp;
        break;
    case Qt::Key_Down:
        action = MoveDown;
        break;
    case Qt::Key_Left:
        action = MoveLeft;
        break;
    case Qt::Key_Right:
        action = MoveRight;
        break;
    case Qt::Key_PageUp:
        action = MovePageUp;
        break;
    case Qt::Key_PageDown:
        action = MovePageDown;
        break;
    case Qt::Key_Home:
        action = MoveHome;
        break;
    case Qt::Key_End:
        action = MoveEnd;
        break;
    case Qt::Key_F2:
        // The editor of the current cell, as a click on it opens it.
        if (aEvent->modifiers() != Qt::NoModifier || Row() < FixedRows() || Row() >= RowCount()) {
            aEvent->ignore();
            return;
        }
        aEvent->accept();
        startCellEdit(Col(), Row());
        return;
    default:
        aEvent->ignore();
        return;
    }
    aEvent->accept();
    // The view only works out the target, page steps included; the move itself goes through the
    // selection, which may refuse the cell.
    const QModelIndex target = moveCursor(action, aEvent->modifiers());
    if (!target.isValid())
        return;
    const int col = target.column();
    const int row = target.row() + FixedRows();
    // At the edge of the grid the target is the current cell, and nothing is selected or opened
    // again.
    if (col != Col() || row != Row())
        FSel.moveCurrent(col, row);
}

void TTbEventGrid::currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious)
{
    QTableView::currentChanged(aCurrent, aPrevious);
    // The view's current index follows the grid's current cell, never the other way round.
    if (!FSyncing)
        syncCurrent(false);
}

void TTbEventGrid::startCellEdit(int aCol, int aRow)
{
    if (TTbGrdHdr *hdr = FSel.headerAt(aCol))
        hdr->CellEdit(aCol, aRow);
}

void TTbEventGrid::currentCellChanged(bool Show)
{
    syncCurrent(Show);
}

void TTbEventGrid::countsChanged()
{
    // Removing rows or columns can make the view change its current index by itself; the flag
    // keeps currentChanged from reacting while the counts are half updated.
    FSyncing = true;
    FModel->setCounts(RowCount() - FixedRows(), ColCount());
    // Section 0 is the first data row, the one that is 0 high for an empty list and gets its
    // normal height back when rows arrive.
    verticalHeader()->resizeSection(0, RowHeights(FixedRows()));
    // These widths come from the selection, so the header's resize handler must not store them
    // again.
    FApplyingWidths = true;
    for (int i = 0; i < ColCount(); ++i)
        FHeaderView->resizeSection(i, std::max(0, ColWidths(i)));
    FApplyingWidths = false;
    FSyncing = false;
    syncCurrent(false);
}

void TTbEventGrid::columnWidthChanged(int aCol, int aWidth)
{
    FApplyingWidths = true;
    FHeaderView->resizeSection(aCol, std::max(0, aWidth));
    FApplyingWidths = false;
}

void TTbEventGrid::syncCurrent(bool Show)
{
    if (!selectionModel())
        return;
    FSyncing = true;
    const QModelIndex index = FModel->index(Row() - FixedRows(), Col());
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect;
    // With row selection the whole row has to be selected, not just the current cell.
    if (selectionBehavior() == QAbstractItemView::SelectRows)
        command |= QItemSelectionModel::Rows;
    // Skipped when the view already agrees, which avoids needless selection signals.
    if (selectionModel()->currentIndex() != index || !selectionModel()->isSelected(index)) {
        // The view scrolls to a new current index by itself: only a move that is shown may.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(Show && scrolls);
        selectionModel()->setCurrentIndex(index, command);
        setAutoScroll(scrolls);
    }
    // Done even if the index did not change, so a cell that was scrolled away comes back into
    // view.
    if (Show)
        scrollTo(index);
    FSyncing = false;
}

void TTbEventGrid::paintCell(QPainter *aPainter, int ACol, int ARow, const QRect &ARect,
                             TGridDrawState AState)
{
    // The platform prepares the canvas: the fixed colour for header cells, the highlight for
    // selected cells, the window colour for the others; the grid's font.
    const QPalette &pal = palette();
    QColor fill = pal.color(QPalette::Base);
    QColor text = pal.color(QPalette::Text);
    if (AState & gdFixed) {
        fill = pal.color(QPalette::Button);
        text = pal.color(QPalette::ButtonText);
    } else if (AState & gdSelected) {
        fill = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
    }
    // Saved and restored around the drawing, so pens, fonts or clips set by a handler do not leak
    // into the next cell.
    aPainter->save();
    aPainter->fillRect(ARect, fill);
    aPainter->setBrush(fill);
    aPainter->setPen(text);
    aPainter->setFont(font());
    // No exception may leave a paint event, so the error is kept and raised later from outside the
    // painting.
    try {
        DrawCell(aPainter, ACol, ARow, ARect, AState);
    } catch (...) {
        // Every cell would raise again: one report until the data changes.
        if (!FPaintErrorShown) {
            // SetRowLimit, RefreshRow and Refresh lower the flag again, so a fresh error can be
            // reported once more.
            FPaintErrorShown = true;
            RaiseLater(std::current_exception());
        }
    }
    aPainter->restore();
    // The lines at the right and bottom edges come after the cell's own drawing, so its background
    // cannot cover them.
    if (AState & gdFixed) {
        aPainter->save();
        aPainter->setPen(pal.color(QPalette::Mid));
        aPainter->drawLine(ARect.topRight(), ARect.bottomRight());
        aPainter->drawLine(ARect.bottomLeft(), ARect.bottomRight());
        aPainter->restore();
    } else if ((AState & gdFocused) && hasFocus()) {
        // The frame appears only while the grid itself has the focus, so it goes away when an
        // editor in a cell takes over.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = ARect;
        option.backgroundColor = fill;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, aPainter, this);
    }
}
