// The shipped dialects' templates, run as the Lite model runs them (a script with the table or
// index as Self): against a real SQLite file and Firebird's embedded engine they create and drop
// a table and an index whose names need quoting; for MySQL and PostgreSQL the statements they
// would send are checked as text, as are the generic ODBC dialect's.
#include "dialecttest.h"
#include "keldconnect.h"
#include "kelddialect_engines.h"
#include "kellitetypes.h"
#include "keluprocesor.h"
#include "tablefixture.h"

namespace
{

// A model that opens nothing and keeps the statements it is given.
class RecordingModel : public TMavDBModel
{
public:
    using TMavDBModel::TMavDBModel;
    // Static because the model is made by the registered factory, so a test holds no instance to
    // ask. All instances share the list, and it outlives each test, so it must be cleared before a
    // run whose statements are compared.
    static inline QStringList Statements;
    // Opening does nothing, so a connection can name a database that does not exist, such as
    // "none".
    void Open() override {}
    void Close() override {}
    // Trimmed so that a line break at the end of the list's text does not count in the
    // comparisons; line breaks inside a statement stay.
    void ExecSQL_(TStringList *aSQL) override { Statements << aSQL->Text().trimmed(); }
    void InfoTables() override { Tables->Clear(); }
    void GetTableProperties(const QString &, TMavTableProperties *) override {}
};

// The lambda runs while the constant is initialised, so the model is registered as a side effect
// of giving it a value. SetUp reads the constant before it makes any connection.
const bool recordingRegistered = [] {
    RegisterModel(
        QStringLiteral("TEST-RECORDING"),
        [](void *aOwner) { return std::make_unique<RecordingModel>(aOwner); },
        QStringLiteral("Statements kept for the tests"), {}, QStringLiteral("dir"));
    return true;
}();

class EngineTemplates : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        ASSERT_TRUE(recordingRegistered);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // connections without checking it again.
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        // Statements left by an earlier test in the same process would otherwise appear in this
        // one.
        RecordingModel::Statements.clear();
    }

    // A connection of the model to the database, with the dialect.
    TKelItemObject *connect(const QString &aModel, const QString &aAlias, const QString &aDialect,
                            const QString &aLogin = QString(), const QString &aPassword = QString())
    {
        return addTestConnection(connections, aModel, aAlias, aDialect, aLogin, aPassword);
    }
    // A new table under the connection with the fields (name, type, length, state).
    TKelItemObject *table(TKelItemObject *aConnection, const QString &aName,
                          const QList<TKelTestField> &aFields)
    {
        return addTestTable(aConnection, aName, aFields);
    }
    // An index object below the table (the index list of the table's folder).
    TKelItemObject *index(TKelItemObject *aTable, const QString &aName, const QString &aColumns, int aState)
    {
        // The fixture owns the list, and the list owns its item. A second call replaces the list
        // and frees the index returned before, so a caller may use the pointer only until the next
        // call.
        indexList = std::make_unique<TKelTblListObject>(aTable);
        indexList->TypeObject = KelLiteType::IndexList;
        TKelItemObject *item = indexList->AdoptItem(std::make_unique<TKelTblItemObject>(indexList.get()));
        item->TypeObject = KelLiteType::Index;
        item->Fields->AddField("name", kft_string, aName);
        item->Fields->AddField("fields", kft_string, aColumns);
        item->Fields->AddField("state", kft_integer, QString::number(aState));
        return item;
    }
    // Runs the connection dialect's template with the object as Self; the log tells why not.
    bool run(TKelObject *aSelf, const QString &aTemplate)
    {
        const QString text = KelLite_GetDDL(aSelf, aTemplate);
        // An empty template is reported but does not end the method; the script is still tried and
        // its result decides what the caller gets.
        EXPECT_FALSE(text.isEmpty()) << aTemplate.toStdString();
        // A failed script is added as a non-fatal failure together with the log. The caller has to
        // wrap run in ASSERT_TRUE to stop, since the later steps need the table or index made by
        // the earlier ones.
        const bool ok = ExecuteScript(aSelf, text);
        if (!ok)
            ADD_FAILURE() << aTemplate.toStdString() << ":\n" << readLog().toStdString();
        return ok;
    }
    QString readLog() const
    {
        QFile log(app + "Kelbase.log");
        // Only the last 3000 bytes are kept, so the newest entries are shown and a long log does
        // not flood the output. A log that cannot be opened reads as empty text.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(3000)) : QString();
    }
    static QStringList tablesOf(TMavDBModel *aModel)
    {
        // Tables holds what the last InfoTables call found, so it is filled again each time;
        // otherwise a table just created or dropped would not show.
        aModel->InfoTables();
        return aModel->Tables->toQStringList();
    }
    static QStringList indexesOf(TMavDBModel *aModel, const QString &aTable)
    {
        // The properties live only for this call, so the index names are copied out of them before
        // returning.
        TMavTableProperties properties(aModel);
        aModel->GetTableProperties(aTable, &properties);
        QStringList names;
        for (int i = 0; i < properties.Indexes->Count(); ++i)
            names << properties.Indexes->GetIndex(i)->IndexName;
        return names;
    }
    static TMavDBModel *modelOf(TKelItemObject *aConnection)
    {
        // Gives null when the connection has no "Connect" behaviour of this class, which the tests
        // check before they use the model.
        auto *connect = dynamic_cast<TKelDConnect *>(aConnection->GetCBN("Connect"));
        return connect ? connect->GetConnect() : nullptr;
    }

    // Fields whose names need quoting: a key word, a blank, a quote.
    const QList<std::tuple<QString, QString, int, int>> oddFields = {{"id", "autoinc", 0, 2},
                                                                     {"from", "string", 30, 1},
                                                                     {"unit price", "float", 9, 1},
                                                                     {"say \"hi\"", "memo", 0, 1}};

    TKelListObject *connections = nullptr;
    std::unique_ptr<TKelTblListObject> indexList;
};

TEST_F(EngineTemplates, SQLite_createsAndDropsATableAndAnIndex_withQuotedNames)
{
    const QString file = app + "data.sqlite";
    // Opening for writing creates an empty file, which SQLite accepts as an empty database. The
    // temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    TKelItemObject *connection = connect("NATIVE-SQLITE", file, "SQLite");
    TKelItemObject *orders = table(connection, "order items", oddFields);
    ASSERT_TRUE(run(orders, "Create Table"));
    TMavDBModel *model = modelOf(connection);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(tablesOf(model).contains("order items"));
    // The column text has a blank after the comma here and none in the MySQL, PostgreSQL and ODBC
    // test, so the template has to split both forms into "from" and "unit price".
    TKelItemObject *byFrom = index(orders, "by \"from\"", "from, unit price", 2);
    ASSERT_TRUE(run(byFrom, "Create Index"));
    EXPECT_TRUE(indexesOf(model, "order items").contains("by \"from\"", Qt::CaseInsensitive));
    // the unique index refuses a second equal row
    model->ExecSQL(QStringLiteral("INSERT INTO \"order items\" (\"from\", \"unit price\") VALUES ('x', 1)"));
    // Both rows hold ('x', 1) and leave out id, which the database fills, so it is the index over
    // the two columns that refuses the second row.
    EXPECT_THROW(model->ExecSQL(QStringLiteral(
                     "INSERT INTO \"order items\" (\"from\", \"unit price\") VALUES ('x', 1)")),
                 std::exception);
    // The index goes first, while its table still exists: dropping the table would remove the
    // index too and leave nothing for this template to do.
    ASSERT_TRUE(run(byFrom, "Drop Index"));
    EXPECT_FALSE(indexesOf(model, "order items").contains("by \"from\"", Qt::CaseInsensitive));
    ASSERT_TRUE(run(orders, "Drop Table"));
    EXPECT_FALSE(tablesOf(model).contains("order items"));
}

TEST_F(EngineTemplates, MySQLPostgreSQLAndODBC_quoteEachNameInTheirOwnWay)
{
    // The statements stand in the order the scripts run: create table, create index, drop index,
    // drop table.
    struct Case {
        QString dialect;
        QStringList statements;
    };
    // A quote character inside a name is doubled only where it is the dialect's own. MySQL turns
    // by `from` into `by ``from```, and the other two keep it but double the quotes in say "hi".
    // The length goes into the type: "from" with 30 becomes VARCHAR(30), and "unit price" with 9
    // becomes DECIMAL(9, 0) or NUMERIC(9, 0).
    const Case cases[] = {
        {"MySQL",
         {"CREATE TABLE `sales`.`order items` (\r\n"
          "`id` INTEGER NOT NULL AUTO_INCREMENT,\r\n"
          "`from` VARCHAR(30) NULL,\r\n"
          "`unit price` DECIMAL(9, 0) NULL,\r\n"
          "`say \"hi\"` LONGTEXT NULL,\r\n"
          "PRIMARY KEY (`id`)\r\n"
          ")",
          "CREATE UNIQUE INDEX `by ``from``` ON `sales`.`order items` (`from` DESC, `unit price` DESC)",
          "DROP INDEX `by ``from``` ON `sales`.`order items`", "DROP TABLE `sales`.`order items`"}},
        {"PostgreSQL",
         {"CREATE TABLE \"sales\".\"order items\" (\r\n"
          "\"id\" SERIAL,\r\n"
          "\"from\" VARCHAR(30) NULL,\r\n"
          "\"unit price\" NUMERIC(9, 0) NULL,\r\n"
          "\"say \"\"hi\"\"\" TEXT NULL,\r\n"
          "PRIMARY KEY (\"id\")\r\n"
          ")",
          "CREATE UNIQUE INDEX \"by `from`\" ON \"sales\".\"order items\" (\"from\" DESC, \"unit price\" "
          "DESC)",
          "DROP INDEX \"sales\".\"by `from`\"", "DROP TABLE \"sales\".\"order items\""}},
        {"ODBC",
         {"CREATE TABLE \"sales\".\"order items\" (\r\n"
          "\"id\" INTEGER NOT NULL,\r\n"
          "\"from\" VARCHAR(30),\r\n"
          "\"unit price\" DECIMAL(9, 0),\r\n"
          "\"say \"\"hi\"\"\" VARCHAR(4000),\r\n"
          "PRIMARY KEY (\"id\")\r\n"
          ")",
          "CREATE UNIQUE INDEX \"by `from`\" ON \"sales\".\"order items\" (\"from\" DESC, \"unit price\" "
          "DESC)",
          "DROP INDEX \"by `from`\"", "DROP TABLE \"sales\".\"order items\""}},
    };
    // (the model runs each line trimmed)
    for (const Case &c : cases) {
        // Each case compares the whole list, so the statements of the dialect before must go.
        RecordingModel::Statements.clear();
        TKelItemObject *connection = connect("TEST-RECORDING", "none", c.dialect);
        TKelItemObject *orders = table(connection, "order items", oddFields);
        set(orders, "owner", "sales");
        set(orders, "prefix", "1");
        // The state is 2 | 8 = 10 and belongs to the whole index: the expected statement has
        // UNIQUE once and DESC after both columns.
        TKelItemObject *byFrom = index(orders, "by `from`", "from,unit price", 2 | 8);
        ASSERT_TRUE(run(orders, "Create Table"));
        ASSERT_TRUE(run(byFrom, "Create Index"));
        ASSERT_TRUE(run(byFrom, "Drop Index"));
        ASSERT_TRUE(run(orders, "Drop Table"));
        EXPECT_EQ(RecordingModel::Statements, c.statements) << c.dialect.toStdString();
    }
}

// Firebird's embedded engine: a database file made with isql-fb in the test's directory.
TEST_F(EngineTemplates, Firebird_createsAndDropsATableAndAnIndex_withQuotedNames)
{
    requireFirebird();
    // A skip or fatal failure raised inside a helper only leaves that helper, so the test has to
    // look for it and return by itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    QString why;
    const QString file = makeFirebirdDatabase(app, why);
    ASSERT_FALSE(file.isEmpty()) << why.toStdString();

    TKelItemObject *connection = connect("NATIVE-INTERBASE", file, "Firebird", "SYSDBA", "x");
    TKelItemObject *orders = table(connection, "order items", oddFields);
    ASSERT_TRUE(run(orders, "Create Table"));
    TMavDBModel *model = modelOf(connection);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(tablesOf(model).contains("order items"));
    TKelItemObject *byFrom = index(orders, "by \"from\"", "from, unit price", 2 | 8);
    ASSERT_TRUE(run(byFrom, "Create Index"));
    EXPECT_TRUE(indexesOf(model, "order items").contains("by \"from\"", Qt::CaseInsensitive))
        << indexesOf(model, "order items").join(", ").toStdString();
    ASSERT_TRUE(run(byFrom, "Drop Index"));
    EXPECT_FALSE(indexesOf(model, "order items").contains("by \"from\"", Qt::CaseInsensitive));
    ASSERT_TRUE(run(orders, "Drop Table"));
    EXPECT_FALSE(tablesOf(model).contains("order items"));
}

TEST_F(EngineTemplates, aTableWithoutFields_orAFieldOfAnUnknownType_failsWithAClearText)
{
    TKelItemObject *connection = connect("TEST-RECORDING", "none", "SQLite");
    TKelItemObject *empty = table(connection, "empty", {});
    // ExecuteScript is called directly because run would record the expected failure as a failure
    // of the test.
    EXPECT_FALSE(ExecuteScript(empty, KelLite_GetDDL(empty, "Create Table")));
    EXPECT_TRUE(readLog().contains("has no fields")) << readLog().toStdString();
    TKelItemObject *odd = table(connection, "odd", {{"x", "money", 0, 1}});
    EXPECT_FALSE(ExecuteScript(odd, KelLite_GetDDL(odd, "Create Table")));
    EXPECT_TRUE(readLog().contains("no data type \"money\"")) << readLog().toStdString();
    // Both scripts must stop before they send anything, so not even part of a CREATE TABLE reaches
    // the model.
    EXPECT_TRUE(RecordingModel::Statements.isEmpty());
}

} // namespace
