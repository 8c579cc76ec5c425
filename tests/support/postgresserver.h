// A PostgreSQL server of a test program's own (initdb, pg_ctl on loopback and a free port, in a
// temporary directory), with the password of its user "kel" and the ODBC string that reaches it.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "mariadbserver.h"

inline const char *const psqlOdbcLibrary = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
inline const QString serverPassword = QStringLiteral("Kel;Pw{1}");

// A port on 127.0.0.1 that nothing listens on right now.
inline int freePort()
{
    return MariaDBServer::FreePort();
}

// A PostgreSQL server of its own: initdb into a temporary directory, pg_ctl on 127.0.0.1 and a
// free port, the socket in the same directory; as "nobody" when the tests run as root.
class PostgresServer
{
public:
    bool Start(QString &why)
    {
        const QStringList bins =
            QDir(QStringLiteral("/usr/lib/postgresql"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &v : bins)
            if (QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v))) {
                m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
                break;
            }
        if (m_bin.isEmpty() || !QFileInfo::exists(QString::fromLatin1(psqlOdbcLibrary))) {
            why = QStringLiteral(
                "PostgreSQL (postgresql) or its ODBC driver (odbc-postgresql) is not installed");
            return false;
        }
        if (!m_dir.isValid()) {
            why = QStringLiteral("no temporary directory");
            return false;
        }
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup);
        m_data = m_dir.filePath(QStringLiteral("data"));
        m_socket = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(m_socket);
        const QString pwfile = m_dir.filePath(QStringLiteral("pw"));
        {
            QFile f(pwfile);
            f.open(QIODevice::WriteOnly);
            f.write(serverPassword.toUtf8() + "\n");
        }
        if (::geteuid() == 0)
            for (const QString &p : {m_dir.path(), m_socket, pwfile})
                if (::chown(QFile::encodeName(p).constData(), 65534, 65534) != 0) {
                    why = QStringLiteral("cannot hand the directory to nobody");
                    return false;
                }
        if (!run({m_bin + QStringLiteral("initdb"), QStringLiteral("-D"), m_data, QStringLiteral("-U"),
                  QStringLiteral("kel"), QStringLiteral("--pwfile=") + pwfile,
                  QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("-N")},
                 why))
            return false;
        // A port found free can be taken before the server binds it (servers of other suites
        // start at the same time): then another one.
        for (int attempt = 0;; ++attempt) {
            Port = freePort();
            if (Resume(why)) {
                why.clear();
                return true;
            }
            QFile log(m_dir.filePath(QStringLiteral("log")));
            const bool taken =
                log.open(QIODevice::ReadOnly) && log.readAll().contains("Address already in use");
            if (attempt == 4 || !taken)
                return false;
            log.close();
            log.remove();
        }
    }
    bool Resume(QString &why)
    {
        return run(
            {m_bin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-w"),
             QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-l"),
             m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"),
             QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(Port).arg(m_socket),
             QStringLiteral("start")},
            why);
    }
    // Stops at once, as a crash would.
    void Kill()
    {
        QString ignored;
        run({m_bin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            ignored);
    }
    void Stop()
    {
        QString ignored;
        run({m_bin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
            ignored);
    }
    QString ConnectString(const QString &extra = {}) const
    {
        return QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres%2")
            .arg(Port)
            .arg(extra);
    }
    int Port = 0;

private:
    bool run(QStringList command, QString &why)
    {
        if (::geteuid() == 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                                  QStringLiteral("--")} +
                      command;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        p.start(command.takeFirst(), command);
        if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(5000);
            why = QString::fromLocal8Bit(p.readAll());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin, m_data, m_socket;
};
