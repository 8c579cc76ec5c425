// The InterBase/Firebird tools of a connection on Firebird's embedded engine (no server): which
// connections get them, where the alias points, creating a database file, backup with every
// service line in the log, restore that never loses the database it replaces, and the failures
// (each one error with its key, False, no password in any text), and a backup that replaces an
// earlier one only when it is whole.
#include "tbedit.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include "firebirdtest.h"
#include "fulldisk.h"
#include "kelainterbase.h"
#include "keldconnect.h"
#include "keldialoganswers.h"
#include "keldibconnect.h"
#include "kelfloginprompt.h"
#include "keltest.h"
#include "keluaction.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "proftest.h"
#include "tablefixture.h"

namespace
{

// One lock and temporary directory for the engine of this test program (read once, when the
// engine starts).
const QString &engineDir()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QDir().mkpath(dir.path() + "/lock");
        QDir().mkpath(dir.path() + "/tmp");
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.path() + "/lock"));
        qputenv("FIREBIRD_TMP", QFile::encodeName(dir.path() + "/tmp"));
        return dir.path();
    }();
    return path;
}

// Runs statements through isql-fb on the database as SYSDBA; its output.
QString isql(const QString &aFile, const QString &aStatements)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("isql-fb"), {"-q", "-user", "SYSDBA", aFile});
    p.write(aStatements.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

class IBConnect : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        requireFirebird();
        if (IsSkipped() || HasFatalFailure())
            return;
        engineDir();
        ensureApplication();
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        Properties->OnAddToLog = [this](const QString &aLine) { log << aLine.trimmed(); };
        kelError->OnError = [this](const QString &, TSetKelRaiseType) {
            errors << kelError->Code + ": " + kelError->Message;
        };
        file = QDir(app).filePath("shop.fdb");
    }
    TKelItemObject *connectionTo(const QString &aAlias, const QString &aModel = "NATIVE-INTERBASE")
    {
        TKelItemObject *connection =
            addTestConnection(connections, aModel, aAlias, "Firebird", "SYSDBA", password);
        errors.clear(); // the fixture has no dialects: the connection's own complaint
        return connection;
    }
    // The tool, as the commands take it: behaviour objects made again for the model now set.
    static TKelDIBConnect *ib(TKelItemObject *aConnection)
    {
        aConnection->GetCommon()->Loaded = false;
        aConnection->GetCommon()->LoadAll();
        return dynamic_cast<TKelDIBConnect *>(aConnection->GetCBN("IBConnect"));
    }
    // A database made by the tool, with one table of three rows.
    TKelDIBConnect *madeDatabase()
    {
        TKelDIBConnect *tool = ib(connectionTo(file));
        EXPECT_NE(tool, nullptr);
        if (!tool || !tool->CreateDatabase())
            return nullptr;
        EXPECT_EQ(isql(file, "CREATE TABLE t (n INTEGER);\nCOMMIT;\nINSERT INTO t VALUES (1);\n"
                             "INSERT INTO t VALUES (2);\nINSERT INTO t VALUES (3);\nCOMMIT;\n")
                      .trimmed(),
                  QString());
        return tool;
    }
    // A database made by the tool and backed up to "shop.gbk" (the tool's BackupFile).
    TKelDIBConnect *backedUp()
    {
        TKelDIBConnect *tool = madeDatabase();
        if (!tool)
            return nullptr;
        tool->SetServerParams();
        tool->BackupFile = QDir(app).filePath("shop.gbk");
        EXPECT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
        return tool;
    }
    // The row count as isql reads it; the engine of this program may hold the file a moment after
    // a failed service, so an answer that is no count is asked again.
    QString rows() const
    {
        QString out;
        waitFor([&] {
            out = isql(file, "SELECT COUNT(*) FROM t;\n").simplified();
            return out.startsWith("COUNT");
        });
        return out;
    }
    // The log's lines without their time.
    QStringList logged() const
    {
        QStringList lines = log;
        lines.replaceInStrings(QRegularExpression("^\\d+\\.\\d+\\.\\d+ \\d+:\\d+:\\d+ +"), QString());
        return lines;
    }
    QStringList leftovers() const { return QDir(app).entryList({"*.restoring"}, QDir::Files); }

    TKelListObject *connections = nullptr;
    QString file;
    QStringList log;
    QStringList errors;
    // A quote and a double quote: the statement must carry both as they are.
    const QString password = QStringLiteral("pa'ss\"wd");
};

} // namespace

TEST_F(IBConnect, onlyInterBaseConnections_getTheBehaviourAndTheCommands_alsoAfterTheModelChanged)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelItemObject *fb = connectionTo(file);
    TKelItemObject *other = connectionTo(file, "ADO");
    EXPECT_NE(ib(fb), nullptr);
    EXPECT_EQ(ib(other), nullptr);
    auto commands = [](TKelObject *aConnection) {
        TKelActionStock stock;
        stock.Data = aConnection;
        stock.CreateActions();
        QStringList captions;
        for (int i = 0; i < stock.Count(); ++i)
            if (auto *list = dynamic_cast<TKelAIBConnect *>(stock.GetAction(i)))
                for (int a = 0; a < list->Actions->Count(); ++a)
                    captions << list->Actions->GetItem(a)->Caption;
        return captions;
    };
    EXPECT_EQ(commands(fb), (QStringList{"Create database", "Create backup", "Restore backup"}));
    EXPECT_EQ(commands(other), QStringList());

    // The model changes after the behaviour objects were made: the command finds its tool.
    other->GetFBN("model")->SetString("NATIVE-INTERBASE");
    TKelActionStock stock;
    stock.Data = other;
    stock.CreateActions();
    TKelAIBConnect *list = nullptr;
    for (int i = 0; i < stock.Count() && !list; ++i)
        list = dynamic_cast<TKelAIBConnect *>(stock.GetAction(i));
    ASSERT_NE(list, nullptr);
    list->actCreateDB(nullptr);
    EXPECT_TRUE(QFile::exists(file)) << errors.join('\n').toStdString();
    EXPECT_NE(ib(other), nullptr);
}

TEST_F(IBConnect, serverParams_followTheAlias)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const struct {
        QString alias, server, database;
    } cases[] = {
        {file, "", file}, // an existing local file: this machine's engine
        {"db.example:/srv/data/a.fdb", "db.example", "/srv/data/a.fdb"},
        {"127.0.0.1/3051:/srv/x.fdb", "127.0.0.1/3051", "/srv/x.fdb"},
        {"C:\\data\\missing.fdb", "C", "\\data\\missing.fdb"},
        {"/no/such/file.fdb", "", "/no/such/file.fdb"},
    };
    for (const auto &c : cases) {
        TKelDIBConnect *tool = ib(connectionTo(c.alias));
        tool->SetServerParams();
        EXPECT_EQ(tool->ServerName, c.server) << c.alias.toStdString();
        EXPECT_EQ(tool->DatabaseName, c.database) << c.alias.toStdString();
    }
    TKelDIBConnect *tool = ib(connectionTo(file));
    const std::pair<QString, TKelDIBConnect::TIBProtocol> protocols[] = {
        {"TCP", TKelDIBConnect::ibTCP},   {"namedpipe", TKelDIBConnect::ibNamedPipe},
        {"Spx", TKelDIBConnect::ibSPX},   {"Local", TKelDIBConnect::ibLocal},
        {"ipx", TKelDIBConnect::ibLocal},
    };
    for (const auto &[text, protocol] : protocols) {
        tool->Protocol = text;
        EXPECT_EQ(tool->GetProtocol(), protocol) << text.toStdString();
    }
}

TEST_F(IBConnect, createDatabase_storesThePageSize_makesTheFile_andRefusesAnExistingOne)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelItemObject *connection = connectionTo(file);
    TKelDIBConnect *tool = ib(connection);
    ASSERT_TRUE(tool->CreateDatabase()) << errors.join('\n').toStdString();
    EXPECT_EQ(connection->GetFBN("params")->GetValue(), "PAGE_SIZE 4096");
    EXPECT_EQ(log.filter(QRegularExpression(" Database created$")).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(isql(file, "SELECT MON$PAGE_SIZE FROM MON$DATABASE;\n").contains("4096"));
    EXPECT_TRUE(errors.isEmpty());

    // Again: the file is there. One error, no password in it, the file untouched.
    const QByteArray before = [this] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_FALSE(tool->CreateDatabase());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("create_db: ")) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains("pa'ss")) << errors[0].toStdString();
    EXPECT_FALSE(log.join('\n').contains("pa'ss"));
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // A path that cannot be written: "params" is still filled first.
    TKelItemObject *nowhere = connectionTo("/proc/no-such-dir/x.fdb");
    EXPECT_FALSE(ib(nowhere)->CreateDatabase());
    EXPECT_EQ(nowhere->GetFBN("params")->GetValue(), "PAGE_SIZE 4096");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("create_db: ")) << errors[0].toStdString();
}

TEST_F(IBConnect, backupAndRestore_bringTheOldRowsBack_withEveryServiceLineLogged)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = madeDatabase();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    const QString backup = QDir(app).filePath("shop.gbk");
    tool->SetServerParams();
    EXPECT_EQ(tool->ServerName, QString());
    tool->BackupFile = backup;
    tool->Verbose = true;
    log.clear();
    ASSERT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
    // The service's own lines, in their order, then the outcome.
    ASSERT_GT(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_EQ(logged().constLast(), "Backup of " + file + " written to " + backup);
    log.removeLast();
    EXPECT_TRUE(log.filter("gbak:").size() == log.size()) << log.join('\n').toStdString();
    EXPECT_LT(log.indexOf(QRegularExpression(".*readied database.*")),
              log.indexOf(QRegularExpression(".*closing file, committing, and finishing.*")));

    EXPECT_EQ(isql(file, "DELETE FROM t;\nINSERT INTO t VALUES (9);\nCOMMIT;\n").trimmed(), QString());
    EXPECT_TRUE(rows().contains(" 1")) << rows().toStdString();
    ScopedDialogAnswers answers;
    answers.confirmDefault = mrYes; // replace the database
    log.clear();
    ASSERT_TRUE(tool->RestoreDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(rows().endsWith(" 3")) << rows().toStdString();
    EXPECT_FALSE(log.filter("gbak:").isEmpty());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(errors.isEmpty());

    // Without progress lines the service still runs to its end before the command answers.
    const QString quiet = QDir(app).filePath("quiet.gbk");
    tool->BackupFile = quiet;
    tool->Verbose = false;
    log.clear();
    ASSERT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(quiet).size(), QFileInfo(backup).size());
    EXPECT_TRUE(log.filter("gbak:").isEmpty());
    EXPECT_EQ(isql(file, "DELETE FROM t;\nCOMMIT;\n").trimmed(), QString());
    ASSERT_TRUE(tool->RestoreDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(rows().endsWith(" 3")) << rows().toStdString();
}

TEST_F(IBConnect, failedRestore_leavesTheDatabaseAsItWas_andSaysSoOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = madeDatabase();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    tool->SetServerParams();
    // A .gbk that is no backup: the service writes lines, then fails.
    const QString bogus = QDir(app).filePath("bogus.gbk");
    QFile junk(bogus);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    tool->BackupFile = bogus;
    tool->Verbose = true;
    ScopedDialogAnswers answers;
    answers.confirmDefault = mrYes; // replace the database
    EXPECT_FALSE(tool->RestoreDatabase());
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("create_backup: ")) << errors[0].toStdString();
    EXPECT_TRUE(rows().endsWith(" 3")) << rows().toStdString();
    EXPECT_EQ(leftovers(), QStringList());

    // A backup file that does not exist, and one that cannot be written.
    tool->BackupFile = QDir(app).filePath("none.gbk");
    EXPECT_FALSE(tool->RestoreDatabase());
    tool->BackupFile = "/proc/no-such-dir/x.gbk";
    EXPECT_FALSE(tool->BackupDatabase());
    EXPECT_EQ(errors.size(), 3) << errors.join('\n').toStdString();
    EXPECT_TRUE(rows().endsWith(" 3")) << rows().toStdString();
    EXPECT_FALSE(errors.join('\n').contains("pa'ss"));
    EXPECT_FALSE(log.join('\n').contains("pa'ss"));
}

TEST_F(IBConnect, restore_isRefusedWhileThisProgramIsConnected)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = backedUp();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    ASSERT_FALSE(HasFailure());
    auto *connect = dynamic_cast<TKelDConnect *>(tool->Connection()->GetCBN("Connect"));
    ASSERT_NE(connect, nullptr);
    connect->SetConnected(true);
    ASSERT_TRUE(connect->GetConnected()) << kelError->Message.toStdString();
    errors.clear();
    EXPECT_FALSE(tool->RestoreDatabase());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("disconnect")) << errors[0].toStdString();
    connect->SetConnected(false);
    ScopedDialogAnswers answers;
    answers.confirms.push_back(mrYes);
    EXPECT_TRUE(tool->RestoreDatabase()) << errors.join('\n').toStdString();
    EXPECT_EQ(answers.questions.size(), 1);
}

// A local database that exists is replaced only after Yes to a question naming it and the backup;
// No (or the box closed) restores nothing and leaves no file beside it. A file not there yet is
// made without a question.
TEST_F(IBConnect, localDatabase_isReplacedOnlyAfterYes_aNewOneWithoutAsking)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = backedUp();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(isql(file, "DELETE FROM t;\nINSERT INTO t VALUES (9);\nCOMMIT;\n").trimmed(), QString());

    const struct {
        TModalResult answer;
        bool restored;
        const char *rows;
    } cases[] = {{mrNo, false, " 1"}, {mrCancel, false, " 1"}, {mrYes, true, " 3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        ScopedDialogAnswers answers;
        answers.confirms.push_back(c.answer);
        log.clear();
        EXPECT_EQ(tool->RestoreDatabase(), c.restored);
        ASSERT_EQ(answers.questions.size(), 1);
        EXPECT_EQ(answers.questions[0],
                  "Replace the database " + file + " with the backup " + tool->BackupFile + "?");
        EXPECT_TRUE(rows().endsWith(c.rows)) << rows().toStdString();
        EXPECT_EQ(log.filter("restored from").size(), c.restored ? 1 : 0) << log.join('\n').toStdString();
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }

    // A database file that is not there yet: made from the backup, nothing asked.
    const QString fresh = QDir(app).filePath("fresh.fdb");
    TKelDIBConnect *other = ib(connectionTo(fresh));
    ASSERT_NE(other, nullptr);
    other->SetServerParams();
    other->BackupFile = tool->BackupFile;
    ScopedDialogAnswers answers;
    EXPECT_TRUE(other->RestoreDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(answers.questions.isEmpty()) << answers.questions.join('|').toStdString();
    EXPECT_TRUE(isql(fresh, "SELECT COUNT(*) FROM t;\n").simplified().endsWith(" 3"));
}

TEST_F(IBConnect, serverDatabase_isReplacedOnlyAfterYes_andAnUnreachableHostFailsOnce)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    // Port 1 on loopback: nothing listens there.
    TKelDIBConnect *tool = ib(connectionTo(QStringLiteral("127.0.0.1/1:/srv/shop.fdb")));
    tool->SetServerParams();
    tool->BackupFile = QDir(app).filePath("shop.gbk");
    {
        ScopedDialogAnswers answers;
        answers.confirms.push_back(mrNo);
        EXPECT_FALSE(tool->RestoreDatabase());
        ASSERT_EQ(answers.questions.size(), 1);
        EXPECT_TRUE(answers.questions[0].contains("/srv/shop.fdb")) << answers.questions[0].toStdString();
        EXPECT_TRUE(errors.isEmpty());
        answers.confirms.push_back(mrYes);
        EXPECT_FALSE(tool->RestoreDatabase());
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("create_backup: ")) << errors[0].toStdString();
    EXPECT_FALSE(tool->BackupDatabase());
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(errors.join('\n').contains("pa'ss"));
}

TEST_F(IBConnect, loginPrompt_cancelDoesNothing_okUsesTheTypedLogin)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = madeDatabase();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    tool->SetServerParams();
    const QString backup = QDir(app).filePath("prompted.gbk");
    tool->BackupFile = backup;
    tool->LoginPrompt = true;
    ScopedDialogAnswers answers;
    answers.forms.push_back([](QWidget *aForm) { qobject_cast<TFrmLoginPrompt *>(aForm)->bCancel->click(); });
    EXPECT_FALSE(tool->BackupDatabase());
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_TRUE(errors.isEmpty());
    answers.forms.push_back([](QWidget *aForm) {
        auto *prompt = qobject_cast<TFrmLoginPrompt *>(aForm);
        ASSERT_NE(prompt, nullptr);
        prompt->eLogin->setText("SYSDBA");
        prompt->ePasswd->setText("typed");
        prompt->bOk->click();
    });
    EXPECT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(backup));
}

TEST_F(IBConnect, scripts_createAndBackUpThroughTheToolOfTheirConnection)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelItemObject *connection = connectionTo(file);
    ASSERT_NE(ib(connection), nullptr);
    const QString backup = QDir(app).filePath("scripted.gbk");
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->GetSource()->SetText(
        "var d: TKELDIBCONNECT; begin d := TKELDIBCONNECT(Self.CBN['IBConnect']);\n"
        "if d.CREATEDATABASE then Writeln('created');\n"
        "d.SETSERVERPARAMS; d.VERBOSE := True; d.BACKUPFILE := '" +
        backup +
        "';\n"
        "if d.BACKUPDATABASE then Writeln('backed up ' + d.BACKUPFILE);\n"
        "d.BACKUPFILE := '/proc/none/x.gbk'; if not d.RESTOREDATABASE then Writeln('refused');\n"
        "d.PROTOCOL := 'tcp'; d.LOGINPROMPT := False; Writeln(d.PROTOCOL); end.");
    QStringList lines;
    QString failure;
    TKelProcesor *procesor = macro->GetProcesor();
    procesor->Data = connection;
    procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
    macro->OnErrorLine = [&failure](TKelScriptMaker *, int, int, const QString &aMessage) {
        failure = aMessage;
    };
    ScopedDialogAnswers answers;
    answers.confirms.push_back(mrYes); // replace the database: the backup is not there
    EXPECT_TRUE(macro->Execute()) << failure.toStdString();
    EXPECT_EQ(lines, (QStringList{"created", "backed up " + backup, "refused", "tcp"}));
    EXPECT_EQ(answers.questions.size(), 1);
    EXPECT_EQ(ib(connection)->Protocol, "tcp");
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
}

// An earlier backup on a file system that has no room, or too little, for the new one: the
// service fails, the error names the backup as the user chose it, and the earlier file stays byte
// for byte with nothing left beside it. With room the new backup replaces it and says so; the
// restore from it says so too.
TEST_F(IBConnect, backupOntoAnEarlierOne_keepsItUntilTheNewOneIsWhole)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    FullDisk disk(2048);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    TKelDIBConnect *tool = madeDatabase();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    tool->SetServerParams();
    const QString earlier = disk.path() + "earlier.gbk";
    tool->BackupFile = earlier;
    ASSERT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
    const QByteArray before = fileBytes(earlier);
    ASSERT_GT(before.size(), 0);
    // The new backup is larger than any room the cases leave.
    const QString many = "SET TERM ^;\nEXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 20000) DO "
                         "BEGIN INSERT INTO t VALUES (:i); i = i + 1; END END^\nSET TERM ;^\nCOMMIT;\n";
    EXPECT_EQ(isql(file, many).trimmed(), QString());
    disk.fill();
    const struct {
        const char *what;
        qint64 room;
    } cases[] = {{"no room at all", 0}, {"room for a part", 16 * 1024}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.room > 0)
            disk.giveBack(c.room);
        errors.clear();
        log.clear();
        tool->Verbose = true;
        EXPECT_FALSE(tool->BackupDatabase());
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith("create_backup: ")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(earlier)) << errors[0].toStdString();
        EXPECT_FALSE(errors[0].contains(".tmp")) << errors[0].toStdString();
        EXPECT_FALSE(log.join('\n').contains(".tmp")) << log.join('\n').toStdString();
        EXPECT_TRUE(log.filter("written to").isEmpty()) << log.join('\n').toStdString();
        EXPECT_EQ(fileBytes(earlier), before);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{".filler", "earlier.gbk"}));
        disk.fill();
    }

    // With room: replaced, and said.
    ASSERT_TRUE(QFile::remove(disk.path() + ".filler"));
    errors.clear();
    log.clear();
    tool->Verbose = false;
    ASSERT_TRUE(tool->BackupDatabase()) << errors.join('\n').toStdString();
    EXPECT_NE(fileBytes(earlier), before);
    EXPECT_GT(QFileInfo(earlier).size(), before.size());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.gbk"});
    EXPECT_EQ(logged(), QStringList{"Backup of " + file + " written to " + earlier});
    // What replaced it is a backup of the rows now there.
    EXPECT_EQ(isql(file, "DELETE FROM t;\nCOMMIT;\n").trimmed(), QString());
    ScopedDialogAnswers answers;
    answers.confirms.push_back(mrYes);
    log.clear();
    ASSERT_TRUE(tool->RestoreDatabase()) << errors.join('\n').toStdString();
    EXPECT_TRUE(rows().endsWith(" 20003")) << rows().toStdString();
    EXPECT_EQ(logged(), QStringList{"Database " + file + " restored from " + earlier});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// "Create backup" asks the save dialog to confirm a replaced file. The user who says No there and
// leaves the dialog gets no backup and keeps the earlier file; Yes gives the backup and a message.
TEST_F(IBConnect, createBackupCommand_asksBeforeReplacing_andSaysWhenDone)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TKelDIBConnect *tool = madeDatabase();
    ASSERT_NE(tool, nullptr) << errors.join('\n').toStdString();
    const QString earlier = QDir(app).filePath("earlier.gbk");
    const QByteArray before("an earlier backup");
    putFile(earlier, before);
    TKelActionStock stock;
    stock.Data = tool->Connection();
    stock.CreateActions();
    TKelAIBConnect *list = nullptr;
    for (int i = 0; i < stock.Count() && !list; ++i)
        list = dynamic_cast<TKelAIBConnect *>(stock.GetAction(i));
    ASSERT_NE(list, nullptr);

    const struct {
        const char *what;
        QString answer; // what the dialog gives back
        bool replaced;
    } cases[] = {{"No to the question, then Cancel", QString(), false}, {"Yes", earlier, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDialogAnswers answers;
        answers.files.push_back(c.answer);
        log.clear();
        list->actCreateBackup(nullptr);
        ASSERT_EQ(answers.fileRequests.size(), 1);
        EXPECT_TRUE(answers.fileRequests[0].promptOverwrite);
        EXPECT_EQ(answers.fileRequests[0].defaultExt, "gbk");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        const QString said = "Backup of " + file + " written to " + earlier;
        if (c.replaced) {
            EXPECT_NE(fileBytes(earlier), before);
            EXPECT_EQ(answers.messages, QStringList{said});
            EXPECT_EQ(logged(), QStringList{said});
        } else {
            EXPECT_EQ(fileBytes(earlier), before);
            EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join('|').toStdString();
            EXPECT_TRUE(log.isEmpty()) << log.join('|').toStdString();
        }
    }
    EXPECT_EQ(QDir(app).entryList({"*.gbk*", ".*.tmp"}, QDir::Files | QDir::Hidden),
              QStringList{"earlier.gbk"});
}
