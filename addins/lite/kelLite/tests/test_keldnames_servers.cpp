// Names as the engine has them, on every SQL engine the tests start: a mixed-case column, a
// mixed-case table, a table name with a blank, a reserved word as a column, Czech letters, and two
// tables whose names differ in case only. Each table is listed, its data opened, edited, added to
// and deleted from with Apply, an index made and dropped on its column, and the table dropped;
// every step is read back through the engine's own driver.
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

#include "dialecttest.h"
#include "enginetest.h"
#include "keldconnect.h"
#include "kelddata.h"
#include "keldindex.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "serverenvironment.h"
#include "tablefixture.h"
#include "udbbde.h"

namespace
{

// A database on one engine: how the program reaches it, and the engine's own driver beside.
struct Engine {
    const char *name;
    QString model, dialect, login, password;
    QChar quote;
    bool foldsToUpper; // a lower-case plain name is stored in upper case (and shown in lower case)
    QString check;     // Qt driver of the engine's own connection
};

const Engine engines[] = {
    {"SQLite", "NATIVE-SQLITE", "SQLite", {}, {}, u'"', false, "QSQLITE"},
    {"SQLiteODBC", "ADO", "SQLite", {}, {}, u'"', false, "QSQLITE"},
    {"PostgreSQLODBC", "ADO", "PostgreSQL", "kel", serverPassword, u'"', false, "QPSQL"},
    {"MariaDB", "NATIVE-MYSQL", "MySQL", "kel", "pw", u'`', false, "QMYSQL"},
    {"Firebird", "NATIVE-INTERBASE", "Firebird", "SYSDBA", "x", u'"', true, "QIBASE"},
};

// A table of one id column and one text column under test.
struct NamedTable {
    QString table, column;
};

class EngineNames : public EngineTest, public ::testing::WithParamInterface<size_t>
{
protected:
    const Engine &engine() const { return engines[GetParam()]; }

    void SetUp() override
    {
        startOn(engine().name, [this] { return makeDatabase(); });
    }

    // A fresh database for the engine; why it cannot run here, empty when it can.
    QString makeDatabase()
    {
        const QString e = QString::fromLatin1(engine().name);
        own.driver = engine().check;
        own.login = engine().login;
        own.password = engine().password;
        if (e.startsWith("SQLite")) {
            file = app + "names.sqlite";
            own.database = file;
            QFile(file).open(QIODevice::WriteOnly);
            if (e == "SQLite") {
                alias = file;
                return {};
            }
            alias = "DRIVER={SQLite3};Database=" + file;
            return OdbcDriverNames().contains("SQLite3") ? QString() : QString("no SQLite3 ODBC driver");
        }
        if (e == "PostgreSQLODBC") {
            if (!postgres)
                return postgresProblem;
            alias = postgres->ConnectString();
            own.port = postgres->Port;
            own.database = "postgres";
            return exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        }
        if (e == "MariaDB") {
            if (!SharedMariaDB::Server)
                return MariaDBServer::Available() ? SharedMariaDB::StartError : QString("no MariaDB server");
            SharedMariaDB::Server->Sql("DROP DATABASE IF EXISTS names; CREATE DATABASE names");
            alias = QString("127.0.0.1;%1;names;").arg(SharedMariaDB::Server->Port);
            own.port = SharedMariaDB::Server->Port;
            own.database = "names";
            return {};
        }
        if (!firebirdAvailable())
            return "Firebird (isql-fb, QIBASE) is missing";
        // The embedded engine reads its lock directory once: one for the program.
        static QTemporaryDir engineDir;
        static int databases = 0;
        QString why;
        file = makeFirebirdDatabase(engineDir.filePath(QString::number(++databases)), why);
        alias = file;
        own.database = file;
        return why;
    }

    // Runs statements (";" separated) through the engine's own connection; the error, or empty.
    QString exec(const QString &aSql)
    {
        QStringList statements;
        for (const QString &statement : aSql.split(';', Qt::SkipEmptyParts))
            statements << statement.trimmed();
        return own.exec(statements);
    }
    // Rows of a query through the engine's own connection, columns joined with "|".
    QStringList rows(const QString &aSql) { return own.rows(aSql); }
    // The name the engine stores for one written in its quotes.
    QString stored(const QString &aName) const
    {
        static const QRegularExpression plain("^[a-z][a-z0-9_]*$");
        return engine().foldsToUpper && plain.match(aName).hasMatch() ? aName.toUpper() : aName;
    }
    QString q(const QString &aName) const
    {
        const QChar c = engine().quote;
        return c + QString(stored(aName)).replace(c, QString(2, c)) + c;
    }
    QStringList engineTables()
    {
        const QString e = QString::fromLatin1(engine().name);
        if (e.startsWith("SQLite"))
            return rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        if (e == "PostgreSQLODBC")
            return rows("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename");
        if (e == "MariaDB")
            return rows("SELECT table_name FROM information_schema.tables WHERE table_schema = 'names' "
                        "ORDER BY table_name");
        return rows("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0");
    }
    QStringList engineIndexes()
    {
        const QString e = QString::fromLatin1(engine().name);
        QStringList found;
        if (e.startsWith("SQLite"))
            found = rows("SELECT name FROM sqlite_master WHERE type = 'index'");
        else if (e == "PostgreSQLODBC")
            found = rows("SELECT indexname FROM pg_indexes WHERE schemaname = 'public'");
        else if (e == "MariaDB")
            found = rows("SELECT index_name FROM information_schema.statistics WHERE table_schema = 'names'");
        else
            found = rows("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0");
        for (QString &name : found)
            name = name.toLower();
        return found;
    }
    // The values of the table's text column by id, "id|value".
    QStringList engineRows(const NamedTable &aTable)
    {
        return rows(QString("SELECT id, %1 FROM %2 ORDER BY id").arg(q(aTable.column), q(aTable.table)));
    }

    TKelItemObject *connection()
    {
        if (!m_connection)
            m_connection = addTestConnection(connections, engine().model, alias, engine().dialect,
                                             engine().login, engine().password);
        return m_connection;
    }
    // The table list of the connection as the tree shows it, loaded from the database.
    TKelListObject *tableList()
    {
        EXPECT_NE(KelConnectionModel(connection()), nullptr) << errors.join('\n').toStdString();
        return listOf(connection(), 106);
    }
    // A data list on the table, as "View data" makes it.
    TKelDDataList *open(TKelItemObject *aTable, const QString &aName)
    {
        data = std::make_unique<TKelListObject>(aTable);
        data->TypeObject = KelLiteType::DataList;
        auto *list = dynamic_cast<TKelDDataList *>(data->GetCBN("DataList"));
        EXPECT_NE(list, nullptr);
        list->SetTableName(aName);
        list->FillSQLForAllFields();
        list->OpenRS();
        return list;
    }
    QString valueOf(int aRow, const QString &aField)
    {
        TMavField *f = data->GetItem(aRow)->GetFBN(aField);
        return f ? f->GetValue() : "<no field>";
    }

    // Every step on one table: the list, the data (edit, add, delete with Apply), an index made
    // and dropped, and Drop Table.
    void walk(const NamedTable &aTable, const QString &aIndex, const QString &aFirstValue)
    {
        SCOPED_TRACE((aTable.table + " / " + aTable.column).toStdString());
        errors.clear();
        TKelListObject *tables = tableList();
        ASSERT_NE(tables, nullptr);
        TKelItemObject *table = tables->GetIBN("name", aTable.table);
        ASSERT_NE(table, nullptr) << names(tables).join(',').toStdString();

        TKelDDataList *list = open(table, aTable.table);
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_EQ(data->Count(), 2);
        QStringList header;
        for (TMavField *f : *list->Head)
            header << f->Name();
        // The columns as the engine has them (Firebird's plain names in upper case).
        EXPECT_EQ(header, (QStringList{stored("id"), stored(aTable.column)}));
        EXPECT_EQ(valueOf(0, aTable.column), aFirstValue);

        // An edited, an added and a deleted row, applied together.
        edit(data->GetItem(0), aTable.column, "edited");
        TKelItemObject *added = data->GetChild();
        added->TypeObject = KelLiteType::Data;
        added->BeginEdit();
        added->New();
        added->GetFBN("id")->SetString("3");
        added->GetFBN(aTable.column)->SetString("added");
        added->ApplyEdit();
        dynamic_cast<TKelDData *>(data->GetItem(1)->GetCBN("Data"))->Delete();
        list->Apply();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(engineRows(aTable), (QStringList{"1|edited", "3|added"}));

        auto *indexes = listOf(table, 120);
        ASSERT_NE(indexes, nullptr);
        TKelItemObject *ix = indexes->AddItemType(KelLiteType::Index);
        ix->BeginEdit();
        ix->GetFBN("name")->SetString(aIndex);
        ix->GetFBN("fields")->SetString(aTable.column);
        ix->ApplyEdit();
        auto *index = dynamic_cast<TKelDIndex *>(ix->GetCBN("Index"));
        ASSERT_NE(index, nullptr);
        errors.clear();
        index->CreateIndex();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(engineIndexes().contains(aIndex)) << engineIndexes().join(',').toStdString();
        index->DropIndex();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(engineIndexes().contains(aIndex)) << engineIndexes().join(',').toStdString();

        data.reset();
        auto *maker = dynamic_cast<TKelDTable *>(table->GetCBN("Table"));
        ASSERT_NE(maker, nullptr);
        EXPECT_TRUE(maker->DropTable()) << errors.join('\n').toStdString();
        EXPECT_FALSE(engineTables().contains(stored(aTable.table)));
    }

    TKelItemObject *m_connection = nullptr;
    std::unique_ptr<TKelListObject> data;
    QString file, alias;
};

TEST_P(EngineNames, everyNameAsTheEngineHasIt_isListedOpenedWrittenIndexedAndDropped)
{
    QList<NamedTable> tables = {{"people", "LastName"},
                                {"MixedTable", "amount"},
                                {"Customer Orders", "Amount"},
                                {"bookings", "order"}};
    // Czech letters: SQLite's ODBC driver has no wide-character calls, and the driver manager
    // hands it each statement cut to single bytes ("Účty" arrives as "Ú\rty"): it stays out.
    if (engine().name != QLatin1String("SQLiteODBC"))
        tables << NamedTable{QString::fromUtf8("Účty"), QString::fromUtf8("Částka")};
    for (const NamedTable &t : tables)
        ASSERT_EQ(exec(QString("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, %2 VARCHAR(20)); "
                               "INSERT INTO %1 (id, %2) VALUES (1, 'one'); "
                               "INSERT INTO %1 (id, %2) VALUES (2, 'two')")
                           .arg(q(t.table), q(t.column))),
                  "");
    QStringList shown;
    for (int i = 0; i < tableList()->Count(); ++i)
        shown << tableList()->GetItem(i)->GetFBN("name")->GetValue();
    shown.sort();
    QStringList wanted;
    for (const NamedTable &t : tables)
        wanted << t.table;
    wanted.sort();
    EXPECT_EQ(shown, wanted);
    int n = 0;
    for (const NamedTable &t : tables)
        walk(t, QString("ix_names%1").arg(++n), "one");
}

TEST_P(EngineNames, tablesWhoseNamesDifferInCaseOnly_eachKeepItsOwnIdentity)
{
    if (engine().check == "QSQLITE")
        GTEST_SKIP() << "SQLite takes names without case: no twins";
    // Firebird: "orders" beside ORDERS; the others: MixedCase beside mixedcase.
    const bool firebird = engine().foldsToUpper;
    const NamedTable twins[] = {{firebird ? "ORDERS" : "MixedCase", "val"},
                                {firebird ? "orders" : "mixedcase", "val"}};
    const QChar c = engine().quote;
    for (const NamedTable &t : twins)
        ASSERT_EQ(exec(QString("CREATE TABLE %1%2%1 (id INTEGER NOT NULL PRIMARY KEY, val VARCHAR(20)); "
                               "INSERT INTO %1%2%1 (id, val) VALUES (1, '%3'); "
                               "INSERT INTO %1%2%1 (id, val) VALUES (2, 'two')")
                           .arg(c)
                           .arg(t.table, t.table.toLower() == t.table ? "decoy" : "before")),
                  "");
    // Shown as the list shows them: Firebird's upper-case name in lower case, its lower-case
    // twin in quotes.
    const QString first = firebird ? "orders" : "MixedCase";
    const QString second = firebird ? "\"orders\"" : "mixedcase";
    QStringList shown;
    for (int i = 0; i < tableList()->Count(); ++i)
        shown << tableList()->GetItem(i)->GetFBN("name")->GetValue();
    EXPECT_TRUE(shown.contains(first) && shown.contains(second)) << shown.join(',').toStdString();

    const auto twinRows = [this](const QString &aStored) {
        const QChar c = engine().quote;
        return rows(QString("SELECT id, val FROM %1%2%1 ORDER BY id").arg(c).arg(aStored));
    };
    // Each twin opens, edits and drops alone: the other keeps its rows, then its table.
    TKelItemObject *table = tableList()->GetIBN("name", first);
    ASSERT_NE(table, nullptr);
    errors.clear();
    open(table, first);
    ASSERT_EQ(data->Count(), 2);
    EXPECT_EQ(valueOf(0, "val"), "before");
    edit(data->GetItem(0), "val", "after");
    dynamic_cast<TKelDDataList *>(data->GetCBN("DataList"))->Apply();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(twinRows(twins[0].table), (QStringList{"1|after", "2|two"}));
    EXPECT_EQ(twinRows(twins[1].table), (QStringList{"1|decoy", "2|two"}));
    data.reset();

    TKelItemObject *other = tableList()->GetIBN("name", second);
    ASSERT_NE(other, nullptr);
    open(other, second);
    ASSERT_EQ(data->Count(), 2);
    EXPECT_EQ(valueOf(0, "val"), "decoy");
    edit(data->GetItem(0), "val", "changed");
    dynamic_cast<TKelDDataList *>(data->GetCBN("DataList"))->Apply();
    EXPECT_EQ(twinRows(twins[1].table), (QStringList{"1|changed", "2|two"}));
    EXPECT_EQ(twinRows(twins[0].table), (QStringList{"1|after", "2|two"}));
    data.reset();

    EXPECT_TRUE(dynamic_cast<TKelDTable *>(other->GetCBN("Table"))->DropTable())
        << errors.join('\n').toStdString();
    EXPECT_FALSE(engineTables().contains(twins[1].table));
    EXPECT_TRUE(engineTables().contains(twins[0].table));
    EXPECT_TRUE(dynamic_cast<TKelDTable *>(table->GetCBN("Table"))->DropTable())
        << errors.join('\n').toStdString();
    EXPECT_FALSE(engineTables().contains(twins[0].table));
}

// A table whose name holds double quotes beside its plain twin, both kept in lower case with a
// lower-case column: each is listed once, and opening, editing and dropping a listed name reaches
// that table alone.
TEST_P(EngineNames, aTableNamedWithQuotesBesideItsPlainTwin_eachOpensEditsAndDropsAlone)
{
    const QChar c = engine().quote;
    const auto asWritten = [c](const QString &aName) {
        return c + QString(aName).replace(c, QString(2, c)) + c;
    };
    const QString plain = "qq", withQuotes = "\"qq\"";
    // The lower-case column as the engine has it, on Firebird too.
    const QString column = "v";
    for (const QString &t : {plain, withQuotes})
        ASSERT_EQ(exec(QString("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, %2 VARCHAR(20)); "
                               "INSERT INTO %1 (id, %2) VALUES (1, '%3')")
                           .arg(asWritten(t), asWritten("v"), t == plain ? "plain" : "quoted")),
                  "");
    QMap<QString, TKelItemObject *> byValue;
    QStringList shown;
    for (int i = 0; i < tableList()->Count(); ++i) {
        TKelItemObject *table = tableList()->GetItem(i);
        const QString name = table->GetFBN("name")->GetValue();
        shown << name;
        errors.clear();
        open(table, name);
        ASSERT_EQ(data->Count(), 1) << name.toStdString() << errors.join('\n').toStdString();
        byValue[valueOf(0, column)] = table;
        data.reset();
    }
    ASSERT_EQ(byValue.size(), 2) << shown.join(',').toStdString();
    ASSERT_TRUE(byValue.contains("plain") && byValue.contains("quoted")) << shown.join(',').toStdString();

    TKelItemObject *quoted = byValue["quoted"];
    open(quoted, quoted->GetFBN("name")->GetValue());
    edit(data->GetItem(0), column, "edited");
    dynamic_cast<TKelDDataList *>(data->GetCBN("DataList"))->Apply();
    data.reset();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const auto valueIn = [&](const QString &aTable) {
        return rows(QString("SELECT %1 FROM %2").arg(asWritten("v"), asWritten(aTable)));
    };
    EXPECT_EQ(valueIn(withQuotes), QStringList{"edited"});
    EXPECT_EQ(valueIn(plain), QStringList{"plain"});

    EXPECT_TRUE(dynamic_cast<TKelDTable *>(quoted->GetCBN("Table"))->DropTable())
        << errors.join('\n').toStdString();
    EXPECT_TRUE(engineTables().contains(plain)) << engineTables().join(',').toStdString();
    EXPECT_FALSE(engineTables().contains(withQuotes)) << engineTables().join(',').toStdString();
    EXPECT_EQ(valueIn(plain), QStringList{"plain"});
}

// A table whose columns the engine keeps in lower case, one a key word ("v", "order"): the Fields
// page lists them as the engine has them, a table defined from that list is created by the
// dialect with the same names (no quotes written into them), an index over them is made, and the
// model's own generator copies the table without quotes in any name. The engine's catalog says.
TEST_P(EngineNames, lowerCaseAndKeyWordColumns_listedAsTheEngineHasThem_andTablesMadeFromThemKeepThem)
{
    const QChar c = engine().quote;
    const auto asWritten = [c](const QString &aName) {
        return c + QString(aName).replace(c, QString(2, c)) + c;
    };
    const QString id = engine().foldsToUpper ? "ID" : "id";
    ASSERT_EQ(exec(QString("CREATE TABLE %1 (%2 INTEGER NOT NULL PRIMARY KEY, %3 VARCHAR(9), %4 INTEGER)")
                       .arg(asWritten("Stock"), asWritten(id), asWritten("v"), asWritten("order"))),
              "");
    const auto engineColumns = [this](const QString &aTable) {
        const QString e = QString::fromLatin1(engine().name);
        if (e.startsWith("SQLite"))
            return rows(QString("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(aTable));
        if (e == "PostgreSQLODBC")
            return rows(QString("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                "'public' AND table_name = '%1' ORDER BY ordinal_position")
                            .arg(aTable));
        if (e == "MariaDB")
            return rows(QString("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                "'names' AND table_name = '%1' ORDER BY ordinal_position")
                            .arg(aTable));
        return rows(QString("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' "
                            "ORDER BY RDB$FIELD_POSITION")
                        .arg(aTable));
    };
    const QStringList wanted = {id, "v", "order"};

    // The Fields page of "Stock".
    TKelItemObject *stock = tableList()->GetIBN("name", "Stock");
    ASSERT_NE(stock, nullptr) << names(tableList()).join(',').toStdString();
    TKelListObject *fields = listOf(stock, KelLiteType::FieldList);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(names(fields), wanted) << errors.join('\n').toStdString();

    // "Stock2" defined from that list and created by the dialect's template.
    QList<TKelTestField> defined;
    for (const QString &name : names(fields))
        defined << TKelTestField{name, name == "v" ? "string" : "integer", name == "v" ? 9 : 0,
                                 name == id ? 2 : 1};
    TKelItemObject *copy = addTestTable(connection(), "Stock2", defined);
    ASSERT_NE(copy, nullptr);
    errors.clear();
    dynamic_cast<TKelDTable *>(copy->GetCBN("Table"))->CreateTable();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(engineColumns("Stock2"), wanted);

    // An index over the two through the index page.
    TKelListObject *indexes = listOf(copy, 120);
    ASSERT_NE(indexes, nullptr);
    TKelItemObject *ix = indexes->AddItemType(KelLiteType::Index);
    ix->BeginEdit();
    ix->GetFBN("name")->SetString("ix_stock2");
    ix->GetFBN("fields")->SetString("v, order");
    ix->ApplyEdit();
    dynamic_cast<TKelDIndex *>(ix->GetCBN("Index"))->CreateIndex();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(engineIndexes().contains("ix_stock2")) << engineIndexes().join(',').toStdString();

    // The model's generator: the table's description copied under another name.
    TMavDBModel *model = KelConnectionModel(connection());
    ASSERT_NE(model, nullptr);
    TMavTablePropertiesClass make = GetPropertiesClass(engine().model);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<TMavTableProperties> source = make(model);
    model->GetTableProperties("Stock", source.get());
    std::unique_ptr<TMavTableProperties> generator = make(model);
    generator->SetTableName("Stock3");
    for (TMavField *f : *source->Fields) {
        auto *column = static_cast<TMavTableField *>(f);
        generator->Fields->AddField(column->Name(), column->FieldType(), column->Length, column->Scale);
    }
    EXPECT_NO_THROW(generator->CreateTable());
    const QStringList made = engineColumns("Stock3");
    EXPECT_EQ(made.join(',').toLower(), QStringList(wanted).join(',').toLower());
    EXPECT_FALSE(made.join(',').contains(c)) << made.join(',').toStdString();
}

// One Apply of several rows in which the engine refuses one (a key already taken): that row is
// taken back alone and stays marked, the others are written.
TEST_P(EngineNames, severalRowsInOneApply_aRefusedRowIsTakenBackAlone_theOthersAreWritten)
{
    const NamedTable t{"applied", "val"};
    ASSERT_EQ(exec(QString("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, %2 VARCHAR(20)); "
                           "INSERT INTO %1 (id, %2) VALUES (1, 'one'); "
                           "INSERT INTO %1 (id, %2) VALUES (2, 'two'); "
                           "INSERT INTO %1 (id, %2) VALUES (3, 'three')")
                       .arg(q(t.table), q(t.column))),
              "");
    TKelItemObject *table = tableList()->GetIBN("name", t.table);
    ASSERT_NE(table, nullptr);
    errors.clear();
    TKelDDataList *list = open(table, t.table);
    ASSERT_EQ(data->Count(), 3);
    edit(data->GetItem(0), t.column, "edited");
    dynamic_cast<TKelDData *>(data->GetItem(1)->GetCBN("Data"))->Delete();
    // rows go last first: 4 alone, then 3 (refused), 2 and 1 in one transaction
    for (const auto &[id, value] : {std::pair{"3", "taken"}, std::pair{"4", "added"}}) {
        TKelItemObject *added = data->GetChild();
        added->TypeObject = KelLiteType::Data;
        added->BeginEdit();
        added->New();
        added->GetFBN("id")->SetString(id);
        added->GetFBN(t.column)->SetString(value);
        added->ApplyEdit();
    }
    list->Apply();
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("cannot_insert_data")) << errors[0].toStdString();
    EXPECT_EQ(engineRows(t), (QStringList{"1|edited", "3|three", "4|added"}));
    EXPECT_TRUE(list->GetStatus(0));
    data.reset();
}

INSTANTIATE_TEST_SUITE_P(EverySqlEngine, EngineNames, ::testing::Range<size_t>(0, std::size(engines)),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return engines[info.param].name;
                         });

} // namespace
