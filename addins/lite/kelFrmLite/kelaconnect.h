// Unit kelaconnect of kelFrmLite: the commands of the stored connections (type 101): the open,
// edit and selection commands of the core, connect and disconnect, and a delete that asks first.
#pragma once

#include "keluaction_adv.h"
#include "keludllreg.h"

class TKelAConnectList : public TKelOpenEditActionList
{
public:
    explicit TKelAConnectList(TKelActionStock *aStock);

    // "Connecting..." in the active connection's status, a redraw, the connection (login prompt
    // and errors as the connection has them), a redraw.
    virtual void actConnect(QObject *Sender);
    // Closes the active connection and redraws it.
    virtual void actDisconnect(QObject *Sender);
    // Asks "Do you really want to delete ..." (the name for one, the count for more); Yes
    // removes them.
    void actDelete(QObject *Sender) override;
};

class TKelTAConnectList : public TKelTempAction
{
public:
    TKelTAConnectList();
    void CreateActions(TKelActionStock *aStock) override;
};

void KelRegisterConnectActions(TKelHandle aHandle, const QString &aName);
