// Exact decimals kept as text: rounded half away from zero once, digit for digit past what a
// double keeps.
#include "rtldecimaltext.h"

#include <gtest/gtest.h>

#include "rtlconvert.h"

// 1.0049999999 must give 1.00; rounding first to 1.005 and then again would give 1.01. The text
// 1.005 itself gives 1.01, though the nearest double lies just below it. A result of zero drops
// its minus, and text that is no number, or has an absurd exponent, gives an empty string.
TEST(DecimalText, RoundsOnceAndWritesTheGivenDecimals)
{
    ResetFormatSettings(); // the decimal comma
    const struct {
        const char *text;
        int decimals;
        QChar separator;
        const char *expected;
    } cases[] = {
        {"99999999999999.99", 2, u',', "99999999999999,99"},
        {"1234567890123456789012,34", 2, u'.', "1234567890123456789012.34"},
        {"99999999999999.995", 2, u'.', "100000000000000.00"},
        {"1.005", 2, u'.', "1.01"},
        {"1.0049999999", 2, u'.', "1.00"},
        {"-0.005", 2, u'.', "-0.01"},
        {"-0.004", 2, u'.', "0.00"},
        {"+7", 3, u'.', "7.000"},
        {"2.5", 0, u'.', "3"},
        {"1e3", 1, u'.', "1000.0"},
        {"1.5E-2", 2, u'.', "0.02"},
        {" 000123.4 ", 1, u'.', "123.4"},
        {".5", 1, u'.', "0.5"},
        {"12x", 2, u'.', ""},
        {"", 2, u'.', ""},
        {"-", 2, u'.', ""},
        {"1.2.3", 2, u'.', ""},
        {"1e99999", 2, u'.', ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecimalText(QString::fromLatin1(c.text), c.decimals, c.separator),
                  QLatin1String(c.expected))
            << c.text;
}

// Empty means that a double is enough. Zeros at the end of the decimals do not count, so 12,5 with
// many zeros is short, while the zeros of a long whole number do.
TEST(DecimalText, LongDecimalText_onlyForMoreDigitsThanADoubleKeeps)
{
    // The inputs are written with the decimal comma of the default settings; the results have a
    // point.
    ResetFormatSettings();
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"99999999999999,99", "99999999999999.99"},
        {"-1234567890123456789012,34", "-1234567890123456789012.34"},
        {"0,1234567890123456", "0.1234567890123456"},
        {"1000000000000000000000", "1000000000000000000000"},
        {"123456789012345", ""},
        {"12,50000000000000000000", ""},
        {"1E30", ""},
        {"abc", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LongDecimalText(QString::fromLatin1(c.text)), QLatin1String(c.expected)) << c.text;
}
