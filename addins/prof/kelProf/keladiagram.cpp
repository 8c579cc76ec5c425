// The command list of diagram lists.
#include "keladiagram.h"

#include "keldreport.h"

void TKelTADiagram::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelADiagram>(aStock));
}

void KelRegisterDiagramActions(TKelHandle aHandle)
{
    RegisterActionClass<TKelTADiagram>(aHandle, kelProfLibraryName);
}
