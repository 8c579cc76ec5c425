// Fuzz target of a text table's own files as the model opens and saves them: the definition,
// the row file and the long-text file are read, every cell and long text of the rows is read,
// a row of every column type is appended and saved, and the table is opened again: it must hold
// the rows it had and the new one after them, whatever the row file's line breaks and encoding.
// Input: the definition, the row file and the long-text file, split at NUL bytes.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rtl.h"
#include "txttable.h"

namespace
{

// A cell value of the column's kind.
QString valueFor(TMavFieldType type)
{
    switch (type) {
    case kft_integer:
    case kft_smallint:
    case kft_autoinc:
        return QStringLiteral("-42");
    case kft_float:
        return QStringLiteral("3,25");
    case kft_date:
        return QStringLiteral("29.2.2004");
    case kft_datetime:
        return QStringLiteral("31.12.1999 23:59:58");
    case kft_boolean:
        return QStringLiteral("1");
    case kft_memo:
        return QStringLiteral("čaj\r\n|x| [SECTION]\r\n") + QString(90, u'm');
    default:
        return QStringLiteral("Žluť|\\.x y");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    const FuzzTempDir dir("txtfiles");
    if (!dir.isValid())
        return 0;
    dir.write(QStringLiteral("t.def"), parts.value(0));
    if (parts.size() > 1)
        dir.write(QStringLiteral("t.txt"), parts.value(1));
    if (parts.size() > 2)
        dir.write(QStringLiteral("t.big"), parts.value(2));
    // without a model the table's files are found beside the working folder
    if (!QDir::setCurrent(dir.path()))
        return 0;

    QStringList rows;
    QString added;
    {
        TTxtTableList list(nullptr);
        TTxtTable *t = nullptr;
        try {
            t = list.GetTable(QStringLiteral("t"));
        } catch (const Exception &) {
            return 0;
        }
        rows = t->toQStringList();
        const int columns = t->Fields->Count();
        for (int r = 0; r < t->Count() && r < 64; ++r)
            for (int c = 1; c <= columns + 1; ++c) {
                QString value;
                t->GetValue((*t)[r], c, value);
                if (c <= columns && t->Fields->GetField(c - 1)->FieldType() == kft_memo)
                    (void)t->ReadMemo(value);
            }
        TMavFields record;
        for (int c = 0; c < columns; ++c) {
            TMavField *column = t->Fields->GetField(c);
            record.AddField(column->Name(), column->FieldType(), valueFor(column->FieldType()));
        }
        try {
            t->Insert(&record);
            added = (*t)[t->Count() - 1];
            t->SaveData();
        } catch (const Exception &) {
            added.clear();
        }
        if (!added.isEmpty()) {
            // the rows read back as they were, the new one after them
            TTxtTableList again(nullptr);
            TTxtTable *back = again.GetTable(QStringLiteral("t"));
            fuzzCheck(back->toQStringList() == rows + QStringList{added});
            fuzzCheck(back->Fields->Count() == columns);
        }
        try {
            t->SaveDef();
            t->LoadDef();
            fuzzCheck(t->Fields->Count() == columns);
        } catch (const Exception &) {
        }
    }
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
