// Script import of the FTP add-in: scripts connect, read the remote directory, move files,
// rename, make directories and sum sizes through the three classes.
#include "ftpfixture.h"
#include "keluprocesor.h"

namespace
{

class FtpScripts : public FtpTest
{
protected:
    // Runs the script with Self and gives the lines it wrote, or FAILED when it did not end well.
    QStringList output(TKelObject *aSelf, const QString &aBody)
    {
        auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
        macro->GetSource()->SetText(QStringLiteral("begin\n") + aBody + QStringLiteral("end.\n"));
        TKelProcesor *procesor = macro->GetProcesor();
        procesor->Data = aSelf;
        QStringList lines;
        procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
        if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
            lines << QStringLiteral("FAILED");
        return lines;
    }
};

} // namespace

TEST_F(FtpScripts, theClassesDriveConnectionsListingsAndItems)
{
    start();
    startServer();
    server.Put("pub/readme.txt", "read me");
    server.Put("pub/d/a.bin", QByteArray(100, 'a'));
    server.Put("pub/d/b.bin", QByteArray(250, 'b'));
    QFile up(local + "up.txt");
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write("up");
    up.close();
    TKelItemObject *connection = addConnection("pub");

    // Connected := True connects and changes to the connection's directory.
    EXPECT_EQ(output(connection, "TKelDFtp(Self.CBN['FTP']).Connected := True;\n"
                                 "Writeln(TKelDFtp(Self.CBN['FTP']).RemoteDir);\n"
                                 "TKelDFtp(Self.CBN['FTP']).Download('" +
                                     local +
                                     "', '', 'readme.txt');\n"
                                     "TKelDFtp(Self.CBN['FTP']).Upload('" +
                                     local + "up.txt', '/pub/from script.txt');\n"),
              QStringList{"/pub/"});
    EXPECT_EQ(readAll(local + "readme.txt"), "read me");
    EXPECT_EQ(server.Read("pub/from script.txt"), "up");

    TKelListObject *top = listingOf(connection);
    EXPECT_EQ(output(top, "Writeln(TKelDFtpDirList(Self.CBN['FtpDirList']).Dir);\n"
                          "TKelDFtpDirList(Self.CBN['FtpDirList']).MkDir('made');\n"
                          "TKelDFtpDirList(Self.CBN['FtpDirList']).Upload('" +
                              local + "up.txt');\n"),
              QStringList{"/pub/"});
    EXPECT_TRUE(QFileInfo(server.Path("pub/made")).isDir());
    EXPECT_EQ(server.Read("pub/up.txt"), "up");

    // A renamed item keeps its name until the listing is read again.
    TKelItemObject *readme = entry(top, "readme.txt");
    EXPECT_EQ(output(readme, "TKelDFtpDirItem(Self.CBN['FtpDirItem']).Rename('renamed.txt');\n"
                             "Writeln(TKelDFtpDirItem(Self.CBN['FtpDirItem']).FileName);\n"),
              QStringList{"readme.txt"});
    EXPECT_EQ(server.Read("pub/renamed.txt"), "read me");
    TKelItemObject *d = entry(top, "d");
    EXPECT_TRUE(output(d, "TKelDFtpDirItem(Self.CBN['FtpDirItem']).DirectorySize;\n").isEmpty());
    EXPECT_EQ(d->GetFBN("size")->GetInteger(), 350);
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();

    // A transfer's failure reaches the script.
    const QStringList failed = output(connection, "TKelDFtp(Self.CBN['FTP']).Download('" + local +
                                                      "', '/pub/', 'missing.txt');\n"
                                                      "Writeln('after');\n");
    ASSERT_EQ(failed.size(), 2) << failed.join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains("550")) << failed[0].toStdString();
    EXPECT_EQ(failed[1], "FAILED");
    EXPECT_FALSE(QFileInfo::exists(local + "missing.txt"));
}
