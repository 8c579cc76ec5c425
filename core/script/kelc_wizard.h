// Script import of the wizards: the wizard object with its chained pages, and the wizard form
// that shows them (the plug-in TIFPS3CE_Wizard of the core).
#pragma once

#include <QString>

#include "kelfwizard.h"

namespace kelscript
{
class ScriptLibrary;
}

// TKELSIMPLEWIZARD, TKELPAGEWIZARD, the types TCHANGEPAGEWIZARD and TWIZARDPAGE, and
// TKELITEMPAGEWIZARD.
void SIRegister_keluwizard(kelscript::ScriptLibrary &aLibrary);
// The type TKELWIZFORMCREATE and the form class TKELWIZARD (parent TFRMLANGUAGE).
void SIRegister_kelfwizard(kelscript::ScriptLibrary &aLibrary);

// How a wizard form makes a control of a script class given to ADDCONTROLCLASS (names in any case).
// The engine's standard controls and the core's pickers are known; add-ins add theirs.
void KelRegisterWizardControl(const QString &aClassName, TKelControlClass aMaker);
