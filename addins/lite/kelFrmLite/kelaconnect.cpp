// The commands of the stored connections.
#include "kelaconnect.h"

#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "kelfview.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "rtlformat.h"
#include "utbfields.h"

namespace
{

// Adds connect, disconnect and a confirmed delete to the action list of stored connections.
// TKelTAConnectList is the registered factory: it carries the type of the connection list, and its
// CreateActions puts a TKelAConnectList into the given stock. The commands find their target in
// that stock when they run: connect and disconnect take the active item and look up its "Connect"
// behaviour here, delete takes the chosen objects. Without an item or such a behaviour the result
// is null and both commands do nothing.
TKelDConnect *connectOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDConnect *>(aItem->GetCBN(QStringLiteral("Connect"))) : nullptr;
}

} // namespace

TKelAConnectList::TKelAConnectList(TKelActionStock *aStock) : TKelOpenEditActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Connect"), QStringLiteral("Connect")), 0x4043,
                       handler(&TKelAConnectList::actConnect), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Disconnect"), QStringLiteral("Disconnect")), 0x8043,
                       handler(&TKelAConnectList::actDisconnect), {stItem});
}

void TKelAConnectList::actConnect(QObject *)
{
    // Connecting waits on the server: a script or timer may free the connection meanwhile.
    const TWatchedPtr<TKelItemObject> item(Stock ? Stock->ActiveItem.get() : nullptr);
    TKelDConnect *connect = connectOf(item);
    if (!connect)
        return;
    connect->Status = QStringLiteral("Connecting...");
    // Redrawn before the wait, or the new status would not be seen while SetConnected blocks.
    SendRefresh(item);
    try {
        connect->SetConnected(true);
    } catch (const std::exception &e) {
        // Whatever stops the connection is told; the list stays as it was.
        ErrRaise(KelLiteType::Connect, QStringLiteral("kelaconnect"), QStringLiteral("connection_failed"),
                 QString::fromUtf8(e.what()), {ttError});
    }
    // The watched pointer is null if the item was freed during the wait; connect is not used after
    // it for the same reason.
    if (item)
        SendRefresh(item);
}

void TKelAConnectList::actDisconnect(QObject *)
{
    const TWatchedPtr<TKelItemObject> item(Stock ? Stock->ActiveItem.get() : nullptr); // see actConnect
    if (TKelDConnect *connect = connectOf(item)) {
        connect->SetConnected(false);
        if (item)
            SendRefresh(item);
    }
}

void TKelAConnectList::actDelete(QObject *Sender)
{
    const int count = Stock ? Stock->ObjectCount() : 0;
    if (count <= 0)
        return;
    QString question;
    if (count == 1) {
        const TMavField *name = Stock->GetObject(0)->GetFBN(QStringLiteral("coname"));
        question = QStringLiteral("Do you really want to delete the selected connection ") +
                   (name ? name->GetValue() : QString()) + QLatin1Char('?');
    } else {
        question =
            Format(QStringLiteral("Do you really want to delete the %d selected connection?"), {count});
    }
    // Any answer but Yes leaves the connections alone; the base class does the removal.
    if (KelConfirm(question) == mrYes)
        TKelOpenEditActionList::actDelete(Sender);
}

TKelTAConnectList::TKelTAConnectList()
{
    TypeObject = KelLiteType::ConnectList;
}

void TKelTAConnectList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAConnectList>(aStock));
}

void KelRegisterConnectActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTAConnectList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(500, KelRegisterConnectActions);
