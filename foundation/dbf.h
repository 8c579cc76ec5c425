// The dBase engine of the native dBase model (unit dbf): table, memo and index files and the
// table dataset TDbf. This is the one header its callers include.
#pragma once

#include "dbffile.h"
#include "dbfindex.h"
