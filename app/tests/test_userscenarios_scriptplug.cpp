// User scenario of the script plug-ins for ini files, zip archives and mail: the program started
// with "-e" on a script that writes an ini file, zips its directory, extracts the archive
// elsewhere, reads the ini back from the copy and mails it to an SMTP server on loopback.
#include "keltestpaths.h"
#include <QDirIterator>
#include <QProcess>

#include "keluparameters.h"
#include "programtest.h"

namespace
{

// Runs one script through the whole program and judges it by the files left behind. The fixture
// starts a mail server process and learns its port, which the test writes into the script text.
// The script is handed over through the global KelParametersHook, so the hook must be set before
// Start() and cleared afterwards. Script, server and checks share the temporary directory work.
class ScriptPlugScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(work.isValid());
        // The last two arguments are the user and password that the script passes to MailSendToEx;
        // the two places must agree.
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KEL_TEST_SOURCE_DIR "/../../addins/prof/kelProf/tests/smtpserver.py"),
                      work.path(), QStringLiteral("u"), QStringLiteral("p")});
        ASSERT_TRUE(server.waitForStarted(60000));
        // Output may arrive in pieces, so this waits for a whole line. If the server exits or
        // stays silent, the loop ends, the text converts to 0 and the assertion on port fails.
        while (!server.canReadLine() && server.waitForReadyRead(60000)) {
        }
        port = QString::fromLatin1(server.readLine()).trimmed().toInt();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        // The hook is global; left set, it would hand this script to the next test's program.
        KelParametersHook = nullptr;
        server.kill();
        server.waitForFinished(60000);
    }
    // A file that can't be opened reads as empty, the same as an empty file.
    QByteArray read(const QString &aName) const
    {
        QFile f(work.filePath(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir work;
    QProcess server;
    int port = 0;
};

} // namespace

TEST_F(ScriptPlugScenario, aScriptWritesZipsExtractsReadsBackAndMails)
{
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("data"))));
    const QString script = work.filePath(QStringLiteral("run.ifps3"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"(var ini: TIniFile; z: TZipMaster; body: TStringList; back: TIniFile;
begin
  ini := TIniFile.Create('%DIR%/data/settings.ini');
  ini.WriteString('Mail', 'Subject', 'Zálohy');
  ini.WriteInteger('Mail', 'Count', 3);
  ini.Free;
  z := TZipMaster.Create(nil);
  z.CurrentDir := '%DIR%';
  z.ZipFileName := '%DIR%/backup.zip';
  z.FSpecArgs.Add('data');
  z.AddOptions := [AddDirNames, AddRecurseDirs];
  z.Add;
  z.ExtrBaseDir := '%DIR%/restored';
  z.ExtrOptions := [ExtrDirNames];
  z.FSpecArgs.Clear;
  z.Extract;
  z.Free;
  back := TIniFile.Create('%DIR%/restored/data/settings.ini');
  body := TStringList.Create;
  body.LoadFromFile('%DIR%/restored/data/settings.ini');
  if not MailSendToEx('kelbase@example.com', 'admin@example.com', back.ReadString('Mail', 'Subject', '?'),
                      '127.0.0.1:%PORT%', body, 'u', 'p') then
    body.SaveToFile('%DIR%/failed.txt');
  body.Free;
  back.Free;
end.)")
                .replace(QStringLiteral("%DIR%"), work.path())
                .replace(QStringLiteral("%PORT%"), QString::number(port))
                .toUtf8());
    // Closing flushes the buffered text, so the program finds the complete script.
    f.close();
    KelParametersHook = [script] { return QStringList{QStringLiteral("-e"), script}; };
    // The checks below don't wait, so they rely on the script having finished when this returns.
    Start();
    QDirIterator logs(home.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    QString log;
    while (logs.hasNext()) {
        QFile l(logs.next());
        if (l.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(l.readAll());
    }
    SCOPED_TRACE(log.toStdString());
    EXPECT_EQ(read(QStringLiteral("restored/data/settings.ini")), read(QStringLiteral("data/settings.ini")));
    // Comparing with literal text also rules out that both files were missing and matched as
    // empty.
    EXPECT_EQ(read(QStringLiteral("data/settings.ini")),
              QStringLiteral("[Mail]\r\nSubject=Zálohy\r\nCount=3\r\n").toUtf8());
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("failed.txt"))));
    const QString message = QString::fromUtf8(read(QStringLiteral("msg-1.eml")));
    // The subject travels as base64 of its UTF-8 bytes: Zálohy becomes WsOhbG9oeQ==.
    EXPECT_TRUE(message.contains(QStringLiteral("\r\nSubject: =?UTF-8?B?") +
                                 QString::fromLatin1(QStringLiteral("Zálohy").toUtf8().toBase64()) + u'?'))
        << message.toStdString();
    // The blank line ends the headers; the ini text must follow unencoded and close the message.
    EXPECT_TRUE(message.endsWith(QStringLiteral("\r\n\r\n[Mail]\r\nSubject=Zálohy\r\nCount=3\r\n")))
        << message.toStdString();
}
