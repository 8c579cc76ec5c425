// The macro maker as a user meets it: the "Macros" page of the connections window, a script added
// through "Actions" → "Add Script" with its file made by "Vytvořit...", code typed, Ctrl+S, F9; then
// the script's properties changed through "Actions" → "Edit" and OK, and the library file read. A
// macro looping for ever is ended by Macro → Reset; one run from the Actions list by Esc, the status
// bar telling how meanwhile. Leaving the page or the program with a macro edit not saved asks
// whether to save it, and Cancel, Esc, a cancelled question about the changed file or a file that
// cannot be written keep the page with its edit.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <optional>

#include "fulldisk.h"
#include "kelcoretypes.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluprocesor.h"
#include "programtest.h"

namespace
{

class MacroScenario : public ProgramTest
{
protected:
    QString Read(const QString &aFile) const
    {
        QFile f(home.filePath(aFile));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).remove(u'\r') : QString();
    }
    // The actions directory with a library file that holds no macro yet.
    QString EmptyLibrary() const
    {
        const QString actions = home.filePath(QStringLiteral("Actions"));
        QDir().mkpath(actions);
        QFile library(actions + QStringLiteral("/default-actions.xml"));
        EXPECT_TRUE(library.open(QIODevice::WriteOnly));
        library.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Actions></Actions>\n");
        return actions;
    }
    // Clicks a menu button of the maker page and the entry of the menu it opens.
    static bool Menu(QWidget *aPage, const char *aButton, const QString &aEntry)
    {
        auto *button = aPage->findChild<QAbstractButton *>(QLatin1String(aButton));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return ClickMenuEntry(aEntry);
    }
    // The page "Macros" of the connections window, clicked open; nullptr when there is none.
    static QWidget *OpenMacrosPage()
    {
        if (!Projects() || !ShowTab(QStringLiteral("Macros")))
            return nullptr;
        return WaitFor<QWidget>(QStringLiteral("FrmMakerItem"));
    }
    // The Macros page opened, the macro "Loop" added, aLines typed into its source (each ended
    // by Return) and saved with Ctrl+S.
    void WriteLoop(const QStringList &aLines, QWidget *&aPage, QWidget *&aSource)
    {
        aPage = OpenMacrosPage();
        ASSERT_NE(aPage, nullptr) << "no Macros page";
        ASSERT_TRUE(AddScript(aPage, home.filePath(QStringLiteral("Actions/Loop.ifps3"))));
        aSource = aPage->findChild<QWidget *>(QStringLiteral("eSource"));
        ASSERT_NE(aSource, nullptr);
        aSource->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(aSource, Qt::Key_A, Qt::ControlModifier);
        for (const QString &line : aLines) {
            QTest::keyClicks(aSource, line);
            QTest::keyClick(aSource, Qt::Key_Return);
        }
        QTest::keyClick(aSource, Qt::Key_S, Qt::ControlModifier);
    }
    // Actions → Add Script: the properties dialog, "Vytvořit..." and its file dialog choosing
    // aScript, OK. False when a step could not be taken.
    bool AddScript(QWidget *aPage, const QString &aScript)
    {
        answers.Add([](QWidget *aForm) {
            auto *create = aForm->findChild<QAbstractButton *>(QStringLiteral("Button1"));
            ASSERT_NE(create, nullptr);
            // clicked after this answer: its file dialog is the next one answered
            QTimer::singleShot(0, create, [create] { QTest::mouseClick(create, Qt::LeftButton); });
        });
        answers.Add(ChooseFile(aScript));
        answers.Add([](QWidget *aForm) { ASSERT_TRUE(ClickButton(aForm, QStringLiteral("OK"))); });
        if (!Menu(aPage, "bAction", QStringLiteral("Add Script")))
            return false;
        const bool answered = waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); });
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
        return answered;
    }
};

} // namespace

TEST_F(MacroScenario, aScriptIsAddedWrittenSavedAndRun_andItsPropertiesReachTheLibraryFile)
{
    const QString actions = EmptyLibrary();

    Start();
    QWidget *page = OpenMacrosPage();
    ASSERT_NE(page, nullptr) << "no Macros page";

    // Add Script: the properties dialog, "Vytvořit..." and its file dialog, OK
    ASSERT_TRUE(AddScript(page, actions + QStringLiteral("/Hello.ifps3")));
    auto *tabs = page->findChild<QTabBar *>(QStringLiteral("Tabs"));
    ASSERT_TRUE(waitFor([&] { return tabs->count() == 1; }));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Macro No.1"));
    EXPECT_EQ(Read(QStringLiteral("Actions/Hello.ifps3")).split(u'\n', Qt::SkipEmptyParts).first(),
              QStringLiteral("Begin"));

    // the code typed over the new file's text, saved, run
    auto *source = page->findChild<QWidget *>(QStringLiteral("eSource"));
    ASSERT_NE(source, nullptr);
    source->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(source, QStringLiteral("begin Writeln('hello from the maker'); end."));
    QTest::keyClick(source, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Read(QStringLiteral("Actions/Hello.ifps3")).trimmed(),
              QStringLiteral("begin Writeln('hello from the maker'); end."));
    QTest::keyClick(source, Qt::Key_F9);
    EXPECT_TRUE(waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro ended."); }))
        << Read(QStringLiteral("Kelbase.log")).toStdString();
    EXPECT_TRUE(Read(QStringLiteral("Kelbase.log")).contains("hello from the maker"));

    // its properties: the caption changed, OK; the library file holds it
    auto *tree = page->findChild<QTreeWidget *>(QStringLiteral("tvAction"));
    ASSERT_TRUE(tree && tree->topLevelItemCount() == 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    answers.Add([](QWidget *aForm) {
        TypeInto(aForm->findChild<QLineEdit *>(QStringLiteral("eCaption")), QStringLiteral("Hello macro"));
        ASSERT_TRUE(ClickButton(aForm, QStringLiteral("OK")));
    });
    ASSERT_TRUE(Menu(page, "bAction", QStringLiteral("Edit")));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    const QString stored = Read(QStringLiteral("Actions/default-actions.xml"));
    EXPECT_TRUE(stored.contains(QStringLiteral("<caption>Hello macro</caption>"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("<scriptfilename>{act}/Hello.ifps3</scriptfilename>")))
        << stored.toStdString();
    EXPECT_TRUE(waitFor(
        [&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->text(0) == "Hello macro"; }));
}

// A new user's home has no actions directory: the first start makes it with the library file, so
// "Add Script" on the Macros page adds the macro there.
TEST_F(MacroScenario, onAFirstStart_AddScriptAddsTheMacroToTheLibraryFileTheStartMade)
{
    ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Actions"))));
    Start();
    EXPECT_TRUE(Read(QStringLiteral("Actions/default-actions.xml")).contains(QStringLiteral("<Actions>")));
    QWidget *page = OpenMacrosPage();
    ASSERT_NE(page, nullptr) << "no Macros page";
    ASSERT_TRUE(AddScript(page, home.filePath(QStringLiteral("Actions/First.ifps3"))));
    auto *tree = page->findChild<QTreeWidget *>(QStringLiteral("tvAction"));
    ASSERT_TRUE(waitFor([&] { return tree && tree->topLevelItemCount() == 1; }));
    const QString stored = Read(QStringLiteral("Actions/default-actions.xml"));
    EXPECT_TRUE(stored.contains(QStringLiteral("<scriptfilename>{act}/First.ifps3</scriptfilename>")))
        << stored.toStdString();
}

// A macro that loops for ever, run with F9: the program keeps handling the user's input, and the
// maker's Macro → Reset ends the run, which the log tells; the program works on afterwards.
TEST_F(MacroScenario, aLoopingMacro_isStoppedByReset_andTheRunSaysSo)
{
    Start();
    QWidget *page = nullptr, *source = nullptr;
    WriteLoop({QStringLiteral("var i: Integer; begin while True do i := i + 1; end.")}, page, source);
    ASSERT_FALSE(HasFatalFailure());

    // Once the run has begun and lets events in, the user picks Macro → Reset.
    bool reset = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, page, [&] {
        if (!RunningMacro || reset)
            return;
        user.stop();
        reset = Menu(page, "bMacro", QStringLiteral("Reset"));
        if (!reset && RunningMacro)
            RunningMacro->Stop(); // the test fails, but ends
    });
    user.start();
    QTest::keyClick(source, Qt::Key_F9); // the run starts after the key's event
    EXPECT_TRUE(waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro stopped."); }))
        << Read(QStringLiteral("Kelbase.log")).toStdString();
    user.stop();
    EXPECT_TRUE(reset) << "the Macro menu had no Reset";
    EXPECT_EQ(RunningMacro, nullptr);
    EXPECT_FALSE(Read(QStringLiteral("Kelbase.log")).contains(QStringLiteral("Macro ended.")));

    // The maker runs the next macro as before.
    QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(source, QStringLiteral("begin Writeln('still here'); end."));
    QTest::keyClick(source, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(source, Qt::Key_F9);
    EXPECT_TRUE(waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro ended."); }));
    EXPECT_TRUE(Read(QStringLiteral("Kelbase.log")).contains("still here"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The same looping macro as a command of the connections, double-clicked in the Actions list of
// the main window: the program does not freeze. A second command double-clicked meanwhile starts
// nothing; Esc ends the run, the log says so, and the program works on: the other command runs
// and the connection's database is reached.
TEST_F(MacroScenario, aLoopingMacroRunAsACommand_isStoppedByEsc_andTheProgramWorksOn)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    const QString actions = home.filePath(QStringLiteral("Actions"));
    QDir().mkpath(actions);
    const auto write = [&](const QString &aName, const QString &aText) {
        QFile f(actions + u'/' + aName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText.toUtf8());
    };
    const QString command =
        QStringLiteral("<Action><name>%1</name><typeobject>%2</typeobject><caption>%1</caption>"
                       "<state>2</state><scriptfilename>%3/%1.ifps3</scriptfilename></Action>");
    write(QStringLiteral("commands.xml"),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Actions>%1%2</Actions>\n")
              .arg(command.arg(QStringLiteral("Loop")).arg(KelCoreType::ConnectList).arg(actions),
                   command.arg(QStringLiteral("Hello")).arg(KelCoreType::ConnectList).arg(actions)));
    write(
        QStringLiteral("Loop.ifps3"),
        QStringLiteral(
            "var i: Integer;\nbegin\n  WriteToLog('the loop begins');\n  while True do i := i + 1;\nend.\n"));
    write(QStringLiteral("Hello.ifps3"), QStringLiteral("begin WriteToLog('hello from a command'); end.\n"));

    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());

    // Once the run lets events in, the user double-clicks the other command, then presses Esc.
    bool pressed = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!RunningMacro || pressed)
            return;
        user.stop();
        pressed = true;
        EXPECT_TRUE(RunCommand(QStringLiteral("Hello")));
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : FrmMain.data(), Qt::Key_Escape);
    });
    user.start();
    ASSERT_TRUE(RunCommand(QStringLiteral("Loop"))) << "no command Loop";
    EXPECT_TRUE(waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro stopped."); }))
        << Read(QStringLiteral("Kelbase.log")).toStdString();
    user.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(RunningMacro, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QString log = Read(QStringLiteral("Kelbase.log"));
    EXPECT_EQ(log.count(QStringLiteral("the loop begins")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Macro stopped.")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("hello from a command"))) << log.toStdString();

    // The other command runs now; the connection's tables are listed from its database.
    ASSERT_TRUE(RunCommand(QStringLiteral("Hello")));
    EXPECT_TRUE(waitFor([&] {
        return Read(QStringLiteral("Kelbase.log")).contains(QStringLiteral("hello from a command"));
    })) << Read(QStringLiteral("Kelbase.log")).toStdString();
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(waitFor([&] { return tables->model()->rowCount() == 1; }));
    EXPECT_EQ(CellText(Projects(), QStringLiteral("name"), 0), QStringLiteral("customer"));
    log = Read(QStringLiteral("Kelbase.log"));
    EXPECT_EQ(log.count(QStringLiteral("the loop begins")), 1) << log.toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The program started twice on one home by mistake. While this copy runs, a second Kelbase (run
// with a script) changes a setting and saves it, and a second copy of the macro library, read
// when this copy started, gets a macro; then the user adds a script on this copy's Macros page
// and closes it. The file keeps both macros, the setting stays as the other copy set it, and
// the log says once that another copy ran on the configuration.
TEST_F(MacroScenario, twoCopiesOnOneHome_keepEachOthersMacrosAndSettings_andTheLogSaysSo)
{
    const QString actions = EmptyLibrary();
    Start();
    TKelFileScriptList otherLibrary(nullptr);
    otherLibrary.LoadDir(actions);

    QFile script(home.filePath(QStringLiteral("other.pas")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "begin\n  Properties.Fields.FieldByName('showweb').AsString := '0';\n  Properties.Save;\nend.\n");
    script.close();
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    other.setProcessEnvironment(env);
    other.start(kelBinDir() + QStringLiteral("/Kelbase"),
                {QStringLiteral("-e"), script.fileName(), QStringLiteral("-exit")});
    ASSERT_TRUE(other.waitForFinished(120000)) << "the other copy did not end";
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(Read(QStringLiteral("Kelbase.ini")).contains(QStringLiteral("SHOWWEB=0")))
        << Read(QStringLiteral("Kelbase.ini")).toStdString();

    TKelFileScriptItem *file = otherLibrary.GetFileByName(QStringLiteral("default-actions.xml"));
    ASSERT_NE(file, nullptr);
    auto *macro = static_cast<TKelObjectScriptItem *>(
        file->Macros->AdoptItem(std::make_unique<TKelObjectScriptItem>(file->Macros.get())));
    macro->BeginEdit();
    macro->GetFBN(QStringLiteral("name"))->SetValue(QStringLiteral("macro_B"));
    macro->GetFBN(QStringLiteral("caption"))->SetValue(QStringLiteral("Macro of the other copy"));
    macro->GetFBN(QStringLiteral("scriptfilename"))->SetValue(QStringLiteral("{act}/B.ifps3"));
    ASSERT_TRUE(macro->ApplyEdit());
    macro->Save();

    QWidget *page = OpenMacrosPage();
    ASSERT_NE(page, nullptr) << "no Macros page";
    ASSERT_TRUE(AddScript(page, actions + QStringLiteral("/Hello.ifps3")));
    Stop();

    const QString stored = Read(QStringLiteral("Actions/default-actions.xml"));
    EXPECT_TRUE(stored.contains(QStringLiteral("<name>macro_B</name>"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("<scriptfilename>{act}/Hello.ifps3</scriptfilename>")))
        << stored.toStdString();
    EXPECT_TRUE(Read(QStringLiteral("Kelbase.ini")).contains(QStringLiteral("SHOWWEB=0")))
        << Read(QStringLiteral("Kelbase.ini")).toStdString();
    const QString log = Read(QStringLiteral("Kelbase.log"));
    EXPECT_EQ(log.count(QStringLiteral("Another copy of Kelbase is running on this configuration")), 1)
        << log.toStdString();
}

namespace
{

// How the user answers the question about a script file another program changed meanwhile.
struct ChangedScriptCase {
    const char *button; // of the question box
    const char *file;   // the file afterwards
    const char *shown;  // the editor's text afterwards
    bool asksOnClose;   // the edit is still unsaved
};

class MacroChangedFileScenario : public MacroScenario, public ::testing::WithParamInterface<ChangedScriptCase>
{
};

} // namespace

// A macro's script open on the Macros page, saved once, edited again; meanwhile another program
// writes the script file. Ctrl+S asks what to do: Yes writes the edit over the other program's
// change, No reads the file again into the editor (the edit is dropped), Cancel writes nothing
// and keeps the edit, which closing the window then offers to save.
TEST_P(MacroChangedFileScenario, ctrlSAsksFirst_andEachAnswerKeepsWhatItSays)
{
    const ChangedScriptCase c = GetParam();
    const QString actions = EmptyLibrary();
    Start();
    QWidget *page = OpenMacrosPage();
    ASSERT_NE(page, nullptr) << "no Macros page";
    ASSERT_TRUE(AddScript(page, actions + QStringLiteral("/Prices.ifps3")));
    auto *tabs = page->findChild<QTabBar *>(QStringLiteral("Tabs"));
    ASSERT_TRUE(waitFor([&] { return tabs->count() == 1; }));
    auto *source = page->findChild<QsciScintilla *>(QStringLiteral("eSource"));
    ASSERT_NE(source, nullptr);

    // saved once without anyone else touching the file: no question
    source->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(source, QStringLiteral("begin Writeln('first'); end."));
    QTest::keyClick(source, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Read(QStringLiteral("Actions/Prices.ifps3")).trimmed(),
              QStringLiteral("begin Writeln('first'); end."));

    // edited here; another program writes the file
    QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(source, QStringLiteral("begin Writeln('mine'); end."));
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; open(sys.argv[1], 'w').write(sys.argv[2])"),
                  home.filePath(QStringLiteral("Actions/Prices.ifps3")),
                  QStringLiteral("begin Writeln('theirs'); end.\n")});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);

    QString asked;
    answers.Add([&asked, &c](QWidget *aBox) {
        if (auto *box = qobject_cast<QMessageBox *>(aBox))
            asked = box->text();
        ASSERT_TRUE(ClickButton(aBox, QString::fromLatin1(c.button)));
    });
    source->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(source, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(asked.contains(QStringLiteral("Prices.ifps3"))) << asked.toStdString();
    EXPECT_EQ(Read(QStringLiteral("Actions/Prices.ifps3")).trimmed(), QString::fromLatin1(c.file));
    EXPECT_EQ(source->text().remove(u'\r').trimmed(), QString::fromLatin1(c.shown));

    // closing: the edit kept unsaved is offered for saving (No here); else nothing is asked
    if (c.asksOnClose)
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("Actions/Prices.ifps3")).trimmed(), QString::fromLatin1(c.file));
}

INSTANTIATE_TEST_SUITE_P(Answers, MacroChangedFileScenario,
                         ::testing::Values(ChangedScriptCase{"Yes", "begin Writeln('mine'); end.",
                                                             "begin Writeln('mine'); end.", false},
                                           ChangedScriptCase{"No", "begin Writeln('theirs'); end.",
                                                             "begin Writeln('theirs'); end.", false},
                                           ChangedScriptCase{"Cancel", "begin Writeln('theirs'); end.",
                                                             "begin Writeln('mine'); end.", true}),
                         [](const auto &aInfo) { return std::string(aInfo.param.button); });
// A looping script started by "Execute script" in the Actions list: while it loops, the status
// bar says that a script runs and that Esc stops it, and the busy cursor shows; Esc ends it, and
// the status bar and the cursor are as before.
TEST_F(MacroScenario, aLoopingScriptRunByExecuteScript_showsItRunsAndHowToStopIt_untilEscEndsIt)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    const QString script = home.filePath(QStringLiteral("loop.ifps3"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "var i: Integer;\nbegin\n  WriteToLog('the loop begins');\n  while True do i := i + 1;\nend.\n");
    }
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    auto *status = Projects()->findChild<QStatusBar *>(QStringLiteral("eStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();

    // Once the status bar tells of the run, what it says and the cursor are noted, and Esc pressed.
    QString told;
    std::optional<Qt::CursorShape> cursor;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!RunningMacro || status->currentMessage().isEmpty())
            return;
        user.stop();
        told = status->currentMessage();
        if (const QCursor *shown = QGuiApplication::overrideCursor())
            cursor = shown->shape();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : FrmMain.data(), Qt::Key_Escape);
    });
    user.start();
    answers.Add(ChooseFile(script));
    ASSERT_TRUE(RunCommand(QStringLiteral("Execute script"))) << "no command Execute script";
    EXPECT_TRUE(waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro stopped."); }))
        << Read(QStringLiteral("Kelbase.log")).toStdString();
    user.stop();
    EXPECT_EQ(told, QStringLiteral("A script is running. Press Esc to stop it."));
    EXPECT_EQ(cursor, std::optional(Qt::WaitCursor));
    EXPECT_EQ(RunningMacro, nullptr);
    EXPECT_TRUE(status->currentMessage().isEmpty()) << status->currentMessage().toStdString();
    EXPECT_TRUE(waitFor([] {
        return !QGuiApplication::overrideCursor() ||
               QGuiApplication::overrideCursor()->shape() != Qt::WaitCursor;
    }));
    const QString log = Read(QStringLiteral("Kelbase.log"));
    EXPECT_EQ(log.count(QStringLiteral("the loop begins")), 1) << log.toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A macro looping in the maker, each of its lines followed: the program's memory after ten times
// as many lines as at the first look has grown by far less than the lines would have kept (each
// line's tab image stayed in the pixmap cache), and Reset ends the run.
TEST_F(MacroScenario, aLoopingMacroInTheMaker_keepsTheProgramsMemoryFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the resident size tells nothing here";
#endif
    // The resident size of the program, in kB.
    const auto resident = [] {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return -1L;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        return -1L;
    };
    ASSERT_GT(resident(), 0);
    Start();
    QWidget *page = nullptr, *source = nullptr;
    WriteLoop({QStringLiteral("var i: Integer; begin"), QStringLiteral("while True do begin"),
               QStringLiteral("i := i + 1;"), QStringLiteral("i := i - 1;"), QStringLiteral("end;"),
               QStringLiteral("end.")},
              page, source);
    ASSERT_FALSE(HasFatalFailure());

    // The lines the maker follows are counted; the resident size is read after kFirst of them and
    // after ten times as many, then the user picks Macro → Reset.
    constexpr qint64 kFirst = 20000;
    qint64 lines = 0;
    long first = 0, last = 0;
    bool counting = false, reset = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, page, [&] {
        if (!RunningMacro || reset)
            return;
        if (!counting) {
            counting = true;
            RunningMacro->OnLineInfo = [&lines, shown = RunningMacro->OnLineInfo](
                                           void *aSender, quint32 aPosition, int aRow, int aCol) {
                ++lines;
                shown(aSender, aPosition, aRow, aCol);
            };
        }
        if (first == 0 && lines >= kFirst)
            first = resident();
        if (first != 0 && lines >= 10 * kFirst) {
            last = resident();
            user.stop();
            reset = Menu(page, "bMacro", QStringLiteral("Reset"));
            if (!reset && RunningMacro)
                RunningMacro->Stop(); // the test fails, but ends
        }
    });
    user.start();
    QTest::keyClick(source, Qt::Key_F9);
    ASSERT_TRUE(
        waitFor([&] { return Read(QStringLiteral("Kelbase.log")).contains("Macro stopped."); }, 600000))
        << Read(QStringLiteral("Kelbase.log")).toStdString();
    user.stop();
    EXPECT_TRUE(reset) << "the Macro menu had no Reset";
    ASSERT_GT(first, 0);
    ASSERT_GT(last, 0);
    EXPECT_LT(last - first, 4096) << "kB grown over " << 9 * kFirst << " lines";
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

namespace
{

// Where the user goes with a macro edit not saved.
enum class TMacroLeave { Node, Exit };

// How "Save the changed macros?" is answered, and what then holds.
struct MacroCloseCase {
    TMacroLeave way;
    const char *answer; // a button, or "Esc"
    bool saved;         // the edit is in the file
    bool left;          // the page (the program) went
};

class MacroCloseScenario : public MacroScenario, public ::testing::WithParamInterface<MacroCloseCase>
{
protected:
    // The program started with a stored connection (a node of another kind to go to), the Macros
    // page of the connection list with the macro "Prices" saved once as "first" and edited to
    // "mine", not saved.
    void StartWithAnEditedMacro(const QString &aScript)
    {
        Start();
        QWidget *page = nullptr;
        QsciScintilla *source = nullptr;
        EditedMacro(page, source, aScript);
        kept = page;
        editor = source;
    }
    void EditedMacro(QWidget *&aPage, QsciScintilla *&aSource, const QString &aScript)
    {
        const QString db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE t (n INTEGER)")});
        NewStoredConnection(QStringLiteral("shop"), db);
        ASSERT_FALSE(HasFatalFailure());
        aPage = OpenMacrosPage();
        ASSERT_NE(aPage, nullptr) << "no Macros page";
        ASSERT_TRUE(AddScript(aPage, aScript));
        aSource = aPage->findChild<QsciScintilla *>(QStringLiteral("eSource"));
        ASSERT_NE(aSource, nullptr);
        aSource->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(aSource, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(aSource, first);
        QTest::keyClick(aSource, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(ReadFile(aScript), first);
        QTest::keyClick(aSource, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(aSource, mine);
    }
    static QString ReadFile(const QString &aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).remove(u'\r').trimmed()
                                           : QString();
    }
    // The next question box answered with aButton ("Esc" presses Escape); its text noted.
    void Answer(const QString &aButton)
    {
        answers.Add([this, aButton](QWidget *aBox) {
            auto *box = qobject_cast<QMessageBox *>(aBox);
            asked << (box ? box->text() : aBox->windowTitle());
            if (aButton == QStringLiteral("Esc"))
                QTest::keyClick(aBox, Qt::Key_Escape);
            else
                EXPECT_TRUE(ClickButton(aBox, aButton)) << aButton.toStdString();
        });
    }
    static bool Running() { return FrmMain && FrmMain->isVisible() && !FrmMain->ShutdownDone(); }
    // The page is still there with the edit: the text typed, its tab marked changed.
    void KeepsTheEdit() const
    {
        ASSERT_TRUE(kept) << "the page went";
        EXPECT_TRUE(kept->isVisible());
        EXPECT_EQ(editor->text().remove(u'\r').trimmed(), mine);
        auto *tabs = kept->findChild<QTabBar *>(QStringLiteral("Tabs"));
        ASSERT_TRUE(tabs && tabs->count() == 1);
        EXPECT_EQ(tabs->tabData(0).toInt() & 1, 1) << "the tab is not marked changed";
    }

    static inline const QString first = QStringLiteral("begin Writeln('first'); end.");
    static inline const QString mine = QStringLiteral("begin Writeln('mine'); end.");
    static inline const QString question = QStringLiteral("Save the changed macros?");
    QStringList asked;
    QPointer<QWidget> kept; // the Macros page
    QPointer<QsciScintilla> editor;
};

} // namespace

// A macro edited on the Macros page and not saved; then another node of the tree clicked, or
// System -> Exit. "Save the changed macros?" offers Yes, No and Cancel: Yes writes the edit and
// goes on, No goes on without it, Cancel and Esc keep the page with its edit (and the program
// running); the script file is read afterwards.
TEST_P(MacroCloseScenario, leavingWithAChangedMacro_asksYesNoCancel_andEachAnswerKeepsWhatItSays)
{
    const MacroCloseCase c = GetParam();
    const QString script = EmptyLibrary() + QStringLiteral("/Prices.ifps3");
    StartWithAnEditedMacro(script);
    ASSERT_FALSE(HasFatalFailure());
    TKelObject *shown = Projects()->CurrentObject();

    Answer(QString::fromLatin1(c.answer));
    if (c.way == TMacroLeave::Node)
        ClickNode(QStringLiteral("shop"));
    else
        SystemExit();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(ReadFile(script), c.saved ? mine : first);

    if (c.way == TMacroLeave::Exit) {
        EXPECT_EQ(Running(), !c.left);
    } else {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(Projects()->CurrentObject() == shown, !c.left);
        EXPECT_EQ(tree->currentItem()->text(0),
                  c.left ? QStringLiteral("shop") : tree->topLevelItem(0)->text(0));
    }
    if (!c.left) {
        KeepsTheEdit();
        // At the end the edit is still offered: No leaves the file as it was.
        Answer(QStringLiteral("No"));
    }
    Stop();
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(script), c.saved ? mine : first);
}

INSTANTIATE_TEST_SUITE_P(Answers, MacroCloseScenario,
                         ::testing::Values(MacroCloseCase{TMacroLeave::Node, "Yes", true, true},
                                           MacroCloseCase{TMacroLeave::Node, "No", false, true},
                                           MacroCloseCase{TMacroLeave::Node, "Cancel", false, false},
                                           MacroCloseCase{TMacroLeave::Node, "Esc", false, false},
                                           MacroCloseCase{TMacroLeave::Exit, "Yes", true, true},
                                           MacroCloseCase{TMacroLeave::Exit, "No", false, true},
                                           MacroCloseCase{TMacroLeave::Exit, "Cancel", false, false},
                                           MacroCloseCase{TMacroLeave::Exit, "Esc", false, false}),
                         [](const auto &aInfo) {
                             return std::string(aInfo.param.way == TMacroLeave::Node ? "Node" : "Exit") +
                                    aInfo.param.answer;
                         });

// System -> Exit with a macro edited here while another program wrote its file: Yes to the save
// question, then Cancel on the question about the changed file keeps the program and the edit,
// the other program's text in the file. Asked again, Yes and Yes write the edit over it.
TEST_F(MacroCloseScenario, exitWithTheFileChangedMeanwhile_cancelOnTheFileQuestion_keepsTheProgramAndTheEdit)
{
    const QString script = EmptyLibrary() + QStringLiteral("/Prices.ifps3");
    StartWithAnEditedMacro(script);
    ASSERT_FALSE(HasFatalFailure());
    const QString theirs = QStringLiteral("begin Writeln('theirs'); end.");
    putFile(script, theirs.toUtf8() + '\n');

    Answer(QStringLiteral("Yes"));
    Answer(QStringLiteral("Cancel"));
    SystemExit();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], question);
    EXPECT_TRUE(asked[1].contains(QStringLiteral("Prices.ifps3"))) << asked[1].toStdString();
    EXPECT_TRUE(Running());
    KeepsTheEdit();
    EXPECT_EQ(ReadFile(script), theirs);

    asked.clear();
    Answer(QStringLiteral("Yes"));
    Answer(QStringLiteral("Yes"));
    SystemExit();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !Running(); }));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(ReadFile(script), mine);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The macro's file lies on a disk that is full by the time of System -> Exit: Yes to the save
// question tells which file was not written, and the program stays with the edit. With room
// again the exit writes it.
TEST_F(MacroCloseScenario, exitWhenTheMacroCannotBeWritten_saysWhy_andKeepsTheProgramAndTheEdit)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    EmptyLibrary();
    const QString script = disk.path() + QStringLiteral("Prices.ifps3");
    StartWithAnEditedMacro(script);
    ASSERT_FALSE(HasFatalFailure());
    disk.fill();

    Answer(QStringLiteral("Yes"));
    SystemExit();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && FrmError && FrmError->isVisible(); }))
        << answers.unexpected.join(u'\n').toStdString();
    EXPECT_EQ(asked, QStringList{question});
    const QString shown = FrmError->eError->toPlainText();
    EXPECT_TRUE(shown.contains(script)) << shown.toStdString();
    EXPECT_TRUE(Running());
    KeepsTheEdit();
    EXPECT_EQ(ReadFile(script), first);
    QTest::keyClick(FrmError, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return !FrmError || !FrmError->isVisible(); }));

    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral(".filler")));
    Answer(QStringLiteral("Yes"));
    SystemExit();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !Running(); }));
    EXPECT_EQ(ReadFile(script), mine);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
