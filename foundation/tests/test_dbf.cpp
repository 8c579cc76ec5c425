// The dBase table dataset TDbf: opening, navigation over deleted and filtered records, posting,
// deleting, memos, indexes kept up to date, and tables shared with outside tools.
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "dbf.h"
#include "dbftesthelpers.h"
#include "rtlcodec.h"
#include "rtlpaths.h"

using namespace dbftest;

namespace
{

// Runs TDbf against files in a temporary directory and checks either what the dataset reports or
// the raw bytes left on disk. makeTable builds a table and closes it, so a test can open the file
// with a dataset of its own and not meet a lock. names walks the dataset as an application would,
// so its result shows what the current index, filter and deleted-record setting let through. gtest
// builds a new fixture per test, which is why the tests can share the name t.dbf. When checking
// bytes, remember that Post writes the record while the header waits for Close.
class DbfTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A table NAME C(10), QTY N(9), NOTE M with the given names (QTY = position).
    void makeTable(const QString &name, const QStringList &names)
    {
        TDbf dbf;
        dbf.FileName = path(name);
        // A record is 1 deletion mark + 10 + 9 + 10 = 30 bytes: NAME starts at offset 1, QTY at 11
        // and NOTE at 20. Tests below patch and compare bytes at these offsets, so a change of
        // width or order here breaks them.
        dbf.FieldDefs = {{QStringLiteral("NAME"), TDbfDataType::String, 10},
                         {QStringLiteral("QTY"), TDbfDataType::Integer},
                         {QStringLiteral("NOTE"), TDbfDataType::Memo}};
        dbf.CreateTable();
        dbf.Open();
        for (int i = 0; i < names.size(); ++i) {
            dbf.Append();
            dbf.FieldByName("NAME")->SetAsString(names[i]);
            dbf.FieldByName("QTY")->SetAsInteger(i);
            dbf.Post();
        }
        // Closing writes the record count into the header and gives up the writer's lock, which
        // the next writable open needs.
        dbf.Close();
    }

    static QStringList names(TDbf &dbf)
    {
        // Moves the cursor and leaves it at Eof. A caller that wants a record afterwards has to
        // navigate again, and a check of the current record belongs before this call.
        QStringList out;
        for (dbf.First(); !dbf.Eof(); dbf.Next())
            out << dbf.FieldByName("NAME")->AsString();
        return out;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DbfTest, Open_missingTable_isAnErrorEvenWhenTheProgramDirectoryHasOne)
{
    QTemporaryDir app;
    // A table of the same name now lies in the program directory, so an Open that fell back to the
    // bare file name would succeed and the test would notice.
    SetAppDir(app.path() + "/");
    makeTable("t.dbf", {"a"});
    QFile::copy(path("t.dbf"), app.filePath("t.dbf"));
    TDbf dbf;
    // The folder "elsewhere" is never created, so the path cannot match a file on disk.
    dbf.FileName = m_dir.filePath("elsewhere/t.dbf");
    try {
        dbf.Open();
        FAIL() << "opened a table that does not exist";
    } catch (const EBinaryDataSetError &e) {
        EXPECT_EQ(e.Message(), "Open: Table file not found : " + dbf.FileName);
    }
    EXPECT_FALSE(dbf.Active());
    // The program directory is set through a free function and not on the dataset, so it would
    // outlast this test and point at a folder that is deleted with app.
    SetAppDir(QString());
}

TEST_F(DbfTest, Open_findsFilesWhateverTheCaseOfTheirExtension)
{
    makeTable("t.dbf", {"a", "b"});
    {
        // The inner scope ends the dataset before the renames, so that its edit is finished and
        // its files are released.
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.Open();
        dbf.Edit();
        dbf.FieldByName("NOTE")->SetAsString("memo of a");
        dbf.Post();
    }
    // Base name and extension both change case. On a case-sensitive file system the name opened
    // below matches no file exactly, and the memo file has to be found the same way.
    QFile::rename(path("t.dbf"), path("T.DBF"));
    QFile::rename(path("t.dbt"), path("T.DBT"));
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    // Open stands on the first record, so the memo of "a" can be read without First. It must be
    // read before names moves the cursor.
    EXPECT_EQ(dbf.FieldByName("NOTE")->AsString(), "memo of a");
    EXPECT_EQ(names(dbf), (QStringList{"a", "b"}));
}

TEST_F(DbfTest, ShowDeleted_hidesDeletedRecordsInBothDirections)
{
    makeTable("t.dbf", {"r0", "r1", "r2", "r3", "r4"});
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    // Bookmarks are physical record numbers counted from 0, so 2 is r2.
    dbf.GotoBookmark(2);
    dbf.Delete();
    EXPECT_EQ(dbf.FieldByName("NAME")->AsString(), "r3") << "a delete moves to the next record shown";
    // The cursor already stands on r3, so this deletes r3 and leaves two neighbouring deleted
    // records, 2 and 3, to be skipped in one step.
    dbf.Delete();
    EXPECT_EQ(names(dbf), (QStringList{"r0", "r1", "r4"}));
    dbf.GotoBookmark(1);
    // From record 1, Next must pass over 2 and 3 to reach 4, and Prior must make the same jump
    // back.
    dbf.Next();
    EXPECT_EQ(dbf.PhysicalRecNo(), 4);
    dbf.Prior();
    EXPECT_EQ(dbf.PhysicalRecNo(), 1);
    dbf.Last();
    EXPECT_EQ(dbf.PhysicalRecNo(), 4);
    // The deleted records are still in the file, so showing them brings the count back to 5.
    dbf.SetShowDeleted(true);
    EXPECT_EQ(names(dbf).size(), 5);
    // Five records have numbers 0 to 4; 5 is the first one out of range, and deleted records being
    // shown does not change that.
    EXPECT_THROW(dbf.GotoBookmark(5), EBinaryDataSetError);
}

TEST_F(DbfTest, Delete_marksTheRecordAndKeepsTheFileSize)
{
    makeTable("t.dbf", {"a", "b"});
    // Taken before the delete: the record is marked in place, so neither its bytes nor the file's
    // end may move.
    const qint64 size = QFileInfo(path("t.dbf")).size();
    {
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.Open();
        dbf.Delete();
    }
    const QByteArray bytes = readAll(path("t.dbf"));
    EXPECT_EQ(bytes.size(), size);
    // The header size is a little-endian 16-bit number in bytes 8 and 9. With three fields it is
    // 32 + 3 * 32 + 1 = 129, or 0x81. Without the quint8 cast, a signed char would turn that byte
    // into -127.
    const int headerSize = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    // The first byte of a record is its deletion mark, '*' when deleted and a blank when live. The
    // cursor was on record 0, which begins right after the header.
    EXPECT_EQ(bytes[headerSize], '*');
}

TEST_F(DbfTest, Append_toEmptyTable_writesRecordZeroAndCountAtClose)
{
    makeTable("t.dbf", {});
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    // An empty table has no current record, so Eof holds straight after Open.
    EXPECT_TRUE(dbf.Eof());
    dbf.Append();
    dbf.FieldByName("NAME")->SetAsString("first");
    dbf.Post();
    EXPECT_EQ(dbf.PhysicalRecNo(), 0);
    // Byte 4 is the low byte of the record count. The record itself has been posted by now, so
    // until Close the file holds more than its header admits.
    EXPECT_EQ(readAll(path("t.dbf"))[4], 0) << "the header is written when the table closes";
    dbf.Close();
    const QByteArray bytes = readAll(path("t.dbf"));
    EXPECT_EQ(bytes[4], 1);
    // The end-of-file byte 0x1A must follow the last record, and appending has to move it along.
    EXPECT_EQ(bytes.mid(bytes.size() - 1), "\x1a");
    // the fields that were not given stay blank, never NUL
    const int headerSize = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    // Covers one whole record: a blank mark, "first" padded to 10, then 9 + 10 = 19 blanks for QTY
    // and NOTE.
    EXPECT_EQ(bytes.mid(headerSize, 1 + 10 + 9 + 10), " first     " + QByteArray(19, ' '));
}

TEST_F(DbfTest, Close_withoutChanges_leavesTheFileAsItWas)
{
    makeTable("t.dbf", {"a", "b"});
    QByteArray bytes = readAll(path("t.dbf"));
    // Byte 1 is the year counted from 1900. Without an old year here, a header rewritten on the
    // same day would have the same bytes and go unnoticed.
    bytes[1] = 99; // an old date that a rewrite would replace
    writeAll(path("t.dbf"), bytes);
    // The writable pass is the harder one: the dataset is allowed to write the header but must see
    // that nothing changed. Walking the records in between must not count as a change.
    for (bool readOnly : {true, false}) {
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.ReadOnly = readOnly;
        dbf.Open();
        names(dbf);
        dbf.Close();
        EXPECT_EQ(readAll(path("t.dbf")), bytes) << "read-only " << readOnly;
    }
}

TEST_F(DbfTest, Edit_writesChangedFieldsOnlyAndMovesAGrownMemo)
{
    makeTable("t.dbf", {"a", "b"});
    // bytes another tool wrote that this engine would format differently
    QByteArray bytes = readAll(path("t.dbf"));
    const int headerSize = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    // Offset 11 is 1 for the mark plus 10 for NAME, so this is QTY of record 0. The text still
    // means 0 and keeps the width of 9, but it is not how the engine writes 0.
    bytes.replace(headerSize + 11, 9, "+00000000");
    writeAll(path("t.dbf"), bytes);

    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    dbf.Edit();
    // The first memo of the table goes to block 1.
    dbf.FieldByName("NOTE")->SetAsString("short");
    dbf.Post();
    EXPECT_EQ(dbf.RecordText(2), "         1") << "block number right-aligned in the memo field";
    EXPECT_EQ(dbf.RecordText(1), "+00000000") << "an untouched field keeps its bytes";
    dbf.Next();
    dbf.Edit();
    // Takes block 2, directly behind the first memo, so that memo can no longer grow where it is.
    dbf.FieldByName("NOTE")->SetAsString("other");
    dbf.Post();
    dbf.First();
    dbf.Edit();
    // 700 characters need two 512-byte blocks. Block 1 is followed by "other" in block 2, so
    // writing in place would destroy it; the memo goes to block 3 instead.
    dbf.FieldByName("NOTE")->SetAsString(QString(700, 'x'));
    dbf.FieldByName("QTY")->SetAsInteger(77);
    dbf.Post();
    EXPECT_EQ(dbf.RecordText(2), "         3") << "a memo that outgrew its block moves to the end";
    dbf.Close();

    // The mode is switched while the dataset is closed and takes effect with the next Open.
    // Reading back from the files also shows that "other" survived the move of its neighbour.
    dbf.ReadOnly = true;
    dbf.Open();
    EXPECT_EQ(dbf.FieldByName("NOTE")->AsString(), QString(700, 'x'));
    EXPECT_EQ(dbf.FieldByName("QTY")->AsInteger(), 77);
    dbf.Next();
    EXPECT_EQ(dbf.FieldByName("NOTE")->AsString(), "other");
    EXPECT_THROW(dbf.Edit(), EDatabaseError);
}

TEST_F(DbfTest, Post_refusedValue_leavesTheTableUnchanged)
{
    makeTable("t.dbf", {"a"});
    const QByteArray before = readAll(path("t.dbf"));
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    dbf.Edit();
    dbf.FieldByName("NAME")->SetAsString("far too long for ten");
    // The 20 characters do not fit NAME C(10). The field accepts them, and the refusal comes at
    // Post, before bytes reach the file.
    EXPECT_THROW(dbf.Post(), EFieldToLongError);
    // The refused Post leaves the edit pending; Cancel drops it so that Close has nothing to
    // write.
    dbf.Cancel();
    dbf.Close();
    EXPECT_EQ(readAll(path("t.dbf")), before);
}

TEST_F(DbfTest, CreateTable_overAnExistingTable_replacesItWhole_butNotWhileAnotherWriterHoldsIt)
{
    makeTable("t.dbf", {"a", "b"});
    {
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.Open();
        dbf.Edit();
        // Puts text into the old memo file, so that a memo file left behind by CreateTable would
        // differ from a new one.
        dbf.FieldByName("NOTE")->SetAsString("an old memo");
        dbf.Post();
        dbf.Close();
    }
    const QByteArray oldTable = readAll(path("t.dbf"));
    const QByteArray oldMemos = readAll(path("t.dbt"));
    TDbf again;
    again.FileName = path("T.DBF"); // found whatever the case
    again.FieldDefs = {{"CODE", TDbfDataType::String, 4}, {"TEXT", TDbfDataType::Memo}};
    {
        TDbf writer;
        writer.FileName = path("t.dbf");
        // Opening for writing takes the lock that CreateTable has to respect.
        writer.Open();
        try {
            again.CreateTable();
            FAIL() << "replaced a table another writer holds";
        } catch (const EInOutError &e) {
            // The message names t.dbf, the file found on disk, and not the T.DBF that was asked
            // for.
            EXPECT_EQ(e.Message(),
                      "Cannot open " + path("t.dbf") + " for writing: the file is in use by another program");
        }
    }
    // Table and memo file are a pair: a refusal must leave both alone, since a new memo file
    // beside the old table would lose its memos.
    EXPECT_EQ(readAll(path("t.dbf")), oldTable);
    EXPECT_EQ(readAll(path("t.dbt")), oldMemos);

    // The writer went out of scope and freed the lock, so the same object can simply try again.
    again.CreateTable();
    // Hidden files are listed too, so a leftover temporary file would show. The replaced table
    // keeps the spelling it had on disk, and no second T.DBF appears beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"t.dbf", "t.dbt"}));
    // Byte equality with a fresh memo file proves that the old memo text is gone and numbering
    // starts over.
    EXPECT_EQ(readAll(path("t.dbt")), TDbtFile::NewFile(xBaseIII));
    again.Open();
    EXPECT_EQ(again.RecordCount(), 0);
    ASSERT_EQ(again.FieldCount(), 2);
    EXPECT_EQ(again.Fields(0)->FieldName(), "CODE");
    again.Append();
    again.FieldByName("CODE")->SetAsString("x");
    again.FieldByName("TEXT")->SetAsString("a new memo");
    again.Post();
    again.Close();
    again.Open();
    EXPECT_EQ(again.FieldByName("TEXT")->AsString(), "a new memo");
}

TEST_F(DbfTest, Fields_haveTheKindsOfTheirDescriptors)
{
    TDbf dbf;
    dbf.FileName = path("k.dbf");
    dbf.FieldDefs = {{"S", TDbfDataType::String, 5}, {"I", TDbfDataType::Integer},
                     {"L", TDbfDataType::LargeInt},  {"F", TDbfDataType::Float, 8, 3},
                     {"B", TDbfDataType::Boolean},   {"D", TDbfDataType::Date}};
    dbf.CreateTable();
    dbf.Open();
    // Must stay in the order of FieldDefs above, since the two are compared by position.
    const QList<TFieldType> kinds{ftString, ftInteger, ftLargeint, ftFloat, ftBoolean, ftDate};
    ASSERT_EQ(dbf.FieldCount(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(dbf.Fields(i)->DataType(), kinds[i]);
    dbf.Append();
    // Needs more than 32 bits, so a detour through a 32-bit integer would show. Likewise -1.25
    // fits three decimals and is exact in binary, so it survives the trip through text.
    dbf.FieldByName("L")->SetAsInteger(12345678901234LL);
    dbf.FieldByName("F")->SetAsFloat(-1.25);
    dbf.FieldByName("D")->SetAsDateTime(EncodeDate(2004, 1, 5));
    dbf.FieldByName("B")->SetAsBoolean(true);
    dbf.Post();
    dbf.Close();
    dbf.Open();
    EXPECT_EQ(dbf.FieldByName("L")->AsLargeInt(), 12345678901234LL);
    EXPECT_DOUBLE_EQ(dbf.FieldByName("F")->AsFloat(), -1.25);
    EXPECT_EQ(dbf.FieldByName("D")->AsDateTime(), EncodeDate(2004, 1, 5));
    EXPECT_TRUE(dbf.FieldByName("B")->AsBoolean());
    // A blank number reads as null, not as 0. For the string either null or empty is accepted.
    EXPECT_TRUE(dbf.FieldByName("I")->IsNull());
    EXPECT_TRUE(dbf.FieldByName("S")->IsNull() || dbf.FieldByName("S")->AsString().isEmpty());
}

TEST_F(DbfTest, Filters_recordTextAndHandler)
{
    makeTable("t.dbf", {"Apple", "banana", "APRICOT", "cherry"});
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    // The text matches without regard to case: "ap" finds both Apple and APRICOT.
    dbf.SetRecordFilter("ap");
    EXPECT_EQ(names(dbf), (QStringList{"Apple", "APRICOT"}));
    // Dropped first, so that the handler alone decides: "banana" and "cherry" would fail the text
    // filter.
    dbf.SetRecordFilter(QString());
    dbf.Filtered = true;
    // The handler runs with the candidate record loaded, so it can read fields through ds. QTY is
    // the position 0 to 3, and the odd ones are banana (1) and cherry (3).
    dbf.OnFilterRecord = [](TDbf *ds, bool &accept) {
        accept = ds->FieldByName("QTY")->AsInteger() % 2 == 1;
    };
    EXPECT_EQ(names(dbf), (QStringList{"banana", "cherry"}));
}

TEST_F(DbfTest, Index_ordersFindsAndFollowsEveryPost)
{
    makeTable("t.dbf", {"delta", "Alpha", "charlie", "bravo"});
    makeIndex(path("name.ndx"), "NAME", 'C', 10, 4);
    makeIndex(path("qty.ndx"), "QTY", 'N', 8, 4);
    {
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.Open();
        EXPECT_EQ(dbf.OpenIndex(path("name.ndx")), 0);
        EXPECT_EQ(dbf.OpenIndex(path("qty.ndx")), 1);
        // The name differs only in case and yields the number of the index already open, not a
        // third one.
        EXPECT_EQ(dbf.OpenIndex(path("NAME.ndx")), 0) << "an open index is found again";
        // the indexes start empty: fill them through edits of every record
        for (dbf.First(); !dbf.Eof(); dbf.Next()) {
            dbf.Edit();
            // Turns QTY 0, 1, 2, 3 into 100, 99, 98, 97. NAME stays the same, yet the name index
            // comes out filled too, so Post must add the record's key to each open index and not
            // just to those whose field changed.
            dbf.FieldByName("QTY")->SetAsInteger(100 - dbf.FieldByName("QTY")->AsInteger());
            dbf.Post();
        }
        dbf.UseIndex(0);
        EXPECT_EQ(names(dbf), (QStringList{"Alpha", "bravo", "charlie", "delta"}));
        TIndex *byName = dbf.ActiveIndex();
        dbf.UseIndex(7);
        EXPECT_EQ(dbf.ActiveIndex(), byName) << "an index number that does not exist changes nothing";
        dbf.Append();
        // Capitals test the ordering: compared byte by byte BETA would sort before "aaron", but
        // the index ignores case and puts it between Alpha and bravo.
        dbf.FieldByName("NAME")->SetAsString("BETA");
        dbf.FieldByName("QTY")->SetAsInteger(1);
        dbf.Post();
        // Part of a key is enough: with the name index active, "c" lands on charlie.
        dbf.Find("c");
        EXPECT_EQ(dbf.FieldByName("NAME")->AsString(), "charlie");
        dbf.Edit();
        // Changes the key that the active index is sorted by. The old key must go and the new one
        // be inserted, or the record would appear twice or in its old place.
        dbf.FieldByName("NAME")->SetAsString("aaron");
        dbf.Post();
    }
    // A new dataset reads the index files from disk, so the orders below show what was saved and
    // not what was held in memory.
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    dbf.OpenIndex(path("name.ndx"));
    dbf.OpenIndex(path("qty.ndx"));
    dbf.UseIndex(0);
    EXPECT_EQ(names(dbf), (QStringList{"aaron", "Alpha", "BETA", "bravo", "delta"}));
    dbf.UseIndex(1);
    // By QTY: BETA 1, bravo 97, aaron 98 (once charlie), Alpha 99, delta 100.
    EXPECT_EQ(names(dbf), (QStringList{"BETA", "bravo", "aaron", "Alpha", "delta"}));
}

TEST_F(DbfTest, Index_multiIndexFile_offersNothingToUse)
{
    makeTable("t.dbf", {"b", "a"});
    writeAll(path("t.mdx"), QByteArray(1024, '\0'));
    TDbf dbf;
    dbf.FileName = path("t.dbf");
    dbf.Open();
    // The call returns 0, yet no index was added, so callers cannot take the number as proof that
    // index 0 exists; IndexCount tells.
    EXPECT_EQ(dbf.OpenIndex(path("t.mdx")), 0);
    EXPECT_EQ(dbf.IndexCount(), 0);
    dbf.UseIndex(0);
    EXPECT_EQ(dbf.ActiveIndex(), nullptr);
    // Without an active index the records come in physical order; sorting by name would give a, b.
    EXPECT_EQ(names(dbf), (QStringList{"b", "a"}));
}

TEST_F(DbfTest, Compat_pythonDbfTable_readThroughTheDataset)
{
    runCompat({"write-db3", path("cust.dbf")});
    TDbf dbf;
    dbf.FileName = path("cust.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    // The tool also writes a deleted fourth record, which stays hidden here.
    EXPECT_EQ(names(dbf), (QStringList{QStringLiteral("Novák"), "Smith", QStringLiteral("Žluťoučký kůň")}));
    dbf.First();
    // Field names are looked up without regard to case, "note" here and "NOTE" below.
    EXPECT_EQ(dbf.FieldByName("note")->AsString(), "first memo");
    dbf.Next();
    // 600 characters do not fit one 512-byte block, so reading has to go on into the next.
    EXPECT_EQ(dbf.FieldByName("NOTE")->AsString(), QString(600, 'x'));
    EXPECT_TRUE(dbf.FieldByName("BORN")->IsNull());
}

TEST_F(DbfTest, CodePages_memosOfThisSystemInAnsiAndTablesOfCodePage1250)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň");
    makeTable("t.dbf", {"a"});
    {
        TDbf dbf;
        dbf.FileName = path("t.dbf");
        dbf.Open();
        dbf.First();
        dbf.Edit();
        // A short word, because the 20 characters of the full phrase would not fit NAME C(10).
        dbf.FieldByName("NAME")->SetAsString(QStringLiteral("kůň"));
        dbf.FieldByName("NOTE")->SetAsString(czech);
        dbf.Post();
    }
    // Looks for the encoded bytes in the memo file itself. A round trip through TDbf would also
    // pass if reading and writing shared a wrong code page.
    EXPECT_TRUE(readAll(path("t.dbt")).contains(EncodeCodePage(czech, "windows-1250")));
    // Two independent readers must agree on the text, though its field and its memo are stored in
    // different code pages.
    for (const char *tool : {"read", "read-dbf"}) {
        const QList<QJsonObject> rows = readWithTool(tool, path("t.dbf"));
        ASSERT_EQ(rows.size(), 1) << tool;
        EXPECT_EQ(rows[0]["name"].toString(), QStringLiteral("kůň")) << tool;
        EXPECT_EQ(rows[0]["note"].toString(), czech) << tool;
    }

    // This table names its own code page, so here the field and the memo are both decoded as
    // Windows-1250.
    runCompat({"write-1250", path("w.dbf")});
    TDbf dbf;
    dbf.FileName = path("w.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    dbf.First();
    EXPECT_EQ(dbf.FieldByName("NAME")->AsString(), czech);
    EXPECT_EQ(dbf.FieldByName("NOTE")->AsString(), czech + QStringLiteral(" úpěl ďábelské ódy"));
}

TEST_F(DbfTest, Compat_datasetWrites_readByDbfreadAndPythonDbf)
{
    runCompat({"write-db3", path("cust.dbf")});
    {
        TDbf dbf;
        dbf.FileName = path("cust.dbf");
        dbf.Open();
        dbf.Edit();
        dbf.FieldByName("NAME")->SetAsString(QStringLiteral("Nováková"));
        // 900 characters replace a memo that fitted one block, so it has to move, and the record
        // must point to its new place.
        dbf.FieldByName("NOTE")->SetAsString(QString(900, 'm'));
        dbf.Post();
        // The new record lands behind the deleted one, as physical record 4.
        dbf.Append();
        dbf.FieldByName("NAME")->SetAsString("added");
        dbf.FieldByName("QTY")->SetAsInteger(5);
        dbf.FieldByName("BORN")->SetAsDateTime(EncodeDate(2024, 2, 29));
        dbf.FieldByName("NOTE")->SetAsString("new memo");
        dbf.Post();
    }
    for (const char *tool : {"read", "read-dbf"}) {
        QList<QJsonObject> rows = readWithTool(tool, path("cust.dbf"));
        ASSERT_EQ(rows.size(), 5) << tool;
        // Brings the rows to one order whichever way a tool lists deleted records. The sort is
        // stable, so live rows keep their file order at 0 to 3 and the deleted row comes last, at
        // 4.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a["_deleted"].toBool() < b["_deleted"].toBool();
        });
        EXPECT_EQ(rows[0]["name"].toString(), QStringLiteral("Nováková")) << tool;
        EXPECT_EQ(rows[0]["note"].toString(), QString(900, 'm')) << tool;
        // Smith's memo was not touched and must survive the move of the memo before it.
        EXPECT_EQ(rows[1]["note"].toString(), QString(600, 'x')) << tool;
        EXPECT_EQ(rows[3]["name"].toString(), "added") << tool;
        EXPECT_EQ(rows[3]["born"].toString(), "2024-02-29") << tool;
        EXPECT_EQ(rows[3]["note"].toString(), "new memo") << tool;
        EXPECT_TRUE(rows[4]["_deleted"].toBool()) << tool;
    }
}
