// Table folders.
#include "keldtabledir.h"

#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"

// Builds the folder nodes below a table in memory: the list fills itself after its Load message,
// and the Fields and Indexes items give themselves a name and description when New runs. The type
// numbers set in the constructors chain the levels together, from the list to its items and from
// each item to the field or index list below it.
TKelDTableDirList::TKelDTableDirList(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveList(aObject, aName)
{
    SetName(QStringLiteral("TableDirList"));
    TypeObject = KelLiteType::TableDirList;
    ChildType = KelLiteType::TableDirFieldsItem;
}

bool TKelDTableDirList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        // Types already in the list are skipped, so a second Load adds no duplicate folders.
        KelAddFolderItems(Data, {109, 119, 145, 158});
        return false;
    }
    // A paste that KelPasteByName handles ends here; when it returns false, the base class still
    // gets the message.
    if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
        KelPasteByName(Data, aSender, QStringLiteral("name")))
        return false;
    return TKelCNotSaveList::SendMessage(aSender, aMessage, aTime);
}

TKelDTableDirFieldsItem::TKelDTableDirFieldsItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableDirFieldsItem"));
    TypeObject = KelLiteType::TableDirFieldsItem;
    ChildType = KelLiteType::FieldList;
    VisualChildren = true;
}

void TKelDTableDirFieldsItem::New()
{
    // The base New runs first, then the fields are added on top. KelAddItemField adds nothing when
    // Data is not an item object.
    TKelCNotSaveItem::New();
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("Fields"));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string,
                    KelTextOr(QStringLiteral("keldtabledir.define_fields_on_table"),
                              QStringLiteral("Define fields on table")));
}

TKelDTableDirIndexItem::TKelDTableDirIndexItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableDirIndexItem"));
    TypeObject = KelLiteType::TableDirIndexItem;
    ChildType = KelLiteType::IndexList;
}

void TKelDTableDirIndexItem::New()
{
    TKelCNotSaveItem::New();
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("Indexes"));
    KelAddItemField(
        Data, QStringLiteral("descpt"), kft_string,
        KelTextOr(QStringLiteral("keldtabledir.define_indexes"), QStringLiteral("Define indexes")));
}

void KelRegisterTableDir(TKelHandle aHandle, const QString &aName)
{
    // All three factories go under the same handle and name.
    RegisterMethodClass<TKelMTableDirList>(aHandle, aName);
    RegisterMethodClass<TKelMTableDirFieldsItem>(aHandle, aName);
    RegisterMethodClass<TKelMTableDirIndexItem>(aHandle, aName);
}
