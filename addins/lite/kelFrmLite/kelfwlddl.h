// Unit kelfwlddl of kelFrmLite: the page of a dialect's DDL templates as a list (type 60), one
// column with the template names.
#pragma once

#include "kelfwldialect.h"

class TFrmDialectDDLList : public TFrmDialectNameList
{
    Q_OBJECT
public:
    explicit TFrmDialectDDLList(QWidget *aOwner = nullptr);
};

// "DialectDDLList": the page of type 60.
class TKelVDialectDDLList : public TKelVDialectPage<TFrmDialectDDLList, true>
{
public:
    TKelVDialectDDLList();
};

void KelRegisterDialectDDLList(TKelHandle aHandle, const QString &aName);
