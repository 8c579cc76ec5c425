// Tables of SQL servers made and dropped by the dialect's templates: which table maker a table
// gets, the variables "fields" and "primary", missing pieces, and real tables created and dropped
// on SQLite (through its ODBC driver) and on Firebird's embedded engine, failures reported.
#include "dialecttest.h"
#include "keldconnect.h"
#include "keldfiletable.h"
#include "keldsqltable.h"
#include "keldtable.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Tests set up dialects, connections and tables in the layout tree, let a table's "Table" part
// create or drop it, then ask the connected engine through tablesOf() what it holds.
class SQLTables : public DialectTest {
protected:
    // The order counts: the dialects are started first, then the connections. A failed ASSERT here
    // makes GoogleTest skip the test body, so tests may use connections without checking it.
    void SetUp() override
    {
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        // A dialect with nothing but the defaults: empty templates, the ten default types.
        TKelItemObject *plain = dialects()->AddItemType(kelDialectType);
        set(plain, "name", "Plain");
        dialects()->Save();
    }

    // Fills a connection item inside one edit, so its fields are applied together. The name is
    // model plus dialect, such as "ADOPlain"; two connections with the same pair in one test would
    // share it. Tests that need no database pass "none" as the alias.
    TKelItemObject *connect(const QString &aModel, const QString &aAlias, const QString &aDialect,
                            const QString &aLogin = {}, const QString &aPassword = {})
    {
        TKelItemObject *connection = connections->AddItemType(102);
        connection->BeginEdit();
        connection->GetFBN("coname")->SetString(aModel + aDialect);
        connection->GetFBN("model")->SetString(aModel);
        connection->GetFBN("alias")->SetString(aAlias);
        connection->GetFBN("dialect")->SetString(aDialect);
        connection->GetFBN("login")->SetString(aLogin);
        connection->GetFBN("passwd")->SetString(aPassword);
        connection->GetFBN("conopn")->SetString("0");
        connection->ApplyEdit();
        return connection;
    }
    // A new table under the connection with the fields (name, type, length, state).
    TKelItemObject *table(TKelItemObject *aConnection, const QString &aName,
                          const QList<std::tuple<QString, QString, int, int>> &aFields)
    {
        // The numbers are those of KelLiteType: 106 the table list, 107 a table, 111 its field
        // list, 112 a field.
        TKelItemObject *item = listOf(aConnection, 106)->AddItemType(107);
        set(item, "name", aName);
        TKelListObject *fields = listOf(item, 111);
        for (const auto &[name, type, length, state] : aFields) {
            TKelItemObject *field = fields->AddItemType(112);
            // Each field has an edit of its own, applied before the next is added. Numbers are
            // passed as text, as the other values are.
            field->BeginEdit();
            field->GetFBN("name")->SetString(name);
            field->GetFBN("type")->SetString(type);
            field->GetFBN("length")->SetString(QString::number(length));
            field->GetFBN("state")->SetString(QString::number(state));
            field->ApplyEdit();
        }
        return item;
    }
    static TKelDTable *tableOf(TKelItemObject *aTable) { return dynamic_cast<TKelDTable *>(aTable->GetCBN("Table")); }
    static QString variable(TKelItemObject *aTable, const char *aName)
    {
        TMavField *v = aTable->GetVariables(QLatin1String(aName));
        return v ? v->GetValue() : QStringLiteral("<none>");
    }
    // Asks the engine and not the layout tree. InfoTables must run first, as it reads the names
    // anew into Tables; without it a create or drop just made could be missed. The "<not
    // connected>" entry keeps a failed connection from passing as an empty database.
    static QStringList tablesOf(TKelItemObject *aConnection)
    {
        TMavDBModel *model = KelConnectionModel(aConnection);
        if (!model)
            return {"<not connected>"};
        model->InfoTables();
        return model->Tables->toQStringList();
    }
    // SQLite takes a file of no bytes as an empty database. WriteOnly also truncates, and the
    // temporary QFile closes at the end of its statement, before the driver opens the path.
    QString sqliteFile()
    {
        const QString file = app + "data.sqlite";
        QFile(file).open(QIODevice::WriteOnly);
        return file;
    }
    // Looks for the driver's section in the system-wide unixODBC list; a driver set up only for
    // the user is not seen.
    static bool hasSQLiteOdbc()
    {
        QFile ini("/etc/odbcinst.ini");
        return ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[SQLite3]");
    }

    TKelListObject *connections = nullptr;
};

TEST_F(SQLTables, theConnectionsModelKind_choosesTheTableMaker)
{
    // The whole model name decides and not its beginning: "ADO" gets the SQL maker, "ADO-MSACCESS"
    // the file maker.
    const struct {
        QString model;
        bool sql;
    } cases[] = {{"ADO", true},           {"NATIVE-INTERBASE", true}, {"BDE", true},
                 {"ADO-MSACCESS", false}, {"NATIVE-SQLITE", false},   {"NATIVE-DBF", false}};
    for (const auto &c : cases) {
        // No fields and no real database: the choice is made when the item is added below its
        // connection.
        TKelItemObject *item = table(connect(c.model, "none", "Plain"), "t", {});
        // The two checks together require exactly one maker for each model.
        EXPECT_EQ(item->GetCBN("SQLTable") != nullptr, c.sql) << c.model.toStdString();
        EXPECT_EQ(item->GetCBN("FileTable") != nullptr, !c.sql) << c.model.toStdString();
    }
    // A table below no connection gets neither.
    TKelTblListObject loose(nullptr);
    // The list has no parent, so a search upwards from its items finds no connection. Its type is
    // set by hand because no tree gave it one.
    loose.TypeObject = 106;
    TKelItemObject *orphan = loose.AddItemType(107);
    EXPECT_EQ(orphan->GetCBN("SQLTable"), nullptr);
    EXPECT_EQ(orphan->GetCBN("FileTable"), nullptr);
}

TEST_F(SQLTables, fieldsAndPrimary_underTheDefaultDialect)
{
    TKelItemObject *connection = connect("ADO", "none", "Plain");
    TKelItemObject *keyed = table(connection, "keyed", {{"a", "integer", 0, 2}, {"b", "string", 10, 1}});
    // State 2 gives a its NOT NULL; state 1 gives b nothing, and the blank before that empty place
    // remains. The comma and line break stand between fields only.
    EXPECT_EQ(variable(keyed, "fields"), "a INTEGER NOT NULL,\r\nb CHAR(10) ");
    // The text brings its own leading comma, so a template can put it directly after "fields".
    EXPECT_EQ(variable(keyed, "primary"), ", \r\nPRIMARY KEY(a)");
    TKelItemObject *twoKeys = table(connection, "two", {{"a", "integer", 0, 2}, {"b", "integer", 0, 2}});
    EXPECT_EQ(variable(twoKeys, "primary"), ", \r\nPRIMARY KEY(a, b)");
    TKelItemObject *loose = table(connection, "loose", {{"b", "string", 10, 1}});
    EXPECT_EQ(variable(loose, "primary"), ", \r\nPRIMARY KEY()");
    // The file tables give the same texts.
    TKelItemObject *file = table(connect("NATIVE-SQLITE", "none", "Plain"), "keyed",
                                 {{"a", "integer", 0, 2}, {"b", "string", 10, 1}});
    EXPECT_EQ(variable(file, "fields"), "a INTEGER NOT NULL,\r\nb CHAR(10) ");
    EXPECT_EQ(variable(file, "primary"), ", \r\nPRIMARY KEY(a)");
}

TEST_F(SQLTables, missingTemplateOrDialect_isReported_andAnEmptyTemplateDoesNothing)
{
    if (!hasSQLiteOdbc())
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    const QString file = sqliteFile();
    TKelItemObject *connection = connect("ADO", "DRIVER={SQLite3};Database=" + file, "Plain");
    TKelItemObject *item = table(connection, "t", {{"a", "integer", 0, 2}});
    ErrTry();
    tableOf(item)->CreateTable(); // the empty "Create Table"
    EXPECT_FALSE(ErrExcept()) << kelError->Code.toStdString();
    // The file began empty and no statement ran, so the list is still empty; a failed connection
    // would show "<not connected>" here.
    EXPECT_EQ(tablesOf(connection), QStringList());

    // The template is removed and not just emptied: an empty one is passed over without an error,
    // as the create above shows, while an absent one is reported under its name.
    TKelListObject *ddls = listOf(dialects()->Find("name", "Plain"), kelDDLListType);
    ddls->Find("name", "Drop Table")->Remove();
    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_EQ(kelError->Code, "ddl_not_exists");
    EXPECT_EQ(kelError->Message, "Drop Table");

    // A connection may carry a dialect name that no dialect has; this comes to light only when a
    // template is needed.
    TKelItemObject *nowhere = table(connect("ADO", "none", "No such dialect"), "t", {});
    EXPECT_FALSE(tableOf(nowhere)->DropTable());
    EXPECT_EQ(kelError->Code, "dialect_not_exists");
}

TEST_F(SQLTables, SQLiteThroughODBC_createsAndDropsTheTable_andReportsTheServersRefusal)
{
    if (!hasSQLiteOdbc()) {
        // A build server must have the driver, so there its absence fails the test; elsewhere it
        // only skips it.
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    }
    const QString file = sqliteFile();
    TKelItemObject *connection = connect("ADO", "DRIVER={SQLite3};Database=" + file, "SQLite");
    // The blank in the name makes the test depend on the dialect quoting it in both templates.
    TKelItemObject *item = table(connection, "order items", {{"id", "autoinc", 0, 2}, {"what", "string", 30, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_TRUE(tablesOf(connection).contains("order items"));

    // The table exists by now, so this second call must bring the engine's own refusal, with its
    // text passed on in Message.
    tableOf(item)->CreateTable();
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    EXPECT_TRUE(kelError->Message.contains("already exists")) << kelError->Message.toStdString();

    EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
    EXPECT_FALSE(tablesOf(connection).contains("order items"));
    // The first drop removed the table, so the same call now has nothing to drop and must answer
    // false.
    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_EQ(kelError->Code, "cannot_drop_table");
    EXPECT_TRUE(kelError->Message.contains("no such table")) << kelError->Message.toStdString();
}

TEST_F(SQLTables, FirebirdEmbedded_createsAndDropsTheTable)
{
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    // Both are needed: isql-fb makes the database file, and Qt's QIBASE driver works with it
    // afterwards.
    if (isql.isEmpty() || !QSqlDatabase::isDriverAvailable("QIBASE")) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "Firebird (isql-fb, QIBASE) is missing";
        GTEST_SKIP() << "Firebird is not installed";
    }
    QDir(app).mkpath("fb/lock");
    QDir(app).mkpath("fb/tmp");
    // Set before isql starts, which inherits them, and before this process first connects, so both
    // use the test's own directories and need no rights to the system's.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(app + "fb/lock"));
    qputenv("FIREBIRD_TMP", QFile::encodeName(app + "fb/tmp"));
    const QString file = app + "fb/data.fdb";
    QProcess create;
    create.start(isql, {"-q"});
    create.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n").arg(file).toUtf8());
    // The end of input makes isql leave after the statement; with the channel open it would wait
    // for more until the time below runs out.
    create.closeWriteChannel();
    ASSERT_TRUE(create.waitForFinished(60000));
    // waitForFinished tells only that isql ended, so the file itself is the proof that the
    // database was made.
    ASSERT_TRUE(QFile::exists(file)) << create.readAllStandardError().toStdString();

    TKelItemObject *connection = connect("NATIVE-INTERBASE", file, "Firebird", "SYSDBA", "x");
    // Firebird turns unquoted names into upper case, so finding "Order Items" below in this very
    // spelling shows that the name was quoted.
    TKelItemObject *item = table(connection, "Order Items", {{"id", "autoinc", 0, 2}, {"what", "string", 30, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_TRUE(tablesOf(connection).contains("Order Items"));
    tableOf(item)->CreateTable();
    EXPECT_EQ(kelError->Code, "cannot_create_table");
    // Unlike the SQLite test, this one asks only for some text and doesn't depend on Firebird's
    // wording.
    EXPECT_FALSE(kelError->Message.isEmpty());
    EXPECT_TRUE(tableOf(item)->DropTable()) << kelError->Message.toStdString();
    EXPECT_FALSE(tablesOf(connection).contains("Order Items"));
}

} // namespace
