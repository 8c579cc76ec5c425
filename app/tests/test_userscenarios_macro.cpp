// The macro maker as a user meets it: the "Macros" page of the connections window, a script added
// through "Actions" → "Add Script" with its file made by "Vytvořit...", code typed, Ctrl+S, F9; then
// the script's properties changed through "Actions" → "Edit" and OK, and the library file read. A
// macro looping for ever is ended by Macro → Reset.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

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
    const QString actions = home.filePath(QStringLiteral("Actions"));
    QDir().mkpath(actions);
    QFile library(actions + QStringLiteral("/default-actions.xml"));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Actions></Actions>\n");
    library.close();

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
    QWidget *page = OpenMacrosPage();
    ASSERT_NE(page, nullptr) << "no Macros page";
    ASSERT_TRUE(AddScript(page, home.filePath(QStringLiteral("Actions/Loop.ifps3"))));
    auto *source = page->findChild<QWidget *>(QStringLiteral("eSource"));
    ASSERT_NE(source, nullptr);
    source->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(source, QStringLiteral("var i: Integer; begin while True do i := i + 1; end."));
    QTest::keyClick(source, Qt::Key_S, Qt::ControlModifier);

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
