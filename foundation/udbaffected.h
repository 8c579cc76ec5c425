// The rows the last script run through a model's ExecSQL changed, on this thread.
#pragma once

#include <QtGlobal>

// The sum of the counts its INSERT, UPDATE, DELETE and MERGE statements were told by their
// engines; -1 when no statement of the script told one.
qint64 MavScriptRowsAffected();
