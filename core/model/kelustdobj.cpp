// Behaviour bases below a database connection.
#include "kelustdobj.h"

TKelObject *TKelDConItem::Connection()
{
    return Data ? Data->GetObjectByType(KelCoreType::Connect, owUp) : nullptr;
}

TKelObject *TKelDConOpenList::Connection()
{
    return Data ? Data->GetObjectByType(KelCoreType::Connect, owUp) : nullptr;
}
