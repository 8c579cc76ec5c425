// The dialects Kelbase ships for the servers it reaches (SQLite, Firebird, MySQL/MariaDB,
// PostgreSQL, generic ODBC) and for the file models ("File Systems"): their key words, their four
// DDL templates (scripts that quote every identifier) and their ten data types. A new static
// layout database starts with them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "kelddialect_datatypes.h"

class TKelListObject;

struct TKelEngineDialect {
    QString Name;
    QString Description;
    QString KeyWords;                    // one per line, each followed by CR LF
    QList<QPair<QString, QString>> DDLs; // template name, script text
    QList<TKelDataTypeDefault> DataTypes;
};

// The shipped dialects, in the order they are seeded.
const QList<TKelEngineDialect> &KelEngineDialects();

// Adds every shipped dialect that the list does not hold yet (by name, without case), with its
// key words, templates and data types, and saves the list. The list must be loaded and have its
// database.
void KelSeedEngineDialects(TKelListObject *aDialects);

// In a stored layout: a template of "File Systems" that is stored empty takes the shipped text
// (older layouts were seeded with empty ones); a template with text stays as it is, and so do
// the other dialects. Saves what it filled.
void KelFillEmptyEngineTemplates(TKelListObject *aDialects);
