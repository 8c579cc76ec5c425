// Script import of the object model: objects, lists and items of the tree, behaviour objects,
// the projects of the add-in registry and the table-backed behaviour classes.
#pragma once

#include <QString>
#include <memory>
#include <typeindex>

namespace kelscript
{
class ScriptLibrary;
}

// TKELOBJECT, TKELLISTOBJECT, TKELITEMOBJECT, TKELCOMMON, TKELCOMMONLIST and their types.
void SIRegister_unit_keluobject(kelscript::ScriptLibrary &aLibrary, bool aUnused = true);
// TKELPROJECT and TKELPROJECTLIST.
void SIRegister_unit_keludllreg(kelscript::ScriptLibrary &aLibrary, bool aUnused = true);
// TKELCCITEM, TKELCCLIST, TKELCCOPENLIST and the classes of keludbcommon.
void SIRegister_keludbcommon(kelscript::ScriptLibrary &aLibrary);

// The name scripts know a C++ class by: its own, which the bindings keep ("TKelCdbItem"); empty
// for none (typeid(void)).
QString KelClassName(std::type_index aType);

class TMavField;
class TMavFields;
// Whether the record holds the settings (the fields of Properties, or their copy while edited).
bool KelIsSettingsRecord(const TMavFields *aRecord);
// The field as a script may see it: nil for a password of the settings.
TMavField *KelScriptField(const TMavFields *aRecord, TMavField *aField);
// A record to read every value from: aRecord itself, or for the settings a copy without their
// passwords (held in aHolder).
TMavFields *KelScriptRecord(TMavFields *aRecord, std::unique_ptr<TMavFields> &aHolder);
// The record to write over aTarget from: aSource itself, or for the settings a copy of it that
// also holds the passwords aTarget has and aSource lacks (a script never sees them, so a record
// it writes back cannot carry them).
TMavFields *KelRecordToWrite(const TMavFields *aTarget, TMavFields *aSource,
                             std::unique_ptr<TMavFields> &aHolder);
