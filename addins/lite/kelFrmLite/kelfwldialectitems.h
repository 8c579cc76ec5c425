// Unit kelfwldialectitems of kelFrmLite: the page of a dialect's part list (type 53), one column
// "Item".
#pragma once

#include "kelfwldialect.h"

class TFrmDialectItemsList : public TFrmDialectNameList
{
    Q_OBJECT
public:
    explicit TFrmDialectItemsList(QWidget *aOwner = nullptr);
};

// "DialectItemsList": the page of type 53.
class TKelVDialectItemsList : public TKelVDialectPage<TFrmDialectItemsList, true>
{
public:
    TKelVDialectItemsList();
};

void KelRegisterDialectItemsList(TKelHandle aHandle, const QString &aName);
