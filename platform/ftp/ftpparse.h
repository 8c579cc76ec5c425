// One line of a detailed FTP directory listing (LIST): Unix "ls -l" style, MS-DOS/IIS style and
// EPLF, told apart by the line itself.
#pragma once

#include <QDateTime>
#include <QString>

struct TFtpListEntry {
    QString Name;       // exactly as the server gave it (blanks kept)
    bool IsDir = false; // a directory, or a link that points at one
    QString Size;       // digits; "0" for a DOS directory
    QDateTime DateTime; // invalid when the date cannot be read
    QString Attr;       // the permission column of a Unix line, else empty
    QString Owner;
    QString Group;
    QString Link; // the target of a symbolic link
};

// Reads one listing line into aEntry; false when the line is no entry ("total 12", device and
// pipe lines, blank or unknown lines). A date without a year takes the latest year whose date is
// not more than a day after aNow. A link counts as a directory when its target ends with "/", or
// its last part is "." or ".." or holds no point; else as a file (most file names have one).
bool ParseListingLine(const QString &aLine, TFtpListEntry &aEntry,
                      const QDateTime &aNow = QDateTime::currentDateTime());
