// The InterBase/Firebird commands of a connection of model "NATIVE-INTERBASE": create the
// database, back it up to a .gbk, restore it from one.
#pragma once

#include "kellitetypes.h"
#include "keluaction.h"
#include "keludllreg.h"

class TKelDIBConnect;

class TKelAIBConnect : public TKelActionList
{
public:
    explicit TKelAIBConnect(TKelActionStock *aStock);
    virtual void actCreateDB(QObject *Sender);
    // Asks for the backup file to write (*.gbk), then backs the database up.
    virtual void actCreateBackup(QObject *Sender);
    // Asks for the backup file to read (*.gbk), then restores the database.
    virtual void actBackupRestore(QObject *Sender);

private:
    // The connection's "IBConnect" behaviour, its behaviour objects loaded again first (its model
    // may have become "NATIVE-INTERBASE" since); nullptr when it has none.
    TKelDIBConnect *prepare();
};

class TKelTAIBConnect : public TKelTempAction
{
public:
    TKelTAIBConnect() { TypeObject = KelLiteType::Connect; }
    void CreateActions(TKelActionStock *aStock) override;
    // Connections of model "NATIVE-INTERBASE".
    bool CanCreateTo(TKelObject *aObject) override;
};

void KelRegisterIBActions(TKelHandle aHandle);
