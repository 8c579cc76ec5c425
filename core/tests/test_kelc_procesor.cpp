// Scripts run scripts: ExecuteScript from a script, processors and the text builder Editor.
#include "kelc_procesor.h"
#include "scriptfixture.h"

namespace
{

using ProcesorScripts = ScriptTree;

// The native Probe appends RunningMacro to the list on each call: once before the nested script,
// once inside it and once after. The nested script can call Probe only because its own processor
// also reads the plug-ins in Properties.
TEST_F(ProcesorScripts, pluginsReachEveryProcessor_andRunningMacroStaysTheOuterMacro)
{
    QList<TKelScriptMaker *> running;
    auto library = std::make_shared<kelscript::ScriptLibrary>();
    library->addFunction("procedure Probe",
                         [&running](kelscript::NativeCall &) { running.append(RunningMacro); });
    // The plug-in has to be in Properties before runScript, since the text is compiled there and
    // Probe would otherwise be an unknown name.
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3Plugin>(library));
    const ScriptOutcome r =
        runScript(item(0), "begin\n"
                           "  Probe;\n"
                           "  Writeln(BoolToStr(ExecuteScript(nil, 'begin Probe; end.', nil)));\n"
                           "  Probe;\n"
                           "end.");
    // Popped before the first ASSERT: a failing ASSERT returns at once and would leave a plug-in
    // in the shared Properties whose lambda refers to the dead local list.
    Properties->IFPS3Plugins.pop_back();
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"True"});
    // The size is asserted, not merely expected, because the lines below index the list up to 2.
    ASSERT_EQ(running.size(), 3);
    EXPECT_NE(running[0], nullptr);
    EXPECT_EQ(running[1], running[0]);
    EXPECT_EQ(running[2], running[0]);
    EXPECT_EQ(RunningMacro, nullptr);
}

// The first argument of ExecuteScript becomes Self of the nested script. Here the outer Self is
// item 0, and the nested text reaches item 1 through the owner's Item array.
TEST_F(ProcesorScripts, ExecuteScript_fromAScript_answersLikeTheProcessor)
{
    const ScriptOutcome r = runScript(
        item(0),
        "begin\n"
        "  Writeln(BoolToStr(ExecuteScript(TKelListObject(Self.Owner).Item[1], 'begin "
        "Self[''size''].ASINTEGER := 22; end.', nil)));\n"
        "  Writeln(BoolToStr(ExecuteScript(nil, 'begin x end.', nil)));\n"
        "  Writeln(BoolToStr(ExecuteScript(nil, 'begin RaiseException(erCustomError, ''x''); end.', nil)));\n"
        "  Writeln(IntToStr(TKelListObject(Self.Owner).Item[1]['size'].ASINTEGER));\n"
        "end.");
    ASSERT_TRUE(r.ok) << r;
    // True does not prove that a text ran: the second one cannot be compiled and still answers
    // True. Only the third, which raises while running, answers False. The final 22 shows that the
    // first text really wrote to item 1.
    EXPECT_EQ(r.out, QStringList({"True", "True", "False", "22"})); // a compile error ran nothing
    EXPECT_EQ(RunningMacro, nullptr);
}

// ADDVAR puts in the two lines of a Var section, and DECLAREVARS.Count is then 1, which gives the
// line "Count := 1;". The text grows from two lines to five and CURSORY from 1 to 4, up by one for
// each line put in.
TEST_F(ProcesorScripts, Editor_buildsTheTextTheStarterHandsIn)
{
    TKelIfps3ParseEditor editor(nullptr);
    editor.SetScript("begin\nend.");
    editor.CursorY = 1;
    const ScriptOutcome r =
        runScript(nullptr,
                  "begin\n"
                  "  Editor.ADDVAR('Count', 'Integer');\n"
                  "  Editor.ADDLINETOCURSOR('  Count := ' + IntToStr(Editor.DECLAREVARS.Count) + ';');\n"
                  "  Writeln(IntToStr(Editor.SCRIPTLIST.Count) + ' ' + IntToStr(Editor.CURSORY));\n"
                  "end.",
                  [&editor](TKelProcesor *p) { p->Editor = &editor; });
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"5 4"});
    EXPECT_EQ(editor.ScriptList->toQStringList(),
              QStringList({"Var", "  Count : Integer;", "begin", "  Count := 1;", "end."}));

    // COMPILED can only be read by a script, so the assignment is refused at compile time and
    // nothing runs.
    const ScriptOutcome readOnly =
        runScript(nullptr, "var p: TKelProcesor;\nbegin\n  p.COMPILED := True;\nend.");
    EXPECT_FALSE(readOnly.compileError.isEmpty()) << readOnly;
}

// Without a source both COMPILE and EXECUTE answer False. Neither raises, or r.ok would be false.
TEST_F(ProcesorScripts, aProcesorMadeByAScript_hasNothingToCompile)
{
    const ScriptOutcome r =
        runScript(nullptr, "var p: TKelProcesor;\n"
                           "begin\n"
                           "  p := TKelProcesor.CREATE(nil);\n"
                           "  Writeln(BoolToStr(p.COMPILE) + ' ' + BoolToStr(p.EXECUTE));\n"
                           "  p.Free;\n"
                           "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"False False"});
}

TEST_F(ProcesorScripts, aProcesorMadeByAScript_runsTheSourceItIsGiven)
{
    const ScriptOutcome r = runScript(
        item(0),
        "var p, q: TKelProcesor;\n"
        "begin\n"
        "  p := TKelProcesor.CREATE(TKelListObject(Self.Owner).Item[1]);\n"
        "  p.SOURCE := 'begin Self[''size''].ASINTEGER := 9; end.';\n"
        "  Writeln(IntToStr(p.SOURCECODE.Count) + ' ' + BoolToStr(p.EXECUTE) + ' ' + "
        "BoolToStr(p.COMPILED));\n"
        "  p.SOURCE := 'begin' + #13#10 + '  RaiseException(erCustomError, ''bad'');' + #13#10 + 'end.';\n"
        "  Writeln(BoolToStr(p.EXECUTE) + ' ' + IntToStr(p.EXERRORROW) + ' ' + BoolToStr(Pos('bad', "
        "p.EXERRORTOSTRING) > 0));\n"
        "  Writeln(BoolToStr(Procesors.FINDBYEXEC(p.CE) = nil) + ' ' + BoolToStr(p.DATA = "
        "TKelListObject(Self.Owner).Item[1]));\n"
        "  q := Procesors.PROCESOR[Procesors.COUNT - 1];\n"
        "  Writeln(BoolToStr(Procesors.FINDBYEXEC(q.CE) = q) + ' ' + BoolToStr(Pos('Procesors', q.SOURCE) > "
        "0));\n"
        "  p.Free;\n"
        "end.",
        [](TKelProcesor *p) {
            // The variable must be declared to the compiler before its name can be used, and it
            // gets its object only at execution. Declaration and binding spell the name in
            // different case and still meet.
            p->OnCompile = [](kelscript::ScriptEngine *e) {
                e->AddRegisteredVariable("Procesors", "TKelProcesorList");
            };
            p->OnExecute = [](kelscript::ScriptEngine *e) { e->SetVarToInstance("PROCESORS", kelProcesors); };
        });
    ASSERT_TRUE(r.ok) << r;
    // The first source is one line and runs. The second raises on its second line, hence "False
    // 2". The script's own p is not found by its CE, while the last entry of the list is; the word
    // Procesors in that entry's source shows that it is the running script.
    EXPECT_EQ(r.out, QStringList({"1 True True", "False 2 True", "True True", "True True"}));
    EXPECT_EQ(item(1)->GetFBN("size")->GetInteger(), 9);

    // the stock is the starter's: a script reads it
    const ScriptOutcome stock = runScript(nullptr, "var p: TKelProcesor;\nbegin\n  p.STOCK := nil;\nend.");
    EXPECT_FALSE(stock.compileError.isEmpty()) << stock;
}

} // namespace
