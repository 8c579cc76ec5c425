// Unit kelc_stdfrm of kelFrmLite: the two simplest dialogs for scripts, ShowMessage and
// InputQuery, through the program's message box and input box (and so through their hooks).
#pragma once

#include "keludllreg.h"
#include "keluprocesor.h"

class TIFPS3CE_KelCStdForms : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCStdForms();
};

void SIRegister_kelc_stdfrm(kelscript::ScriptLibrary &aLibrary);
// Adds the plug-in to the settings object's plug-in list once; nothing without settings.
void KelAddStdFormsPlugin();
void KelRegisterStdForms(TKelHandle aHandle, const QString &aName);
