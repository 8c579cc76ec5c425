// dBase index files: key order, page splits, the header written back, deletes, damaged files.
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

#include "dbfindex.h"
#include "dbftesthelpers.h"

using namespace dbftest;

namespace
{

// Every test gets a fresh fixture, so the fixed names t.dbf and t.ndx never meet files of another
// test. makeTable must run before a test opens the table; fill then enters the keys and order
// reads them back.
class DbfIndexTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A table with a name and a number per record.
    void makeTable(const QStringList &names)
    {
        TDbfFieldDef name{QStringLiteral("NAME"), TDbfDataType::String, 12};
        TDbfFieldDef num{QStringLiteral("NUM"), TDbfDataType::Float, 10, 2};
        newTableFile(path("t.dbf"), {name, num});
        TDbfFile file(path("t.dbf"), TPagedFile::pfmReadWrite);
        for (int i = 0; i < names.size(); ++i) {
            QByteArray rec = file.BlankRecord();
            file.SetFieldData(0, rec.data(), names[i]);
            file.SetFieldData(1, rec.data(), double(names.size() - i) / 4);
            file.AppendRecord(rec.constData());
        }
        file.WriteHeader();
    }

    // Every record's key entered into the index.
    void fill(TDbfFile &table, TIndex &index)
    {
        QByteArray rec(table.RecordSize, '\0');
        for (qint64 r = 0; r < table.RecordCount(); ++r) {
            table.ReadRecord(r, rec.data());
            index.Insert(rec.constData(), r);
        }
    }

    // The 0-based record numbers in index order.
    static QList<qint64> order(TIndex &index)
    {
        QList<qint64> out;
        for (bool ok = index.First(); ok; ok = index.Next())
            out << index.GetRealRecNo();
        return out;
    }

    QTemporaryDir m_dir;
};

// Steps of 7 give each name once only while n is not a multiple of 7, as with 400, 120 and 40. For
// n = 120, record 17 is k00119 and record 18 is k00006. The zero padding makes text order equal
// number order.
QStringList shuffledNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("k%1").arg(i * 7 % n, 5, 10, QChar('0'));
    return names;
}

} // namespace

TEST_F(DbfIndexTest, Find_characterKey_ignoresCase)
{
    makeTable({"JONES", "SMITH", "adams"});
    makeIndex(path("t.ndx"), "NAME", 'C', 12);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    TIndexFile file(path("t.ndx"), TPagedFile::pfmReadWrite, &table);
    TIndex &index = *file.Index();
    fill(table, index);
    // By plain byte values "adams" would come last, since 'a' is above 'J' and 'S'.
    EXPECT_EQ(order(index), (QList<qint64>{2, 0, 1}));
    ASSERT_TRUE(index.FindNearest(index.KeyFromText("smith")));
    EXPECT_EQ(index.GetRealRecNo(), 1);
    ASSERT_TRUE(index.FindNearest(index.KeyFromText("b")));
    EXPECT_EQ(index.GetRealRecNo(), 0) << "the first key not below the one sought";
    EXPECT_FALSE(index.FindNearest(index.KeyFromText("zz")));
}

TEST_F(DbfIndexTest, Insert_fullLeafAtPositionTwo_movesFirstFiveToANewPage)
{
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("k%1").arg(i * 10, 3, 10, QChar('0'));
    // k025 is record 10 and arrives when the ten earlier keys fill the only leaf. It belongs after
    // k010 and k020, at position 2 counted from 0.
    names << "k025";
    makeTable(names);
    makeIndex(path("t.ndx"), "NAME", 'C', 12, 10);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    {
        // The index file must be closed by the end of this block, before its bytes are read from
        // disk below.
        TIndexFile file(path("t.ndx"), TPagedFile::pfmReadWrite, &table);
        fill(table, *file.Index());
        EXPECT_EQ(file.Index()->Levels(), 2);
    }
    const QByteArray bytes = readAll(path("t.ndx"));
    // Four pages of 512 bytes: the header, the old leaf, the new leaf and the new root, numbered 0
    // to 3.
    ASSERT_EQ(bytes.size(), 4 * 512);
    // Reads the low two bytes, low byte first, which is enough for the small numbers compared
    // here.
    auto u32 = [&](int at) { return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8; };
    EXPECT_EQ(u32(0), 3u) << "the new root is written to the header";
    EXPECT_EQ(u32(4), 4u) << "and so is the page count";
    EXPECT_EQ(u32(2 * 512), 6u) << "new page: the first five entries and the new key";
    EXPECT_EQ(u32(1 * 512), 5u) << "old page: the rest";
    // A page starts with a 4-byte count, then entries of 20 bytes whose key follows 8 bytes of
    // numbers. The third entry's key is thus at 1024 + 4 + 40 + 8 = 1076.
    EXPECT_EQ(bytes.mid(2 * 512 + 4 + 2 * 20 + 8, 4), "k025");
}

TEST_F(DbfIndexTest, ManyInserts_orderKeptAcrossReopen)
{
    const QStringList names = shuffledNames(400);
    makeTable(names);
    makeIndex(path("t.ndx"), "NAME", 'C', 12, 4); // small pages: several levels
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    // The expected order comes from sorting record numbers by name, independently of the index.
    // Record 0 (k00000) is first and record 343 follows, as 343 * 7 % 400 = 1.
    QList<qint64> expected(names.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(expected.begin(), expected.end(), [&](qint64 a, qint64 b) { return names[a] < names[b]; });
    {
        TIndexFile file(path("t.ndx"), TPagedFile::pfmReadWrite, &table);
        fill(table, *file.Index());
        // Three levels cannot hold 400 keys at four entries a page: even with five lower pages
        // each, the leaves take 5 * 5 * 4 = 100.
        EXPECT_GE(file.Index()->Levels(), 4);
        EXPECT_EQ(order(*file.Index()), expected);
    }
    // This second object has to rebuild the order from what the first one left on disk.
    TIndexFile file(path("t.ndx"), TPagedFile::pfmReadOnly, &table);
    TIndex &index = *file.Index();
    EXPECT_EQ(order(index), expected);
    QList<qint64> backwards;
    for (bool ok = index.Last(); ok; ok = index.Prev())
        backwards << index.GetRealRecNo();
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected);
    for (int i = 0; i < names.size(); i += 37) {
        QByteArray rec(table.RecordSize, '\0');
        table.ReadRecord(i, rec.data());
        // Zero means an exact match of key and record number.
        EXPECT_EQ(index.Find(index.KeyFromRecord(rec.constData()), i + 1), 0) << names[i].toStdString();
    }
}

TEST_F(DbfIndexTest, Delete_emptiedPagesAreSkippedAndReinsertFindsEveryKey)
{
    const QStringList names = shuffledNames(120);
    makeTable(names);
    makeIndex(path("t.ndx"), "NAME", 'C', 12, 4);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    QByteArray rec(table.RecordSize, '\0');
    QList<qint64> kept;
    {
        TIndexFile file(path("t.ndx"), TPagedFile::pfmReadWrite, &table);
        TIndex &index = *file.Index();
        fill(table, index);
        // remove a long run of keys so that whole pages empty, and every fifth of the rest
        for (int r = 0; r < names.size(); ++r) {
            // The number without its leading k: "k00050" gives 50, which falls in the removed run.
            const int k = names[r].mid(1).toInt();
            table.ReadRecord(r, rec.data());
            if ((k >= 30 && k < 80) || k % 5 == 0)
                EXPECT_TRUE(index.DeleteKey(index.KeyFromRecord(rec.constData()), r + 1));
            else
                kept << r;
        }
        // kept was gathered in record order, so it needs sorting by name before it can match the
        // index. It holds 56 of the 120 records.
        std::sort(kept.begin(), kept.end(), [&](qint64 a, qint64 b) { return names[a] < names[b]; });
        EXPECT_EQ(order(index), kept);
        QList<qint64> backwards;
        // Going backwards must step over the emptied pages too, not just the forward walk.
        for (bool ok = index.Last(); ok; ok = index.Prev())
            backwards.prepend(index.GetRealRecNo());
        EXPECT_EQ(backwards, kept);
        // keys go back into the emptied pages
        table.ReadRecord(names.indexOf("k00050"), rec.data());
        // k00050 is record 110 and lies in the middle of the removed run, so its neighbours are
        // gone as well.
        index.Insert(rec.constData(), names.indexOf("k00050"));
    }
    TIndexFile file(path("t.ndx"), TPagedFile::pfmReadOnly, &table);
    kept << names.indexOf("k00050");
    std::sort(kept.begin(), kept.end(), [&](qint64 a, qint64 b) { return names[a] < names[b]; });
    EXPECT_EQ(order(*file.Index()), kept);
}

TEST_F(DbfIndexTest, NumericKey_ordersByValue)
{
    makeTable({"a", "b", "c", "d"}); // NUM: 1.00, 0.75, 0.50, 0.25
    makeIndex(path("t.ndx"), "NUM", 'N', 8);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    TIndexFile file(path("t.ndx"), TPagedFile::pfmReadWrite, &table);
    fill(table, *file.Index());
    EXPECT_EQ(order(*file.Index()), (QList<qint64>{3, 2, 1, 0}));
    // The comma is read as a decimal point. 0.6 lies between 0.50 and 0.75, so the nearest key not
    // below it is 0.75, in record 1.
    ASSERT_TRUE(file.Index()->FindNearest(file.Index()->KeyFromText("0,6")));
    EXPECT_EQ(file.Index()->GetRealRecNo(), 1);
}

TEST_F(DbfIndexTest, MultiIndexFile_offersNoIndex)
{
    makeTable({"a"});
    writeAll(path("t.mdx"), QByteArray(2048, '\0'));
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    // Opening succeeds without an exception, but Index() is null, so a caller has to test it
    // before use.
    TIndexFile file(path("t.mdx"), TPagedFile::pfmReadOnly, &table);
    EXPECT_TRUE(file.IsMdx());
    EXPECT_EQ(file.Index(), nullptr);
}

// Max entries 65531 times entry size 65507 passes a page-capacity check made in int; the pages
// would then be written far past their 512 bytes.
TEST_F(DbfIndexTest, DamagedHeader_pageCapacityOverflowingInt_isRefused)
{
    makeTable({"JONES", "SMITH"});
    makeIndex(path("huge.ndx"), "NAME", 'C', 20);
    QByteArray bytes = readAll(path("huge.ndx"));
    // Both numbers are stored low byte first. Their product, 4292739217, wraps to -2228079 in a
    // 32-bit int and so looks smaller than a page.
    bytes[14] = char(65531 & 0xFF);
    bytes[15] = char(65531 >> 8);
    bytes[18] = char(65507 & 0xFF);
    bytes[19] = char(65507 >> 8);
    writeAll(path("huge.ndx"), bytes);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    try {
        TIndexFile file(path("huge.ndx"), TPagedFile::pfmReadWrite, &table);
        fill(table, *file.Index());
        ADD_FAILURE() << "the index was opened";
    } catch (const EBinaryDataSetError &e) {
        EXPECT_TRUE(e.Message().contains("huge.ndx")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("damaged")) << e.Message().toStdString();
    }
    // The file was opened for writing, so this also shows that nothing is written back while the
    // failed open unwinds.
    EXPECT_EQ(readAll(path("huge.ndx")), bytes) << "a refused index is left as it was";
}

TEST_F(DbfIndexTest, DamagedFiles_raiseClearErrors)
{
    makeTable(shuffledNames(40));
    makeIndex(path("good.ndx"), "NAME", 'C', 12, 4);
    TDbfFile table(path("t.dbf"), TPagedFile::pfmReadOnly);
    {
        TIndexFile file(path("good.ndx"), TPagedFile::pfmReadWrite, &table);
        fill(table, *file.Index());
    }
    const QByteArray good = readAll(path("good.ndx"));
    // One byte is enough for the root's page number in an index of 40 keys.
    const int root = quint8(good[0]);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QList<Case> cases;
    QByteArray b = good;
    b[0] = char(200);
    cases << Case{"root outside the file", b};
    b = good;
    b[root * 512 + 4] = char(250); // first lower page of the root
    cases << Case{"lower page outside the file", b};
    b = good;
    // All four bytes of the page number are replaced, so the root is its own first lower page. A
    // descent that did not notice would never reach a leaf.
    b.replace(root * 512 + 4, 4, QByteArray(1, char(root)) + QByteArray(3, '\0'));
    cases << Case{"page pointing at itself", b};
    b = good;
    // 99 entries of 20 bytes need 1980 bytes, far more than the 512 of a page.
    b[root * 512] = char(99);
    cases << Case{"entry count beyond the page", b};
    b = good;
    b[12] = char(200);
    cases << Case{"key longer than a page", b};
    cases << Case{"truncated header", good.left(100)};
    b = good;
    // The key's field name starts at byte 24. NOPE is as long as NAME, so only the name changes,
    // and the table has no such field.
    b.replace(24, 4, "NOPE");
    cases << Case{"key not a field", b};
    for (const Case &c : cases) {
        writeAll(path("bad.ndx"), c.bytes);
        try {
            // Opening and walking share one try block, so an error from either step counts. The
            // file object is gone before the next case overwrites bad.ndx.
            TIndexFile file(path("bad.ndx"), TPagedFile::pfmReadOnly, &table);
            for (bool ok = file.Index()->First(); ok; ok = file.Index()->Next()) {
            }
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EBinaryDataSetError &e) {
            EXPECT_TRUE(e.Message().contains("bad.ndx")) << c.what << ": " << e.Message().toStdString();
        }
    }
}
