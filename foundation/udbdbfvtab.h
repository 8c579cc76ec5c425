// SQLite virtual tables over dBase files, for the directory aliases of the BDE models: every
// dBase table of a directory becomes a table of an in-memory SQLite database (Paradox tables:
// udbpdxvtab).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct TDbfFieldDef;
struct sqlite3_vtab;
struct sqlite3_context;

// One table of a directory alias: its file, the name SQL reaches it by and its kind.
struct BdeDirectoryTable {
    QString File;
    QString SqlName;
    bool Paradox = false;
};

// What the model, the authorizer and the attach step of one directory alias share; the model
// closes the connection before it lets go of it.
struct BdeDbfDirectory {
    QString Path;
    // The tables attached, by their own names (the file names without extension). Names that
    // differ only in letter case (Stock.db, stock.db, STOCK.db) are tables of their own; as SQL
    // takes names without case, the lower-case one (else the first) keeps its name in SQL and
    // each other one is reached there as its name, "~" and a number ("Stock~2").
    QHash<QString, BdeDirectoryTable> Tables;
    // The table of a name: its own name first, then one in another case; nullptr when none.
    const BdeDirectoryTable *Find(const QString &aName) const;
    // Our own CREATE VIRTUAL TABLE statements pass the authorizer.
    bool Attaching = false;
    // The last statement tried to change the schema and was refused.
    bool Refused = false;
    // The driver sees Paradox tables too (STANDARD).
    bool ParadoxDriver = false;
};

// The order of a directory's tables: by name without letter case, twins in case the lower-case
// one first, then by their letters.
bool BdeTableNameBefore(const QString &a, const QString &b);

// Adds one virtual table per dBase table of the directory (and, for the STANDARD driver, per
// Paradox table) to the SQLite database, and refuses schema changes of it. A table whose file
// cannot be read is listed all the same, and every use of it fails naming the file and the
// reason. A dBase and a Paradox table of the very same name: the Paradox one is attached.
// EAbort when the database takes no table at all.
void AttachDbfDirectory(sqlite3 *db, BdeDbfDirectory &dir, bool paradox);

// Adds one table of the directory (its file already there) under its own name aName; EAbort
// naming the file when SQLite does not take it.
void BdeAttachTable(sqlite3 *db, BdeDbfDirectory &dir, const QString &aName, const BdeDirectoryTable &aTable);
// Takes the table of its own name aName out of the database (its files stay as they are).
void BdeDetachTable(sqlite3 *db, BdeDbfDirectory &dir, const QString &aName);

// The name of a field that an earlier one of the table already has (letter case ignored), else
// empty: such a table cannot be listed as a table of SQL.
QString DbfRepeatedField(const QList<TDbfFieldDef> &defs);

// What the file tables' modules share: the error of a call, an argument of CREATE VIRTUAL TABLE
// without its quotes, a quoted column name, and a value as the column's result.
int VtabFail(sqlite3_vtab *vtab, const QString &message);
QString VtabArgument(const char *arg);
QString VtabQuotedName(const QString &name);
void VtabResult(sqlite3_context *ctx, const QVariant &value);

// Rollback frames of a file table: frame 0 is the transaction's, each later one a savepoint's
// (member level). Drops the frames of savepoints at level and above.
template <class Frame> void VtabDropFrames(std::vector<Frame> &frames, int level)
{
    while (frames.size() > 1 && frames.back().level >= level)
        frames.pop_back();
}
// The frame a rollback to the savepoint at level goes back to: the oldest begun at or after it,
// or the transaction's when the table changed first after the savepoint.
template <class Frame> size_t VtabRollbackFrame(const std::vector<Frame> &frames, int level)
{
    size_t k = 1;
    while (k < frames.size() && frames[k].level < level)
        ++k;
    return k == frames.size() ? 0 : k;
}
