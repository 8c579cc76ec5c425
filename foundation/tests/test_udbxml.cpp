// Tests of the native XML model on a directory of XML tables: open, table list, fields and
// properties, selects in a loop and paced, inserts with identities, updates, deletes and
// transactions.
#include "keltestpaths.h"
#include "udbxml.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "dbtesthelp.h"
#include "rtl.h"

namespace
{

class XmlModel : public ::testing::Test
{
protected:
    // Declared before model, so it is destroyed after it: the model is gone before the directory
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;
    // The same object as model, cast so that tests can look at TmpTable. The ownership stays with
    // model, so this must not be deleted.
    TMavXMLModel *xml = nullptr;

    void SetUp() override
    {
        ensureCoreApplication();
        model = OpenDbModel("NATIVE-XML", dir.filePath("data"), {}, {});
        xml = dynamic_cast<TMavXMLModel *>(model.get());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // xml.
        ASSERT_NE(xml, nullptr);
        TMavXMLProperties p(model.get());
        p.SetTableName("conn");
        p.Fields->AddField("id", kft_autoinc, 0, 0);
        // SetNull(true) makes the column required, against what its name suggests: it reads back
        // as NotNull, and an insert without a name fails.
        p.Fields->AddField("name", kft_string, 40, 0)->SetNull(true);
        p.Fields->AddField("port", kft_integer, 0, 0);
        p.Fields->AddField("rate", kft_float, 10, 2);
        p.Fields->AddField("since", kft_date, 0, 0);
        p.Fields->AddField("passive", kft_boolean, 0, 0);
        p.Fields->AddField("note", kft_memo, 0, 0);
        p.Fields->AddField("key", kft_stream, 0, 0);
        p.CreateTable();
    }
    // A table is one file in the data directory, named after the table with ".xml" added, so tests
    // can place or look for table files directly.
    QString path(const QString &name) const { return dir.filePath("data/" + name); }

    // Inserts one row into conn and returns the identity the table gave it. The id field goes in
    // without a value, and key is left out altogether, as it is not required. Rate and date are
    // written with a decimal comma and as d.m.yyyy, the same form in which selects give them back.
    int insert(const QString &name, const QString &port, const QString &note = {})
    {
        TMavFields r;
        r.AddField("id", kft_autoinc);
        r.AddField("name", kft_string, name);
        r.AddField("port", kft_integer, port);
        r.AddField("rate", kft_float, "1,5");
        r.AddField("since", kft_date, "1.2.2003");
        r.AddField("passive", kft_boolean, "1");
        r.AddField("note", kft_memo, note);
        model->Insert(&r, "conn");
        return model->LastIdent;
    }

    // Builds a select on conn without running it, so a test can add columns or SQL before Execute.
    // Port is left out of the selected columns on purpose: tests filter on it, or add it
    // themselves. Where values go in as strings whatever the column holds, so a typed comparison
    // cannot rest on the type given here.
    std::unique_ptr<TMavSelector> selector(const QList<QPair<QString, QString>> &where, bool paced = false)
    {
        auto s = std::make_unique<TMavSelector>(model.get());
        s->From->AddField("conn", kft_string);
        s->Select->AddField("id", kft_integer);
        s->Select->AddField("name", kft_string);
        s->Select->AddField("rate", kft_float);
        s->Select->AddField("since", kft_date);
        s->Select->AddField("passive", kft_boolean);
        s->Select->AddField("note", kft_memo);
        for (const auto &w : where)
            s->Where->AddField(w.first, kft_string, w.second);
        s->Threaded = paced;
        return s;
    }

    // Runs a select to its end and returns each row as "id:name", for example "2:b". The selector
    // dies on return, so tests that need other columns use selector() and read the rows while it
    // lives.
    QStringList run(const QList<QPair<QString, QString>> &where, bool paced = false)
    {
        auto s = selector(where, paced);
        int last = 0;
        s->OnLastRow = [&](TMavSelector *) { ++last; };
        s->Execute();
        // A paced select delivers its rows through the event loop, so the end has to be waited
        // for. In the other way the last-row call must already have come when Execute returns.
        if (paced) {
            EXPECT_TRUE(waitFor([&] { return last > 0; }));
        }
        // Exactly one last-row call in both ways: none would mean an unfinished select, two would
        // make a caller finish its work twice.
        EXPECT_EQ(last, 1);
        QStringList out;
        for (TMavFields *row : *s->Rows)
            out << row->FieldByName("id")->GetValue() + ":" + row->FieldByName("name")->GetValue();
        return out;
    }
};

} // namespace

TEST_F(XmlModel, Open_createsTheDirectoryAndListsTables)
{
    QTemporaryDir other;
    // Two levels of the path are missing, so the whole path has to be made and not just its last
    // directory.
    auto fresh = OpenDbModel("NATIVE-XML", other.filePath("new/dir"), {}, {});
    EXPECT_TRUE(QDir(other.filePath("new/dir")).exists());
    fresh->InfoTables();
    EXPECT_EQ(fresh->Tables->Count(), 0);

    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList{"conn"});
    TMavXMLProperties again(model.get());
    again.SetTableName("conn");
    EXPECT_THROW(again.CreateTable(), EAbort); // an existing table keeps its rows
}

TEST_F(XmlModel, FieldsAndProperties)
{
    auto fields = model->GetTableFields("conn");
    ASSERT_EQ(fields->Count(), 8);
    const TMavFieldType kinds[] = {kft_autoinc, kft_string,  kft_integer, kft_float,
                                   kft_date,    kft_boolean, kft_memo,    kft_stream};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fields->GetField(i)->FieldType(), kinds[i]) << i;

    TMavXMLProperties p(model.get());
    model->GetTableProperties("conn", &p);
    EXPECT_EQ(p.TableName, "conn");
    // Length, Scale and NotNull belong to the table field class, hence the cast. It is not checked
    // at run time, so pass only names of columns that the table has.
    auto column = [&](const char *name) {
        return static_cast<TMavTableField *>(p.Fields->FieldByName(name));
    };
    EXPECT_EQ(column("name")->Length, 40);
    EXPECT_TRUE(column("name")->NotNull);
    EXPECT_EQ(column("rate")->Length, 10);
    EXPECT_EQ(column("rate")->Scale, 2);
    // Port was added without SetNull, so a column is optional unless it is marked.
    EXPECT_FALSE(column("port")->NotNull);

    try {
        model->GetTableFields("missing");
        FAIL();
    } catch (const EAbort &e) {
        // Only the first line of the message is fixed here; what follows the line break may vary.
        EXPECT_TRUE(e.Message().startsWith("Cannot open table missing\r\n")) << e.what();
    }
    // A table name becomes a file name in the data directory, so a name holding a path is refused.
    // The error is EConvertError, not the EAbort of a table that cannot be opened.
    EXPECT_THROW(model->GetTableFields("../conn"), EConvertError);
    EXPECT_THROW(model->GetTableFields("a/b"), EConvertError);
}

TEST_F(XmlModel, Properties_ofAStoreOfTheOriginalProgram)
{
    // A table needs no registration: a file put into the data directory after the model was opened
    // is found under its base name.
    QFile::copy(KEL_TEST_SOURCE_DIR "/xmltable/original.xml", path("ftp.xml"));
    TMavXMLProperties p(model.get());
    model->GetTableProperties("ftp", &p);
    ASSERT_EQ(p.Indexes->Count(), 1);
    EXPECT_TRUE(p.Indexes->GetIndex(0)->Options.Contains(ixPrimary));
    EXPECT_EQ(p.Indexes->GetIndex(0)->GetIndexFields(), "id");
    EXPECT_EQ(p.Indexes->GetIndex(0)->TableName, "ftp");
    auto *id = static_cast<TMavTableField *>(p.Fields->FieldByName("id"));
    EXPECT_TRUE(id->NotNull); // a primary key column
    auto *rate = static_cast<TMavTableField *>(p.Fields->FieldByName("rate"));
    EXPECT_EQ(rate->Length, 10);
    EXPECT_EQ(rate->Scale, 2);
}

// The two readers differ on purpose: GetTableFields has to give every column or fail, while
// GetTableProperties gives the columns it knows and raises no error for the rest.
TEST_F(XmlModel, UnknownDataType_failsGetTableFieldsAndIsLeftOutOfProperties)
{
    QFile f(path("odd.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"t\" fieldtype=\"time\"/></FIELDS><PARAMS/></METADATA><ROWDATA/></DATAPACKET>");
    // Closing writes the buffered text to disk; the model opens the file by itself and would
    // otherwise find it empty or cut short.
    f.close();
    try {
        model->GetTableFields("odd");
        FAIL();
    } catch (const EAbort &e) {
        // the column and the file are named
        EXPECT_EQ(e.Message(), "**** Unknown data type t (column \"t\" of " + path("odd.xml") + ")");
    }
    TMavXMLProperties p(model.get());
    model->GetTableProperties("odd", &p);
    EXPECT_EQ(p.Fields->Count(), 1);
}

// Column names are the rows' attribute names: a name that would not read back is refused
// when the table is made (nothing written), and a file holding one is refused when read.
TEST_F(XmlModel, ColumnNames_thatRowsCannotHold_areRefused)
{
    // A quote, a space and a leading digit each break the rules for an XML attribute name. The
    // last name, rowstate, is well formed and is refused all the same.
    for (const QString &name :
         {QStringLiteral("a\"b"), QStringLiteral("a b"), QStringLiteral("1st"), QStringLiteral("rowstate")}) {
        // Made anew for each name, so that a refused column does not stay in the list and fail the
        // next turn for the wrong reason.
        TMavXMLProperties p(model.get());
        p.SetTableName("odd");
        p.Fields->AddField("id", kft_integer, 0, 0);
        p.Fields->AddField(name, kft_string, 10, 0);
        try {
            p.CreateTable();
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().contains(name)) << e.what();
        }
        // The refusal must come before any writing. A file left here would also make the next turn
        // fail as an existing table instead of for its column name.
        EXPECT_FALSE(QFile::exists(path("odd.xml"))) << name.toStdString();
    }

    // A valid name of each kind reads back with the values inserted.
    TMavXMLProperties p(model.get());
    p.SetTableName("fine");
    p.Fields->AddField("a-b.c_d", kft_string, 10, 0);
    p.Fields->AddField("ns:x", kft_string, 10, 0);
    p.CreateTable();
    TMavFields r;
    r.AddField("a-b.c_d", kft_string, "x\"y");
    r.AddField("ns:x", kft_string, "<&>");
    model->Insert(&r, "fine");
    // Reads the file through the table class and not through the model, so the check covers what
    // was really written: the quote and the characters <&> must be escaped in the file and come
    // back plain.
    TXmlTable t;
    t.FileName = path("fine.xml");
    t.Open();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("a-b.c_d")->AsString(), "x\"y");
    EXPECT_EQ(t.FieldByName("ns:x")->AsString(), "<&>");

    QFile f(path("spaced.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is well-formed XML, since the space stands inside an attribute value. The refusal
    // therefore has to come from the check of the column name and not from the XML parser.
    f.write("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a b\" fieldtype=\"string\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW a=\"1\"/></ROWDATA></DATAPACKET>");
    f.close();
    try {
        model->GetTableFields("spaced");
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().contains("a b")) << e.what();
        EXPECT_TRUE(e.Message().contains("spaced.xml")) << e.what();
    }
}

TEST_F(XmlModel, Insert_givesIdentitiesAndReusesTheInsertTable)
{
    EXPECT_EQ(insert("a", "21"), 1);
    TXmlTable *first = xml->TmpTable.get();
    EXPECT_EQ(insert("b", "22"), 2);
    // The table opened for the first insert stays open and serves the next insert into the same
    // table; the equal pointers show that it was not opened again.
    EXPECT_EQ(xml->TmpTable.get(), first);

    int asked = 0;
    // The handler gets the new identity by reference and may replace it. It stays set for the rest
    // of the test, so its check of the table name would also fail if it were called for the table
    // other, which has no identity column.
    model->OnAfterIdent = [&](TMavDBModel *, const QString &table, const QString &column, int &id) {
        ++asked;
        EXPECT_EQ(table, "conn");
        EXPECT_EQ(column, "id");
        id = 0; // no opinion: the table's value stands
    };
    EXPECT_EQ(insert("c", "23"), 3);
    EXPECT_EQ(asked, 1);

    // Another table switches the insert table.
    TMavXMLProperties p(model.get());
    p.SetTableName("other");
    p.Fields->AddField("x", kft_string, 5, 0);
    p.CreateTable();
    TMavFields r;
    r.AddField("x", kft_string, "v");
    model->Insert(&r, "other");
    // The insert into conn left 3 here. A table without an identity column sets it back to 0, so a
    // caller cannot take an old identity for the new row's.
    EXPECT_EQ(model->LastIdent, 0);
    EXPECT_TRUE(xml->TmpTable->FileName.endsWith("other.xml"));

    // A failed insert leaves nothing behind.
    TMavFields bad;
    bad.AddField("nosuch", kft_string, "v");
    EXPECT_THROW(model->Insert(&bad, "conn"), EAbort);
    TMavFields noName;
    noName.AddField("port", kft_integer, "1");
    EXPECT_THROW(model->Insert(&noName, "conn"), EAbort); // name is required
    // Only the rows a, b and c of conn are counted; neither of the two refused inserts added one.
    EXPECT_EQ(run({}).size(), 3);
}

TEST_F(XmlModel, Select_loopAndPacedGiveTheSameMatchingRows)
{
    insert("a", "21", "memo text");
    insert("b", "22");
    insert("a", "23");

    EXPECT_EQ(run({}), (QStringList{"1:a", "2:b", "3:a"}));
    EXPECT_EQ(run({}, true), run({}));
    EXPECT_EQ(run({{"name", "a"}}), (QStringList{"1:a", "3:a"}));
    EXPECT_EQ(run({{"name", "a"}}, true), (QStringList{"1:a", "3:a"}));
    // A where column outside the select list filters all the same, in both ways.
    EXPECT_EQ(run({{"port", "22"}}), QStringList{"2:b"});
    EXPECT_EQ(run({{"port", "22"}}, true), QStringList{"2:b"});
    EXPECT_EQ(run({{"port", "99"}}), QStringList{});
    // Typed comparison: booleans, floats and dates as the record writes them.
    EXPECT_EQ(run({{"passive", "1"}, {"rate", "1,5"}, {"since", "1.2.2003"}}).size(), 3);

    auto s = selector({});
    s->Execute();
    TMavFields *row = s->Rows->GetRow(0);
    EXPECT_EQ(row->FieldByName("rate")->GetValue(), "1,5");
    EXPECT_EQ(row->FieldByName("since")->GetValue(), "1.2.2003");
    EXPECT_EQ(row->FieldByName("passive")->GetValue(), "1");
    EXPECT_EQ(row->FieldByName("note")->GetValue(), "memo text");

    auto text = selector({});
    text->SQL->Add("select * from conn");
    try {
        text->Execute();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Cannot using SQL for XML model!");
    }
    // An unknown where column is an error and not an empty result, so a misspelt name does not
    // pass for "no rows".
    EXPECT_THROW(run({{"nosuch", "1"}}), EAbort);
}

TEST_F(XmlModel, Where_otherThanEqualityIsRefused)
{
    insert("a", "21");
    TMavFields where;
    where.AddField("port", kft_integer, "21")->SetSymbol(">");
    // Delete shows best whether the symbol was ignored: read as equality, port 21 would match and
    // the row would be gone from the count below.
    EXPECT_THROW(model->Delete(&where, "conn"), EAbort);
    TMavFields either;
    // The operator of a field joins it to the field after it, so this condition reads port = 21 OR
    // name = b.
    either.AddField("port", kft_integer, "21")->SetOperator("OR");
    either.AddField("name", kft_string, "b");
    EXPECT_THROW(model->Delete(&either, "conn"), EAbort);
    EXPECT_EQ(run({}).size(), 1);
}

TEST_F(XmlModel, Update_changesEveryMatchingRowAndOnlyChangedFields)
{
    insert("a", "21");
    insert("a", "22");
    insert("b", "23");
    TMavFields where;
    where.AddField("name", kft_string, "a");
    TMavFields fields;
    // SetString marks the field as changed, and Update writes changed fields only. A value given
    // to AddField is not marked.
    fields.AddField("port", kft_integer)->SetString("2121");
    fields.AddField("note", kft_memo, "untouched"); // raw value, not marked changed
    model->Update(&fields, &where, "conn");

    auto s = selector({});
    // Added before Execute, because selector() leaves port out.
    s->Select->AddField("port", kft_integer);
    s->Execute();
    ASSERT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName("port")->GetValue(), "2121");
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName("port")->GetValue(), "2121");
    EXPECT_EQ(s->Rows->GetRow(2)->FieldByName("port")->GetValue(), "23");
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName("note")->GetValue(), "");

    // No matching row: nothing changes, nothing fails.
    TMavFields none;
    none.AddField("name", kft_string, "zzz");
    // The same changed fields are used again, so only the condition decides that nothing is
    // written.
    EXPECT_NO_THROW(model->Update(&fields, &none, "conn"));
}

TEST_F(XmlModel, Delete_matchingRowsOrEveryRow)
{
    insert("a", "21");
    insert("b", "22");
    insert("a", "23");
    TMavFields where;
    where.AddField("name", kft_string, "a");
    model->Delete(&where, "conn");
    EXPECT_EQ(run({}), QStringList{"2:b"});
    TMavFields all;
    // An empty condition record matches every row, so this clears the table.
    model->Delete(&all, "conn");
    EXPECT_EQ(run({}), QStringList{});
    // Identities 1 to 3 were given before and no row is left, yet the next one is 4: it does not
    // come from the highest id still in the table.
    EXPECT_EQ(insert("c", "1"), 4); // identities are not given twice
}

TEST_F(XmlModel, SqlScriptsAndTransactions)
{
    EXPECT_THROW(model->ExecSQL(QStringLiteral("delete from conn")), EAbort);
    // Commit and rollback both need an open transaction and fail without one.
    EXPECT_THROW(model->CommitWork(), EAbort);
    EXPECT_THROW(model->RollBackWork(), EAbort);
    model->BeginWork();
    insert("a", "1");
    EXPECT_NE(xml->TmpTable, nullptr);
    model->CommitWork();
    // Commit lets go of the table that was kept open for inserts; the next insert opens it again.
    EXPECT_EQ(xml->TmpTable, nullptr);
    model->BeginWork();
    insert("b", "2");
    try {
        // A second BeginWork does more than fail: it also ends the open transaction, as
        // InTransaction shows below.
        model->BeginWork();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Dalsi BEGINWORK");
    }
    EXPECT_FALSE(model->InTransaction);
    // Rows are written by each operation: a rollback keeps them.
    EXPECT_EQ(run({}).size(), 2);

    TMavXMLProperties p(model.get());
    p.SetTableName("conn");
    p.DropTable();
    EXPECT_FALSE(QFile::exists(path("conn.xml")));
    // a table whose file is missing is not dropped: the error names the file
    try {
        p.DropTable();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Cannot delete file " + path("conn.xml") + ": it does not exist");
    }
}
