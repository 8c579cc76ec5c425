// Script mail: "MAILSENDTOEX" sends one message over SMTP (libcurl) with one call.
#pragma once

#include <QStringList>
#include <functional>

#include "keluprocesor.h"

// Sends MailData (the body, optionally with header lines of its own above an empty line) from
// MailFrom to the comma-separated MailTo through SMTPHost ("host" or "host:port", port 25 by
// default), logging in when Username is not empty. TLS is used when the server offers it,
// with its certificate checked. True when the sender, every recipient and the data were
// accepted. A failure goes to the program's log; the password never reaches the log, an error
// text or the SMTP dialogue passed to MailTraceHook.
bool MailSendToEx(const QString &MailFrom, const QString &MailTo, const QString &Subject,
                  const QString &SMTPHost, const QStringList &MailData, const QString &Username,
                  const QString &Password);

// The message as it goes out (headers, an empty line, the body; CR LF line ends).
QByteArray MailMessageText(const QString &MailFrom, const QString &MailTo, const QString &Subject,
                           const QStringList &MailData);

// Every line of the SMTP dialogue, the login blanked, and the failure written to the log
// (tests and diagnostics).
extern std::function<void(const QString &aLine)> MailTraceHook;

class TIFPS3CE_Synapse : public TIFPS3Plugin
{
public:
    TIFPS3CE_Synapse();
};

// The declarations and bindings of the plug-in.
void SIRegister_Synapse(kelscript::ScriptLibrary &aLibrary);
