// Behaviour bases of the Lite add-in's lists and items kept in layout tables below a connection:
// each knows its connection, the nearest object of type 102 at or above it.
#pragma once

#include "keludbcommon.h"
#include "keluobject.h"

class TKelCdbConList : public TKelCdbList
{
public:
    using TKelCdbList::TKelCdbList;
    // The connection object above the list; nullptr when none.
    virtual TKelItemObject *Connection();
};

class TKelCdbConItem : public TKelCdbItem
{
public:
    using TKelCdbItem::TKelCdbItem;
    // The connection object at or above the item; nullptr when none.
    virtual TKelItemObject *Connection();
};

// A factory of one behaviour class for one type number.
template <class T> class TKelLiteMethod : public TKelMethod
{
public:
    TKelLiteMethod(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<T>(aObject, Name);
        common->TypeObject = TypeObject;
        return common;
    }
};

// A new item of aType for something the database reports (a column, an index): not yet stored,
// in its edit, and no change of the user's. KelFoundItemDone applies it.
TKelItemObject *KelAddFoundItem(TKelListObject *aList, quint16 aType);
void KelFoundItemDone(TKelItemObject *aItem);
// Adds to a folder list an item of each type it does not hold yet; folders are never stored.
void KelAddFolderItems(TKelObject *aList, std::initializer_list<quint16> aTypes);
// Before a row is saved with the identifier of aOwner (a table, a definition) that was never
// stored: stores the owner's own row first, so the row is not kept under identifier 0. True when
// the owner has an identifier.
bool KelStoreOwnerFirst(TKelItemObject *aOwner);
// The text of the item's field aName; empty without item or field.
QString KelItemValue(TKelItemObject *aItem, const QString &aName);
// Sets the item's field aName when it has one.
void KelSetItemValue(TKelItemObject *aItem, const QString &aName, const QString &aValue);
// Adds a field with its value to the item a behaviour object belongs to.
void KelAddItemField(TKelObject *aData, const QString &aField, TMavFieldType aType, const QString &aValue);
// With bit 0 of setting log_detailed: the log line "Log.TimeResult" with the operation's label and
// the time since aStartMs (milliseconds since the epoch) as hours, minutes, seconds and ms.
void KelLogTime(const QString &aLabel, qint64 aStartMs);
// Milliseconds since the epoch, the start of a timed operation.
qint64 KelNowMs();
