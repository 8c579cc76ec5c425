// Table folders, never stored: below a table the folder list (type 108) with "Fields" (109),
// "Indexes" (119) and the Professional add-in's folders (145, 158), made afresh on every load.
#pragma once

#include "kellitetypes.h"
#include "keludbcommon.h"
#include "keludbcon.h"
#include "keludllreg.h"

// Declares the behaviour classes of the folders below a table and, for each, a factory tied to one
// type number. The factories inherit CreateCommon from TKelLiteMethod, which builds the behaviour
// object for a given data object. The list works through messages, while the two items only set up
// their fields in New.
class TKelDTableDirList : public TKelCNotSaveList
{
public:
    TKelDTableDirList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("TableDir"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDTableDirFieldsItem : public TKelCNotSaveItem
{
public:
    TKelDTableDirFieldsItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelDTableDirIndexItem : public TKelCNotSaveItem
{
public:
    TKelDTableDirIndexItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

// The type number given here must agree with the one the behaviour's constructor sets, because
// CreateCommon overwrites TypeObject with the factory's value after construction.
class TKelMTableDirList : public TKelLiteMethod<TKelDTableDirList>
{
public:
    TKelMTableDirList() : TKelLiteMethod(QStringLiteral("TableDirList"), KelLiteType::TableDirList) {}
};
class TKelMTableDirFieldsItem : public TKelLiteMethod<TKelDTableDirFieldsItem>
{
public:
    TKelMTableDirFieldsItem()
        : TKelLiteMethod(QStringLiteral("TableDirFieldsItem"), KelLiteType::TableDirFieldsItem)
    {
    }
};
class TKelMTableDirIndexItem : public TKelLiteMethod<TKelDTableDirIndexItem>
{
public:
    TKelMTableDirIndexItem()
        : TKelLiteMethod(QStringLiteral("TableDirIndexItem"), KelLiteType::TableDirIndexItem)
    {
    }
};

void KelRegisterTableDir(TKelHandle aHandle, const QString &aName);
