// Script import of kelFrmProf: "ShowDlgs", an object in the dialog of its pages.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCProf : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCProf();
};

void SIRegister_kelc_prof(kelscript::ScriptLibrary &aLibrary);

// Appends TIFPS3CE_KelCProf to the settings object's plug-in list; once per settings object.
void KelAddProfScriptPlugin();
