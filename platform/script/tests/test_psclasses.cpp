// The standard classes every script sees: TObject, TList, TStrings/TStringList, TStream/
// TMemoryStream, TComponent.
#include <gtest/gtest.h>

#include "scriptrunner.h"

#include "rtlstream.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kelscript;

namespace
{

// Runs short Pascal scripts that use the standard classes and compares what they write, or how
// they fail, with fixed text. A table row goes through runScript with an engine that has one extra
// host function, and its expected text is matched against the compile error or the joined output,
// depending on whether the script compiled. The single tests that follow the table cover what a
// row has no field for: the row of a runtime error, files in a temporary directory, and a list
// that belongs to the host and is changed by a script.
struct Case {
    // Becomes the test's name in gtest, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *script;
    // An error position counts from 1 and points at the constructor name after the dot: in " t :=
    // TStrings.Create" the word Create starts at column 16, hence "2:16".
    const char *expected; // output lines joined by "|", or "row:col text" of a compile error
};

// In stringList, "3ba3c" is Count 3, s[0] 'b', s[1] 'a', the value '3' and the name 'c'. In
// listOfObjects, Insert puts b in front, giving b, a, b, so a is at index 1; Remove(b) then drops
// just the first b and leaves 2 items. In memoryStream, Seek(-1, 2) counts from the end, 10 - 1 =
// 9, and Position must be read before that call to show 4. The rows with refused writes go on
// using the stream to show that a failed growth leaves it usable and its size unchanged.
const Case cases[] = {
    {"objectCreateFreeClassName",
     "var o: TObject; begin o := TObject.Create; Writeln(o.ClassName); o.Free; end.", "TObject"},
    {"stringList",
     "var s: TStringList; begin s := TStringList.Create; s.Add('b'); s.Add('a'); s.Append('c=3');"
     " Writeln(IntToStr(s.Count) + s[0] + s.Strings[1] + s.Values['c'] + s.Names[2]);"
     " s.Sorted := True; Writeln(s.CommaText); Writeln(IntToStr(s.IndexOf('B'))); s.Delete(0); s.Sorted := "
     "False; s[0] := 'x';"
     " Writeln(s.Text); s.Free; end.",
     "3ba3c|a,b,c=3|1|x\r\nc=3\r\n"},
    {"stringsAsParameter",
     "var s: TStringList; t: TStrings; begin s := TStringList.Create; t := s; t.Text := 'p'#13#10'q';"
     " Writeln(Join(t)); s.Free; end.",
     "p+q"},
    {"stringsIsAbstract", "var t: TStrings; begin\n t := TStrings.Create; end.",
     "2:16 Cannot create an instance of abstract class 'TStrings'"},
    {"listOfObjects",
     "var l: TList; a, b: TStringList; begin l := TList.Create; a := TStringList.Create; b := "
     "TStringList.Create;"
     " a.Add('first'); l.Add(a); l.Add(b); l.Insert(0, b); Writeln(IntToStr(l.Count) + "
     "IntToStr(l.IndexOf(a)));"
     " Writeln(TStringList(l[1])[0]); l.Remove(b); Writeln(IntToStr(l.Count) + l.Items[0].ClassName); "
     "l.Clear; l.Free; a.Free; b.Free; end.",
     "31|first|2TStringList"},
    {"memoryStream",
     "var m: TMemoryStream; s: TStream; begin m := TMemoryStream.Create; m.SetSize(10); s := m; s.Position "
     ":= 4;"
     " Writeln(IntToStr(s.Size) + ' ' + IntToStr(s.Position) + ' ' + IntToStr(s.Seek(-1, 2))); m.Clear;"
     " Writeln(IntToStr(m.Size)); m.Free; end.",
     "10 4 9|0"},
    {"memoryStreamLargerThanAScriptString",
     "var m: TMemoryStream; begin m := TMemoryStream.Create; try m.SetSize(MaxInt); except "
     "Writeln('refused'); "
     "end; Writeln(IntToStr(m.Size)); m.Free; end.",
     "refused|0"},
    {"memoryStreamWriteFarPastItsEnd",
     "var m: TMemoryStream; s: TStream; begin m := TMemoryStream.Create; s := m; s.Position := MaxInt;"
     " try s.Write('abc', 3); except Writeln('write refused'); end;"
     " try s.WriteBuffer('abc', 3); except Writeln('buffer refused'); end;"
     " s.Position := 0; Writeln(IntToStr(s.Write('abc', 3)) + ' ' + IntToStr(m.Size)); m.Free; end.",
     "write refused|buffer refused|3 3"},
    {"memoryStreamCopyFarPastItsEnd",
     "var m, src: TMemoryStream; begin m := TMemoryStream.Create; src := TMemoryStream.Create;"
     " src.SetSize(10); m.Seek(134217720, 0); try m.CopyFrom(src, 0); except Writeln('refused'); end;"
     " m.Position := 0; Writeln(IntToStr(m.CopyFrom(src, 0)) + ' ' + IntToStr(m.Size)); m.Free; src.Free;"
     " end.",
     "refused|10 10"},
    {"streamIsAbstract", "var s: TStream; begin\n s := TStream.Create; end.",
     "2:15 Cannot create an instance of abstract class 'TStream'"},
    {"componentsOwnTheirChildren",
     "var o, c: TComponent; begin o := TComponent.Create(nil); c := TComponent.Create(o); c.Name := 'child'; "
     "c.Tag := 5;"
     " Writeln(o.FindComponent('CHILD').Name + IntToStr(o.ComponentCount) + IntToStr(o.Components[0].Tag));"
     " if c.Owner = o then Writeln('owned'); o.Free; if Assigned(c) then Writeln('still a reference'); end.",
     "child15|owned|still a reference"},
    {"withAnObject",
     "var s: TStringList; begin s := TStringList.Create; with s do begin Add('a'); Add('b'); "
     "Writeln(IntToStr(Count) + Strings[1]);"
     " end; s.Free; end.",
     "2b"},
    {"componentClassReference",
     "var k: TComponentClass; o, c: TComponent; begin k := TComponent; o := k.Create(nil); c := k.Create(o);"
     " Writeln(IntToStr(o.ComponentCount) + ' ' + c.ClassName); o.Free; end.",
     "1 TComponent"},
};

class StandardClassTest : public testing::TestWithParam<Case>
{
};

TEST_P(StandardClassTest, behavesAsInDelphi)
{
    const Case &c = GetParam();
    ScriptEngine e;
    // Registered before the run because the compiler has to know Join when it meets the call. The
    // stringsAsParameter row relies on it: Text 'p'#13#10'q' becomes two items, which come back as
    // "p+q".
    e.addFunction(QStringLiteral("function Join(L: TStrings): String"),
                  [](NativeCall &call) { call.setResult(call.toStringList(0).join(u'+')); });
    const ScriptRun r = runScript(QString::fromUtf8(c.script), &e);
    // Rows carry no flag for the kind of result they expect. If a script that should run does not
    // compile, it ends up here and fails by showing its compile error next to the expected output.
    if (!r.compiled) {
        EXPECT_EQ(r.compileError(), QString::fromUtf8(c.expected));
        return;
    }
    EXPECT_TRUE(r.ok) << r.error.toStdString() << " at " << r.row << ":" << r.col;
    // One Writeln makes one entry, even when its text holds line breaks, so the stringList row
    // keeps "\r\n" inside its last entry.
    EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Standard, StandardClassTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// An object can be freed through its owner (o.Free also frees c) or directly while a list still
// refers to it; in both cases the next use must raise an error instead of touching the object. The
// last case is a plain index error on a live, empty list. Where a finally block frees objects
// after the fault, the first error must still be the one reported.
TEST(StandardClasses, referencesToFreedObjectsAreErrors)
{
    struct ErrorCase {
        const char *script;
        const char *text;
    } errors[] = {
        {"var o, c: TComponent; begin o := TComponent.Create(nil); c := TComponent.Create(o); o.Free;\n "
         "c.Name := 'x'; end.",
         "The object of class TComponent has been freed"},
        {"var l: TList; s: TStringList; begin l := TList.Create; s := TStringList.Create; l.Add(s); s.Free;\n"
         " try Writeln(TStringList(l[0]).Text); finally l.Free; end; end.",
         "The object of class TStringList has been freed"},
        {"var s: TStringList; begin s := TStringList.Create;\n try s[3] := 'x'; finally s.Free; end; end.",
         "List index out of bounds (3)"},
    };
    for (const ErrorCase &c : errors) {
        const ScriptRun r = runScript(QString::fromUtf8(c.script));
        // An assertion inside the loop ends the whole test, so the cases after a script that does
        // not compile are not tried.
        ASSERT_TRUE(r.compiled) << r.compileError().toStdString();
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(r.error, QString::fromUtf8(c.text)) << c.script;
        // Every script in this list has its line break just before the failing statement; keep
        // that when adding a case.
        EXPECT_EQ(r.row, 2) << c.script;
    }
}

// Write returns the characters it really wrote: 13 for the Czech text and 2 for '!?' although 10
// were asked for, which prints "132". With the '-' the file has 16 bytes, so Read(s, 100) returns
// 16 without an error. Reading 3 from position 2 gives "uťo" and leaves the position at 5; the
// last open appends one byte, making 17.
TEST(StandardClasses, fileStreamRoundTripKeepsAnsiBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    const ScriptRun r = runScript(
        QStringLiteral(
            "var f: TFileStream; s, t: String; begin\n"
            " f := TFileStream.Create('%1', fmCreate);\n"
            " Writeln(IntToStr(f.Write('Žluťoučký kůň', 13)) + IntToStr(f.Write('!?', 10))); "
            "f.WriteBuffer('-', 1); f.Free;\n"
            " f := TFileStream.Create('%1', fmOpenRead or fmShareDenyNone);\n"
            " Writeln(IntToStr(f.Size) + ' ' + IntToStr(f.Read(s, 100)) + ' ' + s);\n"
            " f.Position := 2; f.ReadBuffer(t, 3); Writeln(t + ' ' + IntToStr(f.Position)); f.Free;\n"
            " f := TFileStream.Create('%1', fmOpenReadWrite); f.Seek(0, 2); f.Write('+', 1); "
            "Writeln(IntToStr(f.Size)); f.Free;\n"
            "end.")
            .arg(file));
    ASSERT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString() << " at " << r.row;
    EXPECT_EQ(r.out, QStringList({QStringLiteral("132"), QStringLiteral("16 16 Žluťoučký kůň!?-"),
                                  QStringLiteral("uťo 5"), QStringLiteral("17")}));
    // The file is read back outside the script, since a wrong conversion that is undone on reading
    // would not show in the script's output. Each accented letter must take one byte. In the
    // literal, a hex escape runs on through any hex digits, so the character after each one must
    // not be 0-9 or a-f.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2!?-+"));
}

// ReadBuffer must get the full count or fail: the file holds 2 bytes and 3 are asked for. Read, by
// contrast, returns a smaller count in the round trip test. For the missing file just the start of
// the message is compared, which leaves open what follows the file name.
TEST(StandardClasses, fileStreamErrorsStopTheScript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const ScriptRun open = runScript(
        QStringLiteral("var f: TFileStream; begin\n f := TFileStream.Create('%1', fmOpenRead); end.")
            .arg(missing));
    EXPECT_FALSE(open.ok);
    EXPECT_TRUE(open.error.startsWith(QStringLiteral("Cannot open file \"%1\"").arg(missing)))
        << open.error.toStdString();
    EXPECT_EQ(open.row, 2);
    const ScriptRun shortRead = runScript(
        QStringLiteral(
            "var f: TFileStream; s: String; begin f := TFileStream.Create('%1', fmCreate); f.Write('ab', 2);"
            " f.Position := 0;\n try f.ReadBuffer(s, 3); finally f.Free; end; end.")
            .arg(dir.filePath(QStringLiteral("short.bin"))));
    EXPECT_FALSE(shortRead.ok);
    EXPECT_EQ(shortRead.error, QStringLiteral("Stream read error"));
    EXPECT_EQ(shortRead.row, 2);
}

TEST(StandardClasses, hostListsReachScriptsAsTStrings)
{
    // Declared before the engine, so it is destroyed after it and the pointer given to the engine
    // stays valid for the engine's whole life.
    TStringList list;
    list.Add(QStringLiteral("one"));
    ScriptEngine e;
    // Two steps are needed: the name and its type must be known while the script compiles, and the
    // object is bound to that name when execution begins.
    e.OnCompile = [](ScriptEngine &en) {
        en.AddRegisteredVariable(QStringLiteral("Names"), QStringLiteral("TStringList"));
    };
    e.OnExecute = [&](ScriptEngine &en) { en.SetVarToInstance(QStringLiteral("Names"), &list); };
    const ScriptRun r =
        runScript(QStringLiteral("begin Names.Add('two'); Writeln(Names.ClassName); end."), &e);
    ASSERT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
    EXPECT_EQ(r.out, QStringList{QStringLiteral("TStringList")});
    // Looks at the host's own object, so it proves that the script's Add changed this list and not
    // a copy.
    EXPECT_EQ(list.toQStringList(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

} // namespace
