// Rich text in place of the Windows rich edit control's reader: one pass over the RTF text,
// groups on a bounded stack, text gathered in runs of one character format.
#include "rtfreader.h"

#include <QColor>
#include <QHash>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtlcodec.h"
#include "rtlexceptions.h"

namespace
{

// What a group's text goes to.
enum class TDest : quint8 { Text, FontTable, ColorTable };

// The control words the reader acts on; every other word is passed over.
enum class TWord : quint8 {
    // Ansi, Mac, Pc and Pca each set documentCodePage to a fixed value in word(); AnsiCpg takes
    // the value from its parameter.
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    FontTable,
    ColorTable,
    // Shared by all the destinations whose content is left out; word() answers it with
    // skipGroup().
    SkipGroup,
    Font,
    Charset,
    Cpg,
    Red,
    Green,
    Blue,
    // A row, section or page end counts as a paragraph mark too, since the document is filled with
    // plain paragraphs.
    Paragraph,
    Line,
    // Cells end in a tab, so a table row "a\cell b\cell\row" reads as a, tab, b, tab and a
    // paragraph mark.
    Tab,
    Char,
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    FontSize,
    Color,
    Unicode,
    UnicodeSkip,
    Binary
};

// What a control word means to word(). The named symbols share TWord::Char and differ in ch alone,
// so a new symbol needs a table line and no new case.
struct TWordInfo {
    TWord word;
    char16_t ch = 0; // the character of TWord::Char
};

// Maps a control word, without backslash and parameter, to its meaning. The keys are views of
// string literals, which live as long as the program; a key made from a temporary string would
// dangle. The lookup is case-sensitive and the keys are lower case, so \PAR is an unknown word.
const std::unordered_map<std::string_view, TWordInfo> &controlWords()
{
    // Built on the first call and constant from then on, so control() may hand out pointers to its
    // entries.
    static const std::unordered_map<std::string_view, TWordInfo> words = [] {
        std::unordered_map<std::string_view, TWordInfo> w = {
            {"ansi", {TWord::Ansi}},
            {"mac", {TWord::Mac}},
            {"pc", {TWord::Pc}},
            {"pca", {TWord::Pca}},
            {"ansicpg", {TWord::AnsiCpg}},
            {"deff", {TWord::Deff}},
            {"fonttbl", {TWord::FontTable}},
            {"colortbl", {TWord::ColorTable}},
            {"f", {TWord::Font}},
            {"fcharset", {TWord::Charset}},
            {"cpg", {TWord::Cpg}},
            {"red", {TWord::Red}},
            {"green", {TWord::Green}},
            {"blue", {TWord::Blue}},
            {"par", {TWord::Paragraph}},
            {"sect", {TWord::Paragraph}},
            {"page", {TWord::Paragraph}},
            {"row", {TWord::Paragraph}},
            {"line", {TWord::Line}},
            {"tab", {TWord::Tab}},
            {"cell", {TWord::Tab}},
            {"plain", {TWord::Plain}},
            {"b", {TWord::Bold}},
            {"i", {TWord::Italic}},
            {"ulnone", {TWord::UnderlineNone}},
            {"fs", {TWord::FontSize}},
            {"cf", {TWord::Color}},
            {"u", {TWord::Unicode}},
            {"uc", {TWord::UnicodeSkip}},
            {"bin", {TWord::Binary}},
            {"emdash", {TWord::Char, 0x2014}},
            {"endash", {TWord::Char, 0x2013}},
            {"emspace", {TWord::Char, 0x2003}},
            {"enspace", {TWord::Char, 0x2002}},
            {"qmspace", {TWord::Char, 0x2005}},
            {"bullet", {TWord::Char, 0x2022}},
            {"lquote", {TWord::Char, 0x2018}},
            {"rquote", {TWord::Char, 0x2019}},
            {"ldblquote", {TWord::Char, 0x201C}},
            {"rdblquote", {TWord::Char, 0x201D}},
            {"zwj", {TWord::Char, 0x200D}},
            {"zwnj", {TWord::Char, 0x200C}},
            {"ltrmark", {TWord::Char, 0x200E}},
            {"rtlmark", {TWord::Char, 0x200F}},
        };
        // Every kind of underline reads as underlined.
        for (const char *ul :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            w.emplace(ul, TWordInfo{TWord::Underline});
        // Destinations that hold no text of the body.
        for (const char *skip : {"stylesheet", "info",      "pict",       "objdata",
                                 "objclass",   "header",    "headerl",    "headerr",
                                 "headerf",    "footer",    "footerl",    "footerr",
                                 "footerf",    "footnote",  "listtable",  "listoverridetable",
                                 "revtbl",     "rsidtbl",   "filetbl",    "pn",
                                 "template",   "xe",        "tc",         "txe",
                                 "fldinst",    "datafield", "nonshppict", "shpinst",
                                 "annotation", "atnid",     "atnauthor",  "private"})
            w.emplace(skip, TWordInfo{TWord::SkipGroup});
        return w;
    }();
    return words;
}

// The code page of a font's character set; 0 where the document's code page holds (ANSI,
// default, symbol and unknown sets).
int charsetCodePage(int charset)
{
    // A set of 204, for example, gives 1251, which codePageName() turns into "windows-1251".
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0;
    }
}

// The codec name for a code page number, or an empty string for a number not listed here;
// codePage() then falls back to windows-1252.
QString codePageName(int cp)
{
    if (cp == 874 || (cp >= 1250 && cp <= 1258))
        return QStringLiteral("windows-%1").arg(cp);
    switch (cp) {
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
        return QStringLiteral("IBM%1").arg(cp);
    case 932:
        return QStringLiteral("Shift_JIS");
    case 936:
        return QStringLiteral("GBK");
    case 949:
        return QStringLiteral("windows-949");
    case 950:
        return QStringLiteral("Big5");
    case 10000:
        return QStringLiteral("macintosh");
    case 20866:
        return QStringLiteral("KOI8-R");
    case 28605:
        return QStringLiteral("ISO-8859-15");
    case 65001:
        return QStringLiteral("UTF-8");
    default:
        break;
    }
    // The part number is the distance from 28590: 28592 gives ISO-8859-2. Part 15 lies outside
    // this range and has its own case above.
    if (cp >= 28591 && cp <= 28599)
        return QStringLiteral("ISO-8859-%1").arg(cp - 28590);
    return {};
}

// Group state: what a closing brace restores.
struct TGroupState {
    // Groups inherit it: the inner groups of a font table are still FontTable, and the table's
    // closing brace brings Text back.
    TDest dest = TDest::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0: the document's own size
    int color = 0;      // entry of the colour table; 0 is the automatic colour
    int font = -1;      // -1: the default font (\deff)
    int uc = 1;         // characters of fallback after \uN
};

// The character format of a run of text.
struct TRunFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0;
    // The colour is held resolved, not as a table index, so two entries of equal value do not
    // split a run. Without a colour rgb stays 0, which keeps the comparison exact.
    bool hasColor = false;
    QRgb rgb = 0;
    bool operator==(const TRunFormat &) const = default;
};

// One entry of the colour table. An entry with no \red, \green or \blue before its semicolon has
// set false and leaves the text in the automatic colour.
struct TColorEntry {
    bool set = false;
    QRgb rgb = 0;
};

// Larger than any depth reached, so skipping() needs a single comparison and no extra flag.
constexpr qint64 NotSkipping = std::numeric_limits<qint64>::max();
// Parameters are capped here: the value fits an int with either sign, and one more step of times
// ten plus a digit cannot overflow the 64-bit sum.
constexpr qint64 MaxParameter = 1'000'000'000;
constexpr int MaxHalfPoints = 3276; // 1638 points, the largest size a rich edit control takes
// Longer than the longest key of controlWords(), so a word cut off by this limit could not have
// matched.
constexpr int MaxWordLength = 32;

// Reads one RTF text into one document; an object serves for a single read(). Input goes from
// read() through control() and word() to character(), which filters it, and append(), which
// gathers runs. Text waits in three places, oldest last: bytes not yet decoded, a high surrogate
// without its partner, and the run. Whatever depends on the order of text must empty them in that
// sequence.
class TRtfReader
{
public:
    // The text is viewed, not copied, so it must outlive read().
    TRtfReader(QStringView aRtf, QTextDocument &aDocument) : s(aRtf), cursor(&aDocument) {}

    void read()
    {
        const qsizetype n = s.size();
        while (i < n) {
            const QChar c = s[i];
            if (c == u'{') {
                ++i;
                flushBytes();
                ucSkip = 0;
                open();
            } else if (c == u'}') {
                ++i;
                // The bytes belong to the group being closed. They are decoded before close()
                // restores the outer state, because codePage() looks at st.font.
                flushBytes();
                ucSkip = 0;
                if (!close())
                    break;
            } else if (c == u'\\') {
                control();
            } else {
                ++i;
                // Line breaks in the source are not text. They are passed over before the fallback
                // count and before flushBytes(), so they use up no fallback character and may
                // stand between the two bytes of one character.
                if (c == u'\r' || c == u'\n' || skipping())
                    continue;
                if (ucSkip > 0) {
                    --ucSkip;
                    continue;
                }
                flushBytes();
                character(c.unicode());
            }
        }
        // The order matters: decoding may leave a high surrogate waiting, its replacement goes
        // into the run, and only then is the run written, ahead of any paragraph marks.
        flushBytes();
        dropHighSurrogate();
        flushRun();
        // The last paragraph mark ends the last paragraph; it opens no empty one.
        for (qint64 b = 1; b < pendingBlocks; ++b)
            cursor.insertBlock();
    }

private:
    bool skipping() const { return depth >= skipDepth; }
    // Format changes beyond the saved groups would outlive their group: they are not applied.
    bool frozen() const { return depth > MaxRtfGroupDepth; }

    // The new group starts as a copy of the outer one, since st itself is left unchanged.
    void open()
    {
        // Together with close() this keeps the stack at the smaller of depth and MaxRtfGroupDepth
        // entries; deeper groups are merely counted.
        if (depth < MaxRtfGroupDepth)
            stack.push_back(st);
        ++depth;
    }

    // False when the outermost group closed (or there was none): the document ends.
    bool close()
    {
        if (depth <= 0)
            return false;
        // The same limit as in open(), seen after the increment: a group that saved no state must
        // not pop one.
        if (depth <= MaxRtfGroupDepth) {
            st = stack.back();
            stack.pop_back();
        }
        --depth;
        // Skipping ends with the group that started it. With skipDepth 2, closing an inner group
        // goes from 3 to 2 and still skips; the next brace gives 1 and text counts again.
        if (depth < skipDepth)
            skipDepth = NotSkipping;
        return depth > 0;
    }

    // Passes over the rest of the current group. Inside a skipped group the outer depth is kept,
    // otherwise the inner closing brace would end the skipping too early.
    void skipGroup()
    {
        if (!skipping())
            skipDepth = depth;
    }

    // Reads one control word or control symbol, with i on the backslash, and leaves i behind it.
    // Words are parsed in full even while skipping, because word() must see \bin there too.
    void control()
    {
        const qsizetype n = s.size();
        ++i; // the backslash
        if (i >= n)
            return;
        const QChar c = s[i];
        if (isLetter(c)) {
            const qsizetype start = i;
            while (i < n && isLetter(s[i]))
                ++i;
            const qsizetype length = i - start;
            bool negative = false;
            bool hasParam = false;
            qint64 param = 0;
            // A hyphen is a sign only when a digit follows; otherwise it stays in the input as
            // text.
            if (i + 1 < n && s[i] == u'-' && isDigit(s[i + 1])) {
                negative = true;
                ++i;
            }
            while (i < n && isDigit(s[i])) {
                hasParam = true;
                param = qMin(param * 10 + (s[i].unicode() - u'0'), MaxParameter);
                ++i;
            }
            // One space belongs to the word as its delimiter; a second one is text.
            if (i < n && s[i] == u' ')
                ++i;
            std::array<char, MaxWordLength> name{};
            const TWordInfo *info = nullptr;
            // An overlong word is not looked up, but still goes to word() as unknown, where it
            // counts as one fallback character.
            if (length <= MaxWordLength) {
                for (qsizetype k = 0; k < length; ++k)
                    name[size_t(k)] = char(s[start + k].unicode());
                const auto &words = controlWords();
                const auto it = words.find(std::string_view(name.data(), size_t(length)));
                if (it != words.end())
                    info = &it->second;
            }
            word(info, hasParam, int(negative ? -param : param));
            return;
        }
        ++i;
        if (c == u'\'') {
            int value = 0;
            int digits = 0;
            for (; digits < 2 && i < n; ++digits, ++i) {
                const int h = hexValue(s[i]);
                if (h < 0)
                    break;
                value = value * 16 + h;
            }
            // With fewer than two hex digits nothing is stored, and i stands on the character that
            // did not fit, which is then read as usual.
            if (digits < 2 || skipping())
                return;
            if (ucSkip > 0) {
                --ucSkip;
                return;
            }
            // Bytes are collected, not decoded one by one, since a character may need two: in code
            // page 932 \'82\'a0 is the single character U+3042.
            if (st.dest == TDest::Text)
                bytes.append(char(value));
            return;
        }
        if (skipping())
            return;
        if (ucSkip > 0) {
            --ucSkip;
            return;
        }
        flushBytes();
        switch (c.unicode()) {
        case u'*':
            // The group goes whatever word follows the \*, even one in the table.
            skipGroup();
            break;
        case u'{':
        case u'}':
        case u'\\':
            character(c.unicode());
            break;
        case u'~':
            character(0x00A0);
            break;
        case u'_':
            character(0x2011);
            break;
        // For a backslash before CR LF, the CR makes the paragraph and read() passes over the LF,
        // so there is one mark, not two.
        case u'\r':
        case u'\n':
            paragraph();
            break;
        default:
            break; // optional hyphen, index entries, formulas
        }
    }

    // Acts on a parsed control word; info is null for an unknown one. While fallback characters
    // are due, a word is swallowed as one of them and has no effect.
    void word(const TWordInfo *info, bool hasParam, int param)
    {
        // Handled ahead of the skipping test: the data may contain braces and backslashes, which
        // would upset the group depth if they were read, even in a skipped picture. The jump is
        // limited to what is left of the text.
        if (info && info->word == TWord::Binary) {
            // Binary data of the given length follows; it is never text.
            if (hasParam && param > 0)
                i += qMin(qsizetype(param), s.size() - i);
            if (!skipping() && ucSkip > 0)
                --ucSkip;
            return;
        }
        if (skipping())
            return;
        if (ucSkip > 0) {
            --ucSkip;
            return;
        }
        // Bytes before the word must be decoded before it changes the font or a code page.
        flushBytes();
        if (!info)
            return;
        // A switch word without a parameter turns on: \b and \b1 are on, \b0 is off.
        const bool on = !hasParam || param != 0;
        switch (info->word) {
        case TWord::Ansi:
            documentCodePage = 1252;
            break;
        case TWord::Mac:
            documentCodePage = 10000;
            break;
        case TWord::Pc:
            documentCodePage = 437;
            break;
        case TWord::Pca:
            documentCodePage = 850;
            break;
        case TWord::AnsiCpg:
            if (hasParam)
                documentCodePage = param;
            break;
        case TWord::Deff:
            if (hasParam)
                defaultFont = param;
            break;
        case TWord::FontTable:
            setDestination(TDest::FontTable);
            break;
        case TWord::ColorTable:
            setDestination(TDest::ColorTable);
            // The destination is unchanged when the group is too deep to be saved; the table read
            // earlier then stays.
            if (st.dest == TDest::ColorTable)
                colors.clear();
            break;
        case TWord::SkipGroup:
            skipGroup();
            break;
        case TWord::Font:
            // In the font table \f names the entry that following \fcharset and \cpg words
            // describe; in the body it selects the font, which is used here for its code page.
            // tableFont is no group state, so it needs no frozen() test.
            if (st.dest == TDest::FontTable)
                tableFont = param;
            else if (!frozen() && st.dest == TDest::Text)
                st.font = param;
            break;
        case TWord::Charset:
            if (st.dest == TDest::FontTable)
                fontCodePages.insert(tableFont, charsetCodePage(param));
            break;
        case TWord::Cpg:
            // Overwrites what \fcharset stored for the same font, and the other way round: the
            // later word holds.
            if (st.dest == TDest::FontTable)
                fontCodePages.insert(tableFont, param);
            break;
        case TWord::Red:
        case TWord::Green:
        case TWord::Blue:
            if (st.dest == TDest::ColorTable) {
                const int v = qBound(0, param, 255);
                (info->word == TWord::Red ? red : info->word == TWord::Green ? green : blue) = v;
                colorSet = true;
            }
            break;
        case TWord::Paragraph:
            paragraph();
            break;
        case TWord::Line:
            character(0x2028);
            break;
        case TWord::Tab:
            character(u'\t');
            break;
        case TWord::Char:
            character(info->ch);
            break;
        case TWord::Unicode: {
            int unit = hasParam ? param : 0;
            // Parameters may be written as signed 16-bit numbers: -10179 becomes 55357, the high
            // surrogate 0xD83D. What is still outside 0 to 0xFFFF becomes U+FFFD.
            if (unit < 0)
                unit += 65536;
            character(unit >= 0 && unit <= 0xFFFF ? char16_t(unit) : char16_t(0xFFFD));
            ucSkip = st.uc;
            break;
        }
        default:
            if (!frozen())
                format(info->word, on, hasParam, param);
            break;
        }
    }

    // Changes the character state in st; word() calls it only for groups whose state was saved.
    // Text already in the run keeps its format, as append() recorded it.
    void format(TWord w, bool on, bool hasParam, int param)
    {
        switch (w) {
        case TWord::Plain:
            st.bold = st.italic = st.underline = false;
            st.halfPoints = 0;
            st.color = 0;
            st.font = -1;
            break;
        case TWord::Bold:
            st.bold = on;
            break;
        case TWord::Italic:
            st.italic = on;
            break;
        case TWord::Underline:
            st.underline = on;
            break;
        case TWord::UnderlineNone:
            st.underline = false;
            break;
        case TWord::FontSize:
            // Without a number the size is 24 half points, that is 12 points; a size of 0 sets
            // none.
            st.halfPoints = hasParam ? qBound(0, param, MaxHalfPoints) : 24;
            break;
        case TWord::Color:
            st.color = qMax(0, param);
            break;
        case TWord::UnicodeSkip:
            st.uc = qMax(0, param);
            break;
        default:
            break;
        }
    }

    void setDestination(TDest dest)
    {
        // A group beyond the saved ones cannot give its destination back: it shows nothing.
        if (frozen())
            skipGroup();
        else
            st.dest = dest;
    }

    // A character of the body, or of a table.
    void character(char16_t u)
    {
        if (st.dest == TDest::ColorTable) {
            // "{\colortbl;\red255\green0\blue0;}" gives an unset entry 0 and red as entry 1. Other
            // characters in the table are ignored.
            if (u == u';') {
                colors.push_back({colorSet, qRgb(red, green, blue)});
                red = green = blue = 0;
                colorSet = false;
            }
            return;
        }
        if (st.dest != TDest::Text)
            return;
        // Control characters would break the document's plain text, and QTextDocument uses U+FDD0
        // and U+FDD1 itself to mark frames. They vanish before the surrogate check, so one between
        // two halves does not part them.
        if ((u < 0x20 && u != u'\t') || u == 0xFDD0 || u == 0xFDD1)
            return;
        if (u == 0x2029) {
            paragraph();
            return;
        }
        if (QChar::isLowSurrogate(u)) {
            if (highSurrogate) {
                // The first half was held back until now, so both halves are appended under the
                // same format and land in one run, even if a format word stood between them.
                append(highSurrogate);
                highSurrogate = 0;
                append(u);
            } else {
                append(0xFFFD);
            }
            return;
        }
        dropHighSurrogate();
        if (QChar::isHighSurrogate(u))
            highSurrogate = u;
        else
            append(u);
    }

    // A high surrogate that got no partner becomes U+FFFD, so the document's text stays valid
    // UTF-16. It is cleared before append() is called.
    void dropHighSurrogate()
    {
        if (highSurrogate) {
            highSurrogate = 0;
            append(0xFFFD);
        }
    }

    // Paragraph marks are counted and inserted when the next character arrives. At the end of the
    // text one is left out: "a\par b\par" makes two paragraphs.
    void paragraph()
    {
        if (st.dest != TDest::Text)
            return;
        dropHighSurrogate();
        ++pendingBlocks;
    }

    // Adds one code unit to the run. The old run is written first if a paragraph mark is due, so
    // that it stays in its own paragraph, or if the format has changed.
    void append(char16_t u)
    {
        const TRunFormat f = currentFormat();
        if (pendingBlocks > 0) {
            flushRun();
            for (; pendingBlocks > 0; --pendingBlocks)
                cursor.insertBlock();
        } else if (!run.isEmpty() && !(f == runFormat)) {
            flushRun();
        }
        runFormat = f;
        run.append(QChar(u));
    }

    TRunFormat currentFormat() const
    {
        TRunFormat f;
        f.bold = st.bold;
        f.italic = st.italic;
        f.underline = st.underline;
        f.halfPoints = st.halfPoints;
        // The colour is looked up when the character arrives. Index 0, an index past the table,
        // such as \cf5 with two entries, and an unset entry all mean the automatic colour.
        if (st.color > 0 && size_t(st.color) < colors.size() && colors[size_t(st.color)].set) {
            f.hasColor = true;
            f.rgb = colors[size_t(st.color)].rgb;
        }
        return f;
    }

    // Writes the run with its format and empties it; with an empty run it does nothing, so callers
    // need not check.
    void flushRun()
    {
        if (run.isEmpty())
            return;
        QTextCharFormat f;
        f.setFontWeight(runFormat.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(runFormat.italic);
        f.setFontUnderline(runFormat.underline);
        // Half points keep halves exact: 21 gives 10.5 points. At 0 no size is set and the
        // document's own applies.
        if (runFormat.halfPoints > 0)
            f.setFontPointSize(runFormat.halfPoints / 2.0);
        if (runFormat.hasColor)
            f.setForeground(QColor::fromRgb(runFormat.rgb));
        cursor.insertText(run, f);
        run.clear();
    }

    // The "\'hh" bytes read so far become text in the code page they were written in.
    void flushBytes()
    {
        if (bytes.isEmpty())
            return;
        const QString text = DecodeCodePage(bytes, codePage());
        bytes.clear();
        for (QChar c : text)
            character(c.unicode());
    }

    // The codec name for the current font: its own code page if the font table gave one, else the
    // document's. The reference points into codePageNames and is good until the next call that
    // inserts.
    const QString &codePage()
    {
        const int font = st.font >= 0 ? st.font : defaultFont;
        int cp = fontCodePages.value(font, 0);
        if (cp == 0)
            cp = documentCodePage;
        auto it = codePageNames.constFind(cp);
        if (it == codePageNames.constEnd()) {
            QString name = codePageName(cp);
            try {
                // An unknown number and a codec that DecodeCodePage() rejects take the same way
                // out. The empty trial decode finds this out once per code page, before real text
                // depends on it.
                if (name.isEmpty())
                    throw EConvertError(QString());
                DecodeCodePage(QByteArray(), name);
            } catch (const EConvertError &) {
                name = QStringLiteral("windows-1252"); // what RTF means when it names no other
            }
            it = codePageNames.insert(cp, name);
        }
        return *it;
    }

    // ASCII letters only, which lets control() narrow each one to char without loss.
    static bool isLetter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    }
    static bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
    // The value of a hex digit in either case, or -1 for another character. For \'e9 the digits 14
    // and 9 make 14 * 16 + 9 = 233.
    static int hexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    QStringView s;
    qsizetype i = 0;
    QTextCursor cursor;

    TGroupState st;
    std::vector<TGroupState> stack; // the states of the first MaxRtfGroupDepth groups
    // Counts all open groups, including those too deep to be on the stack.
    qint64 depth = 0;
    qint64 skipDepth = NotSkipping; // the depth of the group whose content is passed over
    int ucSkip = 0;                 // fallback characters of a \uN still to pass over

    QString run; // text not yet in the document, all of runFormat
    TRunFormat runFormat;
    qint64 pendingBlocks = 0; // paragraph marks not yet in the document
    char16_t highSurrogate = 0;

    QByteArray bytes; // "\'hh" bytes not yet decoded
    int documentCodePage = 1252;
    int defaultFont = 0;
    int tableFont = -1;
    // Code page by font number; 0, or no entry, stands for the document's code page.
    QHash<int, int> fontCodePages;
    // Cache of codePage(), holding the fallback name for numbers without a usable codec.
    QHash<int, QString> codePageNames;

    std::vector<TColorEntry> colors;
    // Components of the colour entry being read; the semicolon stores them and sets them back to
    // 0.
    int red = 0;
    int green = 0;
    int blue = 0;
    bool colorSet = false;
};

// Fills the document with undo switched off and one edit block, so that a layout sees one change.
template <typename Fill> void replaceContent(QTextDocument &aDocument, Fill fill)
{
    const bool undo = aDocument.isUndoRedoEnabled();
    aDocument.setUndoRedoEnabled(false);
    aDocument.clear();
    {
        // The scope ends the cursor and its edit block before undo is put back to the caller's
        // setting.
        QTextCursor edit(&aDocument);
        edit.beginEditBlock();
        fill();
        edit.endEditBlock();
    }
    aDocument.setUndoRedoEnabled(undo);
}

} // namespace

// Replaces the document's content and reads the text as RTF without looking at its start. The
// reader is created after the document is cleared, so its cursor begins in an empty document.
void ReadRtf(QStringView aRtf, QTextDocument &aDocument)
{
    replaceContent(aDocument, [&] { TRtfReader(aRtf, aDocument).read(); });
}

// Replaces the content in either case; the leading "{\rtf" alone decides between RTF and plain
// text.
void LoadRichText(QStringView aText, QTextDocument &aDocument)
{
    if (aText.startsWith(u"{\\rtf")) {
        ReadRtf(aText, aDocument);
        return;
    }
    QString plain = aText.toString();
    // The pairs go first, or each CR LF would turn into two breaks. "a\r\nb\r" becomes "a\nb\n",
    // and with the closing break cut off gives two paragraphs, just as a final \par opens none.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(u'\r', u'\n');
    if (plain.endsWith(u'\n'))
        plain.chop(1);
    replaceContent(aDocument, [&] { QTextCursor(&aDocument).insertText(plain); });
}
