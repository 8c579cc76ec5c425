// Script import of the Lite add-in's behaviour bases below a connection: "TKELDCONITEM" and
// "TKELDCONOPENLIST", each with its connection.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_Kelustdobj : public TIFPS3Plugin
{
public:
    TIFPS3CE_Kelustdobj();
};

// The declarations and bindings of the plug-in.
void SIRegister_kelustdobj(kelscript::ScriptLibrary &aLibrary);
