// Table SQL: the statements a table keeps run when the tool creates the table (after it exists)
// or drops it (right after the drop), in their order, failures reported and the rest run; a
// create that failed runs none; the list loads only the table's statements, moves them, and takes
// a pasted statement of a taken name into the existing one. Real tables on SQLite through its
// ODBC driver; the server triggers of a "Microsoft SQL Server" connection through a model that
// answers the server's system procedures with canned rows.
#include <QFile>

#include "keldconnect.h"
#include "keldsql.h"
#include "keldtable.h"
#include "keldtblsql.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "kelsql.h"
#include "kelsqlite.h"
#include "keludbcon.h"
#include "proftest.h"
#include "tablefixture.h"
#include "udbbde.h"

namespace
{

// Gives each test a connection to a real SQLite file and a table "t" that so far exists only in
// the tool. The database itself holds just "log", into which the statements write, so its rows
// tell what ran and in which order.
class TableSQL : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        // Without the driver the tests are skipped on a developer's machine but fail under CI,
        // where a skip could go unnoticed. Either way SetUp returns here and the test body does
        // not run.
        if (!OdbcDriverNames().contains(QStringLiteral("SQLite3"))) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "the SQLite3 ODBC driver (libsqliteodbc) is missing";
            GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
        }
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        db = app + "shop.sqlite";
        // The integer primary key numbers the rows as they come in, so sorting by n gives the
        // order of execution.
        sqliteExec(db, {"CREATE TABLE log (n INTEGER PRIMARY KEY, what TEXT)"});
        connection = addTestConnection(connections, "ADO", "DRIVER={SQLite3};Database=" + db, "SQLite");
        table = addTestTable(connection, "t", {{"id", "integer", 0, 2}});
        ASSERT_NE(table, nullptr);
        // Stored right away so that connection and table have rows of their own, which reload()
        // needs to find them again.
        connections->Save();
    }
    TKelListObject *statements() const
    {
        return dynamic_cast<TKelListObject *>(table->GetObjectByType(KelProfType::SQLTblCreateList, owDown));
    }
    TKelDSQLTblCreateList *listBehaviour() const { return TKelDTableSQLExec::ListOf(table); }
    TKelDTable *tableBehaviour() const { return dynamic_cast<TKelDTable *>(table->GetCBN("Table")); }
    // A new applied statement of the table with its text filed.
    TKelItemObject *addStatement(const QString &aName, int aAction, const QString &aText)
    {
        // Name and action are fields of the item and are applied first. The text goes in
        // afterwards through the item's "SQL" behaviour, so both steps are needed for a complete
        // statement.
        TKelItemObject *item = statements()->GetChild();
        item->TypeObject = KelLiteType::SQL;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(aName);
        item->GetFBN("tblact")->SetString(QString::number(aAction));
        EXPECT_TRUE(item->ApplyEdit());
        auto *sql = dynamic_cast<TKelDSQL *>(item->GetCBN("SQL"));
        sql->ActSQL()->SetString(aText);
        sql->AddTmp();
        return item;
    }
    // The word is put between the quotes as it is, so it must not contain an apostrophe.
    static QString logged(const QString &aWhat) { return "INSERT INTO log (what) VALUES ('" + aWhat + "')"; }
    QStringList log() const { return sqliteRows(db, "SELECT what FROM log ORDER BY n"); }
    QStringList tables() const
    {
        return sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }
    // Restarts the program on the stored data. Pointers from before stop() are no longer valid, so
    // connection, list and table are fetched again; a table that is not found leaves a null
    // pointer, to be checked by the test.
    void reload()
    {
        stop();
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        connection = connections->GetItem(0);
        auto *list =
            dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::TableList, owDown));
        table = list->Find("name", "t");
    }

    // These point into the program's own object tree and are never deleted here. They hold until
    // stop().
    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    TKelItemObject *table = nullptr;
    QString db;
};

TEST_F(TableSQL, aTable_carriesTheBehaviour_andItsStatementList)
{
    ASSERT_NE(table->GetCBN("TableSQL"), nullptr);
    TKelListObject *list = statements();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->TypeObject, KelProfType::SQLTblCreateList);
    EXPECT_NE(list->GetCBN("TableDirSQLDropItem"), nullptr);
    EXPECT_NE(list->GetCBN("SQLTblCreateList"), nullptr);
    auto *folder =
        dynamic_cast<TKelItemObject *>(table->GetObjectByType(KelProfType::TableDirSQLCreateItem, owDown));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetFBN("name")->GetValue(), "ExecSQL");
    // No scratch statement: the list holds only what the table keeps.
    EXPECT_EQ(list->Count(), 0);
    // 118 is the value of KelLiteType::SQL, the type addStatement gives the item; it must still be
    // set after the apply.
    EXPECT_EQ(addStatement("s", 1, "select 1")->TypeObject, 118);
}

TEST_F(TableSQL, createAndDrop_runTheirStatementsInOrder_afterTheTableIsMade_andAfterItIsGone)
{
    // Counting the rows of t only works if t exists, so a logged "create sees 0" shows that the
    // table was made first. The drop statement counts t in sqlite_master instead, and 0 there
    // shows that it was already gone.
    addStatement("first", 1, "INSERT INTO log (what) SELECT 'create sees ' || count(*) FROM t");
    addStatement(
        "on drop", 2,
        "INSERT INTO log (what) SELECT 'drop sees ' || count(*) FROM sqlite_master WHERE name = 't'");
    // Action 1 runs on create and 2 on drop. Action 3 belongs to neither, so its word must stay
    // out of the log until all kinds are run.
    addStatement("never", 3, logged("never"));
    addStatement("view", 1, "CREATE VIEW v AS SELECT id FROM t");
    addStatement("dropview", 2, "DROP VIEW v");
    connections->Save();

    // ErrTry and ErrExcept bracket the call: the second tells whether an error was reported since
    // the first.
    ErrTry();
    tableBehaviour()->CreateTable();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(log(), QStringList{"create sees 0"});
    EXPECT_EQ(tables(), (QStringList{"log", "t"}));
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList{"v"});

    // Both drop statements run: one writes to the log and the other removes the view, which a drop
    // of the table alone would leave behind in SQLite.
    EXPECT_TRUE(tableBehaviour()->DropTable()) << kelError->Message.toStdString();
    EXPECT_EQ(log(), (QStringList{"create sees 0", "drop sees 0"}));
    EXPECT_EQ(tables(), QStringList{"log"});
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList());

    // Kind 0 runs every statement, "never" too, in list order; those needing the table fail.
    sqliteExec(db, {"DELETE FROM log"});
    ErrTry();
    // The table is gone by now, so "first" fails and logs nothing. The run goes on, and "on drop"
    // and "never" each add their row, while the error remains to be seen by ErrExcept.
    listBehaviour()->ExecuteAll(0);
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(log(), (QStringList{"drop sees 0", "never"}));
}

TEST_F(TableSQL, aFailingStatement_isReported_andTheRestRun)
{
    addStatement("a", 1, logged("a"));
    // Placed between two good statements: "c" in the log proves that the run went past the
    // failure.
    addStatement("bad", 1, "INSERT INTO nowhere VALUES (1)");
    addStatement("c", 1, logged("c"));
    ErrTry();
    tableBehaviour()->CreateTable();
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(kelError->Code, "sql_execute");
    EXPECT_TRUE(kelError->Message.contains("nowhere")) << kelError->Message.toStdString();
    EXPECT_EQ(log(), (QStringList{"a", "c"}));
    EXPECT_EQ(tables(), (QStringList{"log", "t"})); // the table stays made
}

TEST_F(TableSQL, aCreateThatFails_runsNoStatement)
{
    // A table of the same name is already there, so the create must fail. The trigger below would
    // work on this other t, which means that running the statements anyway would leave a trigger
    // behind.
    sqliteExec(db, {"CREATE TABLE t (other TEXT)"});
    addStatement("trigger", 1,
                 "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log (what) VALUES ('x'); END");
    addStatement("a", 1, logged("a"));
    ErrTry();
    tableBehaviour()->CreateTable();
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_EQ(log(), QStringList());
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), QStringList{"0"});
}

TEST_F(TableSQL, dropStatements_runOnlyAfterADrop_andTheirFailuresDoNotFailIt)
{
    addStatement("a", 2, logged("a"));
    addStatement("bad", 2, "INSERT INTO nowhere VALUES (1)");
    addStatement("c", 2, logged("c"));
    // Never made: the drop fails, and nothing the statements would do happens.
    ErrTry();
    // The table exists only in the tool, so there is nothing to drop and the result is false.
    EXPECT_FALSE(tableBehaviour()->DropTable());
    EXPECT_EQ(log(), QStringList());

    // None of the statements has action 1, so creating adds nothing to the log. The "a" and "c"
    // found at the end come from the drop alone.
    tableBehaviour()->CreateTable();
    ASSERT_EQ(tables(), (QStringList{"log", "t"}));
    ErrTry();
    // The result tells whether the table was dropped; the failed "bad" does not turn it into
    // false.
    EXPECT_TRUE(tableBehaviour()->DropTable());
    EXPECT_EQ(tables(), QStringList{"log"});
    EXPECT_EQ(log(), (QStringList{"a", "c"}));
}

TEST_F(TableSQL, aStatementUnderATableNotStoredYet_storesTheTableFirst_andSurvivesReload)
{
    // Made directly in the database, so the tool has no stored row for it.
    sqliteExec(db, {"CREATE TABLE found (a INTEGER)"});
    TKelListObject *tables = listOf(connection, 106);
    TKelItemObject *found = tables->Find("name", "found");
    // If the list does not show the table yet, it is added as a found item. In both cases its ID
    // is 0, as nothing has been stored for it.
    if (!found) {
        found = KelAddFoundItem(tables, KelLiteType::Table);
        found->GetFBN("name")->SetString("found");
        KelFoundItemDone(found);
    }
    ASSERT_EQ(found->ID, 0);
    // addStatement works on the fixture's table, so that pointer is turned to the found one.
    table = found;
    addStatement("keep", 1, logged("keep"));
    connections->Save();
    // A statement's row refers to its table by ID. The table must get its ID first; otherwise
    // tbllst would be stored as 0 and the statement would belong to no table after a restart.
    EXPECT_NE(found->ID, 0);
    EXPECT_EQ(sqliteRows(app + "Layout/KelbaseLayout.sqlite",
                         "SELECT count(*) FROM sqllst WHERE name = 'keep' AND tbllst = 0"),
              QStringList{"0"});
    // Restarted by hand because reload() looks for the table "t" and this one is called "found".
    stop();
    startProf();
    connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    table = listOf(connections->GetItem(0), 106)->Find("name", "found");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(names(statements()), QStringList{"keep"});
}

TEST_F(TableSQL, theList_loadsOnlyTheTablesStatements_bySortKey)
{
    // The connection's own statement stays in its "SQL" folder.
    TKelListObject *own = listOf(connection, 117);
    // Built by hand, as addStatement only adds under the table. It gets neither text nor action.
    TKelItemObject *mine = own->GetChild();
    mine->TypeObject = KelLiteType::SQL;
    mine->Inserted = true;
    mine->BeginEdit();
    mine->New();
    mine->GetFBN("name")->SetString("connection's");
    mine->ApplyEdit();
    addStatement("one", 1, logged("one"));
    addStatement("two", 2, logged("two"));
    addStatement("three", 3, logged("three"));
    // Makes the wanted order differ from the order of creation, so a list loaded by ident would be
    // noticed.
    TKelDTableSQLExec::ToUp(statements()->GetItem(2)); // one, three, two
    connections->Save();
    reload();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(names(statements()), (QStringList{"one", "three", "two"}));
    EXPECT_EQ(statements()->GetItem(1)->GetFBN("tblact")->GetValue(), "3");
    EXPECT_EQ(names(listOf(connection, 117)), (QStringList{"connection's", "Temporaly SQL"}));
    // The filter on tblact leaves out the connection's own statement, whose action was never set.
    // The second column prints 1 where the row refers to a table.
    EXPECT_EQ(sqliteRows(app + "Layout/KelbaseLayout.sqlite",
                         "SELECT name, tbllst > 0 FROM sqllst WHERE tblact <> 0 ORDER BY sorkey"),
              (QStringList{"one|1", "three|1", "two|1"}));
}

TEST_F(TableSQL, movingAStatement_exchangesItWithItsNeighbour_exceptAtTheEnds)
{
    struct Case {
        const char *what;
        int index;
        bool up;
        QStringList order;
    };
    // Each case starts from a, b, c and names the index to move and its direction. The first two
    // push against an end and must change nothing.
    const QList<Case> cases{
        {"first up", 0, true, {"a", "b", "c"}},  {"last down", 2, false, {"a", "b", "c"}},
        {"middle up", 1, true, {"b", "a", "c"}}, {"middle down", 1, false, {"a", "c", "b"}},
        {"last up", 2, true, {"a", "c", "b"}},
    };
    addStatement("a", 1, logged("a"));
    addStatement("b", 1, logged("b"));
    addStatement("c", 1, logged("c"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Back to a, b, c.
        for (int guard = 0; guard < 5 && names(statements()) != QStringList{"a", "b", "c"}; ++guard) {
            // One pass swaps each neighbouring pair that is out of order: b, a, c becomes a, b, c
            // at i = 1. The guard stops after five passes, so a ToUp that does nothing ends in the
            // assertion below and not in an endless loop.
            for (int i = 1; i < 3; ++i)
                if (statements()->GetItem(i)->GetFBN("name")->GetValue() <
                    statements()->GetItem(i - 1)->GetFBN("name")->GetValue())
                    TKelDTableSQLExec::ToUp(statements()->GetItem(i));
        }
        ASSERT_EQ(names(statements()), (QStringList{"a", "b", "c"}));
        TKelItemObject *moved = statements()->GetItem(c.index);
        if (c.up)
            TKelDTableSQLExec::ToUp(moved);
        else
            TKelDTableSQLExec::ToDown(moved);
        EXPECT_EQ(names(statements()), c.order);
        // The sort keys must rise strictly along the list, not just the items change places,
        // because the stored order is read back by sorkey.
        QStringList keys;
        for (int i = 0; i < 3; ++i)
            keys << statements()->GetItem(i)->GetFBN("sorkey")->GetValue();
        EXPECT_TRUE(keys[0].toInt() < keys[1].toInt() && keys[1].toInt() < keys[2].toInt())
            << keys.join(',').toStdString();
    }
    // Creating runs them in their new order.
    ASSERT_EQ(names(statements()), (QStringList{"a", "c", "b"}));
    // The last case left a, c, b; moving "a" down gives c, a, b. That differs from the order in
    // which they were added, so the log shows which order is used.
    TKelDTableSQLExec::ToDown(statements()->GetItem(0));
    tableBehaviour()->CreateTable();
    EXPECT_EQ(log(), (QStringList{"c", "a", "b"}));
}

TEST_F(TableSQL, pastingAStatementOfATakenName_replacesTheExistingOne)
{
    TKelItemObject *existing = addStatement("view", 1, "CREATE VIEW v AS SELECT 1");
    // Stands alone without an owner and has just the two fields the paste needs. "VIEW" in
    // capitals must still match the existing "view".
    TKelItemObject other(nullptr);
    other.Fields->AddField("name", kft_string, "VIEW");
    other.Fields->AddField("tblact", kft_integer, "2");
    // False means that the values went into the existing statement and no new one is to be added.
    EXPECT_FALSE(statements()->SendMessage(&other, "Paste", atBefore));
    EXPECT_EQ(statements()->Count(), 1);
    EXPECT_EQ(existing->GetFBN("tblact")->GetValue(), "2");
}

// Answers sp_helptrigger and sp_helptext as the server does and keeps every statement.
class HelpModel : public TMavDBModel
{
public:
    using TMavDBModel::TMavDBModel;
    // Static because the connection makes its own model and the tests have no pointer to it. What
    // a test sets here is still there for the next one, so SetUp has to reset it.
    static inline QStringList Statements;
    static inline QList<std::pair<QString, QStringList>> Triggers; // name, its text rows
    static inline QString Failing;                                 // sp_helptext of it fails
    void Open() override {}
    void Close() override {}
    // Nothing is executed; the text is only kept, so the tests can see what would have reached the
    // server.
    void ExecSQL_(TStringList *aSQL) override { Statements << aSQL->Text().trimmed(); }
    void InfoTables() override { Tables->Clear(); }
    void GetTableProperties(const QString &, TMavTableProperties *) override {}
    void Select(TMavSelector *aSelector) override
    {
        TMavDBModel::Select(aSelector);
        const QString sql = aSelector->SQL->Text().trimmed();
        // Recorded before the answer is worked out, so a call that fails is in the list too.
        Statements << sql;
        auto add = [aSelector](const char *aColumn, const QString &aValue) {
            auto row = std::make_unique<TMavFields>();
            row->AddField(QLatin1String(aColumn), kft_string, aValue);
            aSelector->Rows->Add(std::move(row));
        };
        // sp_helptrigger gets one row for each trigger. sp_helptext must match one name exactly,
        // with apostrophes doubled: it's]odd is asked for as 'it''s]odd'. A query quoted in
        // another way gets no rows.
        for (const auto &[name, rows] : Triggers) {
            if (sql.startsWith("EXEC sp_helptrigger"))
                add("trigger_name", name);
            else if (sql == "EXEC sp_helptext '" + QString(name).replace("'", "''") + "'") {
                if (name == Failing)
                    Abort(QStringLiteral("There is no text for object '%1'.").arg(name));
                for (const QString &text : rows)
                    add("text", text);
            }
        }
    }
};

// A bare call cannot stand at namespace scope, so the registration is the initializer of a
// constant. It therefore runs before the first test, and the fixture asserts on the result.
const bool helpRegistered = [] {
    RegisterModel(
        QStringLiteral("TEST-MSSQL"), [](void *aOwner) { return std::make_unique<HelpModel>(aOwner); },
        QStringLiteral("Canned server answers for the tests"), {}, QStringLiteral("dir"));
    return true;
}();

class ServerTriggers : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ASSERT_TRUE(helpRegistered);
        startProf();
        HelpModel::Statements.clear();
        HelpModel::Failing.clear();
        // One line over 255 characters comes in two rows, split where the server splits it.
        const QString longLine = "  INSERT INTO audit (what) VALUES ('" + QString(280, u'x') + "')\r\n";
        // The long line has 36 + 280 + 4 = 320 characters and arrives as 255 and 65, cut in the
        // middle of the x's. The second trigger's name has an apostrophe and a closing bracket,
        // which need different quoting in a string and in a bracketed name.
        HelpModel::Triggers = {
            {"tr_ins",
             {"CREATE TRIGGER tr_ins ON [o'brien] AFTER INSERT AS\r\n", longLine.left(255), longLine.mid(255),
              "SELECT 1\r\n"}},
            {"it's]odd", {"CREATE TRIGGER [it's]]odd] ON [o'brien] AFTER DELETE AS SELECT 2"}},
        };
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        connection = addTestConnection(connections, "TEST-MSSQL", app + "server", "Microsoft SQL Server");
        table = addTestTable(connection, "o'brien", {});
        ASSERT_NE(table, nullptr);
        connections->Save();
    }
    TKelListObject *statements() const
    {
        return dynamic_cast<TKelListObject *>(table->GetObjectByType(KelProfType::SQLTblCreateList, owDown));
    }
    QString statement(const QString &aName, const char *aField) const
    {
        TKelItemObject *item = statements()->Find("name", aName);
        return item ? item->GetFBN(QLatin1String(aField))->GetValue() : QStringLiteral("<none>");
    }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    TKelItemObject *table = nullptr;
};

TEST_F(ServerTriggers, everyTrigger_becomesACreateAndADropStatement_textJoinedAsTheServerSplitsIt)
{
    TKelListObject *list = statements();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(names(list), (QStringList{"create_tr_ins", "drop_tr_ins", "create_it's]odd", "drop_it's]odd"}));
    const auto &rows = HelpModel::Triggers[0].second;
    // The rows are joined with nothing between them. They bring their own line breaks, and a break
    // added at the 255 mark would split the string literal.
    EXPECT_EQ(statement("create_tr_ins", "sqlval"), rows.join(QString()));
    EXPECT_EQ(statement("create_tr_ins", "tblact"), "1");
    EXPECT_EQ(statement("drop_tr_ins", "sqlval"), "DROP TRIGGER [tr_ins]");
    // Action 3 keeps the drop statement out of both the create and the drop runs. The brackets
    // around the name need "]" doubled, which gives [it's]]odd].
    EXPECT_EQ(statement("drop_tr_ins", "tblact"), "3");
    EXPECT_EQ(statement("drop_it's]odd", "sqlval"), "DROP TRIGGER [it's]]odd]");
    EXPECT_TRUE(HelpModel::Statements.contains("EXEC sp_helptrigger 'o''brien'"))
        << HelpModel::Statements.join('\n').toStdString();
    EXPECT_TRUE(HelpModel::Statements.contains("EXEC sp_helptext 'it''s]odd'"));

    // Loading again takes the new text and adds no second statement.
    HelpModel::Triggers[1].second = {"CREATE TRIGGER changed"};
    // Statements are matched by name, so the second load replaces the text and the count stays at
    // two for each of the two triggers.
    list->Load();
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(statement("create_it's]odd", "sqlval"), "CREATE TRIGGER changed");

    // Creating the table runs the trigger's create statement, never its drop statement.
    HelpModel::Statements.clear();
    TKelDSQLTblCreateList *behaviour = TKelDTableSQLExec::ListOf(table);
    // Only the two statements with action 1 may arrive. The record was emptied just before because
    // the loads had put their own queries into it.
    behaviour->ExecuteAll(1);
    ASSERT_EQ(HelpModel::Statements.size(), 2) << HelpModel::Statements.join('\n').toStdString();
    EXPECT_TRUE(HelpModel::Statements[0].startsWith("CREATE TRIGGER tr_ins"));
    EXPECT_TRUE(HelpModel::Statements[0].contains("'" + QString(280, u'x') + "')"));
    EXPECT_EQ(HelpModel::Statements[1], "CREATE TRIGGER changed");
}

TEST_F(ServerTriggers, aFailingCall_endsTheLoadWithOneLogLine_andTheStoredStatementsStay)
{
    statements()->Load();
    connections->Save();
    const QStringList stored = names(statements());
    ASSERT_EQ(stored.size(), 4);
    // The new text belongs to the very trigger whose call fails, so it would show if the load went
    // on and stored it.
    HelpModel::Triggers[0].second = {"CREATE TRIGGER newer"};
    HelpModel::Failing = "tr_ins";
    statements()->Load();
    EXPECT_EQ(names(statements()), stored);
    EXPECT_NE(statement("create_tr_ins", "sqlval"), "CREATE TRIGGER newer");
    // RevertFields is set while an item is being edited; null means that the failed load did not
    // leave the statement open.
    EXPECT_FALSE(statements()->Find("name", "create_tr_ins")->RevertFields) << "left in its edit";
    QFile file(app + "Kelbase.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counted over the whole log, so a second report of the same failure would be noticed.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count("There is no text for object 'tr_ins'."), 1);
}

TEST_F(ServerTriggers, anotherDialect_getsNoTriggerStatements)
{
    // Same model and same canned triggers as before; only the dialect differs, so it alone must
    // decide that no triggers are asked for.
    TKelItemObject *other = addTestConnection(connections, "TEST-MSSQL", app + "server", "Sybase");
    TKelItemObject *t = addTestTable(other, "t", {});
    auto *list = dynamic_cast<TKelListObject *>(t->GetObjectByType(KelProfType::SQLTblCreateList, owDown));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    // The fixture's own table may have put its query in the record already, so only one for the
    // table "t" is looked for.
    EXPECT_FALSE(HelpModel::Statements.join('\n').contains("sp_helptrigger 't'"));
}

} // namespace
