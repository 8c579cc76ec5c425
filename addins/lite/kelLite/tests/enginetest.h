// Tests of the Lite add-in on one database engine: the engine's own client library beside the
// program under test, and the start of such a test.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <functional>

#include "dialecttest.h"
#include "keluobject.h"
#include "serverenvironment.h"

// The MariaDB and PostgreSQL servers of an engine test program, started once for it: MariaDB's
// user "kel" has the password "pw".
inline const auto *const engineServers = ::testing::AddGlobalTestEnvironment(
    new ServerEnvironment("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'pw'; "
                          "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'"));

// The engine's own client library (Qt's driver for the engine): a connection opened afresh for
// each look, so that it sees what was committed; statements run and rows read through it.
struct EngineClient {
    QString driver;   // "QSQLITE", "QPSQL", "QMYSQL", "QIBASE"
    QString database; // the file, or the server's database
    QString login, password;
    int port = 0; // a server's on 127.0.0.1; 0 for a file
    const QString name = QUuid::createUuid().toString();

    ~EngineClient() { QSqlDatabase::removeDatabase(name); }

    QSqlDatabase open()
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(driver, name);
        db.close();
        if (port) {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port);
        }
        db.setDatabaseName(database);
        db.setUserName(login);
        db.setPassword(password);
        db.open();
        return db;
    }
    // Runs each statement; the first error (with its statement), or empty.
    QString exec(const QStringList &aStatements)
    {
        QSqlDatabase db = open();
        if (!db.isOpen())
            return db.lastError().text();
        QString error;
        for (const QString &statement : aStatements) {
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                error = statement + QStringLiteral(": ") + q.lastError().text();
                break;
            }
        }
        db.close();
        return error;
    }
    // The rows of a query, columns joined with "|" (each trimmed); "ERROR ..." when it fails.
    QStringList rows(const QString &aSql)
    {
        QSqlDatabase db = open();
        QStringList result;
        {
            QSqlQuery q(db);
            if (!q.exec(aSql))
                return {QStringLiteral("ERROR ") + q.lastError().text()};
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << q.value(i).toString().trimmed();
                result << columns.join(u'|');
            }
        }
        db.close();
        return result;
    }
};

// The dialects and the Lite add-in started, every error reported collected in `errors`
// ("code: text"), and the engine's database made by aMake (why it cannot run, or empty): a test
// whose engine cannot run here is skipped, and fails under CI.
class EngineTest : public DialectTest
{
protected:
    void startOn(const char *aEngine, const std::function<QString()> &aMake)
    {
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        kelError->OnError = [this](const QString &aText, TSetKelRaiseType) {
            errors << kelError->Code + QStringLiteral(": ") + aText;
        };
        const QString why = aMake();
        if (!why.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << aEngine << " cannot run: " << why.toStdString();
            GTEST_SKIP() << aEngine << " cannot run: " << why.toStdString();
        }
    }
    static void edit(TKelItemObject *aRow, const QString &aField, const QString &aValue)
    {
        aRow->BeginEdit();
        aRow->GetFBN(aField)->SetString(aValue);
        aRow->ApplyEdit();
    }

    TKelListObject *connections = nullptr;
    QStringList errors;
    EngineClient own; // the engine's own client library on the test's database
};
