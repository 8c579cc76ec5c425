// Ready-made behaviour bases.
#include "kelucustcommon.h"

// Runs two list commands on the active item, doing nothing when there is none or Data is no list.
// Opening fetches the child first, and both announcements go out even when no child exists.
void TKelCCList::actEdit(QObject *)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TKelItemObject *item = list ? list->GetActiveObject() : nullptr;
    if (!item)
        return;
    item->BeginEdit();
    Data->ChangeObject(item);
}

void TKelCCOpenList::actOpen(QObject *)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TKelItemObject *item = list ? list->GetActiveObject() : nullptr;
    if (!item)
        return;
    TKelListObject *child = item->GetChild();
    item->SendMessage(this, QStringLiteral("Open"), atBefore);
    if (child)
        Data->ChangeObject(child);
    item->SendMessage(this, QStringLiteral("Open"), atAfter);
}
