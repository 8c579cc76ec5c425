// Data lists: fetching rows (in one loop and paced, limits, refused records), writing added,
// edited and deleted rows by the table's primary key, refusing without one, and failures.
#include "litefixture.h"

#include <QElapsedTimer>

#include "kelddata.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "ownermodel.h"

namespace
{

// A second behaviour object of rows, as another add-in could register: it counts the rows it
// saw made.
int rowsMadeNew = 0;
class RowWatch : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    void New() override { ++rowsMadeNew; }
};
class RowWatchMethod : public TKelMethod
{
public:
    RowWatchMethod()
    {
        SetName("RowWatch");
        TypeObject = KelLiteType::Data;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<RowWatch>(aObject, Name);
    }
};

} // namespace

class DataLists : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
    }
    TKelItemObject *connect(const QString &aModel, const QStringList &aStatements)
    {
        db = database("d.sqlite", aStatements);
        connection = addConnection("Local", aModel, db);
        return connection;
    }
    // A data list under the table, as the view-data command makes it.
    TKelDDataList *open(const QString &aTable, const QString &aTableName = {}, bool aThreaded = false,
                        int aMaxRows = 0)
    {
        TKelListObject *tables =
            connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
        TKelItemObject *table = tables->Find("name", aTable);
        EXPECT_NE(table, nullptr);
        list = std::make_unique<TKelListObject>(table);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        data->SetTableName(aTableName.isEmpty() ? aTable : aTableName);
        data->Threaded = aThreaded;
        data->MaxRows = aMaxRows;
        data->OnLastRow = [this](void *) { ++lastRows; };
        data->FillSQLForAllFields();
        data->OpenRS();
        return data;
    }
    void waitForLastRow()
    {
        QElapsedTimer timer;
        timer.start();
        while (lastRows == 0 && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GT(lastRows, 0);
    }
    QStringList rows(int aColumns = 2)
    {
        QStringList result;
        for (int i = 0; i < list->Count(); ++i) {
            QStringList values;
            for (int c = 0; c < aColumns; ++c)
                values << list->GetItem(i)->Fields->GetField(c)->GetValue();
            result << values.join('|');
        }
        return result;
    }
    // A row added as the data viewer adds one, with its values.
    TKelItemObject *addRow(const QList<std::pair<QString, QString>> &aValues)
    {
        TKelItemObject *added = list->GetChild();
        added->TypeObject = KelLiteType::Data;
        added->BeginEdit();
        added->New();
        for (const auto &[field, value] : aValues)
            added->GetFBN(field)->SetString(value);
        added->ApplyEdit();
        return added;
    }
    TKelDData *dataOf(int i) { return dynamic_cast<TKelDData *>(list->GetItem(i)->GetCBN("Data")); }
    void edit(int aRow, const QString &aField, const QString &aValue)
    {
        TKelItemObject *row = list->GetItem(aRow);
        row->BeginEdit();
        row->GetFBN(aField)->SetString(aValue);
        row->ApplyEdit();
    }

    QString db;
    TKelItemObject *connection = nullptr;
    std::unique_ptr<TKelListObject> list;
    int lastRows = 0;
};

TEST_F(DataLists, Fetch_makesOneRowPerRecord_andRespectsLimitAndRefusals)
{
    QStringList statements{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"};
    for (int i = 1; i <= 5; ++i)
        statements << QString("INSERT INTO t VALUES (%1, 'n%1')").arg(i);
    connect("NATIVE-SQLITE", statements);
    TKelDDataList *data = open("t");
    EXPECT_EQ(rows(), (QStringList{"1|n1", "2|n2", "3|n3", "4|n4", "5|n5"}));
    EXPECT_EQ(data->Head->Count(), 2);
    EXPECT_EQ(lastRows, 1);
    EXPECT_EQ(dataOf(0)->Status, 0);
    EXPECT_FALSE(list->GetItem(0)->GetChanged());
    EXPECT_EQ(data->Keys->Count(), 1);

    open("t", {}, false, 2);
    EXPECT_EQ(rows(), (QStringList{"1|n1", "2|n2"}));

    TKelListObject *tables = connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    list = std::make_unique<TKelListObject>(tables->Find("name", "t"));
    list->TypeObject = KelLiteType::DataList;
    data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
    data->SetTableName("t");
    data->OnSelectRow = [](TMavFields *aRecord, bool &aAccept) {
        aAccept = aRecord->FieldByName("id")->GetInteger() % 2;
    };
    data->OpenRS();
    EXPECT_EQ(rows(), (QStringList{"1|n1", "3|n3", "5|n5"}));

    // Stop while nothing runs only tells that the fetch ended.
    lastRows = 0;
    data->OnLastRow = [this](void *) { ++lastRows; };
    data->Stop();
    EXPECT_EQ(lastRows, 1);
}

TEST_F(DataLists, PacedFetch_endsAtTheLastRecord_orAtTheLimit)
{
    QStringList statements{"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                           "INSERT INTO t SELECT x, 'n' || x FROM c"};
    connect("NATIVE-SQLITE", statements);
    open("t", {}, true);
    EXPECT_LT(list->Count(), 1000); // the rows arrive over the event loop
    waitForLastRow();
    EXPECT_EQ(list->Count(), 1000);
    EXPECT_EQ(lastRows, 1);

    lastRows = 0;
    open("t", {}, true, 10);
    waitForLastRow();
    EXPECT_EQ(list->Count(), 10);

    // Freeing the list in the middle of a fetch detaches it: no step reaches it.
    lastRows = 0;
    open("t", {}, true);
    list.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(lastRows, 0);
}

TEST_F(DataLists, Apply_insertsUpdatesAndDeletesByThePrimaryKey)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, qty INTEGER)",
                              "INSERT INTO t VALUES (1, 'a', 1)", "INSERT INTO t VALUES (2, 'b', 2)",
                              "INSERT INTO t VALUES (3, 'c', 3)"});
    TKelDDataList *data = open("t");
    ASSERT_EQ(list->Count(), 3);
    edit(0, "name", "A");
    dataOf(2)->Delete();
    EXPECT_TRUE(data->GetStatus(0));

    addRow({{"name", "new"}, {"qty", "7"}});
    EXPECT_EQ(dataOf(3)->Status, 1);

    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, qty FROM t ORDER BY id"),
              (QStringList{"1|A|1", "2|b|2", "4|new|7"}));
    EXPECT_FALSE(data->GetStatus(0));
    ASSERT_EQ(list->Count(), 3);
    // The added row holds the key the database gave it, and a later edit finds it by that key.
    EXPECT_EQ(list->GetItem(2)->GetFBN("id")->GetValue(), "4");
    edit(2, "name", "newer");
    data->Apply();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM t WHERE id = 4"), QStringList{"newer"});

    // An added row deleted again sends nothing.
    addRow({{"name", "never"}});
    dataOf(list->Count() - 1)->Delete();
    data->Apply();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM t"), QStringList{"3"});
}

TEST_F(DataLists, Apply_aFailingRowIsReportedAndKeptMarked_theOthersAreWritten)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL CHECK (name <> 'bad'))",
             "INSERT INTO t VALUES (1, 'a')", "INSERT INTO t VALUES (2, 'b')"});
    TKelDDataList *data = open("t");
    ASSERT_EQ(list->Count(), 2);
    edit(0, "name", "bad"); // the update is refused
    edit(1, "name", "B");
    addRow({{"id", "3"}, {"name", "c"}});
    addRow({{"id", "4"}, {"name", "bad"}}); // the insert is refused
    addRow({{"id", "5"}, {"name", "e"}});
    data->Apply();
    // rows are applied last first
    EXPECT_EQ(codes, (QStringList{"cannot_insert_data", "cannot_update_data"}))
        << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"),
              (QStringList{"1|a", "2|B", "3|c", "5|e"}));
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_EQ(dataOf(3)->Status, 1);
    EXPECT_FALSE(list->GetItem(1)->GetChanged());
    EXPECT_TRUE(data->GetStatus(0));

    // mended, applied again: the kept rows go, nothing is written twice
    codes.clear();
    edit(0, "name", "A");
    edit(3, "name", "d");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"),
              (QStringList{"1|A", "2|B", "3|c", "4|d", "5|e"}));
    EXPECT_FALSE(data->GetStatus(0));
}

// The rows after the first go in one transaction. When its commit fails (here a deferred foreign
// key), every row it took back keeps its mark, changed, added or deleted, and stays to be
// applied; the list says it has changes.
TEST_F(DataLists, Apply_aCommitThatFails_leavesTheRowsItTookBackMarked_andTheyApplyLater)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE parent (id INTEGER PRIMARY KEY)", "INSERT INTO parent VALUES (1), (2)",
             "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent (id) "
             "DEFERRABLE INITIALLY DEFERRED, name TEXT)",
             "INSERT INTO child VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 2, 'd')"});
    TKelDDataList *data = open("child");
    ASSERT_EQ(list->Count(), 4);
    connectOf(connection)->GetConnect()->ExecStatement("PRAGMA foreign_keys = ON");
    edit(0, "parent", "99"); // no such parent: the commit fails
    edit(2, "name", "C");
    dataOf(3)->Delete();
    // new rows go in the order they were added (the other rows last first): this one on its own
    addRow({{"parent", "2"}, {"name", "alone"}});
    addRow({{"parent", "1"}, {"name", "in the transaction"}});
    data->Apply();
    EXPECT_EQ(codes, QStringList{"cannot_update_data"});
    EXPECT_TRUE(texts.join('\n').contains("FOREIGN KEY")) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, parent, name FROM child ORDER BY id"),
              (QStringList{"1|1|a", "2|1|b", "3|2|c", "4|2|d", "5|2|alone"}));
    ASSERT_EQ(list->Count(), 6);
    const struct {
        int row, status;
        bool changed;
        QString id;
    } kept[] = {{0, 0, true, "1"}, {1, 0, false, "2"}, {2, 0, true, "3"},
                {3, 2, true, "4"}, {4, 0, false, "5"}, {5, 1, true, ""}};
    for (const auto &k : kept) {
        EXPECT_EQ(dataOf(k.row)->Status, k.status) << k.row;
        EXPECT_EQ(list->GetItem(k.row)->GetChanged(), k.changed) << k.row;
        EXPECT_EQ(list->GetItem(k.row)->GetFBN("id")->GetValue(), k.id) << k.row;
    }
    EXPECT_EQ(list->GetItem(2)->GetFBN("name")->GetValue(), "C");
    EXPECT_TRUE(data->GetStatus(0));

    // The parent mended: the kept rows are written, each once.
    codes.clear();
    edit(0, "parent", "2");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, parent, name FROM child ORDER BY id"),
              (QStringList{"1|2|a", "2|1|b", "3|2|C", "5|2|alone", "6|1|in the transaction"}));
    EXPECT_EQ(list->Count(), 5);
    EXPECT_FALSE(data->GetStatus(0));
}

// An INTEGER PRIMARY KEY without AUTOINCREMENT is filled by the engine all the same: the added
// row shows the key it got and is edited and deleted by it at once.
TEST_F(DataLists, AddedRowOfARowidTable_takesItsKey_andIsEditedAndDeletedByIt)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (4, 'd')"});
    TKelDDataList *data = open("t");
    addRow({{"name", "new"}});
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"), (QStringList{"4|d", "5|new"}));
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(1)->GetFBN("id")->GetValue(), "5");
    edit(1, "name", "newer");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"), (QStringList{"4|d", "5|newer"}));
    dataOf(1)->Delete();
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"), QStringList{"4|d"});
    EXPECT_FALSE(data->GetStatus(0));
}

// A written row is as a fetched one: a later edit finds it by the key written, and a revert
// gives back the values written, not those it had before them.
TEST_F(DataLists, WrittenRow_isFoundByTheKeyWritten_andRevertsToTheValuesWritten)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE t (code TEXT PRIMARY KEY, name TEXT)"});
    TKelDDataList *data = open("t");
    addRow({{"code", "k1"}, {"name", "a"}});
    data->Apply();
    edit(0, "name", "b");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM t"), QStringList{"k1|b"});
    edit(0, "code", "k2");
    edit(0, "name", "c");
    data->Revert();
    EXPECT_EQ(rows(), QStringList{"k1|b"});
    EXPECT_FALSE(list->GetItem(0)->GetChanged());
    edit(0, "code", "k3");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM t"), QStringList{"k3|b"});
}

// An engine-numbered key is never written by an update: its edit is refused and said, the row
// and its other edits stay unwritten; typed back to what it was, the row is written.
TEST_F(DataLists, EditedAutoIncrementKey_isRefusedAndSaid_notDroppedAsIfSaved)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"});
    TKelDDataList *data = open("t");
    edit(0, "id", "5");
    edit(0, "name", "b");
    data->Apply();
    ASSERT_EQ(codes, QStringList{"cannot_update_data"});
    EXPECT_TRUE(texts.join('\n').contains("The column \"id\" is numbered by the database"))
        << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t"), QStringList{"1|a"});
    EXPECT_TRUE(list->GetItem(0)->GetChanged()) << "the edit is kept for the user to mend";
    codes.clear();
    texts.clear();
    edit(0, "id", "1");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t"), QStringList{"1|b"});
}

// An added row whose key the user gave shows what the table made of it: a default, a trigger's
// change; a table that changes nothing shows what was sent.
TEST_F(DataLists, AddedRowWithItsKeyGiven_showsWhatTheTableStored)
{
    const struct {
        const char *name;
        QStringList statements;
        QString shown; // name|n|twice of the added row
    } cases[] = {
        {"plain", {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, twice INTEGER)"}, "new|3|"},
        {"default",
         {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, twice INTEGER DEFAULT 9)"},
         "new|3|9"},
        {"trigger",
         {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, twice INTEGER)",
          "CREATE TRIGGER t_upper AFTER INSERT ON t BEGIN UPDATE t SET name = upper(NEW.name) WHERE id = "
          "NEW.id; "
          "END"},
         "NEW|3|"},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        db = database(QString("d%1.sqlite").arg(++made), c.statements);
        connection = addConnection(QString("Local%1").arg(made), "NATIVE-SQLITE", db);
        TKelDDataList *data = open("t");
        addRow({{"id", "7"}, {"name", "new"}, {"n", "3"}});
        data->Apply();
        EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
        const QString stored = sqliteRows(db, "SELECT name, n, twice FROM t WHERE id = 7").value(0);
        EXPECT_EQ(stored, c.shown);
        ASSERT_EQ(list->Count(), 1);
        TKelItemObject *added = list->GetItem(0);
        QStringList shown;
        for (const char *field : {"name", "n", "twice"}) {
            const TMavField *f = added->GetFBN(field);
            shown << (f ? f->GetValue() : QString("<no %1>").arg(field));
        }
        EXPECT_EQ(shown.join('|'), c.shown);
        EXPECT_FALSE(dataOf(0)->NeedsReload());
        list.reset();
    }
}

TEST_F(DataLists, EditedKey_findsTheRowByItsOldValue)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE k (code TEXT PRIMARY KEY, name TEXT)",
                              "INSERT INTO k VALUES ('a', 'x')", "INSERT INTO k VALUES ('b', 'y')"});
    TKelDDataList *data = open("k");
    edit(1, "code", "c");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM k ORDER BY code"), (QStringList{"a|x", "c|y"}));
    edit(1, "name", "z");
    data->Apply();
    EXPECT_EQ(sqliteRows(db, "SELECT code, name FROM k ORDER BY code"), (QStringList{"a|x", "c|z"}));
}

TEST_F(DataLists, TableWithoutPrimaryKey_writesAddedRows_refusesEditedOnesOnce)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE t (id INTEGER, name TEXT)", "INSERT INTO t VALUES (1, 'a')",
                              "INSERT INTO t VALUES (1, 'a')"});
    TKelDDataList *data = open("t");
    EXPECT_EQ(data->Keys->Count(), 0);
    edit(0, "name", "changed");
    edit(1, "name", "changed too");
    addRow({{"name", "x"}});
    data->Apply();
    // The two twins cannot be told apart: neither is written, and that is said once.
    EXPECT_EQ(codes, QStringList{"tbl_not_update_without_keys"});
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY rowid"), (QStringList{"1|a", "1|a", "|x"}));
    EXPECT_TRUE(data->GetStatus(0));
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_TRUE(list->GetItem(1)->GetChanged());
    EXPECT_FALSE(list->GetItem(2)->GetChanged());

    // Only additions: written without a word.
    codes.clear();
    data->Revert();
    addRow({{"name", "y"}});
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_FALSE(data->GetStatus(0));
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM t WHERE name = 'y'"), QStringList{"y"});
}

// A time of day is written in the engine's form whatever form it was typed in; a time that is
// the key finds its row although the row shows it in the user's form.
TEST_F(DataLists, TimeColumn_isWrittenAsHHMMSS_andAsKeyFindsItsRow)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE v (id INTEGER PRIMARY KEY, at TIME)", "INSERT INTO v VALUES (1, '08:37:00')",
             "CREATE TABLE s (at TIME PRIMARY KEY, what TEXT)", "INSERT INTO s VALUES ('08:37:00', 'x')"});
    TKelDDataList *data = open("v");
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {{"9:55:30", "09:55:30"}, {"9:55", "09:55:00"}, {"23:59:59.5", "23:59:59.500"}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        edit(0, "at", c.typed);
        data->Apply();
        EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
        EXPECT_EQ(sqliteRows(db, "SELECT coalesce(at, '') FROM v"), QStringList{c.stored});
    }
    edit(0, "at", "25:00");
    data->Apply();
    EXPECT_EQ(codes, QStringList{"cannot_update_data"});
    EXPECT_TRUE(texts.join('\n').contains("\"at\"")) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT coalesce(at, '') FROM v"), QStringList{""});

    codes.clear();
    data = open("s");
    edit(0, "what", "y");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT at, what FROM s"), QStringList{"08:37:00|y"});
}

TEST_F(DataLists, OwnerPrefixedTable_findsItsKeys_andApplies)
{
    OwnerSQLiteModel::Register();
    connect("TEST-OWNER", {"CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)",
                           "INSERT INTO customers VALUES (1, 'a')"});
    TKelDDataList *data = open("customers", "sales.customers");
    ASSERT_EQ(list->Count(), 1);
    ASSERT_EQ(data->Keys->Count(), 1);
    EXPECT_EQ(data->Keys->GetField(0)->Name(), "id");
    edit(0, "name", "b");
    data->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM customers"), QStringList{"b"});
}

TEST_F(DataLists, TableDroppedBehindTheToolsBack_isReported_andTheRowsKeepTheirMarks)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"});
    TKelDDataList *data = open("t");
    edit(0, "name", "b");
    sqliteExec(db, {"DROP TABLE t"});
    data->Apply();
    EXPECT_EQ(codes, QStringList{"cannot_update_data"});
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_TRUE(data->GetStatus(0));
    EXPECT_EQ(list->GetItem(0)->GetFBN("name")->GetValue(), "b");

    codes.clear();
    data->OpenRS();
    EXPECT_EQ(codes, QStringList{"cannot_open_data"});

    // Revert gives the row its fetched values back.
    data->Revert();
    EXPECT_EQ(list->GetItem(0)->GetFBN("name")->GetValue(), "a");
    EXPECT_FALSE(data->GetStatus(0));
}

// Rows another connection deleted after the list was filled: their edit and their delete reach
// no row. Each is reported naming the table and the key and keeps its mark and values; the
// other rows are written, by themselves and in the transaction of the rest.
TEST_F(DataLists, RowsDeletedBehindTheListsBack_areReportedByKey_keepTheirMarks_theOthersAreWritten)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
                              "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"});
    TKelDDataList *data = open("t");
    ASSERT_EQ(list->Count(), 4);
    edit(0, "name", "A");
    edit(1, "name", "B");
    dataOf(2)->Delete();
    edit(3, "name", "D");
    sqliteExec(db, {"DELETE FROM t WHERE id IN (2, 3)"});
    data->Apply();
    // rows are applied last first
    EXPECT_EQ(codes, (QStringList{"cannot_delete_data", "cannot_update_data"}))
        << texts.join('\n').toStdString();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(
        texts[0].contains("The row of t where id = 3 was not deleted: it was changed or deleted meanwhile"))
        << texts[0].toStdString();
    EXPECT_TRUE(
        texts[1].contains("The row of t where id = 2 was not updated: it was changed or deleted meanwhile"))
        << texts[1].toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t ORDER BY id"), (QStringList{"1|A", "4|D"}));
    ASSERT_EQ(list->Count(), 4);
    EXPECT_FALSE(list->GetItem(0)->GetChanged());
    EXPECT_TRUE(list->GetItem(1)->GetChanged());
    EXPECT_EQ(list->GetItem(1)->GetFBN("name")->GetValue(), "B");
    EXPECT_EQ(dataOf(2)->Status, 2);
    EXPECT_TRUE(list->GetItem(2)->GetChanged());
    EXPECT_FALSE(list->GetItem(3)->GetChanged());
    EXPECT_TRUE(data->GetStatus(0));
}

TEST_F(DataLists, EditsOfRows_neverMarkTheObjectsAbove)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO t VALUES (1, 'a')"});
    root->Save();
    open("t");
    edit(0, "name", "b");
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_FALSE(list->GetChanged());
    EXPECT_FALSE(connection->GetChanged());
}

TEST_F(DataLists, CellTextThatIsNoNumberOrDate_isReported_andNothingIsLost)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, born DATE)",
             "INSERT INTO t VALUES (1, 1, '2020-01-01')", "INSERT INTO t VALUES (2, 2, '2020-01-02')",
             "INSERT INTO t VALUES (3, 3, '2020-01-03')"});
    TKelDDataList *data = open("t");
    ASSERT_EQ(list->Count(), 3);
    // The edit itself is refused with the conversion's message (the viewer shows it) ...
    for (const auto &[row, field, text] :
         {std::tuple{0, "qty", "abc"}, std::tuple{1, "born", "32.13.2020"}}) {
        TKelItemObject *item = list->GetItem(row);
        item->BeginEdit();
        item->GetFBN(field)->SetString(text);
        EXPECT_THROW(item->ApplyEdit(), EConvertError) << field;
    }
    edit(2, "qty", "30");
    // ... and applying writes the good row and reports the others, which keep their text.
    data->Apply();
    EXPECT_EQ(codes, (QStringList{"cannot_update_data", "cannot_update_data"}));
    // Each message says which row and which column.
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("(row id = 1, column \"qty\")"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("(row id = 2, column \"born\")"))) << said.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, qty, born FROM t ORDER BY id"),
              (QStringList{"1|1|2020-01-01", "2|2|2020-01-02", "3|30|2020-01-03"}));
    EXPECT_EQ(list->GetItem(0)->GetFBN("qty")->GetValue(), "abc");
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_TRUE(list->GetItem(1)->GetChanged());
    EXPECT_FALSE(list->GetItem(2)->GetChanged());
    EXPECT_TRUE(data->GetStatus(0));
}

TEST_F(DataLists, TableNameInAStatement_isQuotedByTheDriver)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE \"odd name\" (id INTEGER PRIMARY KEY)"});
    TMavDBModel *model = connectOf(connection)->GetConnect();
    EXPECT_EQ(KelQuotedTableName(model, "odd name"), "\"odd name\"");
    EXPECT_EQ(KelQuotedTableName(model, "x\"; DROP TABLE t; --"), "\"x\"\"; DROP TABLE t; --\"");
    EXPECT_EQ(KelQuotedTableName(model, "sales.customers"), "\"sales\".\"customers\"");
}

// What a fetched row shows its users: values, marks, order, its "Data", the active row, and how
// it takes an edit.
static QStringList rowState(TKelListObject *aList)
{
    QStringList result;
    for (int i = 0; i < aList->Count(); ++i) {
        TKelItemObject *row = aList->GetItem(i);
        auto *data = dynamic_cast<TKelDData *>(row->GetCBN("Data"));
        QStringList fields;
        for (TMavField *f : *row->Fields)
            fields << QString("%1:%2=%3%4")
                          .arg(f->Name())
                          .arg(int(f->FieldType()))
                          .arg(f->GetValue())
                          .arg(f->Changed() ? "*" : "");
        result << QString("%1 order %2 status %3 changed %4 canchange %5 revert %6 original %7 fields %8")
                      .arg(fields.join(','))
                      .arg(row->Order->GetValue())
                      .arg(data ? data->Status : -1)
                      .arg(row->GetChanged())
                      .arg(row->CanChanging)
                      .arg(bool(row->RevertFields))
                      .arg(data && data->Original())
                      .arg(row->Fields->Changed);
    }
    result << QString("active %1").arg(aList->ActiveNum);
    return result;
}

TEST_F(DataLists, FetchedRows_areTheSame_whetherOnlyTheirDataOrAlsoOtherBehaviourActsOnThem)
{
    connect("NATIVE-SQLITE",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, price NUMERIC(10,2), born DATE)",
             "INSERT INTO t VALUES (1, 'a', 1.5, '2020-01-31')", "INSERT INTO t VALUES (2, NULL, NULL, NULL)",
             "INSERT INTO t VALUES (3, 'c', 3, '1999-12-01')"});
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "in one loop");
        lastRows = 0;
        TKelDDataList *data = open("t", {}, paced);
        if (paced)
            waitForLastRow();
        const QStringList direct = rowState(list.get());
        ASSERT_EQ(direct.size(), 4);
        EXPECT_TRUE(direct[0].startsWith("id:")) << direct[0].toStdString();
        EXPECT_TRUE(
            direct[2].contains(" order 3 status 0 changed 0 canchange 1 revert 0 original 0 fields 0"))
            << direct[2].toStdString();
        EXPECT_EQ(direct[3], "active 0");

        // An edit of a fetched row reaches its "Data": the row is marked, the list has changes.
        edit(1, "name", "b");
        EXPECT_TRUE(list->GetItem(1)->GetChanged());
        EXPECT_TRUE(data->GetStatus(0));
        EXPECT_EQ(dataOf(1)->Original()->FieldByName("name")->GetValue(), "");
        data->Revert();
        EXPECT_EQ(list->GetItem(1)->GetFBN("name")->GetValue(), "");

        // With another behaviour object of rows every row is made the full way, and looks alike.
        rowsMadeNew = 0;
        RegisterMethodClass<RowWatchMethod>(0, "kelTestRows.so");
        lastRows = 0;
        open("t", {}, paced);
        if (paced)
            waitForLastRow();
        EXPECT_EQ(rowsMadeNew, 3);
        EXPECT_EQ(rowState(list.get()), direct);
        list.reset();
        loadLite();
        start();
        connection = addConnection("Local", "NATIVE-SQLITE", db);
    }
}

// A table whose columns cannot be read is refused once, with the engine's reason: no statement
// without columns ("SELECT FROM t") is tried after it.
TEST_F(DataLists, TableWhoseColumnsCannotBeRead_isReportedOnce)
{
    connect("NATIVE-SQLITE", {"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    open("t", "gone");
    EXPECT_EQ(codes, QStringList{"cannot_open_data"});
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("gone"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("SELECT FROM"))) << said.toStdString();
    EXPECT_EQ(list->Count(), 0);
}
