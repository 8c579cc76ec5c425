// A file as it was read into an editor: its size and a checksum of its bytes, to tell before
// the edit is written back whether another program changed the file meanwhile.
#pragma once

#include <QByteArray>
#include <QString>

class FileAsRead
{
public:
    // Notes the file as it is now (just read, or just written). A file that cannot be read
    // leaves nothing noted.
    void Take(const QString &fileName);
    void Forget() { m_known = false; }
    bool Known() const { return m_known; }
    // Whether fileName is no longer the file noted: another size, or other bytes. The bytes are
    // compared even when the time stamp is the one read, for it is too coarse to tell two
    // writes of one moment apart; a file only touched (same bytes, new time) is the same file.
    // False when nothing was noted, for another file name, or when the file is gone (writing
    // it then loses nothing).
    bool ChangedSince(const QString &fileName) const;

private:
    bool m_known = false;
    QString m_fileName; // as a local absolute path
    qint64 m_size = 0;
    QByteArray m_checksum;
};
