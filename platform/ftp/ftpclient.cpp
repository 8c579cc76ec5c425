// The FTP client over libcurl.
#include "ftpclient.h"

#include "rtlexceptions.h"
#include "rtlsavefile.h"
#include "rtlwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace
{

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A text that goes into a command or a path as one argument: a NUL, CR or LF would end it and
// start another command.
void checkArgument(const QString &aText)
{
    for (QChar c : aText)
        if (c == u'\0' || c == u'\r' || c == u'\n')
            throw EFtpError(
                QStringLiteral("Invalid character in name: %1")
                    .arg(QString(aText).replace(QRegularExpression(QStringLiteral("[\\x00\\r\\n]")),
                                                QStringLiteral("?"))));
}

// The server went away under a call (killed, the network gone): the socket layer's own words
// ("inet_ntop() failed") tell the user nothing.
bool connectionLost(CURLcode aCode, bool aWasConnected)
{
    switch (aCode) {
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_PORT_FAILED:
        return true;
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
        return aWasConnected;
    default:
        return false;
    }
}

} // namespace

struct FtpClient::Impl {
    CURL *easy = nullptr;
    // Runs the requests and keeps the connection between them. Our own loop rather than
    // curl_easy_perform's: libcurl (7.88) can leave the data connection of a reused control
    // connection unwatched until its one-second wait ends, so every wait here is short.
    CURLM *multi = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    QStringList reply;   // the server's lines of the running call
    QString partialLine; // an incoming line not ended yet
    // Where a download goes and where an upload comes from.
    const std::function<bool(const QString &)> *lines = nullptr;
    QByteArray partialData;     // a listing line not ended yet
    bool stopped = false;       // the line handler ended the listing
    bool cancelled = false;     // the user ended the wait (KelCancelWait)
    bool busy = false;          // a transfer runs
    std::exception_ptr failure; // thrown by the line handler: rethrown once libcurl returned
    SaveFileStream *target = nullptr;
    QFile *source = nullptr;
    QString localError;
    bool begun = false;
    bool begunWithoutSize = false; // begun after the wait for bytes, before the size was known
    qint64 lastDone = -1;
    QElapsedTimer clock;        // since the last progress report
    FtpClient *owner = nullptr; // nullptr once the client went while a call of its ran
    QString entryPath;

    ~Impl() { close(); }

    // libcurl is loaded here, at the first request: a library that cannot be loaded fails the
    // request as any other failure of the connection does.
    void open()
    {
        try {
            globalInit();
            easy = curl_easy_init();
            multi = curl_multi_init();
        } catch (const Exception &e) {
            throw EFtpError(e.Message());
        }
    }
    void close()
    {
        if (easy && multi) {
            // The goodbye (QUIT) libcurl sends as it closes the connection waits at most a second
            // for its reply, held on the main thread with nothing to end it: the handle that
            // closes takes the timeouts of the last handle added.
            curl_easy_reset(easy); // nothing of the last request (its URL went with it)
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 1L);
            if (curl_multi_add_handle(multi, easy) == CURLM_OK)
                curl_multi_remove_handle(multi, easy);
        }
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
        if (multi)
            curl_multi_cleanup(multi); // sends QUIT on an open connection
        multi = nullptr;
    }
    // One request to its end, as curl_easy_perform would run it.
    CURLcode perform()
    {
        // A call from inside a callback is refused as curl_easy_perform refuses it.
        if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK)
            return added == CURLM_RECURSIVE_API_CALL ? CURLE_RECURSIVE_API_CALL : CURLE_FAILED_INIT;
        CURLcode result = CURLE_OK;
        int running = 1;
        CURLMcode mc = CURLM_OK;
        // The server may keep us waiting: the program goes on meanwhile, and a Cancel ends it.
        cancelled = false;
        KelWaitInPlace wait([this] { cancelled = true; });
        QElapsedTimer since;
        since.start();
        while (mc == CURLM_OK) {
            mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK || running == 0)
                break;
            mc = curl_multi_poll(multi, nullptr, 0, 10, nullptr);
            // A call the server keeps waiting (a transfer before its first byte, a login or a
            // command before its reply) shows its progress too; a listing shows its own.
            if (!begun && !cancelled && !lines && owner && since.elapsed() >= FtpClient::WorkBeginAfterMs) {
                begun = true;
                begunWithoutSize = true;
                if (owner->OnWorkBegin)
                    owner->OnWorkBegin(0);
            }
            wait.Events();
            if (cancelled) {
                localError = QStringLiteral("Canceled by the user");
                curl_multi_remove_handle(multi, easy);
                return CURLE_ABORTED_BY_CALLBACK;
            }
        }
        bool found = false;
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
                result = m->data.result;
                found = true;
            }
        if (mc != CURLM_OK && !found)
            result = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        curl_multi_remove_handle(multi, easy);
        return result;
    }

    static int debug(CURL *, curl_infotype aType, char *aData, size_t aSize, void *aSelf)
    {
        // Only the server's lines: what the client sends includes PASS.
        if (aType != CURLINFO_HEADER_IN)
            return 0;
        auto *self = static_cast<Impl *>(aSelf);
        self->partialLine += QString::fromUtf8(aData, qsizetype(aSize));
        int nl;
        while ((nl = int(self->partialLine.indexOf(u'\n'))) >= 0) {
            QString line = self->partialLine.left(nl);
            if (line.endsWith(u'\r'))
                line.chop(1);
            self->reply << line;
            self->partialLine.remove(0, nl + 1);
        }
        return 0;
    }
    static size_t write(char *aData, size_t aSize, size_t aCount, void *aSelf)
    {
        auto *self = static_cast<Impl *>(aSelf);
        const qint64 n = qint64(aSize * aCount);
        if (self->lines)
            return self->takeLines(aData, n) ? size_t(n) : 0;
        if (self->target) {
            if (!self->target->Write(aData, n)) {
                self->localError = self->target->Error();
                return 0;
            }
            return size_t(n);
        }
        return size_t(n);
    }
    // Hands the complete lines to the line handler; false ends the transfer.
    bool takeLines(const char *aData, qint64 aSize)
    {
        const char *end = aData + aSize;
        while (aData < end) {
            const char *nl = static_cast<const char *>(memchr(aData, '\n', size_t(end - aData)));
            const qint64 part = (nl ? nl : end) - aData;
            if (!owner)
                return false; // the client went
            if (partialData.size() + part > owner->MaxLineBytes) {
                localError =
                    QStringLiteral("A line of the listing is longer than %1 bytes.").arg(owner->MaxLineBytes);
                return false;
            }
            partialData.append(aData, part);
            if (!nl)
                break;
            aData = nl + 1;
            if (!passLine())
                return false;
        }
        return true;
    }
    bool passLine()
    {
        if (partialData.endsWith('\r'))
            partialData.chop(1);
        bool more = true;
        if (!partialData.isEmpty()) {
            try {
                more = (*lines)(QString::fromUtf8(partialData));
            } catch (...) {
                failure = std::current_exception();
                more = false;
            }
        }
        partialData.clear();
        stopped = !more;
        return more;
    }
    static size_t read(char *aData, size_t aSize, size_t aCount, void *aSelf)
    {
        auto *self = static_cast<Impl *>(aSelf);
        if (!self->source)
            return 0;
        const qint64 n = self->source->read(aData, qint64(aSize * aCount));
        if (n < 0) {
            self->localError = QStringLiteral("Cannot read file %1: %2")
                                   .arg(self->source->fileName(), self->source->errorString());
            return CURL_READFUNC_ABORT;
        }
        return size_t(n);
    }
    static int progress(void *aSelf, curl_off_t aDlTotal, curl_off_t aDlNow, curl_off_t aUlTotal,
                        curl_off_t aUlNow)
    {
        auto *self = static_cast<Impl *>(aSelf);
        if (!self->target && !self->source)
            return 0;
        FtpClient *c = self->owner;
        if (!c)
            return 1; // the client went: the transfer ends
        Q_UNUSED(aUlTotal);
        const qint64 total = self->source ? self->source->size() : qint64(aDlTotal);
        const qint64 done = self->source ? qint64(aUlNow) : qint64(aDlNow);
        // A download begins once its size or its first bytes are known; one begun without its
        // size begins again when the size comes.
        if ((!self->begun && (self->source || total > 0 || done > 0)) ||
            (self->begunWithoutSize && total > 0)) {
            self->begun = true;
            self->begunWithoutSize = false;
            if (c->OnWorkBegin)
                c->OnWorkBegin(total);
            if (!self->owner)
                return 1;
        }
        // Reports at most every 50 ms (and the last amount): a report may repaint the program.
        const bool finished = total > 0 && done >= total;
        if (self->begun && done != self->lastDone &&
            (finished || !self->clock.isValid() || self->clock.elapsed() >= 50)) {
            self->clock.start();
            self->lastDone = done;
            if (c->OnWork)
                c->OnWork(done);
        }
        return self->owner ? 0 : 1;
    }
};

FtpClient::FtpClient() : d(std::make_shared<Impl>())
{
    d->owner = this;
}

FtpClient::~FtpClient()
{
    // A call of ours waits below (an event its wait let run frees us): it ends as cancelled and
    // keeps the handle until it returned.
    d->owner = nullptr;
    d->cancelled = true;
}

QString FtpClient::ClosedWhileRunning()
{
    return QStringLiteral("Canceled: the connection was closed while the call ran.");
}

bool FtpClient::Canceled() const
{
    return d->cancelled;
}

QString FtpClient::LastReply() const
{
    return d->reply.join(u'\n');
}

QString FtpClient::absolute(const QString &aPath) const
{
    if (aPath.startsWith(u'/'))
        return aPath;
    QString base = m_currentDir.isEmpty() ? d->entryPath : m_currentDir;
    if (base.isEmpty())
        base = QStringLiteral("/");
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + aPath;
}

// One request on the connection: the URL of the absolute path aPath (a directory when it ends
// with "/"), the commands aQuote first.
void FtpClient::perform(const QString &aPath, const QStringList &aQuote, bool aNoBody)
{
    checkArgument(aPath);
    for (const QString &q : aQuote)
        checkArgument(q);
    // A bare host: a scheme, path, user part or blank would make the URL reach another place.
    static const QRegularExpression badHost(QStringLiteral("[/\\\\@?#\\s\\x00-\\x1f]"));
    if (Host.trimmed().isEmpty() || badHost.match(Host.trimmed()).hasMatch())
        throw EFtpError(QStringLiteral("Invalid host name: %1").arg(Host));
    if (Port <= 0 || Port > 65535)
        throw EFtpError(QStringLiteral("Invalid port: %1").arg(Port));
    checkIdle();
    d->cancelled = false;
    if (!d->easy)
        d->open();
    CURL *e = d->easy;
    d->reply.clear();
    d->partialLine.clear();
    d->error[0] = 0;
    d->localError.clear();
    d->begun = false;
    d->begunWithoutSize = false;
    d->lastDone = -1;
    d->clock.invalidate();

    QString host = Host.trimmed();
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    // The path: "/%2F" names the root, so that libcurl sends it as an absolute path.
    const QString path = absolute(aPath);
    const QByteArray urlPath =
        "/%2F" + QUrl::toPercentEncoding(path.mid(1), QByteArrayLiteral("/"), QByteArrayLiteral(""));
    CURLU *url = curl_url();
    const bool urlOk =
        curl_url_set(url, CURLUPART_SCHEME, "ftp", 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_HOST, host.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_PORT, QByteArray::number(Port).constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_PATH, urlPath.constData(), 0) == CURLUE_OK;
    if (!urlOk) {
        curl_url_cleanup(url);
        throw EFtpError(QStringLiteral("Invalid host name: %1").arg(Host));
    }

    struct curl_slist *commands = nullptr;
    for (const QString &q : aQuote)
        commands = curl_slist_append(commands, q.toUtf8().constData());

    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_CURLU, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d->error);
    curl_easy_setopt(e, CURLOPT_USERNAME, Username.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, Password.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeout));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(ReplyTimeout));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(StallTimeout));
    if (Passive)
        curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, 1L);
    else
        curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Impl::debug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, d.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, d.get());
    if (commands)
        curl_easy_setopt(e, CURLOPT_QUOTE, commands);
    if (aNoBody)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (d->source) {
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::read);
        curl_easy_setopt(e, CURLOPT_READDATA, d.get());
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(d->source->size()));
    }

    // The call may free this client (see the destructor): past the wait only keep is safe.
    const std::shared_ptr<Impl> keep = d;
    keep->busy = true;
    const CURLcode code = keep->perform();
    keep->busy = false;
    if (!keep->owner) {
        curl_slist_free_all(commands);
        curl_url_cleanup(url);
        throw EFtpError(ClosedWhileRunning());
    }
    if (d->begun) {
        curl_off_t moved = 0;
        curl_easy_getinfo(e, d->source ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &moved);
        if (qint64(moved) != d->lastDone && OnWork)
            OnWork(qint64(moved));
        if (OnWorkEnd)
            OnWorkEnd();
    }
    curl_slist_free_all(commands);
    curl_url_cleanup(url);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && d->stopped))
        return;

    QString message = d->localError;
    if (message.isEmpty() && connectionLost(code, m_connected))
        message = QStringLiteral("The connection to the server was lost (%1).")
                      .arg(QString::fromUtf8(curl_easy_strerror(code)));
    if (message.isEmpty())
        message = d->error[0] ? QString::fromUtf8(d->error) : QString::fromUtf8(curl_easy_strerror(code));
    // The server's own words when it refused.
    if (!d->reply.isEmpty()) {
        const QString last = d->reply.last();
        if (last.size() > 3 && (last[0] == u'4' || last[0] == u'5') && !message.contains(last))
            message += QStringLiteral(": ") + last;
    }
    switch (code) {
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_URL_MALFORMAT:
        break; // the connection stays
    default:
        // The connection is gone or unusable: the next call logs in anew.
        d->close();
        m_connected = false;
        m_currentDir.clear();
        break;
    }
    throw EFtpError(message);
}

// A call from an event run while a transfer hands over its data (a progress repaint) would reuse
// or close the handle under it.
void FtpClient::checkIdle() const
{
    if (d->busy)
        throw EFtpError(QStringLiteral("The connection is busy with another transfer."));
}

void FtpClient::Connect()
{
    checkIdle();
    d->close();
    m_connected = false;
    m_currentDir.clear();
    d->entryPath.clear();
    perform(QStringLiteral("/"), {}, true);
    char *entry = nullptr;
    if (curl_easy_getinfo(d->easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
        d->entryPath = QString::fromUtf8(entry);
    m_connected = true;
}

void FtpClient::Disconnect()
{
    checkIdle();
    d->close();
    m_connected = false;
    m_currentDir.clear();
}

void FtpClient::ChangeDir(const QString &aDir)
{
    const QString dir = absolute(aDir);
    perform(QStringLiteral("/"), {QStringLiteral("CWD ") + dir}, true);
    m_currentDir = dir;
}

void FtpClient::List(const QString &aDir, const std::function<bool(const QString &aLine)> &aOnLine)
{
    QString dir = absolute(aDir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    const std::shared_ptr<Impl> keep = d; // the call may free this client
    keep->lines = &aOnLine;
    keep->partialData.clear();
    keep->stopped = false;
    keep->failure = nullptr;
    struct Done {
        Impl *d;
        ~Done()
        {
            d->lines = nullptr;
            d->partialData = QByteArray();
        }
    } done{keep.get()};
    perform(dir, {}, false);
    // The last line may come without a line break.
    if (!keep->stopped)
        keep->passLine();
    if (keep->failure)
        std::rethrow_exception(std::exchange(keep->failure, nullptr));
}

void FtpClient::Get(const QString &aRemote, const QString &aLocalFile)
{
    // Written beside the local file and put in its place once complete: a failed or cancelled
    // download leaves the earlier file as it was.
    std::unique_ptr<SaveFileStream> file;
    try {
        file = std::make_unique<SaveFileStream>(aLocalFile);
    } catch (const EInOutError &e) {
        throw EFtpError(e.Message());
    }
    const std::shared_ptr<Impl> keep = d; // the call may free this client
    keep->target = file.get();
    try {
        perform(aRemote, {}, false);
    } catch (...) {
        keep->target = nullptr;
        throw;
    }
    keep->target = nullptr;
    try {
        file->Commit();
    } catch (const EInOutError &e) {
        throw EFtpError(e.Message());
    }
}

void FtpClient::Put(const QString &aLocalFile, const QString &aRemote)
{
    QFile file(aLocalFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFtpError(QStringLiteral("Cannot open file %1: %2").arg(aLocalFile, file.errorString()));
    checkArgument(aRemote);
    const QString remote = absolute(aRemote); // the failure forgets the current directory
    const std::shared_ptr<Impl> keep = d;     // the call may free this client
    keep->source = &file;
    try {
        perform(aRemote, {}, false);
    } catch (const EFtpError &e) {
        keep->source = nullptr;
        if (keep->owner && keep->cancelled)
            removeCutUpload(remote, e.Message());
        throw;
    } catch (...) {
        keep->source = nullptr;
        throw;
    }
    keep->source = nullptr;
}

// A cancelled upload has left the part that arrived on the server: it is deleted over a new
// connection (the cancelled one is closed), which waits no longer than a connect may. When
// that fails the user learns which file is left.
void FtpClient::removeCutUpload(const QString &aRemote, const QString &aReason)
{
    const std::shared_ptr<Impl> keep = d; // the calls may free this client
    const int replyTimeout = ReplyTimeout;
    ReplyTimeout = qMin(ReplyTimeout, ConnectTimeout);
    QString why;
    try {
        if (!m_connected)
            Connect();
        quote(QStringLiteral("DELE"), aRemote);
    } catch (const EFtpError &e) {
        why = e.Message();
    }
    if (keep->owner) {
        ReplyTimeout = replyTimeout;
        // As after any cancel: the next call logs in anew, and the call counts as cancelled.
        d->close();
        m_connected = false;
        m_currentDir.clear();
        d->cancelled = true;
    }
    if (why.isEmpty())
        throw EFtpError(aReason);
    throw EFtpError(
        QStringLiteral("%1. The partial file %2 is left on the server (it could not be deleted: %3)")
            .arg(aReason, aRemote, why));
}

void FtpClient::quote(const QString &aCommand, const QString &aPath)
{
    perform(QStringLiteral("/"), {aCommand + u' ' + absolute(aPath)}, true);
}

void FtpClient::Rename(const QString &aFrom, const QString &aTo)
{
    perform(QStringLiteral("/"),
            {QStringLiteral("RNFR ") + absolute(aFrom), QStringLiteral("RNTO ") + absolute(aTo)}, true);
}

void FtpClient::Delete(const QString &aPath)
{
    quote(QStringLiteral("DELE"), aPath);
}

void FtpClient::MakeDir(const QString &aPath)
{
    quote(QStringLiteral("MKD"), aPath);
}

void FtpClient::RemoveDir(const QString &aPath)
{
    quote(QStringLiteral("RMD"), aPath);
}
