// Script import of indexes: "TKELDINDEX" (its DDL templates, create and drop) and
// "TKELDINDEXLIST" (create and drop every index).
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCIndex : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCIndex();
};

void SIRegister_kelc_index(kelscript::ScriptLibrary &aLibrary);
