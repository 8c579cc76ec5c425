// Scripts on the registry and on ini files (temporary files only).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "profscripts.h"
#include "registry.h"
#include "rtlcodec.h"

namespace
{

// Runs each script against a registry kept in a file and ini files, all in a temporary directory
// of the test's own. A test writes its input files, runs the script, compares the lines it said
// and then often the bytes left on disk.
class IniRegScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Points the registry classes at a file in the temporary directory, so the scripts start
        // from an empty registry and leave nothing behind for the next test.
        SetRegistryFileName(dir.filePath(QStringLiteral("registry.ini")));
    }
    // The file name is held outside the fixture; without this reset it would still point into a
    // directory that is deleted with the test.
    void TearDown() override { SetRegistryFileName(QString()); }
    QString path(const char *aName) const { return dir.filePath(QString::fromUtf8(aName)); }
    // A file that cannot be opened reads as empty, so comparing with the expected bytes also fails
    // when the file is missing.
    QByteArray read(const char *aName) const
    {
        QFile f(path(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opened without text translation: the bytes, line ends included, reach the disk as given. The
    // ASSERT leaves only this function, the test itself goes on.
    void write(const char *aName, const QByteArray &aBytes) const
    {
        QFile f(path(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // Takes the script by value because replace changes it in place. Only %DIR% is filled in;
    // other text between percent signs, such as %HOME%, reaches the script as it is.
    QStringList run(QString aScript) const
    {
        return RunProfScript(aScript.replace(QStringLiteral("%DIR%"), dir.path()));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(IniRegScripts, registryValuesRoundTripWithTheirTypesAndKeyInfo)
{
    // Writes one value of each of five kinds, reads them back and then asks for the key's figures.
    // The float is doubled, 1.5 to 3, so the expected text holds no decimal separator.
    const QStringList said = run(QStringLiteral(R"(
var r: TRegistry; sl: TStringList; di: TRegDataInfo; ki: TRegKeyInfo; buf: PChar;
begin
  r := TRegistry.Create;
  Say(IntToStr(r.CurrentKey));
  r.RootKey := HKEY_LOCAL_MACHINE;
  if r.OpenKey('\Software\Kelbase\Test', True) then Say('open ' + r.CurrentPath);
  if r.CurrentKey <> 0 then Say('key');
  r.WriteString('Name', 'Žluťoučký');
  r.WriteInteger('Count', 42);
  r.WriteBool('Flag', True);
  r.WriteFloat('Rate', 1.5);
  buf := #0 + #255 + 'A';
  r.WriteBinaryData('Bin', buf, 3);
  Say(r.ReadString('Name') + ' ' + IntToStr(r.ReadInteger('Count')) + ' ' + FloatToStr(r.ReadFloat('Rate') * 2));
  if r.ReadBool('Flag') then Say('flag');
  buf := '';
  Say(IntToStr(r.ReadBinaryData('Bin', buf, 10)) + ' ' + IntToStr(Ord(buf[1])) + ',' + IntToStr(Ord(buf[2])) + ',' + buf[3]);
  if r.GetDataInfo('Count', di) and (di.RegData = rdInteger) then Say('size ' + IntToStr(di.DataSize));
  if not r.GetDataInfo('Missing', di) then Say('no info');
  r.CreateKey('Sub');
  if r.GetKeyInfo(ki) then Say(IntToStr(ki.NumSubKeys) + ' ' + IntToStr(ki.NumValues) + ' ' + IntToStr(ki.MaxValueLen));
  sl := TStringList.Create;
  r.GetValueNames(sl);
  Say(sl.CommaText);
  if not r.SaveKey('x', 'f') and not r.LoadKey('x', 'f') and not r.RegistryConnect('\\host') then Say('no hives');
  r.CloseKey;
  Say(IntToStr(r.CurrentKey) + ' ' + IntToStr(r.RootKey - HKEY_CLASSES_ROOT));
  sl.Free;
  r.Free;
end.)"));
    // "3 0,255,A" is three bytes read although ten were allowed, the zero byte kept. "1 5 5" is
    // one sub-key, five values and the longest value name, "Count", of five characters. "0 2"
    // shows that CloseKey clears the current key but keeps the root: HKEY_LOCAL_MACHINE lies two
    // above HKEY_CLASSES_ROOT.
    EXPECT_EQ(said,
              (QStringList{"0", "open Software\\Kelbase\\Test", "key", "Žluťoučký 42 3", "flag", "3 0,255,A",
                           "size 4", "no info", "1 5 5", "Name,Count,Flag,Rate,Bin", "no hives", "0 2"}));
}

// A key saved to a file, changed, and restored, loaded and replaced from it by a script; a remote
// registry is never reached.
TEST_F(IniRegScripts, keysSavedToAFileAreRestoredLoadedAndReplaced)
{
    // Saves the key, then sets Count to 7 and deletes Sub, so that the restore has something to
    // undo. The factor 4 makes whole numbers of the fractions: 1.5 gives 6, 45000.25 gives 180001
    // and 12.5 gives 50.
    const QStringList said = run(QStringLiteral(R"(
var r: TRegistry; buf: PChar;
begin
  r := TRegistry.Create;
  r.RootKey := HKEY_LOCAL_MACHINE;
  r.OpenKey('\Software\Shop', True);
  r.WriteString('Name', 'Žluťoučký');
  r.WriteExpandString('Path', '%HOME%');
  r.WriteInteger('Count', 42);
  r.WriteBool('Flag', True);
  r.WriteFloat('Rate', 1.5);
  r.WriteDateTime('When', 45000.25);
  r.WriteCurrency('Price', 12.5);
  buf := #0 + #255;
  r.WriteBinaryData('Bin', buf, 2);
  r.CreateKey('Sub');
  if r.SaveKey('\Software\Shop', '%DIR%/shop.key') then Say('saved');
  if not r.SaveKey('\Software\Shop', '%DIR%/shop.key') then Say('kept');
  r.WriteInteger('Count', 7);
  r.DeleteKey('Sub');
  if r.RestoreKey('\Software\Shop', '%DIR%/shop.key') then Say('restored');
  Say(r.ReadString('Name') + ' ' + r.ReadString('Path') + ' ' + IntToStr(r.ReadInteger('Count')) + ' ' +
      FloatToStr(r.ReadFloat('Rate') * 4) + ' ' + FloatToStr(r.ReadDateTime('When') * 4) + ' ' +
      FloatToStr(r.ReadCurrency('Price') * 4) + ' ' + IntToStr(r.ReadBinaryData('Bin', buf, 10)));
  if r.ReadBool('Flag') and r.KeyExists('Sub') then Say('flag sub');
  if r.LoadKey('Copy', '%DIR%/shop.key') and r.OpenKeyReadOnly('\Copy') then Say('loaded ' + IntToStr(r.ReadInteger('Count')));
  if r.UnLoadKey('Copy') and not r.KeyExists('\Copy') then Say('unloaded');
  r.OpenKey('\Software\Shop', False);
  r.WriteInteger('Count', 8);
  if r.ReplaceKey('\Software\Shop', '%DIR%/shop.key', '%DIR%/old.key') then Say('replaced ' + IntToStr(r.ReadInteger('Count')));
  if not r.RegistryConnect('\\host') then Say('no remote');
  r.Free;
end.)"));
    // "kept" means that a second SaveKey refuses to overwrite the file. After the restore Count is
    // 42 again, not 7, and Sub is back. %HOME% is read unexpanded.
    EXPECT_EQ(said, (QStringList{"saved", "kept", "restored", "Žluťoučký %HOME% 42 6 180001 50 2", "flag sub",
                                 "loaded 42", "unloaded", "replaced 42", "no remote"}));
    // ReplaceKey puts the state it displaces into the second file: Count was set to 8 just before,
    // while the live key is back at 42.
    EXPECT_TRUE(read("old.key").contains("Count=i:8"));
}

TEST_F(IniRegScripts, aMissingValueOrOneOfAnotherTypeIsARunTimeError)
{
    // An absent value, then a text value asked for as an integer and as a float.
    const struct {
        const char *read;
    } cases[] = {{"r.ReadInteger('Missing')"}, {"r.ReadInteger('Text')"}, {"r.ReadFloat('Text')"}};
    for (const auto &c : cases) {
        const QStringList said = run(QStringLiteral(R"(
var r: TRegistry;
begin
  r := TRegistry.Create;
  try
    r.OpenKey('Software\Kelbase', True);
    r.WriteString('Text', 'abc');
    Say(IntToStr(%1));
  finally
    r.Free;
  end;
end.)")
                                         .arg(QString::fromUtf8(c.read)));
        // A single line means that Say was never reached and that the finally block let the error
        // through.
        ASSERT_EQ(said.size(), 1) << c.read;
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("ERROR: "))) << said[0].toStdString();
    }
}

TEST_F(IniRegScripts, theIniClassesRunTheirOwnImplementationBehindTheBase)
{
    // A section the script does not touch; it has to survive the writes with its place and its
    // line ends.
    write("shared.ini", "[Keep]\r\nk=1\r\n");
    // The first variable is declared as the base class and holds a TIniFile, so the calls must
    // reach that class's own methods. The second part opens the same file in memory, empties it,
    // fills it anew and renames it before UpdateFile.
    const QStringList said = run(QStringLiteral(R"(
var f: TCustomIniFile; m: TMemIniFile; sl: TStringList; s: TMemoryStream; buf: String;
begin
  f := TIniFile.Create('%DIR%/shared.ini');
  f.WriteString('S', 'K', 'V');
  Say(f.ReadString('S', 'K', '') + ' ' + f.FileName);
  f.WriteInteger('S', 'N', 7);
  f.WriteBool('S', 'B', True);
  Say(IntToStr(f.ReadInteger('S', 'N', 0)) + ' ' + IntToStr(f.ReadInteger('S', 'K', -1)));
  s := TMemoryStream.Create;
  s.WriteBuffer('AB', 2);
  s.Position := 0;
  f.WriteBinaryStream('S', 'Bin', s);
  s.Clear;
  Say(IntToStr(f.ReadBinaryStream('S', 'Bin', s)) + ' ' + f.ReadString('S', 'Bin', ''));
  s.Free;
  f.Free;

  m := TMemIniFile.Create('%DIR%/shared.ini');
  Say(m.ReadString('s', 'k', '-'));
  m.CaseSensitive := True;
  Say(m.ReadString('s', 'k', '-'));
  if m.CaseSensitive then Say('case');
  m.Clear;
  sl := TStringList.Create;
  m.GetStrings(sl);
  Say(IntToStr(sl.Count));
  sl.Text := '[New]' + #13#10 + 'a=b';
  m.SetStrings(sl);
  m.Rename('%DIR%/copy.ini', False);
  m.UpdateFile;
  sl.Free;
  m.Free;
end.)"));
    // "7 -1": K holds the text V, which is no number, so the default -1 comes back. "2 4142": the
    // two bytes of AB are stored as hexadecimal digits. The pair "V" and "-" is the same lookup of
    // s and k before and after CaseSensitive is switched on.
    EXPECT_EQ(said, (QStringList{"V " + path("shared.ini"), "7 -1", "2 4142", "V", "-", "case", "0"}));
    // Clear on the memory copy leaves no trace here, because the copy had its new name before it
    // was written out.
    EXPECT_EQ(read("shared.ini"), QByteArray("[Keep]\r\nk=1\r\n[S]\r\nK=V\r\nN=7\r\nB=1\r\nBin=4142\r\n"));
    // Rename with False does not read the new file, so the lines given by SetStrings are what
    // UpdateFile writes under the new name.
    EXPECT_EQ(read("copy.ini"), QByteArray("[New]\r\na=b\r\n"));
}

TEST_F(IniRegScripts, aMemoryIniOnTheConfigurationFileDoesNotEmptyItAtClear)
{
    // The exact bytes are compared at the end, so even a rewrite that only changed the layout
    // would show.
    write("Kelbase.ini", "[SETTINGS]\r\nlanguage=cz.lng\r\n");
    const QStringList said = run(QStringLiteral(R"(
var m: TMemIniFile;
begin
  m := TMemIniFile.Create('%DIR%/Kelbase.ini');
  m.Clear;
  m.WriteString('X', 'y', 'z');
  m.Free;
  Say('done');
end.)"));
    // Shows that the script ran to its end, so the untouched file is not the result of an earlier
    // error. Clear and WriteString stay in memory, as the script frees the object without
    // UpdateFile.
    EXPECT_EQ(said, QStringList{"done"});
    EXPECT_EQ(read("Kelbase.ini"), QByteArray("[SETTINGS]\r\nlanguage=cz.lng\r\n"));
}

TEST_F(IniRegScripts, windows1250ContentIsReadAndWrittenBackInItsEncoding)
{
    // The file is encoded here and not written as a literal, since the source text itself is not
    // in Windows-1250.
    write("cp.ini", EncodeText(QStringLiteral("[Sekce]\r\njméno=Příliš\r\n"), TTextEncoding::Windows1250));
    // Looks the value up as JMÉNO although the file has jméno, so ignoring case has to work for
    // accented letters as well.
    const QStringList said = run(QStringLiteral(R"(
var f: TIniFile;
begin
  f := TIniFile.Create('%DIR%/cp.ini');
  Say(f.ReadString('sekce', 'JMÉNO', ''));
  f.WriteString('Sekce', 'další', 'žluť');
  f.Free;
end.)"));
    EXPECT_EQ(said, QStringList{"Příliš"});
    // The new line is added in the same encoding, and the old ones are not turned into UTF-8.
    EXPECT_EQ(read("cp.ini"), EncodeText(QStringLiteral("[Sekce]\r\njméno=Příliš\r\ndalší=žluť\r\n"),
                                         TTextEncoding::Windows1250));
}

TEST_F(IniRegScripts, anUnwritableIniFileIsAnErrorNamingIt)
{
    // None of the directories in the path exists, so the file cannot be created on writing.
    const QStringList said = run(QStringLiteral(R"(
var f: TIniFile;
begin
  f := TIniFile.Create('%DIR%/no/such/dir/x.ini');
  try
    f.WriteString('A', 'b', 'c');
    Say('written');
  finally
    f.Free;
  end;
end.)"));
    ASSERT_EQ(said.size(), 1);
    // The message has to carry the file name, so that a user can tell which file failed; "written"
    // must not have been said.
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("ERROR: ")) && said[0].contains(QStringLiteral("x.ini")))
        << said[0].toStdString();
}

TEST_F(IniRegScripts, registryIniFilesKeepSectionsAsSubKeys)
{
    // Works on one key through two objects: g comes from ri, and what is written through g is seen
    // by ri. The script frees only ri and does not use g afterwards.
    const QStringList said = run(QStringLiteral(R"(
var ri: TRegistryIniFile; g: TRegIniFile; r: TRegistry; sl: TStringList;
begin
  ri := TRegistryIniFile.Create('Software\Kelbase\Ini');
  ri.WriteString('Main', 'Name', 'x');
  ri.WriteInteger('Main', 'Size', 5);
  Say(ri.ReadString('Main', 'Name', '') + ' ' + IntToStr(ri.ReadInteger('Main', 'Size', 0)) + ' ' + ri.FileName);
  g := ri.RegIniFile;
  g.WriteBool('Other', 'On', True);
  sl := TStringList.Create;
  g.ReadSections(sl);
  Say(sl.CommaText);
  g.ReadSectionValues('Main', sl);
  Say(sl.CommaText);
  ri.EraseSection('Other');
  if not ri.SectionExists('Other') then Say('erased');
  ri.Free;
  r := TRegistry.Create;
  if r.OpenKeyReadOnly('\Software\Kelbase\Ini\Main') then Say(r.ReadString('Name'));
  r.Free;
  sl.Free;
end.)"));
    // "Size=5" shows an integer listed as text. The last "x" is read by a plain TRegistry, which
    // proves that the section Main is a sub-key and Name a value in it.
    EXPECT_EQ(said,
              (QStringList{"x 5 Software\\Kelbase\\Ini", "Main,Other", "Name=x,Size=5", "erased", "x"}));
}

TEST_F(IniRegScripts, hashesAndHashedLists)
{
    // Modify succeeds for a known key and gives False for a missing one instead of adding it.
    const QStringList said = run(QStringLiteral(R"(
var h: TStringHash; l: THashedStringList;
begin
  h := TStringHash.Create(16);
  h.Add('a', 1);
  h.Add('B', 2);
  if h.Modify('a', 5) and not h.Modify('zz', 1) then Say(IntToStr(h.ValueOf('a')) + ' ' + IntToStr(h.ValueOf('b')));
  h.Remove('B');
  Say(IntToStr(h.ValueOf('B')));
  h.Free;
  l := THashedStringList.Create;
  l.Add('x=1');
  Say(l.Values['x']);
  l.Free;
end.)"));
    // The first -1 is the lookup of b where only B was added, so case counts; the second is B
    // after its removal. The closing 1 is the value part of "x=1".
    EXPECT_EQ(said, (QStringList{"5 -1", "-1", "1"}));
}
