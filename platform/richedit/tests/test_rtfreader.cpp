// The RTF reader: a table of texts as writers make them (and as they break) against the text and
// the character format of every fragment of the document it gives.
#include <gtest/gtest.h>

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "keltest.h"
#include "rtfreader.h"

namespace
{

// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment object and deletes it, so nothing here may
// do so.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// The document as «text»(formats) per fragment, blocks separated by "¶": formats are b, i, u,
// the size in points and the colour, each only where set.
QString describe(const QTextDocument &doc)
{
    // An empty block still adds an empty string, so "one, empty, three" shows as two marks in a
    // row, and a trailing empty block as a mark at the end. A document with a single empty block
    // gives "".
    QStringList blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString out;
        // Qt joins neighbouring text of equal format into one fragment, so a split in the output
        // means the format really differs. In the colour case, d after \cf0 and e after \cf9 come
        // out as one «de», because neither carries a colour.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            QStringList formats;
            if (f.fontWeight() >= QFont::Bold)
                formats << QStringLiteral("b");
            if (f.fontItalic())
                formats << QStringLiteral("i");
            if (f.fontUnderline())
                formats << QStringLiteral("u");
            // fontPointSize() returns 0 when no size is set, so the property itself is asked for.
            // That keeps "no size" apart from a size: \fs17 prints as 8.5, while text without \fs
            // prints nothing.
            if (f.hasProperty(QTextFormat::FontPointSize))
                formats << QString::number(f.fontPointSize());
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                formats << f.foreground().color().name();
            // The text is not translated: \line stays inside the fragment as U+2028, whereas \par
            // shows up as a new block.
            out += u'«' + fragment.text() + u'»';
            if (!formats.isEmpty())
                out += u'(' + formats.join(u',') + u')';
        }
        blocks << out;
    }
    return blocks.join(u'¶');
}

// Each call reads into a fresh document, so no format or content carries over from one text to the
// next.
QString readRtf(const QString &rtf)
{
    QTextDocument doc;
    ReadRtf(rtf, doc);
    return describe(doc);
}

struct Case {
    const char *name;
    const char *rtf; // UTF-8
    const char *expected;
};

const Case cases[] = {
    {"plain", R"({\rtf1\ansi\deff0 Hello world})", "«Hello world»"},
    {"bold italic underline and their ends",
     R"({\rtf1 a\b b\b0 c\i d\i0\ul e\ulnone f\ul1 g\ul0 h\uldb i\b1 j\b0\i1 k\ulnone\i0 l})",
     "«a»«b»(b)«c»«d»(i)«e»(u)«f»«g»(u)«h»«i»(u)«j»(b,u)«k»(i,u)«l»"},
    {"a group gives its format back", R"({\rtf1 a{\b\i b{\ul c}d}e})", "«a»«b»(b,i)«c»(b,i,u)«d»(b,i)«e»"},
    {"font size in half-points", R"({\rtf1 \fs24 a\fs17 b\fs c\fs0 d})", "«a»(12)«b»(8.5)«c»(12)«d»"},
    {"colours from the colour table",
     R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green128\blue0;}a\cf1 b\cf2 c\cf0 d\cf9 e})",
     "«a»«b»(#ff0000)«c»(#008000)«de»"},
    {"plain ends every format", R"({\rtf1{\colortbl;\red0\green0\blue255;}\b\i\ul\fs40\cf1 a\plain b})",
     "«a»(b,i,u,20,#0000ff)«b»"},
    {"paragraphs, the last mark opens no empty one", R"({\rtf1 one\par two\par\par three\par})",
     "«one»¶«two»¶¶«three»"},
    {"line breaks of the source are no text", "{\\rtf1 one\r\ntwo\\\r\nthree}", "«onetwo»¶«three»"},
    {"line, tab and special characters",
     R"({\rtf1 a\line b\tab c\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "«a\u2028b\tc—–•‘’“”»"},
    {"escaped characters", R"({\rtf1 \{x\}\\ a\~b\_c\-d})", "«{x}\\ a\u00A0b\u2011cd»"},
    {"Czech through code page 1250",
     R"({\rtf1\ansi\ansicpg1250 P\'f8\'edli\'9a \'9elu\'9dou\'e8k\'fd k\'f9\'f2})", "«Příliš žluťoučký kůň»"},
    {"code page of the font's character set",
     R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset238 Arial CE;}{\f1\fcharset0 Times;}}\'e8\f1\'e8\f0\'e8\plain\'e8})",
     "«čèčč»"},
    {"unknown code page reads as 1252", R"({\rtf1\ansicpg99999 \'e8})", "«è»"},
    {"Czech through \\u with its fallback", R"({\rtf1 \u268?esk\u253? \u345\'72ada})", "«Český řada»"},
    {"fallback length of \\uc, per group", R"({\rtf1{\uc2 \u269\'63\'3fx}\u269 ab\uc0 \u269 x})", "«čxčbčx»"},
    {"surrogate pair and a lone half", R"({\rtf1 \u-10179?\u-8704?|\u-10179?x|\u-8704?})",
     "«😀|\uFFFDx|\uFFFD»"},
    {"skipped destinations",
     R"({\rtf1{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
     R"({\*\generator Me;}{\pict\wmetafile8 0123abcd}{\*\unknown x}Body{\header H}{\footer F})"
     R"({\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
     "«Bodylink»"},
    {"binary data is passed over", R"({\rtf1 a{\pict\bin4 }}}}}b})", "«ab»"},
    // Broken input: what could be read.
    {"missing closing braces", R"({\rtf1 a{\b b)", "«a»«b»(b)"},
    {"text after the outermost group", R"({\rtf1 a}b}c)", "«a»"},
    {"broken hex escapes", R"({\rtf1 a\'zz b\'4)", "«azz b»"},
    {"trailing backslash", R"({\rtf1 a\)", "«a»"},
    {"overlong numbers", R"({\rtf1 a\foo99999999999999999999 b\fs99999999999 c\u99999999999 xd})",
     "«ab»«c\uFFFDd»(1638)"},
    {"negative parameters", R"({\rtf1\fs-5 a\cf-3 b\uc-1 \u269 c})", "«abčc»"},
    {"empty document", R"({\rtf1})", ""},
    {"control characters are no text", "{\\rtf1 a\\u0?b\\u7?c\x01}", "«abc»"},
};

class RtfCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(RtfCases, ReadRtf_givesTextAndFormatsPerFragment)
{
    const Case &c = GetParam();
    // The RTF source is streamed so that a failure shows the input next to the two descriptions.
    EXPECT_EQ(readRtf(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.expected)) << c.rtf;
}

INSTANTIATE_TEST_SUITE_P(Table, RtfCases, ::testing::ValuesIn(cases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(RtfReader, LoadRichText_plainTextShowsAsItStands)
{
    // In the third row the CR ends a, the first CR LF ends b and the second ends an empty line,
    // hence three blocks. In the fourth, the leading space alone makes the text plain.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"a\r\nb\r\n", "«a»¶«b»"},
        {"a\n\nb", "«a»¶¶«b»"},
        {"a\rb\r\n\r\n", "«a»¶«b»¶"},
        {" {\\rtf1 \\b x}", "« {\\rtf1 \\b x}»"},
        {"", ""},
    };
    for (const auto &c : cases) {
        QTextDocument doc;
        LoadRichText(QString::fromUtf8(c.text), doc);
        EXPECT_EQ(describe(doc), QString::fromUtf8(c.expected)) << c.text;
    }
    // The line end after the closing brace lies outside the document, so it adds neither text nor
    // a block.
    QTextDocument doc;
    LoadRichText(u"{\\rtf1 \\b x}\r\n", doc);
    EXPECT_EQ(describe(doc), QStringLiteral("«x»(b)"));
}

TEST(RtfReader, ReadRtf_replacesContentAndClearsUndo)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("old"));
    // Without an undo step to begin with, the later check that none is available would pass
    // without proving anything.
    ASSERT_TRUE(doc.isUndoAvailable());
    ReadRtf(u"{\\rtf1 new}", doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("new"));
    EXPECT_FALSE(doc.isUndoAvailable());
    // Switching undo off also drops the history, so this makes sure that recording is still on
    // after a load.
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}

// Hostile texts are read whole, as far as they make sense.
TEST(RtfReader, ReadRtf_hostileTextsGiveWhatCouldBeRead)
{
    const int deep = 100000;
    const QString nested = QStringLiteral("{\\rtf1 ") + QString(deep, u'{') + QStringLiteral("\\b x") +
                           QString(deep, u'}') + QStringLiteral("y}");
    EXPECT_EQ(readRtf(nested), QStringLiteral("«xy»")); // too deep for the bold to hold

    // With the outermost group this makes 999 open groups, just under the limit, so bold is
    // applied to x and taken back before y.
    const int within = MaxRtfGroupDepth - 2;
    const QString saved = QStringLiteral("{\\rtf1 ") + QString(within, u'{') + QStringLiteral("\\b x") +
                          QString(within, u'}') + QStringLiteral("y}");
    EXPECT_EQ(readRtf(saved), QStringLiteral("«x»(b)«y»"));

    // A group closed beyond the saved ones does not give back a state it never saved.
    const QString across = QStringLiteral("{\\rtf1 ") + QString(MaxRtfGroupDepth, u'{') +
                           QStringLiteral("{\\b a}b") + QString(MaxRtfGroupDepth, u'}') +
                           QStringLiteral("c}");
    EXPECT_EQ(readRtf(across), QStringLiteral("«abc»"));

    // The end of the text stands in for all the missing braces.
    const QString unclosed = QStringLiteral("{\\rtf1 a") + QString(deep, u'{') + QStringLiteral("b");
    EXPECT_EQ(readRtf(unclosed), QStringLiteral("«ab»"));

    // The overlong word must be consumed whole: an x left over from it would appear in the text.
    const QString longWord =
        QStringLiteral("{\\rtf1 a\\") + QString(10 * 1024 * 1024, u'x') + QStringLiteral(" b}");
    EXPECT_EQ(readRtf(longWord), QStringLiteral("«ab»"));

    // The number must saturate, not wrap round: a million digits give the same size as the eleven
    // in the table.
    const QString longNumber =
        QStringLiteral("{\\rtf1 a\\fs") + QString(1024 * 1024, u'9') + QStringLiteral(" b}");
    EXPECT_EQ(readRtf(longNumber), QStringLiteral("«a»«b»(1638)"));

    // Skipping has to count braces, as only the one matching the starred group brings back body
    // text at c.
    const QString skippedDeep = QStringLiteral("{\\rtf1 a{\\*\\x") + QString(deep, u'{') +
                                QStringLiteral("b") + QString(deep, u'}') + QStringLiteral("}c}");
    EXPECT_EQ(readRtf(skippedDeep), QStringLiteral("«ac»"));

    // The count exceeds what is left, so the rest, closing brace included, is taken as data and a
    // survives.
    const QString hugeBinary = QStringLiteral("{\\rtf1 a\\bin99999999999 bcd}");
    EXPECT_EQ(readRtf(hugeBinary), QStringLiteral("«a»"));

    QString paragraphs = QStringLiteral("{\\rtf1 ");
    for (int k = 0; k < 20000; ++k)
        paragraphs += QStringLiteral("x\\par ");
    paragraphs += u'}';
    QTextDocument doc;
    ReadRtf(paragraphs, doc);
    // Every x is followed by \par, yet the last mark opens no further block: 20000, not 20001.
    EXPECT_EQ(doc.blockCount(), 20000);
    EXPECT_EQ(doc.lastBlock().text(), QStringLiteral("x"));
}

} // namespace
