// Behaviour bases below a database connection.
#include "kelustdobj.h"

TKelObject *TKelDConItem::Connection()
{
    return Data ? Data->GetObjectByType(kelConnectionType, owUp) : nullptr;
}

TKelObject *TKelDConOpenList::Connection()
{
    return Data ? Data->GetObjectByType(kelConnectionType, owUp) : nullptr;
}
