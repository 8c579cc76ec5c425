// Locks of files shared by running copies: a read-change-write waits for another process's, and
// the mark tells another live process from this one.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rtlfilelock.h"

namespace
{

// A child process: runs aBody once the pipe says go, and ends.
struct Child {
    pid_t pid = -1;
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};

    bool waitReady()
    {
        char c = 0;
        return ::read(ready[0], &c, 1) == 1 && c == '1';
    }
    void release() { (void)!::write(go[1], "x", 1); }
    int finish()
    {
        int status = -1;
        ::waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            ::close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

TEST(FileUpdateLock, aReadChangeWriteWaitsForTheOtherProcesss_andNestsInOneProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Kelbase.ini");
    const QByteArray done = QFile::encodeName(dir.filePath("written-by-the-other"));
    Child other;
    ASSERT_EQ(::pipe(other.ready), 0);
    ASSERT_EQ(::pipe(other.go), 0);
    other.pid = ::fork();
    ASSERT_GE(other.pid, 0);
    if (other.pid == 0) {
        {
            FileUpdateLock lock(file);
            (void)!::write(other.ready[1], "1", 1);
            char c;
            (void)!::read(other.go[0], &c, 1);
            ::usleep(200000); // long enough that a lock that did not wait would be seen
            const int fd = ::open(done.constData(), O_WRONLY | O_CREAT, 0600);
            ::close(fd);
        }
        ::_exit(0);
    }
    ASSERT_TRUE(other.waitReady());
    other.release();
    {
        FileUpdateLock lock(file);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(done)));
        FileUpdateLock nested(dir.filePath("other.xml")); // the same directory: no deadlock
    }
    EXPECT_EQ(other.finish(), 0);
}

TEST(FileUpdateLock, aDirectoryThatDoesNotExist_leavesTheWriteUnlocked)
{
    QTemporaryDir dir;
    FileUpdateLock lock(dir.filePath("missing/Kelbase.ini"));
    SUCCEED();
}

TEST(SharedUseMark, tellsAnotherLiveProcess_notThisOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mark = dir.filePath(".Kelbase.lock");
    ASSERT_TRUE(MarkSharedUse(mark));
    ASSERT_TRUE(MarkSharedUse(mark)); // once per process
    EXPECT_FALSE(OtherProcessHoldsMark(mark));
    EXPECT_FALSE(OtherProcessHoldsMark(dir.filePath("unmarked.lock")));

    Child other;
    ASSERT_EQ(::pipe(other.ready), 0);
    ASSERT_EQ(::pipe(other.go), 0);
    other.pid = ::fork();
    ASSERT_GE(other.pid, 0);
    if (other.pid == 0) { // another copy: marks the file as every copy does
        const int fd = ::open(QFile::encodeName(mark).constData(), O_RDONLY);
        struct flock lock {
        };
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!::write(other.ready[1], &ok, 1);
        char c;
        (void)!::read(other.go[0], &c, 1);
        ::_exit(0);
    }
    ASSERT_TRUE(other.waitReady());
    EXPECT_TRUE(OtherProcessHoldsMark(mark));
    other.release();
    EXPECT_EQ(other.finish(), 0);
    // The other copy ended: its mark is gone with it.
    EXPECT_FALSE(OtherProcessHoldsMark(mark));
}
