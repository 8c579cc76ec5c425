// SQLite files through each way the program reaches them: Qt's own driver (the native model), the
// SQLite3 ODBC driver named in a connection string (ADO) and a data source of that driver (BDE).
// A view changed through its INSTEAD OF triggers counts what the triggers changed, and a trigger
// that changes nothing leaves the row not reached; a key that is the table's rowid under a name
// of its own is numbered by the engine, and an insert tells the number it gave.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "dbtesthelp.h"
#include "kelsql.h"
#include "kelsqlite.h"

namespace
{

const QString sqliteOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

QTemporaryDir *odbcDir = nullptr;

// The file behind the data source "kelsqlitedrv".
QString dataSourceFile()
{
    return odbcDir->filePath(QStringLiteral("dsn.sqlite"));
}

class DriversEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ensureCoreApplication();
        odbcDir = new QTemporaryDir;
        // The machine's drivers stay listed: unixODBC reads ODBCSYSINI once per process.
        QFile installed(QStringLiteral("/etc/odbcinst.ini"));
        QFile drivers(odbcDir->filePath(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(drivers.open(QIODevice::WriteOnly));
        drivers.write(installed.open(QIODevice::ReadOnly) ? installed.readAll() : QByteArray());
        drivers.close();
        QFile sources(odbcDir->filePath(QStringLiteral("odbc.ini")));
        ASSERT_TRUE(sources.open(QIODevice::WriteOnly));
        sources.write(QStringLiteral("[kelsqlitedrv]\nDriver=%1\nDatabase=%2\n")
                          .arg(sqliteOdbcLibrary, dataSourceFile())
                          .toUtf8());
        sources.close();
        qputenv("ODBCSYSINI", odbcDir->path().toUtf8());
        qputenv("ODBCINI", odbcDir->filePath(QStringLiteral("user-odbc.ini")).toUtf8());
    }
    void TearDown() override
    {
        delete odbcDir;
        odbcDir = nullptr;
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new DriversEnvironment);

// A way to the file: its model and the alias that reaches the file.
struct Way {
    const char *name;
    bool odbc;
    std::function<std::unique_ptr<TMavDBModel>(const QString &file)> open;
};

const std::vector<Way> &ways()
{
    static const std::vector<Way> list = {
        {"native", false, [](const QString &file) { return openSqlite(file); }},
        {"ADO over ODBC", true,
         [](const QString &file) {
             return OpenDbModel(QStringLiteral("ADO"), QStringLiteral("DRIVER={SQLite3};Database=") + file,
                                {}, {});
         }},
        {"BDE data source", true,
         [](const QString &) {
             return OpenDbModel(QStringLiteral("BDE"), QStringLiteral("kelsqlitedrv"), {}, {});
         }},
    };
    return list;
}

// goods (1 apple, 2 pear) with an audit trigger of its own; view vw writes goods through its
// triggers, view idle has triggers that change nothing; tables whose integer key is no rowid.
const QStringList schema = {
    QStringLiteral("CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
    QStringLiteral("INSERT INTO goods VALUES (1, 'apple'), (2, 'pear')"),
    QStringLiteral("CREATE TABLE audit (what TEXT)"),
    QStringLiteral("CREATE TRIGGER goods_audit AFTER UPDATE ON goods BEGIN INSERT INTO audit VALUES "
                   "(NEW.name); END"),
    QStringLiteral("CREATE VIEW vw AS SELECT id, name FROM goods"),
    QStringLiteral("CREATE TRIGGER vw_update INSTEAD OF UPDATE ON vw BEGIN UPDATE goods SET name = NEW.name "
                   "WHERE id = OLD.id; END"),
    QStringLiteral("CREATE TRIGGER vw_delete INSTEAD OF DELETE ON vw BEGIN DELETE FROM goods WHERE id = "
                   "OLD.id; END"),
    QStringLiteral("CREATE VIEW idle AS SELECT id, name FROM goods"),
    QStringLiteral("CREATE TRIGGER idle_update INSTEAD OF UPDATE ON idle BEGIN SELECT 1; END"),
    QStringLiteral("CREATE TRIGGER idle_delete INSTEAD OF DELETE ON idle BEGIN SELECT 1; END"),
    QStringLiteral("CREATE TABLE numbered (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20))"),
    QStringLiteral("CREATE TABLE lowercase (id integer primary key, name VARCHAR(20))"),
    QStringLiteral("CREATE TABLE intkey (id INT PRIMARY KEY, name VARCHAR(20))"),
    QStringLiteral("CREATE TABLE norowid (id INTEGER PRIMARY KEY, name VARCHAR(20)) WITHOUT ROWID"),
    QStringLiteral("CREATE TABLE pair (a INTEGER, b INTEGER, name VARCHAR(20), PRIMARY KEY (a, b))"),
};

class SqliteDrivers : public ::testing::TestWithParam<size_t>
{
protected:
    const Way &way() const { return ways()[GetParam()]; }

    void SetUp() override
    {
        ResetFormatSettings();
        if (way().odbc && !QFile::exists(sqliteOdbcLibrary)) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "libsqliteodbc is not installed";
            GTEST_SKIP() << "libsqliteodbc is not installed";
        }
        file = way().name == std::string("BDE data source") ? dataSourceFile()
                                                            : dir.filePath(QStringLiteral("shop.sqlite"));
        QFile::remove(file);
        sqliteExec(file, schema);
        model = way().open(file);
        ASSERT_TRUE(model);
    }
    void TearDown() override { model.reset(); }

    static std::unique_ptr<TMavFields> key(int aId) { return idKey(aId); }
    static std::unique_ptr<TMavFields> name(const QString &aName) { return nameValue(aName); }
    QStringList rows(const QString &aSql) const { return sqliteRows(file, aSql); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<TMavDBModel> model;
};

TEST_P(SqliteDrivers, ViewWrittenByItsTriggers_countsTheirChanges_andAnIdleTriggerLeavesTheRowNotReached)
{
    const struct {
        const char *what;
        std::function<void()> write;
        const char *refusal; // empty when the write succeeds
        int rows;            // the rows counted: the triggers' changes, the audit row too
        QStringList goods;   // afterwards, read from the file
    } cases[] = {
        {"update through vw",
         [&] { model->UpdateRow(name(QStringLiteral("apricot")).get(), key(1).get(), QStringLiteral("vw")); },
         "",
         2,
         {"1|apricot", "2|pear"}},
        {"update through vw of a row that is not there",
         [&] { model->UpdateRow(name(QStringLiteral("fig")).get(), key(9).get(), QStringLiteral("vw")); },
         "The row of vw where id = 9 was not updated: it was changed or deleted meanwhile",
         0,
         {"1|apricot", "2|pear"}},
        {"update through idle",
         [&] { model->UpdateRow(name(QStringLiteral("fig")).get(), key(2).get(), QStringLiteral("idle")); },
         "The row of idle where id = 2 was not updated: it was changed or deleted meanwhile",
         0,
         {"1|apricot", "2|pear"}},
        {"delete through idle",
         [&] { model->DeleteRow(key(2).get(), QStringLiteral("idle")); },
         "The row of idle where id = 2 was not deleted: it was changed or deleted meanwhile",
         0,
         {"1|apricot", "2|pear"}},
        {"delete through vw",
         [&] { model->DeleteRow(key(2).get(), QStringLiteral("vw")); },
         "",
         1,
         {"1|apricot"}},
        // A table's own rows: its trigger's insert is not counted besides.
        {"update of the table with a trigger",
         [&] {
             model->UpdateRow(name(QStringLiteral("quince")).get(), key(1).get(), QStringLiteral("goods"));
         },
         "",
         1,
         {"1|quince"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString refusal;
        try {
            c.write();
        } catch (const ERowVanished &e) {
            refusal = e.Message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
        EXPECT_EQ(model->RowsAffected, c.rows);
        EXPECT_EQ(rows(QStringLiteral("SELECT id, name FROM goods ORDER BY id")), c.goods);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT what FROM audit")), (QStringList{"apricot", "quince"}));
}

TEST_P(SqliteDrivers, RowidKey_isNumberedByTheEngine_andAnInsertTellsTheNumber)
{
    const struct {
        const char *table;
        TMavFieldType key; // the key column's kind, as the table's fields and properties say
    } cases[] = {
        {"goods", kft_autoinc},  {"numbered", kft_autoinc}, {"lowercase", kft_autoinc},
        {"intkey", kft_integer}, {"norowid", kft_integer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        std::unique_ptr<TMavFields> fields = model->GetTableFields(table);
        ASSERT_NE(fields->FieldByName(QStringLiteral("id")), nullptr);
        EXPECT_EQ(fields->FieldByName(QStringLiteral("id"))->FieldType(), c.key);
        TMavTableProperties properties(model.get());
        model->GetTableProperties(table, &properties);
        ASSERT_NE(properties.Fields->FieldByName(QStringLiteral("id")), nullptr);
        EXPECT_EQ(properties.Fields->FieldByName(QStringLiteral("id"))->FieldType(), c.key);
        if (c.key != kft_autoinc)
            continue;
        // A row of the fields the table gave, its key left empty, as the data page inserts it.
        auto row = std::make_unique<TMavFields>();
        row->AddField(QStringLiteral("id"), kft_autoinc);
        row->AddField(QStringLiteral("name"), kft_string, QStringLiteral("plum"));
        model->Insert(row.get(), table);
        const QStringList written = rows(QStringLiteral("SELECT id FROM %1 WHERE name = 'plum'").arg(table));
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(QString::number(model->LastIdent), written[0]);
    }
    // A key of two integer columns is no rowid.
    std::unique_ptr<TMavFields> pair = model->GetTableFields(QStringLiteral("pair"));
    EXPECT_EQ(pair->FieldByName(QStringLiteral("a"))->FieldType(), kft_integer);
    EXPECT_EQ(pair->FieldByName(QStringLiteral("b"))->FieldType(), kft_integer);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SqliteDrivers, ::testing::Range<size_t>(0, ways().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             QString name = QString::fromLatin1(ways()[info.param].name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

} // namespace
