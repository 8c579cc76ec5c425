// A file system that is really full, for tests of writers: a tmpfs (64 kB unless told otherwise)
// mounted for the test and filled to its last byte. Mounting needs root; elsewhere the test is
// skipped, saying why.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class FullDisk
{
public:
    explicit FullDisk(int aKilobytes = 64)
    {
        const QByteArray options = "size=" + QByteArray::number(aKilobytes) + 'k';
        if (!m_dir.isValid())
            m_why = QStringLiteral("no temporary directory");
        else if (::geteuid() != 0)
            m_why = QStringLiteral("a full file system is a tmpfs mounted for the test, which needs root");
        else if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                         options.constData()) != 0)
            m_why = QStringLiteral("mounting a tmpfs failed: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path() + u'/'; }

    // Takes every free byte: what is written after this fails with "No space left on device".
    void fill() const
    {
        const int fd = ::open(QFile::encodeName(path() + QStringLiteral(".filler")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }
    // Gives back aBytes of the filler (whole pages), so that a write finds that much room and no more.
    void giveBack(qint64 aBytes) const
    {
        struct stat st {
        };
        const QByteArray filler = QFile::encodeName(path() + QStringLiteral(".filler"));
        if (::stat(filler.constData(), &st) == 0 && st.st_size > aBytes)
            ::truncate(filler.constData(), st.st_size - aBytes);
    }

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
};

// Writes a file of the test's own (before the disk is filled).
inline void putFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(aBytes);
}

inline QByteArray fileBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
