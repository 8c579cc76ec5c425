// The BDE models: directory aliases whose dBase tables answer SQL and are written back into the
// files (checked with outside tools), transactions, refused schema changes, a headerless Paradox
// table, drive letters, and ODBC data sources over the SQLite ODBC driver.
#include "udbbde.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "dbf.h"
#include "dbftesthelpers.h"
#include "dbtesthelp.h"
#include "inifile.h"
#include "keltestpaths.h"
#include "rtl.h"

using namespace dbftest;

namespace
{

// Runs the action and turns its outcome into text: the message of an EAbort, or the marker "<no
// failure>" when it returns normally. Exceptions of other types are not caught here and reach the
// test. Checks with contains() also fail on the marker, because it holds none of the expected
// words.
QString abortText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

// Writes a dBase file through TDbf itself, so the fixtures do not depend on the SQL side under
// test. Cells are matched to the field definitions by position. An invalid QVariant stands for a
// missing value: Smith's BORN, set this way, is later found by IS NULL.
void makeTable(const QString &path, const QList<TDbfFieldDef> &defs, const QList<QVariantList> &rows)
{
    TDbf dbf;
    dbf.FileName = path;
    dbf.FieldDefs = defs;
    dbf.CreateTable();
    dbf.Open();
    for (const QVariantList &row : rows) {
        dbf.Append();
        // The loop runs over the row and not the definitions, so a shorter row leaves its last
        // fields unset, while a longer one would ask for a field that was not defined.
        for (int i = 0; i < row.size(); ++i)
            dbf.Fields(i)->SetAsVariant(row[i]);
        dbf.Post();
    }
    dbf.Close();
}

// Flattens the selected rows to one string each, using the display text of GetValue. Expected
// values must follow that form: decimal comma (12,75), day first dates (5.1.2004) and an empty
// cell for a missing value.
QStringList rowsOf(TMavSelector &s)
{
    QStringList out;
    for (int r = 0; r < s.Rows->Count(); ++r) {
        QStringList cells;
        for (TMavField *f : *s.Rows->GetRow(r))
            cells << f->GetValue();
        out << cells.join(u'|');
    }
    return out;
}

// Runs typed SQL in a selector that lives for this call alone. Threaded is not set here, and the
// rows are read straight after Execute; a paced selection has to wait for OnLastRow instead.
QStringList query(TMavDBModel *model, const QString &sql)
{
    TMavSelector s(model);
    s.SQL->Add(sql);
    s.Execute();
    return rowsOf(s);
}

// Live records as the outside tool reads them: "field=value" of the named fields, "|"-joined.
QStringList liveRecords(const QString &file, const QStringList &names)
{
    QStringList out;
    // Reading with the outside tool checks the bytes on disk and not what the model believes it
    // wrote. Field names are asked for in lower case, as the tool reports them, although the
    // tables are made with upper case names.
    for (const QJsonObject &row : readWithTool(QStringLiteral("read"), file)) {
        if (row[QStringLiteral("_deleted")].toBool())
            continue;
        QStringList cells;
        for (const QString &n : names)
            cells << row[n].toVariant().toString();
        out << cells.join(u'|');
    }
    return out;
}

// Gives each test its own folder with three customers, three orders and one unreadable Paradox
// file, opened as a BDE alias. The model is declared after the folder, so it is destroyed first,
// while its files still exist.
class BdeDirectory : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The records differ on purpose: Novák has a letter outside ASCII, Smith has neither date
        // nor memo, and Jones has a 700 character memo whose length later shows whether memos
        // survive writes and rollbacks.
        makeTable(dir.filePath("customer.dbf"),
                  {{"ID", TDbfDataType::Integer, 6},
                   {"NAME", TDbfDataType::String, 20},
                   {"BORN", TDbfDataType::Date},
                   {"NOTE", TDbfDataType::Memo, 10}},
                  {{qlonglong(1), QStringLiteral("Novák"), QDate(2004, 1, 5), QStringLiteral("first")},
                   {qlonglong(2), "Smith", QVariant(), QVariant()},
                   {qlonglong(3), "Jones", QDate(1999, 12, 31), QString(700, 'j')}});
        // The upper case file name lets the tests reach the table as "orders". Customer 1 has two
        // orders, customer 3 has one and customer 2 has none, which the join test relies on.
        makeTable(dir.filePath("ORDERS.DBF"),
                  {{"CUST", TDbfDataType::Integer, 6}, {"AMOUNT", TDbfDataType::Float, 10, 2}},
                  {{qlonglong(1), 10.5}, {qlonglong(1), 2.25}, {qlonglong(3), 7.0}});
        // Enough of a Paradox table to be listed by its extension, but with no header to read.
        writeAll(dir.filePath("legacy.db"), QByteArray(2048, '\0'));
        model = OpenDbModel(QStringLiteral("BDE"), dir.path() + "/", {}, {});
    }

    QString customerFile() const { return dir.filePath("customer.dbf"); }
    QStringList customers() { return liveRecords(customerFile(), {"id", "name"}); }
};

} // namespace

TEST_F(BdeDirectory, Open_directoryAlias_namesTheFolderAndListsItsTables)
{
    auto *bde = dynamic_cast<TMavBdeModel *>(model.get());
    ASSERT_TRUE(bde);
    const QString folder = QFileInfo(dir.path()).fileName();
    EXPECT_EQ(bde->Directory, dir.path() + "/");
    EXPECT_EQ(bde->GetAlias(), folder);
    // The database name is the alias, an underscore and a part that changes with each opening.
    // That is why only its beginning can be compared, and why the name differs after Close and
    // Open below.
    EXPECT_TRUE(bde->DatabaseName.startsWith(folder + "_")) << bde->DatabaseName.toStdString();
    bde->InfoTables();
    // The order ignores case. A plain comparison would put ORDERS first, since capital letters
    // sort before small ones.
    EXPECT_EQ(bde->Tables->toQStringList(), (QStringList{"customer", "legacy", "ORDERS"}));

    // closed and opened again, the model goes back to its directory under a new name
    const QString firstName = bde->DatabaseName;
    bde->Close();
    bde->Open();
    EXPECT_EQ(bde->GetAlias(), folder);
    EXPECT_NE(bde->DatabaseName, firstName);
    EXPECT_EQ(query(bde, "SELECT COUNT(*) FROM orders"), QStringList{"3"});

    // the dBase driver sees no Paradox tables
    TMavBdeDBFModel dbase;
    // This alias has no trailing slash, unlike the one in SetUp. The second model is open on the
    // same folder at the same time as the first, so the two need different database names.
    dbase.Alias = dir.path();
    dbase.Open();
    dbase.InfoTables();
    EXPECT_EQ(dbase.Tables->toQStringList(), (QStringList{"customer", "ORDERS"}));
    EXPECT_NE(dbase.DatabaseName, bde->DatabaseName);
}

TEST_F(BdeDirectory, TextSelect_runsSqlOnTheDBaseTables)
{
    EXPECT_EQ(query(model.get(), "SELECT name FROM customer WHERE id >= 2 ORDER BY name"),
              (QStringList{"Jones", "Smith"}));
    // Novák's orders add up to 10.5 + 2.25 = 12.75, shown as 12,75, and Jones has 7.0, shown as 7.
    // Smith has no order, so the inner join drops him.
    EXPECT_EQ(query(model.get(),
                    "SELECT c.name, SUM(o.amount) AS total FROM customer c JOIN orders o ON o.cust = c.id "
                    "GROUP BY c.name ORDER BY c.name"),
              (QStringList{"Jones|7", "Novák|12,75"}));
    EXPECT_EQ(query(model.get(), "SELECT id FROM customer WHERE born IS NULL"), QStringList{"2"});
    // In SQL a date is compared with its ISO text, while the selected field shows the same kind of
    // value day first, as the check of BORN below expects.
    EXPECT_EQ(query(model.get(), "SELECT id FROM customer WHERE born = '1999-12-31'"), QStringList{"3"});
    EXPECT_EQ(query(model.get(), "SELECT LENGTH(note) FROM customer WHERE id = 3"), QStringList{"700"});

    TMavSelector s(model.get());
    s.SQL->Add("SELECT * FROM customer WHERE id = 1");
    s.Execute();
    ASSERT_EQ(s.Header->Count(), 4);
    // With SELECT * no field types are given by the caller, so the types checked here have to come
    // from the table: the dBase date and memo must not turn into plain strings.
    EXPECT_EQ(s.Header->GetField(0)->FieldType(), kft_integer);
    EXPECT_EQ(s.Header->GetField(1)->FieldType(), kft_string);
    EXPECT_EQ(s.Header->GetField(2)->FieldType(), kft_date);
    EXPECT_EQ(s.Header->GetField(3)->FieldType(), kft_memo);
    ASSERT_EQ(s.Rows->Count(), 1);
    EXPECT_EQ(s.Rows->GetRow(0)->FieldByName("BORN")->GetString(), "5.1.2004");
    EXPECT_EQ(s.Rows->GetRow(0)->FieldByName("NOTE")->GetValue(), "first");
}

TEST_F(BdeDirectory, BuiltSelect_bindsTheWhereValues)
{
    TMavSelector s(model.get());
    s.Select->AddField("NAME", kft_string);
    s.From->AddField("customer", kft_string);
    // Pasted into the statement, this text would close the quotes and make the condition true for
    // every row. Bound as a value it is just a name that no customer has, so the result is empty.
    s.Where->AddField("NAME", kft_string, "x' OR '1'='1");
    s.Execute();
    EXPECT_TRUE(rowsOf(s).isEmpty());
    // The same selector runs again with a new condition; its Select and From lists stay as they
    // were.
    s.Where->Clear();
    s.Where->AddField("ID", kft_integer, "3");
    s.Execute();
    EXPECT_EQ(rowsOf(s), QStringList{"Jones"});
}

TEST_F(BdeDirectory, PacedSelect_goesOnWhileTheTableIsWritten)
{
    // The paced selection ends after Execute has returned, so the test needs an application object
    // and waits for OnLastRow before it looks at the rows.
    ensureCoreApplication();
    TMavSelector s(model.get());
    s.SQL->Add("SELECT name FROM customer");
    s.Threaded = true;
    int lastRows = 0;
    bool inserted = false;
    // Writes to the table from inside the row callback, while the selection is still under way.
    // The flag limits this to the first row; without it each row would insert one more record.
    s.OnSelectRow = [&](TMavFields *, bool &) {
        if (inserted)
            return;
        inserted = true;
        model->ExecSQL(QStringLiteral("INSERT INTO customer (id, name) VALUES (4, 'During');"));
    };
    s.OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s.Execute();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    // The selection keeps to the three records it began with, while the file already holds four.
    // The new record neither shows up in the rows nor breaks off the reading.
    EXPECT_EQ(rowsOf(s), (QStringList{QStringLiteral("Novák"), "Smith", "Jones"}));
    EXPECT_EQ(customers().size(), 4);
}

TEST_F(BdeDirectory, InsertUpdateDelete_writeTheFilesOtherToolsRead)
{
    TMavFields row;
    row.AddField("ID", kft_integer, "4");
    row.AddField("NAME", kft_string, QStringLiteral("Dvořák"));
    // The date is given in display form and must reach the file as a real date, which the tool
    // reads back as 2001-12-24.
    row.AddField("BORN", kft_date, "24.12.2001");
    model->Insert(&row, "customer");
    // The row has no kft_autoinc field, and after the insert there is no identity to report.
    EXPECT_EQ(model->LastIdent, 0);

    TMavFields set, where;
    set.AddField("NAME", kft_string)->SetString("Smythe");
    where.AddField("ID", kft_integer, "2");
    model->Update(&set, &where, "customer");
    TMavFields gone;
    gone.AddField("ID", kft_integer, "1");
    model->Delete(&gone, "customer");

    EXPECT_EQ(customers(), (QStringList{"2|Smythe", "3|Jones", QStringLiteral("4|Dvořák")}));
    const QList<QJsonObject> all = readWithTool("read", customerFile());
    // Three records and one insert make four: deleting does not shrink the file. Live records are
    // three, since customer 1 carries the deletion mark.
    ASSERT_EQ(all.size(), 4);
    for (const QJsonObject &record : all) {
        EXPECT_EQ(record["_deleted"].toBool(), record["id"].toInt() == 1)
            << "a deleted record is marked, as dBase does";
        if (record["id"].toInt() == 4) {
            EXPECT_EQ(record["born"].toString(), "2001-12-24");
        }
    }
    // the memo of an untouched column survives the update of another one
    EXPECT_EQ(query(model.get(), "SELECT LENGTH(note) FROM customer WHERE id = 3"), QStringList{"700"});
}

TEST_F(BdeDirectory, FailedStatement_leavesTheFileAsItWas)
{
    TMavFields row;
    row.AddField("ID", kft_integer, "5");
    // NAME holds 20 characters, so 30 cannot be stored. The insert must fail rather than cut the
    // text.
    row.AddField("NAME", kft_string, QString(30, 'x'));
    const QString text = abortText([&] { model->Insert(&row, "customer"); });
    // The message has a fixed shape that these three checks pin down: the statement first, then
    // the reason, and on the last line the bound values as name=value pairs with lower case names.
    EXPECT_TRUE(text.startsWith("INSERT INTO customer ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Field too long")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\nid=5;name=" + QString(30, 'x') + ";")) << text.toStdString();

    // the second record is too long: the first one, already written, is put back
    const QString update = abortText([&] {
        // Record 1 gets "Changed", which fits into 20 characters, and record 2 gets 25 characters,
        // which do not. The failure therefore comes after a record has been written, which is the
        // case that needs undoing.
        model->ExecSQL(
            QStringLiteral("UPDATE customer SET name = CASE WHEN id = 1 THEN 'Changed' ELSE '%1' END;")
                .arg(QString(25, 'y')));
    });
    EXPECT_NE(update, "<no failure>");
    // Read by the outside tool, so it is the file itself that has to be back in its former state.
    EXPECT_EQ(customers(), (QStringList{QStringLiteral("1|Novák"), "2|Smith", "3|Jones"}));
}

TEST_F(BdeDirectory, RollBackWork_undoesTheChangesOfTheTransaction)
{
    // One insert, one update that also replaces the long memo, and one delete, so that the
    // rollback has each kind of change to undo.
    model->BeginWork();
    model->ExecSQL(QStringLiteral("INSERT INTO customer (id, name) VALUES (9, 'Temp');"));
    model->ExecSQL(QStringLiteral("UPDATE customer SET note = 'short now', name = 'Changed' WHERE id = 3;"));
    model->ExecSQL(QStringLiteral("DELETE FROM customer WHERE id = 1;"));
    // Inside the transaction its own changes are visible: 3 + 1 inserted - 1 deleted = 3.
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM customer"), QStringList{"3"});
    model->RollBackWork();
    EXPECT_EQ(customers(), (QStringList{QStringLiteral("1|Novák"), "2|Smith", "3|Jones"}));
    // The update had put a short text in place of the 700 characters, so the rollback has to bring
    // back the memo as well as the record.
    EXPECT_EQ(query(model.get(), "SELECT LENGTH(note) FROM customer WHERE id = 3"), QStringList{"700"});

    // a statement that fails inside the transaction leaves nothing behind for the commit
    model->BeginWork();
    // This delete succeeds and belongs to the transaction. The update after it writes record 1,
    // then fails on record 3 with 25 characters. Only the failed statement is undone, so the
    // commit leaves 1|Novák and 3|Jones.
    model->ExecSQL(QStringLiteral("DELETE FROM customer WHERE id = 2;"));
    EXPECT_NE(
        abortText([&] {
            model->ExecSQL(
                QStringLiteral("UPDATE customer SET name = CASE WHEN id = 1 THEN 'Changed' ELSE '%1' END;")
                    .arg(QString(25, 'y')));
        }),
        "<no failure>");
    model->CommitWork();
    EXPECT_EQ(customers(), (QStringList{QStringLiteral("1|Novák"), "3|Jones"}));
}

// Tables are made and dropped (test_udbbdeddl); other schema changes are refused.
TEST_F(BdeDirectory, SchemaChanges_areRefusedAndTheFilesStay)
{
    for (const char *sql : {"CREATE VIEW v AS SELECT id FROM customer;",
                            "ALTER TABLE customer ADD c INTEGER;", "CREATE INDEX ix ON customer (id);"}) {
        // Both parts of the message are checked for each statement, so a plain syntax error would
        // not pass for a refusal.
        const QString text = abortText([&] { model->ExecSQL(QString::fromLatin1(sql)); });
        EXPECT_TRUE(text.contains("Tables of the dBase directory")) << sql << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("not altered or indexed")) << sql << ": " << text.toStdString();
    }
    EXPECT_TRUE(QFile::exists(customerFile()));
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM customer"), QStringList{"3"});
    // the folder's tables are its files: a temporary one would be said done and be no file
    EXPECT_TRUE(abortText([&] {
                    model->ExecSQL(QStringLiteral("CREATE TEMP TABLE scratch (a INTEGER);"));
                }).contains("none of them temporary"));
    // The refusal must come before anything is created, so no file of that name may be left in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList({"scratch*"}, QDir::Files), QStringList());
}

// legacy.db is 2 kB of zero bytes: no Paradox header
TEST_F(BdeDirectory, ParadoxTableWithoutHeader_failsNamingTheFile)
{
    const QString file = dir.filePath("legacy.db");
    // Describing, selecting and inserting are run separately, because each must fail by itself
    // with the full path of the file and the word Paradox in its message.
    const std::function<void()> uses[] = {
        [&] { model->GetTableFields("legacy"); },
        [&] {
            TMavTableProperties p(model.get());
            model->GetTableProperties("legacy", &p);
        },
        [&] { query(model.get(), "SELECT * FROM legacy"); },
        [&] { model->ExecSQL(QStringLiteral("INSERT INTO legacy VALUES (1);")); },
    };
    for (const auto &use : uses) {
        const QString text = abortText(use);
        EXPECT_TRUE(text.contains(file) && text.contains("Paradox")) << text.toStdString();
    }
}

// A dBase table whose two fields are both named NAME (as another program left it) is listed,
// and every use of it fails naming the file and the reason; the tables beside it still answer.
TEST_F(BdeDirectory, DamagedDBaseTable_failsOnlyItsOwnUse)
{
    const QString file = dir.filePath("dupe.dbf");
    // The copy is asserted: without the file the later uses would fail for another reason, and the
    // messages would say nothing about the duplicate field.
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(KEL_TEST_SOURCE_DIR "/../fuzz/corpus/fuzz_dbftable/duplicate-field.dbf"), file));
    // Four bytes are less than the 32 byte header that starts a dBase file, so this table cannot
    // even be described.
    writeAll(dir.filePath("short.dbf"), QByteArray("\x03\x7c\x01\x01", 4));
    // SetUp opened the model before the two damaged files were there. Opening it again makes it
    // meet them at the start, where they must not stop the whole alias from opening.
    model->Close();
    model->Open();
    EXPECT_EQ(query(model.get(), "SELECT 1"), QStringList{"1"});
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM orders"), QStringList{"3"});
    EXPECT_EQ(query(model.get(), "SELECT name FROM customer WHERE id = 2"), QStringList{"Smith"});
    model->InfoTables();
    EXPECT_TRUE(model->Tables->toQStringList().contains("dupe"));
    // Each case names a table, the path that every message must contain and a piece of the
    // expected reason.
    const struct {
        const char *table;
        QString file;
        const char *reason;
    } cases[] = {{"dupe", file, "the field NAME is there twice"}, {"short", dir.filePath("short.dbf"), ""}};
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        // The lambdas hold the table name by reference, which works because they are run within
        // the same pass of the loop. They cover reading, counting, describing, inserting and
        // deleting.
        const std::function<void()> uses[] = {
            [&] { query(model.get(), "SELECT * FROM " + table); },
            [&] { query(model.get(), "SELECT COUNT(*) FROM " + table); },
            [&] { model->GetTableFields(table); },
            [&] {
                TMavTableProperties p(model.get());
                model->GetTableProperties(table, &p);
            },
            [&] { model->ExecSQL("INSERT INTO " + table + " VALUES ('x');"); },
            [&] { model->ExecSQL("DELETE FROM " + table + ";"); },
        };
        for (const auto &use : uses) {
            const QString text = abortText(use);
            EXPECT_TRUE(text.contains(c.file) && text.contains(QLatin1String(c.reason)))
                << c.table << ": " << text.toStdString();
        }
    }
    // After the failed uses the same open model still answers for a table that is in order.
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM customer"), QStringList{"3"});
}

TEST_F(BdeDirectory, TableNameLeavingTheDirectory_isRefused)
{
    TMavFields fields;
    fields.AddField("ID", kft_integer, "1");
    // A table name stands for a file in the alias folder, so one with a path in it must not reach
    // a file elsewhere, whether the path leads upwards or into a subfolder.
    for (const QString &name : {QStringLiteral("../customer"), QStringLiteral("sub/customer")}) {
        const std::function<void()> uses[] = {
            [&] { model->Insert(&fields, name); },
            [&] { model->Delete(&fields, name); },
            [&] { model->GetTableFields(name); },
        };
        for (const auto &use : uses)
            EXPECT_NE(abortText(use), "<no failure>") << name.toStdString();
    }
    EXPECT_EQ(customers().size(), 3);
}

// ORDERS.DBF and Orders.dbf side by side: each is listed, described, read and written by its own
// name; SQL typed by the user reaches them as "ORDERS~1" and "Orders~2", neither by its bare name.
TEST_F(BdeDirectory, TablesWhoseNamesDifferOnlyInCase_areEachReachedByTheirOwnNames)
{
    // made apart: the engine would open ORDERS.DBF for the name
    QTemporaryDir apart;
    makeTable(apart.filePath("Orders.dbf"), {{"TWIN", TDbfDataType::String, 5}}, {{QStringLiteral("one")}});
    // Moves the file in under its exact name, past the engine. The test needs a file system that
    // tells upper and lower case apart; elsewhere both names would mean one file.
    ASSERT_TRUE(QFile::rename(apart.filePath("Orders.dbf"), dir.filePath("Orders.dbf")));
    model->Close();
    model->Open();
    model->InfoTables();
    // Names equal but for case keep a fixed order, ORDERS before Orders.
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"customer", "legacy", "ORDERS", "Orders"}));
    // The number of fields tells the two files apart: ORDERS has CUST and AMOUNT, Orders has TWIN
    // alone.
    EXPECT_EQ(model->GetTableFields("ORDERS")->Count(), 2);
    EXPECT_EQ(model->GetTableFields("Orders")->GetField(0)->Name(), "twin");
    TMavTableProperties p(model.get());
    model->GetTableProperties("Orders", &p);
    ASSERT_EQ(p.Fields->Count(), 1);
    EXPECT_EQ(p.Fields->GetField(0)->Name().toLower(), "twin");

    TMavFields row;
    row.AddField("TWIN", kft_string, "two");
    model->Insert(&row, "Orders");
    TMavSelector s(model.get());
    s.Select->AddField("TWIN", kft_string);
    // The name goes in with its case kept, since case is all that separates it from ORDERS. The
    // rows then show that the insert above went to the same file.
    s.From->AddField("Orders", kft_table, {}, TMavKeepCase{});
    s.Execute();
    EXPECT_EQ(rowsOf(s), (QStringList{"one", "two"}));
    // read apart by the outside tool, which too would take ORDERS.DBF for the name
    ASSERT_TRUE(QFile::copy(dir.filePath("Orders.dbf"), apart.filePath("Orders.dbf")));
    EXPECT_EQ(liveRecords(apart.filePath("Orders.dbf"), {"twin"}), (QStringList{"one", "two"}));
    // The tilde is not allowed in a bare SQL name, hence the quotes. Three rows belong to ORDERS
    // and two to Orders, its first one and the one inserted above. The bare name would be
    // ambiguous and finds no table.
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM \"ORDERS~1\""), QStringList{"3"});
    EXPECT_TRUE(
        abortText([&] { query(model.get(), "SELECT COUNT(*) FROM orders"); }).contains("no such table"));
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM \"Orders~2\""), QStringList{"2"});
}

TEST_F(BdeDirectory, TableDescription_comesFromTheDBaseDescriptors)
{
    auto fields = model->GetTableFields("orders");
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ(fields->GetField(0)->FieldType(), kft_integer);
    EXPECT_EQ(fields->GetField(1)->FieldType(), kft_float);

    TMavTableProperties p(model.get());
    model->GetTableProperties("customer", &p);
    EXPECT_EQ(p.TableName, "customer");
    ASSERT_EQ(p.Fields->Count(), 4);
    auto column = [&](int i) { return static_cast<TMavTableField *>(p.Fields->GetField(i)); };
    EXPECT_EQ(column(0)->FieldType(), kft_integer);
    EXPECT_EQ(column(1)->FieldType(), kft_string);
    EXPECT_EQ(column(1)->Length, 20);
    EXPECT_EQ(column(2)->FieldType(), kft_date);
    EXPECT_EQ(column(3)->FieldType(), kft_memo);
    // For a memo the length is only required to be positive; the width of 10 from the definition
    // is not promised.
    EXPECT_GE(column(3)->Length, 1);
    // The same properties object is filled a second time and must then describe ORDERS alone.
    // AMOUNT was made with 10 places, 2 of them decimal, and both numbers must come back.
    model->GetTableProperties("ORDERS", &p);
    EXPECT_EQ(static_cast<TMavTableField *>(p.Fields->GetField(1))->Length, 10);
    EXPECT_EQ(static_cast<TMavTableField *>(p.Fields->GetField(1))->Scale, 2);
    EXPECT_EQ(p.Indexes->Count(), 0);

    TMavFields known, unknown;
    known.AddField("name", kft_string);
    // A field the table has is accepted, even in lower case. An unknown one fails with its name in
    // the message.
    model->ChangeFieldType(&known, "customer");
    unknown.AddField("nosuch", kft_string);
    EXPECT_TRUE(abortText([&] { model->ChangeFieldType(&unknown, "customer"); }).contains("nosuch"));
}

// Covers the way in and out with a table that this program did not create: a Python script writes
// it, SQL reads and changes it, and the Python side reads it again.
TEST(BdeDirectoryTools, TableWrittenByPythonDbf_readsAndWritesBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("people.dbf");
    runCompat({"write-db3", file});
    auto model = OpenDbModel(QStringLiteral("BDE"), dir.path(), {}, {});
    // Logical values appear as 1, 0 or an empty cell when not set, and the quantity 9999999999
    // does not fit into 32 bits. The Czech name sorts after Smith because its first letter lies
    // beyond ASCII.
    EXPECT_EQ(query(model.get(), "SELECT name, qty, price, born, active FROM people ORDER BY name"),
              (QStringList{QStringLiteral("Novák|42|1234,5|5.1.2004|1"), "Smith|-7|-0,25||0",
                           QStringLiteral("Žluťoučký kůň|9999999999|0|31.12.1999|")}));
    model->ExecSQL(
        QStringLiteral("UPDATE people SET note = 'rewritten', qty = qty + 1 WHERE name = 'Smith';"));
    // The logical field takes the letter T and the date its ISO text; the tool must read back true
    // and 2020-02-29, a leap day.
    model->ExecSQL(
        QStringLiteral("INSERT INTO people (name, active, born) VALUES ('New', 'T', '2020-02-29');"));
    bool found = false;
    for (const QJsonObject &row : readWithTool("read-dbf", file)) {
        if (row["name"].toString() == "Smith") {
            EXPECT_EQ(row["note"].toString(), "rewritten");
            // The quantity was -7, and the update added 1.
            EXPECT_EQ(row["qty"].toInt(), -6);
        }
        if (row["name"].toString() == "New") {
            found = true;
            EXPECT_TRUE(row["active"].toBool());
            EXPECT_EQ(row["born"].toString(), "2020-02-29");
        }
    }
    // Without this flag a missing record would go unnoticed, as the loop would simply have nothing
    // to check.
    EXPECT_TRUE(found);
}

TEST(BdeAlias, DriveLetters_needAMappedDrive)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("srv/shop");
    makeTable(dir.filePath("srv/shop/item.dbf"), {{"CODE", TDbfDataType::String, 5}},
              {{QStringLiteral("A1")}});
    // This is a global setting, pointed at a file in the temporary folder. It is cleared further
    // down, or later models would look for a file that is gone with the folder.
    GBdeConfigFile = dir.filePath("Kelbase.ini");
    {
        TMavBdeModel model;
        model.Alias = QStringLiteral("C:\\data\\shop\\");
        // No drive is mapped yet, so opening fails. The message names both the alias and the
        // section where the mapping belongs, and the alias keeps its text.
        const QString text = abortText([&] { model.Open(); });
        EXPECT_TRUE(text.contains("C:\\data\\shop\\") && text.contains("BDE-DRIVES")) << text.toStdString();
        EXPECT_EQ(model.Alias, "C:\\data\\shop\\");
    }
    {
        // The inner block ends the life of the ini object before the next model opens and reads
        // the mapping.
        TIniFile ini(GBdeConfigFile);
        ini.WriteString("BDE-DRIVES", "D", dir.filePath("srv"));
    }
    TMavBdeModel model;
    model.Alias = QStringLiteral("d:\\shop\\");
    model.Open();
    EXPECT_EQ(model.GetAlias(), "shop");
    EXPECT_EQ(model.Directory, dir.filePath("srv/shop/"));
    EXPECT_TRUE(model.DatabaseName.startsWith("shop_"));
    EXPECT_EQ(query(&model, "SELECT code FROM item"), QStringList{"A1"});
    GBdeConfigFile.clear();

    TMavBdeModel missing;
    missing.Alias = dir.filePath("nosuch");
    EXPECT_TRUE(abortText([&] { missing.Open(); }).contains(dir.filePath("nosuch")));
}

// ---- ODBC data sources

namespace
{

// Opens a SQLite database through ODBC. The driver and source lists are prepared once for the
// suite, since the environment has to be set before the first connection, while the database
// itself is made anew for each test.
class BdeOdbc : public ::testing::Test
{
protected:
    static inline QTemporaryDir *odbcDir = nullptr;

    static void SetUpTestSuite()
    {
        odbcDir = new QTemporaryDir;
        const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
        // Without the driver nothing is prepared here; SetUp then meets the same missing file and
        // skips or fails the test.
        if (!QFile::exists(driver))
            return;
        const QString db = odbcDir->filePath("shop.sqlite");
        // The machine's drivers stay listed: unixODBC reads ODBCSYSINI once per process.
        QFile installed(QStringLiteral("/etc/odbcinst.ini"));
        writeAll(odbcDir->filePath("odbcinst.ini"),
                 installed.open(QIODevice::ReadOnly) ? installed.readAll() : QByteArray());
        // Both sources lead to the same database; the second is there so that the alias list has
        // more than one name to show.
        writeAll(odbcDir->filePath("odbc.ini"), QStringLiteral("[kelshop]\nDriver=%1\nDatabase=%2\n\n"
                                                               "[kelother]\nDriver=%1\nDatabase=%2\n")
                                                    .arg(driver, db)
                                                    .toUtf8());
        qputenv("ODBCSYSINI", odbcDir->path().toUtf8());
        // Points the user's own source list at a file that is not created here, so that sources
        // from the machine's home folder do not mix in.
        qputenv("ODBCINI", odbcDir->filePath("user-odbc.ini").toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete odbcDir;
        odbcDir = nullptr;
    }

    std::unique_ptr<TMavDBModel> model;

    void SetUp() override
    {
        // On the build server a missing driver is a failure, so that these tests cannot drop out
        // unnoticed. On other machines they are skipped.
        if (!QFile::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "libsqliteodbc is not installed";
            GTEST_SKIP() << "libsqliteodbc is not installed";
        }
        QFile::remove(odbcDir->filePath("shop.sqlite"));
        // SQLite takes an empty file as a new database. Each test thus starts without tables or
        // rows, and the identity numbers checked later start from 1.
        writeAll(odbcDir->filePath("shop.sqlite"), "");
        model = OpenDbModel(QStringLiteral("bde"), QStringLiteral("kelshop"), {}, {});
        model->ExecSQL(QStringList{"CREATE TABLE item (id INTEGER PRIMARY KEY, name VARCHAR(30),",
                                   "price NUMERIC(10,2), made DATE);"}
                           .join('\n'));
        // This table has a primary key of two columns and none that SQLite numbers by itself, in
        // contrast to item. The capitals in Name and Code6 matter for the index check.
        model->ExecSQL(QStringLiteral(
            "CREATE TABLE part (Name VARCHAR(20) NOT NULL, Code6 INTEGER NOT NULL, qty INTEGER, "
            "PRIMARY KEY (Name, Code6));"));
    }
};

} // namespace

TEST_F(BdeOdbc, Aliases_areTheDataSourceNames)
{
    const QStringList names = BdeAliasNames();
    EXPECT_TRUE(names.contains("kelshop")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("kelother"));
    // The model was opened as "bde", so its name is reported in one form whatever the case it was
    // asked for.
    EXPECT_EQ(model->ModelName, "BDE");
    const QString text =
        abortText([] { OpenDbModel(QStringLiteral("BDE"), QStringLiteral("nosuchalias"), {}, {}); });
    EXPECT_TRUE(text.startsWith("Cannot open database nosuchalias. ")) << text.toStdString();
    // a UNC path is an alias name, not a directory
    EXPECT_TRUE(abortText([] {
                    OpenDbModel(QStringLiteral("BDE"), QStringLiteral("\\\\server\\share"), {}, {});
                }).startsWith("Cannot open database \\\\server\\share. "));
}

TEST_F(BdeOdbc, InsertSelectUpdateDelete_throughTheDataSource)
{
    int afterCalls = 0;
    model->OnAfterIdent = [&](TMavDBModel *, const QString &, const QString &, int &) { ++afterCalls; };
    TMavFields row;
    // The value 0 is not stored: the data source assigns the number, which is then reported in
    // LastIdent.
    row.AddField("id", kft_autoinc, "0");
    row.AddField("name", kft_string, "Bolt");
    row.AddField("price", kft_float, "2,5");
    row.AddField("made", kft_date, "1.2.2024");
    model->Insert(&row, "item");
    EXPECT_EQ(row.FieldByName("id"), nullptr) << "the identity field leaves the record";
    EXPECT_EQ(model->LastIdent, 1);
    // The first insert took the identity field out of the row, so it has to be added again before
    // the same row can be inserted once more.
    row.AddField("id", kft_autoinc, "0");
    model->Insert(&row, "item");
    EXPECT_EQ(model->LastIdent, 2);
    // Checked before the insert into part, so it counts the two inserts that had an identity.
    EXPECT_EQ(afterCalls, 2);

    TMavFields part;
    part.AddField("Name", kft_string, "nut");
    part.AddField("Code6", kft_integer, "7");
    model->Insert(&part, "part");
    EXPECT_EQ(model->LastIdent, 0) << "no identity column, no MAX query";

    TMavSelector s(model.get());
    s.Select->AddField("name", kft_string);
    s.Select->AddField("made", kft_date);
    s.From->AddField("item", kft_string);
    s.Where->AddField("id", kft_integer, "2");
    s.Execute();
    EXPECT_EQ(rowsOf(s), QStringList{"Bolt|1.2.2024"});

    TMavFields set, where;
    set.AddField("name", kft_string)->SetString("Screw");
    where.AddField("id", kft_integer, "1");
    model->Update(&set, &where, "item");
    model->Delete(&where, "part");
    EXPECT_EQ(query(model.get(), "SELECT name FROM item ORDER BY id"), (QStringList{"Screw", "Bolt"}));
    TMavFields none;
    // An empty set of conditions means the whole table, so both remaining rows go. A caller that
    // loses its conditions by mistake would empty the table.
    model->Delete(&none, "item");
    EXPECT_TRUE(query(model.get(), "SELECT name FROM item").isEmpty());
}

TEST_F(BdeOdbc, ParadoxModel_neverWritesAutoIncrementColumns)
{
    auto pdx = OpenDbModel(QStringLiteral("BDE-PDX"), QStringLiteral("kelshop"), {}, {});
    TMavFields row;
    // The 5 must be ignored: the database numbers the first row 1, and the selection below shows
    // that number.
    row.AddField("id", kft_autoinc, "5");
    row.AddField("name", kft_string, "Washer");
    pdx->Insert(&row, "item");
    EXPECT_EQ(query(pdx.get(), "SELECT id, name FROM item"), QStringList{"1|Washer"});

    TMavFields change;
    change.AddField("id", kft_autoinc)->SetString("9");
    change.AddField("name", kft_string)->SetString("Bolt");
    // A null condition set updates every row. The id of 9 is left out of the statement and only
    // the name changes, giving 1|Bolt.
    pdx->Update(&change, nullptr, "item");
    EXPECT_EQ(query(pdx.get(), "SELECT id, name FROM item"), QStringList{"1|Bolt"});
}

TEST_F(BdeOdbc, TableDescription_fromTheDataSource)
{
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"item", "part"}));
    TMavTableProperties p(model.get());
    model->GetTableProperties("part", &p);
    ASSERT_EQ(p.Indexes->Count(), 1);
    auto *primary = p.Indexes->FindPrimaryIndex();
    ASSERT_TRUE(primary);
    // The key fields keep their order within the key but come out in lower case, although the
    // table was made with Name and Code6.
    EXPECT_EQ(primary->GetIndexFields(), "name, code6");
    ASSERT_EQ(p.Fields->Count(), 3);
    EXPECT_TRUE(static_cast<TMavTableField *>(p.Fields->GetField(0))->NotNull);
    // qty was declared without NOT NULL, so the flag has to follow the column and not be set for
    // the whole table.
    EXPECT_FALSE(static_cast<TMavTableField *>(p.Fields->GetField(2))->NotNull);
    auto fields = model->GetTableFields("item");
    ASSERT_EQ(fields->Count(), 4);
    EXPECT_EQ(fields->GetField(1)->FieldType(), kft_string);
}

TEST_F(BdeOdbc, DriverNames_listTheInstalledOdbcDrivers_sortedAndOnce)
{
    const QStringList drivers = OdbcDriverNames();
    // This entry comes from the machine's own driver list, which the suite copied into its folder;
    // with a list of its own making the name would be missing.
    EXPECT_TRUE(drivers.contains(QStringLiteral("SQLite3"))) << drivers.join(u',').toStdString();
    QStringList sorted = drivers;
    // Sorting an already sorted list changes nothing, so equality with the sorted copy proves the
    // order, with case ignored.
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(drivers, sorted);
}
