// Paradox tables through pxlib. pxlib reads the records; memos and blobs are read from the
// ".mb" file here (pxlib's own blob reader breaks on this platform), and text is decoded in the
// header's code page here too. Tables are written anew in pdxtablewrite.cpp.
#include "pdxtable.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
// pxlib's own decryption of a data block (its header leaves it out): block numbers count from 1
void px_decrypt_db_block(unsigned char *data, unsigned char *out, long encryption, long size, long blockno);
}

#include "rtl.h"

namespace
{

constexpr double MsPerDay = 86400000.0;
// Milliseconds of the latest timestamp read (some 30 million years): past it the number is no time.
constexpr double MaxTimestampMs = 1e18;
constexpr int HeaderMin = 0x58;
// Header bytes: record size, header size, file type, table size in kB blocks, field count.
constexpr int HdrRecordSize = 0x00;
constexpr int HdrHeaderSize = 0x02;
constexpr int HdrFileType = 0x04;
constexpr int HdrMaxTableSize = 0x05;
constexpr int HdrNumRecords = 0x06;
constexpr int HdrFileBlocks = 0x0C;
constexpr int HdrFirstBlock = 0x0E;
constexpr int HdrLastBlock = 0x10;
// A data block begins with its next and previous block numbers and the size of its records.
constexpr int BlockHeadSize = 6;
constexpr int HdrNumFields = 0x21;
constexpr int HdrFileVersion = 0x39;
// The encryption keys: the first (0 or this pattern when there is none) and, from version 4
// on, a second one.
constexpr int HdrEncryptionOld = 0x25;
constexpr int HdrEncryptionNew = 0x5C;
constexpr quint32 NoEncryption = 0xff00ff00u;
// Field types and sizes follow the header's first part (longer from version 4 on).
constexpr int FieldInfoOld = 0x58;
constexpr int FieldInfoNew = 0x78;
constexpr int FirstNewVersion = 5;
// Versions 3.0 (3) to 7 (12).
constexpr int FirstVersion = 3;
constexpr int LastVersion = 12;

bool isBlob(TPdxType t)
{
    return t == TPdxType::Memo || t == TPdxType::FmtMemo || t == TPdxType::Blob || t == TPdxType::Ole ||
           t == TPdxType::Graphic;
}

// The bytes a field of a number type takes; 0 for types of any length.
int fixedSize(int t)
{
    switch (TPdxType(t)) {
    case TPdxType::Logical:
        return 1;
    case TPdxType::Short:
        return 2;
    case TPdxType::Date:
    case TPdxType::Long:
    case TPdxType::Time:
    case TPdxType::AutoInc:
        return 4;
    case TPdxType::Currency:
    case TPdxType::Number:
    case TPdxType::Timestamp:
        return 8;
    default:
        return 0;
    }
}

bool knownType(int t)
{
    switch (TPdxType(t)) {
    case TPdxType::Alpha:
    case TPdxType::Date:
    case TPdxType::Short:
    case TPdxType::Long:
    case TPdxType::Currency:
    case TPdxType::Number:
    case TPdxType::Logical:
    case TPdxType::Memo:
    case TPdxType::Blob:
    case TPdxType::FmtMemo:
    case TPdxType::Ole:
    case TPdxType::Graphic:
    case TPdxType::Time:
    case TPdxType::Timestamp:
    case TPdxType::AutoInc:
    case TPdxType::Bcd:
    case TPdxType::Bytes:
        return true;
    }
    return false;
}

// The code page a header names; OEM when it names none Qt knows.
QString codePageNameOf(int number)
{
    QString name;
    if (number >= 1250 && number <= 1258)
        name = QStringLiteral("windows-%1").arg(number);
    else if (number > 0)
        name = QStringLiteral("IBM%1").arg(number);
    if (!name.isEmpty()) {
        try {
            DecodeCodePage(QByteArray("a"), name);
            return name;
        } catch (const EConvertError &) {
        }
    }
    return OemCodePage();
}

// The key the blocks are encrypted with; 0 for a table that is not encrypted.
quint32 encryptionKey(const uchar *h)
{
    const quint32 key =
        h[HdrFileVersion] >= FirstNewVersion ? qFromLittleEndian<quint32>(h + HdrEncryptionNew) : 0;
    if (key != 0)
        return key;
    const quint32 old = qFromLittleEndian<quint32>(h + HdrEncryptionOld);
    return old == NoEncryption ? 0 : old;
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The table's memo file, whatever the case of its extension.
QString memoFileOf(const QString &table)
{
    return PdxCompanionFile(table, QStringLiteral("mb"));
}

QString primaryIndexFileOf(const QString &table)
{
    return PdxCompanionFile(table, QStringLiteral("px"));
}

// The blocks and records a header counts, against what the file holds: pxlib looks for every
// record the header counts in the block its number gives, so a count past the blocks has it
// read past the end of the file for minutes.
QString blockCountProblem(const uchar *h, qint64 fileSize)
{
    const qint64 headerSize = qFromLittleEndian<quint16>(h + HdrHeaderSize);
    const qint64 blockSize = h[HdrMaxTableSize] * 0x400;
    const qint64 recordSize = qFromLittleEndian<quint16>(h + HdrRecordSize);
    const qint64 fileBlocks = qFromLittleEndian<quint16>(h + HdrFileBlocks);
    const qint64 records = qFromLittleEndian<quint32>(h + HdrNumRecords);
    if (blockSize <= 0 || recordSize <= 0)
        return QStringLiteral("the header gives blocks of %1 bytes for records of %2")
            .arg(blockSize)
            .arg(recordSize);
    if (headerSize + fileBlocks * blockSize > fileSize)
        return QStringLiteral("the header counts %1 blocks the file does not hold").arg(fileBlocks);
    for (const int at : {HdrFirstBlock, HdrLastBlock}) {
        const qint64 block = qFromLittleEndian<quint16>(h + at);
        if (block > fileBlocks)
            return QStringLiteral("the header names the block %1 of %2").arg(block).arg(fileBlocks);
    }
    const qint64 perBlock = blockSize > BlockHeadSize ? (blockSize - BlockHeadSize) / recordSize : 0;
    if (records > fileBlocks * perBlock)
        return QStringLiteral("the header counts %1 records, its %2 blocks hold at most %3")
            .arg(records)
            .arg(fileBlocks)
            .arg(fileBlocks * perBlock);
    return {};
}

// The data blocks chain from the first one by their "next" numbers (in an encrypted table once
// the block is decrypted): a chain that leaves the file or comes back on itself would keep
// pxlib reading for ever.
QString blockChainProblem(QFile &file, const QByteArray &header, bool table = true)
{
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint32 key = table ? encryptionKey(h) : 0; // an index header has other things there
    const qint64 headerSize = qFromLittleEndian<quint16>(h + HdrHeaderSize);
    const qint64 blockSize = h[HdrMaxTableSize] * 0x400;
    const int fileBlocks = qFromLittleEndian<quint16>(h + HdrFileBlocks);
    int block = qFromLittleEndian<quint16>(h + HdrFirstBlock);
    QList<bool> seen(fileBlocks + 1, false);
    while (block != 0) {
        if (block > fileBlocks || seen[block])
            return QStringLiteral("its data blocks do not form a chain (block %1)").arg(block);
        seen[block] = true;
        QByteArray data(key ? blockSize : 2, '\0');
        if (!file.seek(headerSize + (block - 1) * blockSize) ||
            file.read(data.data(), data.size()) != data.size())
            return QStringLiteral("block %1 cannot be read").arg(block);
        if (key) {
            QByteArray plain(blockSize, '\0');
            px_decrypt_db_block(reinterpret_cast<uchar *>(data.data()),
                                reinterpret_cast<uchar *>(plain.data()), long(key), long(blockSize),
                                long(block));
            data = plain;
        }
        block = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()));
    }
    return {};
}

// pxlib writes some notices straight to stderr, past its error handler (a header whose record
// count its data blocks do not bear out). While a file is opened, stderr is a stream that keeps
// the opening thread's text for the handler; text of other threads goes on to the real stderr.
thread_local QByteArray *pxlibNotices = nullptr;

ssize_t writeNotice(void *, const char *aText, size_t aSize)
{
    if (pxlibNotices) {
        pxlibNotices->append(aText, qsizetype(aSize));
        return ssize_t(aSize);
    }
    return ::write(STDERR_FILENO, aText, aSize);
}

FILE *noticeStream()
{
    // never closed: another thread may still hold it as its stderr
    static FILE *stream = [] {
        cookie_io_functions_t io{nullptr, writeNotice, nullptr, nullptr};
        FILE *f = fopencookie(nullptr, "w", io);
        if (f)
            std::setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }();
    return stream;
}

class PxlibNotices
{
public:
    PxlibNotices()
    {
        pxlibNotices = &m_text;
        std::lock_guard lock(mutex());
        if (noticeStream() && users()++ == 0) {
            saved() = stderr;
            stderr = noticeStream();
        }
    }
    ~PxlibNotices()
    {
        {
            std::lock_guard lock(mutex());
            if (noticeStream() && --users() == 0)
                stderr = saved();
        }
        pxlibNotices = nullptr;
    }
    PxlibNotices(const PxlibNotices &) = delete;
    PxlibNotices &operator=(const PxlibNotices &) = delete;

    // Each line pxlib wrote, as a warning through the document's handler.
    void HandTo(px_doc *aDoc, void (*aHandler)(px_doc *, int, const char *, void *), void *aData) const
    {
        for (const QByteArray &line : m_text.split('\n'))
            if (!line.trimmed().isEmpty())
                aHandler(aDoc, PX_Warning, line.trimmed().constData(), aData);
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static int &users()
    {
        static int n = 0;
        return n;
    }
    static FILE *&saved()
    {
        static FILE *f = nullptr;
        return f;
    }
    QByteArray m_text;
};

// pxlib's memory, through functions of our own: PX_get_data_bcd allocates its text before it
// checks the digits and keeps it when they are no number, so what it allocated while this
// points somewhere (and did not free again) is noted there.
thread_local void **pxlibAllocation = nullptr;
// A PX_open_fp that fails on a damaged table frees a block of its document and keeps pointing
// at it, and PX_delete frees it again. So pxlib's blocks are known while they live (a second
// free of one is left alone), and what it frees while it opens a table is kept, not freed,
// until the document is gone: no later allocation takes its place before the second free.
thread_local std::vector<void *> *pxlibFreedWhileOpening = nullptr;

std::mutex &pxlibBlocksMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_set<void *> &pxlibBlocks()
{
    static std::unordered_set<void *> blocks;
    return blocks;
}

void *pxAlloc(pxdoc_t *, size_t size, const char *)
{
    void *p = std::malloc(size);
    if (p) {
        std::lock_guard lock(pxlibBlocksMutex());
        pxlibBlocks().insert(p);
    }
    if (pxlibAllocation)
        *pxlibAllocation = p;
    return p;
}

void *pxRealloc(pxdoc_t *, void *mem, size_t size, const char *)
{
    std::lock_guard lock(pxlibBlocksMutex());
    if (mem && !pxlibBlocks().contains(mem))
        return nullptr; // a block freed already
    void *p = std::realloc(mem, size);
    if (p) {
        pxlibBlocks().erase(mem);
        pxlibBlocks().insert(p);
    }
    if (pxlibAllocation && *pxlibAllocation == mem)
        *pxlibAllocation = p;
    return p;
}

void pxFree(pxdoc_t *, void *mem)
{
    if (!mem)
        return;
    {
        std::lock_guard lock(pxlibBlocksMutex());
        if (pxlibBlocks().erase(mem) == 0)
            return; // freed twice
    }
    if (pxlibAllocation && *pxlibAllocation == mem)
        *pxlibAllocation = nullptr;
    if (pxlibFreedWhileOpening)
        pxlibFreedWhileOpening->push_back(mem);
    else
        std::free(mem);
}

// PX_open_fp with pxlib's own notices handed to the document's error handler.
int openWithNotices(px_doc *aDoc, FILE *aFile, void (*aHandler)(px_doc *, int, const char *, void *),
                    void *aData)
{
    PxlibNotices notices;
    const int rc = PX_open_fp(aDoc, aFile);
    notices.HandTo(aDoc, aHandler, aData);
    return rc;
}

} // namespace

QString PdxHeaderProblem(const QByteArray &aHeader, qint64 aFileSize)
{
    if (aHeader.size() < HeaderMin)
        return QStringLiteral("the file is shorter than a Paradox header");
    const auto *h = reinterpret_cast<const uchar *>(aHeader.constData());
    const int recordSize = qFromLittleEndian<quint16>(h + HdrRecordSize);
    const int headerSize = qFromLittleEndian<quint16>(h + HdrHeaderSize);
    const int fileType = h[HdrFileType];
    const int blockSize = h[HdrMaxTableSize] * 0x400;
    const int numFields = qFromLittleEndian<quint16>(h + HdrNumFields);
    const int version = h[HdrFileVersion];
    const int fieldInfo = version >= FirstNewVersion ? FieldInfoNew : FieldInfoOld;
    if (aHeader.size() < fieldInfo)
        return QStringLiteral("the file is shorter than a Paradox header");
    if (version < FirstVersion || version > LastVersion)
        return QStringLiteral("the header names the unknown version %1").arg(version);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        return QStringLiteral("the header names no Paradox table (file type %1)").arg(fileType);
    if (recordSize < 1 || numFields < 1 || numFields > 255)
        return QStringLiteral("the header gives %1 fields of %2 bytes").arg(numFields).arg(recordSize);
    if (blockSize < 0x400 || blockSize > 0x8000)
        return QStringLiteral("the header gives blocks of %1 bytes").arg(blockSize);
    // pxlib divides a block by the record
    if (recordSize > blockSize - PdxBlockHead)
        return QStringLiteral("the header gives records of %1 bytes, more than a block of %2 bytes holds")
            .arg(recordSize)
            .arg(blockSize);
    if (headerSize < fieldInfo + 2 * numFields || headerSize % 0x800 != 0 || headerSize > aFileSize)
        return QStringLiteral("the header size %1 does not fit the file").arg(headerSize);
    if (const QString blocks = blockCountProblem(h, aFileSize); !blocks.isEmpty())
        return blocks;
    if (aHeader.size() >= fieldInfo + 2 * numFields) {
        int sum = 0;
        for (int i = 0; i < numFields; ++i) {
            const int type = h[fieldInfo + 2 * i];
            if (!knownType(type))
                return QStringLiteral("field %1 has the unknown type %2").arg(i + 1).arg(type);
            // pxlib copies a number's bytes into a buffer of the type's own size
            int size = h[fieldInfo + 2 * i + 1];
            if (TPdxType(type) == TPdxType::Bcd) {
                // pxlib writes a BCD's digits into a buffer made for at most 32 decimals
                if (size > PdxMaxBcdDigits)
                    return QStringLiteral("field %1 is a BCD field of %2 decimals").arg(i + 1).arg(size);
                size = PdxBcdSize;
            }
            const int fixed = fixedSize(type);
            if (fixed && size != fixed)
                return QStringLiteral("field %1 of type %2 takes %3 bytes, not %4")
                    .arg(i + 1)
                    .arg(type)
                    .arg(size)
                    .arg(fixed);
            sum += size;
        }
        if (sum != recordSize)
            return QStringLiteral("the fields take %1 bytes, the record %2").arg(sum).arg(recordSize);
    }
    return {};
}

void TPdxTable::errorHandler(px_doc *, int level, const char *message, void *data)
{
    auto *table = static_cast<TPdxTable *>(data);
    if (!table)
        return;
    const QString text = QString::fromLocal8Bit(message).trimmed();
    if (level == PX_Warning)
        table->m_warnings << text;
    else if (table->m_lastError.isEmpty())
        table->m_lastError = text;
}

// pxlib reads the table through this stream: each call of pxlib may read no more than twice
// the file, so blocks that chain back on themselves (unseen before decryption) end in a failed
// read instead of an endless one. A read counts what it asked for: reads at the end of the file
// give nothing and would otherwise go on for ever.
struct PdxBoundedReads {
    const char *bytes = nullptr; // the file, in memory
    qint64 size = 0;
    qint64 left = 0;
    qint64 pos = 0;

    void arm() { left = 2 * size + 0x10000; }

    static ssize_t read(void *cookie, char *buffer, size_t size)
    {
        auto *r = static_cast<PdxBoundedReads *>(cookie);
        if (r->left <= 0)
            return -1;
        r->left -= qMax<qint64>(1, qint64(size));
        const qint64 n = qBound<qint64>(0, r->size - r->pos, qint64(size));
        std::memcpy(buffer, r->bytes + r->pos, size_t(n));
        r->pos += n;
        return ssize_t(n);
    }
    // Nothing pxlib reads lies past the end of the file: a seek there, or one once the budget
    // is used up, fails (pxlib goes on seeking where a read fails).
    static int seek(void *cookie, off64_t *offset, int whence)
    {
        auto *r = static_cast<PdxBoundedReads *>(cookie);
        const qint64 from = whence == SEEK_SET ? 0 : whence == SEEK_END ? r->size : r->pos;
        if (r->left <= 0 || from + qint64(*offset) < 0 || from + qint64(*offset) > r->size)
            return -1;
        r->pos = from + qint64(*offset);
        *offset = r->pos;
        return 0;
    }
    static int close(void *cookie)
    {
        delete static_cast<PdxBoundedReads *>(cookie);
        return 0;
    }
};

TPdxTable::TPdxTable(const QString &aFile) : m_file(aFile)
{
    PdxFinishReplace(aFile);
    QFile probe(aFile);
    if (!probe.open(QIODevice::ReadOnly))
        Abort(QStringLiteral("%1: %2").arg(aFile, probe.errorString()));
    const QByteArray header = probe.read(0x800);
    QString problem = PdxHeaderProblem(header, probe.size());
    if (problem.isEmpty())
        problem = blockChainProblem(probe, header);
    // pxlib reads the table from memory: it seeks to every block as it opens it, and reads an
    // unbuffered stream a byte at a time
    if (problem.isEmpty() && (!probe.seek(0) || (m_bytes = probe.readAll()).size() != probe.size()))
        problem = probe.errorString();
    const qint64 size = m_bytes.size();
    probe.close();
    if (!problem.isEmpty())
        Abort(QStringLiteral("%1 is not a readable Paradox table: %2").arg(aFile, problem));
    m_reads = new PdxBoundedReads{m_bytes.constData(), size, 0, 0};
    cookie_io_functions_t io{PdxBoundedReads::read, nullptr, PdxBoundedReads::seek, PdxBoundedReads::close};
    m_fp = fopencookie(m_reads, "rb", io);
    if (!m_fp) {
        delete m_reads;
        m_reads = nullptr;
        Abort(QStringLiteral("%1: %2").arg(aFile, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // each read of pxlib reaches the budget as it asked for it
    std::setvbuf(m_fp, nullptr, _IONBF, 0);
    try {
        open();
    } catch (...) {
        release();
        throw;
    }
}

void TPdxTable::open()
{
    m_reads->arm();
    m_doc = PX_new3(errorHandler, pxAlloc, pxRealloc, pxFree, this);
    // pxlib notes nothing while it opens a sound table: a note is a header that would have it
    // read records the table does not hold, or leave out records it does
    int rc = -1;
    if (m_doc) {
        pxlibFreedWhileOpening = &m_freedWhileOpening;
        rc = openWithNotices(m_doc, m_fp, errorHandler, this);
        pxlibFreedWhileOpening = nullptr;
    }
    if (rc < 0 || !m_warnings.isEmpty())
        fail(QStringLiteral("is not a readable Paradox table"));
    const pxhead_t *head = m_doc->px_head;
    m_codePageNumber = head->px_doscodepage;
    m_codePage = codePageNameOf(head->px_doscodepage);
    m_tableName = QByteArray(head->px_tablename ? head->px_tablename : "");
    m_encryption = quint32(head->px_encryption);
    m_autoInc = head->px_autoinc;
    int offset = 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t &f = head->px_fields[i];
        TPdxField field;
        field.Name = DecodeCodePage(QByteArray(f.px_fname ? f.px_fname : ""), m_codePage);
        field.Type = TPdxType(uchar(f.px_ftype));
        field.Size = f.px_flen;
        field.Decimals = f.px_fdc;
        if (isBlob(field.Type) && field.Size < PdxBlobPointerSize)
            fail(QStringLiteral("is damaged: the field %1 is too short").arg(field.Name));
        if (field.Type == TPdxType::Bcd &&
            (field.Size != PdxBcdSize || field.Decimals < 0 || field.Decimals > PdxMaxBcdDigits))
            fail(QStringLiteral("is damaged: the field %1 has %2 decimals")
                     .arg(field.Name)
                     .arg(field.Decimals));
        m_fields << field;
        m_offsets << offset;
        offset += field.Size;
    }
    if (offset != head->px_recordsize || m_fields.isEmpty())
        fail(QStringLiteral("is damaged: its fields do not fill its records"));
    m_keyFields = qBound(0, head->px_primarykeyfields, int(m_fields.size()));
}

void TPdxTable::release()
{
    if (m_doc) {
        PX_close(m_doc);
        PX_delete(m_doc);
        m_doc = nullptr;
    }
    for (void *block : m_freedWhileOpening)
        std::free(block);
    m_freedWhileOpening.clear();
    if (m_fp) {
        std::fclose(m_fp); // frees m_reads
        m_fp = nullptr;
        m_reads = nullptr;
    }
}

TPdxTable::~TPdxTable()
{
    release();
}

void TPdxTable::fail(const QString &aWhat) const
{
    // "file: what went wrong" or "file is ..."
    QString text = m_file + (aWhat.startsWith(u':') ? QString() : QStringLiteral(" ")) + aWhat;
    const QString why = m_lastError.isEmpty() ? m_warnings.join(QStringLiteral("; ")) : m_lastError;
    if (!why.isEmpty())
        text += QStringLiteral(" (") + why + u')';
    Abort(text);
}

int TPdxTable::RecordCount() const
{
    return qMax(0, PX_get_num_records(m_doc));
}

QStringList TPdxTable::PrimaryIndexFields() const
{
    const QString file = primaryIndexFileOf(m_file);
    if (file.isEmpty())
        return {};
    const QString refused = QStringLiteral("%1 is not the primary index of %2").arg(file, m_file);
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        Abort(QStringLiteral("%1: %2").arg(file, probe.errorString()));
    const QByteArray header = probe.read(0x800);
    if (header.size() < HeaderMin || uchar(header[HdrFileType]) != pxfFileTypPrimIndex)
        Abort(refused);
    // pxlib reads what the header gives: fields and blocks beyond the file keep it reading long
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const qint64 headerSize = qFromLittleEndian<quint16>(h + HdrHeaderSize);
    const qint64 blockSize = h[HdrMaxTableSize] * 0x400;
    const int numFields = qFromLittleEndian<quint16>(h + HdrNumFields);
    if (numFields < 1 || numFields > m_fields.size() || headerSize < HeaderMin || headerSize % 0x800 != 0 ||
        blockSize < 0x400 || blockSize > 0x8000 || !blockCountProblem(h, probe.size()).isEmpty() ||
        !blockChainProblem(probe, header, false).isEmpty())
        Abort(refused);
    probe.close();
    // the index file names no fields: it holds the table's first fields, by type and size
    FILE *fp = std::fopen(QFile::encodeName(file).constData(), "rb");
    pxdoc_t *doc = fp ? PX_new3(errorHandler, nullptr, nullptr, nullptr, nullptr) : nullptr;
    QStringList names;
    bool ok = false;
    // (only the index's key fields are taken: its notes about its records do not matter)
    if (doc && openWithNotices(doc, fp, errorHandler, nullptr) >= 0) {
        const pxhead_t *head = doc->px_head;
        ok = head->px_numfields > 0 && head->px_numfields <= m_fields.size();
        for (int i = 0; ok && i < head->px_numfields; ++i) {
            ok = TPdxType(uchar(head->px_fields[i].px_ftype)) == m_fields[i].Type &&
                 head->px_fields[i].px_flen == m_fields[i].Size;
            names << m_fields[i].Name;
        }
    }
    if (doc) {
        PX_close(doc);
        PX_delete(doc);
    }
    if (fp)
        std::fclose(fp);
    if (!ok)
        Abort(refused);
    return names;
}

QByteArray TPdxTable::memoBytes(const TPdxField &aField, const char *aData)
{
    const int lead = aField.Size - PdxBlobPointerSize;
    const auto *ptr = reinterpret_cast<const uchar *>(aData + lead);
    const quint32 offset = qFromLittleEndian<quint32>(ptr);
    const quint32 length = qFromLittleEndian<quint32>(ptr + 4);
    if (length == 0)
        return {};
    if (length <= quint32(lead))
        return QByteArray(aData, int(length));
    if (!m_memoRead) {
        m_memoRead = true;
        const QString file = memoFileOf(m_file);
        m_memoFile = file.isEmpty() ? QByteArray() : readAll(file);
    }
    const QString where = QStringLiteral("the memo of the field %1").arg(aField.Name);
    if (m_memoFile.isEmpty())
        fail(QStringLiteral(": %1 is in a memo file (.mb) that cannot be read").arg(where));
    const qint64 block = offset & 0xffffff00u;
    const int index = int(offset & 0xffu);
    const qint64 size = m_memoFile.size();
    const auto *mb = reinterpret_cast<const uchar *>(m_memoFile.constData());
    qint64 start = -1;
    if (index == 0xff) {
        // a blob of its own blocks: type 2, block count, length, modification number, data
        if (block + 9 <= size && mb[block] == 2)
            start = block + 9;
    } else if (block + 12 + 5 * (index + 1) <= size && mb[block] == 3) {
        // a block shared by small blobs: an entry of five bytes per blob after 12 bytes
        const uchar *entry = mb + block + 12 + 5 * index;
        if (quint32(entry[1]) * 16 >= length)
            start = block + qint64(entry[0]) * 16;
    }
    if (start < 0 || start + qint64(length) > size)
        fail(QStringLiteral(": %1 points outside its memo file").arg(where));
    return m_memoFile.mid(start, qint64(length));
}

QVariant TPdxTable::fieldValue(int aField, const char *aData)
{
    const TPdxField &f = m_fields[aField];
    char *data = const_cast<char *>(aData);
    // a field of zero bytes is empty whatever its type (pxlib reads it as the lowest value)
    if (std::all_of(aData, aData + f.Size, [](char c) { return c == 0; }))
        return {};
    switch (f.Type) {
    case TPdxType::Alpha: {
        const int n = int(qstrnlen(aData, f.Size));
        if (n == 0)
            return {};
        return DecodeCodePage(QByteArray(aData, n), m_codePage);
    }
    case TPdxType::Date:
    case TPdxType::Time:
    case TPdxType::Long:
    case TPdxType::AutoInc: {
        long v = 0;
        if (PX_get_data_long(m_doc, data, f.Size, &v) < 1)
            return {};
        if (f.Type == TPdxType::Date)
            return QDate::fromJulianDay(v + PdxDayBase);
        if (f.Type == TPdxType::Time)
            return QTime::fromMSecsSinceStartOfDay(int(v));
        return qlonglong(v);
    }
    case TPdxType::Short: {
        short v = 0;
        if (PX_get_data_short(m_doc, data, f.Size, &v) < 1)
            return {};
        return qlonglong(v);
    }
    case TPdxType::Logical: {
        char v = 0;
        if (PX_get_data_byte(m_doc, data, f.Size, &v) < 1)
            return {};
        return v != 0;
    }
    case TPdxType::Number:
    case TPdxType::Currency:
    case TPdxType::Timestamp: {
        double v = 0;
        if (PX_get_data_double(m_doc, data, f.Size, &v) < 1)
            return {};
        if (f.Type != TPdxType::Timestamp)
            return v;
        if (!std::isfinite(v) || std::abs(v) > MaxTimestampMs)
            fail(QStringLiteral(": the field %1 holds no timestamp").arg(f.Name));
        const qint64 ms = qint64(v);
        const qint64 days = ms / qint64(MsPerDay);
        return QDateTime(QDate::fromJulianDay(days + PdxDayBase),
                         QTime::fromMSecsSinceStartOfDay(int(ms - days * qint64(MsPerDay))));
    }
    case TPdxType::Bcd: {
        char *text = nullptr;
        void *allocated = nullptr;
        pxlibAllocation = &allocated;
        const int rc = PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char *>(data), f.Decimals, &text);
        pxlibAllocation = nullptr;
        if (!text && allocated)
            std::free(allocated); // digits that are no number: pxlib keeps its text
        QVariant v;
        if (rc > 0 && text) {
            const QString exact = PdxDecimalText(QString::fromLatin1(text), f.Decimals);
            if (!exact.isEmpty())
                v = exact;
        }
        if (text)
            m_doc->free(m_doc, text);
        return v;
    }
    case TPdxType::Bytes: {
        const QByteArray bytes(aData, f.Size);
        if (bytes.count('\0') == bytes.size())
            return {};
        return bytes;
    }
    case TPdxType::Memo:
    case TPdxType::FmtMemo: {
        const QByteArray bytes = memoBytes(f, aData);
        if (bytes.isEmpty())
            return {};
        return DecodeCodePage(bytes, m_codePage);
    }
    case TPdxType::Blob:
    case TPdxType::Ole:
    case TPdxType::Graphic: {
        const QByteArray bytes = memoBytes(f, aData);
        if (bytes.isEmpty())
            return {};
        return bytes;
    }
    }
    return {};
}

QVariantList TPdxTable::Record(int aRecNo, QByteArray *aRaw)
{
    m_reads->arm();
    QByteArray record(PX_get_recordsize(m_doc), '\0');
    if (aRecNo < 0 || aRecNo >= RecordCount() || !PX_get_record(m_doc, aRecNo, record.data()))
        fail(QStringLiteral(": record %1 cannot be read").arg(aRecNo + 1));
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i)
        values << fieldValue(i, record.constData() + m_offsets[i]);
    if (aRaw)
        *aRaw = record;
    return values;
}

QList<TPdxRawRecord> TPdxTable::RawRecords()
{
    const int count = RecordCount();
    QList<TPdxRawRecord> records = PdxBlockRecords(m_bytes);
    if (records.size() == count)
        return records;
    // blocks pxlib counts otherwise: its own reading, record by record
    records.clear();
    const int size = PX_get_recordsize(m_doc);
    for (int r = 0; r < count; ++r) {
        m_reads->arm();
        QByteArray bytes(size, '\0');
        if (!PX_get_record(m_doc, r, bytes.data()))
            fail(QStringLiteral(": record %1 cannot be read").arg(r + 1));
        records.append({-1, bytes});
    }
    return records;
}

QVariant TPdxTable::Value(int aField, const QByteArray &aRaw)
{
    if (aField < 0 || aField >= m_fields.size() || aRaw.size() != PX_get_recordsize(m_doc))
        fail(QStringLiteral(": a record of %1 bytes has no field %2").arg(aRaw.size()).arg(aField + 1));
    return fieldValue(aField, aRaw.constData() + m_offsets[aField]);
}

QList<TPdxRawRecord> PdxBlockRecords(const QByteArray &aTable)
{
    QList<TPdxRawRecord> records;
    if (aTable.size() < HeaderMin)
        return records;
    const auto *h = reinterpret_cast<const uchar *>(aTable.constData());
    const quint32 key = encryptionKey(h);
    const qint64 headerSize = qFromLittleEndian<quint16>(h + HdrHeaderSize);
    const qint64 blockSize = h[HdrMaxTableSize] * 0x400;
    const int recordSize = qFromLittleEndian<quint16>(h + HdrRecordSize);
    const int fileBlocks = qFromLittleEndian<quint16>(h + HdrFileBlocks);
    const qint64 count = qFromLittleEndian<quint32>(h + HdrNumRecords);
    if (recordSize <= 0 || blockSize <= BlockHeadSize || headerSize < HeaderMin)
        return records;
    records.reserve(qsizetype(qMin<qint64>(count, aTable.size() / recordSize)));
    QList<bool> seen(fileBlocks + 1, false);
    QByteArray plain;
    int block = qFromLittleEndian<quint16>(h + HdrFirstBlock);
    while (block != 0 && block <= fileBlocks && !seen[block] && records.size() < count) {
        seen[block] = true;
        const qint64 at = headerSize + qint64(block - 1) * blockSize;
        if (at + blockSize > aTable.size())
            break;
        const char *data = aTable.constData() + at;
        if (key) {
            QByteArray cipher(data, blockSize);
            plain.resize(blockSize);
            px_decrypt_db_block(reinterpret_cast<uchar *>(cipher.data()),
                                reinterpret_cast<uchar *>(plain.data()), long(key), long(blockSize),
                                long(block));
            data = plain.constData();
        }
        // the offset of the block's last record: one record less than none in an empty block
        const int last = qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(data) + 4);
        const int inBlock = last < 0 ? 0 : last / recordSize + 1;
        if (BlockHeadSize + qint64(inBlock) * recordSize > blockSize)
            break;
        for (int r = 0; r < inBlock && records.size() < count; ++r) {
            const qint64 offset = BlockHeadSize + qint64(r) * recordSize;
            records.append({key ? -1 : at + offset, QByteArray(data + offset, recordSize)});
        }
        block = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(data));
    }
    return records;
}

QString PdxCompanionFile(const QString &aTable, const QString &aExtension)
{
    const QFileInfo info(aTable);
    const QString base = info.completeBaseName();
    const QString wanted = base + u'.' + aExtension;
    if (QFileInfo::exists(info.dir().filePath(wanted)))
        return info.dir().filePath(wanted);
    // the table's own name first; a name in another case that a table of its own has (a case
    // twin: Stock.db beside stock.db) is that table's
    const QFileInfoList files = info.dir().entryInfoList(QDir::Files, QDir::Name);
    const auto isTable = [&](const QString &aBase) {
        return std::any_of(files.begin(), files.end(), [&](const QFileInfo &f) {
            return f.completeBaseName() == aBase &&
                   f.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
        });
    };
    QString other;
    for (const QFileInfo &f : files) {
        if (f.fileName().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (f.completeBaseName() == base)
            return f.absoluteFilePath();
        if (other.isEmpty() && !isTable(f.completeBaseName()))
            other = f.absoluteFilePath();
    }
    return other;
}

namespace
{

// A table's validity checks (".VAL"), as read here (numbers little-endian):
//   0x00  byte    file version, 0x09 to 0x0B
//   0x15  byte    number of check records
//   0x35  uint32  offset of the footer
//   0x39  the check records, 0x17 bytes each: the field's number counting from 1 (byte), the
//         required flag (byte, 1: the field must have a value), then the picture, minimum,
//         maximum, default and lookup of the field, which are not read here
//   footer: the table's field count (uint16), then its field names, each ended by a 0 byte
// A file whose version, records or footer do not fit the table is not read.
constexpr int ValVersion = 0x00;
constexpr int ValFirstVersion = 0x09;
constexpr int ValLastVersion = 0x0B;
constexpr int ValCheckCount = 0x15;
constexpr int ValFooter = 0x35;
constexpr int ValChecks = 0x39;
constexpr int ValCheckSize = 0x17;
constexpr int ValCheckRequired = 0x01;

} // namespace

QList<bool> TPdxTable::RequiredFields() const
{
    const QString file = PdxCompanionFile(m_file, QStringLiteral("val"));
    if (file.isEmpty())
        return {};
    QFile val(file);
    if (!val.open(QIODevice::ReadOnly))
        Abort(QStringLiteral("%1: %2").arg(file, val.errorString()));
    const QByteArray bytes = val.readAll();
    auto refuse = [&](const QString &why) {
        Abort(QStringLiteral("%1 holds no validity checks of %2: %3").arg(file, m_file, why));
    };
    const auto *v = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < ValChecks)
        refuse(QStringLiteral("it is shorter than its header"));
    if (v[ValVersion] < ValFirstVersion || v[ValVersion] > ValLastVersion)
        refuse(QStringLiteral("it names the unknown version %1").arg(v[ValVersion]));
    const int checks = v[ValCheckCount];
    const qint64 footer = qFromLittleEndian<quint32>(v + ValFooter);
    if (footer < ValChecks + qint64(checks) * ValCheckSize || footer + 2 > size)
        refuse(QStringLiteral("its %1 checks and its footer at %2 do not fit its %3 bytes")
                   .arg(checks)
                   .arg(footer)
                   .arg(size));
    // the footer names the table's fields: a file of another table is not taken
    const int count = qFromLittleEndian<quint16>(v + footer);
    if (count != m_fields.size())
        refuse(QStringLiteral("it names %1 fields, the table has %2").arg(count).arg(m_fields.size()));
    qint64 at = footer + 2;
    for (const TPdxField &f : m_fields) {
        const qint64 end = bytes.indexOf('\0', at);
        if (end < 0)
            refuse(QStringLiteral("its field names are cut short"));
        const QString name = DecodeCodePage(bytes.mid(at, end - at), m_codePage);
        if (name.compare(f.Name, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("it names the field %1 where the table has %2").arg(name, f.Name));
        at = end + 1;
    }
    QList<bool> required(m_fields.size(), false);
    for (int i = 0; i < checks; ++i) {
        const uchar *check = v + ValChecks + qint64(i) * ValCheckSize;
        const int field = check[0];
        if (field < 1 || field > m_fields.size())
            refuse(QStringLiteral("its check %1 is for the field number %2").arg(i + 1).arg(field));
        if (check[ValCheckRequired] > 1)
            refuse(QStringLiteral("its check %1 has the required flag %2")
                       .arg(i + 1)
                       .arg(check[ValCheckRequired]));
        required[field - 1] = required[field - 1] || check[ValCheckRequired] == 1;
    }
    return required;
}

QList<bool> PdxRequiredFieldsOrNone(const TPdxTable &aTable)
{
    try {
        return aTable.RequiredFields();
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
        return {};
    }
}

QString PdxCodePageName(int aNumber)
{
    return codePageNameOf(aNumber);
}
