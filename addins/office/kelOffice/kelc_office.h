// Unit kelc_office of kelOffice: the script plug-in that hands the Word classes to scripts —
// TFILEWORD, TADVFILEWORD, TWORDTABLELIST, TWORDTABLE, their enumerations and event types.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelOffice : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelOffice();
};

void SIRegister_ZqWord97(kelscript::ScriptLibrary &aLibrary);
