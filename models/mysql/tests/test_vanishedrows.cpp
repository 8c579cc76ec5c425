// A row written by its key after another connection deleted it, on every model that runs here:
// SQLite files, Firebird's embedded engine, MariaDB (native, and through its ODBC driver named in
// the string or as a data source), PostgreSQL and SQLite through ODBC, the BDE models (an ODBC
// data source, a directory of dBase tables) and the dBase and XML file models. The engine's count
// of the rows reached decides: none is an error naming the table and the key; a row written with
// the values it holds is reached, also where MariaDB counts only the rows it changed.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "dbtesthelp.h"
#include "everymodel.h"
#include "kelsql.h"
#include "kelsqlite.h"
#include "udbmysql.h"

namespace
{

const QString odbcDrivers = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
const QString sqliteOdbcLibrary = odbcDrivers + QStringLiteral("libsqlite3odbc.so");
const QString mariadbOdbcLibrary = odbcDrivers + QStringLiteral("libmaodbc.so");

EngineServers *servers = nullptr;

class VanishedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        servers = new EngineServers;
        servers->Start();
        // Data sources of the user's own odbc.ini: a SQLite file (the BDE alias) and the MariaDB
        // server, whose options leave out the driver's count of the rows an UPDATE matched.
        QString ini = QStringLiteral("[kelvanish]\nDriver=%1\nDatabase=%2\n\n")
                          .arg(sqliteOdbcLibrary, servers->dir.filePath(QStringLiteral("bde.sqlite")));
        if (SharedMariaDB::Server)
            ini += QStringLiteral(
                       "[kelmaria]\nDriver=%1\nServer=127.0.0.1\nPort=%2\nDatabase=vanish\nOPTION=1\n")
                       .arg(mariadbOdbcLibrary)
                       .arg(SharedMariaDB::Server->Port);
        servers->WriteOdbcIni(ini);
    }
    void TearDown() override
    {
        servers->Stop();
        delete servers;
        servers = nullptr;
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new VanishedEnvironment);

// The table every case starts from: goods (id key, name) holding 1 apple, 2 pear, 3 plum.
const QStringList goodsStatements = {
    QStringLiteral("CREATE TABLE goods (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"),
    QStringLiteral("INSERT INTO goods (id, name) VALUES (1, 'apple')"),
    QStringLiteral("INSERT INTO goods (id, name) VALUES (2, 'pear')"),
    QStringLiteral("INSERT INTO goods (id, name) VALUES (3, 'plum')")};

void makeGoods(TMavDBModel *model)
{
    for (const QString &sql : goodsStatements)
        model->ExecStatement(sql);
}

// The table made through the model's own table properties and inserts (the file models).
void makeGoodsByProperties(TMavDBModel *model)
{
    std::unique_ptr<TMavTableProperties> table = GetPropertiesClass(model->ModelName)(model);
    table->SetTableName(QStringLiteral("goods"));
    table->Fields->AddField(QStringLiteral("id"), kft_integer, 6, 0);
    table->Fields->AddField(QStringLiteral("name"), kft_string, 20, 0);
    table->CreateTable();
    int id = 0;
    for (const char *name : {"apple", "pear", "plum"}) {
        TMavFields row;
        row.AddField(QStringLiteral("id"), kft_integer, QString::number(++id));
        row.AddField(QStringLiteral("name"), kft_string, QString::fromLatin1(name));
        model->Insert(&row, QStringLiteral("goods"));
    }
}

// A new directory name of the kind: "dbf1", "xml2", ...
QString newDirectory(const QString &kind)
{
    return servers->dir.filePath(kind + QString::number(++servers->files));
}

QString mariadbProblem()
{
    if (!MariaDBServer::Available())
        return QStringLiteral("MariaDB server binaries are missing");
    return SharedMariaDB::Server ? QString() : SharedMariaDB::StartError;
}

// The MariaDB database "vanish" holding the table.
void makeMariaGoods()
{
    SharedMariaDB::Server->Sql(
        QStringLiteral("DROP DATABASE IF EXISTS vanish; CREATE DATABASE vanish; USE vanish; ") +
        goodsStatements.join(QStringLiteral("; ")));
}

QString missing(const QString &library)
{
    return QFile::exists(library) ? QString() : library + QStringLiteral(" is missing");
}

// An engine: why it cannot run here (empty when it can), the database made afresh with the table
// (its alias), and a connection to it (called once for the model under test, once for the other
// connection).
struct Engine {
    const char *name;
    std::function<QString()> problem;
    std::function<QString()> make;
    std::function<std::unique_ptr<TMavDBModel>(const QString &alias)> open;
};

const std::vector<Engine> &engines()
{
    static const auto mariaAdo = [](const QString &alias) {
        return OpenDbModel(QStringLiteral("ADO"), alias, QStringLiteral("kel"), QStringLiteral("kel-secret"));
    };
    static const std::vector<Engine> list = {
        {"SQLite", [] { return QString(); },
         [] {
             const QString path = servers->newFile(QStringLiteral("sqlite"));
             sqliteExec(path, goodsStatements);
             return path;
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("NATIVE-SQLITE"), alias, {}, {}); }},
        {"Firebird", [] { return servers->firebirdProblem; },
         [] {
             const QString path = servers->newFile(QStringLiteral("fdb"));
             QFile::copy(servers->firebirdTemplate, path);
             QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
             makeGoods(OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), path, QStringLiteral("SYSDBA"),
                                   QStringLiteral("x"))
                           .get());
             return path;
         },
         [](const QString &alias) {
             return OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), alias, QStringLiteral("SYSDBA"),
                                QStringLiteral("x"));
         }},
        {"MariaDB", mariadbProblem,
         [] {
             makeMariaGoods();
             return QStringLiteral("127.0.0.1;%1;vanish;").arg(SharedMariaDB::Server->Port);
         },
         [](const QString &alias) -> std::unique_ptr<TMavDBModel> {
             // made by the class itself: the test links the model's library that registers it
             auto model = std::make_unique<TMavNativeMySQL>();
             model->Alias = alias;
             model->User = QStringLiteral("kel");
             model->Password = QStringLiteral("kel-secret");
             model->Open();
             return model;
         }},
        {"MariaDB over ODBC",
         [] {
             const QString why = mariadbProblem();
             return why.isEmpty() ? missing(mariadbOdbcLibrary) : why;
         },
         [] {
             makeMariaGoods();
             return QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=vanish")
                 .arg(SharedMariaDB::Server->Port);
         },
         mariaAdo},
        {"MariaDB data source over ODBC",
         [] {
             const QString why = mariadbProblem();
             return why.isEmpty() ? missing(mariadbOdbcLibrary) : why;
         },
         [] {
             makeMariaGoods();
             return QStringLiteral("DSN=kelmaria");
         },
         mariaAdo},
        {"PostgreSQL over ODBC", [] { return servers->postgres ? QString() : servers->postgresProblem; },
         [] {
             auto model = OpenDbModel(QStringLiteral("ADO"), servers->postgres->ConnectString(),
                                      QStringLiteral("kel"), serverPassword);
             model->ExecStatement(QStringLiteral("DROP SCHEMA public CASCADE"));
             model->ExecStatement(QStringLiteral("CREATE SCHEMA public"));
             makeGoods(model.get());
             return servers->postgres->ConnectString();
         },
         [](const QString &alias) {
             return OpenDbModel(QStringLiteral("ADO"), alias, QStringLiteral("kel"), serverPassword);
         }},
        {"SQLite over ODBC (ADO)", [] { return missing(sqliteOdbcLibrary); },
         [] {
             const QString path = servers->newFile(QStringLiteral("sqlite"));
             sqliteExec(path, goodsStatements);
             return QStringLiteral("DRIVER={SQLite3};Database=") + path;
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("ADO"), alias, {}, {}); }},
        {"ODBC data source (BDE)", [] { return missing(sqliteOdbcLibrary); },
         [] {
             const QString path = servers->dir.filePath(QStringLiteral("bde.sqlite"));
             QFile::remove(path);
             sqliteExec(path, goodsStatements);
             return QStringLiteral("kelvanish");
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("BDE"), alias, {}, {}); }},
        {"dBase directory (BDE)", [] { return QString(); },
         [] {
             const QString path = newDirectory(QStringLiteral("bde"));
             QDir().mkpath(path);
             makeGoodsByProperties(OpenDbModel(QStringLiteral("NATIVE-DBF"), path, {}, {}).get());
             return path + QLatin1Char('/');
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("BDE"), alias, {}, {}); }},
        {"dBase files", [] { return QString(); },
         [] {
             const QString path = newDirectory(QStringLiteral("dbf"));
             QDir().mkpath(path);
             makeGoodsByProperties(OpenDbModel(QStringLiteral("NATIVE-DBF"), path, {}, {}).get());
             return path;
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("NATIVE-DBF"), alias, {}, {}); }},
        {"XML files", [] { return QString(); },
         [] {
             const QString path = newDirectory(QStringLiteral("xml"));
             makeGoodsByProperties(OpenDbModel(QStringLiteral("NATIVE-XML"), path, {}, {}).get());
             return path;
         },
         [](const QString &alias) { return OpenDbModel(QStringLiteral("NATIVE-XML"), alias, {}, {}); }},
    };
    return list;
}

class VanishedRows : public ::testing::TestWithParam<size_t>
{
protected:
    const Engine &engine() const { return engines()[GetParam()]; }

    void SetUp() override
    {
        KEL_REQUIRE_ENGINE(engine().name, engine().problem());
        ResetFormatSettings();
        alias = engine().make();
        model = engine().open(alias);
        other = engine().open(alias);
        ASSERT_TRUE(model && other);
    }

    static std::unique_ptr<TMavFields> key(int aId) { return idKey(aId); }
    static std::unique_ptr<TMavFields> name(const QString &aName) { return nameValue(aName); }
    // The table as a connection reads it: "id|name" by id.
    static QStringList goods(TMavDBModel *aModel)
    {
        TMavSelector s(aModel);
        auto select = std::make_unique<TMavFields>();
        select->AddField(QStringLiteral("id"), kft_integer);
        select->AddField(QStringLiteral("name"), kft_string);
        s.SetSelect(std::move(select));
        s.From->AddField(QStringLiteral("goods"), kft_string, {}, TMavKeepCase{});
        s.Execute();
        QStringList rows;
        for (int r = 0; r < s.Rows->Count(); ++r)
            rows << s.Rows->GetRow(r)->GetField(0)->GetValue().trimmed() + QLatin1Char('|') +
                        s.Rows->GetRow(r)->GetField(1)->GetValue().trimmed();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QString alias;
    std::unique_ptr<TMavDBModel> model;
    std::unique_ptr<TMavDBModel> other;
};

TEST_P(VanishedRows, UpdateOrDeleteOfARowAnotherConnectionDeleted_failsNamingTheTableAndTheKey)
{
    EXPECT_EQ(goods(model.get()), (QStringList{"1|apple", "2|pear", "3|plum"}));
    other->DeleteRow(key(2).get(), QStringLiteral("goods"));
    ASSERT_EQ(goods(other.get()), (QStringList{"1|apple", "3|plum"}));

    const struct {
        const char *kind;
        std::function<void()> write;
    } cases[] = {
        {"updated",
         [&] {
             model->UpdateRow(name(QStringLiteral("pearl")).get(), key(2).get(), QStringLiteral("goods"));
         }},
        {"deleted", [&] { model->DeleteRow(key(2).get(), QStringLiteral("goods")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        try {
            c.write();
            ADD_FAILURE() << "a row that is gone was " << c.kind << " without an error";
        } catch (const ERowVanished &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("The row of goods where id = 2 was not %1: it was changed or "
                                     "deleted meanwhile")
                          .arg(QLatin1String(c.kind)));
        }
        EXPECT_EQ(model->RowsAffected, 0);
    }
    EXPECT_EQ(goods(other.get()), (QStringList{"1|apple", "3|plum"}));
    // The plain statements write every row their conditions match, none included.
    EXPECT_NO_THROW(
        model->Update(name(QStringLiteral("pearl")).get(), key(2).get(), QStringLiteral("goods")));
    EXPECT_EQ(model->RowsAffected, 0);
    EXPECT_NO_THROW(model->Delete(key(2).get(), QStringLiteral("goods")));
    EXPECT_EQ(model->RowsAffected, 0);
}

TEST_P(VanishedRows, UpdateAndDeleteOfARowThatIsThere_succeed_alsoWhenTheValuesStayTheSame)
{
    // The second time the row holds the values already.
    for (int i = 0; i < 2; ++i) {
        model->UpdateRow(name(QStringLiteral("apricot")).get(), key(1).get(), QStringLiteral("goods"));
        EXPECT_EQ(model->RowsAffected, 1);
    }
    model->DeleteRow(key(3).get(), QStringLiteral("goods"));
    EXPECT_EQ(model->RowsAffected, 1);
    EXPECT_EQ(goods(other.get()), (QStringList{"1|apricot", "2|pear"}));
    // In a transaction, as the data page applies its rows.
    if (model->ModelName != u"NATIVE-DBF" && model->ModelName != u"NATIVE-XML") {
        model->BeginWork();
        model->UpdateRow(name(QStringLiteral("pear")).get(), key(2).get(), QStringLiteral("goods"));
        EXPECT_THROW(
            model->UpdateRow(name(QStringLiteral("plum")).get(), key(3).get(), QStringLiteral("goods")),
            ERowVanished);
        model->CommitWork();
        EXPECT_EQ(goods(other.get()), (QStringList{"1|apricot", "2|pear"}));
    }
}

// A string naming MariaDB's ODBC driver with options of its own: the driver is told besides to
// count the rows an UPDATE matched.
TEST(MariaDbOdbcString, namingTheDriverWithOptions_countsTheRowsAnUpdateMatched)
{
    SharedMariaDB::Require();
    if (!missing(mariadbOdbcLibrary).isEmpty())
        GTEST_SKIP() << missing(mariadbOdbcLibrary).toStdString();
    makeMariaGoods();
    auto model = OpenDbModel(
        QStringLiteral("ADO"),
        QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=vanish;OPTION=1")
            .arg(SharedMariaDB::Server->Port),
        QStringLiteral("kel"), QStringLiteral("kel-secret"));
    SqlConnection *connection = dynamic_cast<TMavSqlConnModel &>(*model).Connection();
    const QString update = QStringLiteral("UPDATE goods SET name = ? WHERE id = 1");
    EXPECT_EQ(connection->ExecuteCount(update, {QStringLiteral("apricot")}), 1);
    EXPECT_EQ(connection->ExecuteCount(update, {QStringLiteral("apricot")}), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, VanishedRows, ::testing::Range<size_t>(0, engines().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return EngineCaseName(engines()[info.param].name);
                         });

} // namespace
