// The ADO models over ODBC, against SQLite files through the SQLite3 ODBC driver (no server).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "dbtesthelp.h"
#include "kelsql.h"
#include "olog.h"
#include "udbado.h"

namespace
{

// Only its presence is tested. The connection itself names the driver SQLite3, which the ODBC
// driver manager looks up in its own registration, so with the library at another path the tests
// are skipped even where the driver would work.
const char *const sqliteOdbcLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

bool sqliteOdbcPresent()
{
    return QFileInfo::exists(QString::fromLatin1(sqliteOdbcLibrary));
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in;
// inside a helper they would leave only the helper. With CI set a missing driver is a failure, so
// a run there cannot pass by skipping everything.
#define REQUIRE_SQLITE_ODBC()                                                                                \
    do {                                                                                                     \
        if (!sqliteOdbcPresent()) {                                                                          \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                FAIL() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";                        \
            GTEST_SKIP() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";                      \
        }                                                                                                    \
    } while (0)

// The path goes in without braces, so it must not contain a semicolon, which would end the value.
QString sqliteOdbcString(const QString &file)
{
    return QStringLiteral("DRIVER={SQLite3};Database=") + file;
}

// ---- Connection strings

TEST(AdoConnectionString, Translate_passesOdbcThroughAndMapsProviders)
{
    // The user and password are taken out of the string and returned on their own, with their
    // quoting removed: in {se;cr}}et} the braces protect the semicolon and the doubled brace
    // stands for one, giving se;cr}et. Values that stay in the string and need quoting come out in
    // braces, as '/tmp/a;b.db' becomes {/tmp/a;b.db}.
    struct Case {
        const char *ado;
        const char *odbc;
        const char *user;
        const char *password;
    } cases[] = {
        {"DSN=kelbase;Database=shop", "DSN=kelbase;Database=shop", "", ""},
        {"Provider=MSDASQL.1;DSN=kelbase;UID=sa;PWD={se;cr}}et}", "DSN=kelbase", "sa", "se;cr}et"},
        {" DRIVER = {PostgreSQL Unicode} ; Server=127.0.0.1;Port=5432 ;",
         "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=5432", "", ""},
        {"Driver={SQLite3};Database='/tmp/a;b.db'", "Driver={SQLite3};Database={/tmp/a;b.db}", "", ""},
        {"Provider=SQLOLEDB.1;Data Source=db.example.com,1433;Initial Catalog=shop;User "
         "ID=sa;Password=\"p;w\"",
         "DRIVER={FreeTDS};SERVER=db.example.com;PORT=1433;DATABASE=shop", "sa", "p;w"},
        {"Provider=SQLNCLI11;Data Source=host\\SQLEXPRESS;Initial Catalog=shop;Persist Security Info=False",
         "DRIVER={FreeTDS};SERVER=host\\SQLEXPRESS;DATABASE=shop", "", ""},
        {"Provider=SQLOLEDB;Data Source=(local)", "DRIVER={FreeTDS};SERVER=localhost", "", ""},
    };
    for (const Case &c : cases) {
        // For the SQL Server providers the data source is taken apart: db.example.com,1433 gives
        // SERVER and PORT, host\SQLEXPRESS stays whole as SERVER, and (local) becomes localhost.
        // Keys with no ODBC counterpart, such as Persist Security Info, are dropped.
        const AdoOdbcTarget t = TranslateAdoConnectionString(QString::fromLatin1(c.ado));
        EXPECT_EQ(t.ConnectString, QString::fromLatin1(c.odbc)) << c.ado;
        EXPECT_EQ(t.User, QString::fromLatin1(c.user)) << c.ado;
        EXPECT_EQ(t.Password, QString::fromLatin1(c.password)) << c.ado;
        EXPECT_FALSE(t.ReadOnly) << c.ado;
    }
}

TEST(AdoConnectionString, Jet_opensTheFileReadOnlyThroughMdbtools_foundWithoutCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Layout"));
    // The file on disk and the string below differ in the case of the file name and in the
    // slashes. The expected DBQ is the name as it stands on disk, since a file system that tells
    // case apart would not find the other one.
    QFile file(dir.filePath(QStringLiteral("Layout/KelbaseLayout.mdb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough: the translation only looks for it and opens no connection.
    file.close();
    const QString ado =
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\Layout\\KELBASELAYOUT.MDB;"
                       "Persist Security Info=False")
            .arg(dir.path());
    const AdoOdbcTarget t = TranslateAdoConnectionString(ado);
    EXPECT_EQ(t.ConnectString, QStringLiteral("DRIVER={MDBTools};DBQ=") + file.fileName());
    EXPECT_TRUE(t.ReadOnly);
}

TEST(AdoConnectionString, Refusals_sayWhatIsWrongWithoutRepeatingSecrets)
{
    // Positions count from 1 and point at the trouble: in the third case character 16 is the
    // opening quote, in the fourth character 19 is the t right after the closing brace.
    struct Case {
        const char *ado;
        const char *message;
    } cases[] = {
        {"", "No connection string given"},
        {"just some text", "Malformed connection string at character 1: expected key=value"},
        {"DSN=x;Password=\"s3cret",
         "Malformed connection string at character 16: a quoted value without its closing quote"},
        {"DSN=x;PWD={s3cret}tail", "Malformed connection string at character 19: text after a quoted value"},
        {"=x", "Malformed connection string at character 1: a value without a key"},
        {"Database=shop;UID=sa",
         "The connection string names neither an ODBC data source (DSN=) nor a driver (DRIVER=)"},
        {"Provider=OraOLEDB.Oracle;Data Source=orcl", "Provider OraOLEDB.Oracle cannot be opened here"},
        {"Provider=SQLOLEDB;Initial Catalog=shop",
         "The SQL Server connection string names no \"Data Source\""},
        {"Provider=SQLOLEDB;Data Source=h,99999", "The SQL Server port \"99999\" is not a port number"},
        {"Provider=SQLOLEDB;Data Source=h;Integrated Security=SSPI",
         "Windows authentication (Integrated Security)"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nonexistent/x.mdb",
         "File /nonexistent/x.mdb does not exist"},
        {"Provider=Microsoft.Jet.OLEDB.4.0", "The Access connection string names no \"Data Source\" file"},
    };
    for (const Case &c : cases) {
        try {
            TranslateAdoConnectionString(QString::fromLatin1(c.ado));
            ADD_FAILURE() << "accepted: " << c.ado;
        } catch (const EAbort &e) {
            // Only the start is compared, so a message may go on with advice, as the one on
            // Windows authentication does.
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.message)))
                << c.ado << " -> " << e.what();
            // A malformed string is described by position and not by quoting it, because the piece
            // at fault may be the password.
            EXPECT_FALSE(e.Message().contains(QLatin1String("s3cret"))) << e.what();
        }
    }
}

TEST(AdoConnectionString, Attributes_readWithoutCase_setReplacesOrAppends_emptyRemoves)
{
    // Key case and the spaces around key and value do not matter, and the braces are taken off.
    EXPECT_EQ(AdoStringAttribute(QStringLiteral("DSN=shop; database = {a;b}"), QStringLiteral("DATABASE")),
              QStringLiteral("a;b"));
    // An absent key gives an empty string and no exception.
    EXPECT_EQ(AdoStringAttribute(QStringLiteral("DSN=shop"), QStringLiteral("Driver")), QString());
    // A replaced attribute keeps its place, and later duplicates go: DSN=a;UID=sa;dsn=b with the
    // value c becomes DSN=c;UID=sa. A driver name is put in braces even when it is one plain word;
    // another value gets them when it needs them, so DSN=other stays bare while a path with a
    // semicolon is wrapped.
    struct Case {
        const char *before, *key, *value, *after;
    } cases[] = {
        {"", "DRIVER", "SQLite3", "DRIVER={SQLite3}"},
        {"DSN=shop;UID=sa", "dsn", "other", "DSN=other;UID=sa"},
        {"DSN=a;UID=sa;dsn=b", "DSN", "c", "DSN=c;UID=sa"},
        {"DSN=shop;UID=sa", "DSN", "", "UID=sa"},
        {"DRIVER={SQLite3}", "Database", "/data/my shop;1.db",
         "DRIVER={SQLite3};Database={/data/my shop;1.db}"},
        {"Driver={PostgreSQL Unicode}", "Driver", "MariaDB Unicode", "Driver={MariaDB Unicode}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdoSetStringAttribute(QString::fromLatin1(c.before), QString::fromLatin1(c.key),
                                        QString::fromLatin1(c.value)),
                  QString::fromLatin1(c.after))
            << c.before;
    // A string that cannot be parsed is refused; appending to it would only hide the mistake until
    // the connection is opened.
    EXPECT_THROW(
        AdoSetStringAttribute(QStringLiteral("just text"), QStringLiteral("DSN"), QStringLiteral("x")),
        EAbort);
}

// ---- The models on SQLite files

class AdoSqliteTest : public ::testing::Test
{
protected:
    // The driver check comes before the first connection, and since the macro returns from SetUp
    // itself, neither the rest of it nor the test body runs without the driver.
    void SetUp() override
    {
        ensureCoreApplication();
        ResetFormatSettings();
        REQUIRE_SQLITE_ODBC();
        path = dir.filePath(QStringLiteral("shop.db"));
        model = open(QStringLiteral("ADO"));
        // Three statements in one call, separated by a semicolon at a line end. The declared types
        // matter although SQLite stores values loosely: the column kinds, lengths and scales that
        // later tests expect are derived from them.
        model->ExecSQL(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30) NOT NULL DEFAULT '', "
            "note TEXT, qty SMALLINT, price NUMERIC(10, 2), born DATE, seen TIMESTAMP, ok BOOLEAN, pic BLOB, "
            "code CHAR(4));\n"
            "CREATE UNIQUE INDEX t_code ON t (code DESC, qty);\n"
            "CREATE INDEX t_name ON t (name);"));
    }
    // Each call makes a new connection to the same file, so a test can write through one model and
    // look through another.
    std::unique_ptr<TMavDBModel> open(const QString &modelName)
    {
        return OpenDbModel(modelName, sqliteOdbcString(path), QString(), QString());
    }
    // Holds a field for each column of t, including code, which the shared helper adds under the
    // name and kind given here.
    std::unique_ptr<TMavFields> newRow() { return everyTypeRow(QStringLiteral("code"), kft_string); }
    // Only the name has a value. The other fields stay null, so the engine gives the id and the
    // remaining columns stay empty.
    std::unique_ptr<TMavFields> named(const QString &name)
    {
        auto r = newRow();
        r->FieldByName(QStringLiteral("name"))->SetString(name);
        return r;
    }
    // Sorted by id, so row 0 is the first one inserted; tests rely on that when they address rows
    // by index. The selector works on the model it was given and must not outlive it.
    std::unique_ptr<TMavSelector> selectAll(TMavDBModel *on = nullptr)
    {
        auto s = std::make_unique<TMavSelector>(on ? on : model.get());
        s->SetSelect(newRow());
        s->From->AddField(QStringLiteral("t"), kft_string);
        s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        s->Execute();
        return s;
    }
    // Counts through the fixture's own connection, so after writes by another model it shows what
    // has really reached the database.
    int rowCount()
    {
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT COUNT(*) AS n FROM t"));
        s.Execute();
        return int(s.Rows->GetRow(0)->GetField(0)->GetInteger());
    }
    // Members are destroyed in reverse order: the model goes first and ends its connection before
    // the directory with the database file is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TMavDBModel> model;
};

TEST_F(AdoSqliteTest, OpenDbModel_opensEachAdoModelByName_andCloseEndsTheConnection)
{
    // The name is matched without case, and ModelName holds it in capitals whatever the caller
    // wrote.
    for (const char *name : {"ado", "ADO-MSSQL", "Ado-MsAccess"}) {
        auto m = open(QString::fromLatin1(name));
        EXPECT_EQ(m->ModelName, QString::fromLatin1(name).toUpper());
        m->InfoTables();
        EXPECT_EQ(m->Tables->toQStringList(), QStringList{QStringLiteral("t")}) << name;
        m->Close();
        // A closed model raises an error; it does not quietly connect again.
        EXPECT_THROW(m->InfoTables(), EAbort);
    }
    // The temporary model lives until the end of the full expression, so the pointer from the cast
    // is still valid when it is compared.
    EXPECT_NE(dynamic_cast<TMavAdoMSSQLModel *>(open(QStringLiteral("ADO-MSSQL")).get()), nullptr);
    EXPECT_NE(dynamic_cast<TMavAdoMSAccessModel *>(open(QStringLiteral("ADO-MSACCESS")).get()), nullptr);
}

TEST_F(AdoSqliteTest, DataSourceName_opensThroughTheUsersOdbcIni)
{
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[kelshop]\nDriver=SQLite3\nDatabase=%1\n").arg(path).toUtf8());
    // Closing flushes the text; the driver manager must find the whole section when the connection
    // is opened.
    f.close();
    // The variable belongs to the whole process, so it is put back for the tests that follow.
    // isNull tells a variable that was not set, which has to be removed again, from one that was
    // set but empty.
    const QByteArray previous = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini));
    // Once as plain ODBC and once as an ADO string, whose provider keys must be dropped so that
    // both reach the same data source.
    for (const char *alias : {"DSN=kelshop", "Provider=MSDASQL.1;Persist Security Info=False;DSN=kelshop"}) {
        auto m = OpenDbModel(QStringLiteral("ADO"), QString::fromLatin1(alias), QString(), QString());
        m->InfoTables();
        EXPECT_EQ(m->Tables->toQStringList(), QStringList{QStringLiteral("t")}) << alias;
    }
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
}

TEST_F(AdoSqliteTest, InsertAndSelect_roundTripEveryType_valuesNeverRunAsSql)
{
    auto r = newRow();
    // The name would close the literal and drop the table if it were pasted into the statement.
    // The length of the bytes is given because the first one is zero and would otherwise end the
    // array at once.
    fillEveryType(r.get(), QStringLiteral("O'Brien'); DROP TABLE t; --"), QStringLiteral("Žluťoučký kůň"),
                  QByteArray("\0\1\2", 3));
    r->FieldByName(QStringLiteral("code"))->SetString(QStringLiteral("AB"));
    model->Insert(r.get(), QStringLiteral("t"));
    model->Insert(named(QStringLiteral("second")).get(), QStringLiteral("t"));

    auto s = selectAll();
    ASSERT_EQ(s->Rows->Count(), 2);
    TMavFields *got = s->Rows->GetRow(0);
    // The record's id was null, so this is the number the engine gave.
    EXPECT_EQ(got->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    expectEveryType(got, QStringLiteral("O'Brien'); DROP TABLE t; --"), QStringLiteral("Žluťoučký kůň"),
                    QByteArray("\0\1\2", 3));
    // Trimmed because a CHAR(4) value may come back padded with blanks.
    EXPECT_EQ(got->FieldByName(QStringLiteral("code"))->GetValue().trimmed(), QStringLiteral("AB"));
    TMavFields *second = s->Rows->GetRow(1);
    EXPECT_EQ(second->FieldByName(QStringLiteral("qty"))->GetValue(), QString()); // null stays null
    EXPECT_EQ(second->FieldByName(QStringLiteral("born"))->GetValue(), QString());

    // A text select builds its header from the result.
    TMavSelector text(model.get());
    // SQLite knows no // comments, so this one must be removed before the text is sent. It may
    // take only the rest of its own line: the condition on the next line still has to apply, which
    // the single row at the end confirms.
    text.SQL->Add(QStringLiteral("SELECT id, name, qty, price, born, note, pic FROM t // comment"));
    text.SQL->Add(QStringLiteral("WHERE name = 'second'"));
    int headers = 0;
    text.OnSetHeaderEvent = [&](TMavFields *) { ++headers; };
    text.Execute();
    // The header is announced once for the result, not once for each row.
    EXPECT_EQ(headers, 1);
    ASSERT_EQ(text.Header->Count(), 7);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("name"))->FieldType(), kft_string);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("qty"))->FieldType(), kft_smallint);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("born"))->FieldType(), kft_date);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("note"))->FieldType(), kft_memo);
    EXPECT_EQ(text.Header->FieldByName(QStringLiteral("pic"))->FieldType(), kft_stream);
    ASSERT_EQ(text.Rows->Count(), 1);
    EXPECT_EQ(text.Rows->GetRow(0)->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("2"));
}

TEST_F(AdoSqliteTest, LastIdent_readOnlyForRecordsWithAnAutoincrementField)
{
    model->ExecSQL(QStringLiteral("CREATE TABLE plain (name VARCHAR(10))"));
    // The cases build on each other, since all write to the same file: the first insert gets 1,
    // the second writes 40, so the engine goes on with 41 and 42, and then 50 is written. Adding
    // or moving a case changes the numbers after it.
    struct Case {
        const char *model;
        bool withAuto;
        const char *autoValue; // empty: left null for the engine
        int expected;
    } cases[] = {
        {"ADO", true, "", 1},    // left null: the identity the engine gave
        {"ADO", true, "40", 40}, // the value written
        {"ADO", false, "", 0},          {"ADO-MSSQL", true, "", 41}, // the engine's identity
        {"ADO-MSSQL", false, "", 0}, // no autoincrement field: nothing is read
        {"ADO-MSACCESS", true, "", 42}, {"ADO-MSACCESS", true, "50", 50}, {"ADO-MSACCESS", false, "", 0},
    };
    for (const Case &c : cases) {
        auto m = open(QString::fromLatin1(c.model));
        // A value that no case expects, so a 0 afterwards shows that the insert reset the field
        // and did not merely leave it alone.
        m->LastIdent = 99;
        if (c.withAuto) {
            auto r = named(QStringLiteral("x"));
            // With an empty text the id is not touched and stays null.
            if (*c.autoValue)
                r->FieldByName(QStringLiteral("id"))->SetString(QString::fromLatin1(c.autoValue));
            m->Insert(r.get(), QStringLiteral("t"));
        } else {
            TMavFields r;
            r.AddField(QStringLiteral("name"), kft_string, QStringLiteral("y"));
            m->Insert(&r, QStringLiteral("plain"));
        }
        EXPECT_EQ(m->LastIdent, c.expected) << c.model << " " << c.withAuto << " " << c.autoValue;
    }
}

TEST_F(AdoSqliteTest, IdentityEvents_runForANamedIdentity_andAFailedIdentityQueryIsNoFailure)
{
    QStringList calls;
    model->OnBeforeIdent = [&](TMavDBModel *, const QString &table, const QString &column, int &) {
        calls << QStringLiteral("before %1.%2").arg(table, column);
    };
    model->OnAfterIdent = [&](TMavDBModel *, const QString &table, const QString &column, int &id) {
        calls << QStringLiteral("after %1.%2").arg(table, column);
        // The id comes by reference, so the handler has the last word: LastIdent becomes 77
        // although 5 was written.
        id = 77;
    };
    auto r = named(QStringLiteral("x"));
    // The events run for a value the caller set too, not only for one the engine gives.
    r->FieldByName(QStringLiteral("id"))->SetInteger(5);
    model->Insert(r.get(), QStringLiteral("t"));
    EXPECT_EQ(calls, QStringList({"before t.id", "after t.id"}));
    EXPECT_EQ(model->LastIdent, 77);

    // The MS SQL identity rule on a table whose identity the engine cannot report: the row stays
    // written and the insert succeeds.
    auto mssql = open(QStringLiteral("ADO-MSSQL"));
    // Without PRIMARY KEY the column is an ordinary one that SQLite does not number, yet the
    // record below marks it as autoincrement and so asks for an identity.
    mssql->ExecSQL(QStringLiteral("CREATE TABLE keyless (id INTEGER, name VARCHAR(10))"));
    TMavFields k;
    k.AddField(QStringLiteral("id"), kft_autoinc);
    k.AddField(QStringLiteral("name"), kft_string, QStringLiteral("k"));
    EXPECT_NO_THROW(mssql->Insert(&k, QStringLiteral("keyless")));
    TMavSelector s(mssql.get());
    s.SQL->Add(QStringLiteral("SELECT name FROM keyless"));
    s.Execute();
    EXPECT_EQ(s.Rows->Count(), 1);
}

TEST_F(AdoSqliteTest, UpdateAndDelete_touchOnlyMatchingRows)
{
    for (const char *n : {"a", "b", "c"})
        model->Insert(named(QString::fromLatin1(n)).get(), QStringLiteral("t"));
    TMavFields change;
    TMavField *qty = change.AddField(QStringLiteral("qty"), kft_smallint, QStringLiteral("1"));
    // Clears the changed mark that Update goes by, so the record has a value but nothing to write.
    change.SetChanged(false);
    TMavFields where;
    where.AddField(QStringLiteral("name"), kft_string, QStringLiteral("b"));
    EXPECT_NO_THROW(model->Update(&change, &where, QStringLiteral("t"))); // nothing changed: no statement
    // Setting a value marks the field as changed again, and the next Update writes it.
    qty->SetInteger(9);
    model->Update(&change, &where, QStringLiteral("t"));
    auto s = selectAll();
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("qty"))->GetValue(), QString());
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("9"));

    TMavFields injected;
    // Pasted into the statement this would be true for every row and empty the table; compared as
    // a value it matches none.
    injected.AddField(QStringLiteral("name"), kft_string, QStringLiteral("x' OR '1'='1"));
    model->Delete(&injected, QStringLiteral("t"));
    EXPECT_EQ(rowCount(), 3); // the value is compared, never run
    model->Delete(&where, QStringLiteral("t"));
    EXPECT_EQ(rowCount(), 2);
    // A condition without fields means no WHERE clause: Delete then removes every row, so callers
    // must not pass an empty record by accident.
    TMavFields none;
    model->Delete(&none, QStringLiteral("t"));
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(AdoSqliteTest, TableFieldsAndProperties_describeKindsSizesKeysAndIndexes)
{
    auto fields = model->GetTableFields(QStringLiteral("t"));
    ASSERT_EQ(fields->Count(), 10);
    // The kinds the shared helper lists plus the code column added here, checked by name so that
    // column order plays no part.
    auto kinds = everyTypeColumns();
    kinds.emplace_back("code", kft_string);
    for (const auto &[name, kind] : kinds)
        EXPECT_EQ(fields->FieldByName(QString::fromLatin1(name))->FieldType(), kind) << name;

    TMavTableProperties props(model.get());
    // The table is found without regard to case, and the name is kept as the caller wrote it, for
    // the table and for its indexes alike.
    model->GetTableProperties(QStringLiteral("T"), &props);
    EXPECT_EQ(props.TableName, QStringLiteral("T"));
    ASSERT_EQ(props.Fields->Count(), 10);
    auto column = [&](const char *name) {
        return static_cast<TMavTableField *>(props.Fields->FieldByName(QString::fromLatin1(name)));
    };
    EXPECT_EQ(column("id")->FieldType(), kft_autoinc);
    // The declaration has only PRIMARY KEY and no NOT NULL; the key column is reported as required
    // all the same.
    EXPECT_TRUE(column("id")->NotNull);
    EXPECT_EQ(column("name")->FieldType(), kft_string);
    EXPECT_EQ(column("name")->Length, 30);
    EXPECT_EQ(column("name")->Scale, 0);
    EXPECT_TRUE(column("name")->NotNull);
    EXPECT_FALSE(column("note")->NotNull);
    EXPECT_EQ(column("price")->FieldType(), kft_float);
    EXPECT_EQ(column("price")->Length, 10);
    EXPECT_EQ(column("price")->Scale, 2);
    EXPECT_EQ(column("code")->Length, 4);

    // The primary key counts as an index beside the two created by name.
    ASSERT_EQ(props.Indexes->Count(), 3);
    TMavIndexFields *primary = props.Indexes->FindPrimaryIndex();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->GetIndexFields(), QStringLiteral("id"));
    TMavIndexFields *code = nullptr, *name = nullptr;
    // Looked up by name, because the order in which the driver lists indexes is not something to
    // rely on.
    for (int i = 0; i < props.Indexes->Count(); ++i) {
        TMavIndexFields *ix = props.Indexes->GetIndex(i);
        if (ix->IndexName == u"t_code")
            code = ix;
        if (ix->IndexName == u"t_name")
            name = ix;
    }
    ASSERT_NE(code, nullptr);
    ASSERT_NE(name, nullptr);
    // The fields keep their order within the index, and the DESC on code is not part of the list.
    EXPECT_EQ(code->GetIndexFields(), QStringLiteral("code, qty"));
    EXPECT_TRUE(code->Options.Contains(ixUnique));
    EXPECT_FALSE(code->Options.Contains(ixPrimary));
    EXPECT_EQ(code->TableName, QStringLiteral("T"));
    EXPECT_FALSE(name->Options.Contains(ixUnique));

    // An unknown table is an error, not an empty list, so a misspelt name cannot pass for a table
    // without columns.
    EXPECT_THROW(model->GetTableFields(QStringLiteral("nope")), EAbort);
    EXPECT_THROW(model->GetTableProperties(QStringLiteral("nope"), &props), EAbort);
}

TEST_F(AdoSqliteTest, PacedSelect_offersRowsStepByStep_andStopsOnTerminate)
{
    // One transaction around the fifty inserts, because SQLite otherwise commits, and waits for
    // the disk, on each of them.
    model->BeginWork();
    for (int i = 0; i < 50; ++i)
        model->Insert(named(QStringLiteral("row%1").arg(i)).get(), QStringLiteral("t"));
    model->CommitWork();

    TMavSelector s(model.get());
    s.SetSelect(newRow());
    s.From->AddField(QStringLiteral("t"), kft_string);
    // Makes Execute return at once; the rows are then fetched from the event loop. The flag falls
    // back to false when the fetch is over, and that is what the tests wait for.
    s.Threaded = true;
    int offered = 0, lastRows = 0;
    // Ending the select from inside its own row handler must work: the third row, the one being
    // offered, is still kept, no fourth is offered, and the last-row event still runs once.
    s.OnSelectRow = [&](TMavFields *, bool &) {
        if (++offered == 3)
            s.Terminate();
    };
    s.OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s.Execute();
    EXPECT_EQ(offered, 0); // nothing before the event loop runs
    ASSERT_TRUE(waitFor([&] { return !s.Threaded; }));
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(s.Rows->Count(), 3);
    EXPECT_EQ(lastRows, 1);

    // Looped: every row at once.
    TMavSelector all(model.get());
    all.SQL->Add(QStringLiteral("SELECT id, name FROM t"));
    all.Execute();
    EXPECT_EQ(all.Rows->Count(), 50);

    // Paced to the end.
    TMavSelector paced(model.get());
    paced.SQL->Add(QStringLiteral("SELECT id FROM t"));
    paced.Threaded = true;
    paced.Execute();
    ASSERT_TRUE(waitFor([&] { return !paced.Threaded; }));
    EXPECT_EQ(paced.Rows->Count(), 50);
    EXPECT_EQ(paced.RowCount, 50);
    auto *ado = static_cast<TMavAdoModel *>(model.get());
    // Empty after a fetch that ran to its end, which sets a complete result apart from one cut
    // short by an error.
    EXPECT_EQ(ado->FetchError(), QString());
}

TEST_F(AdoSqliteTest, PacedSelect_aRowThatCannotBeReadEndsTheFetchWithItsReason)
{
    // The names are text in the table but are read as integers below, so the third row cannot be
    // converted.
    for (const char *n : {"1", "2", "three", "4"})
        model->Insert(named(QString::fromLatin1(n)).get(), QStringLiteral("t"));
    TMavSelector s(model.get());
    s.SetSelect(std::make_unique<TMavFields>());
    s.Select->AddField(QStringLiteral("name"), kft_integer); // "three" is no integer
    s.From->AddField(QStringLiteral("t"), kft_string);
    // The order puts "three" behind exactly two readable rows; without it the expected count of 2
    // would depend on the engine.
    s.Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    s.Threaded = true;
    int lastRows = 0;
    s.OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s.Execute();
    // The flag must be cleared after a failure too, or whoever waits for the end would wait until
    // the time runs out.
    ASSERT_TRUE(waitFor([&] { return !s.Threaded; }));
    EXPECT_EQ(s.Rows->Count(), 2);
    EXPECT_EQ(lastRows, 1);
    // Execute has long returned when the row fails, so there is no caller to throw to. The reason
    // is kept on the model, and a paced select should be followed by a look at it.
    EXPECT_FALSE(static_cast<TMavAdoModel *>(model.get())->FetchError().isEmpty());

    // Looped, the same row fails the select.
    s.Threaded = false;
    // Here the caller is still waiting, so the same row raises an exception out of Execute.
    EXPECT_THROW(s.Execute(), Exception);
    // The failed select must not leave the connection blocked for the next query.
    EXPECT_NO_THROW(model->InfoTables());
}

TEST_F(AdoSqliteTest, FreeTdsTarget_unreachableServerIsAClearError)
{
    // The same rule as for the SQLite driver: skipped on a developer's machine, a failure under
    // CI.
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"))) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the FreeTDS ODBC driver (tdsodbc) is not installed";
        GTEST_SKIP() << "the FreeTDS ODBC driver (tdsodbc) is not installed";
    }
    // Port 9 (discard) has no listener here: the connection is refused at once.
    try {
        OpenDbModel(
            QStringLiteral("ADO-MSSQL"),
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,9;Initial Catalog=shop;User ID=sa;"
                           "Password=s3cret"),
            QString(), QString());
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open database "))) << e.what();
        EXPECT_GT(e.Message().size(), 60) << e.what(); // the driver's reason follows
        // The message repeats the connection string it was given, and this one contains the
        // password, so the password has to be taken out first.
        EXPECT_FALSE(e.Message().contains(QLatin1String("s3cret"))) << e.what();
    }
}

TEST_F(AdoSqliteTest, Script_splitsAtLineEnds_andStopsAtTheFailingStatement)
{
    QStringList commands;
    // Receives one command as its list of lines; the bar in the joined text shows where a command
    // ran over two lines.
    model->OnCommand = [&](TMavDBModel *, TStringList *sql) { commands << sql->toQStringList().join(u'|'); };
    TStringList script;
    // Only a semicolon at the end of a line ends a command: the one inside 'a;b' stays part of the
    // value, and the second command runs over two lines.
    script.fromQStringList({"INSERT INTO t (name) VALUES ('a;b');", "INSERT INTO t (name)", "VALUES ('c');",
                            "INSERT INTO nosuch VALUES (1);", "INSERT INTO t (name) VALUES ('never');"});
    try {
        model->ExecSQL(&script);
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("INSERT INTO nosuch VALUES (1)\r\n"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("nosuch"))) << e.what();
    }
    // The failing command is in the list, so the event comes before the command is run; the one
    // after it never gets that far. The closing semicolons are gone.
    EXPECT_EQ(commands, QStringList({"INSERT INTO t (name) VALUES ('a;b')",
                                     "INSERT INTO t (name)|VALUES ('c')", "INSERT INTO nosuch VALUES (1)"}));
    // A script is no transaction of its own: the two inserts before the failure remain.
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(AdoSqliteTest, Transactions_areTheEngines_rollbackUndoesAndTheRulesHold)
{
    auto *ado = static_cast<TMavAdoModel *>(model.get());
    EXPECT_TRUE(ado->ServerTransactions());
    model->BeginWork();
    model->Insert(named(QStringLiteral("gone")).get(), QStringLiteral("t"));
    model->RollBackWork();
    EXPECT_EQ(rowCount(), 0);

    model->BeginWork();
    model->Insert(named(QStringLiteral("kept")).get(), QStringLiteral("t"));
    model->CommitWork();
    EXPECT_EQ(rowCount(), 1);

    // A second BeginWork is refused and also rolls the first transaction back, so the row is gone
    // and the model is ready for a new start. Nested work must therefore be guarded by a look at
    // InTransaction.
    model->BeginWork();
    model->Insert(named(QStringLiteral("second begin undoes me")).get(), QStringLiteral("t"));
    try {
        model->BeginWork();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dalsi BEGINWORK"));
    }
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(rowCount(), 1);

    // With no transaction open, both ways of ending one are errors.
    for (auto call : {&TMavDBModel::CommitWork, &TMavDBModel::RollBackWork})
        EXPECT_THROW((model.get()->*call)(), EAbort);

    // Close rolls an open transaction back.
    model->BeginWork();
    model->Insert(named(QStringLiteral("closed")).get(), QStringLiteral("t"));
    model->Close();
    EXPECT_FALSE(model->InTransaction);
    // The same model can be opened again after Close, and the count shows that the row was not
    // saved on the way out.
    model->Open();
    EXPECT_EQ(rowCount(), 1);
}

// A driver without transactions, as mdbtools is.
class FlagOnlyModel : public TMavAdoModel
{
public:
    // Makes the model treat SQLite as such a driver: BeginWork then only sets InTransaction, and
    // each write is final as soon as it is made.
    bool ServerTransactions() const override { return false; }
};

TEST_F(AdoSqliteTest, WithoutDriverTransactions_rollbackAfterWritesIsAnError)
{
    FlagOnlyModel m;
    // Built directly and not through OpenDbModel, so the alias has to be set before Open.
    m.Alias = sqliteOdbcString(path);
    m.Open();
    m.BeginWork();
    m.RollBackWork(); // nothing written: nothing to undo
    m.BeginWork();
    m.Insert(named(QStringLiteral("stays")).get(), QStringLiteral("t"));
    try {
        // The written row cannot be taken back, and the caller has to learn that instead of
        // believing in a rollback.
        m.RollBackWork();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("stay written"))) << e.what();
    }
    // The flag is cleared even though the call raised an error; otherwise the BeginWork below
    // would be refused as a second one.
    EXPECT_FALSE(m.InTransaction);
    // Counted through the fixture's connection, so the row really is in the database and not just
    // visible to the model that wrote it.
    EXPECT_EQ(rowCount(), 1);
    m.BeginWork();
    m.Insert(named(QStringLiteral("committed")).get(), QStringLiteral("t"));
    EXPECT_NO_THROW(m.CommitWork());
}

TEST_F(AdoSqliteTest, Failures_carryTheStatementAndTheDriverText_neverThePassword)
{
    try {
        model->Insert(named(QStringLiteral("x")).get(), QStringLiteral("missing"));
        FAIL();
    } catch (const EAbort &e) {
        // Null fields are left out of the statement, so the engine's defaults apply, while the
        // stream field pic is named even when empty. Values appear as :name and :pic, which keeps
        // the data itself out of the message.
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("INSERT INTO missing (name, pic) VALUES  (:name, :pic) \r\n")))
            << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String("missing"))) << e.what();
    }
    TMavSelector bad(model.get());
    bad.SQL->Add(QStringLiteral("SELEC broken"));
    try {
        bad.Execute();
        FAIL();
    } catch (const EAbort &e) {
        // The statement comes first, then a line break, then the text from the driver.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SELEC broken\r\n"))) << e.what();
    }
    EXPECT_EQ(bad.Rows->Count(), 0);
    EXPECT_NO_THROW(model->InfoTables()); // the connection is still usable

    struct Case {
        const char *alias;
        const char *message;
    } cases[] = {
        {"DRIVER={No Such Driver};Database=x", "Cannot open database DRIVER={No Such Driver};Database=x."},
        {"DSN=nosuchdsn", "Cannot open database DSN=nosuchdsn."},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1",
         "Cannot open database Provider=Microsoft.Jet.OLEDB.4.0"},
        {"not a string", "Cannot open database not a string. Malformed connection string"},
    };
    for (const Case &c : cases) {
        // The SQLite file is no Access file.
        const QString alias = QString::fromLatin1(c.alias).replace(QLatin1String("%1"), path);
        try {
            // The password is given apart from the string and contains a semicolon, so it has to
            // be quoted for the driver. The search for its first part finds it in whatever quoting
            // an error text might repeat.
            OpenDbModel(QStringLiteral("ADO"), alias, QStringLiteral("sa"), QStringLiteral("s3cret;x"));
            ADD_FAILURE() << c.alias;
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.message))) << e.what();
            EXPECT_FALSE(e.Message().contains(QLatin1String("s3cret"))) << e.what();
        }
    }
}

TEST_F(AdoSqliteTest, Log_recordsEachKindOfStatement)
{
    TMavLog log(dir.filePath(QStringLiteral("shop.db")));
    // The model keeps a plain pointer to this local log. It is set back to null below, before the
    // log goes out of scope, because the model lives on until the fixture is destroyed.
    model->Log = &log;
    model->Insert(named(QStringLiteral("x")).get(), QStringLiteral("t"));
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    TMavFields change;
    change.AddField(QStringLiteral("qty"), kft_smallint)->SetInteger(2);
    model->Update(&change, &where, QStringLiteral("t"));
    selectAll();
    model->Delete(&where, QStringLiteral("t"));
    model->Log = nullptr;
    // One entry for each of the four calls, in the order they were made; whatever the insert does
    // to learn the new id adds none.
    ASSERT_EQ(log.Count(), 4);
    EXPECT_TRUE(log[0].contains(QLatin1String("INSERT - INSERT INTO t (name, pic) VALUES  (:name, :pic) ")))
        << log[0].toStdString();
    // Written values are logged as parameter names, while the condition shows its value.
    EXPECT_TRUE(log[1].contains(QLatin1String("UPDATE - UPDATE t SET qty= :qty WHERE id = 1")))
        << log[1].toStdString();
    EXPECT_TRUE(log[2].contains(QLatin1String("SELECT - SELECT "))) << log[2].toStdString();
    EXPECT_TRUE(log[3].contains(QLatin1String("DELETE - delete from t WHERE id = 1")))
        << log[3].toStdString();
}

} // namespace
