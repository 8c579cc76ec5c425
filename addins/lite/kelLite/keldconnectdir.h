// Connection folders, never stored: below a connection the folder list (type 103) with the
// folders "tables" (104) and "SQL" (105), made afresh on every load.
#pragma once

#include "kellitetypes.h"
#include "keludbcommon.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TKelDConnectDirList : public TKelCNotSaveList
{
public:
    TKelDConnectDirList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("ConnectDir"); }
    // "Load" after: adds the missing folders; "Paste": merges into the folder of the same name.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDConnectDirTableItem : public TKelCNotSaveItem
{
public:
    TKelDConnectDirTableItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelDConnectDirSQLItem : public TKelCNotSaveItem
{
public:
    TKelDConnectDirSQLItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelMConnectDirList : public TKelLiteMethod<TKelDConnectDirList>
{
public:
    TKelMConnectDirList() : TKelLiteMethod(QStringLiteral("ConnectDirList"), KelLiteType::ConnectDirList) {}
};
class TKelMConnectDirTableItem : public TKelLiteMethod<TKelDConnectDirTableItem>
{
public:
    TKelMConnectDirTableItem()
        : TKelLiteMethod(QStringLiteral("ConnectDirTableItem"), KelLiteType::ConnectDirTableItem)
    {
    }
};
class TKelMConnectDirSQLItem : public TKelLiteMethod<TKelDConnectDirSQLItem>
{
public:
    TKelMConnectDirSQLItem()
        : TKelLiteMethod(QStringLiteral("ConnectDirSQLItem"), KelLiteType::ConnectDirSQLItem)
    {
    }
};
void KelRegisterConnectDir(TKelHandle aHandle, const QString &aName);
