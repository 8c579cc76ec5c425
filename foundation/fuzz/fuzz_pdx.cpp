// Fuzz target of the Paradox reader: a table (".db") with its memo file (".mb") and primary
// index (".px") beside it, read as a directory alias reads it: fields, primary index, every
// record with its memos. It must end in data or in EAbort, never in a hang or a crash.
// Input: the table's bytes, then, each after the marker "\n--pdx--\n", the memo file's and the
// index file's bytes (a file the input does not reach is not there).
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "pdxtable.h"
#include "rtl.h"

namespace
{

const QByteArray Marker("\n--pdx--\n");

void exercise(const QString &file)
{
    TPdxTable table(file);
    const QList<TPdxField> &fields = table.Fields();
    fuzzCheck(!fields.isEmpty());
    fuzzCheck(table.KeyFields() >= 0 && table.KeyFields() <= fields.size());
    table.CodePage();
    table.EncryptionKey();
    table.AutoIncValue();
    try {
        fuzzCheck(table.PrimaryIndexFields().size() <= fields.size());
    } catch (const Exception &) {
    }
    // a select reads every record and stops at the first that fails
    const int count = table.RecordCount();
    for (int r = 0; r < count; ++r)
        fuzzCheck(table.Record(r).size() == fields.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const FuzzTempDir dir("pdx");
    if (!dir.isValid())
        return 0;
    const char *names[] = {"t.db", "t.mb", "t.px"};
    qsizetype from = 0;
    for (const char *name : names) {
        const qsizetype to = input.indexOf(Marker, from);
        dir.write(QString::fromLatin1(name), input.mid(from, to < 0 ? -1 : to - from));
        if (to < 0)
            break;
        from = to + Marker.size();
    }
    try {
        exercise(dir.filePath(QStringLiteral("t.db")));
    } catch (const Exception &) {
    }
    return 0;
}
