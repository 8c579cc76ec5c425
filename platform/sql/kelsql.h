// Database access for Kelbase: connections over Qt SQL, forward-only cursors, per-driver
// catalog adapters and the dataset interface shared by every source of rows.
#pragma once

#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "sqlcursor.h"
#include "sqldataset.h"
#include "sqldriver_ibase.h"
