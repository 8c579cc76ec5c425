// Whole-file writes that never leave a damaged file: the new contents go to a file beside the
// target, every write, the flush and the close are checked, and only then it replaces the target.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

// Writes bytes as the file's new contents. A new file gets newFileMode (less the umask); an
// existing one keeps its mode unless privateFile, which gives it newFileMode as well; and a symbolic link
// keeps pointing at the file it names. When anything fails (a full disk, no rights) the old file stays as it
// was and EInOutError names the file and the reason. Where the directory cannot take a new file but the file
// itself is writable, the file is rewritten in place after its new size has been reserved.
// The first save of a file in a run removes the temporary files beside it that saves killed
// while they wrote have left (".<name>.<letters and digits>.tmp", no longer locked).
void SaveFileBytes(const QString &fileName, const QByteArray &bytes, int newFileMode = 0666,
                   bool privateFile = false);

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
