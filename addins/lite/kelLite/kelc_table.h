// Script import of tables: "TKELSTABLELIST" (the table-list setting), "TKELDTABLELIST" and
// "TKELDTABLE" (create and drop, field list, model, DDL generator, description).
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCTable : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCTable();
};

void SIRegister_kelc_table(kelscript::ScriptLibrary &aLibrary);
