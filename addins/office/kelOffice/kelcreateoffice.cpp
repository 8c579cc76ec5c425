// Unit kelcreateoffice of kelOffice: registration of the Word export add-in.
#include "kelcreateoffice.h"

#include "kelaoffice.h"
#include "kelc_office.h"
#include "keldoffice.h"
#include "keluglobal.h"

namespace
{
// Registers the add-in's behaviour factory and actions under one library name and leaves the
// script plug-in to a callback that runs at initialisation.
const QString officeName = QStringLiteral("kelOffice.so");
} // namespace

void TKelOfficeLibrary::InitLibrary(void *)
{
    if (Properties)
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelOffice>());
}

extern "C" void RegisterKelOffice(TKelHandle aHandle)
{
    KelRegisterOfficeMethod(aHandle, officeName);
    KelRegisterOfficeActions(aHandle, officeName);
    auto library = std::make_shared<TKelOfficeLibrary>();
    // The callback's copy of the shared pointer keeps the library object alive after this function
    // returns.
    if (TKelLibrary *record = LibraryList->FindLibrary(aHandle, officeName))
        record->OnInit = [library](void *aSender) { library->InitLibrary(aSender); };
}

KEL_REGISTER_PACKAGE("kelOffice.so", RegisterKelOffice);
