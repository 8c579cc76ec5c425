// The FTP client against a real server on loopback, in passive and in active mode.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "ftpclient.h"
#include "ftpserver.h"
#include "fulldisk.h"
#include "keltest.h"
#include "rtlwait.h"

namespace
{

class FtpClientTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(server.Start(why)) << why.toStdString();
        ASSERT_TRUE(local.isValid());
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.Port;
        client.Username = server.User;
        client.Password = server.Password;
        client.Passive = GetParam();
    }
    QByteArray readLocal(const QString &aName) const
    {
        QFile f(local.filePath(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeLocal(const QString &aName, const QByteArray &aData) const
    {
        QFile f(local.filePath(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aData);
    }
    QStringList listOf(const QString &aDir = {})
    {
        QStringList lines;
        client.List(aDir, [&lines](const QString &aLine) {
            lines << aLine;
            return true;
        });
        return lines;
    }
    // Logs in on a server that may still be settling the connection a paused round cut off: a
    // login it drops is tried again.
    static void connectSettled(FtpClient &aClient)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                aClient.Connect();
                return;
            } catch (const EFtpError &) {
                if (attempt == 3)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    }
    QString errorOf(const std::function<void()> &aCall)
    {
        try {
            aCall();
        } catch (const EFtpError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }

    FtpServer server;
    QTemporaryDir local;
    FtpClient client;
};

} // namespace

TEST_P(FtpClientTest, BrowsesAndMovesFiles)
{
    server.Put(QStringLiteral("pub/readme.txt"), "hello");
    server.Put(QStringLiteral("pub/ lead.txt"), "lead");
    server.Put(QStringLiteral("pub/a b%2Fc.txt"), "odd");
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_FALSE(client.LastReply().contains(server.Password));

    client.ChangeDir(QStringLiteral("/pub/"));
    EXPECT_EQ(client.CurrentDir(), QStringLiteral("/pub/"));
    const QStringList lines = listOf();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral(" lead.txt")).size() == 1);

    // Names with blanks, a leading blank and a "%2F" travel as they are.
    client.Get(QStringLiteral("/pub/ lead.txt"), local.filePath(QStringLiteral("lead.txt")));
    EXPECT_EQ(readLocal(QStringLiteral("lead.txt")), QByteArray("lead"));
    client.Get(QStringLiteral("a b%2Fc.txt"), local.filePath(QStringLiteral("odd.txt")));
    EXPECT_EQ(readLocal(QStringLiteral("odd.txt")), QByteArray("odd"));

    writeLocal(QStringLiteral("up.bin"), QByteArray(300000, 'x'));
    qint64 total = -1, done = 0;
    bool ended = false;
    client.OnWorkBegin = [&](qint64 aTotal) { total = aTotal; };
    client.OnWork = [&](qint64 aDone) { done = aDone; };
    client.OnWorkEnd = [&] { ended = true; };
    client.Put(local.filePath(QStringLiteral("up.bin")),
               QStringLiteral("/pub/sub dir/../up.bin").replace(QStringLiteral("sub dir/../"), QString()));
    EXPECT_EQ(server.Read(QStringLiteral("pub/up.bin")).size(), 300000);
    EXPECT_EQ(total, 300000);
    EXPECT_EQ(done, 300000);
    EXPECT_TRUE(ended);

    client.MakeDir(QStringLiteral("/pub/new dir"));
    EXPECT_TRUE(QFileInfo(server.Path(QStringLiteral("pub/new dir"))).isDir());
    client.Rename(QStringLiteral("/pub/up.bin"), QStringLiteral("/pub/new dir/moved.bin"));
    EXPECT_EQ(server.Read(QStringLiteral("pub/new dir/moved.bin")).size(), 300000);
    client.Delete(QStringLiteral("/pub/new dir/moved.bin"));
    client.RemoveDir(QStringLiteral("/pub/new dir"));
    EXPECT_FALSE(QFileInfo::exists(server.Path(QStringLiteral("pub/new dir"))));

    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(client.CurrentDir().isEmpty());
}

TEST_P(FtpClientTest, FailuresCarryTheReasonAndChangeNothing)
{
    server.Put(QStringLiteral("keep.txt"), "remote");
    client.Connect();

    // A refused directory change keeps the directory.
    client.ChangeDir(QStringLiteral("/"));
    EXPECT_TRUE(
        errorOf([&] { client.ChangeDir(QStringLiteral("/missing/")); }).contains(QStringLiteral("550")));
    EXPECT_EQ(client.CurrentDir(), QStringLiteral("/"));
    EXPECT_TRUE(client.Connected());

    // A failed download leaves the old local file whole and no partial file.
    writeLocal(QStringLiteral("keep.txt"), "old local");
    EXPECT_TRUE(errorOf([&] {
                    client.Get(QStringLiteral("/nothere.txt"), local.filePath(QStringLiteral("keep.txt")));
                }).contains(QStringLiteral("550")));
    EXPECT_EQ(readLocal(QStringLiteral("keep.txt")), QByteArray("old local"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("keep.txt")});

    // A local directory that cannot take the file.
    writeLocal(QStringLiteral("plainfile"), "x");
    EXPECT_TRUE(
        errorOf([&] {
            client.Get(QStringLiteral("/keep.txt"), local.filePath(QStringLiteral("plainfile/x")));
        }).startsWith(QStringLiteral("Cannot write file \"%1\": ").arg(local.filePath("plainfile/x"))));

    // A name holding CR LF cannot smuggle a second command.
    server.Put(QStringLiteral("qa"), "a");
    server.Put(QStringLiteral("qb"), "b");
    EXPECT_TRUE(errorOf([&] {
                    client.Delete(QStringLiteral("/qa\r\nDELE /qb"));
                }).contains(QStringLiteral("Invalid")));
    EXPECT_TRUE(errorOf([&] {
                    client.Get(QStringLiteral("/qa\nx"), local.filePath(QStringLiteral("n")));
                }).contains(QStringLiteral("Invalid")));
    EXPECT_TRUE(QFileInfo::exists(server.Path(QStringLiteral("qa"))));
    EXPECT_TRUE(QFileInfo::exists(server.Path(QStringLiteral("qb"))));
}

TEST_P(FtpClientTest, LoginAndHostFailures)
{
    struct Case {
        QString host;
        int port;
        QString password;
        QString expected;
    };
    const int closedPort = []() {
        FtpServer probe;
        QString why;
        probe.Start(why);
        const int port = probe.Port;
        probe.Stop();
        return port;
    }();
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), server.Port, QStringLiteral("wrong"), QStringLiteral("530")},
        {QStringLiteral("127.0.0.1"), closedPort, server.Password, QStringLiteral("onnect")},
        {QStringLiteral("ftp://127.0.0.1"), server.Port, server.Password, QStringLiteral("Invalid host")},
        {QStringLiteral("127.0.0.1/pub"), server.Port, server.Password, QStringLiteral("Invalid host")},
        {QStringLiteral("evil@127.0.0.1"), server.Port, server.Password, QStringLiteral("Invalid host")},
        {QString(), server.Port, server.Password, QStringLiteral("Invalid host")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " " + std::to_string(c.port));
        FtpClient other;
        other.Host = c.host;
        other.Port = c.port;
        other.Username = server.User;
        other.Password = c.password;
        other.Passive = GetParam();
        const QString message = errorOf([&] { other.Connect(); });
        EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
        EXPECT_FALSE(message.contains(server.Password));
        EXPECT_FALSE(other.Connected());
    }
}

TEST_P(FtpClientTest, ServerKilledDuringADownload)
{
    server.Put(QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'b'));
    writeLocal(QStringLiteral("big.bin"), "previous");
    client.Connect();
    bool killed = false;
    // The first bytes have arrived when the transfer begins.
    client.OnWorkBegin = [&](qint64) {
        killed = true;
        server.Stop();
    };
    const QString message =
        errorOf([&] { client.Get(QStringLiteral("/big.bin"), local.filePath(QStringLiteral("big.bin"))); });
    EXPECT_TRUE(killed);
    EXPECT_NE(message, QStringLiteral("<no error>"));
    // Said as the user sees it, not as the socket layer failed.
    EXPECT_TRUE(message.startsWith(QStringLiteral("The connection to the server was lost")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("inet_ntop"))) << message.toStdString();
    EXPECT_EQ(readLocal(QStringLiteral("big.bin")), QByteArray("previous"));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("big.bin")});
    EXPECT_FALSE(client.Connected());
}

// Small downloads too: nothing waits in a buffer to fail unseen when the file is put in place.
TEST_P(FtpClientTest, aDownloadToAFullDisk_namesTheFileAndTheReason_andLeavesTheOldFile)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + QStringLiteral("big.bin");
    putFile(file, "previous");
    disk.fill();
    client.Connect();
    for (const qsizetype size : {qsizetype(100), qsizetype(8000), qsizetype(1024 * 1024)}) {
        server.Put(QStringLiteral("big.bin"), QByteArray(size, 'b'));
        const QString message = errorOf([&] { client.Get(QStringLiteral("/big.bin"), file); });
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Cannot write file \"%1\": No space left on device").arg(file)))
            << size << ": " << message.toStdString();
        EXPECT_EQ(fileBytes(file), QByteArray("previous")) << size;
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral(".filler"), QStringLiteral("big.bin")}))
            << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpClientTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &aInfo) {
                             return aInfo.param ? std::string("Passive") : std::string("Active");
                         });

// A listing reaches the caller line by line; the caller ends it where it wants, a line beyond the
// bound fails it, and the connection serves the next call either way.
TEST(FtpClientListing, StreamsLines_stopsOnRequest_andRefusesAnOverlongLine)
{
    QByteArray listing;
    for (int i = 0; i < 200000; ++i)
        listing += "-rw-r--r-- 1 u g 5 Jan 01 2020 f" + QByteArray::number(i) + ".txt\n";
    listing += "-rw-r--r-- 1 u g 5 Jan 01 2020 " + QByteArray(20000, 'x') + "\n";
    FtpServer server;
    QString why;
    ASSERT_TRUE(server.Start(why, listing)) << why.toStdString();
    FtpClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.Port;
    client.Username = server.User;
    client.Password = server.Password;
    client.Connect();

    QStringList lines;
    client.List(QStringLiteral("/"), [&lines](const QString &aLine) {
        lines << aLine;
        return lines.size() < 10;
    });
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.first(), QStringLiteral("-rw-r--r-- 1 u g 5 Jan 01 2020 f0.txt"));

    int count = 0;
    QString message;
    try {
        client.List(QStringLiteral("/"), [&count](const QString &) { return ++count > 0; });
    } catch (const EFtpError &e) {
        message = e.Message();
    }
    EXPECT_EQ(count, 200000);
    EXPECT_TRUE(message.contains(QStringLiteral("longer than 16384 bytes"))) << message.toStdString();

    // A call made while the listing runs (from an event the handler let run) is refused, and the
    // listing goes on.
    QStringList refused;
    lines.clear();
    client.List(QStringLiteral("/"), [&](const QString &aLine) {
        lines << aLine;
        if (lines.size() == 5 || lines.size() == 6)
            for (const std::function<void()> &call : std::vector<std::function<void()>>{
                     [&] { client.MakeDir(QStringLiteral("/inner")); }, [&] { client.Disconnect(); },
                     [&] { client.Connect(); }}) {
                try {
                    call();
                } catch (const EFtpError &e) {
                    refused << e.Message();
                }
            }
        return lines.size() < 100;
    });
    EXPECT_EQ(lines.size(), 100);
    EXPECT_EQ(refused, QStringList(6, QStringLiteral("The connection is busy with another transfer.")));
    EXPECT_FALSE(QFileInfo::exists(server.Path(QStringLiteral("inner"))));

    // A handler's exception reaches the caller; the connection stays usable.
    EXPECT_THROW(client.List(QStringLiteral("/"), [](const QString &) -> bool { throw EFtpError("stop"); }),
                 EFtpError);
    client.MakeDir(QStringLiteral("/still"));
    EXPECT_TRUE(QFileInfo(server.Path(QStringLiteral("still"))).isDir());
}

// A server that stops answering in the middle of a listing or a download: the program handles its
// events meanwhile, a Cancel ends the wait with a clear reason, and the next call works once the
// server answers again.
TEST_P(FtpClientTest, ACancelEndsTheWaitOnAServerThatStoppedAnswering)
{
    ensureCoreApplication();
    server.Put(QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'b'));
    writeLocal(QStringLiteral("big.bin"), "previous");
    client.Connect();
    const pid_t pid = pid_t(server.Pid());
    ASSERT_GT(pid, 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    int ticksWaiting = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (KelWaiting() && ++ticksWaiting == 5)
            KelCancelWait();
    });
    ticker.start();

    ::kill(pid, SIGSTOP);
    const QString listing = errorOf([&] { listOf(QStringLiteral("/")); });
    EXPECT_EQ(listing, QStringLiteral("Canceled by the user"));
    EXPECT_GE(ticksWaiting, 5);
    EXPECT_FALSE(client.Connected()); // the next call logs in anew
    ::kill(pid, SIGCONT);
    client.Connect();

    // A download whose server stops once the first bytes came.
    ticksWaiting = 0;
    client.OnWorkBegin = [&](qint64) { ::kill(pid, SIGSTOP); };
    const QString download =
        errorOf([&] { client.Get(QStringLiteral("/big.bin"), local.filePath(QStringLiteral("big.bin"))); });
    EXPECT_EQ(download, QStringLiteral("Canceled by the user"));
    EXPECT_GE(ticksWaiting, 5);
    EXPECT_EQ(readLocal(QStringLiteral("big.bin")), QByteArray("previous"));
    client.OnWorkBegin = nullptr;
    ::kill(pid, SIGCONT);

    ticker.stop();
    client.Connect();
    server.Put(QStringLiteral("after.txt"), "after");
    EXPECT_TRUE(listOf(QStringLiteral("/")).join(u'\n').contains(QStringLiteral("after.txt")));
}

// An upload the user cancels while its server has stopped taking the data: the part that reached
// the server is deleted over a new connection once the server answers. Where the server refuses
// the delete, or still does not answer within the connect timeout, the error says which partial
// file is left. The next upload goes through either way.
TEST_P(FtpClientTest, ACancelledUpload_deletesThePartOnTheServer_orSaysWhereItIsLeft)
{
    ensureCoreApplication();
    writeLocal(QStringLiteral("big.bin"), QByteArray(30 * 1024 * 1024, 'u'));
    writeLocal(QStringLiteral("small.txt"), "small");
    const QString partial =
        QStringLiteral("Canceled by the user. The partial file /pub/big.bin is left on the "
                       "server (it could not be deleted: ");
    struct Case {
        const char *name;
        bool refuseDelete;
        bool answersAgain; // the server goes on once the user cancelled
        bool left;         // the partial file stays on the server
    };
    const Case cases[] = {
        {"the server deletes it", false, true, false},
        {"the server refuses the delete", true, true, true},
        {"the server does not answer", false, false, true},
    };
    server.Put(QStringLiteral("pub/keep.txt"), "keep");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(server.Path(QStringLiteral("pub/big.bin")));
        server.Refuse(c.refuseDelete ? "DELE" : "NONE");
        client.ConnectTimeout = 3; // bounds the delete's wait on a server that does not answer
        client.ReplyTimeout = 600;
        connectSettled(client);
        client.ChangeDir(QStringLiteral("/pub"));
        ASSERT_TRUE(server.PauseOn("DATA")); // the server stops once the first bytes are in its file
        bool cancelled = false, partOnServer = false;
        QTimer user; // cancels the stalled upload, then lets the server go on where it will
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!cancelled && KelWaiting() &&
                QFileInfo(server.Path(QStringLiteral("pub/big.bin"))).size() > 0) {
                cancelled = true;
                partOnServer = true;
                KelCancelWait();
            } else if (cancelled && c.answersAgain) {
                server.Continue();
            }
        });
        user.start();
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf(
            [&] { client.Put(local.filePath(QStringLiteral("big.bin")), QStringLiteral("big.bin")); });
        user.stop();
        server.Continue();
        EXPECT_TRUE(partOnServer) << "nothing of the upload reached the server";
        if (c.left)
            EXPECT_TRUE(error.startsWith(partial)) << error.toStdString();
        else
            EXPECT_EQ(error, QStringLiteral("Canceled by the user"));
        EXPECT_EQ(QFileInfo::exists(server.Path(QStringLiteral("pub/big.bin"))), c.left);
        EXPECT_TRUE(client.Canceled());
        EXPECT_FALSE(client.Connected());
        EXPECT_LT(clock.elapsed(), 300000); // not the reply timeout's ten minutes
        EXPECT_EQ(server.Read(QStringLiteral("pub/keep.txt")), QByteArray("keep"));

        connectSettled(client);
        client.Put(local.filePath(QStringLiteral("small.txt")), QStringLiteral("/pub/small.txt"));
        EXPECT_EQ(server.Read(QStringLiteral("pub/small.txt")), QByteArray("small"));
    }
}

// A download whose server keeps it waiting before the first byte: it begins without a size once
// the wait is long enough, so its progress (and Cancel) shows, and a Cancel then ends the wait.
TEST_P(FtpClientTest, ADownloadWaitingForItsFirstByte_beginsWithoutASize_andACancelEndsIt)
{
    ensureCoreApplication();
    server.Put(QStringLiteral("late.bin"), QByteArray(1024, 'l'));
    writeLocal(QStringLiteral("late.bin"), "previous");
    client.ReplyTimeout = 20; // bounds the wait should nothing begin
    client.Connect();
    QList<qint64> begun;
    client.OnWorkBegin = [&](qint64 aTotal) { begun << aTotal; };
    QTimer ticker; // the user's Cancel on the progress that showed
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!begun.isEmpty() && KelWaiting())
            KelCancelWait();
    });
    ticker.start();
    server.Pause();
    const QString error =
        errorOf([&] { client.Get(QStringLiteral("/late.bin"), local.filePath(QStringLiteral("late.bin"))); });
    EXPECT_EQ(error, QStringLiteral("Canceled by the user"));
    EXPECT_EQ(begun, QList<qint64>{0});
    EXPECT_EQ(readLocal(QStringLiteral("late.bin")), QByteArray("previous"));
    ticker.stop();
    server.Continue();

    // One that goes on after its begin without a size begins again with its size.
    begun.clear();
    client.Connect();
    bool stalled = false;
    QTimer resumer;
    resumer.setInterval(10);
    QObject::connect(&resumer, &QTimer::timeout, [&] {
        if (stalled && !begun.isEmpty())
            server.Continue();
    });
    resumer.start();
    stalled = true;
    server.Pause();
    client.Get(QStringLiteral("/late.bin"), local.filePath(QStringLiteral("late.bin")));
    resumer.stop();
    EXPECT_EQ(readLocal(QStringLiteral("late.bin")), QByteArray(1024, 'l'));
    ASSERT_EQ(begun.size(), 2);
    EXPECT_EQ(begun[0], 0);
    EXPECT_EQ(begun[1], 1024);
}

// A login or a command the server keeps waiting for its reply begins its progress without a
// size, as a transfer does, so the user gets Cancel; the Cancel ends the wait, says so, and the
// next login works once the server answers again.
TEST_P(FtpClientTest, ALoginOrCommandWaitingForItsReply_beginsItsProgress_andACancelEndsIt)
{
    ensureCoreApplication();
    for (const char *file : {"gone.txt", "old.txt", "stays.txt"})
        server.Put(QStringLiteral("pub/") + QLatin1String(file), "file");
    QDir().mkpath(server.Path(QStringLiteral("pub/empty")));
    client.ConnectTimeout = 5; // bound the wait should nothing begin
    client.ReplyTimeout = 5;
    bool stalled = false;
    QList<qint64> begun;
    int ended = 0;
    client.OnWorkBegin = [&](qint64 aTotal) { begun << aTotal; };
    client.OnWorkEnd = [&] { ++ended; };
    QTimer user; // the user's Cancel on the progress that showed
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (stalled && !begun.isEmpty() && KelWaiting())
            KelCancelWait();
    });
    user.start();
    const std::vector<std::pair<const char *, std::function<void()>>> calls{
        {"connect", [&] { client.Connect(); }},
        {"change directory", [&] { client.ChangeDir(QStringLiteral("/pub/")); }},
        {"delete", [&] { client.Delete(QStringLiteral("/pub/gone.txt")); }},
        {"make directory", [&] { client.MakeDir(QStringLiteral("/pub/made")); }},
        {"remove directory", [&] { client.RemoveDir(QStringLiteral("/pub/empty")); }},
        {"rename", [&] { client.Rename(QStringLiteral("/pub/old.txt"), QStringLiteral("/pub/new.txt")); }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        connectSettled(client);
        begun.clear();
        ended = 0;
        stalled = true;
        server.Pause();
        EXPECT_EQ(errorOf(call), QStringLiteral("Canceled by the user"));
        stalled = false;
        server.Continue();
        EXPECT_EQ(begun, QList<qint64>{0});
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(client.Canceled());
        EXPECT_FALSE(client.Connected()); // the next call logs in anew
        connectSettled(client);
        EXPECT_FALSE(client.Canceled());
        EXPECT_TRUE(listOf(QStringLiteral("/pub/")).join(u'\n').contains(QStringLiteral("stays.txt")));
    }
    user.stop();
}

// Disconnecting from a server that stopped answering (also as the client goes) does not wait for
// the reply to the goodbye as long as a command waits for its reply: nothing offers a Cancel there.
TEST_P(FtpClientTest, ADisconnectFromAStoppedServer_doesNotWaitTheReplyTimeout)
{
    client.ReplyTimeout = 30;
    client.Connect();
    server.Pause();
    QElapsedTimer clock;
    clock.start();
    client.Disconnect();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(client.Connected());
    server.Continue();
    connectSettled(client);
    EXPECT_TRUE(client.Connected());
}

// A client freed while its own call waits (a timer or script frees its owner meanwhile): the
// call ends as cancelled, nothing is written locally, and no freed memory is touched.
TEST_P(FtpClientTest, AClientFreedWhileItsCallWaits_endsTheCallAsCanceled)
{
    ensureCoreApplication();
    server.Put(QStringLiteral("remote.txt"), "remote");
    writeLocal(QStringLiteral("local.txt"), "local");
    writeLocal(QStringLiteral("remote.txt"), "previous");
    const QString target = local.filePath(QStringLiteral("remote.txt"));
    const QString source = local.filePath(QStringLiteral("local.txt"));
    const std::vector<std::pair<const char *, std::function<void(FtpClient &)>>> calls{
        {"download", [&](FtpClient &c) { c.Get(QStringLiteral("/remote.txt"), target); }},
        {"upload", [&](FtpClient &c) { c.Put(source, QStringLiteral("/up.txt")); }},
        {"listing", [&](FtpClient &c) { c.List(QStringLiteral("/"), [](const QString &) { return true; }); }},
        {"delete", [&](FtpClient &c) { c.Delete(QStringLiteral("/remote.txt")); }},
        {"directory", [&](FtpClient &c) { c.ChangeDir(QStringLiteral("/")); }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        auto owned = std::make_unique<FtpClient>();
        owned->Host = client.Host;
        owned->Port = client.Port;
        owned->Username = client.Username;
        owned->Password = client.Password;
        owned->Passive = client.Passive;
        bool ended = false;
        owned->OnWorkEnd = [&] { ended = true; };
        connectSettled(*owned); // the call under test is what this checks
        server.Pause();
        QTimer::singleShot(50, [&] { owned.reset(); });
        FtpClient *running = owned.get();
        EXPECT_EQ(errorOf([&] { call(*running); }), FtpClient::ClosedWhileRunning());
        EXPECT_FALSE(owned);
        EXPECT_FALSE(ended); // the progress of a client that went is not reported
        server.Continue();
    }
    // (What the server read before it stopped it may still do.)
    EXPECT_EQ(readLocal(QStringLiteral("remote.txt")), QByteArray("previous"));
}
