// The listing-line parser: a table of lines as servers write them.
#include <gtest/gtest.h>

#include "ftpparse.h"
#include "keltest.h"

namespace
{

// Each row pairs one raw listing line with the result ParseListingLine must give for it, and the
// first test walks the rows in order. A row that is no entry ends after the check that the name
// was cleared; for the others every expected field is compared. The fixed now makes year-less
// dates come out the same on whatever day the tests run. The second test covers a trailing line
// end and the attribute column, for which the rows have no field.
struct Case {
    const char *line;
    // The expected return value; when false, the fields after it are not compared.
    bool entry;
    const char *name;
    bool dir;
    // Compared as text, so the digits must match exactly: 1,234,567 in a DOS line becomes 1234567,
    // and a directory without a size column gives 0, not an empty string.
    const char *size;
    const char *date; // "yyyy-MM-dd HH:mm"; "" for none
    const char *owner;
    const char *group;
    // The target as the line has it, trailing slash included; that slash makes /srv/my.docs/ a
    // directory in spite of its dot.
    const char *link;
};

// "Now" of every case: 15 March 2024, noon.
const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));

// With now at 15 March 2024, Dec 24 is expected in 2023, while Mar 16, only one day ahead, stays
// in 2024. A date that cannot be read does not reject the line: month 13 still gives an entry,
// with an empty date.
const Case cases[] = {
    // Unix
    {"total 12", false, "", false, "", "", "", "", ""},
    {"-rw-r--r--   1 kel      staff        1234 Jan  1 12:00 readme.txt", true, "readme.txt", false, "1234",
     "2024-01-01 12:00", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff        1234 Jan  1  2020 old.txt", true, "old.txt", false, "1234",
     "2020-01-01 00:00", "kel", "staff", ""},
    // A year-less date after today belongs to last year.
    {"-rw-r--r--   1 kel      staff          10 Dec 24 18:30 xmas.txt", true, "xmas.txt", false, "10",
     "2023-12-24 18:30", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff          10 Mar 16 11:00 tomorrow.txt", true, "tomorrow.txt", false, "10",
     "2024-03-16 11:00", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff          10 Feb 29 10:00 leap.txt", true, "leap.txt", false, "10",
     "2024-02-29 10:00", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff          10 Jan  2 10:00 name with  blanks.txt", true,
     "name with  blanks.txt", false, "10", "2024-01-02 10:00", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff          10 Jan  2 10:00  lead.txt", true, " lead.txt", false, "10",
     "2024-01-02 10:00", "kel", "staff", ""},
    {"-rw-r--r--   1 kel      staff    98765432109 Jan  2 10:00 big.iso", true, "big.iso", false,
     "98765432109", "2024-01-02 10:00", "kel", "staff", ""},
    {"drwxr-xr-x   2 kel      staff        4096 Feb 10 09:05 pub", true, "pub", true, "4096",
     "2024-02-10 09:05", "kel", "staff", ""},
    {"drwxr-xr-x   2 kel      staff        4096 Feb 10 09:05 my.dir", true, "my.dir", true, "4096",
     "2024-02-10 09:05", "kel", "staff", ""},
    // No group column.
    {"-rw-r--r--   1 kel        512 Jan  3 08:00 nogroup.txt", true, "nogroup.txt", false, "512",
     "2024-01-03 08:00", "kel", "", ""},
    // Links: a target without extension is a directory, one with an extension a file.
    {"lrwxrwxrwx   1 kel      staff           4 Jan  3 08:00 loop -> ../s", true, "loop", true, "4",
     "2024-01-03 08:00", "kel", "staff", "../s"},
    {"lrwxrwxrwx   1 kel      staff           4 Jan  3 08:00 up -> ..", true, "up", true, "4",
     "2024-01-03 08:00", "kel", "staff", ".."},
    {"lrwxrwxrwx   1 kel      staff           4 Jan  3 08:00 docs -> /srv/my.docs/", true, "docs", true, "4",
     "2024-01-03 08:00", "kel", "staff", "/srv/my.docs/"},
    {"lrwxrwxrwx   1 kel      staff           4 Jan  3 08:00 cur -> data/Current.TXT", true, "cur", false,
     "4", "2024-01-03 08:00", "kel", "staff", "data/Current.TXT"},
    // ISO dates (ls --time-style=long-iso).
    {"-rw-r--r-- 1 kel staff 77 2023-07-01 14:22 iso.txt", true, "iso.txt", false, "77", "2023-07-01 14:22",
     "kel", "staff", ""},
    // An unreadable date keeps the entry without a date.
    {"-rw-r--r--   1 kel      staff          10 Mär  3 08:00 umlaut.txt", true, "umlaut.txt", false, "10", "",
     "kel", "staff", ""},
    // Devices, pipes, sockets and lines without a second column are no entries.
    {"crw-rw-rw-   1 root     root       1,   3 Jan  1 12:00 null", false, "", false, "", "", "", "", ""},
    {"brw-rw----   1 root     disk       8,   0 Jan  1 12:00 sda", false, "", false, "", "", "", "", ""},
    {"prw-r--r--   1 kel      staff           0 Jan  1 12:00 fifo", false, "", false, "", "", "", "", ""},
    {"-rw-r--r--", false, "", false, "", "", "", "", ""},
    {"", false, "", false, "", "", "", "", ""},
    {"garbage line", false, "", false, "", "", "", "", ""},
    // DOS/IIS: two- and four-digit years; the name follows the size or <DIR> column.
    {"01-15-20  03:04PM       <DIR>          Windows Dir", true, "Windows Dir", true, "0", "2020-01-15 15:04",
     "", "", ""},
    {"01-15-2020  03:04PM               1234 report 2020.doc", true, "report 2020.doc", false, "1234",
     "2020-01-15 15:04", "", "", ""},
    {"12-31-99  11:59AM                 42 y2k.txt", true, "y2k.txt", false, "42", "1999-12-31 11:59", "", "",
     ""},
    {"07-04-2021  10:00                 5 noampm.txt", true, "noampm.txt", false, "5", "2021-07-04 10:00", "",
     "", ""},
    {"07-04-2021  10:00PM         1,234,567 commas.bin", true, "commas.bin", false, "1234567",
     "2021-07-04 22:00", "", "", ""},
    {"13-45-2021  10:00PM            5 baddate.txt", true, "baddate.txt", false, "5", "", "", "", ""},
    // EPLF
    {"+i8388621.29609,m824255902,/,\tdev", true, "dev", true, "0", "1996-02-13 23:58", "", "", ""},
    {"+i8388621.44468,m839956783,r,s10376,\tRFCEPLF", true, "RFCEPLF", false, "10376", "1996-08-13 17:19", "",
     "", ""},
    {"+m839956783,\tnothing", false, "", false, "", "", "", "", ""},
};

} // namespace

TEST(FtpParse, ReadsTheLinesOfEachServerStyle)
{
    for (const Case &c : cases) {
        // All rows fail at the same source lines, so the trace shows which listing line was being
        // parsed.
        SCOPED_TRACE(c.line);
        TFtpListEntry e;
        // A leftover name proves that the parser clears the entry even when it returns false.
        e.Name = QStringLiteral("stale");
        const bool entry = ParseListingLine(QString::fromUtf8(c.line), e, now);
        // ASSERT leaves the whole test, so later rows do not run after a wrong return value; the
        // EXPECT checks below let the loop go on.
        ASSERT_EQ(entry, c.entry);
        if (!entry) {
            EXPECT_TRUE(e.Name.isEmpty());
            continue;
        }
        EXPECT_EQ(e.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(e.IsDir, c.dir);
        EXPECT_EQ(e.Size, QString::fromUtf8(c.size));
        // EPLF lines, which start with a plus, carry seconds since 1970 in UTC: m824255902 is
        // 1996-02-13 23:58 there. Comparing in UTC keeps the result free of the machine's time
        // zone. The other styles give a wall-clock time, compared as it stands, and an invalid
        // date becomes an empty string to match rows without one.
        if (*c.date && QString::fromUtf8(c.line).startsWith(u'+'))
            EXPECT_EQ(e.DateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                      QString::fromUtf8(c.date));
        else
            EXPECT_EQ(e.DateTime.isValid() ? e.DateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                           : QString(),
                      QString::fromUtf8(c.date));
        EXPECT_EQ(e.Owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(e.Group, QString::fromUtf8(c.group));
        EXPECT_EQ(e.Link, QString::fromUtf8(c.link));
    }
}

TEST(FtpParse, LineEndsAreNotPartOfTheName)
{
    TFtpListEntry e;
    ASSERT_TRUE(ParseListingLine(QStringLiteral("-rw-r--r-- 1 a b 1 Jan  1  2020 x.txt\r\n"), e, now));
    EXPECT_EQ(e.Name, QStringLiteral("x.txt"));
    // Attr is checked only here: the first column comes back unchanged.
    EXPECT_EQ(e.Attr, QStringLiteral("-rw-r--r--"));
}
