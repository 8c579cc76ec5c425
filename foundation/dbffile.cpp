// dBase table and memo files: records, header and descriptors, field values, memo blocks.
#include "dbffile.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtlcodec.h"

// Reads and writes the bytes of dBase table and memo files. TPagedFile opens and locks the file,
// reads through one read-ahead window and takes back appends that fail halfway; TDbfFile and
// TDbtFile build on it by setting HeaderSize and RecordSize. TDbfFile turns descriptors into field
// infos and converts between values and a record buffer owned by the caller. Appended records are
// counted in memory until WriteHeader stores the count. A memo field holds only a block number,
// which TDbtFile resolves. This hook reports header figures that disagree with the file; opening
// then continues with the computed ones.
std::function<void(const QString &)> DbfShowMessage = [](const QString &text) {
    qWarning().noquote() << text;
};

namespace
{

// The size of the read-ahead window; ReadAt sends requests of a quarter of it or more past the
// window.
constexpr qint64 ReadAheadBytes = 256 * 1024;

quint16 getU16(const unsigned char *p)
{
    // The files store numbers with the low byte first. Putting them together byte by byte works at
    // any alignment and on any machine: 0x41 0x01 gives 65 + 256 = 321.
    return quint16(p[0] | (p[1] << 8));
}
quint32 getU32(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
void putU16(unsigned char *p, quint16 v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void putU32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}

bool isBlank(char c)
{
    // A NUL counts as padding like a space, so a number field filled with zero bytes reads as
    // empty.
    return c == ' ' || c == '\0';
}

// The field's bytes without the blanks around them.
void trimmed(const char *&text, int &len)
{
    while (len > 0 && isBlank(*text)) {
        ++text;
        --len;
    }
    while (len > 0 && isBlank(text[len - 1]))
        --len;
}

// StrToIntDef on a piece of the record: blanks around and a sign are accepted.
int intDef(const char *text, int len, int def)
{
    qint64 v;
    // The number is parsed in 64 bits first, so one that does not fit an int yields def and not a
    // cut value.
    return DbfParseInt64(text, len, v) && v >= INT_MIN && v <= INT_MAX ? int(v) : def;
}

QString decodeOem(const char *text, int len)
{
    // Bytes below 0x80 are taken as ASCII without a conversion; a single higher byte sends the
    // whole text through the OEM code page.
    bool ascii = true;
    for (int i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(text, len);
    return FromOem(QByteArray(text, len));
}

QByteArray encodeOem(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return ToOem(text);
    return text.toLatin1();
}

// Language driver bytes of other dBase tools and the code pages they name.
struct TDriverCodePage {
    unsigned char driver;
    const char *codePage;
};
// The order of the rows matters. DbfCodePageDriver takes the first row that names a code page, so
// IBM437 gives 0x01 and IBM852 gives 0x1F, although later rows name them as well.
constexpr TDriverCodePage DriverCodePages[] = {
    {0x01, "IBM437"},       {0x02, "IBM850"},       {0x03, "windows-1252"}, {0x08, "IBM865"},
    {0x09, "IBM437"},       {0x0A, "IBM850"},       {0x0B, "IBM437"},       {0x0D, "IBM437"},
    {0x0E, "IBM850"},       {0x0F, "IBM437"},       {0x10, "IBM850"},       {0x11, "IBM437"},
    {0x12, "IBM850"},       {0x13, "Shift_JIS"},    {0x14, "IBM850"},       {0x15, "IBM437"},
    {0x16, "IBM850"},       {0x17, "IBM865"},       {0x18, "IBM437"},       {0x19, "IBM437"},
    {0x1A, "IBM850"},       {0x1B, "IBM437"},       {0x1C, "IBM863"},       {0x1D, "IBM850"},
    {0x1F, "IBM852"},       {0x22, "IBM852"},       {0x23, "IBM852"},       {0x24, "IBM860"},
    {0x25, "IBM850"},       {0x26, "IBM866"},       {0x37, "IBM850"},       {0x40, "IBM852"},
    {0x4D, "GBK"},          {0x4E, "windows-949"},  {0x4F, "Big5"},         {0x50, "windows-874"},
    {0x59, "windows-1252"}, {0x64, "IBM852"},       {0x65, "IBM866"},       {0x66, "IBM865"},
    {0x67, "IBM861"},       {0x6A, "IBM737"},       {0x6B, "IBM857"},       {0x78, "Big5"},
    {0x79, "windows-949"},  {0x7A, "GBK"},          {0x7B, "Shift_JIS"},    {0x7C, "windows-874"},
    {0x7D, "windows-1255"}, {0x7E, "windows-1256"}, {0xC8, "windows-1250"}, {0xC9, "windows-1251"},
    {0xCA, "windows-1254"}, {0xCB, "windows-1253"}, {0xF0, "UTF-8"},
};

// Callers go on to memset and memcpy with size minus length, which would be negative here, so this
// must not return.
[[noreturn]] void fieldTooLong(qint64 length, int size)
{
    throw EFieldToLongError(
        QStringLiteral("Field too long :%1 (must be between 1 and %2).").arg(length).arg(size));
}

void putRightAligned(char *dst, int size, const QByteArray &text)
{
    // Text that is too wide is refused, not cut, since a number without some of its digits would
    // be a different number. A fitting one is padded in front: "42" in a field of 9 gets seven
    // spaces.
    if (text.size() > size)
        fieldTooLong(text.size(), size);
    std::memset(dst, ' ', size - text.size());
    std::memcpy(dst + size - text.size(), text.constData(), text.size());
}

TDbfDataType dataTypeOf(char type, int size, int decimals)
{
    switch (type) {
    case 'N':
        // The width picks an integer type that holds whatever the field can: four digits end at
        // 9999, nine at 999999999, still below the 32-bit limit, while ten digits can pass it.
        if (decimals > 0)
            return TDbfDataType::Float;
        if (size <= 4)
            return TDbfDataType::SmallInt;
        if (size <= 9)
            return TDbfDataType::Integer;
        return TDbfDataType::LargeInt;
    case 'F':
        return TDbfDataType::Float;
    case 'L':
        return TDbfDataType::Boolean;
    case 'D':
        return TDbfDataType::Date;
    case 'M':
        return TDbfDataType::Memo;
    default:
        return TDbfDataType::String;
    }
}

} // namespace

bool DbfParseInt64(const char *text, int len, qint64 &value)
{
    // The text must be a number from end to end: " 42 " gives 42, while "4 2", "4.2" and a blank
    // field return false. The plus sign is skipped by hand because from_chars accepts only a
    // minus.
    trimmed(text, len);
    if (len > 0 && *text == '+') {
        ++text;
        --len;
    }
    if (len == 0)
        return false;
    auto [end, ec] = std::from_chars(text, text + len, value);
    return ec == std::errc() && end == text + len;
}

bool DbfParseFloat(const char *text, int len, double &value)
{
    trimmed(text, len);
    if (len > 0 && *text == '+') {
        ++text;
        --len;
    }
    if (len == 0)
        return false;
    // from_chars ignores the locale, so the decimal mark is always a point. It also reads "inf"
    // and "nan", which the check for a finite value turns away.
    auto [end, ec] = std::from_chars(text, text + len, value);
    return ec == std::errc() && end == text + len && std::isfinite(value);
}

QString DbfDriverCodePage(unsigned char driver)
{
    if (driver == 0x57) // the current ANSI code page
        return AnsiCodePage();
    for (const TDriverCodePage &d : DriverCodePages) {
        if (d.driver != driver)
            continue;
        const QString name = QString::fromLatin1(d.codePage);
        // A trial conversion of one letter shows whether the code page is available. If it is not,
        // the empty name makes the table use the system's code pages.
        try {
            DecodeCodePage(QByteArray("a"), name);
        } catch (const EConvertError &) {
            return {}; // a code page this machine does not know
        }
        return name;
    }
    return {};
}

// Returns 0 when no row names the code page.
unsigned char DbfCodePageDriver(const QString &codePage)
{
    for (const TDriverCodePage &d : DriverCodePages)
        if (codePage.compare(QLatin1String(d.codePage), Qt::CaseInsensitive) == 0)
            return d.driver;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TPagedFile

TPagedFile::TPagedFile(const QString &fileName, TPagedFileMode mode) : m_fileName(fileName), m_mode(mode)
{
    const QByteArray path = QFile::encodeName(fileName);
    // O_CLOEXEC keeps the descriptor, and with it the lock, from being inherited by programs
    // started later.
    m_fd = ::open(path.constData(), O_CLOEXEC | (mode == pfmReadOnly ? O_RDONLY : O_RDWR));
    if (m_fd < 0) {
        // errno is saved at once, as building the message can change it.
        const int err = errno;
        if (err == ENOENT)
            throw EInOutError(QStringLiteral("File not found: %1").arg(fileName));
        if (err == EACCES || err == EROFS)
            throw EInOutError(
                QStringLiteral("Cannot open %1 for %2: the file is read-only or access is denied")
                    .arg(fileName,
                         mode == pfmReadOnly ? QStringLiteral("reading") : QStringLiteral("writing")));
        throw EInOutError(
            QStringLiteral("Cannot open %1: %2").arg(fileName, QString::fromLocal8Bit(strerror(err))));
    }
    struct stat st;
    // Opening a directory for reading succeeds, so the file type has to be checked. The descriptor
    // is closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw EInOutError(QStringLiteral("Cannot open %1: not a file").arg(fileName));
    }
    // Only writers take the lock, so readers can open a table that is being written. The lock
    // belongs to this one open call: a second writable open is refused even within the same
    // program.
    if (mode != pfmReadOnly && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
        throw EInOutError(QStringLiteral("Cannot open %1 for writing: the file is in use by another program")
                              .arg(fileName));
    }
}

TPagedFile::~TPagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

void TPagedFile::raiseIoError(const QString &what) const
{
    // Uses the current errno, so it must be called right after the failed system call.
    throw EInOutError(
        QStringLiteral("%1 %2: %3").arg(what, m_fileName, QString::fromLocal8Bit(strerror(errno))));
}

qint64 TPagedFile::FileSize() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        raiseIoError(QStringLiteral("Cannot read the size of"));
    return st.st_size;
}

qint64 TPagedFile::ReadAt(qint64 pos, char *buffer, qint64 count)
{
    if (count <= 0 || pos < 0)
        return 0;
    // The window serves a request only when it holds all of it; a partial overlap is read from the
    // file again.
    if (pos >= m_cachePos && pos + count <= m_cachePos + m_cacheLen) {
        std::memcpy(buffer, m_cache.get() + (pos - m_cachePos), count);
        return count;
    }
    // pread may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until n bytes are there or the file ends.
    auto readRaw = [this](qint64 at, char *dst, qint64 n) {
        qint64 done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, dst + done, size_t(n - done), off_t(at + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                raiseIoError(QStringLiteral("Cannot read"));
            }
            if (r == 0)
                break;
            done += r;
        }
        return done;
    };
    // A request of 64 KiB or more gains nothing from the window and goes straight to the caller's
    // buffer; the window keeps its contents.
    if (count >= ReadAheadBytes / 4)
        return readRaw(pos, buffer, count);
    if (!m_cache)
        m_cache = std::make_unique_for_overwrite<char[]>(ReadAheadBytes);
    // The window begins at the requested position, so the records that follow in a forward walk
    // are served from memory.
    m_cachePos = pos;
    m_cacheLen = 0; // a failing read leaves no stale window
    m_cacheLen = readRaw(pos, m_cache.get(), ReadAheadBytes);
    // Near the end of the file fewer bytes arrive than were asked for. Callers have to compare the
    // result with their count, as ReadRecord does.
    const qint64 n = std::min(count, m_cacheLen);
    if (n > 0)
        std::memcpy(buffer, m_cache.get(), n);
    return n;
}

void TPagedFile::WriteAt(qint64 pos, const char *buffer, qint64 count)
{
    if (m_mode == pfmReadOnly)
        throw EInOutError(QStringLiteral("Cannot write %1: the file is open read-only").arg(m_fileName));
    // What a write that the disk stops halfway added past the old end is taken off again, and
    // what it wrote over before that end (the end byte a new record starts on) is put back: the
    // file stays as it was, with its last whole record or memo, not a cut one.
    struct stat st;
    const qint64 before = ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
    QByteArray overwritten;
    // Only a write that crosses the old end needs its first bytes saved. In a file of 1001 bytes
    // with the end byte at 1000, a record of 100 bytes written at 1000 saves that one byte.
    if (before >= 0 && pos < before && pos + count > before) {
        overwritten.resize(before - pos);
        if (::pread(m_fd, overwritten.data(), size_t(overwritten.size()), off_t(pos)) != overwritten.size())
            overwritten.clear();
    }
    qint64 done = 0;
    while (done < count) {
        const ssize_t w = ::pwrite(m_fd, buffer + done, size_t(count - done), off_t(pos + done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // The cause is saved before ftruncate and pwrite below can replace it.
            const int err = errno;
            if (before >= 0 && pos + done > before)
                (void)::ftruncate(m_fd, off_t(before));
            if (done > 0 && !overwritten.isEmpty())
                (void)::pwrite(m_fd, overwritten.constData(), size_t(overwritten.size()), off_t(pos));
            m_cacheLen = 0;
            throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2")
                                  .arg(m_fileName, QString::fromLocal8Bit(strerror(err))));
        }
        done += w;
    }
    // keep the read-ahead window in step with what was written
    const qint64 from = std::max(pos, m_cachePos);
    // The overlap of the written range and the window, in file positions. With a window over 0 to
    // 1000 and a write of 100 bytes at 950, the bytes 950 to 999 are copied.
    const qint64 to = std::min(pos + count, m_cachePos + m_cacheLen);
    if (from < to)
        std::memcpy(m_cache.get() + (from - m_cachePos), buffer + (from - pos), to - from);
    if (pos <= m_cachePos + m_cacheLen && pos + count > m_cachePos + m_cacheLen)
        m_cacheLen = 0; // the window ended at the old end of the file
}

void TPagedFile::Truncate(qint64 size)
{
    if (::ftruncate(m_fd, off_t(size)) != 0)
        raiseIoError(QStringLiteral("Cannot truncate"));
    // The window may hold bytes that have just been cut off.
    m_cacheLen = 0;
}

void TPagedFile::ReadRecord(qint64 n, char *buffer)
{
    // A partly present record counts as missing. The message counts records from 1, while n counts
    // from 0.
    if (ReadAt(HeaderSize + n * RecordSize, buffer, RecordSize) != RecordSize)
        throw EInOutError(QStringLiteral("Record %1 lies past the end of %2").arg(n + 1).arg(m_fileName));
}

void TPagedFile::WriteRecord(qint64 n, const char *buffer)
{
    WriteAt(HeaderSize + n * RecordSize, buffer, RecordSize);
}

qint64 TPagedFile::CalcRecordCount() const
{
    if (RecordSize <= 0)
        return 0;
    // The division drops the end byte and a cut last record: 97 bytes of header, three records of
    // 20 and the end byte make 158 bytes, and 61 / 20 gives 3.
    const qint64 data = FileSize() - HeaderSize;
    return data > 0 ? data / RecordSize : 0;
}

// ---------------------------------------------------------------------------------------------
// TDbfFile

TDbfFile::TDbfFile(const QString &fileName, TPagedFileMode mode) : TPagedFile(fileName, mode)
{
    if (ReadAt(0, reinterpret_cast<char *>(Header), HeaderLength) != HeaderLength)
        throw EBinaryDataSetError(
            QStringLiteral("%1 is not a dBase table: its header is truncated").arg(fileName));
    // An unlisted version byte is read as dBase IV, which sets the descriptor layout here and the
    // memo layout in TDbtFile.
    switch (Header[0]) {
    case 0x03:
    case 0x83:
        Version = xBaseIII;
        break;
    case 0x05:
        Version = xBaseV;
        break;
    default:
        Version = xBaseIV;
        break;
    }
    HeaderSize = getU16(Header + 8);
    RecordSize = getU16(Header + 10);
    // The code page has to be known before CreateFieldDefs decodes the field names. That call may
    // in turn correct RecordSize, which the record count below divides by.
    m_codePage = DbfDriverCodePage(Header[29]);
    CreateFieldDefs();

    const qint64 inHeader = getU32(Header + 4);
    const qint64 computed = CalcRecordCount();
    m_recordCount = inHeader;
    // a one-byte record size counts the end byte as a record
    const bool endByteOnly = HeaderSize + inHeader * RecordSize + 1 == FileSize();
    // With 65 bytes of header, five records of one byte and the end byte, the file has 71 bytes
    // and the division gives 6. 65 + 5 + 1 equals 71, so the header's 5 is kept.
    if (computed != inHeader && !endByteOnly) {
        DbfShowMessage(QStringLiteral("Invalid Record Count,\nRecordCount in Hdr : %1\nexpected : %2")
                           .arg(inHeader)
                           .arg(computed));
        // Only the count in memory is replaced; the file keeps its old header until WriteHeader
        // runs.
        m_recordCount = computed;
    }
}

void TDbfFile::CreateFieldDefs()
{
    const bool v5 = Version == xBaseV;
    const int start = v5 ? 68 : 32;
    const int descSize = v5 ? 48 : 32;
    // The remainder absorbs the terminator byte: a header of 129 bytes has 97 after the first 32,
    // and 97 / 32 gives 3 descriptors.
    const qint64 count = HeaderSize > start ? (HeaderSize - start) / descSize : 0;
    if (count < 1 || count > 255)
        throw EBinaryDataSetError(
            QStringLiteral("Invalid Field count : %1 (must be between 1 and 255)").arg(count));
    QByteArray desc(int(count * descSize), '\0');
    if (ReadAt(start, desc.data(), desc.size()) != desc.size())
        throw EBinaryDataSetError(
            QStringLiteral("%1 is not a dBase table: its field descriptors are truncated").arg(FileName()));

    m_fields.clear();
    // The first byte of a record is the deletion flag, so the first field starts at 1. The
    // descriptors hold no offsets; each one follows from the sizes before it.
    int offset = 1;
    for (int i = 0; i < count; ++i) {
        const auto *d = reinterpret_cast<const unsigned char *>(desc.constData()) + i * descSize;
        if (d[0] == 0x0D)
            break; // the terminator comes before the header's end
        const int nameLen = v5 ? 32 : 11;
        int n = 0;
        // A name that fills its whole width has no NUL after it, so the width ends the search as
        // well.
        while (n < nameLen && d[n] != 0)
            ++n;
        TMyFieldInfo f;
        f.Name = TextFromFile(reinterpret_cast<const char *>(d), n).trimmed();
        f.FieldType = char(v5 ? d[32] : d[11]);
        f.Size = v5 ? d[33] : d[16];
        f.Decimals = v5 ? d[34] : d[17];
        f.Offset = offset;
        f.DataType = dataTypeOf(f.FieldType, f.Size, f.Decimals);
        offset += f.Size;
        m_fields.push_back(f);
    }
    if (m_fields.empty())
        throw EBinaryDataSetError(QStringLiteral("Invalid Field count : 0 (must be between 1 and 255)"));
    // The descriptors win over the header's record size, because field access goes by their
    // offsets and must stay within a buffer of RecordSize bytes. 255 fields of 255 bytes plus the
    // flag give 65026, which still fits 16 bits.
    if (RecordSize != offset) {
        DbfShowMessage(QStringLiteral("Invalid Record Size,\nRecord Size in Hdr : %1\nExpected : %2")
                           .arg(RecordSize)
                           .arg(offset));
        RecordSize = offset;
        putU16(Header + 10, quint16(offset));
    }
}

int TDbfFile::FieldIndex(const QString &name) const
{
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Builds the complete image of an empty dBase III table in memory and touches no file. A bad
// definition throws before anything is returned, and withMemo is set only on success.
QByteArray TDbfFile::NewTable(const QList<TDbfFieldDef> &fieldDefs, bool *withMemo,
                              unsigned char languageDriver)
{
    if (fieldDefs.isEmpty() || fieldDefs.size() > 255)
        throw EBinaryDataSetError(
            QStringLiteral("Invalid Field count : %1 (must be between 1 and 255)").arg(fieldDefs.size()));
    std::vector<TMyFieldInfo> fields;
    QByteArray desc;
    int offset = 1;
    bool memo = false;
    for (const TDbfFieldDef &def : fieldDefs) {
        TMyFieldInfo f;
        switch (def.DataType) {
        case TDbfDataType::String:
            f.FieldType = 'C';
            f.Size = def.Size;
            if (f.Size < 1 || f.Size > 254)
                throw EBinaryDataSetError(
                    QStringLiteral("Invalid length %1 of the character field %2 (must be between 1 and 254)")
                        .arg(def.Size)
                        .arg(def.Name));
            break;
        case TDbfDataType::Float:
            // without decimals "N" would read back as an integer; "F" stays a float
            f.FieldType = def.Precision > 0 ? 'N' : 'F';
            f.Size = def.Size > 0 ? def.Size : 20;
            f.Decimals = def.Precision;
            // The decimals leave room for one digit and the point: a width of 10 allows 8
            // decimals, as in "0.12345678".
            if (f.Size > 20 || f.Decimals < 0 || (f.Decimals > 0 && f.Decimals > f.Size - 2))
                throw EBinaryDataSetError(
                    QStringLiteral("Invalid length %1 or decimals %2 of the numeric field %3")
                        .arg(f.Size)
                        .arg(f.Decimals)
                        .arg(def.Name));
            break;
        // integer widths that read back as the same kind (up to 4, 5 to 9, from 10 digits)
        case TDbfDataType::SmallInt:
            f.FieldType = 'N';
            f.Size = 4;
            break;
        case TDbfDataType::Integer:
            f.FieldType = 'N';
            f.Size = 9;
            break;
        case TDbfDataType::LargeInt:
            f.FieldType = 'N';
            // A width below 10 would read back as Integer, so it is replaced by 20, which also
            // holds the longest 64-bit number, 19 digits and a minus sign.
            f.Size = def.Size >= 10 && def.Size <= 20 ? def.Size : 20;
            break;
        case TDbfDataType::Boolean:
            f.FieldType = 'L';
            f.Size = 1;
            break;
        case TDbfDataType::Date:
            f.FieldType = 'D';
            f.Size = 8;
            break;
        case TDbfDataType::Memo:
            f.FieldType = 'M';
            f.Size = 10;
            memo = true;
            break;
        default:
            throw EBinaryDataSetError(QStringLiteral("InitFieldsDefs: Unsupported field type"));
        }
        // The name is cut after encoding because the limit of 10 counts bytes in the file. The
        // descriptor has 11, which leaves a NUL behind the longest name.
        QByteArray name = encodeOem(def.Name.trimmed()).left(10);
        if (name.isEmpty())
            throw EBinaryDataSetError(QStringLiteral("A field of the new table has no name"));
        // The name is decoded again so that the comparison below uses what the file will hold:
        // CUSTOMER_NAME and CUSTOMER_NAMES both become CUSTOMER_N and are refused.
        f.Name = decodeOem(name.constData(), name.size());
        for (const TMyFieldInfo &other : fields)
            if (other.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                throw EBinaryDataSetError(
                    QStringLiteral("Duplicate field name %1 (dBase keeps the first 10 characters of a name)")
                        .arg(f.Name));
        f.Offset = offset;
        f.DataType = dataTypeOf(f.FieldType, f.Size, f.Decimals);
        offset += f.Size;
        // The header stores the record length in 16 bits.
        if (offset > 65535)
            throw EBinaryDataSetError(
                QStringLiteral("The record of the new table is longer than 65535 bytes"));

        unsigned char d[32] = {};
        std::memcpy(d, name.constData(), name.size());
        d[11] = static_cast<unsigned char>(f.FieldType);
        d[16] = static_cast<unsigned char>(f.Size);
        d[17] = static_cast<unsigned char>(f.Decimals);
        desc.append(reinterpret_cast<const char *>(d), 32);
        fields.push_back(f);
    }
    desc.append(char(0x0D));

    unsigned char header[HeaderLength] = {};
    header[0] = memo ? 0x83 : 0x03; // dBase III, with or without memo file
    const QDate today = QDate::currentDate();
    // One byte holds the years since 1900, so 2024 is stored as 124; the clamp keeps a wrong
    // system clock from wrapping it round.
    header[1] = static_cast<unsigned char>(std::clamp(today.year() - 1900, 0, 255));
    header[2] = static_cast<unsigned char>(today.month());
    header[3] = static_cast<unsigned char>(today.day());
    // The header size covers the terminator too: two fields give 32 + 64 + 1 = 97, where the first
    // record starts. The record count in bytes 4 to 7 stays 0.
    putU16(header + 8, quint16(HeaderLength + desc.size()));
    putU16(header + 10, quint16(offset));
    header[29] = languageDriver;
    QByteArray bytes(reinterpret_cast<const char *>(header), HeaderLength);
    bytes += desc;
    bytes += char(0x1A); // the end byte after no records
    if (withMemo)
        *withMemo = memo;
    return bytes;
}

void TDbfFile::AppendRecord(const char *buffer)
{
    // The new record starts on the old end byte. The count rises only after the write succeeded,
    // so a failed append leaves it unchanged; the file gets a new end byte in WriteHeader.
    WriteRecord(m_recordCount, buffer);
    ++m_recordCount;
}

void TDbfFile::WriteHeader()
{
    const QDate today = QDate::currentDate();
    Header[1] = static_cast<unsigned char>(std::clamp(today.year() - 1900, 0, 255));
    Header[2] = static_cast<unsigned char>(today.month());
    Header[3] = static_cast<unsigned char>(today.day());
    putU32(Header + 4, quint32(m_recordCount));
    putU16(Header + 8, quint16(HeaderSize));
    putU16(Header + 10, quint16(RecordSize));
    WriteAt(0, reinterpret_cast<const char *>(Header), HeaderLength);
    // A dBase V header is 68 bytes long, and its descriptors start there; these 36 bytes fill the
    // gap after the first 32.
    if (Version == xBaseV) {
        const char zeros[36] = {};
        WriteAt(HeaderLength, zeros, sizeof zeros);
    }
    const char end = 0x1A;
    // The end byte goes right behind the last record, where the next append will overwrite it.
    WriteAt(HeaderSize + m_recordCount * RecordSize, &end, 1);
}

QByteArray TDbfFile::BlankRecord() const
{
    // The space in the first byte marks the record as not deleted, and blank number, date and
    // logical fields read as null.
    return QByteArray(RecordSize, ' ');
}

QByteArray TDbfFile::GetFieldText(int fieldNo, const char *record) const
{
    const TMyFieldInfo &f = m_fields.at(fieldNo);
    return QByteArray(record + f.Offset, f.Size);
}

QVariant TDbfFile::GetFieldData(int fieldNo, const char *record) const
{
    const TMyFieldInfo &f = m_fields.at(fieldNo);
    const char *text = record + f.Offset;
    int len = f.Size;
    switch (f.DataType) {
    case TDbfDataType::SmallInt:
    case TDbfDataType::Integer:
    case TDbfDataType::LargeInt: {
        trimmed(text, len);
        if (len == 0)
            return {};
        qint64 v;
        // A blank field is null, but one with unreadable contents, such as "****", gives 0.
        return QVariant(qlonglong(DbfParseInt64(text, len, v) ? v : 0));
    }
    case TDbfDataType::Float: {
        trimmed(text, len);
        if (len == 0)
            return {};
        double v;
        return QVariant(DbfParseFloat(text, len, v) ? v : 0.0);
    }
    case TDbfDataType::Boolean: {
        trimmed(text, len);
        // Both a blank and a question mark mean that no value was entered, which is kept apart
        // from false.
        if (len == 0 || *text == '?')
            return {};
        return QVariant(*text == 'T');
    }
    case TDbfDataType::Date: {
        if (len < 8)
            return {};
        const char *t = text;
        int l = len;
        trimmed(t, l);
        // A date of eight zeros means no date, just like a blank one.
        if (l == 0 || std::all_of(text, text + 8, [](char c) { return c == '0' || isBlank(c); }))
            return {};
        // Damaged parts are replaced one by one: "20230500" becomes 1 May 2023. A date that is
        // still impossible, such as "20230231", becomes 30 December 1899.
        int year = intDef(text, 4, 0);
        if (year < 1900 || year > 2100)
            year = 1900;
        int month = intDef(text + 4, 2, 1);
        int day = intDef(text + 6, 2, 1);
        if (month == 0)
            month = 1;
        if (day == 0)
            day = 1;
        const QDate d(year, month, day);
        return QVariant(d.isValid() ? d : QDate(1899, 12, 30));
    }
    case TDbfDataType::Memo: {
        qint64 v;
        // A blank, unreadable or negative reference gives 0, the number that stands for no memo;
        // block 0 is the memo file's header.
        return QVariant(qlonglong(DbfParseInt64(text, len, v) && v > 0 ? v : 0));
    }
    default: {
        // A NUL ends the text, whatever follows it in the field. The unsigned comparison below
        // keeps accented letters, whose bytes would be negative as signed char, from being trimmed
        // as blanks.
        const char *nul = static_cast<const char *>(std::memchr(text, 0, len));
        if (nul)
            len = int(nul - text);
        // trailing blanks pad the field; leading ones are the user's data
        while (len > 0 && static_cast<unsigned char>(text[len - 1]) <= ' ')
            --len;
        return QVariant(TextFromFile(text, len));
    }
    }
}

void TDbfFile::SetFieldData(int fieldNo, char *record, const QVariant &value) const
{
    const TMyFieldInfo &f = m_fields.at(fieldNo);
    char *dst = record + f.Offset;
    if (!value.isValid() || value.isNull()) {
        std::memset(dst, ' ', f.Size);
        return;
    }
    // Throws in each case, so the code after a call can rely on a valid value.
    auto notA = [&](const char *kind) {
        throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for the field %3")
                                .arg(value.toString(), QString::fromLatin1(kind), f.Name));
    };
    switch (f.DataType) {
    case TDbfDataType::SmallInt:
    case TDbfDataType::Integer:
    case TDbfDataType::LargeInt: {
        bool ok = false;
        qint64 v;
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // The bound lies below the largest 64-bit number, about 9.223e18, beyond which llround
            // has no defined result. Halves are rounded away from zero: 2.5 is stored as 3.
            ok = std::isfinite(d) && std::fabs(d) < 9.2e18;
            v = ok ? std::llround(d) : 0;
        } else {
            v = value.toLongLong(&ok);
        }
        if (!ok)
            notA("integer");
        putRightAligned(dst, f.Size, QByteArray::number(v));
        break;
    }
    case TDbfDataType::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            notA("floating point");
        QByteArray text = QByteArray::number(d, 'f', f.Decimals);
        // Recognises a negative zero by counting: "-0.00" has three zeros, and with the sign and
        // the point that makes its five characters. "-0.05" has only two zeros and keeps its sign.
        if (text.startsWith("-") && text.count('0') + 2 == text.size() && text.contains('.'))
            text.remove(0, 1); // "-0.00" reads badly in other tools
        putRightAligned(dst, f.Size, text);
        break;
    }
    case TDbfDataType::Boolean:
        if (f.Size > 0) {
            dst[0] = value.toBool() ? 'T' : 'F';
            std::memset(dst + 1, ' ', f.Size - 1);
        }
        break;
    case TDbfDataType::Date: {
        QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // A value that gives no valid date blanks the field and is not reported as an error.
        if (!d.isValid()) {
            std::memset(dst, ' ', f.Size);
            break;
        }
        if (d.year() < 1 || d.year() > 9999)
            notA("date");
        // Padding keeps each part at its fixed place, where GetFieldData looks for it: 7 March
        // 2024 becomes "20240307".
        const QByteArray text = QByteArray::number(d.year()).rightJustified(4, '0') +
                                QByteArray::number(d.month()).rightJustified(2, '0') +
                                QByteArray::number(d.day()).rightJustified(2, '0');
        if (text.size() > f.Size)
            fieldTooLong(text.size(), f.Size);
        std::memset(dst, ' ', f.Size);
        std::memcpy(dst, text.constData(), text.size());
        break;
    }
    case TDbfDataType::Memo: {
        bool ok = false;
        const qint64 block = value.toLongLong(&ok);
        if (!ok || block < 0)
            notA("memo block");
        if (block == 0)
            std::memset(dst, ' ', f.Size);
        else
            putRightAligned(dst, f.Size, QByteArray::number(block));
        break;
    }
    default: {
        // The length is checked after encoding because the field is measured in bytes, and a code
        // page can need several for one character. Text that is too long is refused, not cut.
        const QByteArray text = TextToFile(value.toString());
        if (text.size() > f.Size)
            fieldTooLong(text.size(), f.Size);
        std::memcpy(dst, text.constData(), text.size());
        std::memset(dst + text.size(), ' ', f.Size - text.size());
        break;
    }
    }
}

QString TDbfFile::TextFromFile(const char *text, int len) const
{
    // Without a code page named by the header, field texts use the system's OEM code page, while
    // MemoFromFile falls back to the ANSI one. The two must not be exchanged.
    if (m_codePage.isEmpty())
        return decodeOem(text, len);
    return DecodeCodePage(QByteArray(text, len), m_codePage);
}

QByteArray TDbfFile::TextToFile(const QString &text) const
{
    if (m_codePage.isEmpty())
        return encodeOem(text);
    return EncodeCodePage(text, m_codePage);
}

QString TDbfFile::MemoFromFile(const QByteArray &bytes) const
{
    return m_codePage.isEmpty() ? FromAnsi(bytes) : DecodeCodePage(bytes, m_codePage);
}

QByteArray TDbfFile::MemoToFile(const QString &text) const
{
    return m_codePage.isEmpty() ? ToAnsi(text) : EncodeCodePage(text, m_codePage);
}

// ---------------------------------------------------------------------------------------------
// TDbtFile

TDbtFile::TDbtFile(const QString &fileName, TPagedFileMode mode, xBaseVersion version)
    : TPagedFile(fileName, mode), IsDBase4(version == xBaseIV || version == xBaseV)
{
    // Blocks are counted from the start of the file, so block n begins at n times the block size
    // and block 0 is the header itself.
    HeaderSize = 0;
    // A file too short for a header is treated as new, with block 1 as the next free one.
    if (ReadAt(0, reinterpret_cast<char *>(Header), HeaderLength) != HeaderLength) {
        std::memset(Header, 0, HeaderLength);
        putU32(Header, 1);
    }
    const int size = getU16(Header + 20);
    // A block size of zero, or one that is no multiple of 128, is replaced by 512, which also
    // keeps the divisions by the block size from failing.
    RecordSize = size > 0 && size % 128 == 0 ? size : 512;
}

QByteArray TDbtFile::NewFile(xBaseVersion version)
{
    QByteArray block0(512, '\0');
    auto *header = reinterpret_cast<unsigned char *>(block0.data());
    putU32(header, 1); // the next free block
    // For dBase III the size field stays 0, which the constructor reads as 512 as well.
    if (version == xBaseIV || version == xBaseV)
        putU16(header + 20, 512);
    return block0;
}

quint32 TDbtFile::NextFreeBlock() const
{
    // The value from the header only; WriteMemo goes by the file size instead.
    return getU32(Header);
}

QByteArray TDbtFile::ReadMemo(qint64 block)
{
    const qint64 fileSize = FileSize();
    // the block number comes from the record: checked before it is multiplied
    if (block <= 0 || block >= fileSize / BlockSize() + 1)
        return {};
    const qint64 pos = block * BlockSize();
    // The check above lets one block too many pass when the file ends on a block border: with 1024
    // bytes and blocks of 512, block 2 gets through and is caught here.
    if (pos >= fileSize)
        return {};
    if (IsDBase4) {
        unsigned char head[8];
        if (ReadAt(pos, reinterpret_cast<char *>(head), 8) != 8 || head[0] != 0xFF || head[1] != 0xFF ||
            head[2] != 8 || head[3] != 0)
            return {};
        // The stored length includes the eight bytes of the block head, so 28 means 20 bytes of
        // text. The clamp holds a damaged length to the rest of the file; the head was read whole,
        // so that rest is never negative.
        const qint64 length = std::clamp<qint64>(qint64(getU32(head + 4)) - 8, 0, fileSize - pos - 8);
        QByteArray text(int(std::min<qint64>(length, INT_MAX / 2)), '\0');
        text.resize(int(ReadAt(pos + 8, text.data(), text.size())));
        return text;
    }
    // A dBase III memo stores no length. It runs to a NUL or to two 0x1A bytes in a row and can
    // span any number of blocks, so the file is read on until one of them turns up.
    QByteArray text;
    char chunk[4096];
    qint64 at = pos;
    while (at < fileSize) {
        const qint64 n = ReadAt(at, chunk, sizeof chunk);
        if (n <= 0)
            break;
        const qint64 old = text.size();
        text.append(chunk, int(n));
        // The search steps back one byte into the previous chunk, because the pair of 0x1A may be
        // split: one as the last byte of a chunk, the other as the first of the next.
        for (qint64 i = std::max<qint64>(old - 1, 0); i < text.size(); ++i) {
            if (text[i] == '\0' || (text[i] == 0x1A && i + 1 < text.size() && text[i + 1] == 0x1A)) {
                text.truncate(int(i));
                return text;
            }
        }
        at += n;
    }
    // The file ended after the first byte of the closing pair.
    if (text.endsWith(char(0x1A)))
        text.chop(1);
    return text;
}

void TDbtFile::WriteMemo(qint64 &block, qint64 oldLength, const QByteArray &data)
{
    // Block 0 tells the caller that there is no memo; the old blocks stay in the file unused.
    if (data.isEmpty()) {
        block = 0;
        return;
    }
    const qint64 bs = BlockSize();
    const qint64 head = IsDBase4 ? 8 : 0;
    const qint64 trailer = IsDBase4 ? 0 : 2;
    // Rounds up to whole blocks, with the head or the closing pair included. In dBase III blocks
    // of 512, a text of 510 bytes takes one block and a text of 511 takes two.
    const qint64 needed = (data.size() + head + trailer + bs - 1) / bs;
    // a block past the file's end holds no old memo to overwrite
    const bool append =
        block <= 0 || block > FileSize() / bs || oldLength < 0 || (oldLength + bs - 1) / bs < needed;
    // The old length is counted without head or closing pair, so the blocks it had are never
    // overestimated. An old memo that turns out too small is abandoned where it lies. The new one
    // starts at the next block border: a file of 1300 bytes with blocks of 512 gives block 3, at
    // 1536.
    if (append) {
        // the file's end, where a healthy header points too: a header below it would overwrite
        // another memo, one past it would leave a hole of any size
        block = std::max<qint64>((FileSize() + bs - 1) / bs, 1);
        putU32(Header, quint32(block + needed));
    }
    // Head, text and closing pair go out in a single write, so that WriteAt can take the whole
    // memo back when an append fails.
    QByteArray out;
    out.reserve(int(data.size() + head + trailer));
    if (IsDBase4) {
        unsigned char h[8] = {0xFF, 0xFF, 8, 0};
        putU32(h + 4, quint32(data.size() + 8));
        out.append(reinterpret_cast<const char *>(h), 8);
    }
    out.append(data);
    if (!IsDBase4)
        out.append("\x1A\x1A", 2);
    WriteAt(block * bs, out.constData(), out.size());
    // The header follows the memo, so a memo that could not be written leaves the header on disk
    // unchanged. A memo rewritten in place takes no new blocks and needs no header write.
    if (append)
        WriteAt(0, reinterpret_cast<const char *>(Header), HeaderLength);
}
