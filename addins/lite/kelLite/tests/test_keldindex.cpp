// Indexes of a table on SQLite files: the database's secondary indexes merged in (names, flags,
// one item per column list), the flags' invariants, the layout rows, and indexes created and
// dropped on the server through the shipped dialect's templates, with every failure reported; a
// dBase table directory has no indexes to list and takes no index DDL.
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

#include "dialecttest.h"
#include "keldconnect.h"
#include "keldindex.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "tablefixture.h"

// Fixture for indexes on a SQLite shop database. SetUp fills the database and saves one connection
// to it; tests then reach a table's index list through indexesOf and its DDL through indexOf.
// Results are read from two places that must not be confused: serverIndexes asks the shop database
// itself, while layoutFile is the tool's own store, where items land on Save. A test that restarts
// the tool must fetch connections and connection again, as the old pointers belong to the stopped
// run.
class Indexes : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        db = app + "shop.sqlite";
        // Each index serves a case: two share the column list cust, ix_made is both unique and
        // descending, and UNIQUE on code makes SQLite build an index by itself. An INTEGER PRIMARY
        // KEY is the rowid and gets no index, so keyed has none at all.
        sqliteExec(db,
                   {"CREATE TABLE orders (id INTEGER PRIMARY KEY, cust TEXT, made DATE, code TEXT UNIQUE)",
                    "CREATE INDEX ix_cust ON orders (cust)", "CREATE INDEX \"IX_Again\" ON orders (cust)",
                    "CREATE UNIQUE INDEX ix_made ON orders (made DESC, cust)",
                    "CREATE TABLE keyed (id INTEGER PRIMARY KEY, name TEXT)"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        // Saved at once so that the connection is there again after a restart, where tests take it
        // as item 0.
        connections->Save();
    }
    TKelItemObject *tableItem(const QString &aName)
    {
        TKelListObject *tables = listOf(connection, 106);
        return tables ? tables->Find("name", aName) : nullptr;
    }
    TKelListObject *indexesOf(const QString &aTable)
    {
        TKelItemObject *table = tableItem(aTable);
        // An ASSERT cannot be used in a function that returns a value, so a missing table is
        // recorded here and null goes back to the caller.
        EXPECT_NE(table, nullptr) << aTable.toStdString();
        return table ? listOf(table, 120) : nullptr;
    }
    static TKelDIndex *indexOf(TKelItemObject *aItem)
    {
        return dynamic_cast<TKelDIndex *>(aItem->GetCBN("Index"));
    }
    static QStringList describe(TKelListObject *aList)
    {
        QStringList result;
        // A null list gives the same empty result as a list without items; a test that must tell
        // them apart asserts the pointer first.
        for (int i = 0; aList && i < aList->Count(); ++i) {
            TKelItemObject *ix = aList->GetItem(i);
            result << QString("%1|%2|%3")
                          .arg(ix->GetFBN("name")->GetValue(), ix->GetFBN("fields")->GetValue(),
                               ix->GetFBN("state")->GetValue());
        }
        return result;
    }
    // A new index in the list, applied, not saved.
    TKelItemObject *addIndex(TKelListObject *aList, const QString &aName, const QString &aFields,
                             int aState = 0)
    {
        TKelItemObject *ix = aList->AddItemType(KelLiteType::Index);
        // The fields are set between BeginEdit and ApplyEdit, and a refused edit fails the test
        // here, before any DDL is tried with the item.
        ix->BeginEdit();
        ix->GetFBN("name")->SetString(aName);
        ix->GetFBN("fields")->SetString(aFields);
        ix->GetFBN("state")->SetString(QString::number(aState));
        EXPECT_TRUE(ix->ApplyEdit());
        return ix;
    }
    QStringList serverIndexes()
    {
        // Asked of the database file directly, so the index list under test has no part in the
        // answer. The order by name lets two results be compared as they are.
        return sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'orders' "
                              "ORDER BY name");
    }
    QString layoutFile() const { return app + "Layout/KelbaseLayout.sqlite"; }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    QString db;
};

TEST(IndexState, optionsMapBitByBit)
{
    // Flags add up: unique 2 and descending 8 give 10, and ixExpression adds nothing to it. All
    // four stored flags give 1 + 2 + 4 + 8 = 15.
    const struct {
        TIndexOptions options;
        int state;
    } cases[] = {
        {{}, 0},
        {{ixPrimary}, 1},
        {{ixUnique}, 2},
        {{ixCaseInsensitive}, 4},
        {{ixDescending}, 8},
        {{ixUnique, ixDescending, ixExpression}, 10},
        {{ixPrimary, ixUnique, ixCaseInsensitive, ixDescending}, 15},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KelIndexState(c.options), c.state);
}

TEST_F(Indexes, databaseIndexes_becomeItems_oneByColumnList_withoutThePrimaryKey)
{
    // The index over cust comes once (the first the database reports), the unique constraint's
    // autoindex is listed, the key is not.
    TKelListObject *indexes = indexesOf("orders");
    ASSERT_NE(indexes, nullptr);
    QStringList items = describe(indexes);
    items.sort();
    // Either of the two indexes over cust may be reported first, so both outcomes are accepted.
    // IX_Again is expected in lower case.
    const QString again = items.contains("ix_again|cust|0") ? "ix_again|cust|0" : "ix_cust|cust|0";
    // ix_made has state 10, unique 2 plus descending 8; the constraint's index on code has 2 for
    // unique alone.
    EXPECT_EQ(items, (QStringList{again, "ix_made|made, cust|10", "sqlite_autoindex_orders_1|code|2"}));
    // A merged item counts as inserted but not as changed, which fits the Save below that must
    // write no index row.
    EXPECT_TRUE(indexes->GetItem(0)->Inserted);
    EXPECT_FALSE(indexes->GetItem(0)->GetChanged());
    EXPECT_EQ(describe(indexesOf("keyed")), QStringList());

    // Nothing is stored until an index is touched; then its row knows connection and table.
    connections->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tblidx"), QStringList{"0"});
    TKelItemObject *made = indexes->Find("name", "ix_made");
    ASSERT_NE(made, nullptr);
    set(made, "descpt", "by day");
    connections->Save();
    // The join matches the table's ident and its conlst together, so a row with a wrong table or a
    // wrong connection would not be found.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT i.name, i.fields, i.state, t.name FROM tblidx i "
                                       "JOIN tbllst t ON t.ident = i.tbllst AND t.conlst = i.conlst"),
              QStringList{"ix_made|made, cust|10|orders"});

    // A stored item over columns suppresses the database's indexes over them, whatever its name.
    stop();
    // The restart makes the list be built again from the stored row and the database, which now
    // both know ix_made.
    ASSERT_NE(start(), nullptr);
    connections = startLite();
    connection = connections->GetItem(0);
    items = describe(indexesOf("orders"));
    // One entry with "made" means the stored item and the database's index were not both listed;
    // it also comes ahead of the merged ones.
    EXPECT_EQ(items.filter("made").size(), 1);
    EXPECT_EQ(items.first(), "ix_made|made, cust|10");
}

TEST_F(Indexes, aNewIndex_isNamedAfterItsTable_andKeepsItsInvariants)
{
    TKelListObject *indexes = indexesOf("keyed");
    // Built step by step instead of through addIndex, because New is what fills in the default
    // name and state checked here.
    TKelItemObject *ix = indexes->GetChild();
    ix->TypeObject = KelLiteType::Index;
    ix->BeginEdit();
    ix->New();
    EXPECT_EQ(ix->GetFBN("name")->GetValue(), "Index_keyed_1");
    EXPECT_EQ(ix->GetFBN("state")->GetValue(), "0");
    ix->GetFBN("name")->SetString("by-name-too");
    // Hyphens become underscores as soon as the name is set, before the edit is applied.
    EXPECT_EQ(ix->GetFBN("name")->GetValue(), "by_name_too");
    ix->GetFBN("state")->SetString("1");
    EXPECT_EQ(ix->GetFBN("state")->GetValue(), "3"); // primary makes it unique
    // 6 is unique 2 plus case-insensitive 4. It also takes the primary flag away again, so below
    // "primary" yields an empty text while "unique" and "case" yield their own words.
    ix->GetFBN("state")->SetString("6");
    ix->GetFBN("fields")->SetString("name, id");
    const struct {
        const char *variable, *value;
    } variables[] = {{"primary", ""},
                     {"unique", "unique"},
                     {"case", "case"},
                     {"columns", "name, id"},
                     {"COLUMNS", "name, id"}};
    for (const auto &v : variables) {
        TMavField *value = ix->GetVariables(QString(v.variable).toLower());
        ASSERT_NE(value, nullptr) << v.variable;
        // The name is passed here as written, so the COLUMNS row shows that this lookup ignores
        // case; the one above is given lower case.
        EXPECT_EQ(indexOf(ix)->GetVariable(v.variable)->GetValue(), v.value) << v.variable;
    }
    // A name of blanks alone counts as empty, and the edit is refused when it is applied, not when
    // the name is set.
    ix->GetFBN("name")->SetString("  ");
    ErrTry();
    EXPECT_FALSE(ix->ApplyEdit());
    EXPECT_EQ(kelError->Code, "Index_name_filled");
}

TEST_F(Indexes, createAndDrop_runTheDialectsTemplates_onTheServer)
{
    TKelListObject *indexes = indexesOf("orders");
    // The space makes the index name need quoting in both statements, and state 2 asks for a
    // unique index, which is read back below.
    TKelItemObject *ix = addIndex(indexes, "by made", "made, cust", 2);
    ErrTry();
    indexOf(ix)->CreateIndex();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_TRUE(serverIndexes().contains("by made"));
    // The word unique is an SQL keyword, so the column of that name has to be quoted.
    EXPECT_EQ(sqliteRows(db, "SELECT \"unique\" FROM pragma_index_list('orders') WHERE name = 'by made'"),
              QStringList{"1"});
    indexOf(ix)->DropIndex();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_FALSE(serverIndexes().contains("by made"));

    // CreateAllIndex skips indexes flagged primary.
    addIndex(indexes, "pk_like", "cust", 3);
    TKelItemObject *plain = addIndex(indexes, "plain", "made");
    dynamic_cast<TKelDIndexList *>(indexes->GetCBN("IndexList"))->CreateAllIndex();
    EXPECT_TRUE(serverIndexes().contains("plain"));
    EXPECT_FALSE(serverIndexes().contains("pk_like"));
    indexOf(plain)->DropIndex();
    EXPECT_FALSE(serverIndexes().contains("plain"));
}

// Each failure gives the server's (or the template's) message, and nothing else changes.
TEST_F(Indexes, refusedIndexes_reportTheReason_andChangeNothing)
{
    TKelListObject *indexes = indexesOf("orders");
    const QStringList before = serverIndexes();
    // The quoted name is paired with an unknown column on purpose: the complaint must be about the
    // column, which it can only be if the quotes inside the name were escaped and the statement
    // parsed.
    const struct {
        QString name, fields;
        bool drop;
        QString message; // a part of the reported message
    } cases[] = {
        {"no fields", "", false, "no fields"},
        {"ix_cust", "made", false, "already exists"},
        {"say \"hi\"", "nothing_like_it", false, "no such column"},
        {"sqlite_autoindex_orders_1", "code", true, "cannot be dropped"},
        {"never made", "cust", true, "no such index"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case adds an item of its own and leaves it in the list; only the indexes on the
        // server are compared afterwards.
        TKelItemObject *ix = addIndex(indexes, c.name, c.fields);
        // Begun anew for each case, so that an error from the case before is not taken for this
        // one's.
        ErrTry();
        c.drop ? indexOf(ix)->DropIndex() : indexOf(ix)->CreateIndex();
        EXPECT_TRUE(ErrExcept());
        EXPECT_EQ(kelError->Code, c.drop ? "cannot_drop_index" : "cannot_create_index");
        EXPECT_TRUE(kelError->Message.contains(c.message, Qt::CaseInsensitive))
            << kelError->Message.toStdString();
        // The whole list is compared, so a failed creation that left an index and a failed drop
        // that removed one would both show.
        EXPECT_EQ(serverIndexes(), before);
    }
}

TEST_F(Indexes, missingPieces_areReported_andAnEmptyTemplateIsQuiet)
{
    TKelListObject *indexes = indexesOf("orders");
    TKelItemObject *ix = addIndex(indexes, "ix_new", "made");

    // An empty template means there is nothing to send and is no error; a template that is missing
    // altogether, as tried next, is reported by its name.
    TKelListObject *ddls = listOf(dialects()->Find("name", "SQLite"), KelLiteType::DDLList);
    set(ddls->Find("name", "Create Index"), "ddl", "");
    ErrTry();
    indexOf(ix)->CreateIndex();
    EXPECT_FALSE(ErrExcept()) << kelError->Code.toStdString();
    EXPECT_FALSE(serverIndexes().contains("ix_new"));

    ddls->Find("name", "Drop Index")->Remove();
    indexOf(ix)->DropIndex();
    EXPECT_EQ(kelError->Code, "cannot_drop_index");
    EXPECT_TRUE(kelError->Message.contains("Drop Index")) << kelError->Message.toStdString();

    set(connection, "dialect", "No such dialect");
    // The connection now names a dialect that does not exist, so no template can be found for the
    // index at all.
    ErrTry();
    indexOf(ix)->CreateIndex();
    EXPECT_EQ(kelError->Code, "cannot_create_index");

    // Below no connection nothing is sent anywhere.
    TKelTblListObject loose(nullptr);
    loose.TypeObject = KelLiteType::IndexList;
    TKelItemObject *orphan = loose.AddItemType(KelLiteType::Index);
    ErrTry();
    indexOf(orphan)->CreateIndex();
    EXPECT_EQ(kelError->Code, "cannot_find_object");
    EXPECT_EQ(kelError->Message, "Connect");
}

// A table dropped behind the tool's back: its index list ends its merge quietly.
TEST_F(Indexes, aTableGoneFromTheDatabase_listsItsStoredIndexesOnly)
{
    TKelListObject *tables = listOf(connection, 106);
    // Editing the description gets the table itself stored. Otherwise it would vanish from the
    // list with the database table, and there would be no place to look for its indexes.
    TKelItemObject *keyed = tables->Find("name", "keyed");
    set(keyed, "descpt", "kept");
    addIndex(listOf(keyed, 120), "by_name", "name");
    connections->Save();
    // Dropped after the Save and before the restart, so the next run meets a stored table that the
    // database no longer has.
    sqliteExec(db, {"DROP TABLE keyed"});
    stop();
    ASSERT_NE(start(), nullptr);
    connections = startLite();
    connection = connections->GetItem(0);
    ErrTry();
    // The stored index is still listed, and asking the database about the missing table must raise
    // no error.
    EXPECT_EQ(describe(indexesOf("keyed")), QStringList{"by_name|name|0"});
    EXPECT_FALSE(ErrExcept()) << kelError->Code.toStdString();
}

// A dBase table directory (made by Debian's python3-dbf) lists no indexes, and Create/Drop Index
// leave its files as they are and say so, whatever the connection's dialect, through the dBase
// model and through a BDE directory alias; the dBase model's Drop Table too (a directory alias
// drops tables).
TEST_F(Indexes, aDbaseDirectory_listsNoIndexes_andRefusesIndexDDL)
{
    const QString dir = app + "dbase";
    ASSERT_TRUE(QDir().mkpath(dir));
    // The table is written by another program, so the test does not lean on the tool's own dBase
    // writer.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import dbf, sys\n"
                  "t = dbf.Table(sys.argv[1] + '/people.dbf', 'name C(20); code N(5,0)', dbf_type='db3')\n"
                  "t.open(dbf.READ_WRITE)\n"
                  "t.append(('anna', 1))\n"
                  "t.append(('bert', 2))\n"
                  "t.close()\n",
                  dir});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Names with a hash of the contents: a changed byte, a new index file and a deleted table each
    // make the list differ.
    const auto files = [&] {
        QStringList result;
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            result << f.fileName() + " " +
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        return result;
    };
    const QStringList before = files();
    // Character and number fields need no memo file, so people.dbf must stand alone before the DDL
    // is tried.
    ASSERT_EQ(before.size(), 1);

    // Each model is paired with a dialect for files and with a real SQL dialect, so the refusal
    // must follow from the dBase directory and not from a lack of templates.
    const struct {
        QString model, dialect;
    } cases[] = {
        {"NATIVE-DBF", "File Systems"}, {"NATIVE-DBF", "SQLite"}, {"BDE", "File Systems"}, {"BDE", "SQLite"}};
    for (const auto &c : cases) {
        SCOPED_TRACE((c.model + " " + c.dialect).toStdString());
        TKelItemObject *dbase = addTestConnection(connections, c.model, dir, c.dialect);
        connections->Save();
        TKelListObject *tables = listOf(dbase, 106);
        ASSERT_NE(tables, nullptr);
        TKelItemObject *people = tables->Find("name", "people");
        ASSERT_NE(people, nullptr);
        TKelListObject *indexes = listOf(people, 120);
        ASSERT_NE(indexes, nullptr);
        EXPECT_EQ(indexes->Count(), 0);

        TKelItemObject *ix = addIndex(indexes, "ix_name", "name");
        // The index never comes to exist, so the drop too must be refused as unsupported and not
        // as an unknown index.
        for (const bool create : {true, false}) {
            ErrTry();
            create ? indexOf(ix)->CreateIndex() : indexOf(ix)->DropIndex();
            EXPECT_TRUE(ErrExcept()) << create;
            EXPECT_EQ(kelError->Code, create ? "cannot_create_index" : "cannot_drop_index");
            EXPECT_EQ(kelError->Message, (create ? "Create Index" : "Drop Index") +
                                             QString(" is not supported for dBase tables"));
            EXPECT_EQ(files(), before) << create;
        }
        if (c.model == "BDE")
            continue; // a directory alias makes and drops tables (foundation's test_udbbdeddl)
        // Tried last, and on the directory all cases share: the next case needs people.dbf to be
        // still there.
        auto *table = dynamic_cast<TKelDTable *>(people->GetCBN("Table"));
        ASSERT_NE(table, nullptr);
        ErrTry();
        EXPECT_FALSE(table->DropTable());
        EXPECT_EQ(kelError->Code, "cannot_drop_table");
        EXPECT_EQ(kelError->Message, "Drop Table is not supported for dBase tables");
        EXPECT_EQ(files(), before);
    }
}
