// The registry stand-in: keys, typed values and their round trip through the file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "registry.h"

namespace
{

// Gives each test a registry file of its own in a fresh temporary directory. The file name is set
// for the whole process, not per TRegistry, so TRegistry objects that a test makes share this
// file. TearDown runs before the members are destroyed, so the override is gone by the time
// QTemporaryDir removes the directory.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // QTemporaryDir makes only its own directory, so "sub" does not exist yet and the first
        // registry write has to create it. A test that writes the file by hand must make it first.
        file = dir.path() + QLatin1String("/sub/registry.ini");
        SetRegistryFileName(file);
    }
    void TearDown() override { SetRegistryFileName(QString()); }
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(RegistryTest, valuesRoundTripThroughTheFileWithTheirTypes)
{
    // Holds the characters with a meaning in the file: "=" ends a name, "\" starts an escape, CR
    // and LF would break the line and "[" opens a section. The accented letters check the text
    // encoding as well.
    const QString awkward = QString::fromUtf8("a=b\\c\r\nŽluťoučký [kůň]");
    {
        TRegistry reg;
        reg.RootKey = TRootKey::LocalMachine;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion"), true));
        reg.WriteString(QStringLiteral("Version"), QStringLiteral("1.0.1"));
        // Here the name itself contains the "=" that ends a name in the file and a "[", so the
        // reader must not split the line at the wrong place.
        reg.WriteString(QStringLiteral("odd=name["), awkward);
        reg.WriteString(QString(), QStringLiteral("default"));
        reg.WriteInteger(QStringLiteral("Count"), -42);
        reg.WriteBool(QStringLiteral("Flag"), true);
        reg.WriteFloat(QStringLiteral("Ratio"), 0.1);
        // The length is passed because the data begins with a zero byte; taken as a C string it
        // would be empty.
        reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
        reg.CloseKey();
    }
    // A second object, so the values come from what the first one stored and not from its members.
    // Key and value names are spelled in other letter case here, and both must still be found.
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\software\\TOBRISEN\\kelbasedesk\\currentversion")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("version")), QStringLiteral("1.0.1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("odd=name[")), awkward);
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), -42);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
    // The comparison is exact. 0.1 has no exact binary form, so the stored value must read back to
    // the very same double, not just to a close one.
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Ratio")), 0.1);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), rdInteger);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Version")), rdString);
    // TRegDataType has no entry for floating-point numbers; they report rdBinary, so callers
    // cannot tell a float from a blob by its type.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Ratio")), rdBinary);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("missing")), rdUnknown);
    // Names come back in the order of their first write and with their first spelling. The default
    // value takes its place among them as an empty name.
    EXPECT_EQ(reg.GetValueNames(),
              (QStringList{"Version", "odd=name[", "", "Count", "Flag", "Ratio", "Blob"}));
    // The other roots do not see it.
    TRegistry user;
    // This object keeps the default root, CurrentUser, so the same path leads to another key.
    EXPECT_FALSE(user.KeyExists(QStringLiteral("\\Software\\Tobrisen")));
    // The registry can hold private settings of the user, so others get no read right on the file.
    EXPECT_TRUE(QFile::permissions(file) & QFile::ReadOwner);
    EXPECT_FALSE(QFile::permissions(file) & QFile::ReadOther);
}

TEST_F(RegistryTest, wrongTypesMissingValuesAndReadOnlyKeysAreRefused)
{
    TRegistry reg;
    EXPECT_THROW(reg.WriteString(QStringLiteral("x"), QStringLiteral("no key open")), ERegistryException);
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Missing"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Key"), true));
    reg.WriteString(QStringLiteral("s"), QStringLiteral("text"));
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("s")), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("missing")), ERegistryException);
    // A missing string reads as empty while a missing integer throws. QString compares null and
    // empty as equal, so this check accepts either.
    EXPECT_EQ(reg.ReadString(QStringLiteral("missing")), QString());
    reg.WriteInteger(QStringLiteral("s"), 5); // a write replaces the type
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("s")), 5);
    EXPECT_THROW(reg.ReadString(QStringLiteral("s")), ERegistryException);

    // Read-only belongs to the object, not to the key: reg still has the same key open for
    // writing. A refused write throws, but a refused delete only answers False, and the last read
    // shows that neither changed the value.
    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly(QStringLiteral("\\Key")));
    EXPECT_THROW(readOnly.WriteInteger(QStringLiteral("s"), 6), ERegistryException);
    EXPECT_FALSE(readOnly.DeleteValue(QStringLiteral("s")));
    EXPECT_EQ(readOnly.ReadInteger(QStringLiteral("s")), 5);
}

TEST_F(RegistryTest, keysNestListMoveAndDeleteWithTheirSubKeys)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A\\B\\C"), true));
    reg.WriteInteger(QStringLiteral("v"), 1);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A"), false)); // the parents were made too
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("D")));        // relative to the open key
    // Only direct sub-keys are listed: C lies below B and does not appear.
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"B", "D"}));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\A\\D")));

    // The whole subtree changes its prefix, so \A\B\C becomes \E\C and takes its value v along.
    // With True as the last argument the old path must be gone afterwards.
    reg.MoveKey(QStringLiteral("\\A\\B"), QStringLiteral("\\E"), true);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\A\\B\\C")));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\E\\C")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("v")), 1);

    // reg still has \E\C open, which lies below the key being deleted. The second delete answers
    // False because nothing is left at that path.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\E")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\E\\C")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\E")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\A\\D")));
}

// A key with its sub-keys saved to a file of its own and brought back: every type of value, by
// restoring over the key, by loading it as a new key, and by replacing it.
TEST_F(RegistryTest, keysSavedToAFileComeBackWithEveryTypeOfValue)
{
    const QString awkward = QString::fromUtf8("a=b\\c\r\n[Žluťoučký]");
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Shop"), true));
    reg.WriteString(QStringLiteral("Name"), awkward);
    reg.WriteString(QString(), QStringLiteral("default"));
    reg.WriteExpandString(QStringLiteral("Path"), QStringLiteral("%HOME%\\shop"));
    reg.WriteInteger(QStringLiteral("Count"), -42);
    reg.WriteBool(QStringLiteral("Flag"), true);
    reg.WriteFloat(QStringLiteral("Ratio"), 0.1);
    reg.WriteCurrency(QStringLiteral("Price"), 12.5);
    // A TDateTime counts days with the time as a fraction, so .25 is six in the morning. Both 12.5
    // and 45000.25 are exact in binary.
    reg.WriteDateTime(QStringLiteral("When"), 45000.25);
    reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
    // The path has no leading "\", so it is taken from \Software\Shop, the open key. From here on
    // the open key is the deeper one, which is why later steps open the shop key again before
    // changing it.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub\\Deeper"), true));
    reg.WriteInteger(QStringLiteral("Level"), 2);
    const QString saved = dir.filePath(QStringLiteral("shop.key"));
    ASSERT_TRUE(reg.SaveKey(QStringLiteral("\\Software\\Shop"), saved));
    EXPECT_FALSE(reg.SaveKey(QStringLiteral("\\Software\\Shop"), saved)) << "an existing file is kept";
    // The target file name is new, so the False can only come from the missing key.
    EXPECT_FALSE(reg.SaveKey(QStringLiteral("\\Software\\Missing"), dir.filePath(QStringLiteral("m.key"))));
    EXPECT_FALSE(QFile::permissions(saved) & QFile::ReadOther);

    // Checks a key against the full set of values written above, including their order and the
    // nested sub-key. It reads through an object of its own, so the key reg has open does not
    // matter. A failed ASSERT leaves only this lambda, and the test goes on after the call.
    const auto expectShop = [&](const QString &aKey) {
        TRegistry back;
        back.RootKey = TRootKey::LocalMachine;
        ASSERT_TRUE(back.OpenKeyReadOnly(aKey)) << aKey.toStdString();
        EXPECT_EQ(back.GetValueNames(),
                  (QStringList{"Name", "", "Path", "Count", "Flag", "Ratio", "Price", "When", "Blob"}));
        EXPECT_EQ(back.ReadString(QStringLiteral("Name")), awkward);
        EXPECT_EQ(back.ReadString(QString()), QStringLiteral("default"));
        EXPECT_EQ(back.GetDataType(QStringLiteral("Path")), rdExpandString);
        EXPECT_EQ(back.ReadString(QStringLiteral("Path")), QStringLiteral("%HOME%\\shop"));
        EXPECT_EQ(back.ReadInteger(QStringLiteral("Count")), -42);
        EXPECT_TRUE(back.ReadBool(QStringLiteral("Flag")));
        EXPECT_EQ(back.ReadFloat(QStringLiteral("Ratio")), 0.1);
        EXPECT_EQ(back.ReadCurrency(QStringLiteral("Price")), 12.5);
        EXPECT_EQ(back.ReadDateTime(QStringLiteral("When")), 45000.25);
        EXPECT_EQ(back.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
        EXPECT_EQ(back.GetKeyNames(), QStringList{"Sub"});
        ASSERT_TRUE(back.OpenKeyReadOnly(QStringLiteral("Sub\\Deeper")));
        EXPECT_EQ(back.ReadInteger(QStringLiteral("Level")), 2);
    };

    // Restored over the changed key: what was added since goes, what was changed comes back.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Shop"), false));
    // Makes three kinds of difference: a changed value, an extra value and an extra sub-key. The
    // exact lists of names in expectShop fail if a restore merges the file into the key instead of
    // replacing its contents.
    reg.WriteInteger(QStringLiteral("Count"), 7);
    reg.WriteString(QStringLiteral("Added"), QStringLiteral("later"));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Other")));
    ASSERT_TRUE(reg.RestoreKey(QStringLiteral("\\Software\\Shop"), saved));
    expectShop(QStringLiteral("\\Software\\Shop"));
    // A restore needs a key to restore over; it does not create one.
    EXPECT_FALSE(reg.RestoreKey(QStringLiteral("\\Software\\Missing"), saved));

    // Loaded as a new key of the root, then unloaded.
    ASSERT_TRUE(reg.LoadKey(QStringLiteral("Loaded"), saved));
    // The file was saved from \Software\Shop, yet its contents appear under \Loaded, sub-keys
    // included, because paths in a key file are relative to the key it names.
    expectShop(QStringLiteral("\\Loaded"));
    EXPECT_FALSE(reg.LoadKey(QStringLiteral("Loaded"), saved)) << "the key exists";
    EXPECT_TRUE(reg.UnLoadKey(QStringLiteral("Loaded")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Loaded")));
    TRegistry user; // the current user's root takes no loaded keys
    EXPECT_FALSE(user.LoadKey(QStringLiteral("Loaded"), saved));

    // Replaced: the old contents go to the backup first.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Shop"), false));
    // The 8 marks the contents about to be replaced: the saved file holds -42 and the earlier
    // change was 7, so a backup that reads 8 was taken at the right moment.
    reg.WriteInteger(QStringLiteral("Count"), 8);
    const QString backup = dir.filePath(QStringLiteral("shop.bak"));
    ASSERT_TRUE(reg.ReplaceKey(QStringLiteral("\\Software\\Shop"), saved, backup));
    expectShop(QStringLiteral("\\Software\\Shop"));
    // The backup is a key file like any other, so loading it under a new name is enough to look
    // inside.
    ASSERT_TRUE(reg.LoadKey(QStringLiteral("Old"), backup));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Old")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), 8);

    // A file that is no key file changes nothing.
    QFile other(dir.filePath(QStringLiteral("other.ini")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Looks like registry text but lacks the first line that names a key. If it were applied,
    // Count would read 99 and not -42 in the check below.
    other.write("[]\nCount=i:99\n");
    other.close();
    EXPECT_FALSE(reg.RestoreKey(QStringLiteral("\\Software\\Shop"), other.fileName()));
    EXPECT_FALSE(reg.RestoreKey(QStringLiteral("\\Software\\Shop"), dir.filePath(QStringLiteral("none"))));
    expectShop(QStringLiteral("\\Software\\Shop"));
}

TEST_F(RegistryTest, keysBeyondThePlatformsLimitsAreSkippedInTheFileAndNeverMade)
{
    // A key 100,000 levels deep (each level would become a key of its own) and one with a name of
    // 256 characters, between two keys that stay.
    QString deep = QStringLiteral("\\Deep");
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("\\k");
    // One character over the longest name allowed, 255.
    const QString longName = QStringLiteral("\\") + QString(256, u'n');
    // QFile creates no directories, and this test writes the file before any registry call could
    // make "sub".
    QDir().mkpath(dir.path() + QLatin1String("/sub"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is written by hand because the calls refuse to create such keys, as the end of this
    // test shows. Each section has a value, and the valid key after the two bad ones proves that
    // reading goes on past them.
    f.write(("[HKEY_CURRENT_USER\\Before]\nv=i:1\n[HKEY_CURRENT_USER" + deep +
             "]\nw=i:2\n[HKEY_CURRENT_USER" + longName + "]\nx=i:3\n[HKEY_CURRENT_USER\\After]\ny=i:4\n")
                .toUtf8());
    f.close();

    TRegistry reg;
    // No key is open, so the names listed are those directly below the root.
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Before", "After"}));
    // Not even the first level exists: a path that is too deep is dropped whole, not cut off at
    // the limit.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Deep")));
    EXPECT_FALSE(reg.KeyExists(longName));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\After")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("y")), 4);

    // 512 levels below the root and names of 255 characters are made; one level or one
    // character more is not.
    QString limit;
    for (int i = 0; i < 512; ++i)
        limit += QStringLiteral("\\k");
    EXPECT_TRUE(reg.OpenKey(limit, true));
    // This would be level 513.
    EXPECT_FALSE(reg.OpenKey(limit + QStringLiteral("\\k"), true));
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("\\") + QString(255, u'n')));
    EXPECT_FALSE(reg.CreateKey(longName));
    EXPECT_FALSE(reg.KeyExists(longName));
    // MoveKey returns nothing, so it reports a target beyond the limit by throwing. The source key
    // must survive the refusal.
    EXPECT_THROW(reg.MoveKey(QStringLiteral("\\After"), limit + QStringLiteral("\\k"), false),
                 ERegistryException);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\After")));
}

TEST_F(RegistryTest, localMachineHelperWritesAndFailsWhenTheFileCannotBeWritten)
{
    EXPECT_TRUE(RegistryWriteLocalMachineString(QStringLiteral("\\Software\\X"), QStringLiteral("Version"),
                                                QStringLiteral("2.0.7")));
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\X")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Version")), QStringLiteral("2.0.7"));

    // A directory in place of the file: nothing can be written, nothing throws.
    SetRegistryFileName(dir.path());
    EXPECT_FALSE(RegistryWriteLocalMachineString(QStringLiteral("\\Software\\Y"), QStringLiteral("Version"),
                                                 QStringLiteral("1")));
}

// The splash writes the version at every start: a value the file already holds is not written again.
TEST_F(RegistryTest, aValueTheFileAlreadyHoldsIsNotWrittenAgain)
{
    const auto write = [](const QString &aValue) {
        return RegistryWriteLocalMachineString(QStringLiteral("\\Software\\X"), QStringLiteral("Version"),
                                               aValue);
    };
    ASSERT_TRUE(write(QStringLiteral("2.0.7")));
    const QString file = RegistryFileName();
    // The inode number tells a new file from an old one. Because a save puts another file in
    // place, an unchanged number means no save took place, which a comparison of the contents
    // could not show.
    const auto inode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto before = inode();
    ASSERT_TRUE(write(QStringLiteral("2.0.7")));
    EXPECT_EQ(inode(), before); // a save replaces the file
    ASSERT_TRUE(write(QStringLiteral("2.0.8")));
    EXPECT_NE(inode(), before);
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\X")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Version")), QStringLiteral("2.0.8"));
}

TEST_F(RegistryTest, aChangeMadeByAnotherWriter_isSeenAtTheNextCall)
{
    const auto stored = [](const QString &aValue) {
        return QStringLiteral("[HKEY_CURRENT_USER\\Software\\W]\nName=s:%1\n\n").arg(aValue).toUtf8();
    };
    // Truncates and rewrites the same file, so its inode stays the same and only size and times
    // can reveal the change.
    const auto writeInPlace = [&](const QByteArray &aBytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        f.write(aBytes);
    };
    // Puts another file under the name in one step. It uses the system's rename because
    // QFile::rename refuses to overwrite an existing file.
    const auto replace = [&](const QByteArray &aBytes) {
        QFile f(file + QLatin1String(".new"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(file).constData()),
                  0);
    };
    // Each call makes a new TRegistry, so anything kept between two calls lives outside the
    // object.
    const auto read = [] {
        TRegistry reg;
        return reg.OpenKeyReadOnly(QStringLiteral("\\Software\\W")) ? reg.ReadString(QStringLiteral("Name"))
                                                                    : QStringLiteral("(no key)");
    };
    // Each case leaves a different trace: another size, another file with a value of equal length
    // ("other" and "first" both have five letters), or no file at all.
    const struct {
        const char *how;
        std::function<void()> change;
        QString seen;
    } cases[] = {
        {"rewritten in place, longer", [&] { writeInPlace(stored(QStringLiteral("longer one"))); },
         "longer one"},
        {"replaced by a file of the same size", [&] { replace(stored(QStringLiteral("other"))); }, "other"},
        {"removed", [&] { QFile::remove(file); }, "(no key)"},
    };
    for (const auto &c : cases) {
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\W"), true));
            reg.WriteString(QStringLiteral("Name"), QStringLiteral("first"));
        }
        // Read more than once, also once the file is old enough to be kept between calls.
        struct timespec pause {
            // 150 million nanoseconds, or 0.15 seconds.
            0, 150000000
        };
        ::nanosleep(&pause, nullptr);
        EXPECT_EQ(read(), "first") << c.how;
        EXPECT_EQ(read(), "first") << c.how;
        // There is no pause after the change: the very next read must notice it, even though the
        // two reads before may have left the old contents in memory.
        c.change();
        EXPECT_EQ(read(), c.seen) << c.how;
    }
}

#include "fulldisk.h"

// Does not use the fixture, because the file must lie on the small disk; so it sets the file name
// itself and restores it at the end. Where such a disk cannot be set up, the test is skipped.
TEST(RegistryOnAFullDisk, aFailedWriteKeepsTheFile_andSaysWhy)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "registry.ini";
    SetRegistryFileName(file);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tobrisen\\Kelbasedesk", true));
        reg.WriteString("Version", "1.0.1");
    }
    // Taken while there is still room, as the measure for every failed write below: the file must
    // stay the same byte for byte.
    const QByteArray old = fileBytes(file);
    ASSERT_FALSE(old.isEmpty());
    disk.fill();
    const QString reason = "Cannot write file \"" + file + "\": No space left on device";
    for (const int bytes : {8000, 40000}) { // under and over the 16 kB of a buffered write
        SCOPED_TRACE(bytes);
        // What the splash does at every start.
        EXPECT_FALSE(RegistryWriteLocalMachineString("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion",
                                                     "Version", QString(bytes, '1')));
        // The helper only answers False, so the cause has to be fetched separately. TRegistry's
        // own write below carries the same text in its exception.
        EXPECT_TRUE(RegistryLastError().contains(reason)) << RegistryLastError().toStdString();
        TRegistry reg;
        // Opening an existing key stores nothing, so it succeeds on the full disk and the failure
        // falls on the write.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tobrisen\\Kelbasedesk", false));
        try {
            reg.WriteString("Version", QString(bytes, '2'));
            ADD_FAILURE() << "no error on a full disk";
        } catch (const ERegistryException &e) {
            EXPECT_TRUE(e.Message().contains(reason)) << e.Message().toStdString();
        }
        EXPECT_EQ(fileBytes(file), old);
        // The failed value must not linger in memory either: the same object still reads what the
        // file holds.
        EXPECT_EQ(reg.ReadString("Version"), "1.0.1");
    }
    // A key that cannot be created: the write that follows says which file and why.
    TRegistry reg;
    // OpenKey can only answer False, so the object remembers the cause and the next write reports
    // it in place of the plain "no key is open".
    EXPECT_FALSE(reg.OpenKey("\\Software\\Tobrisen\\New", true));
    try {
        reg.WriteString("Name1", "x");
        ADD_FAILURE() << "no error on a full disk";
    } catch (const ERegistryException &e) {
        EXPECT_TRUE(e.Message().startsWith("Failed to set data for 'Name1': ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(reason)) << e.Message().toStdString();
    }
    // A key file that cannot be written is an error naming it, not a quiet False.
    const QString keyFile = disk.path() + "saved.key";
    try {
        reg.SaveKey("\\Software\\Tobrisen", keyFile);
        ADD_FAILURE() << "no error on a full disk";
    } catch (const ERegistryException &e) {
        EXPECT_TRUE(e.Message().contains("Cannot write file \"" + keyFile + "\": No space left on device"))
            << e.Message().toStdString();
    }
    // Not even an empty or partial file may remain, since SaveKey refuses a name that exists and a
    // later attempt would then fail.
    EXPECT_FALSE(QFile::exists(keyFile));
    EXPECT_EQ(fileBytes(file), old);
    SetRegistryFileName(QString());
}

TEST(RegistryWrites, withoutAnOpenKey_orReadOnly_sayWhy)
{
    QTemporaryDir dir;
    SetRegistryFileName(dir.filePath("registry.ini"));
    TRegistry reg;
    // Returns the text of the exception, or an empty string when the write went through, which
    // then fails the comparison.
    const auto message = [&] {
        try {
            reg.WriteString("Name1", "x");
        } catch (const ERegistryException &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(), "Failed to set data for 'Name1': no key is open");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Shop", true));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Shop"));
    // The message gives the path below the root without its leading "\", the form CurrentPath
    // uses.
    EXPECT_EQ(message(), "Failed to set data for 'Name1': key Software\\Shop is open read-only");
    SetRegistryFileName(QString());
}

TEST(RegistryFile, withKelbaseHome_isBesideTheConfiguration_elseInTheConfigDirectory)
{
    const QByteArray savedHome = qgetenv("KELBASE_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // This variable names the file directly and would win over both directories tested here. Only
    // names are worked out in this test; no file is opened.
    qunsetenv("KELBASE_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    qputenv("KELBASE_HOME", "/tmp/kh");
    // KELBASE_HOME is used as it stands, while the general configuration directory below gets a
    // "kelbase" level of its own.
    EXPECT_EQ(RegistryFileName(), "/tmp/kh/registry.ini");
    qunsetenv("KELBASE_HOME");
    EXPECT_EQ(RegistryFileName(), "/tmp/cfg/kelbase/registry.ini");
    qputenv("KELBASE_HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Keys nested hundreds deep: each write stores the deep key's own line, not a line per parent
// (each as long as its path), and every parent, value and name reads back as written.
TEST_F(RegistryTest, keysNestedDeep_readBackWithEveryParent_andAWriteStoresOneLineForThem)
{
    // With \Top above them the keys reach 401 levels, still under the limit of 512.
    constexpr int depth = 400;
    QString path;
    for (int i = 0; i < depth; ++i)
        path += QStringLiteral("\\Level%1").arg(i);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Top", true));
    reg.WriteInteger("before", 1);
    ASSERT_TRUE(reg.OpenKey("\\Top" + path, true));
    reg.WriteString("deep", "value");
    reg.WriteInteger("n", 7);
    reg.CloseKey();
    // Level1 came into being only as a parent of the deep key. It must open without being created,
    // and then take a value of its own.
    ASSERT_TRUE(reg.OpenKey("\\Top\\Level0\\Level1", false));
    reg.WriteString("middle", "m");
    reg.CloseKey();
    // Linear in the depth: one line of the path, not one per parent.
    EXPECT_LT(QFileInfo(file).size(), 40 * depth);

    TRegistry read;
    ASSERT_TRUE(read.OpenKeyReadOnly("\\Top" + path));
    EXPECT_EQ(read.ReadString("deep"), "value");
    EXPECT_EQ(read.ReadInteger("n"), 7);
    EXPECT_FALSE(read.HasSubKeys());
    read.CloseKey();
    ASSERT_TRUE(read.OpenKeyReadOnly("\\Top"));
    EXPECT_EQ(read.ReadInteger("before"), 1);
    EXPECT_EQ(read.GetKeyNames(), QStringList{"Level0"});
    QString parent = "\\Top";
    // Stops one short because each step looks for the next level: the last parent is Level398 with
    // Level399 below it, and HasSubKeys has already covered the end. Level1, at i = 1, is the only
    // parent in the loop with a value.
    for (int i = 0; i + 1 < depth; ++i) {
        parent += QStringLiteral("\\Level%1").arg(i);
        ASSERT_TRUE(read.OpenKeyReadOnly(parent)) << i;
        ASSERT_EQ(read.GetKeyNames(), QStringList{QStringLiteral("Level%1").arg(i + 1)}) << i;
        EXPECT_EQ(read.GetValueNames(), i == 1 ? QStringList{"middle"} : QStringList{}) << i;
    }
    // An empty key of its own stays in the file.
    reg.CreateKey("\\Empty\\Leaf");
    // This object was opened before the key was made through the other one, and it sees the key
    // all the same.
    EXPECT_TRUE(read.KeyExists("\\Empty\\Leaf"));
    EXPECT_TRUE(read.KeyExists("\\Empty"));
    EXPECT_EQ(TRegistry().GetKeyNames(), (QStringList{"Top", "Empty"}));
}

#include <sys/wait.h>
#include <unistd.h>

#include "rtlfilelock.h"
#include "rtlsavefile.h"

// Another copy of the program reads the registry file, changes it and writes it back under the
// lock; a change made here meanwhile waits for it and goes over what it wrote.
TEST_F(RegistryTest, aChangeWaitsForAnotherProcesssReadChangeWrite_andKeepsWhatItWrote)
{
    {
        // The file and its directory must exist before the fork, so that the child has contents to
        // read and append to.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Start"), true));
    }
    // The child uses the pipe to say that it holds the lock and has read the file; without it the
    // parent could write first and the test would prove nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = false;
        {
            // The order matters: lock, read, signal, wait, write. The inner block ends the lock's
            // life before _exit, which runs no destructors.
            FileUpdateLock lock(file);
            QFile in(file);
            const QByteArray before = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
            (void)!::write(ready[1], "1", 1);
            ::usleep(300000); // the other copy works slowly: a change that did not wait is lost
            try {
                // Writes back what was read before the pause plus one section. Anything stored by
                // the parent in the meantime would be overwritten.
                SaveFileBytes(file, before + "[HKEY_CURRENT_USER\\Software\\Theirs]\nx=s:other copy\n");
                ok = true;
            } catch (...) {
            }
        }
        ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    {
        TRegistry reg;
        // Creating the key already writes to the file, so this call is the first that has to wait
        // for the child's lock.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mine"), true));
        reg.WriteString(QStringLiteral("y"), QStringLiteral("this copy"));
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Both keys must be there. Theirs would be missing if the parent had built on contents read
    // before the child's write, Mine if the parent had not waited.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Theirs")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("x")), QStringLiteral("other copy"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Mine")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("y")), QStringLiteral("this copy"));
}
