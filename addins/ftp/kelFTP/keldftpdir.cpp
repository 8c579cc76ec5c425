// The server's directory tree under a connection.
#include "keldftpdir.h"

#include <QElapsedTimer>

#include <QDir>

#include "ftpclient.h"
#include "ftpparse.h"
#include "kelftptypes.h"
#include "keluerror.h"
#include "keluftpmain.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtlconvert.h"
#include "rtlformat.h"

namespace
{

const quint16 listType = KelFtpType::FtpDirList;
const quint16 itemType = KelFtpType::FtpDirItem;

TKelDFtp *ftpAbove(TKelObject *aObject)
{
    TKelObject *connection = aObject ? aObject->GetObjectByType(KelFtpType::FTP, owUp) : nullptr;
    return connection ? dynamic_cast<TKelDFtp *>(connection->GetCBN(QStringLiteral("FTP"))) : nullptr;
}

QString text(TKelItemObject *aItem, const char *aName)
{
    TMavField *f = aItem ? aItem->GetFBN(QLatin1String(aName)) : nullptr;
    return f ? f->GetValue() : QString();
}

// The longest name a listing entry may have; what no file system makes.
constexpr int kMaxNameLength = 1024;
// Lines of a listing read when setting ftp_max_list_items is not set.
constexpr int kDefaultMaxListItems = 100000;

// A server name that would leave the directory, split a command or name another file, or one
// longer than any file system makes.
bool unsafeName(const QString &aName)
{
    return aName.size() > kMaxNameLength || aName.contains(u'/') || aName.contains(u'\\') ||
           aName.contains(QStringLiteral("..")) || KelFtpBadName(aName);
}

QString escaped(const QString &aName)
{
    QString out;
    for (QChar c : aName)
        out += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                  : QString(c);
    return out;
}

void reportError(quint16 aType, const QString &aModule, const std::exception &e)
{
    KelError().ErrRaise(aType, aModule, QStringLiteral("ftp_error"), QString::fromUtf8(e.what()),
                        kelRaiseError);
}

// A failed server call on aSubject (a path, "The directory /pub/"), told in plain words from the
// server's reply; aFtp may be gone (nil) by now.
void reportError(quint16 aType, const QString &aModule, const std::exception &e, const QString &aSubject,
                 TKelDFtp *aFtp)
{
    KelError().ErrRaise(aType, aModule, QStringLiteral("ftp_error"),
                        KelFtpFailureText(aSubject, aFtp ? aFtp->GetFTP()->LastReply() : QString(),
                                          QString::fromUtf8(e.what())),
                        kelRaiseError);
}

// The connection's last call ended by the user's Cancel: what is left of the operation would wait
// on the same server again, so it is not done.
bool canceled(TKelDFtp *aFtp)
{
    return aFtp && aFtp->GetFTP()->Canceled();
}

bool isDirectory(TKelItemObject *aItem)
{
    return text(aItem, "type") == u"1";
}

bool isLink(TKelItemObject *aItem)
{
    return !text(aItem, "symlink").isEmpty();
}

// The item's listing, read from the server now (a listing read earlier is read again).
TKelListObject *freshListing(TKelItemObject *aItem)
{
    const bool had = aItem->Child != nullptr;
    TKelListObject *list = aItem->GetChild();
    if (had && list)
        if (auto *dir = dynamic_cast<TKelDFtpDirList *>(list->GetCBN(QStringLiteral("FtpDirList"))))
            dir->Refresh();
    return list;
}

TKelDFtpDirItem *itemCommon(TKelItemObject *aItem)
{
    return dynamic_cast<TKelDFtpDirItem *>(aItem->GetCBN(QStringLiteral("FtpDirItem")));
}

// The items of a listing, each nil once freed (a refresh while a call on one of them waits).
QList<TWatchedPtr<TKelItemObject>> entriesOf(TKelListObject *aList)
{
    QList<TWatchedPtr<TKelItemObject>> entries;
    for (int n = 0; n < aList->Count(); ++n)
        entries << aList->GetItem(n);
    return entries;
}

// A listing field found by its position in the previous item when it is still there (the items
// of a listing share one layout), else by its name as GetFBN finds it.
struct FieldSlot {
    QString Name;
    int Index = -1;

    TMavField *in(TKelItemObject *aItem)
    {
        TMavFields *fields = aItem->Fields.get();
        if (Index >= 0 && Index < fields->Count()) {
            TMavField *f = fields->GetField(Index);
            if (f->Name().compare(Name, Qt::CaseInsensitive) == 0)
                return f;
        }
        TMavField *f = aItem->GetFBN(Name);
        Index = f ? fields->IndexOf(f) : -1;
        return f;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelDFtpDirList

TKelDFtpDirList::TKelDFtpDirList(TKelObject *aObject, const QString &aName) : TKelCCItem(aObject, aName)
{
    SetName(QStringLiteral("FtpDirList"));
    TypeObject = listType;
    ChildType = itemType;
    VisualChildren = true;
}

TKelDFtp *TKelDFtpDirList::GetFTP()
{
    TKelDFtp *ftp = ftpAbove(Data);
    if (!ftp) {
        KelError().ErrRaise(listType, Name, QStringLiteral("cannot_find_ftp"), QString(), kelRaiseError);
        return nullptr;
    }
    // The login lets events run: the connection may be freed meanwhile.
    const TWatchedPtr<TKelObject> alive(ftp->Data);
    ftp->SetConnected(true);
    return alive && !canceled(ftp) ? ftp : nullptr;
}

QString TKelDFtpDirList::GetDir()
{
    QString path;
    for (TKelObject *o = Data; o && o->TypeObject != KelFtpType::FTPList; o = o->Owner) {
        auto *i = dynamic_cast<TKelItemObject *>(o);
        if (!i)
            continue;
        if (o->TypeObject == itemType)
            path = text(i, "name") + u'/' + path;
        else if (o->TypeObject == KelFtpType::FTP) {
            // "/nested/" as the user typed it, or "/nested": one slash before what follows
            const QString top = text(i, "directory");
            path = (top.endsWith(u'/') ? top : top + u'/') + path;
        }
    }
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

void TKelDFtpDirList::Refresh()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list || m_refreshing)
        return;
    // The progress lets events run: the listing, and this with it, may go meanwhile.
    const TWatchedPtr<TKelListObject> alive(list);
    m_refreshing = true;
    struct Done {
        const TWatchedPtr<TKelListObject> &alive;
        bool &refreshing;
        ~Done()
        {
            if (alive)
                refreshing = false;
        }
    } refreshDone{alive, m_refreshing};
    list->Clear();
    KelError().ErrTry();
    const QString name = Name;
    const QString listed = GetDir();
    try {
        if (TKelDFtp *ftp = ftpAbove(Data)) {
            ftp->SetRemoteDir(listed);
            if (!alive)
                return;
        }
        if (!KelError().ErrExcept()) {
            TKelDFtp *ftp = GetFTP();
            if (!alive)
                return;
            if (!ftp || !ftp->GetConnected())
                throw EFtpError(QStringLiteral("Not connected."));
            const QString dir = listed;
            // The listing is read as it arrives, up to the set number of lines.
            const int most =
                qMax(1, Properties ? Properties->GetSettingInt(QStringLiteral("ftp_max_list_items"),
                                                               kDefaultMaxListItems)
                                   : kDefaultMaxListItems);
            TKelProgressItem *progress =
                Properties && Properties->Progress ? Properties->Progress->CreateProgress() : nullptr;
            if (progress) {
                progress->Caption = Format(KelTextOr(QStringLiteral("keldftpdir.load_directory_list_on__s"),
                                                     QStringLiteral("Load directory list on %s")),
                                           {dir});
                KelFtpShowProgress(progress);
            }
            struct ProgressEnd {
                TKelProgressItem *item;
                ~ProgressEnd()
                {
                    if (item)
                        Properties->Progress->DeleteProgress(item);
                }
            } progressEnd{progress};
            const QDateTime now = QDateTime::currentDateTime();
            QElapsedTimer sinceShown; // the progress is repainted at most every 50 ms
            sinceShown.start();
            int done = 0;
            bool cut = false;
            struct {
                FieldSlot Name{QStringLiteral("name")}, Ext{QStringLiteral("ext")},
                    Type{QStringLiteral("type")}, Size{QStringLiteral("size")},
                    DateTime{QStringLiteral("datetime")}, Attr{QStringLiteral("attr")},
                    Symlink{QStringLiteral("symlink")}, Owner{QStringLiteral("owner")},
                    Group{QStringLiteral("group")};
            } fields;
            ftp->GetFTP()->List(dir, [&](const QString &line) {
                if (done >= most) {
                    cut = true;
                    return false;
                }
                ++done;
                if (progress && sinceShown.elapsed() >= 50) {
                    progress->SetCount(done);
                    progress->SetValue(done);
                    sinceShown.restart();
                    if (!alive)
                        return false;
                }
                TFtpListEntry entry;
                if (!ParseListingLine(line, entry, now) || entry.Name == u"." || entry.Name == u"..")
                    return true;
                if (unsafeName(entry.Name)) {
                    KelProperties().WriteToLog(QStringLiteral("FTP listing of %1: name left out: %2")
                                                   .arg(dir, escaped(entry.Name.left(kMaxNameLength))));
                    return true;
                }
                auto made = std::make_unique<TKelTblItemObject>(list);
                made->TypeObject = itemType;
                TKelItemObject *item = list->AdoptItem(std::move(made));
                item->CanChanging = false;
                item->BeginEdit();
                item->New();
                const auto set = [item](FieldSlot &aSlot, const QString &aValue) {
                    if (TMavField *f = aSlot.in(item))
                        f->SetValue(aValue); // as given: blanks are part of a name
                };
                if (entry.IsDir) {
                    set(fields.Name, entry.Name);
                    set(fields.Ext, QStringLiteral("<DIR>"));
                    set(fields.Type, QStringLiteral("1"));
                    set(fields.Size, QStringLiteral("0"));
                } else {
                    const int point = int(entry.Name.lastIndexOf(u'.'));
                    set(fields.Name, point >= 0 ? entry.Name.left(point) : entry.Name);
                    set(fields.Ext, point >= 0 ? entry.Name.mid(point + 1).left(255) : QString());
                    set(fields.Type, QStringLiteral("0"));
                    set(fields.Size, entry.Size.isEmpty() ? QStringLiteral("0") : entry.Size);
                }
                if (TMavField *f = fields.DateTime.in(item); f && entry.DateTime.isValid())
                    f->SetDate(QDateTimeToDateTime(entry.DateTime));
                set(fields.Attr, entry.Attr.isEmpty() ? QStringLiteral("---") : entry.Attr);
                set(fields.Symlink, entry.Link);
                set(fields.Owner, entry.Owner);
                set(fields.Group, entry.Group);
                if (TKelDFtpDirItem *common = itemCommon(item))
                    common->VisualChildren = entry.IsDir;
                item->ApplyEdit();
                item->Inserted = false;
                item->CanChanging = true;
                item->SetChanged(false);
                return true;
            });
            if (!alive)
                return;
            KelProperties().WriteToLog(ftp->GetFTP()->LastReply());
            if (cut)
                KelError().ErrRaise(
                    listType, Name, QStringLiteral("ftp_list_too_long"),
                    Format(KelTextOr(QStringLiteral("keldftpdir.listing_cut__s_d"),
                                     QStringLiteral("The listing of %s has more than %d lines "
                                                    "(setting ftp_max_list_items); the rest is "
                                                    "not shown.")),
                           {dir, most}),
                    kelRaiseError);
        }
    } catch (const std::exception &e) {
        // The server's lines of the failed call; asked without logging in again.
        QString reply;
        if (alive)
            if (TKelDFtp *ftp = ftpAbove(Data); ftp && ftp->GetConnected())
                reply = ftp->GetFTP()->LastReply();
        KelError().ErrRaise(
            listType, name, QStringLiteral("ftp_list_error"),
            KelFtpFailureText(KelFtpDirectoryText(listed), reply, QString::fromUtf8(e.what())),
            kelRaiseError);
    }
    if (!alive)
        return;
    list->SortFields->Clear();
    list->SortFields->AddField(QStringLiteral("type"), kft_integer, QStringLiteral("1"));
    list->SortFields->AddField(QStringLiteral("ext"), kft_integer, QStringLiteral("-1"));
    list->SortFields->AddField(QStringLiteral("name"), kft_integer, QStringLiteral("-1"));
    list->Sort();
}

void TKelDFtpDirList::Upload(const QString &aLocalFileName)
{
    TKelDFtp *ftp = GetFTP();
    if (ftp)
        ftp->Upload2(aLocalFileName, GetDir() + QFileInfo(aLocalFileName).fileName());
}

void TKelDFtpDirList::MkDir(const QString &aName)
{
    KelError().ErrTry();
    const QString path = GetDir() + aName;
    // The call lets events run: the listing (and this with it) may be freed meanwhile.
    const TWatchedPtr<TKelObject> alive(Data);
    TKelDFtp *ftp = nullptr;
    try {
        if (KelFtpBadName(aName))
            throw EFtpError(QStringLiteral("Invalid character in name: %1").arg(escaped(aName)));
        if ((ftp = GetFTP())) {
            ftp->Call(Format(KelTextOr(QStringLiteral("keldftpdir.make_directory__s"),
                                       QStringLiteral("Make directory %s")),
                             {path}),
                      [ftp, &path] { ftp->GetFTP()->MakeDir(path); });
        }
    } catch (const std::exception &e) {
        // The server's reply only from a connection still there (asking GetFTP would log in).
        reportError(listType, QStringLiteral("name"), e, KelFtpDirectoryText(path),
                    alive && ftp && ftp->GetConnected() ? ftp : nullptr);
    }
}

bool TKelDFtpDirList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The listing is the server's: what changes in it (a delete there) is nothing to save.
    if (aMessage == QStringLiteral("Changed"))
        return false;
    bool result = TKelCCItem::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("Load") && aTime == atBefore) {
        try {
            Refresh();
        } catch (...) {
            // A load shows an empty listing.
        }
        return false;
    }
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        if (auto *list = dynamic_cast<TKelListObject *>(Data); list && list->Count() > 0)
            list->SetActiveNum(0);
    } else if (aMessage == QStringLiteral("Save") && aTime == atBefore) {
        return false; // listings are the server's, never stored
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDFtpDirItem

TKelDFtpDirItem::TKelDFtpDirItem(TKelObject *aObject, const QString &aName) : TKelCCOpenList(aObject, aName)
{
    SetName(QStringLiteral("FtpDirItem"));
    TypeObject = itemType;
    ChildType = listType;
    VisualChildren = false;
}

TKelItemObject *TKelDFtpDirItem::item() const
{
    return dynamic_cast<TKelItemObject *>(Data);
}

TKelDFtp *TKelDFtpDirItem::connection()
{
    return ftpAbove(Data);
}

void TKelDFtpDirItem::New()
{
    TKelCCOpenList::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    const auto add = [i](const char *aName, TMavFieldType aType, const QString &aValue) {
        KelFtpNewField(i, aName, aType, aValue);
    };
    add("name", kft_string, QString());
    add("ext", kft_string, QString());
    add("size", kft_integer, QStringLiteral("0"));
    add("datetime", kft_datetime, QString());
    add("attr", kft_string, QStringLiteral("---"));
    add("symlink", kft_string, QString());
    add("owner", kft_string, QString());
    add("group", kft_string, QString());
    add("type", kft_smallint, QString());
}

bool TKelDFtpDirItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // A remote entry's values (a directory's size) are never stored.
    if (aMessage == QStringLiteral("Changed"))
        return false;
    const bool result = TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("Load") && aTime == atBefore)
        return true;
    return result;
}

QString TKelDFtpDirItem::GetFileName()
{
    TKelItemObject *i = item();
    const QString ext = text(i, "ext");
    if (ext == u"<DIR>" || ext.isEmpty())
        return text(i, "name");
    return text(i, "name") + u'.' + ext;
}

QString TKelDFtpDirItem::GetRemotePath()
{
    TKelObject *listing = Data ? Data->Owner : nullptr;
    auto *dir =
        listing ? dynamic_cast<TKelDFtpDirList *>(listing->GetCBN(QStringLiteral("FtpDirList"))) : nullptr;
    return (dir ? dir->GetDir() : QStringLiteral("/")) + GetFileName();
}

// Deletes on the server; true when the item is gone there. A directory's entries go first,
// each by its own copy of the listing (each delete takes its entry out of the list).
// Every server call lets events run: a refresh may free this item (and this with it) meanwhile,
// and freeing the connection frees every item below it; what comes after a call is done only
// while the item is there. A Cancel ends the whole delete.
void TKelDFtpDirItem::deleteOn(TKelDFtp *aFtp, bool aTop)
{
    Q_UNUSED(aTop);
    TKelItemObject *i = item();
    const TWatchedPtr<TKelItemObject> alive(i);
    bool gone = false;
    const QString path = GetRemotePath();
    const QString caption =
        Format(KelTextOr(QStringLiteral("keldftpdir.delete__s"), QStringLiteral("Delete %s")), {path});
    try {
        // A link goes itself, whatever it points at.
        if (!isDirectory(i) || isLink(i)) {
            aFtp->Call(caption, [aFtp, &path] { aFtp->GetFTP()->Delete(path); });
        } else {
            if (TKelListObject *list = freshListing(i); list && alive) {
                for (const TWatchedPtr<TKelItemObject> &entry : entriesOf(list)) {
                    if (!alive || canceled(aFtp))
                        break;
                    if (TKelDFtpDirItem *common = entry ? itemCommon(entry) : nullptr)
                        common->deleteOn(aFtp, false);
                }
            }
            if (!alive || canceled(aFtp))
                return;
            aFtp->Call(caption, [aFtp, &path] { aFtp->GetFTP()->RemoveDir(path); });
        }
        gone = true;
    } catch (const std::exception &e) {
        reportError(itemType, QStringLiteral("name"), e, path, alive ? aFtp : nullptr);
    }
    if (gone && alive)
        i->Remove();
}

void TKelDFtpDirItem::Delete()
{
    KelError().ErrTry();
    TKelDFtp *ftp = connection();
    if (!ftp || !item())
        return;
    const TWatchedPtr<TKelItemObject> alive(item());
    ftp->SetConnected(true);
    if (alive && !canceled(ftp))
        deleteOn(ftp, true);
}

qint64 TKelDFtpDirItem::sizeOf(bool aTop)
{
    TKelItemObject *i = item();
    TMavField *size = i->GetFBN(QStringLiteral("size"));
    if (!isDirectory(i) || (isLink(i) && !aTop))
        return size ? size->GetInteger() : 0;
    const TWatchedPtr<TKelItemObject> alive(i); // see deleteOn
    qint64 sum = 0;
    if (TKelListObject *list = freshListing(i); list && alive)
        for (const TWatchedPtr<TKelItemObject> &entry : entriesOf(list)) {
            if (!alive || canceled(connection()))
                break;
            if (TKelDFtpDirItem *common = entry ? itemCommon(entry) : nullptr)
                sum += isLink(entry) && isDirectory(entry) ? 0 : common->sizeOf(false);
        }
    // A Cancel leaves the size as it was: the sum is not complete.
    if (!alive || canceled(connection()))
        return sum;
    if (TMavField *f = i->GetFBN(QStringLiteral("size")))
        f->SetValue(QString::number(sum));
    return sum;
}

void TKelDFtpDirItem::DirectorySize()
{
    TKelItemObject *i = item();
    if (!i || !isDirectory(i))
        return;
    KelError().ErrTry();
    try {
        sizeOf(true);
    } catch (const std::exception &e) {
        reportError(itemType, QStringLiteral("name"), e);
    }
}

void TKelDFtpDirItem::Rename(const QString &aNewName)
{
    KelError().ErrTry();
    try {
        if (KelFtpBadName(aNewName))
            throw EFtpError(QStringLiteral("Invalid character in name: %1").arg(escaped(aNewName)));
        TKelDFtp *ftp = connection();
        if (!ftp)
            return;
        const QString path = GetRemotePath();
        ftp->RenameFile(path, path.left(path.size() - GetFileName().size()) + aNewName);
    } catch (const std::exception &e) {
        reportError(itemType, QStringLiteral("name"), e);
    }
}

void TKelDFtpDirItem::downloadTo(TKelDFtp *aFtp, const QString &aDirectory, bool aTop)
{
    TKelItemObject *i = item();
    const TWatchedPtr<TKelItemObject> alive(i); // see deleteOn
    try {
        if (isDirectory(i)) {
            if (isLink(i) && !aTop)
                return; // links below the item are not followed
            const QString target = aDirectory + GetFileName() + u'/';
            if (!QDir().mkpath(target))
                throw EFtpError(QStringLiteral("Cannot create directory %1").arg(target));
            if (TKelListObject *list = freshListing(i); list && alive) {
                // A Cancel ends the whole download, as it ends a delete.
                for (const TWatchedPtr<TKelItemObject> &entry : entriesOf(list)) {
                    if (!alive || canceled(aFtp))
                        break;
                    if (TKelDFtpDirItem *common = entry ? itemCommon(entry) : nullptr)
                        common->downloadTo(aFtp, target, false);
                }
            }
        } else {
            const QString path = GetRemotePath();
            aFtp->Download2(aDirectory, path.left(path.size() - GetFileName().size()), GetFileName());
        }
    } catch (const std::exception &e) {
        // This step ends; the outer ones go on.
        reportError(itemType, QStringLiteral("name"), e);
    }
}

void TKelDFtpDirItem::Download(const QString &aDirectory)
{
    KelError().ErrTry();
    QString dir = QDir::fromNativeSeparators(aDirectory);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    TKelDFtp *ftp = connection();
    if (!ftp || !item())
        return;
    downloadTo(ftp, dir, true);
}

// ---------------------------------------------------------------------------------------------
// Factories

namespace
{

class TKelMFtpDirList : public TKelMethod
{
public:
    TKelMFtpDirList()
    {
        SetName(QStringLiteral("FtpDirList"));
        TypeObject = listType;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<TKelDFtpDirList>(aObject, Name);
        common->TypeObject = TypeObject;
        return common;
    }
};

class TKelMFtpDirItem : public TKelMethod
{
public:
    TKelMFtpDirItem()
    {
        SetName(QStringLiteral("FtpDirItem"));
        TypeObject = itemType;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<TKelDFtpDirItem>(aObject, Name);
        common->TypeObject = TypeObject;
        return common;
    }
};

} // namespace

void KelRegisterFtpDir(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMFtpDirList>(aHandle, aName);
    RegisterMethodClass<TKelMFtpDirItem>(aHandle, aName);
}
