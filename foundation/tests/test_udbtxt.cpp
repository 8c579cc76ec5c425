// Tests of the native text-table model on a directory of text tables: open, table list,
// fields and properties, selects in a loop and paced, inserts, transactions, drops.
#include "udbtxt.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "dbtesthelp.h"
#include "rtl.h"

namespace
{

// A missing file and an empty one both give an empty result, so tests that care about the
// difference ask QFile::exists.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts each test with a table people that has a definition but no rows. The folder is declared
// before the model, so it is removed only after the model is destroyed.
class TxtModel : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;

    void SetUp() override
    {
        ensureCoreApplication();
        model = OpenDbModel("native-txt", dir.path(), {}, {});
        TMavTXTProperties p(model.get());
        p.SetTableName("people");
        // SetNull(true) marks the column as one that must not be null: the first test reads
        // NotNull back as true.
        p.Fields->AddField("id", kft_autoinc, 0, 0)->SetNull(true);
        p.Fields->AddField("name", kft_string, 40, 0);
        p.Fields->AddField("born", kft_date, 0, 0);
        p.Fields->AddField("note", kft_memo, 0, 0);
        p.Indexes->AddIndex("primary", "people", {ixPrimary})->Add("id");
        p.CreateTable();
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Fields are added in the column order of the table, and all values are given as texts. An
    // omitted date or note is written as an empty cell.
    void insert(const QString &id, const QString &name, const QString &born = {}, const QString &note = {})
    {
        TMavFields r;
        r.AddField("id", kft_autoinc, id);
        r.AddField("name", kft_string, name);
        r.AddField("born", kft_date, born);
        r.AddField("note", kft_memo, note);
        model->Insert(&r, "people");
    }

    // The select list asks for id as a plain integer although the column is kft_autoinc. With
    // paced set, Execute may return before the rows are there, so the caller has to wait for
    // OnLastRow before reading them.
    std::unique_ptr<TMavSelector> selector(bool paced = false)
    {
        auto s = std::make_unique<TMavSelector>(model.get());
        s->From->AddField("people", kft_string);
        s->Select->AddField("id", kft_integer);
        s->Select->AddField("name", kft_string);
        s->Select->AddField("born", kft_date);
        s->Select->AddField("note", kft_memo);
        s->Threaded = paced;
        return s;
    }

    QStringList names(TMavSelector &s)
    {
        QStringList out;
        for (TMavFields *row : *s.Rows)
            out << row->FieldByName("name")->GetValue();
        return out;
    }
};

} // namespace

TEST_F(TxtModel, Open_aliasTablesFieldsAndProperties)
{
    // The folder was passed without a separator at its end; the model adds one.
    EXPECT_TRUE(model->GetAlias().endsWith(u'\\'));
    EXPECT_EQ(model->ModelName, "NATIVE-TXT");
    // A copied definition file is all it takes to make a table: no rows file is needed for it to
    // be listed. The list gives its name in lower case.
    QFile::copy(path("people.def"), path("Customer.def"));
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"customer", "people"}));

    auto fields = model->GetTableFields("people");
    ASSERT_EQ(fields->Count(), 4);
    EXPECT_EQ(fields->GetField(0)->FieldType(), kft_autoinc);
    EXPECT_EQ(fields->GetField(3)->Name(), "note");
    // An unknown table aborts here, so callers get no null to test for.
    EXPECT_THROW(model->GetTableFields("missing"), EAbort);

    TMavTXTProperties p(model.get());
    model->GetTableProperties("customer", &p); // found whatever the case of its files
    EXPECT_EQ(p.TableName, "customer");
    ASSERT_EQ(p.Fields->Count(), 4);
    // The list hands out the base field type. The cast holds because table properties keep
    // TMavTableField objects, which carry Length and NotNull.
    auto *name = static_cast<TMavTableField *>(p.Fields->GetField(1));
    EXPECT_EQ(name->Length, 40);
    EXPECT_TRUE(static_cast<TMavTableField *>(p.Fields->GetField(0))->NotNull);
    ASSERT_EQ(p.Indexes->Count(), 1);
    EXPECT_TRUE(p.Indexes->GetIndex(0)->Options.Contains(ixPrimary));
    EXPECT_EQ(p.Indexes->GetIndex(0)->GetIndexFields(), "id");
    // The index follows the table that was asked for, although the copied definition was written
    // for people.
    EXPECT_EQ(p.Indexes->GetIndex(0)->TableName, "customer");

    TMavTXTProperties again(model.get());
    again.SetTableName("people");
    EXPECT_THROW(again.CreateTable(), EAbort); // an existing table is not overwritten
}

TEST_F(TxtModel, Select_loopAndPacedGiveEveryRowInFileOrder)
{
    // The rows carry what could break a line-based file: a line break inside the note and, in the
    // third name, the bar that separates cells.
    insert("1", "Ann", "12.3.1990", "first\r\nline");
    insert("2", "Bob");
    insert("3", "Cy.d|e");

    auto loop = selector();
    loop->Where->AddField("name", kft_string, "Bob"); // not used by this model
    int lastRows = 0;
    loop->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    loop->Execute();
    // Bob's condition does not filter: all three rows come back, in the order they were inserted.
    EXPECT_EQ(names(*loop), (QStringList{"Ann", "Bob", "Cy.d|e"}));
    EXPECT_EQ(lastRows, 1);
    EXPECT_EQ(loop->RecordCount, 3);
    TMavFields *first = loop->Rows->GetRow(0);
    EXPECT_EQ(first->FieldByName("born")->GetValue(), "12.3.1990");
    EXPECT_EQ(first->FieldByName("note")->GetValue(), "first\r\nline");
    EXPECT_EQ(first->FieldByName("id")->GetValue(), "1");

    auto paced = selector(true);
    int pacedLast = 0;
    paced->OnLastRow = [&](TMavSelector *) { ++pacedLast; };
    paced->Execute();
    // Reading rows before the last one is reported would compare an unfinished list, so a timeout
    // ends the test here.
    ASSERT_TRUE(waitFor([&] { return pacedLast > 0; }));
    EXPECT_EQ(names(*paced), names(*loop));
    EXPECT_EQ(paced->RowCount, 3);
    EXPECT_EQ(pacedLast, 1);

    auto text = selector();
    text->SQL->Add("select * from people");
    try {
        text->Execute();
        // Reached only if the text was accepted; FAIL leaves the test at once.
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Can not using SQL for TXT tables!");
    }
}

TEST_F(TxtModel, Select_readsDatesWrittenUnderOtherSettings)
{
    insert("1", "Ann", "12.3.1990");
    FormatSettings().ShortDateFormat = "M/d/yyyy";
    FormatSettings().DateSeparator = u'/';
    auto s = selector();
    s->Execute();
    // Reset before the first assertion, so a failed one cannot leave the changed format to code
    // that runs later. The row keeps the text made during Execute, so the check below still sees
    // month first: 12.3.1990 has become 3/12/1990.
    ResetFormatSettings();
    ASSERT_EQ(s->Rows->Count(), 1);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName("born")->GetValue(), "3/12/1990");
}

TEST_F(TxtModel, Select_rowsWithTooFewCellsReadAsEmpty)
{
    QFile f(path("people.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three lines: one that lacks its last cells, an empty one and one with an id alone. The empty
    // line counts as a row too, hence three rows and two empty names.
    f.write("1|Ann|\r\n\r\n3|\r\n");
    f.close();
    auto s = selector();
    s->Execute();
    ASSERT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(names(*s), (QStringList{"Ann", "", ""}));
    EXPECT_EQ(s->Rows->GetRow(2)->FieldByName("id")->GetValue(), "3");
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName("note")->GetValue(), "");
}

TEST_F(TxtModel, Insert_outsideATransactionIsWrittenAtOnce)
{
    insert("7", "Ann");
    // Each of the four cells ends with a bar, so the empty date and note add two more after the
    // name, and the line closes with CR LF.
    EXPECT_EQ(readFile(path("people.txt")), "7|Ann|||\r\n");
    EXPECT_EQ(model->LastIdent, 0); // no identity handling in text tables
}

TEST_F(TxtModel, Transaction_rowsWaitForCommitAndASelectSeesThem)
{
    model->BeginWork();
    insert("1", "Ann");
    // Until the commit nothing touches the disk, not even to create the file, yet the select below
    // finds the row through the same model.
    EXPECT_FALSE(QFile::exists(path("people.txt")));
    auto s = selector();
    s->Execute();
    EXPECT_EQ(names(*s), QStringList{"Ann"});
    model->CommitWork();
    EXPECT_EQ(readFile(path("people.txt")), "1|Ann|||\r\n");

    model->BeginWork();
    insert("2", "Bob");
    EXPECT_THROW(model->BeginWork(), EAbort); // no nesting: the open one is rolled back
    EXPECT_FALSE(model->InTransaction);
    auto after = selector();
    after->Execute();
    EXPECT_EQ(names(*after), QStringList{"Ann"});

    // Neither commit nor rollback is refused outside a transaction.
    insert("3", "Cy");
    EXPECT_NO_THROW(model->CommitWork());
    EXPECT_NO_THROW(model->RollBackWork());
    // Bob was dropped with his transaction and never reached the file. Cy was written at once, and
    // the stray commit and rollback changed nothing.
    EXPECT_EQ(readFile(path("people.txt")), "1|Ann|||\r\n3|Cy|||\r\n");
}

TEST_F(TxtModel, UpdateDeleteAndSqlAreRefusedClearly)
{
    insert("1", "Ann");
    TMavFields where, fields;
    where.AddField("id", kft_integer, "1");
    fields.AddField("name", kft_string, "Eve");
    EXPECT_THROW(model->Update(&fields, &where, "people"), EAbort);
    EXPECT_THROW(model->Delete(&where, "people"), EAbort);
    EXPECT_THROW(model->ExecSQL(QStringLiteral("delete from people")), EAbort);
    // The refusals come before anything is written, so the row is unchanged.
    EXPECT_EQ(readFile(path("people.txt")), "1|Ann|||\r\n");
}

TEST_F(TxtModel, DropTable_deletesTheFilesUnderTheStrippedName)
{
    // The note is what brings the .big file into being, so that the drop has all three files to
    // delete.
    insert("1", "Ann", {}, "memo");
    EXPECT_TRUE(QFile::exists(path("people.big")));
    model->InfoTables();
    model->DropTable("sales.people");
    for (const char *ext : {".def", ".txt", ".big"})
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("people") + ext))) << ext;
    // The dropped table leaves the list without another InfoTables call.
    EXPECT_EQ(model->Tables->Count(), 0);

    // A table never opened by this model.
    for (const char *ext : {".def", ".txt", ".big"}) {
        // The file is closed when f goes out of scope at the end of each pass, leaving an empty
        // file to delete.
        QFile f(path(QStringLiteral("old") + ext));
        f.open(QIODevice::WriteOnly);
    }
    model->DropTable("old");
    EXPECT_FALSE(QFile::exists(path("old.def")));
    EXPECT_FALSE(QFile::exists(path("old.txt")));
    EXPECT_FALSE(QFile::exists(path("old.big")));
    // A name that points outside the folder is not stripped like an owner prefix but raises a
    // conversion error.
    EXPECT_THROW(model->DropTable("../people"), EConvertError);
}
