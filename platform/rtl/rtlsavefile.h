// Whole-file writes that never leave a damaged file: the new contents go to a file beside the
// target, every write, the flush and the close are checked, and only then it replaces the target.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

// Writes bytes as the file's new contents. A new file gets newFileMode (less the umask); an
// existing one keeps its mode unless privateFile, which gives it newFileMode as well; and a symbolic link
// keeps pointing at the file it names. When anything fails (a full disk, no rights) the old file stays as it
// was and EInOutError names the file and the reason. Where the directory cannot take a new file but the file
// itself is writable, the file is rewritten in place after its new size has been reserved.
// The first save of a file in a run removes the temporary files beside it that saves killed
// while they wrote have left (".<name>.<letters and digits>.tmp", no longer locked).
void SaveFileBytes(const QString &fileName, const QByteArray &bytes, int newFileMode = 0666,
                   bool privateFile = false);

// Makes an empty file of the name where no entry of that name is: a symbolic link, even one that
// leads nowhere, counts as there and is not followed, so the file is made in its own folder only.
// EInOutError "Cannot write file "<name>": <reason>" when the name is taken or no file can be made.
void CreateNewFile(const QString &fileName, int newFileMode = 0666);
// Removes the temporary files that saves of fileName killed while they wrote have left, as the
// first save of it in a run does (looked for once per file and run; one a save holds stays).
void RemoveKilledSaveTemporaries(const QString &fileName);
class QIODevice;

// "Cannot write file "<name>": <the system's reason for err>": the one wording of a failed write.
QString WriteFailure(const QString &fileName, int err);

// A whole file written piece by piece (a download, an export, a library that writes a file by its
// name): the pieces go to a file beside the target, and Commit replaces the target with it in one
// step, as SaveFileBytes does (same modes, links and clean-up). Every write, the flush and the sync are
// checked; the first failure is kept, and Commit then throws it: EInOutError "Cannot write file "<name>":
// <reason>". Not committed (abandoned, an exception on the way), the target stays as it was and the
// temporary file goes.
class SaveFileStream
{
public:
    // Throws EInOutError when no file can be made beside the target.
    explicit SaveFileStream(const QString &fileName, int newFileMode = 0666, bool privateFile = false);
    SaveFileStream(const SaveFileStream &) = delete;
    SaveFileStream &operator=(const SaveFileStream &) = delete;
    ~SaveFileStream();

    // False once a write failed (this one or an earlier one); Error() says why.
    bool Write(const char *data, qint64 size);
    bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    // Writes the contents of a file, as Write does; throws EInOutError when it cannot be read.
    void WriteFile(const QString &source);
    // An open, write-only device on Write, for writers that take a QIODevice (QPdfWriter): a failed
    // write returns -1 to it and is kept for Commit.
    QIODevice *Device();
    // The path of the new contents, for a library that opens and writes the file by its name
    // itself (the library may replace the file there). Its own close result is the caller's to
    // check; Commit then syncs what is there and puts it in place.
    QString TempPath();
    // Replaces the target; throws EInOutError (the first failure) and leaves the target as it was.
    void Commit();
    // Drops what was written: the target stays as it was.
    void Abandon();

    bool Failed() const { return m_err != 0; }
    // "Cannot write file "<name>": <reason>" of the first failure; empty while all went well.
    QString Error() const;
    const QString &FileName() const { return m_fileName; }

private:
    class StreamDevice;

    QString m_fileName;
    QByteArray m_path; // the target on disk (a symbolic link's file)
    QByteArray m_tmp;  // the new contents; empty once committed or abandoned
    int m_fd = -1;
    int m_err = 0;   // errno of the first failure
    int m_mode = -1; // put on the new file before it replaces the target; -1: as made
    bool m_exists = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
    qint64 m_oldSize = 0;
    // The directory takes no new file but the target is writable: the new contents wait in a
    // private file of the temporary directory and Commit rewrites the target in place.
    bool m_inPlace = false;
    int m_inPlaceMode = -1;
    std::unique_ptr<StreamDevice> m_device;
};

// Copies a file as SaveFileStream writes one: the target is replaced whole or stays as it was.
// Throws EInOutError naming the file that cannot be read or written.
void SaveFileCopy(const QString &source, const QString &target);

// Appends bytes to the end of a file (created with newFileMode when missing). False, with the
// reason in *error, when not all bytes could be written; the file then ends as it did before.
bool AppendFileBytes(const QString &fileName, const QByteArray &bytes, int newFileMode = 0666,
                     QString *error = nullptr);

// A file appended to line by line and kept open between writes: every write goes straight to the
// file (nothing waits in a buffer), and a file removed or replaced under it is opened again by name.
// The kernel's change notes on the file and its directory say when the name may no longer lead to
// the open file, so a write needs no look-up of the name; without them (or once a second has passed,
// for changes higher up the path) the name is looked up again.
class AppendingFile
{
public:
    AppendingFile() = default;
    AppendingFile(const AppendingFile &) = delete;
    AppendingFile &operator=(const AppendingFile &) = delete;
    ~AppendingFile();

    // True when the file open here is still the one the name gives.
    bool Holds(const QString &fileName);
    // As AppendFileBytes, through the open file when it still is the named one (taken on trust
    // when Holds just said so for the same name).
    bool Append(const QString &fileName, const QByteArray &bytes, int newFileMode = 0666,
                QString *error = nullptr);
    void Close();

private:
    const QByteArray &pathOf(const QString &fileName);
    bool holds(const QByteArray &path);
    bool unchanged();
    void watch();
    void close();

    QMutex m_lock;
    QString m_name; // the name last asked for and its path on disk
    QByteArray m_namePath;
    QByteArray m_path;
    int m_fd = -1;
    int m_notify = -1; // change notes on the open file and its directory
    QByteArray m_baseName;
    qint64 m_lookedUpAt = 0; // when the name was last looked up (ms, monotonic)
    bool m_verified = false; // the last Holds said yes
    quint64 m_dev = 0;
    quint64 m_ino = 0;
};
