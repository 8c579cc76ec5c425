// Secrets without a keyring: a private file in the user's configuration directory.
#include "secretstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "rtlexceptions.h"

namespace
{

// Exercises the secret store in its file form, with the configuration directory moved to a
// temporary one. The session bus address is removed before the first store call, because the
// backend is chosen once per process and then kept. The file path, by contrast, is worked out at
// each call, so tests can redirect it through the environment. They share one directory and must
// restore the variables they change.
class SecretFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // No session bus: the store must fall back to the file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        home = new QTemporaryDir(); // freed in TearDownTestSuite
        qputenv("XDG_CONFIG_HOME", home->path().toUtf8());
        // KELBASE_HOME would take precedence over the directory set above.
        qunsetenv("KELBASE_HOME");
    }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    static inline QTemporaryDir *home = nullptr;
};

} // namespace

TEST_F(SecretFile, WrittenSecrets_readBack_andOnlyTheUserCanReadTheFile)
{
    EXPECT_EQ(KelSecrets::Backend(), "file");
    EXPECT_EQ(KelSecrets::FilePath(), home->path() + "/kelbase/secrets");
    // These keys and values hold the file's own separators. Percent-encoding stores the second key
    // as key%3Dwith%3Dequals, so the first "=" in a line is the one that ends the key.
    const QStringList keys{"conlst|/tmp/a b.sqlite|1", "key=with=equals", "line\nbreak", "ünïcode"};
    const QStringList values{"s3cret", "a=b;PWD=x", "two\nlines", "heslo ěščř"};
    for (int i = 0; i < keys.size(); ++i)
        KelSecrets::Write(keys[i], values[i]);
    // Read back only after all are written, which shows that each write kept the earlier entries.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(KelSecrets::Read(keys[i]), values[i]) << i;
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(KelSecrets::FilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(KelSecrets::FilePath() + ".tmp"));
}

TEST_F(SecretFile, WithKelbaseHome_theFileLivesThere_besideTheConfiguration)
{
    QTemporaryDir kelbaseHome;
    qputenv("KELBASE_HOME", kelbaseHome.path().toUtf8());
    KelSecrets::Write("conlst|x", "pw");
    // Taken while KELBASE_HOME is still set, as a later call would answer the other path.
    const QString path = KelSecrets::FilePath();
    qunsetenv("KELBASE_HOME");
    EXPECT_EQ(path, kelbaseHome.path() + "/secrets");
    EXPECT_TRUE(QFile(path).size() > 0);
    EXPECT_EQ(KelSecrets::Read("conlst|x"), ""); // not in the file of ~/.config
}

TEST_F(SecretFile, EmptyValueOrRemove_forgetsTheSecret_andUnknownKeysAreEmpty)
{
    KelSecrets::Write("one", "1");
    KelSecrets::Write("two", "2");
    // An empty value takes the same way as Remove.
    KelSecrets::Write("one", "");
    KelSecrets::Remove("two");
    KelSecrets::Remove("never-stored");
    EXPECT_EQ(KelSecrets::Read("one"), "");
    EXPECT_EQ(KelSecrets::Read("two"), "");
    EXPECT_EQ(KelSecrets::Read(""), "");
    // Looks at the raw file, as Read alone answers empty for a missing entry and for an empty one.
    EXPECT_FALSE(QFile(KelSecrets::FilePath()).readAll().contains("one="));
}

TEST_F(SecretFile, UnwritableDirectory_isAnError_notASilentLoss)
{
    QTemporaryDir other;
    QFile blocker(other.path() + "/kelbase");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
    blocker.close();
    qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
    // The file does not exist, so the read before the write yields no entries; the error comes
    // from creating the directory.
    EXPECT_THROW(KelSecrets::Write("k", "v"), EInOutError);
    qputenv("XDG_CONFIG_HOME", home->path().toUtf8());
}

#include "fulldisk.h"

TEST_F(SecretFile, onAFullDisk_aFailedWriteKeepsEverySecret)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    qputenv("XDG_CONFIG_HOME", disk.path().toUtf8());
    // Stored while there is still room, so that there is something to lose.
    KelSecrets::Write("first", "one");
    KelSecrets::Write("second", "two");
    const QByteArray old = fileBytes(KelSecrets::FilePath());
    disk.fill();
    for (const int bytes : {8000, 40000}) { // under and over the 16 kB of a buffered write
        SCOPED_TRACE(bytes);
        try {
            KelSecrets::Write("third", QString(bytes, '3'));
            ADD_FAILURE() << "no error on a full disk";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(),
                      "Cannot write file \"" + KelSecrets::FilePath() + "\": No space left on device");
        }
        // Removing rewrites the whole file too, so it needs space and must fail just as loudly.
        EXPECT_THROW(KelSecrets::Remove("first"), EInOutError);
        EXPECT_EQ(fileBytes(KelSecrets::FilePath()), old);
        EXPECT_EQ(KelSecrets::Read("second"), "two");
        EXPECT_EQ(KelSecrets::Read("third"), "");
    }
    qputenv("XDG_CONFIG_HOME", home->path().toUtf8());
}
