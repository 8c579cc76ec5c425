// The commands of the FTP project: connect and disconnect on the connection list (type 701);
// refresh, delete on the server, make directory, upload, download and directory size on a
// remote listing (type 703).
#pragma once

#include "keluaction_adv.h"
#include "keludllreg.h"

class TKelAFTPList : public TKelOpenEditActionList
{
public:
    explicit TKelAFTPList(TKelActionStock *aStock);
    virtual void actConnect(QObject *Sender);
    virtual void actDisconnect(QObject *Sender);
};

class TKelAFTPDirList : public TKelOpenEditActionList
{
public:
    explicit TKelAFTPDirList(TKelActionStock *aStock);
    // Opens a directory (or a link, which may lead to one); a file has no listing to open.
    void actOpen(QObject *Sender) override;
    virtual void actRefresh(QObject *Sender);
    // The listing's delete (Ctrl+Del) deletes the marked items (or the active one) on the server.
    void actDelete(QObject *Sender) override;
    // Asks for a name ("Make Directory"); the listing is read again.
    virtual void actMkDir(QObject *Sender);
    // Asks for a local file and uploads it into the listed directory; the listing is read again.
    virtual void actFileUpload(QObject *Sender);
    // Asks for a local directory ("Target Directory") and downloads the active item into it.
    virtual void actFileDownload(QObject *Sender);
    virtual void actDirectorySize(QObject *Sender);

private:
    TKelListObject *listing() const;
    void refreshListing();
};

void KelRegisterFtpActions(TKelHandle aHandle, const QString &aName);
