// Whole-file writes: on a full disk the old file stays whole and the error names the reason;
// modes, links and appends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>

#include "fulldisk.h"
#include "rtl.h"
#include "rtlsavefile.h"

namespace
{

int modeOf(const QString &aPath)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(aPath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST(SaveFile, onAFullDisk_everyWholeFileWriterKeepsTheOldFile_andSaysWhy)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "Kelbase.ini";
    const QByteArray old =
        "[SETTINGS]\r\nLSTPAGE=3\r\nLOG_DETAILED=1\r\nPROJECT_FILENAME=/home/u/left.dbc\r\n";
    putFile(file, old);
    disk.fill();
    const QByteArray bigger(8192, 'x');
    const std::pair<const char *, std::function<void()>> writers[] = {
        {"SaveFileBytes", [&] { SaveFileBytes(file, bigger); }},
        {"SaveTextFile", [&] { SaveTextFile(file, QString::fromLatin1(bigger)); }},
        {"TStringList::SaveToFile",
         [&] {
             TStringList lines;
             lines.SetText(QString::fromLatin1(bigger));
             lines.SaveToFile(file);
         }},
        {"TMemoryStream::SaveToFile",
         [&] {
             TMemoryStream stream;
             stream.Write(bigger.constData(), bigger.size());
             stream.SaveToFile(file);
         }},
    };
    for (const auto &[name, write] : writers) {
        try {
            write();
            ADD_FAILURE() << name << ": no error on a full disk";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().contains("No space left on device"))
                << name << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(file)) << name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(fileBytes(file), old) << name;
    }
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "Kelbase.ini"}));

    QString error;
    EXPECT_FALSE(AppendFileBytes(disk.path() + "Kelbase.log", bigger, 0600, &error));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
}

TEST(SaveFile, keepsAnExistingFilesMode_givesANewOneItsMode_andWritesThroughALink)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    putFile(file, "old");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    SaveFileBytes(file, "new");
    EXPECT_EQ(fileBytes(file), "new");
    EXPECT_EQ(modeOf(file), 0640);

    SaveFileBytes(dir.filePath("secret"), "s", 0600);
    EXPECT_EQ(modeOf(dir.filePath("secret")), 0600);
    // A private file becomes the owner's only even when it was not.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    SaveFileBytes(file, "private", 0600, true);
    EXPECT_EQ(modeOf(file), 0600);

    ASSERT_TRUE(QFile::link(file, dir.filePath("link.txt")));
    SaveFileBytes(dir.filePath("link.txt"), "through");
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(fileBytes(file), "through");

    EXPECT_THROW(SaveFileBytes(dir.filePath("no/such/dir/x"), "x"), EInOutError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"a.txt", "link.txt", "secret"}));
}

TEST(SaveFile, AppendFileBytes_createsWithTheMode_andAppends)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("x.log");
    EXPECT_TRUE(AppendFileBytes(file, "a\n", 0600));
    EXPECT_TRUE(AppendFileBytes(file, "b\n", 0644));
    EXPECT_EQ(fileBytes(file), "a\nb\n");
    EXPECT_EQ(modeOf(file), 0600);
    QString error;
    EXPECT_FALSE(AppendFileBytes(dir.path(), "x", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
}
