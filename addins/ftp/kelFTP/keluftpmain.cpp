// FTP connections.
#include "keluftpmain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>

#include "ftpclient.h"
#include "kelftptypes.h"
#include "keludbcommon.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "rtlformat.h"
#include "secretstore.h"

namespace
{

const quint16 connectionType = KelFtpType::FTP;

// Reads a setting of the library. A missing library, a missing setting and an empty value all give
// aDefault, so a setting the user cleared falls back as well.
QString setting(const QString &aName, const QString &aDefault = {})
{
    TMavField *f = LibraryList ? LibraryList->GetSetting(aName) : nullptr;
    return f && !f->GetValue().isEmpty() ? f->GetValue() : aDefault;
}

void log(const QString &aKey, const QString &aEnglish, const QList<QVariant> &aArgs)
{
    KelProperties().WriteToLog(Format(KelTextOr(aKey, aEnglish), aArgs));
}

// The key of a stored connection's secret: the store it lives in and its row.
QString secretKey(TMavDBModel *aStore, qint32 aID, const QString &aField)
{
    // A row that was not stored yet has ID 0 and gets no key, as new connections would otherwise
    // share one. Callers take the empty key as nothing to read or write.
    if (!aStore || aID == 0)
        return {};
    // Row 5 of a store with the alias "X" gives "FTP|X|5" for the password and
    // "FTP|X|5|fwpassword" for the other secret. Secrets already stored are found by this text, so
    // a change of its form, or of the alias, loses sight of them.
    QString key = QStringLiteral("FTP|%1|%2").arg(aStore->Alias).arg(aID);
    if (aField != u"password")
        key += u'|' + aField;
    return key;
}

// TKelDFtp::SendMessage pairs these names with the saved values by position, so both passes of a
// save must use the same order.
const QStringList secretFields{QStringLiteral("password"), QStringLiteral("fwpassword")};

// Sets a field as a load does: no change is recorded.
void setQuietly(TKelItemObject *aItem, const QString &aName, const QString &aValue)
{
    TMavField *f = aItem->GetFBN(aName);
    if (!f)
        return;
    // The flag goes back to what it was, not simply to true, so that a call from inside a load
    // does not turn the recording on too early.
    const bool was = aItem->CanChanging;
    aItem->CanChanging = false;
    f->SetValue(aValue);
    f->SetChanged(false);
    aItem->CanChanging = was;
}

} // namespace

// Adds the field if the item lacks it and sets the value in either case, so a value already there
// is overwritten.
void KelFtpNewField(TKelItemObject *aItem, const char *aName, TMavFieldType aType, const QString &aValue)
{
    TMavField *f = aItem->GetFBN(QLatin1String(aName));
    if (!f)
        f = aItem->Fields->AddField(QLatin1String(aName), aType);
    f->SetValue(aValue);
}

void KelFtpShowProgress(TKelProgressItem *aProgress)
{
    aProgress->LastReport -= 1;
    aProgress->SetValue(0);
}

// Builds two parts: a sentence chosen by the reply code, and below it the line it came from. For
// the subject "a.txt" and the reply "550 Denied" the text says that a.txt no longer exists or may
// not be used, followed by "550 Denied".
QString KelFtpFailureText(const QString &aSubject, const QString &aReply, const QString &aError)
{
    // The server's last numbered line says what happened; libcurl's text names the code too
    // ("RETR response: 550") when the lines are not at hand.
    static const QRegularExpression numbered(QStringLiteral("^([1-5][0-9][0-9])[ -]"));
    // Takes 4xx and 5xx alone, so a number like 220 in the client's text is not read as a failure.
    static const QRegularExpression named(QStringLiteral("\\b([45][0-9][0-9])\\b"));
    QString serverLine;
    int code = 0;
    // Empty lines are dropped, which keeps at(0) in the loop valid.
    const QStringList lines = aReply.split(u'\n', Qt::SkipEmptyParts);
    // Goes from the last line back, so the latest refusal wins. Lines of 1xx to 3xx are passed
    // over: for "550 Denied" followed by "226 Done" the code is 550.
    for (auto it = lines.crbegin(); it != lines.crend() && code == 0; ++it)
        if (const QRegularExpressionMatch m = numbered.match(it->trimmed());
            m.hasMatch() && it->at(0) >= u'4') {
            code = m.captured(1).toInt();
            serverLine = it->trimmed();
        }
    if (code == 0)
        if (const QRegularExpressionMatch m = named.match(aError); m.hasMatch())
            code = m.captured(1).toInt();
    const auto say = [&aSubject](const char *aKey, const char *aEnglish) {
        return Format(KelTextOr(QLatin1String(aKey), QLatin1String(aEnglish)), {aSubject});
    };
    QString text;
    switch (code) {
    case 0: // no reply of the server: the reason is the client's own (a timeout, no connection)
        // Returns at once, because aError is already part of this text and would appear twice
        // below.
        return aSubject + QStringLiteral(": ") + aError;
    case 421:
        text = say("keluftpmain.closed", "%s: the server closed the connection.");
        break;
    case 425:
    case 426:
        text = say("keluftpmain.data_connection",
                   "%s: the data connection to the server failed (try the other transfer mode, passive "
                   "or active).");
        break;
    case 450:
        text = say("keluftpmain.busy", "%s is in use on the server; try again later.");
        break;
    case 451:
        text = say("keluftpmain.server_error", "%s: the server failed while working on it.");
        break;
    case 452:
    case 552:
        text = say("keluftpmain.no_room", "%s: the server has no room left.");
        break;
    case 530:
    case 532:
        text = say("keluftpmain.login", "%s: the server no longer accepts the login.");
        break;
    case 550:
        text = say("keluftpmain.gone",
                   "%s no longer exists on the server, or the server does not let you use it.");
        break;
    case 553:
        text = say("keluftpmain.bad_name", "%s: the server does not allow this name.");
        break;
    default:
        text = say("keluftpmain.refused", "%s: the server refused it.");
        break;
    }
    // A code found in aError leaves serverLine empty, and aError then stands in for the server's
    // line.
    return text + QStringLiteral("\r\n") + (serverLine.isEmpty() ? aError : serverLine);
}

QString KelFtpDirectoryText(const QString &aDir)
{
    return Format(
        KelTextOr(QStringLiteral("keluftpmain.the_directory__s"), QStringLiteral("The directory %s")),
        {aDir});
}

// FTP commands are lines of text ended by CR LF, so a name with a line break in it would end its
// command early and the rest would be read as another command. A NUL would cut the name short
// wherever it is handled as a C string.
bool KelFtpBadName(const QString &aName)
{
    return aName.contains(u'\0') || aName.contains(u'\r') || aName.contains(u'\n');
}

// ---------------------------------------------------------------------------------------------
// TKelSFTPConnectSetting

TKelSFTPConnectSetting::TKelSFTPConnectSetting(TKelObject *aParent) : TKelSConnectSetting(aParent)
{
    TypeObject = KelFtpType::ConnectSetting;
}

void TKelSFTPConnectSetting::New()
{
    // The base must run first: "model" and "alias" are used below without a null test, so they
    // have to exist by then.
    TKelSConnectSetting::New();
    const QString appDir = Properties ? Properties->AppDir : AppDir();
    GetFBN(QStringLiteral("model"))->SetValue(QStringLiteral("NATIVE-XML"));
    GetFBN(QStringLiteral("alias"))->SetValue(appDir + QStringLiteral("FTP"));
    // The password a new connection logs in anonymously with.
    Fields->AddField(QStringLiteral("anonymous_password"), kft_string, QStringLiteral("kelbase@example.com"));
    // SetConnected repeats the three timeouts as its fallbacks for a missing or empty setting, so
    // a new default has to be entered in both places.
    Fields->AddField(QStringLiteral("connect_timeout"), kft_integer, QStringLiteral("30"));
    Fields->AddField(QStringLiteral("reply_timeout"), kft_integer, QStringLiteral("60"));
    Fields->AddField(QStringLiteral("stall_timeout"), kft_integer, QStringLiteral("60"));
}

// ---------------------------------------------------------------------------------------------
// TKelDFtpList

TKelDFtpList::TKelDFtpList(TKelObject *aObject, const QString &aName) : TKelCCOpenList(aObject, aName)
{
    SetName(QStringLiteral("FTPList"));
    TypeObject = KelFtpType::FTPList;
    ChildType = connectionType;
    VisualChildren = false;
}

TKelDFtpList::~TKelDFtpList() = default;

// Opens the store at the first call and keeps it, so settings changed afterwards do not reach a
// store that is open. If the opening gave nothing, the next call tries again.
TMavDBModel *TKelDFtpList::GetFTPDb()
{
    if (!m_db)
        m_db = KelOpenLayoutDb(
            setting(QStringLiteral("kelFTP.model")), setting(QStringLiteral("kelFTP.alias")),
            setting(QStringLiteral("kelFTP.login")), setting(QStringLiteral("kelFTP.passwd")));
    return m_db.get();
}

void TKelDFtpList::actNew(void *)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return;
    // The list owns the item from here on, and the pointer is borrowed. The type is set before New
    // runs, and the list is told of the item last, when it is filled.
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    item->TypeObject = connectionType;
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    list->ChangeObject(item);
}

// Keeps the stored passwords in step with the rows: a load fills them in, and a save removes those
// of the deleted rows. Since the removal waits for the after message, a save that stops earlier
// leaves the secrets in place.
bool TKelDFtpList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (list && aTime == atBefore && aMessage == QStringLiteral("Save")) {
        // The IDs are noted before the save, so that the cleanup does not depend on the list still
        // holding its deleted items. Clearing first drops IDs left by a save that did not reach
        // its end.
        m_deleted.clear();
        for (int i = 0; i < list->DeletedCount(); ++i)
            if (list->GetDeletedItem(i)->ID != 0)
                m_deleted << list->GetDeletedItem(i)->ID;
    }

    const bool result = TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    if (!list)
        return result;
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        for (int i = 0; i < list->Count(); ++i) {
            TKelItemObject *item = list->GetItem(i);
            for (const QString &name : secretFields) {
                const QString key = secretKey(list->GetDb(), item->ID, name);
                // Set quietly, so that a connection just loaded does not count as changed.
                if (!key.isEmpty())
                    setQuietly(item, name, KelSecrets::Read(key));
            }
        }
    } else if (aMessage == QStringLiteral("Save") && aTime == atAfter) {
        // The rows are gone: so are their secrets.
        for (qint32 id : std::as_const(m_deleted))
            for (const QString &name : secretFields)
                KelSecrets::Remove(secretKey(list->GetDb(), id, name));
        m_deleted.clear();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDFtp

TKelDFtp::TKelDFtp(TKelObject *aObject, const QString &aName) : TKelCCItem(aObject, aName)
{
    SetName(QStringLiteral("FTP"));
    TypeObject = connectionType;
    ChildType = KelFtpType::FtpDirList;
    VisualChildren = true;
    m_ftp = std::make_unique<FtpClient>();
    // Progress of the transfers: one item while one runs; a transfer begun without its size (the
    // server kept it waiting) begins again with it.
    m_ftp->OnWorkBegin = [this](qint64 aTotal) {
        // Without a progress list the transfer runs all the same: m_progress stays null, and the
        // two callbacks below do nothing with it.
        if (!Properties || !Properties->Progress)
            return;
        const bool made = !m_progress;
        if (made)
            m_progress = Properties->Progress->CreateProgress();
        // The caption is the one Call stored last, so a transfer started without Call would show
        // the text of an earlier one.
        m_progress->Caption = m_caption;
        m_progress->Count = aTotal;
        if (made)
            KelFtpShowProgress(m_progress);
        else
            m_progress->SetValue(0);
    };
    m_ftp->OnWork = [this](qint64 aDone) {
        if (!m_progress)
            return;
        // The client's wait keeps the user's input away meanwhile, a Cancel aside (rtlwait.h).
        if (m_progress->Count < aDone)
            m_progress->Count = aDone;
        // Count was raised first where needed, so the value does not pass it: with a Count of 0
        // and 500 bytes done the item shows 500 of 500.
        m_progress->SetValue(aDone);
    };
    m_ftp->OnWorkEnd = [this] {
        if (m_progress && Properties && Properties->Progress)
            Properties->Progress->DeleteProgress(m_progress);
        // Cleared in any case, so that the next transfer makes an item of its own instead of using
        // a deleted one.
        m_progress = nullptr;
    };
}

TKelDFtp::~TKelDFtp()
{
    // The client closes its connection as it goes: at once, or when its running call (from whose
    // wait a script or timer freed us) returned as cancelled.
    if (m_progress && Properties && Properties->Progress)
        Properties->Progress->DeleteProgress(m_progress);
}

TKelItemObject *TKelDFtp::item() const
{
    return dynamic_cast<TKelItemObject *>(Data);
}

// A missing item or field reads as empty text, which the callers turn into their defaults, such as
// port 21.
QString TKelDFtp::field(const QString &aName) const
{
    TKelItemObject *i = item();
    TMavField *f = i ? i->GetFBN(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

FtpClient *TKelDFtp::GetFTP()
{
    return m_ftp.get();
}

bool TKelDFtp::GetConnected() const
{
    return m_ftp && m_ftp->Connected();
}

// Opens or closes the connection. Opening copies the item's fields into the client at each login,
// so edits to host or user take effect at the next one. Failures are reported here, and callers
// ask GetConnected afterwards to learn how it went.
void TKelDFtp::SetConnected(bool aValue)
{
    if (!aValue) {
        if (GetConnected())
            m_ftp->Disconnect();
        // Forgotten even if the connection was already down, so that no path of an old session is
        // taken for the current one.
        RemoteDir.clear();
        return;
    }
    if (GetConnected())
        return;
    // A new login starts in the login directory.
    RemoteDir.clear();
    // The login lets events run: a script or timer may free the connection meanwhile.
    const TWatchedPtr<TKelObject> alive(Data);
    // Copied because the error branch cannot read the member once the connection was freed during
    // the login.
    const QString name = Name;
    try {
        m_ftp->Host = field(QStringLiteral("host"));
        bool ok = false;
        const int port = field(QStringLiteral("port")).toInt(&ok);
        // An empty or unreadable port becomes 21, the standard port of FTP.
        m_ftp->Port = ok ? port : 21;
        m_ftp->Username = field(QStringLiteral("userid"));
        m_ftp->Password = field(QStringLiteral("password"));
        // Bit 0 alone counts: 1 and 3 mean passive, 0 and 2 active.
        m_ftp->Passive = field(QStringLiteral("option")).toInt() & 1;
        m_ftp->ConnectTimeout =
            setting(QStringLiteral("kelFTP.connect_timeout"), QStringLiteral("30")).toInt();
        m_ftp->ReplyTimeout = setting(QStringLiteral("kelFTP.reply_timeout"), QStringLiteral("60")).toInt();
        m_ftp->StallTimeout = setting(QStringLiteral("kelFTP.stall_timeout"), QStringLiteral("60")).toInt();
        Call(Format(KelTextOr(QStringLiteral("keluftpmain.connect_to__s"), QStringLiteral("Connect to %s")),
                    {m_ftp->Host}),
             [this] { m_ftp->Connect(); });
        // The client is connected by now, so the nested SetConnected(true) in there returns at
        // once. An empty "directory" leaves the session in the login directory.
        SetRemoteDir(field(QStringLiteral("directory")));
    } catch (const std::exception &e) {
        if (!alive) { // the call ended as cancelled; nothing of the connection is left
            KelError().ErrRaise(connectionType, name, QStringLiteral("ftp_connect"),
                                QString::fromUtf8(e.what()), kelRaiseError);
            return;
        }
        // Ends what is left of the session, so that a failure after the login does not leave the
        // client connected.
        m_ftp->Disconnect();
        KelError().ErrRaise(connectionType, Name, QStringLiteral("ftp_connect"),
                            HidePasswords(QString::fromUtf8(e.what()), m_ftp->Password), kelRaiseError);
    }
}

// Brings the path into one form, with "/" at both ends, and then sends the change if it differs
// from RemoteDir: " pub/x " becomes "/pub/x/", and "/" stays as it is. The end slash lets callers
// append a file name directly, and the fixed form makes the comparison below work.
void TKelDFtp::SetRemoteDir(const QString &aDir)
{
    QString dir = aDir.trimmed();
    if (dir.isEmpty())
        return; // the client stays where it is; no CWD
    if (!dir.endsWith(u'/'))
        dir += u'/';
    if (!dir.startsWith(u'/'))
        dir.prepend(u'/');
    // A path remembered from a lost connection says nothing about the next login, so it must not
    // make the comparison skip the change.
    if (!GetConnected())
        RemoteDir.clear();
    // Exact: /pub/ and /PUB/ are two directories.
    if (dir == RemoteDir)
        return;
    TKelItemObject *i = item();
    // The before message can refuse the change; nothing is sent then, and RemoteDir keeps its
    // value.
    if (i && !i->SendMessage(this, QStringLiteral("ChangeRemoteDir"), atBefore))
        return;
    const TWatchedPtr<TKelObject> alive(Data); // see SetConnected
    const QString name = Name;
    try {
        // If this has to log in, it first goes to the configured directory through a nested call
        // of this method. That call finds the client connected and goes no deeper, and the change
        // to dir follows here.
        SetConnected(true);
        if (!alive || !GetConnected())
            return; // reported by the connect
        KelProperties().WriteToLog(dir);
        Call(Format(KelTextOr(QStringLiteral("keluftpmain.change_remote_directory_to__s"),
                              QStringLiteral("Change remote directory to %s")),
                    {dir}),
             [this, &dir] { m_ftp->ChangeDir(dir); });
        // Set after the client's call came back without an exception, so a refused change leaves
        // the old path in place.
        RemoteDir = dir;
        if (i)
            i->SendMessage(this, QStringLiteral("ChangeRemoteDir"), atAfter);
    } catch (const std::exception &e) {
        // The copied name is used, and LastReply is read just while the connection lives, since
        // the client may be gone with it.
        KelError().ErrRaise(connectionType, name, QStringLiteral("ftp_change_remote_dir"),
                            alive ? KelFtpFailureText(KelFtpDirectoryText(dir), m_ftp->LastReply(),
                                                      QString::fromUtf8(e.what()))
                                  : QString::fromUtf8(e.what()),
                            kelRaiseError);
    }
}

// Keeps the caption for OnWorkBegin, then runs aCall before returning. Exceptions pass through to
// the caller.
void TKelDFtp::Call(const QString &aCaption, const std::function<void()> &aCall)
{
    m_caption = aCaption;
    aCall();
}

void TKelDFtp::transfer(const QString &aCaption, const std::function<void()> &aCall)
{
    KelProperties().WriteToLog(aCaption);
    Call(aCaption, aCall);
}

// RemoteDir ends with "/" once it is set, so "/pub/" and a local file x.txt give "/pub/x.txt".
// Before a login it is empty, and the bare file name is passed on.
void TKelDFtp::Upload(const QString &aLocalFileName)
{
    Upload2(aLocalFileName, RemoteDir + QFileInfo(aLocalFileName).fileName());
}

// Connects, lets the item refuse through the before message, and then transfers. A refusal returns
// quietly, without the closing log line, while a missing connection and a failed transfer leave as
// exceptions. Download2 and RenameFile follow the same steps.
void TKelDFtp::Upload2(const QString &aLocalFileName, const QString &aRemoteFileName)
{
    if (KelFtpBadName(aLocalFileName))
        throw EFtpError(
            QStringLiteral("Invalid character in name: %1").arg(QString(aLocalFileName).toHtmlEscaped()));
    const TWatchedPtr<TKelObject> alive(Data); // see SetConnected
    SetConnected(true);
    // Must come before item() or another member is used: the login lets events run, and the
    // connection may be gone when it returns.
    if (!alive)
        throw EFtpError(FtpClient::ClosedWhileRunning());
    TKelItemObject *i = item();
    if (i && !i->SendMessage(this, QStringLiteral("Upload"), atBefore))
        return;
    // Tested after the message and not right after the login, because a handler of the message may
    // have closed the connection.
    if (!GetConnected())
        throw EFtpError(QStringLiteral("Not connected."));
    const QString name = QFileInfo(aLocalFileName).fileName();
    transfer(Format(KelTextOr(QStringLiteral("keluftpmain.upload__s_to_remote_directory__s"),
                              QStringLiteral("Upload %s to remote directory %s")),
                    {name, RemoteDir}),
             [&] { m_ftp->Put(aLocalFileName, aRemoteFileName); });
    // An exception from the transfer skips the after message and the log line, so both stand for a
    // finished upload.
    if (i)
        i->SendMessage(this, QStringLiteral("Upload"), atAfter);
    log(QStringLiteral("keluftpmain.upload__s_finishing"), QStringLiteral("Upload %s finishing"), {name});
}

// The directories are joined to aFileName as they stand, so both must end with a separator:
// "/pub/" and "a.txt" give "/pub/a.txt".
void TKelDFtp::Download2(const QString &aLocalDir, const QString &aRemoteDir, const QString &aFileName)
{
    const TWatchedPtr<TKelObject> alive(Data); // see SetConnected
    SetConnected(true);
    if (!alive)
        throw EFtpError(FtpClient::ClosedWhileRunning());
    TKelItemObject *i = item();
    if (i && !i->SendMessage(this, QStringLiteral("Download"), atBefore))
        return;
    if (!GetConnected())
        throw EFtpError(QStringLiteral("Not connected."));
    transfer(Format(KelTextOr(QStringLiteral("keluftpmain.download__s_from_remote_directory__s"),
                              QStringLiteral("Download %s from remote directory %s")),
                    {aFileName, aRemoteDir}),
             [&] { m_ftp->Get(aRemoteDir + aFileName, aLocalDir + aFileName); });
    if (i)
        i->SendMessage(this, QStringLiteral("Download"), atAfter);
    log(QStringLiteral("keluftpmain.download__s_finishing"), QStringLiteral("Download %s finishing"),
        {aFileName});
}

void TKelDFtp::RenameFile(const QString &aOldName, const QString &aNewName)
{
    const TWatchedPtr<TKelObject> alive(Data); // see SetConnected
    SetConnected(true);
    if (!alive)
        throw EFtpError(FtpClient::ClosedWhileRunning());
    TKelItemObject *i = item();
    if (i && !i->SendMessage(this, QStringLiteral("RenameFile"), atBefore))
        return;
    if (!GetConnected())
        throw EFtpError(QStringLiteral("Not connected."));
    // Uses Call and not transfer, which would log the caption first: the same text is logged below
    // once the rename is done.
    Call(Format(KelTextOr(QStringLiteral("keluftpmain.rename_file__s_to__s"),
                          QStringLiteral("Rename file %s to %s")),
                {aOldName, aNewName}),
         [&] { m_ftp->Rename(aOldName, aNewName); });
    if (i)
        i->SendMessage(this, QStringLiteral("RenameFile"), atAfter);
    log(QStringLiteral("keluftpmain.rename_file__s_to__s"), QStringLiteral("Rename file %s to %s"),
        {aOldName, aNewName});
}

// Gives a new connection its fields and defaults, which allow an anonymous login as soon as a host
// is entered. The names are those that the pages and SetConnected read, so a field renamed here
// has to be renamed there too.
void TKelDFtp::New()
{
    TKelCCItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    const auto add = [i](const char *aName, TMavFieldType aType, const QString &aValue) {
        KelFtpNewField(i, aName, aType, aValue);
    };
    add("coname", kft_string, QString());
    add("host", kft_string, QString());
    add("port", kft_integer, QStringLiteral("21"));
    add("userid", kft_string, QStringLiteral("anonymous"));
    add("password", kft_string,
        setting(QStringLiteral("kelFTP.anonymous_password"), QStringLiteral("kelbase@example.com")));
    add("directory", kft_string, QString());
    // Bit 0 is set, so a new connection starts with passive transfers.
    add("option", kft_integer, QStringLiteral("1"));
    add("fwuserid", kft_string, QString());
    add("fwpassword", kft_string, QString());
    add("proxy", kft_string, QString());
    add("proxyport", kft_integer, QStringLiteral("0"));
    // Must follow the add of "coname" above, as the field is used without a null test.
    i->GetFBN(QStringLiteral("coname"))
        ->SetValue(i->GetUniqueValue(QStringLiteral("coname"), QStringLiteral("FTP-Connection-")));
}

QString TKelDFtp::GetCaption()
{
    return field(QStringLiteral("coname"));
}

// Moves the live session when "directory" is edited. Without a connection just the field changes,
// and the next login goes there.
void TKelDFtp::ChangeField(TMavField *aField)
{
    TKelCCItem::ChangeField(aField);
    if (!aField || m_changingDir || !GetConnected() || aField->Name() != QStringLiteral("directory"))
        return;
    m_changingDir = true;
    SetRemoteDir(aField->GetValue());
    // Shows the path in the form that was sent, "pub" as "/pub/". After an empty or refused change
    // the field returns to the path the session is in. m_changingDir keeps this write from
    // starting another change.
    aField->SetValue(RemoteDir);
    m_changingDir = false;
}

void TKelDFtp::CreateVariables()
{
    TKelCCItem::CreateVariables();
    GetVariables()->AddField(QStringLiteral("localfile"), kft_string);
    GetVariables()->AddField(QStringLiteral("remotefile"), kft_string);
    GetVariables()->AddField(QStringLiteral("upload"), kft_integer);
    GetVariables()->AddField(QStringLiteral("download"), kft_integer);
}

// Setting "upload" is the trigger, whatever its value: the transfer starts at once with the names
// then held, so "localfile" and "remotefile" must be set before it.
void TKelDFtp::ChangeVariable(TMavField *aVariable)
{
    TKelCCItem::ChangeVariable(aVariable);
    if (!aVariable || aVariable->Name() != QStringLiteral("upload"))
        return;
    TMavField *local = GetVariables()->FieldByName(QStringLiteral("localfile"));
    TMavField *remote = GetVariables()->FieldByName(QStringLiteral("remotefile"));
    Upload2(local ? local->GetValue() : QString(), remote ? remote->GetValue() : QString());
}

QString TKelDFtp::SecretKey(const QString &aField) const
{
    TKelItemObject *i = item();
    return i ? secretKey(i->GetDb(), i->ID, aField) : QString();
}

// Keeps the passwords out of the stored row. Before the save they move into m_savedSecrets, and
// after it they return to the fields and go to KelSecrets. An unchanged connection is left alone
// in both passes.
bool TKelDFtp::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    if (i && aMessage == QStringLiteral("Save") && aTime == atBefore && i->GetChanged()) {
        // The row is written with the passwords empty; the after message puts them back.
        m_savedSecrets.clear();
        for (const QString &name : secretFields)
            if (TMavField *f = i->GetFBN(name)) {
                m_savedSecrets << f->GetValue();
                f->SetValue(QString());
            }
        // The after message goes by this flag and not by GetChanged, which the save may have reset
        // by then.
        m_savingSecrets = true;
    } else if (i && aMessage == QStringLiteral("Save") && aTime == atAfter && m_savingSecrets) {
        m_savingSecrets = false;
        for (int n = 0; n < secretFields.size() && n < m_savedSecrets.size(); ++n) {
            // Put back quietly, or the connection would count as changed again right after its
            // save.
            setQuietly(i, secretFields[n], m_savedSecrets[n]);
            // The key needs the row's ID, which a new connection does not have before it is
            // stored; that is why the secrets are written after the save and not before it.
            const QString key = SecretKey(secretFields[n]);
            if (key.isEmpty())
                continue;
            try {
                KelSecrets::Write(key, m_savedSecrets[n]);
            } catch (const std::exception &e) {
                KelError().ErrRaise(connectionType, Name, QStringLiteral("cannot_save_application_data"),
                                    QString::fromUtf8(e.what()), kelRaiseError);
                // The row was written with an empty password, so a secret that could not be stored
                // has to count as a failure of the save too.
                TKelSaveTransaction::Fail();
            }
        }
        m_savedSecrets.clear();
    }
    // The base comes last, so that in the before pass it already finds the password fields empty.
    return TKelCCItem::SendMessage(aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// Factories

TKelMFtpList::TKelMFtpList()
{
    SetName(QStringLiteral("FTPList"));
    TypeObject = KelFtpType::FTPList;
}

std::unique_ptr<TKelCommon> TKelMFtpList::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDFtpList>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

TKelLibSettingItem *TKelMFtpList::CreateSettingItems()
{
    auto *item = new TKelSFTPConnectSetting(); // handed to the library, which owns it
    item->SetMethod(this);
    item->LoadSettings();
    return item;
}

TKelMFtp::TKelMFtp()
{
    SetName(QStringLiteral("FTP"));
    TypeObject = connectionType;
}

// Makes the object that gives a connection item its client. The list page finds it on the item by
// the name "FTP", so the name set in the constructors must stay the same as the one asked for
// there.
std::unique_ptr<TKelCommon> TKelMFtp::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDFtp>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

// Both factories are needed: one serves the list, the other the connections in it.
void KelRegisterFtpMain(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMFtp>(aHandle, aName);
    RegisterMethodClass<TKelMFtpList>(aHandle, aName);
}
