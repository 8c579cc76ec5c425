/*
 * Checks the native MySQL model in two parts: its registry entry, alias parser, type mapping and
 * quoting without a server, then its real work against one MariaDB server that the suite shares.
 * For each server test the fixture drops and creates the database keltest and opens a new model on
 * it, so tests share the server but no tables. Most of them create the table items, write to it
 * through the model and read it back through a selector, either at once or paced on the event
 * loop. Failures are compared as text, which abortText() takes from the exception. The last test
 * kills the server and starts it again, so it has to stay at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "kelsql.h"
#include "keltest.h"
#include "mariadbserver.h"
#include "olog.h"
#include "rtlconvert.h"
#include "rtlformat.h"
#include "tcpproxy.h"
#include "udbmysql.h"

namespace
{

// Runs f and gives the message of the Exception it throws, or "<no abort>" when it returns
// normally. That marker lets a test demand a failure without knowing its words; an exception of
// another kind passes through and fails the test.
QString abortText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no abort>");
}

// ---- Without a server

TEST(NativeMySQLRegistry, EntrySitsAfterInterbaseWithItsDdlClass)
{
    // The position counts as well as the presence: the entries directly before and after are
    // checked, so a model registered in between would fail here.
    const int i = ModelList().IndexOf(QStringLiteral("NATIVE-MYSQL"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(ModelList().Strings(i - 1), QStringLiteral("NATIVE-INTERBASE"));
    EXPECT_EQ(ModelList().Strings(i + 1), QStringLiteral("NATIVE-DBF"));
    TMavModelCaption *entry = ModelList().GetItem(i);
    EXPECT_EQ(entry->Caption, QStringLiteral("Native MySQL database"));
    EXPECT_EQ(entry->Editor, QStringLiteral("MYSQL"));
    ASSERT_TRUE(entry->ModelClass);
    ensureCoreApplication();
    // ModelClass is called as a factory. The model it gives is a temporary that lives to the end
    // of the statement, long enough for the cast to look at its class.
    EXPECT_NE(dynamic_cast<TMavNativeMySQL *>(entry->ModelClass(nullptr).get()), nullptr);
    ASSERT_TRUE(GetPropertiesClass(QStringLiteral("NATIVE-MYSQL")));
    EXPECT_NE(dynamic_cast<TMavMySQLProperties *>(
                  GetPropertiesClass(QStringLiteral("NATIVE-MYSQL"))(nullptr).get()),
              nullptr);
}

TEST(NativeMySQLAlias, WordsAreHostPortDatabase)
{
    struct Case {
        const char *alias;
        const char *host;
        int port;
        const char *database;
    } cases[] = {
        {"localhost;3306;shop;", "localhost", 3306, "shop"},
        {"db.example.org 3307 sales", "db.example.org", 3307, "sales"},
        {";;127.0.0.1;; 33060 ;x;;", "127.0.0.1", 33060, "x"},
        {"host;3306;", "host", 3306, ""},
    };
    for (const Case &c : cases) {
        const TMySQLAlias a = ParseMySQLAlias(QString::fromLatin1(c.alias));
        EXPECT_EQ(a.Host, QString::fromLatin1(c.host)) << c.alias;
        EXPECT_EQ(a.Port, c.port) << c.alias;
        EXPECT_EQ(a.Database, QString::fromLatin1(c.database)) << c.alias;
    }
    // In "localhost;;shop" the empty part is skipped, so shop lands in the place of the port and
    // is refused. The last two have numbers for a port, but 0 and 70000 lie outside the valid
    // range.
    for (const char *bad : {"", "localhost", "localhost;;shop", "localhost;port;shop;", "h;0;d", "h;70000;d"})
        EXPECT_TRUE(abortText([&] { ParseMySQLAlias(QString::fromLatin1(bad)); }).startsWith(u"Invalid port"))
            << bad;
}

TEST(NativeMySQLTypes, ShowColumnsTypesBecomeFieldTypes)
{
    // The type is the text of SHOW COLUMNS, with its length and "unsigned". An extra of
    // auto_increment decides over the type: int(11) alone is an integer, with it kft_autoinc.
    // Types that give kft_none have no field type here, and longtext is one of them although text
    // and mediumtext are memos.
    struct Case {
        const char *type;
        const char *extra;
        TMavFieldType kind;
    } cases[] = {
        {"smallint(6)", "", kft_smallint},
        {"tinyint(1)", "", kft_smallint},
        {"mediumint(9)", "", kft_smallint},
        {"int(10) unsigned", "", kft_integer},
        {"bigint(20)", "", kft_integer},
        {"year(4)", "", kft_integer},
        {"char(5)", "", kft_string},
        {"varchar(50)", "", kft_string},
        {"enum('a','b')", "", kft_string},
        {"decimal(10,2)", "", kft_float},
        {"double", "", kft_float},
        {"float", "", kft_float},
        {"text", "", kft_memo},
        {"blob", "", kft_memo},
        {"mediumtext", "", kft_memo},
        {"datetime", "", kft_datetime},
        {"timestamp", "", kft_datetime},
        {"time", "", kft_datetime},
        {"date", "", kft_date},
        {"varbinary(16)", "", kft_stream},
        {"binary(4)", "", kft_stream},
        {"longtext", "", kft_none},
        {"set('x','y')", "", kft_none},
        {"bit(1)", "", kft_none},
        {"int(11)", "auto_increment", kft_autoinc},
        {"bigint(20) unsigned", "auto_increment", kft_autoinc},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MySQLColumnFieldType(QString::fromLatin1(c.type), QString::fromLatin1(c.extra)), c.kind)
            << c.type;
}

TEST(NativeMySQLTypes, DataSetKindsBecomeFieldTypes)
{
    // Each kind is asked twice, once as a column of a table and once as a column of a select
    // written as text. The two answers differ for ftUnknown alone, which is refused for a table
    // and becomes a string in a text select.
    struct Case {
        TFieldType data;
        bool inTableFields;
        bool inOwnText;
        TMavFieldType kind;
    } cases[] = {
        {ftUnknown, false, true, kft_string},   {ftString, true, true, kft_string},
        {ftSmallint, true, true, kft_smallint}, {ftInteger, true, true, kft_integer},
        {ftWord, true, true, kft_integer},      {ftLargeint, true, true, kft_integer},
        {ftBoolean, true, true, kft_boolean},   {ftFloat, true, true, kft_float},
        {ftCurrency, true, true, kft_float},    {ftBCD, true, true, kft_float},
        {ftDate, true, true, kft_date},         {ftDateTime, true, true, kft_datetime},
        {ftAutoInc, true, true, kft_autoinc},   {ftBlob, true, true, kft_stream},
        {ftMemo, true, true, kft_memo},         {ftFmtMemo, true, true, kft_memo},
        {ftTime, false, false, kft_none},       {ftBytes, false, false, kft_none},
        {ftGraphic, false, false, kft_none},
    };
    for (const Case &c : cases) {
        // Reset before each call, so that a kind left over from the call before cannot pass for an
        // answer. It is compared only where the function should answer true.
        TMavFieldType t = kft_none;
        EXPECT_EQ(MySQLDataSetFieldType(c.data, false, t), c.inTableFields)
            << FieldTypeName(c.data).toStdString();
        if (c.inTableFields) {
            EXPECT_EQ(t, c.kind);
        }
        t = kft_none;
        EXPECT_EQ(MySQLDataSetFieldType(c.data, true, t), c.inOwnText) << FieldTypeName(c.data).toStdString();
        if (c.inOwnText) {
            EXPECT_EQ(t, c.kind);
        }
    }
}

TEST(NativeMySQLModel, QuotesIdentifiersWithBackticks)
{
    ensureCoreApplication();
    TMavNativeMySQL m;
    EXPECT_EQ(m.QuoteName(QStringLiteral("order")), QStringLiteral("`order`"));
    // The backtick inside the name is doubled, so the name ends at the last one and not in the
    // middle.
    EXPECT_EQ(m.QuoteName(QStringLiteral("a`b")), QStringLiteral("`a``b`"));
    EXPECT_EQ(m.QuoteName(QStringLiteral("first name")), QStringLiteral("`first name`"));
}

TEST(NativeMySQLModel, ClosedModelRefusesWorkAndHasNoDropTable)
{
    ensureCoreApplication();
    // The model is never opened, so nothing connects to the alias; it only has to appear in the
    // message. Not every call complains: GetDBIdent() answers 0 without an exception.
    TMavNativeMySQL m;
    m.Alias = QStringLiteral("127.0.0.1;3306;x;");
    EXPECT_EQ(abortText([&] { m.InfoTables(); }), QStringLiteral("Database 127.0.0.1;3306;x; is not open"));
    EXPECT_EQ(m.GetDBIdent(QStringLiteral("t")), 0);
    EXPECT_NE(abortText([&] { m.DropTable(QStringLiteral("t")); }), QStringLiteral("<no abort>"));
    EXPECT_EQ(abortText([&] { m.CommitWork(); }), QStringLiteral("COMMITWORK bez transakce"));
}

// ---- Against a MariaDB server started once for this program

class MySQLServerTest : public ::testing::Test
{
protected:
    // Starts the server once for the suite and creates the user that open() logs in with. The
    // pointer belongs to SharedMariaDB; TearDownTestSuite() clears it after the stop so that it
    // does not dangle.
    static void SetUpTestSuite()
    {
        ensureCoreApplication();
        SharedMariaDB::Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                                            "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'"));
        server = SharedMariaDB::Server;
    }
    static void TearDownTestSuite()
    {
        SharedMariaDB::Stop();
        server = nullptr;
    }
    void SetUp() override
    {
        SharedMariaDB::Require();
        // A skip or a fatal failure inside Require() returns from that function only. Without this
        // check SetUp() would go on and use a server that may be null.
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetFormatSettings();
        // A new database for each test, so table names can be reused and ids start at 1. It has to
        // exist before open(), because the alias names it.
        ASSERT_TRUE(server->Sql(QStringLiteral("DROP DATABASE IF EXISTS keltest; CREATE DATABASE keltest")))
            << server->Error.toStdString();
        model = open();
    }
    static QString alias(int port = 0)
    {
        // A port of 0 stands for the server's own port. Other ports lead to a proxy or to a port
        // where nobody listens.
        return QStringLiteral("127.0.0.1;%1;keltest;").arg(port ? port : server->Port);
    }
    static std::unique_ptr<TMavDBModel> open()
    {
        // The name is in lower case on purpose of no test alone: it shows that a model is found
        // without regard to case, while ModelName stays NATIVE-MYSQL.
        return OpenDbModel(QStringLiteral("native-mysql"), alias(), QStringLiteral("kel"),
                           QStringLiteral("kel-secret"));
    }
    TMavNativeMySQL *native() { return static_cast<TMavNativeMySQL *>(model.get()); }

    void createItems()
    {
        // The columns cover the field types that newRow() lists. Several tests lean on details:
        // name refuses null, `order` is a reserved word that works only in quotes, and InnoDB
        // makes the rollbacks real.
        model->ExecSQL(QStringLiteral(
            "CREATE TABLE items (id INT(10) UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50) "
            "NOT NULL, "
            "note TEXT, qty SMALLINT, price DECIMAL(10,2), born DATE, seen DATETIME, pic BLOB, `order` INT) "
            "ENGINE=InnoDB"));
    }
    static std::unique_ptr<TMavFields> newRow()
    {
        // Serves both as a record to insert and as the select list of items. Fields that a test
        // does not set stay null, and Insert() leaves them out of the statement.
        auto r = std::make_unique<TMavFields>();
        r->AddField(QStringLiteral("id"), kft_autoinc);
        r->AddField(QStringLiteral("name"), kft_string);
        r->AddField(QStringLiteral("note"), kft_memo);
        r->AddField(QStringLiteral("qty"), kft_smallint);
        r->AddField(QStringLiteral("price"), kft_float);
        r->AddField(QStringLiteral("born"), kft_date);
        r->AddField(QStringLiteral("seen"), kft_datetime);
        r->AddField(QStringLiteral("pic"), kft_stream);
        r->AddField(QStringLiteral("order"), kft_integer);
        return r;
    }
    void insertNames(const QStringList &names)
    {
        // One Insert() for each name, so the ids rise in the order of the list and a select
        // ordered by id gives the names back in that order.
        for (const QString &n : names) {
            auto r = newRow();
            r->FieldByName(QStringLiteral("name"))->SetString(n);
            model->Insert(r.get(), QStringLiteral("items"));
        }
    }
    std::unique_ptr<TMavSelector> selectItems(TMavFields *where = nullptr, bool threaded = false)
    {
        // Selects the columns of newRow() in order of id, with the conditions copied from where if
        // there are any. With threaded set, Execute() returns before the rows are there and the
        // caller has to wait. The selector keeps using the model, so the model must live as long
        // as it fetches.
        auto s = std::make_unique<TMavSelector>(model.get());
        s->SetSelect(newRow());
        s->From->AddField(QStringLiteral("items"), kft_string);
        if (where)
            s->Where->CopyFields(where);
        s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        s->Threaded = threaded;
        s->Execute();
        return s;
    }
    QStringList names(TMavSelector *s)
    {
        QStringList result;
        for (TMavFields *r : *s->Rows)
            result << r->FieldByName(QStringLiteral("name"))->GetValue();
        return result;
    }
    int count(const QString &table)
    {
        // A select written as text, so it does not depend on the statement the model builds from
        // fields. The alias n gives the result column a name to look up. The table name goes in as
        // it is, without quotes.
        auto s = std::make_unique<TMavSelector>(model.get());
        s->SQL->Add(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table);
        s->Execute();
        return int(s->Rows->GetRow(0)->FieldByName(QStringLiteral("n"))->GetInteger());
    }

    static MariaDBServer *server; // the suite's shared server
    std::unique_ptr<TMavDBModel> model;
};

MariaDBServer *MySQLServerTest::server = nullptr;

TEST_F(MySQLServerTest, OpenInfoTablesAndClose)
{
    // One text with three statements, parted by semicolons at the ends of lines. The expected list
    // below is in order of name and not of creation, and Alpha keeps its capital letter.
    model->ExecSQL(QStringLiteral(
        "CREATE TABLE zeta (a INT);\nCREATE TABLE Alpha (a INT);\nCREATE TABLE `odd name` (a INT);"));
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(),
              QStringList({QStringLiteral("Alpha"), QStringLiteral("odd name"), QStringLiteral("zeta")}));
    EXPECT_EQ(model->ModelName, QStringLiteral("NATIVE-MYSQL"));
    model->Close();
    // After Close() the model refuses work but keeps its alias and login, which is why Open()
    // below needs no arguments.
    EXPECT_TRUE(abortText([&] { model->InfoTables(); }).contains(u"is not open"));
    model->Open(); // a closed model opens again
    model->InfoTables();
    EXPECT_EQ(model->Tables->Count(), 3);
}

TEST_F(MySQLServerTest, OpenFailures_giveClearErrorsWithoutTheSecret)
{
    // The cases fail at different stages: at the login, at the connection because nobody listens
    // on the port, at the alias before anything is sent, and at the choice of the database.
    struct Case {
        QString alias;
        QString password;
        const char *says;
    } cases[] = {
        {alias(), QStringLiteral("wrong-secret"), "Access denied"},
        {alias(MariaDBServer::FreePort()), QStringLiteral("kel-secret"), "Can't connect"},
        {QStringLiteral("127.0.0.1;nope;keltest;"), QStringLiteral("kel-secret"), "Invalid port"},
        {QStringLiteral("127.0.0.1;%1;no_such_db;").arg(server->Port), QStringLiteral("kel-secret"),
         "Unknown database"},
    };
    for (const Case &c : cases) {
        const QString text = abortText(
            [&] { OpenDbModel(QStringLiteral("NATIVE-MYSQL"), c.alias, QStringLiteral("kel"), c.password); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open database ") + c.alias)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.says))) << text.toStdString();
        // The message may quote the alias but must not contain the password, whichever stage
        // failed.
        EXPECT_FALSE(text.contains(c.password)) << text.toStdString();
    }
}

TEST_F(MySQLServerTest, GetTableProperties_columnsAndGroupedIndexes)
{
    model->ExecSQL(QStringLiteral(
        "CREATE TABLE props (id INT(10) UNSIGNED NOT NULL AUTO_INCREMENT, name VARCHAR(50) NOT NULL, "
        "`first name` CHAR(20), price DECIMAL(10,2) NOT NULL, qty TINYINT(1), big BIGINT(20), note TEXT, "
        "huge LONGTEXT, kind ENUM('a','bcd'), seen DATETIME, born DATE, raw VARBINARY(16), "
        "PRIMARY KEY (id), UNIQUE KEY ux_name (name), KEY ix_two (`first name`, name), KEY ix_desc (price "
        "DESC))"));
    TMavMySQLProperties p(model.get());
    model->GetTableProperties(QStringLiteral("props"), &p);
    EXPECT_EQ(p.TableName, QStringLiteral("props"));
    // The lengths come from the type text: DECIMAL(10,2) gives length 10 and scale 2, and
    // ENUM('a','bcd') gives 3, the length of its longest value. Memos and dates have 0.
    struct Col {
        const char *name;
        TMavFieldType kind;
        int length;
        int scale;
        bool notNull;
    } cols[] = {
        {"id", kft_autoinc, 10, 0, true},         {"name", kft_string, 50, 0, true},
        {"first name", kft_string, 20, 0, false}, {"price", kft_float, 10, 2, true},
        {"qty", kft_smallint, 1, 0, false},       {"big", kft_integer, 20, 0, false},
        {"note", kft_memo, 0, 0, false},          {"kind", kft_string, 3, 0, false},
        {"seen", kft_datetime, 0, 0, false},      {"born", kft_date, 0, 0, false},
        {"raw", kft_stream, 16, 0, false},
    };
    ASSERT_EQ(p.Fields->Count(), int(std::size(cols))); // huge (longtext) is left out
    for (int i = 0; i < p.Fields->Count(); ++i) {
        auto *f = static_cast<TMavTableField *>(p.Fields->GetField(i));
        EXPECT_EQ(f->Name(), QString::fromLatin1(cols[i].name));
        EXPECT_EQ(f->FieldType(), cols[i].kind) << cols[i].name;
        EXPECT_EQ(f->Length, cols[i].length) << cols[i].name;
        EXPECT_EQ(f->Scale, cols[i].scale) << cols[i].name;
        EXPECT_EQ(f->NotNull, cols[i].notNull) << cols[i].name;
    }
    // PRIMARY, ux_name, ix_two and ix_desc. The server lists an index with one row for each
    // column, so ix_two comes in two rows and has to be joined into one index.
    ASSERT_EQ(p.Indexes->Count(), 4);
    TMavIndexFields *primary = p.Indexes->FindPrimaryIndex();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->IndexName, QStringLiteral("PRIMARY"));
    EXPECT_EQ(primary->GetIndexFields(), QStringLiteral("id"));
    EXPECT_TRUE(primary->Options.Contains(ixUnique));
    // Looks an index up by name and gives nullptr when there is none; the tests assert on that
    // before they use the result.
    auto find = [&](const char *name) -> TMavIndexFields * {
        for (int i = 0; i < p.Indexes->Count(); ++i)
            if (p.Indexes->GetIndex(i)->IndexName == QString::fromLatin1(name))
                return p.Indexes->GetIndex(i);
        return nullptr;
    };
    ASSERT_NE(find("ux_name"), nullptr);
    // Compares the whole set, so an additional option would fail too. ix_two below must have no
    // option at all.
    EXPECT_EQ(find("ux_name")->Options, TIndexOptions({ixUnique}));
    ASSERT_NE(find("ix_two"), nullptr);
    // The fields stand in the order of the key, not in that of the table, where name comes before
    // first name.
    EXPECT_EQ(find("ix_two")->GetIndexFields(), QStringLiteral("first name, name"));
    EXPECT_EQ(find("ix_two")->Options, TIndexOptions());
    EXPECT_EQ(find("ix_two")->TableName, QStringLiteral("props"));
    ASSERT_NE(find("ix_desc"), nullptr);
    EXPECT_TRUE(find("ix_desc")->Options.Contains(ixDescending));

    EXPECT_TRUE(
        abortText([&] { model->GetTableProperties(QStringLiteral("missing"), &p); }).contains(u"missing"));
}

TEST_F(MySQLServerTest, GetTableFields_oneEmptyFieldPerColumnByDataSetKind)
{
    // The autoincrement column stands second here on purpose of the order check, and the TIME
    // column has no field type: eleven columns give ten fields.
    model->ExecSQL(QStringLiteral(
        "CREATE TABLE kinds (name VARCHAR(10), id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, small SMALLINT, "
        "big BIGINT, price DECIMAL(8,3), d DOUBLE, born DATE, seen DATETIME, at TIME, note TEXT, pic BLOB)"));
    auto fields = model->GetTableFields(QStringLiteral("kinds"));
    ASSERT_NE(fields, nullptr);
    QStringList got;
    for (TMavField *f : *fields) {
        // Name and kind in one text let a single comparison check the order, the names and the
        // kinds, and a failure shows them together.
        got << f->Name() + QLatin1Char(':') + FieldTypeToStr(f->FieldType());
        EXPECT_TRUE(f->GetValue().isEmpty());
    }
    // The autoincrement field goes first; a time column has no field type here.
    EXPECT_EQ(got, QStringList({"id:kft_autoinc", "name:kft_string", "small:kft_smallint", "big:kft_integer",
                                "price:kft_float", "d:kft_float", "born:kft_date", "seen:kft_datetime",
                                "note:kft_memo", "pic:kft_stream"}));
}

TEST_F(MySQLServerTest, InsertSelectRoundTrip_valuesBoundNotSpliced)
{
    createItems();
    // Put into a quoted literal, the apostrophe would end it, and the backslash at the end would
    // take the closing quote with it. Bound as a value, the text has to come back unchanged.
    const QString nasty = QStringLiteral("a\\' OR 1=1; -- O'Brien \\");
    auto r = newRow();
    r->FieldByName(QStringLiteral("name"))->SetString(nasty);
    r->FieldByName(QStringLiteral("note"))->SetString(QStringLiteral("Žluťoučký kůň"));
    r->FieldByName(QStringLiteral("qty"))->SetInteger(3);
    // Uses the decimal comma of the format settings. The value must still reach the DECIMAL column
    // as two and a half, and it reads back as "2,5".
    r->FieldByName(QStringLiteral("price"))->SetString(QStringLiteral("2,5"));
    r->FieldByName(QStringLiteral("born"))->SetDate(EncodeDate(2004, 3, 12));
    r->FieldByName(QStringLiteral("seen"))->SetDate(EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 30, 0));
    // The bytes include a zero and a backslash. The length of 4 is given because a QByteArray made
    // from a plain literal would end at the zero.
    static_cast<TMavStreamField *>(r->FieldByName(QStringLiteral("pic")))->Stream()->Data() =
        QByteArray("\0\1\\\2", 4);
    r->FieldByName(QStringLiteral("order"))->SetInteger(7);
    model->Insert(r.get(), QStringLiteral("items"));
    // The table is new, so its first id is 1. Insert() also has to close the transaction it opened
    // for itself, which the next line checks.
    EXPECT_EQ(model->LastIdent, 1);
    EXPECT_FALSE(model->InTransaction);
    insertNames({QStringLiteral("second")});
    EXPECT_EQ(model->LastIdent, 2);

    auto s = selectItems();
    ASSERT_EQ(s->Rows->Count(), 2);
    TMavFields *got = s->Rows->GetRow(0);
    EXPECT_EQ(got->FieldByName(QStringLiteral("id"))->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("name"))->GetValue(), nasty);
    EXPECT_EQ(got->FieldByName(QStringLiteral("note"))->GetValue(), QStringLiteral("Žluťoučký kůň"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("3"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("price"))->GetValue(), QStringLiteral("2,5"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("born"))->GetValue(), QStringLiteral("12.3.2004"));
    // Date and time are one number of days with a fraction, so the comparison allows the small
    // rounding error of a double.
    EXPECT_DOUBLE_EQ(got->FieldByName(QStringLiteral("seen"))->GetDate(),
                     EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 30, 0));
    EXPECT_EQ(static_cast<TMavStreamField *>(got->FieldByName(QStringLiteral("pic")))->GetStream()->Data(),
              QByteArray("\0\1\\\2", 4));
    EXPECT_EQ(got->FieldByName(QStringLiteral("order"))->GetValue(), QStringLiteral("7"));
    // Null fields were left to the server: they read back null.
    TMavFields *second = s->Rows->GetRow(1);
    // A null field gives an empty text, so an empty value here means that the server's null came
    // through and no date or text was made up.
    EXPECT_TRUE(second->FieldByName(QStringLiteral("note"))->GetValue().isEmpty());
    EXPECT_TRUE(second->FieldByName(QStringLiteral("born"))->GetValue().isEmpty());

    // The backslash text finds its row when bound in a condition.
    TMavFields where;
    where.AddField(QStringLiteral("name"), kft_string)->SetString(nasty);
    // The same text now works as a condition. One row found shows that its OR 1=1 stayed part of
    // the value.
    auto found = selectItems(&where);
    EXPECT_EQ(names(found.get()), QStringList({nasty}));
}

TEST_F(MySQLServerTest, Insert_intoTableWithoutIdentity_leavesLastIdentZero_andEmptyRecordUsesDefaults)
{
    model->ExecSQL(QStringLiteral("CREATE TABLE plain (a INT DEFAULT 5, b VARCHAR(5))"));
    createItems();
    // Sets LastIdent to 1 first. Otherwise the 0 expected below could simply be the initial value
    // and would not show that Insert() resets it.
    insertNames({QStringLiteral("x")});
    ASSERT_EQ(model->LastIdent, 1);
    // Both fields are null and are left out, so the INSERT names no column. The server then uses
    // its defaults, and a reads back as 5.
    TMavFields empty;
    empty.AddField(QStringLiteral("a"), kft_integer);
    empty.AddField(QStringLiteral("b"), kft_string);
    model->Insert(&empty, QStringLiteral("plain"));
    EXPECT_EQ(model->LastIdent, 0);
    auto s = std::make_unique<TMavSelector>(model.get());
    s->SQL->Add(QStringLiteral("SELECT a, b FROM plain"));
    s->Execute();
    ASSERT_EQ(s->Rows->Count(), 1);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("a"))->GetValue(), QStringLiteral("5"));
}

TEST_F(MySQLServerTest, Update_writesChangedFieldsOnly_bindsNull_andSendsNothingWithoutChanges)
{
    createItems();
    auto r = newRow();
    r->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("one"));
    r->FieldByName(QStringLiteral("note"))->SetString(QStringLiteral("keep?"));
    r->FieldByName(QStringLiteral("qty"))->SetInteger(4);
    model->Insert(r.get(), QStringLiteral("items"));
    insertNames({QStringLiteral("two")});

    QTemporaryDir logDir;
    // The log counts the statements that were sent, so a test can show that a call sent nothing.
    TMavLog log(logDir.filePath(QStringLiteral("sql.txt")));
    model->Log = &log;
    auto change = newRow();
    change->SetChanged(false);
    // A null condition would mean every row of the table, but with no changed field no statement
    // is made at all.
    model->Update(change.get(), nullptr, QStringLiteral("items")); // nothing changed: nothing sent
    EXPECT_EQ(log.Count(), 0);

    change->FieldByName(QStringLiteral("name"))->SetString(QStringLiteral("uno\\"));
    // The field of a new row is already empty, so setting it to null would be no difference. The
    // raw text gives the next line something to change from.
    change->FieldByName(QStringLiteral("note"))->SetValue(QStringLiteral("x")); // raw: not a change
    change->FieldByName(QStringLiteral("note"))->SetString(QString());          // a change to null
    TMavFields where;
    where.AddField(QStringLiteral("id"), kft_integer)->SetInteger(1);
    model->Update(change.get(), &where, QStringLiteral("items"));
    // The log is a local object, so the model must let go of it before the test ends. Doing it
    // here also keeps the selects below out of the count.
    model->Log = nullptr;
    EXPECT_EQ(log.Count(), 1);

    auto s = selectItems();
    ASSERT_EQ(s->Rows->Count(), 2);
    EXPECT_EQ(names(s.get()), QStringList({QStringLiteral("uno\\"), QStringLiteral("two")}));
    EXPECT_TRUE(s->Rows->GetRow(0)->FieldByName(QStringLiteral("note"))->GetValue().isEmpty());
    // qty was empty in the change record but not marked as changed, so the 4 in the table stays.
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("4"));

    // A null condition compares with IS NULL.
    TMavFields nullNote;
    // A comparison with = NULL is true for no row, so the model has to write IS NULL for an empty
    // condition field. Both rows have no note by now: the first lost it in the update, the second
    // never had one.
    nullNote.AddField(QStringLiteral("note"), kft_memo);
    EXPECT_EQ(names(selectItems(&nullNote).get()),
              QStringList({QStringLiteral("uno\\"), QStringLiteral("two")}));
}

TEST_F(MySQLServerTest, Delete_matchingRows_andFailuresCarryStatementAndValues)
{
    createItems();
    insertNames({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TMavFields where;
    where.AddField(QStringLiteral("name"), kft_string)->SetString(QStringLiteral("b"));
    model->Delete(&where, QStringLiteral("items"));
    EXPECT_EQ(names(selectItems().get()), QStringList({QStringLiteral("a"), QStringLiteral("c")}));

    // The column does not exist, so the server refuses the statement. The message has three parts:
    // the statement, the server's error, and the bound values as name=value pairs.
    TMavFields bad;
    bad.AddField(QStringLiteral("nosuch"), kft_string)->SetString(QStringLiteral("v"));
    const QString text = abortText([&] { model->Delete(&bad, QStringLiteral("items")); });
    EXPECT_TRUE(text.startsWith(u"DELETE FROM items WHERE")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Unknown column")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"\r\nnosuch=v;")) << text.toStdString();

    // A condition record without fields gives a DELETE without WHERE, and the table ends up empty.
    // Callers that build their conditions at run time have to keep this in mind.
    TMavFields none;
    model->Delete(&none, QStringLiteral("items"));
    EXPECT_EQ(count(QStringLiteral("items")), 0);
}

TEST_F(MySQLServerTest, StatementFailures_carryTheStatementText)
{
    createItems();
    auto r = newRow();
    r->FieldByName(QStringLiteral("qty"))->SetInteger(1); // name NOT NULL stays unset
    // The statement names only the field that was set and shows a placeholder in place of its
    // value. The failure comes from the server, which misses a value for name, so this needs its
    // strict mode.
    const QString insert = abortText([&] { model->Insert(r.get(), QStringLiteral("items")); });
    EXPECT_TRUE(insert.startsWith(u"INSERT INTO items (qty) VALUES  (:qty) \r\n")) << insert.toStdString();
    EXPECT_TRUE(insert.contains(u"name")) << insert.toStdString();
    // Insert() opened a transaction of its own. If a failure left it open, the next BeginWork()
    // would be refused.
    EXPECT_FALSE(model->InTransaction); // the bracket of the failed insert is closed

    auto s = std::make_unique<TMavSelector>(model.get());
    // For a select written as text the message begins with that text, followed by the server's
    // error on a new line.
    s->SQL->Add(QStringLiteral("SELECT nosuch FROM items"));
    const QString select = abortText([&] { s->Execute(); });
    EXPECT_TRUE(select.startsWith(u"SELECT nosuch FROM items\r\n")) << select.toStdString();
    EXPECT_TRUE(select.contains(u"Unknown column")) << select.toStdString();
}

TEST_F(MySQLServerTest, TextSelect_buildsItsHeaderFromTheResult)
{
    createItems();
    insertNames({QStringLiteral("a")});
    auto s = std::make_unique<TMavSelector>(model.get());
    // The comment at the end of the line has to be removed before the lines go to the server. Of
    // the five columns four become fields: the bare NULL turns into a string, and the time column
    // t is left out.
    s->SQL->Add(QStringLiteral("SELECT id, name, price, NULL AS nothing, CURTIME() AS t // comment"));
    s->SQL->Add(QStringLiteral("FROM items"));
    int headers = 0;
    // Counts how often the header is announced; it must happen once for an Execute(), however many
    // rows follow.
    s->OnSetHeaderEvent = [&](TMavFields *) { ++headers; };
    s->Execute();
    EXPECT_EQ(headers, 1);
    QStringList got;
    for (TMavField *f : *s->Header)
        got << f->Name() + QLatin1Char(':') + FieldTypeToStr(f->FieldType());
    EXPECT_EQ(got,
              QStringList({"id:kft_autoinc", "name:kft_string", "price:kft_float", "nothing:kft_string"}));
    EXPECT_EQ(s->RecordCount, 1);
    ASSERT_EQ(s->Rows->Count(), 1);
}

TEST_F(MySQLServerTest, PacedSelect_deliversRowsStepByStep_andStopsOnTerminate)
{
    createItems();
    QStringList all;
    for (int i = 0; i < 10; ++i)
        all << QStringLiteral("n%1").arg(i);
    // The separator closes one row and opens the next, so the names become ('n0'),('n1') and so on
    // up to ('n9') in one INSERT.
    model->ExecSQL(QStringLiteral("INSERT INTO items (name) VALUES ('") + all.join(QStringLiteral("'),('")) +
                   QStringLiteral("')"));

    int lastRows = 0;
    auto s = std::make_unique<TMavSelector>(model.get());
    s->SetSelect(newRow());
    s->From->AddField(QStringLiteral("items"), kft_string);
    s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
    s->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s->Threaded = true;
    s->Execute();
    EXPECT_EQ(s->Rows->Count(), 0); // nothing yet: the rows come on the event loop
    // This result is short, so its count is known as soon as Execute() returns. For a long result
    // the count comes at the end, as the next test shows.
    EXPECT_EQ(s->FetchTotal, 10);
    // Threaded goes back to false when the fetch ends. waitFor() lets the event loop run, without
    // which no row would arrive.
    ASSERT_TRUE(waitFor([&] { return !s->Threaded; }));
    EXPECT_EQ(names(s.get()), all);
    EXPECT_EQ(lastRows, 1);

    // A row hook that stops after three rows.
    lastRows = 0;
    int offered = 0;
    // The hook stops the fetch while it is being offered the third row, and that row is still
    // kept: three offered, three in Rows. OnLastRow is called after an early stop too.
    s->OnSelectRow = [&](TMavFields *, bool &) {
        if (++offered == 3)
            s->Terminate();
    };
    s->Threaded = true;
    // The selector is used a second time. Rows is emptied first, so it holds 3 rows afterwards and
    // not 13.
    s->Execute();
    ASSERT_TRUE(waitFor([&] { return !s->Threaded; }));
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(lastRows, 1);
}

// A paced fetch of a long result gets its first rows before the rows are counted: the count is
// reported once, when the fetch ends, and it is the number of rows the result holds, also when
// the fetch is stopped early and when the rows include the session's uncommitted inserts.
TEST_F(MySQLServerTest, PacedSelectOfALongResult_reportsItsCountOnceWhenTheFetchEnds)
{
    createItems();
    // seq_1_to_3000 is a virtual table of MariaDB's sequence engine with one row for each number,
    // so 3000 rows need a single statement.
    model->ExecSQL(QStringLiteral("INSERT INTO items (name) SELECT CONCAT('n', seq) FROM seq_1_to_3000"));
    struct Case {
        const char *what;
        int stopAfter;   // rows offered before Terminate; 0: all
        int uncommitted; // rows inserted in an open transaction first
        int rowsKept;
        int count;
    } cases[] = {
        {"whole", 0, 0, 3000, 3000},
        {"stopped", 3, 0, 3, 3000},
        {"in a transaction", 0, 700, 3700, 3700},
        {"stopped in a transaction", 1500, 700, 1500, 3700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.uncommitted) {
            // The additional rows stay uncommitted, so only this session sees them. A count made
            // over another connection would give 3000 and not 3700.
            model->BeginWork();
            model->ExecSQL(QStringLiteral("INSERT INTO items (name) SELECT CONCAT('u', seq) FROM seq_1_to_%1")
                               .arg(c.uncommitted));
        }
        QList<int> reported;
        QStringList events;
        auto s = std::make_unique<TMavSelector>(model.get());
        s->SetSelect(newRow());
        s->From->AddField(QStringLiteral("items"), kft_string);
        s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("0"));
        // Both hooks write to the same list, which shows their order: the count has to be reported
        // before OnLastRow.
        s->OnRecordCount = [&](int n) {
            reported << n;
            events << QStringLiteral("count");
        };
        s->OnLastRow = [&](TMavSelector *) { events << QStringLiteral("last"); };
        int offered = 0;
        s->OnSelectRow = [&](TMavFields *, bool &) {
            // offered is at least 1 here, so a stopAfter of 0 never matches and the fetch runs to
            // its end.
            if (++offered == c.stopAfter)
                s->Terminate();
        };
        s->Threaded = true;
        s->Execute();
        ASSERT_TRUE(waitFor([&] { return !s->Threaded; }));
        EXPECT_EQ(s->Rows->Count(), c.rowsKept);
        // A list with one entry checks two things together: the number is right, also after an
        // early stop, and it was reported once.
        EXPECT_EQ(reported, QList<int>{c.count});
        EXPECT_EQ(events, QStringList({"count", "last"}));
        EXPECT_EQ(s->RecordCount, c.count);
        EXPECT_EQ(s->FetchTotal, c.count);
        // The rows come in order, each once.
        for (int i = 0; i < s->Rows->Count() && i < 3000; ++i)
            ASSERT_EQ(s->Rows->GetRow(i)->FieldByName(QStringLiteral("name"))->GetValue(),
                      QStringLiteral("n%1").arg(i + 1));
        // The connection is free for the next statement.
        EXPECT_EQ(count(QStringLiteral("items")), 3000 + c.uncommitted);
        // Takes the additional rows away, so the next case starts from 3000 again.
        if (c.uncommitted)
            model->RollBackWork();
    }
}

TEST_F(MySQLServerTest, Script_splitsAtSemicolonLines_andStopsAtTheFailingStatement)
{
    TStringList script;
    script.Add(QStringLiteral("CREATE TABLE s (a INT, b VARCHAR(10)) ENGINE=InnoDB;"));
    script.Add(QStringLiteral("INSERT INTO s (a, b)"));
    // The semicolon inside the quotes must not end the statement. The one after the bracket must,
    // although a comment follows it on the line.
    script.Add(QStringLiteral("VALUES (1, 'x;y');  // a comment"));
    script.Add(QStringLiteral("INSERT INTO nosuch VALUES (2);"));
    script.Add(QStringLiteral("INSERT INTO s (a) VALUES (3);"));
    QStringList commands;
    // Receives each statement as its lines before it runs, which is why the failing one is among
    // them: three commands, and the last INSERT of the script is never reached.
    model->OnCommand = [&](TMavDBModel *, TStringList *lines) {
        commands << lines->toQStringList().join(u'|');
    };
    const QString text = abortText([&] { model->ExecSQL(&script); });
    EXPECT_TRUE(text.startsWith(u"INSERT INTO nosuch VALUES (2)\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"doesn't exist")) << text.toStdString();
    EXPECT_EQ(commands.size(), 3);
    // The two lines of the statement, joined with "|", have lost the closing semicolon and the
    // comment but kept the semicolon in the value.
    EXPECT_EQ(commands.value(1), QStringLiteral("INSERT INTO s (a, b)|VALUES (1, 'x;y')"));
    // The row inserted before the failure stays: a script is not undone as a whole.
    EXPECT_EQ(count(QStringLiteral("s")), 1);
}

TEST_F(MySQLServerTest, Transactions_areTheServersOwn)
{
    createItems();
    model->BeginWork();
    // Insert() finds a transaction open and joins it, without committing at its end. Otherwise the
    // rollback below would have nothing to undo.
    insertNames({QStringLiteral("gone")});
    EXPECT_TRUE(model->InTransaction); // the caller's transaction stays open
    model->RollBackWork();
    EXPECT_EQ(count(QStringLiteral("items")), 0);

    model->BeginWork();
    insertNames({QStringLiteral("kept")});
    model->CommitWork();
    EXPECT_EQ(count(QStringLiteral("items")), 1);

    // A second BeginWork rolls the open one back and refuses.
    model->BeginWork();
    insertNames({QStringLiteral("lost")});
    // The refused call leaves no transaction behind. The row "lost" is gone, the count stays 1,
    // and a commit or rollback after it is refused as well.
    EXPECT_EQ(abortText([&] { model->BeginWork(); }), QStringLiteral("Dalsi BEGINWORK"));
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(count(QStringLiteral("items")), 1);
    EXPECT_EQ(abortText([&] { model->CommitWork(); }), QStringLiteral("COMMITWORK bez transakce"));
    EXPECT_EQ(abortText([&] { model->RollBackWork(); }), QStringLiteral("ROLLBACKWORK bez transakce"));

    // Another connection sees nothing before the commit.
    auto other = open();
    model->BeginWork();
    insertNames({QStringLiteral("pending")});
    auto s = std::make_unique<TMavSelector>(other.get());
    s->SQL->Add(QStringLiteral("SELECT COUNT(*) AS n FROM items"));
    // The second connection sees the committed row "kept" alone; "pending" exists so far only in
    // the first one's transaction.
    s->Execute();
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("n"))->GetValue(), QStringLiteral("1"));
    model->CommitWork();
    // The same selector runs again and replaces its rows. The commit has made "pending" visible,
    // so the count goes from 1 to 2.
    s->Execute();
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("n"))->GetValue(), QStringLiteral("2"));
}

TEST_F(MySQLServerTest, RollBack_ofANonTransactionalTable_doesNotPassForDone)
{
    // MyISAM writes at once and knows no rollback. The server only warns about that, and the model
    // has to turn the warning into an error so that the caller does not take the row for undone.
    model->ExecSQL(QStringLiteral("CREATE TABLE flat (a INT) ENGINE=MyISAM"));
    model->BeginWork();
    TMavFields r;
    r.AddField(QStringLiteral("a"), kft_integer)->SetInteger(1);
    model->Insert(&r, QStringLiteral("flat"));
    const QString text = abortText([&] { model->RollBackWork(); });
    EXPECT_TRUE(text.contains(u"non-transactional")) << text.toStdString();
    // The transaction is closed in spite of the error, so the model can start a new one, while the
    // row stays in the table.
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(count(QStringLiteral("flat")), 1);
}

// The connection limits of a test, put back at its end.
struct ShortTimeouts {
    // The limits belong to the whole program. The old ones are read before the new ones are set,
    // and the destructor restores them also when an assertion leaves the test early.
    explicit ShortTimeouts(const SqlTimeouts &aLimits) : saved(GetSqlTimeouts()) { SetSqlTimeouts(aLimits); }
    ~ShortTimeouts() { SetSqlTimeouts(saved); }
    SqlTimeouts saved;
};

TEST_F(MySQLServerTest, StalledPath_endsTheCallAsALostConnection_whileAQueryThatKeepsAnsweringRunsToItsEnd)
{
    const ShortTimeouts limits({5, 2, 2});
    // The order of these locals matters: they are destroyed in reverse, so the model closes while
    // the proxy still exists and the limits are restored last. The limits also have to be set
    // before the model opens.
    TcpProxy proxy(server->Port);
    auto viaProxy = OpenDbModel(QStringLiteral("NATIVE-MYSQL"), alias(proxy.Port), QStringLiteral("kel"),
                                QStringLiteral("kel-secret"));
    int lost = 0;
    viaProxy->OnConnectionLost = [&](TMavDBModel *) { ++lost; };

    // Rows far apart, each large enough to be sent at once: longer than the read limit in all,
    // never silent for that long.
    TMavSelector streaming(viaProxy.get());
    // Eight rows with half a second each take about four seconds, and the 100000 characters make
    // each row too large to wait in a buffer for the next.
    streaming.SQL->Add(
        QStringLiteral("SELECT SLEEP(0.5) AS s, REPEAT('x', 100000) AS filler FROM seq_1_to_8"));
    streaming.Execute();
    EXPECT_EQ(streaming.Rows->Count(), 8);
    EXPECT_EQ(lost, 0);

    // From here on no answer comes through the proxy although the server is well, so the time
    // limit has to end the call.
    proxy.Stall();
    const QString text = abortText([&] { viaProxy->InfoTables(); });
    EXPECT_TRUE(text.contains(QStringLiteral("Lost connection"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_EQ(lost, 1); // one loss, told once

    // Opening through the stalled path ends too.
    const QString open = abortText([&] {
        // A new connection waits for the server's greeting, which never arrives, so opening needs
        // a limit of its own kind and must not hang either.
        OpenDbModel(QStringLiteral("NATIVE-MYSQL"), alias(proxy.Port), QStringLiteral("kel"),
                    QStringLiteral("kel-secret"));
    });
    EXPECT_TRUE(open.startsWith(QStringLiteral("Cannot open database"))) << open.toStdString();
}

// Runs last: it kills the server and starts it again.
TEST_F(MySQLServerTest, ServerKilledDuringPacedFetch_clearErrorAndConnectionLost)
{
    createItems();
    model->ExecSQL(QStringLiteral("INSERT INTO items (name) VALUES ('a'),('b'),('c'),('d'),('e'),('f')"));
    int lost = 0;
    model->OnConnectionLost = [&](TMavDBModel *m) {
        EXPECT_EQ(m, model.get());
        ++lost;
    };
    auto s = std::make_unique<TMavSelector>(model.get());
    s->SetSelect(newRow());
    s->From->AddField(QStringLiteral("items"), kft_string);
    int offered = 0;
    // Kills the server from inside the fetch, when the second of six rows is offered, so the loss
    // falls between two steps of the event loop.
    s->OnSelectRow = [&](TMavFields *, bool &) {
        if (++offered == 2)
            server->Kill();
    };
    s->Threaded = true;
    s->Execute();
    // The fetch ends (the client holds the result it was sent) and nothing hangs.
    ASSERT_TRUE(waitFor([&] { return !s->Threaded; }));
    EXPECT_FALSE(server->Running());

    // Each call ends with the error (a hang would end the test program, not pass).
    const QString text = abortText([&] { model->InfoTables(); });
    EXPECT_NE(text, QStringLiteral("<no abort>"));
    // The client library words the loss in two ways, depending on whether it notices when it sends
    // the statement or when it waits for the answer. Either will do.
    EXPECT_TRUE(text.contains(QStringLiteral("server has gone away"), Qt::CaseInsensitive) ||
                text.contains(QStringLiteral("Lost connection"), Qt::CaseInsensitive))
        << text.toStdString();
    // The hook must have been called once up to here, for the fetch and the failed call together.
    EXPECT_EQ(lost, 1);
    const QString insert = abortText([&] { insertNames({QStringLiteral("late")}); });
    EXPECT_NE(insert, QStringLiteral("<no abort>"));
    // The insert could not begin properly on the lost connection, so it must not leave the model
    // believing that a transaction is open.
    EXPECT_FALSE(model->InTransaction);

    // The model's connection belongs to the killed server, and its hook refers to a local variable
    // of this test. Both go before the server starts again, which leaves it running for whatever
    // follows.
    model.reset();
    ASSERT_TRUE(server->Start()) << server->Error.toStdString();
}

} // namespace
