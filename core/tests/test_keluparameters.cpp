/*
 * Checks how command-line switches act in the two passes that read them. start() covers the early
 * switches, whose effect shows in UseData and CanSave; GoParameters() then carries out the late
 * ones: -e, -open and -exit. The late-pass tests put a script hook or a test connection type in
 * place before GoParameters(), so that its effects can be observed. The last tests call
 * OpenFileAttributes directly, which turns a file name into connection fields.
 */
#include "kelcoretypes.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "keluparameters.h"
#include "utbfields.h"

class Parameters : public KelServiceTest
{
};

TEST_F(Parameters, earlyPass_switchesChangeHowTheProgramStarts)
{
    // Without switches both flags are true; -nodb clears the first, -nosave the second and -open
    // both. Case does not matter, and a stray word does not end the scan: the -nodb after it still
    // counts.
    const struct {
        QStringList params;
        bool useData;
        bool canSave;
    } cases[] = {
        {{}, true, true},
        {{"-nodb"}, false, true},
        {{"-NOSAVE"}, true, false},
        {{"-open", "x.fdb"}, false, false},
        {{"-ini", "-nodb"}, true, true}, // "-nodb" is the value of "-ini"
        {{"-e", "-nodb"}, true, true},   // a value of the late pass is not a switch
        {{"stray", "-nodb", "-exit"}, false, true},
    };
    for (const auto &c : cases) {
        params = c.params;
        TKelProperties *p = start();
        EXPECT_EQ(p->UseData, c.useData) << c.params.join(' ').toStdString();
        EXPECT_EQ(p->CanSave, c.canSave) << c.params.join(' ').toStdString();
        // Holds even for the case with -exit, because that switch is left to the late pass.
        EXPECT_FALSE(p->HasExit);
        DoneProperties();
    }
}

TEST_F(Parameters, latePass_exitAndScriptFiles)
{
    writeFile(app + "run.pas", "begin\r\n  WriteToLog('x');\r\nend.\r\n");
    params = {"-nodb", "-E", app + "run.pas", "-exit"};
    QStringList scripts;
    // The hook receives the content of the file, not its path, with the CRLF line ends kept.
    KelExecuteScriptHook = [&](const QString &s) {
        scripts.append(s);
        return true;
    };
    TKelProperties *p = start();
    EXPECT_FALSE(p->HasExit);
    GoParameters();
    EXPECT_TRUE(p->HasExit);
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts[0], "begin\r\n  WriteToLog('x');\r\nend.\r\n");
}

TEST_F(Parameters, latePass_unreadableScript_isReportedAsDefaultError_andAnEmptyScriptRuns)
{
    params = {"-e", app + "missing.pas"};
    TKelErrorObject error;
    kelError = &error;
    QStringList scripts;
    KelExecuteScriptHook = [&](const QString &s) {
        scripts.append(s);
        return true;
    };
    start();
    ErrTry();
    GoParameters();
    // The error object is a local of this test, so the global pointer must let go of it before it
    // goes out of scope.
    kelError = nullptr;
    EXPECT_EQ(error.Code, "Default");
    EXPECT_EQ(error.Module, "Kelbase");
    EXPECT_TRUE(error.Raise.Contains(ttError));
    // The hook was still called once, with empty text: a list holding one empty string, not an
    // empty list.
    EXPECT_EQ(scripts, QStringList({""}));
}

namespace
{

// The connection behaviour of the test: the fields a connection has.
class TConnectCommon : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    void New() override
    {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        for (const char *name : {"model", "alias", "coname", "dialect", "login", "passwd"})
            item->Fields->AddField(name, kft_string);
    }
};

class TConnectMethod : public TKelMethod
{
public:
    TConnectMethod()
    {
        SetName("connect");
        TypeObject = KelCoreType::Connect;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<TConnectCommon>(aObject, Name);
    }
};

} // namespace

TEST_F(Parameters, latePass_open_addsAConnectionOfTheFilesKind_andShowsIt)
{
    // Three requests, one connection: .FDB is recognised in upper case, .txt is no database, and
    // the last -open has no value.
    params = {"-OPEN", "/data/Shop.FDB", "-open", "/data/notes.txt", "-open"};
    start();
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    RegisterMethodClass<TConnectMethod>(0, "kelTest.so");
    TKelListObject connections(nullptr);
    QList<TKelObject *> shown;
    connections.OnChangeObject = [&](TKelObject *o) { shown.append(o); };
    LibraryList->AddProject(&connections, "connections");

    GoParameters();
    ASSERT_EQ(connections.Count(), 1);
    TKelItemObject *connection = connections.GetItem(0);
    EXPECT_EQ(connection->TypeObject, 102);
    const std::vector<std::pair<QString, QString>> expected = {
        {"model", "NATIVE-INTERBASE"}, {"alias", "/data/Shop.FDB"}, {"coname", "Shop.FDB"},
        {"dialect", "Firebird"},       {"login", "sysdba"},         {"passwd", "plumtrees"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(connection->GetFBN(name)->GetValue(), value) << name.toStdString();
    EXPECT_EQ(shown, QList<TKelObject *>({connection}));
    // Torn down while connections, a local whose address the list was given, is still alive.
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // the registry exists while keladdin is loaded
}

TEST_F(Parameters, openFileAttributes_byExtension)
{
    writeFile(app + "Kelbase.ini", "[SETTINGS]\r\nOPEN_PASSWD=other\r\n");
    start();
    auto value = [](const std::vector<std::pair<QString, QString>> &fields, const QString &name) {
        for (const auto &f : fields)
            if (f.first == name)
                return f.second;
        return QString("<none>");
    };
    EXPECT_EQ(value(OpenFileAttributes("/d/a.gdb"), "passwd"), "other");
    auto mdb = OpenFileAttributes("/d/Shop.mdb");
    EXPECT_EQ(value(mdb, "alias"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/Shop.mdb;Persist Security Info=False");
    EXPECT_EQ(value(mdb, "dialect"), "Microsoft Access");
    auto dbf = OpenFileAttributes("/d/dir/x.DBF");
    EXPECT_EQ(value(dbf, "model"), "NATIVE-DBF");
    // For a .dbf file the alias is the directory with its closing slash, while for .mdb the whole
    // path goes into the connection string.
    EXPECT_EQ(value(dbf, "alias"), "/d/dir/");
    EXPECT_EQ(value(OpenFileAttributes("/d/t.px"), "model"), "BDE-PDX");
    EXPECT_TRUE(OpenFileAttributes("/d/t.txt").empty());
    EXPECT_TRUE(OpenFileAttributes("").empty());
}

TEST_F(Parameters, openMdb_aSemicolonInTheFileName_cannotAddAttributes)
{
    start();
    for (const auto &f : OpenFileAttributes("/d/x;Mode=Share Deny None;y\".mdb")) {
        if (f.first == "alias") {
            // A file name with a semicolon is put in double quotes and its own quote is doubled,
            // so y".mdb becomes y"".mdb. The Mode= part thus stays inside Data Source instead of
            // becoming an attribute of its own.
            EXPECT_EQ(f.second,
                      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/x;Mode=Share Deny None;y\"\".mdb\";"
                      "Persist Security Info=False");
        }
    }
}
