// Unit kelfjoinhost: TFrmJoinHost, the window that keeps dockable windows side by side or above
// one another; its caption lists theirs.
#pragma once

#include "kelfform.h"

class TFrmJoinHost : public KelDockHost
{
    Q_OBJECT
public:
    explicit TFrmJoinHost(QWidget *aOwner = nullptr);

    // Caption := the captions of the visible clients but the excluded one, in dock order, "|" between.
    void UpdateCaption(TFrm1Object *aExcluded);
    void DockClient(TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside = nullptr) override;
    // A client left: it is a dock site again; a host down from two clients closes itself.
    void FormUnDock(TFrm1Object *aClient) override;

protected:
    // One client left floats and the host frees itself; with more the host only hides.
    void closeEvent(QCloseEvent *aEvent) override;
};
