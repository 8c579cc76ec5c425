// FTP connections: the add-in's setting item (type 700, where the FTP store lives), the list of
// connections "FTPList" (type 701, the project root, kept in the store's table "FTP") and the
// connection "FTP" (type 702), which owns one FTP client. Passwords of connections live in the
// user's secret store; the store's rows hold them empty.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "kelucustcommon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"
#include "utbfields.h"

class FtpClient;
class TKelProgressItem;
class TMavDBModel;

// The library setting item: "model" NATIVE-XML and "alias" the directory FTP of the program,
// and the client's timeouts in seconds ("connect_timeout", "reply_timeout", "stall_timeout").
class TKelSFTPConnectSetting : public TKelSConnectSetting
{
public:
    explicit TKelSFTPConnectSetting(TKelObject *aParent = nullptr);
    void New() override;
};

class TKelDFtpList : public TKelCCOpenList
{
public:
    TKelDFtpList(TKelObject *aObject, const QString &aName);
    ~TKelDFtpList() override;
    QString GetCaption() override { return QStringLiteral("FTP"); }
    // The FTP store, opened on the first call with the settings "kelFTP.model", "kelFTP.alias",
    // "kelFTP.login" and "kelFTP.passwd"; EAbort when it cannot be opened.
    TMavDBModel *GetFTPDb();
    void actNew(void *Sender);
    // "Load" after: the connections take their passwords from the secret store; "Save": the
    // secrets of deleted connections go.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

private:
    std::unique_ptr<TMavDBModel> m_db;
    QList<qint32> m_deleted; // the stored connections a running save deletes
};

class TKelDFtp : public TKelCCItem
{
public:
    TKelDFtp(TKelObject *aObject, const QString &aName);
    ~TKelDFtp() override;

    // The directory the client was last changed to ("/dir/"); empty while not connected and
    // before the first change.
    QString RemoteDir;

    FtpClient *GetFTP();
    bool GetConnected() const;
    // True: logs in with the item's fields (passive by bit 0 of "option") and changes to
    // "directory"; failures are reported ("ftp_connect"). False: disconnects.
    void SetConnected(bool aValue);
    // Changes the client to the directory (normalised to "/dir/"), connecting first; nothing
    // when it is RemoteDir already (compared exactly) or empty. Failures are reported
    // ("ftp_change_remote_dir") and keep RemoteDir.
    void SetRemoteDir(const QString &aDir);
    // Transfers: they connect first, may be vetoed by "Upload"/"Download"/"RenameFile" before,
    // and raise EFtpError on failure.
    void Upload(const QString &aLocalFileName);
    void Upload2(const QString &aLocalFileName, const QString &aRemoteFileName);
    // aLocalDir ends with a separator; aRemoteDir with "/" or is empty (the current directory).
    void Download2(const QString &aLocalDir, const QString &aRemoteDir, const QString &aFileName);
    void RenameFile(const QString &aOldName, const QString &aNewName);
    // Runs a call of the client: should the server keep it waiting, its progress (with Cancel)
    // shows aCaption. Nothing of this connection is touched once the call returned (a script
    // or timer may free it meanwhile).
    void Call(const QString &aCaption, const std::function<void()> &aCall);

    void New() override;
    QString GetCaption() override;
    // A changed "directory" of a connected connection changes the remote directory at once and
    // then shows the directory the client is in.
    void ChangeField(TMavField *aField) override;
    void CreateVariables() override;
    // Setting the variable "upload" uploads "localfile" to "remotefile".
    void ChangeVariable(TMavField *aVariable) override;
    // "Save" before: the row is written without the passwords, which go to the secret store.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // The key of this connection's secret aField in the secret store (empty until stored).
    QString SecretKey(const QString &aField) const;

private:
    TKelItemObject *item() const;
    QString field(const QString &aName) const;
    void transfer(const QString &aCaption, const std::function<void()> &aCall);
    std::unique_ptr<FtpClient> m_ftp;
    TKelProgressItem *m_progress = nullptr;
    QString m_caption;
    bool m_changingDir = false;
    // The passwords while their row is written without them.
    QStringList m_savedSecrets;
    bool m_savingSecrets = false;
};

class TKelMFtpList : public TKelMethod
{
public:
    TKelMFtpList();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
    TKelLibSettingItem *CreateSettingItems() override;
};

class TKelMFtp : public TKelMethod
{
public:
    TKelMFtp();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
};

// The attribute of a new item with its first value (made when the item lacks it).
void KelFtpNewField(TKelItemObject *aItem, const char *aName, TMavFieldType aType, const QString &aValue);

// A name the server gave or the user typed that must not reach a path or command: NUL, CR or
// LF anywhere.
bool KelFtpBadName(const QString &aName);
// Shows a new progress item's caption at once, not a clock tick later: a call the server keeps
// waiting reports nothing more, and its caption says what waits.
void KelFtpShowProgress(TKelProgressItem *aProgress);

// A failed FTP call told in plain words: what the server's reply code means for aSubject ("The
// directory /pub/"), then the server's own line; libcurl's reason where the server gave none.
// aReply is the server's lines of the call, aError the text of the call's exception.
QString KelFtpFailureText(const QString &aSubject, const QString &aReply, const QString &aError);
// "The directory /pub/": the subject of a failed listing or directory change.
QString KelFtpDirectoryText(const QString &aDir);

void KelRegisterFtpMain(TKelHandle aHandle, const QString &aName);
