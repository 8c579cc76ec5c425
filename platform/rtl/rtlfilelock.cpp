// Locks for files that several running copies of the program share.
#include "rtlfilelock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <QtDebug>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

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

int lockWaitMs = 10000;

// The process that holds a flock on the file open as aFd, as the kernel's lock table names it:
// "1234 (Kelbase)"; empty when the table does not say (another namespace, no /proc).
QString lockHolder(int aFd)
{
    struct stat st {
    };
    if (::fstat(aFd, &st) != 0)
        return {};
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a waiter's line has "->" after the number.
    const QString file = QString::asprintf("%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                                           static_cast<unsigned long long>(st.st_ino));
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] != "FLOCK" || QString::fromLatin1(f[5]) != file)
            continue;
        const qint64 pid = f[4].toLongLong();
        if (pid <= 0 || pid == ::getpid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        return name.isEmpty() ? QString::number(pid) : QStringLiteral("%1 (%2)").arg(pid).arg(name);
    }
    return {};
}

void sayLockGivenUp(const QString &aFileName, const QString &aHolder)
{
    const QString text =
        QStringLiteral("The lock for writing %1 was not got within %2 s: %3 holds it. The file is written "
                       "without the lock.")
            .arg(QDir::toNativeSeparators(aFileName), QString::number(lockWaitMs / 1000.0),
                 aHolder.isEmpty() ? QStringLiteral("another process")
                                   : QStringLiteral("process ") + aHolder);
    if (FileLockLogHook)
        FileLockLogHook(text);
    else
        qWarning().noquote() << text;
}

// A copy that stops while it holds the lock must not stop this one for good: after the
// deadline the write goes ahead unlocked, and the log says so.
int lockDirectory(const QString &aDir, const QString &aFileName)
{
    const int fd = ::open(QFile::encodeName(aDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const QDeadlineTimer deadline(lockWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // a file system without flock: unlocked, as it always was there
        if (deadline.hasExpired()) {
            sayLockGivenUp(aFileName, lockHolder(fd));
            break;
        }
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

std::function<void(const QString &aText)> FileLockLogHook;

int SetFileUpdateLockWait(int aMilliseconds)
{
    QMutexLocker guard(&updateMutex());
    return std::exchange(lockWaitMs, aMilliseconds);
}

FileUpdateLock::FileUpdateLock(const QString &fileName) : m_dir(directoryOf(fileName))
{
    updateMutex().lock();
    // No reference into the table across the wait: what the log hook does may lock elsewhere.
    if (dirLocks()[m_dir].depth++ == 0) {
        const int fd = lockDirectory(m_dir, ToLocalPath(fileName));
        dirLocks()[m_dir].fd = fd;
    }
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
