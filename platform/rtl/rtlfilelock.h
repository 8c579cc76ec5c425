// Files shared by several running copies of the program: a lock for reading, changing and
// writing back a file, so that each copy applies its own change to what the file holds now;
// and a mark that tells whether another live copy uses the same directory.
#pragma once

#include <QString>
#include <functional>

// Held while it lives: an advisory lock (flock) on the directory of the file, taken by every
// read-change-write of a shared file there, by any process. Nested locks of one process on the
// same directory are one lock. A directory that takes no lock (a file system without flock)
// leaves the write unlocked, as before. A lock another process holds past the wait
// (FileUpdateLockWait) is given up: the write goes ahead unlocked and FileLockLogHook is told,
// naming the file and the holder's process where the system tells it.
class FileUpdateLock
{
public:
    explicit FileUpdateLock(const QString &fileName);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock &) = delete;
    FileUpdateLock &operator=(const FileUpdateLock &) = delete;

private:
    QString m_dir;
};

// Where a lock given up is said; qWarning when unset. The program points it at its log.
extern std::function<void(const QString &aText)> FileLockLogHook;
// How long a lock waits for another process, in milliseconds (10 s; tests shorten it). Returns
// the wait before the call.
int SetFileUpdateLockWait(int aMilliseconds);

// Marks lockFileName (made empty when missing) as used by this process until it ends: a read
// lock that every copy holds. False when the file cannot be made or locked.
bool MarkSharedUse(const QString &lockFileName);
// Whether another live process holds the mark of lockFileName (MarkSharedUse of this process
// first).
bool OtherProcessHoldsMark(const QString &lockFileName);
