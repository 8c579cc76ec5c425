// Rows read back after an insert: the row a key names, as the database holds it, so that a row
// shows the values the database gave it (a generated key, defaults, what triggers set).
#pragma once

#include "keluobject.h"
#include "udbtools.h"

enum class TKelReadBack {
    Read,  // the row holds the values read
    NoRow, // no single row of the table has the key
    Failed // the model failed (logged), or the row went while the database was asked
};

// Reads the row of aTable whose key fields hold aWhere's values, with the columns of aColumns
// (names and types), through aModel, and gives aRow's fields of the same names the values read
// (binary values aside: the row keeps those it wrote). Their change events do not run; the
// row's marks are left as they are.
TKelReadBack KelReadRowBack(TKelItemObject *aRow, TMavDBModel *aModel, const QString &aTable,
                            TMavFields *aColumns, TMavFields *aWhere);

// What the user is told of an added row of aTable whose key the database did not tell.
QString KelNeedsReloadText(const QString &aTable);
