// Script mail against a real SMTP server (aiosmtpd on loopback, started and stopped here).
#include "keltestpaths.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "profscripts.h"

namespace
{

// The server is started with this user and password, and send uses them by default, so a login
// succeeds unless a test passes others.
const QString kUser = QStringLiteral("mailer");
const QString kPassword = QStringLiteral("Tajne-heslo-42");

// Starts a mail server process for each test and stops it afterwards. The server leaves each
// accepted message in the directory as a .env file with the envelope addresses and a .eml file
// with the text; the tests read these together with the trace lines collected from MailTraceHook.
class MailScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KEL_TEST_SOURCE_DIR "/smtpserver.py"), dir.path(), kUser, kPassword});
        ASSERT_TRUE(server.waitForStarted(60000));
        // Waits until a whole line has arrived, as its first part alone could give a wrong port.
        // The loop also ends when the server exits or stays silent for 60 seconds.
        while (!server.canReadLine() && server.waitForReadyRead(60000)) {
        }
        // An empty or unreadable line gives 0, which the next check reports with the server's
        // error output.
        port = QString::fromLatin1(server.readLine()).trimmed().toInt();
        ASSERT_GT(port, 0) << server.readAllStandardError().toStdString();
        MailTraceHook = [this](const QString &aLine) { trace << aLine; };
    }
    void TearDown() override
    {
        // The hook is global and holds this fixture, so it has to be cleared before the fixture is
        // destroyed.
        MailTraceHook = nullptr;
        server.kill(); // by its pid
        // Waits for the end of the process, so it is gone before its QProcess and the directory it
        // writes to are destroyed.
        server.waitForFinished(60000);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    QByteArray file(const QString &aName) const
    {
        QFile f(dir.filePath(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool send(const QString &aTo, const QString &aSubject, const QStringList &aBody,
              const QString &aUser = kUser, const QString &aPassword = kPassword,
              const QString &aFrom = QStringLiteral("Jan <jan@example.com>"))
    {
        return MailSendToEx(aFrom, aTo, aSubject, host(), aBody, aUser, aPassword);
    }
    // Looks for the password in the three forms a login can give it: plain, in Base64 by itself,
    // and in Base64 together with the user name, each after a zero byte.
    void expectPasswordHidden() const
    {
        const QString all = trace.join(u'\n');
        EXPECT_FALSE(all.contains(kPassword));
        EXPECT_FALSE(all.contains(QString::fromLatin1(kPassword.toUtf8().toBase64())));
        EXPECT_FALSE(all.contains(QString::fromLatin1(
            (QByteArray() + '\0' + kUser.toUtf8() + '\0' + kPassword.toUtf8()).toBase64())));
    }
    QTemporaryDir dir;
    QProcess server;
    int port = 0;
    QStringList trace;
};

} // namespace

TEST_F(MailScripts, aScriptSendsOneMessageToTwoRecipients)
{
    const QStringList said = RunProfScript(QStringLiteral(R"(
var body: TStringList;
begin
  body := TStringList.Create;
  body.Add('Dobrý den,');
  body.Add('.tečka na začátku');
  body.Add('konec');
  if MailSendToEx('Jan Novák <jan@example.com>', '"Doe, John" <john@example.com>, eva@example.com',
                  'Zpráva', '%1', body, '%2', '%3') then Say('sent');
  body.Free;
end.)")
                                               .arg(host(), kUser, kPassword));
    EXPECT_EQ(said, QStringList{"sent"});
    // The sender comes first, then the recipients, as bare addresses. The comma inside the quoted
    // "Doe, John" must not split that name into two recipients.
    EXPECT_EQ(file(QStringLiteral("msg-1.env")), "jan@example.com\njohn@example.com\neva@example.com\n");
    const QByteArray message = file(QStringLiteral("msg-1.eml"));
    const QString text = QString::fromUtf8(message);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 10) << message.toStdString();
    EXPECT_EQ(lines[0], "From: Jan Novák <jan@example.com>");
    EXPECT_EQ(lines[1], "To: \"Doe, John\" <john@example.com>, eva@example.com");
    // The date changes with each run, so only its form is checked.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} "
                "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
            .match(lines[2])
            .hasMatch())
        << lines[2].toStdString();
    // The subject is encoded, while the name in the From line above stays in plain UTF-8.
    EXPECT_EQ(lines[3], "Subject: =?UTF-8?B?" +
                            QString::fromLatin1(QStringLiteral("Zpráva").toUtf8().toBase64()) + "?=");
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("X-mailer: libcurl 7.")));
    // The body line that begins with a dot comes back with exactly one: the dot SMTP doubles on
    // sending is taken off again. The last empty entry is what follows the final line end.
    EXPECT_EQ(lines.mid(5, 7), (QStringList{"MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
                                            "", "Dobrý den,", ".tečka na začátku", "konec", ""}));
    EXPECT_FALSE(message.contains("\n\n")); // every line ends CR LF
    expectPasswordHidden();
}

TEST_F(MailScripts, failuresGiveFalse_andNoDataIsSentAfterARefusedRecipient)
{
    // In the first case one recipient is accepted and the other refused, which must fail the
    // message as a whole. The last two never reach the server: nothing is expected to listen on
    // port 1, and "x" is no port number.
    const struct {
        const char *what;
        QString to, from, user, password, host;
    } cases[] = {
        {"second recipient refused", "a@example.com, reject@example.com", "jan@example.com", kUser, kPassword,
         host()},
        {"login refused", "a@example.com", "jan@example.com", kUser, QStringLiteral("wrong-Password-9"),
         host()},
        {"sender refused", "a@example.com", "bad@example.com", kUser, kPassword, host()},
        {"no server", "a@example.com", "jan@example.com", QString(), QString(),
         QStringLiteral("127.0.0.1:1")},
        {"bad port", "a@example.com", "jan@example.com", QString(), QString(), QStringLiteral("127.0.0.1:x")},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so a failure line from the case before cannot satisfy the check.
        trace.clear();
        EXPECT_FALSE(MailSendToEx(c.from, c.to, QStringLiteral("s"), c.host, {QStringLiteral("body")}, c.user,
                                  c.password))
            << c.what;
        EXPECT_TRUE(trace.join(u'\n').contains(QStringLiteral("! "))) << c.what; // said in the log
        expectPasswordHidden();
        // expectPasswordHidden knows only the right password, so the wrong one needs its own
        // check.
        EXPECT_FALSE(trace.join(u'\n').contains(QStringLiteral("wrong-Password-9"))) << c.what;
    }
    // Checked once after all the cases: the first message accepted would have this name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("msg-1.eml"))));
}

TEST_F(MailScripts, headerValuesStayOnOneLine_emptySubjectAndNoLogin)
{
    // Both addresses carry a line break followed by text that looks like a header of its own.
    ASSERT_TRUE(send(QStringLiteral("a@example.com\r\nBcc: spy@example.com"), QString(),
                     {QStringLiteral("x")}, QString(), QString(),
                     QStringLiteral("jan@example.com\nX-Evil: 1")));
    const QString text = QString::fromUtf8(file(QStringLiteral("msg-1.eml")));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], "From: jan@example.com X-Evil: 1");
    // CR LF together become one space, so the rest stays within the value of the To line.
    EXPECT_EQ(lines[1], "To: a@example.com Bcc: spy@example.com");
    EXPECT_EQ(lines[3], "Subject: ");
    // Index 5 follows From, To, Date, Subject and X-mailer, so the empty line here ends the
    // headers.
    EXPECT_EQ(lines[5], ""); // plain ASCII: no MIME headers
    EXPECT_FALSE(text.contains(QStringLiteral("\r\nBcc:")));
    EXPECT_FALSE(trace.join(u'\n').contains(QStringLiteral("> AUTH"))); // no login without a user name
    // The text after the line break does not become a recipient: the envelope holds just the
    // sender and one address.
    EXPECT_EQ(file(QStringLiteral("msg-1.env")), "jan@example.com\na@example.com\n");
}
