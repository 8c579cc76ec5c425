// Script import of the object model: objects, lists and items of the tree, behaviour objects,
// the projects of the add-in registry and the table-backed behaviour classes.
#pragma once

#include <QString>

namespace kelscript {
class ScriptLibrary;
}

// TKELOBJECT, TKELLISTOBJECT, TKELITEMOBJECT, TKELCOMMON, TKELCOMMONLIST and their types.
void SIRegister_unit_keluobject(kelscript::ScriptLibrary &aLibrary, bool aUnused = true);
// TKELPROJECT and TKELPROJECTLIST.
void SIRegister_unit_keludllreg(kelscript::ScriptLibrary &aLibrary, bool aUnused = true);
// TKELCCITEM, TKELCCLIST, TKELCCOPENLIST and the classes of keludbcommon.
void SIRegister_keludbcommon(kelscript::ScriptLibrary &aLibrary);
// TKELACTIONSTOCK.
void SIRegister_keluaction(kelscript::ScriptLibrary &aLibrary);

// Whether a setting of that name holds a password, which scripts are not given.
bool KelIsSecretSetting(const QString &aName);
