// The script editor and debugger: tabs per macro, the compile/run/step/breakpoint cycle driven
// from the engine's idle callback, the line colours, the completion list, closing, and the code
// wizard.
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "codes.h"
#include "kelfifps3editor.h"
#include "kelfview.h"
#include "kelservicetest.h"
#include "keluprocesor.h"
#include "rtl.h"

namespace
{

// A macro held in memory whose Writeln lines are collected.
struct Macro {
    // The output hook captures this, so a Macro has to stay at the address where it was built;
    // moving one would leave the hook appending to the old object. Tests keep it as a local or
    // behind a unique_ptr.
    explicit Macro(const QString &aText) : maker(std::make_unique<TKelSourceScriptMaker>(nullptr))
    {
        maker->Source->SetText(aText);
        procesor()->OnOutPutLine = [this](const QString &aLine) { out.append(aLine); };
    }
    TKelProcesor *procesor() const { return maker->GetProcesor(); }
    // A raw pointer into the procesor, valid only as long as maker lives.
    kelscript::ScriptEngine *engine() const { return procesor()->CE.get(); }
    std::unique_ptr<TKelSourceScriptMaker> maker;
    QStringList out;
};

// What the window showed when the script paused.
struct Pause {
    // Counted from 1 like the engine's rows, while QScintilla's own calls count from 0.
    int line = 0;
    QStringList colours; // "row:background" of every special row
    bool operator==(const Pause &o) const { return line == o.line && colours == o.colours; }
};

// The editor with the waiting of a paused script replaced: each pause runs the next step of the
// test (no event loop, no modal loop). A test that runs out of steps stops the script.
class DrivenEditor : public TFrmIfps3Editor
{
public:
    std::vector<std::function<void(DrivenEditor &)>> steps;
    // One entry per answered wait, so its size tells a test how often the script really paused. A
    // wait that stops the script adds none.
    QList<Pause> pauses;
    int waits = 0;

    // Asks the editor for the colours of each row in turn. A text colour other than white adds "!"
    // to the entry, so an expectation such as "3:#800080" also checks that row 3 is drawn in white
    // on purple.
    Pause look() const
    {
        Pause p{CurrentLine, {}};
        for (int line = 1; line <= eSource->lines(); ++line) {
            // Reset for every row, so that a row the editor leaves untouched cannot inherit the
            // answer of the row before.
            bool special = false;
            QColor fg, bg;
            eSourceSpecialLineColors(line, special, fg, bg);
            if (special)
                p.colours.append(QStringLiteral("%1:%2%3").arg(line).arg(
                    bg.name(), fg == Qt::white ? QString() : QStringLiteral("!")));
        }
        return p;
    }

protected:
    // Called by the editor while the script is paused. Whatever a test wants done at a pause has
    // to happen inside this call, because the run action does not return until the script has
    // ended.
    void waitForInput() override
    {
        // The counter ends a run that keeps coming back here: the 51st wait stops the script even
        // if steps are left. Stopping also when the list is empty turns a surprising extra pause
        // into missing output instead of a hang.
        if (++waits > 50 || steps.empty()) {
            Procesor->CE->Stop();
            return;
        }
        // Taken before the step runs, since the step may move the current row or change the
        // breakpoints.
        pauses.append(look());
        // The step is copied out and removed before it is called. A wait entered from within the
        // step would therefore get the next one, and the erase cannot destroy a function that is
        // still running.
        auto step = steps.front();
        steps.erase(steps.begin());
        step(*this);
    }
};

// Purple is the paused row when it has a breakpoint, red a breakpoint on another row, and blue the
// paused row without a breakpoint.
const QString purple = QStringLiteral("#800080");
const QString red = QStringLiteral("#ff0000");
const QString blue = QStringLiteral("#0000ff");

// Rows:                 1          2       3                4                5                6
const QString threeLines =
    QStringLiteral("program t;\nbegin\n  Writeln('a');\n  Writeln('b');\n  Writeln('c');\nend.");

// Opens editors in two ways: ShowEditor, which leaves the form in Properties->ScriptEditor where
// editor() finds it, and driven(), for tests that must answer pauses. Message boxes and file
// dialogs go to hooks that record the call and return at once.
class Ifps3Editor : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        start();
        KelShowMessageHook = [this](const QString &aText) { shown.append(aText); };
        SetFileDialogHook([this](const TFileDialogRequest &aRequest) {
            requests.append(aRequest);
            return dialogAnswer;
        });
    }
    // A test's Macro objects are locals and are already destroyed here, so the editor has to
    // survive its scripts going first. The hooks capture the fixture and are cleared before it
    // goes; deleting a null ScriptEditor does nothing, which covers tests that closed the window.
    void TearDown() override
    {
        delete Properties->ScriptEditor;
        KelShowMessageHook = nullptr;
        SetFileDialogHook(nullptr);
        KelServiceTest::TearDown();
    }
    // Null when no editor is open, for example after close().
    TFrmIfps3Editor *editor() const { return qobject_cast<TFrmIfps3Editor *>(Properties->ScriptEditor); }
    // Adds the tab directly instead of through ShowEditor, so that the form is a DrivenEditor
    // whose waits are answered from steps.
    DrivenEditor *driven(TKelProcesor *aProcesor)
    {
        auto *form = new DrivenEditor;
        form->AddProcesor(aProcesor);
        return form;
    }
    // Copies the texts out, so a result kept by a test stays the same when a later compile or run
    // changes the list.
    static QStringList messages(const TFrmIfps3Editor *aForm)
    {
        QStringList texts;
        for (int i = 0; i < aForm->eMessages->count(); ++i)
            texts.append(aForm->eMessages->item(i)->text());
        return texts;
    }

    QStringList shown;
    QList<TFileDialogRequest> requests;
    // Given as the answer to every file dialog until a test changes it. Empty stands for a
    // cancelled dialog.
    QString dialogAnswer;
};

// Tabs are matched by procesor: showing the first one twice keeps one tab, and the second macro
// joins the same window. The tab is called Unnamed2 although its text begins with "program two;",
// so the title does not come from the program name.
TEST_F(Ifps3Editor, ShowEditor_oneTabPerMacro_numberedUnnamed)
{
    Macro first(QStringLiteral("begin\nend."));
    Macro second(QStringLiteral("program two;\nbegin\nend."));
    ShowEditor(first.procesor());
    TFrmIfps3Editor *form = editor();
    ASSERT_NE(form, nullptr);
    ShowEditor(first.procesor());
    EXPECT_EQ(form->Tabs->count(), 1);
    EXPECT_EQ(form->Tabs->tabText(0), QStringLiteral("Unnamed1"));
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\nend."));
    EXPECT_TRUE(form->actRun->isEnabled());

    ShowEditor(second.procesor());
    EXPECT_EQ(editor(), form);
    ASSERT_EQ(form->Tabs->count(), 2);
    EXPECT_EQ(form->Tabs->tabText(1), QStringLiteral("Unnamed2"));
    EXPECT_EQ(form->Tabs->currentIndex(), 1);
    EXPECT_EQ(form->Procesor, second.procesor());
    EXPECT_EQ(form->GetProcesor(), second.procesor());

    // leaving a tab keeps its edits in the macro's source
    form->eSource->setText(QStringLiteral("program two;   \nbegin\n  Writeln('x');\nend."));
    form->Tabs->setCurrentIndex(0);
    // The blanks typed after "program two;" are expected to be gone: trailing spaces are cut when
    // the text goes back to the source.
    EXPECT_EQ(second.maker->Source->toQStringList(),
              QStringList({"program two;", "begin", "  Writeln('x');", "end."}));
    EXPECT_TRUE(second.maker->SourceChanged);
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\nend."));
}

TEST_F(Ifps3Editor, Actions_captionsAndShortcuts)
{
    TFrmIfps3Editor form;
    // An empty QKeySequence means that the action must have no shortcut at all, so one added by
    // accident fails as well.
    const std::tuple<QAction *, const char *, QKeySequence> table[] = {
        {form.actRun, "Run", QKeySequence(Qt::Key_F9)},
        {form.actCompile, "Compile", QKeySequence(Qt::CTRL | Qt::Key_F9)},
        {form.actClearMessages, "Clear Messages", QKeySequence()},
        {form.actBreakPoint, "Set/Clear Breakpoint", QKeySequence(Qt::Key_F5)},
        {form.actStepOver, "Step Over", QKeySequence(Qt::Key_F8)},
        {form.actStepInto, "Step Into", QKeySequence(Qt::Key_F7)},
        {form.actReset, "Reset", QKeySequence(Qt::CTRL | Qt::Key_F2)},
        {form.actLoad, "Load", QKeySequence()},
        {form.actSave, "Save as", QKeySequence()},
        {form.actInsertText, "Code wizard", QKeySequence()},
    };
    for (const auto &[action, caption, keys] : table) {
        EXPECT_EQ(action->text(), QString::fromLatin1(caption));
        EXPECT_EQ(action->shortcut(), keys) << caption;
    }
    EXPECT_EQ(form.eSource->text(), QStringLiteral("Program test;\nbegin\nend."));
    EXPECT_FALSE(form.actRun->isEnabled()); // no processor yet
    EXPECT_FALSE(form.actCompile->isEnabled());
}

TEST_F(Ifps3Editor, F5_togglesTheBreakpointOfTheCaretRow)
{
    Macro macro(threeLines);
    ShowEditor(macro.procesor());
    TFrmIfps3Editor *form = editor();
    form->activateWindow();
    // Qt delivers a shortcut only in the active window; without this wait the F5 below could be
    // lost and the test would fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->eSource->setCursorPosition(3, 0);
    QTest::keyClick(form->eSource, Qt::Key_F5);
    EXPECT_TRUE(macro.engine()->HasBreakPoint(4));
    QTest::keyClick(form->eSource, Qt::Key_F5);
    EXPECT_FALSE(macro.engine()->HasBreakPoint(4));
}

TEST_F(Ifps3Editor, Compile_reportsErrorsWithCaret_andSuccess)
{
    Macro macro(QStringLiteral("program t;\nbegin\n  Writeln(nothere);\nend."));
    ShowEditor(macro.procesor());
    TFrmIfps3Editor *form = editor();
    form->actCompileExecute();
    const QStringList failed = messages(form);
    ASSERT_FALSE(failed.isEmpty());
    // The message counts rows from 1 and the caret from 0: the unknown name is in row 3, and the
    // caret check below expects 2.
    EXPECT_TRUE(failed.last().contains(QStringLiteral("(3:"))) << failed.join(u'|').toStdString();
    int line = 0, index = 0;
    form->eSource->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);

    form->eSource->setText(QStringLiteral("program t;\nbegin\n  Writeln('ok');\nend."));
    form->actCompileExecute();
    // The comparison is with the whole list, so the errors of the failed compile must have been
    // cleared before the second one reported.
    EXPECT_EQ(messages(form), QStringList{QStringLiteral("Succesfully compiled")});
    EXPECT_TRUE(macro.procesor()->Compiled);
}

// Row 6 divides by zero. "before" in the output proves that the script was compiled and started;
// the error then appears as the only message, in the log, and as the caret position. A run time
// error gives its row as "[6:", a compile error as "(3:".
TEST_F(Ifps3Editor, Run_compilesFirstWhenNeeded_andShowsRunTimeErrors)
{
    Macro macro(QStringLiteral(
        "program t;\nvar i: Integer;\nbegin\n  Writeln('before');\n  i := 0;\n  i := 10 div i;\nend."));
    ShowEditor(macro.procesor());
    TFrmIfps3Editor *form = editor();
    ASSERT_FALSE(macro.procesor()->Compiled);
    form->actRunExecute();
    EXPECT_EQ(macro.out, QStringList{QStringLiteral("before")});
    const QStringList shownMessages = messages(form);
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_TRUE(shownMessages[0].contains(QStringLiteral("[6:"))) << shownMessages[0].toStdString();
    EXPECT_TRUE(logText().contains(shownMessages[0]));
    int line = 0, index = 0;
    form->eSource->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 5);

    // a click on a message shows it; a click beside the list does nothing
    form->eMessagesClick(0);
    // The list has a single message, so index 5 lies outside it and must leave shown unchanged.
    form->eMessagesClick(5);
    EXPECT_EQ(shown, shownMessages);

    // a compile error through Run is shown, not swallowed
    form->eSource->setText(QStringLiteral("program t;\nbegin\n  nothere;\nend."));
    // Reset by hand so that Run has to compile the new text, which fails at the unknown name in
    // row 3.
    macro.procesor()->Compiled = false;
    form->actRunExecute();
    ASSERT_FALSE(messages(form).isEmpty());
    EXPECT_TRUE(messages(form)[0].contains(QStringLiteral("(3:")));
}

TEST_F(Ifps3Editor, Debugging_breakpointStepAndResume_fromTheIdleCallback)
{
    Macro macro(threeLines);
    DrivenEditor *form = driven(macro.procesor());
    // Both margins toggle a breakpoint, and the line argument counts from 0: 2 is row 3 and 4 is
    // row 5.
    form->eSourceGutterClick(1, 2); // row 3
    form->eSourceGutterClick(0, 4); // row 5
    form->steps = {
        [](DrivenEditor &f) { f.actStepOverExecute(); }, // at row 3: one step
        [](DrivenEditor &f) { f.actRunExecute(); },      // at row 4: run on to the next breakpoint
        [](DrivenEditor &f) { f.actRunExecute(); },      // at row 5: run to the end
    };
    // Returns only when the script has ended, because the three pauses are answered from steps
    // inside this call.
    form->actRunExecute();

    // Row 3 starts purple, being current and a breakpoint. One step makes it red and row 4 blue;
    // running on takes the blue away and turns row 5 from red to purple.
    const QList<Pause> expected = {
        {3, {QStringLiteral("3:") + purple, QStringLiteral("5:") + red}},
        {4, {QStringLiteral("3:") + red, QStringLiteral("4:") + blue, QStringLiteral("5:") + red}},
        {5, {QStringLiteral("3:") + red, QStringLiteral("5:") + purple}},
    };
    ASSERT_EQ(form->pauses.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(form->pauses[i].line, expected[i].line) << i;
        EXPECT_EQ(form->pauses[i].colours, expected[i].colours) << i;
    }
    EXPECT_EQ(macro.out, QStringList({"a", "b", "c"}));
    EXPECT_EQ(form->CurrentLine, 0);
    EXPECT_TRUE(messages(form).isEmpty());
    // the markers left: the breakpoints only, red
    EXPECT_EQ(form->eSource->markersAtLine(2) & (1 << TFrmIfps3Editor::mkBreak),
              1 << TFrmIfps3Editor::mkBreak);
    // Row 4 was only ever the current row, so nothing may stay behind on it.
    EXPECT_EQ(form->eSource->markersAtLine(3), 0u);
    EXPECT_EQ(form->eSource->markersAtLine(4) & (1 << TFrmIfps3Editor::mkBreakSymbol),
              1 << TFrmIfps3Editor::mkBreakSymbol);
}

TEST_F(Ifps3Editor, Markers_followTheColoursOfThePausedRows)
{
    Macro macro(threeLines);
    DrivenEditor *form = driven(macro.procesor());
    form->ToggleBreakPoint(4);
    // atPause4 holds the marks of row 4 while the script is paused there. The other two are both
    // read at the second pause, in row 5: atPause5 from row 5 itself, atPause3 from row 4 after
    // the current row has left it.
    unsigned atPause3 = 0, atPause4 = 0, atPause5 = 0;
    form->steps = {
        [&](DrivenEditor &f) {
            atPause4 = f.eSource->markersAtLine(3);
            f.actStepIntoExecute();
        },
        [&](DrivenEditor &f) {
            atPause5 = f.eSource->markersAtLine(4);
            atPause3 = f.eSource->markersAtLine(3);
            f.actResetExecute();
        },
    };
    form->actRunExecute();
    // The margin symbol stays with the breakpoint throughout, while the row marker changes from
    // mkBreakCurrent to mkBreak once execution moves on. Row 5 has no breakpoint and carries
    // mkCurrent alone.
    EXPECT_EQ(atPause4, (1u << TFrmIfps3Editor::mkBreakCurrent) | (1u << TFrmIfps3Editor::mkBreakSymbol));
    EXPECT_EQ(atPause5, 1u << TFrmIfps3Editor::mkCurrent);
    EXPECT_EQ(atPause3, (1u << TFrmIfps3Editor::mkBreak) | (1u << TFrmIfps3Editor::mkBreakSymbol));
    EXPECT_EQ(macro.out, QStringList({"a", "b"})); // reset before row 5 ran
}

// The editor must take the engine's callbacks back at each run, not only when the tab is added;
// otherwise the second run would pass row 4 without a pause.
TEST_F(Ifps3Editor, RunHere_afterARunThroughTheMacro_stillStopsAtBreakpoints)
{
    Macro macro(threeLines);
    DrivenEditor *form = driven(macro.procesor());
    macro.maker->OnErrorLine = [](TKelScriptMaker *, int, int, const QString &) {};
    ASSERT_TRUE(macro.maker->Execute()); // takes the engine's callbacks for itself
    form->ToggleBreakPoint(4);
    form->steps = {[](DrivenEditor &f) { f.actRunExecute(); }};
    form->actRunExecute();
    ASSERT_EQ(form->pauses.size(), 1);
    EXPECT_EQ(form->pauses[0].line, 4);
    // Two complete runs: the first through the macro itself, the second resumed after its one
    // pause.
    EXPECT_EQ(macro.out, QStringList({"a", "b", "c", "a", "b", "c"}));
}

TEST_F(Ifps3Editor, Breakpoints_setInTheMargin_surviveRecompiles)
{
    Macro macro(threeLines);
    macro.maker->BreakAdd(3); // the macro's own list is handed to the engine by every compile
    DrivenEditor *form = driven(macro.procesor());
    form->eSourceGutterClick(1, 3); // row 4
    form->actCompileExecute();
    // Compiling twice catches a breakpoint that outlives the first compile but is lost in the
    // second.
    form->actCompileExecute();
    EXPECT_TRUE(macro.engine()->HasBreakPoint(4));
    // The same click again clears row 4, and the compile after it must not bring the breakpoint
    // back.
    form->eSourceGutterClick(1, 3);
    form->actCompileExecute();
    EXPECT_FALSE(macro.engine()->HasBreakPoint(4));
    EXPECT_EQ(macro.engine()->GetBreakPointCount(), 0); // nor the macro's row 3, cleared here before
}

TEST_F(Ifps3Editor, StepOver_compilesTheTextInTheEditor)
{
    Macro macro(QStringLiteral("begin\n  Writeln('old');\nend."));
    DrivenEditor *form = driven(macro.procesor());
    form->actCompileExecute();
    ASSERT_TRUE(macro.procesor()->Compiled);
    // Compiled is still true from the old text at this point. A step that trusted the flag alone
    // would run the old script and print "old".
    form->eSource->setText(QStringLiteral("begin\n  Writeln('new');\nend."));
    form->steps = {[](DrivenEditor &f) { f.actRunExecute(); }};
    form->actStepOverExecute();
    EXPECT_EQ(macro.out, QStringList{QStringLiteral("new")});
    ASSERT_EQ(form->pauses.size(), 1);
    EXPECT_EQ(form->pauses[0].line, 1); // the main block's begin
    EXPECT_EQ(macro.maker->Source->toQStringList(), QStringList({"begin", "  Writeln('new');", "end."}));
}

TEST_F(Ifps3Editor, Close_disarmsTheCallbacksOfEveryTab)
{
    Macro first(threeLines);
    Macro second(threeLines);
    ShowEditor(first.procesor());
    ShowEditor(second.procesor());
    // A QPointer turns null when the form is destroyed, so the test can see the deletion without
    // touching freed memory.
    QPointer<TFrmIfps3Editor> form = editor();
    // Both engines are checked, not just the one of the visible tab: a callback left on a hidden
    // tab would call into a destroyed window.
    for (const Macro *m : {&first, &second}) {
        EXPECT_TRUE(bool(m->engine()->OnLineInfo));
        EXPECT_TRUE(bool(m->engine()->OnIdle));
        EXPECT_TRUE(bool(m->engine()->OnAfterExecute));
    }
    form->close();
    EXPECT_EQ(Properties->ScriptEditor, nullptr);
    for (const Macro *m : {&first, &second}) {
        EXPECT_FALSE(bool(m->engine()->OnLineInfo));
        EXPECT_FALSE(bool(m->engine()->OnIdle));
        EXPECT_FALSE(bool(m->engine()->OnAfterExecute));
    }
    // close() only schedules the deletion. No event loop runs here, so the deferred delete has to
    // be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    // the first tab's script still runs, without the window
    first.engine()->SetBreakPoint(3);
    // The run crosses the breakpoint set in row 3 and must reach the end, with nobody there to
    // answer a pause.
    EXPECT_TRUE(first.procesor()->Execute());
    EXPECT_EQ(first.out, QStringList({"a", "b", "c"}));
}

// The window is closed from inside its own wait, so the form must live until the run has unwound,
// and its deletion is delivered afterwards. The steps are then used up: another pause would stop
// the script, so the full output also shows that none came.
TEST_F(Ifps3Editor, Close_whilePaused_letsTheScriptFinishThenGoes)
{
    Macro macro(threeLines);
    QPointer<DrivenEditor> form = driven(macro.procesor());
    form->ToggleBreakPoint(3);
    form->steps = {[](DrivenEditor &f) { f.close(); }};
    form->actRunExecute();
    EXPECT_EQ(macro.out, QStringList({"a", "b", "c"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(Ifps3Editor, FreedScript_itsTabIsClosed_notRun)
{
    // Held by pointer so that it can be freed in the middle of the test, while its tab is still
    // the current one.
    auto gone = std::make_unique<Macro>(QStringLiteral("begin\n  Writeln('gone');\nend."));
    Macro kept(QStringLiteral("begin\n  Writeln('kept');\nend."));
    ShowEditor(kept.procesor());
    ShowEditor(gone->procesor());
    TFrmIfps3Editor *form = editor();
    ASSERT_EQ(form->Tabs->count(), 2);
    gone.reset();

    // Run finds the current tab's script gone: it drops the tab and moves to the remaining one,
    // but must not start a script the user did not choose.
    form->actRunExecute();
    EXPECT_EQ(form->Tabs->count(), 1);
    EXPECT_EQ(form->Tabs->tabText(0), QStringLiteral("Unnamed1"));
    EXPECT_EQ(form->Procesor, kept.procesor());
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\n  Writeln('kept');\nend."));
    EXPECT_TRUE(kept.out.isEmpty()); // the other tab is shown, not run

    // a new macro gets a tab of its own again
    Macro next(QStringLiteral("begin\nend."));
    ShowEditor(next.procesor());
    EXPECT_EQ(form->Tabs->count(), 2);
    // Unnamed2 belonged to the freed script and is not given out again, although only one tab was
    // left.
    EXPECT_EQ(form->Tabs->tabText(1), QStringLiteral("Unnamed3"));
}

TEST_F(Ifps3Editor, Completion_linesWithABar_giveInsertAndItemText)
{
    writeFile(app + QStringLiteral("completion.txt"),
              "ShowMessage|procedure ShowMessage(aText: String)\n"
              "no bar here\n"
              "Writeln|Writeln(aTxt: String) writes a line\n"
              "Format|function StrFmt(a: String): String\n"
              "FileExists|function FileExists(aName: String): Boolean\n");
    // The list is read when the form is built, so completion.txt has to be written before this.
    TFrmIfps3Editor form;
    // The part before the bar is what gets inserted. The part behind it is split by tabs around
    // that word: "procedure ShowMessage(aText: String)" gives "procedure ", "ShowMessage" and the
    // rest. Format does not occur in its description, so its first column is empty and the whole
    // description follows the name.
    EXPECT_EQ(form.scpDemo->InsertList, QStringList({"ShowMessage", "Writeln", "Format", "FileExists"}));
    EXPECT_EQ(form.scpDemo->ItemList, QStringList({"procedure \tShowMessage\t(aText: String)",
                                                   "\tWriteln\t(aTxt: String) writes a line",
                                                   "\tFormat\tfunction StrFmt(a: String): String",
                                                   "function \tFileExists\t(aName: String): Boolean"}));

    form.show();
    form.eSource->setText(QStringLiteral("begin\n  x := f\nend."));
    // Column 8 is right behind the f in "  x := f", which makes "f" the word to complete. It
    // matches Format and FileExists regardless of case.
    form.eSource->setCursorPosition(1, 8);
    form.scpDemo->Activate();
    EXPECT_EQ(form.scpDemo->ShownInserts(), QStringList({"Format", "FileExists"}));
    // typing goes on in the text, and the list follows the word
    QTest::keyClick(form.eSource, Qt::Key_I);
    // The word is now "fi", which rules out Format. Return then replaces the whole word, so no
    // "fi" is left in front of FileExists.
    EXPECT_EQ(form.scpDemo->ShownInserts(), QStringList{QStringLiteral("FileExists")});
    QTest::keyClick(form.eSource, Qt::Key_Return);
    EXPECT_FALSE(form.scpDemo->IsOpen());
    EXPECT_EQ(form.eSource->text(1), QStringLiteral("  x := FileExists\n"));

    // Ctrl+Space opens it; a word nothing starts with opens nothing; "." starts the delay
    form.eSource->setCursorPosition(1, 3);
    // The caret stands behind the x, and none of the four inserts starts with that letter.
    QTest::keyClick(form.eSource, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(form.scpDemo->IsOpen());
    form.eSource->setCursorPosition(2, 4);
    QTest::keyClick(form.eSource, Qt::Key_Period);
    EXPECT_TRUE(form.scpDemo->Timer()->isActive());
    EXPECT_EQ(form.scpDemo->Timer()->interval(), 1000);
}

TEST_F(Ifps3Editor, Completion_noDelayForADotInANumberStringOrComment_andTheListGoesWithTheFocus)
{
    writeFile(app + QStringLiteral("completion.txt"), "Format|function Format(a: String): String\n");
    TFrmIfps3Editor form;
    form.show();
    QApplication::setActiveWindow(&form);
    form.eSource->setFocus();
    // A dot starts the delay only where a member could follow. "t1" ends in a digit but is an
    // identifier, so it counts; "1" and "12" are numbers, and the unclosed quote and the "//" put
    // the dot in a string or a comment.
    const struct {
        const char *line;
        bool delay;
    } cases[] = {{"  x := 1", false},     {"  x := 12", false}, {"  s := 'Obj", false},
                 {"  // see Obj", false}, {"  Obj", true},      {"  t1", true}};
    for (const auto &c : cases) {
        form.scpDemo->Cancel();
        form.eSource->setText(QStringLiteral("begin\n%1\nend.").arg(QLatin1String(c.line)));
        form.eSource->setCursorPosition(1, int(qstrlen(c.line)));
        QTest::keyClick(form.eSource, Qt::Key_Period);
        EXPECT_EQ(form.scpDemo->Timer()->isActive(), c.delay) << c.line;
    }
    // The delay ends with a list only while the caret still stands after the "."
    form.scpDemo->Timer()->stop();
    QTest::keyClick(form.eSource, Qt::Key_F);
    // Raises the timer's signal directly, so the end of the delay is tested without waiting for
    // it. The F typed before has moved the caret away from the dot.
    QMetaObject::invokeMethod(form.scpDemo->Timer(), "timeout", Qt::DirectConnection);
    EXPECT_FALSE(form.scpDemo->IsOpen());

    form.scpDemo->Activate();
    ASSERT_TRUE(form.scpDemo->IsOpen());
    auto *other = new QLineEdit(&form);
    other->show();
    other->setFocus();
    // Focus changes arrive as events, so the test keeps processing them for up to five seconds
    // instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.scpDemo->IsOpen(); }, 5000));
}

TEST_F(Ifps3Editor, CodeWizard_insertsAtTheCaret_andAFailingOneStaysOpen)
{
    writeFile(app + QStringLiteral("Editor Wizards/hello.ifps3"),
              "begin\n  Editor.AddVar('n', 'Integer');\n  Editor.AddLineToCursor('  n := 1;');\nend.\n");
    writeFile(app + QStringLiteral("Editor Wizards/broken.ifps3"), "begin\n  nothere;\nend.\n");
    Macro macro(QStringLiteral("program t;\nbegin\nend."));
    ShowEditor(macro.procesor());
    TFrmIfps3Editor *form = editor();
    // The caret is on the row of begin. The expected text has the Var section above that row and
    // the added line below it.
    form->eSource->setCursorPosition(1, 0);
    dialogAnswer = app + QStringLiteral("Editor Wizards/hello.ifps3");
    form->actInsertTextExecute();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].initialDir, app + QStringLiteral("Editor Wizards/"));
    EXPECT_EQ(form->eSource->text(),
              QStringLiteral("program t;\nVar\n  n : Integer;\nbegin\n  n := 1;\nend."));
    EXPECT_EQ(form->Tabs->count(), 1);

    // This wizard does not compile. Instead of changing the macro it gets a tab of its own, with
    // its text and the error in row 2, so that it can be corrected there.
    dialogAnswer = app + QStringLiteral("Editor Wizards/broken.ifps3");
    form->actInsertTextExecute();
    ASSERT_EQ(form->Tabs->count(), 2);
    EXPECT_EQ(form->Tabs->currentIndex(), 1);
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\n  nothere;\nend."));
    ASSERT_FALSE(messages(form).isEmpty());
    EXPECT_TRUE(messages(form)[0].contains(QStringLiteral("(2:")));
    // the edited text went to the macro before the wizard's tab was shown
    EXPECT_EQ(macro.maker->Source->Count(), 6);
}

TEST_F(Ifps3Editor, SaveAndLoad_throughTheFileDialogs)
{
    Macro macro(threeLines);
    ShowEditor(macro.procesor());
    TFrmIfps3Editor *form = editor();
    // Chosen without an extension; the file read back below shows that saving adds ".ifps3".
    dialogAnswer = app + QStringLiteral("saved");
    form->actSaveExecute();
    TStringList saved;
    saved.LoadFromFile(app + QStringLiteral("saved.ifps3"));
    EXPECT_EQ(saved.toQStringList().join(u'\n'), threeLines);
    writeFile(app + QStringLiteral("other.ifps3"), "begin\r\nend.\r\n");
    dialogAnswer = app + QStringLiteral("other.ifps3");
    form->actLoadExecute();
    // The file has CR LF line ends and one after the last row; the editor shows plain line feeds
    // and no empty row at the end.
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\nend."));
    dialogAnswer.clear();
    form->actLoadExecute(); // cancelled
    EXPECT_EQ(form->eSource->text(), QStringLiteral("begin\nend."));
}

} // namespace
