// The dBase file layer: header and descriptors, record counts, field values, memo blocks, bad
// input and locking, with tables written and read by outside tools.
#include <QDate>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include "dbffile.h"
#include "dbftesthelpers.h"
#include "rtlcodec.h"

using namespace dbftest;

namespace
{

// Tests the layer beneath the dataset: TDbfFile for header, descriptors and fixed-width records,
// TDbtFile for memo blocks. The test owns the record buffer: BlankRecord supplies it, SetFieldData
// formats values into it, and AppendRecord or WriteRecord stores it; ReadRecord and GetFieldData
// lead back. A memo field holds just a block number, so the tests carry that number between the
// two files themselves. Tests of damage write a good file, close it, patch its bytes and open it
// again.
class DbfFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Creates a table with the given fields and the records given as field values.
    void create(const QString &name, const QList<TDbfFieldDef> &defs, const QList<QVariantList> &rows = {})
    {
        // Writes an empty table to disk first; the records are then added through a second,
        // writable open. No memo file is made here, even when defs contain a memo field.
        newTableFile(path(name), defs);
        TDbfFile file(path(name), TPagedFile::pfmReadWrite);
        for (const QVariantList &row : rows) {
            // Starts from blanks, so a row shorter than the field list leaves its remaining fields
            // empty.
            QByteArray rec = file.BlankRecord();
            for (int i = 0; i < row.size(); ++i)
                file.SetFieldData(i, rec.data(), row[i]);
            file.AppendRecord(rec.constData());
        }
        // Stores the record count once the records are in. A reader takes the count from the
        // header, so this has to follow the last append.
        file.WriteHeader();
    }

    QTemporaryDir m_dir;
};

// Size 0 leaves the width to the type: an Integer comes out 9 wide, a LargeInt and a plain Float
// 20. A String has no such default and is refused with size 0.
TDbfFieldDef def(const QString &name, TDbfDataType type, int size = 0, int precision = 0)
{
    TDbfFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Precision = precision;
    return d;
}

} // namespace

TEST_F(DbfFileTest, CreateTable_twoCharacterFields_layoutAsDBaseIII)
{
    create("t.dbf", {def("FIRST", TDbfDataType::String, 10), def("SECOND", TDbfDataType::String, 5)});
    const QByteArray bytes = readAll(path("t.dbf"));
    // 32 bytes of header, two descriptors of 32 and the 0x0D make 97; the end byte 0x1A is the
    // 98th.
    ASSERT_EQ(bytes.size(), 98); // header and the end byte
    EXPECT_EQ(quint8(bytes[0]), 3);
    EXPECT_EQ(quint8(bytes[8]) | quint8(bytes[9]) << 8, 97);
    // Record size, again low byte first: 1 for the deletion mark + 10 + 5 = 16.
    EXPECT_EQ(quint8(bytes[10]) | quint8(bytes[11]) << 8, 16);
    EXPECT_EQ(quint8(bytes[29]), 88);
    // The length is passed because the name is ended by a NUL, at which a plain string constructor
    // would stop.
    EXPECT_EQ(bytes.mid(32, 6), QByteArray("FIRST\0", 6));
    // Within a descriptor the type letter stands at offset 11 and the field width at 16; the first
    // descriptor begins at 32.
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(quint8(bytes[32 + 16]), 10);
    // The descriptors end at 32 + 2 * 32 = 96, where the 0x0D closes the list.
    EXPECT_EQ(bytes[96], char(0x0D));
    EXPECT_EQ(bytes[97], char(0x1A));
    const QDate today = QDate::currentDate();
    // The date of the last update is kept as three bytes, with the year counted from 1900.
    EXPECT_EQ(quint8(bytes[1]) + 1900, today.year());
    EXPECT_EQ(quint8(bytes[2]), today.month());
    EXPECT_EQ(quint8(bytes[3]), today.day());
}

TEST_F(DbfFileTest, CreateTable_typesReadBackAsCreated)
{
    create("t.dbf",
           {def("S", TDbfDataType::String, 12), def("SI", TDbfDataType::SmallInt),
            def("I", TDbfDataType::Integer), def("L", TDbfDataType::LargeInt),
            def("F", TDbfDataType::Float, 10, 2), def("FD", TDbfDataType::Float),
            def("B", TDbfDataType::Boolean), def("D", TDbfDataType::Date), def("M", TDbfDataType::Memo)});
    // The definitions are gone by now, so each kind has to be recovered from what the descriptors
    // hold. Creating and reading must agree on that, above all for the number kinds, which differ
    // in little more than width and decimals.
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    const QList<TDbfDataType> expected{TDbfDataType::String,   TDbfDataType::SmallInt, TDbfDataType::Integer,
                                       TDbfDataType::LargeInt, TDbfDataType::Float,    TDbfDataType::Float,
                                       TDbfDataType::Boolean,  TDbfDataType::Date,     TDbfDataType::Memo};
    ASSERT_EQ(file.FieldCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(file.FieldInfos()[i].DataType, expected[i]) << file.FieldInfos()[i].Name.toStdString();
    EXPECT_EQ(file.FieldInfos()[4].Size, 10);
    EXPECT_EQ(file.FieldInfos()[4].Decimals, 2);
    EXPECT_EQ(file.FieldInfos()[5].Size, 20);
    // The memo flag 0x80 is added to version 3. Without the M field the byte would be 3, as in the
    // test above.
    EXPECT_EQ(file.Header[0], 0x83) << "a table with memos says so in its version byte";
}

TEST_F(DbfFileTest, CreateTable_refusesWhatDBaseCannotHold)
{
    // NewTable is static and takes no path, so these definitions are refused before a file comes
    // into play.
    EXPECT_THROW(TDbfFile::NewTable({def("X", TDbfDataType::DateTime)}), EBinaryDataSetError);
    try {
        TDbfFile::NewTable({def("X", TDbfDataType::AutoInc)});
        FAIL();
    } catch (const EBinaryDataSetError &e) {
        EXPECT_EQ(e.Message(), "InitFieldsDefs: Unsupported field type");
    }
    EXPECT_THROW(TDbfFile::NewTable({}), EBinaryDataSetError);
    // A String of width 0 would take no room in the record.
    EXPECT_THROW(TDbfFile::NewTable({def("C", TDbfDataType::String, 0)}), EBinaryDataSetError);
    // names keep 10 characters; two that agree in them would be one field
    EXPECT_THROW(TDbfFile::NewTable({def("CUSTOMER_ID", TDbfDataType::String, 5),
                                     def("CUSTOMER_IDX", TDbfDataType::String, 5)}),
                 EBinaryDataSetError);
}

TEST_F(DbfFileTest, FieldValues_writtenAsDBaseText)
{
    create("t.dbf", {def("N", TDbfDataType::LargeInt), def("D", TDbfDataType::Date),
                     def("F", TDbfDataType::Float, 10, 2), def("L", TDbfDataType::Boolean),
                     def("C", TDbfDataType::String, 6)});
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadWrite);
    QByteArray rec = file.BlankRecord();
    // The blank at offset 0 also marks the record as live.
    EXPECT_EQ(rec, QByteArray(file.RecordSize, ' ')) << "new records are blanks";

    // The text is the field's full width, padding included: numbers are right-aligned, strings
    // left-aligned. The second case fills a LargeInt to the last of its 20 characters, 19 digits
    // and a sign. The value -0.001 rounds to zero and must lose its minus sign.
    struct Case {
        int field;
        QVariant value;
        QByteArray text;
    } cases[] = {
        {0, qlonglong(42), QByteArray(18, ' ') + "42"},
        {0, qlonglong(-9223372036854775807LL), "-9223372036854775807"},
        {1, QDate(2004, 1, 5), "20040105"},
        {1, QVariant(), "        "},
        {2, 3.14159, "      3.14"},
        {2, -2.5, "     -2.50"},
        {2, -0.001, "      0.00"},
        {3, true, "T"},
        {3, false, "F"},
        {4, QStringLiteral("ab"), "ab    "},
    };
    for (const Case &c : cases) {
        // The same buffer serves the whole table of cases, so a value also has to wipe out the one
        // before it: the null date must turn 20040105 back into eight blanks.
        file.SetFieldData(c.field, rec.data(), c.value);
        EXPECT_EQ(file.GetFieldText(c.field, rec.constData()), c.text) << c.value.toString().toStdString();
    }
}

TEST_F(DbfFileTest, FieldValues_readFromDBaseText)
{
    create("t.dbf", {def("N", TDbfDataType::Integer), def("D", TDbfDataType::Date),
                     def("F", TDbfDataType::Float, 10, 2), def("L", TDbfDataType::Boolean),
                     def("C", TDbfDataType::String, 6), def("W", TDbfDataType::LargeInt)});
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    // Pins down how odd input reads. Blank means null, while junk in a number means 0. In dates a
    // blank counts as a zero digit, day 00 becomes 1, the year 1850 is raised to 1900, and the
    // impossible 31 February gives 1899-12-30. Only a capital T is true; '?' is null. Strings lose
    // trailing blanks but keep leading ones, and end at a NUL.
    struct Case {
        int field;
        QByteArray text;
        QVariant expected;
    } cases[] = {
        {0, "       42", qlonglong(42)},
        {0, "      abc", qlonglong(0)},
        {0, "         ", QVariant()},
        {1, "20040105", QDate(2004, 1, 5)},
        {1, "2004 1 5", QDate(2004, 1, 5)},
        {1, "20040001", QDate(2004, 1, 1)},
        {1, "18500312", QDate(1900, 3, 12)},
        {1, "20040231", QDate(1899, 12, 30)},
        {1, "        ", QVariant()},
        {2, "   1234.50", 1234.5},
        {2, "      junk", 0.0},
        {3, "T", true},
        {3, "t", false},
        {3, "F", false},
        {3, "?", QVariant()},
        {4, "  ab  ", QStringLiteral("  ab")},
        {4, QByteArray("ab\0xyz", 6), QStringLiteral("ab")},
        {5, "      12345678901234", qlonglong(12345678901234LL)},
    };
    for (const Case &c : cases) {
        // The text is placed into the record directly, because SetFieldData would not produce most
        // of these spellings.
        QByteArray rec = file.BlankRecord();
        const TMyFieldInfo &f = file.FieldInfos()[c.field];
        // A text of another length would make replace shift the fields behind it, and the case
        // would test the wrong bytes.
        ASSERT_EQ(c.text.size(), f.Size);
        rec.replace(f.Offset, f.Size, c.text);
        const QVariant v = file.GetFieldData(c.field, rec.constData());
        // Nullness is compared on its own first, so that a null read where 0 is expected, or the
        // reverse, counts as a failure.
        EXPECT_EQ(v.isNull(), c.expected.isNull()) << c.text.constData();
        if (!c.expected.isNull()) {
            EXPECT_EQ(v, c.expected) << c.text.constData();
        }
    }
}

TEST_F(DbfFileTest, FieldValues_tooLongOrWrongKind_raise)
{
    create("t.dbf", {def("C", TDbfDataType::String, 3), def("N", TDbfDataType::SmallInt),
                     def("F", TDbfDataType::Float, 5, 2)});
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadWrite);
    QByteArray rec = file.BlankRecord();
    try {
        file.SetFieldData(0, rec.data(), QStringLiteral("abcd"));
        FAIL();
    } catch (const EFieldToLongError &e) {
        // The message gives the actual length, 4, and the limit taken from the field's width, 3.
        EXPECT_EQ(e.Message(), "Field too long :4 (must be between 1 and 3).");
    }
    // Five digits are too many for a SmallInt field, whose width is smaller than that.
    EXPECT_THROW(file.SetFieldData(1, rec.data(), qlonglong(12345)), EFieldToLongError);
    // The decimals count as well: 1000.00 takes 7 characters and the field has 5.
    EXPECT_THROW(file.SetFieldData(2, rec.data(), 1000.0), EFieldToLongError);
    EXPECT_THROW(file.SetFieldData(1, rec.data(), QStringLiteral("x")), EConvertError);
    // The four refusals share one buffer, so this holds only if a value is checked before its
    // first byte is written.
    EXPECT_EQ(rec, file.BlankRecord()) << "a refused value leaves the record as it was";
}

TEST_F(DbfFileTest, Czech_text_storedInTheOemCodePage)
{
    create("t.dbf", {def("C", TDbfDataType::String, 13)}, {{QStringLiteral("Žluťoučký kůň")}});
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    // ReadRecord fills a raw pointer, so the buffer must already be RecordSize bytes long.
    QByteArray rec(file.RecordSize, '\0');
    file.ReadRecord(0, rec.data());
    // One byte per character, so the 13 characters fill C(13) exactly; in UTF-8 the six accented
    // letters would push the text past the field.
    EXPECT_EQ(file.GetFieldText(0, rec.constData()), QByteArray("\xa6lu\x9co\x75\x9fk\xec k\x85\xe5"));
    EXPECT_EQ(file.GetFieldData(0, rec.constData()).toString(), QStringLiteral("Žluťoučký kůň"));
}

TEST_F(DbfFileTest, RecordCount_largerThanTheFile_repairedAndReported)
{
    QList<QVariantList> rows;
    for (int i = 0; i < 98; ++i)
        rows << QVariantList{QStringLiteral("r%1").arg(i)};
    create("t.dbf", {def("C", TDbfDataType::String, 5)}, rows);
    QByteArray bytes = readAll(path("t.dbf"));
    // Raises the low byte of the count from 98 to 100 without adding records.
    bytes[4] = 100;
    writeAll(path("t.dbf"), bytes);

    // Must exist before the file is opened, because the report is made while TDbfFile is being
    // constructed.
    MessageCapture messages;
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    // The count follows from the file size: the header is 65 bytes and a record 6, so 654 bytes
    // leave 589 behind the header, which is 98 records and the end byte.
    EXPECT_EQ(file.RecordCount(), 98);
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages[0], "Invalid Record Count,\nRecordCount in Hdr : 100\nexpected : 98");
}

TEST_F(DbfFileTest, RecordSize_differentFromTheFields_repairedAndReported)
{
    create("t.dbf", {def("A", TDbfDataType::String, 10), def("B", TDbfDataType::String, 5)}, {{"x", "y"}});
    QByteArray bytes = readAll(path("t.dbf"));
    // Low byte of the record size, which should be 1 + 10 + 5 = 16. Trusting 20 would shift each
    // record after the first.
    bytes[10] = 20;
    writeAll(path("t.dbf"), bytes);
    MessageCapture messages;
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    EXPECT_EQ(file.RecordSize, 16);
    // The first message is the one that matters; others may follow it.
    ASSERT_FALSE(messages.Messages.isEmpty());
    EXPECT_EQ(messages.Messages[0], "Invalid Record Size,\nRecord Size in Hdr : 20\nExpected : 16");
}

TEST_F(DbfFileTest, BadHeaders_giveClearErrors)
{
    create("good.dbf", {def("A", TDbfDataType::String, 10), def("B", TDbfDataType::String, 5)}, {{"x", "y"}});
    const QByteArray good = readAll(path("good.dbf"));
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray hugeHeader = good;
    // Together the two bytes give 0x7FFF = 32767, far more than the 114 bytes of this file.
    hugeHeader[8] = char(0xFF);
    hugeHeader[9] = char(0x7F);
    QByteArray noFields = good;
    // 33 is the 32-byte header plus the terminator, which leaves no room for a descriptor.
    noFields[8] = 33;
    noFields[9] = 0;
    // The cuts fall in different places: 20 bytes end within the fixed 32-byte header, 50 bytes
    // within the first descriptor.
    const Case cases[] = {
        {"empty file", QByteArray()},           {"truncated header", good.left(20)},
        {"descriptors cut off", good.left(50)}, {"header size past the file", hugeHeader},
        {"no field descriptors", noFields},
    };
    for (const Case &c : cases) {
        writeAll(path("bad.dbf"), c.bytes);
        MessageCapture messages;
        // The base class is expected, since the cases may fail with different exception types.
        // What counts is an exception in place of a read past the data.
        EXPECT_THROW(TDbfFile(path("bad.dbf"), TPagedFile::pfmReadOnly), Exception) << c.what;
    }
}

TEST_F(DbfFileTest, Descriptors_withoutTerminator_readByHeaderSize)
{
    create("t.dbf", {def("A", TDbfDataType::String, 3), def("B", TDbfDataType::String, 2)}, {{"abc", "de"}});
    QByteArray bytes = readAll(path("t.dbf"));
    // The number of fields must then come from the header size: (97 - 33) / 32 = 2. A search for
    // the 0x0D would run on into the records.
    bytes[96] = 'Z'; // where the 0x0D stood
    writeAll(path("t.dbf"), bytes);
    TDbfFile file(path("t.dbf"), TPagedFile::pfmReadOnly);
    ASSERT_EQ(file.FieldCount(), 2);
    QByteArray rec(file.RecordSize, '\0');
    file.ReadRecord(0, rec.data());
    // The second field is read because its offset depends on both descriptors having been taken
    // correctly.
    EXPECT_EQ(file.GetFieldData(1, rec.constData()).toString(), "de");
}

TEST_F(DbfFileTest, Open_missingReadOnlyOrLocked_raisesNamingTheFile)
{
    EXPECT_THROW(TDbfFile(path("none.dbf"), TPagedFile::pfmReadOnly), EInOutError);
    create("t.dbf", {def("A", TDbfDataType::String, 3)});
    {
        TDbfFile writer(path("t.dbf"), TPagedFile::pfmReadWrite);
        try {
            // The lock has to work between two objects of the same process too, not just between
            // programs.
            TDbfFile second(path("t.dbf"), TPagedFile::pfmReadWrite);
            FAIL() << "a second writer opened a locked table";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().contains(path("t.dbf")));
        }
        TDbfFile reader(path("t.dbf"), TPagedFile::pfmReadOnly); // readers share the table
        EXPECT_EQ(reader.FieldCount(), 1);
    }
    if (::geteuid() != 0) { // root may write read-only files
        // Done after the writer is gone, so that the refusal comes from the file's permissions and
        // not from its lock.
        QFile::setPermissions(path("t.dbf"), QFileDevice::ReadOwner);
        EXPECT_THROW(TDbfFile(path("t.dbf"), TPagedFile::pfmReadWrite), EInOutError);
    }
}

// ---------------------------------------------------------------------------------------------
// Memo files

TEST_F(DbfFileTest, Memo_dBaseIII_blocksAndAppending)
{
    newMemoFile(path("t.dbt"), xBaseIII);
    // Held by pointer so that the file can be closed in mid-test and read again from disk.
    auto dbt = std::make_unique<TDbtFile>(path("t.dbt"), TPagedFile::pfmReadWrite, xBaseIII);
    EXPECT_EQ(dbt->BlockSize(), 512);
    // Block 0 means "no memo yet". WriteMemo takes the number by reference and replaces it when
    // the memo gets a new place, so the caller must store the result in the record.
    qint64 first = 0;
    dbt->WriteMemo(first, 0, QByteArray(600, 'a'));
    EXPECT_EQ(first, 1) << "the first memo of a new file goes to block 1";
    qint64 second = 0;
    dbt->WriteMemo(second, 0, "short");
    EXPECT_EQ(second, 3) << "600 bytes and the trailer fill two blocks";
    EXPECT_EQ(dbt->ReadMemo(first), QByteArray(600, 'a'));
    EXPECT_EQ(dbt->ReadMemo(second), "short");

    // a memo that still fits its blocks is rewritten in place; a longer one moves to the end
    qint64 block = first;
    // The second argument is the length of the old memo, from which the room it holds is worked
    // out: 600 bytes own two blocks, 1024 bytes, and 1000 still fit.
    dbt->WriteMemo(block, 600, QByteArray(1000, 'b'));
    EXPECT_EQ(block, first);
    block = second;
    // "short" owned a single block, 3, and 700 bytes need two. They go to the first free block, 4,
    // and fill 4 and 5, so that 6 is free next.
    dbt->WriteMemo(block, 5, QByteArray(700, 'c'));
    EXPECT_EQ(block, 4);
    EXPECT_EQ(dbt->NextFreeBlock(), 6u);
    qint64 none = 7;
    // Writing an empty memo takes no block; it resets the number to 0, whatever it was.
    dbt->WriteMemo(none, 0, QByteArray());
    EXPECT_EQ(none, 0);
    dbt.reset();

    TDbtFile reopened(path("t.dbt"), TPagedFile::pfmReadOnly, xBaseIII);
    EXPECT_EQ(reopened.ReadMemo(1), QByteArray(1000, 'b'));
    EXPECT_EQ(reopened.ReadMemo(4), QByteArray(700, 'c'));
    EXPECT_EQ(reopened.ReadMemo(0), QByteArray());
    EXPECT_EQ(reopened.ReadMemo(999), QByteArray()) << "a block past the end reads as no memo";
}

TEST_F(DbfFileTest, Memo_wrongNextFreeBlock_neverOverwritesAMemo)
{
    {
        newMemoFile(path("t.dbt"), xBaseIII);
        TDbtFile dbt(path("t.dbt"), TPagedFile::pfmReadWrite, xBaseIII);
        qint64 b = 0;
        dbt.WriteMemo(b, 0, QByteArray(100, 'k'));
    }
    QByteArray bytes = readAll(path("t.dbt"));
    // The 100 bytes fill block 1, so the free block should be 2. Believing the header would put
    // the new memo on top of the old one.
    bytes[0] = 1; // the header claims block 1 is free
    writeAll(path("t.dbt"), bytes);
    TDbtFile dbt(path("t.dbt"), TPagedFile::pfmReadWrite, xBaseIII);
    qint64 b = 0;
    dbt.WriteMemo(b, 0, "new");
    EXPECT_EQ(b, 2);
    EXPECT_EQ(dbt.ReadMemo(1), QByteArray(100, 'k'));
}

TEST_F(DbfFileTest, Memo_blockNumbersPastTheFile_readNothingAndAppend)
{
    newMemoFile(path("t.dbt"), xBaseIII);
    TDbtFile dbt(path("t.dbt"), TPagedFile::pfmReadWrite, xBaseIII);
    qint64 b = 0;
    dbt.WriteMemo(b, 0, "kept");
    // The block's byte position is its number times 512. The first number lies past the end but
    // can still be multiplied. The second is 2^54, and 2^54 * 512 = 2^63 is just beyond a signed
    // 64-bit integer, so the range has to be checked before multiplying.
    for (const qint64 block : {qint64(1) << 40, qint64(INT64_MAX / 512 + 1), qint64(INT64_MAX)}) {
        EXPECT_EQ(dbt.ReadMemo(block), QByteArray()) << block;
        // a damaged record claiming a long memo far away: the new text goes to the file's end
        qint64 at = block;
        // By length alone, 5 bytes would fit the claimed 600 and be rewritten in place. The
        // position has to be checked against the file's end as well.
        dbt.WriteMemo(at, 600, "moved");
        EXPECT_LT(at, 16) << block;
        EXPECT_EQ(dbt.ReadMemo(at), "moved");
    }
    // Guards against a write at the claimed position, which would stretch the file enormously.
    EXPECT_LT(QFileInfo(path("t.dbt")).size(), 16 * 512);
    EXPECT_EQ(dbt.ReadMemo(1), "kept");
}

TEST_F(DbfFileTest, Memo_dBaseIV_blockHeaderAndLength)
{
    {
        newMemoFile(path("t.dbt"), xBaseIV);
        TDbtFile dbt(path("t.dbt"), TPagedFile::pfmReadWrite, xBaseIV);
        qint64 b = 0;
        // 510 + 8 = 518 bytes, just over one block, so the memo takes blocks 1 and 2.
        dbt.WriteMemo(b, 0, QByteArray(510, 'q'));
        EXPECT_EQ(b, 1);
        qint64 c = 0;
        dbt.WriteMemo(c, 0, "next");
        EXPECT_EQ(c, 3) << "8 header bytes push 510 bytes into a second block";
    }
    const QByteArray bytes = readAll(path("t.dbt"));
    // The length stands at offset 4, low byte first, and includes the 8 header bytes: 0x0206 = 518
    // for 510 bytes of text.
    EXPECT_EQ(bytes.mid(512, 8), QByteArray("\xff\xff\x08\x00\x06\x02\x00\x00", 8));
    // a block that does not start with the memo header, and a length past the end of the file
    QByteArray bad = bytes;
    bad[512] = 'x';
    // Sets the length of block 3 to 65535. Reading must stop at the end of the file and still
    // return the text that is there.
    bad.replace(3 * 512 + 4, 4, QByteArray("\xff\xff\x00\x00", 4));
    writeAll(path("bad.dbt"), bad);
    TDbtFile dbt(path("bad.dbt"), TPagedFile::pfmReadOnly, xBaseIV);
    EXPECT_EQ(dbt.ReadMemo(1), QByteArray());
    EXPECT_EQ(dbt.ReadMemo(3), "next");
}

// ---------------------------------------------------------------------------------------------
// Tables of other tools

TEST_F(DbfFileTest, Compat_tableWrittenByPythonDbf_readsTheSameValues)
{
    runCompat({"write-db3", path("cust.dbf")});
    TDbfFile file(path("cust.dbf"), TPagedFile::pfmReadOnly);
    // The memo layout differs between dBase III and IV, so the version read from the table has to
    // be handed on.
    TDbtFile dbt(path("cust.dbt"), TPagedFile::pfmReadOnly, file.Version);
    ASSERT_EQ(file.RecordCount(), 4);
    const QList<QJsonObject> expected = readWithTool("read", path("cust.dbf"));
    ASSERT_EQ(expected.size(), 4);
    QByteArray rec(file.RecordSize, '\0');
    for (int r = 0; r < 4; ++r) {
        file.ReadRecord(r, rec.data());
        // dbfread lists live records before deleted ones; this table's deleted one is last
        const QJsonObject &want = expected[r];
        EXPECT_EQ(rec[0] == '*', want["_deleted"].toBool());
        EXPECT_EQ(file.GetFieldData(0, rec.constData()).toString(), want["name"].toString());
        EXPECT_EQ(file.GetFieldData(1, rec.constData()).toLongLong(), want["qty"].toDouble());
        EXPECT_DOUBLE_EQ(file.GetFieldData(2, rec.constData()).toDouble(), want["price"].toDouble());
        const QVariant born = file.GetFieldData(3, rec.constData());
        if (want["born"].isNull()) {
            EXPECT_TRUE(born.isNull());
        } else {
            EXPECT_EQ(born.toDate(), QDate::fromString(want["born"].toString(), Qt::ISODate));
        }
        const QVariant active = file.GetFieldData(4, rec.constData());
        EXPECT_EQ(active.isNull(), want["active"].isNull());
        if (!active.isNull()) {
            EXPECT_EQ(active.toBool(), want["active"].toBool());
        }
        // The whole way of a memo: the field gives the block number, ReadMemo the raw bytes,
        // MemoFromFile the decoded text. A blank field is null, becomes block 0 and so reads as an
        // empty memo.
        EXPECT_EQ(file.MemoFromFile(dbt.ReadMemo(file.GetFieldData(5, rec.constData()).toLongLong())),
                  want["note"].toString());
    }
}

// Other tools name the code page in the language driver byte (0xC8: Windows-1250); fields and
// memos are read and written in it.
TEST_F(DbfFileTest, Compat_tableOfCodePage1250_readAndWrittenInIt)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň");
    runCompat({"write-1250", path("w.dbf")});
    {
        TDbfFile file(path("w.dbf"), TPagedFile::pfmReadWrite);
        EXPECT_EQ(file.Header[29], 0xC8);
        EXPECT_EQ(file.CodePage(), "windows-1250");
        TDbtFile dbt(path("w.dbt"), TPagedFile::pfmReadWrite, file.Version);
        QByteArray rec(file.RecordSize, '\0');
        file.ReadRecord(0, rec.data());
        EXPECT_EQ(file.GetFieldData(0, rec.constData()).toString(), czech);
        EXPECT_EQ(file.MemoFromFile(dbt.ReadMemo(file.GetFieldData(1, rec.constData()).toLongLong())),
                  czech + QStringLiteral(" úpěl ďábelské ódy"));

        file.ReadRecord(1, rec.data());
        file.SetFieldData(0, rec.data(), QStringLiteral("Ďábelské ódy"));
        // Starting from 0 asks for a new block and leaves the record's earlier memo unused. The
        // memo is written first, because the record needs the number that comes back.
        qint64 block = 0;
        dbt.WriteMemo(block, 0, file.MemoToFile(QStringLiteral("Kůň úpěl")));
        file.SetFieldData(1, rec.data(), qlonglong(block));
        // Overwrites record 1 in place. The record count stays the same, so no header has to be
        // written.
        file.WriteRecord(1, rec.constData());
    }
    // The scope above has closed both files before the tool reads them.
    const QList<QJsonObject> rows = readWithTool("read", path("w.dbf"), {"cp1250"});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["name"].toString(), czech);
    EXPECT_EQ(rows[1]["name"].toString(), QStringLiteral("Ďábelské ódy"));
    EXPECT_EQ(rows[1]["note"].toString(), QStringLiteral("Kůň úpěl"));
}

// Tables of this system (driver 88) keep fields in the OEM code page and memos in ANSI.
TEST_F(DbfFileTest, CodePage_tableOfThisSystem_fieldsOemMemosAnsi)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň");
    runCompat({"write-db3", path("cust.dbf")});
    TDbfFile file(path("cust.dbf"), TPagedFile::pfmReadOnly);
    EXPECT_EQ(file.Header[29], 88);
    // An empty name says that the table declares no code page of its own, so the system's pair
    // applies: IBM852 for fields, Windows-1250 for memos.
    EXPECT_TRUE(file.CodePage().isEmpty());
    EXPECT_EQ(file.TextToFile(QStringLiteral("ů")), EncodeCodePage(QStringLiteral("ů"), "IBM852"));
    EXPECT_EQ(file.MemoToFile(czech), EncodeCodePage(czech, "windows-1250"));
    TDbtFile dbt(path("cust.dbt"), TPagedFile::pfmReadOnly, file.Version);
    QByteArray rec(file.RecordSize, '\0');
    file.ReadRecord(2, rec.data());
    EXPECT_EQ(file.GetFieldData(0, rec.constData()).toString(), QStringLiteral("Žluťoučký kůň"));
    const QByteArray memo = dbt.ReadMemo(file.GetFieldData(5, rec.constData()).toLongLong());
    // Compares the raw bytes before decoding, so that a wrong code page cannot hide behind a
    // matching round trip.
    EXPECT_EQ(memo, EncodeCodePage(czech, "windows-1250"));
    EXPECT_EQ(file.MemoFromFile(memo), czech);
}

TEST_F(DbfFileTest, Compat_dBaseIVMemos_readAsWritten)
{
    runCompat({"write-db4memo", path("m4.dbf")});
    TDbfFile file(path("m4.dbf"), TPagedFile::pfmReadOnly);
    // Taken from the table's header and passed to TDbtFile below; read as dBase III, the 8-byte
    // block headers would end up in the text.
    EXPECT_EQ(file.Version, xBaseIV);
    TDbtFile dbt(path("m4.dbt"), TPagedFile::pfmReadOnly, file.Version);
    QByteArray rec(file.RecordSize, '\0');
    file.ReadRecord(0, rec.data());
    EXPECT_EQ(dbt.ReadMemo(file.GetFieldData(1, rec.constData()).toLongLong()), "dBase IV memo");
    file.ReadRecord(1, rec.data());
    // 700 bytes run past the first block, so the stored length has to carry the read into the
    // second.
    EXPECT_EQ(dbt.ReadMemo(file.GetFieldData(1, rec.constData()).toLongLong()), QByteArray(700, 'y'));
}

TEST_F(DbfFileTest, Compat_tableWrittenHere_readByDbfreadAndPythonDbf)
{
    {
        newTableFile(path("out.dbf"),
                     {def("NAME", TDbfDataType::String, 20), def("QTY", TDbfDataType::LargeInt),
                      def("PRICE", TDbfDataType::Float, 12, 2), def("BORN", TDbfDataType::Date),
                      def("ACTIVE", TDbfDataType::Boolean), def("NOTE", TDbfDataType::Memo)});
        TDbfFile file(path("out.dbf"), TPagedFile::pfmReadWrite);
        // Follows the opening of the table, because the memo format depends on its version.
        newMemoFile(path("out.dbt"), file.Version);
        TDbtFile dbt(path("out.dbt"), TPagedFile::pfmReadWrite, file.Version);
        // The last value of a row is the memo's raw bytes and not a field value. The second row is
        // null except for its name, to see how blanks reach other tools.
        const QList<QVariantList> rows{
            {QStringLiteral("Novák"), qlonglong(12345678901LL), 1234.5, QDate(2004, 1, 5), true,
             QByteArray("memo one")},
            {QStringLiteral("blank"), QVariant(), QVariant(), QVariant(), QVariant(), QByteArray()},
            {QStringLiteral("long memo"), qlonglong(-3), -0.25, QDate(1999, 12, 31), false,
             QByteArray(1500, 'z')},
        };
        for (const QVariantList &row : rows) {
            QByteArray rec = file.BlankRecord();
            // Stops before field 5, the memo, which must receive a block number instead of the
            // row's bytes.
            for (int i = 0; i < 5; ++i)
                file.SetFieldData(i, rec.data(), row[i]);
            // Reset for each row: a number left from the row before would point at that row's memo
            // and could overwrite it.
            qint64 block = 0;
            dbt.WriteMemo(block, 0, row[5].toByteArray());
            file.SetFieldData(5, rec.data(), qlonglong(block));
            file.AppendRecord(rec.constData());
        }
        // The tools go by the header's record count, so it has to be on disk before the files
        // close.
        file.WriteHeader();
    }
    for (const char *tool : {"read", "read-dbf"}) {
        const QList<QJsonObject> rows = readWithTool(tool, path("out.dbf"));
        ASSERT_EQ(rows.size(), 3) << tool;
        EXPECT_EQ(rows[0]["name"].toString(), QStringLiteral("Novák")) << tool;
        // Too big for 32 bits, yet small enough for a double to hold exactly.
        EXPECT_EQ(rows[0]["qty"].toDouble(), 12345678901.0) << tool;
        EXPECT_EQ(rows[0]["price"].toDouble(), 1234.5) << tool;
        EXPECT_EQ(rows[0]["born"].toString(), "2004-01-05") << tool;
        EXPECT_TRUE(rows[0]["active"].toBool()) << tool;
        EXPECT_EQ(rows[0]["note"].toString(), "memo one") << tool;
        // A null is written as blanks, which both tools must take as a missing value and not as 0
        // or as a bad date.
        EXPECT_TRUE(rows[1]["qty"].isNull()) << tool;
        EXPECT_TRUE(rows[1]["born"].isNull()) << tool;
        EXPECT_EQ(rows[2]["note"].toString(), QString(1500, 'z')) << tool;
        EXPECT_EQ(rows[2]["price"].toDouble(), -0.25) << tool;
    }
}
