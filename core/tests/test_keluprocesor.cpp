// The script processor: scripts run through macros and ExecuteScript, include lines with their
// line map, macro errors, event scripts of the message broadcast, "-e" and the text builder.
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "kelflangform.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "kelufilescript.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

// A copy of how a run ended, readable after the macro and its processor are gone. The row, col and
// file fields belong to a run-time error; compile errors keep their positions in messages.
struct ScriptRun {
    bool ok = false;
    QStringList out;
    QString error;
    int row = 0, col = 0;
    QString file;
    QStringList reported; // what reached the macro's error handler
    QList<TKelCompMessage> messages;
    // Gives the first message of kind Error as "row:col text", skipping other kinds. An empty
    // answer therefore means that the script compiled.
    QString firstError() const
    {
        for (const TKelCompMessage &m : messages)
            if (m.Kind == kelscript::MessageKind::Error)
                return QStringLiteral("%1:%2 %3").arg(m.Row).arg(m.Col).arg(m.Text);
        return {};
    }
};

// Runs a macro, collecting what the script writes and how it ended.
ScriptRun runMacro(TKelScriptMaker &macro)
{
    ScriptRun r;
    TKelProcesor *p = macro.GetProcesor();
    p->OnOutPutLine = [&r](const QString &line) { r.out.append(line); };
    // A collecting handler is lent only to a macro that has none, so a test's own handler keeps
    // getting the errors. Either way the macro ends up with the handler it came with.
    const TProcErrorLine handler = macro.OnErrorLine;
    if (!handler)
        macro.OnErrorLine = [&r](TKelScriptMaker *, int, int, const QString &aMsg) {
            r.reported.append(aMsg);
        };
    r.ok = macro.Execute();
    macro.OnErrorLine = handler;
    // The callback refers to the local r, so it must be gone before this function returns; the
    // macro may well outlive the call.
    p->OnOutPutLine = nullptr;
    r.error = p->ExErrorToString;
    r.row = p->ExErrorRow;
    r.col = p->ExErrorCol;
    r.file = p->ExErrorFile;
    r.messages = p->Messages;
    return r;
}

ScriptRun runText(const QString &text)
{
    // The macro has its text set directly, without a file, and is destroyed on return. What a
    // caller wants to check must therefore be in the returned ScriptRun.
    TKelSourceScriptMaker macro(nullptr);
    macro.Source->SetText(text);
    return runMacro(macro);
}

// Base for tests that need a started program. Errors reported through kelError are collected as
// "Code Message" strings, and script files go to a Scripts directory below the application's.
class Procesor : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        start();
        kelError = &error;
        error.OnError = [this](const QString &, TSetKelRaiseType) {
            reported.append(error.Code + u' ' + error.Message);
        };
        scripts = app + QStringLiteral("Scripts/");
        QDir().mkpath(scripts);
    }
    void TearDown() override
    {
        // kelError points at a member of this fixture, so it is cleared first; nothing in the base
        // teardown can then report into it.
        kelError = nullptr;
        KelServiceTest::TearDown();
    }
    // A macro whose script file is written first.
    std::unique_ptr<TKelScriptMaker> fileMacro(const QString &fileName, const QByteArray &text)
    {
        // Only the first text is written here. A test that changes the file later writes it again
        // itself and calls ClearSource() on the macro.
        writeFile(scripts + fileName, text);
        auto macro = std::make_unique<TKelScriptMaker>(nullptr);
        macro->SetFileName(scripts + fileName);
        return macro;
    }
    TKelErrorObject error;
    QStringList reported;
    QString scripts;
};

TEST_F(Procesor, codesRoutines_answerAsTheFoundationDoes)
{
    // Each expression runs inside Writeln and its output is compared as text. LEADINGLEFTCHAR
    // keeps the right end when the text is too long, so '12345' at width 3 gives 345. SETBIT on
    // $1FF clears bit 0, taking 511 to 510. DECODEMILTILINESTRING doubles a slash and writes a
    // line break as /n, which ENCODEMILTILINESTRING turns back.
    struct Case {
        const char *expression;
        const char *expected;
    } cases[] = {
        {"EXPANDWORD('a,,b;c', ',;', 2)", "b"},
        {"'[' + ExpandWord('a,,b;c', ',;', 4) + ']'", "[]"}, // scripts are not case-sensitive
        {"LEADINGZERO(7, 3)", "007"},
        {"LEADINGLEFTCHAR('12345', 3, '0')", "345"},
        {"LEADINGRIGHTCHAR('ab', 4, '*')", "ab**"},
        {"IntToStr(SETBIT($1FF, 0, False))", "510"},
        {"BOOLTOSTR(GETBIT(SETBIT(0, 31, True), 31))", "True"},
        {"DATETOCZSTR(STRTOCZDATE('5.3.1999'))", "05.03.1999"},
        {"GETDATESTRING(EncodeDate(2003, 12, 31))", "031231"},
        {"DECODEMILTILINESTRING('a/b'#13#10'c')", "a//b/nc"},
        {"ENCODEMILTILINESTRING('a//b/nc')", "a/b\r\nc"},
        {"INTTOSTRFILESIZE(999)", "999 B"},
        {"DELCHARS(' a-b-c ', '-')", "abc"},
        {"DELSPACES(' a b ')", "ab"},
        {"CHANGESTRING('aXbX', 'X', '--')", "a--b--"},
        {"ADVDECODEPASSWD(ADVENCODEPASSWD('secret'))", "secret"},
        {"DECODEPASSWD(ENCODEPASSWD('pwd'))", "pwd"},
        {"BOOLTOSTR(STRTOBOOL('TRUE') and ISVALIDINTEGER(' 12 ') and FILLEDSTR(' x ') and ISBLANKSTRING(' "
         "'))",
         "True"},
        {"EXTRACTFILENOEXT('dir/a.b.c')", "a.b"},
        {"DELTAGS('<b>bold</b> text')", "bold text"},
        {"IntToStr(GETLASTDAY(2, 2004))", "29"},
    };
    for (const Case &c : cases) {
        const ScriptRun r =
            runText(QStringLiteral("begin Writeln(%1); end.").arg(QString::fromUtf8(c.expression)));
        ASSERT_TRUE(r.ok) << c.expression << " " << r.firstError().toStdString() << r.error.toStdString();
        EXPECT_EQ(r.out, QStringList{QString::fromUtf8(c.expected)}) << c.expression;
    }
    // A failure inside a routine becomes a run-time error of the script: the message quotes the
    // bad date and the row is that of the call, 2.
    const ScriptRun bad =
        runText(QStringLiteral("begin\n  Writeln(DATETOCZSTR(STRTOCZDATE('.3.2004')));\nend."));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, QStringLiteral("Chybný formát zápisu data :.3.2004"));
    EXPECT_EQ(bad.row, 2);
    // a width past the longest script string is refused before the text is made
    for (const char *routine : {"LEADINGLEFTCHAR", "LEADINGRIGHTCHAR"}) {
        const ScriptRun wide = runText(
            QStringLiteral("begin\n  Writeln(%1('x', MaxInt, '0'));\nend.").arg(QLatin1String(routine)));
        EXPECT_FALSE(wide.ok) << routine;
        EXPECT_TRUE(wide.error.contains(QLatin1String("too long")))
            << routine << " " << wide.error.toStdString();
    }
}

TEST_F(Procesor, outcomes_aCompileErrorRunsNothing_andRunErrorsCarryRowAndColumn)
{
    // The second case ends with ok true although it does not compile: ok turns false for run-time
    // errors, and compile errors show in firstError(). In the third, 'before' is still written,
    // then StrToInt fails at row 4, column 8, where the call starts.
    struct Case {
        const char *script;
        bool ok;
        const char *out;
        int row, col; // of the run-time error
        bool compiles;
    } cases[] = {
        {"begin Writeln('one'); WriteToLog('two'); end.", true, "one|two", 0, 0, true},
        {"begin\n  Writeln(Unknown);\nend.", true, "", 0, 0, false},
        {"var i: Integer;\nbegin\n  Writeln('before');\n  i := StrToInt('x');\nend.", false, "before", 4, 8,
         true},
    };
    for (const Case &c : cases) {
        const ScriptRun r = runText(QString::fromUtf8(c.script));
        EXPECT_EQ(r.ok, c.ok) << c.script;
        EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.out)) << c.script;
        EXPECT_EQ(r.firstError().isEmpty(), c.compiles) << c.script;
        // Row and column are compared only for run-time errors, since the other cases leave
        // nothing to compare.
        if (c.compiles && !c.ok) {
            EXPECT_EQ(r.row, c.row) << c.script;
            EXPECT_EQ(r.col, c.col) << c.script;
        }
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("Unknown identifier"))) << logText().toStdString();
    // WriteToLog reaches both places: the processor's output, as the first case shows, and the log
    // file.
    EXPECT_TRUE(logText().contains(QStringLiteral("two")));

    EXPECT_TRUE(ExecuteScript(nullptr, QStringLiteral("begin end.")));
    EXPECT_TRUE(ExecuteScript(nullptr, QStringLiteral("begin x end."))); // did not compile, ran nothing
    // A raised exception is a run-time error, so this is the one call of the three that answers
    // false.
    EXPECT_FALSE(ExecuteScript(nullptr, QStringLiteral("begin RaiseException(erCustomError, 'stop'); end.")));
    EXPECT_EQ(kelProcesors->Count(), 0); // each run's processor is gone with its macro
}

TEST_F(Procesor, AddIncludes_expandsFromTheMacrosDirectory_keepingCaseAndALineMap)
{
    writeFile(scripts + "Inc.INC", "inc 1\r\ninc 2\r\n");
    writeFile(scripts + "nested.inc", "{$include Inc.INC}\n");
    TKelScriptMaker macro(nullptr);
    macro.SetFileName(scripts + "Main.ifps3");
    TKelProcesor *p = macro.GetProcesor();
    TStringList source;
    // Rows 2 and 3 name the same file in different case and with a space before the brace, and
    // both expand. Row 4 has no space after the keyword, so it is not a directive and stays as
    // text. Row 6 names no file and row 7 a missing one; each gives an error and no output line.
    source.SetText(QStringLiteral("first\n{$INCLUDE Inc.INC}\n   {$include inc.inc }\n{$includeInc.INC}\n"
                                  "{$include nested.inc}\n{$include }\n  {$include Missing.inc}\nlast"));
    QList<TKelSourceLine> map;
    QList<TKelCompMessage> errors;
    const std::unique_ptr<TStringList> lines = p->AddIncludes(source, scripts, &map, &errors);
    // Expansion goes one level deep: the directive inside nested.inc comes out as plain text.
    EXPECT_EQ(lines->toQStringList(), QStringList({"first", "inc 1", "inc 2", "inc 1", "inc 2",
                                                   "{$includeInc.INC}", "{$include Inc.INC}", "last"}));
    const QString inc = scripts + "Inc.INC";
    // One entry for each output line, telling where it came from. An empty file name means the
    // macro's own text, and rows count from 1. The last line is still row 8 there, although it is
    // also the eighth line of the output only by chance of what was added and dropped before it.
    const QList<std::pair<QString, int>> expected = {
        {"", 1}, {inc, 1}, {inc, 2}, {inc, 1}, {inc, 2}, {"", 4}, {scripts + "nested.inc", 1}, {"", 8}};
    ASSERT_EQ(map.size(), expected.size());
    for (int i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].FileName, expected[i].first) << i;
        EXPECT_EQ(map[i].Row, expected[i].second) << i;
    }
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].Row, 6);
    EXPECT_EQ(errors[1].Row, 7);
    // Two spaces stand before the directive, so its column is 3.
    EXPECT_EQ(errors[1].Col, 3);
    EXPECT_TRUE(errors[1].Text.contains(scripts + "Missing.inc")) << errors[1].Text.toStdString();
    EXPECT_EQ(errors[1].FileName, scripts + "Main.ifps3");
}

TEST_F(Procesor, errorsThroughIncludes_nameTheFileAndRowTheyCameFrom)
{
    writeFile(scripts + "Lib.inc",
              "procedure Fail;\nbegin\n  RaiseException(erCustomError, 'in lib');\nend;\n");
    // The include has four lines, so the engine sees them as rows 1 to 4 and the macro's own
    // "begin" as row 5. Positions must be mapped back before anyone reads them.
    auto macro = fileMacro("Main.ifps3", "{$include Lib.inc}\nbegin\n  Writeln('x');\n  Fail;\nend.\n");
    ScriptRun r = runMacro(*macro);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList{"x"});
    EXPECT_EQ(r.file, scripts + "Lib.inc");
    EXPECT_EQ(r.row, 3);
    EXPECT_EQ(r.col, 3);
    // Row 4 of the macro is the call of Fail: four included lines, then "begin", Writeln and Fail
    // make it engine row 7.
    EXPECT_EQ(macro->GetProcesor()->EngineRow(4), 7);
    EXPECT_EQ(macro->GetProcesor()->EngineRow(1), 0); // the include line itself reaches no engine row

    // an error in the macro's own text after the include keeps its own row
    writeFile(scripts + "Main.ifps3",
              "{$include Lib.inc}\nbegin\n  Writeln(IntToStr(StrToInt('z')));\nend.\n");
    // The macro keeps the source it has loaded, so it must be dropped before the rewritten file
    // can take effect. The same goes for each rewrite below.
    macro->ClearSource();
    r = runMacro(*macro);
    EXPECT_EQ(r.file, scripts + "Main.ifps3");
    // The engine fails at its row 6, which maps back to row 3 of the macro.
    EXPECT_EQ(r.row, 3);

    // a compile error inside the include names it
    writeFile(scripts + "Lib.inc", "procedure Fail;\nbegin\n  Nothing;\nend;\n");
    macro->ClearSource();
    r = runMacro(*macro);
    EXPECT_TRUE(r.out.isEmpty());
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages[0].FileName, scripts + "Lib.inc");
    EXPECT_EQ(r.messages[0].Row, 3);
    EXPECT_TRUE(logText().contains("[Error] " + scripts + "Lib.inc (3:")) << logText().toStdString();

    // a missing include is a compile error naming the file
    QFile::remove(scripts + "Lib.inc");
    macro->ClearSource();
    r = runMacro(*macro);
    EXPECT_TRUE(r.out.isEmpty());
    // The position is that of the directive, 1:1, and the text gives the full path that was looked
    // for.
    EXPECT_TRUE(r.firstError().startsWith("1:1 Include file not found: " + scripts + "Lib.inc"))
        << r.firstError().toStdString();
}

TEST_F(Procesor, macroErrors_reachOnErrorLine_withTheLanguageText)
{
    // The template takes the row first and the column second, while OnErrorLine passes x, the
    // column, before y, the row. The checks below read the tuple accordingly: element 0 is the
    // column, element 1 the row.
    writeFile(app + "lang/test.lng", "Macro.execute_error=Řádek %d, sloupec %d: %s (%s)\r\n");
    Properties->Language->LoadAll(app + "lang/");
    auto macro = fileMacro("Run.ifps3", "var z: Integer;\nbegin\n  Writeln(IntToStr(1 div z));\nend.\n");
    QList<std::tuple<int, int, QString>> seen;
    macro->OnErrorLine = [&](TKelScriptMaker *m, int x, int y, const QString &msg) {
        EXPECT_EQ(m, macro.get());
        seen.append({x, y, msg});
    };
    EXPECT_FALSE(macro->Execute());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(std::get<1>(seen[0]), 3);
    // Column 22 is the div operator itself, not the start of the Writeln statement, which is
    // column 3.
    EXPECT_EQ(std::get<0>(seen[0]), 22);
    EXPECT_EQ(macro->GetProcesor()->ExErrorToString, "Division by Zero");
    EXPECT_EQ(std::get<2>(seen[0]), "Řádek 3, sloupec 22: Division by Zero (" + scripts + "Run.ifps3)");

    // a compile error is no run-time error: the handler gets the compiler's message at its row,
    // the log keeps every compiler message, and the macro answers True (nothing ran)
    writeFile(scripts + "Run.ifps3", "begin\n  Writeln('never');\n  Writeln(Missing);\nend.\n");
    macro->ClearSource();
    // Cleared so that the count of one below speaks for the compile error alone.
    seen.clear();
    QStringList out;
    macro->GetProcesor()->OnOutPutLine = [&out](const QString &aLine) { out << aLine; };
    EXPECT_TRUE(macro->Execute());
    macro->GetProcesor()->OnOutPutLine = nullptr;
    EXPECT_TRUE(out.isEmpty()) << out.join('|').toStdString();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(std::get<1>(seen[0]), 3);
    // Column 11 is where Missing starts, inside the brackets of Writeln.
    EXPECT_EQ(std::get<0>(seen[0]), 11);
    const QString compiled = "[Error] " + scripts + "Run.ifps3 (3:11): Unknown identifier 'Missing'";
    EXPECT_EQ(std::get<2>(seen[0]), compiled);
    EXPECT_TRUE(logText().contains(compiled)) << logText().toStdString();
    // The translated template is for run-time errors; a compile error keeps the compiler's own
    // wording.
    EXPECT_FALSE(logText().contains("Řádek 3, sloupec 11")) << logText().toStdString();

    // without a handler the log alone tells it, as the compiler said it
    macro->OnErrorLine = nullptr;
    macro->ClearSource();
    EXPECT_TRUE(macro->Execute());
    // One entry from the run with a handler and one from the run without: the log gets the message
    // in both cases.
    EXPECT_EQ(logText().count(compiled), 2);
    EXPECT_FALSE(logText().contains("Řádek 3, sloupec 11"));
}

TEST_F(Procesor, RunningMacro_staysTheOuterMacroWhileANestedScriptRuns)
{
    TKelSourceScriptMaker outer(nullptr);
    outer.Source->SetText(QStringLiteral("begin Probe; end."));
    QList<TKelScriptMaker *> seen;
    // OnCompile hands over the engine before the text is compiled, which is the moment to declare
    // extra routines. It is called for each compile, so the second Execute() below finds Probe
    // again.
    outer.GetProcesor()->OnCompile = [&](kelscript::ScriptEngine *engine) {
        engine->addFunction(QStringLiteral("procedure Probe"), [&](kelscript::NativeCall &) {
            seen.append(RunningMacro);
            // This nested script has a macro of its own, yet RunningMacro must name the outer one
            // before, during and after it.
            EXPECT_TRUE(ExecuteScript(nullptr, QStringLiteral("begin Writeln('inner'); end.")));
            seen.append(RunningMacro);
            EXPECT_TRUE(outer.Execute()); // entered again while running: nothing happens
        });
    };
    EXPECT_TRUE(outer.Execute());
    // Two entries, one on each side of the nested script. Had the inner Execute() really run,
    // Probe would have been called again and added more.
    EXPECT_EQ(seen, QList<TKelScriptMaker *>({&outer, &outer}));
    EXPECT_EQ(RunningMacro, nullptr);
    EXPECT_TRUE(outer.Execute()); // compiles again, declaring again
    EXPECT_EQ(seen.size(), 4);
}

// A run no debugger follows (an action, an event script) lets the events in while it loops: Esc
// or a window's close stops it, and the log says so once; what else the user does meanwhile
// starts nothing, and a held close happens once the run is over.
TEST_F(Procesor, anUnfollowedRun_isStoppedByEscOrAClose_andWhatElseTheUserDoesStartsNothing)
{
    // Qt needs the application object before the first widget is made.
    ensureApplication();
    // Loops until stopped; a run that never lets the events in ends by itself after a long time.
    QElapsedTimer since;
    bool expired = false;
    auto library = std::make_shared<kelscript::ScriptLibrary>();
    // Serves as the loop's condition and as its emergency brake. After 60 seconds it answers
    // False, which ends the loop, and sets expired so that the test can tell this from a proper
    // stop.
    library->addFunction(QStringLiteral("function Going: Boolean"), [&](kelscript::NativeCall &c) {
        expired = since.elapsed() > 60000;
        c.setResult(!expired);
    });
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3Plugin>(library));
    const QString loop = QStringLiteral("var i: Integer; begin while Going do i := i + 1; end.");

    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Run"), &window);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The click and the typing come before Esc, so they arrive while the script is still running
    // and must have no effect; clicks stays 0 and the edit stays empty.
    const auto esc = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Escape);
    };
    const auto close = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        window.close();
    };
    // A modal window opened meanwhile (by a timer) is answered as usual before the Esc.
    int answer = -1;
    const auto modal = [&] {
        QDialog dialog(&window);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Queued before exec() blocks, so the click is made from within the dialog's own event
        // loop.
        QTimer::singleShot(0, ok, [ok, &dialog] {
            QTest::mouseClick(ok, Qt::LeftButton);
            if (dialog.isVisible()) { // the click did not come through
                // Ends exec() anyway, so a lost click cannot hang the test. The result 2 differs
                // from Accepted, so the check on answer then fails.
                dialog.setResult(2);
                dialog.hide();
            }
        });
        answer = dialog.exec();
        esc();
    };
    // The loop text contains no quote marks, which lets the nested case place it inside a script
    // string literal as it is.
    struct Case {
        const char *name;
        QString script;
        std::function<void()> user;
        bool closes;
    } cases[] = {
        {"Esc", loop, esc, false},
        {"close", loop, close, true},
        {"a modal window, then Esc", loop, modal, false},
        // stops the inner run and the outer one with it, which alone tells the log
        {"Esc in a nested run",
         QStringLiteral("begin ExecuteScript(nil, '%1', nil); WriteToLog('after the inner run'); end.")
             .arg(loop),
         esc, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.show();
        edit->clear();
        clicks = 0;
        answer = -1;
        // The log grows from case to case, so each one compares with the count at its start.
        // Exactly one more entry is expected, also when two runs are stopped together.
        const qsizetype stopsBefore = logText().count(QStringLiteral("Macro stopped."));
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The timer may fire before the script has begun; it then simply waits for the next
            // tick. It can fire during the run only if the script lets events in.
            if (!RunningMacro)
                return;
            // Stopped before the user's actions, because the modal case runs an event loop in
            // which the timer would start them a second time.
            user.stop();
            c.user();
        });
        user.start();
        since.start();
        TKelSourceScriptMaker macro(nullptr);
        macro.Source->SetText(c.script);
        const ScriptRun r = runMacro(macro);
        user.stop();

        // Being stopped is no error: the run counts as ok, and the stop is told by GetStopped()
        // and the log.
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(macro.GetProcesor()->CE->GetStopped());
        EXPECT_FALSE(expired) << "the run ended by itself";
        EXPECT_EQ(logText().count(QStringLiteral("Macro stopped.")), stopsBefore + 1)
            << logText().toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("after the inner run")));
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(edit->text(), QString());
        // The closure's type tells the modal case from the others. There the dialog must have been
        // accepted; elsewhere answer keeps its -1.
        EXPECT_EQ(answer, c.user.target_type() == typeid(modal) ? int(QDialog::Accepted) : -1);
        EXPECT_EQ(RunningMacro, nullptr);
        EXPECT_TRUE(window.isVisible()) << "closed under the running script";
        if (c.closes) {
            // The close asked for during the run was held, so it has to be waited for here.
            EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
        } else {
            // Lets anything still queued be delivered first, so that a late close would show.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
        }

        // The input comes through again, and the next run goes on to its end.
        window.show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(runText(QStringLiteral("begin Writeln('next run'); end.")).out, QStringList{"next run"});
    }
    // The plugin's function refers to locals of this test, so it must not stay in the shared list
    // after the test ends.
    Properties->IFPS3Plugins.pop_back();
}

TEST_F(Procesor, SetFileName_putsPlaceholdersForKnownDirectories_andKeepsCase)
{
    const QString actions = Properties->GetSetting("actions_directory");
    // The Scripts directory lies inside the application's, yet a file there is stored with {scr},
    // so the more specific placeholder wins over {app}. A path outside the known directories is
    // stored unchanged.
    struct Case {
        QString file;
        QString stored;
    } cases[] = {
        {actions + "Sub/Export.IFPS3", "{act}/Sub/Export.IFPS3"},
        {scripts + "Wizard.ifps3", "{scr}/Wizard.ifps3"},
        {app + "Other/X.ifps3", "{app}/Other/X.ifps3"},
        {"/elsewhere/Y.Pas", "/elsewhere/Y.Pas"},
    };
    for (const Case &c : cases) {
        TKelScriptMaker macro(nullptr);
        macro.SetFileName(c.file);
        EXPECT_EQ(macro.GetFBN("scriptfilename")->GetValue(), c.stored);
        EXPECT_EQ(macro.GetCaption(), ExtractFileName(c.file));
        EXPECT_EQ(macro.GetFBN("name")->GetValue(), ExtractFileName(c.file));
        // Both sides are cleaned because putting a directory back for its placeholder may leave a
        // doubled slash.
        EXPECT_EQ(QDir::cleanPath(macro.GetFileName()), QDir::cleanPath(c.file));
    }
    TKelScriptMaker named(nullptr);
    // SetFileName fills the caption from the file name only when there is none yet.
    named.GetFBN("caption")->SetValue("Kept");
    named.SetFileName(scripts + "z.ifps3");
    EXPECT_EQ(named.GetCaption(), "Kept");

    // a file whose name differs only in case is found
    writeFile(scripts + "Upper.IFPS3", "begin Writeln('found'); end.");
    TKelScriptMaker macro(nullptr);
    macro.SetFileName(scripts + "upper.ifps3");
    const ScriptRun r = runMacro(macro);
    EXPECT_TRUE(r.ok) << r.firstError().toStdString();
    EXPECT_EQ(r.out, QStringList{"found"});
}

TEST_F(Procesor, macroState_breakpointsAndMissingScripts)
{
    TKelScriptMaker macro(nullptr);
    TKelScriptMaker next(nullptr);
    // IDs come from a running counter, so two macros made one after the other differ by 1.
    EXPECT_EQ(next.ID, macro.ID + 1);
    EXPECT_EQ(macro.GetFBN("state")->GetValue(), "0");
    EXPECT_EQ(macro.GetFBN("datadd")->GetValue(), DateToStr(Date()));

    macro.BreakAdd(3);
    macro.BreakAdd(7);
    macro.BreakAdd(3);
    macro.BreakDel(9);
    // The second 3 was not stored again, and deleting 9, which was never there, changed nothing.
    EXPECT_EQ(macro.Breaks(), QList<int>({3, 7}));
    macro.BreakDel(3);
    EXPECT_TRUE(macro.BreakHas(7));
    EXPECT_FALSE(macro.BreakHas(3));
    // After 3 is gone only index 0 is left, so index 1 is out of range and throws.
    EXPECT_THROW(macro.GetBreak(1), EListError);

    macro.SetFileName(scripts + "Gone.ifps3");
    EXPECT_EQ(macro.GetSource(), nullptr);
    EXPECT_TRUE(macro.Execute()); // nothing to compile: nothing ran
    EXPECT_FALSE(macro.GetProcesor()->Compiled);
    ASSERT_FALSE(reported.isEmpty());
    // A missing file is reported through kelError with its full path, even though Execute()
    // answered True.
    EXPECT_TRUE(reported[0].startsWith("script_file_doesnt_exists " + scripts + "Gone.ifps3"))
        << reported[0].toStdString();

    reported.clear();
    // With this state the same missing file is no longer reported: GetSource() still gives null,
    // but quietly.
    macro.GetFBN("state")->SetValue("1"); // no script file of its own
    EXPECT_TRUE(macro.GetState(0));
    EXPECT_EQ(macro.GetSource(), nullptr);
    EXPECT_TRUE(reported.isEmpty());
}

// Adds event scripts to the started program. An event is found by the object's type, then the
// group named Events, then the child named like the message; the child's file is what runs.
class EventScripts : public Procesor
{
protected:
    void SetUp() override
    {
        Procesor::SetUp();
        actions = Properties->GetSetting("actions_directory");
        // The group itself has no script file, which its state 1 declares; only the children name
        // files, through the {act} placeholder.
        writeFile(actions + "events.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Actions>
  <Action>
    <name>Events</name><typeobject>107</typeobject><caption>Events</caption><state>1</state>
    <Children>
      <Action><name>Save</name><typeobject>107</typeobject><caption>s</caption>
        <scriptfilename>{act}Save.ifps3</scriptfilename></Action>
      <Action><name>Load</name><typeobject>107</typeobject><caption>l</caption>
        <scriptfilename>{act}Load.ifps3</scriptfilename></Action>
    </Children>
  </Action>
</Actions>)");
        writeFile(actions + "Save.ifps3", "begin WriteToLog('event script ran'); end.");
        writeFile(actions + "Load.ifps3", "begin\n  RaiseException(erCustomError, 'load failed');\nend.");
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        LibraryList->Scripts->LoadDir(actions);
    }
    void TearDown() override
    {
        // An empty list takes the place of the loaded one before the base teardown, so these event
        // scripts are no longer in reach.
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        Procesor::TearDown();
    }
    QString actions;
};

TEST_F(EventScripts, messageBroadcast_runsTheEventScriptOfTheType)
{
    TKelItemObject item(nullptr);
    // The type has to match the one in the XML; it is what links the item to its scripts.
    item.TypeObject = 107;
    EXPECT_TRUE(item.SendMessage(nullptr, "Save", atBefore));
    EXPECT_TRUE(logText().contains("event script ran"));
    EXPECT_TRUE(item.SendMessage(nullptr, "Other", atNow)); // no script: nothing happens

    // a failing script is reported in the log and the broadcast goes on
    EXPECT_TRUE(item.SendMessage(nullptr, "Load", atAfter));
    EXPECT_TRUE(logText().contains("load failed")) << logText().toStdString();

    // while a macro runs, the event script reports where that macro does
    TKelSourceScriptMaker outer(nullptr);
    outer.Source->SetText("begin Send; end.");
    QStringList outerErrors;
    // The row is kept with the text to show whose position it is. The outer script has a single
    // line, so row 2 can come only from Load.ifps3.
    outer.OnErrorLine = [&](TKelScriptMaker *, int, int aY, const QString &aMsg) {
        outerErrors.append(QString::number(aY) + u' ' + aMsg);
    };
    outer.GetProcesor()->OnCompile = [&](kelscript::ScriptEngine *engine) {
        // The message is sent as "load" while the action is named Load: event names are matched
        // without regard to case.
        engine->addFunction("procedure Send",
                            [&](kelscript::NativeCall &) { item.SendMessage(nullptr, "load", atBefore); });
    };
    // The event script's failure does not become the outer macro's own, which still ends well.
    EXPECT_TRUE(outer.Execute());
    ASSERT_EQ(outerErrors.size(), 1);
    EXPECT_TRUE(outerErrors[0].startsWith("2 ")) << outerErrors[0].toStdString();
    EXPECT_TRUE(outerErrors[0].contains(actions + "Load.ifps3"));
    TKelObjectScriptItem *load =
        LibraryList->Scripts->GetActionsByType(107)->GetMacroByName("Events")->GetChildren()->GetScriptByName(
            "Load");
    EXPECT_FALSE(load->OnErrorLine); // the handler was lent for that run only
    // The processor must not go on pointing at the item once the event is over.
    EXPECT_EQ(load->GetProcesor()->Data, nullptr);

    // Whoever makes many objects of a type asks whether any event script would hear them.
    EXPECT_TRUE(KelScriptRunner().HasEventScripts(107));
    EXPECT_FALSE(KelScriptRunner().HasEventScripts(114));

    TKelItemObject untyped(nullptr);
    // Emptied because the first part of this test has already logged "event script ran".
    writeFile(app + "Kelbase.log", "");
    // An item without a type matches no group, so the same message runs nothing.
    EXPECT_TRUE(untyped.SendMessage(nullptr, "Save", atBefore));
    EXPECT_FALSE(logText().contains("event script ran"));
}

// Whoever sent the event still holds the object: a script that would free it (its list cleared,
// emptied or its deleted items freed) gets an error and the object lives on.
TEST_F(EventScripts, aScriptCannotFreeTheObjectItsEventRunsFor)
{
    // Type 108 gets its own group here, next to the one for 107 from SetUp. Only the Open script
    // changes between the statements.
    writeFile(actions + "free.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Actions><Action><name>Events</name><typeobject>108</typeobject><caption>Events</caption><state>1</state>
  <Children><Action><name>Open</name><typeobject>108</typeobject><caption>o</caption>
    <scriptfilename>{act}Free.ifps3</scriptfilename></Action></Children>
</Action></Actions>)");
    // The first two would free items straight from the list. In the third, Remove only puts the
    // item among the deleted ones, and ClearDeleted is the call that would free it.
    const char *statements[] = {
        "TKelListObject(Self.Owner).Clear;",
        "TKelListObject(Self.Owner).DeleteAll;",
        "TKelItemObject(Self).Remove; TKelListObject(Self.Owner).ClearDeleted;",
    };
    for (const char *statement : statements) {
        SCOPED_TRACE(statement);
        // The log line after the statement acts as a marker: if it appears, the statement went
        // through instead of raising an error.
        writeFile(actions + "Free.ifps3", QStringLiteral("begin\n  %1\n  WriteToLog('freed');\nend.")
                                              .arg(QLatin1String(statement))
                                              .toUtf8());
        LibraryList->Scripts = std::make_unique<TKelFileScriptList>(nullptr);
        // Loaded anew for each statement, so that the rewritten Free.ifps3 is used and not the
        // source of the round before.
        LibraryList->Scripts->LoadDir(actions);
        writeFile(app + "Kelbase.log", "");

        TKelListObject list(nullptr);
        TKelItemObject *other = list.AddItemType(108);
        TKelItemObject *item = list.AddItemType(108);
        // A weak pointer watches the object without keeping it alive, so it can be asked even if
        // the object were gone.
        const std::weak_ptr<const void> alive = item->Liveness();
        item->SendMessage(nullptr, "Open", atBefore);
        EXPECT_FALSE(alive.expired());
        EXPECT_TRUE(logText().contains("the event script of one of them is running"))
            << logText().toStdString();
        EXPECT_FALSE(logText().contains("freed"));
        // Deleted items are counted too, because the third statement moves the item there before
        // it is refused. A total of 2 shows that the other item was not freed either.
        EXPECT_EQ(list.Count() + list.DeletedCount(), 2);
        (void)other;
    }
    // Once the event is over, the same list is freed as asked.
    TKelListObject list(nullptr);
    list.AddItemType(108);
    // Here the script is started directly with the list as Self, not by an event of one of its
    // items, so the items may be freed.
    EXPECT_TRUE(ExecuteScript(&list, "begin TKelListObject(Self).Clear; end."));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Procesor, commandLineScript_runsWithoutAnObject)
{
    writeFile(scripts + "Cmd.ifps3", "begin\n  WriteToLog('from -e');\nend.");
    // Set after start() has already run in SetUp, which is enough because -e is handled in
    // GoParameters().
    params = {"-e", scripts + "Cmd.ifps3"};
    GoParameters();
    EXPECT_TRUE(logText().contains("from -e")) << logText().toStdString();
}

TEST(ParseEditor, AddVarAndLines_keepDeclarationsAboveTheMainBlock)
{
    // CursorY counts from 0 and moves down with each line added above it. In the first case it
    // starts at 4, on "end."; x, y and the method line push it to 7, so the cursor line lands just
    // before "end." again.
    struct Case {
        const char *text;
        int cursorY;
        const char *expected; // after AddVar x, AddVar y, AddLineToMethod, AddLineToCursor
    } cases[] = {
        // a var section: declarations go right below it, later ones above earlier ones
        {"var\n  a : Integer;\nbegin\n  a := 1;\nend.", 4,
         "var|  y : String;|  x : Integer;|  a : Integer;|// method|begin|  a := 1;|// cursor|end."},
        // no var section: one comes below the program header and uses clause
        {"program Test;\nuses Foo;\nbegin\nend.", 3,
         "program Test;|uses Foo;|Var|  y : String;|  x : Integer;|// method|begin|// cursor|end."},
        // routines, their "begin" and identifiers such as beginDate are not the main block
        {"var\n  beginDate : Integer;\nprocedure P;\nbegin\n  beginDate := 2;\nend;\nbegin\n  P;\nend.", 8,
         "var|  y : String;|  x : Integer;|  beginDate : Integer;|procedure P;|begin|  beginDate := "
         "2;|end;|// method|begin|  P;|// cursor|end."},
    };
    for (const Case &c : cases) {
        TKelIfps3ParseEditor editor(nullptr);
        editor.SetScript(QString::fromUtf8(c.text));
        editor.CursorY = c.cursorY;
        EXPECT_EQ(editor.AddVar("x", "Integer"), "x");
        EXPECT_EQ(editor.AddVar("y", "String"), "y");
        // Names are compared without regard to case, so X counts as declared: the name comes back
        // as given, nothing is added and x keeps its type Integer.
        EXPECT_EQ(editor.AddVar("X", "Double"), "X"); // declared already
        // Goes right above the "begin" of the main block, which in the third case lies below the
        // whole procedure P.
        editor.AddLineToMethod("// method");
        editor.AddLineToCursor("// cursor");
        EXPECT_EQ(editor.ScriptList->toQStringList().join(u'|'), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(ParseEditor, DeclareVars_readsTheDeclarations_andSetScriptSplitsOneLine)
{
    TKelIfps3ParseEditor editor(nullptr);
    // The line breaks here are lone carriage returns, and they still split the text into five
    // lines.
    editor.SetScript("var\r  a, b : Integer;\r  s: String;\rbegin\rend.");
    EXPECT_EQ(editor.ScriptList->Count(), 5);
    editor.CursorY = 4;
    TKelIfps3VarList *vars = editor.GetDeclareVars();
    // A declaration with several names gives one entry for each: a and b from the first line, s
    // from the second.
    ASSERT_EQ(vars->Count(), 3);
    EXPECT_EQ(vars->Item(1)->GetFBN("name")->GetValue(), "b");
    EXPECT_EQ(vars->Item(1)->GetFBN("type")->GetValue(), "Integer");
    EXPECT_EQ(vars->Item(2)->GetFBN("type")->GetValue(), "String");
    // Both are line indexes from 0: VarLine is the place right below "var", where new declarations
    // go, and MethodLine is the main "begin".
    EXPECT_EQ(editor.VarLine, 1);
    EXPECT_EQ(editor.MethodLine, 3);
    EXPECT_EQ(editor.AddVar("B", "Byte"), "B");
    EXPECT_EQ(editor.ScriptList->Count(), 5);
    // Whatever line breaks came in, the text goes out with CRLF, also after the last line.
    EXPECT_EQ(editor.GetScript(), "var\r\n  a, b : Integer;\r\n  s: String;\r\nbegin\r\nend.\r\n");

    TKelIfps3ParseEditor plain(nullptr);
    plain.SetScript("begin\nend.");
    // Reading the declarations can change the text: with no var section, a "Var" line is put in.
    // VarLine and MethodLine are then both 1, since nothing stands between it and "begin".
    plain.GetDeclareVars();
    EXPECT_EQ(plain.ScriptList->toQStringList(), QStringList({"Var", "begin", "end."}));
    EXPECT_EQ(plain.VarLine, 1);
    EXPECT_EQ(plain.MethodLine, 1);
}

} // namespace
