// The ADO models over ODBC against a PostgreSQL server (odbc-postgresql) that this program starts
// in a temporary directory on loopback and stops at the end.
#include <QTimer>
#include <gtest/gtest.h>

#include "dbtesthelp.h"
#include "kelsql.h"
#include "postgresserver.h"
#include "rtlwait.h"
#include "tcpproxy.h"
#include "udbado.h"

namespace
{

// Stays null until a server has started, so the fixture takes null as "no database" and reads the
// reason from serverProblem. The test that kills the server resumes this same object, so the
// pointer holds for the whole run.
PostgresServer *server = nullptr;
QString serverProblem;

// Googletest runs this SetUp once before the first test and TearDown once after the last, so the
// tests share one server. A failed start is only recorded here; the fixture decides whether it
// means a failure or a skip.
class PostgresEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ensureCoreApplication();
        server = new PostgresServer;
        // Start writes the cause into serverProblem. Going back to null matters: the fixture would
        // otherwise open models on a server that does not run.
        if (!server->Start(serverProblem)) {
            delete server;
            server = nullptr;
        }
    }
    void TearDown() override
    {
        if (server)
            server->Stop();
        delete server;
        server = nullptr;
    }
};

// The initializer registers the environment before main runs the tests. Googletest takes ownership
// of the object, so nothing here may delete it; the variable exists only to make the call at
// namespace scope.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// Gives each test a connected model and a new, empty table t. Tests may count on ids starting at 1
// and on no rows from earlier tests, but other tables they create are theirs to manage.
class AdoPostgresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests compare values as text, such as "12,25" and "12.3.2004", so each one has to start
        // from the same format settings.
        ResetFormatSettings();
        if (!server) {
            // With CI set, a missing server is a failure, so the whole group cannot pass unnoticed
            // as skipped. Both macros return from SetUp, and googletest then leaves out the test
            // body, which would use a null model.
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "no PostgreSQL server: " << serverProblem.toStdString();
            GTEST_SKIP() << "no PostgreSQL server: " << serverProblem.toStdString();
        }
        model = open(QStringLiteral("ADO"));
        // Dropping the table also drops the sequence behind SERIAL, so the first insert of each
        // test gets id 1. The column sizes, the NOT NULL marks and the two indexes are what
        // TableFieldsAndProperties expects to read back; change them together.
        model->ExecSQL(QStringLiteral(
            "DROP TABLE IF EXISTS t;\n"
            "CREATE TABLE t (id SERIAL PRIMARY KEY, name VARCHAR(30) NOT NULL DEFAULT '', note TEXT, "
            "qty SMALLINT, price NUMERIC(10, 2), born DATE, seen TIMESTAMP, ok BOOLEAN, pic BYTEA, code "
            "CHAR(4));\n"
            "CREATE UNIQUE INDEX t_code ON t (code DESC, qty);\n"
            "CREATE INDEX t_name ON t (name);"));
    }
    // Each call makes a separate model with its own connection, which lets a test see from outside
    // what has been committed. The extra text goes to the connection string, as in
    // ";UseDeclareFetch=1;Fetch=20". The server must not be null, which SetUp has checked by then.
    std::unique_ptr<TMavDBModel> open(const QString &modelName, const QString &extra = {})
    {
        return OpenDbModel(modelName, server->ConnectString(extra), QStringLiteral("kel"), serverPassword);
    }
    // Serves both as a row to insert and as a select list, where only the field names and types
    // count. Only the name gets a value; a qty left like this reads back as empty text. A new
    // object is made each time because SetSelect takes ownership of it.
    std::unique_ptr<TMavFields> named(const QString &name)
    {
        auto r = std::make_unique<TMavFields>();
        r->AddField(QStringLiteral("id"), kft_autoinc);
        r->AddField(QStringLiteral("name"), kft_string, name);
        r->AddField(QStringLiteral("qty"), kft_smallint);
        r->AddField(QStringLiteral("price"), kft_float);
        r->AddField(QStringLiteral("born"), kft_date);
        r->AddField(QStringLiteral("ok"), kft_boolean);
        r->AddField(QStringLiteral("pic"), kft_stream);
        return r;
    }
    // Counts through the given model, or the fixture's own without one. Through another connection
    // the count leaves out rows of a transaction that is still open.
    int rowCount(TMavDBModel *on = nullptr)
    {
        TMavSelector s(on ? on : model.get());
        s.SQL->Add(QStringLiteral("SELECT COUNT(*) AS n FROM t"));
        s.Execute();
        return int(s.Rows->GetRow(0)->GetField(0)->GetInteger());
    }
    // One statement makes all the rows, named row1 to rowN. On the new table their ids run from 1
    // as well, so in id order the row at index i is named "row" followed by i + 1.
    void fill(int rows)
    {
        model->ExecSQL(
            QStringLiteral("INSERT INTO t (name) SELECT 'row' || g FROM generate_series(1, %1) g").arg(rows));
    }
    std::unique_ptr<TMavDBModel> model;
};

TEST_F(AdoPostgresTest, OpenInfoTablesAndClose)
{
    // The credentials (separators and braces in the password) reach the driver, not the string.
    const SqlConnection *connection = static_cast<TMavAdoModel *>(model.get())->Connection();
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->DatabaseName().contains(serverPassword));
    // Looks for the key as well as the value, in either case, so even a password entry with a
    // changed or quoted value would be noticed.
    EXPECT_FALSE(connection->DatabaseName().contains(QLatin1String("PWD"), Qt::CaseInsensitive));
    model->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS alpha;\nCREATE TABLE alpha (a INTEGER);"));
    model->InfoTables();
    // The whole list is compared, so any further table in the database at this point would fail
    // the test.
    EXPECT_EQ(model->Tables->toQStringList(), QStringList({"alpha", "t"}));
    model->Close();
    // A closed model has to refuse the call instead of answering from the list it read before.
    // Open takes no arguments, so the model must still have what it needs to connect again.
    EXPECT_THROW(model->InfoTables(), EAbort);
    model->Open();
    EXPECT_NO_THROW(model->InfoTables());
}

TEST_F(AdoPostgresTest, InsertSelectUpdateDelete_withIdentityFromTheServer)
{
    // The second model kind runs against the same PostgreSQL table. Both draw ids from its one
    // sequence, hence 1 and 2 from this model and 3 from the base model.
    auto mssql = open(QStringLiteral("ADO-MSSQL"));
    // The quote, backslash, semicolon and comment dashes come back unchanged, and the table
    // survives, only if the name travels as data and not as part of the statement.
    auto r = named(QStringLiteral("O'Brien \\'; DROP TABLE t; --"));
    r->FieldByName(QStringLiteral("qty"))->SetInteger(3);
    r->FieldByName(QStringLiteral("price"))->SetString(QStringLiteral("12,25"));
    r->FieldByName(QStringLiteral("born"))->SetDate(EncodeDate(2004, 3, 12));
    static_cast<TMavBooleanField *>(r->FieldByName(QStringLiteral("ok")))->SetBoolean(true);
    // The length is given because the first byte is zero: without it the array would be built as a
    // C string and come out empty. A zero and a 0xFF byte also show that the stream is not treated
    // as text.
    static_cast<TMavStreamField *>(r->FieldByName(QStringLiteral("pic")))->Stream()->Data() =
        QByteArray("\0\xff", 2);
    mssql->Insert(r.get(), QStringLiteral("t"));
    EXPECT_EQ(mssql->LastIdent, 1);
    mssql->Insert(named(QStringLiteral("b")).get(), QStringLiteral("t"));
    EXPECT_EQ(mssql->LastIdent, 2);
    model->Insert(named(QStringLiteral("c")).get(), QStringLiteral("t"));
    EXPECT_EQ(model->LastIdent, 3); // the base model too: the identity the server gave

    TMavSelector s(model.get());
    // The expected values go by position, so the rows must come in ascending id order: row 0 is
    // the O'Brien row, row 1 is "b", whose qty was never set.
    s.SetSelect(named(QString()));
    s.From->AddField(QStringLiteral("t"), kft_string);
    s.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    s.Execute();
    ASSERT_EQ(s.Rows->Count(), 3);
    TMavFields *got = s.Rows->GetRow(0);
    EXPECT_EQ(got->FieldByName(QStringLiteral("name"))->GetValue(),
              QStringLiteral("O'Brien \\'; DROP TABLE t; --"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("3"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("price"))->GetValue(), QStringLiteral("12,25"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("born"))->GetValue(), QStringLiteral("12.3.2004"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("ok"))->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(static_cast<TMavStreamField *>(got->FieldByName(QStringLiteral("pic")))->GetStream()->Data(),
              QByteArray("\0\xff", 2));
    EXPECT_EQ(s.Rows->GetRow(1)->FieldByName(QStringLiteral("qty"))->GetValue(), QString());

    TMavFields change;
    TMavField *qty = change.AddField(QStringLiteral("qty"), kft_smallint);
    // The marks are cleared first, so the only one left is the one that SetInteger makes. The 7
    // read back below shows that setting a value is enough for Update to write the field.
    change.SetChanged(false);
    qty->SetInteger(7);
    TMavFields where;
    where.AddField(QStringLiteral("name"), kft_string, QStringLiteral("b"));
    model->Update(&change, &where, QStringLiteral("t"));
    TMavSelector check(model.get());
    check.SQL->Add(QStringLiteral("SELECT qty FROM t WHERE name = 'b'"));
    check.Execute();
    ASSERT_EQ(check.Rows->Count(), 1);
    EXPECT_EQ(check.Rows->GetRow(0)->GetField(0)->GetValue(), QStringLiteral("7"));
    // The type comes from the server's description of the result, as this statement was given as
    // text with no field list.
    EXPECT_EQ(check.Header->GetField(0)->FieldType(), kft_smallint);

    // The same condition is used again and matches only "b", so two of the three rows remain.
    model->Delete(&where, QStringLiteral("t"));
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(AdoPostgresTest, TableFieldsAndProperties)
{
    auto fields = model->GetTableFields(QStringLiteral("t"));
    ASSERT_EQ(fields->Count(), 10);
    // The shared list of columns does not cover code, which is added here; the same list then
    // checks both GetTableFields and GetTableProperties.
    auto kinds = everyTypeColumns();
    kinds.emplace_back("code", kft_string);
    for (const auto &[name, kind] : kinds)
        EXPECT_EQ(fields->FieldByName(QString::fromLatin1(name))->FieldType(), kind) << name;

    TMavTableProperties props(model.get());
    // Asked for as "T" although the table is t: the lookup has to find it in spite of the case.
    model->GetTableProperties(QStringLiteral("T"), &props);
    ASSERT_EQ(props.Fields->Count(), 10);
    // The cast is unchecked. It relies on GetTableProperties filling Fields with TMavTableField
    // objects, which carry NotNull, Length and Scale, and on the name being a column of t.
    auto column = [&](const char *name) {
        return static_cast<TMavTableField *>(props.Fields->FieldByName(QString::fromLatin1(name)));
    };
    for (const auto &[name, kind] : kinds)
        EXPECT_EQ(column(name)->FieldType(), kind) << name;
    // The column was not declared NOT NULL; the primary key implies it.
    EXPECT_TRUE(column("id")->NotNull);
    EXPECT_EQ(column("name")->Length, 30);
    EXPECT_TRUE(column("name")->NotNull);
    EXPECT_FALSE(column("note")->NotNull);
    // For a NUMERIC the length is its precision, so NUMERIC(10, 2) gives Length 10 and Scale 2.
    EXPECT_EQ(column("price")->Length, 10);
    EXPECT_EQ(column("price")->Scale, 2);
    EXPECT_EQ(column("code")->Length, 4);

    // The key's own index counts too, which makes three with t_code and t_name. The primary one is
    // expected first; the other two may come in either order, so the loop tells them apart by
    // name.
    ASSERT_EQ(props.Indexes->Count(), 3);
    TMavIndexFields *primary = props.Indexes->GetIndex(0);
    EXPECT_TRUE(primary->Options.Contains(ixPrimary));
    EXPECT_EQ(primary->GetIndexFields(), QStringLiteral("id"));
    for (int i = 1; i < 3; ++i) {
        TMavIndexFields *ix = props.Indexes->GetIndex(i);
        if (ix->IndexName == u"t_code") {
            // The index was created on "code DESC, qty"; the field list gives the names in key
            // order without the direction.
            EXPECT_EQ(ix->GetIndexFields(), QStringLiteral("code, qty"));
            EXPECT_TRUE(ix->Options.Contains(ixUnique));
        } else {
            EXPECT_EQ(ix->IndexName, QStringLiteral("t_name"));
            EXPECT_FALSE(ix->Options.Contains(ixUnique));
        }
    }
}

// psqlODBC's ANSI driver gives its catalog's texts as bytes only: a table's key, columns and
// indexes, and the tables, read through it as through the Unicode driver.
TEST_F(AdoPostgresTest, KeysColumnsAndTables_readAlikeThroughTheAnsiAndTheUnicodeDriver)
{
    // The quotes keep the space and the capitals in the names, and the key has two columns, so
    // both the spelling and the order of the key's parts are put to the test.
    model->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS \"Mixed Case\";\n"
                                  "CREATE TABLE \"Mixed Case\" (\"Code\" VARCHAR(8), \"Line\" INTEGER, "
                                  "note TEXT, PRIMARY KEY (\"Code\", \"Line\"));"));
    const struct {
        const char *table;
        QString primary;
        QStringList columns;
    } tables[] = {
        {"t", QStringLiteral("id"),
         QStringList{"id", "name", "note", "qty", "price", "born", "seen", "ok", "pic", "code"}},
        {"Mixed Case", QStringLiteral("Code, Line"), QStringList{"Code", "Line", "note"}},
    };
    for (const char *driver : {"PostgreSQL Unicode", "PostgreSQL ANSI"}) {
        SCOPED_TRACE(driver);
        // Only the driver's name in the connection string differs between the two passes. If
        // ConnectString stopped spelling it "PostgreSQL Unicode", the replacement would do nothing
        // and the second pass would silently test the same driver again.
        auto through = OpenDbModel(QStringLiteral("ADO"),
                                   server->ConnectString().replace(QStringLiteral("PostgreSQL Unicode"),
                                                                   QString::fromLatin1(driver)),
                                   QStringLiteral("kel"), serverPassword);
        through->InfoTables();
        const QStringList names = through->Tables->toQStringList();
        EXPECT_TRUE(names.contains(QStringLiteral("Mixed Case")) && names.contains(QStringLiteral("t")))
            << names.join(u',').toStdString();
        for (const auto &t : tables) {
            SCOPED_TRACE(t.table);
            TMavTableProperties props(through.get());
            through->GetTableProperties(QString::fromLatin1(t.table), &props);
            QStringList columns;
            for (TMavField *f : *props.Fields)
                columns << f->Name();
            // Compares the order as well as the names: columns must come as the table declares
            // them.
            EXPECT_EQ(columns, t.columns);
            TMavIndexFields *primary = props.Indexes->FindPrimaryIndex();
            // Stops the test here, since the next line would go through a null pointer if the
            // driver's answer gave no primary key.
            ASSERT_NE(primary, nullptr);
            EXPECT_EQ(primary->GetIndexFields(), t.primary);
        }
        TMavTableProperties props(through.get());
        through->GetTableProperties(QStringLiteral("t"), &props);
        EXPECT_EQ(props.Fields->FieldByName(QStringLiteral("id"))->FieldType(), kft_autoinc);
        EXPECT_EQ(static_cast<TMavTableField *>(props.Fields->FieldByName(QStringLiteral("name")))->Length,
                  30);
    }
    // The fixture recreates only t, so this test removes its own table.
    model->ExecSQL(QStringLiteral("DROP TABLE \"Mixed Case\";"));
}

// Names reach the server as it spells them: a quoted mixed-case column, a reserved word, and two
// tables whose names differ in case only, each read and written alone.
TEST_F(AdoPostgresTest, NamesAsTheServerHasThem_reachTheirOwnTableAndColumn)
{
    model->ExecSQL(QStringLiteral(
        "DROP TABLE IF EXISTS \"MixedCase\", mixedcase;\n"
        "CREATE TABLE \"MixedCase\" (id INTEGER PRIMARY KEY, \"LastName\" VARCHAR(20), \"order\" INTEGER);\n"
        "CREATE TABLE mixedcase (id INTEGER PRIMARY KEY, \"LastName\" VARCHAR(20), \"order\" INTEGER);\n"
        "INSERT INTO \"MixedCase\" VALUES (1, 'before', 1);\n"
        "INSERT INTO mixedcase VALUES (1, 'decoy', 1);"));
    EXPECT_EQ(model->QuoteName(QStringLiteral("order")), QStringLiteral("\"order\""));
    // Each part around the dot is quoted separately. Quoted as a whole, the text would name one
    // table with a dot in its name.
    EXPECT_EQ(model->QuoteName(QStringLiteral("public.MixedCase")),
              QStringLiteral("\"public\".\"MixedCase\""));
    model->InfoTables();
    EXPECT_TRUE(model->Tables->toQStringList().contains(QStringLiteral("MixedCase")));
    EXPECT_TRUE(model->Tables->toQStringList().contains(QStringLiteral("mixedcase")));

    TMavSelector s(model.get());
    // The field list comes from the server's catalog, so the case of LastName and the reserved
    // word order get into the select without being spelled out here.
    s.SetSelect(model->GetTableFields(QStringLiteral("MixedCase")));
    s.From->AddField(QStringLiteral("MixedCase"), kft_table, {}, TMavKeepCase{});
    s.Execute();
    ASSERT_EQ(s.Rows->Count(), 1);
    EXPECT_EQ(s.Header->GetField(1)->Name(), QStringLiteral("LastName"));
    // Looking up a field ignores case, although the header keeps the server's spelling.
    EXPECT_EQ(s.Rows->GetRow(0)->FieldByName(QStringLiteral("lastname"))->GetValue(),
              QStringLiteral("before"));

    // A row written with the record's own field: the name the header has.
    TMavFields change;
    change.AddField(s.Header->GetField(1)->Name(), kft_string, {}, TMavKeepCase{});
    change.AddField(s.Header->GetField(2)->Name(), kft_integer, {}, TMavKeepCase{});
    // Clears the marks before the values are set, so Update writes what the next two lines change.
    change.SetChanged(false);
    change.GetField(0)->SetString(QStringLiteral("after"));
    change.GetField(1)->SetInteger(2);
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    // Id 1 exists in both tables, so only the table's name decides which row changes. A name
    // folded to lower case would turn "decoy" into "after".
    model->Update(&change, &where, QStringLiteral("MixedCase"));
    TMavFields added;
    added.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("2"));
    added.AddField(QStringLiteral("LastName"), kft_string, QStringLiteral("new"), TMavKeepCase{});
    model->Insert(&added, QStringLiteral("mixedcase"));
    // Joins the first two columns of each row with a bar; a NULL shows as nothing, so the inserted
    // row without an order reads "new|". The SQL is quoted by hand, so these checks do not depend
    // on the quoting they are there to verify.
    const auto rows = [this](const QString &sql) {
        TMavSelector check(model.get());
        check.SQL->Add(sql);
        check.Execute();
        QStringList result;
        for (int i = 0; i < check.Rows->Count(); ++i)
            result << check.Rows->GetRow(i)->GetField(0)->GetValue() + u'|' +
                          check.Rows->GetRow(i)->GetField(1)->GetValue();
        return result;
    };
    EXPECT_EQ(rows(QStringLiteral("SELECT \"LastName\", \"order\" FROM \"MixedCase\" ORDER BY id")),
              QStringList{QStringLiteral("after|2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT \"LastName\", \"order\" FROM mixedcase ORDER BY id")),
              (QStringList{QStringLiteral("decoy|1"), QStringLiteral("new|")}));
    // The reverse of the update: the condition id = 1 now has to remove "decoy" from the
    // lower-case table and leave row 1 of the other.
    model->Delete(&where, QStringLiteral("mixedcase"));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"LastName\", id FROM mixedcase")),
              QStringList{QStringLiteral("new|2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT \"LastName\", id FROM \"MixedCase\"")),
              QStringList{QStringLiteral("after|1")});
}

TEST_F(AdoPostgresTest, SelectLoopedAndPaced)
{
    fill(300);
    TMavSelector all(model.get());
    all.SQL->Add(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    all.Execute();
    EXPECT_EQ(all.Rows->Count(), 300);

    TMavSelector paced(model.get());
    paced.SQL->Add(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    // Makes Execute fetch in paced steps instead of returning with all rows. The selector clears
    // the flag itself when the fetch has ended, which is what the wait below watches for.
    paced.Threaded = true;
    int lastRows = 0;
    paced.OnLastRow = [&](TMavSelector *) { ++lastRows; };
    paced.Execute();
    ASSERT_TRUE(waitFor([&] { return !paced.Threaded; }, 20000));
    EXPECT_EQ(paced.Rows->Count(), 300);
    // The last-row handler has to run once for the whole result, not once for each step of the
    // fetch.
    EXPECT_EQ(lastRows, 1);
    EXPECT_EQ(paced.Rows->GetRow(299)->FieldByName(QStringLiteral("name"))->GetValue(),
              QStringLiteral("row300"));
}

TEST_F(AdoPostgresTest, ScriptAndTransactions)
{
    TStringList script;
    // The semicolon inside 'a;b' must not split a statement, and the second statement spans two
    // lines of the list. The unknown table stops the script, so 'a;b' and 'c' are stored and
    // 'never' is not: two rows.
    script.fromQStringList({"INSERT INTO t (name) VALUES ('a;b');", "INSERT INTO t (name)", "VALUES ('c');",
                            "INSERT INTO nosuch VALUES (1);", "INSERT INTO t (name) VALUES ('never');"});
    try {
        model->ExecSQL(&script);
        FAIL();
    } catch (const EAbort &e) {
        // The message opens with the failing statement, without its semicolon, then a line break
        // and the server's own text.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("INSERT INTO nosuch VALUES (1)\r\n"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("nosuch"))) << e.what();
    }
    EXPECT_EQ(rowCount(), 2);

    auto *ado = static_cast<TMavAdoModel *>(model.get());
    EXPECT_TRUE(ado->ServerTransactions());
    model->BeginWork();
    model->Insert(named(QStringLiteral("gone")).get(), QStringLiteral("t"));
    model->ExecSQL(QStringLiteral("DELETE FROM t WHERE name = 'c'"));
    // One insert and one delete cancel out, so the count is 2 both inside the transaction and
    // after the rollback. Only the search for 'c' below proves that the rollback undid the work.
    EXPECT_EQ(rowCount(), 2);
    model->RollBackWork();
    EXPECT_EQ(rowCount(), 2);
    TMavSelector c(model.get());
    c.SQL->Add(QStringLiteral("SELECT name FROM t WHERE name = 'c'"));
    c.Execute();
    EXPECT_EQ(c.Rows->Count(), 1);

    model->BeginWork();
    model->Insert(named(QStringLiteral("kept")).get(), QStringLiteral("t"));
    auto other = open(QStringLiteral("ADO"));
    EXPECT_EQ(rowCount(other.get()), 2); // not visible before the commit
    model->CommitWork();
    EXPECT_EQ(rowCount(other.get()), 3);
    // The commit above has ended the transaction, so a second one has nothing to commit and must
    // throw.
    EXPECT_THROW(model->CommitWork(), EAbort);
}

TEST_F(AdoPostgresTest, BadInput_givesClearErrorsWithoutSecrets)
{
    // Three ways to fail: the server rejects the password, nothing listens on the port, and the
    // connection string cannot be parsed.
    struct Case {
        QString alias;
        QString password;
        const char *expected;
    } cases[] = {
        {server->ConnectString(), QStringLiteral("Wr0ng;pw"), "password authentication failed"},
        {QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres")
             .arg(freePort()),
         serverPassword, "Connection refused"},
        {server->ConnectString() + QStringLiteral(";Pwd=\"unclosed"), serverPassword,
         "Malformed connection string"},
    };
    for (const Case &c : cases) {
        try {
            OpenDbModel(QStringLiteral("ADO"), c.alias, QStringLiteral("kel"), c.password);
            ADD_FAILURE() << c.alias.toStdString();
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expected), Qt::CaseInsensitive)) << e.what();
            // Looks for the part before the semicolon, so a password cut at the separator would
            // also be noticed in the message.
            EXPECT_FALSE(e.Message().contains(QLatin1String("Wr0ng"))) << e.what();
            EXPECT_FALSE(e.Message().contains(serverPassword)) << e.what();
        }
    }
}

TEST_F(AdoPostgresTest, StalledPath_endsTheCallAsALostConnection_whileAQueryThatKeepsAnsweringRunsToItsEnd)
{
    // The limits apply to the whole program, not to one model, so they are saved here and put back
    // at the end.
    const SqlTimeouts saved = GetSqlTimeouts();
    SetSqlTimeouts({5, 2, 2});
    TcpProxy proxy(server->Port);
    // Only the port changes, which leads the connection through the proxy; the text must match
    // "Port=" and the number exactly, or the model would go straight to the server and never feel
    // the stall.
    const QString alias = server->ConnectString().replace(QStringLiteral("Port=%1").arg(server->Port),
                                                          QStringLiteral("Port=%1").arg(proxy.Port));
    auto viaProxy = OpenDbModel(QStringLiteral("ADO"), alias, QStringLiteral("kel"), serverPassword);
    int lost = 0;
    viaProxy->OnConnectionLost = [&](TMavDBModel *) { ++lost; };

    // Rows far apart, each large enough to be sent at once: longer than the read limit in all,
    // never silent for that long.
    TMavSelector streaming(viaProxy.get());
    // Eight rows half a second apart take about 4 seconds, more than the limit of 2, while each
    // gap stays well below it.
    streaming.SQL->Add(QStringLiteral(
        "SELECT pg_sleep(0.5) AS s, repeat('x', 100000) AS filler FROM generate_series(1, 8)"));
    streaming.Execute();
    EXPECT_EQ(streaming.Rows->Count(), 8);
    EXPECT_EQ(lost, 0);

    // The connection is not closed, only silent, so nothing but the time limit can end the next
    // call.
    proxy.Stall();
    try {
        viaProxy->InfoTables();
        ADD_FAILURE() << "a stalled connection answered";
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Lost connection"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_EQ(lost, 1); // one loss, told once
    viaProxy.reset();
    SetSqlTimeouts(saved);
}

// A long own-table read through a path that stops forwarding in the middle: the paced fetch
// ends saying why its rows are incomplete, by the read limit or by a cancel of the wait, and the
// event loop runs while the fetch waits on the server.
TEST_F(AdoPostgresTest, StalledPacedFetch_endsAsAnIncompleteResult_byTheLimitOrByACancel)
{
    // Enough rows that most of the result has not yet come through when the proxy stalls at row
    // 2000; a small table could already be complete by then.
    fill(300000);
    const SqlTimeouts saved = GetSqlTimeouts();
    TcpProxy proxy(server->Port);
    const QString alias = server->ConnectString().replace(QStringLiteral("Port=%1").arg(server->Port),
                                                          QStringLiteral("Port=%1").arg(proxy.Port));
    struct Case {
        const char *name;
        SqlTimeouts limits;
        bool cancel;
        const char *reason;
    };
    // The first case lets a limit of 3 run out. In the second, limits of 600 are far too long to
    // matter, so only the cancel can end the fetch, and the reason reads differently.
    for (const Case &c : {Case{"read limit", {5, 3, 3}, false, "Lost connection"},
                          Case{"cancel", {5, 600, 600}, true, "the statement could not be stopped"}}) {
        SCOPED_TRACE(c.name);
        SetSqlTimeouts(c.limits);
        // Undoes the stall of the previous pass; it must come before the open, which goes through
        // the proxy too.
        proxy.Resume();
        auto viaProxy = OpenDbModel(QStringLiteral("ADO"), alias, QStringLiteral("kel"), serverPassword);
        TMavSelector paced(viaProxy.get());
        // Fields and a table are given instead of SQL text, so the model builds the statement
        // itself. That makes it the model's own table read, the kind that streams.
        paced.Select->AddField(QStringLiteral("id"), kft_integer);
        paced.Select->AddField(QStringLiteral("name"), kft_string);
        paced.From->AddField(QStringLiteral("t"), kft_string);
        paced.Threaded = true;
        int offered = 0;
        paced.OnSelectRow = [&](TMavFields *, bool &) {
            if (++offered == 2000)
                proxy.Stall();
        };
        QString incompleteAtLastRow;
        // Copies the reason inside the handler, so the test shows that it is already set when the
        // handler runs, not just some time later.
        paced.OnLastRow = [&](TMavSelector *aSelector) { incompleteAtLastRow = aSelector->Incomplete; };
        int ticksWaiting = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Only the stall's wait counts: a slow prepare on a loaded machine waits too.
            if (!KelWaiting() || offered < 2000)
                return;
            // The count goes up in both cases because it is evaluated before c.cancel, and the
            // comparison with 5 makes the cancel happen just once.
            if (++ticksWaiting == 5 && c.cancel)
                KelCancelWait();
        });
        ticker.start();
        paced.Execute();
        ASSERT_TRUE(waitFor([&] { return !paced.Threaded; }));
        // Rows read before the stall are kept, but not the full table: the result is partial and
        // Incomplete says why.
        EXPECT_GT(paced.Rows->Count(), 0);
        EXPECT_LT(paced.Rows->Count(), 300000);
        EXPECT_TRUE(incompleteAtLastRow.contains(QLatin1String(c.reason)))
            << incompleteAtLastRow.toStdString();
        // The timer fires only from a running event loop, so a single tick counted during the wait
        // proves that the wait does not block it.
        EXPECT_GT(ticksWaiting, 0);
    }
    SetSqlTimeouts(saved);
}

// The model's own table read streams from the server as the fetch moves, counted as read; a row
// written while it fetches commits at once, and the fetch still reads every row of the result as
// it opened. A statement the user typed runs once, as written.
TEST_F(AdoPostgresTest, OwnTableRead_streams_andARowWrittenWhileFetchingCommitsAtOnce)
{
    fill(4500);
    auto other = open(QStringLiteral("ADO"));
    TMavSelector paced(model.get());
    paced.Select->AddField(QStringLiteral("id"), kft_integer);
    paced.Select->AddField(QStringLiteral("name"), kft_string);
    paced.From->AddField(QStringLiteral("t"), kft_string);
    paced.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    paced.Threaded = true;
    int offered = 0;
    bool streamed = false;
    int seenByOther = 0;
    paced.OnSelectRow = [&](TMavFields *, bool &) {
        // Looked at on the first row, while the fetch still has its cursor open in the model.
        if (++offered == 1)
            streamed = static_cast<const SqlCursor *>(model->DataSet.get())->Streaming();
        if (offered == 5) {
            // Written through the same model that is fetching. The second connection counts 4501
            // at once, so the row is committed before the fetch ends, while the fetch itself still
            // delivers its 4500.
            model->Insert(named(QStringLiteral("while fetching")).get(), QStringLiteral("t"));
            seenByOther = rowCount(other.get());
        }
    };
    paced.Execute();
    ASSERT_TRUE(waitFor([&] { return !paced.Threaded; }, 20000));
    EXPECT_EQ(paced.RecordCount, 4500); // counted as read: known at the end
    EXPECT_TRUE(streamed);
    EXPECT_EQ(seenByOther, 4501);
    ASSERT_EQ(paced.Rows->Count(), 4500);
    // The first and the last row and two neighbours from the middle: a row lost, doubled or moved
    // along the way would shift the names after it.
    for (int i : {0, 1999, 2000, 4499})
        EXPECT_EQ(paced.Rows->GetRow(i)->FieldByName(QStringLiteral("name"))->GetValue(),
                  QStringLiteral("row%1").arg(i + 1));
    model->Insert(named(QStringLiteral("after")).get(), QStringLiteral("t"));
    EXPECT_EQ(rowCount(other.get()), 4502);

    // With false as the last argument, setval makes the next nextval return 1. Every run of the
    // typed statement advances the sequence, so reading "1" below shows that it was not run
    // beforehand, for instance to count its rows.
    model->ExecSQL(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS typed_once;\n"
                                  "SELECT setval('typed_once', 1, false);"));
    TMavSelector typed(model.get());
    typed.SQL->Add(QStringLiteral("SELECT nextval('typed_once') AS n"));
    typed.Execute();
    ASSERT_EQ(typed.Rows->Count(), 1);
    EXPECT_EQ(typed.Rows->GetRow(0)->GetField(0)->GetValue(), QStringLiteral("1"));
}

// Last: the server dies under a paced fetch and is started again.
TEST_F(AdoPostgresTest, ServerKilledDuringPacedFetch_endsTheFetchAndReportsTheLostConnection)
{
    fill(2000);
    // Rows come from the server in small batches, so the fetch needs it to the end.
    auto fetching = open(QStringLiteral("ADO"), QStringLiteral(";UseDeclareFetch=1;Fetch=20"));
    int lost = 0;
    fetching->OnConnectionLost = [&](TMavDBModel *) { ++lost; };
    TMavSelector paced(fetching.get());
    paced.SQL->Add(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    paced.Threaded = true;
    int offered = 0;
    paced.OnSelectRow = [&](TMavFields *, bool &) {
        // Falls inside the first batch of 20, with 2000 rows to fetch, so the fetch has to turn to
        // the dead server for more.
        if (++offered == 5)
            server->Kill();
    };
    paced.Execute();
    ASSERT_TRUE(waitFor([&] { return !paced.Threaded; }, 20000));
    EXPECT_LT(paced.Rows->Count(), 2000);
    auto *ado = static_cast<TMavAdoModel *>(fetching.get());
    // The selector simply stops with fewer rows; the model keeps the reason, which a caller can
    // ask for afterwards.
    EXPECT_FALSE(ado->FetchError().isEmpty());
    try {
        fetching->InfoTables();
        ADD_FAILURE() << "a dead connection answered";
    } catch (const EAbort &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // Both the broken fetch and the failed InfoTables call met the same loss, yet the handler may
    // run only once.
    EXPECT_EQ(lost, 1); // one loss, told once
    // Both models are connected to the server that was killed, the fixture's own included, so they
    // are let go before it starts again.
    fetching.reset();
    model.reset();
    QString why;
    // Brings the shared server back, so that a test run after this one, and the environment's
    // TearDown, find it running.
    ASSERT_TRUE(server->Resume(why)) << why.toStdString();
}

} // namespace
