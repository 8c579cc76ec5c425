// Script import of the application services: the settings object with its table definitions,
// the base form of the language texts, and the progress counters.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// TFRMLANGUAGE.
void SIRegister_kelflangform(kelscript::ScriptLibrary &aLibrary);
// TTBOBJECT, TTBSIMPLEOBJECT, TKELTBLDEFLIST, TKELTBLDEFITEM and TKELPROPERTIES.
void SIRegister_keluglobal(kelscript::ScriptLibrary &aLibrary);
// TKELPROGRESSITEM and TKELPROGRESSLIST.
void SIRegister_keluprogress(kelscript::ScriptLibrary &aLibrary);
