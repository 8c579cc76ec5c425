// Script import of fields: "TKELDFIELD" (a column's DDL line, data type, NULL and key flags) and
// "TKELDFIELDLIST".
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCFields : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCFields();
};

void SIRegister_kelc_fields(kelscript::ScriptLibrary &aLibrary);
