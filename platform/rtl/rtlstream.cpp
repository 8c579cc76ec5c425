// Streams and line lists as the system's code uses them.
#include "rtlstream.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include "rtlexceptions.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"

// TStream -------------------------------------------------------------------------------------

void TStream::ReadBuffer(void *buffer, qint64 count)
{
    // A short Read counts as failure here, so callers never have to check a count. By the time
    // this throws, the bytes that did arrive are in the buffer and the position may have moved. A
    // zero or negative count does nothing.
    if (count > 0 && Read(buffer, count) != count)
        throw EInOutError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EInOutError(QStringLiteral("Stream write error"));
}

// Data goes from the source's current position to this stream's current position. If a block comes
// up short, ReadBuffer or WriteBuffer throws and the blocks already written stay written.
qint64 TStream::CopyFrom(TStream &source, qint64 count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const qint64 total = count;
    // The buffer never exceeds 64 KiB, so a large source is not held in memory whole: 150000 bytes
    // go as 65536, 65536 and 18928. An empty source gives an empty buffer and the loop does not
    // run.
    QByteArray buffer(qint64(qMin<qint64>(count, 64 * 1024)), Qt::Uninitialized);
    while (count > 0) {
        const qint64 n = qMin<qint64>(count, buffer.size());
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        count -= n;
    }
    return total;
}

// TMemoryStream -------------------------------------------------------------------------------

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    // Seek may leave the position past the end, so this test also keeps the subtraction below from
    // going negative. With 10 bytes, position 8 and count 5, the read returns 2.
    if (count <= 0 || m_pos >= m_data.size())
        return 0;
    const qint64 n = qMin<qint64>(count, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    // Writing inside the data overwrites it, and only the part beyond the end makes the array
    // grow. With 4 bytes, position 6 and count 3, the size becomes 9, bytes 4 and 5 are zeroed,
    // the new data fills 6 to 8 and the position ends at 9.
    if (m_pos + count > m_data.size()) {
        const qint64 old = m_data.size();
        m_data.resize(m_pos + count);
        if (m_pos > old) // a gap after a seek past the end reads as zeros
            std::memset(m_data.data() + old, 0, size_t(m_pos - old));
    }
    std::memcpy(m_data.data() + m_pos, buffer, size_t(count));
    m_pos += count;
    return count;
}

// The result is held at 0 from below but not limited by the size; a position past the end is
// legal, reads nothing, and makes the next Write fill the gap. With 10 bytes, offset -3 from the
// end gives 7.
qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 pos = offset;
    if (origin == soFromCurrent)
        pos = m_pos + offset;
    else if (origin == soFromEnd)
        pos = m_data.size() + offset;
    m_pos = qMax<qint64>(0, pos);
    return m_pos;
}

void TMemoryStream::SetSize(qint64 size)
{
    const qint64 old = m_data.size();
    m_data.resize(qMax<qint64>(0, size));
    // QByteArray::resize leaves added bytes uninitialized, so they are cleared here.
    if (m_data.size() > old)
        std::memset(m_data.data() + old, 0, size_t(m_data.size() - old));
    // Shrinking pulls the position back to the new end: cutting 10 bytes to 4 with the position at
    // 7 leaves it at 4.
    m_pos = qMin(m_pos, qint64(m_data.size()));
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_pos = 0;
}

void TMemoryStream::LoadFromFile(const QString &fileName)
{
    QFile f(ToLocalPath(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()));
    // The file is read into a local array and moved into m_data only after the error check, so a
    // failed load leaves the old contents and position as they were.
    QByteArray data = f.readAll();
    if (f.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, f.errorString()));
    m_data = std::move(data);
    m_pos = 0;
}

void TMemoryStream::SaveToFile(const QString &fileName) const
{
    // The whole contents are saved whatever the position is, and the position does not change.
    SaveFileBytes(fileName, m_data);
}

// TFileStream ---------------------------------------------------------------------------------

struct TFileStream::Impl {
    // Kept behind the pointer d so that the header need not include QFile.
    QFile file;
    QString name;
};

TFileStream::TFileStream(const QString &fileName, Mode mode) : d(std::make_unique<Impl>())
{
    d->name = fileName;
    d->file.setFileName(ToLocalPath(fileName));
    // Unbuffered: a write that the disk refuses says so at once (WriteBuffer raises), never later
    // in a flush that no one sees.
    QIODevice::OpenMode m = QIODevice::ReadOnly | QIODevice::Unbuffered;
    // Truncate empties a file that already exists. ExistingOnly is needed because ReadWrite alone
    // would create a missing file; with it, opening one for read and write fails and throws below.
    if (mode == fmCreate)
        m = QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered;
    else if (mode == fmOpenReadWrite)
        m = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    // Unbuffered: a write that fails (a full disk) fails its Write, not a flush nobody sees.
    if (!d->file.open(m | QIODevice::Unbuffered)) {
        if (mode == fmCreate)
            throw EInOutError(
                QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, d->file.errorString()));
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, d->file.errorString()));
    }
}

// Defined here and not in the header because unique_ptr needs the complete Impl to destroy it.
// Destroying the QFile closes the file.
TFileStream::~TFileStream() = default;

qint64 TFileStream::Read(void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 n = d->file.read(static_cast<char *>(buffer), count);
    // QFile reports an error as -1. It is turned into 0 bytes, which ReadBuffer then sees as a
    // short read and throws.
    return n < 0 ? 0 : n;
}

qint64 TFileStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 n = d->file.write(static_cast<const char *>(buffer), count);
    return n < 0 ? 0 : n;
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 pos = offset;
    if (origin == soFromCurrent)
        pos = d->file.pos() + offset;
    else if (origin == soFromEnd)
        pos = d->file.size() + offset;
    d->file.seek(qMax<qint64>(0, pos));
    // The position is asked of the file again instead of returning pos, so the caller learns where
    // the file really stands even if the seek failed.
    return d->file.pos();
}

qint64 TFileStream::Size() const
{
    return d->file.size();
}

// TStringList ---------------------------------------------------------------------------------

namespace
{

[[noreturn]] void indexError(int i)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
}

[[noreturn]] void sortedError()
{
    throw EListError(QStringLiteral("Operation not allowed on sorted list"));
}

// Tells whether a line must be quoted to survive SetDelimitedText, which ends an unquoted item at
// a blank or the delimiter and takes a leading quote as the start of a quoted one. An empty line
// needs none here; DelimitedText handles the one case where it matters.
bool needsQuote(const QString &s, QChar delimiter, QChar quote)
{
    for (QChar c : s)
        if (c.unicode() <= u' ' || c == delimiter || c == quote)
            return true;
    return false;
}

QString quoted(const QString &s, QChar quote)
{
    QString r = quote;
    for (QChar c : s) {
        r += c;
        // A quote inside the text is doubled, which the parser turns back into one: a"b becomes
        // "a""b".
        if (c == quote)
            r += c;
    }
    r += quote;
    return r;
}

} // namespace

// The one ordering that both Sort and find use. They must agree, since a binary search over lines
// sorted by another rule would miss entries.
int TStringList::compare(const QString &a, const QString &b) const
{
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Needs m_lines in the order of compare. The index is that of a match, or, without one, the place
// where s has to be inserted to keep the order; this may equal the line count.
bool TStringList::find(const QString &s, int &index) const
{
    // Binary search for the first line not below s.
    int lo = 0, hi = m_lines.size() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(m_lines[mid], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Where equal lines are accepted the search goes on to the left for the first of
                // them. Otherwise any match will do, and lo = mid with hi = mid - 1 ends the loop.
                // For three equal lines the first probe is 1: accepting duplicates gives index 0,
                // the other modes give 1.
                if (m_duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

const QString &TStringList::operator[](int i) const
{
    if (i < 0 || i >= m_lines.size())
        indexError(i);
    return m_lines[i];
}

void TStringList::SetStrings(int i, const QString &s)
{
    // Replacing a line in place could break the order that find relies on. On a sorted list use
    // Delete and Add instead.
    if (m_sorted)
        sortedError();
    if (i < 0 || i >= m_lines.size())
        indexError(i);
    m_lines[i] = s;
}

void *TStringList::Objects(int i) const
{
    if (i < 0 || i >= m_lines.size())
        indexError(i);
    return m_objects[i];
}

void TStringList::SetObjects(int i, void *obj)
{
    if (i < 0 || i >= m_lines.size())
        indexError(i);
    // Allowed on sorted lists too, because the order depends on the lines alone. The list only
    // stores the pointer and never frees it.
    m_objects[i] = obj;
}

int TStringList::Add(const QString &s)
{
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const QString &s, void *obj)
{
    // Unsorted lists append, and the duplicates setting has no effect on them. For sorted lists
    // find replaces this index with the insertion place.
    int index = m_lines.size();
    if (m_sorted) {
        if (find(s, index)) {
            // The index of the line already there is returned; it keeps its own object and obj is
            // not stored.
            if (m_duplicates == dupIgnore)
                return index;
            if (m_duplicates == dupError)
                throw EListError(QStringLiteral("String list does not allow duplicates"));
        }
    }
    // m_lines and m_objects run in parallel, so whatever inserts, removes or reorders in one must
    // do the same in the other.
    m_lines.insert(index, s);
    m_objects.insert(index, obj);
    return index;
}

void TStringList::Insert(int i, const QString &s)
{
    if (m_sorted)
        sortedError();
    // Unlike the other index checks, i equal to the count is valid here and appends.
    if (i < 0 || i > m_lines.size())
        indexError(i);
    m_lines.insert(i, s);
    m_objects.insert(i, nullptr);
}

void TStringList::Delete(int i)
{
    if (i < 0 || i >= m_lines.size())
        indexError(i);
    m_lines.removeAt(i);
    m_objects.removeAt(i);
}

void TStringList::Clear()
{
    // Only the contents go. The sorted, case and duplicates settings and the encoding stay, and
    // they govern what is added next.
    m_lines.clear();
    m_objects.clear();
}

void TStringList::Move(int from, int to)
{
    if (from == to)
        return;
    if (from < 0 || from >= m_lines.size())
        indexError(from);
    if (to < 0 || to >= m_lines.size())
        indexError(to);
    // The line is taken out and put back so that it ends at index to: moving 0 to 2 in a, b, c
    // gives b, c, a.
    m_lines.move(from, to);
    m_objects.move(from, to);
}

void TStringList::Exchange(int a, int b)
{
    if (a < 0 || a >= m_lines.size())
        indexError(a);
    if (b < 0 || b >= m_lines.size())
        indexError(b);
    m_lines.swapItemsAt(a, b);
    m_objects.swapItemsAt(a, b);
}

int TStringList::IndexOf(const QString &s) const
{
    if (m_sorted) {
        int index;
        // The result of find is used only on a match; otherwise index is merely an insertion
        // place.
        return find(s, index) ? index : -1;
    }
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < m_lines.size(); ++i)
        if (QString::compare(m_lines[i], s, cs) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfName(const QString &name) const
{
    // Follows the list's case setting, so names are compared without case only while that is off.
    // The scan is linear even on sorted lists.
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < m_lines.size(); ++i) {
        const int eq = m_lines[i].indexOf(u'=');
        // Lines without an equals sign never match. The name ends at the first one, so "a=b=c" has
        // the name "a" and the value "b=c".
        if (eq >= 0 && QStringView(m_lines[i]).left(eq).compare(name, cs) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(void *obj) const
{
    return int(m_objects.indexOf(obj));
}

QString TStringList::Names(int i) const
{
    const QString &line = (*this)[i];
    const int eq = line.indexOf(u'=');
    return eq >= 0 ? line.left(eq) : QString();
}

QString TStringList::Values(const QString &name) const
{
    const int i = IndexOfName(name);
    // A missing name and a name with nothing after the equals sign both give an empty string;
    // IndexOfName tells them apart.
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValues(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i < 0) {
        Add(line);
    } else if (m_sorted) {
        // The new value can change where the line belongs, so it is removed and added again, and
        // its index may change. An unsorted list replaces the line in place and keeps its object.
        Delete(i);
        Add(line);
    } else {
        m_lines[i] = line;
    }
}

QString TStringList::ValueFromIndex(int i) const
{
    const QString &line = (*this)[i];
    const int eq = line.indexOf(u'=');
    return eq >= 0 ? line.mid(eq + 1) : QString();
}

QString TStringList::Text() const
{
    QString text;
    qsizetype size = 0;
    // The two extra characters are the CR LF after each line; counting first avoids regrowing the
    // string.
    for (const QString &l : m_lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString &l : m_lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return text;
}

void TStringList::SetText(const QString &text)
{
    Clear();
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            Add(text.mid(start, i - start));
            // CR LF counts as one line end, so the LF is skipped; otherwise each such pair would
            // add an empty line.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Only text after the last line end makes a further line: "a\r\nb" and "a\r\nb\r\n" both give
    // a and b, so what Text writes does not gain a line when read back.
    if (start < n)
        Add(text.mid(start));
}

QString TStringList::CommaText() const
{
    return DelimitedText(u',', u'"');
}

void TStringList::SetCommaText(const QString &text)
{
    SetDelimitedText(text, u',', u'"');
}

QString TStringList::DelimitedText(QChar delimiter, QChar quote) const
{
    // A list with one empty line would otherwise give the same empty result as a list with no
    // lines.
    if (m_lines.size() == 1 && m_lines[0].isEmpty())
        return QString(2, quote);
    QString r;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            r += delimiter;
        r += needsQuote(m_lines[i], delimiter, quote) ? quoted(m_lines[i], quote) : m_lines[i];
    }
    return r;
}

void TStringList::SetDelimitedText(const QString &text, QChar delimiter, QChar quote)
{
    // Unquoted items also end at blanks, as the platform's list does.
    Clear();
    const int n = text.size();
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == quote) {
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    // Two quotes in a row stand for one inside the item; a single one closes it.
                    // If the closing quote is missing, the item runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const int start = i;
            while (i < n && text[i].unicode() > u' ' && text[i] != delimiter)
                ++i;
            item = text.mid(start, i - start);
        }
        Add(item);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            // A delimiter as the last character means one more, empty item: "a," gives a and an
            // empty line. In "a,,b" the empty item comes from the next pass, which starts on the
            // second comma.
            if (i + 1 >= n)
                Add(QString());
            ++i;
            skipBlanks();
        }
    }
}

void TStringList::Assign(const TStringList &other)
{
    if (&other == this)
        return;
    m_lines = other.m_lines;
    m_objects = other.m_objects;
    // The settings stay this list's own, so lines from a list with another order must be sorted
    // again before find can be used.
    if (m_sorted)
        Sort();
}

void TStringList::AddStrings(const TStringList &other)
{
    // Working on copies makes it possible to add a list to itself, as AddObject changes m_lines
    // during the loop.
    const QStringList lines = other.m_lines;
    const QList<void *> objects = other.m_objects;
    for (int i = 0; i < lines.size(); ++i)
        AddObject(lines[i], objects[i]);
}

void TStringList::Sort()
{
    CustomSort(
        [](const TStringList &list, int a, int b) { return list.compare(list.m_lines[a], list.m_lines[b]); });
}

void TStringList::CustomSort(const std::function<int(const TStringList &, int, int)> &compare)
{
    const int n = m_lines.size();
    QList<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // Indexes are sorted, not the lines, so that the comparer can look up lines and objects in the
    // unchanged list and both can be rebuilt in one order afterwards. The sort is stable: lines
    // that compare equal keep their relative order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    QStringList lines;
    QList<void *> objects;
    lines.reserve(n);
    objects.reserve(n);
    for (int i : order) {
        lines.append(m_lines[i]);
        objects.append(m_objects[i]);
    }
    m_lines = std::move(lines);
    m_objects = std::move(objects);
}

void TStringList::SetSorted(bool sorted)
{
    // The lines must be in order before the flag is set, as find trusts it. Equal lines already
    // present are kept; switching the flag off leaves the order as it is.
    if (sorted && !m_sorted)
        Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool cs)
{
    if (cs == m_caseSensitive)
        return;
    m_caseSensitive = cs;
    // The case setting changes what compare returns, so the old order no longer fits the search.
    if (m_sorted)
        Sort();
}

void TStringList::LoadFromFile(const QString &fileName)
{
    TTextEncoding encoding;
    // The file is read before anything is changed: if this throws, the lines and the encoding
    // remain as they were.
    const QString text = LoadTextFile(fileName, &encoding);
    m_encoding = encoding;
    SetText(text);
}

void TStringList::SaveToFile(const QString &fileName) const
{
    SaveTextFile(fileName, Text(), m_encoding);
}

void TStringList::fromQStringList(const QStringList &lines)
{
    Clear();
    // Going through Add applies sorting and the duplicates setting, so a sorted list can end up
    // with fewer lines than it was given.
    for (const QString &l : lines)
        Add(l);
}
