/*
 * Runs the native InterBase model on Firebird's embedded engine. A global environment makes one
 * template database; every test opens a copy of its own, so no test sees the tables of another.
 * Tables come from the DDL generator or from plain SQL, and results are judged through the model,
 * through a second connection that sees committed work only, through the engine's system tables
 * or, for character sets, by the bytes that isql-fb reports. If the engine or that tool cannot
 * run, the tests are skipped, but where the variable CI is set they fail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "dbtesthelp.h"
#include "firebirddb.h"
#include "olog.h"
#include "udbib.h"

namespace
{

// Firebird's embedded engine, started once for the program: its lock and sort files stay in a
// temporary directory, and a template database is made once and copied for every test.
class FirebirdEnvironment : public ::testing::Environment
{
public:
    // Static, because the test fixtures are separate objects without a pointer to the environment.
    // It is set before the first test starts.
    static inline QString templatePath;
    static inline QString problem; // why the engine cannot run here

    void SetUp() override
    {
        ensureCoreApplication();
        root = std::make_unique<QTemporaryDir>();
        QDir(root->path()).mkpath(QStringLiteral("lock"));
        QDir(root->path()).mkpath(QStringLiteral("tmp"));
        // Both variables have to be set before the next step starts the engine, which reads them
        // when it starts.
        qputenv("FIREBIRD_LOCK", QFile::encodeName(root->filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(root->filePath(QStringLiteral("tmp"))));
        templatePath = root->filePath(QStringLiteral("template.fdb"));
        // An empty text means that the template is ready. Any other text is kept, and the fixture
        // shows it as the reason for skipping or failing.
        problem = CreateFirebirdDatabase(templatePath);
    }

private:
    std::unique_ptr<QTemporaryDir> root;
};

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto *const firebird = ::testing::AddGlobalTestEnvironment(new FirebirdEnvironment);

// Opens a private copy of the template for each test. The directory is declared before the model,
// so the model is destroyed first and its file is removed afterwards.
class IbModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FirebirdEnvironment::problem.isEmpty()) {
            // On a build server a missing engine has to count as a failure, or a run that tested
            // nothing would look successful. Both macros return from SetUp, and GoogleTest then
            // leaves out the test body, so the null model is not used.
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "Firebird's embedded engine cannot run: "
                       << FirebirdEnvironment::problem.toStdString();
            GTEST_SKIP() << "Firebird's embedded engine cannot run: "
                         << FirebirdEnvironment::problem.toStdString();
        }
        ResetFormatSettings();
        path = dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(FirebirdEnvironment::templatePath, path));
        // QFile::copy takes over the permissions of the template, so the owner's right to write is
        // set explicitly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        model = open();
    }
    // Every call makes a new connection to the same file. Tests use a second one to look at the
    // data from outside or to act against the first.
    std::unique_ptr<TMavDBModel> open()
    {
        return OpenDbModel(QStringLiteral("native-interbase"), path, QStringLiteral("SYSDBA"),
                           QStringLiteral("x"));
    }
    // Table orders as the DDL generator creates it: identity generator and serial procedure.
    void createOrders()
    {
        TMavInterbaseProperties p(model.get());
        p.SetTableName(QStringLiteral("orders"));
        p.Fields->AddField(QStringLiteral("id"), kft_autoinc, 0, 0);
        p.Fields->AddField(QStringLiteral("name"), kft_string, 30, 0)->SetNull(true);
        p.Fields->AddField(QStringLiteral("note"), kft_memo, 0, 0);
        p.Fields->AddField(QStringLiteral("qty"), kft_smallint, 0, 0);
        p.Fields->AddField(QStringLiteral("price"), kft_float, 10, 2);
        p.Fields->AddField(QStringLiteral("born"), kft_date, 0, 0);
        p.Fields->AddField(QStringLiteral("ok"), kft_boolean, 0, 0);
        p.Fields->AddField(QStringLiteral("pic"), kft_stream, 0, 0);
        // ORDER is a reserved word in SQL, so each statement that names this column works only if
        // the name is quoted.
        p.Fields->AddField(QStringLiteral("order"), kft_integer, 0, 0);
        p.Indexes->AddIndex(QStringLiteral("pk_orders"), QStringLiteral("orders"), {ixPrimary})
            ->Add(QStringLiteral("id"));
        TMavIndexFields *byName =
            p.Indexes->AddIndex(QStringLiteral("ix_orders_name"), QStringLiteral("orders"), {});
        // The order of the two columns is part of the index and is read back as "NAME, QTY".
        byName->Add(QStringLiteral("name"));
        byName->Add(QStringLiteral("qty"));
        // The table has to exist before its secondary index. The primary key is already part of
        // this step.
        p.CreateTable();
        p.CreateSecondaryIndex();
        // The InterBase DDL has no template for date-time columns.
        model->ExecSQL(QStringLiteral("ALTER TABLE orders ADD seen TIMESTAMP"));
    }
    // The row has an empty id and the name x, which later tests read back. It serves both as a
    // record to insert and as the select list of selectAll.
    std::unique_ptr<TMavFields> newRow()
    {
        return everyTypeRow(QStringLiteral("order"), kft_integer, QStringLiteral("x"));
    }
    // Without a model it reads through the test's own connection and so also sees work that is not
    // committed yet. The where fields are copied, so the caller keeps its record. Sorting by id
    // lets tests address rows by position: row 0 is the one with the lowest id.
    std::unique_ptr<TMavSelector> selectAll(TMavDBModel *on = nullptr, TMavFields *where = nullptr)
    {
        auto s = std::make_unique<TMavSelector>(on ? on : model.get());
        s->SetSelect(newRow());
        s->From->AddField(QStringLiteral("orders"), kft_string);
        if (where)
            s->Where->CopyFields(where);
        s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        s->Execute();
        return s;
    }
    // Rows of orders as another connection sees them: only committed work.
    int committedRows()
    {
        // A new connection is opened for each count. The selector is a temporary that ends with
        // the return statement, before the connection it uses is destroyed.
        auto other = open();
        return selectAll(other.get())->Rows->Count();
    }
    // An empty result can mean no row or an empty value. Callers therefore ask for something that
    // always gives a text, such as a count, where "0" and no answer differ.
    QString firstValue(const QString &sql)
    {
        TMavSelector s(model.get());
        s.SQL->Add(sql);
        s.Execute();
        return s.Rows->Count() > 0 ? s.Rows->GetRow(0)->GetField(0)->GetValue() : QString();
    }
    // Returns a fixed text when nothing was thrown, so a check for part of a message fails
    // readably instead of passing. Exceptions of other types go through to GoogleTest.
    QString errorOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TMavDBModel> model;
};

TEST_F(IbModelTest, OpenDbModel_opensEmbeddedAndClosesCleanly)
{
    // The model was asked for in lower case, and ModelName has the upper-case form: the lookup
    // does not depend on case.
    EXPECT_EQ(model->ModelName, QStringLiteral("NATIVE-INTERBASE"));
    EXPECT_NE(dynamic_cast<TMavNativeInterbase *>(model.get()), nullptr);
    EXPECT_FALSE(model->GetTransaction());
    // A closed model keeps its alias and login, so Open without arguments connects again. In
    // between, each use has to end in an exception and not in an empty answer.
    model->Close();
    EXPECT_THROW(model->InfoTables(), EAbort);
    model->Open();
    EXPECT_NO_THROW(model->InfoTables());
    // GetPropertiesClass returns a function that makes the dialect object; the second pair of
    // brackets calls it at once with this model.
    auto ddl = GetPropertiesClass(QStringLiteral("NATIVE-INTERBASE"))(model.get());
    EXPECT_NE(dynamic_cast<TMavInterbaseProperties *>(ddl.get()), nullptr);
}

// Statements whose count nobody reads do not ask the driver for it, which warns for DDL.
TEST_F(IbModelTest, DdlStatements_runWithoutDriverWarnings)
{
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing. A
    // static list is reachable without a capture, but it outlives the test and so has to be
    // emptied first.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg)
                warnings << text;
        });
    model->ExecSQL(QStringLiteral("CREATE TABLE quiet (id INTEGER)"));
    model->ExecSQL(QStringLiteral("ALTER TABLE quiet ADD name VARCHAR(10)"));
    model->ExecSQL(QStringLiteral("DROP TABLE quiet"));
    // The former handler is put back before the check, so messages of later tests do not end up in
    // this list.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());
}

TEST_F(IbModelTest, Open_badDatabases_giveClearErrors)
{
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // A file that exists and can be read but holds no database header, so the refusal has to come
    // from looking at the content.
    text.write(QByteArray(8192, 'x'));
    text.close();
    struct Case {
        QString alias;
        QString says;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.fdb")), QStringLiteral("does not exist")},
        {dir.path(), QStringLiteral("is a directory")},
        {QStringLiteral("   "), QStringLiteral("No database given")},
        {QStringLiteral("dbserver:"), QStringLiteral("Malformed database path")},
        {QStringLiteral("inet://dbserver/"), QStringLiteral("Malformed database path")},
        {QStringLiteral(":/x.fdb"), QStringLiteral("Malformed database path")},
        {QStringLiteral("C:\\data\\KELBASE.GDB"), QStringLiteral("Windows path")},
        {text.fileName(), QStringLiteral("not a valid database")},
    };
    // Each message must start with the alias exactly as it was given, blanks included, and then
    // contain the reason. A new kind of bad alias needs only another line in the table.
    for (const Case &c : cases) {
        const QString message =
            errorOf([&] { OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), c.alias, {}, {}); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open database ") + c.alias))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << c.alias.toStdString() << ": " << message.toStdString();
    }
    // Built directly, because OpenDbModel has no argument for the character set. The value carries
    // a second setting after a semicolon; Open has to refuse it instead of passing it on as a
    // connection option.
    TMavNativeInterbase bad;
    bad.Alias = path;
    bad.CharacterSet = QStringLiteral("WIN1250;USER=x");
    EXPECT_TRUE(errorOf([&] { bad.Open(); }).contains(QLatin1String("Invalid character set")));
    // The embedded engine checks no password: the file's access rights guard it.
    EXPECT_NO_THROW(OpenDbModel(QStringLiteral("NATIVE-INTERBASE"), path, QStringLiteral("SYSDBA"),
                                QStringLiteral("wrong")));
}

TEST_F(IbModelTest, CreatedTable_describesColumnsIndexesAndIdentity)
{
    createOrders();
    // The generated DDL wrote the names in a form the engine folds to upper case, so the quoted
    // name has to be ORDER in capitals.
    model->ExecSQL(QStringLiteral("CREATE UNIQUE DESCENDING INDEX ix_orders_order ON orders (\"ORDER\")"));
    model->ExecSQL(QStringLiteral("CREATE INDEX ix_orders_upper ON orders COMPUTED BY (UPPER(name))"));
    TMavInterbaseProperties p(model.get());
    model->GetTableProperties(QStringLiteral("orders"), &p);
    struct Column {
        const char *name;
        TMavFieldType type;
        int length, scale;
        bool notNull;
    } expected[] = {
        // Boolean and small integers are INTEGER columns in the InterBase DDL.
        // Names as the engine has them: the DDL wrote plain names, which the engine folds.
        {"ID", kft_autoinc, 0, 0, true},     {"NAME", kft_string, 30, 0, true},
        {"NOTE", kft_memo, 0, 0, false},     {"QTY", kft_integer, 0, 0, false},
        {"PRICE", kft_float, 10, 2, false},  {"BORN", kft_date, 0, 0, false},
        {"OK", kft_integer, 0, 0, false},    {"PIC", kft_stream, 0, 0, false},
        {"ORDER", kft_integer, 0, 0, false}, {"SEEN", kft_datetime, 0, 0, false},
    };
    // The assertion also protects the loop below, which uses the same index for the expected
    // array.
    ASSERT_EQ(p.Fields->Count(), int(std::size(expected)));
    for (int i = 0; i < p.Fields->Count(); ++i) {
        auto *f = static_cast<TMavTableField *>(p.Fields->GetField(i));
        const Column &c = expected[i];
        EXPECT_EQ(f->Name(), QString::fromLatin1(c.name));
        EXPECT_EQ(f->FieldType(), c.type) << c.name;
        EXPECT_EQ(f->Length, c.length) << c.name;
        EXPECT_EQ(f->Scale, c.scale) << c.name;
        EXPECT_EQ(f->NotNull, c.notNull) << c.name;
    }
    // The primary key, the index on name and qty from createOrders, and the two created above.
    ASSERT_EQ(p.Indexes->Count(), 4);
    TMavIndexFields *primary = p.Indexes->FindPrimaryIndex();
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(
        primary->IndexName.startsWith(QLatin1String("RDB$PRIMARY"))); // the key line names no constraint
    EXPECT_EQ(primary->GetIndexFields(), QStringLiteral("ID"));
    EXPECT_EQ(primary->TableName, QStringLiteral("ORDERS"));
    // Returns null when no index has that name, which is why an ASSERT_NE comes before the first
    // use of each result.
    auto find = [&](const char *name) -> TMavIndexFields * {
        for (int i = 0; i < p.Indexes->Count(); ++i)
            if (p.Indexes->GetIndex(i)->IndexName == QLatin1String(name))
                return p.Indexes->GetIndex(i);
        return nullptr;
    };
    ASSERT_NE(find("IX_ORDERS_NAME"), nullptr);
    EXPECT_EQ(find("IX_ORDERS_NAME")->GetIndexFields(), QStringLiteral("NAME, QTY"));
    EXPECT_EQ(find("IX_ORDERS_NAME")->Options, TIndexOptions());
    ASSERT_NE(find("IX_ORDERS_ORDER"), nullptr);
    // Both options come from the CREATE statement above. The index on name and qty has an empty
    // set instead.
    EXPECT_EQ(find("IX_ORDERS_ORDER")->Options, TIndexOptions({ixUnique, ixDescending}));
    EXPECT_EQ(find("IX_ORDERS_ORDER")->GetIndexFields(), QStringLiteral("ORDER"));
    ASSERT_NE(find("IX_ORDERS_UPPER"), nullptr);
    EXPECT_EQ(find("IX_ORDERS_UPPER")->Options, TIndexOptions({ixExpression}));
    // A computed index has no column list. The words of its expression, the function name among
    // them, stand in its place: UPPER(name) gives "upper, name".
    EXPECT_EQ(find("IX_ORDERS_UPPER")->GetIndexFields(), QStringLiteral("upper, name"));

    auto fields = model->GetTableFields(QStringLiteral("orders"));
    ASSERT_EQ(fields->Count(), 10);
    EXPECT_EQ(fields->GetField(0)->FieldType(), kft_autoinc);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("note"))->FieldType(), kft_memo);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("price"))->FieldType(), kft_float);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("pic"))->FieldType(), kft_stream);
    // An unknown table has to raise an exception in both calls. An empty list would look like a
    // table without columns.
    EXPECT_THROW(model->GetTableFields(QStringLiteral("nope")), EAbort);
    EXPECT_THROW(model->GetTableProperties(QStringLiteral("nope"), &p), EAbort);
}

TEST_F(IbModelTest, EngineTypes_mapByTheTypeTable)
{
    // Written as plain SQL because it uses types that the DDL generator does not produce, such as
    // SMALLINT, BIGINT and TIME.
    model->ExecSQL(
        QStringLiteral("CREATE TABLE kinds (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "c CHAR(5), v VARCHAR(40) NOT NULL, s SMALLINT, b BIGINT, d DECIMAL(4, 1), "
                       "f DOUBLE PRECISION, t TIME, bo BOOLEAN, bin BLOB SUB_TYPE 0)"));
    TMavInterbaseProperties p(model.get());
    model->GetTableProperties(QStringLiteral("KINDS"), &p);
    // Each column becomes one text of name, type, length, scale and null rule, so a single
    // comparison also covers the number and order of the columns. DECIMAL(4, 1) gives "4 1 0"
    // after its type: length 4, scale 1, nullable.
    QStringList shape;
    for (TMavField *f : *p.Fields) {
        auto *c = static_cast<TMavTableField *>(f);
        shape << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(c->Name())
                     .arg(c->FieldType())
                     .arg(c->Length)
                     .arg(c->Scale)
                     .arg(c->NotNull);
    }
    // The TIME column has no record type and is left out.
    EXPECT_EQ(
        shape,
        QStringList(
            {QStringLiteral("ID %1 0 0 1").arg(kft_autoinc), QStringLiteral("C %1 5 0 0").arg(kft_string),
             QStringLiteral("V %1 40 0 1").arg(kft_string), QStringLiteral("S %1 0 0 0").arg(kft_smallint),
             QStringLiteral("B %1 0 0 0").arg(kft_integer), QStringLiteral("D %1 4 1 0").arg(kft_float),
             QStringLiteral("F %1 0 0 0").arg(kft_float), QStringLiteral("BO %1 0 0 0").arg(kft_boolean),
             QStringLiteral("BIN %1 0 0 0").arg(kft_stream)}))
        << shape.join(QLatin1Char(';')).toStdString();
}

TEST_F(IbModelTest, Insert_intoAnIdentityColumn_takesTheEnginesValue)
{
    model->ExecSQL(
        QStringLiteral("CREATE TABLE kinds (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "v VARCHAR(10))"));
    // The column list read from the database serves as the record to insert; id is left without a
    // value.
    auto row = model->GetTableFields(QStringLiteral("kinds"));
    ASSERT_EQ(row->FieldByName(QStringLiteral("id"))->FieldType(), kft_autoinc);
    row->FieldByName(QStringLiteral("v"))->SetString(QStringLiteral("a"));
    model->Insert(row.get(), QStringLiteral("kinds"));
    // This table was made without the generator and procedure that the DDL class creates, so the
    // number has to come from the identity column itself.
    EXPECT_EQ(model->LastIdent, 1);
    // Insert writes the new number into the record. It has to be emptied before the record is used
    // again, so that the engine assigns the next one.
    row->FieldByName(QStringLiteral("id"))->SetString(QString());
    model->Insert(row.get(), QStringLiteral("kinds"));
    EXPECT_EQ(model->LastIdent, 2);
    EXPECT_EQ(row->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("2"));
    EXPECT_EQ(firstValue(QStringLiteral("SELECT MAX(id) FROM kinds")), QStringLiteral("2"));
}

TEST_F(IbModelTest, ConnectionKilledDuringAPacedFetch_endsTheFetchAndReportsTheLoss)
{
    model->ExecSQL(QStringLiteral("CREATE TABLE many (id INTEGER)"));
    // Fills the table on the server in one statement. 2000 rows are enough for the fetch to be
    // still running when the connection is cut.
    model->ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 2000) DO BEGIN "
                                  "INSERT INTO many VALUES (:i); i = i + 1; END END"));
    auto killer = open();
    int lost = 0, lastRows = 0, offered = 0;
    model->OnConnectionLost = [&](TMavDBModel *m) {
        EXPECT_EQ(m, model.get());
        ++lost;
    };
    auto s = std::make_unique<TMavSelector>(model.get());
    s->SQL->Add(QStringLiteral("SELECT id FROM many"));
    s->Threaded = true;
    s->OnSelectRow = [&](TMavFields *, bool &) {
        // Deleting from MON$ATTACHMENTS ends the connections concerned. The condition spares the
        // killer's own, so the model loses its connection after the second row has been offered.
        if (++offered == 2)
            killer->ExecSQL(
                QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    };
    s->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s->Execute();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    // No exact number is expected, because rows the client already holds may still be delivered
    // after the cut.
    EXPECT_LT(offered, 2000);
    // OnLastRow has to come once even when the fetch breaks off, or code waiting for the end would
    // wait for good.
    EXPECT_EQ(lastRows, 1);
    // Execute returned long ago, so the error of a paced fetch cannot be thrown to its caller and
    // is kept in FetchError.
    EXPECT_FALSE(static_cast<TMavNativeInterbase *>(model.get())->FetchError().isEmpty());
    EXPECT_EQ(lost, 1);
    EXPECT_THROW(model->InfoTables(), EAbort); // a clear error, no crash
}

TEST_F(IbModelTest, InfoTables_lowerCasesRegularNamesAndSkipsViews)
{
    // Three statements in one text, divided where a semicolon ends a line.
    model->ExecSQL(
        QStringLiteral("CREATE TABLE EMPLOYEE (id INTEGER);\nCREATE TABLE \"Mixed Case\" (a INTEGER);\n"
                       "CREATE VIEW v_emp AS SELECT id FROM employee;"));
    model->InfoTables();
    // EMPLOYEE is listed in lower case, while the quoted name keeps its spelling. The order fits
    // the names as listed: capital M has a lower code than small e, whereas the stored EMPLOYEE
    // would come first.
    EXPECT_EQ(model->Tables->toQStringList(), QStringList({"Mixed Case", "employee"}));
    EXPECT_NO_THROW(model->GetTableFields(QStringLiteral("Mixed Case")));
}

TEST_F(IbModelTest, Insert_takesTheIdentityFromTheGenerator_andRoundTripsEveryType)
{
    createOrders();
    auto r = newRow();
    // The quotes and SQL words must come back as ordinary text, which they do only if values are
    // bound and not pasted into the statement. The byte array needs its explicit length 3, because
    // it begins with a zero byte.
    fillEveryType(r.get(), QStringLiteral("O'B'); DROP TABLE orders; --"),
                  QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy"), QByteArray("\0\1\377", 3));
    r->FieldByName(QStringLiteral("order"))->SetInteger(7);
    model->Insert(r.get(), QStringLiteral("orders"));
    EXPECT_EQ(model->LastIdent, 1);
    // Insert also writes the number into the caller's record, not only into LastIdent.
    EXPECT_EQ(r->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    model->Insert(newRow().get(), QStringLiteral("orders"));
    EXPECT_EQ(model->LastIdent, 2);
    // An insert outside BeginWork commits by itself and leaves no transaction open.
    EXPECT_FALSE(model->GetTransaction());

    auto s = selectAll();
    ASSERT_EQ(s->Rows->Count(), 2);
    TMavFields *got = s->Rows->GetRow(0);
    EXPECT_EQ(got->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    expectEveryType(got, QStringLiteral("O'B'); DROP TABLE orders; --"),
                    QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy"), QByteArray("\0\1\377", 3));
    EXPECT_EQ(got->FieldByName(QStringLiteral("order"))->GetValue(), QStringLiteral("7"));
    TMavFields *second = s->Rows->GetRow(1);
    EXPECT_EQ(second->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("2"));
    // Fields that were not set have to come back empty, not as 0 or false. The columns id, name
    // and pic are left out of this list.
    for (const char *name : {"note", "qty", "price", "born", "seen", "ok", "order"})
        EXPECT_EQ(second->FieldByName(QString::fromLatin1(name))->GetValue(), QString()) << name;
    EXPECT_EQ(committedRows(), 2);
}

TEST_F(IbModelTest, Insert_withIdentityProvider_readsNoGeneratorValue)
{
    createOrders();
    // The handler receives the id by reference. Setting it makes Insert use that number and leave
    // the generator alone.
    model->OnBeforeIdent = [](TMavDBModel *, const QString &table, const QString &column, int &id) {
        EXPECT_EQ(table, QStringLiteral("orders"));
        EXPECT_EQ(column, QStringLiteral("id"));
        id = 42;
    };
    auto r = newRow();
    model->Insert(r.get(), QStringLiteral("orders"));
    EXPECT_EQ(model->LastIdent, 42);
    EXPECT_EQ(firstValue(QStringLiteral("SELECT id FROM orders")), QStringLiteral("42"));
    model->OnBeforeIdent = nullptr;
    EXPECT_EQ(model->GetDBIdent(QStringLiteral("orders")), 1); // the generator was not advanced
}

TEST_F(IbModelTest, UpdateAndDelete_bindValuesAndCommit)
{
    createOrders();
    // Gives the rows with id 1, 2 and 3, each with the name x and an empty qty.
    for (int i = 0; i < 3; ++i)
        model->Insert(newRow().get(), QStringLiteral("orders"));
    TMavFields change;
    change.AddField(QStringLiteral("name"), kft_string, QStringLiteral("b"))->SetChanged(false);
    TMavField *qty = change.AddField(QStringLiteral("qty"), kft_smallint, QStringLiteral("1"));
    // Clears the mark on all fields, so the first Update below has no column to write. It has to
    // do nothing then, as an UPDATE with an empty SET list would be a syntax error.
    change.SetChanged(false);
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("2"));
    EXPECT_NO_THROW(model->Update(&change, &where, QStringLiteral("orders"))); // nothing changed
    // Setting the value marks qty alone as changed. The name "b" stays unmarked, so row 2 keeps
    // its x.
    qty->SetInteger(9);
    model->Update(&change, &where, QStringLiteral("orders"));
    auto s = selectAll();
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("qty"))->GetValue(), QString());
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("9"));
    EXPECT_EQ(s->Rows->GetRow(1)->FieldByName(QStringLiteral("name"))->GetValue(), QStringLiteral("x"));

    TMavFields hostile;
    hostile.AddField(QStringLiteral("name"), kft_string, QStringLiteral("x' OR '1'='1"));
    model->Delete(&hostile, QStringLiteral("orders"));
    EXPECT_EQ(committedRows(), 3); // the value is compared, never run
    model->Delete(&where, QStringLiteral("orders"));
    EXPECT_EQ(committedRows(), 2);
    // A where record without fields restricts nothing: both remaining rows go.
    TMavFields none;
    model->Delete(&none, QStringLiteral("orders"));
    EXPECT_EQ(committedRows(), 0);
    EXPECT_FALSE(model->GetTransaction());
}

TEST_F(IbModelTest, Select_loopedAndPaced)
{
    createOrders();
    // Puts the ten inserts into one transaction. Without it each of them would commit by itself.
    model->BeginWork();
    for (int i = 0; i < 10; ++i)
        model->Insert(newRow().get(), QStringLiteral("orders"));
    model->CommitWork();
    auto text = std::make_unique<TMavSelector>(model.get());
    text->SQL->Add(QStringLiteral("SELECT id, name, note, price FROM orders ORDER BY id"));
    int headers = 0;
    // A select given as SQL text has no field list of its own, so the header is made from the
    // engine's description of the result and reported once. The names come in upper case, yet the
    // lookup by "name" further down still finds its column.
    text->OnSetHeaderEvent = [&](TMavFields *h) {
        ++headers;
        EXPECT_EQ(h->Count(), 4);
        EXPECT_EQ(h->FieldByName(QStringLiteral("NOTE"))->FieldType(), kft_memo);
        EXPECT_EQ(h->FieldByName(QStringLiteral("PRICE"))->FieldType(), kft_float);
    };
    text->Execute();
    EXPECT_EQ(headers, 1);
    ASSERT_EQ(text->Rows->Count(), 10);
    EXPECT_EQ(text->Rows->GetRow(0)->FieldByName(QStringLiteral("name"))->GetValue(),
              QStringLiteral("x")); // CHAR unpadded

    auto s = std::make_unique<TMavSelector>(model.get());
    s->SetSelect(newRow());
    s->From->AddField(QStringLiteral("orders"), kft_string);
    s->Threaded = true;
    int offered = 0, lastRows = 0;
    s->OnSelectRow = [&](TMavFields *, bool &) {
        // The row during which Terminate is called is still kept, so stopping at the third one
        // leaves three rows out of ten.
        if (++offered == 3)
            s->Terminate();
    };
    s->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s->Execute();
    // Execute of a paced select returns before the first row is offered. The rows arrive while
    // waitFor runs.
    EXPECT_EQ(offered, 0);
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    EXPECT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(lastRows, 1);
    // The flag is switched off at the end of the fetch, so a selector that is to be paced again
    // has to have it set again.
    EXPECT_FALSE(s->Threaded);
    // The paced result does not hold up writes.
    model->Insert(newRow().get(), QStringLiteral("orders"));
    // The ten rows from the start and the one just inserted. The selector is still alive at this
    // point.
    EXPECT_EQ(committedRows(), 11);
}

TEST_F(IbModelTest, Script_splitsAtLineEndsAndStopsAtTheFailingStatement)
{
    TStringList script;
    // A statement ends where a line ends with a semicolon, so the second one covers two lines. The
    // fourth fails, and the fifth must not run.
    script.fromQStringList({"CREATE TABLE a (x INTEGER);", "INSERT INTO a", "VALUES (1);",
                            "INSERT INTO nowhere VALUES (2);", "INSERT INTO a VALUES (3);"});
    QStringList seen;
    // The event gets each statement as its list of lines, without the semicolon. The failing one
    // is reported too, so the event comes before the outcome is known.
    model->OnCommand = [&](TMavDBModel *, TStringList *sql) {
        seen << sql->toQStringList().join(QLatin1Char('|'));
    };
    const QString message = errorOf([&] { model->ExecSQL(&script); });
    // The message starts with the text of the failing statement, followed by the engine's own
    // explanation.
    EXPECT_TRUE(message.startsWith(QStringLiteral("INSERT INTO nowhere VALUES (2)\r\n")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("NOWHERE"))) << message.toStdString();
    EXPECT_EQ(seen, QStringList({"CREATE TABLE a (x INTEGER)", "INSERT INTO a|VALUES (1)",
                                 "INSERT INTO nowhere VALUES (2)"}));
    // What ran before the failure keeps its effect: the value 1 is stored and 3 is not.
    EXPECT_EQ(firstValue(QStringLiteral("SELECT COUNT(*) FROM a")), QStringLiteral("1"));
}

TEST_F(IbModelTest, Transactions_commitTogether_rollBackTogether_andFailuresLeaveNoneOpen)
{
    createOrders();
    model->BeginWork();
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->Insert(newRow().get(), QStringLiteral("orders"));
    // The second connection sees nothing yet. Counting through the model itself would already give
    // 2.
    EXPECT_EQ(committedRows(), 0);
    model->CommitWork();
    EXPECT_EQ(committedRows(), 2);
    model->BeginWork();
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->RollBackWork();
    EXPECT_FALSE(model->GetTransaction());
    EXPECT_EQ(selectAll()->Rows->Count(), 2);

    auto bad = newRow();
    bad->FieldByName(QStringLiteral("name"))->SetString(QString(40, u'x')); // longer than CHAR(30)
    const QString message = errorOf([&] { model->Insert(bad.get(), QStringLiteral("orders")); });
    // The message shows the statement with its parameter names instead of the values. The columns
    // qty, note and others are missing because they were not set in the record.
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("INSERT INTO orders (id, name, pic) VALUES  (:id, :name, :pic) \r\n")))
        << message.toStdString();
    // The failed insert had started its own transaction and has to end it as well, or the next
    // BeginWork would be nested without the caller knowing.
    EXPECT_FALSE(model->GetTransaction());
    // Ending work that was never begun is an error in this model, for commit as well as for
    // rollback.
    EXPECT_TRUE(errorOf([&] { model->CommitWork(); }).startsWith(QLatin1String("Error commit_work : ")));
    EXPECT_TRUE(errorOf([&] { model->RollBackWork(); }).startsWith(QLatin1String("Error rollback_work : ")));
}

TEST_F(IbModelTest, NestedBeginWork_neverCommitsTheCallersWork)
{
    createOrders();
    model->BeginWork();
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->BeginWork(); // a helper's own unit of work
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->CommitWork();
    // The inner commit closes only its own level. The two rows become visible to others when the
    // outermost level commits, and not before.
    EXPECT_TRUE(model->GetTransaction());
    EXPECT_EQ(committedRows(), 0);
    model->BeginWork();
    model->Insert(newRow().get(), QStringLiteral("orders"));
    model->RollBackWork(); // undoes the inner insert only
    // This count runs inside the open transaction, so it sees the outer insert and the one from
    // the inner level that was committed.
    EXPECT_EQ(selectAll()->Rows->Count(), 2);
    // Ends the outer level and takes the inner insert with it, although that level had been
    // committed.
    model->RollBackWork();
    EXPECT_FALSE(model->GetTransaction());
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(IbModelTest, StoredProcedures_passInputsByNameAndReturnEveryParameter)
{
    createOrders();
    // The semicolons of the body stand inside the line and not at its end, so the text stays one
    // statement when it is split.
    model->ExecSQL(QStringLiteral(
        "CREATE PROCEDURE twice (p1 INTEGER, label VARCHAR(20)) RETURNS (r INTEGER, s VARCHAR(30))\n"
        "AS BEGIN r = p1 * 2; s = label || ' ok'; END"));
    TTbStoreProc *proc = model->GetStoreProc();
    ASSERT_NE(dynamic_cast<TTbIbStoreProc *>(proc), nullptr);
    // The model owns one procedure object and returns the same pointer each time. Its parameters
    // therefore stay from call to call.
    EXPECT_EQ(model->GetStoreProc(), proc);
    // The number is given as text and converted for the INTEGER parameter: 21 goes in and r comes
    // back as 42.
    proc->Params->AddField(QStringLiteral("p1"), kft_string, QStringLiteral("21"));
    proc->Params->AddField(QStringLiteral("label"), kft_string, QStringLiteral("žluť"));
    proc->ExecProc(QStringLiteral("twice"));
    QStringList params;
    for (TMavField *f : *proc->Params)
        params << f->Name() + QLatin1Char('=') + f->GetValue();
    // The outputs are added behind the inputs, so one list holds all the parameters afterwards.
    EXPECT_EQ(params, QStringList({"p1=21", "label=žluť", "r=42", "s=žluť ok"}));

    // Removes the inputs and outputs of the former call, which would otherwise be passed to a
    // procedure that does not have them.
    proc->Params->Clear();
    proc->ExecProc(QStringLiteral("serial_orders"));
    // No row was inserted in this test, so the serial procedure returns the first number of the
    // generator.
    EXPECT_EQ(proc->Params->FieldByName(QStringLiteral("id_orders"))->GetValue(), QStringLiteral("1"));
    proc->Params->Clear();
    proc->Params->AddField(QStringLiteral("p2"), kft_string, QStringLiteral("1"));
    // An input that the procedure does not have is reported by name. Ignoring it would let a
    // misspelt parameter go unnoticed.
    EXPECT_TRUE(errorOf([&] {
                    proc->ExecProc(QStringLiteral("twice"));
                }).contains(QLatin1String("no input parameter p2")));
    EXPECT_TRUE(errorOf([&] {
                    proc->ExecProc(QStringLiteral("nothing"));
                }).contains(QLatin1String("does not exist")));
}

TEST_F(IbModelTest, DropTable_dropsTableProcedureAndGenerator)
{
    createOrders();
    // A new object without any columns: dropping needs only the table name, from which the names
    // of procedure and generator follow.
    TMavInterbaseProperties p(model.get());
    p.SetTableName(QStringLiteral("orders"));
    p.DropTable();
    // InfoTables lists tables only, so the engine's system tables are asked whether the generator
    // and the procedure are gone.
    EXPECT_EQ(firstValue(QStringLiteral(
                  "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_ORDERS'")),
              QStringLiteral("0"));
    EXPECT_EQ(firstValue(QStringLiteral(
                  "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SERIAL_ORDERS'")),
              QStringLiteral("0"));
    model->InfoTables();
    EXPECT_EQ(model->Tables->Count(), 0);
    // A table whose name needs quoting gets valid generator and procedure names.
    p.SetTableName(QStringLiteral("my orders"));
    // The object p is used again under the new name. Its field and index lists were still empty,
    // so these are the only entries.
    p.Fields->AddField(QStringLiteral("id"), kft_autoinc, 0, 0);
    p.Indexes->AddIndex(QStringLiteral("pk_my"), QStringLiteral("my orders"), {ixPrimary})
        ->Add(QStringLiteral("id"));
    p.CreateTable();
    TMavFields r;
    r.AddField(QStringLiteral("id"), kft_autoinc);
    model->Insert(&r, QStringLiteral("my orders"));
    // The number shows that Insert finds the generator under the same quoted name that CreateTable
    // gave it.
    EXPECT_EQ(model->LastIdent, 1);
    p.DropTable();
}

TEST_F(IbModelTest, Log_recordsEachWrite)
{
    createOrders();
    TMavLog log(dir.filePath(QStringLiteral("sql.log")));
    // The log is attached after createOrders, so the statements that made the table are not among
    // the entries counted below.
    model->Log = &log;
    model->Insert(newRow().get(), QStringLiteral("orders"));
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    model->Delete(&where, QStringLiteral("orders"));
    selectAll();
    EXPECT_EQ(log.Count(), 3);
    EXPECT_FALSE(log.Text().contains(QLatin1String("\"")));
}

} // namespace

// The character set the model attaches with: texts of columns of character set NONE are the
// connection's bytes, read and written as isql-fb reads and writes them with the same setting.
class IbCharacterSetTest : public IbModelTest
{
protected:
    void SetUp() override
    {
        IbModelTest::SetUp();
        // A skip or failure in the base class returns only from its own SetUp. Without this test
        // the code would go on although there is no database file.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "isql-fb is missing";
            GTEST_SKIP() << "isql-fb is missing";
        }
        // The embedded engine holds the file for one process at a time.
        model.reset();
        // The same bytes go into all five text columns. A NONE column stores them as they are,
        // while for u the engine converts from the connection's WIN1250 to UTF-8. The model stays
        // closed after this, so each test has to open its own.
        isql("CREATE TABLE czech (id INTEGER NOT NULL PRIMARY KEY, raw VARCHAR(40) CHARACTER SET NONE, "
             "w VARCHAR(40) CHARACTER SET WIN1250, u VARCHAR(40) CHARACTER SET UTF8, "
             "fixed CHAR(20) CHARACTER SET NONE, memo BLOB SUB_TYPE TEXT CHARACTER SET NONE);\nCOMMIT;\n"
             "INSERT INTO czech VALUES (1, '" +
             zlutoucky + "', '" + zlutoucky + "', '" + zlutoucky + "', '" + zlutoucky + "', '" + zlutoucky +
             "');\nCOMMIT;\n");
    }
    // isql-fb's output of a script (bytes in WIN1250) run with that character set on the database.
    QByteArray isql(const QByteArray &script)
    {
        // Every call writes the same script file anew. The model must be closed before isql is
        // called.
        QFile file(dir.filePath(QStringLiteral("script.sql")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // SET NAMES stands before CONNECT because it applies to the connection that is made after
        // it.
        file.write("SET NAMES WIN1250;\nCONNECT '" + QFile::encodeName(path) + "';\n" + script);
        file.close();
        QProcess run;
        run.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")),
                  {QStringLiteral("-q"), QStringLiteral("-i"), file.fileName()});
        EXPECT_TRUE(run.waitForFinished(60000));
        // The tool reports failed statements as error output, so that output has to be empty for
        // the script to count as done.
        EXPECT_EQ(run.readAllStandardError(), QByteArray());
        return run.readAllStandardOutput();
    }
    // The stored bytes of every column of the rows, in hex, one line per column as isql lists them.
    QByteArray storedBytes()
    {
        // The cast to OCTETS makes isql print the bytes as hex digits instead of converting them
        // to text. TRIM removes the blanks that fill up the CHAR(20) column, and the final
        // simplified call turns the listing into one line with single blanks.
        return isql("SET LIST ON;\nSELECT id, CAST(raw AS VARCHAR(40) CHARACTER SET OCTETS) AS raw, "
                    "CAST(w AS VARCHAR(40) CHARACTER SET OCTETS) AS w, "
                    "CAST(u AS VARCHAR(40) CHARACTER SET OCTETS) AS u, "
                    "CAST(TRIM(fixed) AS VARCHAR(40) CHARACTER SET OCTETS) AS fixed, "
                    "CAST(memo AS VARCHAR(40) CHARACTER SET OCTETS) AS memo FROM czech ORDER BY id;\n")
            .simplified();
    }
    QStringList rowOf(int id)
    {
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT raw, w, u, fixed, memo FROM czech WHERE id = %1").arg(id));
        s.Execute();
        QStringList values;
        // Gives an empty list unless exactly one row was found, so a missing or doubled id fails
        // the comparison without reading a row that is not there.
        for (int i = 0; s.Rows->Count() == 1 && i < s.Rows->GetRow(0)->Count(); ++i)
            values << s.Rows->GetRow(0)->GetField(i)->GetValue();
        return values;
    }
    // Sets the character set before Open, which uses it for the connection. An exception from Open
    // goes on to the caller.
    std::unique_ptr<TMavDBModel> openWith(const QString &characterSet)
    {
        auto m = std::make_unique<TMavNativeInterbase>();
        m->Alias = path;
        m->CharacterSet = characterSet;
        m->Open();
        return m;
    }

    // After each escape comes a character that is not a hex digit, so the escape ends where it
    // should. A letter from a to f there would be read as part of the number.
    const QByteArray zlutoucky = "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"; // "Žluťoučký kůň" in WIN1250
};

TEST_F(IbCharacterSetTest, Win1250_readsNoneColumnsAndWritesBackTheSameBytes)
{
    model = open(); // the model's setting: WIN1250
    const QString text = QStringLiteral("Žluťoučký kůň");
    // Five columns with three character sets give the same text, in the order raw, w, u, fixed,
    // memo.
    EXPECT_EQ(rowOf(1), QStringList({text, text, text, text, text}));

    TMavFields row;
    row.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("2"));
    for (const char *column : {"raw", "w", "u", "fixed"})
        row.AddField(QLatin1String(column), kft_string, QStringLiteral("Příliš žluťoučký"));
    row.AddField(QStringLiteral("memo"), kft_memo, QStringLiteral("Příliš žluťoučký"));
    model->Insert(&row, QStringLiteral("czech"));
    TMavFields change;
    change.AddField(QStringLiteral("raw"), kft_string, QStringLiteral("x"));
    // Clears the mark that adding the field may have left, so that the SetString in the next line
    // alone decides that raw is written.
    change.SetChanged(false);
    change.GetField(0)->SetString(QStringLiteral("Úpěl ďábelské ódy"));
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    model->Update(&change, &where, QStringLiteral("czech"));
    EXPECT_EQ(rowOf(2).value(0), QStringLiteral("Příliš žluťoučký"));
    EXPECT_EQ(rowOf(1).value(0), QStringLiteral("Úpěl ďábelské ódy"));

    // Closes the connection, because storedBytes runs isql in another process, which needs the
    // file for itself.
    model.reset();
    const QByteArray zlutouckyHex = "8E6C759D6F75E86BFD206BF9F2";
    const QByteArray priliz = "50F8ED6C699A209E6C759D6F75E86BFD"; // "Příliš žluťoučký" in WIN1250
    // The same text as above in UTF-8, as the column u stores it: ř is the one byte F8 in WIN1250
    // and the two bytes C599 here.
    const QByteArray prilizUtf8 = "50C599C3AD6C69C5A120C5BE6C75C5A56F75C48D6BC3BD";
    // In row 1 only raw has new bytes; the other columns still hold what isql wrote. Row 2 comes
    // from the model, and its bytes are the WIN1250 ones except in u.
    EXPECT_EQ(storedBytes(), "ID 1 RAW DA70EC6C20EFE162656C736BE920F36479 W " + zlutouckyHex +
                                 " U C5BD6C75C5A56F75C48D6BC3BD206BC5AFC588 FIXED " + zlutouckyHex +
                                 " MEMO " + zlutouckyHex + " ID 2 RAW " + priliz + " W " + priliz + " U " +
                                 prilizUtf8 + " FIXED " + priliz + " MEMO " + priliz);
}

TEST_F(IbCharacterSetTest, Utf8AndWin1250Columns_keepWorkingWithEitherSetting)
{
    const QString greek = QStringLiteral("Ελληνικά");
    for (const QString &characterSet : {QStringLiteral("UTF8"), QStringLiteral("WIN1250")}) {
        SCOPED_TRACE(characterSet.toStdString());
        model = openWith(characterSet);
        // Takes w and u out of the five values. The NONE columns are left out, because their
        // reading depends on the connection's setting.
        EXPECT_EQ(rowOf(1).mid(1, 2),
                  QStringList({QStringLiteral("Žluťoučký kůň"), QStringLiteral("Žluťoučký kůň")}));
        TMavFields row;
        // The length of the name serves as id: 4 for UTF8 and 7 for WIN1250, so the rounds collide
        // neither with each other nor with row 1.
        row.AddField(QStringLiteral("id"), kft_integer, QString::number(characterSet.size()));
        row.AddField(QStringLiteral("w"), kft_string, QStringLiteral("Čeština"));
        // WIN1250 has no Greek letters, so the Greek text is written in the UTF8 round only.
        row.AddField(QStringLiteral("u"), kft_string,
                     characterSet == u"UTF8" ? greek : QStringLiteral("Čeština"));
        model->Insert(&row, QStringLiteral("czech"));
        EXPECT_EQ(rowOf(int(characterSet.size())).mid(1, 2),
                  QStringList({QStringLiteral("Čeština"),
                               characterSet == u"UTF8" ? greek : QStringLiteral("Čeština")}));
    }
    // A text the connection's character set cannot hold is refused, not stored with "?" for it.
    TMavFields row;
    // The model is still the one from the last round of the loop, which is connected with WIN1250.
    row.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("9"));
    row.AddField(QStringLiteral("u"), kft_string, greek);
    EXPECT_TRUE(
        errorOf([&] { model->Insert(&row, QStringLiteral("czech")); }).contains(QLatin1String("WIN1250")));
    EXPECT_EQ(firstValue(QStringLiteral("SELECT COUNT(*) FROM czech WHERE id = 9")), QStringLiteral("0"));
    // Row 4 was written in the UTF8 round. Reading it again after the WIN1250 round shows that its
    // Greek text is still whole; index 2 is the column u.
    model = openWith(QStringLiteral("UTF8"));
    EXPECT_EQ(rowOf(4).value(2), greek);
}

TEST_F(IbCharacterSetTest, UnknownCharacterSet_failsTheOpen)
{
    // The error has to come from Open itself and name the character set, so that a wrong setting
    // is noticed before any text is read or written with it.
    EXPECT_TRUE(
        errorOf([&] { openWith(QStringLiteral("NO_SUCH_SET")); }).contains(QLatin1String("NO_SUCH_SET")));
}
