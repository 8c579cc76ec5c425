// The fast number and date formatting gives exactly the text of the general formatter.
#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

#include "rtlconvert.h"
#include "rtlconvertgeneral.h"
#include "rtlexceptions.h"

namespace
{

// The tests change the shared FormatSettings (separators, patterns, the AM text), so each one
// starts from the defaults and puts them back. Without this a test's result would depend on which
// tests ran before it in the same process.
class ConvertFast : public ::testing::Test
{
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// Reads a 64-bit pattern as the double with those bits; 0x3FF0000000000000 gives 1.0. Copying the
// bytes is the defined way to do this, while a cast pointer would break the aliasing rules.
double fromBits(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// FloatToStr against the general formatter for one value, with both decimal separators.
void expectSameFloat(double value)
{
    // The loop ends with the point as separator, so a caller that then expects a decimal comma has
    // to set it again.
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        FormatSettings().DecimalSeparator = sep;
        // A failed ASSERT leaves only this helper, and the caller's loop goes on to its next
        // value. The value is printed in hexadecimal because neighbouring doubles can look alike
        // in rounded decimals.
        ASSERT_EQ(FloatToStr(value).toStdString(), rtl::FloatToStrGeneral(value).toStdString())
            << std::hexfloat << value << " separator " << char(sep.unicode());
    }
}

// Every way a date-time can be written, fast or not, against the general interpreter.
void expectSameDate(TDateTime value, const QStringList &formats)
{
    // The settings are read through a reference at the time of the call, so the expected texts
    // follow whatever patterns the test has just set. With an empty list of formats the three
    // checks below the loop still run.
    const TFormatSettings &fs = FormatSettings();
    for (const QString &format : formats)
        ASSERT_EQ(FormatDateTime(format, value).toStdString(),
                  rtl::FormatDateTimeGeneral(format, value).toStdString())
            << qPrintable(format) << " " << value;
    ASSERT_EQ(DateToStr(value).toStdString(),
              rtl::FormatDateTimeGeneral(fs.ShortDateFormat, value).toStdString())
        << value;
    ASSERT_EQ(TimeToStr(value).toStdString(),
              rtl::FormatDateTimeGeneral(fs.LongTimeFormat, value).toStdString())
        << value;
    ASSERT_EQ(DateTimeToStr(value).toStdString(),
              rtl::FormatDateTimeGeneral(QStringLiteral("c"), value).toStdString())
        << value;
}

// Built once and kept, because it is passed for every pair of date and time in the grid below.
// Upper and lower case, repeated letters, an m after an h, an unclosed quote and a character
// outside Latin-1 are mixed on purpose.
const QStringList &numberFormats()
{
    static const QStringList formats = {
        QString(), QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("d.M.yyyy"),
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("d/m/yy"), QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"),
        QStringLiteral("YYYY/MM/DD H:N:S.Z"), QStringLiteral("yyyyy y"), QStringLiteral("h:mm m hh:m mmm"),
        QStringLiteral("h:nn:ss z zz zzzz"), QStringLiteral("'dne' d \"v\" h 'unclosed"),
        QStringLiteral("d. m. yyyy (x, q, ∑)"), QStringLiteral("h 'x' m"), QStringLiteral("a b e f"),
        // Left to the general interpreter: names, am/pm, nested patterns.
        QStringLiteral("dddd d. mmmm yyyy"), QStringLiteral("ddd mmm"), QStringLiteral("h:nn am/pm"),
        QStringLiteral("h:nn A/P"), QStringLiteral("hh ampm"), QStringLiteral("ddddd t"),
        QStringLiteral("dddddd tt"), QStringLiteral("c t")};
    return formats;
}

} // namespace

TEST_F(ConvertFast, FloatToStr_writesTheTextOfTheGeneralFormatter)
{
    const double denormalMin = std::numeric_limits<double>::denorm_min();
    // Values gather where the text changes its form. 999999999999999.9 has 16 digits and rounds at
    // 15 to 1E15, and 0.000099999999999999995 rounds up to 0.0001. 9007199254740993 is 2^53 + 1,
    // which no double holds, so the nearest one is tested.
    const double values[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             7,
                             10,
                             100,
                             123456789,
                             999999999999999,
                             1e15,
                             -1e15,
                             1e15 + 2,
                             1e16,
                             123456789012345678.0,
                             9007199254740993.0,
                             1e300,
                             -1e300,
                             1.7976931348623157e308,
                             0.1,
                             0.2,
                             0.3,
                             0.1 + 0.2,
                             1.0 / 3,
                             -2.0 / 3,
                             0.5,
                             0.25,
                             2.5,
                             1.5e-5,
                             1e-4,
                             0.0001234,
                             0.00001234,
                             1e-5,
                             9.99999999999999e-5,
                             0.000099999999999999995,
                             999999999999999.9,
                             99999999999999.99,
                             12345.678,
                             3.14159265358979,
                             2.718281828459045,
                             1e-300,
                             2.2250738585072014e-308,
                             denormalMin,
                             -denormalMin,
                             4.9406564584124654e-320,
                             1.5,
                             1.25,
                             1.005,
                             1234567.125,
                             0.015,
                             100.25,
                             999.75,
                             -0.25,
                             1e21,
                             1.23e-10,
                             5e-5,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values)
        expectSameFloat(v);
    // Money amounts as a table holds them, and arbitrary doubles of every exponent.
    for (int cents = -100000; cents <= 100000; cents += 7)
        expectSameFloat(cents / 100.0 + 0.25);
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // value comes back on the next run. Ranges are cut with % because the standard distributions
    // may give other numbers with another library.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        // About one random pattern in 2048 has all exponent bits set, and nearly all of those are
        // NaN. They are skipped; the list above already holds a NaN.
        const double v = fromBits(random());
        if (!std::isnan(v))
            expectSameFloat(v);
    }
    // Decimals of 1 to 17 digits at every scale, and their neighbours a unit in the last place away.
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(random() % 17);
        // The mantissa lies below 10^digits, so with digits = 3 it may be 457, and an exponent of
        // -2 makes the text 457e-2, read as 4.57. Going through strtod gives the double nearest to
        // that decimal, which scaling by a power of ten would not always do.
        const quint64 mantissa = random() % quint64(std::pow(10.0, digits));
        // Runs from -330 to 309, past both ends of a double, so zero, denormal numbers and
        // infinity come up as well.
        const int exponent = int(random() % 640) - 330;
        const double v =
            std::strtod((std::to_string(mantissa) + "e" + std::to_string(exponent)).c_str(), nullptr);
        expectSameFloat(v);
        expectSameFloat(std::nextafter(v, 0.0));
        // The target 2v + 1 lies above any finite v from zero up, so this steps upwards; from 0 it
        // gives the smallest denormal. Infinity stays as it is. A negative v could step the wrong
        // way, but the mantissa has no sign.
        expectSameFloat(std::nextafter(v, 2 * v + 1));
    }
    // Just below a power of ten the digits are all nines, and rounding to 15 of them carries into
    // a new digit and a new exponent. The lowest powers, such as 1e-330, read as zero.
    for (int e = -330; e <= 308; ++e) {
        const double power = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        expectSameFloat(power);
        expectSameFloat(std::nextafter(power, 0.0));
        expectSameFloat(std::nextafter(power, 2 * power + 1));
    }
    // Its own figures, for the reader.
    FormatSettings().DecimalSeparator = u',';
    // Fifteen significant digits are kept. 1.23E-5 is still written out in full while 1.23E-6
    // takes an exponent, which has neither a plus sign nor leading zeros, and minus zero loses its
    // sign.
    EXPECT_EQ(FloatToStr(1.0 / 3), QStringLiteral("0,333333333333333"));
    EXPECT_EQ(FloatToStr(-1e300), QStringLiteral("-1E300"));
    EXPECT_EQ(FloatToStr(0.0000123), QStringLiteral("0,0000123"));
    EXPECT_EQ(FloatToStr(0.00000123), QStringLiteral("1,23E-6"));
    EXPECT_EQ(FloatToStr(-0.0), QStringLiteral("0"));
}

TEST_F(ConvertFast, FormatDateTime_writesTheTextOfTheGeneralInterpreter)
{
    const TDateTime firstDay = EncodeDate(1, 1, 1);
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    // The first and last millisecond of a day are here, since a rounding slip there would show as
    // a wrong date and not only a wrong time.
    const TDateTime times[] = {0,
                               EncodeTime(0, 0, 0, 1),
                               EncodeTime(0, 0, 1, 0),
                               EncodeTime(9, 5, 7, 45),
                               EncodeTime(12, 0, 0, 0),
                               EncodeTime(13, 59, 59, 999),
                               EncodeTime(23, 59, 59, 999),
                               EncodeTime(10, 0, 0, 500)};
    // Day 0 is 30.12.1899. The dates stand on both sides of it, where the number of digits in the
    // year changes, around 29 February in leap and common years, and beyond both ends of the years
    // 1 to 9999.
    const TDateTime dates[] = {firstDay,
                               firstDay + 1,
                               EncodeDate(99, 12, 31),
                               EncodeDate(100, 3, 1),
                               EncodeDate(999, 12, 31),
                               EncodeDate(1000, 1, 1),
                               EncodeDate(1582, 10, 10),
                               -2, // 28.12.1899: negative values keep their time after the date
                               -1,
                               0,
                               1,
                               EncodeDate(1900, 2, 28),
                               EncodeDate(1900, 3, 1),
                               EncodeDate(2000, 2, 29),
                               EncodeDate(2004, 2, 29),
                               EncodeDate(2100, 3, 1),
                               EncodeDate(2026, 12, 15),
                               lastDay,
                               lastDay + 1, // a year past 9999 formats with five digits
                               EncodeDate(9999, 12, 31) + 40000,
                               firstDay - 1, // before the year 1
                               -2000000};
    // Before day 0 the whole part counts days back while the fraction still counts forward through
    // the day. Noon on 28.12.1899 is therefore -2 - 0.5 = -2.5; adding the time would give -1.5,
    // noon on the 29th.
    for (const TDateTime date : dates)
        for (const TDateTime time : times)
            expectSameDate(date < 0 ? date - time : date + time, numberFormats());
    // A value a hair below midnight rounds up to the next day.
    expectSameDate(EncodeDate(2004, 2, 28) + 0.99999999999, numberFormats());
    // Every day of four centuries and a stride through the rest of the range.
    for (TDateTime d = EncodeDate(1900, 1, 1); d <= EncodeDate(2300, 1, 1); d += 1)
        expectSameDate(d, {QStringLiteral("yy d.m.yyyy")});
    // The step moves the time by three hours as well as the date, so eight steps go round the
    // clock. 0.125 is exact in binary, so no error builds up in the sum.
    for (TDateTime d = -2900000; d <= 2900000; d += 97.125)
        expectSameDate(d, {QStringLiteral("yy d.m.yyyy hh:nn:ss.zzz")});
}

TEST_F(ConvertFast, DateFormatting_followsTheSettingsAsTheyChange)
{
    const TDateTime v = EncodeDate(2004, 3, 5) + EncodeTime(14, 7, 9, 45);
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("5.3.2004 14:07:09"));
    // The patterns are read once, yet each change of the settings shows at once.
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    // The / and : in a pattern stand for the separators of the settings, so yyyy/mm/dd comes out
    // as 2004-03-05 and hh:nn:ss as 14.07.09.
    FormatSettings().DateSeparator = u'-';
    FormatSettings().TimeSeparator = u'.';
    FormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
    EXPECT_EQ(DateToStr(v), QStringLiteral("2004-03-05"));
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("2004-03-05 14.07.09"));
    // The AM/PM mark turns the hour to the 12-hour clock, 14 to 2. The time is in the afternoon,
    // so the changed morning text must not appear.
    FormatSettings().LongTimeFormat = QStringLiteral("h:nn:ss AM/PM");
    FormatSettings().TimeAMString = QStringLiteral("dop.");
    EXPECT_EQ(DateTimeToStr(v), QStringLiteral("2004-03-05 2.07.09 PM"));
    // Day and month names come from the settings too, and this pattern takes the place of one made
    // of numbers only.
    FormatSettings().ShortDateFormat = QStringLiteral("dddd d. mmmm");
    EXPECT_EQ(DateToStr(v), QStringLiteral("pátek 5. březen"));
    for (const char *format : {"d.M.yyyy", "m/d/yyyy", "dd.MM.yy", "yyyy-MM-dd", "d. M. yyyy"}) {
        FormatSettings().ShortDateFormat = QString::fromLatin1(format);
        for (const char *time : {"H:mm:ss", "h:mm:ss", "hh:mm", "h:nn:ss t"}) {
            FormatSettings().LongTimeFormat = QString::fromLatin1(time);
            // No formats are passed, so only the functions that take their pattern from the
            // settings are compared, once with a time of day and once at midnight.
            expectSameDate(v, {});
            expectSameDate(EncodeDate(2004, 3, 5), {});
        }
    }
    // Values out of range fail on either path.
    EXPECT_THROW(DateToStr(std::nan("")), EConvertError);
    // The pattern is fixed text and needs no field of the date, yet the value is still checked:
    // 4e6 days lie far beyond the year 9999.
    EXPECT_THROW(FormatDateTime(QStringLiteral("'x'"), 4e6), EConvertError);
    EXPECT_THROW(rtl::FormatDateTimeGeneral(QStringLiteral("'x'"), 4e6), EConvertError);
}

TEST_F(ConvertFast, EncodeDate_countsTheDaysQtCountsForEveryDayOfTheRange)
{
    // The day that TDateTime counts from. QDate carries the Gregorian calendar back to the year 1,
    // so no days are left out in October 1582.
    const QDate base(1899, 12, 30);
    for (QDate d(1, 1, 1); d.year() <= 9999; d = d.addDays(1)) {
        // No date in the range has this number, so a call that returned true without setting the
        // value would fail the comparison.
        TDateTime value = -1e9;
        ASSERT_TRUE(TryEncodeDate(d.year(), d.month(), d.day(), value)) << qPrintable(d.toString());
        ASSERT_EQ(value, double(base.daysTo(d))) << qPrintable(d.toString());
    }
    TDateTime untouched = 7;
    // 1900 divides by 100 but not by 400, so it has no 29 February. A refused date must also leave
    // the caller's variable alone, which the 7 shows after the loop.
    for (const auto &[y, m, d] : {std::tuple{0, 1, 1},
                                  {10000, 1, 1},
                                  {2023, 2, 29},
                                  {1900, 2, 29},
                                  {2024, 4, 31},
                                  {2024, 0, 1},
                                  {2024, 13, 1},
                                  {2024, 1, 0},
                                  {-5, 1, 1}})
        EXPECT_FALSE(TryEncodeDate(y, m, d, untouched)) << y << "-" << m << "-" << d;
    EXPECT_EQ(untouched, 7);
}

TEST_F(ConvertFast, DateToChars_writesDateToStrsText_orNothingWhenItHasNoRoom)
{
    const TDateTime noon = EncodeDate(2024, 12, 31) + EncodeTime(12, 0, 5, 0);
    const TDateTime midnight = EncodeDate(987, 1, 2);
    const char *patterns[] = {"d.M.yyyy", "dd.mm.yyyy", "dddd d. mmmm yyyy", "'a long fixed text' d. m. yyyy",
                              "c"};
    for (const char *pattern : patterns) {
        FormatSettings().ShortDateFormat = QString::fromUtf8(pattern);
        for (const TDateTime value : {noon, midnight}) {
            for (const bool withTime : {false, true}) {
                const QString want = withTime ? DateTimeToStr(value) : DateToStr(value);
                // Room is counted in UTF-16 units: none, one too few, exactly enough, one spare,
                // plenty. Since the exact length has to do, no closing zero may be needed.
                for (qsizetype room :
                     {qsizetype(0), want.size() - 1, want.size(), want.size() + 1, qsizetype(200)}) {
                    char16_t out[200];
                    const char16_t *end = DateToChars(value, withTime, out, room);
                    if (room < want.size()) {
                        EXPECT_EQ(end, nullptr) << pattern << " " << room;
                    } else {
                        // Stops here on null, because the view below is built from both pointers.
                        ASSERT_NE(end, nullptr) << pattern << " " << room;
                        EXPECT_EQ(QStringView(out, end).toString(), want) << pattern << " " << room;
                    }
                }
            }
        }
    }
}
