// SQLite virtual tables over Paradox tables (".db"), for the directory aliases of the BDE models
// beside the dBase tables: the module "pdx", one table per file. A table whose file cannot be
// read is still listed, and every use of it fails with the reason, naming the file.
#pragma once

struct sqlite3;

// Registers the module "pdx" (argument: the file) on the connection; EAbort on failure.
void RegisterPdxModule(sqlite3 *db);
