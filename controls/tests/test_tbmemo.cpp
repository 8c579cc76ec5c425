// Tests of unit tbMemo: the text model headless, the editor control offscreen with QTest.
#include <gtest/gtest.h>

#include "keltest.h"
#include "tbmemo.h"

#include "rtlexceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Registered as an initialiser, before main, because the environment must be known to gtest when
// it starts the tests. Gtest owns the object from here on.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// Copies the list line by line, so that a test can compare a whole text in one check. An empty
// list gives an empty QStringList, not one empty line.
QStringList linesOf(const TTBMemoLines &L)
{
    QStringList r;
    for (int i = 0; i < L.Count(); ++i)
        r.append(L.Get(i));
    return r;
}

// Start states the slow way: every line from the top.
std::vector<int> statesByScanning(const TTBMemoLines &L)
{
    std::vector<int> r;
    // The text starts outside any string, which is state -1.
    int state = -1;
    for (int i = 0; i < L.Count(); ++i) {
        // The state is stored before the line is scanned, so entry i is what line i starts with.
        // The lines `a "b` and `c` give -1 and 2; the state behind the last line is dropped.
        r.push_back(state);
        state = ScanLineState(L.Get(i), state);
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scanner

TEST(ScanLineState, commentsStringsAndDoubledQuotes)
{
    struct Case {
        const char *line;
        // State on entering the line: -1 outside a string, 2 inside a double-quoted one, 3 inside
        // a single-quoted one.
        int start;
        // State handed to the next line. In `x "a' b" 'c` the double quote opens first and hides
        // the single one, closes after b, and then 'c opens a string that stays open: 3.
        int end;
    } cases[] = {
        {"a // b", -1, -1},       // a comment ends with its line
        {"\"", -1, 2},            // an open double-quoted string carries over
        {"'a''b'", -1, -1},       // a doubled quote closes and reopens
        {"'x // y", -1, 3},       // slashes inside a string are no comment
        {"// it's", -1, -1},      // a quote inside a comment has no effect
        {"a/", -1, -1},           // a slash at the line end opens nothing
        {"/'", -1, 3},            // a slash followed by a quote leaves the quote free
        {"abc\" d", 2, -1},       // a string opened above closes here
        {"abc ' d", 2, 2},        // the other kind of quote does not close it
        {"no quote", 3, 3},       // a string runs on over whole lines
        {"x \"a' b\" 'c", -1, 3}, // the first opener wins
        {"", 2, 2},
        {"", -1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScanLineState(QString::fromUtf8(c.line), c.start), c.end) << c.line;
}

TEST(IsDelimiter, punctuationAndBlanksExceptUnderscoreAndBackquote)
{
    for (QChar c : QStringLiteral(" \t\r\n!\"#$%&'()*+,-./:;<=>?@[\\]^{|}~"))
        EXPECT_TRUE(IsDelimiter(c)) << int(c.unicode());
    // The zero character delimits words, while the control characters 1 and 127 in the next list
    // do not. Letters beyond ASCII and the euro sign belong to words as well.
    EXPECT_TRUE(IsDelimiter(QChar(0)));
    for (QChar c : QStringLiteral("_`azAZ09\x01\x7f\u00e1\u011b\u20ac"))
        EXPECT_FALSE(IsDelimiter(c)) << int(c.unicode());
}

TEST(TTBKeyWords, keepsOneEntryInCapitalsAndFindsIgnoringCase)
{
    TTBKeyWords k;
    EXPECT_EQ(k.Add(QStringLiteral("select")), 0);
    // Add returns the place of the word in the sorted list. "from" sorts before "select" and takes
    // 0, which moves SELECT to 1.
    EXPECT_EQ(k.Add(QStringLiteral("from")), 0);
    // The word is there already in another case: its index comes back and no entry is added, so
    // the count below is 3 after four calls.
    EXPECT_EQ(k.Add(QStringLiteral("Select")), 1);
    // Capitals are made for accented letters too, so the search below finds this word whatever the
    // case of its letters.
    EXPECT_EQ(k.Add(QStringLiteral("žluť")), 2);
    ASSERT_EQ(k.Count(), 3);
    EXPECT_EQ(k.Strings(0), QStringLiteral("FROM"));
    EXPECT_EQ(k.Strings(1), QStringLiteral("SELECT"));
    EXPECT_EQ(k.Strings(2), QStringLiteral("ŽLUŤ"));
    EXPECT_EQ(k.IndexOf(u"sElEcT"), 1);
    EXPECT_EQ(k.IndexOf(u"ŽluŤ"), 2);
    EXPECT_EQ(k.IndexOf(u"where"), -1);
}

// ---------------------------------------------------------------------------------------------
// Line list

TEST(TTBMemoLines, cachesStartStatesAndMovesThemWithLines)
{
    TTBMemoLines l;
    l.Assign(QStringList{"a \"b", "c", "d\" e", "f"});
    EXPECT_EQ(l.GetSSIdx(0), -1);
    EXPECT_EQ(l.GetSSIdx(1), 2);
    EXPECT_EQ(l.GetSSIdx(2), 2);
    EXPECT_EQ(l.GetSSIdx(3), -1);
    // An index equal to Count() is allowed and gives the state behind the last line; a negative
    // one gives -1 instead of failing.
    EXPECT_EQ(l.GetSSIdx(4), -1);
    EXPECT_EQ(l.GetSSIdx(-1), -1);
    EXPECT_EQ(l.CulcSSIdxAfter(0), 2);
    EXPECT_EQ(l.CulcSSIdxAfter(2), -1);
    EXPECT_EQ(l.CulcSSIdxAfter(9), -1);

    // Deleting line 1 hands its start state to the line that follows.
    l.Delete(1);
    EXPECT_EQ(l.CachedState(1), 2);
    EXPECT_EQ(l.GetSSIdx(2), -1);
    l.Delete(7); // past the end: nothing
    EXPECT_EQ(l.Count(), 3);

    // Closing the string on line 0 turns the lines below back to plain text.
    l.Put(0, QStringLiteral("a \"b\""));
    EXPECT_EQ(l.GetSSIdx(1), -1);
    EXPECT_EQ(l.GetSSIdx(2), 2);
}

// Random edits run against the list, and its start states are compared with a scan from the top,
// which uses no cache. A stale state left by any kind of edit shows up as a difference.
TEST(TTBMemoLines, stateCacheAgreesWithFullScanAfterRandomEdits)
{
    // Most pieces contain quotes or slashes, so a single edit often changes the start state of all
    // the lines below it.
    const QStringList pieces{"", "x", "\"", "'", "//", "a'b", "q\"", "select 1", "' //"};
    // The fixed seed makes each run the same, so a failing step can be reproduced.
    QRandomGenerator rng(42);
    TTBMemoLines l;
    QStringList start;
    for (int i = 0; i < 60; ++i)
        start.append(pieces[rng.bounded(int(pieces.size()))]);
    l.Assign(start);
    for (int step = 0; step < 3000; ++step) {
        const int n = l.Count();
        // A valid line, or 0 when the list is empty. Delete may then be called on an empty list
        // and must do nothing.
        const int at = n ? int(rng.bounded(n)) : 0;
        const QString s = pieces[rng.bounded(int(pieces.size()))];
        switch (rng.bounded(5)) {
        case 0:
            if (n)
                l.Put(at, s);
            break;
        case 1:
            // The range includes n, so lines are also added behind the last one.
            l.Insert(int(rng.bounded(n + 1)), s);
            break;
        case 2:
            l.Delete(at);
            break;
        case 3: {
            // The count stays within the text: with 10 lines and at = 8 it is 0 to 2. Two lines
            // are put in whatever the count, so 0 makes this a plain insertion.
            const int k = n ? int(rng.bounded(std::min(n - at, 4) + 1)) : 0;
            l.ReplaceLines(at, k, QStringList{s, pieces[rng.bounded(int(pieces.size()))]});
            break;
        }
        default:
            // The argument runs from 0 to n, so the call is also made with the line count itself.
            // Start states must agree with the scan after it as well.
            l.UpdateStates(int(rng.bounded(n + 1)));
            break;
        }
        // Checking at every seventh step lets several edits pile up before a state is asked for
        // again.
        if (step % 7 == 0) {
            const int probe = l.Count() ? int(rng.bounded(l.Count())) : 0;
            ASSERT_EQ(l.GetSSIdx(probe), l.Count() ? statesByScanning(l)[probe] : -1) << "step " << step;
        }
    }
    const std::vector<int> expected = statesByScanning(l);
    for (int i = 0; i < l.Count(); ++i)
        ASSERT_EQ(l.GetSSIdx(i), expected[i]) << "line " << i;
}

TEST(TTBMemoLines, textSplitsAtEveryLineBreakAndJoinsWithCrLf)
{
    TTBMemoLines l;
    int changes = 0;
    l.OnChange = [&](TTBMemoLines *) { ++changes; };
    // All three kinds of line break split the text. The break at the end closes line "d" and adds
    // no empty fifth line.
    l.SetText(QStringLiteral("a\r\nb\rc\nd\r\n"));
    EXPECT_EQ(linesOf(l), (QStringList{"a", "b", "c", "d"}));
    // On the way out each line is followed by CR LF, the last one included, so the original kinds
    // of break are not kept.
    EXPECT_EQ(l.Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
    // A new text is reported once, not once for each line.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(l.Get(-3), QStringLiteral("a"));
    EXPECT_THROW(l.Get(4), EListError);
    EXPECT_EQ(l.Add(QStringLiteral("'x")), 4);
    EXPECT_EQ(l.CachedState(4), -1);
    l.Add(QStringLiteral("y"));
    EXPECT_EQ(l.CachedState(5), 3); // Add computes the new line's state at once
    EXPECT_FALSE(l.isCleared());
    // A text of blanks, tabs and empty lines counts as cleared, although the list still has lines.
    l.SetText(QStringLiteral(" \t\r\n\r\n  "));
    EXPECT_TRUE(l.isCleared());
    l.SetText(QString());
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.isCleared());
}

TEST(TTBMemoLines, loadFromFileReadsUtf8AndWindows1250)
{
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("u.sql");
    const QString ansi = dir.filePath("a.sql");
    QFile f(utf8);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("select 'žluť'\r\nfrom t\n").toUtf8());
    f.close();
    QFile g(ansi);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The bytes F9 and E8 stand for "ů" and "č" in Windows-1250. F9 cannot occur in UTF-8, so the
    // text has to be read in the other encoding.
    g.write(QByteArray("k\xf9\xe8 '\r\nx"));
    g.close();
    TTBMemoLines l;
    l.LoadFromFile(utf8);
    EXPECT_EQ(linesOf(l), (QStringList{"select 'žluť'", "from t"}));
    l.LoadFromFile(ansi);
    EXPECT_EQ(linesOf(l), (QStringList{"kůč '", "x"}));
    EXPECT_EQ(l.GetSSIdx(1), 3);
    EXPECT_THROW(l.LoadFromFile(dir.filePath("missing.sql")), EInOutError);
}

// ---------------------------------------------------------------------------------------------
// Text positions

TEST(TextPositions, wordAtPosition)
{
    TTBMemoLines l;
    l.Assign(QStringList{"ab_c d", "x.y"});
    struct Case {
        // Zero-based column and line. In "ab_c d" columns 0 to 3 give the whole word, the blank at
        // 4 gives nothing, and neither does a column past the end or a line that does not exist.
        int x, y;
        const char *word;
    } cases[] = {{1, 0, "ab_c"}, {0, 0, "ab_c"}, {3, 0, "ab_c"}, {4, 0, ""},  {5, 0, "d"},
                 {6, 0, ""},     {40, 0, ""},    {1, 1, ""},     {2, 1, "y"}, {0, 5, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(TextWordAt(l, c.x, c.y), QString::fromUtf8(c.word)) << c.x << "," << c.y;
}

TEST(TextPositions, offsetCountsLineBreaksAsTwo)
{
    TTBMemoLines l;
    l.Assign(QStringList{"ab", "cd"});
    struct Case {
        int offset;
        QPoint pos;
    } cases[] = {{0, {0, 0}}, {2, {2, 0}}, {4, {4, 0}}, {5, {1, 1}}, {8, {4, 1}}, {9, {0, 1}}, {500, {0, 1}}};
    for (const Case &c : cases)
        EXPECT_EQ(TextOffsetToPos(l, c.offset), c.pos) << c.offset;
}

TEST(TextPositions, rangeDeleteAndInsertTable)
{
    struct Case {
        QStringList text;
        // Column in x, line in y; the character at b is not part of the range. From (2, 0) to (1,
        // 2) go "c", the whole line "def" and "g", and "ab" and "hi" are joined.
        QPoint a, b;
        const char *range;
        QStringList afterDelete;
    } cases[] = {
        {{"hello world"}, {2, 0}, {5, 0}, "llo", {"he world"}},
        {{"abc", "def", "ghi"}, {2, 0}, {1, 2}, "c\r\ndef\r\ng", {"abhi"}},
        {{"abc", "def"}, {3, 0}, {0, 1}, "\r\n", {"abcdef"}},
        // past a line's end: the room there stands for the line break
        {{"ab", "cd"}, {4, 0}, {1, 1}, "\r\nc", {"abd"}},
        {{"ab"}, {0, 0}, {5, 0}, "ab\r\n", {""}},
        // the end of the last line: nothing to join
        {{"ab"}, {2, 0}, {0, 1}, "\r\n", {"ab"}},
    };
    for (const Case &c : cases) {
        TTBMemoLines l;
        l.Assign(c.text);
        // The range is read first, because TextDelete changes the list that both calls work on.
        EXPECT_EQ(TextRange(l, c.a, c.b), QString::fromUtf8(c.range)) << c.range;
        TextDelete(l, c.a, c.b);
        EXPECT_EQ(linesOf(l), c.afterDelete) << c.range;
    }
}

TEST(TextPositions, insertPadsSplitsAndReportsTheEnd)
{
    struct Case {
        QStringList text;
        QPoint at;
        const char *insert;
        QStringList after;
        // The position just behind the inserted text. After "1\r\n2\n3\r4" at (1, 0) it is (1, 3),
        // behind the "4" and before the rest "bc", which moved down.
        QPoint end;
    } cases[] = {
        {{"abc"}, {1, 0}, "XY", {"aXYbc"}, {3, 0}},
        {{"abc"}, {5, 0}, "X", {"abc  X"}, {6, 0}},
        {{"abc"}, {1, 0}, "1\r\n2\n3\r4", {"a1", "2", "3", "4bc"}, {1, 3}},
        {{"abc"}, {5, 0}, "\r\n", {"abc", ""}, {0, 1}},
        {{}, {2, 1}, "z", {"", "  z"}, {3, 1}},
        {{"x"}, {0, 0}, "", {"x"}, {0, 0}},
    };
    for (const Case &c : cases) {
        TTBMemoLines l;
        l.Assign(c.text);
        // Inserting a line break past the end of "abc" leaves no padding blanks behind, and
        // inserting an empty text changes nothing and returns the place it was given.
        EXPECT_EQ(TextInsert(l, c.at, QString::fromUtf8(c.insert)), c.end) << c.insert;
        EXPECT_EQ(linesOf(l), c.after) << c.insert;
    }
}

TEST(TextPositions, columnsPastAThousandKeepTheirOrder)
{
    const QString longLine = QString(1500, QLatin1Char('a')) + QStringLiteral(" tail");
    TTBMemoLines l;
    l.Assign(QStringList{longLine, "b"});
    EXPECT_TRUE(PosLess(QPoint(1200, 0), QPoint(0, 1)));
    EXPECT_FALSE(PosLess(QPoint(0, 1), QPoint(1200, 0)));
    EXPECT_EQ(TextRange(l, QPoint(1499, 0), QPoint(1, 1)), QStringLiteral("a tail\r\nb"));
    TextDelete(l, QPoint(1200, 0), QPoint(1505, 0));
    EXPECT_EQ(l.Get(0).size(), 1200);
    EXPECT_EQ(TextFind(l, QPoint(0, 0), QStringLiteral("b"), true, true), QPoint(0, 1));
}

TEST(TextPositions, findForwardFromThePosition)
{
    TTBMemoLines l;
    l.Assign(QStringList{"Select a, ab", "from ab", "ab cd"});
    struct Case {
        QPoint from;
        const char *what;
        bool matchCase, wholeWord;
        // (-1, -1) means no match, which is also the answer for an empty search text.
        QPoint found;
    } cases[] = {
        {{0, 0}, "ab", false, false, {10, 0}},
        {{0, 0}, "ab", false, true, {10, 0}},
        {{11, 0}, "ab", false, true, {5, 1}},
        {{6, 1}, "ab", false, true, {0, 2}},  // the match at column 0 followed by a blank counts
        {{0, 0}, "cd", false, false, {3, 2}}, // only on the last line
        {{0, 0}, "select", true, false, {-1, -1}},
        {{0, 0}, "select", false, false, {0, 0}},
        {{0, 0}, "a", false, true, {7, 0}},
        {{0, 0}, "", false, false, {-1, -1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFind(l, c.from, QString::fromUtf8(c.what), c.matchCase, c.wholeWord), c.found)
            << c.what;
}

TEST(TextPositions, wordStepsAndCharacterSteps)
{
    TTBMemoLines l;
    l.Assign(QStringList{"abc  de.fg", "", "x"});
    EXPECT_EQ(TextBeginNextWord(l, QPoint(1, 0)), QPoint(5, 0));
    EXPECT_EQ(TextBeginNextWord(l, QPoint(5, 0)), QPoint(8, 0));
    EXPECT_EQ(TextBeginNextWord(l, QPoint(8, 0)), QPoint(10, 0));
    EXPECT_EQ(TextBeginNextWord(l, QPoint(10, 0)), QPoint(0, 1));
    EXPECT_EQ(TextBeginPriorWord(l, QPoint(2, 0)), QPoint(0, 0));
    EXPECT_EQ(TextBeginPriorWord(l, QPoint(7, 0)), QPoint(5, 0));
    EXPECT_EQ(TextBeginPriorWord(l, QPoint(0, 2)), QPoint(8, 0));

    TTextFlags f;
    int x = 8, y = 0;
    // The position moves first and the character there is returned: from 8 to 9, which holds "g".
    // x and y are updated for the next call.
    EXPECT_EQ(TextNextChar(l, x, y, f), QChar('g'));
    EXPECT_EQ(TextNextChar(l, x, y, f), QChar(13));
    EXPECT_TRUE(f.AtEndOfLine);
    // The empty line also returns 13, but AtEndOfLine is false this time: the flag means that the
    // step arrived at the end of the line it was on.
    EXPECT_EQ(TextNextChar(l, x, y, f), QChar(13)); // the empty line 1
    EXPECT_EQ(QPoint(x, y), QPoint(0, 1));
    EXPECT_FALSE(f.AtEndOfLine);
    x = 0, y = 1;
    EXPECT_EQ(TextPriorChar(l, x, y, f), QChar(13));
    EXPECT_EQ(QPoint(x, y), QPoint(10, 0));
    x = 0, y = 0;
    // At the very start the position stays where it is, the character there is returned and
    // AtStartOfText is set.
    EXPECT_EQ(TextPriorChar(l, x, y, f), QChar('a'));
    EXPECT_TRUE(f.AtStartOfText);
}

// ---------------------------------------------------------------------------------------------
// Undo ring

TEST(TMemoUndoRing, undoRedoWalkBothWaysIncludingTheNewestAndTheEmptyText)
{
    TTBMemoLines l;
    TMemoUndoRing ring(l);
    // The ring learns of changes through this hook alone. Without it SaveUndo would mark steps
    // that have nothing recorded to take back.
    l.OnEdit = [&](const TLineEdit &e) { ring.Record(e); };
    // Entry i is the text after i insertions, so entry 0 is the empty text. The loops below use it
    // in both directions.
    QStringList texts{l.Text()};
    for (const char *typed : {"a", "b", "c"}) {
        // The snapshot goes before the change it belongs to; the numbers are the caret to come
        // back to.
        ring.SaveUndo(0, 0);
        TextInsert(l, QPoint(l.Length(0), 0), QString::fromUtf8(typed));
        texts.append(l.Text());
    }
    int x = 0, y = 0;
    for (int i = 2; i >= 0; --i) {
        // The first two arguments are the caret at the time of the undo, x and y receive the
        // restored one. The (3, 0) passed in the first round is what the last Redo returns further
        // down.
        ASSERT_TRUE(ring.Undo(3, 0, x, y));
        EXPECT_EQ(l.Text(), texts[i]);
    }
    EXPECT_EQ(l.Count(), 0); // back to the empty editor
    EXPECT_FALSE(ring.Undo(0, 0, x, y));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(ring.Redo(x, y));
        EXPECT_EQ(l.Text(), texts[i]);
    }
    EXPECT_EQ(QPoint(x, y), QPoint(3, 0));
    EXPECT_FALSE(ring.Redo(x, y));
}

TEST(TMemoUndoRing, changesWithoutSnapshotAreUndoneWithTheirSnapshotAndEndRedo)
{
    TTBMemoLines l;
    l.Assign(QStringList{"one", "two", "three"});
    TMemoUndoRing ring(l);
    l.OnEdit = [&](const TLineEdit &e) { ring.Record(e); };
    // One snapshot covers both changes that follow, so a single Undo has to take back the Put and
    // the Delete together.
    ring.SaveUndo(0, 0);
    l.Put(0, QStringLiteral("ONE"));
    l.Delete(1); // as Ctrl+Y: no snapshot of its own
    int x, y;
    ASSERT_TRUE(ring.Undo(0, 0, x, y));
    EXPECT_EQ(l.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    // A change after undo starts a new way: the old redo is gone.
    l.Put(2, QStringLiteral("3"));
    EXPECT_FALSE(ring.Redo(x, y));
    // No snapshot was saved since the first undo, yet this one succeeds: a later change belongs to
    // the snapshot the ring has gone back to.
    ASSERT_TRUE(ring.Undo(0, 0, x, y));
    EXPECT_EQ(l.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
}

TEST(TMemoUndoRing, keepsTheNewest128Snapshots)
{
    TTBMemoLines l;
    l.Assign(QStringList{""});
    TMemoUndoRing ring(l);
    l.OnEdit = [&](const TLineEdit &e) { ring.Record(e); };
    for (int i = 0; i < 200; ++i) {
        ring.SaveUndo(i, 0);
        l.Put(0, QString::number(i));
    }
    EXPECT_EQ(ring.Count(), TMemoUndoRing::Capacity);
    int x, y, steps = 0;
    while (ring.Undo(0, 0, x, y))
        ++steps;
    // The full ring allows one undo less than it has snapshots: 128 snapshots give 127 steps.
    EXPECT_EQ(steps, TMemoUndoRing::Capacity - 1);
    // The text was "199" after the last round, and 127 steps back make it "72", which is 200 -
    // 128. Older texts have dropped out.
    EXPECT_EQ(l.Get(0), QString::number(200 - TMemoUndoRing::Capacity));
}

// ---------------------------------------------------------------------------------------------
// The control

namespace
{

// Gives each test its own editor of a fixed size. It is not shown unless a test does so, and the
// helpers work on it through the same calls and events as a program would.
class MemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memo = std::make_unique<TTbMemo>();
        memo->resize(400, 200);
    }
    void setText(const QStringList &Lines, QPoint Caret = {0, 0})
    {
        memo->SetLines(Lines);
        // The selection is collapsed at the caret because one editor may serve many table rows; a
        // selection left by the last row would change what the next key does.
        memo->SetSelection(Caret, Caret);
        memo->SetCurY(Caret.y());
        memo->SetCurX(Caret.x());
    }
    QStringList text() const { return linesOf(*memo->GetLines()); }
    QPoint caret() const { return QPoint(memo->CurX(), memo->CurY()); }
    void key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QTest::keyClick(memo.get(), Qt::Key(Key), Mods);
    }
    // The client point of the middle of a cell, for mouse events on the viewport.
    QPoint cellPoint(int Column, int Line) const
    {
        // Columns start to the right of the gutter, so its width is added while it is switched on.
        const int g = memo->Gutter() ? memo->GutterWidth() : 0;
        // The x is one pixel inside the left edge of the column, so a click counts for this
        // character and not for the next one. The cell must be in view: with LeftX() 150, column
        // 157 lies seven character widths from the gutter.
        return QPoint(g + (Column - memo->LeftX()) * memo->CharWidth() + 1,
                      (Line - memo->TopY()) * memo->LineHeight() + memo->LineHeight() / 2);
    }
    std::unique_ptr<TTbMemo> memo;
};

} // namespace

// Each row sets text and caret, presses one key and compares both afterwards. The caret may stand
// in the empty room past a line's end: Right from column 2 of "ab" goes to 3, and Backspace at
// length + 2 acts on the line break.
TEST_F(MemoTest, keyMapTable)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    struct Case {
        const char *name;
        QStringList before;
        QPoint caret;
        int key;
        Qt::KeyboardModifiers mods;
        // Tab fills up with blanks to the next even column, which is why column 3 gets one blank
        // and column 4 gets two.
        QStringList after;
        QPoint caretAfter;
    } cases[] = {
        {"backspace at column 0 joins nothing",
         {"ab", "cd"},
         {0, 1},
         Qt::Key_Backspace,
         none,
         {"ab", "cd"},
         {0, 1}},
        {"backspace deletes the character before", {"abc"}, {2, 0}, Qt::Key_Backspace, none, {"ac"}, {1, 0}},
        {"backspace two past the end joins the next line",
         {"ab", "cd"},
         {4, 0},
         Qt::Key_Backspace,
         none,
         {"abcd"},
         {2, 0}},
        {"ctrl+backspace deletes to the word start",
         {"select abc"},
         {10, 0},
         Qt::Key_Backspace,
         ctrl,
         {"select "},
         {7, 0}},
        {"delete at the line end joins", {"ab", "cd"}, {2, 0}, Qt::Key_Delete, none, {"abcd"}, {2, 0}},
        {"delete past the line end joins", {"ab", "cd"}, {5, 0}, Qt::Key_Delete, none, {"abcd"}, {2, 0}},
        {"delete at the end of the text", {"ab"}, {2, 0}, Qt::Key_Delete, none, {"ab"}, {2, 0}},
        {"delete under the caret", {"abc"}, {1, 0}, Qt::Key_Delete, none, {"ac"}, {1, 0}},
        {"ctrl+delete to the next word", {"ab  cd"}, {1, 0}, Qt::Key_Delete, ctrl, {"acd"}, {1, 0}},
        {"tab at column 3", {"abc"}, {3, 0}, Qt::Key_Tab, none, {"abc "}, {4, 0}},
        {"tab at column 4", {"abcd"}, {4, 0}, Qt::Key_Tab, none, {"abcd  "}, {6, 0}},
        {"end", {"abc", "d"}, {0, 0}, Qt::Key_End, none, {"abc", "d"}, {3, 0}},
        {"ctrl+end", {"abc", "de"}, {0, 0}, Qt::Key_End, ctrl, {"abc", "de"}, {2, 1}},
        {"home", {"abc"}, {2, 0}, Qt::Key_Home, none, {"abc"}, {0, 0}},
        {"ctrl+home", {"abc", "de"}, {2, 1}, Qt::Key_Home, ctrl, {"abc", "de"}, {0, 0}},
        {"left stops at column 0", {"abc", "d"}, {0, 1}, Qt::Key_Left, none, {"abc", "d"}, {0, 1}},
        {"ctrl+left inside the first word", {"abc def"}, {2, 0}, Qt::Key_Left, ctrl, {"abc def"}, {0, 0}},
        {"right goes past the line end", {"ab"}, {2, 0}, Qt::Key_Right, none, {"ab"}, {3, 0}},
        {"ctrl+right", {"ab cd"}, {0, 0}, Qt::Key_Right, ctrl, {"ab cd"}, {3, 0}},
        {"alt+right wraps at the line end", {"ab", "cd"}, {2, 0}, Qt::Key_Right, alt, {"ab", "cd"}, {0, 1}},
        {"up keeps the column", {"a", "bcdef"}, {4, 1}, Qt::Key_Up, none, {"a", "bcdef"}, {4, 0}},
        {"down stops at the last line", {"a", "b"}, {0, 1}, Qt::Key_Down, none, {"a", "b"}, {0, 1}},
        {"ctrl+y on line 0 empties it", {"ab", "cd"}, {1, 0}, Qt::Key_Y, ctrl, {"", "cd"}, {1, 0}},
        {"ctrl+y removes the line", {"ab", "cd", "ef"}, {1, 1}, Qt::Key_Y, ctrl, {"ab", "ef"}, {1, 1}},
        {"ctrl+t deletes to the next word", {"ab  cd"}, {0, 0}, Qt::Key_T, ctrl, {"cd"}, {0, 0}},
        {"enter splits the line", {"abcd"}, {2, 0}, Qt::Key_Return, none, {"ab", "cd"}, {0, 1}},
        {"insert does nothing", {"ab"}, {1, 0}, Qt::Key_Insert, none, {"ab"}, {1, 0}},
        {"ctrl+down moves the view and pulls the caret along",
         {"a", "b", "c"},
         {0, 0},
         Qt::Key_Down,
         ctrl,
         {},
         {0, 1}},
        {"ctrl+up keeps the caret where it is in view",
         {"a", "b", "c"},
         {0, 2},
         Qt::Key_Up,
         ctrl,
         {},
         {0, 2}},
        {"alt with a letter types nothing", {"ab"}, {1, 0}, Qt::Key_F, alt, {"ab"}, {1, 0}},
        {"page down",
         {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14",
          "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29"},
         {0, 1},
         Qt::Key_PageDown,
         none,
         {},
         {0, -1}},
        {"ctrl+page down",
         {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14",
          "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29"},
         {0, 1},
         Qt::Key_PageDown,
         ctrl,
         {},
         {0, -2}},
    };
    // An empty "after" means the text stays; caret line -1 stands for 1 + ViewY, -2 for ViewY - 1.
    for (const Case &c : cases) {
        setText(c.before, c.caret);
        key(c.key, c.mods);
        EXPECT_EQ(text(), c.after.isEmpty() ? c.before : c.after) << c.name;
        QPoint expected = c.caretAfter;
        if (expected.y() == -1)
            expected.setY(1 + memo->ViewY());
        else if (expected.y() == -2)
            expected.setY(memo->ViewY() - 1);
        EXPECT_EQ(caret(), expected) << c.name;
    }
}

TEST_F(MemoTest, shiftExtendsFromTheAnchorAndAPlainMoveCollapses)
{
    setText({"abcdefg", "hij"}, {2, 0});
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(memo->SelFrom(), QPoint(2, 0));
    EXPECT_EQ(memo->SelTo(), QPoint(5, 0));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("cde"));
    // Column 5 of "hij" is two past its end, the room of the line break, so the selected text ends
    // with CR LF although the list has no further line.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("cdefg\r\nhij\r\n"));
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Left);
    EXPECT_FALSE(memo->InSelection());
    EXPECT_EQ(caret(), QPoint(4, 0));
    // Typing replaces a selection.
    key(Qt::Key_Home, Qt::ShiftModifier);
    // The caret was at column 4 when Shift+Home selected back to 0, so "abcd" is replaced by the
    // typed letter and "efg" stays.
    QTest::keyClicks(memo.get(), "X");
    EXPECT_EQ(text(), (QStringList{"Xefg", "hij"}));
}

TEST_F(MemoTest, blockIndentAndUnindent)
{
    setText({"l0", "l1", "l2", "l3", "l4", "l5", "l6"});
    memo->SetSelection(QPoint(1, 2), QPoint(1, 5));
    key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), (QStringList{"l0", "l1", "  l2", "  l3", "  l4", "l5", "l6"}));
    memo->SetSelection(QPoint(0, 1), QPoint(0, 5));
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    // Unindent takes away blanks only: the text of line 1 stays.
    EXPECT_EQ(text(), (QStringList{"l0", "l1", "l2", "l3", "l4", "l5", "l6"}));
    // Each block command is one undo step, however many lines it changed. The first undo brings
    // the indent back, the second takes it away.
    memo->Undo();
    memo->Undo();
    EXPECT_EQ(text(), (QStringList{"l0", "l1", "l2", "l3", "l4", "l5", "l6"}));
    memo->Redo();
    EXPECT_EQ(text(), (QStringList{"l0", "l1", "  l2", "  l3", "  l4", "l5", "l6"}));
    // Within one line nothing is indented.
    memo->SetSelection(QPoint(0, 0), QPoint(2, 0));
    key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->GetLines()->Get(0), QStringLiteral("l0"));
}

TEST_F(MemoTest, bookmarksToggleAndJump)
{
    setText({"a", "b", "c", "d"}, {0, 2});
    int raised = 0;
    memo->OnKeyDown = [&](QObject *, int &Key, Qt::KeyboardModifiers) {
        raised += Key == Qt::Key_3 || Key == Qt::Key_Left;
    };
    // Ctrl+Shift with a digit sets that bookmark to the caret's line, and pressed again on the
    // same line it clears it to -1. Ctrl with the digit alone jumps to it.
    key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->Bookmarks[3], 2);
    memo->SetCurY(0);
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(memo->CurY(), 2);
    key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->Bookmarks[3], -1);
    EXPECT_EQ(raised, 3); // these keys still reach OnKeyDown
    key(Qt::Key_Left);
    EXPECT_EQ(raised, 3); // keys of the key map do not
}

TEST_F(MemoTest, typingUndoAndRedoThroughKeys)
{
    setText({"x"}, {1, 0});
    QTest::keyClicks(memo.get(), "abc");
    EXPECT_EQ(text(), QStringList{"xabc"});
    EXPECT_TRUE(memo->Modified());
    // Typed characters are undone one at a time, so three presses are needed for "abc".
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringList{"x"});
    key(Qt::Key_Z, Qt::ControlModifier); // nothing older
    EXPECT_EQ(text(), QStringList{"x"});
    const char *expected[] = {"xa", "xab", "xabc"};
    for (const char *e : expected) {
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(text(), QStringList{QString::fromUtf8(e)});
    }
    EXPECT_EQ(caret(), QPoint(4, 0));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringList{"xabc"});
}

namespace
{

// A window that takes the Ctrl keys its children pass on, as a project window runs its commands.
class KeyWindow : public QWidget
{
public:
    QList<int> passed;

protected:
    // A key event gets here when the child that received it has ignored it, as Qt then offers it
    // to the parent. Keys without Ctrl are not noted.
    void keyPressEvent(QKeyEvent *E) override
    {
        if (E->modifiers() & Qt::ControlModifier)
            passed << E->key();
    }
};

} // namespace

TEST(MemoKeys, aCtrlKeyTheEditorHasNoCommandFor_goesOnToTheWindow_itsOwnStayWithIt)
{
    KeyWindow window;
    auto *memo = new TTbMemo(&window);
    memo->resize(400, 200);
    // The typed text gives the Ctrl+Z row something to take back; without it the final comparison
    // would say nothing about undo.
    QTest::keyClicks(memo, "abc");
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool passed;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, true},
        {Qt::Key_E, Qt::ControlModifier, true},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_Z, Qt::ControlModifier, false},
        {Qt::Key_W, Qt::ControlModifier, false},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_Home, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        // Cleared for each row, because the check compares the whole list with this one key: a
        // passed key must arrive exactly once.
        window.passed.clear();
        QTest::keyClick(memo, c.key, c.mods);
        EXPECT_EQ(window.passed == QList<int>{c.key}, c.passed) << c.key << " " << int(c.mods);
    }
    EXPECT_EQ(linesOf(*memo->GetLines()), QStringList{"ab"}); // Ctrl+Z took back the "c"
}

TEST_F(MemoTest, undoReturnsToAnEmptyEditor)
{
    // A null text leaves the editor without a single line. The second undo has to return to that
    // state, before the first character was typed.
    memo->SetText(QString());
    QTest::keyClicks(memo.get(), "hi");
    EXPECT_EQ(text(), QStringList{"hi"});
    memo->Undo();
    memo->Undo();
    EXPECT_EQ(memo->GetText(), QString());
}

TEST_F(MemoTest, aTextSetByTheProgramStartsANewHistory)
{
    setText({"record one"}, {10, 0});
    QTest::keyClicks(memo.get(), "!");
    // Setting the text drops the steps recorded so far, so the "!" typed into the first record
    // cannot be undone into the second.
    memo->SetText(QStringLiteral("record two"));
    EXPECT_FALSE(memo->UndoRing()->CanUndo());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringList{"record two"}); // never the other record's text
    // Behind the last character, so that the "?" is typed at the end. This edit belongs to the new
    // history and can be undone.
    memo->SetCurX(10);
    QTest::keyClicks(memo.get(), "?");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringList{"record two"});
}

TEST_F(MemoTest, clipboardCopyCutPaste)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    setText({"one two", "three"});
    memo->SetSelection(QPoint(4, 0), QPoint(2, 1));
    key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard text has a plain LF, although GetSelText joins lines with CR LF.
    EXPECT_EQ(clipboard->text(), QStringLiteral("two\nth"));
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), (QStringList{"one ree"}));
    key(Qt::Key_End);
    // Pasting splits at the LF: "two" goes behind "one ree", "th" becomes a new line, and the
    // caret stands behind the pasted text.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), (QStringList{"one reetwo", "th"}));
    EXPECT_EQ(caret(), QPoint(2, 1));
    clipboard->setText(QStringLiteral("a\r\nb\nc"));
    // Shift+Insert pastes, Ctrl+Insert copies and Shift+Delete cuts, just like the Ctrl+V, Ctrl+C
    // and Ctrl+X used above.
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text(), (QStringList{"one reetwo", "tha", "b", "c"}));
    memo->SetSelection(QPoint(0, 2), QPoint(1, 2));
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("b"));
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(text(), (QStringList{"one reetwo", "tha", "", "c"}));
    // No selection: copy leaves the clipboard alone; an empty clipboard pastes nothing.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("b"));
    clipboard->clear();
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), (QStringList{"one reetwo", "tha", "", "c"}));
}

TEST_F(MemoTest, findSelectsTheMatchAndGoesOn)
{
    setText({"select a from b", "where a = 'a'", "order by a"});
    // The match is selected and the caret put behind it, at 8, which is where the next call
    // starts. That is how repeated calls walk from match to match.
    EXPECT_TRUE(memo->FindText(QStringLiteral("A"), false, true));
    EXPECT_EQ(memo->SelFrom(), QPoint(7, 0));
    EXPECT_EQ(memo->SelTo(), QPoint(8, 0));
    EXPECT_EQ(caret(), QPoint(8, 0));
    EXPECT_TRUE(memo->FindText(QStringLiteral("A"), false, true));
    EXPECT_EQ(memo->SelFrom(), QPoint(6, 1));
    EXPECT_TRUE(memo->FindText(QStringLiteral("A"), false, true));
    EXPECT_EQ(memo->SelFrom(), QPoint(11, 1));
    EXPECT_TRUE(memo->FindText(QStringLiteral("A"), false, true));
    EXPECT_EQ(memo->SelFrom(), QPoint(9, 2));
    // The search ends at the last line and does not start again from the top.
    EXPECT_FALSE(memo->FindText(QStringLiteral("A"), false, true));
    EXPECT_EQ(memo->SelFrom(), QPoint(9, 2)); // a miss changes nothing
    memo->SetCurY(0);
    memo->SetCurX(0);
    EXPECT_FALSE(memo->FindText(QStringLiteral("SELECT"), true, false));
}

TEST_F(MemoTest, clickPutsTheCaretUnderTheMouse)
{
    QStringList lines;
    // The lines are long enough for the view to start at column 150 and still have text under the
    // mouse.
    for (int i = 0; i < 5; ++i)
        lines.append(QString(300, QLatin1Char('x')));
    for (bool gutter : {true, false}) {
        memo->SetGutter(gutter);
        setText(lines);
        for (int left : {0, 150}) {
            memo->SetLeftX(left);
            // Both the gutter and the horizontal scrolling shift the text, and the click must undo
            // both shifts to arrive at column left + 7.
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(left + 7, 3));
            EXPECT_EQ(caret(), QPoint(left + 7, 3)) << gutter << " " << left;
        }
    }
    memo->SetGutter(true);
    memo->SetLeftX(0);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(caret(), QPoint(0, 0)); // in the gutter: column 0
}

TEST_F(MemoTest, doubleClickSelectsTheWordOnly)
{
    setText({"ab  cd_e.f"});
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(5, 0));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("cd_e"));
    memo->SetSelection(QPoint(0, 0), QPoint(0, 0));
    // Column 2 is a blank between the words, so there is nothing to select.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 0));
    EXPECT_FALSE(memo->InSelection());
    memo->SetCurX(1);
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("ab"));
}

TEST_F(MemoTest, mouseDragSelectsAndAPressOnTheCaretStartsASelection)
{
    setText({"abcdef", "ghijkl"}, {2, 0});
    // The caret is at (2, 0) with no selection: pressing there selects, it does not drag.
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 0));
    // A press within a selection starts dragging its text. Here nothing is selected, so the press
    // has to begin a new selection.
    EXPECT_FALSE(memo->Dragging());
    // Built by hand to state that the left button is held: NoButton is the button that caused the
    // event, LeftButton the one that is down during the move.
    QMouseEvent move(QEvent::MouseMove, cellPoint(3, 1), memo->viewport()->mapToGlobal(cellPoint(3, 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &move);
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(3, 1));
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("cdef\r\nghi"));
    EXPECT_EQ(text(), (QStringList{"abcdef", "ghijkl"}));
}

namespace
{

struct DropCase {
    const char *name;
    QStringList before;
    // The drop point is given in the text as it is before the selection is taken out.
    QPoint selFrom, selTo, drop;
    bool copy;
    QStringList after;
    // The dropped text is selected afterwards; these are its ends in the new text, in text order.
    QPoint newFrom, newTo;
};

} // namespace

TEST_F(MemoTest, dragAndDropMovesOrCopiesWhereDropped)
{
    // In the first row, taking out "b" to "c" joins two lines, so the drop point (1, 3) becomes
    // (1, 2). In the second, (4, 1) lies two characters behind the selection's end and lands on
    // the joined line at 4 + 2 = 6.
    const DropCase cases[] = {
        {"multi-line selection dropped further down",
         {"ab", "cd", "ef", "gh"},
         {1, 0},
         {1, 1},
         {1, 3},
         false,
         {"ad", "ef", "gb", "ch"},
         {1, 2},
         {1, 3}},
        {"dropped later on the selection's last line",
         {"abcdef", "ghijkl"},
         {4, 0},
         {2, 1},
         {4, 1},
         false,
         {"abcdijef", "ghkl"},
         {6, 0},
         {2, 1}},
        {"dropped towards the start",
         {"abc", "def"},
         {1, 1},
         {3, 1},
         {0, 0},
         false,
         {"efabc", "d"},
         {0, 0},
         {2, 0}},
        {"copied with ctrl", {"abc", "def"}, {0, 0}, {2, 0}, {1, 1}, true, {"abc", "dabef"}, {1, 1}, {3, 1}},
        {"dropped back into itself", {"abcdef"}, {1, 0}, {4, 0}, {3, 0}, false, {"abcdef"}, {1, 0}, {4, 0}},
    };
    for (const DropCase &c : cases) {
        setText(c.before);
        memo->SetSelection(c.selFrom, c.selTo);
        memo->SetCurY(c.selFrom.y());
        memo->SetCurX(c.selFrom.x());
        const Qt::KeyboardModifiers mods = c.copy ? Qt::ControlModifier : Qt::NoModifier;
        // The press is one column inside the selection; this is what makes it a drag and not a new
        // selection.
        QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellPoint(c.selFrom.x() + 1, c.selFrom.y()));
        EXPECT_TRUE(memo->Dragging()) << c.name;
        // The Ctrl key counts at the release: the press was made without it, even in the row that
        // copies.
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, mods, cellPoint(c.drop.x(), c.drop.y()));
        EXPECT_FALSE(memo->Dragging()) << c.name;
        EXPECT_EQ(text(), c.after) << c.name;
        QPoint from = memo->SelFrom(), to = memo->SelTo();
        // The two ends may come in either order, so they are sorted before they are compared with
        // the table.
        if (PosLess(to, from))
            std::swap(from, to);
        EXPECT_EQ(from, c.newFrom) << c.name;
        EXPECT_EQ(to, c.newTo) << c.name;
    }
    // One drop is one undo step.
    setText({"ab", "cd"});
    memo->SetSelection(QPoint(0, 0), QPoint(1, 0));
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, 0));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 1));
    EXPECT_EQ(text(), (QStringList{"b", "cda"}));
    // A single undo has to take back both the removal at the old place and the insertion at the
    // new one.
    memo->Undo();
    EXPECT_EQ(text(), (QStringList{"ab", "cd"}));
}

TEST_F(MemoTest, inputMethodCommitIsTypedText)
{
    setText({"ab"}, {1, 0});
    QInputMethodEvent e(QString(), {});
    // The second character takes two UTF-16 units, so it must not be split. The whole commit is
    // one undo step, as the single Undo below shows.
    e.setCommitString(QStringLiteral("ř😀"));
    QApplication::sendEvent(memo.get(), &e);
    EXPECT_EQ(text(), QStringList{"ař😀b"});
    memo->Undo();
    EXPECT_EQ(text(), QStringList{"ab"});
}

TEST_F(MemoTest, changeEventsAndSelStart)
{
    int changes = 0, statuses = 0;
    memo->OnChange = [&](QObject *) { ++changes; };
    memo->OnChangeStatus = [&](QObject *) { ++statuses; };
    memo->SetText(QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(memo->Modified());
    memo->SetModified(false);
    memo->SetSelStart(5);
    EXPECT_EQ(caret(), QPoint(1, 1));
    EXPECT_GT(statuses, 0);
    EXPECT_FALSE(memo->Modified());
    memo->SetS(5, 3, QChar('C'));
    EXPECT_EQ(text(), (QStringList{"ab", "cd", "", "     C"}));
    EXPECT_EQ(memo->GetS(1, 0), QChar('b'));
    // Reading past a line's end gives 13 and sets the flag. The flags describe the latest GetS
    // call, so they are checked right after it.
    EXPECT_EQ(memo->GetS(9, 0), QChar(13));
    EXPECT_TRUE(memo->AtEndOfLine());
    EXPECT_FALSE(memo->AtEndOfText());
    EXPECT_EQ(memo->GetS(0, 9), QChar(13));
    EXPECT_TRUE(memo->AtEndOfText());
    memo->SetText(QStringLiteral("x \"\r\n\r\n\"'"));
    EXPECT_EQ(memo->GetSSIdx(0), 2);
    EXPECT_EQ(memo->GetSSIdx(2), 3);
    EXPECT_EQ(memo->GetSSIdx(-1), -1);
}

TEST_F(MemoTest, longLinesScrollAndEditPastColumn1000)
{
    const QString line = QString(2000, QLatin1Char('a'));
    setText({line, "b"});
    memo->SetCurX(1500);
    // The view must have scrolled so that column 1500 lies between its first column and its right
    // edge.
    EXPECT_GT(memo->LeftX(), 1000);
    EXPECT_LE(memo->LeftX(), 1500);
    EXPECT_GE(memo->LeftX() + memo->ViewX(), 1500);
    QTest::keyClicks(memo.get(), "Z");
    EXPECT_EQ(memo->GetLines()->Get(0).indexOf(QLatin1Char('Z')), 1500);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Left, Qt::ShiftModifier);
    // The caret is at 1501 after the typed letter. Three steps back cover columns 1498 to 1500,
    // and deleting them leaves 2001 - 3 = 1998 characters.
    EXPECT_EQ(memo->GetSelText(), QStringLiteral("aaZ"));
    key(Qt::Key_Delete);
    EXPECT_EQ(memo->GetLines()->Get(0).size(), 1998);
}

TEST_F(MemoTest, caretFarBelowScrollsByWholePages)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QString::number(i));
    setText(lines);
    const int viewY = memo->ViewY();
    memo->SetCurY(2 * viewY + 3);
    EXPECT_EQ(memo->TopY(), 2 * viewY);
    memo->SetCurY(0);
    EXPECT_EQ(memo->TopY(), 0);
    memo->SetCurY(viewY); // one row below the view: one step
    EXPECT_EQ(memo->TopY(), 1);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(caret(), QPoint(3, 199));
    EXPECT_LE(memo->TopY(), 199);
    EXPECT_GE(memo->TopY() + viewY - 1, 199);
}

TEST_F(MemoTest, scrollBarsFollowTheStyleAndMoveTheCaretIntoView)
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QString::number(i));
    setText(lines);
    memo->show();
    memo->SetScrollBars(ssVertical);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = memo->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_EQ(memo->TopY(), bar->maximum());
    EXPECT_GE(memo->CurY(), memo->TopY());
    EXPECT_LE(memo->CurY(), memo->TopY() + memo->ViewY() - 1);
    EXPECT_GE(memo->TopY() + memo->ViewY() - 1, 99); // the last line can be reached
}

TEST_F(MemoTest, replacingTheTextKeepsTheCaretInside)
{
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines.append(QString::number(i));
    setText(lines, {1, 40});
    memo->SetSelection(QPoint(0, 30), QPoint(1, 40));
    memo->SetText(QStringLiteral("x"));
    EXPECT_EQ(memo->CurY(), 0);
    EXPECT_FALSE(memo->InSelection());
    QTest::keyClicks(memo.get(), "y");
    EXPECT_EQ(text(), QStringList{"xy"});
}

TEST_F(MemoTest, focusOnAnEmptyTextAddsALine)
{
    memo->show();
    // A widget receives focus only while its window is the active one, so the window is activated
    // first.
    QApplication::setActiveWindow(memo.get());
    memo->setFocus();
    EXPECT_EQ(memo->GetLines()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace
{

bool hasColourIn(const QImage &Image, const QRect &R, const QColor &C)
{
    // The edges of a QRect belong to it, hence the comparisons with <=. The colour must match
    // exactly, so pixels blended at the rim of a letter do not count; the search stops at the
    // first hit.
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x)
            if (Image.pixelColor(x, y) == C)
                return true;
    return false;
}

} // namespace

TEST_F(MemoTest, paintsCommentsStringsSelectionAndTheColourLine)
{
    // Without the gutter, column c starts at c * CharWidth(), which the cell calculations below
    // rely on.
    memo->SetGutter(false);
    memo->KeyWords()->Add(QStringLiteral("select"));
    memo->KeyWordColor = QColor(0x00, 0x80, 0x00);
    setText({"a // bbb", "x \"ssss", "sss\" zz", "colour", "selected", "myselect select"});
    memo->SetColorLine(3, QColor(0xFF, 0xFF, 0x00));
    memo->SetSelection(QPoint(4, 3), QPoint(5, 4)); // also over the colour line
    memo->show();
    const QImage img = memo->viewport()->grab().toImage();
    const int cw = memo->CharWidth(), lh = memo->LineHeight();
    auto cells = [&](int c0, int c1, int l) {
        // The rectangle from column c0 to c1 on line l, one pixel short on the right and at the
        // bottom to keep clear of the neighbouring cells.
        return QRect(c0 * cw, l * lh, (c1 - c0 + 1) * cw - 1, lh - 1);
    };
    // Purple is expected for comments, blue for strings and green for key words, the last as set
    // above.
    const QColor purple(0x80, 0x00, 0x80), blue(0x00, 0x00, 0xFF), green(0x00, 0x80, 0x00);
    EXPECT_FALSE(hasColourIn(img, cells(0, 0, 0), purple));
    EXPECT_TRUE(hasColourIn(img, cells(2, 7, 0), purple));
    EXPECT_TRUE(hasColourIn(img, cells(2, 6, 1), blue));
    EXPECT_TRUE(hasColourIn(img, cells(0, 3, 2), blue)); // the string carried over from line 1
    // In `sss" zz` the string ends at column 3, so columns 5 and 6 are plain text again.
    EXPECT_FALSE(hasColourIn(img, cells(5, 6, 2), blue));
    EXPECT_EQ(img.pixelColor(cells(0, 0, 3).topLeft() + QPoint(0, 1)), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(img.pixelColor(cells(30, 30, 3).center()), QColor(0xFF, 0xFF, 0x00)); // to the right edge
    const QColor highlight = memo->palette().color(QPalette::Highlight);
    EXPECT_EQ(img.pixelColor(cells(3, 3, 4).topLeft()), highlight);
    // Column 5 of the colour line lies within the selection, but the colour of the line wins over
    // the highlight.
    EXPECT_EQ(img.pixelColor(cells(5, 5, 3).topLeft()), QColor(0xFF, 0xFF, 0x00)); // no highlight there
    EXPECT_NE(img.pixelColor(cells(6, 6, 4).topLeft()), highlight);
    EXPECT_TRUE(hasColourIn(img, cells(9, 14, 5), green));
    // Columns 2 to 7 hold "select" as a part of "myselect"; the word standing alone starts at
    // column 9.
    EXPECT_FALSE(hasColourIn(img, cells(0, 7, 5), green)); // no key word inside an identifier
}

TEST_F(MemoTest, typingAQuoteRecolours)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    setText(lines, {0, 0});
    QTest::keyClicks(memo.get(), "'");
    // Every line below is inside the string now; the view's lines are repaired at once.
    EXPECT_EQ(memo->GetLines()->CachedState(memo->ViewY() - 1), 3);
    EXPECT_EQ(memo->GetLines()->GetSSIdx(299), 3);
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo->GetLines()->CachedState(1), -1);
    EXPECT_EQ(memo->GetLines()->GetSSIdx(299), -1);
}

TEST_F(MemoTest, randomKeysKeepTheCaretInTheTextAndUndoAllTheWayBack)
{
    const QStringList original{"select a, 'b'", "", "  from t // x", "where \"c\" = 1"};
    for (quint32 seed : {7u, 8u, 9u}) {
        // A new editor for each seed, so that no history of the round before is left to undo.
        memo = std::make_unique<TTbMemo>();
        memo->resize(400, 200);
        setText(original, {3, 0});
        // Some commands, such as Ctrl+Y, save no snapshot of their own. With this one at the start
        // their changes can be undone too, and the way back ends at the original text.
        memo->SaveUndo();
        const int keys[] = {Qt::Key_Backspace, Qt::Key_Tab,  Qt::Key_PageUp,     Qt::Key_PageDown,
                            Qt::Key_End,       Qt::Key_Home, Qt::Key_Left,       Qt::Key_Right,
                            Qt::Key_Up,        Qt::Key_Down, Qt::Key_Delete,     Qt::Key_Return,
                            Qt::Key_Y,         Qt::Key_T,    Qt::Key_W,          Qt::Key_I,
                            Qt::Key_U,         Qt::Key_A,    Qt::Key_Apostrophe, Qt::Key_Slash};
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                              Qt::ControlModifier | Qt::ShiftModifier, Qt::AltModifier};
        QRandomGenerator rng(seed);
        // The ring holds 128 snapshots. With 100 keys it does not overflow as long as a key saves
        // no more than one, and the original text stays within reach.
        for (int i = 0; i < 100; ++i) {
            key(keys[rng.bounded(int(std::size(keys)))], mods[rng.bounded(int(std::size(mods)))]);
            // The column has no upper limit here, since the caret may stand past a line's end. The
            // line must exist; in a text without lines it is 0.
            ASSERT_GE(memo->CurX(), 0);
            ASSERT_GE(memo->CurY(), 0);
            ASSERT_LT(memo->CurY(), std::max(memo->GetLines()->Count(), 1));
        }
        const QString edited = memo->GetText();
        while (memo->UndoRing()->CanUndo())
            memo->Undo();
        EXPECT_EQ(text(), original);
        while (memo->UndoRing()->CanRedo())
            memo->Redo();
        EXPECT_EQ(memo->GetText(), edited);
    }
}

TEST_F(MemoTest, selectionOverLinesHighlightsToTheRightEdge)
{
    memo->SetGutter(false);
    setText({"abcd", "ef", "ghij"});
    memo->SetSelection(QPoint(2, 0), QPoint(1, 2));
    memo->show();
    const QImage img = memo->viewport()->grab().toImage();
    const int cw = memo->CharWidth(), lh = memo->LineHeight();
    const QColor highlight = memo->palette().color(QPalette::Highlight);
    // Samples one pixel at the left edge of a cell, just below the top of its row. Column 30 lies
    // far behind the text, so it shows whether the highlight goes on to the right edge.
    auto at = [&](int Column, int Line) { return img.pixelColor(Column * cw, Line * lh + 1); };
    EXPECT_NE(at(1, 0), highlight);
    EXPECT_EQ(at(2, 0), highlight);
    EXPECT_EQ(at(30, 0), highlight); // line 0 to the right edge
    EXPECT_EQ(at(0, 1), highlight);
    EXPECT_EQ(at(30, 1), highlight);
    EXPECT_EQ(at(0, 2), highlight);
    EXPECT_NE(at(1, 2), highlight);
    EXPECT_NE(at(30, 2), highlight);
}

// What the window shows after an edit (the backing store, with the rows moved by scrolling and
// the rows repainted in part) must be what a full repaint shows.
TEST_F(MemoTest, partialRepaintsShowWhatAFullRepaintShows)
{
    struct Case {
        const char *name;
        // The edit under test. It acts on the text, caret and view that the loop below prepares
        // before calling it.
        std::function<void()> act;
    } cases[] = {
        {"typing a quote", [&] { QTest::keyClicks(memo.get(), "'"); }},
        {"enter", [&] { key(Qt::Key_Return); }},
        {"ctrl+y", [&] { key(Qt::Key_Y, Qt::ControlModifier); }},
        {"backspace joining lines", [&] { key(Qt::Key_Backspace); }},
        {"ctrl+down", [&] { key(Qt::Key_Down, Qt::ControlModifier); }},
        {"down past the view",
         [&] {
             for (int i = 0; i < memo->ViewY() + 2; ++i)
                 key(Qt::Key_Down);
         }},
        {"shift+down", [&] { key(Qt::Key_Down, Qt::ShiftModifier); }},
        {"undo",
         [&] {
             // The quote is typed so that there is something to undo; it changes the colours of
             // the lines below, and the undo has to change them back.
             QTest::keyClicks(memo.get(), "\"");
             key(Qt::Key_Z, Qt::ControlModifier);
         }},
    };
    QStringList lines;
    // Every third line opens a string that is not closed on it, so string states run across lines
    // and an edit can change the colours of many rows.
    for (int i = 0; i < 60; ++i)
        lines.append(i % 3 ? QStringLiteral("select %1 from t // n").arg(i) : QStringLiteral("'s%1'").arg(i));
    memo->show();
    for (const Case &c : cases) {
        setText(lines, {2, 3});
        memo->SetSelection(QPoint(2, 3), QPoint(2, 3));
        // The starting state must be painted before the edit, or the edit would be followed by a
        // first full painting and its partial repaint would never be seen.
        QCoreApplication::processEvents();
        c.act();
        QCoreApplication::processEvents();
        // Taken from the window and not with grab(), which would paint the widget anew and hide
        // rows that were left out of date.
        const QImage shown = memo->screen()->grabWindow(memo->winId()).toImage();
        // Marks the whole viewport for painting, so the second picture no longer depends on which
        // rows the edit had marked.
        memo->viewport()->update();
        QCoreApplication::processEvents();
        const QImage full = memo->screen()->grabWindow(memo->winId()).toImage();
        EXPECT_EQ(shown, full) << c.name;
    }
}
