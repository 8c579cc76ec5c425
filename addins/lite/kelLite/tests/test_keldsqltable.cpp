// Tables of SQL servers made and dropped by the dialect's templates: which table maker a table
// gets, the variables "fields" and "primary", missing pieces, and real tables created and dropped
// with the shipped dialects on SQLite (through its ODBC driver), Firebird's embedded engine, and
// a MariaDB and a PostgreSQL server that this program starts once; failures reported.
#include "dialecttest.h"
#include "keldconnect.h"
#include "keldfields.h"
#include "keldfiletable.h"
#include "keldsqltable.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "kelsqlite.h"
#include "serverenvironment.h"
#include "tablefixture.h"
#include "udbbde.h"

namespace
{

const auto *const environment = ::testing::AddGlobalTestEnvironment(
    new ServerEnvironment("CREATE DATABASE shop; CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'pw'; "
                          "GRANT ALL ON shop.* TO 'kel'@'127.0.0.1'"));

// Gives each test a started program, its list of connections and the bare dialect "Plain". A test
// adds a connection with connect(), hangs a table below it with table(), then drives the table
// through tableOf() and looks at the result through variable() or tablesOf().
class SQLTables : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        // The program has to be started before startLite() and dialects() are used. A failed
        // assertion here ends SetUp, and GoogleTest then leaves out the test body, so the tests
        // can use connections without checking it.
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        // A dialect with nothing but the defaults: empty templates, the ten default types.
        TKelItemObject *plain = dialects()->AddItemType(KelLiteType::Dialect);
        set(plain, "name", "Plain");
        // Connections refer to a dialect by its name, so "Plain" is added and saved here, before
        // any test connects with it.
        dialects()->Save();
    }

    // Adds a connection below the fixture's list. The login and password stay empty for file
    // databases; only the server and Firebird cases pass them.
    TKelItemObject *connect(const QString &aModel, const QString &aAlias, const QString &aDialect,
                            const QString &aLogin = {}, const QString &aPassword = {})
    {
        return addTestConnection(connections, aModel, aAlias, aDialect, aLogin, aPassword);
    }
    TKelItemObject *table(TKelItemObject *aConnection, const QString &aName,
                          const QList<TKelTestField> &aFields)
    {
        return addTestTable(aConnection, aName, aFields);
    }
    // The cast gives null when the item has no "Table" object of this class. The tests use the
    // result at once, so pass only items made by table().
    static TKelDTable *tableOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelDTable *>(aTable->GetCBN("Table"));
    }
    static QString variable(TKelItemObject *aTable, const char *aName)
    {
        TMavField *v = aTable->GetVariables(QLatin1String(aName));
        return v ? v->GetValue() : QStringLiteral("<none>");
    }
    // Asks the database again on each call: InfoTables() refreshes the model's list before it is
    // copied, so a table just made or dropped shows up. Without a model the result is the one
    // entry "<not connected>", which keeps a lost connection from passing as an empty database.
    static QStringList tablesOf(TKelItemObject *aConnection)
    {
        TMavDBModel *model = KelConnectionModel(aConnection);
        if (!model)
            return {"<not connected>"};
        model->InfoTables();
        return model->Tables->toQStringList();
    }
    QString sqliteFile(const QString &aName = "data.sqlite")
    {
        const QString file = app + aName;
        // WriteOnly creates the file or empties an existing one, and the temporary QFile closes it
        // at the end of the statement. SQLite takes a file of zero length as an empty database.
        QFile(file).open(QIODevice::WriteOnly);
        return file;
    }
    // Fails under CI when the SQLite ODBC driver is missing, skips elsewhere.
    static void requireSQLiteOdbc()
    {
        if (OdbcDriverNames().contains(QStringLiteral("SQLite3")))
            return;
        // FAIL and GTEST_SKIP return from this helper only, not from the test that called it. That
        // is why each caller goes on to check IsSkipped() and HasFatalFailure() and returns by
        // itself.
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the SQLite3 ODBC driver (libsqliteodbc) is missing";
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    }

    TKelListObject *connections = nullptr;
};

// The alias "none" names no database, so the choice has to follow from the model kind alone.
TEST_F(SQLTables, theConnectionsModelKind_choosesTheTableMaker)
{
    const struct {
        QString model;
        bool sql;
    } cases[] = {{"ADO", true},           {"NATIVE-INTERBASE", true}, {"BDE", true},
                 {"ADO-MSACCESS", false}, {"NATIVE-SQLITE", true},    {"NATIVE-DBF", false}};
    for (const auto &c : cases) {
        TKelItemObject *item = table(connect(c.model, "none", "Plain"), "t", {});
        // The two checks together demand exactly one maker for each model. ADO-MSACCESS shows that
        // the start of the name does not decide: ADO gets "SQLTable", while ADO-MSACCESS gets
        // "FileTable" and no "SQLTable".
        EXPECT_EQ(item->GetCBN("SQLTable") != nullptr, c.sql) << c.model.toStdString();
        EXPECT_EQ(item->GetCBN("FileTable") != nullptr, !c.sql) << c.model.toStdString();
    }
    // A table below no connection gets neither.
    TKelTblListObject loose(nullptr);
    // The list is built without a parent, so there is no connection above it to ask for a model.
    // Its type is set by hand before the table is added.
    loose.TypeObject = KelLiteType::TableList;
    TKelItemObject *orphan = loose.AddItemType(KelLiteType::Table);
    EXPECT_EQ(orphan->GetCBN("SQLTable"), nullptr);
    EXPECT_EQ(orphan->GetCBN("FileTable"), nullptr);
}

TEST_F(SQLTables, fieldsAndPrimary_underTheDefaultDialect)
{
    TKelItemObject *connection = connect("ADO", "none", "Plain");
    // The last number of a field sets its null rule and key: 2 is a key field and NOT NULL, 1
    // allows nulls, and 0, used in the native SQLite test, is NOT NULL without being a key. So "a"
    // ends up in "primary" and "b" does not.
    TKelItemObject *keyed = table(connection, "keyed", {{"a", "integer", 0, 2}, {"b", "string", 10, 1}});
    // Columns are joined by a comma and a line break. The blank after CHAR(10) is part of the
    // expected text: it stands before the place of the null clause, which is empty for "b".
    EXPECT_EQ(variable(keyed, "fields"), "\"a\" INTEGER NOT NULL,\r\n\"b\" CHAR(10) ");
    EXPECT_EQ(variable(keyed, "primary"), ", \r\nPRIMARY KEY(\"a\")");
    TKelItemObject *twoKeys = table(connection, "two", {{"a", "integer", 0, 2}, {"b", "integer", 0, 2}});
    EXPECT_EQ(variable(twoKeys, "primary"), ", \r\nPRIMARY KEY(\"a\", \"b\")");
    // No field here carries the key mark 2. The clause still comes out, with empty brackets, and
    // not as an empty text.
    TKelItemObject *loose = table(connection, "loose", {{"b", "string", 10, 1}});
    EXPECT_EQ(variable(loose, "primary"), ", \r\nPRIMARY KEY()");
    // The file tables give their DDL generator's lines.
    TKelItemObject *file = table(connect("ADO-MSACCESS", "none", "Plain"), "keyed",
                                 {{"a", "integer", 0, 2}, {"b", "string", 10, 1}});
    // Unlike the SQL variant above, names are unquoted here and a nullable column says NULL
    // outright. The "primary" variable is the same for both makers, quotes included.
    EXPECT_EQ(variable(file, "fields"), "a  INTEGER  NOT NULL,\r\nb  CHAR(10)  NULL");
    EXPECT_EQ(variable(file, "primary"), ", \r\nPRIMARY KEY(\"a\")");
}

// An empty template would make nothing and say nothing: it is reported like a missing one.
TEST_F(SQLTables, missingOrEmptyTemplateOrDialect_isReported)
{
    requireSQLiteOdbc();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString file = sqliteFile();
    TKelItemObject *connection = connect("ADO", "DRIVER={SQLite3};Database=" + file, "Plain");
    TKelItemObject *item = table(connection, "t", {{"a", "integer", 0, 2}});
    // The test sees a failed CreateTable() through the error state: ErrTry() goes before the work,
    // ErrExcept() after it tells whether an error was raised, and kelError then holds its code and
    // message. DropTable() also answers with false.
    ErrTry();
    tableOf(item)->CreateTable(); // the empty "Create Table"
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_EQ(kelError->Message, "The dialect Plain has no \"Create Table\" template");
    EXPECT_FALSE(tableOf(item)->Created);
    EXPECT_EQ(tablesOf(connection), QStringList());
    ErrTry();
    EXPECT_FALSE(tableOf(item)->DropTable()); // the empty "Drop Table"
    EXPECT_EQ(kelError->Code, "cannot_drop_table");

    TKelListObject *ddls = listOf(dialects()->Find("name", "Plain"), KelLiteType::DDLList);
    // Now the template's row is gone and not just empty. The code changes from "cannot_drop_table"
    // to "ddl_not_exists", and the message is only the name of the template.
    ddls->Find("name", "Drop Table")->Remove();
    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_EQ(kelError->Code, "ddl_not_exists");
    EXPECT_EQ(kelError->Message, "Drop Table");

    // The connection names a dialect that is not in the list, so there is no place to look for a
    // template, and the error is about the dialect.
    TKelItemObject *nowhere = table(connect("ADO", "none", "No such dialect"), "t", {});
    EXPECT_FALSE(tableOf(nowhere)->DropTable());
    EXPECT_EQ(kelError->Code, "dialect_not_exists");
}

TEST_F(SQLTables, SQLiteThroughODBC_createsAndDropsTheTable_andReportsTheServersRefusal)
{
    requireSQLiteOdbc();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Both dialects work on this one file. Each round has to drop its table again, or the first
    // CreateTable() of the next round would be refused.
    const QString file = sqliteFile();
    // The generic ODBC dialect speaks SQL that SQLite takes too.
    for (const QString dialect : {"SQLite", "ODBC"}) {
        SCOPED_TRACE(dialect.toStdString());
        TKelItemObject *connection = connect("ADO", "DRIVER={SQLite3};Database=" + file, dialect);
        // The blank in "order items" makes the statements valid only when the name is quoted.
        TKelItemObject *item =
            table(connection, "order items", {{"id", "autoinc", 0, 2}, {"what", "string", 30, 1}});
        ErrTry();
        tableOf(item)->CreateTable();
        ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
        EXPECT_TRUE(tablesOf(connection).contains("order items"));

        // The same table a second time: the words "already exists" are SQLite's own, so finding
        // them shows that the engine's message is passed on and not replaced by a general one.
        tableOf(item)->CreateTable();
        EXPECT_TRUE(ErrExcept());
        EXPECT_EQ(kelError->Code, "cannot_create_table");
        EXPECT_TRUE(kelError->Message.contains("already exists")) << kelError->Message.toStdString();

        EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
        EXPECT_FALSE(tablesOf(connection).contains("order items"));
        // The table is gone by now, so the second drop has to fail, again with the engine's own
        // words.
        EXPECT_FALSE(tableOf(item)->DropTable());
        EXPECT_EQ(kelError->Code, "cannot_drop_table");
        EXPECT_TRUE(kelError->Message.contains("no such table")) << kelError->Message.toStdString();
    }
}

// A SQLite file is a SQL connection: its tables are made by the SQLite dialect's templates, with
// their keys, and the engine's refusals reach the user.
TEST_F(SQLTables, nativeSQLite_makesTheTableFromTheDialect_withItsKeys_andReportsTheRefusals)
{
    const QString file = sqliteFile();
    TKelItemObject *connection = connect("NATIVE-SQLITE", file, "SQLite");
    // Reads the table's statement from the file itself and not through the tested connection. The
    // result has one row when the table exists and none when it does not. The name goes into the
    // SQL text as it is, so it must not hold a single quote.
    const auto schema = [&file](const QString &aTable) {
        return sqliteRows(file,
                          "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + aTable + "'");
    };
    TKelItemObject *items =
        table(connection, "order items",
              {{"id", "autoinc", 0, 2}, {"name", "string", 20, 0}, {"note", "memo", 0, 1}});
    ASSERT_NE(items->GetCBN("SQLTable"), nullptr);
    ErrTry();
    tableOf(items)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    QStringList sql = schema("order items");
    ASSERT_EQ(sql.size(), 1);
    // SQLite allows AUTOINCREMENT only in a column declared INTEGER PRIMARY KEY, so the key of
    // "id" stands in its column and no key clause follows at the end. The 0 of "name" gives NOT
    // NULL, the 1 of "note" gives nothing. simplified() folds line breaks and runs of blanks, so
    // the template's layout does not matter.
    EXPECT_EQ(sql[0].simplified(), "CREATE TABLE \"order items\" ( \"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "\"name\" VARCHAR(20) NOT NULL, \"note\" TEXT )");

    // Two key fields cannot be declared in their columns, so here the key has to be a clause of
    // the table that names both.
    TKelItemObject *pairs = table(connection, "pairs", {{"a", "integer", 0, 2}, {"b", "integer", 0, 2}});
    tableOf(pairs)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    sql = schema("pairs");
    ASSERT_EQ(sql.size(), 1);
    EXPECT_TRUE(sql[0].contains("PRIMARY KEY (\"a\", \"b\")")) << sql[0].toStdString();

    tableOf(pairs)->CreateTable();
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_TRUE(kelError->Message.contains("already exists")) << kelError->Message.toStdString();
    // The dialect makes no column of the type "money". The whole table is refused, though "x"
    // alone would do, and the message has to name both the field and its type so that the user can
    // find it.
    TKelItemObject *odd = table(connection, "odd", {{"x", "integer", 0, 1}, {"price", "money", 0, 1}});
    tableOf(odd)->CreateTable();
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_TRUE(kelError->Message.contains("price") && kelError->Message.contains("money"))
        << kelError->Message.toStdString();
    EXPECT_EQ(schema("odd"), QStringList());

    EXPECT_TRUE(tableOf(pairs)->DropTable()) << kelError->Message.toStdString();
    EXPECT_EQ(schema("pairs"), QStringList());
    // Dropping "pairs" must leave the other table of the file in place.
    EXPECT_EQ(schema("order items").size(), 1);
    EXPECT_FALSE(tableOf(pairs)->DropTable());
    EXPECT_EQ(kelError->Code, "cannot_drop_table");
    EXPECT_TRUE(kelError->Message.contains("no such table")) << kelError->Message.toStdString();
}

TEST_F(SQLTables, FirebirdEmbedded_createsAndDropsTheTable)
{
    requireFirebird();
    if (IsSkipped() || HasFatalFailure())
        return;
    QString why;
    // An empty path means that the database could not be made; the reason is then in "why".
    const QString file = makeFirebirdDatabase(app, why);
    ASSERT_FALSE(file.isEmpty()) << why.toStdString();

    TKelItemObject *connection = connect("NATIVE-INTERBASE", file, "Firebird", "SYSDBA", "x");
    // Firebird turns unquoted names into upper case. Finding "Order Items" in this spelling
    // afterwards shows that the name was quoted when the table was made.
    TKelItemObject *item =
        table(connection, "Order Items", {{"id", "autoinc", 0, 2}, {"what", "string", 30, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_TRUE(tablesOf(connection).contains("Order Items"));
    tableOf(item)->CreateTable();
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_FALSE(kelError->Message.isEmpty());
    EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
    EXPECT_FALSE(tablesOf(connection).contains("Order Items"));
}

TEST_F(SQLTables, MariaDBAndPostgreSQLThroughODBC_createAndDropTheTable_withTheShippedDialects)
{
    // The rows are built even when a server is not running, so each use of a server pointer is
    // guarded and falls back to port 0 or an empty text. Such a row never connects, because
    // "running" is checked first.
    const struct {
        QString dialect;
        bool running;
        QString problem, alias, login, password;
    } cases[] = {
        {"MySQL", SharedMariaDB::Server != nullptr,
         MariaDBServer::Available() ? SharedMariaDB::StartError
                                    : QString("MariaDB server binaries are missing"),
         QString("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=shop")
             .arg(SharedMariaDB::Server ? SharedMariaDB::Server->Port : 0),
         "kel", "pw"},
        {"PostgreSQL", postgres != nullptr, postgresProblem, postgres ? postgres->ConnectString() : QString(),
         "kel", serverPassword},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialect.toStdString());
        // A missing server leaves out its own row only and the other one is still tested. Under CI
        // it counts as a failure, one that does not end the loop.
        if (!c.running) {
            if (qEnvironmentVariableIsSet("CI"))
                ADD_FAILURE() << "no server: " << c.problem.toStdString();
            continue;
        }
        TKelItemObject *connection = connect("ADO", c.alias, c.dialect, c.login, c.password);
        // "from" is a reserved word and the table name has a blank, so both column and table names
        // have to be quoted in the way of the server.
        TKelItemObject *item =
            table(connection, "order items",
                  {{"id", "autoinc", 0, 2}, {"from", "string", 30, 1}, {"price", "float", 9, 1}});
        // Compares the end of the name only, so that a name reported with an owner in front, such
        // as "public.order items", is found too.
        const auto exists = [connection] {
            for (const QString &name : tablesOf(connection))
                if (name.endsWith("order items"))
                    return true;
            return false;
        };
        ErrTry();
        tableOf(item)->CreateTable();
        ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
        EXPECT_TRUE(exists());
        tableOf(item)->CreateTable();
        EXPECT_EQ(kelError->Code, "cannot_create_table");
        EXPECT_TRUE(kelError->Message.contains("exists")) << kelError->Message.toStdString();
        EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
        EXPECT_FALSE(exists());
    }
    // The test is marked as skipped only when neither server ran. Under CI the loop has already
    // recorded the failures.
    if (!SharedMariaDB::Server && !postgres && !qEnvironmentVariableIsSet("CI"))
        GTEST_SKIP() << "no servers: " << SharedMariaDB::StartError.toStdString() << "; "
                     << postgresProblem.toStdString();
}

// A float field without length and scale keeps its value, a name keeps its case and its quotes,
// and the column is made as the field's DDL line (the field page's) says, on the shipped dialects
// of SQL servers (Firebird's embedded engine serves one test per program: its dialect is checked
// with the engine templates).
TEST_F(SQLTables, aFloatWithoutSize_andNamesOfAnyCase_areMadeAsTheFieldLineSays)
{
    struct Case {
        QString dialect, model, alias, login, password;
        // Wraps names both in the expected DDL and in the statements this test writes itself: a
        // backtick for MySQL, a double quote for the others.
        QChar quote;
        QString problem; // empty when the engine runs here
    };
    // Concerns only the rows that reach SQLite through ODBC. The NATIVE-SQLITE row has no problem
    // text and runs in any case.
    const QString sqliteOdbc = OdbcDriverNames().contains(QStringLiteral("SQLite3"))
                                   ? QString()
                                   : QStringLiteral("the SQLite3 ODBC driver is not installed");
    const Case cases[] = {
        {"SQLite", "ADO", "DRIVER={SQLite3};Database=" + sqliteFile(), {}, {}, u'"', sqliteOdbc},
        {"SQLite", "NATIVE-SQLITE", sqliteFile("native.sqlite"), {}, {}, u'"', {}},
        {"ODBC", "ADO", "DRIVER={SQLite3};Database=" + app + "odbc.sqlite", {}, {}, u'"', sqliteOdbc},
        {"MySQL", "ADO",
         QString("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=shop")
             .arg(SharedMariaDB::Server ? SharedMariaDB::Server->Port : 0),
         "kel", "pw", u'`', SharedMariaDB::Server ? QString() : QString("no MariaDB server")},
        {"PostgreSQL", "ADO", postgres ? postgres->ConnectString() : QString(), "kel", serverPassword, u'"',
         postgres ? QString() : postgresProblem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialect.toStdString());
        if (!c.problem.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                ADD_FAILURE() << c.problem.toStdString();
            continue;
        }
        // Quotes a name and doubles each quote character inside it. With the double quote, say
        // "hi" becomes "say ""hi"""; with the backtick the inner double quotes stay as they are.
        const auto q = [&c](const QString &aName) {
            return c.quote + QString(aName).replace(c.quote, QString(2, c.quote)) + c.quote;
        };
        TKelItemObject *connection = connect(c.model, c.alias, c.dialect, c.login, c.password);
        TKelItemObject *item =
            table(connection, "Float Check", {{"CamelCase", "float", 0, 1}, {"say \"hi\"", "string", 10, 1}});
        auto *fields = dynamic_cast<TKelListObject *>(item->GetObjectByType(KelLiteType::FieldList, owDown));
        ASSERT_NE(fields, nullptr);
        auto *camel = dynamic_cast<TKelDField *>(fields->GetItem(0)->GetCBN("Field"));
        ASSERT_NE(camel, nullptr);
        // Only the start is compared, since the null clause may follow. A length of 0 has to give
        // DOUBLE PRECISION and not a type with a size of zero.
        EXPECT_TRUE(camel->GetDDL().startsWith(q("CamelCase") + " DOUBLE PRECISION"))
            << camel->GetDDL().toStdString();
        ErrTry();
        tableOf(item)->CreateTable();
        ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
        auto *model = dynamic_cast<TMavSqlConnModel *>(KelConnectionModel(connection));
        ASSERT_NE(model, nullptr);
        // This statement is written without the dialect's help. Where the engine tells quoted
        // names apart by case, it works only if the table was made with exactly these names.
        model->ExecStatement(QString("INSERT INTO %1 (%2, %3) VALUES (12.5, 'x')")
                                 .arg(q("Float Check"), q("CamelCase"), q("say \"hi\"")));
        auto cursor = model->Connection()->OpenCursor(
            QString("SELECT %1, %2 FROM %3").arg(q("CamelCase"), q("say \"hi\""), q("Float Check")));
        ASSERT_FALSE(cursor->Eof());
        // 12.5 has an exact binary form, so the comparison needs no tolerance, while a column that
        // cut off decimals would show at once.
        EXPECT_EQ(cursor->Fields(0)->AsFloat(), 12.5);
        EXPECT_EQ(cursor->Fields(1)->AsString(), "x");
        // The cursor has to be closed first: SQLite refuses to drop a table while a statement is
        // still reading it.
        cursor.reset();
        EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
    }
}

} // namespace
