// Script mail on libcurl's SMTP client.
#include "kelc_synapse.h"

#include <QDateTime>
#include <QTimeZone>
#include <curl/curl.h>

#include "keluglobal.h"
#include "olog.h"
#include "rtlexceptions.h"

using namespace kelscript;

// Sends a plain text mail over SMTP and gives scripts access to it as a function. MailSendToEx
// checks host and recipients, has MailMessageText build headers and body as one byte array, then
// hands everything to libcurl, which calls back into readMessage for the data and traceLine for
// the dialogue. Upload and Trace carry the state of one sending between these callbacks. Failures
// found along the way are logged and answered as False. The hook may stay empty, so it is tested
// before each call.
std::function<void(const QString &aLine)> MailTraceHook;

namespace
{

// A header value on one line: CR and LF that a script passes on would start header lines of
// their own.
QString oneLine(QString aText)
{
    // The pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one space,
    // not two.
    return aText.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
}

bool isAscii(const QString &aText)
{
    for (QChar ch : aText)
        if (ch.unicode() > 127)
            return false;
    return true;
}

// The e-mail address part: the text in <...>, else the first word.
QString addressOf(const QString &aText)
{
    // The last brackets count, so a "<" earlier in a display name does no harm. "A <b>" gives "b";
    // without brackets "b c" gives "b". The result can be empty, which recipientsOf relies on to
    // drop blank entries.
    const int open = aText.lastIndexOf(u'<');
    const int close = aText.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return aText.mid(open + 1, close - open - 1).trimmed();
    return aText.trimmed().section(u' ', 0, 0);
}

// Comma-separated entries; a comma inside double quotes does not separate.
QStringList recipientsOf(const QString &aText)
{
    QStringList result;
    QString current;
    bool quoted = false;
    for (QChar ch : aText) {
        // The quote toggles the state and stays in the text; addressOf cuts it off later with the
        // display name. From "\"B, A\" <x>, y" come the two addresses x and y.
        if (ch == u'"')
            quoted = !quoted;
        if (ch == u',' && !quoted) {
            result << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last entry has no comma after it and is added here. An empty one, as after a trailing
    // comma, is filtered out below.
    result << current;
    QStringList addresses;
    for (const QString &r : result)
        if (!addressOf(r).isEmpty())
            addresses << addressOf(r);
    return addresses;
}

// "Tue, 15 Dec 2026 01:02:03 +0100": English names and the zone offset, never the locale.
QString rfc5322Date(const QDateTime &aNow)
{
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The offset in whole minutes. Sign and size are printed apart, since division and remainder
    // of a negative number would each bring a minus: -90 becomes "-", 01 and 30, thus "-0130".
    const int offset = aNow.offsetFromUtc() / 60;
    const QDate d = aNow.date();
    const QTime t = aNow.time();
    // Qt counts weekdays from Monday = 1 and months from 1, hence the -1 on both table indexes.
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(QString(offset < 0 ? u'-' : u'+'))
        .arg(qAbs(offset) / 60, 2, 10, QChar(u'0'))
        .arg(qAbs(offset) % 60, 2, 10, QChar(u'0'));
}

// An RFC 2047 encoded word for a text that is not ASCII.
QString encodedWord(const QString &aText)
{
    if (isAscii(aText))
        return aText;
    // "é" is C3 A9 in UTF-8 and gives "=?UTF-8?B?w6k=?=".
    return QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(aText.toUtf8().toBase64()));
}

// The message and how much of it libcurl has fetched; pos stays between 0 and the size of data.
struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

size_t readMessage(char *aBuffer, size_t aSize, size_t aCount, void *aUpload)
{
    auto *up = static_cast<Upload *>(aUpload);
    // Limited both by libcurl's buffer and by what is left. 20000 bytes with a buffer of 16384 go
    // out as 16384 and 3616; after that the result is 0, which means end of data.
    const size_t n = std::min(aSize * aCount, size_t(up->data.size() - up->pos));
    memcpy(aBuffer, up->data.constData() + up->pos, n);
    up->pos += qsizetype(n);
    return n;
}

// State of one dialogue. MailSendToEx fills it by position, so password must stay first and
// username second; otherwise the wrong text would be masked.
struct Trace {
    QString password;
    QString username;
    bool inAuth = false;
    QStringList serverLines;
};

QString hidden(const Trace &aTrace, QString aText)
{
    // With an empty password, replace would match between all characters and fill the text with
    // asterisks.
    if (!aTrace.password.isEmpty()) {
        aText.replace(aTrace.password, QStringLiteral("***"));
        // The login can carry the password in base64, alone or joined with the user name by zero
        // bytes, so these forms are blanked as well as the plain text.
        const QString plain = QString::fromLatin1(
            (QByteArray() + '\0' + aTrace.username.toUtf8() + '\0' + aTrace.password.toUtf8()).toBase64());
        aText.replace(plain, QStringLiteral("***"));
        aText.replace(QString::fromLatin1(aTrace.password.toUtf8().toBase64()), QStringLiteral("***"));
    }
    return HidePasswords(aText, aTrace.password);
}

// libcurl's dialogue: what the client sends during the login is blanked before anyone sees it.
int traceLine(CURL *, curl_infotype aType, char *aData, size_t aSize, void *aTrace)
{
    auto *trace = static_cast<Trace *>(aTrace);
    // Message content and raw TLS data are skipped; only libcurl's notes and the command dialogue
    // are traced.
    if (aType != CURLINFO_TEXT && aType != CURLINFO_HEADER_IN && aType != CURLINFO_HEADER_OUT)
        return 0;
    const QStringList lines =
        QString::fromUtf8(aData, qsizetype(aSize)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        if (aType == CURLINFO_HEADER_OUT) {
            if (line.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive)) {
                trace->inAuth = true;
                // Keeps the command and the mechanism: "AUTH PLAIN abc" is shown as "AUTH PLAIN
                // ***".
                line = line.section(u' ', 0, 1) + QStringLiteral(" ***");
            } else if (trace->inAuth) {
                line = QStringLiteral("***");
            }
        } else if (aType == CURLINFO_HEADER_IN) {
            // 334 is the server asking for the next login step, so the client's following line is
            // still secret. Any other reply ends the login, and later commands are shown again.
            if (trace->inAuth && !line.startsWith(QLatin1String("334")))
                trace->inAuth = false;
            // Stored before masking; MailSendToEx passes the line through hidden when it quotes
            // it.
            trace->serverLines << line;
        }
        line = hidden(*trace, line);
        if (MailTraceHook)
            MailTraceHook((aType == CURLINFO_HEADER_OUT  ? QStringLiteral("> ")
                           : aType == CURLINFO_HEADER_IN ? QStringLiteral("< ")
                                                         : QStringLiteral("* ")) +
                          line);
    }
    return 0;
}

void logFailure(const QString &aText)
{
    if (MailTraceHook)
        MailTraceHook(QStringLiteral("! ") + aText);
    if (Properties)
        Properties->WriteToLog(aText);
}

} // namespace

QByteArray MailMessageText(const QString &MailFrom, const QString &MailTo, const QString &Subject,
                           const QStringList &MailData)
{
    QStringList body;
    // An entry of MailData may itself hold line breaks and then becomes several body lines. CR LF
    // is reduced first so that it counts as one break.
    for (const QString &line : MailData)
        body << QString(line)
                    .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    .replace(u'\r', u'\n')
                    .split(u'\n');
    // One non-ASCII character in subject, addresses or body is enough to add the MIME headers
    // below.
    bool ascii = isAscii(Subject) && isAscii(MailFrom) && isAscii(MailTo);
    for (const QString &line : body)
        ascii = ascii && isAscii(line);
    QStringList lines{QStringLiteral("From: ") + oneLine(MailFrom), QStringLiteral("To: ") + oneLine(MailTo),
                      QStringLiteral("Date: ") + rfc5322Date(QDateTime::currentDateTime()),
                      QStringLiteral("Subject: ") + encodedWord(oneLine(Subject)),
                      QStringLiteral("X-mailer: libcurl %1")
                          .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version))};
    if (!ascii)
        lines << QStringLiteral("MIME-Version: 1.0")
              << QStringLiteral("Content-Type: text/plain; charset=UTF-8");
    // The empty line separates the headers from the body.
    lines << QString();
    lines << body;
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

bool MailSendToEx(const QString &MailFrom, const QString &MailTo, const QString &Subject,
                  const QString &SMTPHost, const QStringList &MailData, const QString &Username,
                  const QString &Password)
{
    bool initialised = false;
    try { // libcurl is loaded here, at the first mail
        // Runs once per process and keeps its result, even a failed one. If it throws, the static
        // stays unset and the next mail tries again.
        static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        initialised = ok;
    } catch (const Exception &e) {
        logFailure(QStringLiteral("Mail not sent: %1").arg(e.Message()));
    }
    if (!initialised)
        return false;
    const QString hostText = SMTPHost.trimmed();
    const int colon = hostText.indexOf(u':');
    const QString host = colon >= 0 ? hostText.left(colon) : hostText;
    // Port 25 is used for "host" and for "host:" alike; "host:2525" gives 2525.
    const QString port =
        colon >= 0 && colon + 1 < hostText.size() ? hostText.mid(colon + 1) : QStringLiteral("25");
    bool portOk = false;
    const int portNumber = port.toInt(&portOk);
    if (host.isEmpty() || !portOk || portNumber <= 0 || portNumber > 65535) {
        logFailure(QStringLiteral("Mail not sent: bad SMTP host \"%1\"").arg(SMTPHost));
        return false;
    }
    // Checked before the libcurl handle exists, so the early returns above and below have nothing
    // to free.
    const QStringList recipients = recipientsOf(oneLine(MailTo));
    if (recipients.isEmpty()) {
        logFailure(QStringLiteral("Mail not sent: no recipient"));
        return false;
    }

    CURL *curl = curl_easy_init();
    if (!curl)
        return false;
    // The header shows MailTo as given, while the server gets the bare addresses from recipients.
    Upload upload{MailMessageText(MailFrom, MailTo, Subject, MailData)};
    Trace trace{Password, Username};
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(portNumber).toUtf8();
    const QByteArray from = (u'<' + addressOf(oneLine(MailFrom)) + u'>').toUtf8();
    curl_slist *rcpt = nullptr;
    for (const QString &r : recipients)
        rcpt = curl_slist_append(rcpt, (u'<' + r + u'>').toUtf8().constData());
    const QByteArray user = Username.toUtf8();
    const QByteArray password = Password.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a user name no login data is set, and a password given alone is not used.
    if (!Username.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Bytes after the UTF-8 conversion, not characters.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // A dead server gives False soon instead of after libcurl's two minutes.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // libcurl calls the debug function only in verbose mode. It is on even without a hook, because
    // the failure text below needs the collected server lines.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceLine);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &trace);

    // Blocks until the mail is handed over or has failed. upload, trace, errorText and rcpt are
    // used by pointer during the call, so they must live until it returns.
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // errorText starts empty; when libcurl leaves it so, the general text for the code is
        // used. The server's last reply is added, as it often holds the actual reason.
        QString why = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
        if (!trace.serverLines.isEmpty())
            why += QStringLiteral(" (") + trace.serverLines.last() + u')';
        logFailure(hidden(
            trace, QStringLiteral("Mail to %1 through %2 not sent: %3").arg(oneLine(MailTo), SMTPHost, why)));
        return false;
    }
    return true;
}

void SIRegister_Synapse(ScriptLibrary &aLibrary)
{
    aLibrary.addFunction(
        QStringLiteral("Function MAILSENDTOEX( const MAILFROM, MAILTO, SUBJECT, SMTPHOST : STRING; "
                       "const MAILDATA : TSTRINGS; const USERNAME, PASSWORD : STRING) : BOOLEAN"),
        [](NativeCall &c) {
            // The indexes follow the parameter order of the declaration above; 4 is the string
            // list. Change both together.
            c.setResult(MailSendToEx(c.toString(0), c.toString(1), c.toString(2), c.toString(3),
                                     c.toStringList(4), c.toString(5), c.toString(6)));
        });
}

// The library is filled inside the lambda because the base class needs it complete at
// construction.
TIFPS3CE_Synapse::TIFPS3CE_Synapse()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_Synapse(*library);
          return library;
      }())
{
}
