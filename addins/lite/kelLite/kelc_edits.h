// Script import of the field-bound edit controls: the older MavEdit edits, the core's pickers and
// the TbEdit controls, each made by scripts with Create(AOwner) and bound to a TMavField through
// its FIELD property.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelEdits : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelEdits();
};

void SIRegister_kelc_edits(kelscript::ScriptLibrary &aLibrary);
