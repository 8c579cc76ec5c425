// The script scanner: tokens, positions and the bad input it refuses.
#include <gtest/gtest.h>

#include "pslexer.h"

using namespace kelscript;

namespace
{

// Reduces a scan to its token kinds, dropping text, values and positions. The closing Eof is kept,
// so expected lists end with it.
std::vector<Tok> kinds(const QString &text)
{
    std::vector<Tok> out;
    for (const Token &t : scanPascal(text))
        out.push_back(t.kind);
    return out;
}

TEST(Scanner, keywordsAnyCaseButMemberNamesAfterDot)
{
    EXPECT_EQ(kinds(QStringLiteral("BEGIN begin Begin")),
              (std::vector<Tok>{Tok::Begin, Tok::Begin, Tok::Begin, Tok::Eof}));
    // Indexes used below: Obj 0, dot 1, End 2, := 3, x 4, dot 5, Type 6, semicolon 7, end 8, dot
    // 9. A keyword right after a dot is a member name; the last end follows a semicolon and stays
    // a keyword.
    const auto toks = scanPascal(QStringLiteral("Obj.End := x.Type; end."));
    EXPECT_EQ(toks[2].kind, Tok::Ident);
    EXPECT_EQ(toks[2].text, QStringLiteral("End"));
    EXPECT_EQ(toks[6].kind, Tok::Ident);
    EXPECT_EQ(toks[8].kind, Tok::End);
    EXPECT_EQ(toks[9].kind, Tok::Dot);
}

TEST(Scanner, positionsAreOneBasedAcrossLineEnds)
{
    // CR LF, LF and CR each end one line
    const auto toks = scanPascal(QStringLiteral("a\r\n  b\n\tc\rd { x\r\n y } e"));
    // Five identifiers and Eof. ASSERT ends the test on a mismatch, so the indexing below stays in
    // range.
    ASSERT_EQ(toks.size(), 6u);
    // Pairs of row and column. The tab counts as one column, so c is at 3,2; the comment begun on
    // row 4 ends on row 5, where e is the sixth character.
    const int expected[][2] = {{1, 1}, {2, 3}, {3, 2}, {4, 1}, {5, 6}};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(toks[size_t(n)].row, expected[n][0]) << n;
        EXPECT_EQ(toks[size_t(n)].col, expected[n][1]) << n;
    }
}

TEST(Scanner, literals)
{
    // Adjoining quotes and character codes join into one string. In 1..2 the first dot must not
    // start a fraction: the result is 1, DotDot, 2.
    const auto toks = scanPascal(QStringLiteral("42 $1F 1.5 2e3 'a''b' #13#10 'x'#9'y' 1..2"));
    EXPECT_EQ(toks[0].ival, 42);
    EXPECT_EQ(toks[1].ival, 31);
    EXPECT_EQ(toks[2].fval, 1.5);
    EXPECT_EQ(toks[3].kind, Tok::FloatLit);
    EXPECT_EQ(toks[3].fval, 2000.0);
    EXPECT_EQ(toks[4].text, QStringLiteral("a'b"));
    EXPECT_EQ(toks[5].text, QStringLiteral("\r\n"));
    EXPECT_EQ(toks[6].text, QStringLiteral("x\ty"));
    EXPECT_EQ(toks[7].kind, Tok::IntLit);
    EXPECT_EQ(toks[8].kind, Tok::DotDot);
    EXPECT_EQ(toks[9].ival, 2);
}

TEST(Scanner, commentsAndDirectivesAreSkipped)
{
    // The braces inside (* *) neither nest nor end that comment.
    EXPECT_EQ(kinds(QStringLiteral("{$I x} a (* b { c } *) // d\n e")),
              (std::vector<Tok>{Tok::Ident, Tok::Ident, Tok::Eof}));
}

TEST(Scanner, badInputIsAnErrorWithPosition)
{
    // The expected position is where the bad token starts, not where the scan gave up: the open
    // string on row 2 is reported at its quote, column 2.
    struct Case {
        QString text;
        int row, col;
        const char *message;
    } cases[] = {
        {QStringLiteral("a\n 'open"), 2, 2, "Unterminated string"},
        {QStringLiteral("'line\nbreak'"), 1, 1, "Unterminated string"},
        {QStringLiteral("x { never"), 1, 3, "Unterminated comment"},
        {QStringLiteral("(* never"), 1, 1, "Unterminated comment"},
        {QStringLiteral("a ~"), 1, 3, "Invalid character"},
        {QStringLiteral("#99999"), 1, 1, "Invalid character code"},
        {QStringLiteral("99999999999999999999"), 1, 1, "Number too large"},
        {QStringLiteral("$"), 1, 1, "Invalid number"},
        {QString(300, u'a'), 1, 1, "Identifier too long"},
    };
    for (const Case &c : cases) {
        try {
            scanPascal(c.text);
            // Reached only when the scan returned without throwing.
            ADD_FAILURE() << c.text.toStdString();
        } catch (const LexError &e) {
            EXPECT_EQ(e.row, c.row) << c.message;
            EXPECT_EQ(e.col, c.col) << c.message;
            EXPECT_EQ(e.text, QString::fromLatin1(c.message));
        }
    }
}

} // namespace
