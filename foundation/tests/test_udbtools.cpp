/*
 * Exercises the database models from their registry up to real SQLite files. Rules that need no
 * engine, such as script splitting and refused transactions, run on a RecordingModel, whose
 * statements list shows what would be executed; locks, rollbacks and identity values are tried on
 * SQLite. Failures arrive as EAbort, and abortText turns them into strings to compare. Where it
 * matters what was really stored, a second model is opened on the same file.
 */
#include <gtest/gtest.h>

#include "dbtesthelp.h"

namespace
{

// Each test gets a fixture of its own, and with it a fresh folder and database path, so tables
// made by one test are not there in the next.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ResetFormatSettings();
        path = newDatabaseFile(dir);
    }
    // Returns the message of the EAbort that f raises. A call that ends normally gives "<no
    // abort>", which then shows up as a plain mismatch; exceptions of other types pass through and
    // fail the test.
    QString abortText(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const EAbort &e) {
            return e.Message();
        }
        return QStringLiteral("<no abort>");
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ModelTest, Registry_holdsTheEntriesInOrder)
{
    const char *names[] = {"BDE",          "BDE-PDX",          "ADO",          "ADO-MSSQL",
                           "ADO-MSACCESS", "NATIVE-INTERBASE", "NATIVE-MYSQL", "NATIVE-DBF",
                           "NATIVE-TXT",   "NATIVE-XML",       "NATIVE-SQLITE"};
    // Compares the first eleven places by index and not the total count, so models registered
    // later at the end do not disturb it.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ModelList().Strings(i), QString::fromLatin1(names[i]));
    EXPECT_EQ(ModelList().GetItem(5)->Caption, QStringLiteral("Native Interbase Driver not BDE"));
    EXPECT_EQ(ModelList().GetItem(5)->Editor, QStringLiteral("*.gdb"));
    EXPECT_THROW(ModelList().GetItem(99), EListError);
}

TEST_F(ModelTest, OpenDbModel_lookupIgnoresCase_propertiesLookupDoesNot)
{
    auto model = OpenDbModel(QStringLiteral("native-sqlite"), path, QStringLiteral("u"), QStringLiteral("p"));
    // The model carries the name as registered, not as the caller typed it.
    EXPECT_EQ(model->ModelName, QStringLiteral("NATIVE-SQLITE"));
    EXPECT_EQ(model->Alias, path);
    EXPECT_EQ(model->User, QStringLiteral("u"));
    // The same lower-case name that opened a model finds no properties class: this lookup needs
    // the exact spelling and returns an empty function otherwise.
    EXPECT_FALSE(GetPropertiesClass(QStringLiteral("native-sqlite")));
    ASSERT_TRUE(GetPropertiesClass(QStringLiteral("NATIVE-SQLITE")));
    // The temporary object made by the factory lives until the end of the whole check, so the
    // pointer taken from it is still valid when compared.
    EXPECT_NE(dynamic_cast<TMavSQLiteProperties *>(
                  GetPropertiesClass(QStringLiteral("NATIVE-SQLITE"))(model.get()).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<TMavSQLProperties *>(GetPropertiesClass(QStringLiteral("ADO-MSSQL"))(nullptr).get()),
        nullptr);
}

TEST_F(ModelTest, OpenDbModel_failures_giveTheirTexts)
{
    EXPECT_EQ(abortText([&] { OpenDbModel(QStringLiteral("NoSuch"), path, {}, {}); }),
              QStringLiteral("Can not exists NoSuch model!"));
    // An entry without a factory function fails with the same text as an unknown name, and the
    // text repeats the caller's spelling, not the registered one.
    RegisterModel(QStringLiteral("TEST-NOT-BUILT"), {}, QStringLiteral("x"), {}, QStringLiteral("DIR"));
    EXPECT_EQ(abortText([&] { OpenDbModel(QStringLiteral("test-not-built"), path, {}, {}); }),
              QStringLiteral("Can not exists test-not-built model!"));
    // The factory aborts without a message, so only the general text is left, with no file name or
    // engine text after it.
    RegisterModel(
        QStringLiteral("TEST-THROWS"), [](void *) -> std::unique_ptr<TMavDBModel> { throw EAbort(); },
        QStringLiteral("x"), {}, QStringLiteral("DIR"));
    EXPECT_EQ(abortText([&] { OpenDbModel(QStringLiteral("TEST-THROWS"), path, {}, {}); }),
              QStringLiteral("Cannot open database"));
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    // arg fills both places marked %1 with the same path.
    EXPECT_EQ(abortText([&] { openSqlite(missing); }),
              QStringLiteral("Cannot open database %1. File %1 does not exist").arg(missing));
    EXPECT_FALSE(QFile::exists(missing)); // nothing created on the way
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but has no SQLite header, so the abort has to come from the engine and not
    // from the check for a missing file.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_TRUE(abortText([&] { openSqlite(junk); })
                    .startsWith(QStringLiteral("Cannot open database ") + junk +
                                QStringLiteral(". file is not a database")));
}

TEST_F(ModelTest, OpenDbModel_lockedDatabase_failsWithEngineText)
{
    auto holder = openSqlite(path);
    holder->ExecSQL(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    // Sent as plain SQL to hold the lock without the model's own transaction handling. While it
    // lasts, another connection cannot read the file, so opening must already touch the database
    // to notice.
    holder->ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
    const QString text = abortText([&] { openSqlite(path); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open database ") + path)) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("locked"))) << text.toStdString();
    holder->ExecSQL(QStringLiteral("ROLLBACK"));
    // Opening works once the lock is gone, which shows that the lock alone caused the abort.
    EXPECT_NO_THROW(openSqlite(path));
}

TEST_F(ModelTest, ExecSQL_splitsStatementsAtLinesEndingWithSemicolon)
{
    struct Case {
        QStringList script;
        QStringList statements;
    };
    // A semicolon splits only at the end of a line and is dropped there, so "a; b;" stays one
    // statement, "a; b". Lines up to that point are joined with a line feed, blank lines and //
    // remarks go, but // inside quotes stays. An entry may hold several lines: "a;\nb;\r\nc\td;"
    // gives a, b and "c d", the tab becoming a blank.
    const Case cases[] = {
        {{"a;", "b", "c;"}, {"a", "b\nc"}},
        {{"a; b"}, {"a; b"}},
        {{"a; b;"}, {"a; b"}},
        {{"  ", "x // note", "y"}, {"x\ny"}},
        {{"p := '//kept';"}, {"p := '//kept'"}},
        {{"one\rtwo;"}, {"one\ntwo"}},
        {{"a;\nb;\r\nc\td;"}, {"a", "b", "c d"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        // A new model for each case, because the recorded statements add up.
        RecordingModel m;
        TStringList script;
        script.fromQStringList(c.script);
        m.ExecSQL(&script);
        EXPECT_EQ(m.statements, c.statements) << c.script.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(ModelTest, ExecSQL_failingStatement_stopsTheScript)
{
    RecordingModel m;
    // The test sees the joined statement: "b1" and "b2;" arrive together as one text starting with
    // b. It fails, is not recorded, and "c;" is never tried.
    m.failWhen = [](const QString &s) { return s.startsWith(u'b'); };
    TStringList script;
    script.fromQStringList({"a;", "b1", "b2;", "c;"});
    EXPECT_EQ(abortText([&] { m.ExecSQL(&script); }), QStringLiteral("b1\r\nb2\r\nengine says no"));
    EXPECT_EQ(m.statements, QStringList({"a"}));
}

TEST_F(ModelTest, TransactionRules_refuseNestingAndStrayEnds)
{
    RecordingModel m;
    EXPECT_EQ(abortText([&] { m.CommitWork(); }), QStringLiteral("COMMITWORK bez transakce"));
    EXPECT_EQ(abortText([&] { m.RollBackWork(); }), QStringLiteral("ROLLBACKWORK bez transakce"));
    m.BeginWork();
    EXPECT_TRUE(m.GetTransaction());
    // A second BeginWork is not only refused, it also ends the open transaction, so the caller
    // must begin again.
    EXPECT_EQ(abortText([&] { m.BeginWork(); }), QStringLiteral("Dalsi BEGINWORK"));
    EXPECT_FALSE(m.InTransaction);
}

TEST_F(ModelTest, SqliteTransactions_areReal)
{
    auto model = openSqlite(path);
    model->ExecSQL(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    // Reads through the model under test, so it would see its own uncommitted rows as well; 0
    // therefore means that they are gone.
    auto count = [&] {
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT a FROM t"));
        s.Execute();
        return s.Rows->Count();
    };
    model->BeginWork();
    model->ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    model->RollBackWork();
    EXPECT_EQ(count(), 0);
    model->BeginWork();
    model->ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(abortText([&] { model->BeginWork(); }), QStringLiteral("Dalsi BEGINWORK"));
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(count(), 0); // the open transaction was rolled back in the engine
    model->BeginWork();
    model->ExecSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
    model->CommitWork();
    // Another connection sees committed data only, so the value 2 proves that CommitWork reached
    // the file and that both earlier inserts of 1 did not.
    auto other = openSqlite(path);
    TMavSelector s(other.get());
    s.SQL->Add(QStringLiteral("SELECT a FROM t"));
    s.Execute();
    ASSERT_EQ(s.Rows->Count(), 1);
    EXPECT_EQ(s.Rows->GetRow(0)->GetField(0)->GetValue(), QStringLiteral("2"));
}

TEST_F(ModelTest, Identity_hooksAndEngineValue)
{
    auto model = openSqlite(path);
    model->ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT)"));
    TMavFields row;
    row.AddField(QStringLiteral("id"), kft_autoinc);
    row.AddField(QStringLiteral("a"), kft_string, QStringLiteral("x"));
    model->Insert(&row, QStringLiteral("t"));
    EXPECT_EQ(model->LastIdent, 1);
    QString seenTable, seenColumn;
    model->OnBeforeIdent = [&](TMavDBModel *, const QString &t, const QString &c, int &id) {
        seenTable = t;
        seenColumn = c;
        // The id set here is used for the new row. That is why the engine itself goes on with 41
        // in the next insert.
        id = 40;
    };
    model->Insert(&row, QStringLiteral("t"));
    EXPECT_EQ(model->LastIdent, 40);
    EXPECT_EQ(seenTable, QStringLiteral("t"));
    EXPECT_EQ(seenColumn, QStringLiteral("id"));
    model->OnBeforeIdent = nullptr;
    model->OnAfterIdent = [](TMavDBModel *, const QString &, const QString &, int &id) { id = 0; };
    model->Insert(&row, QStringLiteral("t"));
    EXPECT_EQ(model->LastIdent, 41); // the engine's value when the hook gives none
}

TEST_F(ModelTest, Helpers_tableNamesAliasIdsAndFieldsText)
{
    RecordingModel m;
    m.Tables->Add(QStringLiteral("SYSDBA.CUSTOMER"));
    EXPECT_EQ(m.GetFullTableName(QStringLiteral("customer")), QStringLiteral("SYSDBA.CUSTOMER"));
    // A name not in the table list comes back as it was given, while a known one gains its owner
    // prefix whatever its case.
    EXPECT_EQ(m.GetFullTableName(QStringLiteral("orders")), QStringLiteral("orders"));
    // Cuts only up to the first dot and turns the rest to lower case.
    EXPECT_EQ(TMavDBModel::ShortName(QStringLiteral("A.Bc.D")), QStringLiteral("bc.d"));
    const int first = GetAliasID();
    // Compared with the first id drawn here and not with a fixed number, since other code may have
    // drawn ids before.
    EXPECT_EQ(GetAliasID(), first + 1);
    TMavFields rec;
    rec.AddField(QStringLiteral("a"), kft_integer, QStringLiteral("1"));
    rec.AddField(QStringLiteral("b"), kft_string);
    EXPECT_EQ(FieldsText(&rec), QStringLiteral("a=1;b=;"));
    // The base model quotes only when the name needs it. A plain name stays bare; one with a blank
    // or a quote is wrapped, with inner quotes doubled.
    EXPECT_EQ(m.QuoteName(QStringLiteral("kelitems")), QStringLiteral("kelitems"));
    EXPECT_EQ(m.QuoteName(QStringLiteral("a\"b c")), QStringLiteral("\"a\"\"b c\""));
}

TEST_F(ModelTest, BaseOperations_withoutEngine_abortClearly)
{
    TMavDBModel m;
    EXPECT_THROW(m.Open(), EAbort);
    EXPECT_THROW(m.InfoTables(), EAbort);
    // Two ways to say that there is nothing: a null pointer here, which callers must test for, and
    // an empty list from QuerySelect, which can be counted directly.
    EXPECT_EQ(m.GetTableFields(QStringLiteral("t")), nullptr);
    EXPECT_EQ(m.QuerySelect(QStringLiteral("x"))->Count(), 0);
}

} // namespace
