// The registry stand-in: keys, typed values and their round trip through the file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "registry.h"

namespace
{

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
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
    const QString awkward = QString::fromUtf8("a=b\\c\r\nŽluťoučký [kůň]");
    {
        TRegistry reg;
        reg.RootKey = TRootKey::LocalMachine;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion"), true));
        reg.WriteString(QStringLiteral("Version"), QStringLiteral("1.0.1"));
        reg.WriteString(QStringLiteral("odd=name["), awkward);
        reg.WriteString(QString(), QStringLiteral("default"));
        reg.WriteInteger(QStringLiteral("Count"), -42);
        reg.WriteBool(QStringLiteral("Flag"), true);
        reg.WriteFloat(QStringLiteral("Ratio"), 0.1);
        reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
        reg.CloseKey();
    }
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\software\\TOBRISEN\\kelbasedesk\\currentversion")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("version")), QStringLiteral("1.0.1"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("odd=name[")), awkward);
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), -42);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Ratio")), 0.1);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), rdInteger);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Version")), rdString);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Ratio")), rdBinary);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("missing")), rdUnknown);
    EXPECT_EQ(reg.GetValueNames(),
              (QStringList{"Version", "odd=name[", "", "Count", "Flag", "Ratio", "Blob"}));
    // The other roots do not see it.
    TRegistry user;
    EXPECT_FALSE(user.KeyExists(QStringLiteral("\\Software\\Tobrisen")));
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
    EXPECT_EQ(reg.ReadString(QStringLiteral("missing")), QString());
    reg.WriteInteger(QStringLiteral("s"), 5); // a write replaces the type
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("s")), 5);
    EXPECT_THROW(reg.ReadString(QStringLiteral("s")), ERegistryException);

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
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"B", "D"}));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\A\\D")));

    reg.MoveKey(QStringLiteral("\\A\\B"), QStringLiteral("\\E"), true);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\A\\B\\C")));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\E\\C")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("v")), 1);

    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\E")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\E\\C")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\E")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\A\\D")));
}

TEST_F(RegistryTest, keysBeyondThePlatformsLimitsAreSkippedInTheFileAndNeverMade)
{
    // A key 100,000 levels deep (each level would become a key of its own) and one with a name of
    // 256 characters, between two keys that stay.
    QString deep = QStringLiteral("\\Deep");
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("\\k");
    const QString longName = QStringLiteral("\\") + QString(256, u'n');
    QDir().mkpath(dir.path() + QLatin1String("/sub"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[HKEY_CURRENT_USER\\Before]\nv=i:1\n[HKEY_CURRENT_USER" + deep +
             "]\nw=i:2\n[HKEY_CURRENT_USER" + longName + "]\nx=i:3\n[HKEY_CURRENT_USER\\After]\ny=i:4\n")
                .toUtf8());
    f.close();

    TRegistry reg;
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Before", "After"}));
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
    EXPECT_FALSE(reg.OpenKey(limit + QStringLiteral("\\k"), true));
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("\\") + QString(255, u'n')));
    EXPECT_FALSE(reg.CreateKey(longName));
    EXPECT_FALSE(reg.KeyExists(longName));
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

#include "fulldisk.h"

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
    const QByteArray old = fileBytes(file);
    ASSERT_FALSE(old.isEmpty());
    disk.fill();
    // What the splash does at every start.
    EXPECT_FALSE(RegistryWriteLocalMachineString("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion",
                                                 "Version", QString(8000, '1')));
    EXPECT_TRUE(RegistryLastError().contains("No space left on device")) << RegistryLastError().toStdString();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tobrisen\\Kelbasedesk", false));
    try {
        reg.WriteString("Version", QString(8000, '2'));
        ADD_FAILURE() << "no error on a full disk";
    } catch (const ERegistryException &e) {
        EXPECT_TRUE(e.Message().contains("No space left on device")) << e.Message().toStdString();
    }
    EXPECT_EQ(fileBytes(file), old);
    EXPECT_EQ(reg.ReadString("Version"), "1.0.1");
    SetRegistryFileName(QString());
}

TEST(RegistryFile, withKelbaseHome_isBesideTheConfiguration_elseInTheConfigDirectory)
{
    const QByteArray savedHome = qgetenv("KELBASE_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("KELBASE_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    qputenv("KELBASE_HOME", "/tmp/kh");
    EXPECT_EQ(RegistryFileName(), "/tmp/kh/registry.ini");
    qunsetenv("KELBASE_HOME");
    EXPECT_EQ(RegistryFileName(), "/tmp/cfg/kelbase/registry.ini");
    qputenv("KELBASE_HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}
