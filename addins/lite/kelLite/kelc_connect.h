// Script import of a connection's behaviour object: "TKELDCONNECT", through which scripts run
// statements, write rows, use transactions and reach the connection's dialect.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCConnect : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCConnect();
};

void SIRegister_kelc_connect(kelscript::ScriptLibrary &aLibrary);
