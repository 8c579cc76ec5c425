// A Firebird server of the test's own: /usr/sbin/firebird on 127.0.0.1 with a free port, its
// configuration, users database (SYSDBA with a password of the test's) and lock files in a
// temporary directory; the engine's libraries and messages are the installed ones. Waits are
// bounded; nothing sleeps.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "mariadbserver.h"

class FirebirdServer
{
public:
    ~FirebirdServer() { Stop(); }

    static QString Binary() { return QStringLiteral("/usr/sbin/firebird"); }
    static QString EngineDir() { return QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"); }
    static bool Available()
    {
        return QFile::exists(Binary()) && QDir(EngineDir()).exists() &&
               !QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty();
    }

    // Makes the server's directory and starts it; false with Error set on failure.
    bool Start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary directory"));
        const QString root = m_dir.path();
        QDir().mkpath(root + QStringLiteral("/lock"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        for (const char *name : {"plugins", "UDF", "firebird.msg", "lib", "plugins.conf"})
            QFile::link(EngineDir() + u'/' + QLatin1String(name), root + u'/' + QLatin1String(name));
        // The character sets' module is found only as a file of the server's own directory.
        QDir().mkpath(root + QStringLiteral("/intl"));
        QFile::copy(EngineDir() + QStringLiteral("/intl/libfbintl.so"),
                    root + QStringLiteral("/intl/libfbintl.so"));
        QFile::link(EngineDir() + QStringLiteral("/intl/fbintl.conf"),
                    root + QStringLiteral("/intl/fbintl.conf"));
        QFile conf(root + QStringLiteral("/firebird.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write firebird.conf"));
        conf.write(QStringLiteral("SecurityDatabase = %1/security3.fdb\nRemoteBindAddress = 127.0.0.1\n"
                                  "UdfAccess = None\n")
                       .arg(root)
                       .toUtf8());
        conf.close();
        QFile(root + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);
        // The users database, made by the embedded engine under this configuration.
        if (!isql({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                  QStringLiteral("CREATE DATABASE '%1/security3.fdb';\nCREATE USER SYSDBA PASSWORD '%2';\n"
                                 "COMMIT;\n")
                      .arg(root, Password),
                  true))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Port = MariaDBServer::FreePort();
            m_server = std::make_unique<QProcess>();
            m_server->setProcessChannelMode(QProcess::MergedChannels);
            m_server->setProcessEnvironment(environment());
            m_server->start(Binary(), {QStringLiteral("-p"), QString::number(Port), QStringLiteral("-e"),
                                       root, QStringLiteral("-el"), root + QStringLiteral("/lock")});
            if (!m_server->waitForStarted(30000))
                return fail(QStringLiteral("firebird does not start"));
            QElapsedTimer t;
            t.start();
            while (m_server->state() == QProcess::Running && t.elapsed() < 30000) {
                if (listening())
                    return true;
                m_server->waitForFinished(100);
            }
            Error = QString::fromLocal8Bit(m_server->readAll());
            Stop();
        }
        return fail(QStringLiteral("firebird: ") + Error);
    }

    // A new database aName.fdb in the server's directory, made through the server, with aSql run
    // in it; its path, or empty with Error set.
    QString MakeDatabase(const QString &aName, const QString &aSql = {})
    {
        const QString file = m_dir.filePath(aName + QStringLiteral(".fdb"));
        QString sql =
            QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2' DEFAULT CHARACTER SET UTF8;\n")
                .arg(Locator(file), Password);
        if (!aSql.isEmpty())
            sql += QStringLiteral("SET TERM ^ ;\n") + aSql + QStringLiteral("^\nCOMMIT^\n");
        if (!isql({QStringLiteral("-q")}, sql, false))
            return {};
        return file;
    }

    // The locator of a database file on this server, through aPort (another port: a proxy).
    QString Locator(const QString &aFile, int aPort = 0) const
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(aPort ? aPort : Port).arg(aFile);
    }

    void Stop()
    {
        if (!m_server || m_server->state() == QProcess::NotRunning)
            return;
        m_server->terminate();
        if (!m_server->waitForFinished(30000)) {
            m_server->kill();
            m_server->waitForFinished(30000);
        }
    }
    // The server's process (for kill -STOP and -CONT); 0 when none runs.
    qint64 Pid() const
    {
        return m_server && m_server->state() == QProcess::Running ? m_server->processId() : 0;
    }

    int Port = 0;
    const QString Password = QStringLiteral("kelfb");
    QString Error;

private:
    bool listening() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(Port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("tmp")));
        return env;
    }
    // Runs isql-fb with aInput; aEmbedded under the server's configuration, else as a client.
    bool isql(const QStringList &aArgs, const QString &aInput, bool aEmbedded)
    {
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = aEmbedded ? environment() : QProcessEnvironment::systemEnvironment();
        if (!aEmbedded) {
            env.remove(QStringLiteral("FIREBIRD"));
            env.remove(QStringLiteral("FIREBIRD_LOCK"));
        }
        isql.setProcessEnvironment(env);
        isql.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), aArgs);
        isql.write(aInput.toUtf8());
        isql.closeWriteChannel();
        if (!isql.waitForFinished(180000))
            return fail(QStringLiteral("isql-fb does not end"));
        const QString output = QString::fromLocal8Bit(isql.readAll());
        if (isql.exitCode() != 0 || output.contains(QLatin1String("Statement failed")))
            return fail(QStringLiteral("isql-fb: ") + output);
        return true;
    }
    bool fail(const QString &text)
    {
        Error = text;
        return false;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
};

// At the head of a test that needs a Firebird server: fails under CI when it is missing, skips
// elsewhere (the test then returns on IsSkipped() or HasFatalFailure()).
inline void requireFirebirdServer()
{
    if (FirebirdServer::Available())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        FAIL() << "The Firebird server (/usr/sbin/firebird) is missing";
    GTEST_SKIP() << "The Firebird server is not installed";
}
