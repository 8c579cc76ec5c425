// A "Diagram" folder below a stored connection, next to the Lite folders, leading to the
// database diagrams. Part of kelProf's programming interface: the factories are not registered,
// so no connection gets the folder unless a caller attaches them.
#pragma once

#include "kellitetypes.h"
#include "keludbcommon.h"
#include "keludbcon.h"

constexpr quint16 kelConnectDirDiagramType = 122;

// The connection's folder list (type 103): adds the "Diagram" folder once.
class TKelDConnectDirProfList : public TKelCNotSaveList
{
public:
    TKelDConnectDirProfList(TKelObject *aData, const QString &aName);
    QString GetCaption() override { return QString(); }
    // "Load" after: one item of type 122 when the list holds none.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// The "Diagram" folder (type 122), whose children are the diagram list (type 150). A folder is
// never stored: its children are.
class TKelDConnectDirDiagramItem : public TKelCNotSaveItem
{
public:
    TKelDConnectDirDiagramItem(TKelObject *aData, const QString &aName);
    // "name" "Diagram", "descpt" "Database diagram".
    void New() override;
};

class TKelMConnectDirProfList : public TKelLiteMethod<TKelDConnectDirProfList>
{
public:
    TKelMConnectDirProfList()
        : TKelLiteMethod(QStringLiteral("ProfConnectDirList"), KelLiteType::ConnectDirList)
    {
    }
};
class TKelMConnectDirDiagramItem : public TKelLiteMethod<TKelDConnectDirDiagramItem>
{
public:
    TKelMConnectDirDiagramItem()
        : TKelLiteMethod(QStringLiteral("ConnectDirDiagramItem"), kelConnectDirDiagramType)
    {
    }
};
