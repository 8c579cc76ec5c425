// An FTP client over libcurl: one easy handle per connection, whose connection libcurl keeps
// open between calls. Paths go into URLs part by part and credentials through their own
// options, so no host, path or name can change which server is reached or what is sent; the
// reply text is taken from the server's lines only (the client's own lines carry the password).
// Every failure raises EFtpError with the server's reply or libcurl's reason; so does a call
// made while a transfer of the same client runs (from an event its callbacks let run).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class EFtpError : public std::runtime_error
{
public:
    explicit EFtpError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

class FtpClient
{
public:
    FtpClient();
    // Freed while its own call waits (from an event the wait let run): that call ends as
    // cancelled, raising EFtpError, and the connection closes once it returned.
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    bool Passive = true;     // EPSV/PASV; else active (PORT from the control connection's address)
    int ConnectTimeout = 30; // seconds to reach the server
    int ReplyTimeout = 60;   // seconds to wait for a reply
    int StallTimeout = 60;   // seconds a transfer may move nothing before it fails

    // Transfer progress: the expected size (0 when unknown), the bytes moved, the end. A call
    // but a listing that has moved nothing and learnt no size after WorkBeginAfterMs (a login, a
    // command or a transfer the server keeps waiting) begins without a size, so a stalled server
    // still gets its progress, with Cancel; a transfer begins again once it has its size.
    std::function<void(qint64 aTotal)> OnWorkBegin;
    std::function<void(qint64 aDone)> OnWork;
    std::function<void()> OnWorkEnd;
    static constexpr int WorkBeginAfterMs = 500;

    // Logs in (and asks the working directory); the host must be a bare name or address.
    void Connect();
    // Quits and closes the connection; the current directory is forgotten.
    void Disconnect();
    bool Connected() const { return m_connected; }
    // Changes to the absolute directory aDir (CWD), which becomes CurrentDir.
    void ChangeDir(const QString &aDir);
    // The directory of the last ChangeDir; empty before one.
    QString CurrentDir() const { return m_currentDir; }
    // A detailed listing (LIST) of the absolute directory aDir, or of the current directory when
    // empty, handed over line by line as it arrives (line breaks taken off, empty lines left out):
    // nothing of it is kept. When aOnLine answers false the transfer ends there. A line longer
    // than MaxLineBytes fails the listing.
    void List(const QString &aDir, const std::function<bool(const QString &aLine)> &aOnLine);
    int MaxLineBytes = 16384;
    // Downloads the remote file (absolute, or in the current directory) over aLocalFile: the data
    // goes to a temporary file beside it, renamed over it when the transfer succeeded. A failure
    // leaves the old file as it was and no partial file.
    void Get(const QString &aRemote, const QString &aLocalFile);
    // Uploads aLocalFile to the remote path (absolute, or in the current directory), replacing it.
    // An upload the user cancels deletes the part that reached the server; when it cannot, the
    // error says that the partial file is left and where.
    void Put(const QString &aLocalFile, const QString &aRemote);
    void Rename(const QString &aFrom, const QString &aTo);
    void Delete(const QString &aPath);
    void MakeDir(const QString &aPath);
    void RemoveDir(const QString &aPath);
    // The server's last reply (its lines of the last call).
    QString LastReply() const;
    // Whether the last call ended by the user's Cancel (KelCancelWait).
    bool Canceled() const;
    // The reason of a call that ended because its client was freed meanwhile.
    static QString ClosedWhileRunning();

private:
    struct Impl;
    std::shared_ptr<Impl> d; // a running call keeps it while the client goes
    bool m_connected = false;
    QString m_currentDir;
    void perform(const QString &aPath, const QStringList &aQuote, bool aNoBody);
    void quote(const QString &aCommand, const QString &aPath);
    [[noreturn]] void removeCutUpload(const QString &aRemote, const QString &aReason);
    QString absolute(const QString &aPath) const;
    void checkIdle() const;
};
