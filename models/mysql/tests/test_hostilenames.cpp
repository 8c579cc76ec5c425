// Names that try to leave their quotes, against every SQL model that runs here: SQLite files,
// Firebird's embedded engine, MariaDB, PostgreSQL through ODBC, SQLite through ODBC (ADO) and an
// ODBC data source (BDE). Each case checks the database afterwards through its own connection.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <functional>

#include "dbtesthelp.h"
#include "firebirddb.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "udbado.h"
#include "udbbde.h"
#include "udbib.h"
#include "udbmysql.h"

namespace
{

const QString sqliteOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

// The servers and files the engines need, made once for the program.
struct Servers {
    QTemporaryDir dir;
    QString firebirdTemplate;
    QString firebirdProblem;
    PostgresServer *postgres = nullptr;
    QString postgresProblem;
    int files = 0;

    QString newFile(const QString &suffix)
    {
        return dir.filePath(QStringLiteral("db%1.%2").arg(++files).arg(suffix));
    }
};
Servers *servers = nullptr;

class HostileEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ensureApplication();
        servers = new Servers;
        QDir(servers->dir.path()).mkpath(QStringLiteral("lock"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(servers->dir.filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(servers->dir.path()));
        servers->firebirdTemplate = servers->dir.filePath(QStringLiteral("template.fdb"));
        servers->firebirdProblem = QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))
                                       ? CreateFirebirdDatabase(servers->firebirdTemplate)
                                       : QStringLiteral("Qt's QIBASE driver is not installed");
        SharedMariaDB::Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                                            "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'"));
        servers->postgres = new PostgresServer;
        if (!servers->postgres->Start(servers->postgresProblem)) {
            delete servers->postgres;
            servers->postgres = nullptr;
        }
        // The BDE alias: a data source of the user's own odbc.ini.
        const QString ini = servers->dir.filePath(QStringLiteral("odbc.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[kelhostile]\nDriver=%1\nDatabase=%2\n")
                    .arg(sqliteOdbcLibrary, servers->dir.filePath(QStringLiteral("bde.sqlite")))
                    .toUtf8());
        qputenv("ODBCINI", QFile::encodeName(ini));
    }
    void TearDown() override
    {
        SharedMariaDB::Stop();
        if (servers->postgres)
            servers->postgres->Stop();
        delete servers->postgres;
        delete servers;
        servers = nullptr;
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

// An engine: why it cannot run here (empty when it can) and a model on an empty database.
struct Engine {
    const char *name;
    QChar quote; // of the test's own statements
    std::function<QString()> problem;
    std::function<std::unique_ptr<TMavDBModel>()> open;
};

QString emptySqliteFile()
{
    const QString path = servers->newFile(QStringLiteral("sqlite"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

QString noSqliteOdbc()
{
    return QFile::exists(sqliteOdbcLibrary)
               ? QString()
               : QStringLiteral("the SQLite3 ODBC driver (libsqliteodbc) is missing");
}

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
             QFile::copy(servers->firebirdTemplate, path);
             QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
             return OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), path, QStringLiteral("SYSDBA"),
                                QStringLiteral("x"));
         }},
        {"MariaDB", u'`',
         [] {
             if (!MariaDBServer::Available())
                 return QStringLiteral("MariaDB server binaries are missing");
             return SharedMariaDB::Server ? QString() : SharedMariaDB::StartError;
         },
         [] {
             SharedMariaDB::Server->Sql(
                 QStringLiteral("DROP DATABASE IF EXISTS hostile; CREATE DATABASE hostile"));
             return OpenDbModel(QStringLiteral("NATIVE-MYSQL"),
                                QStringLiteral("127.0.0.1;%1;hostile;").arg(SharedMariaDB::Server->Port),
                                QStringLiteral("kel"), QStringLiteral("kel-secret"));
         }},
        {"PostgreSQL over ODBC", u'"',
         [] { return servers->postgres ? QString() : servers->postgresProblem; },
         [] {
             auto model = OpenDbModel(QStringLiteral("ADO"), servers->postgres->ConnectString(),
                                      QStringLiteral("kel"), serverPassword);
             model->ExecStatement(QStringLiteral("DROP SCHEMA public CASCADE"));
             model->ExecStatement(QStringLiteral("CREATE SCHEMA public"));
             return model;
         }},
        {"SQLite over ODBC (ADO)", u'"', noSqliteOdbc,
         [] {
             return OpenDbModel(QStringLiteral("ADO"),
                                QStringLiteral("DRIVER={SQLite3};Database=") + emptySqliteFile(), QString(),
                                QString());
         }},
        {"ODBC data source (BDE)", u'"', noSqliteOdbc,
         [] {
             QFile::remove(servers->dir.filePath(QStringLiteral("bde.sqlite")));
             return OpenDbModel(QStringLiteral("BDE"), QStringLiteral("kelhostile"), QString(), QString());
         }},
    };
    return list;
}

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

class HostileNames : public ::testing::TestWithParam<size_t>
{
protected:
    const Engine &engine() const { return engines()[GetParam()]; }

    void SetUp() override
    {
        const QString why = engine().problem();
        if (!why.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << engine().name << " cannot run: " << why.toStdString();
            GTEST_SKIP() << engine().name << " cannot run: " << why.toStdString();
        }
        ResetFormatSettings();
        model = engine().open();
        ASSERT_TRUE(model);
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
        const QChar q = engine().quote;
        return q + QString(name).replace(q, QString(2, q)) + q;
    }

    qint64 count(const QString &sql)
    {
        SqlConnection *c = connectionOf(model.get());
        EXPECT_NE(c, nullptr);
        auto cursor = c->OpenCursor(sql);
        return cursor->Eof() ? -1 : cursor->Fields(0)->AsInteger();
    }
    qint64 victims() { return count(QStringLiteral("SELECT COUNT(*) FROM victim")); }

    std::unique_ptr<TMavDBModel> model;
};

TEST_P(HostileNames, DroppingANameInQuotesOrBracketsNeverDropsTheTableItNames)
{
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
    model->Update(&change, &where, QStringLiteral("target"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target WHERE v = 9")), 1);

    where.GetField(0)->SetValue(QStringLiteral("2"));
    model->Delete(&where, QStringLiteral("target"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM target WHERE %1 = 2").arg(quoted(keyColumn))), 0);
}

TEST_P(HostileNames, ANameHoldingALineBreakOrNulIsRefusedAndRunsNothing)
{
    const QString names[] = {QStringLiteral("x INTEGER);\nDROP TABLE victim;\n--"),
                             QStringLiteral("x INTEGER);\r\nDROP TABLE victim;\r\n--"),
                             QStringLiteral("x INTEGER);\rDROP TABLE victim;\r--"),
                             QString::fromUtf16(u"a\0b", 3)};
    for (const QString &name : names) {
        TMavDefaultProperties column(model.get());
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
    model->InfoTables();
    for (const QString &table : model->Tables->toQStringList())
        EXPECT_EQ(table.compare(QLatin1String("made"), Qt::CaseInsensitive) == 0, false);
}

TEST_P(HostileNames, NamesHoldingEveryQuoteCharacterRoundTrip)
{
    const QString table = QStringLiteral("t\"[x]`");
    const QString column = QStringLiteral("c\"[y]`");
    TMavDefaultProperties ddl(model.get());
    ddl.SetTableName(table);
    ddl.Fields->AddField(column, kft_integer, 0, 0);
    ddl.CreateTable();
    TMavFields row;
    row.AddField(column, kft_integer, QStringLiteral("7"));
    model->Insert(&row, table);
    EXPECT_EQ(
        count(QStringLiteral("SELECT %1 FROM %2").arg(model->QuoteName(column), model->QuoteName(table))), 7);
    ddl.DropTable();
    model->InfoTables();
    EXPECT_FALSE(model->Tables->toQStringList().contains(table));
    EXPECT_EQ(victims(), 1);
}

INSTANTIATE_TEST_SUITE_P(EverySqlModel, HostileNames, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             QString name = QString::fromLatin1(engines()[info.param].name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });

} // namespace
