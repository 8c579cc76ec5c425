// The "Diagram" folder of a connection.
#include "keldconnectdir_prof.h"

#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keludbcon.h"
#include "kelutbllist.h"

// Adds a "Diagram" folder to a connection's folder list once the list has loaded. The list class
// reacts to the "Load" message and adds an item of type 122; the item class describes that folder
// and names the diagram list as its child type.
TKelDConnectDirProfList::TKelDConnectDirProfList(TKelObject *aData, const QString &aName)
    : TKelCNotSaveList(aData, aName)
{
    SetName(QStringLiteral("ProfConnectDirList"));
    TypeObject = KelLiteType::ConnectDirList;
    ChildType = kelConnectDirDiagramType;
}

bool TKelDConnectDirProfList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                          TKelMessageTime aTime)
{
    // The base class handles the message first and its answer is returned unchanged. The type
    // check further down keeps a repeated "Load" from adding a second folder.
    const bool result = TKelCNotSaveList::SendMessage(aSender, aMessage, aTime);
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (list && aMessage == QStringLiteral("Load") && aTime == atAfter &&
        !list->FindType(kelConnectDirDiagramType))
        list->AddItemType(kelConnectDirDiagramType);
    return result;
}

TKelDConnectDirDiagramItem::TKelDConnectDirDiagramItem(TKelObject *aData, const QString &aName)
    : TKelCNotSaveItem(aData, aName)
{
    SetName(QStringLiteral("ConnectDirDiagram"));
    TypeObject = kelConnectDirDiagramType;
    ChildType = KelProfType::DiagramList;
    VisualChildren = true;
}

void TKelDConnectDirDiagramItem::New()
{
    TKelCNotSaveItem::New();
    // The fields are added to Data after the base New has run.
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("Diagram"));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string, QStringLiteral("Database diagram"));
}
