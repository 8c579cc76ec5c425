// The rows a statement changed, as its engine told them: kept per thread by the last statement
// that ran through SqlConnection::Execute (or a model's own run of a statement).
#pragma once

#include <QString>

// The rows the last INSERT, UPDATE, DELETE or MERGE changed; -1 when the engine did not tell or
// the statement was of another kind.
int SqlLastRowsAffected();
void SqlNoteRowsAffected(int aRows);
// Whether a statement changes rows (INSERT, UPDATE, DELETE, MERGE, REPLACE): only those are
// asked for a count, as some drivers warn when asked about another statement.
bool SqlChangesRows(const QString &aSql);
