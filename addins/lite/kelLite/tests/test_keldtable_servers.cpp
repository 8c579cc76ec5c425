// The table list of a connection, read from the tree, on every SQL engine the tests start: a
// database holding a table and a view lists the table alone; on the MariaDB server, whose user
// sees other databases and the server's own schemas, only the tables of the connection's own
// database are listed, natively and through the ODBC driver.
#include "enginetest.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "tablefixture.h"
#include "udbbde.h"

namespace
{

struct Engine {
    const char *name;
    QString model, dialect, login, password;
    QString check; // Qt driver of the engine's own connection
};

const Engine engines[] = {
    {"SQLite", "NATIVE-SQLITE", "SQLite", {}, {}, "QSQLITE"},
    {"SQLiteODBC", "ADO", "SQLite", {}, {}, "QSQLITE"},
    {"PostgreSQLODBC", "ADO", "PostgreSQL", "kel", serverPassword, "QPSQL"},
    {"MariaDB", "NATIVE-MYSQL", "MySQL", "kel", "pw", "QMYSQL"},
    {"MariaDBODBC", "ADO", "MySQL", "kel", "pw", "QMYSQL"},
    {"Firebird", "NATIVE-INTERBASE", "Firebird", "SYSDBA", "x", "QIBASE"},
};

class EngineTables : public EngineTest, public ::testing::WithParamInterface<size_t>
{
protected:
    const Engine &engine() const { return engines[GetParam()]; }
    QString engineName() const { return QString::fromLatin1(engine().name); }

    void SetUp() override
    {
        startOn(engine().name, [this] { return makeDatabase(); });
    }

    // A fresh database for the engine; why it cannot run here, empty when it can.
    QString makeDatabase()
    {
        own.driver = engine().check;
        own.login = engine().login;
        own.password = engine().password;
        const QString e = engineName();
        if (e.startsWith("SQLite")) {
            own.database = app + "tables.sqlite";
            QFile(own.database).open(QIODevice::WriteOnly);
            if (e == "SQLite") {
                alias = own.database;
                return {};
            }
            alias = "DRIVER={SQLite3};Database=" + own.database;
            return OdbcDriverNames().contains("SQLite3") ? QString() : QString("no SQLite3 ODBC driver");
        }
        if (e == "PostgreSQLODBC") {
            if (!postgres)
                return postgresProblem;
            alias = postgres->ConnectString();
            own.port = postgres->Port;
            own.database = "postgres";
            return own.exec({"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"});
        }
        if (e.startsWith("MariaDB")) {
            if (!SharedMariaDB::Server)
                return MariaDBServer::Available() ? SharedMariaDB::StartError : QString("no MariaDB server");
            // Another database beside, whose table the user sees too.
            SharedMariaDB::Server->Sql("DROP DATABASE IF EXISTS tables; CREATE DATABASE tables; "
                                       "DROP DATABASE IF EXISTS elsewhere; CREATE DATABASE elsewhere; "
                                       "CREATE TABLE elsewhere.stranger (id INTEGER)");
            own.port = SharedMariaDB::Server->Port;
            own.database = "tables";
            if (e == "MariaDB") {
                alias = QString("127.0.0.1;%1;tables;").arg(own.port);
                return {};
            }
            alias =
                QString("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=tables").arg(own.port);
            return OdbcDriverNames().contains("MariaDB Unicode") ? QString()
                                                                 : QString("no MariaDB ODBC driver");
        }
        if (!firebirdAvailable())
            return "Firebird (isql-fb, QIBASE) is missing";
        // The embedded engine reads its lock directory once: one for the program.
        static QTemporaryDir engineDir;
        static int databases = 0;
        QString why;
        own.database = makeFirebirdDatabase(engineDir.filePath(QString::number(++databases)), why);
        alias = own.database;
        return why;
    }

    QString alias;
};

TEST_P(EngineTables, theTableListHoldsTheTablesOfItsOwnDatabase_noViewNorSystemTable)
{
    ASSERT_EQ(own.exec({"CREATE TABLE goods (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))",
                        "CREATE VIEW cheap AS SELECT id, name FROM goods"}),
              "");
    TKelItemObject *connection = addTestConnection(connections, engine().model, alias, engine().dialect,
                                                   engine().login, engine().password);
    ASSERT_NE(KelConnectionModel(connection), nullptr) << errors.join('\n').toStdString();
    TKelListObject *tables = listOf(connection, KelLiteType::TableList);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(names(tables), QStringList{"goods"}) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTables, ::testing::Range<size_t>(0, std::size(engines)),
                         [](const ::testing::TestParamInfo<size_t> &aInfo) {
                             return std::string(engines[aInfo.param].name);
                         });

} // namespace
