// Layout database files that cannot be opened, as start-up meets them: held by another process,
// damaged, or where no file can be made. Each case leaves the file's bytes for the test to compare.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Another process holding an exclusive lock on an SQLite file until it is freed.
class SqliteLockHolder
{
public:
    explicit SqliteLockHolder(const QString &aFile)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sqlite3, sys\n"
                                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                        "c.execute('BEGIN EXCLUSIVE')\n"
                                        "c.execute('CREATE TABLE IF NOT EXISTS held (x)')\n"
                                        "print('locked', flush=True)\n"
                                        "sys.stdin.read()\n"),
                         aFile});
        // A generous bound: the lock is there once the line arrives.
        while (m_process.state() != QProcess::NotRunning && !m_output.contains("locked") &&
               m_process.waitForReadyRead(30000))
            m_output += m_process.readAllStandardOutput();
    }
    ~SqliteLockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    bool Locked() const { return m_output.contains("locked"); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// One way for a layout file to be unusable. make prepares it at aFile and may return an object
// that keeps the fault alive (a lock) until the test ends.
struct LayoutFault {
    const char *name;
    const char *reason; // part of the reported text
    std::function<std::shared_ptr<void>(const QString &aFile)> make;
};

inline QByteArray fileBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::vector<LayoutFault> layoutFaults()
{
    return {
        {"locked by another process", "locked",
         [](const QString &aFile) -> std::shared_ptr<void> {
             QDir().mkpath(QFileInfo(aFile).absolutePath());
             auto holder = std::make_shared<SqliteLockHolder>(aFile);
             EXPECT_TRUE(holder->Locked());
             return holder;
         }},
        {"damaged header", "not a database",
         [](const QString &aFile) -> std::shared_ptr<void> {
             QDir().mkpath(QFileInfo(aFile).absolutePath());
             QFile f(aFile);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("SQLite format 2\0", 16) + QByteArray(4080, '\x5a'));
             return nullptr;
         }},
        {"directory where no file can be made", "Cannot create directory",
         [](const QString &aFile) -> std::shared_ptr<void> {
             // Root may write into read-only directories: a plain file where the directory must
             // be stops the first start as a read-only directory does.
             const QString dir = QFileInfo(aFile).absolutePath();
             QDir().mkpath(QFileInfo(dir).absolutePath());
             QFile blocker(dir);
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return nullptr;
         }},
        {"a directory in place of the file", "directory",
         [](const QString &aFile) -> std::shared_ptr<void> {
             QDir().mkpath(aFile);
             return nullptr;
         }},
    };
}
