// Connection and table folders.
#include "keldconnectdir.h"

#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"

// Supplies the folder level below a connection: a list that fills itself after a load, and two
// folder items, one leading to tables and one to SQL. ChildType links the levels, since each item
// names the list type that comes beneath it. The items get their name and description in New(),
// and the list's Paste handling relies on that name.
TKelDConnectDirList::TKelDConnectDirList(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveList(aObject, aName)
{
    SetName(QStringLiteral("ConnectDirList"));
    TypeObject = KelLiteType::ConnectDirList;
    // Names the table folder only, although the list holds the SQL folder (105) as well.
    ChildType = KelLiteType::ConnectDirTableItem;
}

// The base class handles each message first; its answer stands unless a branch below replaces it
// with false.
bool TKelDConnectDirList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                      TKelMessageTime aTime)
{
    bool result = TKelCNotSaveList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        // A further folder type needs its number here too, or a load will not add it.
        KelAddFolderItems(Data, {104, 105});
        result = false;
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("name"))) {
        // Reached only when KelPasteByName returns true; otherwise the base's answer goes back
        // unchanged.
        result = false;
    }
    return result;
}

TKelDConnectDirTableItem::TKelDConnectDirTableItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("ConnectDirTableItem"));
    TypeObject = KelLiteType::ConnectDirTableItem;
    ChildType = KelLiteType::TableList;
    VisualChildren = true;
}

void TKelDConnectDirTableItem::New()
{
    TKelCNotSaveItem::New();
    // This text also identifies the folder, because Paste matches on "name"; changing it changes
    // what a pasted folder merges into.
    KelAddItemField(Data, QStringLiteral("name"), kft_string,
                    KelTextOr(QStringLiteral("frmconnectdirlist.tables"), QStringLiteral("Tables")));
    KelAddItemField(
        Data, QStringLiteral("descpt"), kft_memo,
        KelTextOr(QStringLiteral("frmconnectdirlist.work_with_tables"), QStringLiteral("Work with tables")));
}

TKelDConnectDirSQLItem::TKelDConnectDirSQLItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("ConnectDirSQLItem"));
    TypeObject = KelLiteType::ConnectDirSQLItem;
    ChildType = KelLiteType::SQLList;
    VisualChildren = true;
}

void TKelDConnectDirSQLItem::New()
{
    TKelCNotSaveItem::New();
    KelAddItemField(Data, QStringLiteral("name"), kft_string,
                    KelTextOr(QStringLiteral("frmconnectdirlist.query_sql"), QStringLiteral("SQL")));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string,
                    KelTextOr(QStringLiteral("frmconnectdirlist.query_and_execute_sql_commands"),
                              QStringLiteral("Query and execute SQL commands")));
}

void KelRegisterConnectDir(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMConnectDirList>(aHandle, aName);
    RegisterMethodClass<TKelMConnectDirTableItem>(aHandle, aName);
    RegisterMethodClass<TKelMConnectDirSQLItem>(aHandle, aName);
}
