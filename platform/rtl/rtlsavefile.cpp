// Whole-file writes through a file beside the target and a rename; appends checked to the byte.
#include "rtlsavefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "rtlexceptions.h"
#include "rtlpaths.h"

QString WriteFailure(const QString &fileName, int err)
{
    return QStringLiteral("Cannot write file \"%1\": %2")
        .arg(fileName, QString::fromLocal8Bit(std::strerror(err)));
}

namespace
{

[[noreturn]] void fail(const QString &fileName, int err)
{
    throw EInOutError(WriteFailure(fileName, err));
}

} // namespace

void CreateNewFile(const QString &fileName, int newFileMode)
{
    // O_EXCL: an existing name, a link too, fails instead of being opened
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(newFileMode));
    if (fd < 0)
        fail(fileName, errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(fileName).constData());
        fail(fileName, err);
    }
}

namespace
{

// Every byte or the error: a short write on a full disk is a failure, not a smaller file.
bool writeAll(int fd, const QByteArray &bytes, int &err)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool syncAndClose(int fd, int &err)
{
    bool ok = true;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    return ok;
}

// The directory does not take a new file: the space the new contents need beyond the old size
// is reserved first, so that a full disk fails before a byte of the old contents changes.
void rewriteInPlace(const QString &fileName, const QByteArray &path, const QByteArray &bytes, off_t oldSize,
                    int privateMode)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fail(fileName, errno);
    int err = 0;
    if (bytes.size() > oldSize) {
        const int r = ::posix_fallocate(fd, oldSize, off_t(bytes.size()) - oldSize);
        if (r != 0) {
            ::close(fd);
            fail(fileName, r);
        }
    }
    bool ok = privateMode < 0 || ::fchmod(fd, mode_t(privateMode)) == 0;
    if (!ok)
        err = errno;
    ok = ok && writeAll(fd, bytes, err);
    if (ok && ::ftruncate(fd, off_t(bytes.size())) != 0) {
        err = errno;
        ok = false;
    }
    ok = syncAndClose(fd, err) && ok;
    if (!ok)
        fail(fileName, err);
}

// Whether the name still leads to the open file.
bool namesFile(int fd, const QByteArray &path)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The temporary files of saves of the target that never ended (the program killed while it
// wrote): ".<name>.<letters and digits>.tmp" beside it, of this user, that no save holds
// locked. Looked for once per target and program run; other files are never touched.
void removeStaleTemporaries(const QString &dir, const QString &name)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        QMutexLocker guard(&lock);
        if (swept.contains(dir + u'/' + name))
            return;
        swept.insert(dir + u'/' + name);
    }
    const QString prefix = u'.' + name + u'.';
    const QString suffix = QStringLiteral(".tmp");
    const QStringList entries =
        QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (!entry.startsWith(prefix) || entry.size() <= prefix.size() + suffix.size())
            continue;
        const QStringView middle =
            QStringView(entry).mid(prefix.size(), entry.size() - prefix.size() - suffix.size());
        if (middle.size() > 13 || !std::all_of(middle.begin(), middle.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
            }))
            continue;
        const QByteArray path = QFile::encodeName(dir + u'/' + entry);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

void RemoveKilledSaveTemporaries(const QString &fileName)
{
    const QFileInfo fi(fileName);
    removeStaleTemporaries(fi.absolutePath(), fi.fileName());
}

namespace
{

// A new file beside the target, ".<name>.<letters and digits>.tmp", made and locked; -1 and errno when
// none can be made.
int openTemporary(const QByteArray &base, int mode, QByteArray &tmp)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
        if (fd < 0 && errno != EEXIST)
            break;
        // Locked while it is written, until the process ends however it ends: the saves of
        // other runs leave it alone. Taken for stale in the moment before the lock: a new name.
        if (fd >= 0 &&
            ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !namesFile(fd, tmp))) {
            ::close(fd);
            fd = -1;
            errno = EEXIST;
        }
    }
    return fd;
}

bool readAll(int fd, QByteArray &bytes, int &err)
{
    bytes.clear();
    char buffer[65536];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, n);
        at += n;
    }
}

} // namespace

// An unbuffered device on the stream: nothing waits in a buffer that could fail unseen.
class SaveFileStream::StreamDevice : public QIODevice
{
public:
    explicit StreamDevice(SaveFileStream *owner) : m_owner(owner)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_owner->Write(data, size))
            return size;
        setErrorString(m_owner->Error());
        return -1;
    }

private:
    SaveFileStream *m_owner;
};

SaveFileStream::SaveFileStream(const QString &fileName, int newFileMode, bool privateFile)
    : m_fileName(fileName)
{
    QString local = ToLocalPath(fileName);
    const QFileInfo link(local);
    if (link.isSymLink() && !link.symLinkTarget().isEmpty())
        local = link.symLinkTarget();
    const QFileInfo fi(local);
    m_path = QFile::encodeName(fi.absoluteFilePath());
    struct stat st {
    };
    m_exists = ::stat(m_path.constData(), &st) == 0;
    if (m_exists && S_ISDIR(st.st_mode))
        fail(fileName, EISDIR);
    if (m_exists) {
        m_uid = st.st_uid;
        m_gid = st.st_gid;
        m_oldSize = qint64(st.st_size);
    }
    if (m_exists || privateFile)
        m_mode = privateFile ? newFileMode : int(st.st_mode & 07777);
    removeStaleTemporaries(fi.absolutePath(), fi.fileName());
    // Private until complete; an existing file's mode is put on it at Commit.
    m_fd = openTemporary(QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()),
                         m_exists && !privateFile ? 0600 : newFileMode, m_tmp);
    if (m_fd >= 0)
        return;
    const int err = errno;
    m_tmp.clear();
    if ((err == EACCES || err == EPERM) && m_exists && ::access(m_path.constData(), W_OK) == 0) {
        m_inPlace = true;
        m_inPlaceMode = privateFile ? newFileMode : -1;
        m_tmp = QFile::encodeName(QDir::tempPath() + QStringLiteral("/.kelbase-save-XXXXXX"));
        m_fd = ::mkostemp(m_tmp.data(), O_CLOEXEC);
        if (m_fd >= 0)
            return;
        const int tmpErr = errno;
        m_tmp.clear();
        fail(fileName, tmpErr);
    }
    fail(fileName, err);
}

SaveFileStream::~SaveFileStream()
{
    Abandon();
}

bool SaveFileStream::Write(const char *data, qint64 size)
{
    if (m_err != 0)
        return false;
    int err = EBADF;
    if (m_fd >= 0 && writeAll(m_fd, QByteArray::fromRawData(data, qsizetype(size)), err))
        return true;
    m_err = err;
    return false;
}

QIODevice *SaveFileStream::Device()
{
    if (!m_device)
        m_device = std::make_unique<StreamDevice>(this);
    return m_device.get();
}

QString SaveFileStream::TempPath()
{
    return QFile::decodeName(m_tmp);
}

QString SaveFileStream::Error() const
{
    return m_err ? WriteFailure(m_fileName, m_err) : QString();
}

void SaveFileStream::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tmp.isEmpty())
        ::unlink(m_tmp.constData());
    m_tmp.clear();
}

void SaveFileStream::Commit()
{
    int err = m_err;
    if (err == 0 && (m_tmp.isEmpty() || m_fd < 0))
        err = EBADF; // committed or abandoned before
    // A library may have put a file of its own at the temporary path: that one is taken.
    if (err == 0 && !namesFile(m_fd, m_tmp)) {
        ::close(m_fd);
        m_fd = ::open(m_tmp.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            err = errno;
    }
    if (m_inPlace) {
        QByteArray bytes;
        if (err == 0)
            readAll(m_fd, bytes, err);
        Abandon();
        if (err != 0)
            fail(m_fileName, err);
        rewriteInPlace(m_fileName, m_path, bytes, off_t(m_oldSize), m_inPlaceMode);
        return;
    }
    if (err == 0 && m_mode >= 0) {
        if (::fchmod(m_fd, mode_t(m_mode)) != 0)
            err = errno;
        // Someone else's file (the administrator editing it) stays theirs where we may do so.
        if (err == 0 && m_exists && (m_uid != ::geteuid() || m_gid != ::getegid()) &&
            ::fchown(m_fd, m_uid, m_gid)) {
        }
    }
    if (err == 0) {
        const int fd = std::exchange(m_fd, -1);
        if (syncAndClose(fd, err) && ::rename(m_tmp.constData(), m_path.constData()) != 0)
            err = errno;
    }
    if (err != 0) {
        Abandon();
        fail(m_fileName, err);
    }
    m_tmp.clear();
}

void SaveFileBytes(const QString &fileName, const QByteArray &bytes, int newFileMode, bool privateFile)
{
    SaveFileStream out(fileName, newFileMode, privateFile);
    out.Write(bytes);
    out.Commit();
}

void SaveFileStream::WriteFile(const QString &source)
{
    QFile in(ToLocalPath(source));
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(source, in.errorString()));
    char buffer[65536];
    qint64 n = 0;
    while ((n = in.read(buffer, sizeof buffer)) > 0)
        if (!Write(buffer, n))
            return; // Commit says why
    if (n < 0)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(source, in.errorString()));
}

void SaveFileCopy(const QString &source, const QString &target)
{
    // The copy gets the source's rights, less the umask.
    struct stat st {
    };
    const bool known = ::stat(QFile::encodeName(ToLocalPath(source)).constData(), &st) == 0;
    SaveFileStream out(target, known ? int(st.st_mode & 0777) : 0666);
    out.WriteFile(source);
    out.Commit();
}

namespace
{

// A name looked up this long ago is looked up again, whatever the change notes say: they do not
// see a directory higher up the path moved or a file system that does not send them.
constexpr qint64 lookUpEveryMs = 1000;

qint64 monotonicMs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

AppendingFile::~AppendingFile()
{
    close();
}

const QByteArray &AppendingFile::pathOf(const QString &fileName)
{
    if (fileName != m_name) {
        m_namePath = QFile::encodeName(ToLocalPath(fileName));
        m_name = fileName;
    }
    return m_namePath;
}

// No change note that could mean the name leads elsewhere now, and the last look-up recent.
bool AppendingFile::unchanged()
{
    if (m_notify < 0)
        return false;
    alignas(struct inotify_event) char buf[4096];
    bool moved = false;
    while (true) {
        const ssize_t n = ::read(m_notify, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            moved = moved || n == 0 || errno != EAGAIN;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(buf + at);
            at += ssize_t(sizeof(struct inotify_event) + e->len);
            // other names in the directory come and go without touching ours
            if (e->len == 0 || std::strcmp(e->name, m_baseName.constData()) == 0)
                moved = true;
        }
    }
    return !moved && monotonicMs() - m_lookedUpAt < lookUpEveryMs;
}

bool AppendingFile::holds(const QByteArray &path)
{
    if (m_fd < 0 || path != m_path)
        return false;
    if (unchanged())
        return true;
    struct stat st;
    const qint64 now = monotonicMs();
    const bool same =
        ::stat(path.constData(), &st) == 0 && quint64(st.st_dev) == m_dev && quint64(st.st_ino) == m_ino;
    m_lookedUpAt = same ? now : 0; // the name leads elsewhere: no note will say so again
    return same;
}

// Change notes from here on for the open file (moved, removed, its links or rights changed) and
// its directory (entries of its name made, removed or moved; the directory itself moved).
void AppendingFile::watch()
{
    m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notify < 0)
        return;
    const qsizetype slash = m_path.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_path.left(slash);
    m_baseName = m_path.mid(slash + 1);
    const bool watched =
        ::inotify_add_watch(m_notify, m_path.constData(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB) >= 0 &&
        ::inotify_add_watch(m_notify, dir.constData(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF |
                                IN_DELETE_SELF) >= 0;
    if (!watched) {
        ::close(m_notify);
        m_notify = -1;
    }
}

void AppendingFile::close()
{
    m_verified = false;
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_notify >= 0)
        ::close(m_notify);
    m_fd = -1;
    m_notify = -1;
    m_path.clear();
}

bool AppendingFile::Holds(const QString &fileName)
{
    QMutexLocker lock(&m_lock);
    m_verified = holds(pathOf(fileName));
    return m_verified;
}

void AppendingFile::Close()
{
    QMutexLocker lock(&m_lock);
    close();
}

namespace
{

// Appends all bytes; a part that went in before the disk filled is taken off again, so the file
// ends as it did, not in a cut record.
bool appendAll(int fd, const QByteArray &bytes, int &err)
{
    struct stat before {
    };
    const bool sized = ::fstat(fd, &before) == 0;
    const bool ok = writeAll(fd, bytes, err);
    if (!ok && sized)
        (void)::ftruncate(fd, before.st_size);
    return ok;
}

} // namespace

bool AppendingFile::Append(const QString &fileName, const QByteArray &bytes, int newFileMode, QString *error)
{
    QMutexLocker lock(&m_lock);
    const QByteArray path = pathOf(fileName);
    int err = 0;
    // Holds just said yes for this name: no second look-up
    const bool verified = std::exchange(m_verified, false) && path == m_path;
    if (!verified && !holds(path)) {
        close();
        m_fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_t(newFileMode));
        struct stat st;
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
            m_path = path;
            m_dev = quint64(st.st_dev);
            m_ino = quint64(st.st_ino);
            watch();
            // looked up once the notes are asked for: a move just before them is seen next time
            m_lookedUpAt = 0;
        } else {
            err = errno;
            close();
        }
    }
    const bool ok = m_fd >= 0 && appendAll(m_fd, bytes, err);
    if (!ok) {
        close(); // opened afresh next time: the disk may have room again
        if (error)
            *error = WriteFailure(fileName, err);
    }
    return ok;
}

bool AppendFileBytes(const QString &fileName, const QByteArray &bytes, int newFileMode, QString *error)
{
    const QByteArray path = QFile::encodeName(ToLocalPath(fileName));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_t(newFileMode));
    int err = 0;
    bool ok = fd >= 0;
    if (!ok)
        err = errno;
    else {
        ok = appendAll(fd, bytes, err);
        if (::close(fd) != 0 && ok) {
            err = errno;
            ok = false;
        }
    }
    if (!ok && error)
        *error = WriteFailure(fileName, err);
    return ok;
}
