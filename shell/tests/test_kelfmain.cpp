// The main window: start-up order with fixture plug-ins, "-exit", the shutdown order, the
// temporary directory at shutdown.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "inifile.h"
#include "kelfabout.h"
#include "kelfaddinlist.h"
#include "kelflibsettings.h"
#include "kelflog.h"
#include "kelfmain.h"
#include "kelfsetting.h"
#include "kelfthanks.h"
#include "kelfview.h"
#include "keltest.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "kelulibsetting.h"
#include "keluparameters.h"
#include "keluwinmanag.h"
#include "ovusgrid.h"
#include "rtl.h"
#include "rtluser.h"
#include "shelltest.h"

namespace
{

// Kept outside the fixture because the windows still add to it from their destructors, when they
// have no way to reach the test object. SetUp clears it.
QStringList events; // what the fake project windows saw, in order

// A project window standing in for the tree window: it owns its root and asks the save question
// when closed with unsaved changes.
class FakeProject : public TFrm1Object
{
public:
    using TFrm1Object::TFrm1Object;
    // Adds " without settings" when Properties is already gone. A test that expects the plain
    // "free ..." text therefore also checks that the window went before the settings.
    ~FakeProject() override
    {
        events.append(QStringLiteral("free %1%2")
                          .arg(windowTitle(), Properties ? QString() : QStringLiteral(" without settings")));
    }
    // Owned by the window. It stays null until SetProjectTreeHook hands over a list.
    std::unique_ptr<TKelListObject> root;
    bool modified = false;
    int saves = 0;
    bool IsModified() const override { return modified; }
    bool SaveChanges() override
    {
        ++saves;
        events.append(QStringLiteral("save %1").arg(windowTitle()));
        return true;
    }

protected:
    void showEvent(QShowEvent *aEvent) override
    {
        // Lets the tests see which pages were really brought up, since a page behind another tab
        // gets no show event.
        events.append(QStringLiteral("show %1").arg(windowTitle()));
        TFrm1Object::showEvent(aEvent);
    }
    void closeEvent(QCloseEvent *aEvent) override
    {
        // Recorded before the question, so a refused close leaves an entry too.
        events.append(QStringLiteral("close %1").arg(windowTitle()));
        // Once CloseAgreed is set the window closes without a question. This is how a shutdown
        // that has already asked everybody avoids asking twice.
        if (!CloseAgreed && !CanFree()) {
            aEvent->ignore();
            return;
        }
        TFrm1Object::closeEvent(aEvent);
    }
};

QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what would need a user or the desktop with hooks: scripts, project windows, questions
// and web pages. A test first writes the configuration and sets params, then creates the main
// window, because the constructor does the start-up.
class MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        app = dir.path() + u'/';
        SetAppDir(app);
        events.clear();
        // Reads the member at the time of the call, so a test can change params before it creates
        // the form.
        KelParametersHook = [this] { return params; };
        KelExecuteScriptHook = [this](const QString &) {
            ++scriptRuns;
            return true;
        };
        // Every project window is a FakeProject made here. The casts in SetProjectTreeHook and in
        // project() rely on that.
        NewProjectWindowHook = [](QWidget *aOwner) { return new FakeProject(aOwner); };
        SetProjectTreeHook = [](TFrm1Object *aWindow, TKelListObject *aList) {
            static_cast<FakeProject *>(aWindow)->root.reset(aList);
        };
        SaveQuestionHook = [this](TFrm1Object *aForm) {
            events.append(QStringLiteral("ask %1").arg(aForm->windowTitle()));
            // An answer stored for the window's title wins, otherwise the common answer, No by
            // default, applies.
            return answers.value(aForm->windowTitle(), answer);
        };
        ConfirmHook = [this](const QString &) {
            ++confirmations;
            return confirmAnswer;
        };
        OpenUrlHook = [](const QUrl &) { return true; };
    }
    void TearDown() override
    {
        // Deleted first, while the application directory and the hooks it was built with are still
        // in place. The pointer is null when the test has already freed the form, and the delete
        // then does nothing.
        delete form.data();
        NewProjectWindowHook = nullptr;
        SetProjectTreeHook = nullptr;
        KelShowModalHook = nullptr;
        KelExecuteScriptHook = nullptr;
        SetAppDir(QString());
    }
    // The configuration: lines of section "SETTINGS", then further sections.
    void configure(const QByteArray &aSettings, const QByteArray &aSections = {})
    {
        QFile f(app + "Kelbase.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The caller's settings continue the section opened here, so they have to come before any
        // section of aSections. The package directory points at the fixture plug-ins of the build.
        f.write("[SETTINGS]\r\nPACKAGE_DIRECTORY=" + kelBuildDir().toLocal8Bit() + "/tests/mainfix/\r\n" +
                aSettings + aSections);
        f.close();
        // The file was written past TIniFile. Reloading makes later readers of the same path see
        // these lines and not those an earlier case of the test left.
        TIniFile(app + "Kelbase.ini").Reload();
    }
    QStringList pages() const
    {
        QStringList result;
        for (int i = 0; i < form->PC->count(); ++i)
            result.append(form->PC->tabText(i));
        return result;
    }
    static QStringList libraries()
    {
        QStringList result;
        for (int i = 0; i < LibraryList->Count(); ++i)
            result.append(LibraryList->GetLibrary(i)->Name);
        return result;
    }
    // Counts by tab, not by Wins, where the log window takes place 0.
    FakeProject *project(int i) const { return static_cast<FakeProject *>(form->PC->widget(i)); }

    QTemporaryDir dir;
    QString app;
    QStringList params;
    int scriptRuns = 0;
    TSaveAnswer answer = TSaveAnswer::No;
    QMap<QString, TSaveAnswer> answers; // per window title, else answer
    bool confirmAnswer = true;
    int confirmations = 0;
    // Becomes null when the form is deleted, so a test may free it and create the next one in a
    // loop.
    QPointer<TFrmMain> form;
};

} // namespace

TEST_F(MainTest, withoutLibrarySection_loadsEveryPluginOnceInNameOrder_andRunsTheLateSwitchesOnce)
{
    configure("");
    const QString script = app + "hello.ifps3";
    // Creates the script as an empty file. The hook only counts the run and reads nothing from it.
    QFile(script).open(QIODevice::WriteOnly);
    params = {QStringLiteral("-e"), script};
    form = new TFrmMain();
    // Without a library section the plug-ins come from the package directory, sorted by name, and
    // each opens its page in that order.
    EXPECT_EQ(libraries(), (QStringList{"kelMainA.so", "kelMainB.so", "kelMainC.so"}));
    EXPECT_EQ(pages(), (QStringList{"kelMainA.so", "kelMainB.so", "kelMainC.so"}));
    EXPECT_EQ(scriptRuns, 1);
    EXPECT_FALSE(form->ExitRequested());
    // The log window is listed with the project windows; image 0 is the blank one.
    EXPECT_EQ(Wins->Count(), 4);
    EXPECT_EQ(Wins->GetForm(0), FrmLog.data());
    EXPECT_EQ(LibraryList->Images.size(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kelbasedesk"));
    // The log window shows in the bottom panel.
    form->show();
    EXPECT_TRUE(FrmLog->isVisible());
    EXPECT_TRUE(form->pLog->isVisible());
    // Its top-level window is the main window, so the log is docked there and does not float.
    EXPECT_EQ(FrmLog->window(), form.data());
    // The first project window made ObjRaise the error display.
    ASSERT_TRUE(kelError && kelError->OnError);
    // A single raised error has to reach both places: the error window, which must exist
    // afterwards, and the log.
    ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), QStringLiteral("boom"), {ttError});
    ASSERT_NE(FrmError, nullptr);
    EXPECT_TRUE(FrmLog->Lines().join('\n').contains("boom"));
}

TEST_F(MainTest, appOrder_loadsOnlyTheListedPluginsInKeyOrder)
{
    // App-02 stands before App-01 in the file, so the result shows that the key decides and not
    // the position. kelMainB.so is in the same directory but not listed, and must stay out.
    configure("", "[Library]\r\nApp-02=kelMainA.so\r\nApp-01=kelMainC.so\r\n");
    form = new TFrmMain();
    EXPECT_EQ(libraries(), (QStringList{"kelMainC.so", "kelMainA.so"}));
    EXPECT_EQ(pages(), (QStringList{"kelMainC.so", "kelMainA.so"}));
}

TEST_F(MainTest, lstpage_selectsItsPage_andOneBeyondThePagesIsIgnored_theFirstStartShowsTheConnections)
{
    // With three pages the valid numbers are 0 to 2. Both 7 and -3 fall outside and end on page 2,
    // exactly like a start with nothing stored.
    struct Case {
        QByteArray lstpage;
        int current;
    } cases[] = {{"1", 1}, {"2", 2}, {"7", 2}, {"-3", 2}, {"", 2}, {"0", 0}};
    for (const Case &c : cases) {
        // No page stored: the connections (kelMainC's project, the last page).
        configure(c.lstpage.isEmpty() ? QByteArray() : "LSTPAGE=" + c.lstpage + "\r\n");
        form = new TFrmMain();
        EXPECT_EQ(form->PC->currentIndex(), c.current) << c.lstpage.constData();
        // Ends this start completely, so the next case reads its own configuration anew.
        delete form.data();
    }
}

TEST_F(MainTest, shutdown_asksUnsavedWindowsLastFirst_thenClosesAndFreesInOrder_withoutAskingAgain)
{
    configure("TEMPORALY_DELETE_ON_EXIT=0\r\n");
    form = new TFrmMain();
    ASSERT_EQ(form->PC->count(), 3);
    // Only the first and the last window have changes; kelMainB.so in the middle must not be
    // asked.
    project(0)->modified = true;
    project(2)->modified = true;
    // Moves off the default page 2, so the stored LSTPAGE of 1 can only come from the page current
    // at the exit.
    form->PC->setCurrentIndex(1);
    answers = {{"kelMainC.so", TSaveAnswer::Yes}, {"kelMainA.so", TSaveAnswer::No}};
    form->close();
    EXPECT_TRUE(form->ShutdownDone());
    // Every window is asked before any closes; Yes saves, No does not; closing asks nothing again.
    EXPECT_EQ(events, (QStringList{"ask kelMainC.so", "save kelMainC.so", "ask kelMainA.so",
                                   "close kelMainC.so", "close kelMainB.so", "close kelMainA.so",
                                   "free kelMainA.so", "free kelMainB.so", "free kelMainC.so"}));
    // The settings, the add-in list and the library settings were written; the registry is empty.
    TIniFile ini(app + "Kelbase.ini");
    // The form has just written the file, so it is read again before its values are compared.
    ini.Reload();
    EXPECT_EQ(ini.ReadString("SETTINGS", "LSTPAGE", ""), "1");
    // The configuration had no library section. The order found at start-up was therefore written
    // as a new list.
    EXPECT_EQ(ini.ReadString("Library", "App-01", ""), "kelMainA.so");
    EXPECT_EQ(ini.ReadString("LIBRARY-KELMAINA.SO", "ALIAS", ""), "fixture");
    EXPECT_EQ(ini.ReadInteger("MAIN", "Width", 0), form->width());
    EXPECT_EQ(LibraryList->Count(), 0);
    form->close(); // a second close does not run the shutdown again
    // Still 9 entries: two questions and one save, three closes and three frees.
    EXPECT_EQ(events.size(), 9);
}

// A project window behind another tab is never brought up on its way out (it would make its
// pages only to free them): neither by the shutdown nor by "-exit".
TEST_F(MainTest, shutdownAndExit_bringUpNoWindowBehindAnotherTab)
{
    for (const bool exitSwitch : {false, true}) {
        // Page 0 has to be chosen explicitly, because without a stored page the last one would be
        // in front.
        configure("LSTPAGE=0\r\nTEMPORALY_DELETE_ON_EXIT=0\r\n");
        params = exitSwitch ? QStringList{QStringLiteral("-exit")} : QStringList{};
        form = new TFrmMain();
        form->show();
        ASSERT_EQ(form->PC->currentIndex(), 0);
        EXPECT_EQ(events.filter("show"), QStringList{"show kelMainA.so"});
        // Forgets the one show of the start, so each show counted from here on belongs to the way
        // out.
        events.clear();
        // With "-exit" the form is deleted without being closed, which is the path without a
        // shutdown.
        if (!exitSwitch)
            form->close();
        delete form.data();
        EXPECT_TRUE(events.filter("show").isEmpty()) << exitSwitch << qPrintable(events.join(", "));
        // Guards against an empty success: all three windows really went, they just were not
        // shown.
        EXPECT_EQ(events.filter("free").size(), 3);
        events.clear();
    }
}

// Cancel on any save question (or a save that fails) stops the exit: nothing is closed, saved
// or freed, and a later exit asks again.
TEST_F(MainTest, shutdown_cancelOnAnySaveQuestion_stopsTheExit_andLeavesEverythingAsItWas)
{
    // The windows are asked from the last page to the first. A Cancel for kelMainC.so therefore
    // ends the round before kelMainA.so is asked, while a No lets it go on.
    struct Case {
        const char *what;
        QMap<QString, TSaveAnswer> answers;
        QStringList asked;
    } cases[] = {
        {"Cancel on the first", {{"kelMainC.so", TSaveAnswer::Cancel}}, {"ask kelMainC.so"}},
        {"No, then Cancel",
         {{"kelMainC.so", TSaveAnswer::No}, {"kelMainA.so", TSaveAnswer::Cancel}},
         {"ask kelMainC.so", "ask kelMainA.so"}},
    };
    for (const Case &c : cases) {
        configure("TEMPORALY_DELETE_ON_EXIT=0\r\n");
        form = new TFrmMain();
        form->show();
        ASSERT_EQ(form->PC->count(), 3);
        project(0)->modified = true;
        project(2)->modified = true;
        // Showing the form has recorded a show event, which would otherwise stand before the
        // questions.
        events.clear();
        answers = c.answers;
        form->close();
        // Compares the whole list, so a save, a close or a free after the Cancel would fail here
        // as well.
        EXPECT_EQ(events, c.asked) << c.what;
        EXPECT_FALSE(form->ShutdownDone()) << c.what;
        EXPECT_TRUE(form->isVisible()) << c.what;
        EXPECT_EQ(form->PC->count(), 3) << c.what;
        // Four windows: the log and the three projects.
        EXPECT_EQ(Wins->Count(), 4) << c.what;
        EXPECT_EQ(LibraryList->Count(), 3) << c.what;
        TIniFile ini(app + "Kelbase.ini");
        ini.Reload();
        // The default "none" tells a missing key from an empty value: a stopped exit must not have
        // written the settings.
        EXPECT_EQ(ini.ReadString("SETTINGS", "LSTPAGE", "none"), "none") << c.what;

        // Asked again, No and Yes: the exit goes on, and closing asks nothing more.
        events.clear();
        answers = {{"kelMainC.so", TSaveAnswer::No}, {"kelMainA.so", TSaveAnswer::Yes}};
        form->close();
        EXPECT_TRUE(form->ShutdownDone()) << c.what;
        // The No for kelMainC.so leaves only its question, while the Yes for kelMainA.so is
        // followed at once by its save.
        EXPECT_EQ(events.mid(0, 3), (QStringList{"ask kelMainC.so", "ask kelMainA.so", "save kelMainA.so"}))
            << c.what;
        EXPECT_FALSE(events.mid(3).join(u' ').contains("ask")) << c.what;
        delete form.data();
    }
}

TEST_F(MainTest, placement_comesBackUnmovedAfterEveryRestart)
{
    configure("TEMPORALY_DELETE_ON_EXIT=0\r\n", "[Library]\r\nApp-01=kelMainB.so\r\n");
    const QRect placed(120, 140, 700, 450);
    form = new TFrmMain();
    form->show();
    // Sets the area inside the frame, and the later checks compare that same area.
    form->setGeometry(placed);
    ASSERT_TRUE(waitFor([this, placed] { return form->geometry() == placed; }));
    // Without a frame both rectangles are equal, and a mix-up of the two when storing the position
    // could not show. The test would then prove nothing, so it stops here.
    ASSERT_NE(form->frameGeometry(), form->geometry()) << "the platform draws no frame";
    form->close();
    delete form.data();
    // The second restart reads what the first one stored, so a shift by the frame's height that
    // comes with each start would be seen growing.
    for (int restart = 1; restart <= 2; ++restart) {
        form = new TFrmMain();
        form->show();
        EXPECT_TRUE(waitFor([this, placed] { return form->geometry() == placed; }))
            << "restart " << restart << ": " << form->geometry().y() << " instead of " << placed.y();
        form->close();
        delete form.data();
    }
}

TEST_F(MainTest, exitSwitch_quitsTheLoop_withoutShutdown_andLeavesTheConfigurationUntouched)
{
    configure("", "[Library]\r\nApp-01=kelMainB.so\r\n");
    // Taken before the start, to be compared byte by byte at the end.
    const QByteArray before = readAll(app + "Kelbase.ini");
    params = {QStringLiteral("-exit")};
    form = new TFrmMain();
    form->show();
    ASSERT_TRUE(form->ExitRequested());
    // An unsaved change would make a shutdown ask, and the question would appear in events.
    project(0)->modified = true;
    // Ends the loop with 7 after five seconds if the quit never comes, so the test fails instead
    // of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0); // the quit requested at start-up ends the loop
    EXPECT_FALSE(form->ShutdownDone());
    delete form.data();
    // Nobody was asked; the project window went before the settings; nothing was written.
    events.removeAll(QStringLiteral("show kelMainB.so"));
    EXPECT_EQ(events, QStringList{"free kelMainB.so"});
    EXPECT_EQ(readAll(app + "Kelbase.ini"), before);
    // Deleting the form also ended the settings, even though no shutdown ran.
    EXPECT_EQ(Properties, nullptr);
}

TEST_F(MainTest, temporaryDirectoryToEmpty_refusesRootHomeAndMissingDirectories)
{
    QDir(app).mkdir("tmp");
    // An empty result means that nothing may be deleted. An accepted directory comes back as its
    // canonical path with exactly one slash at the end, whether or not the setting had one.
    struct Case {
        QString setting;
        QString expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"/", ""},
        {"//", ""},
        {QDir::homePath(), ""},
        {QDir::homePath() + "/", ""},
        {app + "missing", ""},
        {app + "Kelbase.ini", ""},
        {app + "tmp", QFileInfo(app + "tmp").canonicalFilePath() + "/"},
        {app + "tmp/", QFileInfo(app + "tmp").canonicalFilePath() + "/"},
    };
    // Makes the last refused case a plain file that exists, so it differs from the missing path
    // above it.
    QFile(app + "Kelbase.ini").open(QIODevice::WriteOnly);
    for (const Case &c : cases)
        EXPECT_EQ(TemporaryDirectoryToEmpty(c.setting), c.expected) << c.setting.toStdString();
}

TEST_F(MainTest, shutdown_emptiesTheTemporaryDirectory_asTheSettingsSay)
{
    // The confirm field is the user's answer and confirmations the number of questions expected.
    // The answer matters only when both settings are 1: No then keeps the files. With deletion off
    // nobody is asked.
    struct Case {
        QByteArray settings;
        bool confirm;
        int confirmations;
        bool emptied;
    } cases[] = {
        {"TEMPORALY_DELETE_ON_EXIT=1\r\nTEMPORALY_CONFIRM_DELETE=0\r\n", true, 0, true},
        {"TEMPORALY_DELETE_ON_EXIT=1\r\nTEMPORALY_CONFIRM_DELETE=1\r\n", false, 1, false},
        {"TEMPORALY_DELETE_ON_EXIT=1\r\nTEMPORALY_CONFIRM_DELETE=1\r\n", true, 1, true},
        {"TEMPORALY_DELETE_ON_EXIT=0\r\nTEMPORALY_CONFIRM_DELETE=0\r\n", true, 0, false},
    };
    const QString tmp = app + "tmp"; // no trailing separator: the path is built with one
    for (const Case &c : cases) {
        // Also creates tmp itself on the first round.
        QDir(tmp).mkpath("sub");
        // One name with an extension, one hidden and one without an extension, so a file pattern
        // or a plain listing that skips some of them would be noticed.
        QFile(tmp + "/a.txt").open(QIODevice::WriteOnly);
        QFile(tmp + "/.hidden").open(QIODevice::WriteOnly);
        QFile(tmp + "/README").open(QIODevice::WriteOnly);
        configure("TEMPORALY_DIRECTORY=" + tmp.toUtf8() + "\r\n" + c.settings);
        // The counter belongs to the fixture and would otherwise add up over the cases.
        confirmations = 0;
        confirmAnswer = c.confirm;
        form = new TFrmMain();
        form->close();
        EXPECT_EQ(confirmations, c.confirmations) << c.settings.constData();
        EXPECT_EQ(QFile::exists(tmp + "/a.txt"), !c.emptied) << c.settings.constData();
        EXPECT_EQ(QFile::exists(tmp + "/.hidden"), !c.emptied) << c.settings.constData();
        EXPECT_EQ(QFile::exists(tmp + "/README"), !c.emptied) << c.settings.constData();
        EXPECT_TRUE(QDir(tmp + "/sub").exists()); // sub-directories stay
        delete form.data();
    }
    // A directory holding only a sub-directory is not empty: the question is asked.
    configure("TEMPORALY_DIRECTORY=" + tmp.toUtf8() +
              "\r\nTEMPORALY_DELETE_ON_EXIT=1\r\n"
              "TEMPORALY_CONFIRM_DELETE=1\r\n");
    confirmations = 0;
    form = new TFrmMain();
    form->close();
    EXPECT_EQ(confirmations, 1);
}

TEST_F(MainTest, newWindow_opensOneMoreConnectionsWindowEachTime)
{
    configure("", "[Library]\r\nApp-01=kelMainA.so\r\n");
    form = new TFrmMain();
    form->actNew->trigger();
    form->actNew->trigger();
    // One page comes from the plug-in and two from the action.
    ASSERT_EQ(form->PC->count(), 3);
    for (int i : {1, 2}) {
        ASSERT_TRUE(project(i)->root);
        EXPECT_EQ(project(i)->root->TypeObject, 101);
        EXPECT_EQ(project(i)->root->ID, 2);
    }
    // Both roots have the same type and ID but must be separate objects, because each window frees
    // its own.
    EXPECT_NE(project(1)->root.get(), project(2)->root.get());
    EXPECT_EQ(form->PC->tabText(1), "Projects"); // no language file here: the caption is not blank
    // The log, the plug-in's project and the two new windows.
    EXPECT_EQ(Wins->Count(), 4);
    EXPECT_EQ(FrmError, nullptr);
}

TEST_F(MainTest, newWindow_withoutAnAddInForConnections_reportsTheErrorAndStillOpens)
{
    configure("", "[Library]\r\nApp-01=kelMainA.so\r\n");
    form = new TFrmMain();
    // Unloads the only add-in but leaves its page open, which is why two pages are expected below.
    LibraryList->UnLoad("kelMainA.so"); // nothing answers for the connection list any more
    form->actNew->trigger();
    ASSERT_EQ(form->PC->count(), 2);
    // The new window gets its root even though filling it reported an error.
    EXPECT_TRUE(project(1)->root);
    ASSERT_NE(FrmError, nullptr);
}

TEST_F(MainTest, librarySettings_applyOnOk_andRevertOnCancel)
{
    configure("", "[Library]\r\nApp-01=kelMainA.so\r\nApp-02=kelMainB.so\r\n");
    form = new TFrmMain();
    // Looks the field up anew on each call, by the library's place in the list, so the checks read
    // the present value and not one kept from before the dialog.
    auto alias = [](int aLib) { return LibraryList->GetLibrary(aLib)->GetSetting(0)->GetFBN("alias"); };
    // Cancel has to come first: OK leaves "edited" behind, and the value "fixture" could not be
    // expected after it.
    struct Case {
        TModalResult result;
        QString expected;
    } cases[] = {{mrCancel, "fixture"}, {mrOk, "edited"}};
    for (const Case &c : cases) {
        int shown = 0;
        // Plays the user while the dialog is open: it edits the alias of both libraries and then
        // sets the button that ends the dialog.
        KelShowModalHook = [&](QWidget *aForm) {
            ++shown;
            // No override cursor counts as an arrow, so a missing wait cursor gives a failed
            // comparison and not a null access.
            EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                        : Qt::ArrowCursor,
                      Qt::WaitCursor);
            alias(0)->SetString("edited");
            alias(1)->SetString("edited");
            static_cast<TFrmLibrarySettings *>(aForm)->ModalResult = c.result;
        };
        form->actLibSetting->trigger();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(alias(0)->GetValue(), c.expected);
        EXPECT_EQ(alias(1)->GetValue(), c.expected);
        // The wait cursor must be taken back after Cancel as well as after OK.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MainTest, dialogsOfTheMenusShowModallyAndAreFreedAfterwards_helpAndHomePagesOpen)
{
    configure("", "[Library]\r\nApp-01=kelMainA.so\r\n");
    form = new TFrmMain();
    QStringList shown;
    // Records the form's name and returns at once, as if the dialog had been closed without a
    // choice.
    KelShowModalHook = [&](QWidget *aForm) { shown.append(aForm->objectName()); };
    form->actSettings->trigger();
    form->actAbout->trigger();
    form->actThanks->trigger();
    EXPECT_TRUE(form->actAddin->isEnabled());
    form->actAddin->trigger();
    EXPECT_EQ(shown, (QStringList{"FrmSetting", "FrmAbout", "FrmThanks", "FrmAddinList"}));
    EXPECT_EQ(FrmSetting, nullptr);
    EXPECT_EQ(FrmAbout, nullptr);
    EXPECT_EQ(FrmThanks, nullptr);
    ASSERT_NE(FrmAddinList, nullptr); // the add-in manager is kept for its next use
    EXPECT_EQ(FrmAddinList->GrdAdding->RowLimit(), LibraryList->Count());
    // Since the form keeps this one, the test frees it itself.
    delete FrmAddinList;
    QList<QUrl> opened;
    OpenUrlHook = [&](const QUrl &aUrl) {
        opened.append(aUrl);
        return true;
    };
    // A help page the program was installed without is said; one that is there opens.
    QStringList said;
    // Kept to be put back at the end, because this test replaces a hook that it did not set up.
    const auto message = KelShowMessageHook;
    KelShowMessageHook = [&](const QString &aText) { said << aText; };
    // This directory belongs to the program and not to the temporary directory, so real help pages
    // may be there. The two flags remember what existed, and the clean-up removes only what the
    // test added.
    const QString help = ProgramDir() + "Help/";
    const bool hadHelp = QFileInfo::exists(help + "topics.html");
    // The message can be tested only where the page is really missing; otherwise this part is left
    // out.
    if (!hadHelp) {
        form->actTopics->trigger();
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(help + "topics.html")) << said[0].toStdString();
    }
    QDir().mkpath(help);
    const bool hadIndex = QFileInfo::exists(help + "index.html");
    if (!hadIndex) {
        // An empty page is enough: the action checks that it exists, and the hook takes the
        // address without opening it.
        QFile page(help + "index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    form->actHelp->trigger();
    form->actURLHome->trigger();
    if (!hadIndex)
        QFile::remove(help + "index.html");
    if (!hadHelp)
        QDir().rmdir(help);
    KelShowMessageHook = message;
    // Only the help and the home page. The missing topics page must not have produced an address.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(help + "index.html"));
    EXPECT_EQ(opened[1].scheme(), "https");
}

// The dbTools menu: both BDE Administrator and ODBC open the user's ODBC data-source file, made
// empty and private when missing, kept as it is otherwise; Control Panel starts the first
// settings program found on the path, or nothing.
TEST_F(MainTest, dbToolsMenu_opensTheDataSourceFile_andStartsTheDesktopsSettings)
{
    configure("", "[Library]\r\nApp-01=kelMainA.so\r\n");
    form = new TFrmMain();
    QStringList entries;
    // Separators have no text of their own, so they are written as "-" to check their place too.
    for (QAction *a : form->mDbTools->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(form->mDbTools->title(), QStringLiteral("dbTools"));
    EXPECT_EQ(entries, (QStringList{"BDE Administrator", "ODBC", "-", "Control Panel"}));
    // Index 1 is the second place in the menu bar.
    EXPECT_EQ(form->MainMenu1->actions().indexOf(form->mDbTools->menuAction()), 1);

    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir home;
    // From here on the home directory is a temporary one, so the test never touches the
    // data-source file of the user who runs it.
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString odbc = home.filePath(QStringLiteral(".odbc.ini"));
    QList<QUrl> opened;
    OpenUrlHook = [&](const QUrl &aUrl) {
        opened.append(aUrl);
        return true;
    };
    form->actBDE->trigger();
    ASSERT_TRUE(QFileInfo::exists(odbc));
    EXPECT_EQ(QFileInfo(odbc).size(), 0);
    // Keeps only the read bits of group and others, and neither may be set.
    EXPECT_EQ(QFile::permissions(odbc) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QFile file(odbc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[shop]\nDriver=SQLite3\n");
    file.close();
    form->actODBC->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(odbc), QUrl::fromLocalFile(odbc)}));
    EXPECT_EQ(QFileInfo(odbc).size(), 22);

    // Fake settings programs that leave a mark naming themselves.
    const auto program = [&](const QString &aName) {
        QFile script(home.filePath(QStringLiteral("bin/") + aName));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\necho " + aName.toUtf8() + " > " +
                      QFile::encodeName(home.filePath("started")) + "\n"));
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    // The path now holds nothing but this directory, so settings programs installed on the machine
    // cannot be found. The scripts still run, since they name /bin/sh in full and echo is built
    // into the shell.
    qputenv("PATH", QFile::encodeName(home.filePath(QStringLiteral("bin"))));
    form->actControlPanel->trigger(); // none installed: nothing happens
    // Gives an empty string until a program has left its mark, which lets the wait below simply
    // ask again.
    const auto started = [&] {
        QFile mark(home.filePath(QStringLiteral("started")));
        return mark.open(QIODevice::ReadOnly) ? QString::fromUtf8(mark.readAll()).trimmed() : QString();
    };
    // Each program is added beside the earlier ones, which stay on the path. Every new one has to
    // win, so the list runs from the last choice to the first: gnome-control-center is preferred
    // to systemsettings, and that to xfce4-settings-manager.
    for (const char *name : {"xfce4-settings-manager", "systemsettings", "gnome-control-center"}) {
        SCOPED_TRACE(name);
        program(QLatin1String(name));
        // Removes the mark of the round before, so that only a program started now can satisfy the
        // wait.
        QFile::remove(home.filePath(QStringLiteral("started")));
        form->actControlPanel->trigger();
        EXPECT_TRUE(waitFor([&] { return started() == QLatin1String(name); })) << started().toStdString();
    }
    qputenv("PATH", oldPath);
    qputenv("HOME", oldHome);
}
