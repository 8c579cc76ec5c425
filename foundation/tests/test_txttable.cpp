// Tests of the text-table files: what one insert writes into the .def, .txt, .big and .fis
// files, long-text numbering, definitions read back, names and damaged files.
#include "txttable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "rtl.h"
#include "udbtxt.h"

namespace
{

// A missing file and an empty one both come back as an empty array, so a content check on a file
// that was not written fails with a plain mismatch. Where existence itself matters, the tests ask
// QFile::exists.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file: WriteOnly truncates what was there. The bytes are flushed when f goes
// out of scope, so a table may be loaded right after the call. ASSERT_TRUE leaves only this
// helper, and the calling test runs on after a failed open.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class TxtTableFiles : public ::testing::Test
{
protected:
    // Declared before the model, so it is destroyed after it: the directory must still be there
    // while the model goes away.
    QTemporaryDir dir;
    std::unique_ptr<TMavTXTModel> model;

    void SetUp() override { reopen(); }
    void TearDown() override { ResetFormatSettings(); }

    // Drops the old model before the new one is built, so two models never work on the same files
    // at once. Table pointers taken before the call belong to the old model; tests fetch their
    // table again and so read what the files hold.
    void reopen()
    {
        model.reset();
        model = std::make_unique<TMavTXTModel>();
        model->Alias = dir.path();
        model->Open();
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Table t: id integer, name string(30), price float(10,2), day date, note memo, data
    // stream, flag boolean; primary index on id.
    void createTable(const QString &name = "t")
    {
        TMavTXTProperties p(model.get());
        p.SetTableName(name);
        // SetNull(true) makes the column required: its definition line ends in True, the cell that
        // reads back as NotNull.
        p.Fields->AddField("id", kft_integer, 0, 0)->SetNull(true);
        p.Fields->AddField("name", kft_string, 30, 0);
        p.Fields->AddField("price", kft_float, 10, 2);
        p.Fields->AddField("day", kft_date, 0, 0);
        p.Fields->AddField("note", kft_memo, 0, 0);
        p.Fields->AddField("data", kft_stream, 0, 0);
        p.Fields->AddField("flag", kft_boolean, 0, 0);
        // The primary index gets the PRIMARY line of the definition and takes no number, so
        // byname, added second, is stored as INDEX1.
        p.Indexes->AddIndex("primary", name, {ixPrimary, ixUnique})->Add("id");
        p.Indexes->AddIndex("byname", name, {ixCaseInsensitive})->Add("name");
        p.CreateTable();
    }

    // Values are given as text whatever the column type. Columns the record lacks, such as price
    // or day, become empty cells in the row, so tests add only the fields they look at.
    std::unique_ptr<TMavFields> record(const QString &id, const QString &name = {}, const QString &note = {})
    {
        auto r = std::make_unique<TMavFields>();
        r->AddField("id", kft_integer, id);
        r->AddField("name", kft_string, name);
        r->AddField("note", kft_memo, note);
        return r;
    }
};

} // namespace

// The record holds its fields in another order than the table: note comes before price, and data
// is last. The cells must follow the table's columns all the same.
TEST_F(TxtTableFiles, Insert_writesEveryCellForm)
{
    createTable();
    TTxtTable *t = model->TableList->GetTable("t");
    // The name holds each character that needs escaping. A dot becomes \., a space becomes a plain
    // dot, a bar becomes \/ and a backslash is doubled, so a bar in the row file always ends a
    // cell.
    auto r = record("1", "a.b c|d\\e", "hello world");
    // Number and date come in with a decimal comma and day first; the file must hold 3.5 and
    // 2024-03-12.
    r->AddField("price", kft_float, "3,5");
    r->AddField("day", kft_date, "12.3.2024");
    r->AddField("flag", kft_boolean, "1");
    auto *data = static_cast<TMavStreamField *>(r->AddField("data", kft_stream));
    // The length is given because the third byte is zero; without it the array would end after two
    // bytes.
    data->Stream()->Data() = QByteArray("\x01\x02\x00\xff", 4);
    t->Insert(r.get());
    t->SaveData();

    // Memo and stream draw on one counter: the note takes 1, the stream takes 2, and BLOB_ID=2 in
    // the definition is the last number given.
    EXPECT_EQ(readFile(path("t.txt")), "1|a\\.b.c\\/d\\\\e|3.5|2024-03-12|MEMO_ID-1|BLOB_t_ID-2|1|\r\n");
    // Long text uses the dot for a space as well, and \M marks its end.
    EXPECT_EQ(readFile(path("t.big")), "[MEMO_ID-1]\r\nLINE0=hello.world\\M\r\n");
    EXPECT_EQ(readFile(path("BLOB_t_ID-2.fis")), QByteArray("\x01\x02\x00\xff", 4));
    const QByteArray def = readFile(path("t.def"));
    EXPECT_TRUE(def.contains("COLUMN1=id|integer|0|0|True|")) << def.toStdString();
    EXPECT_TRUE(def.contains("COLUMN2=name|string|30|0|False|"));
    EXPECT_TRUE(def.contains("COLUMN3=price|float|10|2|False|"));
    EXPECT_TRUE(def.contains("BLOB_ID=2"));
    EXPECT_TRUE(def.contains("PRIMARY=id|primary, unique|"));
    EXPECT_TRUE(def.contains("INDEX1=byname|caseinsensitive|name|"));

    // Empty memo and stream: empty cells, no number taken.
    t->Insert(record("2").get());
    t->SaveData();
    // Seven bars for seven columns: each cell is closed by its own bar, the last one included.
    EXPECT_TRUE(readFile(path("t.txt"))
                    .endsWith("\r\n2||||||"
                              "|\r\n"));
    EXPECT_EQ(t->BlobID, 2);
}

TEST_F(TxtTableFiles, Memo_of200LettersTakesThreeLines)
{
    createTable();
    TTxtTable *t = model->TableList->GetTable("t");
    t->Insert(record("1", {}, QString(200, u'a')).get());
    // 200 letters are cut into 80, 80 and 40, numbered from LINE0, and only the last line carries
    // the end mark. SaveData was not called, so Insert itself writes the long text.
    EXPECT_EQ(readFile(path("t.big")), "[MEMO_ID-1]\r\nLINE0=" + QByteArray(80, 'a') +
                                           "\r\nLINE1=" + QByteArray(80, 'a') +
                                           "\r\nLINE2=" + QByteArray(40, 'a') + "\\M\r\n");
    EXPECT_EQ(t->ReadMemo("MEMO_ID-1"), QString(200, u'a'));
}

TEST_F(TxtTableFiles, MemoNumbers_areNeverGivenTwice)
{
    createTable();
    {
        TTxtTable *t = model->TableList->GetTable("t");
        t->Insert(record("1", {}, "one").get());
        // The counter is in the definition before the rows are saved: a crash here loses the
        // row, never the number.
        EXPECT_TRUE(readFile(path("t.def")).contains("BLOB_ID=1"));
        t->Insert(record("2", {}, "two").get());
    }
    reopen();
    TTxtTable *t = model->TableList->GetTable("t");
    // No SaveData was called: both rows must have reached the file by the time the old model was
    // gone.
    EXPECT_EQ(t->Count(), 2);
    t->Insert(record("3", {}, "three").get());
    // The reopened table goes on from the stored counter, 2, and gives 3. Starting again at 1
    // would let two rows share one long text.
    EXPECT_TRUE((*t)[2].contains("MEMO_ID-3"));
    EXPECT_EQ(t->ReadMemo("MEMO_ID-2"), "two");
    EXPECT_EQ(t->ReadMemo("MEMO_ID-3"), "three");
}

TEST_F(TxtTableFiles, Definition_typesCaseAndDamage)
{
    writeFile(path("d.def"),
              "[DEFINE TABLE]\r\nCOLUMN1=a|String|10|0|true|\r\nCOLUMN2=b|money|0|0|0|\r\nCOLUMN3=\r\n"
              "COLUMN4=c|FLOAT|x|2|1|\r\n");
    TTxtTable *t = model->TableList->GetTable("d");
    // A damaged column keeps its place: COLUMN3 is empty yet counts, so COLUMN4 is still at index
    // 3. Type names match without case, the unknown type money gives kft_none, the length x reads
    // as 0, and both true and 1 mean required.
    ASSERT_EQ(t->Fields->Count(), 4);
    auto column = [&](int i) { return static_cast<TMavTableField *>(t->Fields->GetField(i)); };
    EXPECT_EQ(column(0)->FieldType(), kft_string);
    EXPECT_TRUE(column(0)->NotNull);
    EXPECT_EQ(column(1)->FieldType(), kft_none);
    EXPECT_EQ(column(2)->Name(), "");
    EXPECT_EQ(column(3)->FieldType(), kft_float);
    EXPECT_EQ(column(3)->Length, 0);
    EXPECT_TRUE(column(3)->NotNull);
    // Without a BLOB_ID or index line the counter is 0 and the index list is empty, not null.
    EXPECT_EQ(t->BlobID, 0);
    EXPECT_EQ(t->GetIndexDefs()->Count(), 0);

    // A definition without any section is a table without columns.
    writeFile(path("e.def"), "garbage\r\n[OTHER]\r\nx=y\r\n");
    TTxtTable *e = model->TableList->GetTable("e");
    EXPECT_EQ(e->Fields->Count(), 0);
    EXPECT_THROW(e->Insert(record("1").get()), EAbort);
}

TEST_F(TxtTableFiles, OwnerPrefixAndRefusedNames)
{
    createTable("sales.customer");
    EXPECT_TRUE(QFile::exists(path("customer.def")));
    TTxtTable *a = model->TableList->GetTable("sales.customer");
    // The owner prefix up to the dot is dropped from the table's name as well as from its file
    // names.
    EXPECT_EQ(a->Name, "customer");
    EXPECT_EQ(model->TableList->GetTable("customer"), a); // one table object for one set of files
    a->Insert(record("1", "x").get());
    a->SaveData();
    EXPECT_TRUE(QFile::exists(path("customer.txt")));

    // The table name becomes part of a file name, so one that leads to another directory or leaves
    // nothing is refused with EConvertError.
    for (const QString &bad : {QString("../t"), QString("a/b"), QString(".."), QString("")})
        EXPECT_THROW(model->TableList->GetTable(bad), EConvertError) << bad.toStdString();
}

TEST_F(TxtTableFiles, GetValue_unescapesByColumnAndKeepsShortRowsReadable)
{
    createTable();
    TTxtTable *t = model->TableList->GetTable("t");
    QString v;
    // Columns are counted from 1 here, while rows in (*t)[i] count from 0. The column's type
    // decides the unescaping: as a string, the dot in b.c turns into a space; the same rule
    // applied to the price would make 3.5 into "3 5".
    EXPECT_EQ(t->GetValue("1|a\\.b.c|3.5|", 2, v), 1);
    EXPECT_EQ(v, "a.b c");
    EXPECT_EQ(t->GetValue("1|a\\.b.c|3.5|", 3, v), 1);
    EXPECT_EQ(v, "3.5"); // float cells stand as they are
    // The row ends before column 5, so the result is -1, and v is emptied rather than left with
    // the 3.5 of the call before.
    EXPECT_EQ(t->GetValue("1|", 5, v), -1);
    EXPECT_EQ(v, "");
}

TEST_F(TxtTableFiles, SaveData_appendsOrRewritesAsNeeded)
{
    createTable();
    TTxtTable *t = model->TableList->GetTable("t");
    t->Insert(record("1").get());
    t->SaveData();
    t->Insert(record("2").get());
    t->Insert(record("3").get());
    t->SaveData();
    EXPECT_EQ(readFile(path("t.txt")).count("\r\n"), 3);
    // A changed earlier row is written as it stands now.
    t->SetStrings(0, "9|||||||");
    // Now an earlier row has changed and a new one is waiting. Appending alone would leave the old
    // "1|" row at the head of the file, so the save has to write all rows again.
    t->Insert(record("4").get());
    t->SaveData();
    const QByteArray rows = readFile(path("t.txt"));
    EXPECT_TRUE(rows.startsWith("9|||||||\r\n2|")) << rows.toStdString();
    EXPECT_EQ(rows.count("\r\n"), 4);

    t->Insert(record("5").get());
    // Drops only the row inserted since the last save: four rows remain, and with nothing pending
    // Saved is true again.
    t->RollbackData();
    EXPECT_EQ(t->Count(), 4);
    EXPECT_TRUE(t->Saved);
}

TEST_F(TxtTableFiles, LongValuesAreNotCut)
{
    createTable();
    TTxtTable *t = model->TableList->GetTable("t");
    // 604 characters in a column declared with length 30: neither Insert nor GetValue applies the
    // declared length.
    const QString longName = QString(600, u'x') + " end";
    t->Insert(record("1", longName).get());
    QString v;
    t->GetValue((*t)[0], 2, v);
    EXPECT_EQ(v, longName);
}

// A row file (or long-text file) whose last line has no line break, as another program may leave
// it: an appended row starts on a line of its own and reads back after reopening.
TEST_F(TxtTableFiles, Append_toFileWithoutFinalLineBreak_startsOnItsOwnLine)
{
    createTable();
    const struct {
        const char *what;
        QByteArray rows;
        // The number of rows the file holds on loading, which is also the index of the row
        // appended next.
        int before;
    } cases[] = {
        {"CR LF at the end", "1|Ann||||||\r\n2|Bob||||||\r\n", 2},
        {"no break at the end", "1|Ann||||||\r\n2|Bob||||||", 2},
        {"CR alone at the end", "1|Ann||||||\r2|Bob||||||\r", 2},
        {"LF alone, no break at the end", "1|Ann||||||\n2|Bob||||||", 2},
        {"empty file", "", 0},
    };
    for (const auto &c : cases) {
        // Takes the table off the list so that the next GetTable reads the files written below
        // instead of handing back the loaded object.
        model->TableList->Remove(model->TableList->GetTable("t"));
        writeFile(path("t.txt"), c.rows);
        // This long text lacks both its final line break and its \M mark. The new section must
        // still start on its own line, and the old text must still read as "old".
        writeFile(path("t.big"), "[MEMO_ID-0]\r\nLINE0=old");
        TTxtTable *t = model->TableList->GetTable("t");
        ASSERT_EQ(t->Count(), c.before) << c.what;
        t->Insert(record("3", "Cy", "new").get());
        t->SaveData();
        model->TableList->Remove(t);

        t = model->TableList->GetTable("t");
        // The count is what reveals a glued row: "2|Bob||||||3|Cy" would still give Bob in column
        // 2.
        ASSERT_EQ(t->Count(), c.before + 1) << c.what << ": " << readFile(path("t.txt")).toStdString();
        QString v;
        t->GetValue((*t)[c.before], 2, v);
        EXPECT_EQ(v, "Cy") << c.what;
        t->GetValue((*t)[c.before], 5, v);
        EXPECT_EQ(t->ReadMemo(v), "new") << c.what;
        EXPECT_EQ(t->ReadMemo("MEMO_ID-0"), "old") << c.what;
        if (c.before > 0) {
            t->GetValue((*t)[c.before - 1], 2, v);
            EXPECT_EQ(v, "Bob") << c.what;
        }
    }
}

// A row file that holds only its byte-order mark, with or without a line break after it (as an
// editor saves an empty file): the first row appended follows what the file holds, with no empty
// row of its own before it, and the mark stays.
TEST_F(TxtTableFiles, Append_toFileOfOnlyAByteOrderMark_addsNoEmptyRow)
{
    createTable();
    const struct {
        const char *what;
        QByteArray rows;
        // The mark alone counts as no row. A line break after it closes an empty first row, which
        // stays, so the appended row then has index 1.
        int before;
    } cases[] = {
        {"the mark alone", "\xEF\xBB\xBF", 0},
        {"the mark and CR LF", "\xEF\xBB\xBF\r\n", 1},
        {"the mark and LF", "\xEF\xBB\xBF\n", 1},
    };
    for (const auto &c : cases) {
        model->TableList->Remove(model->TableList->GetTable("t"));
        writeFile(path("t.txt"), c.rows);
        TTxtTable *t = model->TableList->GetTable("t");
        ASSERT_EQ(t->Count(), c.before) << c.what;
        t->Insert(record("3", "Cy").get());
        // Taken from memory before the save, so the file can be compared byte for byte: the old
        // content, this row, CR LF. In the LF case the old LF must stay as it is.
        const QString added = (*t)[c.before];
        t->SaveData();
        model->TableList->Remove(t);

        EXPECT_EQ(readFile(path("t.txt")), c.rows + added.toUtf8() + "\r\n") << c.what;
        t = model->TableList->GetTable("t");
        ASSERT_EQ(t->Count(), c.before + 1) << c.what;
        QString v;
        t->GetValue((*t)[c.before], 2, v);
        EXPECT_EQ(v, "Cy") << c.what;
    }
}
