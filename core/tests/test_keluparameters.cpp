#include "kelservicetest.h"
#include "keluparameters.h"

class Parameters : public KelServiceTest {};

TEST_F(Parameters, earlyPass_switchesChangeHowTheProgramStarts)
{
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
        EXPECT_FALSE(p->HasExit);
        DoneProperties();
    }
}

TEST_F(Parameters, latePass_exitAndScriptFiles)
{
    writeFile(app + "run.pas", "begin\r\n  WriteToLog('x');\r\nend.\r\n");
    params = {"-nodb", "-E", app + "run.pas", "-exit"};
    QStringList scripts;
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
    kelError = nullptr;
    EXPECT_EQ(error.Code, "Default");
    EXPECT_EQ(error.Module, "Kelbase");
    EXPECT_TRUE(error.Raise.Contains(ttError));
    EXPECT_EQ(scripts, QStringList({""}));
}

TEST_F(Parameters, latePass_open_buildsTheConnectionOfTheFilesKind)
{
    params = {"-OPEN", "/data/Shop.FDB", "-open", "/data/notes.txt", "-open"};
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> opened;
    KelOpenConnectionHook = [&](const QString &file, const auto &fields) { opened.push_back({file, fields}); };
    start();
    GoParameters();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "/data/Shop.FDB");
    const auto &f = opened[0].second;
    const std::vector<std::pair<QString, QString>> expected = {
        {"model", "NATIVE-INTERBASE"}, {"alias", "/data/Shop.FDB"}, {"coname", "Shop.FDB"},
        {"dialect", "Firebird"},       {"login", "sysdba"},          {"passwd", "plumtrees"}};
    EXPECT_EQ(f, expected);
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
    EXPECT_EQ(value(mdb, "alias"), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/Shop.mdb;Persist Security Info=False");
    EXPECT_EQ(value(mdb, "dialect"), "Microsoft Access");
    auto dbf = OpenFileAttributes("/d/dir/x.DBF");
    EXPECT_EQ(value(dbf, "model"), "NATIVE-DBF");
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
            EXPECT_EQ(f.second, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/x;Mode=Share Deny None;y\"\".mdb\";"
                                "Persist Security Info=False");
        }
    }
}
