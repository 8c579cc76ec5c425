// Visual standard classes: forms and controls built and driven by scripts, offscreen.
#include <gtest/gtest.h>

#include "kelscriptui.h"
#include "keltest.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kelscript;
using namespace kelscriptui;

namespace
{

// Runs Pascal scripts against the visual classes and checks them from both sides. Each test gives
// a script to UiEngine, which compiles and executes it, and compares the returned error string and
// the lines collected from Writeln. Some tests then inspect the Qt widgets the script made, or
// send them mouse and key events to set off script handlers. Modal forms go through a replaced
// modal hook, which plays the user's part without blocking. Host widgets reach scripts as
// HostForm, so host must be set before run(). The environment is registered during static
// initialisation, so that it is set up before the first test.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// An engine with the visual classes; Writeln collects lines; HostForm names a host widget.
struct UiEngine {
    ScriptEngine engine;
    QStringList out;
    // Read at each execution, so a test may set it any time before run(). It is not owned here;
    // scripts that never mention HostForm leave it null.
    QWidget *host = nullptr;
    UiEngine()
    {
        engine.addLibrary(StandardControls());
        // The lambda captures this, as OnExecute does below, so a UiEngine must stay where it was
        // constructed: a copy would still write to the first object's out.
        engine.addFunction(QStringLiteral("procedure Writeln(S: String)"),
                           [this](NativeCall &c) { out << c.toString(0); });
        // The compiler learns only the name and the static type TControl; the widget itself is
        // bound in OnExecute. Scripts therefore cast, as in TForm(HostForm).Caption, to reach
        // members of a more special class.
        engine.OnCompile = [](ScriptEngine &e) {
            e.AddRegisteredVariable(QStringLiteral("HostForm"), QStringLiteral("TControl"));
        };
        engine.OnExecute = [this](ScriptEngine &e) { e.SetVarToInstance(QStringLiteral("HostForm"), host); };
    }
    // Runs text; the compile error ("row:col text") or the run-time error, or empty.
    QString run(const QString &text)
    {
        engine.SetScript(text);
        if (!engine.Compile()) {
            // Messages of other kinds are passed over, and the first error alone is returned.
            for (const CompilerMessage &m : engine.messages())
                if (m.kind == MessageKind::Error)
                    return QStringLiteral("%1:%2 %3").arg(m.row).arg(m.col).arg(m.text);
        }
        // Run-time errors take the same "row:col text" form as compile errors, so that a test can
        // compare one string for either, such as "2:40 handler failed".
        if (!engine.Execute())
            return QStringLiteral("%1:%2 %3")
                .arg(engine.GetExecErrorRow())
                .arg(engine.GetExecErrorCol())
                .arg(engine.GetExecErrorString());
        return {};
    }
};

// Restores the default modal hook however a test ends.
struct ModalHookScope {
    // The hook is global and the destructor sets the default, not the hook found here. Scopes must
    // not be nested: the end of an inner one would also drop the outer hook.
    explicit ModalHookScope(ModalHook hook) { SetModalHook(std::move(hook)); }
    ~ModalHookScope() { SetModalHook({}); }
};

QPushButton *buttonNamed(QWidget &form, const QString &caption)
{
    // The search goes through all levels, so a button inside a panel is found too. The caption
    // must match exactly, and the first match wins.
    for (auto *b : form.findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

TEST(ScriptControls, propertiesReachTheWidgets)
{
    UiEngine u;
    // The button sits on the panel, not directly on the form, so that Parent and the form's
    // component count can be told apart. Visible is expected to answer the control's own setting:
    // True for a button on a form not yet shown.
    const QString error = u.run(QStringLiteral(
        "var f: TForm; b: TButton; e: TEdit; c: TCheckBox; l: TLabel; p: TPanel; m: TMemo;\n"
        "begin f := TForm.Create(nil); f.Caption := 'Title'; f.SetBounds(10, 20, 300, 200);\n"
        "  p := TPanel.Create(f); b := TButton.Create(p); b.Caption := 'OK'; b.Left := 5; b.Width := 80;\n"
        "  e := TEdit.Create(f); e.Text := 'abc'; e.MaxLength := 5; c := TCheckBox.Create(f); c.Checked := "
        "True;\n"
        "  l := TLabel.Create(f); l.Caption := 'label'; m := TMemo.Create(f); m.Text := 'one'; "
        "m.Lines.Add('two');\n"
        "  Writeln(f.Caption + ' ' + IntToStr(f.Width) + ' ' + b.Caption + IntToStr(b.Left) + "
        "IntToStr(b.Width));\n"
        "  Writeln(e.Text + IntToStr(e.MaxLength) + ' ' + IntToStr(Ord(c.Checked)) + ' ' + l.Caption + ' ' + "
        "b.ClassName + ' ' + b.Parent.ClassName);\n"
        "  Writeln(IntToStr(f.ComponentCount) + ' ' + f.Components[1].ClassName + ' ' + "
        "IntToStr(m.Lines.Count) + m.Lines[1]);\n"
        "  if m.Text = 'one'#10'two' then Writeln('memo');\n"
        "  if b.Visible and not f.Visible then Writeln('visible on a hidden form');\n"
        "  b.Visible := False; if not b.Visible then Writeln('hidden'); f.Free;\n"
        "end."));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // "OK580" is the caption OK, Left 5 and Width 80 run together; "abc5 1" is the text, MaxLength
    // 5 and Ord(True). The form counts 5 components (panel, edit, check box, label, memo), as the
    // button belongs to the panel, and index 1 is the edit. "2two" is the line count followed by
    // the second line.
    EXPECT_EQ(u.out,
              QStringList({QStringLiteral("Title 300 OK580"), QStringLiteral("abc5 1 label TButton TPanel"),
                           QStringLiteral("5 TEdit 2two"), QStringLiteral("memo"),
                           QStringLiteral("visible on a hidden form"), QStringLiteral("hidden")}));
}

TEST(ScriptControls, clickedButtonRunsTheScriptProcedure)
{
    UiEngine u;
    QWidget host;
    u.host = &host;
    const QString error =
        u.run(QStringLiteral("var b: TButton; l: TLabel;\n"
                             "procedure Clicked(Sender: TObject); begin l.Caption := l.Caption + '!'; "
                             "Writeln(TButton(Sender).Caption); end;\n"
                             "begin b := TButton.Create(HostForm); b.Caption := 'Go'; b.SetBounds(0, 0, 60, "
                             "20); b.OnClick := Clicked;\n"
                             "  l := TLabel.Create(HostForm); l.Caption := 'clicks'; l.Top := 30; end."));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The script has ended by now, but its handler stays attached to the button. The engine must
    // therefore outlive the clicks below.
    host.show();
    QPushButton *b = buttonNamed(host, QStringLiteral("Go"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible()); // shown with its owner
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(u.out, QStringList({QStringLiteral("Go"), QStringLiteral("Go")}));
    // Each click appends one "!" to the script's global l, so two marks show that the script's
    // variables keep their values between handler calls.
    EXPECT_EQ(host.findChild<QLabel *>()->text(), QStringLiteral("clicks!!"));
    // Handlers that run after run() has returned cannot report through its result, so the engine
    // is asked for an error directly.
    EXPECT_EQ(u.engine.GetExecErrorCode(), ErNoError);
}

TEST(ScriptControls, modalFormRunsTheScriptsHandlersWhileItWaits)
{
    // the "user" clicks the OK button of the shown form; its handler runs inside ShowModal
    ModalHookScope hook([](ScriptForm &f) {
        // The click gives the button's ModalResult, mrOk, to the form. The hook itself answers
        // mrNone, so the 1 that ShowModal returns must come from the form.
        QTest::mouseClick(buttonNamed(f, QStringLiteral("OK")), Qt::LeftButton);
        return int(mrNone);
    });
    UiEngine u;
    const QString error = u.run(QStringLiteral(
        "var f: TForm; b: TButton; Clicks: Integer;\n"
        "procedure OkClick(Sender: TObject); begin Inc(Clicks); Writeln('clicked ' + "
        "TButton(Sender).Caption); end;\n"
        "procedure Shown(Sender: TObject); begin Writeln('shown ' + TForm(Sender).Caption); end;\n"
        "begin f := TForm.Create(nil); f.Caption := 'Ask'; f.OnShow := Shown;\n"
        "  b := TButton.Create(f); b.Caption := 'OK'; b.ModalResult := mrOk; b.OnClick := OkClick;\n"
        "  Writeln(IntToStr(f.ShowModal) + ' ' + IntToStr(Clicks) + ' ' + IntToStr(f.ModalResult) + ' ' + "
        "IntToStr(Ord(f.Visible)));\n"
        "  f.Free; end."));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The form is shown before the hook runs, hence "shown" comes before "clicked". "1 1 1 0" is
    // the answer mrOk, one click, the form's ModalResult mrOk, and Visible False once the showing
    // has ended.
    EXPECT_EQ(u.out, QStringList({QStringLiteral("shown Ask"), QStringLiteral("clicked OK"),
                                  QStringLiteral("1 1 1 0")}));
}

TEST(ScriptControls, modalResultsAndCloseActions)
{
    // One row per way a showing can end. The expected text is the script's output lines joined by
    // "|", with modal results as numbers: mrYes is 6 and mrCancel is 2.
    struct Case {
        const char *name;
        int hookResult; // mrNone: the hook closes the window as a user would
        const char *script;
        const char *expected;
    } cases[] = {
        {"hookAnswers", mrYes,
         "var f: TForm; begin f := TForm.Create(nil); Writeln(IntToStr(f.ShowModal)); f.Free; end.", "6"},
        {"closedWithoutResultIsCancel", mrNone,
         "var f: TForm; begin f := TForm.Create(nil); Writeln(IntToStr(f.ShowModal)); f.Free; end.", "2"},
        {"closeQueryKeepsTheFormOpen", mrNone,
         "var f: TForm;\n"
         "procedure NoClose(Sender: TObject; var Action: TCloseAction); begin Action := caNone; "
         "Writeln('refused'); end;\n"
         "begin f := TForm.Create(nil); f.OnClose := NoClose; Writeln(IntToStr(f.ShowModal)); f.Free; end.",
         "refused|2"},
        {"visibleFormCannotBeModal", mrNone,
         "var f: TForm; begin f := TForm.Create(nil); f.Show; try f.ShowModal; except "
         "Writeln(ExceptionParam); end; f.Free; end.",
         "Cannot make a visible window modal"},
    };
    for (const Case &c : cases) {
        const int answer = c.hookResult;
        ModalHookScope hook([answer](ScriptForm &f) {
            // Closing the window runs the script's OnClose. When that answers caNone the form
            // stays open, but the hook returns all the same, so ShowModal still answers mrCancel:
            // "refused|2".
            if (answer == mrNone)
                f.close();
            return answer;
        });
        // A new engine for each row, so that out holds the lines of that row alone.
        UiEngine u;
        const QString error = u.run(QString::fromUtf8(c.script));
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(u.out.join(u'|'), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(ScriptControls, handlerErrorInAModalFormStopsTheScriptAtTheCall)
{
    ModalHookScope hook([](ScriptForm &f) {
        // The script error is raised inside this click, while ShowModal is still on the stack. It
        // has to be carried back through the Qt calls to the script that is waiting.
        f.findChild<QPushButton *>()->click();
        return int(mrNone);
    });
    UiEngine u;
    const QString error = u.run(QStringLiteral(
        "var f: TForm; b: TButton;\n"
        "procedure Boom(Sender: TObject); begin RaiseException(erCustomError, 'handler failed'); end;\n"
        "begin f := TForm.Create(nil); b := TButton.Create(f); b.OnClick := Boom;\n"
        "  f.ShowModal; Writeln('not reached'); end."));
    // The position is that of RaiseException in the handler (row 2, column 40), not that of the
    // ShowModal call in row 4.
    EXPECT_EQ(error, QStringLiteral("2:40 handler failed"));
    EXPECT_TRUE(u.out.isEmpty());
}

TEST(ScriptControls, handlerMayFreeItsOwnForm)
{
    ModalHookScope hook([](ScriptForm &f) {
        // The handler releases the form while Qt is still delivering the click to its button. This
        // works because the script sees the object as freed at once, while Qt deletes it later.
        QTest::mouseClick(f.findChild<QPushButton *>(), Qt::LeftButton);
        return int(mrNone);
    });
    const auto scriptForms = [] {
        // No event loop runs in this test, so pending deletions are carried out here. Without this
        // a released form would still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<ScriptForm *>(w) != nullptr;
        return n;
    };
    // Forms left by earlier tests may exist, so the count is compared with this one and not with
    // zero.
    const int before = scriptForms();
    UiEngine u;
    const QString error =
        u.run(QStringLiteral("var f: TForm; b: TButton;\n"
                             "procedure Done(Sender: TObject); begin f.Release; Writeln('released'); end;\n"
                             "begin f := TForm.Create(nil); b := TButton.Create(f); b.OnClick := Done;\n"
                             "  Writeln(IntToStr(f.ShowModal));\n"
                             "  b.Caption := 'x'; end."));
    // Releasing the form also ends the script's use of its button, which is why row 5 fails on b
    // although only f was released.
    EXPECT_EQ(error, QStringLiteral("5:5 The object of class TButton has been freed"));
    // The form was released without a result, so ShowModal answers mrCancel, 2, and the script
    // goes on to the next statement.
    EXPECT_EQ(u.out, QStringList({QStringLiteral("released"), QStringLiteral("2")}));
    EXPECT_EQ(scriptForms(), before) << "a released form is left";
}

TEST(ScriptControls, closeActionDecidesWhatCloseDoes)
{
    UiEngine u;
    // One handler serves all three closings, as it copies the global Mode into the var parameter
    // at the time of the call. The form is shown again before caFree, because caHide has hidden
    // it.
    const QString error = u.run(QStringLiteral(
        "var f: TForm; Mode: TCloseAction;\n"
        "procedure FormClose(Sender: TObject; var Action: TCloseAction); begin Action := Mode; end;\n"
        "begin f := TForm.Create(nil); f.OnClose := FormClose; f.Show;\n"
        "  Mode := caNone; f.Close; Writeln(IntToStr(Ord(f.Visible)));\n"
        "  Mode := caHide; f.Close; Writeln(IntToStr(Ord(f.Visible)));\n"
        "  f.Show; Mode := caFree; f.Close;\n"
        "  f.Caption := 'gone'; end."));
    // Only the last statement fails, so the caFree closing itself ended normally and the form was
    // gone for the script right after it.
    EXPECT_EQ(error, QStringLiteral("7:5 The object of class TForm has been freed"));
    EXPECT_EQ(u.out, QStringList({QStringLiteral("1"), QStringLiteral("0")}));
}

TEST(ScriptControls, listsActionsAndEvents)
{
    UiEngine u;
    // OnChange is assigned before ItemIndex is set, so a change made by the script that did raise
    // the event would add a line to the output. The index is put back to 0 so that the key press
    // further down has an item to move to. The form is not freed, as the second half of the test
    // uses it.
    const QString error = u.run(QStringLiteral(
        "var f: TForm; cb: TComboBox; lb: TListBox; al: TActionList; a: TAction;\n"
        "procedure Changed(Sender: TObject); begin Writeln('changed to ' + TComboBox(Sender).Text); end;\n"
        "procedure Run(Sender: TObject); begin Writeln('run ' + TAction(Sender).Caption); end;\n"
        "begin f := TForm.Create(nil); f.Name := 'Lists'; cb := TComboBox.Create(f); cb.Items.Add('red'); "
        "cb.Items.Add('green');\n"
        "  cb.OnChange := Changed; cb.ItemIndex := 1; Writeln(IntToStr(cb.Items.Count) + cb.Items[0] + "
        "IntToStr(cb.Items.IndexOf('GREEN')));\n"
        "  cb.ItemIndex := 0;\n"
        "  lb := TListBox.Create(f); lb.Items.Text := 'x'#13#10'y'; lb.ItemIndex := 1; "
        "Writeln(lb.Items[lb.ItemIndex]);\n"
        "  lb.Items.CommaText := 'a=1,b=2'; Writeln(lb.Items.Values['b'] + IntToStr(lb.Items.Count));\n"
        "  al := TActionList.Create(f); a := TAction.Create(al); a.Caption := 'Go'; a.OnExecute := Run; "
        "a.Execute;\n"
        "  a.Enabled := False; if not a.Execute then Writeln('disabled');\n"
        "  Writeln(IntToStr(al.ActionCount) + al.Actions[0].Caption);\n"
        "  try lb.ItemIndex := 5; except Writeln(ExceptionParam); end; end."));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // "2red1" is the item count, the first item and the index of GREEN, found regardless of case.
    // "22" is the value of b, 2, followed by the count of the two comma-separated items.
    EXPECT_EQ(u.out, QStringList({QStringLiteral("2red1"), QStringLiteral("y"), QStringLiteral("22"),
                                  QStringLiteral("run Go"), QStringLiteral("disabled"), QStringLiteral("1Go"),
                                  QStringLiteral("List index out of bounds (5)")}));
    // OnChange follows the user, not the script's own ItemIndex
    auto *form = qobject_cast<ScriptForm *>(QApplication::topLevelWidgets().value(0));
    // Other tests may have left top-level windows, so the form is picked by the Name the script
    // gave it, not by its position in the list.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Lists"))
            form = qobject_cast<ScriptForm *>(w);
    ASSERT_NE(form, nullptr);
    auto *combo = form->findChild<QComboBox *>();
    form->show();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    // Index 7 is the line after the seven checked above. value() answers an empty string when the
    // line is absent, so a missing event fails the comparison instead of stopping the program.
    EXPECT_EQ(u.out.value(7), QStringLiteral("changed to green"));
    // The script left the form alive, so the test deletes it, while the engine behind its handlers
    // still exists.
    delete form;
}

TEST(ScriptControls, controlsFreedWithTheirFormAreErrorsNotCrashes)
{
    // The rows cover a child freed with its form, an item list kept in a variable after its combo
    // box has gone, and a host widget that a script may not free even though it holds a
    // script-made button.
    struct Case {
        const char *script;
        const char *error;
    } cases[] = {
        {"var f: TForm; b: TButton; begin f := TForm.Create(nil); b := TButton.Create(f); f.Free;\n "
         "b.Caption := 'x'; end.",
         "2:4 The object of class TButton has been freed"},
        {"var f: TForm; c: TComboBox; s: TStrings; begin f := TForm.Create(nil); c := TComboBox.Create(f); s "
         ":= c.Items;"
         " f.Free;\n s.Add('x'); end.",
         "2:4 The object of class TControlItems has been freed"},
        {"var b: TButton; begin b := TButton.Create(HostForm); HostForm.Free; end.",
         "1:63 Cannot free an object of class TControl that the host owns"},
    };
    for (const Case &c : cases) {
        // Host and engine are made anew for each row, so that nothing freed or left behind by one
        // script reaches the next.
        QWidget host;
        UiEngine u;
        u.host = &host;
        EXPECT_EQ(u.run(QString::fromUtf8(c.script)), QString::fromUtf8(c.error));
    }
    // a widget the host deletes is gone for the script too
    auto host = std::make_unique<QWidget>();
    UiEngine u;
    u.host = host.get();
    // Deletes the widget in the middle of the script, after HostForm was bound to it. The next
    // statement must then find the object gone and not use the old pointer.
    u.engine.addFunction(QStringLiteral("procedure DeleteHost"), [&host](NativeCall &) { host.reset(); });
    EXPECT_EQ(u.run(QStringLiteral("begin DeleteHost;\n HostForm.Width := 3; end.")),
              QStringLiteral("2:11 The object of class TControl has been freed"));
}

TEST(ScriptControls, withBlocksAndClassReferencesMakeControls)
{
    UiEngine u;
    QWidget host;
    u.host = &host;
    // The class comes from a variable, so k.Create makes an edit, a check box and a label in turn,
    // while c has the static type TControl. Inside the with block, Left and ClassName are those of
    // the new control. Components[1] is the second one made, so its cast to TCheckBox holds.
    const QString error = u.run(QStringLiteral(
        "var k: TControlClass; c: TControl; i: Integer; kinds: array of TControlClass;\n"
        "begin SetLength(kinds, 3); kinds[0] := TEdit; kinds[1] := TCheckBox; kinds[2] := TLabel;\n"
        "  for i := 0 to 2 do begin k := kinds[i]; c := k.Create(HostForm);\n"
        "    with c do begin Left := i * 10; Top := 5; Writeln(ClassName + ' ' + IntToStr(Left)); end; end;\n"
        "  with TCheckBox(HostForm.Components[1]) do begin Caption := 'check'; Checked := True; end;\n"
        "end."));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(u.out, QStringList({QStringLiteral("TEdit 0"), QStringLiteral("TCheckBox 10"),
                                  QStringLiteral("TLabel 20")}));
    auto *check = host.findChild<QCheckBox *>();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->text(), QStringLiteral("check"));
}

TEST(ScriptControls, hostFormsAreReachableButNotFreed)
{
    // A plain QDialog, not a ScriptForm: scripts see it as TForm because that name is bound to the
    // Qt class.
    QDialog host;
    host.setWindowTitle(QStringLiteral("host"));
    UiEngine u;
    u.host = &host;
    EXPECT_EQ(
        u.run(QStringLiteral(
            "begin Writeln(HostForm.ClassName + ' ' + TForm(HostForm).Caption);\n HostForm.Free; end.")),
        QStringLiteral("2:11 Cannot free an object of class TForm that the host owns"));
    EXPECT_EQ(u.out, QStringList{QStringLiteral("TForm host")});
    // The dialog still answers with its title, so the refused Free left it alone.
    EXPECT_EQ(host.windowTitle(), QStringLiteral("host"));
    // the script-made form's members refuse a host form instead of misusing it
    EXPECT_EQ(u.run(QStringLiteral("begin\n TForm(HostForm).ShowModal; end.")),
              QStringLiteral("2:18 This form cannot be shown modally by a script"));
}

TEST(ScriptControls, imageLoadsItsPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Width and height differ, so that a mix-up of the two would show in the "12x7" expected
    // below.
    QImage picture(12, 7, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(file));
    UiEngine u;
    // arg() replaces both places of %1, so the second load asks for p.png.missing, which does not
    // exist. Stretch is on to show that Picture answers the size of the loaded picture and not
    // that of the control.
    const QString error = u.run(
        QStringLiteral(
            "var f: TForm; i: TImage; begin f := TForm.Create(nil); i := TImage.Create(f); i.Stretch := "
            "True;\n"
            " i.Picture.LoadFromFile('%1'); Writeln(IntToStr(i.Picture.Width) + 'x' + "
            "IntToStr(i.Picture.Height));\n"
            " try i.Picture.LoadFromFile('%1.missing'); except Writeln('no picture'); end; f.Free; end.")
            .arg(file));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(u.out, QStringList({QStringLiteral("12x7"), QStringLiteral("no picture")}));
}

} // namespace
