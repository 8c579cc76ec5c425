// Behaviour bases below a connection.
#include "keludbcon.h"

#include <QDateTime>

#include "codes.h"
#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelustdobj.h"
#include "kelutbllist.h"
#include "rtlformat.h"

// Shared helpers for lists and items below a connection: they find the connection by searching
// upwards from Data, read and write fields by name, and create items that do not count as the
// user's changes. A found item takes two calls, KelAddFoundItem and then KelFoundItemDone, and the
// caller fills in its fields between them.
TKelItemObject *TKelCdbConList::Connection()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Connect, owUp)) : nullptr;
}

TKelItemObject *TKelCdbConItem::Connection()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Connect, owUp)) : nullptr;
}

QString KelItemValue(TKelItemObject *aItem, const QString &aName)
{
    TMavField *f = aItem ? aItem->GetFBN(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

void KelSetItemValue(TKelItemObject *aItem, const QString &aName, const QString &aValue)
{
    if (TMavField *f = aItem ? aItem->GetFBN(aName) : nullptr)
        f->SetValue(aValue);
}

bool KelStoreOwnerFirst(TKelItemObject *aOwner)
{
    if (!aOwner)
        return false;
    if (aOwner->ID == 0) {
        // The owner's row only: its children are saved by the save that is under way.
        aOwner->SetChanged(true);
        // Only the before phase of Save is sent. The ID is read again below, since it is still 0
        // if the owner was not stored, and the caller then gets false.
        aOwner->SendMessage(nullptr, QStringLiteral("Save"), atBefore);
    }
    return aOwner->ID != 0;
}

void KelAddFolderItems(TKelObject *aList, std::initializer_list<quint16> aTypes)
{
    auto *list = dynamic_cast<TKelListObject *>(aList);
    if (!list)
        return;
    for (quint16 type : aTypes)
        if (!list->FindType(type)) {
            // A folder whose add-in is not loaded has no behaviour to refuse the save: it must
            // not count as a change that a save would try to write.
            TKelItemObject *folder = list->AddItemType(type);
            // The order and the item carry separate changed flags, so both are cleared.
            folder->Order->SetChanged(false);
            folder->SetChanged(false);
        }
}

// The list takes ownership through AdoptItem, so the returned pointer is only borrowed. The item
// comes back still in its edit with CanChanging off, and stays so until KelFoundItemDone is
// called.
TKelItemObject *KelAddFoundItem(TKelListObject *aList, quint16 aType)
{
    TKelItemObject *item = aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList));
    item->TypeObject = aType;
    item->CanChanging = false;
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    return item;
}

void KelFoundItemDone(TKelItemObject *aItem)
{
    // The fields' changed flag is cleared before the edit is applied, and CanChanging comes back
    // on only afterwards, so that filling in the item is not taken for a user's change.
    aItem->Fields->SetChanged(false);
    aItem->ApplyEdit();
    aItem->CanChanging = true;
    aItem->Inserted = true;
}

void KelAddItemField(TKelObject *aData, const QString &aField, TMavFieldType aType, const QString &aValue)
{
    if (auto *item = dynamic_cast<TKelItemObject *>(aData))
        item->Fields->AddField(aField, aType, aValue);
}

qint64 KelNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void KelLogTime(const QString &aLabel, qint64 aStartMs)
{
    if (!KelSettingBit(QStringLiteral("log_detailed"), 0))
        return;
    // Turns milliseconds into a fraction of a day, the unit of a time value: 5400000 ms gives
    // 0.0625, which is one and a half hours.
    const double elapsed = double(KelNowMs() - aStartMs) / 86400000.0;
    KelProperties().WriteToLog(Format(KelTextOr(QStringLiteral("Log.TimeResult"), QStringLiteral("%s %s")),
                                      {aLabel, LongTimeToStr(elapsed)}));
}
