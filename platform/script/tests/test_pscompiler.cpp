// The script language: programs and the lines they write, compile errors with their position.
#include <gtest/gtest.h>

#include "scriptrunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "rtlconvert.h"

namespace
{

// Checks the script language by running whole programs from three tables: the lines a correct
// program writes, the message and position of a compile error, and the exception code and position
// at which a running script stops. Each table has its own parameterised test, which hands one row
// to runScript and reads the returned ScriptRun, checking whether the script compiled before it
// looks at messages, errors or output. Single tests add a compiler hint and exact runtime texts.
// The last test runs one longer program both here and through Free Pascal and compares the lines,
// so it depends on an external compiler and skips without one.
struct OutputCase {
    // Used as the gtest name of the row: unique in its table, with letters, digits and underscores
    // only.
    const char *name;
    const char *script;
    // Floats appear with a decimal comma, such as "2,25", although the script source writes them
    // with a point.
    const char *expected; // lines joined with "|"
};

const OutputCase outputCases[] = {
    {"emptyProgram", "begin end.", ""},
    {"declarationsOnly", "var X: Integer; procedure P; begin end;", ""},
    {"missingFinalEnd", "begin Writeln('a');", "a"},
    {"programAndUsesIgnored", "program X; uses SysUtils, Classes; begin Writeln('ok'); end.", "ok"},
    {"unitHeader", "unit U; procedure P; begin Writeln('p'); end; begin P; end.", "p"},
    {"caseInsensitive", "VAR x: INTEGER; BEGIN X := 2; wRiTeLn(inttostr(x)); END.", "2"},
    {"comments", "begin { one } (* two *) // three\n{$IFDEF X} Writeln('a'); (* { nested } *) end.", "a"},
    {"stringLiterals",
     "begin Writeln('it''s'); Writeln('a'#65#$42'c'); Writeln(IntToStr(Length(#13#10))); end.",
     "it's|aABc|2"},
    {"hexAndFloat",
     "begin Writeln(IntToStr($FF)); Writeln(FloatToStr(1.5e2)); Writeln(FloatToStr(2.25)); end.",
     "255|150|2,25"},
    {"integerOps",
     "var a, b: Integer; begin a := 17; b := 5; Writeln(IntToStr(a div b) + ' ' + IntToStr(a mod b) + ' ' +"
     " IntToStr(-a div b) + ' ' + IntToStr(-a mod b) + ' ' + IntToStr(a shl 2) + ' ' + IntToStr(a shr 1) + ' "
     "' +"
     " IntToStr(a and b) + ' ' + IntToStr(a or b) + ' ' + IntToStr(a xor b) + ' ' + IntToStr(not a)); end.",
     "3 2 -3 -2 68 8 1 21 20 -18"},
    {"integerWraps",
     "var i: Integer; b: Byte; w: Word; c: Cardinal; s: ShortInt; begin i := MaxInt; i := i + 1; b := 255; b "
     ":= b + 1;"
     " w := 0; w := w - 1; c := 0; c := c - 1; s := 127; Inc(s);"
     " Writeln(IntToStr(i) + ' ' + IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(c) + ' ' + IntToStr(s)); "
     "end.",
     "-2147483648 0 65535 4294967295 -128"},
    {"int64", "var x: Int64; begin x := 3000000000; x := x * 3; Writeln(IntToStr(x)); end.", "9000000000"},
    {"floatOps",
     "var d: Double; s: Single; c: Currency; begin d := 7 / 2; s := 0.1; c := 1.23456;"
     " Writeln(FloatToStr(d) + ' ' + FloatToStr(d * 2 - 1) + ' ' + FloatToStr(c)); if s <> 0.1 then "
     "Writeln('single'); end.",
     "3,5 6 1,2346|single"},
    {"roundHalfEven",
     "begin Writeln(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + "
     "IntToStr(Trunc(-2.7))); end.",
     "24-2-2"},
    {"booleanShortCircuit",
     "function Boom: Boolean; begin Writeln('boom'); Result := True; end;\n"
     "begin if False and Boom then Writeln('x'); if True or Boom then Writeln('y'); if not (1 > 2) then "
     "Writeln('z');"
     " if (1 < 2) xor (2 < 1) then Writeln('w'); end.",
     "y|z|w"},
    {"comparisons",
     "begin if 'abc' < 'abd' then Writeln('1'); if 'a' = 'a' then Writeln('2'); if 2 >= 2.0 then "
     "Writeln('3');"
     " if 'B' > 'A' then Writeln('4'); if 'ab' <> 'AB' then Writeln('5'); end.",
     "1|2|3|4|5"},
    {"stringsOneBased",
     "var s: String; begin s := 'hello'; s[1] := 'H'; Writeln(s + ' ' + s[5]); Writeln(IntToStr(Ord(s[2]))); "
     "end.",
     "Hello o|101"},
    {"stringRoutines",
     "var s: String; begin s := '  Hello World  ';"
     " Writeln('[' + Trim(s) + '][' + TrimLeft(s) + '][' + TrimRight(s) + ']');"
     " Writeln(UpperCase('abc') + LowerCase('DEF') + Copy('abcdef', 2, 3) + Copy('abc', 3, 10) + Copy('abc', "
     "5, 1) + '.');"
     " s := 'abcdef'; Delete(s, 2, 2); Writeln(s); Insert('XY', s, 2); Writeln(s);"
     " Writeln(IntToStr(Pos('cd', 'abcdcd')) + IntToStr(Pos('z', 'abc')) + IntToStr(Pos('', 'abc'))); end.",
     "[Hello World][Hello World  ][  Hello World]|ABCdefbcdc.|adef|aXYdef|300"},
    {"conversions",
     "begin Writeln(IntToStr(StrToInt(' 42 ') + StrToIntDef('x', 7))); "
     "Writeln(FloatToStr(StrToFloat('1,25')));"
     " Writeln(Chr(65) + Chr(97)); Writeln(IntToStr(Ord('A')) + IntToStr(Ord(True))); end.",
     "49|1,25|Aa|651"},
    {"format",
     "begin Writeln(Format('%d|%5s|%-3s|%.3f|%x|%s', [42, 'ab', 'c', 2.5, 255, 'z'])); "
     "Writeln(Format('%2:s%1:s%0:s', ['a', 'b', 'c'])); end.",
     "42|   ab|c  |2,500|FF|z|cba"},
    {"dates",
     "var y, m, d: Word; t: TDateTime; begin t := EncodeDate(2024, 2, 29); DecodeDate(t + 1, y, m, d);"
     " Writeln(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(d)); Writeln(DateToStr(t));"
     " Writeln(FormatDateTime('yyyy-mm-dd', StrToDate('5.1.2023'))); Writeln(FloatToStr(EncodeDate(1899, 12, "
     "30)));"
     " if Now >= Date then Writeln('now'); if (Time >= 0) and (Time < 1) then Writeln('time'); end.",
     "2024-3-1|29.2.2024|2023-01-05|0|now|time"},
    {"ifCase",
     "var i: Integer; s: String; begin for i := 0 to 6 do case i of 0: Writeln('zero'); 1, 2: "
     "Writeln('small');"
     " 3..4: begin Writeln('mid'); end; else Writeln('big'); Writeln('!'); end;"
     " s := 'b'; case s of 'a': Writeln('A'); 'b': Writeln('B'); end; end.",
     "zero|small|small|mid|mid|big|!|big|!|B"},
    {"loops",
     "var i, n: Integer; begin n := 0; for i := 10 downto 8 do n := n * 10 + i; Writeln(IntToStr(n));"
     " i := 0; while i < 5 do begin Inc(i); if i = 2 then Continue; if i = 4 then Break; "
     "Writeln(IntToStr(i)); end;"
     " i := 0; repeat Inc(i, 3); until i > 7; Writeln(IntToStr(i));"
     " for i := 5 to 1 do Writeln('never'); n := 0; for i := 1 to 3 do begin if i = 2 then Continue; n := n "
     "+ i; end;"
     " Writeln(IntToStr(n)); end.",
     "1098|1|3|9|4"},
    {"forBoundsOnce",
     "var i, n: Integer; begin n := 3; for i := 1 to n do n := n + 1; Writeln(IntToStr(n)); end.", "6"},
    {"routines",
     "function Sum(a, b: Integer): Integer; begin Result := a + b; end;\n"
     "function Twice(const s: String): String; begin Twice := s + s; end;\n"
     "procedure Count(var n: Integer); begin n := n + 1; end;\n"
     "procedure Early(x: Integer); begin if x > 0 then Exit; Writeln('not exited'); end;\n"
     "var k: Integer; begin Writeln(IntToStr(Sum(2, 3)) + Twice('ab')); k := 1; Count(k); Count(k); "
     "Writeln(IntToStr(k));"
     " Early(1); Early(0); end.",
     "5abab|3|not exited"},
    {"recursionAndForward",
     "function IsOdd(n: Integer): Boolean; forward;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); "
     "end;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); "
     "end;\n"
     "function Fact(n: Integer): Int64; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); "
     "end;\n"
     "begin if IsEven(10) then Writeln('even'); Writeln(IntToStr(Fact(20))); end.",
     "even|2432902008176640000"},
    {"localDeclarations",
     "function F(x: Integer): Integer; const K = 10; type TArr = array[0..2] of Integer; var a: TArr; i: "
     "Integer;"
     " begin for i := 0 to 2 do a[i] := x * i; Result := a[2] + K; end;\n"
     "begin Writeln(IntToStr(F(3))); end.",
     "16"},
    {"valueParametersAreCopies",
     "type TR = record A: Integer; end; TS = array[1..2] of Integer;\n"
     "procedure P(r: TR; s: TS; t: String); begin r.A := 9; s[1] := 9; t := 'changed'; end;\n"
     "var r: TR; s: TS; t: String; begin r.A := 1; s[1] := 1; t := 'same'; P(r, s, t);"
     " Writeln(IntToStr(r.A) + IntToStr(s[1]) + t); end.",
     "11same"},
    {"recordsAreValues",
     "type TP = record X, Y: Integer; Name: String; end; TL = record P: TP; N: Integer; end;\n"
     "var a, b: TP; l: TL; begin a.X := 1; a.Name := 'a'; b := a; b.X := 2; b.Name := 'b'; l.P := b; l.P.Y "
     ":= 7;"
     " Writeln(IntToStr(a.X) + a.Name + IntToStr(b.X) + b.Name + IntToStr(b.Y) + IntToStr(l.P.Y)); end.",
     "1a2b07"},
    {"staticArrays",
     "type TM = array[1..2, 1..3] of Integer; TE = (eA, eB, eC);\n"
     "var m: TM; n: TM; e: array[TE] of String; i, j: Integer;\n"
     "begin for i := 1 to 2 do for j := 1 to 3 do m[i, j] := i * 10 + j; n := m; n[2][3] := 0;"
     " e[eB] := 'b'; Writeln(IntToStr(m[2, 3]) + ' ' + IntToStr(n[2, 3]) + ' ' + e[eB] + ' ' + "
     "IntToStr(Low(m)) +"
     " IntToStr(High(m)) + IntToStr(Length(e))); end.",
     "23 0 b 123"},
    {"dynamicArraysShareOnAssign",
     "var a, b: array of Integer; s: array of String; begin SetLength(a, 2); b := a; b[0] := 5;"
     " Writeln(IntToStr(a[0])); SetLength(b, 3); b[1] := 6; Writeln(IntToStr(a[1]) + IntToStr(Length(a)) + "
     "IntToStr(Length(b)));"
     " SetLength(s, 2); s[1] := 'x'; SetLength(s, 1); SetLength(s, 3); Writeln('[' + s[1] + ']' + "
     "IntToStr(High(s)));"
     " a := nil; Writeln(IntToStr(Length(a)) + IntToStr(High(a))); end.",
     "5|023|[]2|0-1"},
    {"openArrays",
     "function Total(const a: array of Integer): Integer; var i: Integer; begin Result := 0;"
     " for i := Low(a) to High(a) do Result := Result + a[i]; end;\n"
     "var s: array[1..3] of Integer; d: array of Integer;\n"
     "begin s[1] := 1; s[2] := 2; s[3] := 3; SetLength(d, 2); d[1] := 10;"
     " Writeln(IntToStr(Total([4, 5])) + ' ' + IntToStr(Total(s)) + ' ' + IntToStr(Total(d))); end.",
     "9 6 10"},
    {"enumsAndSets",
     "type TDay = (Mon, Tue, Wed, Thu); TDays = set of TDay; var d: TDay; s: TDays; c: Char;\n"
     "begin s := [Mon, Wed]; s := s + [Thu] - [Mon]; for d := Mon to Thu do if d in s then "
     "Writeln(IntToStr(Ord(d)));"
     " if [Wed] <= s then Writeln('sub'); if s = [Wed, Thu] then Writeln('eq'); c := 'q';"
     " if c in ['a'..'z'] then Writeln('lower'); if not (5 in [1, 2]) then Writeln('out'); d := Succ(Mon);"
     " Writeln(IntToStr(Ord(Pred(d))) + IntToStr(Ord(High(TDay)))); end.",
     "2|3|sub|eq|lower|out|03"},
    {"typeAliasAndSubrange",
     "type TName = String; TSmall = 1..10; var n: TName; s: TSmall; begin n := 'x'; s := 10; Writeln(n + "
     "IntToStr(s)); end.",
     "x10"},
    {"proceduralTypes",
     "type TOp = function(a, b: Integer): Integer; TProc = procedure(const s: String);\n"
     "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
     "function Mul(a, b: Integer): Integer; begin Result := a * b; end;\n"
     "procedure Say(const s: String); begin Writeln(s); end;\n"
     "function Apply(f: TOp; x: Integer): Integer; begin Result := f(x, x); end;\n"
     "var op: TOp; p: TProc; begin op := @Add; Writeln(IntToStr(op(2, 3))); op := Mul; "
     "Writeln(IntToStr(Apply(op, 4)));"
     " Writeln(IntToStr(Apply(@Add, 4))); p := Say; p('said'); if Assigned(op) then Writeln('assigned'); op "
     ":= nil;"
     " if not Assigned(op) then Writeln('nil'); end.",
     "5|16|8|said|assigned|nil"},
    {"tryExceptFinally",
     "var i: Integer;\n"
     "begin\n"
     "  try try i := 0; i := 1 div i; finally Writeln('finally'); end; except Writeln('except ' + "
     "ExceptionParam); end;\n"
     "  try RaiseException(erCustomError, 'custom text'); except Writeln(ExceptionToString(ExceptionType, "
     "ExceptionParam));"
     "   if ExceptionType = erCustomError then Writeln('custom'); end;\n"
     "  try try RaiseException(erCustomError, 'inner'); except Writeln('re'); raise; end; except "
     "Writeln('outer ' + ExceptionParam); end;\n"
     "  try StrToInt('x1'); except Writeln(ExceptionParam); end;\n"
     "end.",
     "finally|except |custom text|custom|re|outer inner|'x1' is not a valid integer value"},
    {"exitRunsFinally",
     "procedure P; begin try Exit; finally Writeln('cleanup'); end; Writeln('not here'); end;\n"
     "var i: Integer; begin P; for i := 1 to 3 do try if i = 2 then Break; finally Writeln('f' + "
     "IntToStr(i)); end; end.",
     "cleanup|f1|f2"},
    {"constSection",
     "const A = 10; B = A * 2 + 1; S = 'x' + 'y'; F = 1.5; C: Integer = 4;\n"
     "begin Writeln(IntToStr(B) + S + FloatToStr(F) + IntToStr(C)); end.",
     "21xy1,54"},
    {"initialisedVariables",
     "var a: Integer = 5; s: String = 'start';\n"
     "procedure P; var k: Integer = 2; begin Writeln(IntToStr(k)); k := 3; end;\n"
     "begin P; P; Writeln(IntToStr(a) + s); end.",
     "2|2|5start"},
    {"sectionsInAnyOrder",
     "procedure A; begin Writeln('a'); end; const K = 1; var X: Integer; type T = Integer; procedure B; var "
     "y: T; begin y := K; Writeln(IntToStr(y)); end;"
     " var Z: Integer; begin X := 1; Z := 2; A; B; Writeln(IntToStr(X + Z)); end.",
     "a|1|3"},
    {"callWithoutParentheses",
     "function Five: Integer; begin Result := 5; end; procedure P; begin Writeln('p'); end;"
     " begin P; P(); Writeln(IntToStr(Five + Five())); end.",
     "p|p|10"},
    {"absRandom",
     "var i, r: Integer; d: Double; begin Writeln(IntToStr(Abs(-3)) + FloatToStr(Abs(-1.5)));"
     " for i := 1 to 100 do begin r := Random(5); if (r < 0) or (r > 4) then Writeln('bad'); d := Random;"
     " if (d < 0) or (d >= 1) then Writeln('bad'); end; end.",
     "31,5"},
    {"nilAndClassCasts",
     "var o: TObject; begin o := nil; if not Assigned(o) then Writeln('nil'); if o = nil then Writeln('eq');"
     " if not (o is TObject) then Writeln('not is'); o := TObject(o); o := o as TObject; Writeln('cast'); "
     "end.",
     "nil|eq|not is|cast"},
    {"withRecordWritesThroughTheVariable",
     "type TP = record X, Y: Integer; end; var p: TP; a: array of TP;"
     " begin with p do begin X := 1; Y := X + 1; end; Writeln(IntToStr(p.X) + IntToStr(p.Y));"
     " SetLength(a, 2); with a[1] do X := 5; Writeln(IntToStr(a[1].X) + IntToStr(a[0].X)); end.",
     "12|50"},
    {"withInnermostTargetWinsOverOuterAndGlobals",
     "type TP = record X: Integer; end; TQ = record X, Z: Integer; end; var p: TP; q: TQ; X: Integer;"
     " procedure Fill(var r: TQ; n: Integer); begin with r do begin Z := n; if n > 0 then Fill(r, n - 1); "
     "end; end;"
     " begin X := 9; with p, q do begin X := 3; Z := 4; end; Fill(q, 2);"
     " Writeln(IntToStr(p.X) + IntToStr(q.X) + IntToStr(q.Z) + IntToStr(X)); end.",
     "0309"},
    {"classReferences",
     "var c: TClass; o: TObject; begin c := TObject; o := c.Create; Writeln(o.ClassName + ' ' + c.ClassName);"
     " if c = TObject then Writeln('same'); c := nil; if not Assigned(c) then Writeln('nil'); o.Free; end.",
     "TObject TObject|same|nil"},
};

// Adds nothing to the gtest base; it exists to give this table a suite of its own, apart from the
// compile error and runtime error tables.
class LanguageTest : public testing::TestWithParam<OutputCase>
{
};

// Some rows depend on sharing and scope. In dynamicArraysShareOnAssign, b := a shares the
// elements, so b[0] := 5 shows in a; SetLength(b, 3) then detaches b, and the later b[1] := 6
// leaves a[1] at 0. In withInnermostTargetWinsOverOuterAndGlobals, X inside "with p, q" is q.X, so
// p.X stays 0 and the global X stays 9; Fill(q, 2) stores 2, 1 and 0 in q.Z through its var
// parameter, which gives "0309".
TEST_P(LanguageTest, writesExpectedLines)
{
    const OutputCase &c = GetParam();
    // The expected texts contain formatted numbers and dates such as "1,2346" and "29.2.2024", so
    // the format settings are put back first; otherwise a change made earlier in the process could
    // alter the result.
    ResetFormatSettings();
    const ScriptRun r = runScript(QString::fromUtf8(c.script));
    // Both checks stop the test, because the output of a script that did not compile or broke off
    // half-way would only hide the real message.
    ASSERT_TRUE(r.compiled) << r.compileError().toStdString();
    ASSERT_TRUE(r.ok) << r.error.toStdString() << " at " << r.row << ":" << r.col;
    const QString expected = QString::fromUtf8(c.expected);
    // The comparison covers all lines in order, which is how rows prove that something did not
    // run. In booleanShortCircuit a call of Boom would add "boom", and in exitRunsFinally "not
    // here" and "f3" must be missing. The format row writes "|" itself, so in the joined text its
    // own bars look the same as the ones between lines.
    EXPECT_EQ(r.out.join(u'|'), expected);
}

// The row name replaces gtest's default index, so a failing row can be found and filtered by name,
// and adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Script, LanguageTest, testing::ValuesIn(outputCases),
                         [](const testing::TestParamInfo<OutputCase> &i) {
                             return std::string(i.param.name);
                         });

struct ErrorCase {
    const char *name;
    const char *script;
    // Both count from 1. The position is where the compiler reports the fault, which can be later
    // than the place that needs the correction.
    int row, col;
    // Matched with contains, so a row can leave out the parts of the message it does not care
    // about.
    const char *text; // part of the message
};

// A missing semicolon is reported at the token that follows, so "a := 1" without one on row 3
// gives 4:3. An open comment or string is reported where it starts, not at the end of the source.
// Too many arguments point at the first extra one: in "begin P(1, 2)" the 2 is at column 12. A
// constant division by zero points at the operator. In statementWithoutBegin the var section is
// still open, so "a" is read as another variable and ':' is expected at column 3.
const ErrorCase compileErrors[] = {
    {"unknownIdentifier", "begin\n  x := 1;\nend.", 2, 3, "Unknown identifier 'x'"},
    {"missingSemicolon", "var a: Integer;\nbegin\n  a := 1\n  a := 2;\nend.", 4, 3, "';' expected"},
    {"typeMismatch", "var s: String;\nbegin s := 1; end.", 2, 12, "Type mismatch"},
    {"conditionNotBoolean", "begin if 1 then ; end.", 1, 10, "Boolean expected"},
    {"unterminatedString", "begin\n Writeln('abc);\nend.", 2, 10, "Unterminated string"},
    {"unterminatedComment", "begin { never closed\nend.", 1, 7, "Unterminated comment"},
    {"unterminatedParenComment", "(* x", 1, 1, "Unterminated comment"},
    {"invalidCharacter", "begin ? end.", 1, 7, "Invalid character"},
    {"duplicateIdentifier", "var a: Integer;\nvar A: String;\nbegin end.", 2, 5, "Duplicate identifier"},
    {"notEnoughParameters", "procedure P(a: Integer); begin end;\nbegin P; end.", 2, 7,
     "Not enough actual parameters"},
    {"tooManyParameters", "procedure P(a: Integer); begin end;\nbegin P(1, 2); end.", 2, 12,
     "Too many actual parameters"},
    {"varParameterNeedsVariable", "procedure P(var a: Integer); begin end;\nbegin P(1 + 2); end.", 2, 11,
     "Variable expected"},
    {"constParameterReadOnly", "procedure P(const a: Integer); begin a := 1; end;\nbegin end.", 1, 38,
     "cannot be assigned"},
    {"breakOutsideLoop", "begin\n Break;\nend.", 2, 2, "outside a loop"},
    {"bareRaiseOutsideExcept", "begin raise; end.", 1, 7, "except block"},
    {"unsatisfiedForward", "procedure P; forward;\nbegin end.", 1, 11, "Unsatisfied forward"},
    {"unknownType", "var a: TNothing;\nbegin end.", 1, 8, "Unknown type 'TNothing'"},
    {"constantDivisionByZero", "const K = 1 div 0;\nbegin end.", 1, 13, "Division by Zero"},
    {"nestedRoutine", "procedure A;\n procedure B; begin end;\nbegin end;\nbegin end.", 2, 2,
     "Nested routines"},
    {"numberTooLarge", "begin\n Writeln(IntToStr(99999999999999999999));\nend.", 2, 19, "Number too large"},
    {"garbageAfterEnd", "begin end;", 1, 10, "'.' expected"},
    {"fieldUnknown", "type T = record A: Integer; end; var r: T;\nbegin r.B := 1; end.", 2, 9,
     "Unknown field 'B'"},
    {"procedureAsValue", "procedure P; begin end;\nvar i: Integer; begin i := P; end.", 2, 28,
     "Procedure used as value"},
    {"statementWithoutBegin", "var a: Integer;\na := 1;", 2, 3, "':' expected"},
    {"missingBegin", "procedure P; begin end;\nP;", 2, 1, "'begin' expected"},
    {"withNeedsRecordOrObject", "var i: Integer;\nbegin with i do ; end.", 2, 12, "Record or class expected"},
    {"withOnAValueIsReadOnly",
     "type T = record A: Integer; end; function F: T; begin end;\nbegin with F do A := 1; end.", 2, 17,
     "cannot be assigned"},
    {"withOnConstParameterIsReadOnly",
     "type T = record A: Integer; end;\nprocedure P(const r: T); begin with r do A := 1; end;\nbegin end.", 2,
     42, "cannot be assigned"},
    {"typeIsNoValue", "var i: Integer;\nbegin i := Integer; end.", 2, 12, "Type used as value"},
    {"classOfNeedsAClass", "type C = class of Integer;\nbegin end.", 1, 19, "Class type expected"},
};

// Separate from LanguageTest because its rows have a different parameter type.
class CompileErrorTest : public testing::TestWithParam<ErrorCase>
{
};

// Each script must fail to compile, and the position is checked exactly, so changing the spaces or
// line breaks in a row's script also changes its expected row and column.
TEST_P(CompileErrorTest, reportsKindTextAndPosition)
{
    const ErrorCase &c = GetParam();
    const ScriptRun r = runScript(QString::fromUtf8(c.script));
    ASSERT_FALSE(r.compiled);
    // Must come before last(), which may not be called on an empty list.
    ASSERT_FALSE(r.messages.isEmpty());
    // The error is expected as the last message, which allows hints to stand before it.
    const kelscript::CompilerMessage &m = r.messages.last();
    EXPECT_EQ(m.kind, kelscript::MessageKind::Error);
    EXPECT_EQ(m.row, c.row) << m.MessageToString().toStdString();
    EXPECT_EQ(m.col, c.col) << m.MessageToString().toStdString();
    EXPECT_TRUE(m.text.contains(QString::fromUtf8(c.text))) << m.MessageToString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Script, CompileErrorTest, testing::ValuesIn(compileErrors),
                         [](const testing::TestParamInfo<ErrorCase> &i) {
                             return std::string(i.param.name);
                         });

// A hint must not stop compilation. The exact count also proves that the procedure and its call
// cause no further messages. The position 2:5 is the variable's name after "var ", and the full
// string fixes the layout of MessageToString: kind, position, text.
TEST(CompilerMessages, unusedVariableIsAHintAndCompilationSucceeds)
{
    const ScriptRun r =
        runScript(QStringLiteral("procedure P;\nvar Unused: Integer;\nbegin end;\nbegin P; end."));
    ASSERT_TRUE(r.compiled);
    // Stops the test here when the count is wrong, because the next lines read element 0.
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].kind, kelscript::MessageKind::Hint);
    EXPECT_EQ(r.messages[0].row, 2);
    EXPECT_EQ(r.messages[0].MessageToString(), QStringLiteral("[Hint] (2:5): Variable 'Unused' never used"));
}

struct RuntimeCase {
    const char *name;
    const char *script;
    // Compared as a code and not as text, so a row stays valid when the wording of a message
    // changes.
    kelscript::TIFException code;
    // The place in the script source that was running when the error was raised, counted from 1
    // like the compile positions.
    int row, col;
};

// Arithmetic faults point at the operator and index faults at the index expression: in "  a[2] :=
// 1" that is column 5. SetLength(a, 2) allows 0 and 1, so 2 is the first bad index, while
// array[1..3] already fails at 0. A bare raise keeps the place of the first raise, 2:3, not that
// of the except block. In withNilObject the with statement accepts nil and the fault comes at the
// first member used, Add on row 3. Endless recursion is reported at the inner call on row 1, not
// at the call that started it.
const RuntimeCase runtimeErrors[] = {
    {"divisionByZero", "var a, b: Integer;\nbegin\n  b := 0;\n  a := 10 div b;\nend.",
     kelscript::ErDivideByZero, 4, 11},
    {"floatDivisionByZero", "var d: Double;\nbegin d := 0;\n d := 1 / d; end.", kelscript::ErDivideByZero, 3,
     9},
    {"arrayIndex", "var a: array of Integer;\nbegin SetLength(a, 2);\n  a[2] := 1; end.",
     kelscript::ErOutOfRange, 3, 5},
    {"staticArrayIndex",
     "var a: array[1..3] of Integer; i: Integer;\nbegin i := 0;\n  Writeln(IntToStr(a[i])); end.",
     kelscript::ErOutOfRange, 3, 22},
    {"stringIndex", "var s: String;\nbegin s := 'ab';\n  s[3] := 'c'; end.", kelscript::ErOutOfRange, 3, 5},
    {"conversion", "begin\n  Writeln(IntToStr(StrToInt('abc')));\nend.", kelscript::erException, 2, 20},
    {"custom", "begin\n\n   RaiseException(erCustomError, 'my text');\nend.", kelscript::erCustomError, 3, 4},
    {"reRaiseKeepsPosition", "begin try\n  RaiseException(erCustomError, 'x');\nexcept raise; end; end.",
     kelscript::erCustomError, 2, 3},
    {"nilProcedural", "type TP = procedure; var p: TP;\nbegin\n  p; end.", kelscript::erNullPointerException,
     3, 3},
    {"unboundedRecursion", "procedure R(n: Integer); begin R(n + 1); end;\nbegin R(0); end.",
     kelscript::erOutOfStackRange, 1, 32},
    {"roundOutOfRange", "var d: Double;\nbegin d := 1e300;\n Writeln(IntToStr(Round(d))); end.",
     kelscript::ErOutOfRange, 3, 19},
    {"negativeLength", "var a: array of Integer; n: Integer;\nbegin n := -1;\n SetLength(a, n); end.",
     kelscript::ErOutOfRange, 3, 15},
    {"withNilObject", "var s: TStringList;\nbegin with s do\n  Add('x'); end.",
     kelscript::erNullPointerException, 3, 3},
    {"nilClassReference", "var c: TClass;\nbegin\n  c.Create; end.", kelscript::erNullPointerException, 3, 5},
};

// Ties the runtime table to its own parameter type, with no set-up of its own.
class RuntimeErrorTest : public testing::TestWithParam<RuntimeCase>
{
};

TEST_P(RuntimeErrorTest, stopsWithCodeAndPosition)
{
    const RuntimeCase &c = GetParam();
    const ScriptRun r = runScript(QString::fromUtf8(c.script));
    // These faults must come up at run time. A script that the compiler already rejects would also
    // leave ok false, so it is ruled out first.
    ASSERT_TRUE(r.compiled) << r.compileError().toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, c.code) << r.error.toStdString();
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.col, c.col);
    // The table holds no texts, so this only makes sure that each fault has one; exact wordings
    // are checked in textsNameTheFault.
    EXPECT_FALSE(r.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Script, RuntimeErrorTest, testing::ValuesIn(runtimeErrors),
                         [](const testing::TestParamInfo<RuntimeCase> &i) {
                             return std::string(i.param.name);
                         });

// Covers exact wording, which the runtime table leaves out. A built-in fault has a fixed text,
// while the text given to RaiseException must come through unchanged, accented letters included.
TEST(RuntimeErrors, textsNameTheFault)
{
    EXPECT_EQ(runScript(QStringLiteral("var i: Integer; begin i := 0; i := 1 div i; end.")).error,
              QStringLiteral("Division by Zero"));
    EXPECT_EQ(runScript(QStringLiteral("begin RaiseException(erCustomError, 'Vlastní chyba'); end.")).error,
              QStringLiteral("Vlastní chyba"));
    // 31 February has the right form but is no real day, so StrToDate must check the calendar as
    // well. It fails with the same code as the StrToInt row in the runtime table.
    EXPECT_EQ(runScript(QStringLiteral("begin StrToDate('31.2.2023'); end.")).code, kelscript::erException);
}

// The same programs through Free Pascal in Delphi mode, when it is installed.
TEST(FreePascal, sameOutputAsDelphiMode)
{
    // Looks for the compiler on the search path. Without it the test is skipped, not failed, so
    // the suite also passes on machines that have no Free Pascal.
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty())
        GTEST_SKIP() << "fpc not installed";
    // There are no fixed results here; the two implementations are compared with each other, so
    // the source must be valid in both. It prints no floats or dates, whose look would depend on
    // format settings. 3 to the power of 40 is beyond Int64, so both sides must wrap alike. The
    // multiples of 3 up to 99 add up to 3 * (33 * 34 / 2) = 1683, which selects the 'sum' branch.
    // In "with r, q" the inner q wins: q.A is 2 + 5 + 1 = 8 and q.S is 'rw', so the line is "8rw".
    const char *program =
        "program Cmp; uses SysUtils;\n"
        "type TR = record A: Integer; S: String; end; TDay = (Mon, Tue, Wed); TDays = set of TDay;\n"
        "var i, n: Integer; s: String; r, q: TR; a: array of Integer; st: array[1..3] of Integer; d: TDay; "
        "ds: TDays;\n"
        "    b: Byte; w: Word; c: Cardinal; x: Int64;\n"
        "function Fib(k: Integer): Integer; begin if k < 2 then Result := k else Result := Fib(k - 1) + "
        "Fib(k - 2); end;\n"
        "procedure Bump(var v: Integer; by: Integer); begin v := v + by; end;\n"
        "begin\n"
        "  Writeln(IntToStr(Fib(15)));\n"
        "  n := 0; for i := 1 to 100 do if i mod 3 = 0 then n := n + i; Writeln(IntToStr(n));\n"
        "  Writeln(IntToStr(-17 div 5) + ' ' + IntToStr(-17 mod 5) + ' ' + IntToStr(17 shr 2) + ' ' + "
        "IntToStr(not 5));\n"
        "  b := 250; b := b + 10; w := 0; w := w - 1; c := 0; c := c - 1; Writeln(IntToStr(b) + ' ' + "
        "IntToStr(w) + ' ' + IntToStr(c));\n"
        "  x := 1; for i := 1 to 40 do x := x * 3; Writeln(IntToStr(x));\n"
        "  s := 'Hello, World'; Delete(s, 6, 1); Insert('!', s, 6); Writeln(s + ' ' + IntToStr(Pos('World', "
        "s)) + ' ' + Copy(s, 3, 4));\n"
        "  Writeln(UpperCase(s) + LowerCase(s) + '[' + Trim('  t  ') + ']');\n"
        "  r.A := 1; r.S := 'r'; q := r; q.A := 2; Bump(q.A, 5); Writeln(IntToStr(r.A) + r.S + "
        "IntToStr(q.A));\n"
        "  with q do begin A := A + 1; S := S + 'w'; end; with r, q do Writeln(IntToStr(A) + S);\n"
        "  SetLength(a, 3); a[2] := 7; SetLength(a, 5); Writeln(IntToStr(Length(a)) + IntToStr(High(a)) + "
        "IntToStr(a[2]) + IntToStr(a[4]));\n"
        "  st[1] := 4; st[3] := 6; Writeln(IntToStr(st[1] + st[3] + Low(st) + High(st)));\n"
        "  ds := [Mon, Wed]; for d := Mon to Wed do if d in ds then Writeln(IntToStr(Ord(d)));\n"
        "  i := 0; repeat Inc(i, 2) until i >= 7; while i > 0 do begin Dec(i, 3); if i = 2 then Break; end; "
        "Writeln(IntToStr(i));\n"
        "  case n of 0: Writeln('zero'); 1683: Writeln('sum'); else Writeln('else'); end;\n"
        "  Writeln(Format('%d:%s:%5d', [12, 'ab', 7]));\n"
        "  Writeln(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Trunc(-2.7)));\n"
        "  try i := 0; n := 5 div i; except Writeln('caught'); end;\n"
        "  try try Writeln('body'); finally Writeln('finally'); end; except end;\n"
        "end.\n";
    // Holds the source and all that the compiler makes from it, and is deleted with its content
    // when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("cmp.pas")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(program);
    // Closing flushes the buffered text to disk; the compiler is another process and could
    // otherwise read an incomplete file.
    f.close();
    QProcess build;
    // Lets the source be named without a path and keeps the compiler's output files out of the
    // directory the tests run in.
    build.setWorkingDirectory(dir.path());
    // Delphi mode matters for the result: in Free Pascal's default mode Integer has 16 bits, and
    // 1683 would still fit but larger values would not. The last switch turns warnings off.
    build.start(fpc, {QStringLiteral("-Mdelphi"), QStringLiteral("-O1"), QStringLiteral("-vw-"),
                      QStringLiteral("cmp.pas")});
    // Returns false when the compiler could not start or took more than 60 seconds. The exit code
    // below has a meaning only once the process has finished.
    ASSERT_TRUE(build.waitForFinished(60000));
    // A compiler that is present but does not work here, for example for lack of its units, counts
    // as not available. For the same reason a change to the program that fpc rejects shows up as a
    // skip and not as a failure, so look for that after editing it.
    if (build.exitCode() != 0)
        GTEST_SKIP() << "fpc cannot build here: " << build.readAllStandardOutput().toStdString();
    QProcess run;
    // The compiler names the executable after the source file, so cmp.pas gives cmp. The full path
    // is used because the working directory set above belongs to the build process alone.
    run.start(dir.filePath(QStringLiteral("cmp")), {});
    ASSERT_TRUE(run.waitForFinished(10000));
    // Splitting at line ends leaves an empty piece after the last one, which is dropped. Empty
    // lines in the middle are dropped as well, so the program should not write any.
    const QStringList expected =
        QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The program text is plain ASCII, so Latin-1 decoding gives exactly the characters that fpc
    // read from the file.
    const ScriptRun ours = runScript(QString::fromLatin1(program));
    // Checked before the lines are compared, so that a script error is shown with its message
    // instead of as a list that ends too early.
    ASSERT_TRUE(ours.ok) << ours.compileError().toStdString() << ours.error.toStdString();
    EXPECT_EQ(ours.out, expected);
}

} // namespace
