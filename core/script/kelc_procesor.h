// Script import of the script processor: ExecuteScript, TKELPROCESOR, its list and the text
// builder that scripts see as the variable Editor.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// EXECUTESCRIPT, then TKELPROCESOR, TKELPROCESORLIST, TKELIFPS3VARLIST, TKELIFPS3VAR and
// TKELIFPS3PARSEEDITOR.
void SIRegister_keluprocesor(kelscript::ScriptLibrary &aLibrary);
