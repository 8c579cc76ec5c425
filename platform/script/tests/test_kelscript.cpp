// The engine as the host uses it: host routines, limits, stop requests and hostile input.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "scriptrunner.h"

#include <QRandomGenerator>
#include <ctime>
#include <optional>

#include "rtlexceptions.h"

using namespace kelscript;

namespace
{

// Drives the engine from the host's side: a test registers host routines or callbacks, runs a
// short script, and compares its output, error code and position with fixed values. runScript
// mostly does the compiling and running and collects Writeln lines, so the output shows which
// statements were reached. The tests cover host routines and shared libraries, then limits and
// stop requests, then malformed source, and last the debugger. The debugger tests share one
// numbered script, and debugRun answers its pauses from a list of actions.
TEST(HostFunctions, argumentsResultsAndVarParameters)
{
    ScriptEngine e;
    e.addFunction(
        QStringLiteral("function Twice(A: Integer; const S: String; F: Double): String;"), [](NativeCall &c) {
            c.setResult(QStringLiteral("%1 %2 %3").arg(c.toInt(0) * 2).arg(c.toString(1)).arg(c.toFloat(2)));
        });
    // This heading has no closing semicolon and the one before has; both forms are accepted.
    e.addFunction(QStringLiteral("procedure Fill(var N: Byte; var S: String)"), [](NativeCall &c) {
        c.setInt(0, 300); // fitted to the declared type
        c.setString(1, QStringLiteral("filled"));
    });
    const ScriptRun r =
        runScript(QStringLiteral("var b: Byte; s: String; begin Writeln(Twice(21, 'x', 0.5)); Fill(b, s);"
                                 " Writeln(IntToStr(b) + s); end."),
                  &e);
    ASSERT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
    // 300 does not fit a Byte, so b receives 300 - 256 = 44. The text from setString follows it,
    // which shows that both var parameters reached the script's variables.
    EXPECT_EQ(r.out, QStringList({QStringLiteral("42 x 0.5"), QStringLiteral("44filled")}));
}

// An array parameter written in a heading has no type name, so the engine has to spell it as text
// that is valid in a script. The test puts that spelling into var declarations and passes the
// variables to Take.
TEST(HostFunctions, declaredArraysWithoutANameAreWrittenOutAsAScriptDeclaresThem)
{
    ScriptEngine e;
    int calls = 0;
    e.addFunction(QStringLiteral("procedure Take(A: array of Integer; B: array of String)"),
                  [&calls](NativeCall &) { ++calls; });
    std::optional<DeclaredMember> take;
    for (const DeclaredMember &m : e.DeclaredFunctions(false))
        if (m.name == QStringLiteral("Take"))
            take = m;
    // The checks that guard a dereference are ASSERTs: a missing entry ends the test here and is
    // not read below.
    ASSERT_TRUE(take);
    ASSERT_EQ(take->params.size(), 2u);
    const DeclaredType &a = take->params[0].type, &b = take->params[1].type;
    EXPECT_EQ(a.spelled, QStringLiteral("array of Integer"));
    EXPECT_EQ(b.spelled, QStringLiteral("array of String"));
    ASSERT_TRUE(a.elementType && b.elementType);
    EXPECT_EQ(a.elementType->kind, DeclaredType::Integer);
    EXPECT_EQ(b.elementType->kind, DeclaredType::String);
    // variables declared so take the routine's arguments
    const ScriptRun r = runScript(QStringLiteral("var a: %1; b: %2; begin SetLength(a, 1); a[0] := -1; "
                                                 "SetLength(b, 1); b[0] := ''; Take(a, b); end.")
                                      .arg(a.spelled, b.spelled),
                                  &e);
    ASSERT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
    // Counts the call itself, since a script that only compiled would not prove that the arguments
    // were accepted at run time.
    EXPECT_EQ(calls, 1);
}

// Both a runtime-layer exception and a plain standard one thrown by a host routine must turn into
// script exceptions. The first is handled by the script, the second ends the run.
TEST(HostFunctions, exceptionsBecomeScriptExceptions)
{
    ScriptEngine e;
    e.addFunction(QStringLiteral("procedure Fail(Msg: String)"),
                  [](NativeCall &c) { throw EConvertError(c.toString(0)); });
    e.addFunction(QStringLiteral("procedure Boom"),
                  [](NativeCall &) { throw std::runtime_error("native failure"); });
    const ScriptRun caught = runScript(
        QStringLiteral("begin try Fail('bad value'); except Writeln(ExceptionParam); end; Boom; end."), &e);
    // The message of EConvertError arrives as ExceptionParam. The run then goes on past the try
    // block, or Boom would not be reached.
    EXPECT_EQ(caught.out, QStringList{QStringLiteral("bad value")});
    EXPECT_EQ(caught.code, erException);
    EXPECT_EQ(caught.error, QStringLiteral("native failure"));
    EXPECT_EQ(caught.row, 1);
    // Column 67 is where the call to Boom starts, so an error from native code is placed at the
    // script statement that made the call.
    EXPECT_EQ(caught.col, 67);
}

TEST(HostFunctions, badDeclarationsAreRefused)
{
    ScriptLibrary lib;
    // The parameter has a type but no name; in the next case B has a name but no type.
    EXPECT_THROW(lib.addFunction(QStringLiteral("function F(: Integer"), [](NativeCall &) {}), Exception);
    EXPECT_THROW(lib.addFunction(QStringLiteral("procedure P(A: Integer; B)"), [](NativeCall &) {}),
                 Exception);
    lib.addFunction(QStringLiteral("procedure P"), [](NativeCall &) {});
    // Names are compared without regard to case, and a different parameter list does not make an
    // overload: p clashes with P.
    EXPECT_THROW(lib.addFunction(QStringLiteral("procedure p(A: Integer)"), [](NativeCall &) {}), Exception);
}

TEST(HostFunctions, sharedLibraryServesManyEngines)
{
    auto lib = std::make_shared<ScriptLibrary>();
    int calls = 0;
    lib->addFunction(QStringLiteral("function Next: Integer"),
                     [&calls](NativeCall &c) { c.setResult(++calls); });
    lib->addClass(QStringLiteral("TBase"));
    lib->addClass(QStringLiteral("TDerived"), QStringLiteral("TBase"));
    // A class may not take the name of a built-in type.
    EXPECT_THROW(lib->addClass(QStringLiteral("Integer")), Exception);
    // Each round makes a new engine on the same library. The counter belongs to the library's
    // lambda, so three rounds with one call to Next each leave it at 3.
    for (int n = 0; n < 3; ++n) {
        ScriptEngine e(lib);
        const ScriptRun r = runScript(
            QStringLiteral("var b: TBase; d: TDerived; begin b := d; if Next > 0 then Writeln('x'); end."),
            &e);
        ASSERT_TRUE(r.ok) << r.compileError().toStdString();
    }
    EXPECT_EQ(calls, 3);
    ScriptEngine e(lib);
    const ScriptRun r = runScript(QStringLiteral("var b: TBase; d: TDerived; begin d := b; end."), &e);
    // A derived reference fits a base variable, as the loop showed, but not the other way round;
    // the compiler refuses it before anything runs.
    EXPECT_TRUE(r.compileError().contains(QStringLiteral("Type mismatch")));
}

TEST(Limits, endlessLoopStopsOnRequestWithoutError)
{
    // Three of these loops have an empty body or none, so a stop check tied to the statements of a
    // body would not be reached in them. The for loop would need 2147483648 rounds to end by
    // itself.
    for (const char *loop : {"while True do ;", "repeat until False;", "while True do begin end;",
                             "for i := 0 to MaxInt do i2 := i;"}) {
        ScriptEngine e;
        int ticks = 0;
        e.addFunction(QStringLiteral("procedure Tick"), [&](NativeCall &c) {
            // The stop is asked for inside the third Tick, the last statement before the loop. If
            // the request got lost, the run would stay in the loop.
            if (++ticks == 3)
                c.engine()->Stop();
        });
        const ScriptRun r =
            runScript(QStringLiteral("var i, i2: Integer; begin Tick; Tick; Tick; %1 Writeln('after'); end.")
                          .arg(QLatin1String(loop)),
                      &e);
        // A stopped run counts as a success: Execute gives true and the code is ErNoError. Only
        // the missing 'after' shows that the script did not finish.
        EXPECT_TRUE(r.ok) << loop;
        EXPECT_EQ(r.code, ErNoError);
        EXPECT_TRUE(r.out.isEmpty()) << loop;
        EXPECT_FALSE(e.GetRunning());
    }
}

// A host that waits for events hears a Stop during a long run: OnBusy comes between statements,
// not before the interval has passed, and a Stop there ends the run without error.
TEST(Limits, busyCallbackComesDuringALongRun_andAStopThereEndsIt)
{
    for (const char *loop :
         {"while True do i := i + 1;", "repeat until False;", "while True do begin end;"}) {
        SCOPED_TRACE(loop);
        ScriptEngine e;
        int busy = 0;
        // Stays -1 if OnBusy is not called, which fails the lower bound below.
        qint64 firstAfter = -1;
        QElapsedTimer clock;
        e.OnBusy = [&](ScriptEngine &en) {
            if (++busy == 1)
                firstAfter = clock.elapsed();
            en.Stop();
        };
        // Started before runScript, so compiling is measured too. That can only lengthen the time,
        // and only a lower bound is tested.
        clock.start();
        const ScriptRun r = runScript(
            QStringLiteral("var i: Integer; begin %1 Writeln('after'); end.").arg(QLatin1String(loop)), &e);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.code, ErNoError);
        EXPECT_TRUE(r.out.isEmpty());
        // The Stop given in the first call must end the run before another interval brings a
        // second call.
        EXPECT_EQ(busy, 1);
        // The engine reads the kernel's coarse clock: by ours its interval may end a tick early.
        timespec tick{};
        clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
        // With a coarse tick of 4 ms, tv_nsec / 1000000 is 4 and the bound is the interval less 5.
        // The extra 1 leaves room for elapsed() counting whole milliseconds.
        EXPECT_GE(firstAfter, ScriptEngine::BusyIntervalMs - 1 - tick.tv_nsec / 1000000);
        // ok is true for stopped and finished runs alike; GetStopped tells them apart.
        EXPECT_TRUE(e.GetStopped());
        EXPECT_FALSE(e.GetRunning());

        // The next run that ends by itself is no stopped one, and its meaning is unchanged.
        e.SetScript(QStringLiteral("var i: Integer; begin for i := 1 to 3 do Writeln(IntToStr(i)); end."));
        // Execute is called without a Compile after SetScript. runScript has put the output
        // pointer back by now, so Writeln drops its lines and only the return value and the flag
        // count.
        EXPECT_TRUE(e.Execute());
        EXPECT_FALSE(e.GetStopped());
    }
}

// A stop is not a script exception: it unwinds through both try blocks without running the finally
// or the except part, so none of the three lines is written.
TEST(Limits, stopSkipsFinallyAndExcept)
{
    ScriptEngine e;
    e.addFunction(QStringLiteral("procedure Halt"), [](NativeCall &c) { c.engine()->Stop(); });
    const ScriptRun r = runScript(QStringLiteral("begin try try Halt; Writeln('no'); finally Writeln('fin'); "
                                                 "end; except Writeln('exc'); end; end."),
                                  &e);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.out.isEmpty());
    // the engine runs again normally afterwards
    e.SetScript(QStringLiteral("begin Writeln('again'); end."));
    // The earlier stop request must not carry over, or this run would end at once as well.
    EXPECT_TRUE(e.Execute());
}

TEST(Limits, recursionDepthIsBounded)
{
    // A low and a high limit must end in the same script error; at the high one, a crash of the
    // host's own stack would show.
    for (int depth : {100, 2000}) {
        ScriptEngine e;
        e.setMaxCallDepth(depth);
        const ScriptRun r = runScript(
            QStringLiteral("var n: Integer; procedure R; begin Inc(n); R; end;\nbegin R; end."), &e);
        EXPECT_EQ(r.code, erOutOfStackRange);
        EXPECT_EQ(r.error, QStringLiteral("Stack overflow"));
        // R stands on row 1 and the main block on row 2, so this places the error inside the
        // recursion and not at the first call.
        EXPECT_EQ(r.row, 1);
    }
    // a deep but finite recursion is fine, and a handled overflow leaves the engine usable
    const ScriptRun ok =
        runScript(QStringLiteral("function Depth(n: Integer): Integer; begin if n = 0 then Result := 0 else "
                                 "Result := Depth(n - 1) + 1; end;\n"
                                 "procedure Inf; begin Inf; end;\n"
                                 "begin Writeln(IntToStr(Depth(1500))); try Inf; except Writeln('caught'); "
                                 "end; Writeln(IntToStr(Depth(10))); end."));
    // This run uses runScript's own engine with its default depth limit, which must leave room for
    // 1500 nested calls.
    EXPECT_TRUE(ok.ok) << ok.error.toStdString();
    // The last Depth(10) would fail if the caught overflow left the call depth raised.
    EXPECT_EQ(ok.out, QStringList({QStringLiteral("1500"), QStringLiteral("caught"), QStringLiteral("10")}));
}

TEST(Limits, memoryIsBounded)
{
    ScriptEngine e;
    e.setMemoryLimit(8 * 1024 * 1024);
    // The scripts reach the limit by different roads: one huge array, the same 100,000,000
    // elements in 1000 smaller steps, a string that doubles, a huge SetLength on a string, a
    // static array variable, and many long strings held together.
    struct Case {
        const char *script;
    } cases[] = {
        {"var a: array of Integer; begin SetLength(a, 100000000); end."},
        {"var a: array of array of Integer; i: Integer; begin SetLength(a, 1000); for i := 0 to 999 do "
         "SetLength(a[i], 100000); end."},
        {"var s: String; begin s := 'x'; while True do s := s + s; end."},
        {"var s: String; begin SetLength(s, 1000000000); end."},
        {"type T = array[0..99999999] of Integer; var\n v: T; begin end."},
        {"var a: array of String; s: String; i: Integer; begin SetLength(a, 100); SetLength(s, 10000000);"
         " for i := 0 to 99 do a[i] := s + 'x'; end."},
    };
    // One engine serves the whole table, so a case also depends on the one before it having given
    // its memory back.
    for (const Case &c : cases) {
        const ScriptRun r = runScript(QString::fromLatin1(c.script), &e);
        // The limit applies at run time, so even the oversized static array type must compile.
        EXPECT_TRUE(r.compiled) << c.script;
        EXPECT_EQ(r.code, erOutOfMemory) << c.script << " " << r.error.toStdString();
        // The error needs a position even for the static array, whose script has no statement to
        // blame.
        EXPECT_GT(r.row, 0) << c.script;
    }
    const ScriptRun r = runScript(
        QStringLiteral(
            "var a: array of Integer; begin SetLength(a, 1000); Writeln(IntToStr(Length(a))); end."),
        &e);
    // After six failed runs, a modest array must still fit.
    EXPECT_EQ(r.out, QStringList{QStringLiteral("1000")});
}

TEST(Limits, executeWhileRunningIsRefused)
{
    ScriptEngine e;
    // Both flags start at the value the test must not end with, so a callback that never ran would
    // fail it.
    bool nestedResult = true;
    bool declareRefused = false;
    e.addFunction(QStringLiteral("procedure Again"), [&](NativeCall &c) {
        // Called from inside a running script, Execute returns false and leaves the outer run
        // alone; 'done' is still written.
        nestedResult = c.engine()->Execute();
        try {
            c.engine()->addFunction(QStringLiteral("procedure Late"), [](NativeCall &) {});
        } catch (const Exception &) {
            // Declaring a routine during a run throws. It is caught here, as it would otherwise
            // leave the host routine and become a script error.
            declareRefused = true;
        }
    });
    const ScriptRun r = runScript(QStringLiteral("begin Again; Writeln('done'); end."), &e);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(r.code, ErNoError);
    EXPECT_TRUE(declareRefused);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("done")});
}

TEST(Limits, enginesNestOnOneThread)
{
    ScriptEngine outer;
    QStringList inner;
    outer.addFunction(QStringLiteral("function Inner(N: Integer): Integer"), [&](NativeCall &c) {
        ScriptEngine e;
        // runScript saves the output pointer and restores it on return. The inner lines therefore
        // land in this result, and the outer Writeln goes on writing to its own.
        const ScriptRun r = runScript(
            QStringLiteral(
                "var i, s: Integer; begin for i := 1 to %1 do s := s + i; Writeln(IntToStr(s)); end.")
                .arg(c.toInt(0)),
            &e);
        inner += r.out;
        c.setResult(int(r.out.value(0).toInt()));
    });
    const ScriptRun r =
        runScript(QStringLiteral("begin Writeln(IntToStr(Inner(10) + Inner(4))); end."), &outer);
    // 1 to 10 add up to 55 and 1 to 4 to 10, so the outer script writes 65.
    EXPECT_EQ(r.out, QStringList{QStringLiteral("65")});
    // The order also shows that the operands are evaluated from left to right.
    EXPECT_EQ(inner, QStringList({QStringLiteral("55"), QStringLiteral("10")}));
}

TEST(BadInput, hostileTextsGiveAClearError)
{
    // Nesting 10000 deep: a parser that recursed without a bound would use up the C++ stack. The
    // deep blocks, types and arrays below press on the other recursive parts of the grammar.
    QString deepParens = QStringLiteral("begin Writeln(IntToStr(") + QString(10000, u'(') + u'1' +
                         QString(10000, u')') + QStringLiteral(")); end.");
    QString deepBlocks;
    for (int n = 0; n < 5000; ++n)
        deepBlocks += QStringLiteral("begin ");
    // A name of 1,048,576 characters. An error message that quoted it in full would break the
    // length bound below.
    QString hugeIdent = QStringLiteral("begin ") + QString(1024 * 1024, u'x') + QStringLiteral(" := 1; end.");
    QString deepTypes = QStringLiteral("type T = ") + QString(5000, u'(');
    QString deepArrays = QStringLiteral("var a: ") + QStringLiteral("array of ").repeated(5000) +
                         QStringLiteral("Integer; begin end.");
    for (const QString &text :
         {deepParens, deepBlocks, hugeIdent, deepTypes, deepArrays, QStringLiteral("begin 'abc"),
          QStringLiteral("{"), QStringLiteral("begin (* "), QString(QChar(0)), QStringLiteral("end."),
          QStringLiteral("begin end. garbage ;;; "), QStringLiteral("procedure"),
          QStringLiteral("function F: Integer; begin Result := F"),
          QStringLiteral("var a: array[1..0] of Integer;")}) {
        ScriptEngine e;
        e.SetScript(text);
        // Compile need not refuse a text for the test to pass. What is checked is that the call
        // returns, and that a refusal comes with a proper message.
        const bool ok = e.Compile();
        if (!ok) {
            // An ASSERT, because with no messages the next line would ask for index -1.
            ASSERT_GT(e.GetCompMsgCount(), 0);
            const CompilerMessage &m = e.GetCompMsg(e.GetCompMsgCount() - 1);
            EXPECT_EQ(m.kind, MessageKind::Error);
            EXPECT_FALSE(m.text.isEmpty());
            // Keeps the message short enough to show, whatever the size of the source it complains
            // about.
            EXPECT_LT(m.text.size(), 200);
            EXPECT_GE(m.row, 1);
        }
    }
}

TEST(BadInput, randomBytesNeverCrash)
{
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    QRandomGenerator rng(20240601);
    const QString alphabet = QStringLiteral(
        "begin end ( ) [ ] ; : := . , ' # $ { } (* *) // var if then x y 1 2.5 + - * / < > = @ ^ \n\t");
    for (int n = 0; n < 300; ++n) {
        QString text;
        const int len = int(rng.bounded(200));
        // Odd rounds draw code units from 0 to 0x2FFF, even rounds single characters from the
        // alphabet. The even texts come closer to real tokens and get further into the parser.
        for (int k = 0; k < len; ++k)
            text += n % 2 ? QChar(char16_t(rng.bounded(0x3000)))
                          : alphabet[qsizetype(rng.bounded(quint32(alphabet.size())))];
        ScriptEngine e;
        // A low depth limit ends a recursion that such a text might happen to contain early on.
        e.setMaxCallDepth(50);
        e.SetScript(text);
        if (e.Compile())
            e.Execute();
    }
    // Nothing is compared; getting here without a crash is the result.
    SUCCEED();
}

} // namespace

namespace
{

// The debugger, driven headless: the idle callback plays the user's part.
const char *kDebugScript = "var i: Integer;\n"         // 1
                           "procedure Sub;\n"          // 2
                           "begin\n"                   // 3
                           "  Inc(i);\n"               // 4
                           "end;\n"                    // 5
                           "begin\n"                   // 6
                           "  i := 0;\n"               // 7
                           "  Sub;\n"                  // 8
                           "  i := i + 10;\n"          // 9
                           "  Writeln(IntToStr(i));\n" // 10
                           "end.";                     // 11

// What the simulated user does at a pause; debugRun turns each value into the matching engine
// call.
enum class Act { Into, Over, Resume, Stop };

// Runs the script; at every pause records the row and does the next action.
QList<int> debugRun(ScriptEngine &e, const QList<Act> &acts, QStringList *out = nullptr)
{
    QList<int> pauses;
    int next = 0;
    // The callback refers to this function's locals and stays set on the engine after the return,
    // so a caller that runs the engine again must first set OnIdle anew.
    e.OnIdle = [&](ScriptEngine &en) {
        pauses << en.GetCurrentRow();
        // When the list runs out the answer is Resume. A pause too many then shows as an extra row
        // in the result, and the run does not wait forever.
        switch (next < acts.size() ? acts[next++] : Act::Resume) {
        case Act::Into:
            en.StepInto();
            break;
        case Act::Over:
            en.StepOver();
            break;
        case Act::Resume:
            en.Resume();
            break;
        case Act::Stop:
            en.Stop();
            break;
        }
    };
    const ScriptRun r = runScript(QString::fromLatin1(kDebugScript), &e);
    EXPECT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
    if (out)
        *out = r.out;
    return pauses;
}

TEST(Debugger, lineInfoFollowsTheRowsAsTheyChange)
{
    ScriptEngine e;
    QList<int> rows;
    e.OnLineInfo = [&](quint32, int row, int) { rows << row; };
    const ScriptRun r = runScript(QString::fromLatin1(kDebugScript), &e);
    // Sub raises i from 0 to 1 and row 9 adds 10, hence 11.
    EXPECT_EQ(r.out, QStringList{QStringLiteral("11")});
    // Row 4 comes between 8 and 9 because the call enters Sub. The main begin on row 6 is
    // reported, but the routine's begin on row 3 and the two end rows are not.
    EXPECT_EQ(rows, (QList<int>{6, 7, 8, 4, 9, 10}));
}

TEST(Debugger, lineInfoPositionsPointAtEachStatement_whateverEndsTheLines)
{
    // LF, CR LF and a lone CR end lines; each run reports the same positions again.
    const QString text = QStringLiteral("begin\r\n  Writeln('a');\r  Writeln('b');\n\n    Writeln('c');"
                                        "\r\n\r\n Writeln('d');\rend.");
    ScriptEngine e;
    QList<std::pair<int, QString>> seen; // row and the text from the reported position
    // The position is an offset into the source text. Twelve characters are just the length of
    // Writeln('a'), so an offset wrong by one changes the text compared.
    e.OnLineInfo = [&](quint32 position, int row, int) { seen.append({row, text.mid(position, 12)}); };
    // The second round uses the same engine, so a line count or an offset left over from the first
    // would show.
    for (int run = 0; run < 2; ++run) {
        seen.clear();
        const ScriptRun r = runScript(text, &e);
        EXPECT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
        EXPECT_EQ(seen, (QList<std::pair<int, QString>>{{1, QStringLiteral("begin\r\n  Wri")},
                                                        {2, QStringLiteral("Writeln('a')")},
                                                        {3, QStringLiteral("Writeln('b')")},
                                                        {5, QStringLiteral("Writeln('c')")},
                                                        {7, QStringLiteral("Writeln('d')")}}));
    }
}

TEST(Debugger, breakpointsAndSteppingFromTheIdleLoop)
{
    // An act is used up at each pause, so acts[n] is what happens at pauses[n]. With the step into
    // armed, Into on row 8 leads to row 4 inside Sub, and Over on that last statement leads out to
    // row 9. With Over on row 8, row 4 is skipped.
    struct Case {
        const char *name;
        QList<int> breakpoints;
        std::optional<Act> armed; // a step asked for before the run
        QList<Act> acts;
        QList<int> pauses;
    } cases[] = {
        {"breakThenStepOverThenResume", {9}, {}, {Act::Over, Act::Resume}, {9, 10}},
        {"armedStepIntoEntersTheRoutine",
         {},
         Act::Into,
         {Act::Into, Act::Into, Act::Into, Act::Over, Act::Resume},
         {6, 7, 8, 4, 9}},
        {"stepOverSkipsTheRoutine",
         {},
         Act::Over,
         {Act::Over, Act::Over, Act::Over, Act::Resume},
         {6, 7, 8, 9}},
        {"breakInsideTheRoutine", {4, 10}, {}, {Act::Resume, Act::Resume}, {4, 10}},
    };
    for (const Case &c : cases) {
        ScriptEngine e;
        for (int row : c.breakpoints)
            e.SetBreakPoint(row);
        // A step asked for before the run takes effect at its start, so both armed cases pause
        // first on row 6.
        if (c.armed == Act::Into)
            e.StepInto();
        else if (c.armed == Act::Over)
            e.StepOver();
        QStringList out;
        EXPECT_EQ(debugRun(e, c.acts, &out), c.pauses) << c.name;
        // Pausing must not alter what the script computes, whatever the stepping.
        EXPECT_EQ(out, QStringList{QStringLiteral("11")}) << c.name;
        EXPECT_FALSE(e.GetPaused());
    }
}

TEST(Debugger, stopWhilePausedUnwindsWithoutFinallyAndNoError)
{
    ScriptEngine e;
    int afterRuns = 0;
    e.OnAfterExecute = [&](ScriptEngine &) { ++afterRuns; };
    // Row 2 is the Writeln inside the try block. The pause comes before the statement runs, so
    // after the Stop neither 'a' nor 'fin' is written.
    e.SetBreakPoint(2);
    e.OnIdle = [](ScriptEngine &en) { en.Stop(); };
    const ScriptRun r =
        runScript(QStringLiteral("begin try\n Writeln('a');\n finally Writeln('fin'); end; end."), &e);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, ErNoError);
    EXPECT_TRUE(r.out.isEmpty());
    // OnAfterExecute comes once for a stopped run as well, so a host can rely on it to tidy up.
    EXPECT_EQ(afterRuns, 1);
    EXPECT_FALSE(e.GetRunning());
}

TEST(Debugger, breakpointListSurvivesCompilesAndNeedsAnIdleCallbackToPause)
{
    ScriptEngine e;
    e.SetBreakPoint(9);
    // Setting the same row twice keeps one entry, hence the count of 2 below.
    e.SetBreakPoint(9);
    e.SetBreakPoint(4);
    EXPECT_EQ(e.GetBreakPointCount(), 2);
    // Entries keep the order in which they were set: 9 comes first although 4 is smaller.
    EXPECT_EQ(e.GetBreakPoint(0), 9);
    e.ClearBreakPoint(4);
    // Clearing a row that has no breakpoint changes nothing.
    e.ClearBreakPoint(5);
    EXPECT_EQ(e.GetBreakPointCount(), 1);
    // without an idle callback nothing can resume, so nothing pauses
    const ScriptRun r = runScript(QString::fromLatin1(kDebugScript), &e);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("11")});
    e.SetScript(QStringLiteral("begin end."));
    ASSERT_TRUE(e.Compile());
    // The new script has a single row, yet the breakpoint on row 9 stays: the list belongs to the
    // engine and not to the compiled text.
    EXPECT_TRUE(e.HasBreakPoint(9));
}

TEST(Debugger, errorNamesTheRoutineAndTheOffset)
{
    ScriptEngine e;
    int afterRuns = 0;
    e.OnAfterExecute = [&](ScriptEngine &en) {
        ++afterRuns;
        // By the time the callback comes the run is already over, even after an error.
        EXPECT_FALSE(en.GetRunning());
    };
    const QString text = QStringLiteral("procedure A; begin end;\nprocedure B;\nbegin\n  "
                                        "RaiseException(erCustomError, 'x');\nend;\nbegin\n  B;\nend.");
    const ScriptRun r = runScript(text, &e);
    EXPECT_EQ(r.code, erCustomError);
    EXPECT_EQ(r.row, 4);
    EXPECT_EQ(r.col, 3);
    // B is the second routine in the source and has number 2. The error is charged to the routine
    // that raised it and not to the main block that called it.
    EXPECT_EQ(e.GetExecErrorProcNo(), 2u);
    // The offset counts from 0 over the whole text and names the same spot as row 4, column 3,
    // after the two leading blanks.
    EXPECT_EQ(e.GetExecErrorPosition(), quint32(text.indexOf(QLatin1String("RaiseException"))));
    EXPECT_EQ(afterRuns, 1);
}

} // namespace
