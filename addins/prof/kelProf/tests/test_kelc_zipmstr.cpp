// Scripts on zip archives: archives made by the tests with libzip or Python's zipfile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <zip.h>

#include "fulldisk.h"
#include "kelfview.h"
#include "profscripts.h"

namespace
{

// Each test gets its own temporary folder and runs its scripts inside this process; the lines a
// script passes to Say come back from run(), while texts meant for a message box are collected in
// boxes.
class ZipScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The hook captures this fixture, so TearDown must clear it: a later message would
        // otherwise call into a destroyed object.
        KelShowMessageHook = [this](const QString &aText) { boxes << aText; };
    }
    void TearDown() override { KelShowMessageHook = nullptr; }
    QString path(const QString &aName) const { return dir.filePath(aName); }
    void write(const QString &aName, const QByteArray &aBytes) const
    {
        QDir().mkpath(QFileInfo(path(aName)).absolutePath());
        QFile f(path(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // A missing file and an empty one both give an empty array, so tests that need a file to be
    // absent ask QFile::exists instead.
    QByteArray read(const QString &aName) const
    {
        QFile f(path(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An archive made by Python's zipfile: entries as (name, data, is symlink).
    void pythonZip(const QString &aName, const QString &aEntries) const
    {
        // aEntries is Python source pasted into the for line, so each item must be a tuple of
        // three. The Unix mode sits in the upper 16 bits of external_attr: 0o120777 is a symlink
        // with rights 777, and create_system 3 marks the entry as Unix. ZipInfo stores without
        // compression by default, which the CRC case below relies on.
        const QString code = QStringLiteral("import zipfile,sys\n"
                                            "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                            "for n,d,link in %1:\n"
                                            "  i=zipfile.ZipInfo(n)\n"
                                            "  if link: i.external_attr=(0o120777<<16); i.create_system=3\n"
                                            "  z.writestr(i,d)\n"
                                            "z.close()\n")
                                 .arg(aEntries);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, path(aName)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // Takes the script by value because replace() edits it in place. Msg is declared ahead of it,
    // so a script only has to assign z.OnMessage := @Msg to get its reports back as lines such as
    // "msg 2: No files found".
    QStringList run(QString aScript) const
    {
        return RunProfScript(
            QStringLiteral("procedure Msg(Sender: TObject; ErrCode: Integer; Message: String);\n"
                           "begin Say('msg ' + IntToStr(ErrCode) + ': ' + Message); end;\n") +
            aScript.replace(QStringLiteral("%DIR%"), dir.path()));
    }
    QTemporaryDir dir;
    QStringList boxes;
};

} // namespace

TEST_F(ZipScripts, aDirectoryZippedRecursivelyIsListedAndExtractedElsewhere)
{
    write("src/top.txt", "top");
    write("src/sub/deep.txt", QByteArray(5000, 'x'));
    write("src/sub/.hidden", "h");
    // The folder "out" does not exist yet, so Add has to make it, with the relative archive name
    // taken from CurrentDir. Clearing FSpecArgs before Extract selects the whole archive.
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster; i: Integer; n: Integer;
procedure Progress(Sender: TObject; ProgrType: ProgressType; FileName: String; FileSize: LongInt);
begin if ProgrType = NewFile then n := n + 1; end;
procedure Changed(Sender: TObject); begin Say('changed'); end;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.OnProgress := @Progress;
  z.OnDirUpdate := @Changed;
  z.CurrentDir := '%DIR%';
  z.ZipFileName := 'out/a.zip';
  z.FSpecArgs.Add('src');
  z.AddOptions := [AddDirNames, AddRecurseDirs];
  z.AddCompLevel := 0;
  z.Add;
  Say(IntToStr(z.SuccessCnt) + ' ' + IntToStr(z.Count) + ' ' + IntToStr(n));
  for i := 0 to z.ZipContents.Count - 1 do Say(TZipDirEntry(z.ZipContents[i]).FileName);
  z.FSpecArgs.Clear;
  z.ExtrBaseDir := '%DIR%/copy';
  z.ExtrOptions := [ExtrDirNames];
  z.Extract;
  Say('extracted ' + IntToStr(z.SuccessCnt) + ' ' + z.CurrentDir);
  if z.ZipVers = z.UnzVers then Say(IntToStr(z.ZipVers));
  z.Free;
end.)"));
    // "2 2 2" is SuccessCnt, Count and the number of NewFile events, so .hidden was left out of
    // the recursion. The single "changed" shows that OnDirUpdate came for Add and not for Extract,
    // and the path after "extracted 2" that CurrentDir stays as set although ExtrBaseDir differs.
    EXPECT_EQ(said.join(u'|'), QStringList({"changed", "2 2 2", "src/top.txt", "src/sub/deep.txt",
                                            "extracted 2 " + dir.path(), "173"})
                                   .join(u'|'));
    EXPECT_EQ(read("copy/src/top.txt"), "top");
    EXPECT_EQ(read("copy/src/sub/deep.txt"), QByteArray(5000, 'x'));
    EXPECT_FALSE(QFile::exists(path("copy/src/sub/.hidden")));
    // Level 0 stores.
    zip_t *za = zip_open(QFile::encodeName(path("out/a.zip")).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, "src/sub/deep.txt", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    zip_discard(za);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ZipScripts, extractionRefusesEntriesOutsideTheBaseAndWritesTheRest)
{
    // Five entries must be refused, each for another reason: a parent path, an absolute path, a
    // drive letter, a symlink, and a path that runs through a link already on disk. good.txt comes
    // last, so it proves that the refusals do not stop the extraction.
    pythonZip(QStringLiteral("evil.zip"), QStringLiteral("[('../up.txt',b'u',0),('/abs.txt',b'a',0),"
                                                         "('C:/drive.txt',b'c',0),('ln',b'/etc/passwd',1),"
                                                         "('link/through.txt',b't',0),('good.txt',b'g',0)]"));
    QDir().mkpath(path("out/base"));
    QDir().mkpath(path("elsewhere"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("out/base/link")));
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.ZipFileName := '%DIR%/evil.zip';
  z.ExtrBaseDir := '%DIR%/out/base';
  z.ExtrOptions := [ExtrDirNames, ExtrOverwrite];
  z.Extract;
  Say(IntToStr(z.SuccessCnt) + ' ' + IntToStr(z.ErrCode));
  z.Free;
end.)"));
    ASSERT_EQ(said.size(), 6) << said.join(u'\n').toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(said[i].startsWith(QStringLiteral("msg 4: Entry refused"))) << said[i].toStdString();
    // One file written, and ErrCode still 4 although good.txt was extracted after the last
    // refusal: a success does not reset it.
    EXPECT_EQ(said[5], "1 4");
    EXPECT_EQ(read("out/base/good.txt"), "g");
    EXPECT_FALSE(QFile::exists(path("out/up.txt")));
    // exists() follows links and /etc/passwd is there, so a symlink written as "ln" would be
    // noticed.
    EXPECT_FALSE(QFile::exists(path("out/base/ln")));
    EXPECT_FALSE(QFile::exists(path("elsewhere/through.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.txt")));
}

TEST_F(ZipScripts, badArchivesAndBadRequestsAreReportedAndTheScriptGoesOn)
{
    write("ok.txt", "data");
    pythonZip(QStringLiteral("good.zip"), QStringLiteral("[('a.txt',b'%1',0)]").arg(QString(2000, u'a')));
    QByteArray whole = read(QStringLiteral("good.zip"));
    // The central directory is at the end of a zip. Here the entry takes 30 + 5 + 2000 = 2035
    // bytes and the directory with its end record 73, so half of 2108 ends inside the data and no
    // directory is left.
    write(QStringLiteral("truncated.zip"), whole.left(whole.size() / 2));
    // A stored entry with one data byte changed: a CRC error.
    QByteArray crc = whole;
    // The first run of "aaaa" is in the data, as the name a.txt has none, and ten bytes on is well
    // inside the 2000. The headers stay intact, so the archive opens and the damage shows only
    // when the entry is read.
    crc[crc.indexOf("aaaa") + 10] = 'b';
    write(QStringLiteral("crc.zip"), crc);
    write(QStringLiteral("a.txt"), "old"); // kept when the entry is bad
    // Each setup must raise exactly one message; for truncated.zip assigning ZipFileName is
    // enough. ExtrBaseDir is not set, so the last two cases extract into CurrentDir, onto the old
    // a.txt.
    const struct {
        const char *setup;
        const char *expect;
    } cases[] = {
        {"z.ZipFileName := ''; z.List;", "msg 1: No zip file name given"},
        {"z.ZipFileName := 'truncated.zip';", "msg 3: Cannot read the zip file"},
        {"z.ZipFileName := 'missing.zip'; z.Extract;", "msg 3: Cannot open the zip file"},
        {"z.ZipFileName := 'new.zip'; z.FSpecArgs.Add('*.none'); z.Add;", "msg 2: No files found"},
        {"z.ZipFileName := 'good.zip'; z.FSpecArgs.Add('*.none'); z.Extract;", "msg 2: No entries found"},
        {"z.ZipFileName := 'good.zip'; z.Extract;", "msg 5: File exists, kept:"},
        {"z.ZipFileName := 'crc.zip'; z.ExtrOptions := [ExtrOverwrite]; z.Extract;",
         "msg 6: Cannot extract a.txt"},
    };
    for (const auto &c : cases) {
        const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.CurrentDir := '%DIR%';
  %1
  Say('went on ' + IntToStr(z.SuccessCnt));
  z.Free;
end.)")
                                         .arg(QString::fromUtf8(c.setup)));
        ASSERT_EQ(said.size(), 2) << c.setup << "\n" << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].startsWith(QString::fromUtf8(c.expect))) << said[0].toStdString();
        EXPECT_EQ(said[1], "went on 0");
    }
    EXPECT_EQ(read("a.txt"), "old");
    // The mask also catches a partial file with a suffix after a.txt, which a failed extraction
    // could leave behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("a.txt*")}, QDir::Files | QDir::Hidden),
              QStringList{"a.txt"});
    EXPECT_FALSE(QFile::exists(path("new.zip")));
}

TEST_F(ZipScripts, anEncryptedEntryIsSkippedAndReportedInAMessageBoxWithoutOnMessage)
{
    zip_t *za = zip_open(QFile::encodeName(path("enc.zip")).constData(), ZIP_CREATE, nullptr);
    ASSERT_NE(za, nullptr);
    // zip_source_buffer keeps a pointer and does not copy, and its last argument 0 tells libzip
    // not to free it, so the bytes must live until zip_close. The lengths 6 and 5 leave out the
    // closing null.
    static const char secret[] = "secret";
    static const char plain[] = "plain";
    const zip_int64_t i = zip_file_add(za, "secret.txt", zip_source_buffer(za, secret, 6, 0), 0);
    // A failed zip_file_add returns -1, which as an unsigned index is out of range, so this check
    // covers it too.
    ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_AES_256, "pw"), 0);
    zip_file_add(za, "plain.txt", zip_source_buffer(za, plain, 5, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.ZipFileName := '%DIR%/enc.zip';
  z.ExtrBaseDir := '%DIR%/x';
  z.Extract;
  Say(IntToStr(z.SuccessCnt) + ' ' + IntToStr(z.ErrCode) + ' ' + z.Message);
  z.Free;
end.)"));
    // plain.txt follows the encrypted entry and still counts as 1; ErrCode and Message keep the
    // report of the skipped one.
    EXPECT_EQ(said, QStringList{"1 7 Encrypted entry skipped: secret.txt"});
    EXPECT_EQ(boxes, QStringList{"Encrypted entry skipped: secret.txt"});
    EXPECT_EQ(read("x/plain.txt"), "plain");
    EXPECT_FALSE(QFile::exists(path("x/secret.txt")));
}

TEST_F(ZipScripts, moveDeletesTheSourcesOnlyAfterTheArchiveIsWritten_andDeleteTakesMasks)
{
    write("m/one.txt", "1");
    write("m/two.log", "2");
    // Assigning Text replaces the whole mask list, so Delete sees only '*.LOG'. It matches
    // two.log: masks ignore case.
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.CurrentDir := '%DIR%/m';
  z.ZipFileName := '%DIR%/m.zip';
  z.FSpecArgs.Add('*.*');
  z.AddOptions := [AddMove];
  z.Add;
  Say(IntToStr(z.Count));
  z.FSpecArgs.Text := '*.LOG';
  z.Delete;
  Say(IntToStr(z.SuccessCnt) + ' ' + TZipDirEntry(z.ZipContents[0]).FileName + ' ' + IntToStr(z.Count));
  z.ZipFileName := '%DIR%/cannot/be/written.zip';
  z.CurrentDir := '%DIR%';
  z.FSpecArgs.Text := 'kept.txt';
  z.Add;
  z.Free;
end.)"));
    write("kept.txt", "k"); // written after the run: the failed add below had nothing to lose
    EXPECT_EQ(said.mid(0, 2), (QStringList{"2", "1 one.txt 1"}));
    EXPECT_FALSE(QFile::exists(path("m/one.txt")));
    EXPECT_FALSE(QFile::exists(path("m/two.log")));
}

TEST_F(ZipScripts, aFailedWriteKeepsTheSourcesOfAMove)
{
    write("keep/k.txt", "k");
    QDir().mkpath(path("ro"));
    // Without the write right no file can be created in "ro", while the folder can still be
    // entered and read, so writing the archive is what fails.
    QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(path("ro")).isWritable())
        GTEST_SKIP() << "root writes everywhere";
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.ZipFileName := '%DIR%/ro/k.zip';
  z.FSpecArgs.Add('%DIR%/keep/k.txt');
  z.AddOptions := [AddMove];
  z.Add;
  Say(IntToStr(z.SuccessCnt));
  z.Free;
end.)"));
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("msg 8: Cannot write file \"%1\"").arg(path("ro/k.zip"))))
        << said[0].toStdString();
    EXPECT_EQ(read("keep/k.txt"), "k");
}

// On a full disk, entries of a few bytes and of many extracted over earlier files, files added to
// an earlier archive or a new one, entries deleted and a file copied: each says the file and the
// reason, nothing counts as done, and the earlier files stay byte for byte.
TEST_F(ZipScripts, onAFullDisk_extractAddDeleteAndCopy_sayWhyAndKeepTheEarlierFiles)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // Lowercase letters only, so the text fits between the quotes of a Python bytes literal. 7919
    // is 15 modulo 26, so the run goes a, p, e, t and passes through all 26 letters before
    // repeating.
    QByteArray large;
    for (int i = 0; i < 40000; ++i)
        large += char('a' + (i * 7919) % 26);
    pythonZip(QStringLiteral("in.zip"), QStringLiteral("[('small.txt',b'new small',0),('large.txt',b'%1',0)]")
                                            .arg(QString::fromLatin1(large)));
    write("add/small.txt", "new small");
    write("add/large.txt", large);
    const QString full = disk.path();
    const QByteArray earlier = "earlier contents\n";
    putFile(full + "small.txt", earlier);
    putFile(full + "large.txt", earlier);
    pythonZip(QStringLiteral("old.zip"), QStringLiteral("[('old.txt',b'old',0)]"));
    putFile(full + "old.zip", read("old.zip"));
    disk.fill();
    // The cases run in order on the same full disk, so one that damaged or left a file would upset
    // those after it. Few and many bytes are both tried because a small write can stay in a buffer
    // and fail only at flush or close. CopyFile returns -1 and does not call OnMessage, so the
    // script prints Message itself.
    const struct {
        const char *act;
        const char *said; // the message, %FULL% the full disk's directory
    } cases[] = {
        {"z.ZipFileName := '%DIR%/in.zip'; z.ExtrBaseDir := '%FULL%'; z.ExtrOptions := [ExtrOverwrite];"
         "z.FSpecArgs.Add('small.txt'); z.Extract;",
         "msg 8: Cannot extract small.txt: Cannot write file \"%FULL%/small.txt\": No space left on device"},
        {"z.ZipFileName := '%DIR%/in.zip'; z.ExtrBaseDir := '%FULL%'; z.ExtrOptions := [ExtrOverwrite];"
         "z.FSpecArgs.Add('large.txt'); z.Extract;",
         "msg 8: Cannot extract large.txt: Cannot write file \"%FULL%/large.txt\": No space left on device"},
        {"z.ZipFileName := '%FULL%/old.zip'; z.AddCompLevel := 0; z.FSpecArgs.Add('%DIR%/add/small.txt'); "
         "z.Add;",
         "msg 8: Cannot write file \"%FULL%/old.zip\": No space left on device"},
        {"z.ZipFileName := '%FULL%/old.zip'; z.AddCompLevel := 0; z.FSpecArgs.Add('%DIR%/add/large.txt'); "
         "z.Add;",
         "msg 8: Cannot write file \"%FULL%/old.zip\": No space left on device"},
        {"z.ZipFileName := '%FULL%/new.zip'; z.AddCompLevel := 0; z.FSpecArgs.Add('%DIR%/add/small.txt'); "
         "z.Add;",
         "msg 8: Cannot write file \"%FULL%/new.zip\": No space left on device"},
        {"z.ZipFileName := '%FULL%/new.zip'; z.AddCompLevel := 0; z.FSpecArgs.Add('%DIR%/add/large.txt'); "
         "z.Add;",
         "msg 8: Cannot write file \"%FULL%/new.zip\": No space left on device"},
        {"z.ZipFileName := '%FULL%/old.zip'; z.FSpecArgs.Add('old.txt'); z.Delete;",
         "msg 8: Cannot write file \"%FULL%/old.zip\": No space left on device"},
        {"Say('copy ' + IntToStr(z.CopyFile('%DIR%/add/large.txt', '%FULL%/large.txt')) + ' ' + z.Message);",
         "copy -1 Cannot write file \"%FULL%/large.txt\": No space left on device"},
    };
    for (const auto &c : cases) {
        // disk.path() ends in a slash and the templates bring their own, so its last character is
        // dropped; otherwise the paths would hold a double slash.
        QString act = QString::fromUtf8(c.act);
        const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  %1
  Say('done ' + IntToStr(z.SuccessCnt));
  z.Free;
end.)")
                                         .arg(act.replace(QStringLiteral("%FULL%"), disk.path().chopped(1))));
        QString expected = QString::fromUtf8(c.said);
        expected.replace(QStringLiteral("%FULL%"), disk.path().chopped(1));
        EXPECT_EQ(said, (QStringList{expected, "done 0"})) << c.act;
    }
    EXPECT_EQ(fileBytes(full + "small.txt"), earlier);
    EXPECT_EQ(fileBytes(full + "large.txt"), earlier);
    EXPECT_EQ(fileBytes(full + "old.zip"), read("old.zip"));
    // entryList sorts by name and includes hidden files here, so an abandoned new.zip or temporary
    // file would show.
    EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "large.txt", "old.zip", "small.txt"}));
}

// With room on the disk the same calls replace the earlier files whole, and the archive keeps its
// entries and its rights.
TEST_F(ZipScripts, extractOverwriteAddAndCopy_replaceTheEarlierFilesWhole)
{
    pythonZip(QStringLiteral("in.zip"), QStringLiteral("[('e.txt',b'%1',0)]").arg(QString(30000, u'e')));
    write("x/e.txt", "earlier");
    pythonZip(QStringLiteral("old.zip"), QStringLiteral("[('old.txt',b'old',0)]"));
    // Gives 0640, set before the Add so that an archive rewritten with the usual 0644 would be
    // noticed.
    QFile::setPermissions(path("old.zip"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    write("add/a.txt", "added");
    write("copied.txt", "earlier");
    const QStringList said = run(QStringLiteral(R"(
var z: TZipMaster;
begin
  z := TZipMaster.Create(nil);
  z.OnMessage := @Msg;
  z.ZipFileName := '%DIR%/in.zip';
  z.ExtrBaseDir := '%DIR%/x';
  z.ExtrOptions := [ExtrOverwrite];
  z.Extract;
  Say('extracted ' + IntToStr(z.SuccessCnt));
  z.ZipFileName := '%DIR%/old.zip';
  z.FSpecArgs.Add('%DIR%/add/a.txt');
  z.Add;
  Say('added ' + IntToStr(z.SuccessCnt) + ' of ' + IntToStr(z.Count));
  Say('copied ' + IntToStr(z.CopyFile('%DIR%/add/a.txt', '%DIR%/copied.txt')));
  z.Free;
end.)"));
    // SuccessCnt belongs to the last call, Count to the whole archive: one file added to one kept
    // entry gives "1 of 2". CopyFile returns 0 on success.
    EXPECT_EQ(said, (QStringList{"extracted 1", "added 1 of 2", "copied 0"}));
    EXPECT_EQ(read("x/e.txt"), QByteArray(30000, 'e'));
    // "added" is shorter than "earlier": writing over it without truncating would leave "addeder".
    EXPECT_EQ(read("copied.txt"), "added");
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("old.zip")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A temporary file with a leading dot would show here; only the top folder is searched, not x.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
}
