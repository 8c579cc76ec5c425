// dBase index files: header, pages, navigation, search, insertion with page splits, deletion.
#include "dbfindex.h"

#include <QDate>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "rtlcodec.h"

namespace
{

// Keeps a dBase index as a tree of 512-byte pages and works on one path through it at a time.
// m_levels holds one loaded page per level, root first, and the Entry values of those pages
// together form the cursor. Searching and stepping reload pages into this path, and insertion and
// deletion then change the page at its end and correct the pages above it. Changes therefore rely
// on the path left by the last search or move. Entries are ordered by key and then by record
// number, so equal keys of different records stay distinct.
constexpr int IndexHeaderBytes = 280;
constexpr int MdxHeaderBytes = 48;
constexpr int MaxLevels = 32;
constexpr int MaxCharKey = 100;

// Assembles the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The unsigned pointer keeps bytes from 0x80 up from being sign-extended into the higher
// bits.
quint32 getU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}
quint16 getU16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | (u[1] << 8));
}
void putU32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// The key is the raw memory image of the double, which CompareKeys copies back out; its bytes have
// no meaningful order of their own.
QByteArray numberKey(double d)
{
    QByteArray key(sizeof d, '\0');
    std::memcpy(key.data(), &d, sizeof d);
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TIndexFile

TIndexFile::TIndexFile(const QString &fileName, TPagedFileMode mode, const TDbfFile *table)
    : TPagedFile(fileName, mode)
{
    HeaderSize = 0;
    RecordSize = PageSize;
    m_isMdx = fileName.endsWith(QStringLiteral(".mdx"), Qt::CaseInsensitive);
    if (m_isMdx) {
        char header[MdxHeaderBytes];
        ReadAt(0, header, sizeof header); // the tags of a multi-index file are not read
        return;
    }
    // TIndex reads its header through this object while being constructed, so this must come after
    // the base class has been set up. In the .mdx branch m_index stays null, and callers have to
    // test Index().
    m_index = std::make_unique<TIndex>(this, 0, table);
}

// Defined here because the unique_ptr needs the complete TIndex to destroy it, and the header
// defines that class only after TIndexFile.
TIndexFile::~TIndexFile() = default;

// A stored count above the range of int comes out negative; loadPage rejects that together with
// counts above m_maxEntries.
int TIndexPage::Count() const
{
    return int(getU32(Data.data()));
}

// ---------------------------------------------------------------------------------------------
// TIndex: header and pages

TIndex::TIndex(TIndexFile *file, int pageNo, const TDbfFile *table)
    : m_file(file), m_table(table), m_headerPage(pageNo)
{
    // The 280 bytes are the 24 bytes of fixed fields plus up to 256 bytes of key expression, which
    // ends at a zero byte or at the end of the buffer.
    char h[IndexHeaderBytes] = {};
    if (m_file->ReadAt(qint64(pageNo) * TIndexFile::PageSize, h, sizeof h) != sizeof h)
        damaged(QStringLiteral("the header is truncated"));
    m_root = getU32(h);
    m_pageCount = getU32(h + 4);
    m_keyType = h[9] == 'C' ? NdxKeyType::C : NdxKeyType::N;
    m_keyLength = getU16(h + 12);
    m_maxEntries = getU16(h + 14);
    m_entrySize = getU16(h + 18);
    int n = 0;
    while (n < 256 && h[24 + n] != 0)
        ++n;
    m_keyExpression = QString::fromLatin1(h + 24, n).trimmed();

    // Numeric keys must be exactly 8 bytes because CompareKeys copies a whole double out of them.
    // Character keys may have 1 to 100 bytes.
    const bool keyOk =
        m_keyType == NdxKeyType::C ? m_keyLength >= 1 && m_keyLength <= MaxCharKey : m_keyLength == 8;
    // in 64 bits: the header's 16-bit counts multiply past the range of int
    if (!keyOk || m_entrySize < 8 + m_keyLength || m_maxEntries < 2 ||
        4 + qint64(m_maxEntries) * m_entrySize + 4 > TIndexFile::PageSize)
        damaged(QStringLiteral("the header holds an impossible key length, entry size or page capacity"));
    // the file decides: pages past the header's count would be overwritten by the next split,
    // and a count past the file's end would place new pages far behind it
    const qint64 filePages = (m_file->FileSize() + TIndexFile::PageSize - 1) / TIndexFile::PageSize;
    m_pageCount = quint32(std::min<qint64>(filePages, INT_MAX)); // page numbers are kept in int
    if (m_root < 1 || m_root >= m_pageCount)
        damaged(QStringLiteral("the root page %1 lies outside the file").arg(m_root));

    // The whole expression has to be a field name; it is not evaluated. Without a table the field
    // stays -1, and KeyFromRecord must not be called, since it reads through m_table.
    m_keyField = table ? table->FieldIndex(m_keyExpression) : -1;
    if (table && m_keyField < 0)
        throw EBinaryDataSetError(QStringLiteral("The key %1 of the index %2 is not a field of the table %3")
                                      .arg(m_keyExpression, m_file->FileName(), table->FileName()));

    // case-insensitive order of character keys in the table's code page
    for (int c = 0; c < 256; ++c) {
        m_upper[c] = static_cast<unsigned char>(c);
        if (c < 0x80) {
            m_upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            continue;
        }
        const char byte = char(c);
        const QString s = table ? table->TextFromFile(&byte, 1) : FromOem(QByteArray(1, byte));
        const QString upper = s.toUpper();
        const QByteArray u = table ? table->TextToFile(upper) : ToOem(upper);
        // A byte keeps its own value when its upper case does not fit in one byte, as with "ß",
        // which becomes "SS", or comes back as a question mark. Otherwise unrelated letters would
        // compare as equal.
        if (u.size() == 1 && u != "?")
            m_upper[c] = static_cast<unsigned char>(u[0]);
    }
    // Must precede First, which loads the root into m_levels[0] and relies on the number of levels
    // found here.
    loadRoot();
    First();
}

void TIndex::damaged(const QString &why) const
{
    throw EBinaryDataSetError(QStringLiteral("The index %1 is damaged: %2").arg(m_file->FileName(), why));
}

// Replaces the page image and resets its current entry to -1, so the caller has to position it
// again. The count is checked only after the read, so when that check throws, the page object
// already holds the rejected image.
void TIndex::loadPage(TIndexPage &page, qint64 pageNo)
{
    if (pageNo < 1 || pageNo >= m_pageCount || pageNo == m_headerPage)
        damaged(QStringLiteral("page %1 lies outside the file").arg(pageNo));
    // The last page of the file may be short; clearing first keeps bytes of the previously loaded
    // page out of its tail.
    page.Data.fill(0);
    if (m_file->ReadAt(pageNo * TIndexFile::PageSize, page.Data.data(), TIndexFile::PageSize) <= 0)
        damaged(QStringLiteral("page %1 lies outside the file").arg(pageNo));
    page.PageNo = int(pageNo);
    page.Entry = -1;
    if (page.Count() < 0 || page.Count() > m_maxEntries)
        damaged(QStringLiteral("page %1 holds %2 entries").arg(pageNo).arg(quint32(page.Count())));
}

void TIndex::writePage(const TIndexPage &page)
{
    m_file->WriteAt(qint64(page.PageNo) * TIndexFile::PageSize, page.Data.data(), TIndexFile::PageSize);
}

// Rewrites only the first 8 bytes, so the key description behind them stays as it was.
void TIndex::writeHeader()
{
    char h[8];
    putU32(h, m_root);
    putU32(h + 4, m_pageCount);
    m_file->WriteAt(m_headerPage * TIndexFile::PageSize, h, sizeof h);
}

// Appends a zeroed page and returns its number. The page is written before the header counts it,
// and m_root must still name a valid root here because writeHeader stores it too.
quint32 TIndex::allocPage()
{
    const quint32 no = m_pageCount++;
    const std::array<char, TIndexFile::PageSize> zeros{};
    m_file->WriteAt(qint64(no) * TIndexFile::PageSize, zeros.data(), zeros.size());
    writeHeader();
    return no;
}

// An inner page with n keys has n + 1 lower pages; the extra one covers everything above its last
// key.
int TIndex::slotCount(int level) const
{
    const int count = m_levels[level]->Count();
    return isLeaf(level) ? count : count + 1;
}

std::vector<TIndex::TEntry> TIndex::entries(int level) const
{
    const TIndexPage &p = *m_levels[level];
    const int n = slotCount(level);
    std::vector<TEntry> list(n);
    for (int i = 0; i < n; ++i) {
        // The page starts with its 4-byte count. Each entry holds the lower page at offset 0, the
        // record number at 4 and the key at 8. With an entry size of 16, entry 3 starts at 4 + 3 *
        // 16 = 52 and its key at 60.
        const char *e = p.Data.data() + 4 + i * m_entrySize;
        list[i].LowerPage = getU32(e);
        // the last pointer of an inner page may have no room for a key
        if (4 + (i + 1) * m_entrySize <= TIndexFile::PageSize) {
            list[i].RecNo = getU32(e + 4);
            list[i].Key = QByteArray(e + 8, m_keyLength);
        } else {
            list[i].Key = QByteArray(m_keyLength, ' ');
        }
    }
    return list;
}

// Rebuilds the page image in memory only: the caller writes it and looks after Entry. For an inner
// page the list includes the trailing pointer, so it must not be empty, and the stored count is
// one less than its size.
void TIndex::setEntries(int level, const std::vector<TEntry> &list)
{
    TIndexPage &p = *m_levels[level];
    p.Data.fill(0);
    putU32(p.Data.data(), quint32(isLeaf(level) ? list.size() : list.size() - 1));
    for (int i = 0; i < int(list.size()); ++i) {
        char *e = p.Data.data() + 4 + i * m_entrySize;
        // The zero marks a leaf: loadRoot stops at the first page whose first entry has no lower
        // page. An emptied leaf passes the same test because its image is all zeros.
        putU32(e, isLeaf(level) ? 0 : list[i].LowerPage);
        if (4 + (i + 1) * m_entrySize <= TIndexFile::PageSize) {
            putU32(e + 4, list[i].RecNo);
            std::memcpy(e + 8, list[i].Key.constData(), std::min<int>(m_keyLength, list[i].Key.size()));
        }
    }
}

int TIndex::CompareKeys(const char *a, const char *b) const
{
    if (m_keyType == NdxKeyType::N) {
        double x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    for (int i = 0; i < m_keyLength; ++i) {
        const int x = m_upper[static_cast<unsigned char>(a[i])];
        const int y = m_upper[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The record number decides between equal keys, which lets Find single out one record among
// duplicates.
int TIndex::compare(const QByteArray &key, quint32 recNo, const TEntry &e) const
{
    const int c = CompareKeys(key.constData(), e.Key.constData());
    if (c != 0)
        return c;
    return recNo < e.RecNo ? -1 : (recNo > e.RecNo ? 1 : 0);
}

QByteArray TIndex::KeyFromRecord(const char *record) const
{
    const TMyFieldInfo &f = m_table->FieldInfos().at(m_keyField);
    const char *text = record + f.Offset;
    if (m_keyType == NdxKeyType::N) {
        const QVariant v = m_table->GetFieldData(m_keyField, record);
        if (v.typeId() == QMetaType::QDate)
            return numberKey(double(v.toDate().toJulianDay()));
        double d = 0;
        DbfParseFloat(text, f.Size, d);
        return numberKey(d);
    }
    // The key never reads past the field and ends at a zero byte. The rest is padded with blanks:
    // "AB" in a 10-byte key is followed by 8 blanks. KeyFromText pads the same way, so that both
    // produce comparable keys.
    int len = std::min({f.Size, MaxCharKey, m_keyLength});
    const char *nul = static_cast<const char *>(std::memchr(text, 0, len));
    if (nul)
        len = int(nul - text);
    QByteArray key(text, len);
    key.append(QByteArray(m_keyLength - len, ' '));
    return key;
}

QByteArray TIndex::KeyFromText(const QString &text) const
{
    if (m_keyType == NdxKeyType::N) {
        // A decimal comma is accepted: "12,5" reaches the parser as "12.5".
        const QByteArray t = text.trimmed().toLatin1().replace(',', '.');
        double d = 0;
        DbfParseFloat(t.constData(), t.size(), d);
        return numberKey(d);
    }
    QByteArray key = (m_table ? m_table->TextToFile(text) : ToOem(text)).left(m_keyLength);
    key.append(QByteArray(m_keyLength - key.size(), ' '));
    return key;
}

// ---------------------------------------------------------------------------------------------
// TIndex: navigation

void TIndex::loadRoot()
{
    // one page object per level, found by following the first entries down to a leaf
    m_levels.clear();
    std::vector<int> path;
    qint64 pageNo = m_root;
    for (;;) {
        if (int(m_levels.size()) >= MaxLevels || std::find(path.begin(), path.end(), pageNo) != path.end())
            damaged(QStringLiteral("its pages form a cycle"));
        auto page = std::make_unique<TIndexPage>();
        loadPage(*page, pageNo);
        path.push_back(int(pageNo));
        // A zero lower page in the first entry means a leaf. The number of pages collected so far
        // becomes the depth that all later descents use, until a root split adds a level.
        const quint32 lower = getU32(page->Data.data() + 4);
        m_levels.push_back(std::move(page));
        if (lower == 0)
            break;
        pageNo = lower;
    }
}

// Positions the page already loaded at this level on its first or last slot, then loads and
// positions each page below it. The caller must have loaded the starting page.
void TIndex::descend(int level, bool toLast)
{
    for (int l = level; l < int(m_levels.size()); ++l) {
        const int n = slotCount(l);
        m_levels[l]->Entry = toLast ? n - 1 : 0;
        if (isLeaf(l))
            break;
        const quint32 lower = getU32(m_levels[l]->Data.data() + 4 + m_levels[l]->Entry * m_entrySize);
        loadPage(*m_levels[l + 1], lower);
    }
}

bool TIndex::Valid() const
{
    const TIndexPage &leaf = *m_levels.back();
    return leaf.Entry >= 0 && leaf.Entry < leaf.Count();
}

// Climbs to the lowest inner page that still has a slot to the right, moves there and descends
// along the left edge. The loop repeats when the leaf reached is empty, as Delete leaves such
// pages in the tree. With a single level there is nothing to climb, and the cursor goes straight
// past the end.
bool TIndex::nextLeaf()
{
    for (;;) {
        int l = int(m_levels.size()) - 2;
        while (l >= 0 && m_levels[l]->Entry >= slotCount(l) - 1)
            --l;
        if (l < 0) {
            m_levels.back()->Entry = m_levels.back()->Count(); // after the last entry
            return false;
        }
        ++m_levels[l]->Entry;
        // the level that moved keeps its entry; the levels below start over from their start
        const quint32 lower = getU32(m_levels[l]->Data.data() + 4 + m_levels[l]->Entry * m_entrySize);
        loadPage(*m_levels[l + 1], lower);
        descend(l + 1, false);
        if (m_levels.back()->Count() > 0)
            return true;
    }
}

// Mirror of nextLeaf: it descends along the right edge, and at the start of the index leaves Entry
// at -1, from where Next steps to entry 0.
bool TIndex::prevLeaf()
{
    for (;;) {
        int l = int(m_levels.size()) - 2;
        while (l >= 0 && m_levels[l]->Entry <= 0)
            --l;
        if (l < 0) {
            m_levels.back()->Entry = -1;
            return false;
        }
        --m_levels[l]->Entry;
        // the level that moved keeps its entry; the levels below start over from their end
        const quint32 lower = getU32(m_levels[l]->Data.data() + 4 + m_levels[l]->Entry * m_entrySize);
        loadPage(*m_levels[l + 1], lower);
        descend(l + 1, true);
        if (m_levels.back()->Count() > 0)
            return true;
    }
}

bool TIndex::First()
{
    // Reloaded by number because a split may have changed m_root since the last move.
    loadPage(*m_levels[0], m_root);
    descend(0, false);
    return m_levels.back()->Count() > 0 || nextLeaf();
}

bool TIndex::Last()
{
    loadPage(*m_levels[0], m_root);
    descend(0, true);
    return m_levels.back()->Count() > 0 || prevLeaf();
}

bool TIndex::Next()
{
    TIndexPage &leaf = *m_levels.back();
    if (leaf.Entry + 1 < leaf.Count()) {
        ++leaf.Entry;
        return true;
    }
    return nextLeaf();
}

bool TIndex::Prev()
{
    TIndexPage &leaf = *m_levels.back();
    // Also steps back from the position after the end: with 5 entries and Entry at 5, the cursor
    // moves to 4.
    if (leaf.Entry - 1 >= 0 && leaf.Entry - 1 < leaf.Count()) {
        --leaf.Entry;
        return true;
    }
    if (leaf.Entry > leaf.Count() && leaf.Count() > 0) {
        leaf.Entry = leaf.Count() - 1;
        return true;
    }
    return prevLeaf();
}

int TIndex::Find(const QByteArray &key, qint64 recNo)
{
    loadPage(*m_levels[0], m_root);
    const quint32 rec = quint32(std::max<qint64>(recNo, 0));
    for (int l = 0;; ++l) {
        const std::vector<TEntry> list = entries(l);
        const int count = m_levels[l]->Count();
        int i = 0;
        // Stops at the first entry not below the wanted one. On an inner page that is the first
        // separator that can cover the key; when all keys are smaller, i equals count and selects
        // the trailing pointer.
        while (i < count && compare(key, rec, list[i]) > 0)
            ++i;
        m_levels[l]->Entry = i;
        if (isLeaf(l)) {
            if (i >= count)
                return 1;
            return compare(key, rec, list[i]) == 0 ? 0 : -1;
        }
        loadPage(*m_levels[l + 1], list[i].LowerPage);
    }
}

bool TIndex::FindNearest(const QByteArray &key)
{
    // Stored record numbers start at 1, so searching with 0 lands before all duplicates of the key
    // and finds the first of them.
    if (Find(key, 0) == 1)
        return nextLeaf();
    return Valid();
}

// ---------------------------------------------------------------------------------------------
// TIndex: changes

void TIndex::propagateMax(int level, const TEntry &last)
{
    // separators hold the last key of their page; the last pointer of a page holds none, so the
    // change climbs on through it
    for (int l = level - 1; l >= 0; --l) {
        TIndexPage &parent = *m_levels[l];
        // Entry below Count means that the pointer followed has a key of its own, which is
        // replaced, and no higher page needs a change. Depends on the Entry values of the path
        // leading to the changed leaf.
        if (parent.Entry < parent.Count()) {
            char *e = parent.Data.data() + 4 + parent.Entry * m_entrySize;
            putU32(e + 4, last.RecNo);
            std::memcpy(e + 8, last.Key.constData(), m_keyLength);
            writePage(parent);
            return;
        }
    }
}

void TIndex::insertAt(int level, int pos, const TEntry &entry)
{
    std::vector<TEntry> list = entries(level);
    const bool leaf = isLeaf(level);
    const int count = m_levels[level]->Count();
    list.insert(list.begin() + pos, entry);
    if (count < m_maxEntries) {
        setEntries(level, list);
        writePage(*m_levels[level]);
        if (leaf && pos == int(list.size()) - 1)
            propagateMax(level, entry);
        return;
    }

    // split: the entries before the split point go to a new page, the rest stay
    const int split = std::max(m_maxEntries / 2, pos);
    const int k = split + (pos < split ? 1 : 0);
    std::vector<TEntry> low(list.begin(), list.begin() + k);
    std::vector<TEntry> high(list.begin() + k, list.end());
    // The last entry of the low part becomes the key that leads to it from above. In an inner page
    // that entry is the trailing pointer of the new page, so its key moves up.
    const TEntry separator = low.back();
    const quint32 newPage = allocPage();

    TIndexPage &old = *m_levels[level];
    const int oldNo = old.PageNo;
    setEntries(level, high);
    writePage(old);
    // The new entry can end up last in the page that stays, whose separator above then has to
    // follow. This runs before the parent changes, while its Entry still points at the old page.
    if (leaf && pos >= k && pos - k == int(high.size()) - 1)
        propagateMax(level, entry);
    // Borrows the page object to write the low part under the new number. Afterwards its image no
    // longer matches the restored PageNo, which is why InsertKey searches again at the end.
    old.PageNo = int(newPage);
    setEntries(level, low);
    writePage(old);
    old.PageNo = oldNo;

    const TEntry up{separator.Key, separator.RecNo, newPage};
    if (level == 0) {
        // a new root above the old one
        const quint32 rootNo = allocPage();
        auto root = std::make_unique<TIndexPage>();
        root->PageNo = int(rootNo);
        root->Entry = 0;
        // Adds a level at the front, shifting the index of every other level by one. The page is
        // written before the header names it as the root.
        m_levels.insert(m_levels.begin(), std::move(root));
        TEntry oldRoot;
        oldRoot.Key = QByteArray(m_keyLength, ' ');
        oldRoot.LowerPage = quint32(oldNo);
        setEntries(0, {up, oldRoot});
        writePage(*m_levels[0]);
        m_root = rootNo;
        writeHeader();
        return;
    }
    // Goes in just before the pointer to the old page, which keeps its key and now leads to the
    // high part. The parent may split in turn, up to the root.
    insertAt(level - 1, m_levels[level - 1]->Entry, up);
}

void TIndex::InsertKey(const QByteArray &key, qint64 recNo1)
{
    // Also sets the path: Entry of the leaf is the insertion position whether Find returned -1 or
    // 1.
    if (Find(key, recNo1) == 0)
        return;
    TEntry entry{key, quint32(recNo1), 0};
    insertAt(int(m_levels.size()) - 1, m_levels.back()->Entry, entry);
    Find(key, recNo1);
}

void TIndex::Insert(const char *record, qint64 recNo0)
{
    InsertKey(KeyFromRecord(record), recNo0 + 1);
}

void TIndex::Delete()
{
    if (!Valid())
        return;
    const int level = int(m_levels.size()) - 1;
    std::vector<TEntry> list = entries(level);
    const int pos = m_levels[level]->Entry;
    list.erase(list.begin() + pos);
    setEntries(level, list);
    writePage(*m_levels[level]);
    // The cursor keeps its position, so the entry that followed the deleted one becomes current.
    // When the last entry went, Valid is false until the cursor moves.
    m_levels[level]->Entry = pos;
    // The page has a new last key, so its separator is lowered. An emptied page has no key to pass
    // up and keeps the old separator.
    if (!list.empty() && pos == int(list.size()))
        propagateMax(level, list.back());
}

bool TIndex::DeleteKey(const QByteArray &key, qint64 recNo1)
{
    if (Find(key, recNo1) != 0)
        return false;
    Delete();
    return true;
}

qint64 TIndex::GetRealRecNo() const
{
    if (!Valid())
        return -1;
    const TIndexPage &leaf = *m_levels.back();
    return qint64(getU32(leaf.Data.data() + 4 + leaf.Entry * m_entrySize + 4)) - 1;
}

// Estimates over as many levels as a damaged file may chain stop at the largest count.
qint64 TIndex::GetRecordCount() const
{
    qint64 n = m_levels[0]->Count();
    for (size_t l = 1; l < m_levels.size(); ++l) {
        // Each lower level multiplies by the fan-out of a full page: 3 root entries over one more
        // level with a capacity of 10 give 3 * 11 = 33. The test divides first because the product
        // itself could overflow.
        if (n > INT64_MAX / (m_maxEntries + 1))
            return INT64_MAX;
        n *= m_maxEntries + 1;
    }
    return n;
}

qint64 TIndex::GetRecNo() const
{
    qint64 n = 0;
    for (const auto &page : m_levels) {
        if (n >= (INT64_MAX - m_maxEntries) / (m_maxEntries + 1))
            return INT64_MAX;
        // Reads the path as digits in base m_maxEntries + 1: entries 2 and 5 with a capacity of 10
        // give 2 * 11 + 5 = 27. The value grows along the index but leaves gaps where pages are
        // not full.
        n = n * (m_maxEntries + 1) + std::max(page->Entry, 0);
    }
    return n;
}

// Walks the whole index, since the tree is ordered by key and cannot be searched by record number
// alone. A failed search leaves the cursor after the last entry.
bool TIndex::GotoBookMark(qint64 recNo0)
{
    for (bool ok = First(); ok; ok = Next())
        if (GetRealRecNo() == recNo0)
            return true;
    return false;
}

void TIndex::Resync(const char *record, qint64 recNo0)
{
    // The result is ignored: when the index lacks this record, the cursor stays where its entry
    // would belong, possibly after the last entry of that leaf.
    Find(KeyFromRecord(record), recNo0 + 1);
}
