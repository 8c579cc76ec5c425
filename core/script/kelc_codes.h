// Script import of unit codes: the string, date and file routines of the foundation library under
// their own names, in upper case as scripts have always called them.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// Declares and binds the routines of codes on the library.
void SIRegister_codes(kelscript::ScriptLibrary &aLibrary);
