// The native dBase model on a directory of dBase tables: tables and columns, selects in a loop
// and paced, inserts, updates and deletes by where record, table creation, refused names.
#include "udbdbf.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "dbf.h"
#include "dbftesthelpers.h"
#include "dbtesthelp.h"
#include "rtl.h"

using namespace dbftest;

namespace
{

// Builds a customer table through the model's own DDL in a fresh temporary directory and puts four
// rows in with the model's Insert, so creating and inserting have run before the first check of
// any test. The two query helpers share that model: names runs what selector prepares and reduces
// the rows to one column, so tests compare plain lists in insertion order. Where the model's own
// view is not enough, tests compare the file's bytes or open the table with TDbf. The directory is
// declared before the model, so C++ destroys the model first and the files after it.
class DbfModel : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;

    void SetUp() override
    {
        ensureCoreApplication();
        model = OpenDbModel("NATIVE-DBF", dir.path(), {}, {});
        TMavDBFProperties p(model.get());
        p.SetTableName("customer");
        p.Fields->AddField("name", kft_string, 20, 0);
        p.Fields->AddField("city", kft_string, 15, 0);
        p.Fields->AddField("qty", kft_integer, 0, 0);
        p.Fields->AddField("price", kft_float, 10, 2);
        p.Fields->AddField("born", kft_date, 0, 0);
        p.Fields->AddField("note", kft_memo, 0, 0);
        p.CreateTable();
        // Values go in as text in the Czech form, with a decimal comma and day.month.year: "1,5"
        // reads back as 1.5 and "5.1.2004" as 5 January 2004. This is the one row with every
        // column filled.
        insert("Novák", "Prague", "1", "1,5", "5.1.2004", "first");
        insert("Smith", "London", "2", "", "", "");
        insert("Dvořák", "Prague", "3", "2,25", "", "third");
        // The lower-case city is there for the where tests: a compare that ignored case would
        // return this row too. Its name starts with Prague, so a loose match on the wrong column
        // would show as well.
        insert("Prague fan", "prague", "4", "", "", "");
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Each value is passed as text whatever the type of its column. An empty text gives a column
    // that reads back empty, as the test of nulls checks for price, born and note.
    void insert(const QString &name, const QString &city, const QString &qty, const QString &price,
                const QString &born, const QString &note)
    {
        TMavFields r;
        r.AddField("name", kft_string, name);
        r.AddField("city", kft_string, city);
        r.AddField("qty", kft_integer, qty);
        r.AddField("price", kft_float, price);
        r.AddField("born", kft_date, born);
        r.AddField("note", kft_memo, note);
        model->Insert(&r, "customer");
    }

    // Returns the selector before it is executed, so a caller can still attach handlers. An empty
    // city adds no where field and so selects every row. The city is not in the select list: the
    // model has to filter on a column it does not return.
    std::unique_ptr<TMavSelector> selector(const QString &city = {}, bool paced = false)
    {
        auto s = std::make_unique<TMavSelector>(model.get());
        s->From->AddField("customer", kft_string);
        s->Select->AddField("name", kft_string);
        s->Select->AddField("qty", kft_integer);
        s->Select->AddField("price", kft_float);
        s->Select->AddField("born", kft_date);
        s->Select->AddField("note", kft_memo);
        if (!city.isEmpty())
            s->Where->AddField("city", kft_string, city);
        s->Threaded = paced;
        return s;
    }

    // Runs a looped select, whose rows are complete when Execute returns. The texts are copied
    // out, because the rows belong to the selector, which ends with this call.
    QStringList names(const QString &city = {})
    {
        auto s = selector(city);
        s->Execute();
        QStringList out;
        for (TMavFields *row : *s->Rows)
            out << row->FieldByName("name")->GetValue();
        return out;
    }
};

} // namespace

TEST_F(DbfModel, Alias_withOrWithoutTrailingSeparator_reachesTheSameTables)
{
    // The copy has a capital in its name and an upper-case extension: the listing has to accept
    // .DBF, keep the name's own case and pass over the text file.
    QFile::copy(path("customer.dbf"), path("Orders.DBF"));
    writeAll(path("readme.txt"), "x");
    for (const QString &alias : {dir.path(), dir.path() + "/", dir.path() + "\\"}) {
        auto m = OpenDbModel("NATIVE-DBF", alias, {}, {});
        m->InfoTables();
        EXPECT_EQ(m->Tables->toQStringList(), (QStringList{"customer", "Orders"})) << alias.toStdString();
        // Asked for in lower case although the file is Orders.DBF. The six columns are those of
        // customer, the memo column included.
        EXPECT_EQ(m->GetTableFields("orders")->Count(), 6) << "found whatever the case of its name";
    }
}

TEST_F(DbfModel, Select_whereRecordKeepsExactMatches_loopedOrPaced)
{
    EXPECT_EQ(names(), (QStringList{"Novák", "Smith", "Dvořák", "Prague fan"}));
    // Of the three rows with some spelling of Prague as city, the two with the exact text come
    // back.
    EXPECT_EQ(names("Prague"), (QStringList{"Novák", "Dvořák"}));

    auto paced = selector("Prague", true);
    int lastRows = 0;
    // Counts the calls instead of setting a flag, so that an end reported twice would show in the
    // check for exactly 1 below.
    paced->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    paced->Execute();
    // A paced select delivers its rows while events are processed, so the test has to wait for
    // OnLastRow before it looks at Rows.
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    QStringList got;
    for (TMavFields *row : *paced->Rows)
        got << row->FieldByName("name")->GetValue();
    EXPECT_EQ(got, (QStringList{"Novák", "Dvořák"}));
    EXPECT_EQ(lastRows, 1);
}

TEST_F(DbfModel, Select_valuesNullsAndMemos)
{
    auto s = selector();
    s->Execute();
    ASSERT_EQ(s->Rows->Count(), 4);
    TMavFields *first = s->Rows->GetRow(0);
    EXPECT_EQ(first->FieldByName("qty")->GetInteger(), 1);
    EXPECT_DOUBLE_EQ(first->FieldByName("price")->GetFloat(), 1.5);
    // EncodeDate takes year, month, day, so this is the fifth of January and would fail if day and
    // month were swapped in reading "5.1.2004".
    EXPECT_EQ(first->FieldByName("born")->GetDate(), EncodeDate(2004, 1, 5));
    EXPECT_EQ(first->FieldByName("note")->GetValue(), "first");
    // The second row was inserted with only name, city and qty. Its other columns have to come
    // back as empty texts, not as 0 or as some default date.
    TMavFields *second = s->Rows->GetRow(1);
    EXPECT_TRUE(second->FieldByName("born")->GetValue().isEmpty()) << "a blank date is no date";
    EXPECT_TRUE(second->FieldByName("price")->GetValue().isEmpty());
    EXPECT_TRUE(second->FieldByName("note")->GetValue().isEmpty());
}

TEST_F(DbfModel, Select_readsWithoutRewritingTheTable)
{
    QByteArray bytes = readAll(path("customer.dbf"));
    // Byte 1 of a dBase header holds the year of the last update. The changed value works as a
    // mark: a select that wrote the header again with the current date would replace it, and the
    // comparison of all bytes below would fail.
    bytes[1] = 99;
    writeAll(path("customer.dbf"), bytes);
    names("Prague");
    EXPECT_EQ(readAll(path("customer.dbf")), bytes);
}

TEST_F(DbfModel, Select_textOrMissingTable_failsClearly)
{
    auto s = std::make_unique<TMavSelector>(model.get());
    s->SQL->Add("SELECT * FROM nowhere");
    try {
        s->Execute();
        // FAIL returns from the test function and throws nothing, so the handler below does not
        // see it.
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Cannot using SQL for DBF model!");
    }
    auto missing = std::make_unique<TMavSelector>(model.get());
    missing->From->AddField("nowhere", kft_string);
    try {
        missing->Execute();
        FAIL();
    } catch (const EAbort &e) {
        // The message opens with a line break, and only its beginning is compared, so what follows
        // the colon may vary.
        EXPECT_TRUE(e.Message().startsWith("\r\nOpen: Table file not found : ")) << e.Message().toStdString();
    }
}

TEST_F(DbfModel, UpdateAndDelete_changeOnlyTheMatchingRecords)
{
    TMavFields where;
    where.AddField("city", kft_string, "Prague");
    TMavFields values;
    values.AddField("qty", kft_integer, "0");
    values.AddField("name", kft_string, "unchanged");
    // Setting a value marks the field as changed, while the next line clears the mark on name.
    // Update writes changed fields only, so the text "unchanged" must not reach the table.
    values.FieldByName("qty")->SetInteger(99);
    values.FieldByName("name")->SetChanged(false);
    model->Update(&values, &where, "customer");

    auto s = selector();
    s->Execute();
    QList<qint64> qty;
    for (TMavFields *row : *s->Rows)
        qty << row->FieldByName("qty")->GetInteger();
    // Rows 1 and 3 have the city Prague and get 99. Rows 2 and 4 keep 2 and 4, the last one
    // because "prague" is not an exact match.
    EXPECT_EQ(qty, (QList<qint64>{99, 2, 99, 4}));
    EXPECT_EQ(names(), (QStringList{"Novák", "Smith", "Dvořák", "Prague fan"}));

    model->Delete(&where, "customer");
    EXPECT_EQ(names(), (QStringList{"Smith", "Prague fan"}));
    // A where record without fields restricts nothing, so this Delete takes every remaining row.
    // Callers must not pass an empty one by accident.
    TMavFields all;
    model->Delete(&all, "customer");
    EXPECT_TRUE(names().isEmpty());
    // TDbf counts the physical records of the file. Selects return no row by now, yet the count is
    // still 4.
    TDbf dbf;
    dbf.FileName = path("customer.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    EXPECT_EQ(dbf.RecordCount(), 4) << "records are marked, never removed";
}

TEST_F(DbfModel, TableNames_leavingTheDirectory_areRefused)
{
    TMavFields r;
    r.AddField("name", kft_string, "x");
    // The first two names hold a separator. The last has none, so a check for slashes alone would
    // let it through. All three operations must refuse the name, not just the writing ones.
    for (const QString &name :
         {QStringLiteral("../customer"), QStringLiteral("sub/customer"), QStringLiteral("..")}) {
        EXPECT_THROW(model->Insert(&r, name), EAbort) << name.toStdString();
        EXPECT_THROW(model->GetTableFields(name), EAbort) << name.toStdString();
        EXPECT_THROW(model->Delete(&r, name), EAbort) << name.toStdString();
    }
}

TEST_F(DbfModel, Insert_unknownColumnOrTooLongValue_failsAndWritesNothing)
{
    // The snapshot is compared after both failed inserts, so neither a partly written record nor a
    // changed header can go unnoticed.
    const QByteArray before = readAll(path("customer.dbf"));
    TMavFields r;
    r.AddField("name", kft_string, "x");
    // The valid name comes first and the unknown column second: the whole record has to be checked
    // before anything is written.
    r.AddField("nosuch", kft_string, "y");
    EXPECT_THROW(model->Insert(&r, "customer"), EAbort);
    TMavFields tooLong;
    // 40 characters for a column of 15. The message reports the length of the value, 40, not that
    // of the column.
    tooLong.AddField("city", kft_string, QString(40, 'c'));
    try {
        model->Insert(&tooLong, "customer");
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith("Field too long :40")) << e.Message().toStdString();
    }
    EXPECT_EQ(readAll(path("customer.dbf")), before);
}

TEST_F(DbfModel, CreateTable_typesReadBackAndExistingTableRefused)
{
    TMavDBFProperties p(model.get());
    p.SetTableName("typed");
    p.Fields->AddField("f", kft_float, 10, 2);
    p.Fields->AddField("i", kft_integer, 0, 0);
    // An explicit length of 11 is given here, and the column still has to read back as a plain
    // integer.
    p.Fields->AddField("big", kft_integer, 11, 0);
    p.Fields->AddField("si", kft_smallint, 0, 0);
    p.Fields->AddField("dt", kft_datetime, 0, 0);
    p.Fields->AddField("b", kft_boolean, 0, 0);
    p.Fields->AddField("s", kft_string, 30, 0);
    p.Fields->AddField("m", kft_memo, 0, 0);
    p.CreateTable();

    // Reads the new file with TDbf first, so that size and decimals are checked in the file itself
    // and not only through the model that wrote them.
    TDbf dbf;
    dbf.FileName = path("typed.dbf");
    dbf.ReadOnly = true;
    dbf.Open();
    EXPECT_EQ(dbf.DbfFile()->FieldInfos()[0].Size, 10);
    EXPECT_EQ(dbf.DbfFile()->FieldInfos()[0].Decimals, 2);
    dbf.Close();

    TMavDBFProperties read(model.get());
    model->GetTableProperties("typed", &read);
    // The types follow the order of creation, with one difference: dt was asked for as date-time
    // and comes back as a date.
    const QList<TMavFieldType> types{kft_float, kft_integer, kft_integer, kft_smallint,
                                     kft_date,  kft_boolean, kft_string,  kft_memo};
    ASSERT_EQ(read.Fields->Count(), types.size());
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(read.Fields->GetField(i)->FieldType(), types[i]) << i;
    // The list returns the base field type. The cast is needed to reach Length and Scale, which
    // belong to TMavTableField.
    auto *f = static_cast<TMavTableField *>(read.Fields->GetField(0));
    EXPECT_EQ(f->Length, 10);
    EXPECT_EQ(f->Scale, 2);
    EXPECT_EQ(static_cast<TMavTableField *>(read.Fields->GetField(6))->Length, 30);
    EXPECT_EQ(read.Indexes->Count(), 0);

    const QByteArray before = readAll(path("typed.dbf"));
    // The second spelling differs only in case and has to be refused as well. The message repeats
    // the name as it was given, not as the file has it.
    for (const char *name : {"typed", "TYPED"}) {
        p.SetTableName(name);
        try {
            p.CreateTable();
            // ADD_FAILURE notes the failure without leaving the test, so the bytes are still
            // compared and the second name is still tried.
            ADD_FAILURE() << "an existing table was replaced: " << name;
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Can not create table!\r\nTable %1 already exists").arg(name));
        }
        EXPECT_EQ(readAll(path("typed.dbf")), before);
    }
    TMavDBFProperties autoinc(model.get());
    autoinc.SetTableName("withid");
    // Columns that number themselves are refused for this model, so the exception comes from
    // CreateTable and not from AddField.
    autoinc.Fields->AddField("id", kft_autoinc, 0, 0);
    EXPECT_THROW(autoinc.CreateTable(), EAbort);
}

TEST_F(DbfModel, GetTableFields_missingTable_namesIt)
{
    try {
        model->GetTableFields("nowhere");
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("nelze otevřít tabulku nowhere\r\n")))
            << e.Message().toStdString();
    }
    // Two begins with a single commit would leave a transaction open in a model that counts
    // nesting. Here GetTransaction is false: the calls are accepted but open nothing.
    model->BeginWork();
    model->BeginWork();
    model->CommitWork();
    EXPECT_FALSE(model->GetTransaction());
}
