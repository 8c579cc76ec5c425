// The commands of the dialect list.
#include "keladialect.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"

// Registers a factory for the dialect list type, whose CreateActions puts a TKelADialectList with
// its inherited commands into the stock it is given.
TKelTADialectList::TKelTADialectList()
{
    TypeObject = KelLiteType::DialectList;
}

void TKelTADialectList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelADialectList>(aStock));
}

void KelRegisterDialectActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTADialectList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(530, KelRegisterDialectActions);
