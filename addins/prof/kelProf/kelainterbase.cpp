// The InterBase/Firebird commands of a connection.
#include "kelainterbase.h"

#include "codes.h"
#include "keldibconnect.h"
#include "keldreport.h"
#include "kelfview.h"
#include "kellitetypes.h"
#include "keluservices.h"

// Adds three commands for an InterBase/Firebird connection to a stock and runs them on its
// "IBConnect" behaviour. Each handler gets that behaviour from prepare(), and does nothing when it
// returns nullptr; backup and restore first ask for a file. The factory TKelTAIBConnect puts the
// list into a stock for the connections that KelIsInterBaseConnection accepts, and
// KelRegisterIBActions makes the factory known.
TKelAIBConnect::TKelAIBConnect(TKelActionStock *aStock) : TKelActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.CreateDB"), QStringLiteral("Create database")), 0,
                       handler(&TKelAIBConnect::actCreateDB), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.CreateBackup"), QStringLiteral("Create backup")), 0,
                       handler(&TKelAIBConnect::actCreateBackup), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.BackupRestore"), QStringLiteral("Restore backup")), 0,
                       handler(&TKelAIBConnect::actBackupRestore), {stItem});
}

TKelDIBConnect *TKelAIBConnect::prepare()
{
    TKelObject *connection = Stock ? Stock->Data : nullptr;
    // The stock's own object is used when it is a connection; otherwise the active item takes its
    // place, as when the stock's Data is the list the connection is in.
    if ((!connection || connection->TypeObject != KelLiteType::Connect) && Stock && Stock->ActiveItem)
        connection = Stock->ActiveItem;
    if (!connection || !connection->Common)
        return nullptr;
    // Cleared before LoadAll, so that the behaviours are loaded again and not kept from an earlier
    // model.
    connection->Common->Loaded = false;
    connection->Common->LoadAll();
    // The cast gives nullptr for a missing behaviour and for one of another class, so the callers
    // need a single test.
    return dynamic_cast<TKelDIBConnect *>(connection->GetCBN(QStringLiteral("IBConnect")));
}

void TKelAIBConnect::actCreateDB(QObject *)
{
    if (TKelDIBConnect *ib = prepare())
        ib->CreateDatabase();
}

void TKelAIBConnect::actCreateBackup(QObject *)
{
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::SaveFile;
    request.filter = QStringLiteral("*.gbk|*.gbk");
    request.defaultExt = QStringLiteral("gbk");
    request.promptOverwrite = true;
    const QString file = RunFileDialog(request);
    if (file.isEmpty())
        return;
    // Reached after the dialog, so a cancelled choice leaves the behaviours as they were.
    if (TKelDIBConnect *ib = prepare()) {
        ib->SetServerParams();
        ib->BackupFile = file;
        if (ib->BackupDatabase())
            KelShowMessage(ib->BackupDoneText());
    }
}

void TKelAIBConnect::actBackupRestore(QObject *)
{
    const QString file = SelectFileName(QStringLiteral("*.gbk"));
    if (file.isEmpty())
        return;
    if (TKelDIBConnect *ib = prepare()) {
        // Server settings and file name are both set before RestoreDatabase runs, because it takes
        // no arguments.
        ib->SetServerParams();
        ib->BackupFile = file;
        if (ib->RestoreDatabase())
            KelShowMessage(ib->RestoreDoneText());
    }
}

void TKelTAIBConnect::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAIBConnect>(aStock));
}

bool TKelTAIBConnect::CanCreateTo(TKelObject *aObject)
{
    return KelIsInterBaseConnection(aObject);
}

void KelRegisterIBActions(TKelHandle aHandle)
{
    RegisterActionClass<TKelTAIBConnect>(aHandle, kelProfLibraryName);
}
