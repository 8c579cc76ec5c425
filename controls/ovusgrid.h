// Unit ovuSGrid of tb_visual: TTbEventGrid, the table control of every list viewer, with its
// typed column headers (TTbGrdHdr and kinds) collected in a TTbGrdHdrList. The grid keeps no
// cell text: every cell asks the grid's events for its value and look when painted or edited.
//
// Rows keep the system's numbering: row 0 is the header row, data row N shows item N - 1.
#pragma once

#include "tbgrdedits.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class QPainter;
class TTbEventGrid;
class TTbGrdHdr;
class TTbGrdHdrList;
class EventGridModel;
class EventGridHeaderView;
class EventGridDelegate;

enum TCellAlignment : quint8 {
    caTopLeft,
    caTopCenter,
    caTopRight,
    caMiddleLeft,
    caCenter,
    caMiddleRight,
    caBottomLeft,
    caBottomCenter,
    caBottomRight
};
enum TCellSort : quint8 { csNone, csAcs, csDesc };
enum TCellWidthStyle : quint8 { wsFixed, wsByPercent, wsSpace };

// The platform's draw state of a cell (a set of these bits).
enum TGridDrawStateBit : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

using TTbCellEvent = std::function<void(int aCol, int aRow, TTbGrdHdr *aHeader)>;
// The cell's canvas: its brush (fill), font and font colour; Alignment is the header's own.
using TTbCellPropEvent = std::function<void(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush,
                                            QFont &aFont, QColor &aFontColor, TCellAlignment &Alignment)>;
using TTbCellEditEvent = std::function<void(int aCol, int aRow, QWidget *aControl, bool &aReadOnly)>;
using TTbGrdHdrEvent = std::function<void(TTbGrdHdr *aHeader)>;
using TTbColEvent = std::function<void(int aOldCol, int aNewCol)>;
using TTbRowEvent = std::function<void(int aOldRow, int aNewRow)>;
using TTbDrawCell = std::function<void(QPainter *aCanvas, int ACol, int ARow, const QRect &ARect,
                                       TGridDrawState AState, bool &Handled)>;

// ---------------------------------------------------------------------------------------------
// Column headers

// One column of an event grid: what the column is called, how wide it is, how it sorts and
// whether it may be entered or edited. It draws the column's header cell and data cells and
// runs the in-cell edit of the column. The owner (a form, the list) frees it; a header that
// is freed leaves its list.
class TTbGrdHdr : public QObject
{
public:
    explicit TTbGrdHdr(QObject *AOwner = nullptr);
    ~TTbGrdHdr() override;

    // Back link to the list that holds the header; not owned. Set by the list's AddHdr.
    TTbGrdHdrList *Header = nullptr;
    // The column's current width in pixels, written by the grid's width layout.
    int Width() const { return FWidth; }
    void SetWidth(int N) { FWidth = N; }
    // The key by which event handlers recognise the column; an empty caption follows it.
    const QString &FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Text);
    const QString &Caption() const { return FCaption; }
    // Shown at the grid's next paint of the header row.
    virtual void SetCaption(const QString &Text);
    // Alignment of the data cells' text; OnGetCellProp may change it for good.
    TCellAlignment Alignment = caTopLeft;
    // No in-cell editor opens while True; OnCellEdit's answer is kept here.
    bool ReadOnly = true;
    // The cell of the last edit started.
    int EditRow = 0;
    int EditCol = 0;
    TCellSort Sort() const { return FSort; }
    // Attached to a grid: the grid's ChangeSort follows (event and repaint for sortable columns).
    void SetCellSort(TCellSort S);
    TCellWidthStyle WidthStyle = wsFixed;
    int MinWidth = 0;
    int MaxWidth = 0; // 0 = no upper bound
    // The width the user dragged the column to (0: none); the layout keeps it.
    int UserWidth = 0;
    // The width the widest value drawn so far needs; the layout gives it to a number, date or
    // time column (and to any column not sharing the space) where the grid has room.
    int ContentWidth() const { return FContentWidth; }
    // A value drawn needs aWidth pixels: kept when wider than any before, and the grid lays its
    // columns out again (once the painting is over) when the column is narrower.
    void NoteContentWidth(int aWidth) const;
    // Pixels (wsFixed), percent of what is left (wsByPercent), ignored (wsSpace). Attached to a
    // grid, the grid lays its columns out again.
    int ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(int N);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool B) { FSorted = B; }
    // Whether the column may become the active column.
    bool Entered = true;
    // The cell's value is null: the cell shows nothing and its editor opens empty. Cleared
    // before each ask for a cell's value; the handler sets it for a null value.
    bool IsNull = false;

    // The component name; an empty field name follows it.
    QString Name() const { return objectName(); }
    virtual void SetName(const QString &Text);

    // The grid of the header's list; nullptr without a list or grid.
    TTbEventGrid *GetGrid() const;
    // The address of Value for the string, integer and float kinds; nullptr otherwise.
    virtual void *GetData() { return nullptr; }
    // "Hdr" followed by the header's index in its list; empty without a list.
    virtual QString GetText() const;

    // Draws a data cell: asks the grid's GetCellProp (with the painter's brush, font and pen
    // colour as the canvas) and GetCellData, then fills the cell with the brush.
    virtual void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State);
    // Draws the header cell: bold caption, and the sort arrow of csAcs and csDesc.
    virtual void DrawHdr(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State);
    // Ends the open edit (the kinds take the editor's text into Value and tell OnCellDoneEdit);
    // nothing when no edit is open. The base has no editor and raises EAbort.
    virtual void EditExit(QObject *Sender);
    // Key handler of the editor: Up, Down, Enter, Right, Left move to another cell, Tab is
    // swallowed, Esc cancels the edit, anything else edits.
    virtual void MsgEditKeyDown(QWidget *Sender, QKeyEvent *aMessage, bool &aInherited);
    // Esc in the editor: the edit ends without taking the text; the cell keeps its value.
    virtual void CancelEdit();
    // Starts editing cell (ACol, ARow); the base only records the cell.
    virtual void CellEdit(int ACol, int ARow);
    // Ends the edit that is open, if any.
    virtual void StopEdit();

    // A click on the header cell of a sortable column: the next sort state, and without Ctrl
    // every other column of the list back to csNone.
    void SortClick(Qt::KeyboardModifiers Shift);
    // Navigation for a platform key-down handler: Tab, Up and Down.
    void EditKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void FocusCellUp();
    void FocusCellDown();
    void FocusCellNext();
    void FocusCellPrev();

    // An in-cell editor of this header is open.
    bool Editing() const { return FEditing; }
    // The header's editor, made at its first edit; nullptr for kinds without one.
    virtual GridCellEdit *Editor() const { return nullptr; }

protected:
    bool FEditing = false;

private:
    int FWidth = 80;
    QString FFieldName;
    QString FCaption;
    TCellSort FSort = csNone;
    int FColumnWidth = 80;
    mutable int FContentWidth = 0;
    bool FSorted = false;
};

// A header that draws its value as one line of text with DrawFlags.
class TTbGrdTextHdr : public TTbGrdHdr
{
public:
    // Windows text-drawing flags.
    static constexpr unsigned DT_CENTER = 0x1;
    static constexpr unsigned DT_RIGHT = 0x2;
    static constexpr unsigned DT_VCENTER = 0x4;
    static constexpr unsigned DT_BOTTOM = 0x8;
    static constexpr unsigned DT_SINGLELINE = 0x20;
    static constexpr unsigned DT_NOPREFIX = 0x800;
    // The Qt alignment and text flags of a set of text-drawing flags.
    static int QtTextFlags(unsigned aFlags);
    // What a cell aWidth pixels wide shows of aText drawn with aFlags (Qt flags): the text
    // itself when it fits, else its start elided at the right, aFlags then aligned left.
    static QString FitText(const QFontMetrics &aMetrics, int aWidth, const QString &aText, int &aFlags);

    explicit TTbGrdTextHdr(QObject *AOwner = nullptr) : TTbGrdHdr(AOwner) {}
    ~TTbGrdTextHdr() override;
    // DT_NOPREFIX | DT_SINGLELINE with the alignment bits, taken at each draw.
    unsigned DrawFlags = DT_NOPREFIX | DT_SINGLELINE;
    // The stored text of the cell when the column's kind cannot read it ("12.5" in a number
    // column under a "," locale): drawn as it stands, in red, and edited so, never a made-up
    // value. Whoever fills the cell sets it (empty for a readable value).
    QString Unreadable;
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    GridCellEdit *Editor() const override { return FEdit.get(); }
    void CancelEdit() override;

protected:
    // Draws Text into the cell with DrawFlags. A text wider than the cell is drawn from its
    // start and elided at the right: a number never loses digits on the left.
    void drawValue(QPainter *Canvas, const QRect &Rect, const QString &Text) const;
    // The edit end of the kinds whose value is the editor's text: Value takes it and the editor
    // closes; nothing when no edit is open.
    void takeEditText(QString &Value);
    // A text the kind cannot take: the editor shows why (the caller raises and the edit stays
    // open).
    void refused(const QString &aMessage);
    // The editor of the kind, made on first use.
    virtual std::unique_ptr<GridCellEdit> makeEditor() const;
    // The editor's text for the current Value.
    virtual QString editText() const { return {}; }
    // The common edit start of the kinds (see CellEdit).
    void openEditor(int ACol, int ARow);
    // Hides the editor (the focus goes back to the grid) and tells OnCellDoneEdit.
    void closeEditor();
    std::unique_ptr<GridCellEdit> FEdit;
};

class TTbGrdStrHdr : public TTbGrdTextHdr
{
public:
    explicit TTbGrdStrHdr(QObject *AOwner = nullptr);
    QString Value;
    void *GetData() override { return &Value; }
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    void EditExit(QObject *Sender) override;
    void CellEdit(int ACol, int ARow) override;

protected:
    QString editText() const override { return Value; }
};

class TTbGrdIntHdr : public TTbGrdTextHdr
{
public:
    explicit TTbGrdIntHdr(QObject *AOwner = nullptr);
    // As wide as the fields it shows: a BIGINT value is shown and edited as it is.
    qint64 Value = 0;
    void *GetData() override { return &Value; }
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    // A text that is no integer raises EAbort ("\"%s\" is not integer value.") and keeps the
    // editor open; an empty text keeps Value and ends the edit.
    void EditExit(QObject *Sender) override;
    void CellEdit(int ACol, int ARow) override;

protected:
    std::unique_ptr<GridCellEdit> makeEditor() const override;
    QString editText() const override;
};

class TTbGrdFloatHdr : public TTbGrdTextHdr
{
public:
    explicit TTbGrdFloatHdr(QObject *AOwner = nullptr);
    double Value = 0;
    // The value as a decimal text with a point when it has more digits than Value keeps (a
    // fixed-point value of 32 digits): shown, edited and taken back digit for digit.
    QString Exact;
    // Format of the shown value (the platform's Format). A value other than 0 that the format
    // would show as 0 is shown with all its digits instead.
    QString ViewFormat = QStringLiteral("%9.3f");
    // The decimals of a fixed-point column: set (0 or more), the value shows with exactly these
    // (ScaledFloatText) instead of ViewFormat.
    int Scale = -1;
    // The decimals the column keeps (its declared scale): a number typed with more is rounded
    // half-up to them when the edit is taken, as the engine would store it; -1 keeps it as typed.
    int TypedScale = -1;
    // The text the cell shows for Value (Unreadable when set).
    QString ViewText() const;
    void *GetData() override { return &Value; }
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    // A text that is no number raises EConvertError ("'%s' is not a valid floating point value")
    // and keeps the editor open; an empty text keeps Value and ends the edit.
    void EditExit(QObject *Sender) override;
    void CellEdit(int ACol, int ARow) override;

protected:
    std::unique_ptr<GridCellEdit> makeEditor() const override;
    // The shown text when it is Value exactly, else all of Value's digits: an edit never
    // drops digits the user did not touch.
    QString editText() const override;
};

// A date column: Value holds the date as text; any text is accepted.
class TTbGrdDateHdr : public TTbGrdTextHdr
{
public:
    explicit TTbGrdDateHdr(QObject *AOwner = nullptr) : TTbGrdTextHdr(AOwner) {}
    QString Value;
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    void EditExit(QObject *Sender) override;
    void CellEdit(int ACol, int ARow) override;

protected:
    QString editText() const override { return Value; }
};

// A memo column: drawn as one line; the editor's button opens the memo view form.
class TTbGrdMemoHdr : public TTbGrdTextHdr
{
public:
    explicit TTbGrdMemoHdr(QObject *AOwner = nullptr) : TTbGrdTextHdr(AOwner) {}
    QString Value;
    void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State) override;
    void EditExit(QObject *Sender) override;
    void CellEdit(int ACol, int ARow) override;

protected:
    std::unique_ptr<GridCellEdit> makeEditor() const override;
    QString editText() const override { return Value; }
};

// The ordered headers of one grid. It owns the headers made by its Add...Hdr (and any other
// header whose owner it is); the others belong to their owners.
class TTbGrdHdrList : public QObject
{
public:
    explicit TTbGrdHdrList(QObject *AOwner = nullptr);
    ~TTbGrdHdrList() override;

    TTbEventGrid *Grid() const { return FGrid; }
    // Links the list and the grid both ways (the grid lays its columns out); nullptr only
    // clears the link.
    void SetGrid(TTbEventGrid *Grid);
    bool ReadOnly() const { return FReadOnly; }
    // Sets ReadOnly of every header now in the list.
    void SetReadOnly(bool B);

    // Frees every header, last to first, whoever owns it; the grid keeps its column count.
    virtual void Clear();
    // Appends Hdr and links it back; on a grid the column count follows and the first column
    // that may be entered after column 0 becomes active.
    virtual void AddHdr(TTbGrdHdr *Hdr);
    // A header of the kind owned by the list, captioned Name, appended.
    TTbGrdStrHdr *AddStringHdr(const QString &Name);
    TTbGrdIntHdr *AddIntegerHdr(const QString &Name);
    TTbGrdFloatHdr *AddFloatHdr(const QString &Name);
    TTbGrdMemoHdr *AddMemoHdr(const QString &Name);

    int Count() const { return int(FList.size()); }
    // Header I; EListError outside 0..Count-1.
    TTbGrdHdr *GetHeader(int I) const;
    // The first header whose FieldName is Name (case-sensitive); nullptr when none.
    TTbGrdHdr *GetHeaderByName(const QString &Name) const;
    QString GetText(int I) const;
    int IndexOf(const TTbGrdHdr *Hdr) const;
    // Ends the edits that are open, in column order.
    void StopEditing();

private:
    friend class TTbGrdHdr;
    void forget(TTbGrdHdr *Hdr);
    template <class T> T *addOwned(const QString &Name);

    QPointer<TTbEventGrid> FGrid;
    std::vector<TTbGrdHdr *> FList; // not owned
    bool FReadOnly = true;
};

// ---------------------------------------------------------------------------------------------
// The grid's cells, current cell, active cell and column widths, without a widget

// The state the platform grid and the event grid keep about rows, columns and the current and
// active cells, and the cell selection with its veto. The view that shows it is the Host.
class GridSelection
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        // The grid's dispatchers (they check their own conditions).
        virtual void ChangeCol(int aOldCol, int aNewCol) = 0;
        virtual void ChangeRow(int aOldRow, int aNewRow) = 0;
        // The column's header starts editing the cell.
        virtual void startCellEdit(int aCol, int aRow) = 0;
        // The current cell moved (Show: bring it into view).
        virtual void currentCellChanged(bool Show) = 0;
        // Row or column count, or the height of the first data row, changed.
        virtual void countsChanged() = 0;
        virtual void columnWidthChanged(int aCol, int aWidth) = 0;
    };

    explicit GridSelection(Host &aHost) : FHost(aHost) {}

    TTbGrdHdrList *header() const { return FHeader; }
    void setHeader(TTbGrdHdrList *aHeader) { FHeader = aHeader; }
    // Headers that describe a column (a cleared list leaves columns without one).
    int headerCount() const;
    TTbGrdHdr *headerAt(int aCol) const;

    // The platform grid: one header row, no fixed column.
    static constexpr int FixedRows = 1;
    int rowCount() const { return FRowCount; }
    int colCount() const { return FColCount; }
    // EListError for fewer than one column.
    void setColCount(int aCount);
    int row() const { return FRow; }
    int col() const { return FCol; }
    // The platform's move of the current cell: refused with EListError outside the data cells,
    // else the cell selection decides; True when the current cell moved.
    bool moveCurrent(int aCol, int aRow, bool Show = true);
    void setRow(int aRow);
    void setCol(int aCol, bool Show = true);
    static constexpr int DefaultRowHeight = 18;
    static constexpr int HeaderRowHeight = 20;
    int rowHeight(int aRow) const;
    int colWidth(int aCol) const;
    // A width the user dragged; it lasts until the next layout.
    void setColWidth(int aCol, int aWidth);

    int rowLimit() const { return FRowLimit; }
    void setRowLimit(int N);
    int activeRow() const { return FActiveRow; }
    int activeCol() const { return FActiveCol; }
    void setActiveRow(int R);
    void setActiveCol(int C, bool Show = true);

    bool selectCell(int aCol, int aRow, bool Show = true);
    int firstEnter(int aFrom) const;
    // The column layout for a grid whose client area is aClientWidth wide.
    void resizedColumns(int aClientWidth);
    // The last step of resizedColumns: cut columns widened where there is room (aSpare pixels
    // no column takes, and what shared columns have above their least width).
    void widenCutColumns(int aSpare, const std::function<void(int, TTbGrdHdr *, int)> &aApply);

private:
    Host &FHost;
    QPointer<TTbGrdHdrList> FHeader;
    int FRowCount = 5;
    int FColCount = 5;
    int FRow = FixedRows;
    int FCol = 0;
    int FFirstRowHeight = DefaultRowHeight;
    std::vector<int> FColWidths = std::vector<int>(5, 64);
    int FRowLimit = 4;
    int FActiveRow = 0;
    int FActiveCol = 0;
};

// ---------------------------------------------------------------------------------------------
// The grid

class TTbEventGrid : public QTableView, private GridSelection::Host
{
    Q_OBJECT
public:
    explicit TTbEventGrid(QWidget *AOwner = nullptr);
    ~TTbEventGrid() override;

    // Asked for a data cell's value before it is drawn or edited: the handler stores the value
    // into the header's Value. Handlers answer from memory: every visible cell asks on each paint.
    TTbCellEvent OnGetCellData;
    // Asked for a data cell's look before it is drawn.
    TTbCellPropEvent OnGetCellProp;
    // The column headers (not owned); column i is described by header i.
    TTbGrdHdrList *Header() const { return FSel.header(); }
    // Asked before an in-cell editor opens; may forbid the edit (aReadOnly).
    TTbCellEditEvent OnCellEdit;
    // Told after an in-cell edit ended; the header's Value holds the edited value.
    TTbCellEvent OnCellDoneEdit;
    TTbCellEvent OnFixedCellClick;
    TTbGrdHdrEvent OnChangeSort;
    // Number of data rows: 4 after construction.
    int RowLimit() const { return GetRowLimit(); }
    virtual int GetRowLimit() const { return FSel.rowLimit(); }
    // N > 0: N data rows; N <= 0: one invisible data row of height 0.
    virtual void SetRowLimit(int N);
    // The data row that is current for the viewer; 0 (the header row) before any.
    int ActiveRow() const { return FSel.activeRow(); }
    // Nothing for the active row or a header row; else moves the current cell there (which may
    // start an edit) and makes R active.
    void SetActiveRow(int R);
    int ActiveCol() const { return FSel.activeCol(); }
    // Show scrolls the cell into view; a change of the columns does not.
    void SetActiveCol(int C, bool Show = true);
    TTbColEvent OnChangeCol;
    TTbRowEvent OnChangeRow;
    // May paint a cell itself and suppress the grid's painting (Handled).
    TTbDrawCell OnCustomDraw;
    // Keyboard navigation in an editor ran past the last row; the handler may add rows.
    TTbCellEvent OnNewRow;

    // Attaches the header list (the list's SetGrid calls this) and lays the columns out.
    void SetHeader(TTbGrdHdrList *List);
    // The next column after From that may be entered, wrapping to the start; -1 when none.
    int GetFirstEnter(int From) const { return FSel.firstEnter(From); }
    // Recomputes every column width from the headers.
    void ResizedColumns();
    // ResizedColumns once the events of now are handled (a column found too narrow while
    // painting); several asks make one layout.
    void ResizedColumnsLater();
    // Repaints row R only; Refresh repaints every cell.
    void RefreshRow(int R);
    virtual void Refresh();

    // Event dispatchers: each calls its event when a handler is assigned.
    virtual void GetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    virtual void GetCellProp(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                             QColor &aFontColor, TCellAlignment &Alignment);
    virtual void CellEdit(int aCol, int aRow, QWidget *aControl, bool &aReadOnly);
    virtual void CellDoneEdit(int aCol, int aRow, TTbGrdHdr *aHeader);
    virtual void FixedCellClick(int aCol, int aRow, TTbGrdHdr *aHeader);
    // Only for a sortable header: OnChangeSort, then the grid repaints.
    virtual void ChangeSort(TTbGrdHdr *aHeader);
    // Only when the columns differ and aNewCol is a header's column.
    void ChangeCol(int aOldCol, int aNewCol) override;
    // Only when the rows differ and aNewRow is at most RowLimit.
    void ChangeRow(int aOldRow, int aNewRow) override;
    // Only for ARow at most RowLimit; the handler's Handled.
    virtual bool CustomDraw(QPainter *aCanvas, int ACol, int ARow, const QRect &ARect, TGridDrawState AState);

    // The platform grid. Cells are (column, row) with row 0 the header row.
    int FixedRows() const { return GridSelection::FixedRows; }
    int RowCount() const { return FSel.rowCount(); }
    int ColCount() const { return FSel.colCount(); }
    void SetColCount(int N) { FSel.setColCount(N); }
    // The current cell; setting it runs the cell selection (EListError outside the data cells).
    int Row() const { return FSel.row(); }
    void SetRow(int R) { FSel.setRow(R); }
    int Col() const { return FSel.col(); }
    void SetCol(int C) { FSel.setCol(C); }
    int DefaultRowHeight() const { return GridSelection::DefaultRowHeight; }
    int RowHeights(int R) const { return FSel.rowHeight(R); }
    int ColWidths(int C) const { return FSel.colWidth(C); }
    // The cell's rectangle in the coordinates of the data area (viewport), the header row's in
    // those of the header; empty for a cell outside the grid.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under point (X, Y) of the grid widget; (-1, -1) outside the cells.
    QPoint MouseCoord(int X, int Y) const;

    // The platform's paint of one cell (the canvas prepared with the cell's fill, font and
    // text colour), cell selection, and mouse-up (X, Y in the grid widget's coordinates).
    virtual void DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &ARect, TGridDrawState AState);
    bool SelectCell(int ACol, int ARow) { return FSel.selectCell(ACol, ARow); }
    virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Ends the open in-cell edit (its exit may raise and keep it open) and takes the focus.
    void TakeFocus();
    const GridSelection &Selection() const { return FSel; }

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious) override;

private:
    friend class EventGridDelegate;
    friend class EventGridHeaderView;
    void startCellEdit(int aCol, int aRow) override;
    void currentCellChanged(bool Show) override;
    void countsChanged() override;
    void columnWidthChanged(int aCol, int aWidth) override;
    void syncCurrent(bool Show);
    // Paints one cell with the platform's preparation; exceptions of handlers are reported
    // once (until the data changes) instead of unwinding through the paint.
    void paintCell(QPainter *aPainter, int ACol, int ARow, const QRect &ARect, TGridDrawState AState);

    GridSelection FSel{*this};
    EventGridModel *FModel = nullptr;           // owned (Qt parent)
    EventGridHeaderView *FHeaderView = nullptr; // owned (Qt parent)
    EventGridDelegate *FDelegate = nullptr;     // owned (Qt parent)
    bool FSyncing = false;
    bool FPaintErrorShown = false;
    bool FApplyingWidths = false;
    bool FLayoutPending = false;
    int FLaidOutWidth = -1; // the client width of the last layout
};

// A spin edit with no behaviour of its own; no header uses it.
class TMySpinEdit : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
};
