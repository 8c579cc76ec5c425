// Unit tbMemo of tb_visual: TTbMemo, the self-drawn plain-text editor with comment, string and
// keyword colouring, a gutter with line numbers and bookmarks, an undo ring, find and clipboard.
//
// The text model (scanner, key words, the line list with its colouring cache, the undo ring and
// the text positions) needs no widget and no application object; TTbMemo puts a view on it.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// ---------------------------------------------------------------------------------------------
// Colouring: blocks, delimiters and the line scanner

// A block of coloured text: opened by StartKey, closed by StopKey or, when EndsAtLineEnd, by the
// end of its line.
struct TStartStopKeyRec {
    QString StartKey;
    QString StopKey;
    QFont::Weight Style;
    QColor Color;
    bool EndsAtLineEnd;
};

// The blocks: 1 comment "//", 2 double-quoted string, 3 single-quoted string. A block state is
// -1 (no block open) or the block's number 1..3, which is StartStopKeys[number - 1].
extern const TStartStopKeyRec StartStopKeys[3];
constexpr int StartStopKeyCount = 3;

// Line ends, blanks and ASCII punctuation except "_" and "`"; everything else belongs to words.
bool IsDelimiter(QChar C);

// Block state at the end of Line when State is open at its start.
int ScanLineState(QStringView Line, int State);
// The block (1..3) whose StartKey begins at position P of S, 0 when none does.
int BlockOpensAt(QStringView S, qsizetype P);
// True when the StopKey of block State begins at position P of S (a position past the end of
// S is the line end, carriage return).
bool BlockClosesAt(int State, QStringView S, qsizetype P);

// ---------------------------------------------------------------------------------------------
// Key words: sorted, unique ignoring case, kept in capitals.

class TTBKeyWords
{
public:
    // Adds S in capitals unless it is there in any letter case; returns the word's index.
    int Add(const QString &S);
    // Index of S ignoring case, -1 when absent (binary search).
    int IndexOf(QStringView S) const;
    int Count() const { return int(FWords.size()); }
    const QString &Strings(int Index) const { return FWords.at(Index); }
    void Delete(int Index);
    void Clear() { FWords.clear(); }

private:
    QStringList FWords;
};

// ---------------------------------------------------------------------------------------------
// The line list

// One change of the line list: lines Index .. Index + Old.size() - 1 were replaced by New.
// In the undo ring a change inside one line is kept as its middle only: Column >= 0 says that
// Old[0] and New[0] are the replaced and the new text from that column of line Index.
// Whole: the program replaced the text as a whole (Assign, SetText, LoadFromFile).
struct TLineEdit {
    int Index = 0;
    QStringList Old;
    QStringList New;
    int Column = -1;
    bool Whole = false;
};

// The editor's text as lines, each with the block state cached for its start (0 = not known
// yet). Keeping that cache is no change of the text: it raises no change notification.
class TTBMemoLines
{
public:
    TTBMemoLines() = default;
    TTBMemoLines(const TTBMemoLines &) = delete;
    TTBMemoLines &operator=(const TTBMemoLines &) = delete;

    // Raised after every change of the lines (once per BeginUpdate/EndUpdate bracket).
    std::function<void(TTBMemoLines *Sender)> OnChange;
    // Raised for every change with what was replaced; the editor's undo ring listens here.
    std::function<void(const TLineEdit &Edit)> OnEdit;

    int Count() const { return int(FLines.size()); }
    // The line; a negative index reads line 0, an index past the end throws EListError.
    QString Get(int Index) const;
    QString operator[](int Index) const { return Get(Index); }
    // Length of a line, 0 for an index outside the list.
    int Length(int Index) const;
    void Put(int Index, const QString &S);
    int Add(const QString &S);
    void Insert(int Index, const QString &S);
    // Removes line Index; an index past the end does nothing.
    void Delete(int Index);
    void Clear();
    // Replaces Count lines from Index by With, as one change.
    void ReplaceLines(int Index, int Count, const QStringList &With);

    void Assign(const TTBMemoLines &Source);
    void Assign(const QStringList &Source);
    // All lines, each followed by CR LF.
    QString Text() const;
    // Replaces all lines; CR LF, CR and LF break lines, a final break adds no empty line.
    void SetText(const QString &Value);
    // Reads a text file (UTF-8 when valid, else Windows-1250); EInOutError when it cannot.
    void LoadFromFile(const QString &FileName);

    void BeginUpdate();
    void EndUpdate();

    // Block state at the start of line Index: -1 outside 0..Count-1; computed when not known.
    int GetSSIdx(int Index);
    void SetSSIdx(int Index, int Value);
    // Block state at the end of line Index: -1 outside 0..Count-1.
    int CulcSSIdxAfter(int Index);
    // True when every line is blank (also without lines).
    bool isCleared() const;

    // Computes the start states of lines up to UpTo; returns the highest line whose cached
    // state changed on the way, -1 when none did.
    int UpdateStates(int UpTo);
    // The start state as cached now, without computing (0 = never computed).
    int CachedState(int Index) const;
    // The longest line length seen since the text was last set (it does not shrink on edits).
    int MaxLength() const { return FMaxLength; }

private:
    struct Line {
        QString Text;
        int State = 0;
    };
    void changed(int Index, const QStringList &Old, const QStringList &New);
    bool FAssigning = false;
    void resetStates();
    void computeAll();

    std::vector<Line> FLines;
    // Start states of lines 0 .. FValid - 1 are right. Lines past FDirty hold unchanged text
    // whose cached states agree with each other, so the computation may stop at the first
    // line past FDirty whose state agrees.
    int FValid = 0;
    int FDirty = -1;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
    int FMaxLength = 0;
};

// ---------------------------------------------------------------------------------------------
// Text positions on the line list (column x, line y; columns may lie past a line's end)

inline bool PosLess(const QPoint &A, const QPoint &B)
{
    return A.y() < B.y() || (A.y() == B.y() && A.x() < B.x());
}

// Character stepping over the lines, with the flags the editor leaves behind.
struct TTextFlags {
    bool AtEndOfText = false;
    bool AtStartOfText = false;
    bool AtEndOfLine = false;
};

// The character at (X, Y): #13 past the line's end (AtEndOfLine) or past the text (both flags).
QChar TextCharAt(const TTBMemoLines &L, int X, int Y, TTextFlags &F);
// One position forward / back; see TTbMemo::GetNextChar and GetPriorChar.
QChar TextNextChar(const TTBMemoLines &L, int &X, int &Y, TTextFlags &F);
QChar TextPriorChar(const TTBMemoLines &L, int &X, int &Y, TTextFlags &F);
// The run of word characters around column X of line Y; empty on a delimiter or past the end.
QString TextWordAt(const TTBMemoLines &L, int X, int Y);
// The text from A to B (A before B); a line end or a position past it gives CR LF.
QString TextRange(const TTBMemoLines &L, QPoint A, QPoint B);
// Deletes the text from A to B (A before B); lines are joined without padding.
void TextDelete(TTBMemoLines &L, QPoint A, QPoint B);
// Inserts S at P (lines are added and padded as needed; CR LF, CR and LF break lines) and
// returns the position after the inserted text.
QPoint TextInsert(TTBMemoLines &L, QPoint P, QStringView S);
// The caret position of a character offset in which every line break counts two.
QPoint TextOffsetToPos(const TTBMemoLines &L, int Offset);
// The first occurrence of S at or after P; returns its start or (-1, -1).
QPoint TextFind(const TTBMemoLines &L, QPoint P, const QString &S, bool MatchCase, bool WholeWord);
// The start of the next word after P / of the word before P.
QPoint TextBeginNextWord(const TTBMemoLines &L, QPoint P);
QPoint TextBeginPriorWord(const TTBMemoLines &L, QPoint P);

// ---------------------------------------------------------------------------------------------
// Undo ring

// A snapshot: the caret at the moment it was taken, and the changes that lead from its text to
// the next snapshot's (or to the current text).
struct TUndoRec {
    std::vector<TLineEdit> Edits;
    int X = 0;
    int Y = 0;
};

// Up to 128 snapshots with undo and redo. Snapshots keep the changes between them, not the
// whole text, so taking one costs nothing on big texts. Redo reaches the newest text again,
// and undo reaches every snapshot, also one of an empty text.
class TMemoUndoRing
{
public:
    static constexpr int Capacity = 128;

    explicit TMemoUndoRing(TTBMemoLines &Lines);
    // Takes a snapshot of the current text with the caret.
    void SaveUndo(int X, int Y);
    // Restores the previous snapshot; returns false (and changes nothing) when there is none.
    // CurX/CurY: the caret now, kept for a later redo; X/Y: the restored caret.
    bool Undo(int CurX, int CurY, int &X, int &Y);
    bool Redo(int &X, int &Y);
    void Clear();
    bool CanUndo() const;
    bool CanRedo() const;
    // Position in the list of snapshots (0 = oldest) and their number.
    int Pos() const { return FPos; }
    int Count() const { return int(FRing.size()); }
    // Records a change that came from outside undo and redo. A text the program replaced as a
    // whole starts a new history: undo never brings back the text of an earlier document.
    void Record(const TLineEdit &Edit);

private:
    void apply(const TLineEdit &Edit, bool Forward);
    TTBMemoLines &FLines;
    std::deque<TUndoRec> FRing;
    // FPos < Count: the text is snapshot FPos; FPos == Count: the text is the newest snapshot
    // plus its changes.
    int FPos = 0;
    bool FApplying = false;
};

// ---------------------------------------------------------------------------------------------
// The editor control

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TTbMemo : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    // Key is a Qt key code. Raised after the control has acted on a key with Ctrl, and for keys
    // the control leaves alone; the keys of the editing key map do not raise it.
    using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
    // Key is the typed character; a handler may change it or set it to 0 to drop it.
    using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
    using TMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

    explicit TTbMemo(QWidget *Parent = nullptr);
    ~TTbMemo() override;

    // Published
    // Moves the caret to a character offset of the text (a line break counts two).
    void SetSelStart(int Value);
    // Raised after every change of the lines; OnChangeStatus also after every caret move.
    TNotifyEvent OnChange;
    TNotifyEvent OnChangeStatus;
    // Width of a tab step in columns (0 counts as 2).
    int TabStops = 2;
    // The text, owned by the control. SetLines copies Value and puts the caret at (0, 0).
    TTBMemoLines *GetLines() const { return FLines.get(); }
    void SetLines(const TTBMemoLines &Value);
    void SetLines(const QStringList &Value);
    // Set by every change of the text; the owner clears it after saving.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    // All lines, each followed by CR LF; setting replaces the lines (split at CR LF, CR or LF).
    QString GetText() const;
    void SetText(const QString &Value);
    // The gutter with line numbers and bookmark digits; takes effect at the next paint.
    bool Gutter() const { return FGutter; }
    void SetGutter(bool Value) { FGutter = Value; }
    int GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(int Value) { FGutterWidth = Value; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Background of the text (clWindow when not set).
    QColor Color() const;
    void SetColor(const QColor &Value);

    // Inherited events the control raises
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // State
    int TopY() const { return FTopY; }
    int LeftX() const { return FLeftX; }
    int CharWidth() const { return FCharWidth; }
    int LineHeight() const { return FLineHeight; }
    int CurX() const { return FCurX; }
    int CurY() const { return FCurY; }
    QPoint SelFrom() const { return FSelFrom; }
    QPoint SelTo() const { return FSelTo; }
    // Sets the anchor From and the moving end To of the selection and repaints their lines.
    void SetSelection(QPoint From, QPoint To);
    bool Dragging() const { return FDragging; }
    bool AtEndOfText() const { return FFlags.AtEndOfText; }
    bool AtStartOfText() const { return FFlags.AtStartOfText; }
    bool AtEndOfLine() const { return FFlags.AtEndOfLine; }
    // Line of bookmark 0..9, -1 when not set (they do not follow lines that move).
    int Bookmarks[10];
    TTBKeyWords *KeyWords() const { return FKeyWords.get(); }
    int ColorLine() const { return FColorLine; }
    QColor ColorLineColor() const { return FColorLineColor; }
    QFont::Weight KeyWordStyle = QFont::Bold;
    QColor KeyWordColor;
    TMemoUndoRing *UndoRing() const { return FUndo.get(); }
    int UndoPos() const { return FUndo->Pos(); }

    // Text access
    QChar GetS(int X, int Y);
    void SetS(int X, int Y, QChar C);
    QString GetWordAt(int X, int Y) const;
    QString TabSpaces();
    bool InSelection() const { return FSelFrom != FSelTo; }
    // Block state at the end of Line, scanning the whole text from its start.
    int GetSSIdx(int Line) const;
    virtual void ChangeStatus();

    // Painting, caret and scrolling. MyPaint repaints at once; PaintLines and RepaintOn ask for
    // a repaint of lines From..To.
    void MyPaint();
    void PaintLines(int From, int To);
    void RepaintOn(int A, int B);
    // Makes Line the one line drawn on Color; Line -1 (or an invalid colour) means none.
    void SetColorLine(int Line, const QColor &Color);
    void FontChange();
    int ViewY() const;
    int ViewX() const;
    void ShowCaret();
    void HideCaret();
    void UpdateCaret();
    void SetTopY(int Value);
    void SetLeftX(int Value);
    void ScrollY(int FromRow, int Rows, int Delta);

    // Caret and stepping
    void SetCurX(int Value);
    void SetCurY(int Value);
    QChar GetNextChar(int &X, int &Y);
    QChar GetPriorChar(int &X, int &Y);
    void BeginNextWord();
    void BeginPriorWord();
    QPoint MouseToCursor(int X, int Y) const;
    bool MouseInSelection(int X, int Y) const;

    // Selection editing
    // The selected text with CR LF line breaks; empty without a selection.
    QString GetSelText() const;
    // Deletes the selected text and puts the caret where it began.
    void ClearSelection();
    // Replaces the selection by S as one undo step; every typed character, paste, deletion and
    // drop goes through here. The caret ends after the inserted text.
    void SetSelText(const QString &S);
    void SelectWordAt(int X, int Y);
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // Undo: SaveUndo takes a snapshot; Undo and Redo step between snapshots and repaint.
    void SaveUndo();
    void Undo();
    void Redo();
    void ClearUndo();

    // Searches forward from the caret; a match is selected with the caret after it, so repeated
    // calls find the following ones. False (and nothing changes) when there is none.
    bool FindText(const QString &S, bool MatchCase, bool WholeWord);

    // The key handling of one key press (the key map, then the typed character).
    void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void KeyPress(QChar &Key);

protected:
    bool event(QEvent *E) override;
    void paintEvent(QPaintEvent *E) override;
    void resizeEvent(QResizeEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;
    void keyReleaseEvent(QKeyEvent *E) override;
    void inputMethodEvent(QInputMethodEvent *E) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseMoveEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;
    void mouseDoubleClickEvent(QMouseEvent *E) override;
    void focusInEvent(QFocusEvent *E) override;
    void focusOutEvent(QFocusEvent *E) override;
    void changeEvent(QEvent *E) override;
    void timerEvent(QTimerEvent *E) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    void LinesChange();
    void updateScrollRanges();
    void updateRows(int From, int To);
    QRect caretRect() const;
    void drawLines(QPainter &P, int From, int To);
    int gutterX() const { return FGutter ? FGutterWidth : 0; }
    void deleteRange(QPoint A, QPoint B);
    void insertAt(QPoint P, const QString &S);
    void replaceSelection(const QString &S);
    bool handleKey(int Key, Qt::KeyboardModifiers Shift);
    void handleCtrlKey(int Key, Qt::KeyboardModifiers Shift);
    void dropSelection(QPoint Drop, bool Copy);
    void setCaret(QPoint P);

    std::unique_ptr<TTBMemoLines> FLines;
    std::unique_ptr<TTBKeyWords> FKeyWords;
    std::unique_ptr<TMemoUndoRing> FUndo;
    int FTopY = 0;
    int FLeftX = 0;
    int FCharWidth = 8;
    int FLineHeight = 13;
    int FCharAscent = 10;
    bool FScrolling = false;
    TTextFlags FFlags;
    int FCurX = 0;
    int FCurY = 0;
    bool FDragging = false;
    int FColorLine = -1;
    QColor FColorLineColor;
    QPoint FSelFrom;
    QPoint FSelTo;
    bool FModified = false;
    bool FGutter = true;
    int FGutterWidth = 30;
    TScrollStyle FScrollBars = ssNone;
    QColor FColor;
    // Set while an edit repaints what it changed itself.
    int FEditing = 0;
    int FLastCount = -1;
    bool FCaretShown = false;
    bool FCaretBlinkOn = false;
    QBasicTimer FBlink;
    // Glyphs are placed cell by cell from the font's raw glyphs (no text shaping per paint).
    QRawFont FRawNormal;
    QRawFont FRawBold;
};
