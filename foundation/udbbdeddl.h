// Tables made and dropped in a directory alias of the BDE models: CREATE TABLE makes a Paradox
// table (pxlib) or a dBase table (TDbf) of the columns the statement names, DROP TABLE removes a
// table's files. SQLite's own parser reads the statement: it runs in a scratch database that
// holds an empty table of every name of the directory.
#pragma once

#include <QString>

struct sqlite3;
struct BdeDbfDirectory;

// Runs aSql when it is a CREATE TABLE or DROP TABLE of the directory's tables and returns true;
// false for any other statement, left to the caller. A Paradox folder (aParadox) makes Paradox
// tables, another dBase tables. A table made or dropped is attached to or taken out of db at
// once; IF NOT EXISTS / IF EXISTS with nothing to do does nothing. A new table's files are made
// only where no entry of their names is (a link neither), and what the definition asks that the
// table does not keep (DEFAULT, CHECK, REFERENCES, UNIQUE, a dBase key) is named in the warning
// log. EAbort with the reason when the table cannot be made or its files removed: a name that is
// no file name, a type or size the table kind lacks or cannot hold, a table or a file of its
// companions of that name there already, a temporary table or one AS SELECT, more statements
// after this one in the text; a DROP of a file that does not read as a table of its kind or
// whose lock another program holds.
bool BdeDirectoryTableDDL(sqlite3 *db, BdeDbfDirectory &dir, const QString &aSql, bool aParadox);

// The file extensions a table's files have beside its own (".db"/".dbf"): memo, indexes and
// validity checks, whether a file of extension aSuffix (any case) belongs to a table of that kind.
bool BdeCompanionSuffix(const QString &aSuffix, bool aParadox);
