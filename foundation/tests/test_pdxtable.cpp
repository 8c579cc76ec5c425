// Paradox tables behind a BDE directory alias: tables made here through pxlib (keyed ones with
// memos, blobs and BCD fields, encrypted ones) and one made byte by byte (with its memo file),
// read value by value, described, changed with their memo and index files written anew
// together; damaged headers are refused with the reason.
#include "pdxtable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
}

#include "dbftesthelpers.h"
#include "fulldisk.h"
#include "keltestpaths.h"
#include "pdxtesthelpers.h"
#include "rtl.h"
#include "udbbde.h"
#include "udbddl.h"

using namespace dbftest;
using namespace pdxtest;

namespace
{

// One cell of a row for pxlib: text (encoded by the caller), a number, or null.
struct Cell {
    enum Kind { Null, Text, Long, Double } kind = Null;
    QByteArray text;
    long lval = 0;
    double dval = 0;
};
Cell null()
{
    return {};
}
Cell text(const QByteArray &t)
{
    return {Cell::Text, t, 0, 0};
}
Cell lval(long v)
{
    return {Cell::Long, {}, v, 0};
}
Cell dval(double v)
{
    return {Cell::Double, {}, 0, v};
}

// Makes a table through pxlib with the header's code page and rows.
void makeTable(const QString &path, const QList<Column> &columns, const QList<QList<Cell>> &rows,
               int codePage = 852)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    auto *fields =
        static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * columns.size())); // pxlib frees it
    for (int i = 0; i < columns.size(); ++i)
        fields[i] = pxfield_t{strdup(columns[i].name), char(columns[i].type), columns[i].size, 0};
    ASSERT_GE(PX_create_file(doc, fields, int(columns.size()), QFile::encodeName(path).constData(),
                             pxfFileTypNonIndexDB),
              0);
    PX_set_value(doc, "codepage", float(codePage));
    for (const QList<Cell> &row : rows) {
        QList<pxval_t> storage(columns.size());
        QList<pxval_t *> values;
        for (int i = 0; i < columns.size(); ++i) {
            pxval_t &v = storage[i];
            v = pxval_t{};
            v.type = columns[i].type;
            v.isnull = row[i].kind == Cell::Null;
            if (row[i].kind == Cell::Text) {
                v.value.str.val = const_cast<char *>(row[i].text.constData());
                v.value.str.len = int(row[i].text.size());
            } else if (row[i].kind == Cell::Long) {
                v.value.lval = row[i].lval;
            } else {
                v.value.dval = row[i].dval;
            }
            values << &v;
        }
        ASSERT_GE(PX_insert_record(doc, values.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

// A keyed table (Code, Part; then Qty) and its primary index file, both through pxlib.
void makeKeyedTable(const QString &path)
{
    pxdoc_t *doc = PX_new();
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 3));
    fields[0] = pxfield_t{strdup("Code"), pxfAlpha, 6, 0};
    fields[1] = pxfield_t{strdup("Part"), pxfShort, 2, 0};
    fields[2] = pxfield_t{strdup("Qty"), pxfLong, 4, 0};
    ASSERT_GE(PX_create_file(doc, fields, 3, QFile::encodeName(path).constData(), pxfFileTypIndexDB), 0);
    PX_set_value(doc, "numprimkeys", 2);
    for (int i = 1; i <= 2; ++i) {
        pxval_t values[3] = {};
        values[0].value.str.val = const_cast<char *>("AB");
        values[0].value.str.len = 2;
        values[1].value.lval = i;
        values[2].value.lval = i * 10;
        pxval_t *row[3] = {&values[0], &values[1], &values[2]};
        ASSERT_GE(PX_insert_record(doc, row), 0);
    }
    writeIndexAndClose(doc, path, {{"Code", pxfAlpha, 6}, {"Part", pxfShort, 2}});
}

QByteArray cp852(const QString &s)
{
    return EncodeCodePage(s, QStringLiteral("IBM852"));
}

long pdxDate(int y, int m, int d)
{
    return long(QDate(y, m, d).toJulianDay() - 1721425);
}

// The records as pxlib's own reader (not the program's) sees them: "|"-joined values.
QStringList pxlibRecords(const QString &path)
{
    QStringList out;
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0)
        return {QStringLiteral("<cannot open>")};
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        pxval_t **values = PX_retrieve_record(doc, r);
        QStringList cells;
        for (int i = 0; i < PX_get_num_fields(doc); ++i) {
            const pxval_t *v = values[i];
            if (v->isnull)
                cells << QString();
            else if (v->type == pxfAlpha)
                cells << DecodeCodePage(QByteArray(v->value.str.val, v->value.str.len),
                                        QStringLiteral("IBM852"));
            else if (v->type == pxfNumber)
                cells << QString::number(v->value.dval);
            else
                cells << QString::number(v->value.lval);
            if (v->type == pxfAlpha && !v->isnull)
                doc->free(doc, v->value.str.val);
            doc->free(doc, values[i]);
        }
        doc->free(doc, values);
        out << cells.join(u'|');
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a call writes on the process's standard error.
QByteArray stderrOf(const std::function<void()> &call)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no capture>";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

class PdxDirectory : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;

    // people: every field type pxlib writes; stock: the table the changes go to.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const double stamp = double(pdxDate(2021, 3, 4)) * 86400000.0 + (13 * 3600 + 14 * 60 + 15) * 1000.0;
        makeTable(dir.filePath("people.db"),
                  {{"Id", pxfAutoInc, 4},
                   {"Name", pxfAlpha, 20},
                   {"Age", pxfShort, 2},
                   {"Points", pxfLong, 4},
                   {"Weight", pxfNumber, 8},
                   {"Salary", pxfCurrency, 8},
                   {"Active", pxfLogical, 1},
                   {"Born", pxfDate, 4},
                   {"Wakes", pxfTime, 4},
                   {"Seen", pxfTimestamp, 8}},
                  {{null(), text(cp852("Žluťoučký kůň")), lval(-12), lval(100000), dval(72.5), dval(1234.25),
                    lval(1), lval(pdxDate(1999, 12, 31)), lval((6 * 3600 + 30 * 60) * 1000), dval(stamp)},
                   {null(), text("Smith"), null(), null(), null(), null(), lval(0), null(), null(), null()}});
        makeTable(dir.filePath("stock.db"),
                  {{"Id", pxfAutoInc, 4}, {"Item", pxfAlpha, 8}, {"Qty", pxfLong, 4}},
                  {{null(), text("nail"), lval(10)},
                   {null(), text("screw"), lval(20)},
                   {null(), text("bolt"), lval(30)}});
        model = OpenDbModel(QStringLiteral("BDE"), dir.path() + "/", {}, {});
    }

    QString stock() const { return dir.filePath("stock.db"); }
};

} // namespace

TEST_F(PdxDirectory, Select_readsEveryFieldTypeInTheHeadersCodePage)
{
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"people", "stock"}));
    // a time column is left out of a select's columns, as the BDE left it; its text is there
    EXPECT_EQ(query(model.get(), "SELECT Id, Name, Age, Points, Weight, Salary, Active, Born, Wakes, Seen, "
                                 "CAST(Wakes AS TEXT) FROM people ORDER BY Id")
                  .join(u'\n')
                  .toStdString(),
              "1|Žluťoučký kůň|-12|100000|72,5|1234,25|1|31.12.1999|4.3.2021 13:14:15|06:30:00\n"
              "2|Smith|||||0|||");
    auto fields = model->GetTableFields("people");
    QStringList kinds;
    for (TMavField *f : *fields)
        kinds << f->Name().toLower() + u'=' + QString::number(int(f->FieldType()));
    // the time field is left out of a table's field list, as the BDE left it
    EXPECT_EQ(kinds,
              (QStringList{"id=" + QString::number(kft_autoinc), "name=" + QString::number(kft_string),
                           "age=" + QString::number(kft_integer), "points=" + QString::number(kft_integer),
                           "weight=" + QString::number(kft_float), "salary=" + QString::number(kft_float),
                           "active=" + QString::number(kft_boolean), "born=" + QString::number(kft_date),
                           "seen=" + QString::number(kft_datetime)}));
}

// A bytes field holds bytes, not text: described as a string of its size and left out of a
// select's columns and of the table's field list, as the BDE described and left it.
TEST_F(PdxDirectory, BytesField_isReadAsBytes_notAsText)
{
    makeTable(dir.filePath("raw.db"), {{"Id", pxfLong, 4}, {"Tag", pxfBytes, 4}},
              {{lval(1), text(QByteArray("\x01\xfe\x00\x7f", 4))}});
    model->Close();
    model->Open();
    EXPECT_EQ(query(model.get(), "SELECT Id, Tag FROM raw"), QStringList{"1"});
    auto fields = model->GetTableFields("raw");
    QStringList names;
    for (TMavField *f : *fields)
        names << f->Name().toLower();
    EXPECT_EQ(names, QStringList{"id"});
    TMavTableProperties p(model.get());
    model->GetTableProperties("raw", &p);
    ASSERT_EQ(p.Fields->Count(), 2);
    auto *tag = static_cast<TMavTableField *>(p.Fields->GetField(1));
    EXPECT_EQ(tag->FieldType(), kft_string);
    EXPECT_EQ(tag->Length, 4);
    // the bytes as they are stored
    EXPECT_EQ(query(model.get(), "SELECT hex(Tag) FROM raw"), QStringList{"01FE007F"});
}

// A header whose record count its data blocks do not hold would have pxlib read records that
// are not there or leave out ones that are: the table is refused with pxlib's note, and pxlib
// prints nothing of its own.
TEST_F(PdxDirectory, RecordCountTheBlocksDoNotHold_isRefusedWithPxlibsNote_notPrinted)
{
    const QString counted = dir.filePath("counted.db");
    for (const quint32 count : {2u, 5u}) { // the blocks hold three records
        QByteArray bytes = bytesOf(stock());
        qToLittleEndian(count, bytes.data() + 0x06);
        writeAll(counted, bytes);
        QString text;
        const QByteArray printed = stderrOf([&] {
            model->Close();
            model->Open();
            text = abortText([&] { query(model.get(), "SELECT * FROM counted"); });
        });
        EXPECT_TRUE(
            text.contains(counted + " is not a readable Paradox table") &&
            text.contains(QStringLiteral("does not match number of records in header (3 != %1)").arg(count)))
            << text.toStdString();
        EXPECT_EQ(printed.toStdString(), "");
    }
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM stock"), QStringList{"3"});
}

TEST_F(PdxDirectory, TableDescription_typesAndThePrimaryIndex)
{
    TMavTableProperties p(model.get());
    model->GetTableProperties("people", &p);
    const std::vector<std::tuple<const char *, TMavFieldType, int>> expected = {
        {"Id", kft_autoinc, 0},     {"Name", kft_string, 20}, {"Age", kft_smallint, 0},
        {"Points", kft_integer, 0}, {"Weight", kft_float, 0}, {"Salary", kft_float, 15},
        {"Active", kft_boolean, 0}, {"Born", kft_date, 0},    {"Wakes", kft_datetime, 0},
        {"Seen", kft_datetime, 0}};
    ASSERT_EQ(p.Fields->Count(), int(expected.size()));
    for (int i = 0; i < p.Fields->Count(); ++i) {
        auto *f = static_cast<TMavTableField *>(p.Fields->GetField(i));
        EXPECT_EQ(f->Name(), QString::fromLatin1(std::get<0>(expected[i])));
        EXPECT_EQ(f->FieldType(), std::get<1>(expected[i])) << f->Name().toStdString();
        EXPECT_EQ(f->Length, std::get<2>(expected[i])) << f->Name().toStdString();
    }
    EXPECT_EQ(p.Indexes->Count(), 0);

    // a keyed table: its index file holds the first two fields
    makeKeyedTable(dir.filePath("keyed.db"));
    model->Close();
    model->Open();
    EXPECT_EQ(query(model.get(), "SELECT Code, Part, Qty FROM keyed"), (QStringList{"AB|1|10", "AB|2|20"}));
    TMavTableProperties k(model.get());
    model->GetTableProperties("keyed", &k);
    ASSERT_EQ(k.Indexes->Count(), 1);
    TMavIndexFields *ix = k.Indexes->GetIndex(0);
    EXPECT_TRUE(ix->Options.Contains(ixPrimary));
    EXPECT_EQ(ix->GetIndexFields(), "code, part");
    const bool notNull[] = {true, true, false};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TMavTableField *>(k.Fields->GetField(i))->NotNull, notNull[i]) << i;

    // an index file that does not fit its table is refused, naming it; so is one whose header
    // gives more than the file holds (pxlib read on past its end for seconds)
    QByteArray other(0x800, '\0');
    other[0x04] = char(pxfFileTypPrimIndex);
    QByteArray beyond = bytesOf(dir.filePath("keyed.px")).left(301);
    qToLittleEndian(quint16(26882), beyond.data() + 0x21);
    for (const QByteArray &index : {other, beyond}) {
        QFile::remove(dir.filePath("keyed.px"));
        writeAll(dir.filePath("keyed.px"), index);
        const QString text = abortText([&] {
            TMavTableProperties p2(model.get());
            model->GetTableProperties("keyed", &p2);
        });
        EXPECT_TRUE(text.contains(dir.filePath("keyed.px")) && text.contains("primary index"))
            << text.toStdString();
    }
}

TEST_F(PdxDirectory, InsertUpdateDelete_writeTheFileAndLeaveAutoIncrementToIt)
{
    TMavFields row;
    row.AddField("Id", kft_autoinc, "77"); // a value the table does not take
    row.AddField("Item", kft_string, "washer");
    row.AddField("Qty", kft_integer, "40");
    model->Insert(&row, "stock");
    EXPECT_EQ(pxlibRecords(stock()), (QStringList{"1|nail|10", "2|screw|20", "3|bolt|30", "4|washer|40"}));

    // several records in one statement, deletes closing gaps as they go
    model->ExecSQL(QStringLiteral("UPDATE stock SET Qty = Qty + 1 WHERE Qty >= 20;"));
    model->ExecSQL(QStringLiteral("DELETE FROM stock WHERE Item IN ('nail', 'bolt');"));
    EXPECT_EQ(pxlibRecords(stock()), (QStringList{"2|screw|21", "4|washer|41"}));
    model->ExecSQL(QStringLiteral("INSERT INTO stock (Item, Qty) VALUES ('nut', NULL);"));
    EXPECT_EQ(query(model.get(), "SELECT Id, Item, Qty FROM stock ORDER BY Id"),
              (QStringList{"2|screw|21", "4|washer|41", "5|nut|"}));
}

TEST_F(PdxDirectory, Insert_writesEveryFieldTypeInTheHeadersCodePage)
{
    model->ExecSQL(QStringLiteral(
        "INSERT INTO people (Id, Name, Age, Points, Weight, Salary, Active, Born, Wakes, Seen) VALUES "
        "(50, 'Šťastný Ďábel', 7, -5, 0.25, 99.5, 'T', '2024-02-29', '23:59:58', '2000-01-01 00:00:01');"));
    EXPECT_EQ(query(model.get(), "SELECT Id, Name, Age, Points, Weight, Salary, Active, Born, Seen, "
                                 "CAST(Wakes AS TEXT) FROM people WHERE Id = 3")
                  .join(u'\n')
                  .toStdString(),
              "3|Šťastný Ďábel|7|-5|0,25|99,5|1|29.2.2024|1.1.2000 0:00:01|23:59:58");
    // pxlib reads back the text in the header's code page
    EXPECT_EQ(pxlibRecords(dir.filePath("people.db")).value(2).section(u'|', 1, 1),
              QStringLiteral("Šťastný Ďábel"));
    const QString text = abortText(
        [&] { model->ExecSQL(QStringLiteral("INSERT INTO people (Name, Born) VALUES ('x', 'tomorrow');")); });
    EXPECT_TRUE(text.contains("Born")) << text.toStdString();
}

TEST_F(PdxDirectory, FailedStatementOrRollback_leavesTheFileAsItWas)
{
    const QByteArray before = bytesOf(stock());
    // the second record's new name is too long: the first one must not stay changed
    const QString text =
        abortText([&] { model->ExecSQL(QStringLiteral("UPDATE stock SET Item = Item || 'xxxx';")); });
    EXPECT_TRUE(text.contains("Item")) << text.toStdString();
    EXPECT_EQ(bytesOf(stock()), before);

    model->BeginWork();
    model->ExecSQL(QStringLiteral("DELETE FROM stock WHERE Qty = 10;"));
    model->ExecSQL(QStringLiteral("INSERT INTO stock (Item, Qty) VALUES ('pin', 5);"));
    // a failing statement in the transaction undoes itself only
    EXPECT_NE(abortText([&] { model->ExecSQL(QStringLiteral("UPDATE stock SET Item = Item || 'xxxxx';")); }),
              "<no failure>");
    EXPECT_EQ(query(model.get(), "SELECT Item FROM stock ORDER BY Id"),
              (QStringList{"screw", "bolt", "pin"}));
    model->RollBackWork();
    EXPECT_EQ(bytesOf(stock()), before);
    EXPECT_EQ(pxlibRecords(stock()), (QStringList{"1|nail|10", "2|screw|20", "3|bolt|30"}));
}

// Indexes of a directory alias are not dropped or made: each is refused naming the kind of its
// table (a name the folder does not hold: the folder's kind, here Paradox); tables are.
TEST_F(PdxDirectory, TableAndIndexDDL_isRefusedNamingTheKindOfTable)
{
    auto *bde = dynamic_cast<TMavBdeModel *>(model.get());
    ASSERT_NE(bde, nullptr);
    const struct {
        const char *operation, *table, *expected;
    } cases[] = {{"Drop Table", "people", ""},
                 {"Create Index", "STOCK", "Create Index is not supported for Paradox tables"},
                 {"Drop Index", "customer", "Drop Index is not supported for Paradox tables"}};
    for (const auto &c : cases)
        EXPECT_EQ(bde->DirectoryRefusal(c.operation, c.table), c.expected) << c.table;
    // a data source's server does it
    TMavBdeModel dataSource;
    EXPECT_EQ(dataSource.DirectoryRefusal("Drop Table", "people"), QString());
}

// A table and its memo file written byte by byte, as Paradox 7 lays them out:
//  header (0x800 bytes): 0x00 record size 27; 0x02 header size 0x800; 0x04 file type 2 (no key);
//  0x05 blocks of 1 kB; 0x06 two records; 0x0A next block 1; 0x0C one block; 0x0E first and
//  0x10 last block 1; 0x21 four fields; 0x39 version 12 (7.x); 0x6A code page 1250;
//  0x78 field types and sizes: alpha 10, short 2, date 4, memo 11 (one leading byte and the
//  10-byte memo pointer); then a table name pointer, four field name pointers, the table name
//  in 261 bytes and the field names, each ended by a zero.
//  data block at 0x800: next 0, previous 0, 27 (bytes of records after the first), then
//  record 1: "Čaj" in windows-1250, short 5 (0x8005: the sign bit set for a positive value),
//  date 2000-02-29 (day 730179 = 0x800B2443), memo: its first byte 'D', pointer 0x1000 + entry
//  0, length 24, modification 1; record 2: "Kakao", short -3 (0x7FFD), null date, null memo.
//  memo file: a first 4 kB block, then at 0x1000 a block of small memos (type 3): after its
//  12-byte header, entry 0 = data at 0x150 (21 * 16), two 16-byte units, modification 1,
//  24 mod 16 = 8; at 0x1150 the 24 bytes "Dobrý den, čerstvý čaj!!" in windows-1250.
TEST(PdxFixture, HandMadeTableAndMemoFile_readValueByValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray db(0x800 + 0x400, '\0');
    auto u16 = [&](QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto u32 = [&](QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    u16(db, 0x00, 27);
    u16(db, 0x02, 0x800);
    db[0x04] = 2;
    db[0x05] = 1;
    u32(db, 0x06, 2);
    u16(db, 0x0A, 1);
    u16(db, 0x0C, 1);
    u16(db, 0x0E, 1);
    u16(db, 0x10, 1);
    u16(db, 0x21, 4);
    db[0x39] = 12;
    u16(db, 0x6A, 1250);
    const char types[] = {0x01, 10, 0x03, 2, 0x02, 4, 0x0C, 11};
    std::memcpy(db.data() + 0x78, types, sizeof types);
    int at = 0x78 + 8 + 4 + 4 * 4;
    std::memcpy(db.data() + at, "fixture", 7);
    at += 261;
    for (const char *name : {"Name", "Qty", "Day", "Note"}) {
        std::memcpy(db.data() + at, name, std::strlen(name));
        at += int(std::strlen(name)) + 1;
    }
    const QByteArray memo = EncodeCodePage(QStringLiteral("Dobrý den, čerstvý čaj!!"), "windows-1250");
    ASSERT_EQ(memo.size(), 24);
    u16(db, 0x804, 27);
    char *r1 = db.data() + 0x806;
    std::memcpy(r1, EncodeCodePage(QStringLiteral("Čaj"), "windows-1250").constData(), 3);
    qToBigEndian(quint16(0x8005), r1 + 10);
    qToBigEndian(quint32(0x80000000u | 730179u), r1 + 12);
    r1[16] = 'D';
    qToLittleEndian(quint32(0x1000), r1 + 17);
    qToLittleEndian(quint32(24), r1 + 21);
    qToLittleEndian(quint16(1), r1 + 25);
    char *r2 = r1 + 27;
    std::memcpy(r2, "Kakao", 5);
    qToBigEndian(quint16(0x7FFD), r2 + 10);
    writeAll(dir.filePath("fixture.db"), db);

    QByteArray mb(0x2000, '\0');
    mb[0x1000] = 3;
    u16(mb, 0x1001, 1);
    const char entry[] = {0x15, 2, 1, 0, 8};
    std::memcpy(mb.data() + 0x1000 + 12, entry, sizeof entry);
    std::memcpy(mb.data() + 0x1150, memo.constData(), 24);
    writeAll(dir.filePath("fixture.mb"), mb);

    TPdxTable table(dir.filePath("fixture.db"));
    EXPECT_EQ(table.CodePage(), "windows-1250");
    ASSERT_EQ(table.RecordCount(), 2);
    const QVariantList first = table.Record(0);
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0].toString(), QStringLiteral("Čaj"));
    EXPECT_EQ(first[1].toLongLong(), 5);
    EXPECT_EQ(first[2].toDate(), QDate(2000, 2, 29));
    EXPECT_EQ(first[3].toString(), QStringLiteral("Dobrý den, čerstvý čaj!!"));
    const QVariantList second = table.Record(1);
    EXPECT_EQ(second[0].toString(), "Kakao");
    EXPECT_EQ(second[1].toLongLong(), -3);
    EXPECT_TRUE(second[2].isNull());
    EXPECT_TRUE(second[3].isNull());

    // a memo pointer past the end of its memo file is refused, naming the field
    writeAll(dir.filePath("fixture.mb"), mb.left(0x1100));
    TPdxTable cut(dir.filePath("fixture.db"));
    const QString text = abortText([&] { cut.Record(0); });
    EXPECT_EQ(text, dir.filePath("fixture.db") + ": the memo of the field Note points outside its memo file");
}

TEST_F(PdxDirectory, DamagedHeader_isListedAndEveryUseFailsWithTheReason)
{
    const QByteArray good = bytesOf(stock());
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> damage;
        const char *reason;
    };
    const Case cases[] = {
        {"cut short", [](QByteArray &b) { b.truncate(40); }, "shorter"},
        {"not a table", [](QByteArray &b) { b[0x04] = 1; }, "file type"},
        {"record size", [](QByteArray &b) { b[0x00] = char(b[0x00] + 1); }, "the record"},
        {"record longer than a block", [](QByteArray &b) { qToLittleEndian(quint16(0x2000), b.data()); },
         "more than a block"},
        {"blocks missing", [](QByteArray &b) { b.truncate(0x800); }, "blocks"},
        {"field type", [](QByteArray &b) { b[0x78] = 0x42; }, "unknown type"},
        // a number field wider than its type, the record size kept (pxlib overran its buffer)
        {"number size",
         [](QByteArray &b) {
             b[0x79] = char(b[0x79] + 2);
             b[0x7B] = char(b[0x7B] - 2);
         },
         "takes 6 bytes, not 4"},
        {"blocks in a loop", [](QByteArray &b) { b[0x800] = 1; }, "chain"},
        // a false key: the blocks decrypt to nothing that chains
        {"false key", [](QByteArray &b) { b[0x5E] = 0x0f; }, "not a readable Paradox table"},
        {"false key (the first one)", [](QByteArray &b) { b[0x25] = char(0xfd); },
         "not a readable Paradox table"},
        {"version", [](QByteArray &b) { b[0x39] = 14; }, "version"},
        // more records than the blocks hold, a first or last block past them: pxlib looked for
        // each in blocks past the end of the file, for minutes
        {"records past the blocks", [](QByteArray &b) { qToLittleEndian(quint32(100000), b.data() + 0x06); },
         "100000 records"},
        {"first block past the blocks", [](QByteArray &b) { b[0x0E] = 9; }, "block 9"},
        {"last block past the blocks", [](QByteArray &b) { b[0x10] = 9; }, "block 9"},
    };
    for (const Case &c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        writeAll(dir.filePath("broken.db"), bytes);
        model->Close();
        model->Open(); // the directory still opens
        const QString file = dir.filePath("broken.db");
        const std::function<void()> uses[] = {
            [&] { query(model.get(), "SELECT * FROM broken"); },
            [&] { model->GetTableFields("broken"); },
            [&] {
                TMavTableProperties p(model.get());
                model->GetTableProperties("broken", &p);
            },
            [&] { model->ExecSQL(QStringLiteral("DELETE FROM broken;")); },
        };
        for (const auto &use : uses) {
            const QString text = abortText(use);
            EXPECT_TRUE(text.contains(file) && text.contains(QLatin1String(c.reason)))
                << c.what << ": " << text.toStdString();
        }
        EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM stock"), QStringList{"3"});
    }
}

// A timestamp field whose eight bytes are no time (not a number, infinite, or millions of years
// away) is refused naming the field; the record before it still reads.
TEST(PdxFixture, TimestampThatIsNoTime_isRefusedNamingTheField)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("stamps.db");
    makeTable(path, {{"Id", pxfLong, 4}, {"Seen", pxfTimestamp, 8}},
              {{lval(1), dval(double(pdxDate(2021, 3, 4)) * 86400000.0)}, {lval(2), dval(12345.0)}});
    // the file holds a positive double big-endian with its sign bit set
    QByteArray stored(8, '\0');
    qToBigEndian(12345.0, stored.data());
    stored[0] = char(stored[0] | 0x80);
    const QByteArray good = bytesOf(path);
    const qsizetype at = good.indexOf(stored);
    ASSERT_GE(at, 0);
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"not a number", QByteArray(8, '\xff')},
                 {"infinite", QByteArray::fromHex("fff0000000000000")},
                 {"far future", QByteArray::fromHex("fe00000000000000")},
                 {"far past", QByteArray::fromHex("0100000000000000")}};
    for (const auto &c : cases) {
        QByteArray bytes = good;
        bytes.replace(at, 8, c.bytes);
        writeAll(path, bytes);
        TPdxTable table(path);
        ASSERT_EQ(table.RecordCount(), 2);
        EXPECT_EQ(table.Record(0).value(1).toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(0, 0)));
        const QString text = abortText([&] { table.Record(1); });
        EXPECT_EQ(text, path + ": the field Seen holds no timestamp") << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Keyed tables with memos, blobs and BCD fields, encrypted ones, written anew on every change

namespace
{

// goods: Code (the key), Price BCD of 2 decimals, Note memo (5 bytes kept in the record), Pic
// blob; made through pxlib with its memo file and primary index, encrypted when a password
// is given. Memos: a short one, one of 3000 bytes, and a 20 kB picture.
void makeGoods(const QString &path, const char *password = nullptr)
{
    pxdoc_t *doc = PX_new();
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 4));
    fields[0] = pxfield_t{strdup("Code"), pxfAlpha, 6, 0};
    fields[1] = pxfield_t{strdup("Price"), pxfBCD, 17, 2};
    fields[2] = pxfield_t{strdup("Note"), pxfMemoBLOb, 15, 0};
    fields[3] = pxfield_t{strdup("Pic"), pxfBLOb, 10, 0};
    ASSERT_GE(PX_create_file(doc, fields, 4, QFile::encodeName(path).constData(), pxfFileTypIndexDB), 0);
    PX_set_value(doc, "codepage", 852);
    PX_set_value(doc, "numprimkeys", 1);
    if (password)
        PX_set_parameter(doc, "password", password);
    QString memo = path;
    memo.replace(QStringLiteral(".db"), QStringLiteral(".mb"));
    ASSERT_GE(PX_set_blob_file(doc, QFile::encodeName(memo).constData()), 0);
    const struct {
        const char *code, *price;
        QByteArray note, pic;
    } rows[] = {{"A1", "10.25", "short", {}},
                {"B2", "20.25", QByteArray(3000, 'n'), QByteArray(20000, '\x7f')},
                {"C3", "30.25", {}, {}}};
    for (const auto &r : rows) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        PX_put_data_alpha(doc, record.data(), 6, const_cast<char *>(r.code));
        PX_put_data_bcd(doc, record.data() + 6, 2, const_cast<char *>(r.price));
        QByteArray note = r.note, pic = r.pic;
        if (!note.isEmpty())
            PX_put_data_blob(doc, record.data() + 23, 15, note.data(), int(note.size()));
        if (!pic.isEmpty())
            PX_put_data_blob(doc, record.data() + 38, 10, pic.data(), int(pic.size()));
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    writeIndexAndClose(doc, path, {{"Code", pxfAlpha, 6}});
}

// Key and price of each record as pxlib's own reader sees them, the header's encryption key
// and key field count: "A1|10.25".
struct PxlibView {
    QStringList records;
    unsigned long encryption = 0;
    int keyFields = 0;
};
PxlibView pxlibKeysAndPrices(const QString &path)
{
    PxlibView view;
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        view.records << QStringLiteral("<cannot open>");
        return view;
    }
    view.encryption = doc->px_head->px_encryption;
    view.keyFields = doc->px_head->px_primarykeyfields;
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        PX_get_record(doc, r, record.data());
        char *code = nullptr, *price = nullptr;
        PX_get_data_alpha(doc, record.data(), 6, &code);
        PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(record.data()) + 6, 2, &price);
        view.records << QString::fromLatin1(code ? code : "") + u'|' +
                            QString::fromLatin1(price ? price : "");
        if (code)
            doc->free(doc, code);
        if (price)
            doc->free(doc, price);
    }
    PX_close(doc);
    PX_delete(doc);
    return view;
}

// Every record as our reader sees it: code, price, note (its size and first byte), picture size.
QStringList readerRecords(const QString &path)
{
    TPdxTable table(path);
    QStringList out;
    for (int r = 0; r < table.RecordCount(); ++r) {
        const QVariantList v = table.Record(r);
        const QString note = v[2].toString();
        out << QStringLiteral("%1|%2|%3:%4|%5")
                   .arg(v[0].toString(), v[1].isNull() ? QString() : QString::number(v[1].toDouble()),
                        QString::number(note.size()), note.left(1),
                        QString::number(v[3].toByteArray().size()));
    }
    return out;
}

struct Files {
    QByteArray db, mb, px;
    bool operator==(const Files &o) const { return db == o.db && mb == o.mb && px == o.px; }
};
Files filesOf(const QString &dir, const QString &table)
{
    return {bytesOf(dir + u'/' + table + ".db"), bytesOf(dir + u'/' + table + ".mb"),
            bytesOf(dir + u'/' + table + ".px")};
}

class PdxGoods : public ::testing::TestWithParam<bool> // encrypted
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        makeGoods(dir.filePath("goods.db"), GetParam() ? "secret" : nullptr);
        model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
    }
    QString goods() const { return dir.filePath("goods.db"); }
};

} // namespace

TEST_P(PdxGoods, KeyedMemoBcdTable_readsValueByValue)
{
    EXPECT_EQ(
        query(model.get(), "SELECT Code, Price, length(Note), substr(Note, 1, 3), length(Pic) FROM goods"),
        (QStringList{"A1|10,25|5|sho|", "B2|20,25|3000|nnn|20000", "C3|30,25|||"}));
    TMavTableProperties p(model.get());
    model->GetTableProperties("goods", &p);
    ASSERT_EQ(p.Fields->Count(), 4);
    auto *price = static_cast<TMavTableField *>(p.Fields->GetField(1));
    EXPECT_EQ(price->FieldType(), kft_float);
    EXPECT_EQ(price->Scale, 2);
    ASSERT_EQ(p.Indexes->Count(), 1);
    EXPECT_EQ(p.Indexes->GetIndex(0)->GetIndexFields(), "code");
}

// Each change writes the three files anew: records in key order, the index rebuilt, memos in
// the new memo file, the encryption key kept; pxlib and our reader both read them back.
TEST_P(PdxGoods, InsertUpdateDelete_writeTableMemoAndIndexTogether)
{
    const unsigned long key = pxlibKeysAndPrices(goods()).encryption;
    EXPECT_EQ(key != 0, GetParam());
    TMavFields row;
    row.AddField("Code", kft_string, "AA");
    row.AddField("Price", kft_float, "1,5");
    row.AddField("Note", kft_memo, QString(5000, u'ž'));
    model->Insert(&row, "goods");
    model->ExecSQL(QStringLiteral("UPDATE goods SET Price = Price * 2, Note = 'changed' WHERE Code = 'B2';"));
    model->ExecSQL(QStringLiteral("UPDATE goods SET Code = 'Z9' WHERE Code = 'A1';"));
    model->ExecSQL(QStringLiteral("DELETE FROM goods WHERE Code = 'C3';"));

    const PxlibView view = pxlibKeysAndPrices(goods());
    EXPECT_EQ(view.records, (QStringList{"AA|1.50", "B2|40.50", "Z9|10.25"}));
    EXPECT_EQ(view.encryption, key);
    EXPECT_EQ(view.keyFields, 1);
    EXPECT_EQ(readerRecords(goods()),
              (QStringList{"AA|1.5|5000:ž|0", "B2|40.5|7:c|20000", "Z9|10.25|5:s|0"}));
    TPdxTable table(goods());
    EXPECT_EQ(table.PrimaryIndexFields(), QStringList{"Code"});
    EXPECT_EQ(query(model.get(), "SELECT Code FROM goods WHERE Price > 5 ORDER BY Code"),
              (QStringList{"B2", "Z9"}));
    // nothing is left beside the table's files
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"goods.db", "goods.mb", "goods.px"}));
}

// A key that is there already fails the statement with the engine's words, naming the table
// and the key; a value the field cannot take fails naming the field; a table with a secondary
// index is not changed. The files stay.
TEST_P(PdxGoods, KeyViolationOrValueTooLong_failsTheStatement_filesStay)
{
    const Files before = filesOf(dir.path(), "goods");
    const struct {
        const char *sql, *expected;
    } cases[] = {
        {"INSERT INTO goods (Code, Price) VALUES ('B2', 1);", "Key violation. Table: goods, key: B2"},
        {"UPDATE goods SET Code = 'A1' WHERE Code = 'C3';", "Key violation. Table: goods, key: A1"},
        {"INSERT INTO goods (Code) VALUES ('TOOLONG');", "Code"},
        {"INSERT INTO goods (Code, Price) VALUES ('X', 1e40);", "Price"},
        // a secondary index would not follow the change
        {"DELETE FROM goods WHERE Code = 'A1';", "goods has the secondary index GOODS.X02"},
    };
    for (const auto &c : cases) {
        if (QByteArray(c.sql).startsWith("DELETE"))
            writeAll(dir.filePath("GOODS.X02"), "index");
        const QString text = abortText([&] { model->ExecSQL(QString::fromLatin1(c.sql)); });
        EXPECT_TRUE(text.contains(QLatin1String(c.expected))) << c.sql << ": " << text.toStdString();
        EXPECT_TRUE(filesOf(dir.path(), "goods") == before) << c.sql;
    }
}

// A statement that fails half way, a transaction rolled back, and a savepoint rolled back to:
// the three files are byte for byte as before; in the transaction its own changes are seen.
TEST_P(PdxGoods, FailedStatementOrRollback_leavesAllThreeFilesAsTheyWere)
{
    const Files before = filesOf(dir.path(), "goods");
    // the second record's new code is the third's: the first must not stay changed either
    EXPECT_NE(abortText([&] {
                  model->ExecSQL(QStringLiteral("UPDATE goods SET Code = 'C3' WHERE Code <> 'C3';"));
              }),
              "<no failure>");
    EXPECT_TRUE(filesOf(dir.path(), "goods") == before);

    model->BeginWork();
    model->ExecSQL(QStringLiteral("DELETE FROM goods WHERE Code = 'A1';"));
    model->ExecSQL(QStringLiteral("INSERT INTO goods (Code, Price, Note) VALUES ('D4', 4, 'four');"));
    EXPECT_NE(abortText([&] { model->ExecSQL(QStringLiteral("UPDATE goods SET Code = 'B2';")); }),
              "<no failure>");
    EXPECT_EQ(query(model.get(), "SELECT Code, Note FROM goods ORDER BY Code"),
              (QStringList{"B2|" + QString(3000, u'n'), "C3|", "D4|four"}));
    EXPECT_TRUE(filesOf(dir.path(), "goods") == before);
    model->RollBackWork();
    EXPECT_TRUE(filesOf(dir.path(), "goods") == before);
    EXPECT_EQ(query(model.get(), "SELECT Code FROM goods"), (QStringList{"A1", "B2", "C3"}));

    model->BeginWork();
    model->ExecSQL(QStringLiteral("DELETE FROM goods WHERE Code = 'A1';"));
    model->CommitWork();
    EXPECT_EQ(pxlibKeysAndPrices(goods()).records, (QStringList{"B2|20.25", "C3|30.25"}));
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, PdxGoods, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "encrypted" : "plain");
                         });

// A replacement that a kill stopped after its commit note is finished by the next reading of
// the table; new files without a note are left aside and the old files read.
TEST(PdxReplace, KilledAfterTheCommitNote_isFinished_beforeIt_isIgnored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeGoods(dir.filePath("goods.db"));
    QTemporaryDir other;
    makeGoods(other.filePath("goods.db"));
    {
        auto m = OpenDbModel(QStringLiteral("BDE"), other.path() + "/", {}, {});
        m->ExecSQL(QStringLiteral("DELETE FROM goods WHERE Code = 'A1';"));
    }
    const Files changed = filesOf(other.path(), "goods");
    const Files before = filesOf(dir.path(), "goods");
    // the new files are there, the note not yet: the old table reads, and the new files go
    const auto leaveNewFiles = [&] {
        for (const char *ext : {"db", "mb", "px"})
            writeAll(dir.filePath(QStringLiteral(".goods.%1.new").arg(QLatin1String(ext))),
                     bytesOf(other.filePath(QStringLiteral("goods.%1").arg(QLatin1String(ext)))));
    };
    leaveNewFiles();
    EXPECT_EQ(readerRecords(dir.filePath("goods.db")).size(), 3);
    EXPECT_TRUE(filesOf(dir.path(), "goods") == before);
    for (const char *ext : {"db", "mb", "px"})
        EXPECT_FALSE(
            QFileInfo::exists(dir.filePath(QStringLiteral(".goods.%1.new").arg(QLatin1String(ext)))));
    leaveNewFiles();
    // the note is written and the memo file was renamed when the kill came
    writeAll(dir.filePath(".goods.db.replace"), "goods.mb\ngoods.px\ngoods.db\n");
    QFile::remove(dir.filePath("goods.mb"));
    QFile::rename(dir.filePath(".goods.mb.new"), dir.filePath("goods.mb"));
    EXPECT_EQ(readerRecords(dir.filePath("goods.db")).size(), 2);
    EXPECT_TRUE(filesOf(dir.path(), "goods") == changed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".goods.db.replace")));
    // a note cannot rename other files than the table's own
    writeAll(dir.filePath(".goods.db.replace"), "../x.db\nother.db\n");
    writeAll(dir.filePath(".other.db.new"), "x");
    readerRecords(dir.filePath("goods.db"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other.db")));
}

// A table on a full disk: the change fails naming the file, and the table, memo and index
// files stay byte for byte (a table of 10 records under 16 kB; a memo file with a 20 kB picture).
TEST(PdxOnAFullDisk, InsertsFail_namingTheFile_theFilesStay)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    QList<QList<Cell>> rows;
    for (int i = 1; i <= 10; ++i)
        rows << QList<Cell>{null(), text(QByteArray("item") + QByteArray::number(i)), lval(i)};
    makeTable(disk.path() + "stock.db", {{"Id", pxfAutoInc, 4}, {"Item", pxfAlpha, 8}, {"Qty", pxfLong, 4}},
              rows);
    makeGoods(disk.path() + "goods.db");
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), disk.path(), {}, {});
    const Files stock = filesOf(disk.path(), "stock"), goods = filesOf(disk.path(), "goods");
    ASSERT_GT(goods.mb.size(), 16 * 1024);
    disk.fill();
    for (int i = 0; i < 40; ++i) {
        const QString text = abortText([&] {
            model->ExecSQL(QStringLiteral("INSERT INTO stock (Item, Qty) VALUES ('new', %1);").arg(i));
        });
        ASSERT_TRUE(text.contains(disk.path() + "stock.db") && text.contains("No space left"))
            << i << ": " << text.toStdString();
    }
    const QString text = abortText(
        [&] { model->ExecSQL(QStringLiteral("INSERT INTO goods (Code, Note) VALUES ('N', 'x');")); });
    EXPECT_TRUE(text.contains(disk.path() + "goods.db") && text.contains("No space left"))
        << text.toStdString();
    EXPECT_TRUE(filesOf(disk.path(), "stock") == stock);
    EXPECT_TRUE(filesOf(disk.path(), "goods") == goods);
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM stock"), QStringList{"10"});
}

// Tables a fuzz hunt found, on which pxlib read on past the end of the file for minutes: one
// whose header counts 16777217 records in one block, one whose blocks pxlib decrypts with a
// false first key and then looks for past the end. Each is refused at once, naming it.
TEST(PdxFixture, TablesPxlibReadPastTheirEnd_areRefusedAtOnceNamingTheFile)
{
    const struct {
        const char *input;
        const char *reason;
    } cases[] = {
        {"damaged_blocks_past_end",
         "not a readable Paradox table: the header counts 16777217 records, its 1 blocks hold at most 42"},
        {"damaged_false_first_key_past_end", "not a readable Paradox table"}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("found.db");
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KEL_TEST_SOURCE_DIR "/../fuzz/corpus/fuzz_pdx/") + c.input, file));
        const QString text = abortText([&] { TPdxTable table(file); });
        EXPECT_TRUE(text.startsWith(file + " is " + c.reason)) << text.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Validity checks (".VAL"): fields that must have a value are NOT NULL

namespace
{

// A ".VAL" file in the layout the reader takes: version, check count, footer offset, one check
// record of 0x17 bytes per (field number, required flag), a footer with the field names.
QByteArray valFile(const QList<QByteArray> &fieldNames, const QList<QPair<int, int>> &checks,
                   char version = 0x09)
{
    QByteArray bytes(0x39, '\0');
    bytes[0x00] = version;
    bytes[0x15] = char(checks.size());
    for (const auto &[field, required] : checks) {
        QByteArray check(0x17, '\0');
        check[0] = char(field);
        check[1] = char(required);
        bytes += check;
    }
    QByteArray footer(2, '\0');
    qToLittleEndian(quint16(fieldNames.size()), footer.data());
    for (const QByteArray &name : fieldNames)
        footer += name + '\0';
    qToLittleEndian(quint32(bytes.size()), bytes.data() + 0x35);
    return bytes + footer;
}

QStringList notNullOf(TMavDBModel *model, const QString &table)
{
    TMavTableProperties p(model);
    model->GetTableProperties(table, &p);
    QStringList out;
    for (int i = 0; i < p.Fields->Count(); ++i)
        if (static_cast<TMavTableField *>(p.Fields->GetField(i))->NotNull)
            out << p.Fields->GetField(i)->Name();
    return out;
}

} // namespace

TEST_F(PdxDirectory, ValidityChecks_requiredFieldsAreNotNull_inTheDescriptionAndTheSchema)
{
    // stock: Item required, Qty checked (a minimum, say) but not required; ".VAL" in upper case
    writeAll(dir.filePath("stock.VAL"), valFile({"Id", "Item", "Qty"}, {{2, 1}, {3, 0}}));
    // keyed: Qty required beside the key fields Code and Part
    makeKeyedTable(dir.filePath("keyed.db"));
    writeAll(dir.filePath("keyed.val"), valFile({"Code", "Part", "Qty"}, {{3, 1}}, 0x0B));
    model->Close();
    model->Open();
    QStringList warnings = warningsOf([&] {
        EXPECT_EQ(notNullOf(model.get(), "stock"), QStringList{"Item"});
        EXPECT_EQ(notNullOf(model.get(), "keyed"), (QStringList{"Code", "Part", "Qty"}));
        EXPECT_EQ(notNullOf(model.get(), "people"), QStringList());
        EXPECT_EQ(query(model.get(), "SELECT name FROM pragma_table_info('stock') WHERE \"notnull\""),
                  QStringList{"Item"});
    });
    EXPECT_EQ(warnings, QStringList());
    // the records read and change as before: the flags are not checked on a change
    model->ExecSQL(QStringLiteral("UPDATE stock SET Qty = 11 WHERE Item = 'nail';"));
    model->ExecSQL(QStringLiteral("INSERT INTO stock (Qty) VALUES (40);"));
    EXPECT_EQ(query(model.get(), "SELECT Item, Qty FROM stock ORDER BY Id"),
              (QStringList{"nail|11", "screw|20", "bolt|30", "|40"}));
}

TEST_F(PdxDirectory, ValidityChecksThatCannotBeRead_leaveTheFields_andTheWarningNamesTheFile)
{
    const QString val = dir.filePath("stock.val");
    const struct {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"cut short", valFile({"Id", "Item", "Qty"}, {{2, 1}}).left(0x20), "shorter than its header"},
        {"version", valFile({"Id", "Item", "Qty"}, {{2, 1}}, 0x02), "unknown version 2"},
        {"another table", valFile({"Id", "Name", "Qty"}, {{2, 1}}),
         "the field Name where the table has Item"},
        {"field count", valFile({"Id", "Item"}, {{2, 1}}), "names 2 fields, the table has 3"},
        {"field number", valFile({"Id", "Item", "Qty"}, {{4, 1}}), "for the field number 4"},
        {"names cut short", valFile({"Id", "Item", "Qty"}, {{2, 1}}).chopped(2), "cut short"},
        {"checks past the footer",
         [] {
             QByteArray b = valFile({"Id", "Item", "Qty"}, {{2, 1}});
             b[0x15] = char(40);
             return b;
         }(),
         "do not fit"},
    };
    for (const auto &c : cases) {
        writeAll(val, c.bytes);
        QStringList notNull;
        QStringList rows;
        const QStringList warnings = warningsOf([&] {
            model->Close();
            model->Open();
            notNull = notNullOf(model.get(), "stock");
            rows = query(model.get(), "SELECT COUNT(*) FROM stock");
        });
        EXPECT_EQ(notNull, QStringList()) << c.what;
        EXPECT_EQ(rows, QStringList{"3"}) << c.what;
        ASSERT_FALSE(warnings.isEmpty()) << c.what;
        EXPECT_TRUE(warnings.first().startsWith(val + " holds no validity checks of " + stock()) &&
                    warnings.first().contains(QLatin1String(c.reason)))
            << c.what << ": " << warnings.first().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Tables whose names differ only in letter case

TEST(PdxTwins, StockStockAndSTOCK_areListedOpenedAndChangedEachByItsOwnName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // each twin with a field of its own name, a memo file and a keyed one with its index
    makeTable(dir.filePath("stock.db"), {{"Lower", pxfAlpha, 8}}, {{text("lower")}});
    makeTable(dir.filePath("STOCK.db"), {{"Upper", pxfAlpha, 8}}, {{text("upper")}});
    makeGoods(dir.filePath("Stock.db"));
    writeAll(dir.filePath("Stock.val"), valFile({"Code", "Price", "Note", "Pic"}, {{2, 1}}));
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"stock", "STOCK", "Stock"}));

    struct Twin {
        const char *name;
        const char *firstField;
        QStringList rows;
        QStringList notNull;
    };
    const Twin twins[] = {{"stock", "Lower", {"lower"}, {}},
                          {"STOCK", "Upper", {"upper"}, {}},
                          {"Stock", "Code", {"A1", "B2", "C3"}, {"Code", "Price"}}};
    for (const Twin &t : twins) {
        TMavSelector s(model.get());
        s.From->AddField(t.name, kft_table, {}, TMavKeepCase{});
        s.Select->AddField(t.firstField, kft_string);
        s.Execute();
        QStringList rows;
        for (int r = 0; r < s.Rows->Count(); ++r)
            rows << s.Rows->GetRow(r)->GetField(0)->GetValue();
        EXPECT_EQ(rows, t.rows) << t.name;
        EXPECT_EQ(notNullOf(model.get(), t.name), t.notNull) << t.name;
        auto fields = model->GetTableFields(t.name);
        EXPECT_EQ(fields->GetField(0)->Name().toLower(), QString::fromLatin1(t.firstField).toLower())
            << t.name;
    }

    // each changed by its own name: the other twins' files stay
    const QByteArray lower = bytesOf(dir.filePath("stock.db")), upper = bytesOf(dir.filePath("STOCK.db"));
    TMavFields row;
    row.AddField("Code", kft_string, "D4");
    row.AddField("Price", kft_float, "4,5");
    model->Insert(&row, "Stock");
    TMavFields set, where;
    set.AddField("Upper", kft_string)->SetString("UPPER");
    where.AddField("Upper", kft_string, "upper");
    model->Update(&set, &where, "STOCK");
    TMavFields gone;
    gone.AddField("Code", kft_string, "A1");
    model->Delete(&gone, "Stock");
    EXPECT_EQ(pxlibKeysAndPrices(dir.filePath("Stock.db")).records,
              (QStringList{"B2|20.25", "C3|30.25", "D4|4.50"}));
    EXPECT_EQ(pxlibRecords(dir.filePath("STOCK.db")), QStringList{"UPPER"});
    EXPECT_EQ(bytesOf(dir.filePath("stock.db")), lower);
    EXPECT_NE(bytesOf(dir.filePath("STOCK.db")), upper);
    // SQL of one's own reaches each twin by its name, "~" and a number, none by its bare name
    EXPECT_EQ(query(model.get(), "SELECT Lower FROM \"stock~1\""), QStringList{"lower"});
    for (const char *bare : {"stock", "Stock", "STOCK"})
        EXPECT_TRUE(abortText([&] {
                        query(model.get(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(bare)));
                    }).contains(QLatin1String("no such table")))
            << bare;
    EXPECT_EQ(query(model.get(), "SELECT Upper FROM \"STOCK~2\""), QStringList{"UPPER"});
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM \"Stock~3\""), QStringList{"3"});
}
