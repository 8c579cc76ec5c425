// Unit kelfjoinhost: the host of windows docked side by side.
#include "kelfjoinhost.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QTimer>

// Keeps windows side by side under a caption built from their titles, and dissolves when one is
// left. FormUnDock schedules a close at that point, and closeEvent then floats the last window and
// frees the host.
TFrmJoinHost::TFrmJoinHost(QWidget *aOwner) : KelDockHost(aOwner)
{
    setObjectName(QStringLiteral("FrmJoinHost"));
    setWindowTitle(QStringLiteral("FrmJoinHost"));
}

void TFrmJoinHost::UpdateCaption(TFrm1Object *aExcluded)
{
    QStringList captions;
    for (TFrm1Object *client : Clients())
        if (client != aExcluded && !client->isHidden())
            captions.append(client->windowTitle());
    setWindowTitle(JoinDockCaptions(captions));
}

void TFrmJoinHost::DockClient(TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside)
{
    KelDockHost::DockClient(aClient, aSide, aBeside);
    UpdateCaption(nullptr);
}

void TFrmJoinHost::FormUnDock(TFrm1Object *aClient)
{
    aClient->DockSite = true;
    // The client has already left: a host that held two now holds one.
    if (DockClientCount() <= 1)
        QTimer::singleShot(0, this, &QWidget::close);
    UpdateCaption(aClient);
}

void TFrmJoinHost::closeEvent(QCloseEvent *aEvent)
{
    const QList<TFrm1Object *> clients = Clients();
    aEvent->accept();
    if (clients.size() > 1)
        return;
    if (clients.size() == 1) {
        // DoFloat does not call FormUnDock, so the flag is restored here.
        clients.first()->DockSite = true;
        DoFloat(clients.first());
    }
    deleteLater();
}
