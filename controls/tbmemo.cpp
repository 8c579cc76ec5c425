// Unit tbMemo: TTbMemo, the self-drawn editor control — painting with comment, string and
// keyword colouring, the gutter, the caret, scrolling, the key map, mouse editing with drag and
// drop, undo, find and the clipboard. The text model lives in tbmemolines.cpp.
#include "tbmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace
{

// The horizontal scroll range spans at least this many columns even when the lines are short,
// because the caret may stand past the end of a line. updateScrollRanges and SetLeftX take the
// largest of this, the longest line plus one and the caret's column plus one.
constexpr int MinColumnRange = 1000;

// The system's clipboard text has CR LF line ends; Linux programs expect LF.
QString toClipboardText(const QString &S)
{
    QString t = S;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

} // namespace

// Joins the line list, the key words and the undo ring. The ring is built on *FLines, so the class
// has to declare FLines ahead of FUndo: members are made in the order of declaration, not of this
// list.
TTbMemo::TTbMemo(QWidget *Parent)
    : QAbstractScrollArea(Parent), FLines(std::make_unique<TTBMemoLines>()),
      FKeyWords(std::make_unique<TTBKeyWords>()), FUndo(std::make_unique<TMemoUndoRing>(*FLines))
{
    // -1 marks a bookmark that is not set; 0 would be the first line.
    std::fill(std::begin(Bookmarks), std::end(Bookmarks), -1);
    FLines->OnChange = [this](TTBMemoLines *) { LinesChange(); };
    // Edits the line list reports go to the undo ring from here, so the editing methods below call
    // SaveUndo but record nothing themselves.
    FLines->OnEdit = [this](const TLineEdit &Edit) { FUndo->Record(Edit); };
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt no longer erases the viewport before a paint, so drawLines has to fill the whole of each
    // row it is asked for: gutter, cells and the space after the text.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves with no button down would not arrive, and mouseMoveEvent could not
    // change the pointer over a selection.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KeyWordColor = palette().color(QPalette::Text);
    KeyWordStyle = QFont::Bold;
    QFont f(QStringLiteral("Courier"));
    f.setPointSize(12);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    setFont(f);
    // ViewX and ViewY divide by the cell size measured here. The direct call makes sure it is
    // there whether or not setFont raised a change event.
    FontChange();
    updateScrollRanges();
}

// Both handlers capture this. They are taken off before the members are destroyed, so nothing that
// happens to the lines from then on can reach LinesChange or an undo ring that is already gone.
TTbMemo::~TTbMemo()
{
    FLines->OnChange = nullptr;
    FLines->OnEdit = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties and text access

void TTbMemo::SetSelStart(int Value)
{
    // Value is a character offset into the whole text, turned into column and line. Only the caret
    // moves; FSelFrom and FSelTo stay as they are.
    const QPoint p = TextOffsetToPos(*FLines, Value);
    setCaret(p);
}

// The lines are replaced before the caret goes home, because SetCurY limits its value by the
// number of lines present.
void TTbMemo::SetLines(const TTBMemoLines &Value)
{
    FLines->Assign(Value);
    SetCurX(0);
    SetCurY(0);
}

void TTbMemo::SetLines(const QStringList &Value)
{
    FLines->Assign(Value);
    SetCurX(0);
    SetCurY(0);
}

QString TTbMemo::GetText() const
{
    return FLines->Text();
}

void TTbMemo::SetText(const QString &Value)
{
    FLines->SetText(Value);
}

void TTbMemo::SetScrollBars(TScrollStyle Value)
{
    if (Value == FScrollBars)
        return;
    FScrollBars = Value;
    setVerticalScrollBarPolicy(Value == ssVertical || Value == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Value == ssHorizontal || Value == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
    updateScrollRanges();
}

QColor TTbMemo::Color() const
{
    // An invalid FColor means that no colour was set: the background then follows the palette,
    // also when the palette changes later. SetColor with an invalid colour goes back to that.
    return FColor.isValid() ? FColor : palette().color(QPalette::Base);
}

void TTbMemo::SetColor(const QColor &Value)
{
    FColor = Value;
    viewport()->update();
}

// The rows to repaint are worked out before the old ends are overwritten, so the highlight of the
// former selection is removed as well. With rows 2 to 4 selected before and row 6 now, rows 2 to 6
// are repainted.
void TTbMemo::SetSelection(QPoint From, QPoint To)
{
    const int a = std::min({FSelFrom.y(), FSelTo.y(), From.y(), To.y()});
    const int b = std::max({FSelFrom.y(), FSelTo.y(), From.y(), To.y()});
    FSelFrom = From;
    FSelTo = To;
    updateRows(a, b);
}

QChar TTbMemo::GetS(int X, int Y)
{
    return TextCharAt(*FLines, X, Y, FFlags);
}

void TTbMemo::SetS(int X, int Y, QChar C)
{
    if (X < 0 || Y < 0)
        return;
    FLines->BeginUpdate();
    // Empty lines are added until line Y exists: with 3 lines and Y = 5, 5 - 3 + 1 = 3 lines come
    // in as 3, 4 and 5.
    if (Y >= FLines->Count())
        FLines->ReplaceLines(FLines->Count(), 0, QStringList(Y - FLines->Count() + 1, QString()));
    QString s = FLines->Get(Y);
    // Blanks fill the gap up to column X: a line of 2 characters and X = 5 get 4 blanks, which
    // makes index 5 the last one.
    if (s.size() <= X)
        s += QString(X + 1 - s.size(), QLatin1Char(' '));
    s[X] = C;
    FLines->Put(Y, s);
    FLines->EndUpdate();
}

QString TTbMemo::GetWordAt(int X, int Y) const
{
    return TextWordAt(*FLines, X, Y);
}

QString TTbMemo::TabSpaces()
{
    // A tab width of zero or less is set to 2 for good. The Tab key in handleKey does the same
    // before it divides by TabStops.
    if (TabStops <= 0)
        TabStops = 2;
    return QString(TabStops, QLatin1Char(' '));
}

int TTbMemo::GetSSIdx(int Line) const
{
    if (Line < 0)
        return -1;
    Line = std::min(Line, FLines->Count() - 1);
    int state = -1;
    for (int i = 0; i <= Line; ++i)
        state = ScanLineState(FLines->Get(i), state);
    return state;
}

void TTbMemo::ChangeStatus()
{
    if (OnChangeStatus)
        OnChangeStatus(this);
}

// Runs on changes of the line list, whoever made them. Caret and selection are brought back inside
// the text before OnChange is raised, so a handler that reads them finds rows that exist.
void TTbMemo::LinesChange()
{
    // The caret and the selection stay inside the text when lines go away.
    const int last = std::max(FLines->Count() - 1, 0);
    if (FCurY > last)
        FCurY = last;
    // One end past the last line is enough to drop the whole selection onto the caret; it is not
    // shortened.
    if (FSelFrom.y() > last || FSelTo.y() > last)
        FSelFrom = FSelTo = QPoint(FCurX, FCurY);
    updateScrollRanges();
    if (OnChange)
        OnChange(this);
    // Set after OnChange and before ChangeStatus, so that the status handler sees the text as
    // modified.
    FModified = true;
    ChangeStatus();
    // While FEditing is above zero, an editing method of this class is at work and repaints the
    // rows it touched by itself. Changes from elsewhere have no such caller, so the whole view is
    // repainted for them.
    if (FEditing == 0) {
        FLines->UpdateStates(FTopY + ViewY());
        viewport()->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

int TTbMemo::ViewY() const
{
    // Counts the row cut off at the bottom too: with a height of 100 and lines of 16 it is 100 /
    // 16 + 1 = 7. Code that needs whole rows has to take one off.
    return viewport()->height() / FLineHeight + 1;
}

int TTbMemo::ViewX() const
{
    // Whole columns only, and 0 when the gutter takes up all the width. Callers that page by this
    // value raise it to 1 first, since their loops would not end with a step of 0.
    return std::max(viewport()->width() - gutterX(), 0) / FCharWidth;
}

// Measures the cell that all column and row arithmetic rests on. The lower limits of 2 keep the
// divisions in ViewX, ViewY and MouseToCursor away from zero. The raw fonts of both weights are
// kept for drawLines, which puts normal and bold glyphs on the same grid.
void TTbMemo::FontChange()
{
    const QFontMetrics fm(font());
    FCharWidth = std::max(fm.horizontalAdvance(QLatin1Char('O')) + 1, 2);
    FLineHeight = std::max(fm.height(), 2);
    FCharAscent = fm.ascent();
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    FRawNormal = QRawFont::fromFont(normal);
    FRawBold = QRawFont::fromFont(bold);
    updateScrollRanges();
    viewport()->update();
}

// Paints at once through repaint; the other methods only queue an update.
void TTbMemo::MyPaint()
{
    viewport()->repaint();
}

void TTbMemo::PaintLines(int From, int To)
{
    updateRows(From, To);
}

void TTbMemo::RepaintOn(int A, int B)
{
    updateRows(std::min(A, B), std::max(A, B));
}

// Cuts the rows to the visible ones, so callers may pass -1 or rows far below the text. With FTopY
// = 10, rows 5 to 12 become 10 to 12: a strip at the top edge, three lines high. Rows wholly
// outside the view give From > To and nothing happens.
void TTbMemo::updateRows(int From, int To)
{
    From = std::max(From, FTopY);
    To = std::min(To, FTopY + ViewY());
    if (From > To)
        return;
    viewport()->update(
        QRect(0, (From - FTopY) * FLineHeight, viewport()->width(), (To - From + 1) * FLineHeight));
}

// One line at a time has a colour of its own. An invalid Color takes the mark away and leaves
// FColorLine at -1. Both the row that loses the mark and the one that gets it are repainted.
void TTbMemo::SetColorLine(int Line, const QColor &Color)
{
    if (Line != FColorLine) {
        const int old = FColorLine;
        FColorLine = -1;
        FColorLineColor = QColor();
        updateRows(old, old);
        FColorLine = Color.isValid() ? Line : -1;
        FColorLineColor = FColorLine >= 0 ? Color : QColor();
        updateRows(FColorLine, FColorLine);
    } else if (Color != FColorLineColor) {
        FColorLineColor = Color;
        if (!Color.isValid())
            FColorLine = -1;
        updateRows(Line, Line);
    }
}

void TTbMemo::paintEvent(QPaintEvent *E)
{
    QPainter p(viewport());
    const QRect r = E->rect();
    if (r.isEmpty())
        return;
    const int from = FTopY + r.top() / FLineHeight;
    const int to = FTopY + r.bottom() / FLineHeight;
    drawLines(p, from, std::max(from, to));
    // The caret goes on last, over the text. Blinking therefore needs no more than an update of
    // its rectangle, which redraws the row with or without it.
    if (FCaretShown && FCaretBlinkOn && hasFocus())
        p.fillRect(caretRect(), palette().color(QPalette::Text));
}

// Draws the visible part of rows From to To. Each line is walked from column 0 even when the view
// is scrolled to the right, because the colour of a cell depends on the blocks and words that
// begin to its left. Cells are gathered into runs by the lambda cell and painted by flush.
void TTbMemo::drawLines(QPainter &P, int From, int To)
{
    const int count = FLines->Count();
    const int g = gutterX();
    const int width = viewport()->width();
    const int viewX = ViewX();
    const int viewY = ViewY();
    const QColor background = Color();
    const QColor fontColor = palette().color(QPalette::Text);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor gutterFace = palette().color(QPalette::Button);
    const bool fontBold = font().weight() >= QFont::Bold;
    QFont normalFont = font();
    normalFont.setWeight(QFont::Normal);
    QFont boldFont = font();
    boldFont.setWeight(QFont::Bold);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QGlyphRun glyphRun;
    QFont gutterFont = font();
    gutterFont.setWeight(QFont::Normal);

    // The selection may have been made backwards, so its ends are put in order first. In the test
    // below selA is included and selB is not.
    QPoint selA = FSelFrom;
    QPoint selB = FSelTo;
    if (PosLess(selB, selA))
        std::swap(selA, selB);
    const bool hasSelection = selA != selB;

    From = std::max(From, FTopY);
    To = std::min(To, FTopY + viewY);
    // CachedState is read for each drawn line below, so the states have to be brought up to the
    // last of them first.
    if (count > 0)
        FLines->UpdateStates(std::min(To, count - 1));

    auto drawGutter = [&](int Line, int Top) {
        if (!FGutter)
            return;
        P.fillRect(QRect(0, Top, FGutterWidth, FLineHeight), gutterFace);
        P.setPen(Qt::white);
        P.drawLine(FGutterWidth - 2, Top, FGutterWidth - 2, Top + FLineHeight - 1);
        P.setPen(Qt::black);
        P.setFont(gutterFont);
        P.drawText(1, Top + FCharAscent, QString::number(Line + 1));
        // A line with several bookmarks shows the lowest digit, since the loop stops at the first
        // match.
        for (int d = 0; d < 10; ++d) {
            if (Bookmarks[d] == Line) {
                const QString digit = QString::number(d);
                const int w = QFontMetrics(gutterFont).horizontalAdvance(digit);
                P.fillRect(QRect(0, Top, w, FLineHeight), QColor(0x00, 0xFF, 0x00));
                P.drawText(0, Top + FCharAscent, digit);
                break;
            }
        }
    };

    // A run of cells that share background, colour and weight, drawn at once.
    QString run;
    int runX = 0;
    int runTop = 0;
    QColor runBack;
    QColor runFore;
    bool runBold = false;
    bool runHasInk = false;
    // Fills the background of the whole run, then draws its glyphs, each at its own multiple of
    // FCharWidth, so the columns stay aligned whatever widths the font has. A run of blanks ends
    // after the fill.
    auto flush = [&]() {
        if (run.isEmpty())
            return;
        P.fillRect(QRect(runX, runTop, int(run.size()) * FCharWidth, FLineHeight), runBack);
        const bool blank = !runHasInk;
        if (!blank) {
            P.setPen(runFore);
            const QRawFont &raw = runBold ? FRawBold : FRawNormal;
            const QList<quint32> indexes = raw.isValid() ? raw.glyphIndexesForString(run) : QList<quint32>();
            // Glyph indexes can be matched to characters only when there is one for each. A
            // surrogate pair is two characters but one glyph, so a run that holds one is drawn
            // character by character below.
            const bool direct = indexes.size() == run.size();
            glyphs.clear();
            positions.clear();
            for (qsizetype i = 0; i < run.size(); ++i) {
                const QChar c = run.at(i);
                if (c == QLatin1Char(' ') || c.isLowSurrogate())
                    continue;
                // Index 0 is the font's missing glyph.
                if (direct && indexes[i] != 0) {
                    glyphs.append(indexes[i]);
                    positions.append(QPointF(i * FCharWidth, 0));
                    continue;
                }
                // A character the font lacks (or a pair of surrogates): drawn with font fallback.
                P.setFont(runBold ? boldFont : normalFont);
                QString one(c);
                if (c.isHighSurrogate() && i + 1 < run.size() && run.at(i + 1).isLowSurrogate())
                    one += run.at(i + 1);
                P.drawText(runX + int(i) * FCharWidth, runTop + FCharAscent, one);
            }
            if (!glyphs.isEmpty()) {
                glyphRun.setRawFont(raw);
                glyphRun.setGlyphIndexes(glyphs);
                glyphRun.setPositions(positions);
                P.drawGlyphRun(QPointF(runX, runTop + FCharAscent), glyphRun);
            }
        }
        run.clear();
    };
    // Adds one cell to the run, painting the run first when the background or row changes, when
    // the cell does not follow on directly, or when colour or weight differ between visible
    // characters. Blanks show neither, so they join any run of the same background: after a bold
    // word the blank stays in its run, and the next plain letter starts a new one.
    auto cell = [&](int X, int Top, QChar C, const QColor &Back, const QColor &Fore, bool Bold) {
        const bool ink = C != QLatin1Char(' ');
        if (!run.isEmpty() && (Back != runBack || Top != runTop || X != runX + run.size() * FCharWidth ||
                               (ink && runHasInk && (Fore != runFore || Bold != runBold)))) {
            flush();
        }
        if (run.isEmpty()) {
            runX = X;
            runTop = Top;
            runBack = Back;
            runHasInk = false;
        }
        // The first visible character sets colour and weight of the run; blanks ahead of it do not
        // count.
        if (ink && !runHasInk) {
            runFore = Fore;
            runBold = Bold;
            runHasInk = true;
        }
        run += C;
    };

    int top = (From - FTopY) * FLineHeight;
    for (int l = From; l <= To; ++l, top += FLineHeight) {
        drawGutter(l, top);
        // Below the last line the rest of the viewport is filled in one go, and the gutter is
        // drawn for the remaining rows, so the loop is done. Line numbers go on past the end of
        // the text.
        if (l >= count) {
            flush();
            P.fillRect(QRect(g, top, width - g, viewport()->height() - top), background);
            for (int r = l + 1, t = top + FLineHeight; r <= FTopY + viewY; ++r, t += FLineHeight)
                drawGutter(r, t);
            break;
        }
        const QString s = FLines->Get(l);
        const int len = int(s.size());
        int state = FLines->CachedState(l);
        QColor fore = fontColor;
        bool bold = fontBold;
        // A state of 1 or more is the number of the open block, one above its index in
        // StartStopKeys. Lower values mean plain text.
        if (state >= 1) {
            fore = StartStopKeys[state - 1].Color;
            bold = StartStopKeys[state - 1].Style >= QFont::Bold;
        }
        // Cells of a key word still to come. A word of 5 letters is looked up at its first one,
        // and the 4 after it only count this down and keep its colour.
        int keyword = 0;
        int x = g;
        // Includes column len, the cell of the line end, unless the line runs on past the right
        // edge.
        const int lastColumn = std::min(len, FLeftX + viewX);
        QColor lineEndBack = background;
        for (int p = 0; p <= lastColumn; ++p) {
            // The line end is treated as a carriage return, so it can be selected like a
            // character; it is painted as a blank.
            const QChar c = p < len ? s.at(p) : QChar(13);
            QColor back;
            if (l == FColorLine)
                back = FColorLineColor;
            else if (hasSelection && !PosLess(QPoint(p, l), selA) && PosLess(QPoint(p, l), selB))
                back = highlight;
            else
                back = background;
            const bool delimiter = IsDelimiter(c);
            if (keyword > 0) {
                --keyword;
            } else if (state < 1) {
                fore = fontColor;
                bold = fontBold;
                if (!delimiter) {
                    // Only whole words are key words: no colouring inside an identifier.
                    if (FKeyWords->Count() > 0 && (p == 0 || IsDelimiter(s.at(p - 1)))) {
                        int e = p;
                        while (e < len && !IsDelimiter(s.at(e)))
                            ++e;
                        if (FKeyWords->IndexOf(QStringView(s).mid(p, e - p)) >= 0) {
                            fore = KeyWordColor;
                            bold = KeyWordStyle >= QFont::Bold;
                            keyword = e - p - 1;
                        }
                    }
                } else {
                    const int k = BlockOpensAt(s, p);
                    if (k > 0) {
                        state = k;
                        fore = StartStopKeys[k - 1].Color;
                        bold = StartStopKeys[k - 1].Style >= QFont::Bold;
                    }
                }
            } else if (delimiter) {
                // The colour is taken before the state is dropped, so the character at which the
                // block closes still has the block's colour. The next one goes through the plain
                // branch again.
                fore = StartStopKeys[state - 1].Color;
                bold = StartStopKeys[state - 1].Style >= QFont::Bold;
                if (BlockClosesAt(state, s, p))
                    state = -1;
            }
            // The background of the line end is carried on to the right edge, so a selected line
            // break shows as a highlighted rest of the row.
            if (p == len)
                lineEndBack = back;
            // Cells left of the view have done their part for state and colour and are not
            // painted; x moves on for painted cells only.
            if (p >= FLeftX && p <= FLeftX + viewX) {
                QChar shown = c;
                if (p == len || c.unicode() < 32)
                    shown = QLatin1Char(' ');
                // Selected text is white on the highlight. The line marked by SetColorLine keeps
                // its own background and text colours even where it is selected.
                cell(x, top, shown, back, back == highlight && l != FColorLine ? QColor(Qt::white) : fore,
                     bold);
                x += FCharWidth;
            }
        }
        flush();
        if (len > lastColumn) {
            // The line runs on past the view: the last cell already reached the right edge.
        } else if (x < width) {
            P.fillRect(QRect(x, top, width - x, FLineHeight), lineEndBack);
        }
    }
    flush();
}

// ---------------------------------------------------------------------------------------------
// Caret

QRect TTbMemo::caretRect() const
{
    return QRect(gutterX() + (FCurX - FLeftX) * FCharWidth, (FCurY - FTopY) * FLineHeight, 2, FLineHeight);
}

void TTbMemo::ShowCaret()
{
    if (!hasFocus())
        return;
    FCaretShown = true;
    FCaretBlinkOn = true;
    // The flash time is a full period of on and off, so the timer runs at half of it. With zero no
    // timer is started and the caret stays on.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0)
        FBlink.start(flash / 2, this);
    viewport()->update(caretRect());
}

void TTbMemo::HideCaret()
{
    if (!FCaretShown)
        return;
    FCaretShown = false;
    FBlink.stop();
    viewport()->update(caretRect());
}

void TTbMemo::timerEvent(QTimerEvent *E)
{
    if (E->timerId() == FBlink.timerId()) {
        FCaretBlinkOn = !FCaretBlinkOn;
        viewport()->update(caretRect());
        return;
    }
    QAbstractScrollArea::timerEvent(E);
}

// Scrolls the caret into view, starts its blink anew with the caret visible, and reports the
// status. The caret setters end here.
void TTbMemo::UpdateCaret()
{
    const QRect oldCaret = caretRect();
    const int vy = std::max(ViewY(), 1);
    const int vx = std::max(ViewX(), 1);
    // Finds the first visible row or column T for caret C and V visible ones. One step outside
    // scrolls by one, a longer way by whole pages. With T = 10 and V = 7, C = 17 gives 11, C = 30
    // gives 24, and C = 2 gives 3, then -4, which ends as 0. V has to be at least 1, or the loops
    // would not end.
    auto follow = [](int T, int C, int V) {
        if (C == T - 1)
            T = C;
        if (C == T + V)
            T = C - V + 1;
        while (T > C)
            T -= V;
        while (T + V - 1 < C)
            T += V;
        return std::max(T, 0);
    };
    SetTopY(follow(FTopY, FCurY, vy));
    SetLeftX(follow(FLeftX, FCurX, vx));
    viewport()->update(oldCaret);
    if (hasFocus()) {
        FCaretShown = true;
        FCaretBlinkOn = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (flash > 0)
            FBlink.start(flash / 2, this);
        viewport()->update(caretRect());
    }
    ChangeStatus();
}

void TTbMemo::focusInEvent(QFocusEvent *E)
{
    // A text without lines gets an empty one, so that the caret has a line to stand on.
    if (FLines->Count() == 0)
        FLines->Add(QString());
    QAbstractScrollArea::focusInEvent(E);
    ShowCaret();
    if (OnEnter)
        OnEnter(this);
}

void TTbMemo::focusOutEvent(QFocusEvent *E)
{
    HideCaret();
    QAbstractScrollArea::focusOutEvent(E);
    // Raised last, after the caret is hidden and the base class is done; no member is used after
    // it. The reason of the focus change is not looked at here, so a handler that cares has to
    // find it out itself.
    if (OnExit)
        OnExit(this);
}

void TTbMemo::changeEvent(QEvent *E)
{
    QAbstractScrollArea::changeEvent(E);
    if (E->type() == QEvent::FontChange)
        FontChange();
    else if (E->type() == QEvent::PaletteChange)
        viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void TTbMemo::updateScrollRanges()
{
    // Setting a range or value makes the scroll bars call scrollContentsBy, which would take it
    // for the user's scrolling and move the caret; FScrolling holds that off. The former value is
    // put back instead of false, because the caller may have set the flag already.
    const bool scrolling = FScrolling;
    FScrolling = true;
    const int vy = ViewY();
    const int vx = std::max(ViewX(), 1);
    verticalScrollBar()->setRange(0, std::max(FLines->Count() - vy + 1, 0));
    verticalScrollBar()->setPageStep(vy);
    verticalScrollBar()->setValue(FTopY);
    const int columns = std::max({MinColumnRange, FLines->MaxLength() + 1, FCurX + 1});
    horizontalScrollBar()->setRange(0, std::max(columns - vx + 1, 0));
    horizontalScrollBar()->setPageStep(vx);
    horizontalScrollBar()->setValue(FLeftX);
    FScrolling = scrolling;
}

void TTbMemo::resizeEvent(QResizeEvent *E)
{
    QAbstractScrollArea::resizeEvent(E);
    updateScrollRanges();
}

void TTbMemo::SetTopY(int Value)
{
    Value = std::max(Value, 0);
    const int old = FTopY;
    if (Value == old)
        return;
    // caretRect depends on FTopY, so the old place has to be taken before the assignment.
    const QRect oldCaret = caretRect();
    FTopY = Value;
    const bool scrolling = FScrolling;
    FScrolling = true;
    // The top row may lie beyond the current range, for instance after Ctrl+Down at the end. The
    // range grows then, or the bar would cut the value and differ from FTopY.
    if (verticalScrollBar()->maximum() < Value)
        verticalScrollBar()->setMaximum(Value);
    verticalScrollBar()->setValue(Value);
    FScrolling = scrolling;
    // A move shorter than the view shifts the pixels and repaints only what comes in: from row 10
    // to 12 the picture goes up by two lines. A longer move leaves nothing to reuse.
    if (std::abs(old - Value) < ViewY()) {
        viewport()->scroll(0, (old - Value) * FLineHeight);
        // The caret is drawn by the control, not carried along with the text.
        viewport()->update(oldCaret.translated(0, (old - Value) * FLineHeight));
        viewport()->update(caretRect());
    } else {
        viewport()->update();
    }
}

void TTbMemo::SetLeftX(int Value)
{
    const int columns = std::max({MinColumnRange, FLines->MaxLength() + 1, FCurX + 1});
    Value = std::clamp(Value, 0, columns);
    if (Value == FLeftX)
        return;
    FLeftX = Value;
    const bool scrolling = FScrolling;
    FScrolling = true;
    if (horizontalScrollBar()->maximum() < Value)
        horizontalScrollBar()->setMaximum(Value);
    horizontalScrollBar()->setValue(Value);
    FScrolling = scrolling;
    // The gutter stays where it is while the text moves sideways, so the view is repainted instead
    // of shifted.
    viewport()->update();
}

// Shifts the picture from view row FromRow on by Delta rows, down when positive. It moves pixels
// only: text and FTopY are untouched, so the caller has to change the lines to match. Ctrl+Y uses
// it with -1 to close the gap of a deleted line.
void TTbMemo::ScrollY(int FromRow, int Rows, int Delta)
{
    if (Delta == 0)
        return;
    const int h = viewport()->height();
    const int top = FromRow * FLineHeight;
    int height = (Rows - FromRow) * FLineHeight;
    if (Delta > 0)
        height = std::min(height + Delta * FLineHeight, h - top);
    const QRect strip(0, top, viewport()->width(), height);
    if (strip.isEmpty())
        return;
    viewport()->scroll(0, Delta * FLineHeight, strip);
    // Line numbers belong to rows, not to the text that moves.
    if (FGutter)
        viewport()->update(QRect(0, top, FGutterWidth, h - top));
}

// The user moved a scroll bar. The bars' values are read instead of the deltas passed, and
// FScrolling keeps the setters below from coming back in here.
void TTbMemo::scrollContentsBy(int, int)
{
    if (FScrolling)
        return;
    FScrolling = true;
    const int vy = std::max(ViewY(), 1);
    const int vx = std::max(ViewX(), 1);
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    if (top != FTopY) {
        SetTopY(top);
        // The caret moves by whole pages until it is in view; left outside, it would make the next
        // UpdateCaret scroll back. With FTopY = 20, 7 rows and the caret in row 3, it goes to 10,
        // 17 and 24.
        int cy = FCurY;
        while (cy < FTopY)
            cy += vy;
        while (cy > FTopY + vy - 1)
            cy -= vy;
        if (cy != FCurY)
            SetCurY(cy);
    }
    if (left != FLeftX) {
        SetLeftX(left);
        int cx = FCurX;
        while (cx < FLeftX)
            cx += vx;
        while (cx > FLeftX + vx - 1)
            cx -= vx;
        if (cx != FCurX)
            SetCurX(cx);
    }
    FScrolling = false;
}

// ---------------------------------------------------------------------------------------------
// Caret movement and stepping

void TTbMemo::SetCurX(int Value)
{
    HideCaret();
    // There is no upper limit: the caret may stand past the end of its line. Rows, in contrast,
    // are held to the lines that exist.
    FCurX = std::max(Value, 0);
    UpdateCaret();
}

void TTbMemo::SetCurY(int Value)
{
    HideCaret();
    FCurY = std::clamp(Value, 0, std::max(FLines->Count() - 1, 0));
    UpdateCaret();
}

// Sets both coordinates before UpdateCaret, so the view scrolls once, to the final place, and not
// by way of the new column in the old row.
void TTbMemo::setCaret(QPoint P)
{
    HideCaret();
    FCurX = std::max(P.x(), 0);
    FCurY = std::clamp(P.y(), 0, std::max(FLines->Count() - 1, 0));
    UpdateCaret();
}

QChar TTbMemo::GetNextChar(int &X, int &Y)
{
    return TextNextChar(*FLines, X, Y, FFlags);
}

QChar TTbMemo::GetPriorChar(int &X, int &Y)
{
    return TextPriorChar(*FLines, X, Y, FFlags);
}

void TTbMemo::BeginNextWord()
{
    setCaret(TextBeginNextWord(*FLines, QPoint(FCurX, FCurY)));
}

void TTbMemo::BeginPriorWord()
{
    setCaret(TextBeginPriorWord(*FLines, QPoint(FCurX, FCurY)));
}

QPoint TTbMemo::MouseToCursor(int X, int Y) const
{
    // Half a cell is added to get the nearest gap between characters: with cells of 10, pixel 14
    // of the text gives column 1 and pixel 16 column 2. The result is not limited to the text;
    // setCaret does that.
    const int column = (X - gutterX() + FCharWidth / 2) / FCharWidth + FLeftX;
    // The top quarter of a row still counts for the row above: with lines of 16, pixel 18 gives
    // (18 - 4) / 16 = 0, though row 1 starts at 16.
    const int line = (Y - FLineHeight / 4) / FLineHeight + FTopY;
    return QPoint(column, line);
}

bool TTbMemo::MouseInSelection(int X, int Y) const
{
    // Without a selection there is nothing to drag: a press on the caret starts a selection.
    if (!InSelection())
        return false;
    QPoint a = FSelFrom;
    QPoint b = FSelTo;
    if (PosLess(b, a))
        std::swap(a, b);
    const QPoint p(X, Y);
    // Both ends count as inside, unlike in drawing, where the last position is left out. Dropping
    // a selection on its own edge therefore changes nothing.
    return !PosLess(p, a) && !PosLess(b, p);
}

// ---------------------------------------------------------------------------------------------
// Selection editing

QString TTbMemo::GetSelText() const
{
    // FSelFrom is where the selection began and FSelTo the end that moves, so they can be in
    // either order.
    QPoint a = FSelFrom;
    QPoint b = FSelTo;
    if (PosLess(b, a))
        std::swap(a, b);
    return TextRange(*FLines, a, b);
}

// Deletes the selected text and leaves the caret at its start. It does not call SaveUndo, which is
// left to the caller.
void TTbMemo::ClearSelection()
{
    if (!InSelection())
        return;
    QPoint a = FSelFrom;
    QPoint b = FSelTo;
    if (PosLess(b, a))
        std::swap(a, b);
    // The caret goes to the start while the old lines are still there; that position outlives the
    // deletion, so LinesChange has no need to move it.
    setCaret(a);
    FSelFrom = FSelTo = QPoint(FCurX, FCurY);
    const int oldCount = FLines->Count();
    ++FEditing;
    TextDelete(*FLines, a, b);
    --FEditing;
    const int changedTo = FLines->UpdateStates(FTopY + ViewY());
    // When the number of lines changes, all rows below move. Otherwise the repaint reaches as far
    // as the block states changed, since a deleted block mark can recolour lines further down.
    if (FLines->Count() != oldCount)
        updateRows(a.y(), FTopY + ViewY());
    else
        updateRows(a.y(), std::max(b.y(), changedTo));
}

void TTbMemo::insertAt(QPoint P, const QString &S)
{
    const int oldCount = FLines->Count();
    ++FEditing;
    const QPoint end = TextInsert(*FLines, P, S);
    --FEditing;
    const int changedTo = FLines->UpdateStates(FTopY + ViewY());
    if (FLines->Count() != oldCount)
        updateRows(P.y(), FTopY + ViewY());
    else
        updateRows(P.y(), std::max(end.y(), changedTo));
    // Only now do the inserted lines exist; set earlier, the caret would be held to the old last
    // line.
    setCaret(end);
    FSelFrom = FSelTo = QPoint(FCurX, FCurY);
}

void TTbMemo::replaceSelection(const QString &S)
{
    ClearSelection();
    insertAt(QPoint(FCurX, FCurY), S);
}

// The common way for typing, pasting and deleting: one SaveUndo ahead of both the removal of the
// selection and the insertion. An empty S just deletes.
void TTbMemo::SetSelText(const QString &S)
{
    SaveUndo();
    replaceSelection(S);
}

// Selects the range and replaces it with nothing, so that undo, caret and repaint go the same way
// as for a selection of the user.
void TTbMemo::deleteRange(QPoint A, QPoint B)
{
    FSelFrom = A;
    FSelTo = B;
    SetSelText(QString());
}

// Selects the word around column X; on a delimiter or past the text the selection stays as it was.
// In "foo bar" column 5 gives a = 4 and b = 7, the position after the last letter.
void TTbMemo::SelectWordAt(int X, int Y)
{
    if (Y < 0 || Y >= FLines->Count())
        return;
    const QString s = FLines->Get(Y);
    if (X < 0 || X >= s.size() || IsDelimiter(s.at(X)))
        return;
    int a = X;
    int b = X;
    while (a > 0 && !IsDelimiter(s.at(a - 1)))
        --a;
    while (b < s.size() && !IsDelimiter(s.at(b)))
        ++b;
    SetSelection(QPoint(a, Y), QPoint(b, Y));
}

void TTbMemo::CopyToClipboard()
{
    if (InSelection())
        QGuiApplication::clipboard()->setText(toClipboardText(GetSelText()));
}

void TTbMemo::CutToClipboard()
{
    CopyToClipboard();
    SetSelText(QString());
}

void TTbMemo::PasteFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // An empty clipboard text is passed over, because SetSelText would delete the selection for
    // it.
    if (data && data->hasText() && !data->text().isEmpty())
        SetSelText(data->text());
}

// ---------------------------------------------------------------------------------------------
// Undo

void TTbMemo::SaveUndo()
{
    FUndo->SaveUndo(FCurX, FCurY);
}

void TTbMemo::Undo()
{
    int x = 0;
    int y = 0;
    if (FUndo->Undo(FCurX, FCurY, x, y)) {
        setCaret(QPoint(x, y));
        // The selection collapses onto the caret as setCaret limited it, not onto the raw x and y.
        SetSelection(QPoint(FCurX, FCurY), QPoint(FCurX, FCurY));
        viewport()->update();
    }
}

void TTbMemo::Redo()
{
    int x = 0;
    int y = 0;
    if (FUndo->Redo(x, y)) {
        setCaret(QPoint(x, y));
        SetSelection(QPoint(FCurX, FCurY), QPoint(FCurX, FCurY));
        viewport()->update();
    }
}

void TTbMemo::ClearUndo()
{
    FUndo->Clear();
}

// Looks for S from the caret on. A match is selected with the caret at its end, which is where a
// repeated call starts. Without one, shown by a negative row, caret and selection stay.
bool TTbMemo::FindText(const QString &S, bool MatchCase, bool WholeWord)
{
    const QPoint at = TextFind(*FLines, QPoint(FCurX, FCurY), S, MatchCase, WholeWord);
    if (at.y() < 0)
        return false;
    const QPoint end(at.x() + int(S.size()), at.y());
    setCaret(end);
    SetSelection(at, end);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

namespace
{

// The digit of a digit-row key, also when Shift turned it into a symbol (US layout) or the
// layout puts other characters there (X11 key codes 10..19 are the keys 1..9, 0).
int digitKey(int Key, quint32 ScanCode)
{
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
        return Key - Qt::Key_0;
    // Code 10 gives 1, code 18 gives 9, and code 19 gives 10 % 10 = 0. Code 0, passed when none is
    // known, falls through to the table.
    if (ScanCode >= 10 && ScanCode <= 19)
        return int(ScanCode - 9) % 10;
    static const int shifted[10] = {
        Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
        Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int d = 0; d < 10; ++d) {
        if (shifted[d] == Key)
            return d;
    }
    return -1;
}

// These are exactly the keys handleKey has a case for. KeyDown passes on no others, so a key added
// there has to be added here too.
bool isMapKey(int Key)
{
    switch (Key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

// A Ctrl key the editor has a command for: bookmarks, the clipboard, undo and redo, the line and
// word commands, indent and unindent.
bool isCtrlCommand(int Key, quint32 ScanCode)
{
    // Used twice: event claims these keys from the window's shortcuts, and keyPressEvent does not
    // pass them on. A new command in handleCtrlKey belongs here as well, or its key would go on to
    // the window after the command has run. C, V and X are carried out by KeyPress.
    switch (Key) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_T:
    case Qt::Key_W:
    case Qt::Key_I:
    case Qt::Key_U:
        return true;
    default:
        return digitKey(Key, ScanCode) >= 0;
    }
}

} // namespace

// Moves the caret or edits the text. Selecting with Shift is not done here: KeyDown compares the
// caret before and after this call.
bool TTbMemo::handleKey(int Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    const bool alt = Shift & Qt::AltModifier;
    const QPoint caret(FCurX, FCurY);
    const int lineLength = FLines->Length(FCurY);
    switch (Key) {
    case Qt::Key_Backspace:
        if (InSelection()) {
            SetSelText(QString());
        } else if (ctrl) {
            deleteRange(TextBeginPriorWord(*FLines, caret), caret);
        } else if (FCurX > 0) {
            int x = FCurX;
            int y = FCurY;
            GetPriorChar(x, y);
            // The caret may have stood past the line end, so the step back is limited to the end
            // of the text.
            x = std::min(x, FLines->Length(y));
            setCaret(QPoint(x, y));
            int nx = FCurX;
            int ny = FCurY;
            GetNextChar(nx, ny);
            deleteRange(QPoint(FCurX, FCurY), QPoint(nx, ny));
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (TabStops <= 0)
            TabStops = 2;
        // Blanks up to the next tab stop: with TabStops = 4, column 6 gets 2 and column 8 gets 4.
        // A selection is replaced.
        SetSelText(QString(TabStops - FCurX % TabStops, QLatin1Char(' ')));
        break;
    }
    case Qt::Key_PageUp:
        SetCurY(ctrl ? FTopY : FCurY - ViewY());
        break;
    case Qt::Key_PageDown:
        SetCurY(ctrl ? FTopY + ViewY() - 1 : FCurY + ViewY());
        break;
    case Qt::Key_End:
        if (ctrl) {
            SetCurY(FLines->Count() - 1);
            // Needs the row set just before, as it asks for the length of the line the caret is
            // now in.
            SetCurX(FLines->Length(FCurY));
            if (FCurY >= FTopY + ViewY() - 1)
                SetTopY(FCurY - ViewY() / 2);
        } else {
            SetCurX(lineLength);
        }
        break;
    case Qt::Key_Home:
        if (ctrl) {
            setCaret(QPoint(0, 0));
            SetTopY(0);
            SetLeftX(0);
        } else {
            SetCurX(0);
        }
        break;
    case Qt::Key_Left:
        if (ctrl)
            BeginPriorWord();
        else
            SetCurX(FCurX - 1);
        break;
    case Qt::Key_Right:
        if (ctrl) {
            BeginNextWord();
        } else if (alt) {
            // Steps through the text, so that the row may change too; the plain arrow below goes
            // on by columns, even past the line end.
            int x = FCurX;
            int y = FCurY;
            GetNextChar(x, y);
            setCaret(QPoint(x, y));
        } else {
            SetCurX(FCurX + 1);
        }
        break;
    case Qt::Key_Up:
        if (ctrl) {
            SetTopY(FTopY - 1);
            // The caret moves only when the scrolling left it below the view. Otherwise the
            // UpdateCaret that follows in KeyDown would scroll back.
            SetCurY(std::min(FCurY, FTopY + ViewY() - 1));
        } else {
            SetCurY(FCurY - 1);
        }
        break;
    case Qt::Key_Down:
        if (ctrl) {
            SetTopY(FTopY + 1);
            SetCurY(std::max(FCurY, FTopY));
        } else {
            SetCurY(FCurY + 1);
        }
        break;
    case Qt::Key_Insert:
        if (ctrl)
            CopyToClipboard();
        else if (shift && !alt)
            PasteFromClipboard();
        break;
    case Qt::Key_Delete:
        if (shift) {
            CutToClipboard();
        } else if (InSelection()) {
            SetSelText(QString());
        } else if (ctrl) {
            deleteRange(caret, TextBeginNextWord(*FLines, caret));
        } else {
            // From a place past the text the caret first goes to the line end, so that the deleted
            // range starts at the text and not in the empty space after it.
            if (FCurX >= lineLength)
                setCaret(QPoint(lineLength, FCurY));
            int nx = FCurX;
            int ny = FCurY;
            GetNextChar(nx, ny);
            deleteRange(QPoint(FCurX, FCurY), QPoint(nx, ny));
        }
        break;
    default:
        return false;
    }
    return true;
}

void TTbMemo::handleCtrlKey(int Key, Qt::KeyboardModifiers Shift)
{
    const bool shift = Shift & Qt::ShiftModifier;
    // No scan code is needed: keyPressEvent has already turned a digit-row key into its plain
    // digit.
    const int digit = digitKey(Key, 0);
    if (digit >= 0) {
        if (shift) {
            // Shift with a digit sets the bookmark on the caret's line, or removes it when it is
            // there already. Without Shift the caret goes to the marked line, held to the last one
            // if the text has become shorter.
            Bookmarks[digit] = Bookmarks[digit] == FCurY ? -1 : FCurY;
            updateRows(FTopY, FTopY + ViewY());
        } else if (Bookmarks[digit] >= 0) {
            SetCurY(Bookmarks[digit]);
            viewport()->update();
        }
        return;
    }
    switch (Key) {
    case Qt::Key_I:
    case Qt::Key_U: {
        if (!shift || !InSelection())
            return;
        SaveUndo();
        const int a = std::min(FSelFrom.y(), FSelTo.y());
        // The line of the lower end is left out: a selection from row 2 to row 5 changes rows 2, 3
        // and 4, and one within a single row changes none.
        const int b = std::min(std::max(FSelFrom.y(), FSelTo.y()), FLines->Count());
        if (a >= b)
            return;
        const QString spaces = TabSpaces();
        QStringList lines;
        for (int y = a; y < b; ++y) {
            QString s = FLines->Get(y);
            if (Key == Qt::Key_I) {
                s.prepend(spaces);
            } else {
                // Only indentation is taken away, never the text itself.
                int n = 0;
                while (n < spaces.size() && n < s.size() &&
                       (s.at(n) == QLatin1Char(' ') || s.at(n) == QLatin1Char('\t')))
                    ++n;
                s.remove(0, n);
            }
            lines.append(s);
        }
        ++FEditing;
        // The lines are put back in a single call, so that the list gets one replacement and not
        // one for each row.
        FLines->ReplaceLines(a, b - a, lines);
        --FEditing;
        const int changedTo = FLines->UpdateStates(FTopY + ViewY());
        updateRows(a, std::max(b, changedTo));
        break;
    }
    case Qt::Key_T:
        if (!shift)
            deleteRange(QPoint(FCurX, FCurY), TextBeginNextWord(*FLines, QPoint(FCurX, FCurY)));
        break;
    case Qt::Key_W:
        if (!shift)
            SelectWordAt(FCurX, FCurY);
        break;
    case Qt::Key_Y: {
        if (shift || FLines->Count() == 0)
            return;
        // Taken before the deletion, since LinesChange moves FCurY when the last line goes.
        const int row = FCurY - FTopY;
        ++FEditing;
        if (FCurY == 0)
            FLines->Put(0, QString());
        else
            FLines->Delete(FCurY);
        --FEditing;
        if (FCurY > 0)
            ScrollY(row, ViewY(), -1);
        const int changedTo = FLines->UpdateStates(FTopY + ViewY());
        updateRows(FCurY, FCurY == 0 ? std::max(0, changedTo) : std::max(FCurY, changedTo));
        if (FCurY >= FLines->Count())
            SetCurY(FLines->Count() - 1);
        break;
    }
    case Qt::Key_Z:
        if (shift)
            Redo();
        else
            Undo();
        break;
    default:
        break;
    }
}

// Carries out the key's command, then keeps the selection in step with the caret. Keys of the map
// end here without OnKeyDown; for the others OnKeyDown is raised after the command has run.
void TTbMemo::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    Shift &= ~Qt::KeypadModifier;
    if (isMapKey(Key)) {
        const QPoint oldCaret(FCurX, FCurY);
        const QPoint oldFrom = FSelFrom;
        const QPoint oldTo = FSelTo;
        handleKey(Key, Shift);
        UpdateCaret();
        const QPoint caret(FCurX, FCurY);
        // The first move with Shift sets the fixed end to the old caret, later ones change FSelTo
        // only: from column 3, Shift+Right twice gives 3 to 4, then 3 to 5.
        if (Shift & Qt::ShiftModifier) {
            if (caret != FSelTo) {
                if (FSelFrom == FSelTo)
                    FSelFrom = oldCaret;
                FSelTo = caret;
                updateRows(std::min({oldTo.y(), caret.y(), FSelFrom.y()}),
                           std::max({oldTo.y(), caret.y(), FSelFrom.y()}));
            }
        } else if (caret != oldCaret) {
            // A move without Shift drops the selection. A key that leaves the caret where it was,
            // such as Home in column 0, keeps it.
            FSelFrom = FSelTo = caret;
            updateRows(std::min(oldFrom.y(), oldTo.y()), std::max(oldFrom.y(), oldTo.y()));
        }
        return;
    }
    if (Shift & Qt::ControlModifier)
        handleCtrlKey(Key, Shift);
    UpdateCaret();
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

// The handler gets the character by reference before it is used, so it can change it, or suppress
// it by setting 0. Codes 3, 22 and 24 are copy, paste and cut, 13 is a line break; other control
// characters are set to 0 and insert nothing.
void TTbMemo::KeyPress(QChar &Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    const char16_t k = Key.unicode();
    if (k > 27 && k != 127)
        SetSelText(QString(Key));
    else if (k == 13)
        SetSelText(QStringLiteral("\r\n"));
    else if (k == 3)
        CopyToClipboard();
    else if (k == 22)
        PasteFromClipboard();
    else if (k == 24)
        CutToClipboard();
    else
        Key = QChar(0);
}

// Handles a key in two steps: KeyDown for commands, then KeyPress for the character it types.
void TTbMemo::keyPressEvent(QKeyEvent *E)
{
    int key = E->key();
    Qt::KeyboardModifiers mods = E->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    if (ctrl && !isMapKey(key)) {
        const int digit = digitKey(key, E->nativeScanCode());
        if (digit >= 0)
            key = Qt::Key_0 + digit;
    }
    KeyDown(key, mods);
    // Any other Ctrl key goes on to the window (Ctrl+S saves).
    if (ctrl && !alt && E->key() < Qt::Key_Escape && !isCtrlCommand(E->key(), E->nativeScanCode())) {
        E->ignore();
        return;
    }
    E->accept();

    // The character the key types, as the system's character message would carry it.
    QChar typed;
    if (E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) {
        typed = QChar(13);
    } else if (alt && !ctrl) {
        // Alt combinations are commands (menus), never typed text.
    } else if (ctrl && !alt) {
        if (E->key() == Qt::Key_C)
            typed = QChar(3);
        else if (E->key() == Qt::Key_V)
            typed = QChar(22);
        else if (E->key() == Qt::Key_X)
            typed = QChar(24);
    } else {
        const QString text = E->text();
        // KeyPress takes a single 16-bit character, so longer texts and surrogates are inserted
        // whole, without OnKeyPress. One control character among them, and nothing is inserted.
        if (text.size() > 1 || (text.size() == 1 && text.at(0).isSurrogate())) {
            bool printable = true;
            for (QChar c : text) {
                if (c.unicode() < 32 || c.unicode() == 127)
                    printable = false;
            }
            if (printable)
                SetSelText(text);
            return;
        }
        if (text.size() == 1)
            typed = text.at(0);
    }
    if (!typed.isNull())
        KeyPress(typed);
}

void TTbMemo::keyReleaseEvent(QKeyEvent *E)
{
    int key = E->key();
    if (OnKeyUp)
        OnKeyUp(this, key, E->modifiers());
    E->accept();
}

bool TTbMemo::event(QEvent *E)
{
    if (E->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(E);
        // Tab belongs to the text, not to focus changes.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    } else if (E->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(E);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        const int key = k->key();
        const bool ctrl = mods & Qt::ControlModifier;
        const bool printable = !k->text().isEmpty() && k->text().at(0).unicode() >= 32 && !ctrl;
        if (isMapKey(key) || key == Qt::Key_Return || key == Qt::Key_Enter || printable ||
            (ctrl && isCtrlCommand(key, k->nativeScanCode()))) {
            // Accepting the override makes Qt deliver the key to the editor as a key press instead
            // of running a shortcut of the window. Other keys are left to the base class.
            E->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(E);
}

// Only text the input method has finished is taken; it replaces the selection like typed text.
void TTbMemo::inputMethodEvent(QInputMethodEvent *E)
{
    if (!E->commitString().isEmpty())
        SetSelText(E->commitString());
    E->accept();
}

QVariant TTbMemo::inputMethodQuery(Qt::InputMethodQuery Query) const
{
    switch (Query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // The caret's rectangle is in viewport coordinates, while Qt asks for those of the whole
        // control.
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return FCurX;
    case Qt::ImSurroundingText:
        return FLines->Count() > FCurY ? FLines->Get(FCurY) : QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(Query);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TTbMemo::mousePressEvent(QMouseEvent *E)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = E->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, E->button(), E->modifiers(), pos.x(), pos.y());
    setCaret(MouseToCursor(pos.x(), pos.y()));
    // A press inside the selection may start a drag, so the selection stays although the caret has
    // moved. Anywhere else it collapses onto the caret, which becomes the fixed end for
    // mouseMoveEvent.
    if (MouseInSelection(FCurX, FCurY)) {
        FDragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    } else {
        UpdateCaret();
        SetSelection(QPoint(FCurX, FCurY), QPoint(FCurX, FCurY));
    }
}

void TTbMemo::mouseMoveEvent(QMouseEvent *E)
{
    const QPoint pos = E->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, E->modifiers(), pos.x(), pos.y());
    if (E->buttons() & Qt::LeftButton) {
        setCaret(MouseToCursor(pos.x(), pos.y()));
        // While dragging, the caret alone moves and shows the place of the drop; the selection is
        // still needed as the text to be dropped.
        if (!FDragging) {
            SetSelection(FSelFrom, QPoint(FCurX, FCurY));
            viewport()->setCursor(Qt::DragMoveCursor);
        }
    } else {
        const QPoint p = MouseToCursor(pos.x(), pos.y());
        viewport()->setCursor(MouseInSelection(p.x(), p.y()) ? Qt::ArrowCursor : Qt::IBeamCursor);
    }
}

void TTbMemo::mouseReleaseEvent(QMouseEvent *E)
{
    const QPoint pos = E->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, E->button(), E->modifiers(), pos.x(), pos.y());
    if (FDragging) {
        setCaret(MouseToCursor(pos.x(), pos.y()));
        const QPoint drop(FCurX, FCurY);
        if (!MouseInSelection(drop.x(), drop.y()))
            dropSelection(drop, E->modifiers() & Qt::ControlModifier);
    }
    FDragging = false;
    viewport()->setCursor(Qt::IBeamCursor);
}

// Moves the selected text to Drop, or copies it with Copy. The text is read before anything is
// deleted, and one SaveUndo covers both changes.
void TTbMemo::dropSelection(QPoint Drop, bool Copy)
{
    QPoint a = FSelFrom;
    QPoint b = FSelTo;
    if (PosLess(b, a))
        std::swap(a, b);
    const QString text = TextRange(*FLines, a, b);
    SaveUndo();
    ++FEditing;
    FLines->BeginUpdate();
    QPoint at = Drop;
    if (!Copy) {
        // Taking the text away first moves a later drop position with the text after it.
        if (PosLess(b, Drop)) {
            // In "abcdef" with "bc" selected (1 to 3) and a drop at 5, the place becomes 1 + 5 - 3
            // = 3, still ahead of "f" in "adef". A drop on a later row only moves up by the line
            // breaks taken out: row 7 becomes 5 for a selection from row 2 to 4.
            if (Drop.y() == b.y())
                at = QPoint(std::min(a.x(), FLines->Length(a.y())) + Drop.x() - b.x(), a.y());
            else
                at = QPoint(Drop.x(), Drop.y() - (b.y() - a.y()));
        }
        TextDelete(*FLines, a, b);
    }
    const QPoint end = TextInsert(*FLines, at, text);
    FLines->EndUpdate();
    --FEditing;
    FLines->UpdateStates(FTopY + ViewY());
    // The caret goes to the start of the dropped text, which stays selected and can be dragged
    // again.
    setCaret(at);
    FSelFrom = at;
    FSelTo = end;
    viewport()->update();
}

void TTbMemo::mouseDoubleClickEvent(QMouseEvent *E)
{
    if (OnDblClick)
        OnDblClick(this);
    const QPoint pos = E->position().toPoint();
    setCaret(MouseToCursor(pos.x(), pos.y()));
    SelectWordAt(FCurX, FCurY);
}
