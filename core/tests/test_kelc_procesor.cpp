// Scripts run scripts: ExecuteScript from a script, processors and the text builder Editor.
#include "kelc_procesor.h"
#include "scriptfixture.h"

namespace {

using ProcesorScripts = ScriptTree;

TEST_F(ProcesorScripts, pluginsReachEveryProcessor_andRunningMacroStaysTheOuterMacro)
{
    QList<TKelScriptMaker *> running;
    auto library = std::make_shared<kelscript::ScriptLibrary>();
    library->addFunction("procedure Probe", [&running](kelscript::NativeCall &) { running.append(RunningMacro); });
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3Plugin>(library));
    const ScriptOutcome r = runScript(item(0), "begin\n"
                                               "  Probe;\n"
                                               "  Writeln(BoolToStr(ExecuteScript(nil, 'begin Probe; end.', nil)));\n"
                                               "  Probe;\n"
                                               "end.");
    Properties->IFPS3Plugins.pop_back();
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"True"});
    ASSERT_EQ(running.size(), 3);
    EXPECT_NE(running[0], nullptr);
    EXPECT_EQ(running[1], running[0]);
    EXPECT_EQ(running[2], running[0]);
    EXPECT_EQ(RunningMacro, nullptr);
}

TEST_F(ProcesorScripts, ExecuteScript_fromAScript_answersLikeTheProcessor)
{
    const ScriptOutcome r = runScript(
        item(0),
        "begin\n"
        "  Writeln(BoolToStr(ExecuteScript(TKelListObject(Self.Owner).Item[1], 'begin Self[''size''].ASINTEGER := 22; end.', nil)));\n"
        "  Writeln(BoolToStr(ExecuteScript(nil, 'begin x end.', nil)));\n"
        "  Writeln(BoolToStr(ExecuteScript(nil, 'begin RaiseException(erCustomError, ''x''); end.', nil)));\n"
        "  Writeln(IntToStr(TKelListObject(Self.Owner).Item[1]['size'].ASINTEGER));\n"
        "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"True", "False", "False", "22"}));
    EXPECT_EQ(RunningMacro, nullptr);
}

TEST_F(ProcesorScripts, Editor_buildsTheTextTheStarterHandsIn)
{
    TKelIfps3ParseEditor editor(nullptr);
    editor.SetScript("begin\nend.");
    editor.CursorY = 1;
    const ScriptOutcome r = runScript(nullptr,
                                      "begin\n"
                                      "  Editor.ADDVAR('Count', 'Integer');\n"
                                      "  Editor.ADDLINETOCURSOR('  Count := ' + IntToStr(Editor.DECLAREVARS.Count) + ';');\n"
                                      "  Writeln(IntToStr(Editor.SCRIPTLIST.Count) + ' ' + IntToStr(Editor.CURSORY));\n"
                                      "end.",
                                      [&editor](TKelProcesor *p) { p->Editor = &editor; });
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"5 4"});
    EXPECT_EQ(editor.ScriptList->toQStringList(), QStringList({"Var", "  Count : Integer;", "begin", "  Count := 1;", "end."}));

    const ScriptOutcome readOnly = runScript(nullptr, "var p: TKelProcesor;\nbegin\n  p.COMPILED := True;\nend.");
    EXPECT_FALSE(readOnly.compileError.isEmpty()) << readOnly;
}

TEST_F(ProcesorScripts, aProcesorMadeByAScript_hasNothingToCompile)
{
    const ScriptOutcome r = runScript(nullptr, "var p: TKelProcesor;\n"
                                               "begin\n"
                                               "  p := TKelProcesor.CREATE(nil);\n"
                                               "  Writeln(BoolToStr(p.COMPILE) + ' ' + BoolToStr(p.EXECUTE));\n"
                                               "  p.Free;\n"
                                               "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"False False"});
}

} // namespace
