// The InterBase/Firebird tools of a connection of model "NATIVE-INTERBASE" ("IBConnect"): creates
// the database file the connection names, backs it up to a .gbk and restores it, through the
// Firebird client library (its service manager for backup and restore).
#pragma once

#include <QString>

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"
#include "kelustdobj.h"

class TKelDIBConnect : public TKelDConItem
{
public:
    enum TIBProtocol { ibLocal, ibTCP, ibNamedPipe, ibSPX };

    TKelDIBConnect(TKelObject *aObject, const QString &aName);

    QString DatabaseName; // the path on the server, set by SetServerParams
    QString BackupFile;
    bool Verbose = false;     // the service's progress lines go to the log
    bool LoginPrompt = false; // login and password are asked before the service is attached
    QString ServerName;       // empty: this machine's engine; set by SetServerParams
    QString Protocol = QStringLiteral("Local");

    // "tcp", "namedpipe", "spx" without case; anything else local. Only named: the server name
    // decides the transport.
    TIBProtocol GetProtocol() const;
    // From the connection's "alias": an existing local file leaves the server name empty (the
    // embedded engine serves it); else "server:path" at the first colon ("host/port" allowed).
    void SetServerParams();
    // CREATE DATABASE of the connection's "alias" (its "params" made "PAGE_SIZE 4096" when empty).
    bool CreateDatabase();
    // The database to BackupFile; each line of the service to the log, and BackupDoneText after
    // success. This machine's engine writes the backup beside BackupFile, which it replaces only
    // when the service has succeeded: a failed backup leaves an earlier one whole.
    bool BackupDatabase();
    // The database from BackupFile; RestoreDoneText to the log after success. A local file is
    // restored beside it and moved over it only after success (refused while this program is
    // connected to it); a server database is replaced only after the user agrees.
    bool RestoreDatabase();
    // What the log and the commands say after a backup or a restore.
    QString BackupDoneText() const;
    QString RestoreDoneText() const;
    // "OnCreateDB" runs CreateDatabase (and answers False).
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    QString GetCaption() override { return QString(); }

    // The connection item's field text; empty without one.
    QString ConnectionField(const QString &aName);

private:
    // Attaches the service manager, starts aRequest and logs its lines; false after one
    // "create_backup" error. aTempFile, the file the request names in place of BackupFile, is
    // named BackupFile in the lines and the error, and the error names BackupFile.
    bool runService(const QByteArray &aRequest, const QString &aTempFile = QString());
    // The restore's outcome, logged when done.
    bool restored(bool aDone);
    bool login(QString &aLogin, QString &aPassword);
    void fail(const QString &aCode, const QString &aMessage, const QString &aPassword);
};

class TKelMIBConnect : public TKelLiteMethod<TKelDIBConnect>
{
public:
    TKelMIBConnect() : TKelLiteMethod(QStringLiteral("IBConnect"), KelLiteType::Connect) {}
    // Connections of model "NATIVE-INTERBASE" only.
    bool CanCreateTo(TKelObject *aObject) override;
};

// Whether the object is a connection of model "NATIVE-INTERBASE".
bool KelIsInterBaseConnection(TKelObject *aObject);

void KelRegisterIBConnect(TKelHandle aHandle);
