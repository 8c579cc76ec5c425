// FTP connections: the store, naming, passwords in the secret store, connecting, the remote
// directory and transfers, against a real server on loopback.
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ftpfixture.h"
#include "kelftptypes.h"
#include "keluprogress.h"
#include "progresscancel.h"
#include "secretstore.h"

using FtpMain = FtpTest;

TEST_F(FtpMain, FirstStart_makesTheStoreAndPublishesTheProject)
{
    // The project window owns the list it is given, as the main window's does.
    std::vector<std::unique_ptr<TKelListObject>> owned;
    QList<TKelListObject *> windows;
    LibraryList->OnAddProject = [&](TKelListObject *aList, const QString &) {
        windows << aList;
        owned.emplace_back(aList);
    };
    EXPECT_EQ(LibraryList->GetSetting("kelFTP.model")->GetValue(), "NATIVE-XML");
    EXPECT_EQ(LibraryList->GetSetting("kelFTP.alias")->GetValue(), app + "FTP");
    start();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(QFileInfo(app + "FTP").isDir());
    EXPECT_EQ(root->ID, -5);
    EXPECT_EQ(root->TypeObject, KelFtpType::FTPList);
    EXPECT_EQ(LibraryList->Projects.GetProject("ftp"), root);
    EXPECT_EQ(windows, QList<TKelListObject *>{root});
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
}

TEST_F(FtpMain, NewConnections_takeTheFirstFreeNumber)
{
    start();
    const auto fresh = [this] {
        TKelItemObject *item = root->GetChild();
        item->TypeObject = KelFtpType::FTP;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        return item;
    };
    TKelItemObject *first = fresh();
    EXPECT_EQ(first->GetFBN("coname")->GetValue(), "FTP-Connection-1");
    EXPECT_EQ(first->GetFBN("port")->GetValue(), "21");
    EXPECT_EQ(first->GetFBN("userid")->GetValue(), "anonymous");
    EXPECT_EQ(first->GetFBN("option")->GetValue(), "1");
    ASSERT_TRUE(first->ApplyEdit());
    TKelItemObject *third = fresh();
    third->GetFBN("coname")->SetString("FTP-Connection-3");
    ASSERT_TRUE(third->ApplyEdit());
    EXPECT_EQ(fresh()->GetFBN("coname")->GetValue(), "FTP-Connection-2");
}

TEST_F(FtpMain, Passwords_goToTheSecretStore_andComeBackAfterARestart)
{
    start();
    startServer();
    TKelItemObject *item = addConnection();
    item->GetFBN("fwpassword")->SetString("Fw-Secret-9");
    root->Save();
    ASSERT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    const QByteArray stored = readAll(app + "FTP/FTP.xml");
    ASSERT_TRUE(stored.contains("127.0.0.1")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(server.Password.toUtf8()));
    EXPECT_FALSE(stored.contains("Fw-Secret-9"));
    // The item in memory keeps them.
    EXPECT_EQ(item->GetFBN("password")->GetValue(), server.Password);
    EXPECT_FALSE(item->GetChanged());

    restart();
    ASSERT_EQ(root->Count(), 1);
    TKelItemObject *again = root->GetItem(0);
    EXPECT_EQ(again->GetFBN("password")->GetValue(), server.Password);
    EXPECT_EQ(again->GetFBN("fwpassword")->GetValue(), "Fw-Secret-9");
    EXPECT_FALSE(again->GetChanged());
    // It opens without retyping; the log never shows the password.
    ftpOf(again)->SetConnected(true);
    EXPECT_TRUE(ftpOf(again)->GetConnected()) << texts.join('\n').toStdString();
    EXPECT_FALSE(logText().contains(server.Password));

    // A deleted connection takes its secrets with it.
    const QString passwordKey = ftpOf(again)->SecretKey("password");
    ASSERT_EQ(passwordKey, "FTP|" + app + "FTP|" + QString::number(again->ID));
    EXPECT_EQ(KelSecrets::Read(passwordKey), server.Password);
    again->Remove();
    root->Save();
    EXPECT_TRUE(KelSecrets::Read(passwordKey).isEmpty());
    EXPECT_FALSE(readAll(secretsFile()).contains("Fw-Secret-9"));
    EXPECT_TRUE(KelSecrets::Read(passwordKey + "|fwpassword").isEmpty());
}

using FtpConnect = FtpModeTest;

TEST_P(FtpConnect, RemoteDirectory_isNormalised_comparedExactly_andForgottenOnDisconnect)
{
    start();
    startServer();
    server.Put("pub/a.txt", "a");
    TKelItemObject *item = addConnection("pub", GetParam());
    TKelDFtp *ftp = ftpOf(item);
    ftp->SetConnected(true);
    ASSERT_TRUE(ftp->GetConnected()) << texts.join('\n').toStdString();
    EXPECT_EQ(ftp->RemoteDir, "/pub/");
    EXPECT_EQ(ftp->GetFTP()->CurrentDir(), "/pub/");

    // Another case is another directory: the server refuses it and the field shows where the
    // client is.
    item->GetFBN("directory")->SetString("/PUB/");
    EXPECT_EQ(codes, QStringList{"ftp_change_remote_dir"});
    EXPECT_EQ(ftp->RemoteDir, "/pub/");
    EXPECT_EQ(item->GetFBN("directory")->GetValue(), "/pub/");

    // A new login starts in the login directory; an empty directory sends no CWD.
    ftp->SetConnected(false);
    EXPECT_FALSE(ftp->GetConnected());
    EXPECT_EQ(ftp->RemoteDir, "");
    item->GetFBN("directory")->SetString("");
    ftp->SetConnected(true);
    EXPECT_TRUE(ftp->GetConnected());
    EXPECT_EQ(ftp->RemoteDir, "");
    EXPECT_EQ(ftp->GetFTP()->CurrentDir(), "");
}

TEST_P(FtpConnect, ConnectFailures_areReported_withoutThePassword)
{
    start();
    startServer();
    struct Case {
        const char *host;
        int port;
        const char *password;
        const char *expected;
    };
    const Case cases[] = {
        {"127.0.0.1", server.Port, "Wrong-Pw-7", "530"},
        {"ftp://127.0.0.1", server.Port, "Wrong-Pw-7", "Invalid host"},
        {"127.0.0.1/pub", server.Port, "Wrong-Pw-7", "Invalid host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        codes.clear();
        texts.clear();
        TKelItemObject *item = addConnection({}, GetParam());
        item->GetFBN("host")->SetString(c.host);
        item->GetFBN("password")->SetString(c.password);
        ftpOf(item)->SetConnected(true);
        EXPECT_FALSE(ftpOf(item)->GetConnected());
        ASSERT_EQ(codes, QStringList{"ftp_connect"});
        EXPECT_TRUE(texts.join(' ').contains(c.expected)) << texts.join(' ').toStdString();
        EXPECT_FALSE(texts.join(' ').contains("Wrong-Pw-7"));
        // A transfer on it fails on its own call.
        EXPECT_THROW(ftpOf(item)->Upload2(app + "x", "/x"), std::exception);
    }
    EXPECT_FALSE(logText().contains("Wrong-Pw-7"));
}

TEST_P(FtpConnect, Transfers_andTheUploadVariable)
{
    start();
    startServer();
    server.Put("pub/remote.txt", "from the server");
    TKelItemObject *item = addConnection("pub", GetParam());
    TKelDFtp *ftp = ftpOf(item);

    QFile f(local + "up.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("to the server");
    f.close();
    // Setting "upload" uploads "localfile" to "remotefile".
    item->GetVariables("localfile")->SetString(local + "up.txt");
    item->GetVariables("remotefile")->SetString("/pub/by variable.txt");
    item->GetVariables("upload")->SetString("1");
    EXPECT_EQ(server.Read("pub/by variable.txt"), "to the server");

    ftp->Upload(local + "up.txt");
    EXPECT_EQ(server.Read("pub/up.txt"), "to the server");
    ftp->Download2(local, "/pub/", "remote.txt");
    EXPECT_EQ(readAll(local + "remote.txt"), "from the server");
    // An empty remote directory takes the file from the current directory.
    QFile::remove(local + "remote.txt");
    ftp->Download2(local, "", "remote.txt");
    EXPECT_EQ(readAll(local + "remote.txt"), "from the server");
    ftp->RenameFile("/pub/remote.txt", "/pub/renamed.txt");
    EXPECT_EQ(server.Read("pub/renamed.txt"), "from the server");
    // A local name that would split the command is refused before anything is sent.
    EXPECT_THROW(ftp->Upload(local + "a\r\nDELE renamed.txt"), std::exception);
    EXPECT_EQ(server.Read("pub/renamed.txt"), "from the server");
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_TRUE(logText().contains("Upload up.txt to remote directory /pub/")) << logText().toStdString();
}

// The server keeps a transfer waiting before its first byte: the progress window shows anyway,
// with Cancel, and a click on Cancel ends the wait (the transfer fails as cancelled).
TEST_P(FtpConnect, ATransferWaitingForItsFirstByte_showsItsProgressWithCancel)
{
    start();
    startServer();
    server.Put("pub/remote.txt", "from the server");
    LibraryList->GetSetting("kelFTP.reply_timeout")->SetValue("20"); // bounds a wait nothing ends
    TKelItemObject *item = addConnection("pub", GetParam());
    TKelDFtp *ftp = ftpOf(item);
    ftp->SetConnected(true);
    ASSERT_TRUE(ftp->GetConnected()) << texts.join('\n').toStdString();
    bool clicked = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!clicked && FrmProgress && FrmProgress->isVisible() && FrmProgress->bCancel->isVisible()) {
            clicked = true;
            QTest::mouseClick(FrmProgress->bCancel, Qt::LeftButton);
        }
    });
    user.start();
    server.Pause();
    QString error;
    try {
        ftp->Download2(local, "/pub/", "remote.txt");
    } catch (const EFtpError &e) {
        error = e.Message();
    }
    user.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(error, "Canceled by the user");
    EXPECT_FALSE(QFileInfo::exists(local + "remote.txt"));
    EXPECT_EQ(Properties->Progress->Count(), 0);
}

// The server keeps a login or a command waiting for its reply: the progress window shows after
// the short delay, captioned with the call, and a click on Cancel ends the wait, which is reported
// as cancelled; what is left of the operation is not done, and the next call logs in anew.
TEST_P(FtpConnect, ALoginOrCommandWaitingForItsReply_showsItsProgressWithCancel)
{
    start();
    startServer();
    for (const char *file : {"gone.txt", "old.txt", "stays.txt", "tree/inner.txt", "sized/inner.txt",
                             "fetched/a.txt", "fetched/b.txt"})
        server.Put(QStringLiteral("pub/") + QLatin1String(file), "file");
    LibraryList->GetSetting("kelFTP.connect_timeout")->SetValue("5"); // bound a wait nothing ends
    LibraryList->GetSetting("kelFTP.reply_timeout")->SetValue("5");
    TKelItemObject *item = addConnection("pub", GetParam());
    TKelDFtp *ftp = ftpOf(item);
    TKelListObject *top = listingOf(item);
    ASSERT_TRUE(names(top).contains("stays.txt")) << texts.join('\n').toStdString();
    ProgressCanceller user;
    QStringList &shown = user.Shown;
    const auto remote = [&](const char *aName) { return itemOf(entry(top, aName)); };
    struct Case {
        const char *name;
        QByteArray command; // the server stops as it comes
        std::function<void()> call;
        QString caption;
        QString code;
    };
    const Case cases[] = {
        {"connect", "USER", [&] { ftp->SetConnected(true); }, "Connect to 127.0.0.1", "ftp_connect"},
        {"change directory", "CWD", [&] { ftp->SetRemoteDir("/pub/tree/"); },
         "Change remote directory to /pub/tree/", "ftp_change_remote_dir"},
        {"delete", "DELE", [&] { remote("gone.txt")->Delete(); }, "Delete /pub/gone.txt", "ftp_error"},
        {"recursive delete", "DELE", [&] { remote("tree")->Delete(); }, "Delete /pub/tree/inner.txt",
         "ftp_error"},
        {"make directory", "MKD", [&] { dirOf(top)->MkDir("made"); }, "Make directory /pub/made",
         "ftp_error"},
        {"rename", "RNFR", [&] { remote("old.txt")->Rename("new.txt"); },
         "Rename file /pub/old.txt to /pub/new.txt", "ftp_error"},
        {"directory size", "CWD", [&] { remote("sized")->DirectorySize(); },
         "Change remote directory to /pub/sized/", "ftp_change_remote_dir"},
        {"recursive download", "RETR", [&] { remote("fetched")->Download(local); },
         "Download a.txt from remote directory /pub/fetched/", "ftp_error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command == "USER")
            ftp->SetConnected(false);
        else
            ASSERT_TRUE(ftp->GetConnected());
        entry(top, "sized")->GetFBN("size")->SetString("5");
        codes.clear();
        texts.clear();
        shown.clear();
        ASSERT_TRUE(server.PauseOn(c.command));
        user.Only(c.caption);
        user.Resume();
        c.call();
        user.Pause(); // the calls below are not cancelled, however long a loaded machine takes
        server.Continue();
        // What the call reported, too: a failure says how the wait ended.
        ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString() << " | "
                                   << codes.join(u' ').toStdString() << " | "
                                   << texts.join('\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.caption + " (")) << shown[0].toStdString();
        EXPECT_EQ(codes, QStringList{c.code});
        EXPECT_TRUE(texts.join('\n').contains("Canceled by the user")) << texts.join('\n').toStdString();
        EXPECT_EQ(Properties->Progress->Count(), 0);
        // The cut operation did nothing more: the directory stays, its size too.
        EXPECT_TRUE(QFileInfo(server.Path("pub/tree")).isDir());
        EXPECT_EQ(entry(top, "sized")->GetFBN("size")->GetValue(), "5");
        EXPECT_FALSE(QFileInfo::exists(local + "fetched/b.txt"));
        // The next call logs in anew.
        dirOf(top)->Refresh();
        EXPECT_TRUE(ftp->GetConnected()) << texts.join('\n').toStdString();
        EXPECT_TRUE(names(top).contains("stays.txt")) << names(top).join('|').toStdString();
    }
}

// A connection freed while its own transfer waits (a script or timer frees it): the transfer ends
// as cancelled and is reported, its progress goes, and nothing freed is touched.
TEST_P(FtpConnect, AConnectionFreedWhileItsTransferWaits_endsItAsCanceled)
{
    start();
    startServer();
    server.Put("pub/remote.txt", "from the server");
    TKelItemObject *item = addConnection("pub", GetParam());
    TKelListObject *top = listingOf(item);
    ASSERT_EQ(names(top), QStringList{"remote.txt"}) << texts.join('\n').toStdString();
    TKelDFtpDirItem *remote = itemOf(entry(top, "remote.txt"));
    // The connection goes once the transfer's progress shows.
    bool freed = false;
    QTimer script;
    script.setInterval(20);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!freed && Properties->Progress->Count() > 0) {
            freed = true;
            root->Clear();
        }
    });
    script.start();
    server.Pause();
    remote->Download(local);
    script.stop();
    EXPECT_TRUE(freed);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(codes, QStringList{"ftp_error"});
    EXPECT_TRUE(texts.join('\n').contains(FtpClient::ClosedWhileRunning())) << texts.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(local + "remote.txt"));
    EXPECT_EQ(Properties->Progress->Count(), 0);
}

KEL_FTP_MODES(FtpConnect);

// A failed call in plain words: the meaning of the server's reply code for the subject, then the
// server's own line; the code libcurl names when the server's lines are not at hand; the
// client's own reason as it stands when the server said nothing.
TEST(KelFtpFailureText, saysWhatTheReplyMeans_thenTheServersLine)
{
    const struct {
        const char *reply;
        const char *error;
        const char *told;
    } cases[] = {
        {"230 Login successful.\n250 Okay.\n550 No such file or directory.", "RETR response: 550",
         "The directory /nested/ no longer exists on the server, or the server does not let you use it.\r\n"
         "550 No such file or directory."},
        {"", "QUOT command failed with 550",
         "The directory /nested/ no longer exists on the server, or the server does not let you use it.\r\n"
         "QUOT command failed with 550"},
        {"421-Too many users.\n421 Bye.", "x",
         "The directory /nested/: the server closed the connection.\r\n421 Bye."},
        {"553 Not allowed.", "x",
         "The directory /nested/: the server does not allow this name.\r\n553 Not allowed."},
        {"500 What?", "x", "The directory /nested/: the server refused it.\r\n500 What?"},
        {"", "Timeout was reached", "The directory /nested/: Timeout was reached"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KelFtpFailureText(QStringLiteral("The directory /nested/"), QLatin1String(c.reply),
                                    QLatin1String(c.error)),
                  QLatin1String(c.told))
            << c.reply;
}
