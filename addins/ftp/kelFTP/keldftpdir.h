// The server's directory tree under a connection: the listing "FtpDirList" (type 703), rebuilt
// from the server each time it loads and never stored, and its items "FtpDirItem" (type 704),
// the remote files and directories, which carry the file operations (delete, size, rename,
// download; directories recursively).
#pragma once

#include "kelucustcommon.h"
#include "keludllreg.h"

class TKelDFtp;

class TKelDFtpDirList : public TKelCCItem
{
public:
    TKelDFtpDirList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("Dir"); }

    // The connection's client, connected first; nullptr (reported "cannot_find_ftp") without a
    // connection above, and when the user cancelled the login.
    TKelDFtp *GetFTP();
    // The remote path of the listing: "/" + the connection's "directory" and the names of the
    // directory items above, with "/" between and at the end.
    QString GetDir();
    // Lists the directory from the server into the listing: directories first, then files by
    // extension and name. Names that hold "/", "\", "..", NUL, CR or LF are left out (logged).
    // A refresh asked for while one runs is not done.
    void Refresh();
    // Uploads a local file into the listed directory (failures raise).
    void Upload(const QString &aLocalFileName);
    // Makes the directory aName in the listed directory (failures reported, "ftp_error").
    void MkDir(const QString &aName);
    // "Load" before lists the server instead of the store; "Save" before: never stored;
    // "Changed" refused: nothing in a listing marks the project changed.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

private:
    bool m_refreshing = false; // a refresh runs (the progress lets events run meanwhile)
};

class TKelDFtpDirItem : public TKelCCOpenList
{
public:
    TKelDFtpDirItem(TKelObject *aObject, const QString &aName);
    void New() override;
    // "Changed" refused: an entry's values are the server's, never stored.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // "name" for a directory or a file without extension, else "name.ext".
    QString GetFileName();
    // The remote path: the listing's path and the file name.
    QString GetRemotePath();
    // Deletes on the server (a directory with everything in it; a link itself, never what it
    // points at), then leaves the listing unless the server refused.
    void Delete();
    // Sums the sizes below a directory into its "size" (links below are not followed).
    void DirectorySize();
    // Renames on the server to aNewName in the same directory; the listing shows it after a refresh.
    void Rename(const QString &aNewName);
    // Downloads into the local directory aDirectory (a directory recursively; links below are not
    // followed).
    void Download(const QString &aDirectory);

private:
    TKelItemObject *item() const;
    TKelDFtp *connection();
    void deleteOn(TKelDFtp *aFtp, bool aTop);
    qint64 sizeOf(bool aTop);
    void downloadTo(TKelDFtp *aFtp, const QString &aDirectory, bool aTop);
};

void KelRegisterFtpDir(TKelHandle aHandle, const QString &aName);
