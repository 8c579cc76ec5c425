#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fulldisk.h"

#include "inifile.h"
#include "kelflangform.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "keluservices.h"
#include "rtlfilelock.h"
#include "rtluser.h"
#include "secretstore.h"
#include "sqlstallwatch.h"
#include "udbddl.h"
#include "utbfields.h"

class Settings : public KelServiceTest
{
};

TEST_F(Settings, withoutConfigurationFile_defaultsFollowTheApplicationDirectory)
{
    TKelProperties *p = start();
    EXPECT_TRUE(p->AppDir.endsWith('/'));
    EXPECT_EQ(p->GetSetting("log_filename"), app + "Kelbase.log");
    // Plug-ins come from the program's directory, the user's files stay in the application's.
    EXPECT_EQ(p->GetSetting("package_directory"), ProgramDir());
    EXPECT_EQ(p->GetSetting("wizards_directory"), p->GetSetting("scripts_directory"));
    EXPECT_EQ(p->GetSetting("weblogin"), "webuser");
    EXPECT_EQ(p->GetSettingInt("save_property"), 1);
    EXPECT_EQ(p->GetConfigFile(), app + "Kelbase.ini");
    EXPECT_TRUE(QFile::exists(app + "Kelbase.log"));
    EXPECT_TRUE(p->UseData);
    EXPECT_FALSE(p->HasExit);
}

TEST_F(Settings, WriteToLog_stampsTheFirstLine_indentsTheRest_andEndsEachWithLineFeed)
{
    TKelProperties *p = start();
    p->ClearLog();
    QStringList shown;
    p->OnAddToLog = [&](const QString &line) { shown.append(line); };
    p->WriteToLog("a\r\n\tb\nc\rd");
    p->WriteToLog("");
    const QString log = logText();
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    EXPECT_EQ(lines[0].size(), 22);
    EXPECT_TRUE(lines[0].endsWith(" a"));
    EXPECT_EQ(lines[1], QString(21, ' ') + "b");
    EXPECT_EQ(lines[2], QString(21, ' ') + "c");
    EXPECT_EQ(lines[3], QString(21, ' ') + "d");
    EXPECT_FALSE(log.contains('\r'));
    EXPECT_TRUE(log.endsWith('\n'));
    EXPECT_EQ(shown, QStringList({lines[0] + '\n', lines[1] + '\n', lines[2] + '\n', lines[3] + '\n'}));
}

TEST_F(Settings, WriteToLog_eachLineIsInTheFileAtOnce_andFollowsTheFileWhenItIsMovedRemovedOrRenamed)
{
    TKelProperties *p = start();
    p->ClearLog();
    const QString log = app + "Kelbase.log";
    p->WriteToLog("first");
    EXPECT_TRUE(logText().endsWith(" first\n")) << logText().toStdString();
    // rotated away by hand: the next line starts a new file of the owner's only
    ASSERT_TRUE(QFile::rename(log, app + "Kelbase.log.1"));
    p->WriteToLog("second");
    EXPECT_TRUE(logText().endsWith(" second\n")) << logText().toStdString();
    EXPECT_FALSE(logText().contains("first"));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // removed
    ASSERT_TRUE(QFile::remove(log));
    p->WriteToLog("third");
    EXPECT_TRUE(logText().endsWith(" third\n")) << logText().toStdString();
    // another file named, then a directory: the first file gets nothing more
    p->SetSetting("log_filename", app + "other.log");
    p->WriteToLog("fourth");
    QDir().mkpath(app + "adir");
    p->SetSetting("log_filename", app + "adir");
    p->WriteToLog("fifth");
    QFile other(app + "other.log");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QString otherText = QString::fromUtf8(other.readAll());
    EXPECT_TRUE(otherText.endsWith(" fourth\n")) << otherText.toStdString();
    EXPECT_FALSE(otherText.contains("fifth"));
    EXPECT_FALSE(logText().contains("fourth"));
}

TEST_F(Settings, WriteToLog_inABatch_showsEachLineAtOnce_andTheFileGetsThemAllInOrder)
{
    TKelProperties *p = start();
    p->ClearLog();
    QStringList shown;
    p->OnAddToLog = [&](const QString &line) { shown.append(line); };
    const QString row = QString(100, 'r');
    {
        const TKelLogBatch outer;
        p->WriteToLog("first");
        EXPECT_EQ(shown.size(), 1);
        {
            const TKelLogBatch inner;
            p->WriteToLog("second\r\nits next line");
        }
        EXPECT_EQ(shown.size(), 3);
        // more than one run's worth: the first rows are in the file before the batch ends
        for (int i = 0; i < 1000; ++i)
            p->WriteToLog(QStringLiteral("%1 ").arg(i) + row);
        EXPECT_TRUE(logText().contains(" first\n")) << logText().left(200).toStdString();
        p->WriteToLog("last");
    }
    const QStringList lines = logText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1004);
    EXPECT_TRUE(lines[0].endsWith(" first"));
    EXPECT_TRUE(lines[1].endsWith(" second"));
    EXPECT_EQ(lines[2], QString(21, ' ') + "its next line");
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(lines[3 + i].endsWith(QStringLiteral(" %1 ").arg(i) + row)) << i;
    EXPECT_TRUE(lines[1003].endsWith(" last"));
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(shown[i], lines[i] + '\n') << i;
    // lines held when the log moves to another file go to the one they were written for; a
    // clear drops those written before it
    {
        const TKelLogBatch batch;
        p->WriteToLog("before the clear");
        p->ClearLog();
        p->WriteToLog("old file");
        p->SetSetting("log_filename", app + "other.log");
        p->WriteToLog("new file");
    }
    EXPECT_EQ(logText().count('\n'), 1);
    EXPECT_TRUE(logText().endsWith(" old file\n")) << logText().toStdString();
    QFile other(app + "other.log");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(other.readAll()).endsWith(" new file\n"));
}

TEST_F(Settings, WriteToLog_whenTheLogCannotBeOpened_dropsTheLineSilently)
{
    TKelProperties *p = start();
    QDir().mkpath(app + "adir");
    p->SetSetting("log_filename", app + "adir");
    bool called = false;
    p->OnAddToLog = [&](const QString &) { called = true; };
    EXPECT_NO_THROW(p->WriteToLog("x"));
    EXPECT_FALSE(called);
}

TEST_F(Settings, kelbDirectory_expandsPlaceholdersInAnyCase_withoutChangingTheRestsCase)
{
    TKelProperties *p = start();
    p->SetSetting("actions_directory", "/opt/Kel/Actions/");
    EXPECT_EQ(p->kelbDirectory("{APP}Data"), app + "Data");
    EXPECT_EQ(p->kelbDirectory("{act}Events.xml"), "/opt/Kel/Actions/Events.xml");
    EXPECT_EQ(p->kelbDirectory("{Scr}x{wiz}"),
              p->GetSetting("scripts_directory") + "x" + p->GetSetting("wizards_directory"));
}

TEST_F(Settings, newProjectFile_renamesTheLogAndCreatesIt)
{
    TKelProperties *p = start();
    p->SetSetting("project_filename", "C:\\x\\work.dbc");
    EXPECT_EQ(p->GetSetting("log_filename"), app + "work.log");
    EXPECT_TRUE(QFile::exists(app + "work.log"));
}

TEST_F(Settings, Load_readsTheSettingsSection_throughGarbageLinesAndDuplicateSections)
{
    writeFile(app + "Kelbase.ini", "garbage without equals\r\n[SETTINGS]\r\nLSTPAGE=3\r\n=nokey\r\n"
                                   "LOG_DETAILED=  6  \r\n[Other]\r\nA=1\r\n[settings]\r\nSHOWWEB=0\r\n");
    TKelProperties *p = start();
    EXPECT_EQ(p->GetSettingInt("lstpage"), 3);
    EXPECT_EQ(p->GetSettingInt("showweb"), 1); // a repeated section is not read, as on Windows
    EXPECT_EQ(p->GetSetting("log_detailed"), "6");
    EXPECT_FALSE(p->GetLogedBit(0));
    EXPECT_TRUE(p->GetLogedBit(1));
    EXPECT_TRUE(p->GetLogedBit(2));
}

TEST_F(Settings, ConnectionTimeouts_haveLimitsThatEndADeadConnectionWithinAMinute_andReachEveryConnection)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nSQL_READ_TIMEOUT=7\r\n");
    TKelProperties *p = start();
    EXPECT_EQ(p->GetSettingInt("sql_connect_timeout"), 15);
    EXPECT_EQ(p->GetSettingInt("sql_read_timeout"), 7);
    EXPECT_EQ(p->GetSettingInt("sql_write_timeout"), 45);
    EXPECT_EQ(GetSqlTimeouts().ReadSeconds, 7);
    p->SetSetting("sql_write_timeout", "-3"); // no negative limit: none at all
    EXPECT_EQ(GetSqlTimeouts().WriteSeconds, 0);
    p->SetSetting("sql_connect_timeout", "9");
    EXPECT_EQ(GetSqlTimeouts().ConnectSeconds, 9);
    SetSqlTimeouts({});
}

TEST_F(Settings, Save_writesEverySettingUpperCased_andKeepsOtherSectionsAndTheirOrder)
{
    writeFile(app + "Kelbase.ini", "[First]\r\nZ=1\r\nA=2\r\n[SETTINGS]\r\nLSTPAGE=2\r\n[Last]\r\nK=v\r\n");
    TKelProperties *p = start();
    p->SetSetting("lstpage", "4");
    p->Save();
    TIniFile ini(app + "Kelbase.ini");
    ini.Reload();
    EXPECT_EQ(ini.ReadSections(), QStringList({"First", "SETTINGS", "Last"}));
    EXPECT_EQ(ini.ReadSection("First"), QStringList({"Z", "A"}));
    EXPECT_EQ(ini.ReadString("Last", "K", ""), "v");
    EXPECT_EQ(ini.ReadString("SETTINGS", "LSTPAGE", ""), "4");
    EXPECT_EQ(ini.ReadString("SETTINGS", "WEBLOGIN", ""), "webuser");
    EXPECT_TRUE(ini.ReadSection("SETTINGS").contains("PACKAGE_DIRECTORY"));
}

TEST_F(Settings, nosave_stopsSaving)
{
    params = {"-nosave"};
    TKelProperties *p = start();
    p->SetSetting("lstpage", "9");
    p->Save();
    EXPECT_FALSE(QFile::exists(app + "Kelbase.ini"));
}

TEST_F(Settings, passwords_neverReachTheLog)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nWEBPASSWD=s3cret-web\r\nOPEN_PASSWD=s3cret-fb\r\n");
    TKelProperties *p = start();
    EXPECT_EQ(p->GetSetting("webpasswd"), "s3cret-web");
    p->Save();
    const QString log = logText();
    EXPECT_FALSE(log.contains("s3cret"));
}

TEST_F(Settings, passwords_leaveTheConfigurationFile_forTheSecretStore_andReadBack)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nWEBPASSWD=s3cret-web\r\nWEBLOGIN=webuser\r\n");
    TKelProperties *p = start();
    p->SetSetting("open_passwd", "s3cret-fb");
    p->Save();
    const QString ini = QString::fromUtf8(readFile(app + "Kelbase.ini"));
    EXPECT_FALSE(ini.contains("s3cret"));
    EXPECT_FALSE(ini.contains("PASSWD"));
    EXPECT_TRUE(ini.contains("WEBLOGIN=webuser"));

    DoneProperties();
    p = start();
    EXPECT_EQ(p->GetSetting("webpasswd"), "s3cret-web");
    EXPECT_EQ(p->GetSetting("open_passwd"), "s3cret-fb");
}

// The secret store (a keyring behind the session bus) is not asked at start-up: a password is
// read when it is first asked for, and one never asked for stays in the store as it is.
TEST_F(Settings, passwords_areReadFromTheStoreWhenFirstAskedFor_andOneNeverAskedForIsLeftAsStored)
{
    KelSecrets::Write("settings|webpasswd", "stored-web");
    KelSecrets::Write("settings|open_passwd", "stored-fb");
    TKelProperties *p = start();
    // Changed in the store after the start: the value asked for is the store's of then.
    KelSecrets::Write("settings|webpasswd", "later-web");
    KelSecrets::Write("settings|open_passwd", "later-fb");
    EXPECT_EQ(p->GetSetting("WebPasswd"), "later-web");
    KelSecrets::Write("settings|webpasswd", "latest-web");
    EXPECT_EQ(p->GetSetting("webpasswd"), "later-web"); // read once
    p->Save();
    EXPECT_EQ(KelSecrets::Read("settings|open_passwd"), "later-fb");
    // Read but not changed here: what another copy stored meanwhile stays.
    EXPECT_EQ(KelSecrets::Read("settings|webpasswd"), "latest-web");
    EXPECT_EQ(p->GetSetting("open_passwd"), "later-fb");

    // Set before it was read, a password replaces the stored one.
    DoneProperties();
    p = start();
    p->SetSetting("open_passwd", "typed");
    EXPECT_EQ(p->GetSetting("open_passwd"), "typed");
    p->Save();
    EXPECT_EQ(KelSecrets::Read("settings|open_passwd"), "typed");

    // Nothing stored: the default.
    KelSecrets::Remove("settings|open_passwd");
    DoneProperties();
    p = start();
    EXPECT_EQ(p->GetSetting("open_passwd"), "plumtrees");
    p->ReadSecrets();
    EXPECT_EQ(p->GetSetting("webpasswd"), "latest-web");
}

TEST_F(Settings, newsPage_isOpenedWhenAWeekOld_andOnlyForHttpAddresses)
{
    const struct {
        const char *url;
        const char *lastView;
        bool opened;
    } cases[] = {
        {"https://news.example.org/kelbase", "1.1.2000", true},
        {"http://news.example.org/", "1.1.2000", true},
        {"file:///etc/passwd", "1.1.2000", false},
        {"javascript:alert(1)", "1.1.2000", false},
        {"https://news.example.org/", nullptr, false}, // viewed today
    };
    for (const auto &c : cases) {
        QString ini = QString("[SETTINGS]\r\nNEWS_URL=%1\r\n").arg(c.url);
        if (c.lastView)
            ini += QString("LAST_WEB_VIEW=%1\r\n").arg(c.lastView);
        writeFile(app + "Kelbase.ini", ini.toUtf8());
        opened.clear();
        TKelProperties *p = start();
        EXPECT_EQ(!opened.isEmpty(), c.opened) << c.url;
        if (c.lastView) {
            EXPECT_EQ(p->GetSetting("last_web_view"), DateToStr(Date()));
        }
        DoneProperties();
    }
}

TEST_F(Settings, iniSwitch_withAMissingFile_copiesTheCurrentConfigurationAndUsesIt)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nLSTPAGE=5\r\n");
    params = {"-ini", "other.ini"};
    TKelProperties *p = start();
    EXPECT_EQ(p->GetConfigFile(), app + "other.ini");
    EXPECT_EQ(p->GetSettingInt("lstpage"), 5);
    p->SetSetting("lstpage", "6");
    p->Save();
    EXPECT_TRUE(readFile(app + "Kelbase.ini").contains("LSTPAGE=5"));
    EXPECT_TRUE(readFile(app + "other.ini").contains("LSTPAGE=6"));
}

TEST_F(Settings, iniSwitch_onAFreshInstall_createsTheNamedFile)
{
    params = {"-ini", "fresh.ini"};
    TKelProperties *p = start();
    EXPECT_EQ(p->GetConfigFile(), app + "fresh.ini");
}

TEST_F(Settings, banner_isWrittenWhenLoadedInTheLanguageOfTheFiles)
{
    writeFile(app + "en.lng",
              "keluglobal._____________kelbasedesk_started_________________=Kelbase started\r\n");
    start();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QString(49, '*') + "Kelbase started" + QString(49, '*')));
}

namespace
{

class TNamedCommon : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    void New() override { dynamic_cast<TKelItemObject *>(Data)->Fields->AddField("name", kft_string); }
};

class TNamedMethod : public TKelMethod
{
public:
    TNamedMethod()
    {
        SetName("named");
        TypeObject = 300;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<TNamedCommon>(aObject, Name);
    }
};

struct TTableOwner {
};

} // namespace

TEST_F(Settings, clipboard_copiesTheSelectedItems_orTheActiveOne_intoAnotherList)
{
    start();
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    RegisterMethodClass<TNamedMethod>(0, "kelTest.so");
    TKelListObject source(nullptr), target(nullptr);
    for (const char *name : {"alpha", "beta", "gamma"}) {
        TKelItemObject *item = source.AddItemType(300);
        item->GetFBN("name")->SetString(name);
    }
    Properties->ToClipBoard(&target);
    EXPECT_TRUE(Properties->Clipboard.empty());

    source.SetActiveNum(2);
    Properties->ToClipBoard(&source);
    ASSERT_EQ(Properties->Clipboard.size(), 1u);
    source.GetItem(0)->SetSelected(true);
    source.GetItem(1)->SetSelected(true);
    Properties->ToClipBoard(&source);
    Properties->FromClipBoard(&target);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(0)->GetFBN("name")->GetValue(), "alpha");
    EXPECT_EQ(target.GetItem(1)->GetFBN("name")->GetValue(), "beta");
    EXPECT_EQ(target.GetItem(1)->TypeObject, 300);
    EXPECT_TRUE(target.GetItem(1)->Inserted);
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // the registry exists while keladdin is loaded
}

TEST_F(Settings, tableDefinitions_areFoundByTheirExactClass)
{
    TKelProperties *p = start();
    EXPECT_EQ(p->TblClass->FindByClass(typeid(TTableOwner)), nullptr);
    TKelTbldefItem *def = p->TblClass->CreateTblDef<TTableOwner>("kelowner");
    EXPECT_EQ(p->TblClass->FindByClass(typeid(TTableOwner)), def);
    EXPECT_EQ(p->TblClass->FindByClass(typeid(TNamedMethod)), nullptr);
    const TKelTableDef *seen = KelProperties().FindByClass(typeid(TTableOwner));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->TableName, "kelowner");
    EXPECT_EQ(seen->TableFields, def->GetTableFields());
}

namespace
{

// A list that answers "Paste" by name: the existing item of that name takes the values and
// becomes the paste object; a new name is accepted.
class TMergeByName : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        auto *pasted = dynamic_cast<TKelItemObject *>(aSender.Object());
        auto *list = dynamic_cast<TKelListObject *>(Data);
        if (aMessage != "Paste" || aTime != atBefore || !pasted || !list)
            return true;
        for (int i = 0; i < list->Count(); ++i) {
            TKelItemObject *item = list->GetItem(i);
            if (item->GetFBN("name")->GetValue().compare(pasted->GetFBN("name")->GetValue(),
                                                         Qt::CaseInsensitive) == 0) {
                Properties->PasteObject = item;
                return false;
            }
        }
        return true;
    }
};

class TMergeMethod : public TKelMethod
{
public:
    TMergeMethod()
    {
        SetName("merge");
        TypeObject = 301;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<TMergeByName>(aObject, Name);
    }
};

} // namespace

TEST_F(Settings, pasteByName_givesTheMergedItemTheChildrenOfThePastedOne)
{
    start();
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    RegisterMethodClass<TNamedMethod>(0, "kelTest.so");
    RegisterMethodClass<TMergeMethod>(0, "kelTest.so");
    TKelListObject source(nullptr), target(nullptr);
    target.TypeObject = 301;
    auto addNamed = [](TKelListObject &aList, const char *aName) {
        TKelItemObject *item = aList.AddItemType(300);
        item->GetFBN("name")->SetString(aName);
        item->Child = std::make_unique<TKelListObject>(item);
        return item;
    };
    TKelItemObject *existing = addNamed(target, "orders");
    for (const char *name : {"Orders", "items"}) {
        TKelItemObject *item = addNamed(source, name);
        for (const char *child : {"id", "total"})
            item->Child->AddItemType(300)->GetFBN("name")->SetString(QString(name) + '.' + child);
    }
    Properties->FromClipBoardToItem(&source, &target);
    // "Orders" merged into "orders": no second item; its children went to the existing one.
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(1)->GetFBN("name")->GetValue(), "items");
    ASSERT_EQ(existing->Child->Count(), 2);
    EXPECT_EQ(existing->Child->GetItem(0)->GetFBN("name")->GetValue(), "Orders.id");
    EXPECT_EQ(existing->Child->GetItem(1)->GetFBN("name")->GetValue(), "Orders.total");
    EXPECT_EQ(Properties->PasteObject, nullptr); // cleared for "items", which was accepted
    DoneLibrary();
    LibraryList = new TKelLibraryList();
}

TEST_F(Settings, pasteFromTheClipboard_asksTheListFirst_likeEveryLevelBelow)
{
    start();
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    RegisterMethodClass<TNamedMethod>(0, "kelTest.so");
    RegisterMethodClass<TMergeMethod>(0, "kelTest.so");
    TKelListObject source(nullptr), target(nullptr);
    target.TypeObject = 301;
    TKelItemObject *existing = target.AddItemType(300);
    existing->GetFBN("name")->SetString("orders");
    existing->Child = std::make_unique<TKelListObject>(existing);
    TKelItemObject *orders = source.AddItemType(300);
    orders->GetFBN("name")->SetString("Orders");
    orders->Child = std::make_unique<TKelListObject>(orders);
    orders->Child->AddItemType(300)->GetFBN("name")->SetString("Orders.id");
    source.AddItemType(300)->GetFBN("name")->SetString("items");
    for (int i = 0; i < source.Count(); ++i)
        source.GetItem(i)->SetSelected(true);
    Properties->ToClipBoard(&source);
    Properties->FromClipBoard(&target);
    // "Orders" merged into "orders" with its child; "items" copied.
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(1)->GetFBN("name")->GetValue(), "items");
    ASSERT_EQ(existing->Child->Count(), 1);
    EXPECT_EQ(existing->Child->GetItem(0)->GetFBN("name")->GetValue(), "Orders.id");

    // An item pasted into its own list is that item: nothing is added, at no depth.
    existing->SetSelected(false);
    target.SetActiveObject(existing);
    Properties->ToClipBoard(&target);
    Properties->FromClipBoard(&target);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(existing->Child->Count(), 1);
    DoneLibrary();
    LibraryList = new TKelLibraryList();
}

TEST_F(Settings, theLog_isTheOwnersOnly_andHidesEveryFormOfPassword)
{
    TKelProperties *p = start();
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(app + "Kelbase.log").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    p->WriteToLog("EXECUTE \r\nCREATE USER 'bob'@'%' IDENTIFIED BY 'LeakMe123'\r\n");
    p->WriteToLog(" passwd = 'row-secret' AND login = 'me'");
    p->WriteToLog("DSN=x;UID=u;PASSWD=odbc-secret");
    p->WriteToLog("Cannot open mysql://root:url-secret@db.example/x");
    const QString log = logText();
    for (const char *secret : {"LeakMe123", "row-secret", "odbc-secret", "url-secret"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(log.contains("IDENTIFIED BY ***")) << log.toStdString();

    // A log an earlier version left readable by others becomes the owner's only.
    DoneProperties();
    QFile::setPermissions(app + "Kelbase.log",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    start();
    ASSERT_EQ(::stat(QFile::encodeName(app + "Kelbase.log").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, theConfigurationFile_isTheOwnersOnly_whicheverWriterMakesOrRewritesIt)
{
    const auto mode = [&] {
        struct stat st {
        };
        return ::stat(QFile::encodeName(app + "Kelbase.ini").constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    const struct {
        const char *what;
        bool before; // a file readable by others is there
        std::function<void(TKelProperties *)> writer;
    } cases[] = {
        // The main window's place is the first thing a new user's program writes.
        {"window place, new file", false,
         [](TKelProperties *p) { TIniFile(p->GetConfigFile()).WriteInteger("FrmMain", "Left", 3); }},
        {"window place, older file", true,
         [](TKelProperties *p) { TIniFile(p->GetConfigFile()).WriteInteger("FrmMain", "Left", 3); }},
        {"settings, new file", false, [](TKelProperties *p) { p->Save(); }},
    };
    for (const auto &c : cases) {
        QFile::remove(app + "Kelbase.ini");
        if (c.before) {
            writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nLSTPAGE=2\r\n");
            QFile::setPermissions(app + "Kelbase.ini",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        TKelProperties *p = start();
        c.writer(p);
        EXPECT_EQ(mode(), 0600u) << c.what;
        DoneProperties();
    }
    // Other ini files (text-table definitions) keep the usual mode.
    TIniFile(app + "table.ini").WriteString("A", "B", "C");
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(app + "table.ini").constData(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0666u & ~[] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return unsigned(m);
        }());
}

namespace
{

QStringList warnings;

void collectWarnings(QtMsgType aType, const QMessageLogContext &, const QString &aText)
{
    if (aType == QtWarningMsg)
        warnings << aText;
}

} // namespace

// ... and the user is told which file was not written and why.
TEST_F(Settings, onAFullDisk_theConfigurationStaysWhole_theUserIsTold_andTheLogSaysItOnce)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    SetAppDir(disk.path());
    app = disk.path();
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nLSTPAGE=3\r\nLOG_DETAILED=1\r\n");
    TKelProperties *p = start();
    const QByteArray config = readFile(app + "Kelbase.ini");
    const QByteArray log = readFile(app + "Kelbase.log");
    disk.fill();
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    p->SetSetting("lstpage", "4");
    TKelErrorObject errors;
    QStringList told;
    errors.OnError = [&told](const QString &aText, TSetKelRaiseType) { told << aText; };
    kelError = &errors;
    p->Save();
    kelError = nullptr;
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(errors.Code, "cannot_save_file");
    EXPECT_EQ(errors.Message, "Cannot write file \"" + app + "Kelbase.ini\": No space left on device");
    EXPECT_TRUE(told[0].contains(errors.Message)) << told[0].toStdString();
    for (int i = 0; i < 3; ++i)
        p->WriteToLog(QString(5000, 'x'));
    qInstallMessageHandler(previous);
    EXPECT_EQ(readFile(app + "Kelbase.ini"), config);
    EXPECT_EQ(readFile(app + "Kelbase.log").left(log.size()), log);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains("No space left on device")) << warnings[0].toStdString();
    DoneProperties();
}

TEST_F(Settings, firstStart_createsTheApplicationDirectory_andSeedsItFromTheProgramsShippedFiles)
{
    const QString program = app + "program/";
    writeFile(program + "English.lng", "[x]\r\na=b\r\n");
    writeFile(program + "Actions/Default/macros.xml", "<m/>");
    writeFile(program + "completion.txt", "begin|begin");
    writeFile(program + "kelLite.so", "plug-in");
    const QString home = app + "home/kelbase/";
    SeedAppDir(home, program);
    EXPECT_EQ(readFile(home + "English.lng"), "[x]\r\na=b\r\n");
    EXPECT_EQ(readFile(home + "Actions/Default/macros.xml"), "<m/>");
    EXPECT_EQ(readFile(home + "completion.txt"), "begin|begin");
    EXPECT_FALSE(QFile::exists(home + "kelLite.so"));
    // The registry and the password store, written there before, do not make a start a later one.
    const QString early = app + "home/early/";
    writeFile(early + "registry.ini", "[x]\r\n");
    writeFile(early + "secrets", "");
    SeedAppDir(early, program);
    EXPECT_EQ(readFile(early + "English.lng"), "[x]\r\na=b\r\n");
    // Later starts leave the user's directory as he keeps it: a language file of his own stands
    // for the shipped one, and his files are not written over.
    QFile::remove(home + "English.lng");
    writeFile(home + "Czech.lng", "[x]\r\na=c\r\n");
    writeFile(home + "completion.txt", "mine");
    SeedAppDir(home, program);
    EXPECT_FALSE(QFile::exists(home + "English.lng"));
    EXPECT_EQ(readFile(home + "completion.txt"), "mine");
    // With no language file at all every text would show as its key: the shipped one comes back,
    // also into a directory the user filled before the first start.
    QFile::remove(home + "Czech.lng");
    SeedAppDir(home, program);
    EXPECT_EQ(readFile(home + "English.lng"), "[x]\r\na=b\r\n");
    EXPECT_EQ(readFile(home + "completion.txt"), "mine");
    const QString filled = app + "home/filled/";
    writeFile(filled + "Kelbase.ini", "[SETTINGS]\r\n");
    SeedAppDir(filled, program);
    EXPECT_EQ(readFile(filled + "English.lng"), "[x]\r\na=b\r\n");
    EXPECT_FALSE(QFile::exists(filled + "completion.txt"));

    // The settings object does it at start, in $KELBASE_HOME.
    SetAppDir(QString());
    const QByteArray saved = qgetenv("KELBASE_HOME");
    qputenv("KELBASE_HOME", (app + "other").toUtf8());
    start();
    EXPECT_EQ(Properties->AppDir, app + "other/");
    EXPECT_EQ(Properties->GetConfigFile(), app + "other/Kelbase.ini");
    EXPECT_TRUE(QFile::exists(app + "other/Kelbase.log"));
    DoneProperties();
    qputenv("KELBASE_HOME", saved);
}

// A first start on a full disk names every shipped file it cannot copy, small or large, leaves
// no part of one, and takes out what it did copy: the next start, with room, seeds it all.
TEST_F(Settings, firstStart_onAFullDisk_namesEachFileNotCopied_andTheNextStartSeedsItAll)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString program = app + "program/";
    writeFile(program + "English.lng", QByteArray(3000, 'e'));
    writeFile(program + "Reports/Default/big.rep", QByteArray(40000, 'r'));
    const QString home = disk.path() + "kelbase/";
    disk.fill();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // no room at all; then room for the small file only, which is taken out again
    for (const qint64 room : {0, 4096}) {
        disk.giveBack(room);
        warnings.clear();
        SeedAppDir(home, program);
        const QString said = warnings.join('\n');
        const auto failure = [&home](const char *aFile) {
            return "Cannot write file \"" + home + aFile + "\": No space left on device";
        };
        EXPECT_TRUE(said.contains(failure("Reports/Default/big.rep"))) << said.toStdString();
        EXPECT_EQ(said.contains(failure("English.lng")), room == 0) << said.toStdString();
        EXPECT_TRUE(said.contains("the next start tries again")) << said.toStdString();
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
    qInstallMessageHandler(previous);

    QFile::remove(disk.path() + ".filler");
    SeedAppDir(home, program);
    EXPECT_EQ(readFile(home + "English.lng"), QByteArray(3000, 'e'));
    EXPECT_EQ(readFile(home + "Reports/Default/big.rep"), QByteArray(40000, 'r'));
}

TEST_F(Settings,
       withoutKelbaseHome_theDataGoesToTheUsersDataDirectory_andTheConfigurationToHisConfigDirectory)
{
    SetAppDir(QString());
    QTemporaryDir home;
    const QByteArray saved = qgetenv("KELBASE_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("KELBASE_HOME");
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    GetProperties();
    EXPECT_EQ(Properties->AppDir, home.path() + "/data/kelbase/");
    EXPECT_EQ(Properties->GetSetting("log_filename"), home.path() + "/data/kelbase/Kelbase.log");
    EXPECT_TRUE(QFile::exists(home.path() + "/data/kelbase/Kelbase.log"));
    EXPECT_EQ(Properties->GetConfigFile(), home.path() + "/config/kelbase/Kelbase.ini");
    Properties->Save();
    EXPECT_TRUE(QFile::exists(home.path() + "/config/kelbase/Kelbase.ini"));
    EXPECT_FALSE(QFile::exists(ProgramDir() + "Kelbase.ini"));
    EXPECT_FALSE(QFile::exists(ProgramDir() + "Kelbase.log"));
    DoneProperties();
    qputenv("KELBASE_HOME", saved);
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(Settings, WriteToLog_keepsAStampTheUsersLocaleWritesLonger_whole)
{
    TKelProperties *p = start();
    p->ClearLog();
    SetFormatSettingsFromLocale(QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("en_US")));
    p->WriteToLog("first\rsecond");
    ResetFormatSettings();
    const QStringList lines = logText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QRegularExpression(R"(^\d+/\d+/\d{4} \d+:\d\d:\d\d [AP]M +first$)")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1].indexOf("second"), lines[0].indexOf("first"));
}

TEST_F(Settings, WriteToLog_stampsFollowAChangeOfTheDateFormat_atOnce)
{
    TKelProperties *p = start();
    p->ClearLog();
    // lines written in one go share a stamp; a changed format still reaches the very next line
    for (int i = 0; i < 3; ++i)
        p->WriteToLog("czech");
    SetFormatSettingsFromLocale(QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("en_US")));
    p->WriteToLog("english");
    ResetFormatSettings();
    p->WriteToLog("czech again");
    const QStringList lines = logText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression czech(R"(^\d+\.\d+\.\d{4} \d+:\d\d:\d\d +czech( again)?$)");
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(lines[i].contains(czech)) << lines[i].toStdString();
    EXPECT_TRUE(lines[3].contains(QRegularExpression(R"(^\d+/\d+/\d{4} \d+:\d\d:\d\d [AP]M +english$)")))
        << lines[3].toStdString();
}

// Two copies of the program on one configuration, each with the settings as it read them at
// start: each writes back only what it changed, over what the file holds when it saves.
TEST_F(Settings, twoCopies_eachSavesOnlyTheSettingsItChanged)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nLSTPAGE=1\r\nSHOWWEB=1\r\nNEWS_URL=http://old.example\r\n"
                                   "[Other]\r\nK=v\r\nGONE=1\r\n");
    TKelProperties *a = start();
    TKelProperties b;
    b.AppDir = app;
    b.New();
    b.Load();

    a->SetSetting("lstpage", "5");
    a->Save();
    b.SetSetting("showweb", "0");
    b.Save();
    // Another writer of the file removes a key; the copy that still read it saves later.
    TIniFile(app + "Kelbase.ini").DeleteKey("Other", "GONE");
    a->SetSetting("news_url", "http://new.example");
    a->Save();
    b.Save();

    TIniFile ini(app + "Kelbase.ini");
    ini.Reload();
    EXPECT_EQ(ini.ReadString("SETTINGS", "LSTPAGE", ""), "5");
    EXPECT_EQ(ini.ReadString("SETTINGS", "SHOWWEB", ""), "0");
    EXPECT_EQ(ini.ReadString("SETTINGS", "NEWS_URL", ""), "http://new.example");
    EXPECT_EQ(ini.ReadString("Other", "K", ""), "v");
    EXPECT_FALSE(ini.ValueExists("Other", "GONE"));
    // A setting the file lacks is written with this copy's value, as before.
    EXPECT_EQ(ini.ReadString("SETTINGS", "WEBLOGIN", ""), "webuser");
}

// Another live process holding the configuration's mark: the first write says so in the log,
// once; alone, nothing is said.
TEST_F(Settings, anotherCopyOnTheConfiguration_isSaidOnceInTheLog)
{
    TKelProperties *p = start();
    p->SetSetting("lstpage", "2");
    p->Save();
    const QString said = "Another copy of Kelbase is running on this configuration";
    EXPECT_FALSE(logText().contains(said));

    const QByteArray mark = QFile::encodeName(ExtractFilePath(p->GetConfigFile()) + ".Kelbase.lock");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) { // the other copy: holds the mark as every running copy does
        const int fd = ::open(mark.constData(), O_RDONLY);
        struct flock lock {
        };
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char end;
        (void)!::read(done[0], &end, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    p->SetSetting("lstpage", "3");
    p->Save();
    p->SetSetting("lstpage", "4");
    p->Save();
    (void)!::write(done[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_EQ(logText().count(said), 1) << logText().toStdString();
}

// A copy that keeps the settings' lock too long: the save goes ahead without it, and the log
// names the file.
TEST_F(Settings, aSaveThatCannotGetTheSharedFilesLock_writesAndSaysSoInTheLog)
{
    TKelProperties *p = start();
    const QString config = p->GetConfigFile();
    const int held =
        ::open(QFile::encodeName(ExtractFilePath(config)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0); // another holder of the directory's lock
    const int wait = SetFileUpdateLockWait(50);
    p->SetSetting("lstpage", "7");
    p->Save();
    SetFileUpdateLockWait(wait);
    ::close(held);
    const QString log = logText();
    EXPECT_TRUE(log.contains("The lock for writing " + config)) << log.toStdString();
    EXPECT_TRUE(log.contains("without the lock")) << log.toStdString();
    TIniFile ini(config);
    ini.Reload();
    EXPECT_EQ(ini.ReadString("SETTINGS", "LSTPAGE", ""), "7");
}
