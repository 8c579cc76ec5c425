// A file as it was read into an editor.
#include "rtlfileasread.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "rtlpaths.h"

namespace
{

// Take and ChangedSince both pass names through here, so one file given as a relative and as an
// absolute path compares equal.
QString localPath(const QString &aFileName)
{
    return QFileInfo(ToLocalPath(aFileName)).absoluteFilePath();
}

// The checksum of the file's bytes; empty when it cannot be read.
QByteArray checksumOf(const QString &aPath, bool &aRead)
{
    QFile file(aPath);
    aRead = false;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    aRead = true;
    return hash.result();
}

} // namespace

void FileAsRead::Take(const QString &fileName)
{
    // Cleared first, so that each early return below leaves nothing noted, not the previous file.
    m_known = false;
    m_fileName = localPath(fileName);
    const QFileInfo info(m_fileName);
    if (!info.isFile())
        return;
    bool read = false;
    m_checksum = checksumOf(m_fileName, read);
    if (!read)
        return;
    m_size = info.size();
    m_known = true;
}

bool FileAsRead::ChangedSince(const QString &fileName) const
{
    if (!m_known)
        return false;
    const QString path = localPath(fileName);
    if (path != m_fileName)
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // A different size settles it without reading the file.
    if (!info.isFile() || info.size() != m_size)
        return true;
    bool read = false;
    const QByteArray now = checksumOf(path, read);
    // A file that is there but cannot be read counts as changed, since nothing shows its bytes are
    // the same.
    return !read || now != m_checksum;
}
