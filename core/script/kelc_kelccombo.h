// Script import of the data-aware pickers: TKELCOMBOBOX, TKELIDCOMBOBOX and TKELLISTBOX. The core
// has no plug-in of its own for them: the Lite add-in's edit-control plug-in calls these.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// Declares and binds the three picker classes, in that order.
void SIRegister_kelccombo(kelscript::ScriptLibrary &aLibrary);
// The pickers have no routines: registers nothing.
void RIRegister_kelccombo_Routines(kelscript::ScriptLibrary &aLibrary);
