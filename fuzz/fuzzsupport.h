// What fuzz targets share: a folder of its own for each input, and the check of a property.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline QString fuzzTempTemplate(const char *aTarget)
{
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/kel_fuzz_%1_XXXXXX").arg(QLatin1String(aTarget));
}

// A folder of its own for one input of a fuzz target, in memory (/dev/shm) where the system has
// it: removed with everything in it when the input is done.
class FuzzTempDir : public QTemporaryDir
{
public:
    explicit FuzzTempDir(const char *aTarget) : QTemporaryDir(fuzzTempTemplate(aTarget)) {}

    // Writes a file of the folder; answers its path, empty when it cannot be written.
    QString write(const QString &aName, const QByteArray &aBytes) const
    {
        const QString path = filePath(aName);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(aBytes) == aBytes.size() ? path : QString();
    }
    QString write(const QString &aName, const uint8_t *aData, size_t aSize) const
    {
        return write(aName, QByteArray::fromRawData(reinterpret_cast<const char *>(aData), qsizetype(aSize)));
    }
};

// A property the target checks: its failure is a finding, kept by libFuzzer as a crash.
inline void fuzzCheck(bool aHolds)
{
    if (!aHolds)
        abort();
}
