// An FTP server of a test's own: pyftpdlib (ftpserver.py) on 127.0.0.1 and a free port over a
// temporary directory, one user with full rights; optionally with crafted listing lines.
#pragma once

#include "keltest.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

class FtpServer
{
public:
    ~FtpServer() { Stop(); }

    // Starts the server over Root(); aListing: lines every LIST answers first. False with the
    // reason when it does not come up.
    bool Start(QString &why, const QByteArray &aListing = {})
    {
        if (!m_dir.isValid()) {
            why = QStringLiteral("no temporary directory");
            return false;
        }
        QDir().mkpath(Root());
        QStringList args{kelSourceRoot() + QStringLiteral("/tests/support/ftpserver.py"), Root(), User,
                         Password};
        if (Port > 0)
            args << QString::number(Port);
        if (!aListing.isEmpty()) {
            const QString file = m_dir.filePath(QStringLiteral("listing.txt"));
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(aListing) != aListing.size()) {
                why = QStringLiteral("cannot write the listing file");
                return false;
            }
            args << QStringLiteral("--listing") << file;
        }
        args << QStringLiteral("--pause-on") << pauseFile() << QStringLiteral("--refuse") << refuseFile();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(60000)) {
            why = QStringLiteral("python3 does not start");
            return false;
        }
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000)) {
                why = QStringLiteral("the FTP server (python3-pyftpdlib) did not come up: ") +
                      QString::fromUtf8(ServerLog());
                m_process.kill();
                m_process.waitForFinished();
                return false;
            }
        Port = m_process.readLine().trimmed().toInt();
        return Port > 0;
    }
    // Ends the server at once (as a crash would).
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(60000);
        }
    }
    // The server's process (for kill -STOP and -CONT); 0 when none runs.
    qint64 Pid() const { return m_process.state() == QProcess::Running ? m_process.processId() : 0; }
    // Stops the server answering (SIGSTOP: its sockets stay open, nothing moves) and lets it go
    // on; a paused server still ends with the test (Stop kills it).
    void Pause() const { sendSignal(SIGSTOP); }
    void Continue() const { sendSignal(SIGCONT); }
    // The server stops itself (as Pause) when the command aCommand (e.g. "DELE") next comes, before
    // doing it, or with "DATA" once the first bytes of an upload are in its file; Continue lets
    // it go on.
    bool PauseOn(const QByteArray &aCommand) const
    {
        QFile f(pauseFile());
        return f.open(QIODevice::WriteOnly) && f.write(aCommand + '\n') == aCommand.size() + 1;
    }
    // The server answers the commands aCommands (e.g. "DELE") with 550 and does not do them.
    bool Refuse(const QByteArray &aCommands) const
    {
        QFile f(refuseFile());
        return f.open(QIODevice::WriteOnly) && f.write(aCommands + '\n') == aCommands.size() + 1;
    }
    QString Root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString Path(const QString &aRelative) const { return Root() + u'/' + aRelative; }
    QByteArray ServerLog() const
    {
        QFile f(m_dir.filePath(QStringLiteral("server.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes a file below the root (directories made).
    void Put(const QString &aRelative, const QByteArray &aData) const
    {
        QDir().mkpath(QFileInfo(Path(aRelative)).absolutePath());
        QFile f(Path(aRelative));
        if (f.open(QIODevice::WriteOnly))
            f.write(aData);
    }
    QByteArray Read(const QString &aRelative) const
    {
        QFile f(Path(aRelative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString User = QStringLiteral("kel");
    QString Password = QStringLiteral("Ftp;Pw 1");
    int Port = 0; // 0 before Start: a free one is taken

private:
    QString pauseFile() const { return m_dir.filePath(QStringLiteral("pause-on.txt")); }
    QString refuseFile() const { return m_dir.filePath(QStringLiteral("refuse.txt")); }
    void sendSignal(int aSignal) const
    {
        if (const qint64 pid = Pid())
            ::kill(pid_t(pid), aSignal);
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};
