// Script import of data lists and rows: "TKELDDATA" (a row's mark, delete, apply) and
// "TKELDDATALIST" (open, stop, apply, revert, the select, the keys, the fetch events), with the
// event types "TKelDataSelectRowEvent" and "TMavSelRecordCount".
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCData : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCData();
};

void SIRegister_kelc_data(kelscript::ScriptLibrary &aLibrary);
