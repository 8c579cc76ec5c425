// Fuzz target of the dBase engine's readers: table header, descriptors and records, memo blocks,
// index pages (navigation, search, insertion and deletion on whatever the pages say).
// Input: two little-endian 16-bit lengths, then the table bytes, the memo bytes and the index bytes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "dbffile.h"
#include "dbfindex.h"

namespace
{

const QString &workDir()
{
    static const QString dir = [] {
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = QStringLiteral("%1/fuzz_dbf_%2").arg(base).arg(::getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
}

void exercise(const QString &dir)
{
    TDbfFile table(dir + "/t.dbf", TPagedFile::pfmReadWrite);
    std::unique_ptr<TDbtFile> memo;
    try {
        memo = std::make_unique<TDbtFile>(dir + "/t.dbt", TPagedFile::pfmReadWrite, table.Version);
    } catch (const Exception &) {
    }
    QByteArray rec(table.RecordSize, '\0');
    const qint64 count = std::min<qint64>(table.RecordCount(), 64);
    for (qint64 r = 0; r < count; ++r) {
        table.ReadRecord(r, rec.data());
        for (int f = 0; f < table.FieldCount(); ++f) {
            const QVariant v = table.GetFieldData(f, rec.constData());
            if (memo && table.FieldInfos()[f].DataType == TDbfDataType::Memo) {
                qint64 block = v.toLongLong();
                const QByteArray text = memo->ReadMemo(block);
                if (r == 0)
                    memo->WriteMemo(block, text.size(), text + "x");
            }
        }
    }
    try {
        TIndexFile file(dir + "/t.ndx", TPagedFile::pfmReadWrite, &table);
        TIndex *index = file.Index();
        if (!index)
            return;
        int steps = 0;
        for (bool ok = index->First(); ok && steps < 10000; ok = index->Next())
            ++steps;
        for (bool ok = index->Last(); ok && steps < 20000; ok = index->Prev())
            ++steps;
        if (count > 0) {
            table.ReadRecord(0, rec.data());
            index->Insert(rec.constData(), 0);
            index->Insert(rec.constData(), count);
            index->DeleteKey(index->KeyFromRecord(rec.constData()), 1);
            index->FindNearest(index->KeyFromText(QStringLiteral("m")));
        }
        index->GetRecNo();
        index->GetRecordCount();
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        DbfShowMessage = [](const QString &) {};
        return true;
    }();
    (void)quiet;
    if (size < 4)
        return 0;
    const size_t tableLen = std::min<size_t>(data[0] | (data[1] << 8), size - 4);
    const size_t memoLen = std::min<size_t>(data[2] | (data[3] << 8), size - 4 - tableLen);
    const QString &dir = workDir();
    writeFile(dir + "/t.dbf", data + 4, tableLen);
    writeFile(dir + "/t.dbt", data + 4 + tableLen, memoLen);
    writeFile(dir + "/t.ndx", data + 4 + tableLen + memoLen, size - 4 - tableLen - memoLen);
    try {
        exercise(dir);
    } catch (const Exception &) {
    }
    return 0;
}
