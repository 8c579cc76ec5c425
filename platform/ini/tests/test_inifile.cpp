/*
 * Tests of TIniFile that run on real files: each plants exact bytes on disk, acts through one or
 * more instances, and compares what the instances answer or the raw bytes the file then holds. The
 * byte comparisons carry the most weight, because instances on one path share a copy in memory and
 * can agree with each other without the file being right. Writing the file directly, past the
 * instances, plays the part of another process. The later tests provoke failures (a full disk, a
 * file without read permission, a missing directory) and check that the old content survives and
 * that the change is kept and reported.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "inifile.h"
#include "rtlcodec.h"
#include "rtlexceptions.h"

namespace
{

// gtest builds a new fixture for each test, so each starts in an empty directory of its own. The
// fresh path also matters for the copy shared per path: nothing one test loaded can turn up in
// another.
class IniFile : public ::testing::Test
{
protected:
    // Only builds the name; the file need not exist, and several tests depend on starting without
    // one.
    QString path(const char *name = "Kelbase.ini") const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Replaces the whole file without any TIniFile knowing. A failed ASSERT_TRUE leaves only this
    // helper: the test is marked failed, but its body runs on.
    void write(const QByteArray &bytes, const char *name = "Kelbase.ini") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Opened without text mode, so CR LF and LF arrive as they are on disk. A missing file gives
    // the same empty array as an empty one; a test that must tell them apart has to ask QFileInfo.
    QByteArray read(const char *name = "Kelbase.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

// Each oddity here is used by a check: section names in mixed case, spaces around one "=", App-02
// ahead of App-01 so that file order differs from sorted order, and a value holding a backslash, a
// semicolon and quotes.
const QByteArray kSample = "; Kelbase settings\r\n"
                           "[SETTINGS]\r\n"
                           "language=cz.lng\r\n"
                           "Log_Detailed = 3\r\n"
                           "\r\n"
                           "[Library]\r\n"
                           "App-02=kelFrmLite.so\r\n"
                           "App-01=kelLite.so\r\n"
                           "\r\n"
                           "[LIBRARY-KELLITE.SO]\r\n"
                           "path=C:\\Program Files\\x;y=\"quoted\"\r\n";

} // namespace

TEST_F(IniFile, readsSectionsAndKeysWithoutCaseInFileOrder)
{
    write(kSample);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("settings"), QStringLiteral("LANGUAGE"), QString()),
              QStringLiteral("cz.lng"));
    // The line in the file is "Log_Detailed = 3": the spaces around "=" belong neither to the key
    // nor to the number.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("log_detailed"), 0), 3);
    // Names come back in the file's spelling, not in that of an earlier lookup.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("SETTINGS"), QStringLiteral("Library"),
                                               QStringLiteral("LIBRARY-KELLITE.SO")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("library")),
              (QStringList{QStringLiteral("App-02"), QStringLiteral("App-01")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("LIBRARY")),
              (QStringList{QStringLiteral("App-02=kelFrmLite.so"), QStringLiteral("App-01=kelLite.so")}));
    // Raw values: no unescaping, no unquoting.
    EXPECT_EQ(ini.ReadString(QStringLiteral("LIBRARY-KELLITE.SO"), QStringLiteral("path"), QString()),
              QStringLiteral("C:\\Program Files\\x;y=\"quoted\""));
    EXPECT_EQ(ini.ReadString(QStringLiteral("none"), QStringLiteral("x"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("library")));
    // A mere prefix of "Library" must not match.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("librar")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Library"), QStringLiteral("app-01")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Library"), QStringLiteral("app-03")));
}

TEST_F(IniFile, writesReachTheFileAtOnceAndKeepEverythingElse)
{
    write(kSample);
    TIniFile ini(path());
    // Changes the line in place: the key keeps the file's spelling "language", although LANGUAGE
    // was asked for.
    ini.WriteString(QStringLiteral("settings"), QStringLiteral("LANGUAGE"), QStringLiteral("en.lng"));
    // A new key goes behind the last key of its section, ahead of the blank line that separates
    // the next one.
    ini.WriteString(QStringLiteral("Library"), QStringLiteral("App-03"), QStringLiteral("kelProf.so"));
    // An unknown section is appended at the end of the file, with no blank line put before it.
    ini.WriteInteger(QStringLiteral("TREE-101"), QStringLiteral("WIDTH"), 250);
    // The comment, the blank lines and the spaces in "Log_Detailed = 3" must come through
    // untouched, hence the comparison of the whole file.
    EXPECT_EQ(read(), QByteArray("; Kelbase settings\r\n"
                                 "[SETTINGS]\r\n"
                                 "language=en.lng\r\n"
                                 "Log_Detailed = 3\r\n"
                                 "\r\n"
                                 "[Library]\r\n"
                                 "App-02=kelFrmLite.so\r\n"
                                 "App-01=kelLite.so\r\n"
                                 "App-03=kelProf.so\r\n"
                                 "\r\n"
                                 "[LIBRARY-KELLITE.SO]\r\n"
                                 "path=C:\\Program Files\\x;y=\"quoted\"\r\n"
                                 "[TREE-101]\r\n"
                                 "WIDTH=250\r\n"));
}

TEST_F(IniFile, deleteKeyAndEraseSection)
{
    write(kSample);
    TIniFile ini(path());
    ini.DeleteKey(QStringLiteral("LIBRARY"), QStringLiteral("app-02"));
    ini.EraseSection(QStringLiteral("library-kellite.so"));
    // Removing what is not there is no error and changes nothing.
    ini.EraseSection(QStringLiteral("missing"));
    ini.DeleteKey(QStringLiteral("missing"), QStringLiteral("x"));
    // Shares the copy in memory with ini, which is still alive, so only the read() checks below
    // prove what reached the disk.
    TIniFile other(path());
    EXPECT_EQ(other.ReadSection(QStringLiteral("Library")), QStringList{QStringLiteral("App-01")});
    EXPECT_FALSE(other.SectionExists(QStringLiteral("LIBRARY-KELLITE.SO")));
    EXPECT_FALSE(read().contains("App-02"));
    // The search minds letter case, so the remaining value "kelLite.so" does not match; only the
    // erased section's header would.
    EXPECT_FALSE(read().contains("KELLITE"));
}

TEST_F(IniFile, oneSharedInstancePerPathLosesNoUpdate)
{
    auto a = std::make_unique<TIniFile>(path());
    // The "/./" makes another spelling of the same path; both must lead to one copy, or the write
    // through b would miss the key a has just written.
    TIniFile b(m_dir.path() + QStringLiteral("/./Kelbase.ini"));
    a->WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    b.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(a->ReadString(QStringLiteral("S"), QStringLiteral("b"), QString()), QStringLiteral("2"));
    // The copy must outlive the instance that first opened it, as long as another one holds it.
    a.reset();
    TIniFile c(path());
    EXPECT_EQ(c.ReadSection(QStringLiteral("S")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(IniFile, picksUpChangesMadeByAnotherProgramBeforeWriting)
{
    write("[S]\r\na=1\r\n");
    TIniFile ini(path());
    // Changes the file after ini was opened; the write below must add its key to this content, not
    // to what ini knew before.
    write("[S]\r\na=1\r\nfromOutside=yes\r\n");
    ini.WriteString(QStringLiteral("S"), QStringLiteral("mine"), QStringLiteral("2"));
    EXPECT_EQ(read(), QByteArray("[S]\r\na=1\r\nfromOutside=yes\r\nmine=2\r\n"));
    write("[S]\r\nreplaced=1\r\n");
    // Drops what memory held: a, fromOutside and mine are gone from the file, so they must be gone
    // here too.
    ini.Reload();
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), QStringList{QStringLiteral("replaced")});
}

TEST_F(IniFile, typedValues)
{
    TIniFile ini(path());
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("on"), true);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("off"), false);
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("f"), 1.5);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("word"), QStringLiteral("yes"));
    // The "$" prefix marks a hexadecimal number: "$10" reads as 16.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("hex"), QStringLiteral("$10"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("on"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("off"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("word"), true)); // no number: the default
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("word"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("hex"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("word"), -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("f"), 0), 1.5);
    // The stored text has a decimal comma, whereas the value was given as 1.5; ReadFloat above has
    // to accept that form.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("f"), QString()), QStringLiteral("1,5"));
}

TEST_F(IniFile, keepsTheEncodingAndLineEndsOfTheFile)
{
    write("[Texty]\nchyba=Chybn\xFD form\xE1t\n"); // Windows-1250, LF
    {
        TIniFile ini(path());
        EXPECT_EQ(ini.ReadString(QStringLiteral("texty"), QStringLiteral("chyba"), QString()),
                  QStringLiteral("Chybný formát"));
        ini.WriteString(QStringLiteral("Texty"), QStringLiteral("nový"), QStringLiteral("řádek"));
    }
    // The literal is split before "dek" because a hex escape takes every hex digit that follows:
    // "\xE1dek" would swallow the d and the e.
    EXPECT_EQ(read(), QByteArray("[Texty]\nchyba=Chybn\xFD form\xE1t\nnov\xFD=\xF8\xE1"
                                 "dek\n"));
    {
        TIniFile fresh(path("new.ini"));
        fresh.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("č"));
    }
    // A file that did not exist before gets CR LF and UTF-8 without a byte-order mark: "č" becomes
    // C4 8D.
    EXPECT_EQ(read("new.ini"), QByteArray("[A]\r\nk=\xC4\x8D\r\n"));
}

// A Windows-1250 file rewritten by the program reads back as written, whatever the values come
// to: Windows-1250 bytes that would pass for UTF-8, or a letter Windows-1250 has not, make the
// file UTF-8 behind a byte-order mark; otherwise it stays Windows-1250.
TEST_F(IniFile, aWindows1250FileRewritten_readsBackAsWritten)
{
    // In Windows-1250 "Ăş" is C3 BA, which is also UTF-8 for "ú", and "ďťż" is EF 9D BF, one
    // well-formed three-byte sequence. Saved without a mark, both would read back as other text.
    // The bytes of the first case are not valid UTF-8, so that file needs no mark.
    const struct {
        const char *name;
        QString value;
        bool staysWindows1250;
    } cases[] = {
        {"Czech letters", QStringLiteral("ěščřžýáíé"), true},
        {"bytes that are UTF-8 too", QStringLiteral("Ăş"), false},
        {"Czech letters whose bytes pass for UTF-8", QStringLiteral("ďťż"), false},
        {"a letter Windows-1250 has not", QStringLiteral("→"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ěščřžýáíé in Windows-1250
        const QByteArray original = "[Texty]\r\nnazev=\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9\r\n";
        write(original, "cz.ini");
        {
            TIniFile ini(path("cz.ini"));
            // Makes sure the file was taken for Windows-1250 to begin with; otherwise the checks
            // after the write would say nothing about a change of encoding.
            ASSERT_EQ(ini.ReadString(QStringLiteral("Texty"), QStringLiteral("nazev"), QString()),
                      QStringLiteral("ěščřžýáíé"));
            ini.WriteString(QStringLiteral("Texty"), QStringLiteral("nazev"), c.value);
        }
        const QByteArray bytes = read("cz.ini");
        EXPECT_EQ(DecodeText(bytes), QStringLiteral("[Texty]\r\nnazev=") + c.value + QStringLiteral("\r\n"));
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), !c.staysWindows1250);
        ASSERT_TRUE(QFile::remove(path("cz.ini")));
    }
}

TEST_F(IniFile, aValueCannotInjectKeysOrSections)
{
    TIniFile ini(path());
    // Written raw, this value would become three lines, the second a section header and the third
    // a key of that section.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[Evil]\nx=1"));
    // Parses the file anew; without it the checks would only see the copy in memory, where the
    // value never passed through lines of text.
    ini.Reload();
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Evil")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), QStringList{QStringLiteral("k")});
}

TEST_F(IniFile, batchWritesOnceAndFailuresAreReported)
{
    TIniFile ini(path());
    ini.BeginUpdate();
    for (int i = 0; i < 100; ++i)
        ini.WriteInteger(QStringLiteral("Many"), QStringLiteral("k%1").arg(i), i);
    // Inside the batch nothing is written, so the file does not even exist yet.
    EXPECT_FALSE(QFileInfo::exists(path()));
    ini.EndUpdate();
    EXPECT_EQ(TIniFile(path()).ReadInteger(QStringLiteral("many"), QStringLiteral("K99"), 0), 99);

    // The directory is missing, so the file cannot be created.
    TIniFile bad(m_dir.filePath(QStringLiteral("no/dir/x.ini")));
    // A failed write does not throw: the error waits in LastError and the value stays readable
    // from memory. UpdateFile is the call that throws.
    bad.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(bad.LastError().contains(QStringLiteral("x.ini")));
    EXPECT_EQ(bad.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v"));
    EXPECT_THROW(bad.UpdateFile(), EInOutError);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("no/dir")));
    // The change refused earlier is still pending and is written now that the directory exists;
    // success also clears LastError.
    EXPECT_NO_THROW(bad.UpdateFile());
    EXPECT_TRUE(bad.LastError().isEmpty());
}

TEST_F(IniFile, findsTheFileWhenItsNameDiffersInCase)
{
    write("[A]\r\nk=1\r\n", "KELBASE.INI");
    TIniFile ini(path("Kelbase.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 1);
    // The name is reported as the caller gave it, not as it is spelled on disk.
    EXPECT_EQ(ini.FileName(), path("Kelbase.ini"));
}

#include "fulldisk.h"

TEST(IniFileOnAFullDisk, aFailedWriteKeepsTheFile_andSaysWhy)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "Kelbase.ini";
    const QByteArray old =
        "[SETTINGS]\r\nLSTPAGE=3\r\nLOG_DETAILED=1\r\nPROJECT_FILENAME=/home/user/left.dbc\r\n";
    putFile(file, old);
    // Filled only after the old file is in place, so that there is content a failed save could
    // destroy.
    disk.fill();
    // The short value fits the buffer, so the disk refuses it only when the buffer is flushed; the
    // long one overflows it and fails during the write itself. Both must be noticed.
    for (const int bytes : {8000, 40000}) { // under and over the 16 kB of a buffered write
        SCOPED_TRACE(bytes);
        TIniFile ini(file);
        ini.WriteString("SETTINGS", "LSTPAGE", QString(bytes, 'x'));
        // The old bytes must still be there in full, so a save may not truncate the file before
        // the new content is stored.
        EXPECT_EQ(fileBytes(file), old);
        EXPECT_EQ(ini.LastError(), "Cannot write file \"" + file + "\": No space left on device");
        // The change stays pending: the batch and UpdateFile report the same failure.
        ini.BeginUpdate();
        ini.WriteString("SETTINGS", "SHOWWEB", "0");
        ini.EndUpdate();
        EXPECT_EQ(fileBytes(file), old);
        EXPECT_THROW(ini.UpdateFile(), EInOutError);
        EXPECT_EQ(ini.ReadString("SETTINGS", "LOG_DETAILED", ""), "1");
    }
}

TEST(IniFileUnreadable, isNeverWrittenOver)
{
    // Permissions do not stop root from reading, so the failure could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString file = dir.filePath("Kelbase.ini");
    putFile(file, "[A]\r\nB=1\r\n");
    // Writable but not readable: if a failed read were taken for an empty ini, the write below
    // would succeed and B=1 would be lost.
    QFile::setPermissions(file, QFile::WriteOwner);
    TIniFile ini(file);
    ini.WriteString("A", "C", "2");
    // Read permission has to return before fileBytes can look at the content.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(fileBytes(file), "[A]\r\nB=1\r\n");
    EXPECT_FALSE(ini.LastError().isEmpty());
}

// A private copy: the file changes only at UpdateFile, whatever the copy went through; a
// shared instance of the same file never sees the copy's changes.
TEST_F(IniFile, privateCopyReachesTheFileOnlyThroughUpdateFile)
{
    write(kSample);
    TIniFile shared(path());
    {
        TIniFile copy(path(), TIniSharing::Private);
        copy.WriteString(QStringLiteral("Settings"), QStringLiteral("language"), QStringLiteral("en.lng"));
        // Leaves the copy empty when it is destroyed, so a destructor that saved would wipe the
        // file.
        copy.Clear();
        EXPECT_TRUE(copy.ReadSections().isEmpty());
        EXPECT_EQ(shared.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("language"), QString()),
                  QStringLiteral("cz.lng"));
    } // freed without UpdateFile: the configuration file stays whole
    EXPECT_EQ(read(), kSample);

    TIniFile copy(path(), TIniSharing::Private);
    copy.SetStrings({QStringLiteral("[A]"), QStringLiteral("k=1")});
    EXPECT_EQ(copy.GetStrings(), (QStringList{QStringLiteral("[A]"), QStringLiteral("k=1")}));
    EXPECT_EQ(read(), kSample);
    // Unlike a shared save, which merges its changes, this replaces everything: no section of the
    // sample remains.
    copy.UpdateFile();
    EXPECT_EQ(read(), QByteArray("[A]\r\nk=1\r\n")); // the file's own line ends
}

TEST_F(IniFile, privateCopyComparesWithCaseWhenAskedAndRenames)
{
    write("[Sec]\nKey=1\n");
    TIniFile copy(path(), TIniSharing::Private);
    EXPECT_EQ(copy.ReadString(QStringLiteral("SEC"), QStringLiteral("key"), QStringLiteral("-")),
              QStringLiteral("1"));
    // Takes effect on the content already loaded: the lookup that found "1" a moment ago now gets
    // the default.
    copy.SetCaseSensitive(true);
    EXPECT_TRUE(copy.CaseSensitive());
    EXPECT_EQ(copy.ReadString(QStringLiteral("SEC"), QStringLiteral("key"), QStringLiteral("-")),
              QStringLiteral("-"));
    // With case significant, "key" is a different key from "Key" and is added beside it.
    copy.WriteString(QStringLiteral("Sec"), QStringLiteral("key"), QStringLiteral("2"));
    EXPECT_EQ(copy.ReadSection(QStringLiteral("Sec")),
              (QStringList{QStringLiteral("Key"), QStringLiteral("key")}));

    // Renamed without reload: the copy goes to the new file; with reload: the new file is read.
    copy.Rename(path("other.ini"), false);
    EXPECT_EQ(copy.FileName(), path("other.ini"));
    copy.UpdateFile();
    EXPECT_EQ(read("other.ini"), QByteArray("[Sec]\nKey=1\nkey=2\n"));
    EXPECT_EQ(read(), QByteArray("[Sec]\nKey=1\n"));
    copy.Rename(path(), true);
    // The reload brought back only "Key". That "key" is not found also shows that case sensitivity
    // outlasts the Rename; compared without case, it would match.
    EXPECT_FALSE(copy.ValueExists(QStringLiteral("Sec"), QStringLiteral("key")));

    // A shared instance ignores the private calls.
    TIniFile shared(path());
    shared.Clear();
    EXPECT_TRUE(shared.SectionExists(QStringLiteral("sec")));
}

TEST_F(IniFile, privateCopyThatCannotBeWrittenNamesTheFile)
{
    TIniFile copy(m_dir.filePath(QStringLiteral("missing/dir/x.ini")), TIniSharing::Private);
    // Touches only the memory of the private copy, so the missing directory is noticed first in
    // UpdateFile.
    copy.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    try {
        copy.UpdateFile();
        FAIL() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x.ini"))) << e.Message().toStdString();
    }
}

// Another copy of the program writes the file while this one holds it: a save writes only this
// copy's changes (writes, removed keys, erased sections) over what the file holds then.
TEST_F(IniFile, aSaveWritesOnlyItsOwnChanges_overWhatAnotherProcessWroteMeanwhile)
{
    write("[SETTINGS]\r\nA=1\r\nB=1\r\nGONE=1\r\n[Old]\r\nx=1\r\n");
    TIniFile ini(path());
    // The batch holds the save back, so that the other process's write can fall between this
    // copy's changes and their saving.
    ini.BeginUpdate();
    ini.WriteString("SETTINGS", "A", "2");
    ini.DeleteKey("SETTINGS", "GONE");
    ini.EraseSection("Old");
    // The other copy: changes B, adds C and a section, and keeps the key this copy removes.
    write("[SETTINGS]\r\nA=1\r\nB=9\r\nGONE=1\r\nC=3\r\n[Old]\r\nx=1\r\n[Theirs]\r\ny=2\r\n");
    ini.EndUpdate();
    // A=2 is this copy's change; B=9, C=3 and [Theirs] come from the other; GONE and [Old] stay
    // removed although the other copy wrote them again.
    EXPECT_EQ(read(), "[SETTINGS]\r\nA=2\r\nB=9\r\nC=3\r\n[Theirs]\r\ny=2\r\n");
    // After the save, memory holds the merged content too, not just this copy's view.
    EXPECT_EQ(ini.ReadString("SETTINGS", "B", ""), "9");

    // A change of the same size within the same tick of the file time is not missed either.
    const QDateTime time = QFileInfo(path()).lastModified();
    write("[SETTINGS]\r\nA=2\r\nB=8\r\nC=3\r\n[Theirs]\r\ny=2\r\n");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    ini.WriteString("Theirs", "z", "4");
    EXPECT_EQ(read(), "[SETTINGS]\r\nA=2\r\nB=8\r\nC=3\r\n[Theirs]\r\ny=2\r\nz=4\r\n");
    // The other copy removes a key: this copy's next change does not bring it back.
    write("[SETTINGS]\r\nA=2\r\nC=3\r\n[Theirs]\r\ny=2\r\nz=4\r\n");
    // Memory still holds B=8 from the previous save. Writing all of it would revive the key; only
    // D may be added to what the file holds.
    ini.WriteString("SETTINGS", "D", "5");
    EXPECT_EQ(read(), "[SETTINGS]\r\nA=2\r\nC=3\r\nD=5\r\n[Theirs]\r\ny=2\r\nz=4\r\n");
}

// A change the full disk refused stays pending, and goes, alone, over what the file holds when
// there is room again.
TEST(IniFileOnAFullDisk, aPendingChange_goesOverTheFileAsItIsOnceThereIsRoom)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "Kelbase.ini";
    const QByteArray old = "[SETTINGS]\r\nLSTPAGE=3\r\n";
    putFile(file, old);
    // Opened while LSTPAGE is 3, so memory keeps the old value when the file later says 7.
    TIniFile ini(file);
    disk.fill();
    ini.WriteString("SETTINGS", "SHOWWEB", "0");
    EXPECT_EQ(fileBytes(file), old);
    EXPECT_FALSE(ini.LastError().isEmpty());
    // Frees the space that fill() took up.
    QFile::remove(disk.path() + ".filler");
    putFile(file, "[SETTINGS]\r\nLSTPAGE=7\r\n"); // another copy, meanwhile
    // Retries the pending change on a fresh reading of the file: SHOWWEB=0 is added, and the 3
    // remembered for LSTPAGE does not overwrite the 7.
    EXPECT_NO_THROW(ini.UpdateFile());
    EXPECT_EQ(fileBytes(file), "[SETTINGS]\r\nLSTPAGE=7\r\nSHOWWEB=0\r\n");
}
