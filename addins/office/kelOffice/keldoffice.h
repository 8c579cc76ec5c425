// Unit keldoffice of kelOffice: the behaviour factory "Office" of type 948, which attaches
// nothing to any object; it only marks the add-in's type number.
#pragma once

#include "keludllreg.h"

class TKelMOffice : public TKelMethod
{
public:
    TKelMOffice();
    // No behaviour object.
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
};

void KelRegisterOfficeMethod(TKelHandle aHandle, const QString &aName);
