// Remote listings and items against a real server: order, names as the server gives them,
// hostile names, recursive delete, size and download that never descend through links, rename,
// make directory and the failures.
#include <QDir>

#include "ftpfixture.h"

namespace
{

// Builds a small tree on the server.
void fillServer(FtpServer &aServer)
{
    aServer.Put("B.txt", "b");
    aServer.Put("a.txt", "a");
    aServer.Put("c.DAT", "c");
    aServer.Put("archive.tar.gz", "gz");
    aServer.Put(" lead.txt", "lead");
    aServer.Put("Zdir/one.txt", "1");
    aServer.Put("my.dir/two.txt", "22");
}

} // namespace

using FtpDir = FtpModeTest;

TEST_P(FtpDir, Listing_directoriesFirst_thenByExtensionAndName_namesAsGiven)
{
    start();
    startServer();
    fillServer(server);
    QDir().mkpath(server.Path("s"));
    QFile::link("../s", server.Path("my.dir/loop"));
    TKelItemObject *connection = addConnection({}, GetParam());
    TKelListObject *top = listingOf(connection);
    ASSERT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(dirOf(top)->GetDir(), "/");
    EXPECT_EQ(names(top),
              (QStringList{"my.dir", "s", "Zdir", "c.DAT", "archive.tar.gz", " lead.txt", "a.txt", "B.txt"}));
    TKelItemObject *archive = entry(top, "archive.tar.gz");
    EXPECT_EQ(archive->GetFBN("name")->GetValue(), "archive.tar");
    EXPECT_EQ(archive->GetFBN("ext")->GetValue(), "gz");
    EXPECT_EQ(archive->GetFBN("type")->GetValue(), "0");
    EXPECT_EQ(archive->GetFBN("size")->GetValue(), "2");
    EXPECT_FALSE(archive->GetFBN("datetime")->GetIsNull());
    EXPECT_EQ(entry(top, " lead.txt")->GetFBN("name")->GetValue(), " lead");
    TKelItemObject *myDir = entry(top, "my.dir");
    EXPECT_EQ(myDir->GetFBN("name")->GetValue(), "my.dir");
    EXPECT_EQ(myDir->GetFBN("ext")->GetValue(), "<DIR>");
    EXPECT_TRUE(myDir->GetVisualChildren());
    EXPECT_FALSE(archive->GetVisualChildren());
    EXPECT_EQ(top->ActiveNum, 0);

    // The listing under a directory: its path, a link to a directory as a directory.
    TKelListObject *inner = listingOf(myDir);
    EXPECT_EQ(dirOf(inner)->GetDir(), "/my.dir/");
    EXPECT_EQ(names(inner), (QStringList{"loop", "two.txt"}));
    EXPECT_EQ(entry(inner, "loop")->GetFBN("symlink")->GetValue(), "../s");
    EXPECT_EQ(entry(inner, "loop")->GetFBN("type")->GetValue(), "1");
    // Listings are never stored, not even when the project is saved.
    root->Save();
    EXPECT_EQ(QDir(app + "FTP").entryList(QDir::Files), QStringList{"FTP.xml"});
}

// The connection's remote directory as a user types it, with or without slashes: the listing's
// path (also what messages name) has one slash between its parts.
TEST_P(FtpDir, RemoteDirectory_withOrWithoutSlashes_givesOnePath)
{
    start();
    startServer();
    fillServer(server);
    for (const char *typed : {"/my.dir/", "/my.dir", "my.dir", "my.dir/"}) {
        TKelItemObject *connection = addConnection(QString::fromLatin1(typed), GetParam());
        TKelListObject *top = listingOf(connection);
        ASSERT_TRUE(codes.isEmpty()) << typed << ": " << texts.join('\n').toStdString();
        EXPECT_EQ(dirOf(top)->GetDir(), "/my.dir/") << typed;
        EXPECT_EQ(names(top), (QStringList{"two.txt"})) << typed;
    }
}

TEST_P(FtpDir, HostileNames_areLeftOut_andLogged)
{
    start();
    // (The server turns a CR inside a line into a line end; a NUL stays.)
    QByteArray nul("-rw-r--r--   1 kel kel 5 Jan  1  2020 nul");
    nul += '\0';
    nul += "DELE x\n";
    startServer(nul + "-rw-r--r--   1 kel kel 5 Jan  1  2020 ../../etc/passwd\n"
                      "-rw-r--r--   1 kel kel 5 Jan  1  2020 ..\\win.ini\n"
                      "drwxr-xr-x   1 kel kel 5 Jan  1  2020 ..\n"
                      "drwxr-xr-x   1 kel kel 5 Jan  1  2020 .\n"
                      "-rw-r--r--   1 kel kel 5 Jan  1  2020 up..dots\n"
                      "crw-rw-rw-   1 root root 1, 3 Jan  1  2020 null\n"
                      "total 99\n"
                      "-rw-r--r--   1 kel kel 5 Jan  1  2020 fine.txt\n");
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    EXPECT_EQ(names(top), QStringList{"fine.txt"});
    EXPECT_TRUE(logText().contains("name left out: ../../etc/passwd")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("name left out: nul\\x00DELE x")) << logText().toStdString();
}

// A listing is read as it comes and only up to the set number of lines: beyond it the rest is not
// read and the error names the directory and the setting. A name longer than any file system
// makes is left out; a line longer than a listing line can be fails the listing, naming it.
TEST_P(FtpDir, LongListings_areCutAtTheSetting_overlongNamesAndLines_areRefused)
{
    start();
    Properties->SetSetting("ftp_max_list_items", "1000");
    QByteArray listing = "-rw-r--r--   1 kel kel 5 Jan  1  2020 " + QByteArray(1025, 'n') + ".txt\n";
    for (int i = 0; i < 20000; ++i)
        listing += "-rw-r--r--   1 kel kel 5 Jan  1  2020 f" + QByteArray::number(i) + ".txt\n";
    startServer(listing);
    TKelItemObject *connection = addConnection({}, GetParam());
    TKelListObject *top = listingOf(connection);
    EXPECT_EQ(top->Count(), 999);
    EXPECT_EQ(codes, QStringList{"ftp_list_too_long"});
    EXPECT_TRUE(
        texts.join('\n').contains("The listing of / has more than 1000 lines (setting ftp_max_list_items)"))
        << texts.join('\n').toStdString();
    EXPECT_TRUE(logText().contains("name left out: " + QString(1024, 'n')))
        << logText().right(300).toStdString();

    // Within the setting the listing is whole.
    codes.clear();
    texts.clear();
    Properties->SetSetting("ftp_max_list_items", "30000");
    dirOf(top)->Refresh();
    EXPECT_EQ(top->Count(), 20000);
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
}

TEST_P(FtpDir, AListingLineLongerThanAnyEntry_failsTheListing_namingTheDirectory)
{
    start();
    startServer("-rw-r--r--   1 kel kel 5 Jan  1  2020 fine.txt\n-rw-r--r--   1 kel kel 5 Jan  1  2020 " +
                QByteArray(40000, 'x') + "\n");
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    EXPECT_EQ(codes, QStringList{"ftp_list_error"});
    EXPECT_TRUE(texts.join('\n').contains("/: A line of the listing is longer than 16384 bytes."))
        << texts.join('\n').toStdString();
    EXPECT_LE(top->Count(), 1);
}

TEST_P(FtpDir, DeleteOfADirectory_removesItsTree_butOnlyTheLinkInIt)
{
    start();
    startServer();
    server.Put("gone/1.txt", "1");
    server.Put("gone/2.txt", "2");
    server.Put("gone/3.txt", "3");
    QDir().mkpath(server.Path("gone/empty"));
    server.Put("keep/precious.txt", "p");
    QFile::link("../keep", server.Path("gone/link"));
    server.Put("stay.txt", "s");
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    TKelItemObject *gone = entry(top, "gone");
    ASSERT_NE(gone, nullptr);
    listingOf(gone); // the listing below was read before: the delete reads it again
    server.Put("gone/late.txt", "l");
    itemOf(gone)->Delete();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Path("gone")));
    EXPECT_EQ(server.Read("keep/precious.txt"), "p");
    EXPECT_EQ(names(top), (QStringList{"keep", "stay.txt"}));

    // A file the server cannot delete stays listed.
    TKelItemObject *stay = entry(top, "stay.txt");
    QFile::remove(server.Path("stay.txt"));
    itemOf(stay)->Delete();
    EXPECT_EQ(codes, QStringList{"ftp_error"});
    EXPECT_EQ(names(top), (QStringList{"keep", "stay.txt"}));
}

TEST_P(FtpDir, DirectorySize_sumsTheTree_withoutFollowingLinksBelow)
{
    start();
    startServer();
    server.Put("d/a.bin", QByteArray(100, 'a'));
    server.Put("d/b.bin", QByteArray(250, 'b'));
    server.Put("d/sub/c.bin", QByteArray(50, 'c'));
    server.Put("big/huge.bin", QByteArray(5000, 'h'));
    QFile::link("../big", server.Path("d/link"));
    QFile::link("big", server.Path("toplink"));
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    TKelItemObject *d = entry(top, "d");
    itemOf(d)->DirectorySize();
    EXPECT_EQ(d->GetFBN("size")->GetInteger(), 400);
    EXPECT_EQ(entry(listingOf(d), "sub")->GetFBN("size")->GetInteger(), 50);
    // The link acted on is followed.
    TKelItemObject *topLink = entry(top, "toplink");
    itemOf(topLink)->DirectorySize();
    EXPECT_EQ(topLink->GetFBN("size")->GetInteger(), 5000);
    // A file is left alone.
    TKelItemObject *file = entry(listingOf(entry(top, "big")), "huge.bin");
    itemOf(file)->DirectorySize();
    EXPECT_EQ(file->GetFBN("size")->GetInteger(), 5000);
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
}

TEST_P(FtpDir, DownloadOfADirectory_copiesTheTree_andKeepsWhatFailsAside)
{
    start();
    startServer();
    server.Put("tree/a.txt", "a");
    server.Put("tree/sub/b.txt", "b");
    server.Put("tree/archive.tar.gz", "gz");
    server.Put("other/x.txt", "x");
    QFile::link("../other", server.Path("tree/link"));
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    itemOf(entry(top, "tree"))->Download(local);
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(readAll(local + "tree/a.txt"), "a");
    EXPECT_EQ(readAll(local + "tree/sub/b.txt"), "b");
    EXPECT_EQ(readAll(local + "tree/archive.tar.gz"), "gz");
    EXPECT_FALSE(QFileInfo::exists(local + "tree/link"));

    // A file that cannot be written fails alone; the others arrive, and nothing half-written stays.
    QDir(local + "tree").removeRecursively();
    QDir().mkpath(local + "tree/a.txt/blocked");
    itemOf(entry(top, "tree"))->Download(local);
    EXPECT_EQ(codes, QStringList{"ftp_error"});
    EXPECT_EQ(readAll(local + "tree/sub/b.txt"), "b");
    EXPECT_EQ(readAll(local + "tree/archive.tar.gz"), "gz");
    EXPECT_EQ(QDir(local + "tree").entryList(QDir::Files | QDir::Hidden), QStringList{"archive.tar.gz"});
}

TEST_P(FtpDir, RenameAndMakeDirectory_andTypedNamesThatWouldSplitACommand)
{
    start();
    startServer();
    server.Put("old name.txt", "o");
    server.Put("victim.txt", "v");
    TKelItemObject *connection = addConnection({}, GetParam());
    TKelListObject *top = listingOf(connection);
    TKelItemObject *old = entry(top, "old name.txt");
    itemOf(old)->Rename("new name.txt");
    EXPECT_EQ(server.Read("new name.txt"), "o");
    EXPECT_EQ(old->GetFBN("name")->GetValue(), "old name"); // shown until the next refresh
    dirOf(top)->MkDir("made dir");
    EXPECT_TRUE(QFileInfo(server.Path("made dir")).isDir());
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();

    itemOf(entry(top, "victim.txt"))->Rename("x\r\nDELE /victim.txt");
    dirOf(top)->MkDir("y\nDELE /victim.txt");
    EXPECT_EQ(codes, (QStringList{"ftp_error", "ftp_error"}));
    EXPECT_EQ(server.Read("victim.txt"), "v");
    dirOf(top)->Refresh();
    EXPECT_EQ(names(top), (QStringList{"made dir", "new name.txt", "victim.txt"}));
}

TEST_P(FtpDir, Failures_leaveAnEmptyListing_andTheWindowGoesOn)
{
    start();
    startServer();
    server.Put("sub/a.txt", "a");
    TKelListObject *top = listingOf(addConnection({}, GetParam()));
    TKelItemObject *sub = entry(top, "sub");
    // A directory the server no longer has: the change is refused, no second message.
    QDir(server.Path("sub")).removeRecursively();
    TKelListObject *inner = listingOf(sub);
    EXPECT_EQ(inner->Count(), 0);
    EXPECT_EQ(codes, QStringList{"ftp_change_remote_dir"});
    // Said in plain words, with the server's own line; not libcurl's account of the command.
    const QString told = texts.join('\n');
    EXPECT_TRUE(told.contains("The directory /sub/ no longer exists on the server")) << told.toStdString();
    EXPECT_TRUE(told.contains("550 ")) << told.toStdString();
    EXPECT_FALSE(told.contains("response:") || told.contains("QUOT")) << told.toStdString();

    // The server gone: the listing is empty and the error told.
    codes.clear();
    server.Stop();
    dirOf(top)->Refresh();
    EXPECT_EQ(top->Count(), 0);
    ASSERT_FALSE(codes.isEmpty());
}

KEL_FTP_MODES(FtpDir);

// What is done on the server (a delete there, a directory's size) is nothing to save: the
// connection and the project stay unchanged.
TEST_P(FtpDir, RemoteOperations_leaveTheProjectUnchanged)
{
    start();
    startServer();
    server.Put("d/a.bin", QByteArray(100, 'a'));
    server.Put("old.txt", "old");
    TKelItemObject *connection = addConnection({}, GetParam());
    root->Save();
    ASSERT_FALSE(root->GetChanged());
    TKelListObject *top = listingOf(connection);
    itemOf(entry(top, "d"))->DirectorySize();
    EXPECT_EQ(entry(top, "d")->GetFBN("size")->GetInteger(), 100);
    itemOf(entry(top, "old.txt"))->Delete();
    EXPECT_FALSE(QFileInfo::exists(server.Path("old.txt")));
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_FALSE(connection->GetChanged());
    EXPECT_FALSE(root->GetChanged());
}
