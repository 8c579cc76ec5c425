// Script import of the InterBase/Firebird tools: "TKELMIBCONNECT" (below "TKELMETHOD", declared
// here) and "TKELDIBCONNECT" with create, backup, restore and their settings.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelIBConnect : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelIBConnect();
};

// The declarations and bindings, in the order factory, behaviour.
void SIRegister_keldibconnect(kelscript::ScriptLibrary &aLibrary);
