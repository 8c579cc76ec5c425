// Text-table file format: cells, row lines, long-text sections, definition lines.
#include "txtformat.h"

#include <QRegularExpression>

#include "rtlconvert.h"

// Works in one pass, so the backslashes it adds are not escaped again. The result holds no raw
// "|", CR or LF, which lets a row be cut into cells without looking at escapes: "a b|c." becomes
// "a.b\/c\.".
QString TxtEscape(const QString &value)
{
    QString out;
    out.reserve(value.size() + value.size() / 4);
    for (const QChar c : value) {
        switch (c.unicode()) {
        // LF gives "\d" and CR gives "\n", unlike the C escapes, so a CR LF pair is stored as
        // "\n\d".
        case '\n':
            out += QStringLiteral("\\d");
            break;
        case '\r':
            out += QStringLiteral("\\n");
            break;
        case ' ':
            out += u'.';
            break;
        case '.':
            out += QStringLiteral("\\.");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '|':
            out += QStringLiteral("\\/");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace
{

// Unescapes; "\M" gives crlfForM (CR LF in cells, nothing in long texts).
QString unescape(const QString &cell, const QString &forM)
{
    QString out;
    out.reserve(cell.size());
    const int n = cell.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = cell[i];
        // Only an unescaped dot arrives here; the dot of "\." is consumed together with its
        // backslash further down.
        if (c == u'.') {
            out += u' ';
            continue;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape and is dropped.
        if (++i >= n)
            break;
        switch (cell[i].unicode()) {
        case '.':
            out += u'.';
            break;
        case '/':
            out += u'|';
            break;
        case 'M':
            out += forM;
            break;
        case '\\':
            out += u'\\';
            break;
        case 'd':
            out += u'\n';
            break;
        case 'n':
            out += u'\r';
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

QString TxtUnescape(const QString &cell)
{
    return unescape(cell, QStringLiteral("\r\n"));
}

// Counts separators from the left. If the line runs out first, value holds its last piece whatever
// index was asked for: "a|b" with index 2 or 5 gives "b" and -1.
int TxtPiece(const QString &line, int index, QString &value, QChar separator)
{
    int start = 0;
    for (int piece = 1;; ++piece) {
        const int end = line.indexOf(separator, start);
        if (end < 0) {
            value = line.mid(start);
            return -1;
        }
        if (piece == index) {
            value = line.mid(start, end - start);
            return 1;
        }
        start = end + 1;
    }
}

QStringList TxtSplitRow(const QString &line)
{
    // Splitting gives at least one piece even for an empty line, so there is something to remove:
    // "" ends as no cells, and "a|b" as just a.
    QStringList cells = line.split(u'|');
    // Every cell is followed by "|": what stands after the last one is no cell.
    cells.removeLast();
    return cells;
}

QStringList TxtEncodeMemo(const QString &text)
{
    // The mark is added to an empty text too, so there is always at least one chunk.
    const QString encoded = TxtEscape(text) + QStringLiteral("\\M");
    QStringList chunks;
    for (int i = 0; i < encoded.size(); i += 80)
        chunks << encoded.mid(i, 80);
    return chunks;
}

// "\M" is read as nothing here, so the end mark that TxtEncodeMemo adds does not turn into a line
// break in the text.
QString TxtDecodeMemo(const QStringList &values)
{
    // Joined first, so an escape cut between two chunks reads whole.
    return unescape(values.join(QString()), QString());
}

QString TxtDateCell(double date, bool withTime)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    QString out = QStringLiteral("%1-%2-%3")
                      .arg(y, 4, 10, QChar(u'0'))
                      .arg(m, 2, 10, QChar(u'0'))
                      .arg(d, 2, 10, QChar(u'0'));
    if (withTime) {
        int h, n, s, ms;
        DecodeTime(date, h, n, s, ms);
        out += QStringLiteral(" %1:%2:%3")
                   .arg(h, 2, 10, QChar(u'0'))
                   .arg(n, 2, 10, QChar(u'0'))
                   .arg(s, 2, 10, QChar(u'0'));
        // Milliseconds are padded to three digits, the only width TxtReadDateCell accepts: 7 ms is
        // written ".007".
        if (ms)
            out += QStringLiteral(".%1").arg(ms, 3, 10, QChar(u'0'));
    }
    return out;
}

QString TxtFloatCell(double value)
{
    // Fifteen digits keep 0.1 as "0.1" without its binary tail. Large values come out with an
    // exponent, such as "1e+20", which TxtReadFloatCell also accepts.
    return QString::number(value, 'g', 15);
}

// The date is assigned only at the end, so a refused cell leaves the caller's variable untouched.
bool TxtReadDateCell(const QString &cell, double &date)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{3}))?)?$"));
    const QRegularExpressionMatch m = re.match(cell);
    if (!m.hasMatch())
        return false;
    TDateTime d = 0;
    // The pattern checks only digits; a day that does not exist, such as 2023-02-30, is refused
    // here.
    if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), d))
        return false;
    if (m.capturedLength(4) > 0) {
        const int h = m.captured(4).toInt(), n = m.captured(5).toInt(), s = m.captured(6).toInt();
        const int ms = m.capturedLength(7) > 0 ? m.captured(7).toInt() : 0;
        if (h > 23 || n > 59 || s > 59)
            return false;
        const double t = EncodeTime(h, n, s, ms);
        // For days before day zero the fraction counts away from zero: day -1 at 06:00 is -1.25,
        // not -0.75.
        d = d < 0 ? d - t : d + t;
    }
    date = d;
    return true;
}

bool TxtReadFloatCell(const QString &cell, double &value)
{
    static const QRegularExpression re(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!re.match(cell).hasMatch())
        return false;
    bool ok = false;
    value = cell.toDouble(&ok);
    return ok;
}

TTxtColumnDef TxtReadColumn(const QString &value)
{
    const QString line = value.isEmpty() ? QStringLiteral("|||||||") : value;
    QString piece;
    TTxtColumnDef column;
    TxtPiece(line, 1, column.Name);
    TxtPiece(line, 2, column.TypeName);
    TxtPiece(line, 3, piece);
    column.Length = StrToIntDef(piece.trimmed(), 0);
    TxtPiece(line, 4, piece);
    column.Scale = StrToIntDef(piece.trimmed(), 0);
    TxtPiece(line, 5, piece);
    // "true" in any case or "1" means not null; any other text, an empty one included, leaves the
    // column nullable.
    column.NotNull = piece.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || piece == u"1";
    return column;
}

QString TxtWriteColumn(const TTxtColumnDef &column)
{
    // Joined, not formatted: a name or type holding "%1" must not take the numbers' place.
    return column.Name + u'|' + column.TypeName + u'|' + QString::number(column.Length) + u'|' +
           QString::number(column.Scale) + u'|' +
           (column.NotNull ? QStringLiteral("True") : QStringLiteral("False")) + u'|';
}

namespace
{

// Empty entries are dropped, so "A, ,B" gives A and B.
QStringList splitColumns(const QString &text)
{
    QStringList columns;
    for (const QString &c : text.split(u','))
        if (!c.trimmed().isEmpty())
            columns << c.trimmed();
    return columns;
}

} // namespace

// The two kinds of line order their pieces differently: columns come first for the primary index
// but last for the others. The primary line stores no name, so a fixed one is set.
TTxtIndexDef TxtReadIndex(const QString &value, bool primary)
{
    TTxtIndexDef index;
    QString piece;
    if (primary) {
        index.Name = QStringLiteral("primary");
        TxtPiece(value, 1, piece);
        index.Columns = splitColumns(piece);
        TxtPiece(value, 2, piece);
        index.Options = TxtReadOptions(piece);
    } else {
        TxtPiece(value, 1, index.Name);
        TxtPiece(value, 2, piece);
        index.Options = TxtReadOptions(piece);
        TxtPiece(value, 3, piece);
        index.Columns = splitColumns(piece);
    }
    return index;
}

// Mirrors TxtReadIndex. The name of a primary index is not written: columns ID with options
// primary and unique give "ID|primary, unique|".
QString TxtWriteIndex(const TTxtIndexDef &index, bool primary)
{
    const QString columns = index.Columns.join(QStringLiteral(", "));
    const QString options = index.Options.join(QStringLiteral(", "));
    if (primary)
        return columns + u'|' + options + u'|';
    return index.Name + u'|' + options + u'|' + columns + u'|';
}

// The order is part of the contract: TTxtTable pairs these words by position with its list of
// option values.
const QStringList &TxtIndexOptionWords()
{
    static const QStringList words = {QStringLiteral("primary"),    QStringLiteral("unique"),
                                      QStringLiteral("descending"), QStringLiteral("caseinsensitive"),
                                      QStringLiteral("expression"), QStringLiteral("nonmaintained")};
    return words;
}

QStringList TxtReadOptions(const QString &text)
{
    QStringList options;
    for (const QString &piece : text.split(u',')) {
        const QString word = piece.trimmed().toLower();
        // Keeps the first occurrence of a word, so the result has no duplicates and holds only
        // listed words.
        if (TxtIndexOptionWords().contains(word) && !options.contains(word))
            options << word;
    }
    return options;
}
