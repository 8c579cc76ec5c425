// Unit kelfpagehost: TFrmPageHost, the window whose docked windows are tabbed pages.
#pragma once

#include "kelfform.h"

class TFrmPageHost : public KelDockHost
{
    Q_OBJECT
public:
    explicit TFrmPageHost(QWidget *aOwner = nullptr);

    // Every docked window becomes a page (the side is ignored).
    void DockClient(TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside = nullptr) override;
    // A host holding two clients or fewer closes itself once one of them leaves.
    void FormUnDock(TFrm1Object *aClient) override;
    // The focus moves into the page that became active.
    void PageControl1Change(TFrm1Object *aClient);

protected:
    // One client floats; more are each asked about unsaved changes, then freed, last first
    // (a Cancel keeps the host and all its windows). The host frees itself.
    void closeEvent(QCloseEvent *aEvent) override;
};
