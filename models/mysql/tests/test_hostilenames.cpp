// Names that try to leave their quotes, against every SQL model that runs here: SQLite files,
// Firebird's embedded engine, MariaDB, PostgreSQL through ODBC, SQLite through ODBC (ADO) and an
// ODBC data source (BDE). Each case checks the database afterwards through its own connection;
// SQLite files and Firebird databases are read back with the engine's own driver (Qt's).
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <functional>

#include "dbtesthelp.h"
#include "everymodel.h"
#include "kelsql.h"
#include "kelsqlite.h"
#include "udbado.h"
#include "udbbde.h"
#include "udbib.h"
#include "udbmysql.h"

namespace
{

// The path serves twice: noSqliteOdbc() checks that the file exists, and the odbc.ini written in
// SetUp() gives it as the Driver of the data source. The ADO engine asks for the driver by the
// name SQLite3 instead, so that name must be registered with the ODBC driver manager as well.
const QString sqliteOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

// Null until HostileEnvironment::SetUp() has run. The list in engines() is built before that, when
// googletest names the cases, so its functions may follow this pointer only when a running test
// calls them.
EngineServers *servers = nullptr;
// The file of the database the engine opened last (SQLite and Firebird), read back beside it.
QString openedFile;

// googletest runs this once around the whole program, so the servers start a single time and not
// for each engine or test.
class HostileEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Start() comes before the odbc.ini, and both come before the first model opens:
        // WriteOdbcIni() sets ODBCINI, which the driver manager reads when it looks up a data
        // source.
        servers = new EngineServers;
        servers->Start();
        // The BDE alias: a data source of the user's own odbc.ini.
        servers->WriteOdbcIni(
            QStringLiteral("[kelhostile]\nDriver=%1\nDatabase=%2\n")
                .arg(sqliteOdbcLibrary, servers->dir.filePath(QStringLiteral("bde.sqlite"))));
    }
    void TearDown() override
    {
        // Deleting the object removes its temporary directory but stops no server, as
        // EngineServers has no destructor of its own. Stop() therefore has to run first.
        servers->Stop();
        delete servers;
        servers = nullptr;
    }
};

// The initializer of this variable is what registers the environment, before main() runs.
// googletest takes ownership of the object and deletes it, so nothing here may delete it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

// An engine: why it cannot run here (empty when it can) and a model on an empty database.
struct Engine {
    const char *name;
    QChar quote; // of the test's own statements
    // Asked in SetUp() before open(). A text that is not empty skips the case, or fails it when CI
    // is set.
    std::function<QString()> problem;
    // Each call prepares an empty database, so tests of one engine do not see each other's tables.
    // It also sets openedFile, or clears it for the two servers, and readBack() chooses its way of
    // reading by that.
    std::function<std::unique_ptr<TMavDBModel>()> open;
};

QString emptySqliteFile()
{
    // The suffix matters: readBack() knows a SQLite file by ".sqlite". Opening for writing creates
    // a file of zero bytes, which SQLite accepts as an empty database.
    const QString path = servers->newFile(QStringLiteral("sqlite"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    openedFile = path;
    return path;
}

QString noSqliteOdbc()
{
    return QFile::exists(sqliteOdbcLibrary)
               ? QString()
               : QStringLiteral("the SQLite3 ODBC driver (libsqliteodbc) is missing");
}

// A test's parameter is the position in this list, 0 to 5, so a new entry also needs a higher
// upper bound in the instantiation at the end of the file. The static list is built on the first
// call and only stores the functions; no server is touched then.
const std::vector<Engine> &engines()
{
    static const std::vector<Engine> list = {
        {"SQLite", u'"', [] { return QString(); },
         [] {
             return OpenDbModel(QStringLiteral("NATIVE-SQLITE"), emptySqliteFile(), QString(), QString());
         }},
        {"Firebird", u'"', [] { return servers->firebirdProblem; },
         [] {
             const QString path = servers->newFile(QStringLiteral("fdb"));
             // Copying a ready template spares each test the creation of a Firebird database.
             // QFile::copy() takes the permissions over too, so read and write access for the
             // owner is set on the copy explicitly.
             QFile::copy(servers->firebirdTemplate, path);
             QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
             openedFile = path;
             return OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), path, QStringLiteral("SYSDBA"),
                                QStringLiteral("x"));
         }},
        {"MariaDB", u'`',
         [] {
             // Missing binaries are reported first. After that a null Server means that the start
             // did not succeed, and StartError goes out as the reason.
             if (!MariaDBServer::Available())
                 return QStringLiteral("MariaDB server binaries are missing");
             return SharedMariaDB::Server ? QString() : SharedMariaDB::StartError;
         },
         [] {
             openedFile.clear();
             // The server's own connection makes the database before the model opens, because the
             // alias below already names it. With utf8mb4 it can hold the Czech letters of the
             // last test.
             SharedMariaDB::Server->Sql(QStringLiteral(
                 "DROP DATABASE IF EXISTS hostile; CREATE DATABASE hostile CHARACTER SET utf8mb4"));
             return OpenDbModel(QStringLiteral("NATIVE-MYSQL"),
                                QStringLiteral("127.0.0.1;%1;hostile;").arg(SharedMariaDB::Server->Port),
                                QStringLiteral("kel"), QStringLiteral("kel-secret"));
         }},
        {"PostgreSQL over ODBC", u'"',
         [] { return servers->postgres ? QString() : servers->postgresProblem; },
         [] {
             openedFile.clear();
             auto model = OpenDbModel(QStringLiteral("ADO"), servers->postgres->ConnectString(),
                                      QStringLiteral("kel"), serverPassword);
             // The tests of this engine share one PostgreSQL database. Dropping the schema with
             // CASCADE takes the tables of the test before with it, and the new schema gives
             // unqualified names a place again.
             model->ExecStatement(QStringLiteral("DROP SCHEMA public CASCADE"));
             model->ExecStatement(QStringLiteral("CREATE SCHEMA public"));
             return model;
         }},
        {"SQLite over ODBC (ADO)", u'"', noSqliteOdbc,
         [] {
             // emptySqliteFile() sets openedFile here too, so what the model writes through ODBC
             // is read back by Qt's SQLite driver, without ODBC in between.
             return OpenDbModel(QStringLiteral("ADO"),
                                QStringLiteral("DRIVER={SQLite3};Database=") + emptySqliteFile(), QString(),
                                QString());
         }},
        {"ODBC data source (BDE)", u'"', noSqliteOdbc,
         [] {
             // The data source has its file name fixed in odbc.ini, so a new name for each test is
             // not possible. The old file is removed instead and SQLite creates it again; when
             // there is none yet, remove() just answers false.
             QFile::remove(servers->dir.filePath(QStringLiteral("bde.sqlite")));
             openedFile = servers->dir.filePath(QStringLiteral("bde.sqlite"));
             return OpenDbModel(QStringLiteral("BDE"), QStringLiteral("kelhostile"), QString(), QString());
         }},
    };
    return list;
}

// Tries the model classes one after the other, each having its own Connection(). A class not
// listed here gives nullptr, which count() reports as a failure, so an engine with a new model
// class needs its line here.
SqlConnection *connectionOf(TMavDBModel *model)
{
    if (auto *m = dynamic_cast<TMavSQLiteModel *>(model))
        return m->Connection();
    if (auto *m = dynamic_cast<TMavNativeInterbase *>(model))
        return m->Connection();
    if (auto *m = dynamic_cast<TMavNativeMySQL *>(model))
        return m->Connection();
    if (auto *m = dynamic_cast<TMavAdoModel *>(model))
        return m->Connection();
    if (auto *m = dynamic_cast<TMavBdeModel *>(model))
        return m->Connection();
    return nullptr;
}

// Record fields hold their names in lower case: the name is lower case, so that the engines that
// compare quoted names with case find it.
const QString keyColumn = QStringLiteral("[k] > 0 or [k]");

// The parameter is an index into engines(). SetUp() gives each test an open model and two tables:
// victim with one row, which the hostile names try to drop, and target with the keys 1 to 3 under
// the column keyColumn.
class HostileNames : public ::testing::TestWithParam<size_t>
{
protected:
    const Engine &engine() const { return engines()[GetParam()]; }

    void SetUp() override
    {
        // Must stand before open(), which follows pointers that are null when a server did not
        // start. The macro returns from SetUp(), and googletest then leaves out the body of the
        // test.
        KEL_REQUIRE_ENGINE(engine().name, engine().problem());
        ResetFormatSettings();
        model = engine().open();
        ASSERT_TRUE(model);
        // The column name is itself a piece of SQL. Put into a statement without quotes and
        // followed by "= 1", it would read as the condition [k] > 0 or [k] = 1 and no longer as
        // one column.
        const QString k = quoted(keyColumn);
        for (const QString &sql : {QStringLiteral("CREATE TABLE victim (k INTEGER)"),
                                   QStringLiteral("INSERT INTO victim VALUES (1)"),
                                   QStringLiteral("CREATE TABLE target (%1 INTEGER, v INTEGER)").arg(k),
                                   QStringLiteral("INSERT INTO target (%1, v) VALUES (1, 0)").arg(k),
                                   QStringLiteral("INSERT INTO target (%1, v) VALUES (2, 0)").arg(k),
                                   QStringLiteral("INSERT INTO target (%1, v) VALUES (3, 0)").arg(k)})
            model->ExecStatement(sql);
    }

    QString quoted(const QString &name) const
    {
        // A quote inside the name is doubled, so with the double quote a"b becomes "a""b". The
        // tests quote with this and not with the model's QuoteName(), so that a mistake in the
        // model cannot hide on both sides.
        const QChar q = engine().quote;
        return q + QString(name).replace(q, QString(2, q)) + q;
    }

    qint64 count(const QString &sql)
    {
        // Runs on the model's connection and gives the first column of the first row, or -1
        // without a row, which cannot be mistaken for a count of 0. Unlike readBack() it catches
        // nothing, so a query on a dropped table ends the test with an exception.
        SqlConnection *c = connectionOf(model.get());
        EXPECT_NE(c, nullptr);
        auto cursor = c->OpenCursor(sql);
        return cursor->Eof() ? -1 : cursor->Fields(0)->AsInteger();
    }
    // SetUp() inserts one row, so 1 means that the table still exists and kept its row.
    qint64 victims() { return count(QStringLiteral("SELECT COUNT(*) FROM victim")); }

    // The rows of a query, columns joined with "|", read with the engine's own driver: Qt's
    // SQLite driver on the file, Qt's Firebird driver on the database; the servers through the
    // model's connection. A failing query gives "ERROR" and the message.
    QStringList readBack(const QString &sql)
    {
        if (openedFile.endsWith(QLatin1String(".sqlite")))
            return sqliteRows(openedFile, sql);
        QStringList rows;
        if (openedFile.endsWith(QLatin1String(".fdb"))) {
            // Qt keeps its connections by name in one list for the program. A fresh UUID keeps
            // this one apart from others that are open at the same time.
            const QString name = QUuid::createUuid().toString();
            {
                // The database handle and the query live in a block of their own, because both
                // must be gone before removeDatabase(); otherwise Qt warns that the connection is
                // still in use.
                QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
                c.setDatabaseName(openedFile);
                c.setUserName(QStringLiteral("SYSDBA"));
                c.setPassword(QStringLiteral("x"));
                c.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
                if (!c.open())
                    rows << QStringLiteral("ERROR ") + c.lastError().text();
                QSqlQuery q(c);
                // After a failed open or exec the query holds no result, next() answers false, and
                // the error row is the whole answer.
                if (c.isOpen() && !q.exec(sql))
                    rows << QStringLiteral("ERROR ") + q.lastError().text();
                while (q.next()) {
                    QStringList columns;
                    for (int i = 0; i < q.record().count(); ++i)
                        columns << q.value(i).toString();
                    rows << columns.join(u'|');
                }
            }
            QSqlDatabase::removeDatabase(name);
            return rows;
        }
        SqlConnection *c = connectionOf(model.get());
        // A failure becomes a row that starts with ERROR, as in the Firebird branch, so a test can
        // expect an error without knowing which way the rows were read.
        try {
            auto cursor = c->OpenCursor(sql);
            for (; !cursor->Eof(); cursor->Next()) {
                QStringList columns;
                for (int i = 0; i < cursor->FieldCount(); ++i)
                    columns << cursor->Fields(i)->AsString();
                rows << columns.join(u'|');
            }
        } catch (const EDatabaseError &e) {
            rows << QStringLiteral("ERROR ") + e.Message();
        }
        return rows;
    }

    // The rows the model reads of a table through a select of its listed columns (as a data
    // page does), each row's values joined with "|".
    QStringList viewed(const QString &table, TMavFields *columns)
    {
        TMavSelector s(model.get());
        auto select = std::make_unique<TMavFields>();
        // The selector takes ownership of its select list, so it gets a copy and the caller can go
        // on using columns.
        select->CopyFields(columns);
        s.SetSelect(std::move(select));
        // TMavKeepCase leaves the name as written. Without it the field would hold the lower case
        // form, and "Stock" would be looked for as "stock".
        s.From->AddField(table, kft_string, {}, TMavKeepCase{});
        // Sorting by the first listed column gives the rows a fixed order, which the tests compare
        // against.
        s.Order->AddField(columns->GetField(0)->Name(), kft_integer, QStringLiteral("0"), TMavKeepCase{});
        s.Execute();
        QStringList rows;
        for (int r = 0; r < s.Rows->Count(); ++r) {
            QStringList values;
            for (TMavField *f : *s.Rows->GetRow(r))
                values << f->GetString();
            rows << values.join(u'|');
        }
        return rows;
    }

    std::unique_ptr<TMavDBModel> model;
};

TEST_P(HostileNames, DroppingANameInQuotesOrBracketsNeverDropsTheTableItNames)
{
    // The first three wrap the name in quotes or brackets that a model might take for its own; the
    // last three close such a quote and add a statement. Each whole text has to count as the name
    // of a table that does not exist.
    for (const char *name : {"[victim]", "\"victim\"", "`victim`", "victim\"; DROP TABLE victim; --",
                             "victim`; DROP TABLE victim; --", "victim]; DROP TABLE victim; --"}) {
        TMavDefaultProperties ddl(model.get());
        ddl.SetTableName(QString::fromUtf8(name));
        EXPECT_THROW(ddl.DropTable(), EAbort) << name; // no table of that name
        EXPECT_EQ(victims(), 1) << name;
    }
}

TEST_P(HostileNames, AKeyColumnNamedLikeAConditionDeletesAndUpdatesOneRowOnly)
{
    TMavFields change;
    change.AddField(QStringLiteral("v"), kft_integer)->SetInteger(9);
    TMavFields where;
    where.AddField(keyColumn, kft_integer, QStringLiteral("1"));
    // All three rows start with v = 0 and the condition names key 1, so one row with 9 is right.
    // If the name acted as a condition, more rows could match.
    model->Update(&change, &where, QStringLiteral("target"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target WHERE v = 9")), 1);

    where.GetField(0)->SetValue(QStringLiteral("2"));
    // The same condition now asks for key 2. Two rows left show that one was deleted, and the
    // count by key below shows that it was the right one.
    model->Delete(&where, QStringLiteral("target"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target WHERE %1 = 2").arg(quoted(keyColumn))), 0);
}

TEST_P(HostileNames, ANameHoldingALineBreakOrNulIsRefusedAndRunsNothing)
{
    // The texts break the line with LF, CRLF and CR; where scripts are split at lines ending in a
    // semicolon, such a break could make DROP TABLE a statement of its own. The last name holds a
    // NUL, and its explicit length of 3 keeps the text from ending there.
    const QString names[] = {QStringLiteral("x INTEGER);\nDROP TABLE victim;\n--"),
                             QStringLiteral("x INTEGER);\r\nDROP TABLE victim;\r\n--"),
                             QStringLiteral("x INTEGER);\rDROP TABLE victim;\r--"),
                             QString::fromUtf16(u"a\0b", 3)};
    for (const QString &name : names) {
        TMavDefaultProperties column(model.get());
        // The table has a plain name here, so the refusal can only come from the column. Further
        // down the same text is tried as the table's name and directly in QuoteName().
        column.SetTableName(QStringLiteral("made"));
        column.Fields->AddField(name, kft_integer, 0, 0);
        try {
            column.CreateTable();
            ADD_FAILURE() << "created a column named " << name.toStdString();
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("line break or a NUL")))
                << e.Message().toStdString();
        }
        TMavDefaultProperties table(model.get());
        table.SetTableName(name);
        table.Fields->AddField(QStringLiteral("x"), kft_integer, 0, 0);
        EXPECT_THROW(table.CreateTable(), EAbort);
        EXPECT_THROW(model->QuoteName(name), EAbort);
        EXPECT_EQ(victims(), 1);
    }
    // Reads the list from the database again: no table "made" in it means that the refusal came
    // before CREATE TABLE ran.
    model->InfoTables();
    for (const QString &table : model->Tables->toQStringList())
        EXPECT_EQ(table.compare(QLatin1String("made"), Qt::CaseInsensitive) == 0, false);
}

TEST_P(HostileNames, NamesHoldingEveryQuoteCharacterRoundTrip)
{
    // Holds the double quote, both brackets and the backtick, so whichever character an engine
    // quotes with occurs in the name. With double quotes the table is written "t""[x]`".
    const QString table = QStringLiteral("t\"[x]`");
    const QString column = QStringLiteral("c\"[y]`");
    TMavDefaultProperties ddl(model.get());
    ddl.SetTableName(table);
    ddl.Fields->AddField(column, kft_integer, 0, 0);
    ddl.CreateTable();
    TMavFields row;
    row.AddField(column, kft_integer, QStringLiteral("7"));
    model->Insert(&row, table);
    // Here the model's own QuoteName() builds the query, so the 7 comes back only if it writes the
    // names as CreateTable() and Insert() did.
    EXPECT_EQ(
        count(QStringLiteral("SELECT %1 FROM %2").arg(model->QuoteName(column), model->QuoteName(table))), 7);
    ddl.DropTable();
    model->InfoTables();
    EXPECT_FALSE(model->Tables->toQStringList().contains(table));
    EXPECT_EQ(victims(), 1);
}

// Columns the engine keeps as written: lower case (which Firebird does not fold to), reserved
// words in lower case, quotes inside the name. Each is listed, read, changed, written by an
// insert and matched by a condition under its own name.
TEST_P(HostileNames, EveryColumnOfATableIsReadEditedAndWrittenUnderItsOwnName)
{
    const QStringList names = {QStringLiteral("v"),
                               QStringLiteral("order"),
                               QStringLiteral("select"),
                               QStringLiteral("dq\"x"),
                               QStringLiteral("x\"; DROP TABLE victim; --"),
                               QStringLiteral("\"stock\"")};
    QStringList definitions = {
        QStringLiteral("%1 INTEGER NOT NULL PRIMARY KEY").arg(quoted(QStringLiteral("id")))};
    QStringList quotedNames = {quoted(QStringLiteral("id"))};
    QStringList firstRow = {QStringLiteral("1")};
    // The three lists grow together, so position i + 1 means the same column in each; position 0
    // is the key. For i = 1 they get "order" VARCHAR(40), "order" and 'a1', with the quotes of the
    // engine.
    for (int i = 0; i < names.size(); ++i) {
        definitions << quoted(names[i]) + QStringLiteral(" VARCHAR(40)");
        quotedNames << quoted(names[i]);
        firstRow << QStringLiteral("'a%1'").arg(i);
    }
    model->ExecStatement(QStringLiteral("CREATE TABLE %1 (%2)")
                             .arg(quoted(QStringLiteral("Stock")), definitions.join(QStringLiteral(", "))));
    model->ExecStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(quoted(QStringLiteral("Stock")), quotedNames.join(QStringLiteral(", ")),
                                  firstRow.join(QStringLiteral(", "))));
    model->InfoTables();
    const QStringList tables = model->Tables->toQStringList();
    ASSERT_TRUE(tables.contains(QStringLiteral("Stock"))) << tables.join(u'|').toStdString();

    std::unique_ptr<TMavFields> columns = model->GetTableFields(QStringLiteral("Stock"));
    // Six names and the key make seven columns. The loops below index columns by position and
    // count on this.
    ASSERT_EQ(columns->Count(), names.size() + 1);
    EXPECT_EQ(viewed(QStringLiteral("Stock"), columns.get()),
              QStringList{QStringLiteral("1|a0|a1|a2|a3|a4|a5")});

    // Every column changed, the row found by its key; a second row inserted.
    TMavFields change, where, row;
    where.AddField(columns->GetField(0)->Name(), kft_integer, QStringLiteral("1"), TMavKeepCase{});
    row.AddField(columns->GetField(0)->Name(), kft_integer, QStringLiteral("2"), TMavKeepCase{});
    // Starts at 1 because field 0 is the key. The values use i - 1 to match the index in names, so
    // the column of names[0] gets b0 in the changed row and c0 in the new one.
    for (int i = 1; i < columns->Count(); ++i) {
        change.AddField(columns->GetField(i)->Name(), kft_string, {}, TMavKeepCase{})
            ->SetString(QStringLiteral("b%1").arg(i - 1));
        row.AddField(columns->GetField(i)->Name(), kft_string, QStringLiteral("c%1").arg(i - 1),
                     TMavKeepCase{});
    }
    model->Update(&change, &where, QStringLiteral("Stock"));
    model->Insert(&row, QStringLiteral("Stock"));
    // A condition on each column matches its own value only.
    for (int i = 1; i < columns->Count(); ++i) {
        // The value c with this number stands in the second row alone, so the answer must be one
        // row with id 2. A condition that lost its column name could match both rows or none.
        TMavFields on;
        on.AddField(columns->GetField(i)->Name(), kft_string, QStringLiteral("c%1").arg(i - 1),
                    TMavKeepCase{});
        TMavSelector s(model.get());
        auto select = std::make_unique<TMavFields>();
        select->CopyFields(columns.get());
        s.SetSelect(std::move(select));
        s.SetWhere(std::make_unique<TMavFields>());
        s.Where->CopyFields(&on);
        s.From->AddField(QStringLiteral("Stock"), kft_string, {}, TMavKeepCase{});
        s.Execute();
        ASSERT_EQ(s.Rows->Count(), 1) << names[i - 1].toStdString();
        EXPECT_EQ(s.Rows->GetRow(0)->GetField(0)->GetValue(), QStringLiteral("2"))
            << names[i - 1].toStdString();
    }
    // Reads each column by the test's own quoting, in key order: row 1 must hold the changed value
    // and row 2 the inserted one, so "order" gives b1 and c1. This would show a value that landed
    // in a neighbouring column.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(readBack(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(quoted(names[i]), quoted(QStringLiteral("Stock")),
                                    quoted(QStringLiteral("id")))),
                  (QStringList{QStringLiteral("b%1").arg(i), QStringLiteral("c%1").arg(i)}))
            << names[i].toStdString();
    EXPECT_EQ(victims(), 1);
}

// A table whose name holds quotes beside its plain twin: the list names each once, and what
// opens or drops a listed name reaches that table only.
TEST_P(HostileNames, ATableNamedInQuotesAndItsPlainTwinAreListedOpenedAndDroppedApart)
{
    // With double quotes the second name is written """qq""". Code that took the quotes in a
    // listed name for quoting would reach the plain table instead, and the different rows, 1
    // against 2 and 3, show which table was opened.
    const QString plain = QStringLiteral("qq");
    const QString withQuotes = QStringLiteral("\"qq\"");
    for (const QString &sql : {QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(quoted(plain)),
                               QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(quoted(withQuotes)),
                               QStringLiteral("INSERT INTO %1 (n) VALUES (1)").arg(quoted(plain)),
                               QStringLiteral("INSERT INTO %1 (n) VALUES (2)").arg(quoted(withQuotes)),
                               QStringLiteral("INSERT INTO %1 (n) VALUES (3)").arg(quoted(withQuotes))})
        model->ExecStatement(sql);
    model->InfoTables();
    QStringList twins = model->Tables->toQStringList();
    // Takes out the tables of SetUp(). They were created without quotes and Firebird lists such
    // names in upper case, hence the comparison without case.
    twins.removeIf([](const QString &t) {
        return t.compare(QLatin1String("victim"), Qt::CaseInsensitive) == 0 ||
               t.compare(QLatin1String("target"), Qt::CaseInsensitive) == 0;
    });
    ASSERT_EQ(twins.size(), 2) << twins.join(u'|').toStdString();
    ASSERT_NE(twins[0], twins[1]);
    // Each listed name opens its own table: one holds the row 1, the other the rows 2 and 3.
    QString listedWithQuotes;
    QStringList seen;
    for (const QString &t : twins) {
        std::unique_ptr<TMavFields> columns = model->GetTableFields(t);
        ASSERT_EQ(columns->Count(), 1) << t.toStdString();
        const QStringList rows = viewed(t, columns.get());
        seen << rows.join(u',');
        // Two rows mark the table with quotes in its name. The drop below then uses the name
        // exactly as the model listed it.
        if (rows.size() == 2)
            listedWithQuotes = t;
    }
    // The order of the list is up to the engine, so the contents are sorted before they are
    // compared.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2,3")}));
    ASSERT_FALSE(listedWithQuotes.isEmpty());

    TMavDefaultProperties ddl(model.get());
    ddl.SetTableName(listedWithQuotes);
    ddl.DropTable();
    EXPECT_EQ(readBack(QStringLiteral("SELECT n FROM %1").arg(quoted(plain))),
              QStringList{QStringLiteral("1")});
    // value(0) gives an empty text when there are no rows, so a table that still exists but is
    // empty fails this check as well.
    EXPECT_TRUE(readBack(QStringLiteral("SELECT n FROM %1").arg(quoted(withQuotes)))
                    .value(0)
                    .startsWith(QLatin1String("ERROR")));
    model->InfoTables();
    EXPECT_FALSE(model->Tables->toQStringList().contains(listedWithQuotes));
    EXPECT_EQ(victims(), 1);
}

// Czech letters in a table's name, a column's name and a text keep every letter, as
// written by the model and as read back.
TEST_P(HostileNames, NamesAndTextsKeepEveryLetter)
{
    const QString table = QStringLiteral("Žluťoučký");
    const QString column = QStringLiteral("kůň");
    const QString text = QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy");
    TMavDefaultProperties ddl(model.get());
    ddl.SetTableName(table);
    // The text has 31 characters, 43 bytes in UTF-8, so it fits in 60 whether an engine counts
    // characters or bytes.
    ddl.Fields->AddField(column, kft_string, 60, 0);
    ddl.CreateTable();
    TMavFields row;
    row.AddField(column, kft_string, text, TMavKeepCase{});
    model->Insert(&row, table);

    model->InfoTables();
    const QStringList tables = model->Tables->toQStringList();
    EXPECT_TRUE(tables.contains(table)) << tables.join(u'|').toStdString();
    std::unique_ptr<TMavFields> columns = model->GetTableFields(table);
    ASSERT_EQ(columns->Count(), 1);
    EXPECT_EQ(columns->GetField(0)->Name(), column);
    TMavTableProperties described(model.get());
    // A second way to the column names, next to GetTableFields(); both have to give the name with
    // its accents.
    model->GetTableProperties(table, &described);
    ASSERT_EQ(described.Fields->Count(), 1);
    EXPECT_EQ(described.Fields->GetField(0)->Name(), column);
    // trimmed() removes the blanks that a column of fixed length would add at the end.
    EXPECT_EQ(viewed(table, columns.get()).value(0).trimmed(), text);
    const QStringList stored =
        readBack(QStringLiteral("SELECT %1 FROM %2").arg(quoted(column), quoted(table)));
    // If the model garbled the letters alike in writing and reading, the check through viewed()
    // would still pass. Reading the file engines with another driver shows what was really stored.
    EXPECT_EQ(stored.value(0).trimmed(), text) << stored.join(u'|').toStdString();
}

// Range leaves out its upper end, so 0 and 6 give the indexes 0 to 5, one for each entry of
// engines().
INSTANTIATE_TEST_SUITE_P(EverySqlModel, HostileNames, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             // googletest allows no blanks or brackets in the name of a case, so
                             // "SQLite over ODBC (ADO)" becomes SQLiteoverODBCADO. Two engines
                             // must not shrink to the same letters.
                             return EngineCaseName(engines()[info.param].name);
                         });

} // namespace
