// The action list of kelFrmLite for stored SQL lists (type 117): run a statement, open its
// result, and delete statements with the fixed English confirmations.
#pragma once

#include "kellitetypes.h"
#include "keluaction.h"
#include "keluaction_adv.h"
#include "keludllreg.h"

// "Action.Edit" becomes the default command; "Action.Execute" and "Action.Result" both carry F9,
// so F9 runs Execute (the first match); Result runs from the popup, the action tree and the page.
class TKelASQLList : public TKelEditActionList
{
public:
    explicit TKelASQLList(TKelActionStock *aStock);

    // Exec of the active statement.
    virtual void actExecute(QObject *Sender);
    // Opens the active statement's result and moves the window to it; a list no page took is
    // freed again.
    virtual void actOpenSQL(QObject *Sender);
    // Asks, then deletes the chosen statements; the scratch statement alone is not deleted.
    void actDelete(QObject *Sender) override;
};

class TKelTASQLList : public TKelTempAction
{
public:
    TKelTASQLList() { TypeObject = KelLiteType::SQLList; }
    void CreateActions(TKelActionStock *aStock) override;
};

void KelRegisterSQLActions(TKelHandle aHandle, const QString &aName);
