// Fuzz target of the XML table: any bytes as a table file either fail to open with
// EDatabaseError or open; then a row is appended, the table is written and opened again, and
// it must read back the same definitions and rows.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "rtl.h"
#include "xmltable.h"

namespace
{

// A value of each kind with what needs escaping in a file.
QVariant valueFor(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        return qint64(-42);
    case ftAutoInc:
        return {}; // the table numbers it
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return 2.5;
    case ftBoolean:
        return true;
    case ftDate:
        return QDate(2024, 2, 29);
    case ftTime:
        return QTime(23, 59, 58, 7);
    case ftDateTime:
    case ftTimeStamp:
        return QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5));
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
        return QByteArray("\0\1<&>\"", 7);
    default:
        return QStringLiteral(" R&D; &nbsp; <a href=\"x\">'y'</a>\r\n\tž ");
    }
}

bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.typeId() == b.typeId() && a == b;
}

std::vector<QList<QVariant>> rowsOf(TXmlTable &t)
{
    std::vector<QList<QVariant>> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QList<QVariant> row;
        for (int k = 0; k < t.FieldCount(); ++k)
            row << t.Fields(k)->AsVariant();
        rows.push_back(row);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString dir =
        QDir::tempPath() + QStringLiteral("/kel_fuzz_xmltable_%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/t.xml");
    const auto cleanUp = [&] {
        QFile::remove(file);
        QDir().rmdir(dir);
    };
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            cleanUp();
            return 0;
        }
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    std::vector<TXmlFieldDef> defs;
    std::vector<QList<QVariant>> before;
    {
        TXmlTable t;
        t.FileName = file;
        try {
            t.Open();
        } catch (const EDatabaseError &) {
            cleanUp();
            return 0;
        }
        t.Append();
        for (int k = 0; k < t.FieldCount(); ++k)
            t.Fields(k)->SetAsVariant(valueFor(t.FieldDefs[size_t(k)].DataType));
        try {
            t.Post();
        } catch (const EDatabaseError &) {
            t.Cancel();
        }
        defs = t.FieldDefs;
        before = rowsOf(t);
        try {
            t.SaveToFile();
        } catch (const EDatabaseError &) {
            abort(); // a table that opened could not be written
        }
    }

    TXmlTable again;
    again.FileName = file;
    try {
        again.Open();
    } catch (const EDatabaseError &) {
        abort(); // the table cannot read its own file
    }
    fuzzCheck(again.FieldDefs.size() == defs.size());
    for (size_t k = 0; k < defs.size(); ++k)
        fuzzCheck(again.FieldDefs[k].Name == defs[k].Name && again.FieldDefs[k].DataType == defs[k].DataType);
    const std::vector<QList<QVariant>> after = rowsOf(again);
    fuzzCheck(after.size() == before.size());
    for (size_t r = 0; r < after.size(); ++r)
        for (int k = 0; k < after[r].size(); ++k)
            fuzzCheck(same(after[r][k], before[r].value(k)));
    again.Close();
    cleanUp();
    return 0;
}
