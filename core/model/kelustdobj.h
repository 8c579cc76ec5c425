// Behaviour bases of objects that live below a database connection (type 102).
#pragma once

#include "kelcoretypes.h"
#include "kelucustcommon.h"

class TKelDConItem : public TKelCCItem
{
public:
    using TKelCCItem::TKelCCItem;
    // The nearest object at or above the owner of type 102; nullptr when none.
    TKelObject *Connection();
};

class TKelDConOpenList : public TKelCCOpenList
{
public:
    using TKelCCOpenList::TKelCCOpenList;
    TKelObject *Connection();
};
