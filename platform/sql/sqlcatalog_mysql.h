// Catalog adapter of MySQL and MariaDB servers (Qt driver "QMYSQL"): what SHOW TABLES, SHOW
// COLUMNS and SHOW INDEX report, the identity of the last insert, the column kinds of a result
// and the client errors that mean the connection is gone. The readers of the SHOW texts are
// declared here so that they can be checked without a server.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "sqlcatalog.h"

class QSqlDatabase;
struct st_mysql;

// A column type as SHOW COLUMNS states it ("decimal(10,2) unsigned"): the first word in lower
// case, the length and the scale. Only digits count as numbers: "int(10) unsigned" has length
// 10 and scale 0. An enum or a set has the length of its longest member.
struct MySQLColumnType {
    QString Word;
    int Length = 0;
    int Scale = 0;
};
MySQLColumnType parseMySQLColumnType(const QString &type);

// One row of SHOW INDEX.
struct MySQLIndexRow {
    QString KeyName;
    bool NonUnique = true;
    int SeqInIndex = 0;
    QString ColumnName;
    QString Collation; // "A", "D" or empty
};
// The indexes of SHOW INDEX rows: one per key name, in the order the names first appear, with
// its columns in Seq_in_index order. "PRIMARY" is the primary key.
QList<SqlIndexInfo> groupMySQLIndexRows(const QList<MySQLIndexRow> &rows);

// The kind of a result column from the server's type code (MYSQL_TYPE_*) and the value type the
// driver gives it (blobs come as byte arrays, texts as strings).
TFieldType mySQLColumnKind(int typeCode, QMetaType::Type valueType, bool autoIncrement);

// Client errors that mean the server is gone: 2006 (server has gone away), 2013 (lost
// connection during query), 2055 (lost connection at reading), 1927 (connection was killed).
bool isMySQLConnectionLost(const QString &nativeErrorCode);

// Whether a server of this VERSION() ("10.11.6-MariaDB-0+deb12u1") returns the row an INSERT
// wrote (INSERT ... RETURNING): MariaDB from 10.5 on; MySQL does not.
bool mySQLInsertReturning(const QString &version);
// The server's VERSION(); empty when it does not answer.
QString MySQLServerVersion(SqlConnection &connection);
// The client library's handle behind a QMYSQL connection; null for other drivers.
st_mysql *MySQLHandle(const QSqlDatabase &db);
