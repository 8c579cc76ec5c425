// Script import of the action framework: the action stock a script was started from (the script
// variable Stock), the action lists it collects and their commands, so that a script can list
// the commands and run them.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// TKELACTIONSTOCK, and the command classes TKELACTIONLIST, TTBACTIONLIST and TTBACTION.
void SIRegister_keluaction(kelscript::ScriptLibrary &aLibrary);
