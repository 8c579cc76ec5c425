// Unit keldoffice of kelOffice: the behaviour factory "Office".
#include "keldoffice.h"
#include "kelofficetypes.h"

TKelMOffice::TKelMOffice()
{
    SetName(QStringLiteral("Office"));
    TypeObject = KelOfficeType::Office;
}

std::unique_ptr<TKelCommon> TKelMOffice::CreateCommon(TKelObject *)
{
    return nullptr;
}

void KelRegisterOfficeMethod(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMOffice>(aHandle, aName);
}
