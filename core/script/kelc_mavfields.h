// Script import of the typed field record: TMAVFIELD and its subclasses, TMAVFIELDS and the two
// type-name routines. Every object a script touches keeps its attributes in these records.
#pragma once

namespace kelscript
{
class ScriptLibrary;
}

// Declares and binds the field classes, their types and constants, FieldTypeToStr and
// FieldTypeToStrAssign.
void SIRegister_utbfields(kelscript::ScriptLibrary &aLibrary);
