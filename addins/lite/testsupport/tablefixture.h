// Helpers of the tests that make tables: a table item with its fields under a connection, and a
// Firebird database file made by isql-fb for the embedded engine.
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>
#include <tuple>

#include "keluobject.h"

// A field of a test table: name, type, length, state bits (0 null allowed, 1 key).
using TKelTestField = std::tuple<QString, QString, int, int>;

// A new connection (type 102) in the list, applied, not saved; it does not connect on opening.
inline TKelItemObject *addTestConnection(TKelListObject *aConnections, const QString &aModel,
                                         const QString &aAlias, const QString &aDialect,
                                         const QString &aLogin = {}, const QString &aPassword = {})
{
    TKelItemObject *connection = aConnections->AddItemType(102);
    connection->BeginEdit();
    connection->GetFBN("coname")->SetString(aDialect + " " + aModel);
    connection->GetFBN("model")->SetString(aModel);
    connection->GetFBN("alias")->SetString(aAlias);
    connection->GetFBN("dialect")->SetString(aDialect);
    connection->GetFBN("login")->SetString(aLogin);
    connection->GetFBN("passwd")->SetString(aPassword);
    connection->GetFBN("conopn")->SetString("0");
    connection->ApplyEdit();
    return connection;
}

// A new table item in the connection's table list, named and with the fields, each applied.
inline TKelItemObject *addTestTable(TKelItemObject *aConnection, const QString &aName,
                                    const QList<TKelTestField> &aFields)
{
    auto *tables = dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(106, owDown));
    EXPECT_NE(tables, nullptr);
    if (!tables)
        return nullptr;
    TKelItemObject *item = tables->AddItemType(107);
    item->BeginEdit();
    item->GetFBN("name")->SetString(aName);
    item->ApplyEdit();
    auto *fields = dynamic_cast<TKelListObject *>(item->GetObjectByType(111, owDown));
    EXPECT_NE(fields, nullptr);
    for (const auto &[name, type, length, state] : aFields) {
        TKelItemObject *field = fields->AddItemType(112);
        field->BeginEdit();
        field->GetFBN("name")->SetString(name);
        field->GetFBN("type")->SetString(type);
        field->GetFBN("length")->SetString(QString::number(length));
        field->GetFBN("state")->SetString(QString::number(state));
        field->ApplyEdit();
    }
    return item;
}

// Whether isql-fb and Qt's QIBASE driver are there.
inline bool firebirdAvailable()
{
    return !QStandardPaths::findExecutable("isql-fb").isEmpty() && QSqlDatabase::isDriverAvailable("QIBASE");
}

// At the head of a test that needs Firebird: fails under CI when it is missing, skips elsewhere
// (the test then returns on IsSkipped() or HasFatalFailure()).
inline void requireFirebird()
{
    if (firebirdAvailable())
        return;
    if (qEnvironmentVariableIsSet("CI"))
        FAIL() << "Firebird (isql-fb, QIBASE) is missing";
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
