// Fuzz target of the dBase engine's readers: table header, descriptors and records, memo blocks,
// index pages (navigation, search, insertion and deletion on whatever the pages say).
// Input: two little-endian 16-bit lengths, then the table bytes, the memo bytes and the index bytes.
// The top bit of the memo length names the index t.mdx (a multiple-index file), else t.ndx.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "dbffile.h"
#include "dbfindex.h"
#include "fuzzsupport.h"

namespace
{

void exercise(const QString &dir, const QString &indexName)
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
        TIndexFile file(dir + u'/' + indexName, TPagedFile::pfmReadWrite, &table);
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
    const size_t memoLen = std::min<size_t>(data[2] | ((data[3] & 0x7f) << 8), size - 4 - tableLen);
    const QString indexName = data[3] & 0x80 ? QStringLiteral("t.mdx") : QStringLiteral("t.ndx");
    const FuzzTempDir dir("dbf");
    if (!dir.isValid())
        return 0;
    dir.write(QStringLiteral("t.dbf"), data + 4, tableLen);
    dir.write(QStringLiteral("t.dbt"), data + 4 + tableLen, memoLen);
    dir.write(indexName, data + 4 + tableLen + memoLen, size - 4 - tableLen - memoLen);
    try {
        exercise(dir.path(), indexName);
    } catch (const Exception &) {
    }
    return 0;
}
