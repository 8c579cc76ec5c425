// Unit tbMemo, the text model of TTbMemo: the block scanner, key words, the line list with its
// colouring cache, text positions and the undo ring. Nothing here needs a widget.
#include "tbmemo.h"

#include "rtlcodec.h"
#include "rtlexceptions.h"

#include <algorithm>

// Scans text for comment and string blocks, keeps the lines with cached start states, steps and
// edits by position, and replays changes for undo. The Text functions alter lines through Put and
// ReplaceLines, and all line changes end in ReplaceLines, which marks cached states stale and then
// reports to OnEdit and OnChange. States are computed later, when GetSSIdx or UpdateStates asks,
// by running ScanLineState from line to line. TMemoUndoRing depends on getting the reported edits
// through Record in the order they happened; while it replays them itself, it ignores these
// reports.
const TStartStopKeyRec StartStopKeys[3] = {
    {QStringLiteral("//"), QString(QChar(13)), QFont::Bold, QColor(0x80, 0x00, 0x80), true},
    {QStringLiteral("\""), QStringLiteral("\""), QFont::Bold, QColor(0x00, 0x00, 0xFF), false},
    {QStringLiteral("'"), QStringLiteral("'"), QFont::Bold, QColor(0x00, 0x00, 0xFF), false},
};

// Word stepping, whole-word search and the block scanner all share this test. Codes above 126
// count as word characters, so accented letters do not split a word; "_" (95) and "`" (96) fall in
// the gap between the ranges.
bool IsDelimiter(QChar C)
{
    const char16_t u = C.unicode();
    if (u > 126)
        return false;
    return u == 0 || u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 47) || (u >= 58 && u <= 64) ||
           (u >= 91 && u <= 94) || (u >= 123 && u <= 126);
}

namespace
{

// The block table as plain characters, so the scanner does not touch QString per character.
struct KeyChars {
    char16_t First;
    char16_t Second; // 0 for a one-character key
};

struct BlockChars {
    KeyChars Start[StartStopKeyCount];
    KeyChars Stop[StartStopKeyCount];
    bool EndsAtLineEnd[StartStopKeyCount];
};

// Only the first two characters of a key are kept, so a longer key in StartStopKeys would match on
// its first two alone. An empty key becomes 0.
KeyChars keyChars(const QString &Key)
{
    return {Key.isEmpty() ? char16_t(0) : Key.at(0).unicode(),
            Key.size() > 1 ? Key.at(1).unicode() : char16_t(0)};
}

const BlockChars &blockChars()
{
    static const BlockChars table = [] {
        BlockChars t{};
        for (int k = 0; k < StartStopKeyCount; ++k) {
            t.Start[k] = keyChars(StartStopKeys[k].StartKey);
            t.Stop[k] = keyChars(StartStopKeys[k].StopKey);
            t.EndsAtLineEnd[k] = StartStopKeys[k].EndsAtLineEnd;
        }
        return t;
    }();
    return table;
}

// P must lie inside the line, since S[P] is read without a check. A two-character key needs both
// characters on the same line: a single "/" as the last character opens nothing.
inline bool keyAt(const KeyChars &K, const QChar *S, qsizetype P, qsizetype N)
{
    if (S[P].unicode() != K.First)
        return false;
    return K.Second == 0 || (P + 1 < N && S[P + 1].unicode() == K.Second);
}

} // namespace

// Carries one block state through the line. While a block is open only its own stop key is looked
// for, so a line holding a "b // c with an open quote ends in state 2: the slashes belong to the
// string. An unclosed string is handed on to the next line.
int ScanLineState(QStringView Line, int State)
{
    const BlockChars &b = blockChars();
    const QChar *s = Line.data();
    const qsizetype n = Line.size();
    for (qsizetype p = 0; p < n; ++p) {
        // Skipping word characters works only because each start and stop key begins with a
        // delimiter. A key beginning with a letter would not be found here.
        if (!IsDelimiter(s[p]))
            continue;
        if (State < 1) {
            for (int k = 0; k < StartStopKeyCount; ++k) {
                if (keyAt(b.Start[k], s, p, n)) {
                    State = k + 1;
                    break;
                }
            }
        } else if (keyAt(b.Stop[State - 1], s, p, n)) {
            State = -1;
        }
    }
    // The loop sees just the characters of the line, not its end, so a comment still open here is
    // closed by its EndsAtLineEnd flag.
    if (State >= 1 && b.EndsAtLineEnd[State - 1])
        State = -1;
    return State < 1 ? -1 : State;
}

// Looks at this one position and knows nothing of an open block: inside a string "//" still gives
// 1. The caller has to track the state and ask only while no block is open.
int BlockOpensAt(QStringView S, qsizetype P)
{
    const BlockChars &b = blockChars();
    if (P < 0 || P >= S.size())
        return 0;
    for (int k = 0; k < StartStopKeyCount; ++k) {
        if (keyAt(b.Start[k], S.data(), P, S.size()))
            return k + 1;
    }
    return 0;
}

bool BlockClosesAt(int State, QStringView S, qsizetype P)
{
    if (State < 1 || State > StartStopKeyCount || P < 0)
        return false;
    const KeyChars &stop = blockChars().Stop[State - 1];
    // Past the last character the line end is taken as a carriage return, which matches the
    // comment's stop key but not a quote.
    if (P >= S.size())
        return stop.First == 13 && stop.Second == 0;
    return keyAt(stop, S.data(), P, S.size());
}

// ---------------------------------------------------------------------------------------------
// TTBKeyWords

int TTBKeyWords::IndexOf(QStringView S) const
{
    // The search must order words exactly as Add does, ignoring case; with a different comparison
    // the list would no longer count as sorted and words would be missed.
    auto it = std::lower_bound(FWords.cbegin(), FWords.cend(), S, [](const QString &W, QStringView Key) {
        return QStringView(W).compare(Key, Qt::CaseInsensitive) < 0;
    });
    if (it != FWords.cend() && QStringView(*it).compare(S, Qt::CaseInsensitive) == 0)
        return int(it - FWords.cbegin());
    return -1;
}

int TTBKeyWords::Add(const QString &S)
{
    const int found = IndexOf(S);
    if (found >= 0)
        return found;
    const QString word = AnsiUpperCase(S);
    auto it = std::lower_bound(FWords.begin(), FWords.end(), word, [](const QString &W, const QString &Key) {
        return W.compare(Key, Qt::CaseInsensitive) < 0;
    });
    // The word goes in at its sorted place, so the indexes of the words after it move up by one.
    // An index kept from an earlier call may then name another word.
    const int index = int(it - FWords.begin());
    FWords.insert(index, word);
    return index;
}

void TTBKeyWords::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FWords.removeAt(Index);
}

// ---------------------------------------------------------------------------------------------
// TTBMemoLines

QString TTBMemoLines::Get(int Index) const
{
    // Only negative indexes are forgiven. On an empty list index -1 becomes 0 and still throws.
    if (Index < 0)
        Index = 0;
    if (Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FLines[Index].Text;
}

int TTBMemoLines::Length(int Index) const
{
    if (Index < 0 || Index >= Count())
        return 0;
    return int(FLines[Index].Text.size());
}

void TTBMemoLines::Put(int Index, const QString &S)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    ReplaceLines(Index, 1, {S});
}

int TTBMemoLines::Add(const QString &S)
{
    ReplaceLines(Count(), 0, {S});
    // The new line's start state is computed at once, so CachedState knows it after Add returns.
    // OnChange has already been raised by then, unless an update bracket holds it back.
    UpdateStates(Count() - 1);
    return Count() - 1;
}

void TTBMemoLines::Insert(int Index, const QString &S)
{
    if (Index < 0 || Index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    ReplaceLines(Index, 0, {S});
}

void TTBMemoLines::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    ReplaceLines(Index, 1, {});
}

void TTBMemoLines::Clear()
{
    if (Count() > 0)
        ReplaceLines(0, Count(), {});
}

// All line changes come through here. The lines are swapped first, then the bounds of the state
// cache are adjusted, and listeners are called last, so they see the new text. Replacing nothing
// by nothing returns early and raises no event.
void TTBMemoLines::ReplaceLines(int Index, int N, const QStringList &With)
{
    const int count = Count();
    if (Index < 0 || N < 0 || Index > count || Index + N > count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (N == 0 && With.isEmpty())
        return;
    QStringList old;
    // The old lines are copied only when someone listens. During Assign the copy is skipped
    // because the undo ring clears itself on a Whole edit without reading Old.
    if (OnEdit && !FAssigning) {
        old.reserve(N);
        for (int i = Index; i < Index + N; ++i)
            old.append(FLines[i].Text);
    }
    // The start state of the first line of the range does not depend on what the range holds.
    const int keptState = Index < count ? FLines[Index].State : 0;
    const int w = int(With.size());
    if (w <= N) {
        for (int i = 0; i < w; ++i)
            FLines[Index + i] = Line{With[i], 0};
        FLines.erase(FLines.begin() + Index + w, FLines.begin() + Index + N);
    } else {
        for (int i = 0; i < N; ++i)
            FLines[Index + i] = Line{With[i], 0};
        std::vector<Line> added;
        added.reserve(w - N);
        for (int i = N; i < w; ++i)
            added.push_back(Line{With[i], 0});
        FLines.insert(FLines.begin() + Index + N, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
    }
    for (const QString &s : With)
        FMaxLength = std::max(FMaxLength, int(s.size()));

    if (FLines.empty()) {
        FValid = 0;
        FDirty = -1;
    } else {
        if (Index < Count())
            FLines[Index].State = Index == 0 ? -1 : keptState;
        FLines[0].State = -1;
        if (FDirty >= Index + N)
            FDirty += w - N;
        else if (FDirty >= Index)
            FDirty = Index;
        FDirty = std::max(FDirty, Index + std::max(w, 1) - 1);
        // The kept state may be relied on only if it was valid before the change. Then line Index
        // stays valid and computing resumes at Index + 1; otherwise it resumes at Index itself.
        const bool keptKnown = Index == 0 || (Index < FValid && keptState != 0);
        FValid = std::min(FValid, keptKnown ? Index + 1 : Index);
        FValid = std::max(FValid, 1);
    }
    changed(Index, old, With);
}

void TTBMemoLines::changed(int Index, const QStringList &Old, const QStringList &New)
{
    // OnEdit is raised even inside an update bracket, since undo needs each single change in
    // order. Only OnChange is put off until the outermost EndUpdate.
    if (OnEdit)
        OnEdit(TLineEdit{Index, Old, New, -1, FAssigning});
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TTBMemoLines::BeginUpdate()
{
    ++FUpdateCount;
}

void TTBMemoLines::EndUpdate()
{
    // Brackets may nest; only the last EndUpdate raises OnChange, and only if a line changed
    // meanwhile. A call without a matching BeginUpdate does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        if (OnChange)
            OnChange(this);
    }
}

void TTBMemoLines::Assign(const TTBMemoLines &Source)
{
    if (&Source == this)
        return;
    QStringList lines;
    lines.reserve(Source.Count());
    for (const Line &l : Source.FLines)
        lines.append(l.Text);
    Assign(lines);
}

void TTBMemoLines::Assign(const QStringList &Source)
{
    // The maximum must be reset before ReplaceLines, which measures the new lines as it stores
    // them.
    FMaxLength = 0;
    FAssigning = true;
    try {
        ReplaceLines(0, Count(), Source);
    } catch (...) {
        // The flag must not survive an exception, or the next ordinary edit would be reported as
        // Whole and clear the undo history.
        FAssigning = false;
        throw;
    }
    FAssigning = false;
    computeAll();
}

QString TTBMemoLines::Text() const
{
    qsizetype size = 0;
    for (const Line &l : FLines)
        size += l.Text.size() + 2;
    QString result;
    result.reserve(size);
    for (const Line &l : FLines) {
        result += l.Text;
        result += QLatin1String("\r\n");
    }
    return result;
}

namespace
{

// CR LF counts as one break, a lone CR or LF as one each. "a" followed by a break gives one line
// for SetText, but two, "a" and an empty one, with KeepLastEmpty. TextInsert needs that empty
// piece: it takes the tail of the line that was split.
QStringList splitLines(QStringView Value, bool KeepLastEmpty)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Value[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(Value.mid(start, i - start).toString());
            if (c == QLatin1Char('\r') && i + 1 < n && Value[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n || KeepLastEmpty)
        lines.append(Value.mid(start).toString());
    return lines;
}

} // namespace

void TTBMemoLines::SetText(const QString &Value)
{
    Assign(splitLines(Value, false));
}

void TTBMemoLines::LoadFromFile(const QString &FileName)
{
    SetText(LoadTextFile(FileName));
}

void TTBMemoLines::computeAll()
{
    UpdateStates(Count() - 1);
}

int TTBMemoLines::UpdateStates(int UpTo)
{
    const int count = Count();
    UpTo = std::min(UpTo, count - 1);
    int lastChanged = -1;
    while (FValid <= UpTo) {
        // FValid - 1 is a real line here: ReplaceLines keeps FValid at 1 or more while there are
        // lines, and without lines the loop does not run.
        const Line &prior = FLines[FValid - 1];
        const int s = ScanLineState(prior.Text, prior.State);
        Line &line = FLines[FValid];
        if (line.State == s && FValid > FDirty) {
            FValid = count;
            break;
        }
        if (line.State != s) {
            line.State = s;
            lastChanged = FValid;
        }
        ++FValid;
    }
    if (FValid >= count)
        FDirty = -1;
    return lastChanged;
}

int TTBMemoLines::GetSSIdx(int Index)
{
    if (Index < 0 || Index >= Count())
        return -1;
    UpdateStates(Index);
    return FLines[Index].State;
}

void TTBMemoLines::SetSSIdx(int Index, int Value)
{
    if (Index < 0 || Index >= Count() || FLines[Index].State == Value)
        return;
    // A value set on a line that UpdateStates has not reached yet does not last: the computation
    // passes over it and stores its own result.
    FLines[Index].State = Value;
    // The lines after it now follow from a state they were not computed from.
    FDirty = std::max(FDirty, Index);
    FValid = std::min(FValid, std::max(Index + 1, 1));
}

int TTBMemoLines::CulcSSIdxAfter(int Index)
{
    if (Index < 0 || Index >= Count())
        return -1;
    return ScanLineState(FLines[Index].Text, GetSSIdx(Index));
}

int TTBMemoLines::CachedState(int Index) const
{
    if (Index < 0 || Index >= Count())
        return -1;
    return FLines[Index].State;
}

bool TTBMemoLines::isCleared() const
{
    for (const Line &l : FLines) {
        for (QChar c : l.Text) {
            // Control characters and the space count as blank; a no-break space (160) counts as
            // text.
            if (c.unicode() > 32)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text positions

QChar TextCharAt(const TTBMemoLines &L, int X, int Y, TTextFlags &F)
{
    // Leaves AtStartOfText as it was, unlike the two stepping functions, which reset all flags
    // first.
    if (Y < 0 || Y >= L.Count()) {
        F.AtEndOfText = true;
        F.AtEndOfLine = true;
        return QChar(13);
    }
    const QString s = L.Get(Y);
    if (X < 0 || X >= s.size()) {
        F.AtEndOfText = false;
        F.AtEndOfLine = true;
        return QChar(13);
    }
    F.AtEndOfText = false;
    F.AtEndOfLine = false;
    return s.at(X);
}

// The line end is a stop of its own. In "ab", stepping from column 1 gives column 2 with
// AtEndOfLine, and the next step gives column 0 of the following line. From any column past the
// end the step also goes to the next line. After the last line Y is left equal to Count.
QChar TextNextChar(const TTBMemoLines &L, int &X, int &Y, TTextFlags &F)
{
    F = TTextFlags{};
    ++X;
    if (Y < 0 || Y >= L.Count()) {
        F.AtEndOfText = true;
        F.AtEndOfLine = true;
        return QChar(13);
    }
    const int len = L.Length(Y);
    if (X < len)
        return L.Get(Y).at(X);
    if (X == len) {
        F.AtEndOfLine = true;
        return QChar(13);
    }
    X = 0;
    ++Y;
    if (Y >= L.Count()) {
        F.AtEndOfText = true;
        F.AtEndOfLine = true;
        return QChar(13);
    }
    return L.Length(Y) > 0 ? L.Get(Y).at(0) : QChar(13);
}

QChar TextPriorChar(const TTBMemoLines &L, int &X, int &Y, TTextFlags &F)
{
    F = TTextFlags{};
    if (Y < 0) {
        F.AtEndOfText = true;
        F.AtEndOfLine = true;
        return QChar(13);
    }
    // Past the line's end the step goes back one column at a time and gives #13 without
    // AtEndOfLine; that flag is set only on crossing to the line above.
    if (X > 0) {
        --X;
        return X < L.Length(Y) ? L.Get(Y).at(X) : QChar(13);
    }
    if (Y > 0) {
        --Y;
        X = L.Length(Y);
        F.AtEndOfLine = true;
        return QChar(13);
    }
    X = 0;
    Y = 0;
    F.AtStartOfText = true;
    return L.Length(0) > 0 ? L.Get(0).at(0) : QChar(13);
}

QString TextWordAt(const TTBMemoLines &L, int X, int Y)
{
    if (Y < 0 || Y >= L.Count() || X < 0)
        return {};
    const QString s = L.Get(Y);
    if (X >= s.size() || IsDelimiter(s.at(X)))
        return {};
    int a = X;
    int b = X;
    while (a > 0 && !IsDelimiter(s.at(a - 1)))
        --a;
    while (b < s.size() && !IsDelimiter(s.at(b)))
        ++b;
    return s.mid(a, b - a);
}

QString TextRange(const TTBMemoLines &L, QPoint A, QPoint B)
{
    QString result;
    if (!PosLess(A, B))
        return result;
    static const QString crlf = QStringLiteral("\r\n");
    for (int y = A.y(); y <= B.y(); ++y) {
        const int xs = y == A.y() ? std::max(A.x(), 0) : 0;
        const QString s = y >= 0 && y < L.Count() ? L.Get(y) : QString();
        const int len = int(s.size());
        if (y < B.y()) {
            if (xs < len)
                result += QStringView(s).mid(xs);
            result += crlf;
        } else {
            const int xe = B.x();
            if (xs < len)
                result += QStringView(s).mid(xs, std::min(xe, len) - xs);
            // The line end itself (or the room past it) is selected.
            if (xe > len && xs < xe)
                result += crlf;
        }
    }
    return result;
}

void TextDelete(TTBMemoLines &L, QPoint A, QPoint B)
{
    if (!PosLess(A, B) || A.y() < 0 || A.y() >= L.Count())
        return;
    // An end below the text is pulled back to the end of the last line. That can bring it to or
    // before A, so the order is tested again.
    if (B.y() >= L.Count())
        B = QPoint(L.Length(L.Count() - 1), L.Count() - 1);
    if (!PosLess(A, B))
        return;
    const QString first = L.Get(A.y());
    if (A.y() == B.y()) {
        if (A.x() >= first.size())
            return;
        QString s = first;
        s.remove(A.x(), B.x() - A.x());
        L.Put(A.y(), s);
        return;
    }
    const QString last = L.Get(B.y());
    // "abc" and "def" cut from (1, 0) to (2, 1) leave the single line "af". Both parts tolerate
    // columns past the end: the head is then the whole line and the tail is empty.
    const QString joined = first.left(A.x()) + last.mid(B.x());
    L.ReplaceLines(A.y(), B.y() - A.y() + 1, {joined});
}

QPoint TextInsert(TTBMemoLines &L, QPoint P, QStringView S)
{
    const int x = std::max(P.x(), 0);
    const int y = std::max(P.y(), 0);
    // The bracket joins adding missing lines and changing line y into one OnChange. OnEdit still
    // reports the two steps separately, and the undo ring reverses them one by one.
    L.BeginUpdate();
    if (y >= L.Count())
        L.ReplaceLines(L.Count(), 0, QStringList(y - L.Count() + 1, QString()));
    const QStringList pieces = splitLines(S, true);
    QPoint end(x, y);
    if (!S.isEmpty()) {
        const QString line = L.Get(y);
        QString head = line.left(x);
        // Text typed past the line's end fills the gap with spaces; a bare line break does not.
        if (!pieces.first().isEmpty() && head.size() < x)
            head += QString(x - head.size(), QLatin1Char(' '));
        const QString tail = line.mid(x);
        QStringList lines;
        if (pieces.size() == 1) {
            lines.append(head + pieces.first() + tail);
            end = QPoint(int(head.size() + pieces.first().size()), y);
        } else {
            lines.reserve(pieces.size());
            lines.append(head + pieces.first());
            for (qsizetype i = 1; i + 1 < pieces.size(); ++i)
                lines.append(pieces[i]);
            // What stood after the insert position follows the last piece. Inserting "X", a break
            // and "Y" at column 2 of "abcd" gives "abX" and "Ycd", and the caret lands at column
            // 1, before the "c".
            lines.append(pieces.last() + tail);
            end = QPoint(int(pieces.last().size()), y + int(pieces.size()) - 1);
        }
        L.ReplaceLines(y, 1, lines);
    }
    L.EndUpdate();
    return end;
}

QPoint TextOffsetToPos(const TTBMemoLines &L, int Offset)
{
    int y = 0;
    int value = Offset;
    while (y < L.Count() && value > L.Length(y) + 2) {
        value -= L.Length(y) + 2;
        ++y;
    }
    if (y >= L.Count())
        return QPoint(0, std::max(L.Count() - 1, 0));
    return QPoint(std::max(value, 0), y);
}

// Lines are searched one at a time, so an S that contains a line break does not match across
// lines. An empty S finds nothing.
QPoint TextFind(const TTBMemoLines &L, QPoint P, const QString &S, bool MatchCase, bool WholeWord)
{
    if (S.isEmpty())
        return QPoint(-1, -1);
    const Qt::CaseSensitivity cs = MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int y = std::max(P.y(), 0); y < L.Count(); ++y) {
        const QString line = L.Get(y);
        qsizetype from = y == P.y() ? std::max(P.x(), 0) : 0;
        while (from <= line.size()) {
            const qsizetype at = line.indexOf(S, from, cs);
            if (at < 0)
                break;
            const qsizetype after = at + S.size();
            if (!WholeWord || ((at == 0 || IsDelimiter(line.at(at - 1))) &&
                               (after >= line.size() || IsDelimiter(line.at(after)))))
                return QPoint(int(at), y);
            // A match refused as part of a word moves the search on by one character only. Looking
            // for the whole word "cat" in "concat cat", the match at 3 is refused because of the
            // "n" before it, and the one at 7 is taken.
            from = at + 1;
        }
    }
    return QPoint(-1, -1);
}

QPoint TextBeginNextWord(const TTBMemoLines &L, QPoint P)
{
    const int y = P.y();
    if (y < 0 || y >= L.Count())
        return P;
    const QString s = L.Get(y);
    int x = std::max(P.x(), 0);
    // From a line's end the next stop is column 0 of the following line, even if a blank stands
    // there. Blanks that run to the line's end make the function stop at that end, so crossing
    // over takes a second call.
    if (x >= s.size())
        return y + 1 < L.Count() ? QPoint(0, y + 1) : P;
    while (x < s.size() && !IsDelimiter(s.at(x)))
        ++x;
    while (x < s.size() && IsDelimiter(s.at(x)))
        ++x;
    return QPoint(x, y);
}

QPoint TextBeginPriorWord(const TTBMemoLines &L, QPoint P)
{
    int x = P.x();
    int y = P.y();
    TTextFlags f;
    QChar c = TextPriorChar(L, x, y, f);
    // Line ends come back as #13, which is a delimiter, so this loop also walks back over breaks
    // and empty lines.
    while (!f.AtStartOfText && IsDelimiter(c))
        c = TextPriorChar(L, x, y, f);
    while (!f.AtStartOfText && !IsDelimiter(c))
        c = TextPriorChar(L, x, y, f);
    if (f.AtStartOfText)
        return QPoint(0, 0);
    // The second loop stops one position before the word, so one step forward is needed. In "foo
    // bar" from column 7 it stops on the blank at 3 and the result is 4. For a word at column 0
    // this step returns from the end of the line above.
    TextNextChar(L, x, y, f);
    return QPoint(x, y);
}

// ---------------------------------------------------------------------------------------------
// TMemoUndoRing

TMemoUndoRing::TMemoUndoRing(TTBMemoLines &Lines) : FLines(Lines) {}

// The restored snapshot itself is dropped too, and the one pushed here, with the same text and the
// new caret, takes its place. The edits of the snapshot before it still lead to that text.
void TMemoUndoRing::SaveUndo(int X, int Y)
{
    // From a restored snapshot the redo side is dropped: the text takes a new way from here.
    if (FPos < Count())
        FRing.resize(FPos);
    FRing.push_back(TUndoRec{{}, X, Y});
    if (Count() > Capacity)
        FRing.pop_front();
    FPos = Count();
}

void TMemoUndoRing::Record(const TLineEdit &Edit)
{
    if (FApplying)
        return;
    if (Edit.Whole) {
        Clear();
        return;
    }
    // Without a snapshot there is no text to go back to, so the change is not kept. SaveUndo has
    // to come before the edit it should make undoable.
    if (FRing.empty())
        return;
    // The text stands at a restored snapshot and now changes in a new way. That snapshot stays,
    // but its old edits led to the dropped redo side, so they are cleared before this edit is
    // added.
    if (FPos < Count()) {
        FRing.resize(FPos + 1);
        FRing.back().Edits.clear();
        FPos = Count();
    }
    if (Edit.Old.size() == 1 && Edit.New.size() == 1 && Edit.Column < 0) {
        // Typing in a long line keeps only what changed, not two copies of the line.
        const QString &o = Edit.Old.first();
        const QString &n = Edit.New.first();
        const qsizetype shorter = std::min(o.size(), n.size());
        qsizetype head = 0;
        while (head < shorter && o.at(head) == n.at(head))
            ++head;
        qsizetype tail = 0;
        // The bound shorter - head keeps the common head and tail from overlapping. For "aa"
        // changed to "aaa" the head takes 2 and the tail 0, which records an empty old text and
        // "a" at column 2.
        while (tail < shorter - head && o.at(o.size() - 1 - tail) == n.at(n.size() - 1 - tail))
            ++tail;
        FRing.back().Edits.push_back(TLineEdit{Edit.Index,
                                               {o.mid(head, o.size() - head - tail)},
                                               {n.mid(head, n.size() - head - tail)},
                                               int(head)});
        return;
    }
    FRing.back().Edits.push_back(Edit);
}

// The edit fits only the text it was recorded on: Index and Column count in the lines as they
// stood at that moment. Going back swaps the roles of Old and New.
void TMemoUndoRing::apply(const TLineEdit &Edit, bool Forward)
{
    if (Edit.Column >= 0) {
        const QString &from = Forward ? Edit.Old.first() : Edit.New.first();
        const QString &to = Forward ? Edit.New.first() : Edit.Old.first();
        QString line = FLines.Get(Edit.Index);
        line.replace(Edit.Column, from.size(), to);
        FLines.Put(Edit.Index, line);
        return;
    }
    if (Forward)
        FLines.ReplaceLines(Edit.Index, int(Edit.Old.size()), Edit.New);
    else
        FLines.ReplaceLines(Edit.Index, int(Edit.New.size()), Edit.Old);
}

bool TMemoUndoRing::CanUndo() const
{
    return FPos > 0;
}

bool TMemoUndoRing::CanRedo() const
{
    // At FPos == Count the text is already the newest, and at the last snapshot nothing follows
    // it, so both give false.
    return FPos + 1 < Count();
}

bool TMemoUndoRing::Undo(int CurX, int CurY, int &X, int &Y)
{
    if (FPos == 0)
        return false;
    if (FPos == Count()) {
        // In this case the step restores only the caret and leaves the lines alone; a further Undo
        // then goes to the snapshot before.
        if (FRing.back().Edits.empty()) {
            // Nothing changed since the newest snapshot: it is the text already.
            FPos = Count() - 1;
            X = FRing[FPos].X;
            Y = FRing[FPos].Y;
            return true;
        }
        // Keep the newest text so that redo can come back to it.
        FRing.push_back(TUndoRec{{}, CurX, CurY});
        if (Count() > Capacity) {
            FRing.pop_front();
            --FPos;
        }
        if (FPos == 0)
            return false;
    }
    FApplying = true;
    FLines.BeginUpdate();
    const std::vector<TLineEdit> &edits = FRing[FPos - 1].Edits;
    // Edits are undone last to first, because each one's position assumes that the earlier ones
    // are in place. FApplying keeps Record from storing these changes or altering the ring while
    // its edits are being read.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        apply(*it, false);
    FLines.EndUpdate();
    FApplying = false;
    --FPos;
    X = FRing[FPos].X;
    Y = FRing[FPos].Y;
    return true;
}

bool TMemoUndoRing::Redo(int &X, int &Y)
{
    if (!CanRedo())
        return false;
    FApplying = true;
    FLines.BeginUpdate();
    // The edits that lead to the next snapshot are stored in the current one, so they are replayed
    // from FRing[FPos], oldest first, before FPos moves on.
    for (const TLineEdit &e : FRing[FPos].Edits)
        apply(e, true);
    FLines.EndUpdate();
    FApplying = false;
    ++FPos;
    X = FRing[FPos].X;
    Y = FRing[FPos].Y;
    return true;
}

void TMemoUndoRing::Clear()
{
    FRing.clear();
    FPos = 0;
}
