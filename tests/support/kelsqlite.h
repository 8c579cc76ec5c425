// SQLite files read and written by the tests through Qt's own SQLite driver, beside what the
// program does: the rows a query gives and statements run.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>

// Rows of a query on an SQLite file, each row's columns joined with "|"; a NULL reads as
// aNullText. A failing query gives a row "ERROR " and the driver's message.
inline QStringList sqliteRows(const QString &aFile, const QString &aSql, const QString &aNullText = {})
{
    QStringList result;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(aFile);
        if (!c.open())
            result << QStringLiteral("ERROR ") + c.lastError().text();
        QSqlQuery q(c);
        if (c.isOpen() && !q.exec(aSql))
            result << QStringLiteral("ERROR ") + q.lastError().text();
        while (q.next()) {
            QStringList columns;
            for (int i = 0; i < q.record().count(); ++i)
                columns << (q.isNull(i) ? aNullText : q.value(i).toString());
            result << columns.join(u'|');
        }
        q = QSqlQuery();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Runs statements on an SQLite file (created when missing); a failing one fails the test.
inline void sqliteExec(const QString &aFile, const QStringList &aStatements)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(aFile);
        ASSERT_TRUE(c.open()) << c.lastError().text().toStdString();
        for (const QString &s : aStatements) {
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << " " << q.lastError().text().toStdString();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}
