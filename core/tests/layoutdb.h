// A layout database in a temporary directory for the storage tests, opened through the
// "NATIVE-SQLITE" model, with a second plain connection that reads what is committed.
#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include "udbtools.h"

class LayoutDb
{
public:
    LayoutDb()
    {
        file = dir.filePath(QStringLiteral("layout.sqlite"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        db = OpenDbModel(QStringLiteral("NATIVE-SQLITE"), file, QString(), QString());
        connectionName = QUuid::createUuid().toString();
    }
    ~LayoutDb()
    {
        db.reset();
        QSqlDatabase::removeDatabase(connectionName);
    }

    // Rows of a query on committed data, each row's columns joined with "|".
    QStringList query(const QString &aSql)
    {
        QStringList result;
        {
            QSqlDatabase c = QSqlDatabase::contains(connectionName)
                                 ? QSqlDatabase::database(connectionName)
                                 : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            c.setDatabaseName(file);
            c.open();
            QSqlQuery q(c);
            if (!q.exec(aSql))
                return {QStringLiteral("ERROR ") + q.lastError().text()};
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << q.value(i).toString();
                result << columns.join(u'|');
            }
            c.close();
        }
        return result;
    }
    int count(const QString &aTable)
    {
        return query(QStringLiteral("SELECT COUNT(*) FROM ") + aTable).value(0).toInt();
    }

    QTemporaryDir dir;
    QString file;
    QString connectionName;
    std::unique_ptr<TMavDBModel> db;
};
