// Fuzz target: the FTP listing-line parser over a whole listing, line by line, with what it
// promises of an entry it accepts.
#include <QDateTime>
#include <QString>
#include <cstdlib>

#include "ftpparse.h"
#include "fuzzsupport.h"

namespace
{

bool digits(const QString &aText)
{
    for (QChar c : aText)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QString listing = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // One fixed "now", so that a year-less date reads the same in every run.
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    for (const QString &line : listing.split(u'\n')) {
        TFtpListEntry entry;
        const bool ok = ParseListingLine(line, entry, now);
        if (!ok) {
            fuzzCheck(entry.Name.isEmpty() && entry.Size.isEmpty() && !entry.IsDir);
            continue;
        }
        fuzzCheck(!entry.Name.isEmpty());
        fuzzCheck(entry.Name.size() <= line.size());
        fuzzCheck(digits(entry.Size));
        // The same line reads the same again.
        TFtpListEntry again;
        fuzzCheck(ParseListingLine(line, again, now) && again.Name == entry.Name &&
                  again.IsDir == entry.IsDir && again.Size == entry.Size &&
                  again.DateTime == entry.DateTime && again.Link == entry.Link);
    }
    return 0;
}
