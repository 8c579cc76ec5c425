// Script import of the zip archive component, on libzip.
#include "kelc_zipmstr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include "kelfview.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"

using namespace kelscript;

namespace
{

// "*" and "?" as in file masks, without letter case; a mask without "/" also matches the
// name's last part.
bool matchesMask(const QString &aName, QString aMask)
{
    aMask.replace(u'\\', u'/');
    QString rx;
    for (QChar ch : aMask)
        rx += ch == u'*'   ? QStringLiteral(".*")
              : ch == u'?' ? QStringLiteral(".")
                           : QRegularExpression::escape(ch);
    // The anchors make the mask cover the whole name; without them "a.txt" would also match
    // "data.txt".
    const QRegularExpression re(QStringLiteral("\\A(?:%1)\\z").arg(rx),
                                QRegularExpression::CaseInsensitiveOption);
    // The second test lets "a.txt" find "docs/a.txt" by its last part. A mask with a folder in it
    // has to match the full name.
    return re.match(aName).hasMatch() ||
           (!aMask.contains(u'/') && re.match(aName.section(u'/', -1)).hasMatch());
}

// An empty mask list selects everything, so Delete without masks empties the archive and Extract
// without masks unpacks all of it.
bool matchesAny(const QString &aName, const QStringList &aMasks)
{
    if (aMasks.isEmpty())
        return true;
    for (const QString &m : aMasks)
        if (matchesMask(aName, m))
            return true;
    return false;
}

// Trims the masks and drops blank lines. A list of nothing but blank lines therefore counts as
// empty, which matchesAny takes as "everything" and Add as "no files".
QStringList masksOf(const TStringList &aMasks)
{
    QStringList masks;
    for (const QString &s : aMasks.toQStringList())
        if (!s.trimmed().isEmpty())
            masks << s.trimmed();
    return masks;
}

QString zipError(int aCode)
{
    // zip_open gives only a number when it fails, as there is no archive to ask for a text. The
    // text belongs to the temporary error object, so it is copied into the QString before
    // zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, aCode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Why an entry may not be written below the base directory; empty when it may.
QString unsafeEntry(zip_t *aZip, zip_uint64_t aIndex, const QString &aName)
{
    // Catches drive prefixes such as "C:", which carry no leading slash and would pass the other
    // two tests.
    static const QRegularExpression drive(QStringLiteral("\\A[A-Za-z]:"));
    if (aName.startsWith(u'/') || aName.startsWith(u'\\') || drive.match(aName).hasMatch())
        return QStringLiteral("absolute path");
    // Compares whole path parts, so "a/../b" is refused while a file named "a..b" is accepted. The
    // replacement works on a copy and leaves the caller's name alone.
    for (const QString &part : QString(aName).replace(u'\\', u'/').split(u'/'))
        if (part == QLatin1String(".."))
            return QStringLiteral("path leaves the target directory");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the upper 16 bits of the attributes hold the file mode. A link
    // stored with 0xA1FF0000 gives 0xA1FF after the shift, and masking with S_IFMT leaves 0xA000,
    // which is S_IFLNK.
    if (zip_file_get_external_attributes(aZip, aIndex, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        return QStringLiteral("symbolic link");
    return {};
}

// Whether a directory on the way from the base to the target (or the target) is a symbolic link.
bool throughSymlink(const QString &aBase, const QString &aRelative)
{
    // Walks down from the base one part at a time. The base itself is not tested, so a target
    // directory that is reached through a link remains usable.
    QString path = aBase;
    for (const QString &part : aRelative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QFileInfo fi(path);
        // Has to come before the exists() test: exists() follows links and says false for a
        // dangling one, which would then pass as a path still to be created.
        if (fi.isSymLink())
            return true;
        // Nothing can lie below a part that does not exist, so the walk can stop here.
        if (!fi.exists())
            return false;
    }
    return false;
}

// The file's time of last change, in seconds since the epoch.
void setModified(const QString &aPath, qint64 aSeconds)
{
    // The first element is the access time, which UTIME_OMIT leaves unchanged; the second is the
    // modification time, with no fraction of a second.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(aSeconds), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(aPath).constData(), times, 0);
}

} // namespace

TZipDirEntry::~TZipDirEntry()
{
    // Announces the entry while it is still a whole object, because ZIPCONTENTS hands out raw
    // pointers to entries.
    NotifyDestroyed(this);
}

TZipMaster::TZipMaster(QObject *aOwner) : QObject(aOwner), m_contents(NewObjectList()) {}

TZipMaster::~TZipMaster()
{
    // The entries go first, each announcing its own end. The list and the masks are announced
    // next, while they still exist: members are destroyed only after this body has run.
    clearContents();
    NotifyDestroyed(m_contents.get());
    NotifyDestroyed(&m_masks);
}

int TZipMaster::Version()
{
    const QStringList parts = QString::fromLatin1(zip_libzip_version()).split(u'.');
    // Joins up to three parts of the version as decimal digits, a missing part counting as 0:
    // "1.7" runs through 1 and 17 to 170.
    int version = 0;
    for (int i = 0; i < 3; ++i)
        version = version * 10 + (i < parts.size() ? parts[i].toInt() : 0);
    return version;
}

void TZipMaster::SetFSpecArgs(const TStringList *aMasks)
{
    // Copies the lines, so later changes to the caller's list have no effect here. A null list
    // clears the masks.
    if (aMasks)
        m_masks.Assign(*aMasks);
    else
        m_masks.Clear();
}

void TZipMaster::SetZipFileName(const QString &aName)
{
    m_zipFileName = aName;
    // The old entries are dropped even when the new name is empty or its file does not exist yet.
    // An existing archive is listed at once, so ZIPCONTENTS and COUNT need no separate LIST call.
    clearContents();
    if (!aName.isEmpty() && QFileInfo::exists(dirOf(aName)))
        List();
}

QString TZipMaster::dirOf(const QString &aDir) const
{
    // Resolves files as well as directories. With the program in /home/u and CurrentDir "work",
    // "..\a.zip" becomes /home/u/work/../a.zip and then /home/u/a.zip. An absolute path is kept
    // apart from the cleaning, and an empty string yields the base directory itself, which Add and
    // Extract rely on.
    const QString base =
        CurrentDir.isEmpty() ? QDir::currentPath() : QDir(QDir::currentPath()).absoluteFilePath(CurrentDir);
    return QDir::cleanPath(QDir(base).absoluteFilePath(QString(aDir).replace(u'\\', u'/')));
}

void TZipMaster::report(int aCode, const QString &aText)
{
    // Stored before the handler is called, so that ERRCODE and MESSAGE already hold this failure
    // when the handler reads them. When one run reports several failures, the last one remains.
    m_errCode = aCode;
    m_message = aText;
    if (OnMessage)
        OnMessage(this, aCode, aText);
    else
        KelShowMessage(aText);
}

void TZipMaster::progress(int aType, const QString &aName, qint64 aSize)
{
    // Handlers run inside the loops of Add, Delete and Extract. This is where a script can set
    // CANCEL, which those loops test before they take the next file or entry.
    if (OnProgress)
        OnProgress(this, aType, aName, int(aSize));
}

bool TZipMaster::checkName()
{
    // Clears what the previous run left, including Cancel, so an earlier cancel does not stop this
    // run. Add, Delete and Extract start here. List does not, which is why the listing made after
    // a change keeps SUCCESSCNT.
    m_errCode = 0;
    m_message.clear();
    m_successCnt = 0;
    Cancel = false;
    if (m_zipFileName.trimmed().isEmpty()) {
        report(zeNoArchive, QStringLiteral("No zip file name given"));
        return false;
    }
    return true;
}

void TZipMaster::clearContents()
{
    // The list holds bare pointers to objects owned by m_entries, so it is emptied before they are
    // destroyed. In the other order it would hold dangling pointers for a while.
    ObjectListClear(*m_contents);
    m_entries.clear();
}

void TZipMaster::List()
{
    // Entry objects from the previous listing end here, so pointers to them must not be kept
    // across a call.
    clearContents();
    if (m_zipFileName.trimmed().isEmpty()) {
        report(zeNoArchive, QStringLiteral("No zip file name given"));
        return;
    }
    const QString path = dirOf(m_zipFileName);
    if (!QFileInfo::exists(path))
        return; // a new archive: no entries yet
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) {
        report(zeArchive, QStringLiteral("Cannot read the zip file %1: %2").arg(path, zipError(err)));
        return;
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            continue;
        // The vector owns the entry and the script list only refers to it. Moving the unique_ptr
        // does not move the object, so the pointer just added to the list stays valid.
        auto entry = std::make_unique<TZipDirEntry>();
        entry->FileName = QString::fromUtf8(st.name);
        entry->UncompressedSize = qint64(st.size);
        ObjectListAdd(*m_contents, entry.get());
        m_entries.push_back(std::move(entry));
    }
    // Nothing was changed, so the archive is let go without any attempt to write it.
    zip_discard(za);
}

zip_t *TZipMaster::openArchive(SaveFileStream &aOut, const QString &aPath)
{
    // libzip changes a copy of the archive, which replaces it whole at closeArchive: a full disk
    // leaves the earlier archive as it was.
    const bool exists = QFileInfo::exists(aPath);
    // Fills the temporary file with the present archive, so that libzip finds the old entries in
    // it. Each failure is reported here and gives null; the callers simply return, and their
    // stream goes out of scope without a Commit.
    try {
        if (exists)
            aOut.WriteFile(aPath);
    } catch (const EInOutError &e) {
        report(zeArchive, e.Message());
        return nullptr;
    }
    if (aOut.Failed()) {
        report(zeWrite, aOut.Error());
        return nullptr;
    }
    int err = 0;
    // Flags of 0 demand a readable archive, which the copy must be. For a new archive ZIP_TRUNCATE
    // ignores whatever the temporary file holds and starts with no entries.
    zip_t *za = zip_open(QFile::encodeName(aOut.TempPath()).constData(),
                         exists ? 0 : ZIP_TRUNCATE | ZIP_CREATE, &err);
    if (!za)
        report(zeArchive, QStringLiteral("Cannot open the zip file %1: %2").arg(aPath, zipError(err)));
    return za;
}

bool TZipMaster::closeArchive(zip_t *aZip, SaveFileStream &aOut, const QString &aPath)
{
    // Cleared first, so a handler called by one of the reports below no longer sees ZIPBUSY set.
    m_zipBusy = false;
    if (zip_close(aZip) != 0) {
        // the system's reason (a full disk) in the words of every failed write
        const int err = zip_error_code_system(zip_get_error(aZip));
        // A system error carries an errno, such as ENOSPC, and gets the common wording; other
        // errors use libzip's own text. Both are read before zip_discard, which frees the archive
        // that holds them.
        const QString why = err > 0 && zip_error_system_type(zip_get_error(aZip)) == ZIP_ET_SYS
                                ? WriteFailure(aPath, err)
                                : QStringLiteral("Cannot write the zip file %1: %2")
                                      .arg(aPath, QString::fromUtf8(zip_strerror(aZip)));
        // A failed zip_close leaves the handle open, so it has to be discarded. On every path out
        // of this method the handle is gone and callers must not use it again.
        zip_discard(aZip);
        report(zeWrite, why);
        return false;
    }
    // libzip removes an archive left without entries
    if (!QFileInfo::exists(aOut.TempPath())) {
        // Happens when Delete removed the last entry. There is no file to commit, so the archive
        // itself is deleted and the run still counts as a success. The test has to precede the
        // reopening below, which would fail on the missing file.
        aOut.Abandon();
        QFile::remove(aPath);
        return true;
    }
    // libzip (1.7) can take a buffered write that failed for a whole archive: it must read back
    int err = 0;
    // ZIP_CHECKCONS adds stricter consistency checks to the opening. The check runs on the
    // temporary file before Commit, so a bad result never replaces the earlier archive.
    zip_t *written =
        zip_open(QFile::encodeName(aOut.TempPath()).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!written) {
        aOut.Abandon();
        report(zeWrite, QStringLiteral("Cannot write file \"%1\": the archive written is incomplete (%2)")
                            .arg(aPath, zipError(err)));
        return false;
    }
    zip_discard(written);
    try {
        aOut.Commit();
    } catch (const EInOutError &e) {
        report(zeWrite, e.Message());
        return false;
    }
    return true;
}

void TZipMaster::archiveChanged()
{
    // Called once the new archive is in place. The entries are listed again before OnDirUpdate, so
    // its handler finds the new contents; entry pointers it kept from earlier are no longer valid.
    progress(zpEndOfBatch, QString(), 0);
    List();
    if (OnDirUpdate)
        OnDirUpdate(this);
}

void TZipMaster::Add()
{
    if (!checkName())
        return;
    const QString base = dirOf(QString());
    const bool recurse = AddOptions.contains(zaRecurseDirs);
    const bool hidden = AddOptions.contains(zaHiddenFiles);
    // Files are gathered completely before the archive is touched, so masks that match nothing
    // leave it alone.
    QList<QPair<QString, QString>> files; // path on disk, entry name
    auto addFile = [&](const QString &aPath) {
        QString name;
        if (AddOptions.contains(zaDirNames)) {
            name = QDir(base).relativeFilePath(aPath);
            // With the base /home/u/work, /home/u/data/a.txt would be named "../data/a.txt", which
            // Extract refuses. Dropping the leading slash of the full path gives
            // "home/u/data/a.txt" instead.
            if (name.startsWith(QLatin1String("../")))
                name = QDir::cleanPath(aPath).mid(1); // outside the current directory: its full path
        } else {
            name = QFileInfo(aPath).fileName();
        }
        // A file matched by two masks, such as "*.txt" and "a.*", is taken only once.
        for (const auto &f : files)
            if (f.first == aPath)
                return;
        files.append({aPath, name});
    };
    std::function<void(const QString &, const QString &)> collect = [&](const QString &aDir,
                                                                        const QString &aMask) {
        QDir dir(aDir);
        // Affects only files and folders found by searching; a hidden file named outright is added
        // without the option.
        const QDir::Filters hiddenFlag = hidden ? QDir::Hidden : QDir::Filters();
        for (const QFileInfo &fi :
             dir.entryInfoList({aMask}, QDir::Files | QDir::NoDotAndDotDot | hiddenFlag, QDir::Name))
            addFile(fi.absoluteFilePath());
        if (recurse)
            for (const QFileInfo &fi : dir.entryInfoList(
                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | hiddenFlag, QDir::Name))
                collect(fi.absoluteFilePath(), aMask);
    };
    // Existing folders and files are tried before wildcards. Wildcards count only in the last part
    // of a mask, and a mask that finds nothing is passed over without a message unless no file is
    // found at all.
    for (const QString &mask : masksOf(m_masks)) {
        const QFileInfo fi(dirOf(mask));
        if (fi.isDir())
            collect(fi.absoluteFilePath(), QStringLiteral("*"));
        else if (fi.isFile())
            addFile(fi.absoluteFilePath());
        else if (fi.fileName().contains(u'*') || fi.fileName().contains(u'?'))
            collect(fi.absolutePath(), fi.fileName());
    }
    if (files.isEmpty()) {
        report(zeNothingSelected, QStringLiteral("No files found for the masks given"));
        return;
    }
    const QString path = dirOf(m_zipFileName);
    // Lets a new archive be created in a folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Held by pointer so that a failing constructor is caught here while the stream itself
    // outlives the try block, up to closeArchive.
    std::unique_ptr<SaveFileStream> out;
    try {
        out = std::make_unique<SaveFileStream>(path);
    } catch (const EInOutError &e) {
        report(zeWrite, e.Message());
        return;
    }
    zip_t *za = openArchive(*out, path);
    if (!za)
        return;
    m_zipBusy = true;
    QStringList added;
    QDateTime newest;
    for (const auto &[file, name] : files) {
        if (Cancel)
            break;
        const QFileInfo fi(file);
        const QByteArray entryName = name.toUtf8();
        const zip_int64_t existing = zip_name_locate(za, entryName.constData(), 0);
        // Freshen replaces only entries that exist and are older; Update also adds missing ones
        // and prevails when both are set. An entry without a stored time counts as older than the
        // file. Equal times mean no change: a file and an entry both at 1000 seconds are skipped.
        if (AddOptions.contains(zaFreshen) || AddOptions.contains(zaUpdate)) {
            bool newer = true;
            zip_stat_t st;
            if (existing >= 0 && zip_stat_index(za, zip_uint64_t(existing), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_MTIME))
                newer = fi.lastModified().toSecsSinceEpoch() > qint64(st.mtime);
            if (!newer || (existing < 0 && AddOptions.contains(zaFreshen) && !AddOptions.contains(zaUpdate)))
                continue;
        }
        progress(zpNewFile, name, fi.size());
        // libzip reads the file only when the archive is closed; until then this is just a
        // reference to it. The files must therefore stay in place until closeArchive has returned.
        zip_source_t *src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
        const zip_int64_t index =
            src ? zip_file_add(za, entryName.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        // On success the archive owns the source; on failure it still belongs to the caller and
        // has to be freed. One file that cannot be added does not stop the others.
        if (index < 0) {
            if (src)
                zip_source_free(src);
            report(zeRead,
                   QStringLiteral("Cannot add %1: %2").arg(file, QString::fromUtf8(zip_strerror(za))));
            continue;
        }
        // Levels of 0 and below store the data uncompressed, 1 to 9 deflate it, and higher values
        // are cut: 12 becomes 9.
        zip_set_file_compression(za, zip_uint64_t(index), AddCompLevel <= 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 zip_uint32_t(std::clamp(AddCompLevel, 0, 9)));
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(fi.lastModified().toSecsSinceEpoch()), 0);
        if (!newest.isValid() || fi.lastModified() > newest)
            newest = fi.lastModified();
        added << file;
    }
    // Discarding drops the queued changes, and the stream is never committed. Finding nothing
    // newer under Freshen or Update ends here too, without a message or an end-of-batch event.
    if (Cancel || added.isEmpty()) {
        zip_discard(za); // the archive stays as it was
        m_zipBusy = false;
        return;
    }
    if (!closeArchive(za, *out, path))
        return;
    m_successCnt = int(added.size());
    // Only after closeArchive has succeeded, since the contents are read there and the originals
    // are the only copy until then. Files skipped as up to date are not in the list and stay on
    // disk.
    if (AddOptions.contains(zaMove))
        for (const QString &file : added)
            QFile::remove(file);
    // Has to follow closeArchive, which puts a new file at this path. Only files added in this run
    // count towards the newest time.
    if (AddOptions.contains(zaZipTime) && newest.isValid())
        setModified(path, newest.toSecsSinceEpoch());
    archiveChanged();
}

void TZipMaster::Delete()
{
    if (!checkName())
        return;
    const QString path = dirOf(m_zipFileName);
    // openArchive would start a new archive for a missing path, so its absence has to be caught
    // here.
    if (!QFileInfo::exists(path)) {
        report(zeArchive, QStringLiteral("Cannot open the zip file %1: No such file").arg(path));
        return;
    }
    std::unique_ptr<SaveFileStream> out;
    try {
        out = std::make_unique<SaveFileStream>(path);
    } catch (const EInOutError &e) {
        report(zeWrite, e.Message());
        return;
    }
    zip_t *za = openArchive(*out, path);
    if (!za)
        return;
    m_zipBusy = true;
    const QStringList masks = masksOf(m_masks);
    int deleted = 0;
    // Deleted entries keep their index until the archive is closed, so neither the count nor the
    // remaining indexes shift during the loop.
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && !Cancel; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        if (!matchesAny(name, masks))
            continue;
        progress(zpNewFile, name, 0);
        if (zip_delete(za, zip_uint64_t(i)) == 0)
            ++deleted;
    }
    if (Cancel || deleted == 0) {
        // Nothing is written in either case. A cancel ends silently, while masks that matched
        // nothing are reported.
        zip_discard(za);
        m_zipBusy = false;
        if (!Cancel)
            report(zeNothingSelected, QStringLiteral("No entries found for the masks given"));
        return;
    }
    if (!closeArchive(za, *out, path))
        return;
    m_successCnt = deleted;
    archiveChanged();
}

void TZipMaster::Extract()
{
    if (!checkName())
        return;
    const QString path = dirOf(m_zipFileName);
    int err = 0;
    zip_t *za =
        QFileInfo::exists(path) ? zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        // err is still 0 when zip_open was not called, which tells a missing file from an
        // unreadable one.
        report(zeArchive, QStringLiteral("Cannot open the zip file %1: %2")
                              .arg(path, err ? zipError(err) : QStringLiteral("No such file")));
        return;
    }
    // A relative ExtrBaseDir is taken from CurrentDir, and an empty one means CurrentDir itself.
    const QString base = dirOf(ExtrBaseDir);
    QDir().mkpath(base);
    const bool dirNames = ExtrOptions.contains(zeDirNames);
    const bool freshen = ExtrOptions.contains(zeFreshen);
    const bool update = ExtrOptions.contains(zeUpdate);
    const QStringList masks = masksOf(m_masks);
    m_unzBusy = true;
    int selected = 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && !Cancel; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            continue;
        const QString name = QString::fromUtf8(st.name);
        if (!matchesAny(name, masks))
            continue;
        // Counted before the checks, so entries that are refused or kept back do not lead to the
        // "No entries found" message at the end.
        ++selected;
        // Tests the full stored name, so an entry with ".." in its path is refused even when only
        // its last part would be used.
        const QString unsafe = unsafeEntry(za, zip_uint64_t(i), name);
        if (!unsafe.isEmpty()) {
            report(zeRefused, QStringLiteral("Entry refused (%1): %2").arg(unsafe, name));
            continue;
        }
        const QString clean = QString(name).replace(u'\\', u'/');
        const bool isDir = clean.endsWith(u'/');
        // "docs\a.txt" goes to docs/a.txt with directory names and to a.txt without them. A folder
        // entry "docs/" has an empty last part, and is skipped when folders are not wanted.
        const QString relative = dirNames ? clean : clean.section(u'/', -1);
        if (relative.isEmpty() || (isDir && !dirNames))
            continue;
        // Looked up on disk again for each entry, as the folders present may have changed since
        // the previous one.
        if (throughSymlink(base, relative)) {
            report(zeRefused, QStringLiteral("Entry refused (symbolic link on its path): %1").arg(name));
            continue;
        }
        const QString target = base + u'/' + relative;
        if (isDir) {
            QDir().mkpath(target);
            continue;
        }
        const QFileInfo existing(target);
        if (existing.exists()) {
            const bool newer =
                (st.valid & ZIP_STAT_MTIME) && qint64(st.mtime) > existing.lastModified().toSecsSinceEpoch();
            // Freshen and Update take precedence over Overwrite: a file that is not older than the
            // entry is kept silently. Here an entry without a stored time counts as not newer, so
            // the existing file stays.
            if (freshen || update) {
                if (!newer)
                    continue;
            } else if (!ExtrOptions.contains(zeOverwrite)) {
                report(zeExists, QStringLiteral("File exists, kept: %1").arg(target));
                continue;
            }
        } else if (freshen && !update) {
            // Freshen alone renews files that are already there and creates none.
            continue;
        }
        progress(zpNewFile, name, qint64(st.size));
        // An archive need not hold entries for its folders, so the parents are created for each
        // file.
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            const int code = zip_error_code_zip(zip_get_error(za));
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                report(zeEncrypted, QStringLiteral("Encrypted entry skipped: %1").arg(name));
            else
                report(zeBadData,
                       QStringLiteral("Cannot read %1: %2").arg(name, QString::fromUtf8(zip_strerror(za))));
            continue;
        }
        // Written beside the target and put in its place whole: a bad entry or a full disk
        // leaves the earlier file as it was.
        QString why;
        // Stays zeBadData while the entry is being read and changes to zeWrite once only the
        // Commit is left.
        int code = zeBadData;
        try {
            SaveFileStream out(target);
            char buffer[65536];
            zip_int64_t got = 0;
            // Reads until libzip returns 0 or an error, since it compares the checksum at the end
            // of the data and damage may show only there. A Write that returns false also ends the
            // loop, with got above 0, and so takes the Commit branch below.
            while ((got = zip_fread(zf, buffer, sizeof buffer)) > 0 && out.Write(buffer, got)) {
            }
            if (got < 0) {
                why = QString::fromUtf8(zip_file_strerror(zf));
            } else {
                code = zeWrite;
                out.Commit();
            }
        } catch (const EInOutError &e) {
            why = e.Message();
        }
        // Comes after the error text has been copied, because that text belongs to the open entry.
        zip_fclose(zf);
        if (!why.isEmpty()) {
            report(code, QStringLiteral("Cannot extract %1: %2").arg(name, why));
            continue;
        }
        // Set after the Commit, on the file now in place. With equal times, a later run with
        // Freshen or Update leaves the file alone.
        if (st.valid & ZIP_STAT_MTIME)
            setModified(target, qint64(st.mtime));
        ++m_successCnt;
    }
    zip_discard(za);
    m_unzBusy = false;
    if (selected == 0 && !Cancel)
        report(zeNothingSelected, QStringLiteral("No entries found for the masks given"));
    // Sent after a cancel or an empty selection as well, unlike in Add and Delete, which return
    // early then.
    progress(zpEndOfBatch, QString(), 0);
}

int TZipMaster::CopyFile(const QString &aSource, const QString &aDest)
{
    const QString from = dirOf(aSource);
    const QString to = dirOf(aDest);
    // A missing source, a folder, or a file copied onto itself gives -1 and leaves ERRCODE and
    // MESSAGE as they were.
    if (!QFileInfo(from).isFile() || from == to)
        return -1;
    // The earlier file stays whole when the copy fails.
    try {
        SaveFileCopy(from, to);
    } catch (const EInOutError &e) {
        // told by the result, as a failed copy always was; the reason is in MESSAGE
        m_errCode = zeWrite;
        // Set directly and not through report, so neither OnMessage nor a message box appears.
        m_message = e.Message();
        return -1;
    }
    return 0;
}

// ---- the script import ---------------------------------------------------------------------

void SIRegister_ZipMstr(ScriptLibrary &aLibrary)
{
    using Z = TZipMaster;
    aLibrary.addClass(QStringLiteral("EINVALIDOPERATION"), QStringLiteral("TOBJECT"));
    // The handler gets the number passed to progress, so the order of these names has to agree
    // with the zp constants.
    aLibrary.addType(QStringLiteral("PROGRESSTYPE"),
                     QStringLiteral("( NEWFILE, PROGRESSUPDATE, ENDOFBATCH )"));
    // Script sets are stored in AddOptions as they come and tested there with the za constants, so
    // a name's position here has to agree with its constant. The same holds for EXTROPTSENUM and
    // the ze option constants.
    aLibrary.addType(
        QStringLiteral("ADDOPTSENUM"),
        QStringLiteral("( ADDDIRNAMES, ADDRECURSEDIRS, ADDMOVE, ADDFRESHEN, ADDUPDATE, ADDZIPTIME, "
                       "ADDFORCEDOS, ADDHIDDENFILES )"));
    aLibrary.addType(QStringLiteral("ADDOPTS"), QStringLiteral("set of ADDOPTSENUM"));
    aLibrary.addType(QStringLiteral("EXTROPTSENUM"),
                     QStringLiteral("( EXTRDIRNAMES, EXTROVERWRITE, EXTRFRESHEN, EXTRUPDATE )"));
    aLibrary.addType(QStringLiteral("EXTROPTS"), QStringLiteral("set of EXTROPTSENUM"));
    aLibrary.addType(
        QStringLiteral("TPROGRESSEVENT"),
        QStringLiteral("Procedure ( SENDER : TOBJECT; PROGRTYPE : PROGRESSTYPE; FILENAME : STRING; "
                       "FILESIZE : LONGINT)"));
    aLibrary.addType(QStringLiteral("TMESSAGEEVENT"),
                     QStringLiteral("Procedure ( SENDER : TOBJECT; ERRCODE : INTEGER; MESSAGE : STRING)"));

    // An entry of ZIPCONTENTS.
    aLibrary.addClass<TZipDirEntry>(QStringLiteral("TZIPDIRENTRY"), QStringLiteral("TOBJECT"))
        .property(QStringLiteral("FILENAME"), QStringLiteral("STRING"),
                  [](TZipDirEntry &o, NativeCall &c) { c.setResult(o.FileName); });

    auto nothing = [](Z &, NativeCall &) {}; // the libraries are part of the program
    auto zip = aLibrary.addClass<Z, QObject>(QStringLiteral("TZIPMASTER"), QStringLiteral("TCOMPONENT"));
    // The argument becomes the Qt parent, which deletes the object along with itself. Without an
    // owner the object has to be freed by whoever created it.
    zip.binding().constructor(QStringLiteral("CREATE"),
                              [](NativeCall &c) { c.setResult(new Z(c.get<QObject *>(0))); });
    // Properties with a single function can only be read. CANCEL is a plain field, so an event
    // handler can set it during a run. Reading FSPECARGS hands out the object's list itself, while
    // assigning to it copies the lines.
    zip.field(QStringLiteral("HANDLE"), QStringLiteral("INTEGER"), &Z::Handle)
        .property(QStringLiteral("ERRCODE"), QStringLiteral("INTEGER"),
                  [](Z &o, NativeCall &c) { c.setResult(o.ErrCode()); })
        .property(QStringLiteral("MESSAGE"), QStringLiteral("STRING"),
                  [](Z &o, NativeCall &c) { c.setResult(o.Message()); })
        .property(QStringLiteral("ZIPCONTENTS"), QStringLiteral("TLIST"),
                  [](Z &o, NativeCall &c) { c.setResult(o.ZipContents()); })
        .field(QStringLiteral("CANCEL"), QStringLiteral("BOOLEAN"), &Z::Cancel)
        .property(QStringLiteral("ZIPBUSY"), QStringLiteral("BOOLEAN"),
                  [](Z &o, NativeCall &c) { c.setResult(o.ZipBusy()); })
        .property(QStringLiteral("UNZBUSY"), QStringLiteral("BOOLEAN"),
                  [](Z &o, NativeCall &c) { c.setResult(o.UnzBusy()); })
        .property(QStringLiteral("COUNT"), QStringLiteral("INTEGER"),
                  [](Z &o, NativeCall &c) { c.setResult(o.Count()); })
        .property(QStringLiteral("SUCCESSCNT"), QStringLiteral("INTEGER"),
                  [](Z &o, NativeCall &c) { c.setResult(o.SuccessCnt()); })
        .property(QStringLiteral("ZIPVERS"), QStringLiteral("INTEGER"),
                  [](Z &, NativeCall &c) { c.setResult(Z::Version()); })
        .property(QStringLiteral("UNZVERS"), QStringLiteral("INTEGER"),
                  [](Z &, NativeCall &c) { c.setResult(Z::Version()); })
        .method(QStringLiteral("procedure ADD"), [](Z &o, NativeCall &) { o.Add(); })
        .method(QStringLiteral("procedure DELETE"), [](Z &o, NativeCall &) { o.Delete(); })
        .method(QStringLiteral("procedure EXTRACT"), [](Z &o, NativeCall &) { o.Extract(); })
        .method(QStringLiteral("procedure LIST"), [](Z &o, NativeCall &) { o.List(); })
        .method(QStringLiteral("procedure LOAD_ZIP_DLL"), nothing)
        .method(QStringLiteral("procedure LOAD_UNZ_DLL"), nothing)
        .method(QStringLiteral("procedure UNLOAD_ZIP_DLL"), nothing)
        .method(QStringLiteral("procedure UNLOAD_UNZ_DLL"), nothing)
        .method(QStringLiteral("function COPYFILE(SRC, DEST : STRING) : INTEGER"),
                [](Z &o, NativeCall &c) { c.setResult(o.CopyFile(c.toString(0), c.toString(1))); })
        .field(QStringLiteral("VERBOSE"), QStringLiteral("BOOLEAN"), &Z::Verbose)
        .field(QStringLiteral("TRACE"), QStringLiteral("BOOLEAN"), &Z::Trace)
        .field(QStringLiteral("ADDCOMPLEVEL"), QStringLiteral("INTEGER"), &Z::AddCompLevel)
        .property(
            QStringLiteral("ADDOPTIONS"), QStringLiteral("ADDOPTS"),
            [](Z &o, NativeCall &c) { c.setResultSet(o.AddOptions); },
            [](Z &o, NativeCall &c) { o.AddOptions = c.toSet(0); })
        .field(QStringLiteral("EXTRBASEDIR"), QStringLiteral("STRING"), &Z::ExtrBaseDir)
        .property(
            QStringLiteral("EXTROPTIONS"), QStringLiteral("EXTROPTS"),
            [](Z &o, NativeCall &c) { c.setResultSet(o.ExtrOptions); },
            [](Z &o, NativeCall &c) { o.ExtrOptions = c.toSet(0); })
        .property(
            QStringLiteral("FSPECARGS"), QStringLiteral("TSTRINGS"),
            [](Z &o, NativeCall &c) { c.setResult(&o.FSpecArgs()); },
            [](Z &o, NativeCall &c) { o.SetFSpecArgs(c.get<TStringList *>(0)); })
        .field(QStringLiteral("CURRENTDIR"), QStringLiteral("STRING"), &Z::CurrentDir)
        .property(
            QStringLiteral("ZIPFILENAME"), QStringLiteral("STRING"),
            [](Z &o, NativeCall &c) { c.setResult(o.ZipFileName()); },
            [](Z &o, NativeCall &c) { o.SetZipFileName(c.toString(0)); })
        .event(QStringLiteral("ONDIRUPDATE"), QStringLiteral("TNOTIFYEVENT"), &Z::OnDirUpdate)
        .event(QStringLiteral("ONPROGRESS"), QStringLiteral("TPROGRESSEVENT"), &Z::OnProgress)
        .event(QStringLiteral("ONMESSAGE"), QStringLiteral("TMESSAGEEVENT"), &Z::OnMessage);
}

TIFPS3CE_ZipMstr::TIFPS3CE_ZipMstr()
    : TIFPS3Plugin([] {
          // The lambda is called on the spot, so the base class receives a library that already
          // holds all declarations.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_ZipMstr(*library);
          return library;
      }())
{
}
