// A MariaDB server of its own for the tests: mariadb-install-db into a temporary directory,
// mariadbd on 127.0.0.1 with a free port and its socket and pid files in that directory,
// stopped with mariadb-admin shutdown. Waits are bounded; nothing sleeps.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "keltest.h"

class MariaDBServer
{
public:
    ~MariaDBServer() { Stop(); }

    // A port on 127.0.0.1 that nothing listens on right now.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    static QString Tool(const QString &name)
    {
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                     QStringLiteral("/usr/local/bin")});
    }
    static bool Available()
    {
        return !Tool(QStringLiteral("mariadbd")).isEmpty() &&
               !Tool(QStringLiteral("mariadb-install-db")).isEmpty() &&
               !Tool(QStringLiteral("mariadb-admin")).isEmpty() && !Tool(QStringLiteral("mariadb")).isEmpty();
    }

    // Installs the data directory once, then starts the server; false with Error set on failure.
    bool Start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary directory"));
        const QString data = m_dir.filePath(QStringLiteral("data"));
        if (!QDir(data).exists()) {
            QProcess install;
            install.setProcessChannelMode(QProcess::MergedChannels);
            QStringList args = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                QStringLiteral("--auth-root-authentication-method=normal"),
                                QStringLiteral("--skip-test-db")};
            if (::geteuid() == 0)
                args << QStringLiteral("--user=root");
            args << serverOptions();
            install.setProcessEnvironment(privateTmp());
            install.start(Tool(QStringLiteral("mariadb-install-db")), args);
            if (!install.waitForFinished(120000) || install.exitCode() != 0)
                return fail(QStringLiteral("mariadb-install-db: ") +
                            QString::fromLocal8Bit(install.readAll()));
        }
        // A restart keeps the port, so that open connections find the server where it was. A port
        // found free can be taken before the server binds it (servers of other suites start at the
        // same time): the first start then tries another one.
        const bool newPort = Port == 0;
        for (int attempt = 0;; ++attempt) {
            if (newPort)
                Port = FreePort();
            QString output;
            if (launch(data, output))
                return true;
            if (!newPort || attempt == 4 || !output.contains(QLatin1String("Address already in use")))
                return fail(QStringLiteral("mariadbd: ") + output);
        }
    }

    // Runs SQL as root through the command-line client; false with Error set on failure.
    bool Sql(const QString &sql)
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(Tool(QStringLiteral("mariadb")),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                      QStringLiteral("--socket=") + socket(), QStringLiteral("-e"), sql});
        if (!client.waitForFinished(30000) || client.exitCode() != 0)
            return fail(QString::fromLocal8Bit(client.readAll()));
        return true;
    }

    void Stop()
    {
        if (!m_server || m_server->state() == QProcess::NotRunning)
            return;
        QProcess admin;
        admin.start(Tool(QStringLiteral("mariadb-admin")),
                    {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                     QStringLiteral("--socket=") + socket(), QStringLiteral("shutdown")});
        admin.waitForFinished(30000);
        if (!m_server->waitForFinished(30000))
            Kill();
    }

    // Ends the server at once, as a crash would.
    void Kill()
    {
        if (!m_server || m_server->state() == QProcess::NotRunning)
            return;
        m_server->kill();
        m_server->waitForFinished(30000);
    }

    bool Running() const { return m_server && m_server->state() == QProcess::Running; }
    // The server's process (for kill -STOP and -CONT); 0 when none runs.
    qint64 Pid() const { return Running() ? m_server->processId() : 0; }

    int Port = 0;
    QString Error;

private:
    // Starts mariadbd on Port and waits until it takes connections; its output in aOutput.
    bool launch(const QString &data, QString &aOutput)
    {
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {QStringLiteral("--no-defaults"),
                            QStringLiteral("--datadir=") + data,
                            QStringLiteral("--socket=") + socket(),
                            QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mariadbd.pid")),
                            QStringLiteral("--tmpdir=") + m_dir.path(),
                            QStringLiteral("--port=%1").arg(Port),
                            QStringLiteral("--bind-address=127.0.0.1"),
                            QStringLiteral("--skip-name-resolve")};
        if (::geteuid() == 0)
            args << QStringLiteral("--user=root");
        args << serverOptions();
        m_server->setProcessEnvironment(privateTmp());
        m_server->start(Tool(QStringLiteral("mariadbd")), args);
        if (!m_server->waitForStarted(30000)) {
            aOutput = QStringLiteral("does not start");
            return false;
        }
        // The server writes this line once it takes connections.
        QByteArray output;
        QElapsedTimer t;
        t.start();
        while (!output.contains("ready for connections")) {
            if (m_server->state() != QProcess::Running || t.elapsed() > 180000) {
                aOutput = QString::fromLocal8Bit(output + m_server->readAll());
                return false;
            }
            m_server->waitForReadyRead(1000);
            output += m_server->readAll();
        }
        return true;
    }
    QString socket() const { return m_dir.filePath(QStringLiteral("mariadbd.sock")); }
    // Temporary tables in the server's own directory, for the bootstrap too: servers of suites
    // that run in parallel must not share /tmp.
    QProcessEnvironment privateTmp() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        return env;
    }
    // Small buffers (the tests hold a few rows, and two-core machines run several servers); text
    // in Unicode, as servers are set up today.
    static QStringList serverOptions()
    {
        return {QStringLiteral("--innodb-buffer-pool-size=16M"), QStringLiteral("--innodb-log-file-size=4M"),
                QStringLiteral("--skip-log-bin"), QStringLiteral("--character-set-server=utf8mb4"),
                QStringLiteral("--collation-server=utf8mb4_general_ci")};
    }
    bool fail(const QString &text)
    {
        Error = text;
        return false;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
};

// One server shared by the tests of a suite: Start in SetUpTestSuite with the statements that
// prepare it, Stop in TearDownTestSuite, Require at the head of SetUp (the test fails under CI
// when the server binaries are missing and is skipped elsewhere; it fails when the server did not
// start). Server is nil while no server runs.
struct SharedMariaDB {
    inline static MariaDBServer *Server = nullptr;
    inline static QString StartError;

    static void Start(const QString &aSetupSql)
    {
        if (!MariaDBServer::Available())
            return;
        auto server = std::make_unique<MariaDBServer>();
        if (server->Start() && server->Sql(aSetupSql))
            Server = server.release();
        else
            StartError = server->Error;
    }
    // Start with the user the program's connections log in as: "kel", password "kel-secret".
    static void StartWithTestUser()
    {
        Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                             "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'"));
    }
    // Table kelbig.big of aRows rows (id, name of about 110 characters), made once per server.
    static bool BigTable(int aRows)
    {
        return Server->Sql(
            QStringLiteral("CREATE DATABASE IF NOT EXISTS kelbig; USE kelbig; "
                           "CREATE TABLE IF NOT EXISTS big (id INT PRIMARY KEY, name VARCHAR(120)); "
                           "INSERT IGNORE INTO big SELECT seq, CONCAT('row ', seq, ' ', "
                           "REPEAT('x', 100)) FROM seq_1_to_%1")
                .arg(aRows));
    }
    static void Stop()
    {
        delete Server;
        Server = nullptr;
    }
    static void Require()
    {
        if (!MariaDBServer::Available()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "MariaDB server binaries (mariadbd, mariadb-install-db) are missing";
            GTEST_SKIP() << "MariaDB server binaries are missing";
        }
        ASSERT_NE(Server, nullptr) << StartError.toStdString();
    }
};

// A fixture whose suite shares one server with the test user (SharedMariaDB::StartWithTestUser),
// started once the application exists and stopped after the suite.
template <class Base> class WithSharedMariaDB : public Base
{
protected:
    static void SetUpTestSuite()
    {
        ensureApplication();
        SharedMariaDB::StartWithTestUser();
    }
    static void TearDownTestSuite() { SharedMariaDB::Stop(); }
};
