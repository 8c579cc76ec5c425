// Pascal-script engine speed: compile time of a short script, and a small suite of programs
// timed against the same programs in Lua 5.4 in the same run (ratio = ours / Lua).
#include "kelscript.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

namespace
{

// One benchmark in two languages. Both texts must do the same work and hand over their result
// once, as a string, through Check in Pascal and check in Lua, because main compares the two
// strings.
struct Program {
    const char *name;
    const char *pascal;
    const char *lua;
};

// The pairs are matched down to details. Fib(27) gives 196418 and the 10M loop sums to 29999997.
// In the string test "or 0" turns Lua's nil into the 0 Pos gives, and S is emptied once it reaches
// 303 characters (101 pieces of 3). The sort indexes its Lua table from 0 like the Pascal array,
// and its number generator stays below 72,297,451, within 32 bits.
const Program programs[] = {
    {"fib(27)",
     "function Fib(N: Integer): Integer;\n"
     "begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\n"
     "begin Check(IntToStr(Fib(27))); end.",
     "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
     "check(tostring(fib(27)))"},
    {"loop 10M",
     "var I, S: Integer;\n"
     "begin S := 0; for I := 1 to 10000000 do S := S + I mod 7; Check(IntToStr(S)); end.",
     "local s = 0 for i = 1, 10000000 do s = s + i % 7 end check(tostring(s))"},
    {"strings 200k",
     "var I, N: Integer; S, W, T: String;\n"
     "begin\n"
     "  T := 'the quick brown fox jumps over the lazy dog'; S := ''; N := 0;\n"
     "  for I := 1 to 200000 do begin\n"
     "    W := Copy(T, I mod 40 + 1, 3);\n"
     "    S := S + W;\n"
     "    N := N + Pos('o', W) + Pos('fox', S);\n"
     "    if Length(S) > 300 then S := '';\n"
     "  end;\n"
     "  Check(IntToStr(N));\n"
     "end.",
     "local t = 'the quick brown fox jumps over the lazy dog' local s = '' local n = 0\n"
     "for i = 1, 200000 do\n"
     "  local w = string.sub(t, i % 40 + 1, i % 40 + 3)\n"
     "  s = s .. w\n"
     "  n = n + (string.find(w, 'o', 1, true) or 0) + (string.find(s, 'fox', 1, true) or 0)\n"
     "  if #s > 300 then s = '' end\n"
     "end\n"
     "check(tostring(n))"},
    {"bubble sort 2000",
     "var A: array of Integer; I, J, T, X: Integer;\n"
     "begin\n"
     "  SetLength(A, 2000); X := 12345;\n"
     "  for I := 0 to 1999 do begin X := (X * 1103 + 12345) mod 65536; A[I] := X; end;\n"
     "  for I := 0 to 1998 do\n"
     "    for J := 0 to 1998 - I do\n"
     "      if A[J] > A[J + 1] then begin T := A[J]; A[J] := A[J + 1]; A[J + 1] := T; end;\n"
     "  Check(IntToStr(A[0]) + ' ' + IntToStr(A[1999]));\n"
     "end.",
     "local a = {} local x = 12345\n"
     "for i = 0, 1999 do x = (x * 1103 + 12345) % 65536 a[i] = x end\n"
     "for i = 0, 1998 do for j = 0, 1998 - i do\n"
     "  if a[j] > a[j + 1] then local t = a[j] a[j] = a[j + 1] a[j + 1] = t end end end\n"
     "check(tostring(a[0]) .. ' ' .. tostring(a[1999]))"},
};

// Only compiled, never executed. It mixes a record type, a dynamic array, a function, a procedure
// and library calls, so that the compile time covers more than plain statements.
const char *twentyLines =
    "program Import;\n"
    "type TPair = record Key: String; Count: Integer; end;\n"
    "var Items: array of TPair; I, Total: Integer; Line: String;\n"
    "function Find(const Key: String): Integer;\n"
    "var K: Integer;\n"
    "begin\n"
    "  Result := -1;\n"
    "  for K := 0 to High(Items) do\n"
    "    if Items[K].Key = Key then begin Result := K; Exit; end;\n"
    "end;\n"
    "procedure Add(const Key: String);\n"
    "var K: Integer;\n"
    "begin\n"
    "  K := Find(Key);\n"
    "  if K < 0 then begin K := Length(Items); SetLength(Items, K + 1); Items[K].Key := Key; end;\n"
    "  Items[K].Count := Items[K].Count + 1;\n"
    "end;\n"
    "begin\n"
    "  Line := UpperCase(Trim(' a b ')); Add(Line); Total := 0;\n"
    "  for I := 0 to High(Items) do Total := Total + Items[I].Count;\n"
    "end.\n";

const char *fiveLines = "var S: String; I: Integer;\n"
                        "begin\n"
                        "  S := UpperCase('name'); I := Length(S) * 2;\n"
                        "  if I > 4 then Check(S + IntToStr(I));\n"
                        "end.\n";

// Runs the Pascal text in a new engine and returns the seconds spent in Execute alone. answer
// receives what the script passes to Check, or the first compiler message together with a time of
// -1.
double runPascal(const Program &p, QString &answer)
{
    kelscript::ScriptEngine e;
    // Declared before compiling, since the script calls Check by name. The callback writes through
    // a reference to answer, which outlives the local engine.
    e.addFunction(QStringLiteral("procedure Check(S: String)"),
                  [&answer](kelscript::NativeCall &c) { answer = c.toString(0); });
    e.SetScript(QString::fromLatin1(p.pascal));
    if (!e.Compile()) {
        answer = e.GetCompMsg(0).MessageToString();
        return -1;
    }
    QElapsedTimer t;
    t.start();
    // A run-time error replaces the answer, so it shows up in main as a result differing from
    // Lua's; the elapsed time is still returned.
    if (!e.Execute())
        answer = e.GetExecErrorString();
    return double(t.nsecsElapsed()) / 1e9;
}

// Runs the Lua text in a separate process that times itself. The clock starts inside the script,
// so process start and parsing are left out, as compiling is on the Pascal side. os.clock counts
// processor time.
double runLua(const QString &lua, const Program &p, QString &answer)
{
    // The program takes the place of %1 between the two clock readings. It prints the time, a
    // space and then the answer, for example "0.031250 196418".
    const QString script =
        QStringLiteral(
            "local answer\nlocal function check(s) answer = s end\n"
            "local t0 = os.clock()\n%1\nio.write(string.format('%.6f ', os.clock() - t0), answer)\n")
            .arg(QString::fromLatin1(p.lua));
    QProcess proc;
    proc.start(lua, {QStringLiteral("-e"), script});
    // After 120 seconds, or when the process cannot start, the time is -1 and answer stays as it
    // was.
    if (!proc.waitForFinished(120000))
        return -1;
    const QString out = QString::fromUtf8(proc.readAllStandardOutput());
    // Only the first space separates, because an answer may hold spaces itself, as the sort's two
    // numbers do. If the Lua program fails, its message goes to standard error, the output is
    // empty, and the time becomes 0 with an empty answer.
    const qsizetype sp = out.indexOf(u' ');
    answer = out.mid(sp + 1).trimmed();
    return out.left(sp).toDouble();
}

} // namespace

// Measures compiling, then repeated running, then the suite against Lua. Only a failure to compile
// one of the two fixed scripts ends it with status 1; a missing Lua merely drops the ratios.
int main()
{
    double compileMs = 0, runUs = 0;
    // Compile time of a 20-line script once the standard library is loaded.
    {
        // Compiles once outside the timing. This also shows that the text is valid, so the loop
        // below need not look at the result of Compile.
        kelscript::ScriptEngine warm;
        warm.SetScript(QString::fromLatin1(twentyLines));
        if (!warm.Compile()) {
            std::printf("20-line script does not compile: %s\n",
                        qPrintable(warm.GetCompMsg(0).MessageToString()));
            return 1;
        }
        const int rounds = 2000;
        QElapsedTimer t;
        t.start();
        // A new engine each time, so creating and destroying it is part of the figure. One second
        // for all 2,000 rounds would be 1e9 / 1e6 / 2000 = 0.5 ms per script.
        for (int n = 0; n < rounds; ++n) {
            kelscript::ScriptEngine e;
            e.SetScript(QString::fromLatin1(twentyLines));
            e.Compile();
        }
        compileMs = double(t.nsecsElapsed()) / 1e6 / rounds;
        std::printf("compile 20 lines: %.3f ms per script (target < 2 ms)\n", compileMs);
    }
    // One compiled event script run again and again, as an object event runs it.
    {
        // This engine is compiled once and kept for every run, so the loop measures Execute
        // without any compiling.
        kelscript::ScriptEngine e;
        int calls = 0;
        e.addFunction(QStringLiteral("procedure Check(S: String)"),
                      [&calls](kelscript::NativeCall &) { ++calls; });
        e.SetScript(QString::fromLatin1(fiveLines));
        if (!e.Compile()) {
            std::printf("5-line script does not compile: %s\n",
                        qPrintable(e.GetCompMsg(0).MessageToString()));
            return 1;
        }
        const int rounds = 100000;
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < rounds; ++n)
            e.Execute();
        // Nanoseconds to microseconds, then per run: 1e8 ns over 100,000 rounds is 1 us. The call
        // counter shows whether each run got as far as Check.
        runUs = double(t.nsecsElapsed()) / 1e3 / rounds;
        std::printf("run a compiled 5-line script %d times: %.2f us per run (target < 10 us)%s\n", rounds,
                    runUs, calls == rounds ? "" : "  (the script did not run every time)");
    }
    const QString lua = QStandardPaths::findExecutable(QStringLiteral("lua5.4"));
    if (lua.isEmpty())
        std::printf("lua5.4 not found: no ratios\n");
    std::printf("%-18s %10s %10s %8s\n", "program", "ours [s]", "lua [s]", "ratio");
    // best of three runs each, so that a busy machine disturbs the ratio less
    for (const Program &p : programs) {
        QString ours, theirs;
        // The huge start value lets the first measured time win in std::min. Without Lua the
        // second time stays -1, which is printed as it is with a ratio of 0.00.
        double a = 1e9, b = lua.isEmpty() ? -1 : 1e9;
        for (int round = 0; round < 3; ++round) {
            // A failed compile returns -1, which std::min then keeps as the smallest value. The
            // answers are overwritten each round, so the comparison uses those of the last one.
            a = std::min(a, runPascal(p, ours));
            if (!lua.isEmpty())
                b = std::min(b, runLua(lua, p, theirs));
        }
        // Dividing only by a positive time avoids a division by zero. The text built for differing
        // results is a temporary that lives until the end of this statement, long enough for
        // printf to read it.
        std::printf("%-18s %10.4f %10.4f %8.2f%s\n", p.name, a, b, b > 0 ? a / b : 0.0,
                    !lua.isEmpty() && ours != theirs
                        ? qPrintable(QStringLiteral("  (results differ: %1 / %2)").arg(ours, theirs))
                        : "");
    }
    // The Lua ratios have no target of their own and take no part in this verdict.
    std::printf("targets: compile 20 lines < 2 ms %s, 5-line run < 10 us %s\n",
                compileMs < 2 ? "met" : "MISSED", runUs < 10 ? "met" : "MISSED");
    return 0;
}
