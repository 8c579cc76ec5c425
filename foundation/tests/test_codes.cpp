/*
 * Checks the free functions of codes.h: escaping of multi-line text, character and word routines,
 * padding, bits, dates, file sizes, paths, directories, file dialogs and the password scrambler.
 * Most tests run tables or lists of inputs against exact results and stream the input into the
 * failure message, so a broken row can be told from the others. String lists enter through listOf
 * and come back through lines, to be compared as QStringList. Tests share the fixture Codes,
 * because the format settings and the file dialog hook outlive a single test. File tests work in a
 * temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "codes.h"

namespace
{

QStringList lines(const TStrings &l)
{
    return l.toQStringList();
}

TStringList listOf(const QStringList &items)
{
    TStringList l;
    l.fromQStringList(items);
    return l;
}

// Puts the shared state back around each test. TearDown also runs after a failed ASSERT, so a test
// that leaves early can't pass a changed decimal separator on to the next one.
class Codes : public ::testing::Test
{
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override
    {
        ResetFormatSettings();
        // The hooks set below capture local variables by reference; one left installed would write
        // to variables that no longer exist.
        SetFileDialogHook({});
    }
};

} // namespace

TEST_F(Codes, escapingTable)
{
    // MemoToLine doubles the backslash and writes CR LF as \N, a lone LF as \n and a lone CR as
    // \r; LineToMemo reverses this, and drops an unknown escape with its letter as well as a
    // single backslash at the end. The slash pair works against its names: DecodeMiltiLineString
    // writes the escapes and EncodeMiltiLineString reads them. GetRadek turns a space into a
    // point, so a real point needs the escape \. and the bar becomes \/ in its result.
    struct Case {
        QString (*fn)(const QString &);
        const char *in, *out;
    } cases[] = {
        {MemoToLine, "a\\b\r\nc", "a\\\\b\\Nc"},
        {LineToMemo, "a\\\\b\\Nc", "a\\b\r\nc"},
        {LineToMemo, "a\\xb\\", "ab"},
        {MemoToLine, "lf\nonly\rcr", "lf\\nonly\\rcr"},
        {LineToMemo, "lf\\nonly\\rcr\\N", "lf\nonly\rcr\r\n"},
        {DecodeMiltiLineString, "a/b\r\nc", "a//b/nc"},
        {DecodeMiltiLineString, "a\rb\nc", "a/nb\nc"},
        {EncodeMiltiLineString, "a//b/nc", "a/b\r\nc"},
        {EncodeMiltiLineString, "a/xb/", "ab"},
        {EncodeMiltiLineWebString, "a/n<b>", "a/n<b>"},
        {GetRadek, "a b.c\\d|e\r\n", "a.b\\.c\\\\d\\/e\\n\\d"},
        {Str2HTML, "a\r\nb", "a<br>b"},
        {DropEnters, "a\r\nb\r\n", "a;b;"},
        {DelTags, "<b>bold</b> text", "bold text"},
        {DelTags, "a>b<c>d", "ac"}, // a stray ">" hides the text up to the next "<"
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(Codes, escapingRoundTrips)
{
    // The texts mix both escape characters with line ends and with letters that look like escapes.
    // "tail\" and "tail/" end in an escape character, which comes back only if the writer doubles
    // it, since the reader drops a single one at the end.
    const char *texts[] = {"", "plain", "a\\b\r\nc", "//\r\n/n\\N", "\r\n\r\n", "tail\\", "tail/", "č/ř\\ž"};
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(LineToMemo(MemoToLine(text)), text) << t;
        EXPECT_EQ(EncodeMiltiLineString(DecodeMiltiLineString(text)), text) << t;
    }
    // A lone LF or CR comes back as it was (a saved import text of LF lines stays so).
    for (const char *t : {"a\nb\nc\n", "a\rb", "\n\r\r\n\n\r", "\\n\\r\\N"})
        EXPECT_EQ(LineToMemo(MemoToLine(QString::fromUtf8(t))), QString::fromUtf8(t)) << t;
}

TEST_F(Codes, EncodeMemo_cutsInto80AndDecodeMemoJoinsSplitEscapes)
{
    TStringList out;
    // Each space becomes one point, so 100 spaces fill a line of 80 and leave 20; \M then marks
    // the end of the memo line.
    EncodeMemo(listOf({QString(100, u' ')}), out);
    EXPECT_EQ(lines(out), (QStringList{QString(80, u'.'), QString(20, u'.') + QStringLiteral("\\M")}));

    const QStringList memo = {QStringLiteral("first line. with | and \\"), QString(),
                              QString(79, u'x') + u'.', QStringLiteral("last\tline č"), QString(200, u'\\')};
    EncodeMemo(listOf(memo), out);
    // The last output line may be shorter, so the loop stops before it. The others must be exactly
    // 80 long even where the cut falls inside a two-character escape, which is why DecodeMemo has
    // to carry an open backslash over to the next line.
    for (int i = 0; i + 1 < out.Count(); ++i)
        EXPECT_EQ(out[i].size(), 80);
    TStringList back;
    DecodeMemo(out, back);
    EXPECT_EQ(lines(back), memo);

    // Here the escape is split by hand: the backslash ending the first line belongs to the point
    // that starts the second and gives a real point. The unknown \q vanishes and the last,
    // unescaped point becomes a space. The text counts as a line though no \M closes it.
    DecodeMemo(listOf({QStringLiteral("a\\"), QStringLiteral(".b\\q.")}), back);
    EXPECT_EQ(lines(back), QStringList{QStringLiteral("a.b ")});
}

TEST_F(Codes, lineListRoutines)
{
    // A CR breaks the line and a tab is dropped. The CR at the end of "d" therefore leaves an
    // empty line behind it.
    TStringList l = listOf({QStringLiteral("a\rb\tc"), QStringLiteral("d\r")});
    OneLineToStrings(l);
    EXPECT_EQ(lines(l),
              (QStringList{QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("d"), QString()}));

    // Two slashes inside single or double quotes are no comment. An open quote carries over to the
    // next line: the fourth line stays whole, and the fifth is cut only after its closing quote.
    // Spaces before the comment remain.
    l = listOf({QStringLiteral("x := '//not a comment';"), QStringLiteral("y := 1; // note"),
                QStringLiteral("s := \"a//b\"; // c"), QStringLiteral("'open // still string"),
                QStringLiteral("close' // cut")});
    NoComment(l);
    EXPECT_EQ(lines(l), (QStringList{QStringLiteral("x := '//not a comment';"), QStringLiteral("y := 1; "),
                                     QStringLiteral("s := \"a//b\"; "),
                                     QStringLiteral("'open // still string"), QStringLiteral("close' ")}));
    EXPECT_EQ(RtfToStr(listOf({QStringLiteral("a"), QStringLiteral("b")})), QStringLiteral("a\r\nb\r\n"));
}

TEST_F(Codes, charactersAndWords)
{
    // Positions count from 1 and the last argument is which occurrence to find; 0 means there is
    // none. A start beyond the end, such as 99, searches leftwards from the last character.
    EXPECT_EQ(FindRightChar(QStringLiteral("abca"), 1, u'a', 2), 4);
    EXPECT_EQ(FindLeftChar(QStringLiteral("abca"), 4, u'a', 2), 1);
    EXPECT_EQ(FindLeftChar(QStringLiteral("abca"), 99, u'a', 1), 4);
    EXPECT_EQ(FindRightChar(QStringLiteral("abca"), 2, u'a', 2), 0);
    EXPECT_EQ(FindRightChar(QString(), 1, u'a', 1), 0);
    EXPECT_EQ(ChangeChar(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral(",")),
              QStringLiteral("a,b,c"));
    // Only the first character of the second argument is looked for, so "ab" replaces each a and
    // leaves each b.
    EXPECT_EQ(ChangeChar(QStringLiteral("abab"), QStringLiteral("ab"), QStringLiteral("x")),
              QStringLiteral("xbxb"));
    // An empty replacement changes nothing; it does not delete the character.
    EXPECT_EQ(ChangeChar(QStringLiteral("ab"), QStringLiteral("a"), QString()), QStringLiteral("ab"));
    // The search runs from the right: in "aaa" the last two letters are replaced, giving "ab" and
    // not "ba".
    EXPECT_EQ(ChangeString(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b")),
              QStringLiteral("ab"));
    // The inserted text is not searched again, else doubling a percent sign would never end.
    EXPECT_EQ(ChangeString(QStringLiteral("x%y%"), QStringLiteral("%"), QStringLiteral("%%")),
              QStringLiteral("x%%y%%"));
    EXPECT_EQ(DelSpaces(QStringLiteral(" a b\tc ")), QStringLiteral("ab\tc"));
    EXPECT_EQ(DelChars(QStringLiteral("1 000 000"), u' '), QStringLiteral("1000000"));
    // Words count from 1 and a run of delimiters separates only once, so word 2 is "b" and not the
    // empty text between the commas. Delimiters match without case, as the X below shows, and a
    // number outside the words gives the empty text.
    EXPECT_EQ(ExpandWord(QStringLiteral("a,,b;c"), QStringLiteral(",;"), 2), QStringLiteral("b"));
    EXPECT_EQ(ExpandWord(QStringLiteral("a,,b;c"), QStringLiteral(",;"), 4), QString());
    EXPECT_EQ(ExpandWord(QStringLiteral("oneXtwoxthree"), QStringLiteral("x"), 3), QStringLiteral("three"));
    EXPECT_EQ(ExpandWord(QStringLiteral("a"), QStringLiteral(","), 0), QString());
    // The mask sets the width of each part between semicolons. With widths 4, 2 and 2, "ab" is
    // padded to four, "cde" is cut to "cd", and the last part "f" is left unpadded.
    EXPECT_EQ(WorkSpaces(QStringLiteral("ab;cde;f"), QStringLiteral("    ;  ;  ")),
              QStringLiteral("ab  ;cd;f"));
    // The mask ends at its semicolon, so the "c" behind it has no place and is lost.
    EXPECT_EQ(WorkSpaces(QStringLiteral("ab;c"), QStringLiteral("   ;")), QStringLiteral("ab ;"));
    EXPECT_EQ(WorkSpaces(QStringLiteral("abc"), QStringLiteral("  |")), QStringLiteral("  |"));
    // The order is by character code, so capitals come before small letters.
    EXPECT_EQ(AlphaSort(QStringLiteral("cabA")), QStringLiteral("Aabc"));
}

TEST_F(Codes, paddingAndSmallConversions)
{
    EXPECT_EQ(LeadingZero(7, 3), QStringLiteral("007"));
    // The minus sign is padded like a digit and so ends up behind the zero.
    EXPECT_EQ(LeadingZero(-5, 3), QStringLiteral("0-5"));
    // Text that is too long keeps its right end. The width is limited to 20, so asking for 30
    // below gives 19 zeros and the 1.
    EXPECT_EQ(LeadingZero(12345, 2), QStringLiteral("45"));
    EXPECT_EQ(LeadingZero(1, 30), QString(19, u'0') + u'1');
    EXPECT_EQ(LeadingZero(1, 0), QString());
    // LeadingLeftChar fills and cuts on the left, LeadingRightChar on the right; both return
    // exactly the given width.
    EXPECT_EQ(LeadingLeftChar(QStringLiteral("12345"), 3, u'0'), QStringLiteral("345"));
    EXPECT_EQ(LeadingLeftChar(QStringLiteral("5"), 3, u'0'), QStringLiteral("005"));
    EXPECT_EQ(LeadingRightChar(QStringLiteral("12345"), 3, u'.'), QStringLiteral("123"));
    EXPECT_EQ(LeadingRightChar(QStringLiteral("5"), 3, u'.'), QStringLiteral("5.."));
    EXPECT_TRUE(FilledStr(QStringLiteral(" x ")));
    EXPECT_FALSE(FilledStr(QStringLiteral(" \t")));
    EXPECT_TRUE(IsBlankString(QString()));
    EXPECT_TRUE(IsBlankString(QStringLiteral(" \r\n")));
    EXPECT_FALSE(IsBlankString(QStringLiteral(" .")));
    // Empty text passes as an integer, so a caller that needs a number must test for it
    // separately. Outer spaces are allowed, a sign or an inner space is not.
    EXPECT_TRUE(IsValidInteger(QString()));
    EXPECT_TRUE(IsValidInteger(QStringLiteral(" 0123 ")));
    EXPECT_FALSE(IsValidInteger(QStringLiteral("-1")));
    EXPECT_FALSE(IsValidInteger(QStringLiteral("1 2")));
    // Only the first separator is swapped, comma for point or point for comma; the second comma
    // stays.
    EXPECT_EQ(ConvertNumber(QStringLiteral("1,5,6")), QStringLiteral("1.5,6"));
    EXPECT_EQ(ConvertNumber(QStringLiteral("1.5")), QStringLiteral("1,5"));
    EXPECT_EQ(ConvertNumber(QStringLiteral("15")), QStringLiteral("15"));
    EXPECT_EQ(BoolToStr(true), QStringLiteral("True"));
    EXPECT_EQ(BoolToStr(false), QStringLiteral("False"));
    EXPECT_TRUE(StrToBool(QStringLiteral("TRUE")));
    EXPECT_TRUE(StrToBool(QStringLiteral("1")));
    // The text is not trimmed, so a leading space makes it false.
    EXPECT_FALSE(StrToBool(QStringLiteral(" 1")));
    EXPECT_FALSE(StrToBool(QStringLiteral("yes")));
}

TEST_F(Codes, bits)
{
    EXPECT_EQ(SetBit(0x1FF, 0, false), 0x1FE);
    EXPECT_TRUE(GetBit(SetBit(0, 31, true), 31));
    // Bit 31 is the sign bit of the int, so setting it alone gives the lowest negative number.
    EXPECT_EQ(SetBit(0, 31, true), int(0x80000000u));
    EXPECT_EQ(SetBit(-1, 31, false), 0x7FFFFFFF);
    EXPECT_FALSE(GetBit(0x7FFFFFFF, 31));
    EXPECT_TRUE(GetBit(-1, 0));
    // Bits run from 0 to 31. C++ leaves a shift by a negative count or by the full width
    // undefined, so other numbers must read as false and leave the value as it was.
    for (int bit : {-1, 32, 33, 255}) {
        EXPECT_FALSE(GetBit(-1, bit)) << bit;
        EXPECT_EQ(SetBit(5, bit, true), 5) << bit;
        EXPECT_EQ(SetBit(5, bit, false), 5) << bit;
    }
}

TEST_F(Codes, LongTimeToStr_writesWhatItsPartsPaddedByLeadingZeroGive)
{
    // A TDateTime counts days, so one millisecond is 1/86400000. The values cover the last
    // millisecond of a day, times with whole days before them, a fraction just short of noon and
    // negative times, where a different rounding in LongTimeToStr would part from DecodeTime.
    const TDateTime day = 1.0, ms = 1.0 / 86400000.0;
    for (const TDateTime t : {0.0, ms, 999 * ms, EncodeTime(23, 59, 59, 999), EncodeTime(10, 0, 0, 0),
                              day + EncodeTime(1, 2, 3, 4), 3 * day + 0.5, 0.4999999999, -ms, -0.75}) {
        int h, n, s, z;
        DecodeTime(t, h, n, s, z);
        const QString parts =
            LeadingZero(h, 2) + ':' + LeadingZero(n, 2) + ':' + LeadingZero(s, 2) + '.' + LeadingZero(z, 3);
        EXPECT_EQ(LongTimeToStr(t), parts) << t;
    }
}

TEST_F(Codes, dates)
{
    const TDateTime d = EncodeDate(2003, 12, 31);
    EXPECT_EQ(GetYear(d), 2003);
    EXPECT_EQ(GetDateString(d), QStringLiteral("031231"));
    EXPECT_EQ(DateToCZStr(EncodeDate(2004, 3, 5)), QStringLiteral("05.03.2004"));
    EXPECT_EQ(LongTimeToStr(EncodeTime(9, 5, 7, 45)), QStringLiteral("09:05:07.045"));
    EXPECT_EQ(GetLastDay(2, 2004), 29);
    EXPECT_EQ(GetLastDay(2, 2003), 28);
    EXPECT_EQ(GetLastDay(12, 2003), 31);
    // A month that does not exist gives 0 days instead of an exception.
    EXPECT_EQ(GetLastDay(13, 2003), 0);

    // A date written without a year takes the current one, so the expected value is worked out
    // when the test runs.
    const int year = QDate::currentDate().year();
    // A short year is added to 2000, so 4 means 2004 and 99 means 2099, not 1999. Four digits are
    // taken as they stand.
    struct Case {
        const char *text;
        QDate date;
    } cases[] = {{"5.3", QDate(year, 3, 5)},
                 {"5.3.4", QDate(2004, 3, 5)},
                 {"5.3.1999", QDate(1999, 3, 5)},
                 {"29.2.2000", QDate(2000, 2, 29)},
                 {"05.03.99", QDate(2099, 3, 5)}};
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeToQDate(StrToCZDate(QString::fromUtf8(c.text))), c.date) << c.text;

    // A well-formed date that is not in the calendar raises EConvertError, while text of the wrong
    // form raises EAbort with a message that quotes the input. The loop below catches the
    // exception itself, because EXPECT_THROW would not let it compare the message.
    EXPECT_THROW(StrToCZDate(QStringLiteral("31.2.2004")), EConvertError);
    for (const char *bad : {".3.2004", "5", "", "x.3.2004", "5.x", "5.3.x", "5.3."}) {
        try {
            StrToCZDate(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Chybný formát zápisu data :") + QString::fromUtf8(bad));
        }
    }
}

TEST_F(Codes, IntToStrFileSize_ranges)
{
    // The table is written with a decimal point; the check after the loop returns to the default
    // settings, which use a comma.
    FormatSettings().DecimalSeparator = u'.';
    // The range is chosen by the size before rounding: 99999 is still below 100000, keeps one
    // decimal and shows as "100.0 kB", while 100000 has none. From 100000000 on the number is
    // padded to seven characters, hence the four spaces before 100. Zero and negative sizes give
    // the empty text.
    struct Case {
        double size;
        const char *text;
    } cases[] = {
        {0, ""},
        {-5, ""},
        {1, "1 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {99999, "100.0 kB"},
        {100000, "100 kB"},
        {999999, "1000 kB"},
        {1000000, "1.000 mB"},
        {1500000, "1.500 mB"},
        {99999999, "100.000 mB"},
        {100000000, "    100 mB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntToStrFileSize(c.size), QString::fromUtf8(c.text)) << c.size;
    ResetFormatSettings();
    EXPECT_EQ(IntToStrFileSize(1000), QStringLiteral("1,0 kB"));
}

TEST_F(Codes, fileNames)
{
    // Only the last extension is cut, and a point at the very start of the name does not begin
    // one. A backslash separates directories as a slash does.
    EXPECT_EQ(ExtractFileNoExt(QStringLiteral("/x/a.b.c")), QStringLiteral("a.b"));
    EXPECT_EQ(ExtractFileNoExt(QStringLiteral(".profile")), QStringLiteral(".profile"));
    EXPECT_EQ(ExtractFileNoExt(QStringLiteral("C:\\Data\\Report.TXT")), QStringLiteral("Report"));
    EXPECT_EQ(ExtractFileNoExt(QStringLiteral("noext")), QStringLiteral("noext"));
    // The base directory is compared without case, but the rest of the path keeps its own. A path
    // outside the base comes back whole.
    EXPECT_EQ(ExtractDirFileName(QStringLiteral("/Home/Data/Sub/File.TXT"), QStringLiteral("/home/data/")),
              QStringLiteral("Sub/File.TXT"));
    EXPECT_EQ(ExtractDirFileName(QStringLiteral("C:\\Kel\\Scripts\\A.ifps3"), QStringLiteral("c:\\kel\\")),
              QStringLiteral("Scripts\\A.ifps3"));
    EXPECT_EQ(ExtractDirFileName(QStringLiteral("/Other/File"), QStringLiteral("/home/")),
              QStringLiteral("/Other/File"));
    EXPECT_EQ(BackSlashToDir(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(BackSlashToDir(QStringLiteral("C:\\tmp\\")), QStringLiteral("C:\\tmp\\"));
    // The empty path stays empty; with a separator added it would name the root directory.
    EXPECT_EQ(BackSlashToDir(QString()), QString());
}

TEST_F(Codes, filesAndDirectories)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    EXPECT_TRUE(CreateFullDirectory(root + QStringLiteral("\\a\\b\\c")));
    EXPECT_TRUE(QDir(root + QStringLiteral("/a/b/c")).exists());
    EXPECT_TRUE(CreateFullDirectory(QStringLiteral("/")));
    EXPECT_FALSE(CreateFullDirectory(QString()));
    EXPECT_FALSE(CreateFullDirectory(QStringLiteral("C:\\Kelbase\\Temp")));
    // The refused drive path must not leave a directory named "C:" in the working directory
    // either.
    EXPECT_FALSE(QDir(QStringLiteral("C:")).exists());
    {
        QFile f(root + QStringLiteral("/file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A plain file in the middle of the path cannot hold a directory, so the call fails.
    EXPECT_FALSE(CreateFullDirectory(root + QStringLiteral("/file/sub")));

    const QString src = root + QStringLiteral("/src.txt");
    {
        // The inner block closes the file, which writes its buffer out before the size is read.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These four bytes are not valid UTF-8, so a copy that decoded and encoded the text that
        // way would not match below. The second escape is needed because a plain letter a would be
        // read as one more hex digit of the first.
        f.write("\xE8\x61\r\n"); // Windows-1250
    }
    EXPECT_EQ(GetFileSize(src), 4);
    EXPECT_THROW(GetFileSize(root + QStringLiteral("/none")), EInOutError);
    EXPECT_TRUE(CopyTextFile(src, root + QStringLiteral("/a/copy.txt")));
    QFile copy(root + QStringLiteral("/a/copy.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("\xE8\x61\r\n"));
    EXPECT_FALSE(CopyTextFile(root + QStringLiteral("/none"), root + QStringLiteral("/x")));
    EXPECT_FALSE(CopyTextFile(src, root + QStringLiteral("/no/dir/x")));
}

TEST_F(Codes, EmptyDirectory_deletesMatchingFilesAndRefusesDangerousCalls)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/tmpdir");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    for (const char *name : {"a.tmp", ".hidden.tmp", "keep.txt", "sub/inner.tmp"}) {
        QFile f(dir + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // This file lies beside the directory and matches the pattern; it shows whether a pattern with
    // ".." reached outside.
    QFile outside(tmp.path() + QStringLiteral("/outside.tmp"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));

    EXPECT_TRUE(EmptyDirectory(dir, QStringLiteral("*.tmp"))); // no trailing separator needed
    // Hidden files are listed too, otherwise a leftover ".hidden.tmp" would go unnoticed. Files in
    // subdirectories, checked next, must survive.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/sub/inner.tmp")));
    EXPECT_TRUE(EmptyDirectory(dir + u'/', QStringLiteral("*")));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(dir + QStringLiteral("/sub")).exists());

    // These calls name real directories, so the refusal has to come before the first deletion.
    // "/tmp/.." is the root in another spelling, and the home directory is tried with and without
    // its final separator.
    for (const QString &bad : {QString(), QStringLiteral("  "), QStringLiteral("/"),
                               QStringLiteral("/tmp/.."), QDir::homePath(), QDir::homePath() + u'/'})
        EXPECT_THROW(EmptyDirectory(bad, QStringLiteral("*.tmp")), EInOutError) << bad.toStdString();
    EXPECT_THROW(EmptyDirectory(dir, QStringLiteral("../*.tmp")), EInOutError);
    EXPECT_THROW(EmptyDirectory(dir, QStringLiteral("..\\*.tmp")), EInOutError);
    EXPECT_TRUE(QFile::exists(tmp.path() + QStringLiteral("/outside.tmp")));
    // A directory that does not exist has nothing to delete and counts as success.
    EXPECT_TRUE(EmptyDirectory(tmp.path() + QStringLiteral("/missing"), QStringLiteral("*")));
}

TEST_F(Codes, dialogsGoThroughTheHook)
{
    EXPECT_EQ(SelectFileName(QStringLiteral("/data/*.dbf")), QString()); // no GUI: cancelled
    QList<TFileDialogRequest> seen;
    SetFileDialogHook([&](const TFileDialogRequest &r) {
        seen.append(r);
        return QStringLiteral("/chosen");
    });
    EXPECT_EQ(SelectFileName(QStringLiteral("/data/*.dbf")), QStringLiteral("/chosen"));
    EXPECT_EQ(SaveFileName(QStringLiteral("/out/report.csv")), QStringLiteral("/chosen"));
    EXPECT_EQ(SelectNetDirectory(QStringLiteral("Vyberte adresář")), QStringLiteral("/chosen"));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].kind, TFileDialogRequest::OpenFile);
    EXPECT_EQ(seen[0].initialDir, QStringLiteral("/data/"));
    EXPECT_EQ(seen[0].filter, QStringLiteral("*.dbf|*.dbf"));
    EXPECT_EQ(seen[0].defaultExt, QStringLiteral("dbf"));
    EXPECT_EQ(seen[1].kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(seen[1].fileName, QStringLiteral("report.csv"));
    EXPECT_TRUE(seen[1].promptOverwrite);
    EXPECT_EQ(seen[2].kind, TFileDialogRequest::SelectDirectory);
    EXPECT_EQ(seen[2].title, QStringLiteral("Vyberte adresář"));
    EXPECT_EQ(BrowserCallBack(nullptr, 0, 0, 0), 0);
}

TEST_F(Codes, openDialogsOfferEveryNameOfTheKindAndAllFiles_otherFiltersStayAsGiven)
{
    QString filter;
    // The hook keeps the filter and returns the empty text, which counts as a cancelled dialog.
    SetFileDialogHook([&](const TFileDialogRequest &r) {
        filter = r.filter;
        return QString();
    });
    // An open dialog widens a known extension to its related ones, with spaces between them in the
    // label and semicolons in the mask, and adds an entry for all files unless the filter has one,
    // as in the third case. An extension without relatives and a filter for saving stay as given.
    const struct {
        TFileDialogRequest::Kind kind;
        const char *given;
        const char *offered;
    } cases[] = {
        {TFileDialogRequest::OpenFile, "*.sqlite|*.sqlite",
         "*.db *.sqlite *.sqlite3 *.db3|*.db;*.sqlite;*.sqlite3;*.db3|All files (*)|*"},
        {TFileDialogRequest::OpenFile, "Backups (*.gbk)|*.gbk",
         "Backups (*.gbk *.fbk)|*.gbk;*.fbk|All files (*)|*"},
        {TFileDialogRequest::OpenFile, "*.gdb|*.gdb|All|*", "*.gdb *.fdb *.ib|*.gdb;*.fdb;*.ib|All|*"},
        {TFileDialogRequest::OpenFile, "*.dbf|*.dbf", "*.dbf|*.dbf"},
        {TFileDialogRequest::SaveFile, "*.sqlite|*.sqlite", "*.sqlite|*.sqlite"},
    };
    for (const auto &c : cases) {
        TFileDialogRequest request;
        request.kind = c.kind;
        request.filter = QString::fromLatin1(c.given);
        RunFileDialog(request);
        EXPECT_EQ(filter, QString::fromLatin1(c.offered)) << c.given;
    }
    SetFileDialogHook(nullptr);
}

TEST_F(Codes, passwordScramblerRoundTrips)
{
    const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("masterkey"),
                             QStringLiteral("Heslo ěščř!"), QString(255, u'x')};
    for (const QString &t : texts) {
        const QString plain = EncodePasswd(t);
        const QString adv = AdvEncodePasswd(t);
        // Even the empty text gives at least 32 characters, so the length does not tell how short
        // a password is.
        EXPECT_GE(plain.size(), 32);
        // The text must not be readable inside the result. Texts of up to three characters are
        // left out, as they could turn up among the letters by chance.
        EXPECT_FALSE(t.size() > 3 && plain.contains(t));
        EXPECT_EQ(DecodePasswd(plain), t);
        EXPECT_EQ(AdvDecodePasswd(adv), t);
        // Both forms consist of plain ASCII letters only.
        for (QChar c : plain + adv)
            EXPECT_TRUE(c.isLetter() && c.unicode() < 0x80);
    }
    // Only the first 255 characters are kept, so 300 go in and 255 come back.
    EXPECT_EQ(DecodePasswd(EncodePasswd(QString(300, u'y'))), QString(255, u'y'));
    // Short or foreign input decodes to something without failing.
    EXPECT_EQ(DecodePasswd(QStringLiteral("ab")), QString());
    EXPECT_EQ(AdvDecodePasswd(QStringLiteral("")), QString());
    EXPECT_NO_THROW(DecodePasswd(QStringLiteral("!!!!€€€€")));
    EXPECT_NO_THROW(AdvDecodePasswd(QStringLiteral("zzzzzzzzzzzz")));
}
