// Whole-file writes: on a full disk the old file stays whole and the error names the reason;
// modes, links and appends.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An append that finds room for a part of its bytes only: the part is taken off again, so the
// file ends with its last whole record, as before, whether the append was small or large.
TEST(SaveFile, AppendFileBytes_thatFillsTheDiskHalfway_leavesTheFileAsItWas)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "t.txt";
    const QByteArray old = "1|first row|\r\n2|second row|\r\n";
    putFile(file, old);
    disk.fill();
    // The file's last page has room for the first bytes; the large one finds two pages more.
    for (const auto &[size, room] : {std::pair{6000, 0}, std::pair{40000, 8192}}) {
        disk.giveBack(room);
        QString error;
        EXPECT_FALSE(AppendFileBytes(file, QByteArray(size, 'r'), 0666, &error)) << size;
        EXPECT_EQ(error, "Cannot write file \"" + file + "\": No space left on device");
        EXPECT_EQ(fileBytes(file), old) << size;
        disk.fill();
    }
}

// A file stream (a script's TFileStream) on a full disk: a small write is refused at once, not
// taken into a buffer whose flush fails unseen, and so is a large one; WriteBuffer raises.
TEST(SaveFile, aFileStreamOnAFullDisk_refusesTheWrite_smallOrLarge)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "out.bin";
    disk.fill();
    TFileStream stream(file, TFileStream::fmCreate);
    for (const int size : {100, 6000, 40000}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 's');
        EXPECT_LT(stream.Write(bytes.constData(), size), size);
        EXPECT_THROW(stream.WriteBuffer(bytes.constData(), size), EInOutError);
    }
}

// A save killed while it wrote (kill -9) leaves its temporary file beside the target: the next
// save of that file removes it, and nothing else: not a save still writing, not the files of
// other targets or of other programs.
TEST(SaveFile, theNextSave_removesTheTemporaryFilesOfKilledSaves_only)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("data.xml");
    putFile(file, "old");
    const QString killed = dir.filePath(".data.xml.1x2y3z.tmp");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // as a save does: the file made, locked and half written, then the process killed
        const int fd = ::open(QFile::encodeName(killed).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(fd, "half", 4) == 4)
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFile::exists(killed));

    // a save of another run of the program, still writing
    const QString writing = dir.filePath(".data.xml.abc.tmp");
    const int fd = ::open(QFile::encodeName(writing).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const QStringList others = {".data.xml.swp",         "data.xml.1x2y3z.tmp",   ".data.xml.ABC.tmp",
                                ".data.xml.a-b.tmp",     ".other.xml.1x2y3z.tmp", ".data.xml..tmp",
                                ".data.xml.1x2y3z.tmp.1"};
    for (const QString &other : others)
        putFile(dir.filePath(other), "theirs");

    SaveFileBytes(file, "new");
    EXPECT_EQ(fileBytes(file), "new");
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(writing));
    for (const QString &other : others)
        EXPECT_EQ(fileBytes(dir.filePath(other)), "theirs") << other.toStdString();
    // and the save left no file of its own
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), others.size() + 2);
    ::close(fd);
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

TEST(SaveFile, AppendingFile_everyLineGoesWhereTheNameLeadsAtItsMoment_noneLost)
{
    QTemporaryDir dir;
    const QString logDir = dir.filePath("logs/");
    const QString log = logDir + "x.log";
    QDir().mkpath(logDir);
    AppendingFile file;
    // as the program's log writes: asks first, then appends
    auto line = [&](const QByteArray &aText) {
        const bool holds = file.Holds(log);
        if (aText.endsWith(" again")) // the line before went through the name
            EXPECT_TRUE(holds) << aText.toStdString();
        QString error;
        EXPECT_TRUE(file.Append(log, aText + "\n", 0600, &error)) << error.toStdString();
    };
    // what happens to the name between two lines, and where the line before it ends up
    const std::pair<const char *, std::function<QString(int)>> changes[] = {
        {"renamed",
         [&](int n) {
             const QString to = logDir + QString("renamed%1").arg(n);
             EXPECT_TRUE(QFile::rename(log, to));
             return to;
         }},
        {"removed",
         [&](int) {
             EXPECT_TRUE(QFile::remove(log));
             return QString();
         }},
        {"another file renamed over it",
         [&](int n) {
             const QString kept = logDir + QString("kept%1").arg(n);
             // a second link keeps the old file reachable for the check
             EXPECT_EQ(::link(QFile::encodeName(log).constData(), QFile::encodeName(kept).constData()), 0);
             putFile(logDir + "new", "new\n");
             EXPECT_EQ(
                 ::rename(QFile::encodeName(logDir + "new").constData(), QFile::encodeName(log).constData()),
                 0);
             return kept;
         }},
        {"its directory renamed and made again",
         [&](int n) {
             const QString moved = dir.filePath(QString("moved%1").arg(n));
             EXPECT_TRUE(QDir().rename(dir.filePath("logs"), moved));
             QDir().mkpath(logDir);
             return moved + "/x.log";
         }},
        {"other names in the directory made and removed (the name still leads to it)",
         [&](int) {
             putFile(logDir + "other", "o");
             QFile::remove(logDir + "other");
             return QString("same");
         }},
    };
    int n = 0;
    for (const auto &[name, change] : changes) {
        ++n;
        const QByteArray before = "before " + QByteArray::number(n);
        const QByteArray after = "after " + QByteArray::number(n);
        line(before);
        line(before + " again");
        const QString old = change(n);
        line(after);
        line(after + " again");
        const QByteArray now = fileBytes(log);
        EXPECT_TRUE(now.endsWith(after + "\n" + after + " again\n")) << name << ": " << now.toStdString();
        if (old == "same") {
            EXPECT_TRUE(now.contains(before + "\n" + before + " again\n")) << name;
        } else {
            EXPECT_FALSE(now.contains(before)) << name;
            if (!old.isEmpty()) {
                const QByteArray was = fileBytes(old);
                EXPECT_TRUE(was.endsWith(before + "\n" + before + " again\n"))
                    << name << ": " << was.toStdString();
                EXPECT_FALSE(was.contains(after)) << name;
            }
        }
    }

    // a directory higher up moved and another put in its place, where no note reaches: the file
    // under the name is found again soon, and every line is in one of the two files
    const QString deep = dir.filePath("a/b/");
    QDir().mkpath(deep);
    const QString deepLog = deep + "y.log";
    QList<QByteArray> written;
    auto deepLine = [&] {
        written.append("line " + QByteArray::number(written.size()));
        EXPECT_TRUE(file.Append(deepLog, written.last() + "\n", 0600));
    };
    deepLine();
    deepLine(); // the file open and its name looked up
    ASSERT_TRUE(QDir().rename(dir.filePath("a"), dir.filePath("a-old")));
    QDir().mkpath(deep);
    QDeadlineTimer deadline(60000);
    do {
        QThread::msleep(5);
        deepLine();
    } while (QFileInfo(deepLog).size() == 0 && !deadline.hasExpired());
    const QByteArray all = fileBytes(dir.filePath("a-old/b/y.log")) + fileBytes(deepLog);
    EXPECT_EQ(all.count('\n'), written.size());
    for (const QByteArray &w : written)
        EXPECT_TRUE(all.contains(w + "\n")) << w.toStdString();
    EXPECT_TRUE(fileBytes(deepLog).endsWith(written.last() + "\n"));
}

// The streaming writer on a full disk, small pieces and large: nothing waits in a buffer to fail
// unseen, the first failure is kept and Commit throws it, and the old file stays byte for byte.
TEST(SaveFileStream, onAFullDisk_theFirstFailedWriteIsKept_andCommitLeavesTheOldFile)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + "report.html";
    const QByteArray old = "<html>the report of yesterday</html>\n";
    putFile(file, old);
    disk.fill();
    const std::pair<const char *, std::function<bool(SaveFileStream &, const QByteArray &)>> ways[] = {
        {"Write", [](SaveFileStream &s, const QByteArray &b) { return s.Write(b); }},
        {"Device", [](SaveFileStream &s, const QByteArray &b) { return s.Device()->write(b) == b.size(); }},
        // a library that writes the file by its name through a buffer: its close says so
        {"TempPath",
         [](SaveFileStream &s, const QByteArray &b) {
             FILE *f = std::fopen(QFile::encodeName(s.TempPath()).constData(), "wb");
             const bool written = f && std::fwrite(b.constData(), 1, size_t(b.size()), f) == size_t(b.size());
             return (f && std::fclose(f) == 0) && written;
         }},
    };
    for (const qsizetype size : {qsizetype(1), qsizetype(3000), qsizetype(200000)}) {
        const QByteArray bytes(size, 'n');
        for (const auto &[way, write] : ways) {
            const std::string what = std::string(way) + ", " + std::to_string(size) + " bytes";
            SaveFileStream stream(file);
            EXPECT_FALSE(write(stream, bytes)) << what;
            if (std::string(way) == "TempPath") {
                stream.Abandon(); // what the library said is the caller's to tell
            } else {
                EXPECT_TRUE(stream.Failed()) << what;
                EXPECT_EQ(stream.Error().toStdString(),
                          ("Cannot write file \"" + file + "\": No space left on device").toStdString());
                EXPECT_FALSE(stream.Write("more", 4)) << what << ": writes on after a failure";
                try {
                    stream.Commit();
                    ADD_FAILURE() << what << ": committed on a full disk";
                } catch (const EInOutError &e) {
                    EXPECT_EQ(e.Message(), stream.Error()) << what;
                }
            }
            EXPECT_EQ(fileBytes(file), old) << what;
            EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{".filler", "report.html"}))
                << what;
        }
    }
}

TEST(SaveFileStream, commitPutsTheWholeFileInPlace_abandonLeavesTheOldOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.zip");
    putFile(file, "old");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    auto entries = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };

    {
        SaveFileStream stream(file);
        EXPECT_TRUE(stream.Write("a", 1));
        EXPECT_EQ(stream.Device()->write("b"), 1);
        EXPECT_TRUE(stream.Write(QByteArray("c")));
        EXPECT_EQ(fileBytes(file), "old"); // nothing of it shows before Commit
        stream.Commit();
        EXPECT_TRUE(stream.Error().isEmpty());
        EXPECT_THROW(stream.Commit(), EInOutError); // once only
    }
    EXPECT_EQ(fileBytes(file), "abc");
    EXPECT_EQ(modeOf(file), 0640);

    // a library that writes by the name and puts a file of its own there (as libzip does)
    {
        SaveFileStream stream(file);
        const QString other = dir.filePath("other");
        putFile(other, "written by the library");
        ASSERT_TRUE(::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(stream.TempPath()).constData()) == 0);
        stream.Commit();
    }
    EXPECT_EQ(fileBytes(file), "written by the library");
    EXPECT_EQ(modeOf(file), 0640);

    // abandoned, dropped without a Commit, or a Commit after Abandon: the old file stays
    {
        SaveFileStream stream(file);
        stream.Write("x", 1);
        stream.Abandon();
        EXPECT_THROW(stream.Commit(), EInOutError);
    }
    {
        SaveFileStream stream(file);
        stream.Write("y", 1);
    }
    EXPECT_EQ(fileBytes(file), "written by the library");
    EXPECT_EQ(entries(), QStringList{"data.zip"});

    // no file can be made beside a target in a missing directory; a directory is no target
    EXPECT_THROW(SaveFileStream(dir.filePath("no/such/x")), EInOutError);
    try {
        SaveFileStream stream(dir.path());
        ADD_FAILURE() << "a directory taken for a file";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains("Is a directory")) << e.Message().toStdString();
    }

    // a copy through the writer: the source's rights, the target replaced whole
    const QString source = dir.filePath("source.sh");
    putFile(source, QByteArray(100000, 's'));
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SaveFileCopy(source, dir.filePath("copy.sh"));
    EXPECT_EQ(fileBytes(dir.filePath("copy.sh")), QByteArray(100000, 's'));
    EXPECT_EQ(modeOf(dir.filePath("copy.sh")), 0700);
    SaveFileCopy(dir.filePath("data.zip"), dir.filePath("copy.sh"));
    EXPECT_EQ(fileBytes(dir.filePath("copy.sh")), "written by the library");
    EXPECT_THROW(SaveFileCopy(dir.filePath("missing"), dir.filePath("copy.sh")), EInOutError);
    EXPECT_EQ(fileBytes(dir.filePath("copy.sh")), "written by the library");
}

// A directory that takes no new file, the file in it writable (run as an ordinary user: root
// writes everywhere): the file is rewritten in place, whichever way its contents come.
TEST(SaveFileStream, inADirectoryThatTakesNoNewFile_theFileIsRewrittenInPlace)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString file = locked + "/data.txt";
    putFile(file, "old contents");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0666);
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        try {
            SaveFileBytes(file, "whole");
            if (fileBytes(file) != "whole")
                ::_exit(2);
            SaveFileStream streamed(file);
            streamed.Write("str");
            streamed.Device()->write("eamed");
            streamed.Commit();
            if (fileBytes(file) != "streamed")
                ::_exit(3);
            SaveFileStream byName(file);
            FILE *f = std::fopen(QFile::encodeName(byName.TempPath()).constData(), "wb");
            if (!f || std::fputs("by name", f) < 0 || std::fclose(f) != 0)
                ::_exit(4);
            byName.Commit();
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileBytes(file), "by name");
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"data.txt"});
}
