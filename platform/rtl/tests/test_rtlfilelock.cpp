// Locks of files shared by running copies: a read-change-write waits for another process's, and
// the mark tells another live process from this one.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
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

    // Forks: the child runs aBody (saying ready and awaiting go as it needs) and ends.
    bool start(const std::function<void(Child &)> &aBody)
    {
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            aBody(*this);
            ::_exit(0);
        }
        return pid > 0;
    }
    // In the child.
    void sayReady(bool aOk = true) { (void)!::write(ready[1], aOk ? "1" : "0", 1); }
    void awaitGo()
    {
        char c;
        (void)!::read(go[0], &c, 1);
    }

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

// What the locks say while it lives, with the wait for another process's lock set to aWaitMs.
struct LockMessages {
    explicit LockMessages(int aWaitMs = 10000) : wait(SetFileUpdateLockWait(aWaitMs))
    {
        FileLockLogHook = [this](const QString &aText) { lines << aText; };
    }
    ~LockMessages()
    {
        SetFileUpdateLockWait(wait);
        FileLockLogHook = nullptr;
    }
    std::string text() const { return lines.join('\n').toStdString(); }
    QStringList lines;
    int wait;
};

} // namespace

TEST(FileUpdateLock, aReadChangeWriteWaitsForTheOtherProcesss_andNestsInOneProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Kelbase.ini");
    const QByteArray done = QFile::encodeName(dir.filePath("written-by-the-other"));
    Child other;
    ASSERT_TRUE(other.start([&](Child &self) {
        FileUpdateLock lock(file);
        self.sayReady();
        self.awaitGo();
        ::usleep(200000); // long enough that a lock that did not wait would be seen
        const int fd = ::open(done.constData(), O_WRONLY | O_CREAT, 0600);
        ::close(fd);
    }));
    ASSERT_TRUE(other.waitReady());
    other.release();
    LockMessages said;
    {
        FileUpdateLock lock(file);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(done)));
        FileUpdateLock nested(dir.filePath("other.xml")); // the same directory: no deadlock
    }
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(said.lines.isEmpty()) << said.text(); // a lock got is not news
}

// A copy that keeps the lock past the wait: the write goes ahead, and the log names the file
// and the process that holds the lock.
TEST(FileUpdateLock, aLockHeldPastTheWait_isGivenUpAndSaidNamingTheFileAndTheHolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Kelbase.ini");
    Child other;
    ASSERT_TRUE(other.start([&](Child &self) {
        FileUpdateLock lock(file);
        self.sayReady();
        self.awaitGo(); // held until the test has given up
    }));
    ASSERT_TRUE(other.waitReady());
    LockMessages said(100);
    {
        FileUpdateLock lock(file);
        FileUpdateLock nested(dir.filePath("other.xml")); // the same directory: given up once
    }
    other.release();
    EXPECT_EQ(other.finish(), 0);
    ASSERT_EQ(said.lines.size(), 1) << said.text();
    EXPECT_TRUE(said.lines[0].contains(file)) << said.text();
    EXPECT_TRUE(said.lines[0].contains(QStringLiteral("process %1 (").arg(other.pid))) << said.text();
    EXPECT_TRUE(said.lines[0].contains("without the lock")) << said.text();
}

// This process's own second hold (another descriptor) blocks the lock too; the kernel's table
// names no other process then.
TEST(FileUpdateLock, aHolderTheSystemDoesNotName_isSaidAsAnotherProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int held = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        LockMessages said(50);
        {
            FileUpdateLock lock(dir.filePath("registry.ini"));
        }
        ASSERT_EQ(said.lines.size(), 1);
        EXPECT_TRUE(said.lines[0].contains(dir.filePath("registry.ini"))) << said.text();
        EXPECT_TRUE(said.lines[0].contains("another process")) << said.text();
    }
    ::close(held);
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
    ASSERT_TRUE(other.start([&](Child &self) { // another copy: marks the file as every copy does
        const int fd = ::open(QFile::encodeName(mark).constData(), O_RDONLY);
        struct flock lock {
        };
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        self.sayReady(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0);
        self.awaitGo();
    }));
    ASSERT_TRUE(other.waitReady());
    EXPECT_TRUE(OtherProcessHoldsMark(mark));
    other.release();
    EXPECT_EQ(other.finish(), 0);
    // The other copy ended: its mark is gone with it.
    EXPECT_FALSE(OtherProcessHoldsMark(mark));
}
