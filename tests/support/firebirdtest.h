// Firebird's embedded engine for the tests: whether it is there, and a new database file made by
// isql-fb in a test's directory (lock and temporary files beside it).
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

// Whether isql-fb is there (the program reaches Firebird through the client library itself).
inline bool firebirdAvailable()
{
    return !QStandardPaths::findExecutable("isql-fb").isEmpty();
}

// At the head of a test that needs Firebird: fails under CI when it is missing, skips elsewhere
// (the test then returns on IsSkipped() or HasFatalFailure()).
inline void requireFirebird()
{
    if (firebirdAvailable())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        FAIL() << "Firebird (isql-fb) is missing";
    GTEST_SKIP() << "Firebird is not installed";
}

// A new Firebird database "data.fdb" below aDir/fb (lock and temporary files there too); its
// path, or empty with aWhy set.
inline QString makeFirebirdDatabase(const QString &aDir, QString &aWhy)
{
    const QString base = QDir(aDir).filePath("fb") + u'/';
    QDir().mkpath(base + "lock");
    QDir().mkpath(base + "tmp");
    qputenv("FIREBIRD_LOCK", QFile::encodeName(base + "lock"));
    qputenv("FIREBIRD_TMP", QFile::encodeName(base + "tmp"));
    const QString file = base + "data.fdb";
    QProcess create;
    create.start(QStandardPaths::findExecutable("isql-fb"), {"-q"});
    create.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n")
                     .arg(file)
                     .toUtf8());
    create.closeWriteChannel();
    if (!create.waitForFinished(60000) || !QFile::exists(file)) {
        aWhy = QString::fromLocal8Bit(create.readAllStandardError());
        return {};
    }
    return file;
}
