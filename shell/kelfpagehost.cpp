// Unit kelfpagehost: the host whose docked windows are pages.
#include "kelfpagehost.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFont>
#include <QTabBar>
#include <QTimer>

// Docks clients as tabs of one window, so that the tabs are its pages. DockClient stacks a new
// client on the first page, and activating a tab sends the focus into that page through
// PageControl1Change. When a client leaves, FormUnDock queues a close for the next turn of the
// event loop, and closeEvent then floats a lone remaining client before the host frees itself.
TFrmPageHost::TFrmPageHost(QWidget *aOwner) : KelDockHost(aOwner)
{
    setObjectName(QStringLiteral("FrmPageHost"));
    setWindowTitle(QStringLiteral("FrmPageHost"));
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::ForceTabbedDocks);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    connect(this, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget *aDock) {
        if (auto *client = qobject_cast<TFrm1Object *>(aDock->widget()))
            PageControl1Change(client);
    });
}

void TFrmPageHost::DockClient(TFrm1Object *aClient, TAlign, TFrm1Object *)
{
    // Read before aClient is wrapped, so the list shows the clients as they stood before this
    // call.
    const QList<TFrm1Object *> pages = Clients();
    QDockWidget *dock = wrap(aClient);
    if (pages.isEmpty() || !pages.first()->HostDock())
        addDockWidget(Qt::TopDockWidgetArea, dock);
    else
        tabifyDockWidget(pages.first()->HostDock(), dock);
    dock->show();
    dock->raise();
}

void TFrmPageHost::FormUnDock(TFrm1Object *)
{
    // The client has already left: a host that held two or fewer now holds one or none.
    if (DockClientCount() <= 1)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TFrmPageHost::PageControl1Change(TFrm1Object *aClient)
{
    const QList<QWidget *> children = aClient->findChildren<QWidget *>();
    // Only the tab bit counts: Qt::ClickFocus (2) & Qt::TabFocus (1) is 0 and is skipped, while
    // Qt::StrongFocus (11) passes.
    for (QWidget *child : children)
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    aClient->setFocus(Qt::OtherFocusReason);
}

void TFrmPageHost::closeEvent(QCloseEvent *aEvent)
{
    // A local copy, so deleting clients cannot shift the indexes. When it is empty, i starts at -1
    // and both loops are skipped.
    const QList<TFrm1Object *> clients = Clients();
    if (clients.size() == 1) {
        DoFloat(clients.first());
    } else {
        // Every page is asked about its unsaved changes before any is freed.
        for (qsizetype i = clients.size() - 1; i >= 0; --i)
            if (!clients[i]->FormCloseQuery()) {
                aEvent->ignore();
                return;
            }
        for (qsizetype i = clients.size() - 1; i >= 0; --i)
            delete clients[i];
    }
    aEvent->accept();
    deleteLater();
}
