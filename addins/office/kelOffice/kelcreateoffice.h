// Unit kelcreateoffice of kelOffice: the add-in's registration and its initialisation, which
// hands the Word classes to scripts. The add-in adds no project.
#pragma once

#include "keludllreg.h"

class TKelOfficeLibrary
{
public:
    // Appends the script plug-in TIFPS3CE_KelOffice to the settings object's plug-ins.
    void InitLibrary(void *aSender);
};

extern "C" void RegisterKelOffice(TKelHandle aHandle);
