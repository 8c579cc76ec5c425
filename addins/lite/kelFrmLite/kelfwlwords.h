// Unit kelfwlwords of kelFrmLite: the page of a dialect's key-word lists (type 58), one column
// "Key Words".
#pragma once

#include "kelfwldialect.h"

class TFrmDialectWordsList : public TFrmDialectNameList
{
    Q_OBJECT
public:
    explicit TFrmDialectWordsList(QWidget *aOwner = nullptr);
};

// "DialectWordsList": the page of type 58.
class TKelVDialectWordsList : public TKelVDialectPage<TFrmDialectWordsList, true>
{
public:
    TKelVDialectWordsList();
};

void KelRegisterDialectWordsList(TKelHandle aHandle, const QString &aName);
