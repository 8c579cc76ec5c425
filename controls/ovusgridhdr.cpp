// Unit ovuSGrid of tb_visual: the column headers of the event grid, their drawing and their
// in-cell edit cycle, and the header list.
#include "ovusgrid.h"

#include "rtlconvert.h"
#include "rtldecimaltext.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "utbfields.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>

#include <algorithm>

namespace
{

// The sort arrow glyph, loaded once per application.
QPixmap sortGlyph(TCellSort aSort)
{
    // Values other than csAcs give the down arrow, csNone included, so DrawHdr tests for csNone
    // before it calls this.
    const QString name = aSort == csAcs ? QStringLiteral(":/tb_visual/grid/PCX_SORTUP.png")
                                        : QStringLiteral(":/tb_visual/grid/PCX_SORTDOWN.png");
    QPixmap glyph;
    // QPixmapCache may evict an entry when it fills up; find then fails and the glyph is loaded
    // again.
    if (!QPixmapCache::find(name, &glyph)) {
        glyph.load(name);
        QPixmapCache::insert(name, glyph);
    }
    return glyph;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TTbGrdHdr

TTbGrdHdr::TTbGrdHdr(QObject *AOwner) : QObject(AOwner) {}

TTbGrdHdr::~TTbGrdHdr()
{
    // The list keeps raw pointers, so a header deleted on its own must take itself out. The list's
    // destructor and Clear set Header to null first, which skips this step.
    if (Header)
        Header->forget(this);
}

void TTbGrdHdr::SetFieldName(const QString &Text)
{
    FFieldName = Text;
    // The field name serves as caption only while there is none; a caption set earlier stays.
    // SetName passes its text down the same way, so one name can fill the object name, the field
    // name and the caption.
    if (FCaption.isEmpty())
        SetCaption(Text);
}

void TTbGrdHdr::SetCaption(const QString &Text)
{
    FCaption = Text;
}

void TTbGrdHdr::SetName(const QString &Text)
{
    setObjectName(Text);
    if (FFieldName.isEmpty())
        SetFieldName(Text);
}

void TTbGrdHdr::SetCellSort(TCellSort S)
{
    // The new order is stored before the grid is told, so ChangeSort can already read it from this
    // header.
    FSort = S;
    if (TTbEventGrid *grid = GetGrid())
        grid->ChangeSort(this);
}

void TTbGrdHdr::SetColumnWidth(int N)
{
    FColumnWidth = N;
    if (TTbEventGrid *grid = GetGrid())
        grid->ResizedColumns();
}

// Keeps the widest content seen so far; the figure only grows. It is reached from drawValue, thus
// in the middle of painting. A column with the wsSpace style or a width in UserWidth records the
// figure but asks for no new layout.
void TTbGrdHdr::NoteContentWidth(int aWidth) const
{
    if (aWidth <= FContentWidth)
        return;
    FContentWidth = aWidth;
    if (aWidth > FWidth && WidthStyle != wsSpace && UserWidth == 0)
        if (TTbEventGrid *grid = GetGrid())
            grid->ResizedColumnsLater();
}

TTbEventGrid *TTbGrdHdr::GetGrid() const
{
    return Header ? Header->Grid() : nullptr;
}

QString TTbGrdHdr::GetText() const
{
    if (!Header)
        return {};
    return QStringLiteral("Hdr%1").arg(Header->IndexOf(this));
}

void TTbGrdHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState)
{
    if (TTbEventGrid *grid = GetGrid()) {
        // GetCellProp works on copies of the painter's settings, which go back to the painter
        // afterwards. It may change Alignment as well, and the text headers read that right after
        // this call.
        QBrush brush = Canvas->brush();
        QFont font = Canvas->font();
        QColor color = Canvas->pen().color();
        grid->GetCellProp(ACol, ARow, this, brush, font, color, Alignment);
        Canvas->setBrush(brush);
        Canvas->setFont(font);
        Canvas->setPen(color);
        // One header object serves all rows of its column, so the null mark of the cell fetched
        // before must be cleared before the grid supplies this one.
        IsNull = false;
        grid->GetCellData(ACol, ARow, this);
    }
    Canvas->fillRect(Rect, Canvas->brush());
}

void TTbGrdHdr::DrawHdr(QPainter *Canvas, int, int, const QRect &Rect, TGridDrawState)
{
    QFont font = Canvas->font();
    font.setBold(true);
    Canvas->setFont(font);
    Canvas->drawText(Rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     FCaption);
    // The glyph is painted after the caption and covers the end of a long one. In a cell at x 100
    // that is 80 wide it starts at x 162, which is 18 pixels from the right edge.
    if (FSort != csNone)
        Canvas->drawPixmap(Rect.x() + Rect.width() - 18, Rect.y() + 2, sortGlyph(FSort));
}

void TTbGrdHdr::EditExit(QObject *)
{
    // A header of this base class never opens an editor and its CellEdit leaves FEditing alone, so
    // StopEdit does not lead here. Kinds that can be edited override the method.
    Abort(QStringLiteral("TTbGrdHdr has no editor"));
}

void TTbGrdHdr::MsgEditKeyDown(QWidget *, QKeyEvent *aMessage, bool &aInherited)
{
    // False means the key is used up here. It is set before the switch so that it also holds when
    // a refused value throws out of one of the focus methods; only the default branch hands the
    // key back to the editor.
    aInherited = false;
    switch (aMessage->key()) {
    case Qt::Key_Up:
        FocusCellUp();
        break;
    case Qt::Key_Down:
        FocusCellDown();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        FocusCellNext();
        break;
    case Qt::Key_Left:
        FocusCellPrev();
        break;
    case Qt::Key_Tab:
        // Tab ends the edit and goes on to the next cell, Shift+Tab to the one before.
        FocusCellNext();
        break;
    case Qt::Key_Backtab:
        FocusCellPrev();
        break;
    case Qt::Key_Escape:
        CancelEdit();
        break;
    default:
        aInherited = true;
        break;
    }
}

void TTbGrdHdr::CancelEdit() {}

void TTbGrdHdr::CellEdit(int ACol, int ARow)
{
    // closeEditor later reports the end of the edit for this cell, and openEditor compares against
    // it to see whether the editor moves.
    EditCol = ACol;
    EditRow = ARow;
}

void TTbGrdHdr::StopEdit()
{
    // Only an open edit ends: a closed editor's text or a never edited cell (the header row)
    // is no edited value.
    if (FEditing)
        EditExit(nullptr);
}

void TTbGrdHdr::SortClick(Qt::KeyboardModifiers Shift)
{
    // The current order is the index into this table, so its sequence must fit the numbering of
    // TCellSort.
    static const TCellSort next[] = {csAcs, csDesc, csNone};
    // SetCellSort runs the grid's ChangeSort, during which this header may be destroyed or leave
    // its list; both are tested before members are used again.
    QPointer<TTbGrdHdr> self(this);
    SetCellSort(next[FSort]);
    // With Ctrl held the other columns keep their order, which allows sorting by several columns.
    if (!self || !Header || (Shift & Qt::ControlModifier))
        return;
    // The others are reset through the field, not through SetCellSort, so the grid gets no further
    // ChangeSort for each of them.
    for (int i = 0; i < Header->Count(); ++i) {
        TTbGrdHdr *other = Header->GetHeader(i);
        if (other != this)
            other->FSort = csNone;
    }
}

void TTbGrdHdr::EditKeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    switch (Key) {
    case Qt::Key_Tab:
        FocusCellNext();
        break;
    case Qt::Key_Up:
        FocusCellUp();
        break;
    case Qt::Key_Down:
        FocusCellDown();
        break;
    default:
        break;
    }
}

namespace
{

// Starts the edit of column C's header in row R.
void editCell(TTbEventGrid *aGrid, int C, int R)
{
    // GetHeader throws on a bad index, hence the range test; a column outside the list starts no
    // edit.
    if (TTbGrdHdrList *list = aGrid->Header(); list && C >= 0 && C < list->Count())
        list->GetHeader(C)->CellEdit(C, R);
}

// The column that follows From for an edit: the next one that may be entered, or From itself
// when it is the only one; -1 when no column may be entered.
int nextEntered(TTbEventGrid *aGrid, int From)
{
    const int c = aGrid->GetFirstEnter(From);
    if (c >= 0)
        return c;
    TTbGrdHdrList *list = aGrid->Header();
    return list && From >= 0 && From < list->Count() && list->GetHeader(From)->Entered ? From : -1;
}

} // namespace

void TTbGrdHdr::FocusCellUp()
{
    TTbEventGrid *grid = GetGrid();
    // On the first row below the fixed ones the method returns before EditExit, so the editor
    // stays open there.
    if (!grid || grid->Row() <= grid->FixedRows())
        return;
    // Ending the edit calls back into the grid, which may be gone afterwards.
    QPointer<TTbEventGrid> guard(grid);
    EditExit(nullptr);
    if (guard)
        grid->SetRow(grid->Row() - 1);
}

void TTbGrdHdr::FocusCellDown()
{
    // EditExit may destroy this header. It may also throw for a refused value, and then the row
    // does not change.
    QPointer<TTbGrdHdr> self(this);
    EditExit(nullptr);
    if (!self)
        return;
    QPointer<TTbEventGrid> grid = GetGrid();
    if (!grid)
        return;
    // On the last row the handler is asked for a new one. With 5 rows and row 4 current it gets
    // row number 5; the row count is then read again, so the move happens only if a row was really
    // added and the grid still exists.
    if (grid->Row() == grid->RowCount() - 1 && grid->OnNewRow)
        grid->OnNewRow(0, grid->Row() + 1, this);
    if (grid && grid->Row() < grid->RowCount() - 1)
        grid->SetRow(grid->Row() + 1);
}

void TTbGrdHdr::FocusCellNext()
{
    QPointer<TTbGrdHdr> self(this);
    EditExit(this);
    if (!self)
        return;
    QPointer<TTbEventGrid> grid = GetGrid();
    if (!grid || !Header)
        return;
    int C = grid->ActiveCol();
    int R = grid->ActiveRow();
    const int last = Header->Count() - 1;
    // The last row that may be edited, inclusive. It is kept from before OnNewRow so that the
    // method can tell afterwards whether a row was added.
    const int limit = grid->RowLimit();
    if (C < last) {
        C = nextEntered(grid, C);
        if (C < 0)
            return;
        grid->SetActiveCol(C);
        editCell(grid, C, R);
        return;
    }
    // From the last column the edit goes on in the next row.
    ++R;
    if (R <= limit) {
        C = nextEntered(grid, C);
        if (C < 0)
            return;
        grid->SetActiveCol(C);
        grid->SetActiveRow(R);
        editCell(grid, C, R);
        return;
    }
    if (!grid->OnNewRow)
        return;
    // With a limit of 7 and the edit in the last column of row 7, the handler is called with row
    // 8. If RowLimit still gives 7 afterwards, nothing was added and the edit just ends; if it
    // gives 8, the edit opens in row 8.
    grid->OnNewRow(C, R, this);
    if (!grid || grid->RowLimit() <= limit)
        return;
    R = grid->RowLimit();
    C = nextEntered(grid, 0);
    if (C < 0)
        return;
    grid->SetActiveRow(R);
    grid->SetActiveCol(C);
    editCell(grid, C, R);
}

void TTbGrdHdr::FocusCellPrev()
{
    QPointer<TTbGrdHdr> self(this);
    EditExit(this);
    if (!self)
        return;
    QPointer<TTbEventGrid> grid = GetGrid();
    if (!grid || !Header)
        return;
    int C = grid->ActiveCol();
    int R = grid->ActiveRow();
    if (C > 0) {
        --C;
        grid->SetActiveCol(C);
        editCell(grid, C, R);
        return;
    }
    // From column 0 the edit goes to the last column of the row above. In the first row below the
    // fixed ones there is no such row, so the edit has ended and no cell is opened.
    --R;
    if (R >= grid->FixedRows()) {
        C = Header->Count() - 1;
        grid->SetActiveCol(C);
        grid->SetActiveRow(R);
        editCell(grid, C, R);
    }
}

// ---------------------------------------------------------------------------------------------
// Text headers and the edit cycle

int TTbGrdTextHdr::QtTextFlags(unsigned aFlags)
{
    // Left and top have no bit of their own and are what remains when the others are absent.
    // DT_CENTER wins over DT_RIGHT and DT_VCENTER over DT_BOTTOM. DT_NOPREFIX needs no
    // counterpart, because Qt treats an ampersand as plain text unless told otherwise.
    int flags = 0;
    if (aFlags & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (aFlags & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (aFlags & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (aFlags & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (aFlags & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    return flags;
}

TTbGrdTextHdr::~TTbGrdTextHdr()
{
    if (FEdit) {
        // The callbacks hold this header's address. They are removed before the editor goes, since
        // a widget losing focus while it is destroyed could otherwise call into a half destroyed
        // header.
        FEdit->OnExit = nullptr;
        FEdit->OnMsgKeyDown = nullptr;
    }
}

void TTbGrdTextHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    // Must come first: the grid may change Alignment in this call, and the flags below are derived
    // from it.
    TTbGrdHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    static const unsigned horizontal[] = {0, DT_CENTER, DT_RIGHT};
    static const unsigned vertical[] = {0, DT_VCENTER, DT_BOTTOM};
    // The remainder by 3 picks the horizontal place and the quotient the vertical one. Alignment 5
    // gives 2 and 1, so right and vertically centred.
    const int a = int(Alignment) % 9;
    DrawFlags = DT_NOPREFIX | DT_SINGLELINE | horizontal[a % 3] | vertical[a / 3];
}

QString TTbGrdTextHdr::FitText(const QFontMetrics &aMetrics, int aWidth, const QString &aText, int &aFlags)
{
    // A character takes a pixel at least: a long value is cut to what a cell can show before
    // it is measured.
    const QString shown = aText.left(std::max(aWidth, 0) + 2);
    if (aMetrics.horizontalAdvance(shown) <= aWidth)
        return shown;
    // A cut text is drawn from the left whatever the column's alignment, so that its beginning
    // shows and the ellipsis stands at the right. aFlags changes only in this case.
    aFlags = (aFlags & ~int(Qt::AlignHorizontal_Mask)) | Qt::AlignLeft;
    return aMetrics.elidedText(shown, Qt::ElideRight, aWidth, Qt::TextSingleLine);
}

void TTbGrdTextHdr::drawValue(QPainter *Canvas, const QRect &Rect, const QString &Text) const
{
    int flags = QtTextFlags(DrawFlags);
    const QFontMetrics metrics(Canvas->font());
    // A value that could not be read takes the place of the normal text and is drawn in red. Save
    // and restore keep the red pen from reaching the next cell.
    if (!Unreadable.isEmpty()) {
        const QString shown = FitText(metrics, Rect.width(), Unreadable, flags);
        Canvas->save();
        Canvas->setPen(Qt::red);
        Canvas->drawText(Rect, flags, shown);
        Canvas->restore();
        return;
    }
    // Width() less Rect.width() is what the column needs besides the text. For a column of 120, a
    // rectangle of 116 and a text of 150 pixels, the width noted below is 155.
    const QString shown = FitText(metrics, Rect.width(), Text, flags);
    // A cut value tells the column how wide it would have to be (a text of a few hundred
    // characters is wider than any screen).
    if (shown != Text)
        NoteContentWidth(metrics.horizontalAdvance(Text.left(300)) + Width() - Rect.width() + 1);
    Canvas->drawText(Rect, flags, shown);
}

void TTbGrdTextHdr::refused(const QString &aMessage)
{
    if (FEdit)
        FEdit->ShowRefusal(aMessage);
}

void TTbGrdTextHdr::takeEditText(QString &Value)
{
    // EditExit can arrive again while the editor closes, because it loses the focus then. FEditing
    // is already false at that point and the second call does nothing.
    if (!FEditing)
        return;
    // The value must be stored before closeEditor, which hands this header to the grid's
    // CellDoneEdit.
    Value = FEdit->ValueText();
    closeEditor();
}

void TTbGrdTextHdr::CancelEdit()
{
    // The typed text is dropped without being read or checked, so cancelling cannot be refused.
    // The grid still gets its CellDoneEdit from closeEditor.
    if (!FEditing)
        return;
    FEdit->clear(); // and a refusal shown with it
    FEdit->setModified(false);
    closeEditor();
}

std::unique_ptr<GridCellEdit> TTbGrdTextHdr::makeEditor() const
{
    return std::make_unique<TTBGrdEdit>();
}

void TTbGrdTextHdr::openEditor(int ACol, int ARow)
{
    // The same editor moved to another cell ends its edit there first when the user changed
    // the text: nothing typed is lost.
    if (FEditing && (EditCol != ACol || EditRow != ARow) && FEdit->isModified()) {
        // If the old cell's value is refused, the exception leaves openEditor here: the editor
        // stays where it was, and EditCol and EditRow still name the old cell.
        QPointer<TTbGrdHdr> self(this);
        EditExit(FEdit.get());
        if (!self)
            return;
    }
    // The qualified call is needed: the kinds of header override CellEdit to call openEditor, so a
    // plain call would recurse without end.
    TTbGrdHdr::CellEdit(ACol, ARow);
    TTbEventGrid *grid = GetGrid();
    if (!grid)
        return;
    // The editor is made at the first edit and reused for later cells of the column.
    if (!FEdit)
        FEdit = makeEditor();
    // The grid is told of a read-only cell too, but the method then returns before the editor is
    // filled or shown.
    grid->CellEdit(ACol, ARow, FEdit.get(), ReadOnly);
    if (ReadOnly)
        return;
    const QRect rect = grid->CellRect(ACol, ARow);
    // The header still holds whichever cell was fetched last, often one that was just painted, so
    // the data of the cell to edit is fetched anew.
    IsNull = false;
    grid->GetCellData(ACol, ARow, this);
    // setParent hides a widget, so it is called only when the parent differs and always before
    // show.
    if (FEdit->parentWidget() != grid->viewport())
        FEdit->setParent(grid->viewport());
    FEdit->setGeometry(rect);
    FEdit->show();
    FEdit->SetValueText(IsNull ? QString() : editText());
    FEdit->OnExit = [this](QObject *Sender) { EditExit(Sender); };
    FEdit->OnMsgKeyDown = [this](QWidget *Sender, QKeyEvent *aMessage, bool &aInherited) {
        MsgEditKeyDown(Sender, aMessage, aInherited);
    };
    FEdit->selectAll();
    // Set only when the editor is filled and in place. A callback that fires earlier finds no edit
    // and stores nothing; setFocus comes after, when the editor is ready for keys.
    FEditing = true;
    FEdit->setFocus(Qt::OtherFocusReason);
}

void TTbGrdTextHdr::closeEditor()
{
    // Cleared before anything else, because moving the focus and hiding the editor can both
    // trigger OnExit, and EditExit must then find no open edit.
    FEditing = false;
    TTbEventGrid *grid = GetGrid();
    // The focus goes back to the grid rather than to the next control of the window.
    if (grid && FEdit->hasFocus())
        grid->setFocus(Qt::OtherFocusReason);
    FEdit->hide();
    // Kept as the last step: the grid's handler may destroy this header, so no member may be
    // touched after it. For that reason the EditExit methods also end with closeEditor.
    if (grid)
        grid->CellDoneEdit(EditCol, EditRow, this);
}

// ---------------------------------------------------------------------------------------------
// Header kinds

TTbGrdStrHdr::TTbGrdStrHdr(QObject *AOwner) : TTbGrdTextHdr(AOwner)
{
    SetWidth(120);
}

void TTbGrdStrHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    // The base call has the grid put this cell's data into the header, so Value may be read only
    // after it. The other kinds keep the same order.
    TTbGrdTextHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    drawValue(Canvas, Rect, Value);
}

void TTbGrdStrHdr::EditExit(QObject *)
{
    takeEditText(Value);
}

void TTbGrdStrHdr::CellEdit(int ACol, int ARow)
{
    openEditor(ACol, ARow);
}

TTbGrdIntHdr::TTbGrdIntHdr(QObject *AOwner) : TTbGrdTextHdr(AOwner)
{
    SetWidth(45);
    Alignment = caTopRight;
}

void TTbGrdIntHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TTbGrdTextHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    drawValue(Canvas, Rect, IsNull ? QString() : QString::number(Value));
}

void TTbGrdIntHdr::EditExit(QObject *)
{
    if (!FEditing)
        return;
    const QString text = FEdit->text();
    const QString trimmed = text.trimmed();
    // An emptied editor closes without an error and leaves Value as it is.
    if (!trimmed.isEmpty()) {
        qint64 value = 0;
        if (!TryStrToInt64(trimmed, value)) {
            const QString message = Format(QStringLiteral("\"%s\" is not integer value."), {text});
            // The message is shown in the editor before Abort leaves the method. closeEditor is
            // not reached, so the edit stays open with the typed text for the user to correct.
            refused(message);
            Abort(message);
        }
        Value = value;
    }
    closeEditor();
}

void TTbGrdIntHdr::CellEdit(int ACol, int ARow)
{
    openEditor(ACol, ARow);
}

std::unique_ptr<GridCellEdit> TTbGrdIntHdr::makeEditor() const
{
    return std::make_unique<TTbGrdIntEdit>();
}

QString TTbGrdIntHdr::editText() const
{
    // An unreadable value is offered as its raw text, so the user corrects what is really there
    // and not a number put in its place.
    return Unreadable.isEmpty() ? QString::number(Value) : Unreadable;
}

TTbGrdFloatHdr::TTbGrdFloatHdr(QObject *AOwner) : TTbGrdTextHdr(AOwner)
{
    SetWidth(70);
    Alignment = caTopRight;
}

void TTbGrdFloatHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TTbGrdTextHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    drawValue(Canvas, Rect, IsNull ? QString() : ViewText());
}

void TTbGrdFloatHdr::EditExit(QObject *)
{
    if (!FEditing)
        return;
    const QString trimmed = FEdit->text().trimmed();
    if (!trimmed.isEmpty()) {
        double value = 0;
        if (!TryStrToFloat(trimmed, value)) {
            const QString message =
                Format(QStringLiteral("'%s' is not a valid floating point value"), {trimmed});
            refused(message);
            throw EConvertError(message);
        }
        Value = value;
        Exact = LongDecimalText(trimmed);
        if (const QString rounded = TypedScale >= 0 ? DecimalText(trimmed, TypedScale, u'.') : QString();
            !rounded.isEmpty()) {
            Value = rounded.toDouble();
            Exact = LongDecimalText(rounded);
        }
    }
    closeEditor();
}

void TTbGrdFloatHdr::CellEdit(int ACol, int ARow)
{
    openEditor(ACol, ARow);
}

std::unique_ptr<GridCellEdit> TTbGrdFloatHdr::makeEditor() const
{
    return std::make_unique<TTbGrdFloatEdit>();
}

QString TTbGrdFloatHdr::ViewText() const
{
    if (!Unreadable.isEmpty())
        return Unreadable;
    if (!Exact.isEmpty()) {
        // the column's scale, else the decimals the format gives ("%9.3f": 3), else all the
        // value has; an exact value never loses a digit it holds past the scale
        static const QRegularExpression fixed(QStringLiteral("^%-?\\d*\\.(\\d+)f$"));
        // The pattern has to match the whole format. One with further text, such as "%.2f kg",
        // counts as no match and the decimals then come from the value itself.
        const QRegularExpressionMatch m = fixed.match(ViewFormat);
        const qsizetype point = Exact.indexOf(u'.');
        const int held = point < 0 ? 0 : int(Exact.size() - point - 1);
        // For an Exact of 12.3456 held is 4. Scale 2 still shows 4 decimals and scale 6 shows 6;
        // without a scale "%9.3f" shows 3, and a format that does not match shows 4.
        const int decimals = Scale >= 0 ? qMax(Scale, held) : m.hasMatch() ? m.captured(1).toInt() : held;
        return DecimalText(Exact, decimals, FormatSettings().DecimalSeparator);
    }
    const QString text = Scale >= 0 ? ScaledFloatText(Value, Scale) : Format(ViewFormat, {Value});
    double shown = 0;
    // A small value must not look like zero: 0.0004 in the format "%.2f" would read 0.00, so it is
    // shown in full. A true zero keeps the formatted text.
    if (Value != 0 && TryStrToFloat(text.trimmed(), shown) && shown == 0)
        return FloatToStr(Value);
    return text;
}

QString TTbGrdFloatHdr::editText() const
{
    if (!Unreadable.isEmpty())
        return Unreadable;
    if (!Exact.isEmpty())
        return QString(Exact).replace(u'.', FormatSettings().DecimalSeparator);
    const QString text = ViewText();
    double shown = 0;
    // The displayed text is offered only if it reads back as the same number. 2.5 shown as 2.50 is
    // kept, while 2.3456 shown as 2.35 is replaced by the full value; otherwise opening and
    // leaving the editor would change the data.
    if (TryStrToFloat(text.trimmed(), shown) && shown == Value)
        return text;
    return FloatToStr(Value);
}

void TTbGrdDateHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TTbGrdTextHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    drawValue(Canvas, Rect, Value);
}

void TTbGrdDateHdr::EditExit(QObject *)
{
    // Value is text here, so what was typed is stored as it stands.
    takeEditText(Value);
}

void TTbGrdDateHdr::CellEdit(int ACol, int ARow)
{
    openEditor(ACol, ARow);
}

void TTbGrdMemoHdr::DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, TGridDrawState State)
{
    TTbGrdTextHdr::DrawCell(Canvas, ACol, ARow, Rect, State);
    // The text header's flags include DT_SINGLELINE, so a value of several lines is drawn in one.
    drawValue(Canvas, Rect, Value);
}

void TTbGrdMemoHdr::EditExit(QObject *)
{
    takeEditText(Value);
}

void TTbGrdMemoHdr::CellEdit(int ACol, int ARow)
{
    openEditor(ACol, ARow);
}

std::unique_ptr<GridCellEdit> TTbGrdMemoHdr::makeEditor() const
{
    return std::make_unique<TTBGrdMemoEdit>();
}

// ---------------------------------------------------------------------------------------------
// TTbGrdHdrList

TTbGrdHdrList::TTbGrdHdrList(QObject *AOwner) : QObject(AOwner) {}

// Child headers are deleted later, in the QObject destructor, when FList no longer exists. With
// Header null their own destructors do not call forget on it.
TTbGrdHdrList::~TTbGrdHdrList()
{
    // Headers owned by the list go with it; the others only lose their back link.
    for (TTbGrdHdr *hdr : FList)
        hdr->Header = nullptr;
    FList.clear();
}

void TTbGrdHdrList::SetGrid(TTbEventGrid *Grid)
{
    // The link runs both ways. FGrid is set first and the grid is called only if it does not have
    // this list yet, which keeps the two setters from calling each other in circles.
    FGrid = Grid;
    if (Grid && Grid->Header() != this)
        Grid->SetHeader(this);
}

void TTbGrdHdrList::SetReadOnly(bool B)
{
    FReadOnly = B;
    // Overwrites whatever ReadOnly the single headers had.
    for (TTbGrdHdr *hdr : FList)
        hdr->ReadOnly = B;
}

void TTbGrdHdrList::Clear()
{
    while (!FList.empty()) {
        TTbGrdHdr *hdr = FList.back();
        // The header leaves the list and loses its link before it is deleted, so its destructor
        // does not call back. Unlike the list's destructor, this deletes every header in the list
        // whoever its parent is, so each must have been created with new.
        FList.pop_back();
        hdr->Header = nullptr;
        delete hdr;
    }
}

void TTbGrdHdrList::AddHdr(TTbGrdHdr *Hdr)
{
    if (Hdr->Header && Hdr->Header != this)
        Hdr->Header->forget(Hdr); // a header has one list: the other would keep a freed header
    FList.push_back(Hdr);
    Hdr->Header = this;
    if (FGrid) {
        // The column count is raised first, so that the new column exists in the grid before one
        // is made active.
        FGrid->SetColCount(Count());
        const int c = FGrid->GetFirstEnter(0);
        if (c >= 0)
            // A column added scrolls nothing: the view may not have its width yet.
            FGrid->SetActiveCol(c, false);
    }
}

template <class T> T *TTbGrdHdrList::addOwned(const QString &Name)
{
    auto *hdr = new T(this); // owned by the list
    // Only the caption is set, before the grid hears of the header; the field name stays empty. A
    // later SetFieldName leaves a caption that is not empty unchanged.
    hdr->SetCaption(Name);
    AddHdr(hdr);
    return hdr;
}

TTbGrdStrHdr *TTbGrdHdrList::AddStringHdr(const QString &Name)
{
    return addOwned<TTbGrdStrHdr>(Name);
}

TTbGrdIntHdr *TTbGrdHdrList::AddIntegerHdr(const QString &Name)
{
    return addOwned<TTbGrdIntHdr>(Name);
}

TTbGrdFloatHdr *TTbGrdHdrList::AddFloatHdr(const QString &Name)
{
    return addOwned<TTbGrdFloatHdr>(Name);
}

TTbGrdMemoHdr *TTbGrdHdrList::AddMemoHdr(const QString &Name)
{
    return addOwned<TTbGrdMemoHdr>(Name);
}

TTbGrdHdr *TTbGrdHdrList::GetHeader(int I) const
{
    if (I < 0 || I >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(I));
    return FList[size_t(I)];
}

TTbGrdHdr *TTbGrdHdrList::GetHeaderByName(const QString &Name) const
{
    // Compares field names, not captions, with regard to case, and the first match wins.
    for (TTbGrdHdr *hdr : FList)
        if (hdr->FieldName() == Name)
            return hdr;
    return nullptr;
}

QString TTbGrdHdrList::GetText(int I) const
{
    return GetHeader(I)->GetText();
}

int TTbGrdHdrList::IndexOf(const TTbGrdHdr *Hdr) const
{
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == Hdr)
            return int(i);
    return -1;
}

void TTbGrdHdrList::StopEditing()
{
    // Ending an edit runs grid handlers that may delete headers or change the list, so the loop
    // walks a copy whose pointers turn null on deletion. A refused value throws out of the loop,
    // and the headers after it are not stopped.
    std::vector<QPointer<TTbGrdHdr>> headers(FList.begin(), FList.end());
    for (const auto &hdr : headers)
        if (hdr)
            hdr->StopEdit();
}

void TTbGrdHdrList::forget(TTbGrdHdr *Hdr)
{
    // Hdr is only compared, never dereferenced, so the call is valid from the header's own
    // destructor. The header's link back is left to the caller.
    FList.erase(std::remove(FList.begin(), FList.end(), Hdr), FList.end());
}
