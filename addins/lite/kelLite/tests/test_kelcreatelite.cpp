// The Lite add-in's registration: first start creates the layout database with its tables and
// publishes the connections; the layout setting's defaults; a layout database that cannot open.
#include "keltestpaths.h"
#include "litefixture.h"

#include "inifile.h"
#include "kellitetypes.h"
#include "layoutfaults.h"

using LiteStart = LiteTest;

TEST_F(LiteStart, FirstStart_createsTheLayoutDatabaseWithItsTables_andPublishesTheConnections)
{
    // The rest of the test means something only if start() is what creates the file.
    ASSERT_FALSE(QFile::exists(layoutFile()));
    QList<TKelListObject *> windows;
    // Set before start(), because a request for a window would come while the connections are
    // being published.
    LibraryList->OnAddProject = [&windows](TKelListObject *aList, const QString &) { windows << aList; };
    start();
    EXPECT_TRUE(QFile::exists(layoutFile()));
    // The query names the three tables it wants and sorts them, so further tables in the layout do
    // not disturb the result.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                       "('conlst', 'tbllst', 'tblfld') ORDER BY name"),
              (QStringList{"conlst", "tblfld", "tbllst"}));
    // Ordered by cid, the position of the column in the table, so both the names and their order
    // are fixed here.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name FROM pragma_table_info('conlst') ORDER BY cid").join(','),
              "ident,sorkey,coname,model,alias,dialect,login,passwd,params,descpt,conopn,conclo");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ID, -2);
    EXPECT_EQ(root->TypeObject, KelLiteType::ConnectList);
    // The published project is the very list the library holds, not a copy; scripts reach it under
    // this name.
    EXPECT_EQ(LibraryList->Projects.GetProject("connections"), root);
    EXPECT_EQ(root->Count(), 0);
    // Without the viewer plug-in no window is asked for.
    EXPECT_TRUE(windows.isEmpty());
}

TEST_F(LiteStart, LayoutSetting_defaultsToTheSqliteFileInTheApplicationDirectory_andKeepsNoPassword)
{
    // Read without a start(): the defaults belong to the loaded library and need no layout
    // database.
    TMavField *model = LibraryList->GetSetting("kelLite.model");
    TMavField *alias = LibraryList->GetSetting("kelLite.alias");
    ASSERT_TRUE(model && alias);
    EXPECT_EQ(model->GetValue(), "NATIVE-SQLITE");
    EXPECT_EQ(alias->GetValue(), app + "Layout/KelbaseLayout.sqlite");
    EXPECT_EQ(LibraryList->GetSetting("kelLite.login")->GetValue(), "");
    EXPECT_EQ(LibraryList->GetSetting("kelLite.passwd")->GetValue(), "");
    EXPECT_EQ(LibraryList->GetSetting("kelLite.status")->GetValue(), "0");
    // The library has two groups of settings. Group 1 holds load_tables; group 0, saved below,
    // holds the layout's login data.
    EXPECT_EQ(LibraryList->GetLibByName("kelLite.so")->GetSetting(1)->GetFBN("load_tables")->GetValue(), "1");

    // The settings' password goes to the secret store; the configuration file never holds it.
    LibraryList->GetSetting("kelLite.passwd")->SetValue("layout-secret");
    // A password can also sit inside the connection string. In the configuration file that part is
    // written as PWD=***, while the rest of the string stays readable.
    LibraryList->GetSetting("kelLite.alias")->SetValue("DSN=x;UID=u;PWD=alias-secret");
    LibraryList->GetLibByName("kelLite.so")->GetSetting(0)->Save();
    const QString config = Properties->GetConfigFile();
    const QByteArray ini = readAll(config);
    EXPECT_FALSE(ini.contains("layout-secret")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("alias-secret")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("PWD=***")) << ini.toStdString();
    EXPECT_TRUE(readAll(secretsFile()).contains("layout-secret"));

    // Loading again reads the settings back from the file and the secret store together, so the
    // masked alias must come out whole.
    loadLite();
    EXPECT_EQ(LibraryList->GetSetting("kelLite.passwd")->GetValue(), "layout-secret");
    EXPECT_EQ(LibraryList->GetSetting("kelLite.alias")->GetValue(), "DSN=x;UID=u;PWD=alias-secret");
}

TEST_F(LiteStart, PasswordLeftInTheConfigurationFile_movesToTheSecretStore)
{
    // Asked for now, so that the path is at hand while there is no library list.
    const QString config = Properties->GetConfigFile();
    DoneLibrary();                       // writes the settings it holds
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    // The library is added by its bare file name below, so the directory has to be known first.
    LibraryList->Directory = QStringLiteral(KEL_BIN_DIR "/");
    {
        // The inner scope ends this TIniFile before AddLibrary() reads the same file.
        TIniFile ini(config);
        ini.WriteString("LIBRARY-KELLITE.SO", "PASSWD", "old-secret");
    }
    ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelLite.so")));
    EXPECT_EQ(LibraryList->GetSetting("kelLite.passwd")->GetValue(), "old-secret");
    TIniFile ini(config);
    // Reads the file again from disk, so the check sees what loading the library left there.
    ini.Reload();
    EXPECT_FALSE(ini.ValueExists("LIBRARY-KELLITE.SO", "PASSWD"));
    EXPECT_TRUE(readAll(secretsFile()).contains("old-secret"));
}

TEST_F(LiteStart,
       LayoutDatabaseThatCannotOpen_isReportedWithItsReason_theProgramGoesOn_andTheFileStaysAsItWas)
{
    for (const LayoutFault &fault : layoutFaults()) {
        SCOPED_TRACE(fault.name);
        // Every fault begins with a newly loaded library and its own folder, so nothing of the
        // previous pass is met.
        loadLite();
        LibraryList->GetSetting("kelLite.passwd")->SetValue("layout-secret");
        LibraryList->GetSetting("kelLite.alias")
            ->SetValue(app + fault.name + QStringLiteral("/Layout/x.sqlite"));
        const QString file = LibraryList->GetSetting("kelLite.alias")->GetValue();
        // Whatever the fault needs to stay in force hangs on this pointer. It has to live to the
        // end of the pass, past the last look at the file.
        const std::shared_ptr<void> keep = fault.make(file);
        // Taken once the fault is in place, so that a difference at the end can only come from the
        // start.
        const QByteArray before = fileBytes(file);
        // Drops what was reported up to here; the start itself must report exactly one code.
        codes.clear();
        texts.clear();
        EXPECT_NO_THROW(start());
        EXPECT_EQ(codes, QStringList{"cannot_open_database"});
        EXPECT_TRUE(texts.join(' ').contains(QLatin1String(fault.reason), Qt::CaseInsensitive))
            << texts.join(' ').toStdString();
        EXPECT_FALSE(texts.join(' ').contains("layout-secret"));
        // The library is loaded and has its root list, but the list is empty, has no database and
        // is not published as a project. Code that looks up "connections" has to expect nullptr in
        // this state.
        ASSERT_NE(KelLiteLibrary(), nullptr);
        EXPECT_EQ(KelLiteLibrary()->Root()->Count(), 0);
        EXPECT_EQ(KelLiteLibrary()->Root()->Db, nullptr);
        EXPECT_EQ(LibraryList->Projects.GetProject("connections"), nullptr);
        EXPECT_EQ(fileBytes(file), before);
    }
}

TEST_F(LiteStart, Factories_areRegisteredInTheUnitsOrder)
{
    // Each entry is the type number and the name, in the order of registration and not of number:
    // 102 comes before 101. Type 107 appears three times, as table, sqltable and filetable, so the
    // name is needed to tell them apart.
    QStringList names;
    TKelLibrary *lib = LibraryList->GetLibByName("kelLite.so");
    for (int i = 0; i < lib->MethodCount(); ++i)
        names << QString("%1:%2").arg(lib->GetMethod(i)->TypeObject).arg(lib->GetMethod(i)->Name);
    EXPECT_EQ(names, (QStringList{"102:connect",
                                  "101:connectlist",
                                  "103:connectdirlist",
                                  "104:connectdirtableitem",
                                  "105:connectdirsqlitem",
                                  "112:field",
                                  "111:fieldlist",
                                  "107:table",
                                  "106:tablelist",
                                  "108:tabledirlist",
                                  "109:tabledirfieldsitem",
                                  "119:tabledirindexitem",
                                  "114:data",
                                  "113:datalist",
                                  "107:sqltable",
                                  "107:filetable",
                                  "121:index",
                                  "120:indexlist",
                                  "118:sql",
                                  "117:sqllist"}));
    EXPECT_EQ(lib->SettingCount(), 2);
}
