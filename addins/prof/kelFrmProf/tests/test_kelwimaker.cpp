// The macro maker page and the macro properties dialog: the tree of a type's macros, tabs,
// adding folders and scripts, the properties' OK and script file, saving, closing, breakpoints,
// the debugger and the editor tools.
#include <QAction>
#include <QFile>
#include <QProxyStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "codes.h"
#include "kelcreatefrmprof.h"
#include "keldialoganswers.h"
#include "kelfwimaker.h"
#include "kellitetypes.h"
#include "kelufilescript.h"
#include "kelwimaker.h"
#include "proftest.h"
#include "registry.h"
#include "tbedit.h"

namespace
{

const QString threeRows =
    QStringLiteral("begin\n  Writeln('one');\n  Writeln('two');\n  Writeln('three');\nend.");

} // namespace

// Fixture that drives the real page against files in a test folder. A test writes scripts with
// write(), loads macro definitions with library(), makes the page with open(), then triggers its
// actions or sends it keys. Results are read back through tree(), marks(), the files, and the log
// and error hooks. The library list, the hooks and the registry file name are global state, which
// is why TearDown has to undo them.
class MacroMaker : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        startProf();
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        SetRegistryFileName(app + "registry.ini");
        actions = app + "Actions/";
        QDir().mkpath(actions);
        // Both hooks capture this and sit in global objects, so TearDown must clear them before
        // the fixture is gone.
        Properties->OnAddToLog = [this](const QString &aText) { log << aText; };
        // The error's code is kept instead of its message, so tests compare stable strings such as
        // "insight_not_editor".
        kelError->OnError = [this](const QString &, TSetKelRaiseType) { errors << kelError->Code; };
    }
    void TearDown() override
    {
        // The page goes first, while the library list whose macros it shows and the hooks it
        // reports to are still in place.
        maker.reset();
        // A test that never calls library() leaves saved null, and then the global list must stay
        // as it is.
        if (saved)
            LibraryList->Scripts = std::move(saved);
        Properties->OnAddToLog = nullptr;
        kelError->OnError = nullptr;
        SetRegistryFileName(QString());
        ProfTest::TearDown();
    }
    // The ASSERT needs a void function and leaves just this helper when the file can't be opened:
    // the failure is recorded, but the calling test runs on.
    static void write(const QString &aFile, const QString &aText)
    {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aText.toUtf8());
    }
    // Carriage returns are removed so that comparisons hold with either kind of line end. A file
    // that can't be opened reads as an empty string, the same as an empty file.
    static QString read(const QString &aFile)
    {
        QFile file(aFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).remove(u'\r') : QString();
    }
    // Builds one library entry: action("A", 107, "{act}a.ifps3", 2) has the name A and the caption
    // "A caption". macro() looks up by the name, select() by the caption. The texts go into the
    // XML unescaped and through chained arg() calls, so they must hold neither markup nor place
    // markers like %4. The tests pass state 3 for a folder and 6 for the editor tool.
    static QString action(const QString &aName, int aType, const QString &aScript, int aState,
                          const QString &aChildren = {})
    {
        return QString("<Action><name>%1</name><typeobject>%2</typeobject><scriptfilename>%3</scriptfilename>"
                       "<caption>%1 caption</caption><state>%4</state>%5</Action>")
            .arg(aName)
            .arg(aType)
            .arg(aScript)
            .arg(aState)
            .arg(aChildren.isEmpty() ? QString() : "<Children>" + aChildren + "</Children>");
    }
    // The library files (name, actions) loaded as the macro library.
    void library(const std::vector<std::pair<QString, QString>> &aFiles)
    {
        // An empty body still gives a file with an <Actions> root, which is how tests start from a
        // library without macros. Files from an earlier call stay in the folder and are loaded
        // again.
        for (const auto &[name, body] : aFiles)
            write(actions + name, "<Actions>" + body + "</Actions>");
        // The present list must be moved out before the next line assigns a new one, as the
        // assignment would destroy it.
        saved = std::move(LibraryList->Scripts);
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        LibraryList->Scripts->LoadDir(actions);
    }
    // The page as a project window makes it, for an object of type 107.
    TKelMakerItem *open()
    {
        // This frees the object of an earlier page, so a test that opens a second page resets
        // maker first.
        shown = std::make_unique<TKelListObject>(nullptr);
        shown->TypeObject = KelLiteType::Table;
        TKelVMakerItem factory;
        // EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(factory.CanCreateTo(shown.get()));
        // If the view is of another type the cast gives null, open() returns null and the caller's
        // ASSERT_TRUE stops the test.
        maker.reset(dynamic_cast<TKelMakerItem *>(factory.CreateView(nullptr, shown.get())));
        return maker.get();
    }
    // Captions in the order of the tree, a parent before its children, for example "F caption", "
    // Inner caption". The indent tells a child from a top item but not how deep it lies: a
    // grandchild would get the same two spaces.
    QStringList tree() const
    {
        QStringList captions;
        for (QTreeWidgetItemIterator it(maker->tvAction); *it; ++it)
            captions << QString((*it)->parent() ? "  " : "") + (*it)->text(0);
        return captions;
    }
    // Selects by caption at any depth. The caption has to be unique in the tree; with no match or
    // several the helper fails and leaves the old selection as it was.
    void select(const QString &aCaption)
    {
        const QList<QTreeWidgetItem *> found =
            maker->tvAction->findItems(aCaption, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << aCaption.toStdString();
        maker->tvAction->clearSelection();
        found.first()->setSelected(true);
    }
    // Goes through the library files in list order and returns the first macro of that name, or
    // null when no file has it.
    TKelObjectScriptItem *macro(const QString &aName) const
    {
        for (int f = 0; f < LibraryList->Scripts->Count(); ++f)
            if (TKelObjectScriptItem *m = LibraryList->Scripts->GetFile(f)->Macros->GetScriptByName(aName))
                return m;
        return nullptr;
    }
    // Types into the properties dialog the modal hook is given, then OK (or Cancel).
    static ScopedDialogAnswers::TFormAnswer properties(std::function<void(TFrmKelMacroItem1 *)> aEdit,
                                                       bool aOk = true)
    {
        // The answer runs later, when the dialog opens, so it holds copies of both parameters;
        // references would be dangling by then.
        return [aEdit, aOk](QWidget *aForm) {
            auto *form = dynamic_cast<TFrmKelMacroItem1 *>(aForm);
            ASSERT_NE(form, nullptr);
            // properties(nullptr) makes an empty function, and calling that would throw.
            if (aEdit)
                aEdit(form);
            (aOk ? form->actOk : form->ActCancel)->trigger();
        };
    }
    static void type(TTbEdit *aEdit, const QString &aText)
    {
        aEdit->setText(aText);
        aEdit->ExitEdit(aEdit); // as when the focus leaves it
    }
    // The state mark stored with the tab. A tab without data, or an index with no tab, also gives
    // 0, so 0 means neither modified nor running.
    int marks(int aTab) const { return maker->Tabs->tabData(aTab).toInt(); }

    // Ends in a slash, so file names are appended directly. Scripts in the library refer to this
    // folder as {act}.
    QString actions;
    QStringList log;
    QStringList errors;
    std::unique_ptr<TKelFileScriptList> saved;
    // Declared before maker, so it is destroyed after the page that was made for it.
    std::unique_ptr<TKelListObject> shown;
    std::unique_ptr<TKelMakerItem> maker;
};

// The page is made for every object a project window shows, mostly behind another tab: the
// images of its commands are read when they are first drawn, and look as the style's.
TEST_F(MacroMaker, theCommandsImagesAreReadWhenFirstDrawn)
{
    class CountingStyle : public QProxyStyle
    {
    public:
        // Mutable because standardIcon() is const and has to count.
        mutable int Icons = 0; // the images of the page's commands (tool bars ask their own)
        QIcon standardIcon(StandardPixmap aIcon, const QStyleOption *aOption,
                           const QWidget *aWidget) const override
        {
            static const QList<StandardPixmap> commands{
                SP_DialogSaveButton,  SP_DialogOpenButton, SP_MediaPlay,
                SP_DialogApplyButton, SP_MediaStop,        SP_MediaSeekForward,
                SP_MediaSkipForward,  SP_BrowserReload,    SP_DriveHDIcon};
            // contains() adds 1 for an icon in the list and 0 for others, so icons the tool bars
            // ask for themselves don't spoil the zero expected before the page is shown.
            Icons += commands.contains(aIcon);
            return QProxyStyle::standardIcon(aIcon, aOption, aWidget);
        }
    };
    // The name is kept, not the pointer: setStyle() deletes the style it replaces.
    const QString before = QApplication::style()->name();
    auto *style = new CountingStyle(); // the application owns it
    QApplication::setStyle(style);

    ASSERT_TRUE(open());
    EXPECT_EQ(style->Icons, 0);
    maker->resize(800, 500);
    maker->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(maker.get()));
    // Lets paint events still waiting after the exposure run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_GT(style->Icons, 0);
    // This call raises the counter too, so it must come after the check that drawing did.
    const QIcon own = style->standardIcon(QStyle::SP_DialogSaveButton, nullptr, nullptr);
    // QIcon has no comparison, so the rendered pixels are compared.
    EXPECT_EQ(maker->actSave->icon().pixmap(16).toImage(), own.pixmap(16).toImage());
    // The page goes before the counting style, which the next line deletes.
    maker.reset();
    QApplication::setStyle(before);
}

// Behind its tab the page has its tree and commands but no editor: the editor is made when the
// page is first shown, or when a macro is opened in it.
TEST_F(MacroMaker, theEditorIsMadeWhenThePageIsFirstShownOrAMacroIsOpened)
{
    write(actions + "a.ifps3", threeRows);
    library({{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2)}});
    // The second pass never shows the page, which proves that OpenMacro() makes the editor by
    // itself. The library is loaded once and serves both passes.
    for (const bool shownFirst : {true, false}) {
        ASSERT_TRUE(open());
        EXPECT_EQ(tree(), QStringList({"A caption"}));
        EXPECT_EQ(maker->eSource, nullptr);
        EXPECT_EQ(maker->Tabs, nullptr);
        if (shownFirst) {
            maker->resize(800, 500);
            maker->show();
            ASSERT_NE(maker->eSource, nullptr);
            EXPECT_TRUE(maker->eSource->isVisible());
            EXPECT_TRUE(maker->Tabs->isVisible());
            EXPECT_TRUE(maker->ToolBar1->isVisible());
        }
        ASSERT_NE(maker->OpenMacro(macro("A")), nullptr);
        ASSERT_NE(maker->eSource, nullptr);
        EXPECT_EQ(maker->eSource->text(), threeRows) << shownFirst;
        EXPECT_EQ(maker->Tabs->count(), 1);
        maker.reset();
    }
}

TEST_F(MacroMaker, TreeShowsTheTypesMacrosWithTheirChildren_andTabsOpenOnceEach)
{
    write(actions + "a.ifps3", threeRows);
    // "Other" has type 52 and must be absent from the page of a type 107 object. "Gone" names a
    // script file that is never written. "A" and "Inner" share one script file.
    library({{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2) +
                                         action("Other", 52, "{act}a.ifps3", 2) +
                                         action("F", 107, "", 3, action("Inner", 107, "{act}a.ifps3", 2))},
             {"more.xml", action("Gone", 107, "{act}missing.ifps3", 2)}});
    ASSERT_TRUE(open());
    EXPECT_EQ(tree(), QStringList({"A caption", "F caption", "  Inner caption", "Gone caption"}));

    // nothing open: the tab commands are disabled and their keys do nothing; Delete never works
    for (QAction *a : {maker->actSave, maker->actExecute, maker->actCompile, maker->actStepInto,
                       maker->actStepOver, maker->actBreakPoint, maker->actReset, maker->actClose,
                       maker->actSaveAll, maker->actEditor, maker->actEditMacro, maker->actDelete})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    maker->EnsureEditor(); // as when the page is shown
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    // Sent straight to the editor, so neither focus nor a visible window is needed.
    QCoreApplication::sendEvent(maker->eSource, &f9);
    EXPECT_FALSE(log.join("\n").contains("one"));

    select("Inner caption");
    EXPECT_TRUE(maker->actEditor->isEnabled());
    maker->actEditor->trigger();
    select("A caption");
    maker->actEditor->trigger();
    maker->actEditor->trigger(); // already open: its tab is activated
    // Inner took tab 0 and A tab 1. Both use a.ifps3, so tabs opened from the tree belong to
    // macros, not to files; the third trigger found A's tab and added none.
    ASSERT_EQ(maker->Tabs->count(), 2);
    EXPECT_EQ(maker->Tabs->currentIndex(), 1);
    EXPECT_EQ(maker->Tabs->tabText(1), "A caption");
    EXPECT_EQ(maker->eSource->text(), threeRows);
    EXPECT_TRUE(maker->actExecute->isEnabled());
    EXPECT_FALSE(maker->actDelete->isEnabled());

    select("F caption"); // a folder has no script to show
    maker->actEditor->trigger();
    select("Gone caption"); // its file is missing: reported, no tab
    maker->actEditor->trigger();
    EXPECT_EQ(maker->Tabs->count(), 2);
    EXPECT_TRUE(errors.contains("script_file_doesnt_exists"));

    // the same file through "Open...": the tab of that file is activated
    ScopedDialogAnswers answers;
    answers.files = {actions + "a.ifps3", actions + "a.ifps3"};
    // Both tabs hold a.ifps3. Starting from tab 0, the command has to end there and add no third
    // tab.
    maker->Tabs->setCurrentIndex(0);
    maker->actOpen->trigger();
    EXPECT_EQ(maker->Tabs->count(), 2);
    EXPECT_EQ(maker->Tabs->currentIndex(), 0);
}

TEST_F(MacroMaker, AddedScriptsAreNumberedAndTakeTheRegisteredOwner_andOkWritesTheLibraryAndOpensTheTab)
{
    {
        // The block ends reg before the page is opened.
        TRegistry reg;
        reg.RootKey = TRootKey::LocalMachine;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion", true));
        reg.WriteString("RegisteredOwner", "Jana Nováková");
        reg.WriteString("RegisteredEmail", "jana@example.org");
    }
    // The second file shows that a new macro is offered default-actions.xml even when there are
    // others to choose from.
    library({{"default-actions.xml", ""}, {"other.xml", ""}});
    ASSERT_TRUE(open());
    ScopedDialogAnswers answers;
    QStringList seen;
    // each dialog: what it shows, then a new script file chosen through "Vytvořit..."
    const auto confirm = [&](const QString &aFile) {
        // aFile is copied because confirm() has returned by the time the dialog opens; answers and
        // seen live until the test ends and are shared by reference.
        return properties([&, aFile](TFrmKelMacroItem1 *aForm) {
            // Noted before anything is edited, so it holds the values the dialog itself proposes.
            seen << aForm->eName->text() + "|" + aForm->eCaption->text() + "|" + aForm->eCreator->text() +
                        "|" + aForm->eEmail->text() + "|" + aForm->eXMLFile->currentText() + "|" +
                        aForm->eTypeObject->text();
            // The file answer must be queued before the click, because the button asks for the
            // file at once.
            answers.files.push_back(aFile);
            aForm->Button1->click();
        });
    };
    answers.forms = {confirm(actions + "First.ifps3"), confirm(actions + "Second.ifps3")};
    maker->actAddScript->trigger();
    maker->actAddScript->trigger();
    EXPECT_EQ(seen,
              QStringList({"macro_1|Macro No.1|Jana Nováková|jana@example.org|default-actions.xml|107",
                           "macro_2|Macro No.2|Jana Nováková|jana@example.org|default-actions.xml|107"}));
    EXPECT_EQ(tree(), QStringList({"Macro No.1", "Macro No.2"}));
    ASSERT_EQ(maker->Tabs->count(), 2);
    EXPECT_EQ(maker->Tabs->tabText(1), "Macro No.2");
    // the script file keeps the case of its name and holds exactly three lines
    EXPECT_EQ(macro("macro_2")->GetFBN("scriptfilename")->GetString(), QString("{act}/Second.ifps3"));
    // Empty parts are skipped so that a line break at the end of the file doesn't count as a
    // fourth line.
    EXPECT_EQ(read(actions + "Second.ifps3").split(u'\n', Qt::SkipEmptyParts),
              QStringList({"Begin", "  { enter macro code here }", "end."}));
    const QString stored = read(actions + "default-actions.xml");
    EXPECT_TRUE(stored.contains("<name>macro_2</name>")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("<creator>Jana Nováková</creator>")) << stored.toStdString();

    // a folder confirmed with no script file: accepted, no tab
    answers.forms = {properties(nullptr)};
    maker->actAddFolder->trigger();
    // Folders have their own numbering: this one is No.1 although two macros exist.
    EXPECT_EQ(tree(), QStringList({"Macro No.1", "Macro No.2", "Folder No.1"}));
    EXPECT_EQ(maker->Tabs->count(), 2);
}

TEST_F(MacroMaker, theScriptFileMadeByCreate_showsInTheDialogAtOnce)
{
    library({{"default-actions.xml", ""}});
    ASSERT_TRUE(open());
    ScopedDialogAnswers answers;
    QString shown;
    answers.forms = {properties([&](TFrmKelMacroItem1 *aForm) {
        answers.files.push_back(actions + "Third.ifps3");
        aForm->Button1->click();
        // Read before properties() triggers OK, so the name must appear through the button alone.
        // The local shown hides the fixture's member of that name.
        shown = aForm->eScriptFileName->text();
    })};
    maker->actAddScript->trigger();
    EXPECT_EQ(shown, QString("{act}/Third.ifps3"));
}

TEST_F(MacroMaker,
       WithoutTheRegistryKeyTheAuthorIsEmptyAndTheKeyIsNotMade_withoutDefaultActionsNothingIsAdded)
{
    library({{"default-actions.xml", ""}});
    ASSERT_TRUE(open());
    ScopedDialogAnswers answers;
    // A start value the dialog can't give, so that an answer which never ran isn't taken for an
    // empty author.
    QString creator = "unset";
    answers.forms = {properties([&](TFrmKelMacroItem1 *aForm) { creator = aForm->eCreator->text(); }, false)};
    maker->actAddFolder->trigger();
    EXPECT_EQ(creator, "");
    EXPECT_EQ(tree(), QStringList()); // cancelled: the new folder is dropped
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    // The dialog has looked for the author by now, and that must not have made the key.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion"));

    maker.reset();
    library({{"mine.xml", ""}}); // no default-actions.xml: nothing added, a log line
    ASSERT_TRUE(open());
    // The file from the first library() call was still in the folder and was loaded again. It is
    // removed and the list loaded anew, with the page already open.
    QFile::remove(actions + "default-actions.xml");
    LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
    LibraryList->Scripts->LoadDir(actions);
    maker->actAddScript->trigger();
    // The one dialog is that of the cancelled folder; adding the script opened none.
    EXPECT_EQ(answers.modals, 1);
    EXPECT_TRUE(log.join("\n").contains("default-actions.xml")) << log.join("\n").toStdString();
}

TEST_F(MacroMaker, PropertiesOkThatIsRefusedWritesNothing_andAChangedTypeRefillsBothLists)
{
    write(actions + "a.ifps3", threeRows);
    library(
        {{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2) + action("B", 107, "{act}a.ifps3", 2)}});
    const QString before = read(actions + "default-actions.xml");
    ASSERT_TRUE(open());
    // Both lists are filled before the edit, so the counts checked later show that the change of
    // type refilled them: type 107 goes from two macros to one, and type 52 holds the moved one.
    TKelScriptReferenceList *of107 = LibraryList->Scripts->GetActionsByType(KelLiteType::Table);
    TKelScriptReferenceList *of52 = LibraryList->Scripts->GetActionsByType(KelLiteType::Dialect);
    of107->Fill();
    of52->Fill();
    ASSERT_EQ(of107->Count(), 2);
    ScopedDialogAnswers answers;
    bool stayedOpen = false;
    // Written out because it triggers OK twice, first refused and then accepted, while
    // properties() triggers one action and ends.
    answers.forms = {[&](QWidget *aForm) {
        auto *form = dynamic_cast<TFrmKelMacroItem1 *>(aForm);
        ASSERT_NE(form, nullptr);
        type(form->eCaption, "");
        form->actOk->trigger();
        // An accepted OK would have let go of the macro; a dialog that still has its item was not
        // closed.
        stayedOpen = form->ItemData() != nullptr;
        // the refused edit is not in the file
        EXPECT_EQ(read(actions + "default-actions.xml"), before);
        type(form->eCaption, "Moved");
        type(form->eTypeObject, "52");
        form->actOk->trigger();
    }};
    select("A caption");
    maker->actEditMacro->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(errors.contains("macro_caption_filled"));
    EXPECT_EQ(of107->Count(), 1);
    ASSERT_EQ(of52->Count(), 1);
    EXPECT_EQ(of52->GetScript(0)->GetCaption(), "Moved");
    // A now has type 52, so the page of a type 107 object drops it.
    EXPECT_EQ(tree(), QStringList({"B caption"}));
    const QString after = read(actions + "default-actions.xml");
    EXPECT_TRUE(after.contains("<caption>Moved</caption>")) << after.toStdString();
    EXPECT_TRUE(after.contains("<typeobject>52</typeobject>")) << after.toStdString();

    // Cancel takes the edit back and writes nothing
    answers.forms = {properties([&](TFrmKelMacroItem1 *aForm) { type(aForm->eCaption, "Not kept"); }, false)};
    select("B caption");
    maker->actEditMacro->trigger();
    // type() leaves the field as a user would, so the caption was already edited when Cancel had
    // to take it back.
    EXPECT_EQ(macro("B")->GetCaption(), "B caption");
    EXPECT_EQ(read(actions + "default-actions.xml"), after);
}

TEST_F(MacroMaker, EditsMarkTheTab_SaveWritesTheScript_CloseAndLeavingAskForUnsavedOnes)
{
    write(actions + "a.ifps3", threeRows);
    write(actions + "b.ifps3", threeRows);
    library(
        {{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2) + action("B", 107, "{act}b.ifps3", 2)}});
    ASSERT_TRUE(open());
    select("A caption");
    maker->actEditor->trigger();
    EXPECT_EQ(marks(0), 0);
    EXPECT_TRUE(maker->Tabs->tabIcon(0).isNull());
    // Text set by the program counts as an edit just like typing, so the tab gets its mark and
    // icon.
    maker->eSource->setText("begin\n  Writeln('edited');\nend.");
    EXPECT_EQ(marks(0), TKelMakerItem::markModified);
    EXPECT_FALSE(maker->Tabs->tabIcon(0).isNull());
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::sendEvent(maker->eSource, &ctrlS);
    EXPECT_EQ(marks(0), 0);
    // Trimmed, so a line break at the end of the file makes no difference.
    EXPECT_EQ(read(actions + "a.ifps3").trimmed(), QString("begin\n  Writeln('edited');\nend."));

    // Close on a modified tab asks: No drops the edit, the file stays
    ScopedDialogAnswers answers;
    maker->eSource->setText("begin end.");
    answers.confirms = {mrNo};
    maker->actClose->trigger();
    EXPECT_EQ(answers.questions.size(), 1);
    EXPECT_EQ(maker->Tabs->count(), 0);
    EXPECT_FALSE(maker->actClose->isEnabled());
    EXPECT_EQ(read(actions + "a.ifps3").trimmed(), QString("begin\n  Writeln('edited');\nend."));
    // A is still selected in the tree, so the command works without another select().
    maker->actEditor->trigger(); // opened again: the file's text
    EXPECT_EQ(maker->eSource->text().trimmed(), QString("begin\n  Writeln('edited');\nend."));

    // the page goes with a modified tab: Yes saves it
    select("B caption");
    maker->actEditor->trigger();
    maker->eSource->setText("begin\n  Writeln('kept');\nend.");
    answers.confirms = {mrYes};
    maker->MyCloseForm();
    maker.reset();
    // One question came from Close and one from the page going. The reopened tab of A was
    // unmodified and asked nothing.
    EXPECT_EQ(answers.questions.size(), 2);
    EXPECT_EQ(read(actions + "b.ifps3").trimmed(), QString("begin\n  Writeln('kept');\nend."));
}

TEST_F(MacroMaker, BreakpointPausesTheRun_StepAndRunGoOn_andTheLinesAndTabShowIt)
{
    write(actions + "a.ifps3", threeRows);
    library({{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2)}});
    ASSERT_TRUE(open());
    select("A caption");
    maker->actEditor->trigger();
    TKelScriptMaker *a = macro("A");
    // toggled twice: gone; once: set
    maker->eSource->setCursorPosition(2, 0);
    maker->actBreakPoint->trigger();
    EXPECT_TRUE(a->BreakHas(3));
    maker->actBreakPoint->trigger();
    EXPECT_FALSE(a->BreakHas(3));
    maker->eSource->setCursorPosition(2, 0);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(maker->eSource, &f5);
    ASSERT_TRUE(a->BreakHas(3));
    // A bit mask of the markers on that row, with rows counted from 0; zero would mean none is
    // drawn.
    EXPECT_NE(maker->eSource->markersAtLine(2), 0u); // drawn white on red

    QList<int> pausedAt;
    QList<int> tabMarks;
    bool stepped = false;
    // while paused, the page's commands are handled: a step, then Run resumes
    std::function<void()> drive = [&] {
        // Until the script pauses, the function posts itself again through a zero timer, which
        // lets the event loop run in between. The timers are tied to the page and drop out with
        // it. drive refers to itself, so it has to outlive them.
        if (!a->GetProcesor()->CE->GetPaused()) {
            QTimer::singleShot(0, maker.get(), drive);
            return;
        }
        pausedAt << a->ActiveLine;
        tabMarks << marks(0);
        if (!stepped) {
            stepped = true;
            QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
            QCoreApplication::sendEvent(maker->eSource, &f8);
            QTimer::singleShot(0, maker.get(), drive);
        } else {
            maker->actExecute->trigger();
        }
    };
    // Queued before the run starts, so the polling is already waiting when the breakpoint is
    // reached.
    QTimer::singleShot(0, maker.get(), drive);
    maker->actExecute->trigger(); // runs after this event
    ASSERT_TRUE(waitFor([&] { return log.join("\n").contains("Macro ended."); }));
    // 3 is the breakpoint on 'two'; F8 runs that line and pauses on 4. Run then goes to the end
    // without another stop.
    EXPECT_EQ(pausedAt, QList<int>({3, 4}));
    EXPECT_EQ(tabMarks, QList<int>({TKelMakerItem::markRunning, TKelMakerItem::markRunning}));
    const QString text = log.join("\n");
    EXPECT_TRUE(text.contains("one") && text.contains("two") && text.contains("three")) << text.toStdString();
    EXPECT_TRUE(text.contains("Macro ended.")) << text.toStdString();
    EXPECT_EQ(marks(0), 0);
}

TEST_F(MacroMaker, PausedScriptIsStoppedWhenThePageGoes)
{
    write(actions + "a.ifps3", threeRows);
    library({{"default-actions.xml", action("A", 107, "{act}a.ifps3", 2)}});
    ASSERT_TRUE(open());
    select("A caption");
    maker->actEditor->trigger();
    TKelScriptMaker *a = macro("A");
    bool closed = false;
    std::function<void()> drive = [&] {
        if (!a->GetProcesor()->CE->GetPaused()) {
            // Tied to the application instead of the page, because this function destroys the page
            // itself.
            QTimer::singleShot(0, qApp, drive);
            return;
        }
        // Called while the script is paused, so the page is closed and destroyed in the middle of
        // a run.
        maker->MyCloseForm();
        maker.reset();
        closed = true;
    };
    QTimer::singleShot(0, qApp, drive);
    // No breakpoint is set: starting with F7 is itself enough to pause the script.
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    QCoreApplication::sendEvent(maker->eSource, &f7);
    // Both are needed: the page is gone first, and the run must then end as well. The macro
    // belongs to the library, so a stays usable without the page.
    ASSERT_TRUE(waitFor([&] { return closed && !a->GetProcesor()->CE->GetRunning(); }));
    EXPECT_FALSE(a->GetProcesor()->CE->GetRunning());
    EXPECT_FALSE(log.join("\n").contains("three"));
}

TEST_F(MacroMaker, CompileAndRunErrorsAreLogged_andTheCaretGoesToTheError)
{
    write(actions + "bad.ifps3", "begin\n  Writeln('x');\n  NoSuchRoutine;\nend.");
    library({{"default-actions.xml", action("Bad", 107, "{act}bad.ifps3", 2)}});
    ASSERT_TRUE(open());
    select("Bad caption");
    maker->actEditor->trigger();
    // Puts the caret away from the error, so that its arrival on row 2 proves it was moved.
    maker->eSource->setCursorPosition(0, 0);
    maker->actCompile->trigger();
    EXPECT_TRUE(log.join("\n").contains("Compilation failed.")) << log.join("\n").toStdString();
    // Cleared so that the routine's name awaited below comes from the run and not from the compile
    // before it.
    log.clear();
    maker->actExecute->trigger();
    ASSERT_TRUE(waitFor([&] { return log.join("\n").contains("NoSuchRoutine"); }));
    int line = 0, index = 0;
    maker->eSource->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_TRUE(log.join("\n").contains("NoSuchRoutine")) << log.join("\n").toStdString();
    EXPECT_FALSE(log.join("\n").contains("Macro ended."));
}

TEST_F(MacroMaker, EditorToolRewritesTheActiveTab_withoutATabItIsAnError)
{
    write(actions + "a.ifps3", "program p;\nbegin\nend.");
    // Doubled quotes stand for one quote inside a Pascal string, so the line the tool adds reads
    // Writeln('added');
    write(actions + "tool.ifps3", "begin\n  Editor.AddLineToMethod('  Writeln(''added'');');\nend.");
    library({{"default-actions.xml",
              action("A", 107, "{act}a.ifps3", 2) + action("Tool", 107, "{act}tool.ifps3", 6)}});
    ASSERT_TRUE(open());
    // value(0) gives null for an empty list, where first() would not be allowed.
    QTreeWidgetItem *tool = maker->tvAction->findItems("Tool caption", Qt::MatchExactly).value(0);
    ASSERT_TRUE(tool);
    // No tab is open yet, so the tool has no editor to work on and must report that.
    maker->tvActionDblClick(tool);
    EXPECT_TRUE(errors.contains("insight_not_editor"));
    EXPECT_EQ(kelError->Module, "kelProf.so");

    maker->tvActionDblClick(maker->tvAction->findItems("A caption", Qt::MatchExactly).value(0));
    ASSERT_EQ(maker->Tabs->count(), 1);
    emit maker->tvAction->itemDoubleClicked(tool, 0); // runs after this event
    ASSERT_TRUE(waitFor([&] { return maker->eSource->text().contains("added"); }));
    EXPECT_EQ(maker->Tabs->count(), 1); // the tool gets no tab
    EXPECT_TRUE(maker->eSource->text().contains("Writeln('added');")) << maker->eSource->text().toStdString();
    EXPECT_EQ(marks(0), TKelMakerItem::markModified);
    // The tool's change reaches the macro's own source as well as the text in the editor.
    EXPECT_TRUE(macro("A")->Source->Text().contains("added"));
}
