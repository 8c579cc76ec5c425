// Unit codes: string, date and file helpers.
#include "codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

// Escaping and line folding ---------------------------------------------------------------------

QString MemoToLine(const QString &text)
{
    // Makes one line that LineToMemo can turn back exactly. CR LF becomes \N, a lone CR \r, a lone
    // LF \n, and a backslash is doubled so that text already containing \N is not taken for a
    // break.
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += QLatin1String("\\N");
            // The LF belongs to the pair just written; without this step it would be added again
            // as \n.
            ++i;
        } else if (c == u'\r') {
            out += QLatin1String("\\r"); // a break of its own kind comes back as it was
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\\') {
            out += QLatin1String("\\\\");
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses MemoToLine. An unknown escape is dropped with its letter, and so is a single backslash
// at the end.
QString LineToMemo(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        const QChar next = text[++i];
        if (next == u'N')
            out += QLatin1String("\r\n");
        else if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u'\\')
            out += u'\\';
    }
    return out;
}

// Folds text into one line with the slash as escape: CR or CR LF becomes /n and a slash is
// doubled. A lone LF passes through unchanged. EncodeMiltiLineString is the way back.
QString DecodeMiltiLineString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += QLatin1String("/n");
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'/') {
            out += QLatin1String("//");
        } else {
            out += c;
        }
    }
    return out;
}

// Turns /n into CR LF and // into one slash. A break that was a lone CR therefore comes back as CR
// LF. Unknown pairs and a slash at the very end are dropped.
QString EncodeMiltiLineString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'/') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        const QChar next = text[++i];
        if (next == u'/')
            out += u'/';
        else if (next == u'n')
            out += QLatin1String("\r\n");
    }
    return out;
}

QString EncodeMiltiLineWebString(const QString &text)
{
    return text;
}

// Escapes one line for EncodeMemo. Spaces are written as dots, so real dots need a backslash: "a
// b.c" becomes "a.b\.c". Note the letters: LF is \d and CR is \n, unlike in MemoToLine.
QString GetRadek(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("\\d");
            break;
        case u'\r':
            out += QLatin1String("\\n");
            break;
        case u' ':
            out += u'.';
            break;
        case u'.':
            out += QLatin1String("\\.");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'|':
            out += QLatin1String("\\/");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Joins the escaped lines, each closed by \M, and cuts the result into pieces of 80 characters.
// The cut ignores escapes, so a backslash may end one piece and its letter start the next;
// DecodeMemo allows for that. out is cleared before lines is read, so the two must be different
// lists.
void EncodeMemo(const TStrings &lines, TStrings &out)
{
    constexpr int kWidth = 80;
    out.Clear();
    QString all;
    for (int i = 0; i < lines.Count(); ++i)
        all += GetRadek(lines[i]) + QLatin1String("\\M");
    for (int pos = 0; pos < all.size(); pos += kWidth)
        out.Add(all.mid(pos, kWidth));
}

// Reverses EncodeMemo. The ends of input lines mean nothing, only \M closes an output line, so
// current lives on from one input line to the next. As in EncodeMemo, out must not be the same
// list as lines.
void DecodeMemo(const TStrings &lines, TStrings &out)
{
    out.Clear();
    QString carry;
    QString current;
    for (int l = 0; l < lines.Count(); ++l) {
        carry += lines[l];
        int i = 0;
        const int n = carry.size();
        bool pendingEscape = false;
        while (i < n) {
            const QChar c = carry[i];
            if (c == u'\\') {
                if (i + 1 >= n) {
                    // An escape cut at the end of an input line continues on the next one.
                    pendingEscape = true;
                    break;
                }
                const QChar e = carry[i + 1];
                i += 2;
                switch (e.unicode()) {
                case u'.':
                    current += u'.';
                    break;
                case u'/':
                    current += u'|';
                    break;
                case u'\\':
                    current += u'\\';
                    break;
                case u'd':
                    current += u'\n';
                    break;
                case u'n':
                    current += u'\r';
                    break;
                case u'M':
                    out.Add(current);
                    current.clear();
                    break;
                default:
                    break;
                }
                continue;
            }
            // A bare dot stands for a space; real dots arrive as an escape and are handled above.
            current += c == u'.' ? QChar(u' ') : c;
            ++i;
        }
        // All other characters of this line are already in current, so at most the cut backslash
        // is carried over, to be joined with the next line's first character.
        carry = pendingEscape ? QStringLiteral("\\") : QString();
    }
    // Text after the last \M is kept as a line of its own.
    if (!current.isEmpty())
        out.Add(current);
}

// The CR alone makes the tag and LF is skipped, so CR LF gives one <br>. Other characters, markup
// included, are copied as they are.
QString Str2HTML(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\r')
            out += QLatin1String("<br>");
        else if (c != u'\n')
            out += c;
    }
    return out;
}

// Works like Str2HTML with a semicolon for the break: "a\r\nb" becomes "a;b".
QString DropEnters(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\r')
            out += u';';
        else if (c != u'\n')
            out += c;
    }
    return out;
}

// Counts open angle brackets and keeps only text at depth 0, so nested ones vanish as a whole:
// "a<b<c>d>e" gives "ae".
QString DelTags(const QString &text)
{
    QString out;
    int depth = 0;
    for (QChar c : text) {
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

// Splits each line at CR and drops the other control characters, among them LF and tab. A line
// with two CRs yields three lines, and an empty line stays an empty line.
void OneLineToStrings(TStrings &lines)
{
    QStringList result;
    for (int l = 0; l < lines.Count(); ++l) {
        QString current;
        for (QChar c : lines[l]) {
            if (c == u'\r') {
                result.append(current);
                current.clear();
            } else if (c.unicode() >= u' ') {
                current += c;
            }
        }
        result.append(current);
    }
    lines.fromQStringList(result);
}

// Cuts each line at the first // outside quotes. The quote flags are not reset per line, so a
// quote left open protects a // on the following lines too.
void NoComment(TStrings &lines)
{
    bool inSingle = false;
    bool inDouble = false;
    QStringList result;
    for (int l = 0; l < lines.Count(); ++l) {
        const QString &line = lines[l];
        int cut = -1;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'\'') {
                inSingle = !inSingle;
            } else if (c == u'"') {
                inDouble = !inDouble;
            } else if (c == u'/' && !inSingle && !inDouble && i + 1 < line.size() && line[i + 1] == u'/') {
                cut = i;
                break;
            }
        }
        result.append(cut >= 0 ? line.left(cut) : line);
    }
    // Lines keep their objects; a sorted list is sorted again afterwards.
    const bool sorted = lines.Sorted();
    // While the list is sorted, a changed text could move its line and the index l would no longer
    // fit, so sorting is off during the writes.
    lines.SetSorted(false);
    for (int l = 0; l < result.size(); ++l)
        lines.SetStrings(l, result[l]);
    lines.SetSorted(sorted);
}

QString RtfToStr(const TStrings &lines)
{
    return lines.Text();
}

// Characters, words and small conversions ---------------------------------------------------------

int FindLeftChar(const QString &text, int from, QChar ch, int n)
{
    // Positions are 1-based and 0 means not found. The search starts at from itself, limited to
    // the text length, and counts leftwards: in "a.b.c" from 5, the second dot is at 2.
    int found = 0;
    for (int i = qMin(from, int(text.size())); i >= 1; --i) {
        if (text[i - 1] == ch && ++found == n)
            return i;
    }
    return 0;
}

// Mirror of FindLeftChar: counts rightwards from from, at least 1. In "a.b.c" from 1, the second
// dot is at 4.
int FindRightChar(const QString &text, int from, QChar ch, int n)
{
    int found = 0;
    for (int i = qMax(from, 1); i <= text.size(); ++i) {
        if (text[i - 1] == ch && ++found == n)
            return i;
    }
    return 0;
}

// The length never changes: at each match the first character is overwritten with the first
// character of replace. An empty find or replace returns the text as it came.
QString ChangeChar(const QString &text, const QString &find, const QString &replace)
{
    if (find.isEmpty() || replace.isEmpty())
        return text;
    QString out = text;
    const QChar with = replace[0];
    for (int i = 0; i + find.size() <= out.size(); ++i) {
        if (QStringView(out).mid(i, find.size()) == find)
            out[i] = with;
    }
    return out;
}

QString ChangeString(const QString &text, const QString &find, const QString &replace)
{
    if (find.isEmpty())
        return text;
    QString out = text;
    // Runs from the end, so a replacement of another length does not shift the positions still to
    // be visited. A replacement can form a new match with the characters before it: in "aab",
    // replacing "ab" by "b" gives first "ab" and then "b".
    for (int i = out.size() - find.size(); i >= 0; --i) {
        if (QStringView(out).mid(i, find.size()) == find)
            out.replace(i, find.size(), replace);
    }
    return out;
}

// Removes every space, then trims, which also takes tabs and line breaks off both ends; those
// inside the text stay.
QString DelSpaces(const QString &text)
{
    QString out = text;
    out.remove(u' ');
    return out.trimmed();
}

QString DelChars(const QString &text, QChar ch)
{
    QString out = text;
    out.remove(ch);
    return out.trimmed();
}

// Returns the n-th word, counted from 1, or an empty string when there are fewer. Adjacent
// delimiters count as one, because empty words are skipped: word 2 of "a;;b" is "b". Letters used
// as delimiters match in either case.
QString ExpandWord(const QString &text, const QString &delimiters, int n)
{
    if (n < 1)
        return {};
    int count = 0;
    QString word;
    auto isDelimiter = [&](QChar c) { return delimiters.contains(c, Qt::CaseInsensitive); };
    // Runs one step past the last character so that a word ending with the text is closed like the
    // others.
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isDelimiter(text[i])) {
            if (!word.isEmpty() && ++count == n)
                return word;
            word.clear();
        } else {
            word += text[i];
        }
    }
    return {};
}

// Lays text out by a mask in which spaces give the width of a column and any other character is a
// separator to look for. "1-23" with the mask "   -  " gives "1  -23": the part before the dash is
// filled to 3 places, and the rest is added whole because the mask ends with a space.
QString WorkSpaces(const QString &text, const QString &mask)
{
    QString out;
    QString rest = text;
    int width = 0;
    for (QChar m : mask) {
        if (m == u' ') {
            ++width;
            continue;
        }
        // A separator missing from the text gives an empty part, and rest is kept from its start,
        // since pos + 1 is then 0.
        const int pos = rest.indexOf(m);
        const QString part = pos < 0 ? QString() : rest.left(pos);
        out += (part + QString(22, u' ')).left(width) + m;
        rest = rest.mid(pos + 1, 255);
        width = 0;
    }
    if (mask.endsWith(u' '))
        out += rest;
    return out;
}

QString AlphaSort(const QString &text)
{
    QString out = text;
    std::sort(out.begin(), out.end(), [](QChar a, QChar b) { return a.unicode() < b.unicode(); });
    return out;
}

// Cuts as well as pads, since it takes the last width characters: 7 in width 3 is "007" and 2024
// in width 2 is "24". GetDateString relies on the cut for its two-digit year.
QString LeadingZero(int value, int width)
{
    const QString padded = QString(19, u'0') + QString::number(value);
    if (width <= 0)
        return {};
    return padded.right(width);
}

// A text that is too long keeps its right end here, whereas LeadingRightChar keeps the left one.
QString LeadingLeftChar(const QString &text, int width, QChar ch)
{
    if (width <= 0)
        return {};
    if (text.size() >= width)
        return text.right(width);
    return QString(width - text.size(), ch) + text;
}

QString LeadingRightChar(const QString &text, int width, QChar ch)
{
    if (width <= 0)
        return {};
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), ch);
}

bool FilledStr(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// True for an empty text, and any character up to the space counts as blank, control characters
// included.
bool IsBlankString(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}

// Checks digits only, so a sign is refused and the range is not tested. An empty or blank text
// passes, because there is no character to refuse.
bool IsValidInteger(const QString &text)
{
    const QString t = text.trimmed();
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Switches the decimal sign either way: "1,5" becomes "1.5" and "1.5" becomes "1,5". A comma is
// looked for first, and only one character is changed.
QString ConvertNumber(const QString &text)
{
    QString out = text;
    const int comma = out.indexOf(u',');
    if (comma >= 0) {
        out[comma] = u'.';
        return out;
    }
    const int point = out.indexOf(u'.');
    if (point >= 0)
        out[point] = u',';
    return out;
}

QString BoolToStr(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Only "true" in any case and exactly "1" are true; everything else gives false without an error.
bool StrToBool(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// Bits are numbered 0 to 31. The unsigned cast keeps the sign of a negative value out of the
// shift, and a bit outside the range reads as false.
bool GetBit(int value, int bit)
{
    if (bit < 0 || bit > 31)
        return false;
    return (quint32(value) >> bit) & 1u;
}

// Counterpart of GetBit; a bit outside 0 to 31 leaves the value unchanged.
int SetBit(int value, int bit, bool on)
{
    if (bit < 0 || bit > 31)
        return value;
    const quint32 mask = 1u << bit;
    const quint32 v = on ? quint32(value) | mask : quint32(value) & ~mask;
    return qint32(v);
}

// Dates and times ---------------------------------------------------------------------------------

int GetYear(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return y;
}

// Gives six digits, year first: 1 February 2024 is "240201".
QString GetDateString(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return LeadingZero(y, 2) + LeadingZero(m, 2) + LeadingZero(d, 2);
}

QString LongTimeToStr(TDateTime dateTime)
{
    int h, n, s, z;
    DecodeTime(dateTime, h, n, s, z);
    // The quick way below needs parts that are not negative, since a negative remainder would give
    // a character below '0'.
    if (h < 0 || n < 0 || s < 0 || z < 0)
        return Format(QStringLiteral("%s:%s:%s.%s"),
                      {LeadingZero(h, 2), LeadingZero(n, 2), LeadingZero(s, 2), LeadingZero(z, 3)});
    // as LeadingZero writes them: the last digits, zeros in front (this runs for every log line)
    const char16_t text[] = {
        char16_t(u'0' + h / 10 % 10),  char16_t(u'0' + h % 10),      u':',
        char16_t(u'0' + n / 10 % 10),  char16_t(u'0' + n % 10),      u':',
        char16_t(u'0' + s / 10 % 10),  char16_t(u'0' + s % 10),      u'.',
        char16_t(u'0' + z / 100 % 10), char16_t(u'0' + z / 10 % 10), char16_t(u'0' + z % 10)};
    // The array has no closing zero, so the length 12 must be given and must follow any change of
    // the layout.
    return QString(reinterpret_cast<const QChar *>(text), 12);
}

QString DateToCZStr(TDateTime date)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), date);
}

// Reads day.month or day.month.year. A missing year is the current one, and a year below 100 gets
// 2000 added: "5.3.24" is 5 March 2024. A text without a dot, or with nothing before it, goes to
// Abort, as does any part that is not a number.
TDateTime StrToCZDate(const QString &text)
{
    const QString message = QStringLiteral("Chybný formát zápisu data :") + text;
    auto toInt = [&](const QString &s) {
        int v;
        if (!TryStrToInt(s, v))
            Abort(message);
        return v;
    };
    int year, month, day;
    // Only the year taken from today can survive; day and month are overwritten on every path that
    // goes on.
    DecodeDate(Date(), year, month, day);
    const int dot = text.indexOf(u'.') + 1; // 1-based, 0 when there is none
    if (dot < 2)
        Abort(message);
    day = toInt(text.left(dot - 1));
    const QString rest = text.mid(dot, 10);
    const int dot2 = rest.indexOf(u'.') + 1;
    if (dot2 < 2) {
        month = toInt(rest);
    } else {
        month = toInt(rest.left(dot2 - 1));
        year = toInt(rest.mid(dot2, 10));
        if (year < 100)
            year += 2000;
    }
    return EncodeDate(year, month, day);
}

// Takes the month first, while DaysInAMonth takes the year first.
int GetLastDay(int month, int year)
{
    return DaysInAMonth(year, month);
}

// Files and directories ---------------------------------------------------------------------------

bool CopyTextFile(const QString &source, const QString &target)
{
    // The copy goes through a string list, so it is meant for text. A failure that raises an
    // Exception becomes false, and the caller does not learn the reason.
    try {
        TStringList lines;
        lines.LoadFromFile(source);
        lines.SaveToFile(target);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

qint64 GetFileSize(const QString &fileName)
{
    QFile f(ToLocalPath(fileName));
    // The file is really opened, so a missing or unreadable one raises an error instead of passing
    // for an empty file.
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()));
    return f.size();
}

bool CreateFullDirectory(const QString &path)
{
    const QString local = ToLocalPath(path);
    // A Windows drive would become a directory "C:" under the working directory.
    if (local.isEmpty() || HasDriveLetter(local))
        return false;
    // The result of mkpath is not needed, because the disk is asked afterwards: a directory that
    // already existed counts as success, a file of that name does not.
    QDir().mkpath(local);
    return QFileInfo(local).isDir();
}

// The units are decimal, 1000 bytes to a kB, and the number of decimals shrinks as the value grows
// within a unit: 250000 gives "250 kB". Zero and negative sizes give an empty string.
QString IntToStrFileSize(double size)
{
    if (size <= 0)
        return {};
    if (size <= 999)
        return Format(QStringLiteral("%d B"), {Round(size)});
    if (size <= 99999)
        return Format(QStringLiteral("%2.1f kB"), {size / 1000});
    if (size <= 999999)
        return Format(QStringLiteral("%3.0f kB"), {size / 1000});
    if (size <= 99999999)
        return Format(QStringLiteral("%5.3f mB"), {size / 1000000});
    return Format(QStringLiteral("%7.0f mB"), {size / 1000000});
}

// Deletes the files in dir that match mask, hidden ones included, but no subdirectories. An empty
// mask means all files. The result is false when at least one file could not be removed.
bool EmptyDirectory(const QString &dir, const QString &mask)
{
    const QString local = ToLocalPath(dir);
    const QString localMask = ToLocalPath(mask);
    if (local.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("EmptyDirectory: no directory given"));
    // The mask may only select names inside dir; a separator or a dot name is refused before
    // anything is touched.
    if (localMask.contains(u'/') || localMask == QLatin1String("..") || localMask == QLatin1String("."))
        throw EInOutError(
            QStringLiteral("EmptyDirectory: the mask \"%1\" names another directory").arg(mask));
    // The canonical path has links and dot parts resolved, so the root or the home directory is
    // recognised below however it was written.
    const QString canonical = QFileInfo(local).canonicalFilePath();
    if (canonical.isEmpty())
        return true; // nothing there to delete
    if (canonical == QLatin1String("/") || canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
        throw EInOutError(QStringLiteral("EmptyDirectory refuses to empty \"%1\"").arg(dir));
    QDir d(canonical);
    const QStringList files = d.entryList(QStringList{localMask.isEmpty() ? QStringLiteral("*") : localMask},
                                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool all = true;
    for (const QString &f : files)
        all = QFile::remove(d.filePath(f)) && all;
    return all;
}

// An empty directory stays empty; with a slash added it would mean the root.
QString BackSlashToDir(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(u'\\') || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString ExtractFileNoExt(const QString &path)
{
    const QString name = ExtractFileName(path);
    const int first = name.indexOf(u'.');
    // A name that begins with a dot is returned whole. Otherwise only the last extension goes:
    // "archive.tar.gz" gives "archive.tar".
    if (first >= 1)
        return name.left(name.lastIndexOf(u'.'));
    return name;
}

// Compares plain text without regard to case, then cuts as many characters as dir has. For
// "/data/a.txt" the directory "/data" leaves "/a.txt", so dir needs its closing separator to give
// a bare name.
QString ExtractDirFileName(const QString &path, const QString &dir)
{
    if (ToLocalPath(path).startsWith(ToLocalPath(dir), Qt::CaseInsensitive))
        return path.mid(dir.size(), 1024);
    return path;
}

// Dialogs ---------------------------------------------------------------------------------------------

namespace
{

TFileDialogHook &dialogHook()
{
    // A local static is built at first use, so a hook may be set even while other globals are
    // still being initialised.
    static TFileDialogHook hook;
    return hook;
}

// The names users give files of one kind, besides the one a dialog asks for.
QString otherNames(const QString &aPattern)
{
    // The whole pattern has to match, in any case: "*.gbk" becomes "*.gbk;*.fbk", but a pattern
    // that already lists several names is returned unchanged.
    static const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("*.sqlite"), QStringLiteral("*.db;*.sqlite;*.sqlite3;*.db3")},
        {QStringLiteral("*.gdb"), QStringLiteral("*.gdb;*.fdb;*.ib")},
        {QStringLiteral("*.gbk"), QStringLiteral("*.gbk;*.fbk")}};
    for (const auto &[one, all] : kinds)
        if (aPattern.compare(one, Qt::CaseInsensitive) == 0)
            return all;
    return aPattern;
}

// A file of a kind users name in several ways is offered under every name of its kind, and
// among all files.
QString openFilter(const QString &aFilter)
{
    // The filter is a row of label and pattern pairs separated by |. "*.gbk|*.gbk" becomes "*.gbk
    // *.fbk|*.gbk;*.fbk|All files (*)|*". A filter in which no pattern was widened is returned as
    // it came, without the extra entry.
    QStringList parts = aFilter.split(u'|');
    bool all = false;
    bool widenedAny = false;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString widened = otherNames(parts[i + 1]);
        widenedAny = widenedAny || widened != parts[i + 1];
        const QString shown = QString(widened).replace(u';', u' ');
        // The label must be changed first, because the old pattern is what is looked for in it;
        // the next step overwrites that pattern.
        if (parts[i] == parts[i + 1])
            parts[i] = shown;
        else if (widened != parts[i + 1])
            parts[i].replace(parts[i + 1], shown);
        parts[i + 1] = widened;
        for (const QString &pattern : widened.split(u';'))
            all = all || pattern == u"*" || pattern == u"*.*";
    }
    if (!widenedAny)
        return aFilter;
    if (!all)
        parts << QStringLiteral("All files (*)") << QStringLiteral("*");
    return parts.join(u'|');
}

// Every dialog goes through here. Without a hook the answer is an empty string. Only the filter of
// an open dialog is widened; a save dialog keeps the one extension asked for. The caller's request
// is not changed, as a copy is edited.
QString runDialog(const TFileDialogRequest &request)
{
    if (!dialogHook())
        return QString();
    if (request.kind != TFileDialogRequest::OpenFile || request.filter.isEmpty())
        return dialogHook()(request);
    TFileDialogRequest widened = request;
    widened.filter = openFilter(request.filter);
    return dialogHook()(widened);
}

// Takes directory and extension from a sample path: for one ending in "*.gbk" the filter is
// "*.gbk|*.gbk" and the default extension "gbk". Label and pattern are equal, which openFilter
// recognises.
TFileDialogRequest fileRequest(TFileDialogRequest::Kind kind, const QString &pattern)
{
    TFileDialogRequest r;
    r.kind = kind;
    const QString ext = ExtractFileExt(pattern);
    r.initialDir = ExtractFilePath(pattern);
    r.filter = u'*' + ext + QStringLiteral("|*") + ext;
    r.defaultExt = ext.mid(1);
    return r;
}

} // namespace

// There is one hook for the whole program. Setting an empty one makes every dialog return an empty
// string.
void SetFileDialogHook(TFileDialogHook hook)
{
    dialogHook() = std::move(hook);
}

// The reference is to the stored hook itself, so a caller that wants to restore it later must take
// a copy before setting another.
const TFileDialogHook &GetFileDialogHook()
{
    return dialogHook();
}

QString RunFileDialog(const TFileDialogRequest &request)
{
    return runDialog(request);
}

QString SelectNetDirectory(const QString &title)
{
    TFileDialogRequest r;
    r.kind = TFileDialogRequest::SelectDirectory;
    r.title = title;
    return runDialog(r);
}

int BrowserCallBack(void *, unsigned, qintptr, qintptr)
{
    return 0;
}

QString SelectFileName(const QString &pattern)
{
    return runDialog(fileRequest(TFileDialogRequest::OpenFile, pattern));
}

QString SaveFileName(const QString &pattern)
{
    TFileDialogRequest r = fileRequest(TFileDialogRequest::SaveFile, pattern);
    r.fileName = ExtractFileName(pattern);
    r.promptOverwrite = true;
    return runDialog(r);
}

// Password scrambler ------------------------------------------------------------------------------

namespace
{

const char kLetters[] = "KLMNPRSTVWXZBCDF"; // one letter per half-byte
const char kFillers[] = "aeiouyghjq";
constexpr int kMinLength = 32;

int letterValue(QChar c)
{
    // strchr also finds the closing zero of kLetters, which would give 16, hence the test for 0. A
    // character outside the letters counts as 0.
    const char *p = std::strchr(kLetters, c.toLatin1());
    return c.unicode() < 0x80 && c.unicode() != 0 && p ? int(p - kLetters) : 0;
}

// The low half-byte comes first: 0x41 gives the letters at index 1 and 4. lettersByte reads them
// in the same order.
QString byteLetters(uchar b)
{
    return QString(QChar(kLetters[b & 0x0F])) + QChar(kLetters[b >> 4]);
}

// A letter beyond the end of the text counts as 0, so a shortened text can be read without leaving
// the string.
uchar lettersByte(const QString &text, int pos) // pos 0-based
{
    const int low = pos < text.size() ? letterValue(text[pos]) : 0;
    const int high = pos + 1 < text.size() ? letterValue(text[pos + 1]) : 0;
    return uchar(low | (high << 4));
}

QChar filler()
{
    // The closing zero of kFillers is not counted; otherwise it could be drawn as a filler.
    return QChar(kFillers[QRandomGenerator::global()->bounded(int(sizeof kFillers - 1))]);
}

// Fills up to 32 characters. The decoders need no mark for where the filling starts, since the
// length is stored in the text.
QString padded(QString s)
{
    while (s.size() < kMinLength)
        s += filler();
    return s;
}

// The length is stored in a single byte, so whatever follows the first 255 bytes is cut off.
QByteArray passwordBytes(const QString &text)
{
    return ToAnsi(text).left(255);
}

} // namespace

// Layout: one filler, two letters for the length, two for each byte, then the filling. The fillers
// are random, so the same password gives different texts; compare decoded values, not coded ones.
QString EncodePasswd(const QString &text)
{
    const QByteArray bytes = passwordBytes(text);
    QString s = filler();
    s += byteLetters(uchar(bytes.size()));
    for (char b : bytes)
        s += byteLetters(uchar(b));
    return padded(s);
}

QString DecodePasswd(const QString &text)
{
    if (text.size() <= 2)
        return {};
    const int length = lettersByte(text, 1);
    QByteArray bytes;
    // Stops at the stored length or at the end of the text, whichever comes first. Byte i starts
    // at 3 + 2 * i, after the filler and the length.
    for (int i = 0; i < length && 3 + 2 * i < text.size(); ++i)
        bytes += char(lettersByte(text, 3 + 2 * i));
    return FromAnsi(bytes);
}

// Like EncodePasswd, but a random shift takes the filler's place in front and is added to the
// length and to every byte. Sums wrap at 256: shift 250 and length 10 are stored as 4.
QString AdvEncodePasswd(const QString &text)
{
    const QByteArray bytes = passwordBytes(text);
    const uchar shift = uchar(QRandomGenerator::global()->bounded(256));
    QString s = byteLetters(shift);
    s += byteLetters(uchar(bytes.size() + shift));
    for (char b : bytes)
        s += byteLetters(uchar(uchar(b) + shift));
    return padded(s);
}

QString AdvDecodePasswd(const QString &text)
{
    if (text.size() <= 2)
        return {};
    const uchar shift = lettersByte(text, 0);
    // The cast undoes the wrap: 4 - 250 is negative as an int, but 10 as a byte. Without it the
    // loop would not run at all.
    const int length = uchar(lettersByte(text, 2) - shift);
    QByteArray bytes;
    for (int i = 0; i < length && 4 + 2 * i < text.size(); ++i)
        bytes += char(uchar(lettersByte(text, 4 + 2 * i) - shift));
    return FromAnsi(bytes);
}
