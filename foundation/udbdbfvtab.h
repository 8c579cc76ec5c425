// SQLite virtual tables over dBase files, for the directory aliases of the BDE models: every
// dBase table of a directory becomes a table of an in-memory SQLite database.
#pragma once

#include <QHash>
#include <QString>

class SqlConnection;

// What the model, the authorizer and the attach step of one directory alias share; the model
// closes the connection before it lets go of it.
struct BdeDbfDirectory {
    QString Path;
    // The table files attached, by lower-cased table name; Paradox tables apart.
    QHash<QString, QString> Files;
    QHash<QString, QString> Paradox;
    // Our own CREATE VIRTUAL TABLE statements pass the authorizer.
    bool Attaching = false;
    // The last statement tried to change the schema and was refused.
    bool Refused = false;
};

// Adds one virtual table per dBase table of the directory (and, for the STANDARD driver, one
// that refuses every use per Paradox table) to the SQLite connection, and refuses schema changes
// of its database. EAbort naming the file that cannot be attached.
void AttachDbfDirectory(SqlConnection &connection, BdeDbfDirectory &dir, bool paradox);
// The error of any use of a Paradox table.
QString DbfParadoxMessage(const QString &file);
