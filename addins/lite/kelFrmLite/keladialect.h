// Unit keladialect of kelFrmLite: the commands of the dialect list (type 51), the core's open,
// new, edit, delete and selection commands with their shortcuts.
#pragma once

#include "keluaction_adv.h"
#include "keludllreg.h"

class TKelADialectList : public TKelOpenEditActionList
{
public:
    using TKelOpenEditActionList::TKelOpenEditActionList;
};

class TKelTADialectList : public TKelTempAction
{
public:
    TKelTADialectList();
    void CreateActions(TKelActionStock *aStock) override;
};

void KelRegisterDialectActions(TKelHandle aHandle, const QString &aName);
