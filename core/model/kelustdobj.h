// Behaviour bases of objects that live below a database connection (type 102).
#pragma once

#include "kelucustcommon.h"

constexpr quint16 kelConnectionType = 102;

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
