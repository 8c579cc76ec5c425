// Script import of the data-aware pickers: TKELCOMBOBOX, TKELIDCOMBOBOX and TKELLISTBOX. The core
// has no plug-in of its own for them: the Lite add-in's edit-control plug-in calls these.
#pragma once

#include <QWidget>

#include "kelscript.h"

// The constructor of a control class for scripts: a T in the owner (argument 0), shown at once
// when the owner is shown, as the engine's controls are.
template <class T> T *KelMadeControl(kelscript::NativeCall &c)
{
    auto *owner = qobject_cast<QWidget *>(c.get<QObject *>(0));
    auto *control = new T(owner);
    if (owner && owner->isVisible())
        control->show();
    return control;
}

// Declares and binds the three picker classes, in that order.
void SIRegister_kelccombo(kelscript::ScriptLibrary &aLibrary);
// The pickers have no routines: registers nothing.
void RIRegister_kelccombo_Routines(kelscript::ScriptLibrary &aLibrary);
