// The pages of the FTP project: the connection list's status column, the listing's size column,
// bold directories and the folder bitmap, sorting by a header with directories on top, and the
// make-directory command with an empty or cancelled name.
#include <QPainter>

#include "codes.h"
#include "ftpfixture.h"
#include "kelaftp.h"
#include "kelftptypes.h"
#include "kelfwlftp.h"
#include "kelfwlftpdir.h"
#include "keluaction.h"

namespace
{

class FtpPages : public FtpTest
{
protected:
    template <class TPage> std::unique_ptr<TPage> makeView(quint16 aType, TKelObject *aObject)
    {
        TKelLibrary *lib = LibraryList->GetLibByName("kelFTP.so");
        for (int i = 0; lib && i < lib->ViewCount(); ++i)
            if (lib->GetView(i)->TypeObject == aType)
                return std::unique_ptr<TPage>(
                    dynamic_cast<TPage *>(lib->GetView(i)->CreateView(nullptr, aObject)));
        return nullptr;
    }
    static QString cell(TKelFListViewer *aView, const QString &aField, int aRow)
    {
        TTbGrdHdr *header = aView->TbHeader->GetHeaderByName(aField);
        auto *text = dynamic_cast<TTbGrdStrHdr *>(header);
        if (!text)
            return QStringLiteral("<no column>");
        text->Value = QStringLiteral("<left over>");
        aView->grd->OnGetCellData(aView->TbHeader->IndexOf(header), aRow, header);
        return text->Value;
    }
};

} // namespace

TEST_F(FtpPages, ConnectionList_showsConnectedOnlyForTheConnectedRow)
{
    start();
    startServer();
    addConnection();
    TKelItemObject *second = addConnection();
    ftpOf(second)->SetConnected(true);
    auto view = makeView<TFrmFtpList>(KelFtpType::FTPList, root);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "FTP");
    EXPECT_EQ(cell(view.get(), "status", 1), "");
    EXPECT_EQ(cell(view.get(), "status", 2), "Connected");
    EXPECT_EQ(cell(view.get(), "coname", 2), "FTP-Connection-2");
}

TEST_F(FtpPages, Listing_sizeColumn_boldDirectories_folderBitmap_andHeaderSort)
{
    start();
    startServer();
    server.Put("big.txt", QByteArray(3000, 'b'));
    server.Put("a.txt", QByteArray(10, 'a'));
    server.Put("z.txt", QByteArray(10, 'z'));
    server.Put("dir/x.bin", QByteArray(2048, 'x'));
    QDir().mkpath(server.Path("empty"));
    TKelListObject *top = listingOf(addConnection());
    auto view = makeView<TFrmFtpDirList>(KelFtpType::FtpDirList, top);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(names(top), (QStringList{"dir", "empty", "a.txt", "big.txt", "z.txt"}));
    EXPECT_EQ(cell(view.get(), "size", 1), "<DIR>");
    EXPECT_EQ(cell(view.get(), "size", 4), IntToStrFileSize(3000));
    EXPECT_EQ(cell(view.get(), "ext", 4), "txt");
    EXPECT_FALSE(cell(view.get(), "datetime", 4).isEmpty());

    // Directories bold, size right-aligned, the folder bitmap in the first column.
    const auto prop = [&](const char *aField, int aRow, bool &aBold) {
        TTbGrdHdr *header = view->TbHeader->GetHeaderByName(aField);
        QBrush brush;
        QFont font;
        font.setBold(aBold); // as the cell drawn before left it
        QColor color;
        TCellAlignment alignment = caTopLeft;
        view->grd->OnGetCellProp(view->TbHeader->IndexOf(header), aRow, header, brush, font, color,
                                 alignment);
        aBold = font.bold();
        return alignment;
    };
    bool bold = false;
    EXPECT_EQ(prop("size", 1, bold), caMiddleRight);
    EXPECT_TRUE(bold);
    bold = true;
    prop("name", 3, bold);
    EXPECT_FALSE(bold);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    bool handled = false;
    view->grd->OnCustomDraw(&painter, 0, 1, QRect(0, 0, 20, 20), {}, handled);
    EXPECT_TRUE(handled);
    handled = false;
    view->grd->OnCustomDraw(&painter, 0, 3, QRect(0, 0, 20, 20), {}, handled);
    EXPECT_FALSE(handled);

    // After the size is taken, the directory shows its total.
    itemOf(entry(top, "dir"))->DirectorySize();
    EXPECT_EQ(cell(view.get(), "size", 1), IntToStrFileSize(2048));

    // The size header ascending: directories first, each group by size, then name.
    TTbGrdHdr *size = view->TbHeader->GetHeaderByName("size");
    size->SetCellSort(csAcs);
    view->grd->OnFixedCellClick(view->TbHeader->IndexOf(size), 0, size);
    EXPECT_EQ(names(top), (QStringList{"empty", "dir", "a.txt", "z.txt", "big.txt"}));
    size->SetCellSort(csDesc);
    view->grd->OnFixedCellClick(view->TbHeader->IndexOf(size), 0, size);
    EXPECT_EQ(names(top), (QStringList{"dir", "empty", "big.txt", "a.txt", "z.txt"}));
}

TEST_F(FtpPages, MakeDirectory_anEmptyNameGoesToTheServer_cancelSendsNothing)
{
    start();
    startServer();
    TKelListObject *top = listingOf(addConnection());
    TKelActionStock stock;
    stock.Data = top;
    TKelAFTPDirList actions(&stock);
    bool answer = true;
    QString typed;
    int asked = 0;
    KelInputQueryHook = [&](const QString &aCaption, const QString &aPrompt, QString &aValue) {
        ++asked;
        EXPECT_EQ(aCaption, "Make Directory");
        EXPECT_EQ(aPrompt, "New directory name");
        aValue = typed;
        return answer;
    };
    answer = false;
    typed = "never";
    actions.actMkDir(nullptr);
    EXPECT_FALSE(QFileInfo::exists(server.Path("never")));
    EXPECT_TRUE(codes.isEmpty());
    // The server decides about an empty name: pyftpdlib refuses to make its root again.
    answer = true;
    typed = "";
    actions.actMkDir(nullptr);
    EXPECT_EQ(codes, QStringList{"ftp_error"});
    typed = "fresh";
    actions.actMkDir(nullptr);
    EXPECT_TRUE(QFileInfo(server.Path("fresh")).isDir());
    EXPECT_EQ(names(top), QStringList{"fresh"});
    EXPECT_EQ(asked, 3);
    KelInputQueryHook = nullptr;
}

// The items a command was to act on that a refresh freed before it ran (or while it asked for a
// directory) are left alone, and nothing the refresh listed anew is touched instead.
TEST_F(FtpPages, CommandsOnItemsARefreshFreed_leaveThemAlone)
{
    start();
    startServer();
    server.Put("a.txt", "a");
    server.Put("b.txt", "b");
    server.Put("dir/c.txt", "c");
    TKelListObject *top = listingOf(addConnection());
    TKelActionStock stock;
    stock.Data = top;
    TKelAFTPDirList actions(&stock);

    // Delete: two marked items, the listing refreshed (by a timer, a script) before the command.
    entry(top, "a.txt")->SetSelected(true);
    entry(top, "b.txt")->SetSelected(true);
    stock.FillItems(top);
    ASSERT_EQ(stock.ObjectCount(), 2);
    dirOf(top)->Refresh();
    EXPECT_EQ(stock.ObjectCount(), 0);
    EXPECT_EQ(stock.ActiveItem.get(), nullptr);
    actions.actDelete(nullptr);
    EXPECT_EQ(server.Read("a.txt"), "a");
    EXPECT_EQ(server.Read("b.txt"), "b");
    EXPECT_EQ(names(top), (QStringList{"dir", "a.txt", "b.txt"}));

    // Download: the listing refreshed while the target directory is asked for.
    stock.ClearItems();
    stock.FillItems(entry(top, "dir"));
    int asked = 0;
    SetFileDialogHook([&](const TFileDialogRequest &) {
        ++asked;
        dirOf(top)->Refresh();
        return local;
    });
    actions.actFileDownload(nullptr);
    SetFileDialogHook(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(local + "dir"));
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();

    // The same commands on items that are there act as before.
    stock.ClearItems();
    stock.FillItems(entry(top, "dir"));
    SetFileDialogHook([&](const TFileDialogRequest &) { return local; });
    actions.actFileDownload(nullptr);
    SetFileDialogHook(nullptr);
    EXPECT_EQ(readAll(local + "dir/c.txt"), "c");
    stock.ClearItems();
    stock.FillItems(entry(top, "a.txt"));
    actions.actDelete(nullptr);
    EXPECT_FALSE(QFileInfo::exists(server.Path("a.txt")));
    EXPECT_EQ(names(top), (QStringList{"dir", "b.txt"}));
}
