// What the tests that run each case on every model share: the servers and files the engines need,
// made once for the program (Firebird's embedded engine and a database to copy, the MariaDB
// server with the test user "kel", a PostgreSQL server, the user's own odbc.ini in a temporary
// directory), the skip of a case whose engine cannot run here, and the names of the cases.
#pragma once

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

#include "firebirddb.h"
#include "keltest.h"
#include "mariadbserver.h"
#include "postgresserver.h"

struct EngineServers {
    QTemporaryDir dir;
    QString firebirdTemplate;
    QString firebirdProblem;
    PostgresServer *postgres = nullptr;
    QString postgresProblem;
    int files = 0;

    // A new file name in the directory: "db1.sqlite", "db2.fdb", ...
    QString newFile(const QString &suffix)
    {
        return dir.filePath(QStringLiteral("db%1.%2").arg(++files).arg(suffix));
    }

    void Start()
    {
        ensureApplication();
        QDir(dir.path()).mkpath(QStringLiteral("lock"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(dir.path()));
        firebirdTemplate = dir.filePath(QStringLiteral("template.fdb"));
        firebirdProblem = QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))
                              ? CreateFirebirdDatabase(firebirdTemplate)
                              : QStringLiteral("Qt's QIBASE driver is not installed");
        SharedMariaDB::StartWithTestUser();
        postgres = new PostgresServer;
        if (!postgres->Start(postgresProblem)) {
            delete postgres;
            postgres = nullptr;
        }
    }
    void Stop()
    {
        SharedMariaDB::Stop();
        if (postgres)
            postgres->Stop();
        delete postgres;
        postgres = nullptr;
    }
    // The user's own odbc.ini (its data sources) holds the text.
    void WriteOdbcIni(const QString &text)
    {
        const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        f.close();
        qputenv("ODBCINI", QFile::encodeName(ini));
    }
};

// Skips the case (fails it under CI) when why says its engine cannot run here.
#define KEL_REQUIRE_ENGINE(name, why)                                                                        \
    do {                                                                                                     \
        const QString whyNot = (why);                                                                        \
        if (!whyNot.isEmpty()) {                                                                             \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                FAIL() << (name) << " cannot run: " << whyNot.toStdString();                                 \
            GTEST_SKIP() << (name) << " cannot run: " << whyNot.toStdString();                               \
        }                                                                                                    \
    } while (false)

// The name of a case: the engine's name in letters only.
inline std::string EngineCaseName(const char *name)
{
    QString letters = QString::fromLatin1(name);
    letters.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    return letters.toStdString();
}
