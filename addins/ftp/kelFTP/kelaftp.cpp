// The commands of the FTP project.
#include "kelaftp.h"

#include "codes.h"
#include "keldftpdir.h"
#include "kelftptypes.h"
#include "keluerror.h"
#include "keluftpmain.h"
#include "keluservices.h"

namespace
{

// Each command looks up a behaviour object by name through GetCBN, on the stock's active item or
// on the listing, and calls it; with no such object the server call is skipped. The remote
// listing's commands share listing(), which finds the list to work on, and refreshListing(), which
// reads it again from the server. Server calls and dialogs let events run, so an item needed after
// one is held in a TWatchedPtr, null once the item is freed. The two factories at the end put the
// command lists into a stock.
TKelDFtpDirItem *dirItem(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDFtpDirItem *>(aItem->GetCBN(QStringLiteral("FtpDirItem"))) : nullptr;
}

// Both literals are read as Latin-1: a UTF-8 character outside ASCII would come out as several
// wrong ones.
QString text(const char *aKey, const char *aEnglish)
{
    return KelTextOr(QString::fromLatin1(aKey), QString::fromLatin1(aEnglish));
}

} // namespace

TKelAFTPList::TKelAFTPList(TKelActionStock *aStock) : TKelOpenEditActionList(aStock)
{
    Actions->AddAction(text("Action.Connect", "Connect"), 0x4043, handler(&TKelAFTPList::actConnect),
                       {stItem});
    Actions->AddAction(text("Action.Disconnect", "Disconnect"), 0x8043, handler(&TKelAFTPList::actDisconnect),
                       {stItem});
}

void TKelAFTPList::actConnect(QObject *)
{
    // The login lets events run: the connection may be freed meanwhile.
    const TWatchedPtr<TKelItemObject> item = Stock ? Stock->ActiveItem.get() : nullptr;
    // An active item without the "FTP" behaviour gives null here, and the command does nothing.
    if (auto *ftp = item ? dynamic_cast<TKelDFtp *>(item->GetCBN(QStringLiteral("FTP"))) : nullptr) {
        ftp->SetConnected(true);
        if (item)
            SendRefresh(item);
    }
}

void TKelAFTPList::actDisconnect(QObject *)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem.get() : nullptr;
    if (auto *ftp = item ? dynamic_cast<TKelDFtp *>(item->GetCBN(QStringLiteral("FTP"))) : nullptr) {
        ftp->SetConnected(false);
        SendRefresh(item);
    }
}

TKelAFTPDirList::TKelAFTPDirList(TKelActionStock *aStock) : TKelOpenEditActionList(aStock)
{
    Actions->AddAction(text("Action.Refresh", "Refresh"), 0x4052, handler(&TKelAFTPDirList::actRefresh),
                       {stItem});
    Actions->AddAction(text("Action.MkDir", "Make directory"), 0x0076, handler(&TKelAFTPDirList::actMkDir),
                       {stItem});
    Actions->AddAction(text("Action.FileUpload", "Upload file"), 0x8055,
                       handler(&TKelAFTPDirList::actFileUpload), {stItem});
    Actions->AddAction(text("Action.FileDownload", "Download"), 0x8044,
                       handler(&TKelAFTPDirList::actFileDownload), {stItem});
    Actions->AddAction(text("Action.DirectorySize", "Directory size"), 0x8047,
                       handler(&TKelAFTPDirList::actDirectorySize), {stItem});
}

void TKelAFTPDirList::actOpen(QObject *aSender)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr;
    const TMavField *type = item ? item->GetFBN(QStringLiteral("type")) : nullptr;
    const TMavField *link = item ? item->GetFBN(QStringLiteral("symlink")) : nullptr;
    // A "type" of "0" with an empty "symlink" stops here; "0" with a link target goes on, since
    // the target may be a directory. An item without a "type" field is left to the inherited
    // command.
    if (type && type->GetValue() != u"1" && (!link || link->GetValue().isEmpty()))
        return;
    TKelOpenEditActionList::actOpen(aSender);
}

// The active item's parent list comes first; with no active item, or one without a parent, the
// stock's Data is tried. The result is null when neither gives a list.
TKelListObject *TKelAFTPDirList::listing() const
{
    if (Stock && Stock->ActiveItem)
        if (TKelListObject *list = Stock->ActiveItem->ParentList())
            return list;
    return Stock ? dynamic_cast<TKelListObject *>(Stock->Data) : nullptr;
}

void TKelAFTPDirList::refreshListing()
{
    // Found before ClearItems, because the lookup goes through the active item, one of the stock's
    // references.
    TKelListObject *list = listing();
    if (!list)
        return;
    if (Stock)
        Stock->ClearItems(); // the references go before the listing frees its items
    // Refresh empties the list and fills it with new item objects, so a plain pointer to an old
    // item is dead after this call.
    if (auto *dir = dynamic_cast<TKelDFtpDirList *>(list->GetCBN(QStringLiteral("FtpDirList"))))
        dir->Refresh();
    list->RefreshObject();
}

void TKelAFTPDirList::actRefresh(QObject *)
{
    refreshListing();
}

void TKelAFTPDirList::actDelete(QObject *)
{
    if (!Stock)
        return;
    // Each delete waits on the server: a refresh meanwhile frees the items not done yet, which
    // are then left alone.
    QList<TWatchedPtr<TKelItemObject>> items;
    for (int i = 0; i < Stock->ObjectCount(); ++i)
        items << Stock->GetObject(i);
    // The active item counts only when nothing is marked: with three items marked and a fourth
    // active, just the three are deleted.
    if (items.isEmpty() && Stock->ActiveItem)
        items << Stock->ActiveItem;
    Stock->ClearItems(); // the references go before their items leave the listing
    // An entry freed during an earlier delete is null by now; dirItem passes the null on and the
    // entry is skipped.
    for (const TWatchedPtr<TKelItemObject> &item : items)
        if (TKelDFtpDirItem *common = dirItem(item))
            common->Delete();
    if (TKelListObject *list = listing())
        list->RefreshObject();
    SendRefresh(nullptr);
}

void TKelAFTPDirList::actMkDir(QObject *)
{
    QString name;
    // A dialog that is not confirmed ends the command before the listing is read again.
    if (!KelInputQuery(text("kelaftp.make_directory", "Make Directory"),
                       text("kelaftp.new_directory_name", "New directory name"), name))
        return;
    TKelListObject *list = listing();
    if (auto *dir =
            list ? dynamic_cast<TKelDFtpDirList *>(list->GetCBN(QStringLiteral("FtpDirList"))) : nullptr)
        dir->MkDir(name);
    refreshListing();
}

void TKelAFTPDirList::actFileUpload(QObject *)
{
    const QString file = SelectFileName(QStringLiteral("*.*|*.*"));
    TKelListObject *list = listing();
    auto *dir = list ? dynamic_cast<TKelDFtpDirList *>(list->GetCBN(QStringLiteral("FtpDirList"))) : nullptr;
    if (!file.isEmpty() && dir) {
        // TKelDFtpDirList::Upload has no handler of its own, so what it throws is reported here;
        // MkDir reports its own failures and needs no try.
        try {
            dir->Upload(file);
        } catch (const std::exception &e) {
            KelError().ErrRaise(KelFtpType::FtpDirList, QStringLiteral("name"), QStringLiteral("ftp_error"),
                                QString::fromUtf8(e.what()), kelRaiseError);
        }
    }
    // Runs also when no file was chosen.
    refreshListing();
}

void TKelAFTPDirList::actFileDownload(QObject *)
{
    const TWatchedPtr<TKelItemObject> item = Stock ? Stock->ActiveItem.get() : nullptr;
    // Tested before the dialog, so that no target is asked for when the active item is not a
    // remote entry.
    if (!dirItem(item))
        return;
    const QString target = SelectNetDirectory(text("kelaftp.target_directory", "Target Directory"));
    // The dialog lets events run: a refresh may have freed the item meanwhile.
    if (TKelDFtpDirItem *common = dirItem(item); common && !target.isEmpty())
        common->Download(target);
}

void TKelAFTPDirList::actDirectorySize(QObject *)
{
    const TWatchedPtr<TKelItemObject> item = Stock ? Stock->ActiveItem.get() : nullptr;
    if (TKelDFtpDirItem *common = dirItem(item)) {
        // The sum goes into the item's "size" field; an item that is not a directory is left as it
        // is, without a server call.
        common->DirectorySize();
        if (item) // the sum waits on the server: a refresh may free the item meanwhile
            SendRefresh(item);
    }
}

namespace
{

class TKelTAFTPList : public TKelTempAction
{
public:
    TKelTAFTPList() { TypeObject = KelFtpType::FTPList; }
    void CreateActions(TKelActionStock *aStock) override
    {
        // The new list is handed over as a unique_ptr, so nothing here keeps or frees it.
        aStock->Add(std::make_unique<TKelAFTPList>(aStock));
    }
};

class TKelTAFTPDirList : public TKelTempAction
{
public:
    TKelTAFTPDirList() { TypeObject = KelFtpType::FtpDirList; }
    void CreateActions(TKelActionStock *aStock) override
    {
        aStock->Add(std::make_unique<TKelAFTPDirList>(aStock));
    }
};

} // namespace

// Takes the same handle and name that RegisterKelFTP gives to the add-in's other registrations.
void KelRegisterFtpActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTAFTPList>(aHandle, aName);
    RegisterActionClass<TKelTAFTPDirList>(aHandle, aName);
}
