// Pascal-script engine: the scanner.
#include "pslexer.h"

#include <QHash>
#include <cmath>

namespace kelscript
{

namespace
{

// Turns Pascal source text into a flat list of tokens. scanPascal runs a Scanner over the text
// once: it skips blanks and comments, notes where the next token starts, then picks the kind of
// scan from the first character. Position, row and line start are shared by the scanning methods,
// so whatever moves past a line break has to go through newline. The list ends with one Eof token;
// a bad token throws LexError instead, and no partial list is returned. The keyword table serves
// both directions: words to tokens while scanning, and tokens back to words for messages.
const QHash<QString, Tok> &keywords()
{
    // Keys must be upper case, because they are compared with the upper-cased identifier. Each
    // keyword needs its own Tok, since tokenName searches the table by value.
    static const QHash<QString, Tok> map = {
        {"AND", Tok::And},         {"ARRAY", Tok::Array}, {"AS", Tok::As},
        {"BEGIN", Tok::Begin},     {"CASE", Tok::Case},   {"CONST", Tok::Const},
        {"DIV", Tok::Div},         {"DO", Tok::Do},       {"DOWNTO", Tok::Downto},
        {"ELSE", Tok::Else},       {"END", Tok::End},     {"EXCEPT", Tok::Except},
        {"FINALLY", Tok::Finally}, {"FOR", Tok::For},     {"FUNCTION", Tok::Function},
        {"IF", Tok::If},           {"IN", Tok::In},       {"IS", Tok::Is},
        {"MOD", Tok::Mod},         {"NIL", Tok::Nil},     {"NOT", Tok::Not},
        {"OF", Tok::Of},           {"OR", Tok::Or},       {"PROCEDURE", Tok::Procedure},
        {"PROGRAM", Tok::Program}, {"RAISE", Tok::Raise}, {"RECORD", Tok::Record},
        {"REPEAT", Tok::Repeat},   {"SET", Tok::Set},     {"SHL", Tok::Shl},
        {"SHR", Tok::Shr},         {"THEN", Tok::Then},   {"TO", Tok::To},
        {"TRY", Tok::Try},         {"TYPE", Tok::Type},   {"UNIT", Tok::Unit},
        {"UNTIL", Tok::Until},     {"USES", Tok::Uses},   {"VAR", Tok::Var},
        {"WHILE", Tok::While},     {"WITH", Tok::With},   {"XOR", Tok::Xor},
    };
    return map;
}

constexpr int kMaxIdentifier = 255;

// One pass over one text. pos is the index of the next unread character and lineStart the index
// where the current row begins, so a column is pos - lineStart + 1: with lineStart 10 and pos 14
// it is column 5. A tab counts as one column. The text is held by reference and must outlive the
// scanner.
class Scanner
{
public:
    explicit Scanner(const QString &t) : s(t), n(int(t.size())) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlanks();
            Token t;
            t.row = row;
            // Row and column are taken after the blanks, so they point at the token itself, and
            // before scanOne moves pos, so errors can report where the token began.
            t.col = pos - lineStart + 1;
            if (pos >= n) {
                t.kind = Tok::Eof;
                out.push_back(t);
                return out;
            }
            // Looks at the previous token, not the previous character, so blanks or comments after
            // the dot make no difference. DotDot does not count: a keyword after a range sign
            // stays a keyword.
            const bool afterDot = !out.empty() && out.back().kind == Tok::Dot;
            scanOne(t, afterDot);
            out.push_back(std::move(t));
        }
    }

private:
    // Past the end this gives a null character, which matches none of the characters tested for,
    // so look-ahead needs no bounds check of its own.
    QChar at(int i) const { return i < n ? s[i] : QChar(); }
    [[noreturn]] void error(const QString &text, int r, int c) { throw LexError{text, r, c}; }

    // Expects pos to be on a line break. For CR LF it steps over the CR first, so the pair raises
    // row once and not twice.
    void newline()
    {
        // CR LF, LF and CR each end a line
        if (s[pos] == u'\r' && at(pos + 1) == u'\n')
            ++pos;
        ++pos;
        ++row;
        lineStart = pos;
    }

    void skipBlanks()
    {
        // Loops until something other than a blank or comment turns up, since these can follow one
        // another in any order. Comment openers are caught here, which is why scanOne can take '('
        // and '/' as plain tokens.
        while (pos < n) {
            const QChar c = s[pos];
            if (c == u'\r' || c == u'\n') {
                newline();
            } else if (c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == QChar(0xFEFF)) {
                // 0xFEFF is the byte order mark; it is skipped wherever it stands between tokens,
                // though it still takes up a column.
                ++pos;
            } else if (c == u'{') {
                skipComment(1, u"}");
            } else if (c == u'(' && at(pos + 1) == u'*') {
                skipComment(2, u"*)");
            } else if (c == u'/' && at(pos + 1) == u'/') {
                while (pos < n && s[pos] != u'\r' && s[pos] != u'\n')
                    ++pos;
            } else {
                return;
            }
        }
    }

    void skipComment(int openLen, QStringView close)
    {
        // The opening position is kept for the error: an unclosed comment is reported where it
        // starts, not at the end of the text.
        const int r = row, c = pos - lineStart + 1;
        // Stepping over the whole opener first keeps its star from serving twice: in "(*)" the
        // comment is still open.
        pos += openLen;
        while (pos < n) {
            // The first closer ends the comment, so comments of one kind do not nest: "{ a { b }"
            // is complete. The other kind's closer is plain text here.
            if (QStringView(s).mid(pos).startsWith(close)) {
                pos += int(close.size());
                return;
            }
            // Line breaks inside a comment must still be counted, or every later token would carry
            // a wrong row and column.
            if (s[pos] == u'\r' || s[pos] == u'\n')
                newline();
            else
                ++pos;
        }
        error(QStringLiteral("Unterminated comment"), r, c);
    }

    static bool identStart(QChar c) { return c == u'_' || (c.unicode() < 128 ? c.isLetter() : c.isLetter()); }
    static bool identPart(QChar c) { return identStart(c) || c.isDigit(); }

    void scanOne(Token &t, bool afterDot)
    {
        const QChar c = s[pos];
        if (identStart(c)) {
            const int start = pos;
            while (pos < n && identPart(s[pos]))
                ++pos;
            // The length is in UTF-16 units: 255 pass, 256 fail.
            if (pos - start > kMaxIdentifier)
                error(QStringLiteral("Identifier too long"), t.row, t.col);
            t.text = s.mid(start, pos - start);
            t.key = t.text.toUpper();
            t.kind = Tok::Ident;
            // After a dot a word is a member name even if it is spelled like a keyword, so "x.End"
            // gives Ident, Dot, Ident.
            if (!afterDot) {
                auto it = keywords().constFind(t.key);
                if (it != keywords().constEnd())
                    t.kind = *it;
            }
            return;
        }
        if (c.isDigit()) {
            scanNumber(t);
            return;
        }
        if (c == u'$') {
            ++pos;
            const int start = pos;
            while (pos < n && isHex(s[pos]))
                ++pos;
            // A lone '$' with no hex digit after it is an error, not a token.
            if (pos == start)
                error(QStringLiteral("Invalid number"), t.row, t.col);
            bool ok = false;
            // Read as unsigned and then reinterpreted, so all 64 bits can be written:
            // $FFFFFFFFFFFFFFFF becomes -1. A value that needs more than 64 bits fails.
            t.ival = qint64(s.mid(start, pos - start).toULongLong(&ok, 16));
            if (!ok)
                error(QStringLiteral("Number too large"), t.row, t.col);
            t.kind = Tok::IntLit;
            return;
        }
        if (c == u'\'' || c == u'#') {
            scanString(t);
            return;
        }
        // The first character is consumed here, so d is the one after it; the two-character tokens
        // below step once more. Trying the longer form first keeps "<=" from being split into '<'
        // and '='.
        ++pos;
        const QChar d = at(pos);
        switch (c.unicode()) {
        case '+':
            t.kind = Tok::Plus;
            return;
        case '-':
            t.kind = Tok::Minus;
            return;
        case '*':
            t.kind = Tok::Star;
            return;
        case '/':
            t.kind = Tok::Slash;
            return;
        case '=':
            t.kind = Tok::Eq;
            return;
        case '(':
            t.kind = Tok::LParen;
            return;
        case ')':
            t.kind = Tok::RParen;
            return;
        case '[':
            t.kind = Tok::LBrack;
            return;
        case ']':
            t.kind = Tok::RBrack;
            return;
        case ',':
            t.kind = Tok::Comma;
            return;
        case ';':
            t.kind = Tok::Semi;
            return;
        case '^':
            t.kind = Tok::Caret;
            return;
        case '@':
            t.kind = Tok::At;
            return;
        case '<':
            if (d == u'>') {
                ++pos;
                t.kind = Tok::Ne;
            } else if (d == u'=') {
                ++pos;
                t.kind = Tok::Le;
            } else
                t.kind = Tok::Lt;
            return;
        case '>':
            if (d == u'=') {
                ++pos;
                t.kind = Tok::Ge;
            } else
                t.kind = Tok::Gt;
            return;
        case ':':
            if (d == u'=') {
                ++pos;
                t.kind = Tok::Assign;
            } else
                t.kind = Tok::Colon;
            return;
        case '.':
            if (d == u'.') {
                ++pos;
                t.kind = Tok::DotDot;
            } else
                t.kind = Tok::Dot;
            return;
        default:
            break;
        }
        // Reached only for characters that start no token; the position reported is that of the
        // character.
        error(QStringLiteral("Invalid character"), t.row, t.col);
    }

    static bool isHex(QChar c)
    {
        const ushort u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    }

    void scanNumber(Token &t)
    {
        const int start = pos;
        while (pos < n && s[pos].isDigit() && s[pos].unicode() < 128)
            ++pos;
        bool isFloat = false;
        // The dot belongs to the number only if a digit follows. In "1..10" the next character is
        // another dot, so the scan gives 1, DotDot, 10.
        if (at(pos) == u'.' && at(pos + 1).isDigit()) {
            isFloat = true;
            ++pos;
            while (pos < n && s[pos].isDigit() && s[pos].unicode() < 128)
                ++pos;
        }
        // An exponent is taken only when it is complete. Otherwise the letter is left for the next
        // token: "1e" scans as the number 1 and the identifier e.
        if ((at(pos) == u'e' || at(pos) == u'E') &&
            (at(pos + 1).isDigit() ||
             ((at(pos + 1) == u'+' || at(pos + 1) == u'-') && at(pos + 2).isDigit()))) {
            isFloat = true;
            // Skips the letter and the sign or first digit, which the test above has already
            // checked. For "2e+10" the loop then reads "10"; for "2e10" it reads just the "0".
            pos += 2;
            while (pos < n && s[pos].isDigit() && s[pos].unicode() < 128)
                ++pos;
        }
        const QString txt = s.mid(start, pos - start);
        bool ok = false;
        if (isFloat) {
            t.fval = txt.toDouble(&ok);
            // Overflow such as 1e999 is refused here, so no infinity gets into the tree as a
            // literal.
            if (!ok || !std::isfinite(t.fval))
                error(QStringLiteral("Invalid number"), t.row, t.col);
            t.kind = Tok::FloatLit;
        } else {
            // Decimal literals are signed 64-bit, with 9223372036854775807 as the largest. A minus
            // sign is a separate token and plays no part here.
            t.ival = txt.toLongLong(&ok);
            if (!ok)
                error(QStringLiteral("Number too large"), t.row, t.col);
            t.kind = Tok::IntLit;
        }
    }

    // Joins quoted parts and character codes that touch into one literal: #65'b'#$43 gives "AbC".
    // A blank between parts ends the literal. The text stored is the value, without quotes or
    // escapes.
    void scanString(Token &t)
    {
        QString v;
        for (;;) {
            if (at(pos) == u'\'') {
                ++pos;
                for (;;) {
                    // A quoted part may not run over a line end; a line break in a string has to
                    // be written as a code such as #13#10.
                    if (pos >= n || s[pos] == u'\r' || s[pos] == u'\n')
                        error(QStringLiteral("Unterminated string"), t.row, t.col);
                    if (s[pos] == u'\'') {
                        // Two quotes in a row stand for one in the value: 'it''s' gives it's. A
                        // single quote closes the part, and the outer loop then looks for another
                        // one.
                        if (at(pos + 1) == u'\'') {
                            v += u'\'';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    v += s[pos++];
                }
            } else if (at(pos) == u'#') {
                // A bad code is reported at its own '#', which may be well into the literal.
                const int cr = row, cc = pos - lineStart + 1;
                ++pos;
                qint64 code = 0;
                int digits = 0;
                if (at(pos) == u'$') {
                    ++pos;
                    // Stopping at eight digits keeps code far inside 64 bits, so the range test
                    // below sees the true number and not an overflowed one.
                    while (pos < n && isHex(s[pos]) && digits < 8) {
                        code = code * 16 + QString(s[pos]).toInt(nullptr, 16);
                        ++pos;
                        ++digits;
                    }
                } else {
                    while (pos < n && s[pos].isDigit() && s[pos].unicode() < 128 && digits < 8) {
                        code = code * 10 + (s[pos].unicode() - '0');
                        ++pos;
                        ++digits;
                    }
                }
                // Each code adds one UTF-16 unit, hence the limit of 0xFFFF. A '#' without digits
                // is refused as well.
                if (digits == 0 || code > 0xFFFF)
                    error(QStringLiteral("Invalid character code"), cr, cc);
                v += QChar(char16_t(code));
            } else {
                break;
            }
        }
        t.kind = Tok::StrLit;
        t.text = v;
    }

    const QString &s;
    const int n;
    int pos = 0;
    int row = 1;
    int lineStart = 0;
};

} // namespace

std::vector<Token> scanPascal(const QString &text)
{
    // The temporary Scanner refers to text only until run returns; the tokens hold their own
    // strings.
    return Scanner(text).run();
}

QString tokenName(Tok t)
{
    switch (t) {
    case Tok::Eof:
        return QStringLiteral("end of file");
    case Tok::Ident:
        return QStringLiteral("identifier");
    case Tok::IntLit:
    case Tok::FloatLit:
        return QStringLiteral("number");
    case Tok::StrLit:
        return QStringLiteral("string");
    case Tok::Plus:
        return "'+'";
    case Tok::Minus:
        return "'-'";
    case Tok::Star:
        return "'*'";
    case Tok::Slash:
        return "'/'";
    case Tok::Eq:
        return "'='";
    case Tok::Ne:
        return "'<>'";
    case Tok::Lt:
        return "'<'";
    case Tok::Le:
        return "'<='";
    case Tok::Gt:
        return "'>'";
    case Tok::Ge:
        return "'>='";
    case Tok::LParen:
        return "'('";
    case Tok::RParen:
        return "')'";
    case Tok::LBrack:
        return "'['";
    case Tok::RBrack:
        return "']'";
    case Tok::Dot:
        return "'.'";
    case Tok::DotDot:
        return "'..'";
    case Tok::Comma:
        return "','";
    case Tok::Semi:
        return "';'";
    case Tok::Colon:
        return "':'";
    case Tok::Assign:
        return "':='";
    case Tok::Caret:
        return "'^'";
    case Tok::At:
        return "'@'";
    default:
        break;
    }
    // Keywords are found by walking the table by value, which is slow but keeps their spelling in
    // one place.
    for (auto it = keywords().constBegin(); it != keywords().constEnd(); ++it)
        if (*it == t)
            return QStringLiteral("'%1'").arg(it.key().toLower());
    return QStringLiteral("token");
}

} // namespace kelscript
