// Connections: stored in "conlst" with their passwords only in the secret store, named, checked,
// merged on paste; connecting, a failed open and the login prompt loop; the timed operations and
// the "OnAutoincrement" hook.
#include "litefixture.h"

#include <sys/stat.h>

#include "kellitetypes.h"
#include "keluprocesor.h"

namespace
{

// The viewer plug-in's login prompt, as a test double: answers from a queue of replies.
struct PromptReply {
    // The answer of the prompt: false stands for Cancel.
    bool ok;
    QString login;
    QString password;
};
// Kept at namespace level because the prompt objects are made through the factory, where a test
// cannot reach them. They outlive a test, so each test that uses them sets them first.
QList<PromptReply> promptReplies;
// The login each prompt offered before it was answered, in order; its length is the number of
// prompts shown.
QStringList promptLogins;

// Stands in for the prompt on a connection item: New() adds the two fields the login is exchanged
// through, and the "LoginPrompt" message notes the offered login and fills in the next reply. Data
// must be a TKelItemObject, as the casts do not check it.
class TestLoginPrompt : public TKelCommon
{
public:
    TestLoginPrompt(TKelObject *aData, const QString &aName) : TKelCommon(aData, aName)
    {
        TypeObject = KelLiteType::Connect;
    }
    void New() override
    {
        auto *item = static_cast<TKelItemObject *>(Data);
        item->Fields->AddField("lp_login", kft_string);
        item->Fields->AddField("lp_passwd", kft_string);
    }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        // The base class sees every message first, and its answer is passed on unchanged for all
        // but the login prompt.
        const bool result = TKelCommon::SendMessage(aSender, aMessage, aTime);
        if (aMessage != "LoginPrompt")
            return result;
        auto *item = static_cast<TKelItemObject *>(Data);
        promptLogins << item->GetFBN("lp_login")->GetValue();
        // An empty queue counts as Cancel. This is what ends the repeated asking after a failed
        // open, so a test needs no explicit reply for it.
        if (promptReplies.isEmpty())
            return false;
        const PromptReply reply = promptReplies.takeFirst();
        // The reply goes into the prompt's own fields, not into the login and passwd of the
        // connection.
        item->GetFBN("lp_login")->SetValue(reply.login);
        item->GetFBN("lp_passwd")->SetValue(reply.password);
        return reply.ok && result;
    }
};

// The factory under which the add-in finds the prompt: it is known by its name and by the
// connection type, and gives each object a prompt of its own.
class TestMLoginPrompt : public TKelMethod
{
public:
    TestMLoginPrompt()
    {
        SetName("LoginPrompt");
        TypeObject = KelLiteType::Connect;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<TestLoginPrompt>(aObject, Name);
    }
};

// An ODBC connection string to a port where nothing listens, with a password in it.
const QString downServer =
    "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=1;DATABASE=x;UID=scott;PWD=tiger-secret-1";

} // namespace

using Connections = LiteTest;

TEST_F(Connections, SavedConnection_keepsItsPasswordOnlyInTheSecretStore_andGetsItBackOnTheNextStart)
{
    start();
    const QString db = database("data.sqlite", {"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    // The two places a password can be in: the passwd field here, and the PWD part of the
    // connection string in the next one.
    addConnection("Local", "NATIVE-SQLITE", db, "me", "p4ssw0rd-local");
    addConnection("Odbc", "ADO", "DSN=sales;UID=scott;PWD=tiger-in-alias", "scott", "");
    root->Save();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();

    // The empty part between the bars is the passwd column: "Local|me||" and then the file.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT coname, login, passwd, alias FROM conlst ORDER BY ident"),
              (QStringList{"Local|me||" + db, "Odbc|scott||DSN=sales;UID=scott;PWD=***"}));
    // The raw bytes are searched as well, because an SQLite file can keep old values in freed
    // pages that no query shows.
    const QByteArray layoutBytes = readAll(layoutFile());
    EXPECT_FALSE(layoutBytes.contains("p4ssw0rd-local"));
    EXPECT_FALSE(layoutBytes.contains("tiger-in-alias"));
    const QByteArray secrets = readAll(secretsFile());
    EXPECT_TRUE(secrets.contains("p4ssw0rd-local"));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(secretsFile()).constData(), &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for anybody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    restart();
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->GetItem(0)->GetFBN("passwd")->GetValue(), "p4ssw0rd-local");
    // Putting the password back on load must not mark the connection as changed, or every start
    // would leave something to save.
    EXPECT_FALSE(root->GetItem(0)->GetChanged());
    EXPECT_EQ(root->GetItem(1)->GetFBN("alias")->GetValue(), "DSN=sales;UID=scott;PWD=tiger-in-alias");
    EXPECT_NE(connectOf(root->GetItem(0))->GetConnect(), nullptr);

    // A deleted connection takes its secrets along.
    root->DelItem(0);
    // The test looks at the store after this save, and only the deleted connection's secret may be
    // gone.
    root->Save();
    EXPECT_FALSE(readAll(secretsFile()).contains("p4ssw0rd-local"));
    EXPECT_TRUE(readAll(secretsFile()).contains("tiger-in-alias"));
}

TEST_F(Connections, PasswordsInAnOlderRow_moveToTheSecretStore_andNeverReachTheLog)
{
    start();
    // The detailed log writes more about each operation, which makes it the harder case for
    // keeping passwords out.
    Properties->SetSetting("log_detailed", "1");
    // The keyword PASSWD is masked just as PWD is.
    addConnection("Typed", "ADO", "DSN=sales;UID=scott;PASSWD=typed-secret-1", "scott", "");
    addConnection("Older", "NATIVE-SQLITE", "old.sqlite", "me", "");
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT alias FROM conlst WHERE coname = 'Typed'"),
              QStringList{"DSN=sales;UID=scott;PASSWD=***"});
    // A row as an older version wrote it: the password in its column and in its alias.
    sqliteExec(layoutFile(), {"UPDATE conlst SET passwd = 'row-secret-2', alias = "
                              "'DSN=old;PWD=alias-secret-3' WHERE coname = 'Older'"});

    // Loading alone does the move: no Save() follows, yet the row read below already has an empty
    // passwd and a masked alias, while the fields in memory have the full values.
    restart();
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->GetItem(0)->GetFBN("alias")->GetValue(), "DSN=sales;UID=scott;PASSWD=typed-secret-1");
    EXPECT_EQ(root->GetItem(1)->GetFBN("passwd")->GetValue(), "row-secret-2");
    EXPECT_EQ(root->GetItem(1)->GetFBN("alias")->GetValue(), "DSN=old;PWD=alias-secret-3");
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT passwd, alias FROM conlst WHERE coname = 'Older'"),
              QStringList{"|DSN=old;PWD=***"});
    const QByteArray layoutBytes = readAll(layoutFile());
    const QByteArray secrets = readAll(secretsFile());
    // Each secret has to be in the store and absent from both the layout file and the log, whether
    // it was typed in or found in the row.
    for (const char *secret : {"typed-secret-1", "row-secret-2", "alias-secret-3"}) {
        EXPECT_FALSE(layoutBytes.contains(secret)) << secret;
        EXPECT_TRUE(secrets.contains(secret)) << secret;
        EXPECT_FALSE(logText().contains(QString::fromLatin1(secret))) << secret;
    }

    // The next start finds nothing left to move and the same values.
    restart();
    EXPECT_EQ(root->GetItem(1)->GetFBN("passwd")->GetValue(), "row-secret-2");
    EXPECT_EQ(root->GetItem(1)->GetFBN("alias")->GetValue(), "DSN=old;PWD=alias-secret-3");
}

TEST_F(Connections, NewConnections_areNumbered_andNameAndDialectMustBeFilled)
{
    start();
    TKelItemObject *first = addConnection("x", "NATIVE-SQLITE", "");
    // Takes the name Connection-1, so that the next new connection has to count on to 2.
    first->BeginEdit();
    first->GetFBN("coname")->SetString("Connection-1");
    first->ApplyEdit();
    TKelItemObject *second = root->GetChild();
    second->TypeObject = KelLiteType::Connect;
    second->BeginEdit();
    second->New();
    EXPECT_EQ(second->GetFBN("coname")->GetValue(), "Connection-2");
    EXPECT_EQ(second->GetFBN("conopn")->GetValue(), "1");
    EXPECT_EQ(second->GetFBN("conclo")->GetValue(), "1");
    EXPECT_EQ(second->GetFBN("model")->GetValue(), "");
    // Blanks count as not filled. The dialect is empty too, and one ApplyEdit() reports both
    // instead of stopping at the first.
    second->GetFBN("coname")->SetString("  ");
    EXPECT_FALSE(second->ApplyEdit());
    EXPECT_EQ(codes, (QStringList{"connection_name_filled", "dialect_name_selected"}));
    // The refused connection is not counted in the list.
    EXPECT_EQ(root->Count(), 1);
}

TEST_F(Connections, PastedConnectionOfAKnownName_changesTheExistingOne)
{
    start();
    addConnection("Sales", "NATIVE-SQLITE", "old.sqlite");
    // A local object with no parent that differs from the stored name in case alone. It stays the
    // test's own; the list takes over its values.
    TKelItemObject pasted(nullptr);
    pasted.Fields->AddField("coname", kft_string, "SALES");
    pasted.Fields->AddField("alias", kft_string, "new.sqlite");
    // The answer is false and the count stays at 1: the known connection takes the new alias, and
    // PasteObject points to it instead of to the pasted object.
    EXPECT_FALSE(root->SendMessage(&pasted, "Paste", atBefore));
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->GetItem(0)->GetFBN("alias")->GetValue(), "new.sqlite");
    EXPECT_EQ(Properties->PasteObject, root->GetItem(0));
}

// Copy and Paste of a connection on its own list: the connection is known by its name, so the
// paste meets the connection itself and no second one of that name is made.
TEST_F(Connections, ConnectionPastedIntoItsOwnList_isThatConnection_noSecondOne)
{
    start();
    TKelItemObject *sales = addConnection("Sales", "NATIVE-SQLITE", "sales.sqlite");
    // The clipboard is given the list, so the active object says which of its items is meant.
    root->SetActiveObject(sales);
    Properties->ToClipBoard(root);
    Properties->FromClipBoard(root);
    ASSERT_EQ(root->Count(), 1);
    // The same pointer as before, so the item was neither replaced nor made again.
    EXPECT_EQ(root->GetItem(0), sales);
    EXPECT_EQ(sales->GetFBN("alias")->GetValue(), "sales.sqlite");
}

TEST_F(Connections, SqlKind_followsTheModelNameExactly)
{
    start();
    const struct {
        const char *model;
        TDBModelType kind;
    } cases[] = {{"ADO", mtSQL},         {"ado", mtTable},       {"NATIVE-MYSQL", mtSQL},
                 {"BDE-PDX", mtSQL},     {"ADO-MSSQL", mtTable}, {"NATIVE-SQLITE", mtSQL},
                 {"NATIVE-DBF", mtTable}};
    // Case and full length both count: "ado" is not "ADO", and "ADO-MSSQL" is not taken for "ADO"
    // by its beginning. Both give mtTable.
    for (const auto &c : cases) {
        TKelItemObject *item = addConnection(QString("c-") + c.model, c.model, "");
        EXPECT_EQ(connectOf(item)->GetSQLType(), c.kind) << c.model;
    }
}

TEST_F(Connections, ConnectAndDisconnect_setTheStatus_andLogOnlyWhatHappened)
{
    start();
    const QString db = database("data.sqlite", {"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    TKelItemObject *item = addConnection("Local", "NATIVE-SQLITE", db);
    TKelDConnect *connect = connectOf(item);
    // The connection was never opened, so closing it must leave no "Disconnect" in the log; the
    // same call after a real connect does write one.
    connect->SetConnected(false);
    EXPECT_FALSE(logText().contains("Disconnect"));
    ASSERT_NE(connect->GetConnect(), nullptr);
    EXPECT_TRUE(connect->GetConnected());
    EXPECT_EQ(connect->Status, "Connected");
    connect->SetConnected(false);
    EXPECT_FALSE(connect->GetConnected());
    EXPECT_EQ(connect->Status, "");
    EXPECT_TRUE(logText().contains("Disconnect Local")) << logText().toStdString();

    // "Open" connects only when the options ask for it.
    item->GetFBN("conopn")->SetInteger(0);
    // With conopn 0 the message leaves the connection closed, with 1 it opens it. The value 2,
    // used further down, asks for the login first.
    item->SendMessage(nullptr, "Open", atBefore);
    EXPECT_FALSE(connect->GetConnected());
    item->GetFBN("conopn")->SetInteger(1);
    item->SendMessage(nullptr, "Open", atBefore);
    EXPECT_TRUE(connect->GetConnected());
}

TEST_F(Connections, ServerDown_isReportedOnce_withoutThePassword_andTheNextConnectAsks)
{
    start();
    // Two different passwords, one in the connection string and one in the field, so the checks
    // below show which of them got out.
    TKelItemObject *item = addConnection("Down", "ADO", downServer, "scott", "tiger-secret-2");
    // Saved first, so that the changed mark found later comes from the failed open.
    root->Save();
    TKelDConnect *connect = connectOf(item);
    // A failed open answers nullptr and does not raise. No login prompt is registered in this
    // test, so there is one attempt and one report.
    EXPECT_EQ(connect->GetConnect(), nullptr);
    EXPECT_EQ(codes, QStringList{"connection_failed"});
    EXPECT_FALSE(connect->Status.isEmpty());
    // Everything that is shown or written about the failure, searched in one go.
    const QString everything = connect->Status + texts.join('\n') + logText();
    EXPECT_FALSE(everything.contains("tiger-secret-1")) << everything.toStdString();
    EXPECT_FALSE(everything.contains("tiger-secret-2")) << everything.toStdString();
    // A failed open switches the connection to asking for its login: stored with the next save.
    EXPECT_EQ(item->GetFBN("conopn")->GetValue(), "2");
    // The switch to 2 is made in memory and waits for a save.
    EXPECT_TRUE(item->GetChanged());
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT conopn FROM conlst WHERE coname = 'Down'"), QStringList{"2"});
}

TEST_F(Connections, FailedOpen_asksTheLoginPromptAgain_untilItIsCancelled)
{
    // Registered before start() under the viewer plug-in's library name, in whose place the double
    // answers.
    RegisterMethodClass<TestMLoginPrompt>(0, "kelFrmLite.so");
    start();
    // One reply, then an empty queue. The stored password fails, the first prompt answers
    // "wrong-1", that fails as well, and the second prompt finds no reply and cancels: two reports
    // and two prompts.
    promptReplies = {{true, "scott", "wrong-1"}};
    promptLogins.clear();
    TKelItemObject *item = addConnection("Down", "ADO", downServer, "scott", "stored");
    TKelDConnect *connect = connectOf(item);
    EXPECT_EQ(connect->GetConnect(), nullptr);
    // First try with the stored credentials, then the prompt twice (the second is cancelled).
    EXPECT_EQ(promptLogins, (QStringList{"scott", "scott"}));
    EXPECT_EQ(codes, (QStringList{"connection_failed", "connection_failed"}));
    EXPECT_EQ(connect->Status, "Canceled");
    EXPECT_EQ(item->GetFBN("conopn")->GetValue(), "2");

    // The next connect asks before it tries; cancelled, nothing is tried.
    promptLogins.clear();
    // conopn is 2 by now, so the prompt comes before any attempt. The queue is still empty, so it
    // cancels, and the number of reports stays at two.
    EXPECT_EQ(connect->GetConnect(), nullptr);
    EXPECT_EQ(promptLogins, QStringList{"scott"});
    EXPECT_EQ(codes.size(), 2);

    // A connection marked for the prompt asks before the first try; cancelling opens nothing.
    const QString db = database("data.sqlite", {"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    TKelItemObject *local = addConnection("Local", "NATIVE-SQLITE", db, "", "", 2);
    promptLogins.clear();
    promptReplies.clear();
    EXPECT_EQ(connectOf(local)->GetConnect(), nullptr);
    EXPECT_EQ(promptLogins, QStringList{""});
    // Once a reply is there the same connection opens; a plain SQLite file asks for no login, so
    // any answer will do.
    promptReplies = {{true, "me", "pw"}};
    EXPECT_NE(connectOf(local)->GetConnect(), nullptr);
}

TEST_F(Connections, TimedOperations_writeThroughTheModel_andLogTimingWhenAsked)
{
    start();
    Properties->SetSetting("log_detailed", "1");
    const QString db =
        database("data.sqlite", {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"});
    TKelItemObject *item = addConnection("Local", "NATIVE-SQLITE", db);
    TKelDConnect *connect = connectOf(item);
    connect->Execute("INSERT INTO t (name) VALUES ('a')");
    TMavFields record;
    record.AddField("id", kft_autoinc);
    record.AddField("name", kft_string, "b");
    connect->Insert(&record, "t", true); // no dialect: inserted unchanged
    // The INSERT through Execute() took id 1, so the record gets 2.
    EXPECT_EQ(connect->LastRowId(), 2);
    TMavFields where;
    where.AddField("id", kft_integer, "1");
    TMavFields values;
    values.AddField("name", kft_string, "A");
    // Marked as changed before the call, as the script test does with v.Changed. Update() takes
    // the new values first and the key second.
    values.SetChanged(true);
    connect->Update(&values, &where, "t");
    TMavFields gone;
    gone.AddField("id", kft_integer, "2");
    connect->Delete(&gone, "t");
    // Row 1 has its new name and row 2 is gone, so update and delete each met just the row of
    // their key.
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t"), QStringList{"1|A"});
    const QString log = logText();
    for (const char *label : {"EXECUTE", "INSERT", "UPDATE", "DELETE"})
        EXPECT_TRUE(log.contains(label)) << label;
    // A statement the database refuses reaches the caller as an exception, not as a result to be
    // checked.
    EXPECT_THROW(connect->Execute("INSERT INTO missing VALUES (1)"), EAbort);
}

TEST_F(Connections, OnAutoincrementTemplate_givesTheKeyThatReachesTheInsert)
{
    start();
    // A dialect "SQLite" whose DDL part holds an "OnAutoincrement" template.
    TKelListObject dialects(nullptr);
    TKelItemObject *dialect = dialects.AdoptItem(std::make_unique<TKelItemObject>(&dialects));
    dialect->Fields->AddField("name", kft_string, "sqlite");
    dialects.AddItem(dialect);
    dialect->Child = std::make_unique<TKelListObject>(dialect);
    TKelItemObject *part = dialect->Child->AdoptItem(std::make_unique<TKelItemObject>(dialect->Child.get()));
    part->Fields->AddField("name", kft_string, "DDLs");
    dialect->Child->AddItem(part);
    part->Child = std::make_unique<TKelListObject>(part);
    TKelItemObject *ddl = part->Child->AdoptItem(std::make_unique<TKelItemObject>(part->Child.get()));
    ddl->Fields->AddField("name", kft_string, "OnAutoincrement");
    // The template is a script. It hands the key back through the field "autoincrement" of Values.
    ddl->Fields->AddField("ddl", kft_memo, "begin Values.FIELDBYNAME('autoincrement').ASINTEGER := 17; end.");
    part->Child->AddItem(ddl);
    // The project list is given the address of a local object, so it has to be cleared before the
    // test returns.
    LibraryList->Projects.AddProject(&dialects, "dialects");

    const QString db =
        database("data.sqlite", {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"});
    TKelDConnect *connect = connectOf(addConnection("Local", "NATIVE-SQLITE", db));
    TMavFields record;
    record.AddField("id", kft_autoinc);
    record.AddField("name", kft_string, "x");
    connect->Insert(&record, "t", true);
    // On an empty table SQLite itself would have given 1, so 17 can only come from the template.
    // It must be in the caller's record as well as in the stored row.
    EXPECT_EQ(record.FieldByName("id")->GetValue(), "17");
    EXPECT_EQ(sqliteRows(db, "SELECT id, name FROM t"), QStringList{"17|x"});
    // Takes the dialects out while the local list still exists; otherwise the projects would keep
    // a pointer to a destroyed object.
    LibraryList->Projects.Clear();
}
