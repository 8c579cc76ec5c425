// Locks for files that several running copies of the program share.
#include "rtlfilelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "rtlpaths.h"

namespace
{

struct DirLock {
    int fd = -1;
    int depth = 0;
};

// Held from a lock's start to its end, so that the threads of this process take turns too.
QRecursiveMutex &updateMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QHash<QString, DirLock> &dirLocks()
{
    static QHash<QString, DirLock> locks;
    return locks;
}

QString directoryOf(const QString &fileName)
{
    const QFileInfo fi(ToLocalPath(fileName));
    const QString canonical = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? fi.absolutePath() : canonical;
}

// A copy that stops while it holds the lock must not stop this one for good: after the
// deadline the write goes ahead unlocked.
int lockDirectory(const QString &aDir)
{
    const int fd = ::open(QFile::encodeName(aDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const QDeadlineTimer deadline(10000);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    return fd;
}

QMutex &markMutex()
{
    static QMutex mutex;
    return mutex;
}

// Mark file -> its descriptor, open for the life of the process (closing any descriptor of
// the file would drop the process's lock on it).
QHash<QString, int> &marks()
{
    static QHash<QString, int> fds;
    return fds;
}

} // namespace

FileUpdateLock::FileUpdateLock(const QString &fileName) : m_dir(directoryOf(fileName))
{
    updateMutex().lock();
    DirLock &lock = dirLocks()[m_dir];
    if (lock.depth++ == 0)
        lock.fd = lockDirectory(m_dir);
}

FileUpdateLock::~FileUpdateLock()
{
    auto it = dirLocks().find(m_dir);
    if (it != dirLocks().end() && --it->depth == 0) {
        if (it->fd >= 0)
            ::close(it->fd);
        dirLocks().erase(it);
    }
    updateMutex().unlock();
}

bool MarkSharedUse(const QString &lockFileName)
{
    const QString path = QFileInfo(ToLocalPath(lockFileName)).absoluteFilePath();
    QMutexLocker guard(&markMutex());
    if (marks().contains(path))
        return true;
    // An empty file: only its lock says anything.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct flock lock {
    };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    marks().insert(path, fd);
    return true;
}

bool OtherProcessHoldsMark(const QString &lockFileName)
{
    const QString path = QFileInfo(ToLocalPath(lockFileName)).absoluteFilePath();
    QMutexLocker guard(&markMutex());
    const int fd = marks().value(path, -1);
    if (fd < 0)
        return false;
    // The locks of this process never conflict with its own test: any conflict is another's.
    struct flock probe {
    };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}
