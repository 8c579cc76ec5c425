// Paradox tables changed through a BDE directory alias keep what they hold exactly: a record
// the change does not touch keeps its bytes, whatever its field types; BCD values keep every
// one of their 32 digits from the file to SQL, the model's fields and back, and a value of more
// decimals than the field has is rounded half-up once; an auto-increment value is not changed.
#include "pdxtable.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "pdxtesthelpers.h"
#include "rtl.h"
#include "udbbde.h"
#include "udbselect.h"

using namespace pdxtest;

namespace
{

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value of one field for pxlib: written into the field's bytes of the record; none leaves
// them 0 (no value).
using Put = std::function<void(pxdoc_t *, char *, const Column &)>;

Put longValue(long v)
{
    return [v](pxdoc_t *doc, char *data, const Column &c) { PX_put_data_long(doc, data, c.size, int(v)); };
}
Put shortValue(short v)
{
    return [v](pxdoc_t *doc, char *data, const Column &c) { PX_put_data_short(doc, data, c.size, v); };
}
Put doubleValue(double v)
{
    return [v](pxdoc_t *doc, char *data, const Column &c) { PX_put_data_double(doc, data, c.size, v); };
}
Put byteValue(char v)
{
    return [v](pxdoc_t *doc, char *data, const Column &c) { PX_put_data_byte(doc, data, c.size, v); };
}
Put textValue(const QByteArray &v)
{
    return [v](pxdoc_t *doc, char *data, const Column &c) {
        QByteArray copy = v;
        switch (c.type) {
        case pxfAlpha:
            PX_put_data_alpha(doc, data, c.size, copy.data());
            break;
        case pxfBCD:
            PX_put_data_bcd(doc, data, c.decimals, copy.data());
            break;
        case pxfBytes:
            copy.resize(c.size, '\0');
            PX_put_data_bytes(doc, data, c.size, copy.data());
            break;
        default: // memos and blobs
            PX_put_data_blob(doc, data, c.size, copy.data(), int(copy.size()));
        }
    };
}

long pdxDay(int y, int m, int d)
{
    return long(QDate(y, m, d).toJulianDay() - 1721425);
}

// A keyed table made through pxlib: Code (the key), Note, then the field of the case, with its
// memo file and primary index.
void makeTable(const QString &path, const Column &aField, const QList<Put> &aValues)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    const QList<Column> columns{{"Code", pxfAlpha, 4}, {"Note", pxfAlpha, 10}, aField};
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 3)); // pxlib frees it
    for (int i = 0; i < 3; ++i)
        fields[i] =
            pxfield_t{strdup(columns[i].name), char(columns[i].type), columns[i].size, columns[i].decimals};
    ASSERT_GE(PX_create_file(doc, fields, 3, QFile::encodeName(path).constData(), pxfFileTypIndexDB), 0);
    PX_set_value(doc, "codepage", 852);
    PX_set_value(doc, "numprimkeys", 1);
    QString memo = path;
    memo.chop(3);
    ASSERT_GE(PX_set_blob_file(doc, QFile::encodeName(memo + ".mb").constData()), 0);
    const char *codes[] = {"A1", "B2", "C3"};
    for (int r = 0; r < aValues.size(); ++r) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        PX_put_data_alpha(doc, record.data(), 4, const_cast<char *>(codes[r]));
        QByteArray note = QByteArray("note") + QByteArray::number(r + 1);
        PX_put_data_alpha(doc, record.data() + 4, 10, note.data());
        if (aValues[r])
            aValues[r](doc, record.data() + 14, aField);
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    writeIndexAndClose(doc, path, {columns[0]});
}

// Each record's bytes and values as our reader gives them.
struct Read {
    QList<QByteArray> raw;
    QList<QVariantList> values;
};
Read readTable(const QString &path)
{
    TPdxTable table(path);
    Read read;
    for (int r = 0; r < table.RecordCount(); ++r) {
        QByteArray raw;
        read.values << table.Record(r, &raw);
        read.raw << raw;
    }
    return read;
}

// The records pxlib's own reader finds in the table.
int pxlibRecordCount(const QString &path)
{
    pxdoc_t *doc = PX_new();
    const int n = PX_open_file(doc, QFile::encodeName(path).constData()) < 0 ? -1 : PX_get_num_records(doc);
    PX_close(doc);
    PX_delete(doc);
    return n;
}

} // namespace

// A table of each field type, a text field of its first record changed through SQL: the other
// records keep their bytes, memo pointers included, the changed record's field of the case
// keeps its bytes too, and the memo file stays as it was; pxlib and our reader read the table
// back.
TEST(PdxExact, EachFieldType_survivesAnUnrelatedChange_byteForByte)
{
    const double noon = double(pdxDay(2021, 3, 4)) * 86400000.0 + 12 * 3600000.0 + 345;
    const struct {
        const char *name;
        Column field;
        QList<Put> values;
    } cases[] = {
        {"long", {"Val", pxfLong, 4}, {longValue(2147483647), longValue(-2147483647), {}}},
        {"short", {"Val", pxfShort, 2}, {shortValue(32767), shortValue(-32767), shortValue(0)}},
        {"autoinc", {"Val", pxfAutoInc, 4}, {longValue(7), longValue(3), longValue(1000)}},
        {"date", {"Val", pxfDate, 4}, {longValue(pdxDay(1, 1, 1)), longValue(pdxDay(2024, 2, 29)), {}}},
        {"time", {"Val", pxfTime, 4}, {longValue(86399999), longValue(1), {}}},
        {"timestamp", {"Val", pxfTimestamp, 8}, {doubleValue(noon), doubleValue(noon + 86400001), {}}},
        {"logical", {"Val", pxfLogical, 1}, {byteValue(1), byteValue(0), {}}},
        {"bytes", {"Val", pxfBytes, 6}, {textValue("\x01\x02\0\xff"), textValue("abcdef"), {}}},
        {"number", {"Val", pxfNumber, 8}, {doubleValue(0.1), doubleValue(-1.7976931348623157e308), {}}},
        {"currency", {"Val", pxfCurrency, 8}, {doubleValue(1234.565), doubleValue(-0.01), {}}},
        {"bcd",
         {"Val", pxfBCD, 17, 2},
         {textValue("99999999999999.99"), textValue("12345678901234.56"),
          textValue("1234567890123456789012.34")}},
        {"bcd, no decimals",
         {"Val", pxfBCD, 17, 0},
         // (pxlib stores digits without a point as 0)
         {textValue("-99999999999999999999999999999999."), textValue("1."), {}}},
        {"memo",
         {"Val", pxfMemoBLOb, 15},
         {textValue(QByteArray(3000, 'm')), textValue("short"), textValue(QByteArray(300, 'x'))}},
        {"blob",
         {"Val", pxfBLOb, 10},
         {textValue(QByteArray(20000, '\x7f')), {}, textValue(QByteArray("\0\1\2", 3))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("t.db");
        makeTable(path, c.field, c.values);
        const Read before = readTable(path);
        ASSERT_EQ(before.raw.size(), 3);
        const QByteArray memo = bytesOf(dir.filePath("t.mb"));
        {
            auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
            model->ExecSQL(QStringLiteral("UPDATE t SET Note = 'changed' WHERE Code = 'A1';"));
        }
        const Read after = readTable(path);
        ASSERT_EQ(after.raw.size(), 3);
        EXPECT_EQ(after.values[0][1].toString(), QStringLiteral("changed"));
        for (int r = 1; r < 3; ++r)
            EXPECT_EQ(after.raw[r].toHex(), before.raw[r].toHex()) << "record " << r + 1;
        EXPECT_EQ(after.raw[0].mid(14).toHex(), before.raw[0].mid(14).toHex());
        // the memos stay where they are: the memo file is as it was
        EXPECT_EQ(bytesOf(dir.filePath("t.mb")), memo);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(after.values[r][2], before.values[r][2]) << "record " << r + 1;
        EXPECT_EQ(pxlibRecordCount(path), 3);
    }
}

// BCD values of 16 and 22 digits: shown by SQL and the model's fields digit for digit, written
// back so through the model's update and through SQL; a value of more decimals is rounded
// half-up once, one of more digits than the field has is refused naming the field, and keys
// that only differ past a double's digits are two keys.
TEST(PdxExact, BcdValues_keepEveryDigit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("goods.db");
    makeTable(path, {"Price", pxfBCD, 17, 2},
              {textValue("99999999999999.99"), textValue("12345678901234.56"),
               textValue("1234567890123456789012.34")});
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
    EXPECT_EQ(query(model.get(), "SELECT Code, Price FROM goods ORDER BY Code"),
              (QStringList{"A1|99999999999999,99", "B2|12345678901234,56", "C3|1234567890123456789012,34"}));

    // the data page's update: the edited values as the fields hold them
    TMavFields set, where;
    set.AddField("Price", kft_float)->SetString("1234567890123456789012,35");
    where.AddField("Code", kft_string, "A1");
    model->Update(&set, &where, "goods");
    EXPECT_EQ(readTable(path).values[0][2].toString(), QStringLiteral("1234567890123456789012.35"));

    const struct {
        const char *value;
        const char *stored; // empty: refused naming the field
    } cases[] = {
        {"'99999999999999.99'", "99999999999999.99"},
        {"'1.005'", "1.01"},
        {"2.675", "2.68"},
        {"'-0.005'", "-0.01"},
        {"'0.004'", "0.00"},
        {"'99999999999999999999999999999.995'", "100000000000000000000000000000.00"},
        {"42", "42.00"},
        {"'1e30'", ""},
        {"'12x'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QString text = abortText([&] {
            model->ExecSQL(QStringLiteral("UPDATE goods SET Price = %1 WHERE Code = 'B2';").arg(c.value));
        });
        if (*c.stored) {
            EXPECT_EQ(text, "<no failure>");
            EXPECT_EQ(readTable(path).values[1][2].toString(), QLatin1String(c.stored));
        } else {
            EXPECT_TRUE(text.contains(QLatin1String("Price"))) << text.toStdString();
        }
    }

    // a table keyed by a BCD field: keys a double cannot tell apart
    QTemporaryDir keyed;
    makeTable(keyed.filePath("k.db"), {"Val", pxfBCD, 17, 2}, {});
    auto other = OpenDbModel(QStringLiteral("BDE-PDX"), keyed.path() + "/", {}, {});
    other->ExecSQL(QStringLiteral("INSERT INTO k (Code, Val) VALUES ('X', '12345678901234567.01');"));
    other->ExecSQL(QStringLiteral("INSERT INTO k (Code, Val) VALUES ('Y', '12345678901234567.02');"));
    EXPECT_EQ(query(other.get(), "SELECT Val FROM k WHERE Val > 12345678901234567 ORDER BY Code"),
              (QStringList{"12345678901234567,01", "12345678901234567,02"}));
    EXPECT_EQ(query(other.get(), "SELECT Code FROM k WHERE Val = '12345678901234567.01'"), QStringList{"X"});
    EXPECT_EQ(query(other.get(), "SELECT Code FROM k WHERE Val < 1e20 AND Val > 1.2e16"),
              (QStringList{"X", "Y"}));
    // ordered by their values, not by their letters
    other->ExecSQL(
        QStringLiteral("INSERT INTO k (Code, Val) VALUES ('A', 9.5), ('B', '-10'), ('C', 10.25);"));
    EXPECT_EQ(query(other.get(), "SELECT Code FROM k ORDER BY Val"), (QStringList{"B", "A", "C", "X", "Y"}));
    EXPECT_EQ(query(other.get(), "SELECT MIN(Val), MAX(Val) FROM k"),
              QStringList{"-10.00|12345678901234567.02"}); // expressions: the engine's texts
}

// An update of an auto-increment field is refused naming the field, and nothing is written; the
// same value, or another field, is taken.
TEST(PdxExact, AutoIncrementKeyUpdate_isRefusedNamingTheField)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("t.db");
    PX_boot();
    pxdoc_t *doc = PX_new();
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 2));
    fields[0] = pxfield_t{strdup("Id"), pxfAutoInc, 4, 0};
    fields[1] = pxfield_t{strdup("Note"), pxfAlpha, 10, 0};
    ASSERT_GE(PX_create_file(doc, fields, 2, QFile::encodeName(path).constData(), pxfFileTypIndexDB), 0);
    PX_set_value(doc, "numprimkeys", 1);
    for (int i = 1; i <= 4; ++i) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        PX_put_data_long(doc, record.data(), 4, i);
        QByteArray note = QByteArray("n") + QByteArray::number(i);
        PX_put_data_alpha(doc, record.data() + 4, 10, note.data());
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    writeIndexAndClose(doc, path, {{"Id", pxfAutoInc, 4}});

    for (const char *kind : {"BDE-PDX", "BDE"}) {
        SCOPED_TRACE(kind);
        auto model = OpenDbModel(QLatin1String(kind), dir.path() + "/", {}, {});
        const QByteArray before = bytesOf(path);
        const QString text =
            abortText([&] { model->ExecSQL(QStringLiteral("UPDATE t SET Id = 40 WHERE Id = 4;")); });
        EXPECT_TRUE(text.contains(QLatin1String("The field Id of the Paradox table t is an auto-increment")))
            << text.toStdString();
        EXPECT_EQ(bytesOf(path), before);
    }
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
    model->ExecSQL(QStringLiteral("UPDATE t SET Id = 4, Note = 'same id' WHERE Id = 4;"));
    EXPECT_EQ(query(model.get(), "SELECT Id, Note FROM t WHERE Id >= 3"), (QStringList{"3|n3", "4|same id"}));
    // the data page's update of the row: the model leaves the field out
    TMavFields set, where;
    set.AddField("Id", kft_autoinc)->SetString("40");
    set.AddField("Note", kft_string)->SetString("edited");
    where.AddField("Id", kft_autoinc, "4");
    model->Update(&set, &where, "t");
    EXPECT_EQ(query(model.get(), "SELECT Id, Note FROM t WHERE Id >= 3"), (QStringList{"3|n3", "4|edited"}));
    EXPECT_EQ(pxlibRecordCount(path), 4);
}

// A memo changed in one record goes to the end of the memo file; what the file held stays as
// it was, and so do the other records.
TEST(PdxExact, ChangedMemo_isAddedAtTheEndOfTheMemoFile_theOthersStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("t.db");
    makeTable(path, {"Val", pxfMemoBLOb, 15},
              {textValue(QByteArray(3000, 'm')), textValue("short"), textValue(QByteArray(300, 'x'))});
    const Read before = readTable(path);
    const QByteArray memo = bytesOf(dir.filePath("t.mb"));
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
    model->ExecSQL(
        QStringLiteral("UPDATE t SET Val = replace(hex(zeroblob(3000)), '0', 'y') WHERE Code = 'B2';"));
    const Read after = readTable(path);
    ASSERT_EQ(after.values.size(), 3);
    EXPECT_EQ(after.values[1][2].toString(), QString(6000, u'y'));
    for (int r : {0, 2}) {
        EXPECT_EQ(after.raw[r].toHex(), before.raw[r].toHex()) << "record " << r + 1;
        EXPECT_EQ(after.values[r][2], before.values[r][2]) << "record " << r + 1;
    }
    const QByteArray grown = bytesOf(dir.filePath("t.mb"));
    EXPECT_GT(grown.size(), memo.size());
    EXPECT_EQ(grown.left(memo.size()), memo);
    EXPECT_EQ(pxlibRecordCount(path), 3);
}
