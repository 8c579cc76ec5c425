// Paradox tables written anew through pxlib: the records (unchanged ones as their bytes), the
// memo file (the old one with the memos of changed records added) and the primary index are
// made in memory, checked, written beside the table's files and then put in their place
// together.
#include "pdxtable.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
}

#include "rtl.h"
#include "rtldecimaltext.h"
#include "rtlsavefile.h"

namespace
{

constexpr double MsPerDay = 86400000.0;
// The memo file is kept in blocks of 4 kB; a memo of blocks of its own begins with their type,
// their count, its length and modification number, and its pointer's offset ends in 0xff.
constexpr qint64 MemoBlockSize = 4096;
constexpr int MemoBlockHead = 9;
constexpr uchar OwnBlocksMemo = 2;
constexpr quint32 OwnBlocksIndex = 0xff;
// The header's auto-increment counter (the last number the table gave), which pxlib reads but
// does not write.
constexpr int AutoIncAt = 0x49;

// A file pxlib writes and reads back while it makes a table, kept in memory.
struct MemoryFile {
    QByteArray bytes;
    qint64 pos = 0;

    static ssize_t read(void *cookie, char *buffer, size_t size)
    {
        auto *m = static_cast<MemoryFile *>(cookie);
        const qint64 n = qBound<qint64>(0, m->bytes.size() - m->pos, qint64(size));
        std::memcpy(buffer, m->bytes.constData() + m->pos, size_t(n));
        m->pos += n;
        return ssize_t(n);
    }
    static ssize_t write(void *cookie, const char *buffer, size_t size)
    {
        auto *m = static_cast<MemoryFile *>(cookie);
        if (m->pos + qint64(size) > m->bytes.size())
            m->bytes.resize(m->pos + qint64(size), '\0');
        std::memcpy(m->bytes.data() + m->pos, buffer, size);
        m->pos += qint64(size);
        return ssize_t(size);
    }
    static int seek(void *cookie, off64_t *offset, int whence)
    {
        auto *m = static_cast<MemoryFile *>(cookie);
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->bytes.size();
        if (base + *offset < 0)
            return -1;
        m->pos = base + *offset;
        *offset = m->pos;
        return 0;
    }

    FILE *open()
    {
        pos = 0;
        cookie_io_functions_t io{read, write, seek, nullptr};
        return fopencookie(this, "w+", io);
    }
};

bool isBlob(TPdxType t)
{
    return t == TPdxType::Memo || t == TPdxType::FmtMemo || t == TPdxType::Blob || t == TPdxType::Ole ||
           t == TPdxType::Graphic;
}

bool isEmpty(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The integer digits of an exact decimal text ("-12.50": 2).
qsizetype wholeDigits(const QString &aText)
{
    const qsizetype point = aText.indexOf(u'.');
    return (point < 0 ? aText.size() : point) - (aText.startsWith(u'-') ? 1 : 0);
}

// The file of the table with this extension, whatever the case of the extension; the extension
// in lower case beside the table when there is none.
QString companionFile(const QString &table, const QString &extension)
{
    const QString found = PdxCompanionFile(table, extension);
    if (!found.isEmpty())
        return found;
    const QFileInfo info(table);
    return info.dir().filePath(info.completeBaseName() + u'.' + extension);
}

// A replacement of a table's files: the commit note ".<table file>.replace" lists the files
// to replace, each written before as ".<file>.new" beside it.
QString noteOf(const QString &table)
{
    const QFileInfo info(table);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".replace"));
}

QString newFileOf(const QString &file)
{
    const QFileInfo info(file);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".new"));
}

void syncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames the new files over the old ones, the table itself last, then drops the note. A file
// whose new one is gone was renamed before a kill.
void replaceNamed(const QString &table, const QStringList &names)
{
    const QDir dir = QFileInfo(table).dir();
    for (const QString &name : names) {
        const QString target = dir.filePath(name);
        const QString fresh = newFileOf(target);
        if (QFileInfo::exists(fresh) &&
            std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) != 0)
            Abort(QStringLiteral("%1 cannot be replaced: %2")
                      .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    syncDirectory(dir.path());
    QFile::remove(noteOf(table));
    syncDirectory(dir.path());
}

QString keyText(const QVariantList &record, int keyFields)
{
    QStringList parts;
    for (int i = 0; i < keyFields && i < record.size(); ++i)
        parts << (isEmpty(record[i]) ? QString() : record[i].toString());
    return parts.join(QStringLiteral(", "));
}

// pxlib's error handler: the first error is kept for the message.
void noteError(pxdoc_t *, int level, const char *message, void *data)
{
    auto *first = static_cast<QString *>(data);
    if (level != PX_Warning && first && first->isEmpty())
        *first = QString::fromLocal8Bit(message).trimmed();
}

// What a table written anew is made of: a table's own layout, or a new table's.
struct PxLayout {
    QString FileName;
    QList<TPdxField> Fields;
    QString CodePage;
    int KeyFields = 0;
    int CodePageNumber = 0;
    quint32 EncryptionKey = 0;
    QByteArray TableName;
    // a new table: no memo file of the name is kept
    bool Fresh = false;

    static PxLayout of(const TPdxTable &aTable)
    {
        return {aTable.FileName(),       aTable.Fields(),        aTable.CodePage(),  aTable.KeyFields(),
                aTable.CodePageNumber(), aTable.EncryptionKey(), aTable.TableName(), false};
    }
};

class PxWriter
{
public:
    explicit PxWriter(const PxLayout &aLayout) : m_layout(aLayout), m_fields(m_layout.Fields) {}
    ~PxWriter()
    {
        for (pxdoc_t *doc : {m_index, m_doc})
            if (doc) {
                PX_close(doc);
                PX_delete(doc);
            }
        for (FILE *f : {m_pxFile, m_dbFile})
            if (f)
                std::fclose(f);
    }
    PxWriter(const PxWriter &) = delete;
    PxWriter &operator=(const PxWriter &) = delete;

    qint64 write(const QList<TPdxRecord> &aRecords, qint64 aAutoInc);

    MemoryFile db, mb, px;
    bool hasBlobs = false;

private:
    [[noreturn]] void fail(const QString &aWhat) const
    {
        Abort(QStringLiteral("The Paradox table %1 cannot be written: %2%3")
                  .arg(m_layout.FileName, aWhat,
                       m_error.isEmpty() ? QString() : QStringLiteral(" (") + m_error + u')'));
    }
    // pxlib divides a block by the record: one longer than a block would stop the program
    void checkBlock(pxdoc_t *aDoc, const QString &aWhat) const
    {
        const int record = aDoc->px_head->px_recordsize, block = aDoc->px_head->px_maxtablesize * 1024;
        if (record > block - PdxBlockHead)
            fail(QStringLiteral("%1 of %2 bytes is longer than the %3 bytes a block of %4 KB holds")
                     .arg(aWhat)
                     .arg(record)
                     .arg(block - PdxBlockHead)
                     .arg(aDoc->px_head->px_maxtablesize));
    }
    pxfield_t *fieldList(int aCount) const;
    void putValue(char *aData, const TPdxField &aField, const QVariant &aValue);
    void putBlob(char *aData, const TPdxField &aField, const QByteArray &aBytes);
    void startMemoFile();

    const PxLayout m_layout;
    const QList<TPdxField> &m_fields;
    QString m_error;
    pxdoc_t *m_doc = nullptr;
    pxdoc_t *m_index = nullptr;
    FILE *m_dbFile = nullptr;
    FILE *m_pxFile = nullptr;
};

// pxlib takes the list and its names over.
pxfield_t *PxWriter::fieldList(int aCount) const
{
    auto *list = static_cast<pxfield_t *>(std::calloc(size_t(aCount), sizeof(pxfield_t)));
    for (int i = 0; i < aCount; ++i) {
        const TPdxField &f = m_fields[i];
        const QByteArray name = EncodeCodePage(f.Name, m_layout.CodePage);
        list[i].px_fname = strdup(name.constData());
        list[i].px_ftype = char(f.Type);
        list[i].px_flen = f.Size;
        list[i].px_fdc = f.Decimals;
    }
    return list;
}

// The memo file the records point into: the table's own, kept whole, or a new empty one.
void PxWriter::startMemoFile()
{
    const QString file =
        m_layout.Fresh ? QString() : PdxCompanionFile(m_layout.FileName, QStringLiteral("mb"));
    if (!file.isEmpty()) {
        QFile old(file);
        if (!old.open(QIODevice::ReadOnly))
            fail(QStringLiteral("its memo file %1 cannot be read: %2").arg(file, old.errorString()));
        mb.bytes = old.readAll();
        if (mb.bytes.size() >= MemoBlockSize)
            return;
    }
    // pxlib's header of an empty memo file, from a table of one memo field made for it
    mb.bytes.clear();
    MemoryFile table;
    QString error;
    pxdoc_t *doc = PX_new3(noteError, nullptr, nullptr, nullptr, &error);
    FILE *dbFile = table.open();
    FILE *mbFile = mb.open();
    bool made = false;
    if (doc && dbFile && mbFile) {
        auto *field = static_cast<pxfield_t *>(std::calloc(1, sizeof(pxfield_t))); // pxlib takes it
        field->px_fname = strdup("m");
        field->px_ftype = char(TPdxType::Memo);
        field->px_flen = PdxBlobPointerSize + 1;
        made = PX_create_fp(doc, field, 1, dbFile, pxfFileTypNonIndexDB) >= 0 &&
               PX_set_blob_fp(doc, mbFile) >= 0;
    }
    if (made) {
        doc->px_blob->mb_stream->close = 1; // PX_close closes it
        mbFile = nullptr;
    }
    if (doc) {
        PX_close(doc);
        PX_delete(doc);
    }
    for (FILE *f : {dbFile, mbFile})
        if (f)
            std::fclose(f);
    made = made && mb.bytes.size() >= MemoBlockSize;
    if (!made)
        fail(QStringLiteral("its memo file cannot be made") +
             (error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
}

// A memo or blob of a changed record: its first bytes in the record, the whole of a longer one
// in a block of its own at the end of the memo file (type 2: its count of 4 kB chunks, its
// length and modification number, then the bytes); the record ends with the pointer to it.
void PxWriter::putBlob(char *aData, const TPdxField &f, const QByteArray &aBytes)
{
    const int lead = f.Size - PdxBlobPointerSize;
    std::memcpy(aData, aBytes.constData(), size_t(qMin<qsizetype>(lead, aBytes.size())));
    quint32 offset = 0;
    quint16 modification = 0;
    if (aBytes.size() > lead) {
        const qint64 at = (mb.bytes.size() + MemoBlockSize - 1) / MemoBlockSize * MemoBlockSize;
        const qint64 chunks = (MemoBlockHead + aBytes.size() + MemoBlockSize - 1) / MemoBlockSize;
        if (chunks > 0xffff || at + chunks * MemoBlockSize > qint64(0xffffff00u))
            fail(QStringLiteral("the memo of the field %1 does not fit its memo file").arg(f.Name));
        modification = 1;
        mb.bytes.resize(at + chunks * MemoBlockSize, '\0');
        auto *block = reinterpret_cast<uchar *>(mb.bytes.data() + at);
        block[0] = OwnBlocksMemo;
        qToLittleEndian<quint16>(quint16(chunks), block + 1);
        qToLittleEndian<quint32>(quint32(aBytes.size()), block + 3);
        qToLittleEndian<quint16>(modification, block + 7);
        std::memcpy(block + MemoBlockHead, aBytes.constData(), size_t(aBytes.size()));
        offset = quint32(at) | OwnBlocksIndex;
    }
    auto *pointer = reinterpret_cast<uchar *>(aData + lead);
    qToLittleEndian<quint32>(offset, pointer);
    qToLittleEndian<quint32>(quint32(aBytes.size()), pointer + 4);
    qToLittleEndian<quint16>(modification, pointer + 8);
}

void PxWriter::putValue(char *aData, const TPdxField &f, const QVariant &value)
{
    switch (f.Type) {
    case TPdxType::Alpha: {
        QByteArray bytes = EncodeCodePage(value.toString(), m_layout.CodePage);
        PX_put_data_alpha(m_doc, aData, f.Size, bytes.data());
        break;
    }
    case TPdxType::Bytes: {
        QByteArray bytes = value.toByteArray().left(f.Size);
        bytes.resize(f.Size, '\0');
        PX_put_data_bytes(m_doc, aData, f.Size, bytes.data());
        break;
    }
    case TPdxType::Date:
        PX_put_data_long(m_doc, aData, f.Size, int(value.toDate().toJulianDay() - PdxDayBase));
        break;
    case TPdxType::Time:
        PX_put_data_long(m_doc, aData, f.Size, value.toTime().msecsSinceStartOfDay());
        break;
    case TPdxType::Timestamp: {
        const QDateTime dt = value.toDateTime();
        PX_put_data_double(m_doc, aData, f.Size,
                           double(dt.date().toJulianDay() - PdxDayBase) * MsPerDay +
                               double(dt.time().msecsSinceStartOfDay()));
        break;
    }
    case TPdxType::Short:
        PX_put_data_short(m_doc, aData, f.Size, short(value.toLongLong()));
        break;
    case TPdxType::Long:
    case TPdxType::AutoInc:
        PX_put_data_long(m_doc, aData, f.Size, int(value.toLongLong()));
        break;
    case TPdxType::Logical:
        PX_put_data_byte(m_doc, aData, f.Size, value.toBool() ? 1 : 0);
        break;
    case TPdxType::Number:
    case TPdxType::Currency:
        PX_put_data_double(m_doc, aData, f.Size, value.toDouble());
        break;
    case TPdxType::Bcd: {
        QByteArray digits = PdxDecimalText(value, f.Decimals).toLatin1();
        if (digits.isEmpty())
            fail(QStringLiteral("the value of the field %1 is no number").arg(f.Name));
        if (f.Decimals == 0)
            digits += '.'; // pxlib stores digits without a point as 0
        PX_put_data_bcd(m_doc, aData, f.Decimals, digits.data());
        break;
    }
    case TPdxType::Memo:
    case TPdxType::FmtMemo:
    case TPdxType::Blob:
    case TPdxType::Ole:
    case TPdxType::Graphic: {
        const QByteArray bytes = f.Type == TPdxType::Memo || f.Type == TPdxType::FmtMemo
                                     ? EncodeCodePage(value.toString(), m_layout.CodePage)
                                     : value.toByteArray();
        if (!bytes.isEmpty())
            putBlob(aData, f, bytes);
        break;
    }
    }
}

qint64 PxWriter::write(const QList<TPdxRecord> &aRecords, qint64 aAutoInc)
{
    const int n = int(m_fields.size());
    const int keys = m_layout.KeyFields;
    hasBlobs =
        std::any_of(m_fields.begin(), m_fields.end(), [](const TPdxField &f) { return isBlob(f.Type); });
    m_doc = PX_new3(noteError, nullptr, nullptr, nullptr, &m_error);
    m_dbFile = db.open();
    if (!m_doc || !m_dbFile ||
        PX_create_fp(m_doc, fieldList(n), n, m_dbFile, keys > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) <
            0)
        fail(QStringLiteral("pxlib cannot make it"));
    if (!m_layout.TableName.isEmpty())
        PX_set_parameter(m_doc, "tablename", m_layout.TableName.constData());
    if (m_layout.CodePageNumber > 0)
        PX_set_value(m_doc, "codepage", float(m_layout.CodePageNumber));
    if (keys > 0)
        PX_set_value(m_doc, "numprimkeys", float(keys));
    // the blocks are encrypted with the table's own key: no password is needed for that
    m_doc->px_head->px_encryption = m_layout.EncryptionKey;
    if (hasBlobs)
        startMemoFile();
    checkBlock(m_doc, QStringLiteral("its record"));
    const int recordSize = m_doc->px_head->px_recordsize;
    QByteArray record(recordSize, '\0');
    for (const TPdxRecord &r : aRecords) {
        // a record read from the table keeps the bytes of the fields that did not change, memo
        // pointers into the kept memo file too
        const bool read = r.Raw.size() == recordSize;
        if (read)
            record = r.Raw;
        else
            record.fill('\0');
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            const TPdxField &f = m_fields[i];
            QVariant value = r.Values.value(i);
            if (!read || r.Changed.value(i)) {
                if (f.Type == TPdxType::AutoInc && isEmpty(value))
                    value = ++aAutoInc;
                std::memset(record.data() + offset, 0, size_t(f.Size));
                if (!isEmpty(value))
                    putValue(record.data() + offset, f, value);
            }
            if (f.Type == TPdxType::AutoInc)
                aAutoInc = qMax(aAutoInc, value.toLongLong());
            offset += f.Size;
        }
        if (PX_put_record(m_doc, record.data()) < 0)
            fail(QStringLiteral("a record cannot be stored"));
    }
    m_doc->px_head->px_autoinc = int(aAutoInc);
    if (keys > 0) {
        m_index = PX_new3(noteError, nullptr, nullptr, nullptr, &m_error);
        m_pxFile = px.open();
        if (!m_index || !m_pxFile ||
            PX_create_fp(m_index, fieldList(keys), keys, m_pxFile, pxfFileTypPrimIndex) < 0)
            fail(QStringLiteral("its primary index cannot be made"));
        checkBlock(m_index, QStringLiteral("an entry of its primary index"));
        if (!aRecords.isEmpty() && PX_write_primary_index(m_doc, m_index) < 0)
            fail(QStringLiteral("its primary index cannot be made"));
        PX_close(m_index);
        PX_delete(m_index);
        m_index = nullptr;
    }
    PX_close(m_doc);
    PX_delete(m_doc);
    m_doc = nullptr;
    for (FILE **f : {&m_dbFile, &m_pxFile})
        if (*f) {
            std::fflush(*f);
            std::fclose(*f);
            *f = nullptr;
        }
    // what pxlib made must read back: as many records as were given
    MemoryFile check;
    check.bytes = db.bytes;
    FILE *fp = check.open();
    pxdoc_t *reader = PX_new3(noteError, nullptr, nullptr, nullptr, &m_error);
    const bool sound =
        fp && reader && PX_open_fp(reader, fp) >= 0 && PX_get_num_records(reader) == aRecords.size();
    if (reader) {
        PX_close(reader);
        PX_delete(reader);
    }
    if (fp)
        std::fclose(fp);
    if (!sound)
        fail(QStringLiteral("pxlib's table does not read back"));
    return aAutoInc;
}

} // namespace

QString PdxDecimalText(const QVariant &aValue, int aDecimals)
{
    if (isEmpty(aValue))
        return {};
    QString text;
    if (aValue.typeId() == QMetaType::Double || aValue.typeId() == QMetaType::Float) {
        const double v = aValue.toDouble();
        if (!std::isfinite(v))
            return {};
        text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    } else {
        text = aValue.toString();
    }
    return DecimalText(text, aDecimals, u'.');
}

int PdxCompareDecimals(QByteArrayView a, QByteArrayView b)
{
    struct Parts {
        bool negative = false;
        QByteArrayView whole, fraction;
        bool ok = false;
    };
    const auto split = [](QByteArrayView t) {
        Parts p;
        if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) {
            p.negative = t[0] == '-';
            t = t.sliced(1);
        }
        const qsizetype point = t.indexOf('.');
        p.whole = point < 0 ? t : t.first(point);
        p.fraction = point < 0 ? QByteArrayView() : t.sliced(point + 1);
        while (p.whole.size() > 1 && p.whole[0] == '0')
            p.whole = p.whole.sliced(1);
        while (!p.fraction.isEmpty() && p.fraction.back() == '0')
            p.fraction.chop(1);
        const auto digits = [](QByteArrayView d) {
            return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        p.ok = !p.whole.isEmpty() && digits(p.whole) && digits(p.fraction);
        if (p.whole == "0" && p.fraction.isEmpty())
            p.negative = false; // -0
        return p;
    };
    // a number SQL wrote with an exponent ("1.0e+20"), digit for digit
    constexpr int ExponentDecimals = 32;
    QByteArray plainA, plainB;
    for (auto [view, plain] : {std::pair{&a, &plainA}, std::pair{&b, &plainB}})
        if (view->contains('e') || view->contains('E')) {
            *plain = DecimalText(QString::fromLatin1(*view), ExponentDecimals, u'.').toLatin1();
            if (!plain->isEmpty())
                *view = *plain;
        }
    const Parts x = split(a), y = split(b);
    if (!x.ok || !y.ok) { // no decimals: by their bytes, after the decimals
        if (x.ok != y.ok)
            return x.ok ? -1 : 1;
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int c = x.whole.size() != y.whole.size() ? (x.whole.size() < y.whole.size() ? -1 : 1)
                                             : x.whole.compare(y.whole);
    if (c == 0)
        c = x.fraction.compare(y.fraction); // no trailing zeros: a shorter one is a prefix
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return x.negative ? -c : c;
}

QString PdxValueProblem(const TPdxField &aField, const QVariant &aValue, const QString &aCodePage)
{
    if (isEmpty(aValue))
        return {};
    switch (aField.Type) {
    case TPdxType::Alpha:
        if (EncodeCodePage(aValue.toString(), aCodePage).size() > aField.Size)
            return QStringLiteral("The value of the field %1 is longer than its %2 characters")
                .arg(aField.Name)
                .arg(aField.Size);
        break;
    case TPdxType::Bytes:
        if (aValue.toByteArray().size() > aField.Size)
            return QStringLiteral("The value of the field %1 is longer than its %2 bytes")
                .arg(aField.Name)
                .arg(aField.Size);
        break;
    case TPdxType::Bcd: {
        const QString exact = PdxDecimalText(aValue, aField.Decimals);
        if (exact.isEmpty() || wholeDigits(exact) > PdxMaxBcdDigits - aField.Decimals)
            return QStringLiteral("The value %1 does not fit the field %2 of %3 digits, %4 after the point")
                .arg(aValue.toString(), aField.Name)
                .arg(PdxMaxBcdDigits)
                .arg(aField.Decimals);
        break;
    }
    default:
        break;
    }
    return {};
}

int PdxCompareKeys(const QVariantList &a, const QVariantList &b, const QList<TPdxField> &aFields,
                   int aKeyFields, const QString &aCodePage)
{
    for (int i = 0; i < aKeyFields && i < aFields.size(); ++i) {
        const QVariant x = a.value(i), y = b.value(i);
        if (isEmpty(x) || isEmpty(y)) {
            if (isEmpty(x) != isEmpty(y))
                return isEmpty(x) ? -1 : 1;
            continue;
        }
        int c = 0;
        switch (aFields[i].Type) {
        case TPdxType::Alpha: {
            const QByteArray l = EncodeCodePage(x.toString(), aCodePage),
                             r = EncodeCodePage(y.toString(), aCodePage);
            c = l < r ? -1 : r < l ? 1 : 0;
            break;
        }
        case TPdxType::Bytes: {
            const QByteArray l = x.toByteArray(), r = y.toByteArray();
            c = l < r ? -1 : r < l ? 1 : 0;
            break;
        }
        case TPdxType::Date:
            c = x.toDate() < y.toDate() ? -1 : y.toDate() < x.toDate() ? 1 : 0;
            break;
        case TPdxType::Time:
            c = x.toTime() < y.toTime() ? -1 : y.toTime() < x.toTime() ? 1 : 0;
            break;
        case TPdxType::Timestamp:
            c = x.toDateTime() < y.toDateTime() ? -1 : y.toDateTime() < x.toDateTime() ? 1 : 0;
            break;
        case TPdxType::Bcd:
            c = PdxCompareDecimals(PdxDecimalText(x, aFields[i].Decimals).toLatin1(),
                                   PdxDecimalText(y, aFields[i].Decimals).toLatin1());
            break;
        default: {
            const double l = x.toDouble(), r = y.toDouble();
            c = l < r ? -1 : r < l ? 1 : 0;
            break;
        }
        }
        if (c != 0)
            return c;
    }
    return 0;
}

namespace
{

std::atomic<quint64> tablesWritten{0};

// Other Paradox programs number new records from the header's counter: a rewrite keeps it.
void putAutoIncCounter(QByteArray &aTable, qint64 aAutoInc)
{
    if (aTable.size() >= AutoIncAt + 4)
        qToLittleEndian<qint32>(
            qint32(qBound(qint64(0), aAutoInc, qint64(std::numeric_limits<qint32>::max()))),
            aTable.data() + AutoIncAt);
}

// A file of a table written anew, and its new bytes.
struct TablePart {
    QString target;
    const QByteArray *bytes;
};

// The new files are written as ".<file>.new" beside the old ones; the commit note that names
// them is written last, and only then are they renamed over the old files, the table itself
// last. Before the note a failure or a kill leaves the old files whole (the ".new" files are
// overwritten by the next change); after it the next opening of the table finishes the
// renames, so the table never stays with an index or memo file of another version.
void replaceTableFiles(const QString &table, const QList<TablePart> &parts)
{
    QStringList names;
    try {
        for (const TablePart &p : parts) {
            const QString fresh = newFileOf(p.target);
            // one a killed change left, or a link put there, is not written through
            QFile::remove(fresh);
            SaveFileBytes(fresh, *p.bytes);
            if (QFileInfo::exists(p.target))
                QFile::setPermissions(fresh, QFile::permissions(p.target));
            names << QFileInfo(p.target).fileName();
        }
        SaveFileBytes(noteOf(table), names.join(u'\n').toUtf8() + '\n');
    } catch (const Exception &e) {
        for (const TablePart &p : parts)
            QFile::remove(newFileOf(p.target));
        Abort(QStringLiteral("The Paradox table %1 cannot be written: %2").arg(table, e.Message()));
    }
    replaceNamed(table, names);
    tablesWritten.fetch_add(1);
}

qint64 writeTable(const PxLayout &aLayout, QList<TPdxRecord> aRecords, qint64 aAutoInc)
{
    const QList<TPdxField> &fields = aLayout.Fields;
    const int keys = aLayout.KeyFields;
    const QString table = aLayout.FileName;
    if (keys > 0) {
        const QString codePage = aLayout.CodePage;
        std::stable_sort(aRecords.begin(), aRecords.end(), [&](const TPdxRecord &a, const TPdxRecord &b) {
            return PdxCompareKeys(a.Values, b.Values, fields, keys, codePage) < 0;
        });
        for (int r = 1; r < aRecords.size(); ++r)
            if (PdxCompareKeys(aRecords[r - 1].Values, aRecords[r].Values, fields, keys, codePage) == 0)
                Abort(QStringLiteral("Key violation. Table: %1, key: %2")
                          .arg(QFileInfo(table).completeBaseName(), keyText(aRecords[r].Values, keys)));
    }
    PxWriter writer(aLayout);
    const qint64 autoInc = writer.write(aRecords, aAutoInc);
    putAutoIncCounter(writer.db.bytes, autoInc);

    QList<TablePart> parts;
    if (writer.hasBlobs)
        parts << TablePart{companionFile(table, QStringLiteral("mb")), &writer.mb.bytes};
    if (keys > 0)
        parts << TablePart{companionFile(table, QStringLiteral("px")), &writer.px.bytes};
    parts << TablePart{table, &writer.db.bytes};
    replaceTableFiles(table, parts);
    return autoInc;
}

} // namespace

qint64 PdxWriteTable(const TPdxTable &aLayout, QList<TPdxRecord> aRecords, qint64 aAutoInc)
{
    return writeTable(PxLayout::of(aLayout), std::move(aRecords), aAutoInc);
}

void PdxPatchTable(const TPdxTable &aLayout, const QList<TPdxPatch> &aPatches)
{
    PxLayout layout = PxLayout::of(aLayout);
    const QString table = layout.FileName;
    const auto refuse = [&](const QString &aWhy) {
        Abort(QStringLiteral("The Paradox table %1 cannot be written: %2").arg(table, aWhy));
    };
    if (layout.EncryptionKey != 0)
        refuse(QStringLiteral("an encrypted table is written whole"));
    // The changed records made as a table of their own (no key: as they come), whose bytes then
    // go over theirs; its memo file is the table's with their new memos added.
    layout.KeyFields = 0;
    QList<TPdxRecord> records;
    bool memoChanged = false;
    for (const TPdxPatch &p : aPatches) {
        records << p.Record;
        for (int i = 0; i < layout.Fields.size(); ++i)
            memoChanged = memoChanged || (isBlob(layout.Fields[i].Type) && p.Record.Changed.value(i));
    }
    PxWriter writer(layout);
    writer.write(records, aLayout.AutoIncValue());
    const QList<TPdxRawRecord> made = PdxBlockRecords(writer.db.bytes);
    if (made.size() != aPatches.size())
        refuse(QStringLiteral("pxlib's records do not read back"));
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    QByteArray bytes = file.readAll();
    file.close();
    for (int i = 0; i < aPatches.size(); ++i) {
        const TPdxPatch &p = aPatches[i];
        const QByteArray &old = p.Record.Raw;
        if (p.At < 0 || p.At + old.size() > bytes.size() || made[i].Bytes.size() != old.size() ||
            QByteArrayView(bytes).sliced(p.At, old.size()) != QByteArrayView(old))
            refuse(QStringLiteral("a record is no longer where it was read"));
        std::memcpy(bytes.data() + p.At, made[i].Bytes.constData(), size_t(old.size()));
    }
    QList<TablePart> parts;
    if (memoChanged)
        parts << TablePart{companionFile(table, QStringLiteral("mb")), &writer.mb.bytes};
    parts << TablePart{table, &bytes};
    replaceTableFiles(table, parts);
}

void PdxCreateTable(const QString &aFile, const QList<TPdxField> &aFields, int aKeyFields,
                    int aCodePageNumber)
{
    const bool blobs =
        std::any_of(aFields.begin(), aFields.end(), [](const TPdxField &f) { return isBlob(f.Type); });
    QStringList files{aFile};
    if (blobs)
        files << companionFile(aFile, QStringLiteral("mb"));
    if (aKeyFields > 0)
        files << companionFile(aFile, QStringLiteral("px"));
    // the names are taken first, each where no entry of it is; the writer then replaces them
    QStringList made;
    const auto dropMade = [&made] {
        for (const QString &f : std::as_const(made))
            QFile::remove(f);
    };
    for (const QString &f : files) {
        try {
            CreateNewFile(f);
        } catch (const Exception &e) {
            dropMade();
            Abort(QStringLiteral("The Paradox table %1 cannot be made: %2").arg(aFile, e.Message()));
        }
        made << f;
    }
    PxLayout layout;
    layout.FileName = aFile;
    layout.Fields = aFields;
    layout.KeyFields = aKeyFields;
    layout.CodePageNumber = aCodePageNumber;
    layout.CodePage = PdxCodePageName(aCodePageNumber);
    layout.TableName = QFileInfo(aFile).fileName().toLocal8Bit();
    layout.Fresh = true;
    try {
        writeTable(layout, {}, 0);
    } catch (...) {
        dropMade();
        throw;
    }
}

quint64 PdxTablesWritten()
{
    return tablesWritten.load();
}

namespace
{

// The new files a change killed before its commit note left: removed while no writer holds the
// table's lock (one that holds it may be writing them now).
void dropUnnotedNewFiles(const QString &aFile)
{
    QStringList left;
    for (const QString &target :
         {aFile, companionFile(aFile, QStringLiteral("mb")), companionFile(aFile, QStringLiteral("px"))})
        if (QFileInfo(newFileOf(target)).isFile())
            left << newFileOf(target);
    if (left.isEmpty())
        return;
    const int lock = ::open(QFile::encodeName(aFile).constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && !QFileInfo::exists(noteOf(aFile)))
        for (const QString &f : std::as_const(left))
            QFile::remove(f);
    ::close(lock); // closing releases the lock
}

} // namespace

void PdxFinishReplace(const QString &aFile)
{
    for (const QString &target :
         {aFile, companionFile(aFile, QStringLiteral("mb")), companionFile(aFile, QStringLiteral("px"))})
        RemoveKilledSaveTemporaries(newFileOf(target));
    const QString note = noteOf(aFile);
    QFile f(note);
    if (!f.open(QIODevice::ReadOnly)) {
        dropUnnotedNewFiles(aFile);
        return;
    }
    // only the table's own files: a note cannot rename anything else
    const QString base = QFileInfo(aFile).completeBaseName();
    QStringList names;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line.trimmed());
        const QFileInfo info(name);
        if (!name.isEmpty() && !name.contains(u'/') && info.completeBaseName() == base &&
            QStringList{QStringLiteral("db"), QStringLiteral("mb"), QStringLiteral("px")}.contains(
                info.suffix().toLower()))
            names << name;
    }
    f.close();
    replaceNamed(aFile, names);
}
