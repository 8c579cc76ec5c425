/*
 * Checks the plugin registry: which shared libraries it loads, from the configuration or by a file
 * pattern, in which order, and what they register. Each test works on a new global LibraryList
 * that looks for plugins in the directory of the test plugins, and DoneLibrary frees that list
 * again. A test usually writes the [Library] section with configure, calls LoadPackages or
 * LoadAll, and compares the names, the number of initialisations or a text listing of the
 * factories. Later tests cover what happens when the registry is freed, where the plugins'
 * settings are saved, and the directory of macros that a first start makes.
 */
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#include "inifile.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "kelufilescript.h"
#include "kelulibsetting.h"
#include "utbfields.h"

class Registry : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        // Frees the list that may already be there before the global is overwritten; otherwise
        // nothing would point to it any more.
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
        start();
        LibraryList->Directory = regfixDir();
    }
    void TearDown() override
    {
        DoneLibrary();
        KelServiceTest::TearDown();
    }
    // The file is written directly, past TIniFile, so Reload is needed for the new text to be
    // seen.
    void configure(const QByteArray &librarySection)
    {
        writeFile(app + "Kelbase.ini", "[Library]\r\n" + librarySection);
        TIniFile(app + "Kelbase.ini").Reload();
    }
    static QStringList names()
    {
        QStringList result;
        for (int i = 0; i < LibraryList->Count(); ++i)
            result.append(LibraryList->GetLibrary(i)->Name);
        return result;
    }
    // How often each library's initialisation ran (each publishes a project under its name).
    static int initCount(const QString &library)
    {
        int n = 0;
        // The comparison adds 1 for each project of that name, so a library initialised twice
        // gives 2 and not merely "present".
        for (int i = 0; i < LibraryList->Projects.Count(); ++i)
            n += LibraryList->Projects.Item(i)->Name == library;
        return n;
    }
    // The factories of every library, in order: what registration produced.
    static QStringList factories()
    {
        // Each line starts with the library's name, so two listings are equal when the same
        // libraries made the same factories in the same order.
        QStringList result;
        for (int i = 0; i < LibraryList->Count(); ++i) {
            TKelLibrary *lib = LibraryList->GetLibrary(i);
            for (int m = 0; m < lib->MethodCount(); ++m)
                result.append(QString("%1 method %2 %3")
                                  .arg(lib->Name, lib->GetMethod(m)->Name)
                                  .arg(lib->GetMethod(m)->TypeObject));
            for (int v = 0; v < lib->ViewCount(); ++v)
                result.append(QString("%1 view %2").arg(lib->Name).arg(lib->GetView(v)->TypeObject));
            for (int a = 0; a < lib->ActionCount(); ++a)
                result.append(QString("%1 action %2").arg(lib->Name).arg(lib->GetAction(a)->TypeObject));
            result.append(QString("%1 settings %2").arg(lib->Name).arg(lib->SettingCount()));
        }
        return result;
    }
};

TEST_F(Registry, LoadPackages_loadsInKeyOrder_skipsEmptyValues_andInitialisesEachOnce)
{
    // The keys stand out of order on purpose: App-02 comes first in the file, yet App-01 is loaded
    // first.
    configure("App-02=kelFixOther.so\r\nApp-01=kelFixBase.so\r\nApp-03=\r\nApp-04=kelFixMissing.so\r\n"
              "App-05=kelFixNoReg.so\r\n");
    LibraryList->LoadPackages();
    EXPECT_EQ(names(), QStringList({"kelFixBase.so", "kelFixOther.so", "kelFixNoReg.so"}));
    EXPECT_EQ(LibraryList->GetLibrary(0)->Order, 1);
    EXPECT_EQ(LibraryList->GetLibrary(1)->Order, 2);
    // Order is the number in the key and not the position: the third library loaded comes from
    // App-05. The empty App-03 and the missing App-04 leave gaps.
    EXPECT_EQ(LibraryList->GetLibrary(2)->Order, 5);
    EXPECT_EQ(initCount("kelFixBase.so"), 1);
    const QString log = logText();
    EXPECT_TRUE(log.contains("kelFixMissing.so not found")) << log.toStdString();
    // A library without a register function is logged but stays in the list, as the names above
    // show.
    EXPECT_TRUE(log.contains("kelFixNoReg.so has no register function")) << log.toStdString();

    // The host's fallback runs as well (App-01 had a value here, but it must not matter).
    LibraryList->LoadAll("kelFix*.so");
    EXPECT_EQ(initCount("kelFixBase.so"), 1);
    EXPECT_EQ(initCount("kelFixFrm.so"), 1);
}

TEST_F(Registry, emptyFirstKeyWithLaterKeys_thenTheFallback_initialisesEveryLibraryOnce)
{
    // The first key is empty while a later one has a value, so looking at App-01 alone would
    // wrongly take the section for empty.
    configure("App-01=\r\nApp-02=kelFixBase.so\r\n");
    LibraryList->LoadPackages();
    // Counted before the fallback runs as well, to show that LoadPackages itself initialised the
    // library.
    EXPECT_EQ(initCount("kelFixBase.so"), 1);
    LibraryList->LoadAll("kelFix*.so");
    EXPECT_EQ(initCount("kelFixBase.so"), 1);
    EXPECT_EQ(initCount("kelFixFrm.so"), 1);
}

TEST_F(Registry, emptySection_loadsNothing_andLoadAllLoadsByNameAndInitialises)
{
    params = {"-exit"};
    configure("");
    LibraryList->LoadPackages();
    EXPECT_EQ(LibraryList->Count(), 0);
    EXPECT_FALSE(Properties->HasExit); // nothing initialised, no late switches yet
    LibraryList->LoadAll("kelFix*.so");
    // Without keys the libraries come in the order of their file names.
    EXPECT_EQ(names(), QStringList({"kelFixBase.so", "kelFixFrm.so", "kelFixNoReg.so", "kelFixOther.so"}));
    EXPECT_EQ(initCount("kelFixBase.so"), 1);
    EXPECT_EQ(initCount("kelFixFrm.so"), 1);
    EXPECT_TRUE(Properties->HasExit);
}

TEST_F(Registry, pluginThatLinksAnother_registersTheOtherFirst_andCollectsSettingItems)
{
    TKelLibrary *frm = LibraryList->AddLibrary("kelFixFrm.so");
    ASSERT_TRUE(frm);
    // Loading one library put two into the list, and the one it links comes first, so its
    // factories are there before those of the library that needs them.
    EXPECT_EQ(names(), QStringList({"kelFixBase.so", "kelFixFrm.so"}));
    EXPECT_EQ(frm->GetVersion(), QString("%1.%2 build %3")
                                     .arg(KELBASE_VERSION_MAJOR)
                                     .arg(KELBASE_VERSION_MINOR)
                                     .arg(KELBASE_BUILD_NUMBER));
    ASSERT_EQ(frm->SettingCount(), 1);
    // The key is the library's name without ".so", a dot and the field's name, and case does not
    // matter. An unknown field, or a library without setting items, gives null.
    TMavField *model = LibraryList->GetSetting("KELFIXFRM.Model");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetValue(), "NATIVE-SQLITE");
    EXPECT_EQ(LibraryList->GetSetting("kelfixfrm.missing"), nullptr);
    EXPECT_EQ(LibraryList->GetSetting("kelfixbase.model"), nullptr);
    EXPECT_EQ(LibraryList->AddLibrary("kelFixFrm.so"), frm); // loaded once
}

TEST_F(Registry, lookups_followLibraryOrderThenRegistrationOrder)
{
    // This takes index 0, so the first image that a lookup adds gets index 1.
    LibraryList->Images.append(QPixmap(16, 16)); // the host's blank image
    LibraryList->AddLibrary("kelFixBase.so");
    LibraryList->AddLibrary("kelFixFrm.so");
    LibraryList->AddLibrary("kelFixOther.so");
    EXPECT_EQ(LibraryList->GetViewImageIndex(900), 1);
    // The lookup took its image from the first library and did not go on to this one, whose view
    // still has no index.
    EXPECT_EQ(LibraryList->GetLibrary(1)->GetView(0)->ImageIndex, -1);
    EXPECT_EQ(LibraryList->GetViewImageIndex(999), -1);
    EXPECT_EQ(LibraryList->LibraryByMethodName("other"), LibraryList->GetLibByName("kelFixOther.so"));
    // Method names and library names are compared with case, unlike the names of settings.
    EXPECT_EQ(LibraryList->LibraryByMethodName("Other"), nullptr);
    EXPECT_EQ(LibraryList->GetLibByName("kelfixbase.so"), nullptr);
    // An unknown type makes CreateViewer throw, while CreateCommon answers an unknown name with
    // null; callers have to handle the two differently.
    EXPECT_THROW(LibraryList->CreateViewer(nullptr, 999, nullptr), EAbort);
    EXPECT_EQ(LibraryList->CreateCommon("nothing", nullptr), nullptr);
}

TEST_F(Registry, filesThatAreNoPlugins_areLoggedAndLeftOut)
{
    const QString dir = app + "addins/";
    // The name fits a plugin but the content does not, so the system's loader refuses it. The
    // second name has no file at all.
    writeFile(dir + "kelBad.so", "this is not a shared library\n");
    LibraryList->Directory = dir;
    EXPECT_EQ(LibraryList->AddLibrary("kelBad.so"), nullptr);
    EXPECT_EQ(LibraryList->AddLibrary("kelGone.so"), nullptr);
    // A failed load must leave no entry behind.
    EXPECT_EQ(LibraryList->Count(), 0);
    EXPECT_TRUE(logText().contains("kelBad.so cannot be loaded")) << logText().toStdString();
}

TEST_F(Registry, SaveList_writesTheLoadedLibrariesInOrder_andKeepsConfiguredOnesThatAreMissing)
{
    configure("App-01=kelFixBase.so\r\nApp-02=kelFixMissing.so\r\nApp-03=kelFixOther.so\r\nApp-07=old\r\n");
    LibraryList->LoadPackages();
    TIniFile ini(app + "Kelbase.ini");
    LibraryList->SaveList(ini);
    // The loaded libraries are numbered anew without gaps, so kelFixOther.so moves from 3 to 2.
    // Entries that could not be loaded follow as 3 and 4, which keeps a temporarily missing plugin
    // configured.
    EXPECT_EQ(ini.ReadSectionValues("Library"), QStringList({"App-01=kelFixBase.so", "App-02=kelFixOther.so",
                                                             "App-03=kelFixMissing.so", "App-04=old"}));
}

TEST_F(Registry, unloadedLibrary_canBeLoadedAgainWithItsFactories)
{
    LibraryList->AddLibrary("kelFixBase.so");
    const QStringList before = factories();
    LibraryList->UnLoad("kelFixBase.so");
    EXPECT_EQ(LibraryList->Count(), 0);
    LibraryList->AddLibrary("kelFixBase.so");
    // Comparing the whole listing shows factories that were lost as well as those registered
    // twice.
    EXPECT_EQ(factories(), before);
}

TEST_F(Registry, monolithicRegistration_makesTheSameFactoriesInTheSameOrder)
{
    // This brings kelFixBase.so with it, so three libraries are in the list after two calls.
    LibraryList->AddLibrary("kelFixFrm.so");
    LibraryList->AddLibrary("kelFixOther.so");
    const QStringList loaded = factories();

    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    for (const char *name : {"kelFixBase", "kelFixFrm", "kelFixOther"}) {
        // RTLD_NOLOAD gives a handle to a module that is already in the process and loads nothing,
        // so the test relies on the modules still being there after DoneLibrary.
        void *module = dlopen((regfixDir() + name + ".so").toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(module) << name;
        // The function's name is "Register" and the library's name with a capital first letter:
        // kelFixBase gives RegisterKelFixBase.
        auto proc = reinterpret_cast<TKelRegisterProc>(
            dlsym(module, (QString("Register") + QString(name).mid(0, 1).toUpper() + QString(name).mid(1))
                              .toLatin1()
                              .constData()));
        ASSERT_TRUE(proc) << name;
        // Registered with ".so" in the name, because the listing contains the names and would
        // differ without it.
        KelRegisterPackage(QString(name) + ".so", proc);
    }
    EXPECT_EQ(factories(), loaded);
}

TEST_F(Registry, settingItem_isStoredInItsLibrarysSection_withLineBreaksEscaped_andSavedWhenFreed)
{
    TKelLibrary *frm = LibraryList->AddLibrary("kelFixFrm.so");
    ASSERT_TRUE(frm);
    TKelLibSettingItem *item = frm->GetSetting(0);
    EXPECT_EQ(item->SectionName(), "LIBRARY-KELFIXFRM.SO");
    // The value has both a line break and a slash. The break is stored as "/n" and the slash is
    // doubled to "//", so that a slash in the text cannot be taken for the start of a break.
    item->GetFBN("alias")->SetValue("first\r\nsecond/third");
    // Freeing the library is what writes its settings; the test calls no save.
    DoneLibrary();
    TIniFile ini(app + "Kelbase.ini");
    ini.Reload();
    EXPECT_EQ(ini.ReadString("LIBRARY-KELFIXFRM.SO", "ALIAS", ""), "first/nsecond//third");
    // The model was not changed but is written too, so the section holds the complete item.
    EXPECT_EQ(ini.ReadString("LIBRARY-KELFIXFRM.SO", "MODEL", ""), "NATIVE-SQLITE");
    // A library without setting items leaves no section behind.
    EXPECT_FALSE(ini.SectionExists("LIBRARY-KELFIXBASE.SO"));

    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    LibraryList->Directory = regfixDir();
    frm = LibraryList->AddLibrary("kelFixFrm.so");
    ASSERT_TRUE(frm);
    // Read by a new registry, the value has its line break and its single slash again.
    EXPECT_EQ(frm->GetSetting(0)->GetFBN("alias")->GetValue(), "first\r\nsecond/third");
}

TEST_F(Registry, settingsThatCannotBeWritten_whenTheLibraryIsFreed_areLogged)
{
    TKelLibrary *frm = LibraryList->AddLibrary("kelFixFrm.so");
    ASSERT_TRUE(frm);
    frm->GetSetting(0)->GetFBN("alias")->SetValue("changed");
    // With a directory in its place the file cannot be opened for writing, whatever the user's
    // rights are.
    QFile::remove(app + "Kelbase.ini");
    QDir().mkpath(app + "Kelbase.ini"); // the configuration file's name is taken by a directory
    // The settings are saved while the library is being destroyed, so a failure there must end in
    // the log and not in an exception.
    EXPECT_NO_THROW(DoneLibrary());
    LibraryList = new TKelLibraryList(); // the registry exists while keladdin is loaded
    EXPECT_TRUE(logText().contains("Settings of library kelFixFrm.so not saved")) << logText().toStdString();
}

// The macro maker adds new top-level macros to "default-actions.xml" and never makes that file:
// a first start brings it, as an installation would; a directory the user has is left alone.
TEST_F(Registry, aFirstStart_makesTheActionsDirectoryWithAnEmptyLibraryFile_thatTheLibraryLoads)
{
    configure("App-01=kelFixBase.so\r\n");
    // No Actions directory exists at this point; loading the packages makes it together with the
    // file.
    LibraryList->LoadPackages();
    const QString stored = QString::fromUtf8(readFile(app + "Actions/default-actions.xml"));
    EXPECT_TRUE(stored.contains("<Actions></Actions>")) << stored.toStdString();
    ASSERT_NE(LibraryList->Scripts->GetFileByName("default-actions.xml"), nullptr);
    // The new file has to be loaded in the same start, with no macros in it, so that it can be
    // found by name.
    EXPECT_EQ(LibraryList->Scripts->GetFileByName("default-actions.xml")->Macros->Count(), 0);
}

TEST_F(Registry, anActionsDirectoryWithoutTheLibraryFile_staysAsItIs)
{
    // The directory exists and is empty. That alone decides that nothing is made in it.
    QDir().mkpath(app + "Actions");
    configure("App-01=kelFixBase.so\r\n");
    LibraryList->LoadPackages();
    EXPECT_FALSE(QFileInfo::exists(app + "Actions/default-actions.xml"));
    EXPECT_EQ(LibraryList->Scripts->GetFileByName("default-actions.xml"), nullptr);
    // Leaving the directory alone is the normal course, so no failure may be logged for it.
    EXPECT_FALSE(logText().contains("not made"));
}
