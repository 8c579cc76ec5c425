/*
 * Checks the conversions between text and integers, floats, dates and times, along with rounding
 * and the loading of format settings from the user's locale. A TDateTime counts days from 30
 * December 1899 and holds the time as a fraction of a day, so the tests build their values as
 * EncodeDate plus EncodeTime. Parsing and printing both read the one FormatSettings object, and
 * most expected texts rest on its Czech defaults: decimal comma, day before month. Tests that
 * change the settings do so before the calls they check.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <limits>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtluser.h"

namespace
{

// Resetting on both sides keeps a test independent of what ran before it and keeps its own
// changes, such as another decimal separator, from reaching a later one.
class Convert : public ::testing::Test
{
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

} // namespace

// A sign may stand before a hexadecimal prefix: "-$10" is -16. Hexadecimal digits may fill all 32
// bits, so "$FFFFFFFF" is -1, while the decimal 2147483648 is out of range.
TEST_F(Convert, StrToInt_acceptsDelphiSyntax)
{
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  -17 ", -17},
        {"+5", 5},
        {"$FF", 255},
        {"0x1f", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"$FFFFFFFF", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(Convert, StrToInt_rejectsWithTheTextInTheMessage)
{
    // Includes a prefix without digits, one step past either end of the range, and a hexadecimal
    // number that needs 33 bits.
    const char *bad[] = {"",  "  ", "abc", "12a", "1 2",       "2147483648", "-2147483649",
                         "$", "0x", "1,5", "--1", "$1FFFFFFFF"};
    for (const char *text : bad) {
        try {
            StrToInt(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError &e) {
            // The message quotes the input as it was typed, so the text of two spaces keeps them.
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(text)));
        }
    }
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 7), 7);
    EXPECT_EQ(StrToIntDef(QStringLiteral("8"), 7), 8);
}

TEST_F(Convert, StrToInt64_coversTheWholeRange)
{
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    // The lowest value has no positive counterpart: its digits alone exceed the maximum by one, so
    // they cannot be read as a positive qint64 and then negated.
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
    // Overflow counts as invalid text and gives the default, not a clipped number.
    EXPECT_EQ(StrToInt64Def(QStringLiteral("99999999999999999999"), -1), -1);
    EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
    // The second argument is a minimum width: 255 is padded to four digits, while -1 keeps all
    // sixteen digits of its 64-bit form although two were asked for.
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

TEST_F(Convert, StrToFloat_usesTheDecimalSeparatorOfTheSettings)
{
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"1,5", 1.5},  {" -0,25 ", -0.25}, {"3", 3},  {",5", 0.5},   {"1,", 1},
        {"1E3", 1000}, {"2,5e-2", 0.025},  {"+7", 7}, {"1e-999", 0}, {"0,0000001e-400", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(StrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
    // Too large is an error, too small is not: "0,001e400" is 1e397, beyond a double, and throws,
    // while "1e-999" above becomes 0. A point is refused while the separator is a comma, and so is
    // a space between thousands.
    const char *bad[] = {"", "1.5", "1,5,6", "e5", "1E", "abc", "1 000", "1e999", "0,001e400"};
    for (const char *text : bad)
        EXPECT_THROW(StrToFloat(QString::fromUtf8(text)), EConvertError) << text;
    // The new separator holds from the next call on, and the comma stops being accepted: the last
    // line gets its default.
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("1,5"), -1), -1);
}

// The exponent form starts where 15 digits no longer hold the integer part: 1e14 has 15 digits and
// is printed in full, 1e15 has 16. Small numbers change between 0.00001 and 0.000001. Rounding to
// 15 digits also hides binary noise, so 0.1 + 0.2 prints as 0,3.
TEST_F(Convert, FloatToStr_prints15SignificantDigitsInGeneralFormat)
{
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {0.1, "0,1"},
        {1e20, "1E20"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {123456789012345678.0, "1,23456789012346E17"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1,5E-7"},
        {0.1 + 0.2, "0,3"},
        {100, "100"},
        {std::nan(""), "NAN"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.text)) << c.text;
}

// The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
// 2,67. Rounding to 15 significant digits first restores 2.675, and the half then goes away from
// zero to 2,68. A negative value that rounds to zero loses its sign: -0.001 gives 0,00.
TEST_F(Convert, FloatToStrF_fixedRoundsHalfAwayFromZeroOnThePrintedDigits)
{
    struct Case {
        double value;
        int digits;
        const char *text;
    } cases[] = {
        {2.5, 0, "3"},         {-2.5, 0, "-3"},  {0.125, 2, "0,13"},  {2.675, 2, "2,68"},  {1.005, 2, "1,01"},
        {1.5, 0, "2"},         {0.5, 0, "1"},    {-0.001, 2, "0,00"}, {9.995, 2, "10,00"}, {0, 3, "0,000"},
        {1234.5, 1, "1234,5"}, {0.05, 1, "0,1"}, {99.5, 0, "100"},    {-0.5, 0, "-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStrF(c.value, TFloatFormat::ffFixed, 15, c.digits), QString::fromUtf8(c.text))
            << c.value << " " << c.digits;
    // More integer digits than the precision: scientific.
    EXPECT_EQ(FloatToStrF(1e20, TFloatFormat::ffFixed, 15, 2), QStringLiteral("1,00000000000000E+020"));
}

TEST_F(Convert, FloatToStrF_otherFormats)
{
    // Thousands are parted by a no-break space, U+00A0; an ordinary space would not match.
    EXPECT_EQ(FloatToStrF(1234567.891, TFloatFormat::ffNumber, 15, 2),
              QStringLiteral("1\u00A0234\u00A0567,89"));
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffNumber, 15, 0), QStringLiteral("-1\u00A0235"));
    // For the exponent format the precision counts significant digits and the last argument is the
    // least number of exponent digits: 4 and 2 turn 1234.5 into 1,235E+03, while 0 leaves the
    // exponent unpadded in E-4.
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2), QStringLiteral("1,235E+03"));
    EXPECT_EQ(FloatToStrF(0.00012, TFloatFormat::ffExponent, 3, 0), QStringLiteral("1,20E-4"));
    EXPECT_EQ(FloatToStrF(12.5, TFloatFormat::ffCurrency, 15, 2), QStringLiteral("12,50 Kč"));
    EXPECT_EQ(FloatToStrF(123.456, TFloatFormat::ffGeneral, 4, 0), QStringLiteral("123,5"));
}

// Not the rule of FloatToStrF: 2.5 gives 2 here but prints as 3 there. Code that needs the number
// and the printed text to agree cannot mix the two.
TEST_F(Convert, Round_roundsHalvesToEvenWhileTruncCutsTowardsZero)
{
    struct Case {
        double value;
        qint64 round, trunc;
    } cases[] = {
        {0.5, 0, 0},    {1.5, 2, 1},
        {2.5, 2, 2},    {-0.5, 0, 0},
        {-1.5, -2, -1}, {-2.5, -2, -2},
        {2.4999, 2, 2}, {2.5001, 3, 2},
        {-2.7, -3, -2}, {1e15 + 0.5, 1000000000000000, 1000000000000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Round(c.value), c.round) << c.value;
        EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
    }
    // 1e19 is above the qint64 maximum of about 9.22e18; it must throw, since converting such a
    // double to an integer is undefined in C++.
    EXPECT_THROW(Round(1e19), EConvertError);
    EXPECT_THROW(Trunc(std::nan("")), EConvertError);
}

TEST_F(Convert, EncodeDate_countsDaysFrom30December1899)
{
    // Day 0 is the base date itself, so 1 January 1900 is day 2 and earlier dates are negative.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2004, 3, 12), 38058);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_THROW(EncodeDate(2004, 2, 30), EConvertError);
    EXPECT_THROW(EncodeDate(2003, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 above.
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
    EXPECT_EQ(DaysInAMonth(2004, 2), 29);
    EXPECT_EQ(DaysInAMonth(2004, 12), 31);
    // Days of the week count from Sunday as 1, unlike QDate, where Monday is 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2004, 3, 14)), 1); // a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2004, 3, 15)), 2);
}

TEST_F(Convert, DecodeDateTime_roundsToTheMillisecondWithoutSpillingA24thHour)
{
    int y, m, d, h, n, s, z;
    // About a thousandth of a millisecond before midnight. Rounding makes it a full day, which has
    // to carry into the date: 13 March at 0:00, not 12 March at 24:00. DecodeDate and DecodeTime
    // are called separately, so both have to round alike.
    const TDateTime almostMidnight = EncodeDate(2004, 3, 12) + 0.99999999999;
    DecodeDate(almostMidnight, y, m, d);
    DecodeTime(almostMidnight, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(2004, 3, 13));
    // The weighted sum is zero only when all four parts, none of them negative, are zero.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 0);

    const TDateTime t = EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 30, 250);
    DecodeTime(t, h, n, s, z);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(n, 15);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(z, 250);
    // Before 1899: the time is a fraction after the (negative) date.
    DecodeDate(-1.25, y, m, d);
    // The whole part gives the day, -1, and the fraction counts forward from it without its sign:
    // 0.25 is 6:00. Rounding down to day -2 with 0.75 would be wrong.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST_F(Convert, DateToStr_followsTheCzechShortFormat)
{
    const TDateTime d = EncodeDate(2004, 3, 5);
    EXPECT_EQ(DateToStr(d), QStringLiteral("5.3.2004"));
    // A value at exactly midnight prints without its time.
    EXPECT_EQ(DateTimeToStr(d), QStringLiteral("5.3.2004"));
    EXPECT_EQ(DateTimeToStr(d + EncodeTime(10, 5, 0, 0)), QStringLiteral("5.3.2004 10:05:00"));
    EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 7, 0)), QStringLiteral("9:05:07"));
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    FormatSettings().DateSeparator = u'-';
    EXPECT_EQ(DateToStr(d), QStringLiteral("2004-03-05"));
}

// The slash stands for the date separator of the settings, hence the points in "2004.03.05". Text
// in single or double quotes is copied as it is, am/pm turns the hour to the 12-hour clock, and
// "ddddd", "c" and "t" stand for whole formats from the settings.
TEST_F(Convert, FormatDateTime_patterns)
{
    const TDateTime v = EncodeDate(2004, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char *format, *text;
    } cases[] = {
        {"dd.mm.yyyy", "05.03.2004"},        {"d.m.yy", "5.3.04"},
        {"hh:nn:ss.zzz", "14:07:09.045"},    {"h:mm", "14:07"}, // m after h is the minute
        {"dddd d. mmmm", "pátek 5. březen"}, {"ddd mmm", "pá bře"},
        {"yyyy/mm/dd", "2004.03.05"},        {"'dne' d \"v\" h", "dne 5 v 14"},
        {"h:nn am/pm", "2:07 pm"},           {"ddddd", "5.3.2004"},
        {"c", "5.3.2004 14:07:09"},          {"t", "14:07"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), v), QString::fromUtf8(c.text)) << c.format;
}

TEST_F(Convert, StrToDate_isLenientAndTheYearIsOptional)
{
    // A date without a year means the current one, so the expected value comes from the clock.
    const int year = QDate::currentDate().year();
    struct Case {
        const char *text;
        QDate date;
    } cases[] = {
        {"5.3.2004", QDate(2004, 3, 5)},     {"05.03.2004", QDate(2004, 3, 5)},
        {" 5. 3. 2004 ", QDate(2004, 3, 5)}, {"5/3/2004", QDate(2004, 3, 5)},
        {"5-3-2004", QDate(2004, 3, 5)},     {"5.3", QDate(year, 3, 5)},
        {"5.3.", QDate(year, 3, 5)},         {"5.3.04", QDate(2004, 3, 5)},
        {"5.3.49", QDate(2049, 3, 5)},       {"5.3.50", QDate(1950, 3, 5)},
        {"29.2.2000", QDate(2000, 2, 29)},   {"1.1.1", QDate(2001, 1, 1)},
    };
    // Points, slashes and hyphens all part the date whatever the separator in the settings, and
    // spaces around the parts are ignored. Short years split between 49, read as 2049, and 50,
    // read as 1950.
    for (const Case &c : cases)
        EXPECT_EQ(DateTimeToQDate(StrToDate(QString::fromUtf8(c.text))), c.date) << c.text;
    // Day and month are both required, an empty part is not skipped ("5..2004"), and nothing may
    // follow the date.
    const char *bad[] = {"", "5", "31.2.2004", "5.13.2004", "a.b.c", "5.3.2004 x", "0.3.2004", "5..2004"};
    for (const char *text : bad) {
        try {
            StrToDate(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(QString::fromUtf8(text)));
        }
    }
}

TEST_F(Convert, StrToDate_followsTheOrderOfTheShortFormat)
{
    FormatSettings().ShortDateFormat = QStringLiteral("M/d/yyyy");
    // The order of the parts comes from the short format: month first makes this 5 March, where
    // the Czech order would read 3 May. DateSeparator is still the Czech one, yet the slash is
    // accepted.
    EXPECT_EQ(DateTimeToQDate(StrToDate(QStringLiteral("3/5/2004"))), QDate(2004, 3, 5));
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    EXPECT_EQ(DateTimeToQDate(StrToDate(QStringLiteral("2004-03-05"))), QDate(2004, 3, 5));
}

TEST_F(Convert, StrToDateTime_dateWithOptionalTimeOrTimeAlone)
{
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12.3.2004 10:15:00")),
                     EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12.3.2004 10:15")),
                     EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12.3.2004")), EncodeDate(2004, 3, 12));
    // A time alone gives just the fraction, on day 0. The digits after the comma are a decimal
    // part of the second: ",5" is 500 ms, not 5.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("10:15:30,5")), EncodeTime(10, 15, 30, 500));
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("2:05 PM")), EncodeTime(14, 5, 0, 0));
    // Twelve am is hour 0, whereas 2:05 PM above gains twelve hours.
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("12:00 am")), 0);
    EXPECT_THROW(StrToDateTime(QStringLiteral("12.3.2004 25:00")), EConvertError);
    EXPECT_THROW(StrToDateTime(QStringLiteral("12.3.2004 10:15 x")), EConvertError);
    // A bare number is no time; the hour needs its minutes.
    EXPECT_THROW(StrToTime(QStringLiteral("10")), EConvertError);
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("nonsense"), v));
    // Round trip through the printed form.
    const TDateTime t = EncodeDate(2026, 12, 14) + EncodeTime(8, 9, 10, 0);
    // The printed form ends at the seconds, so the value has no milliseconds to lose.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t)), t);
}

TEST_F(Convert, QtConversions_keepDateAndTime)
{
    const QDateTime qt(QDate(2004, 3, 12), QTime(10, 15, 30, 250));
    const TDateTime v = QDateTimeToDateTime(qt);
    // The fraction of a day is seldom exact in binary, so the way back has to round to the
    // millisecond for this equality to hold.
    EXPECT_EQ(DateTimeToQDateTime(v), qt);
    EXPECT_EQ(QDateToDateTime(QDate(1899, 12, 30)), 0);
    // The date is the whole part: 2.75 stays on day 2 and is not rounded up to day 3.
    EXPECT_EQ(DateTimeToQDate(2.75), QDate(1900, 1, 1));
}

namespace
{

// Sets the environment variables for the test and restores them afterwards.
class ScopedEnv
{
public:
    // All four variables are cleared before the given ones are set; otherwise the locale of the
    // machine running the tests could decide a case that names only some of them.
    ScopedEnv(std::initializer_list<std::pair<const char *, const char *>> aValues)
    {
        for (const char *name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
            m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
        for (const auto &[name, value] : aValues)
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A null value marks a variable that was not set; it is removed again, not left behind as
        // an empty one.
        for (const auto &[name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

private:
    QList<std::pair<const char *, QByteArray>> m_saved;
};

} // namespace

TEST_F(Convert, UserFormatSettings_followTheUsersLocale_andAreCzechWhereItGivesNone)
{
    // Chosen so that mistakes show: 4 March becomes 3 April when day and month are swapped, and 21
    // hours tells the 24-hour clock from AM/PM.
    const TDateTime evening = EncodeDate(2026, 3, 4) + EncodeTime(21, 5, 9, 0);
    struct Case {
        std::initializer_list<std::pair<const char *, const char *>> env;
        const char *number;   // 12.5 typed as the user writes it
        const char *printed;  // FloatToStr(12.5)
        const char *date;     // DateToStr of 4 March 2026
        const char *dateTime; // DateTimeToStr at 21:05:09
    } cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, "12.5", "12.5", "3/4/2026", "3/4/2026 9:05:09 PM"},
        {{{"LANG", "de_DE.UTF-8"}}, "12,5", "12,5", "04.03.2026", "04.03.2026 21:05:09"},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "12,5", "12,5", "4.3.2026", "4.3.2026 21:05:09"},
        {{{"LANG", "POSIX"}}, "12,5", "12,5", "4.3.2026", "4.3.2026 21:05:09"},
        {{}, "12,5", "12,5", "4.3.2026", "4.3.2026 21:05:09"},
        // Each category on its own: English numbers, Czech dates.
        {{{"LANG", "C"}, {"LC_NUMERIC", "en_US.UTF-8"}}, "12.5", "12.5", "4.3.2026", "4.3.2026 21:05:09"},
    };
    for (const Case &c : cases) {
        // A category whose locale is C or missing leaves its settings untouched, so without this
        // reset the C.UTF-8 case would still show the German formats of the case before it.
        ResetFormatSettings();
        {
            // The environment matters only while the settings load; it is restored at the end of
            // this block, and the checks below use the loaded settings.
            ScopedEnv env(c.env);
            LoadUserFormatSettings();
        }
        const std::string label = c.number + std::string(" / ") + c.date;
        EXPECT_EQ(StrToFloat(QString::fromUtf8(c.number)), 12.5) << label;
        EXPECT_EQ(FloatToStr(12.5), QString::fromUtf8(c.printed)) << label;
        EXPECT_EQ(DateToStr(evening), QString::fromUtf8(c.date)) << label;
        EXPECT_EQ(DateTimeToStr(evening), QString::fromUtf8(c.dateTime)) << label;
        // What is printed reads back.
        EXPECT_EQ(StrToDate(QString::fromUtf8(c.date)), EncodeDate(2026, 3, 4)) << label;
        EXPECT_DOUBLE_EQ(StrToDateTime(QString::fromUtf8(c.dateTime)), evening) << label;
    }
    ResetFormatSettings();
    {
        ScopedEnv env({{"LANG", "en_US.UTF-8"}});
        LoadUserFormatSettings();
    }
    EXPECT_THROW(StrToFloat("12,5"), EConvertError);
    // The pattern is stored in lower case and with a four-digit year.
    EXPECT_EQ(FormatSettings().ShortDateFormat, "m/d/yyyy");
    EXPECT_EQ(FormatSettings().LongMonthNames[0], "January");
    // Index 0 is Sunday, in step with DayOfWeek, where Sunday is 1. QLocale numbers Sunday as 7,
    // so the names cannot be copied over in its order.
    EXPECT_EQ(FormatSettings().ShortDayNames[0], "Sun");
}
