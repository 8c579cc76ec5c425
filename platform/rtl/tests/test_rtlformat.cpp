/*
 * Runs Format over tables of format string, arguments and expected text. The good cases cover
 * width, precision, argument index and the number styles. The bad ones must raise EConvertError
 * with the whole format string in its message, and arguments left over must do no harm.
 */
#include <gtest/gtest.h>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlformat.h"

TEST(Format, directivesAsDelphiPrintsThem)
{
    // The decimal comma, the no-break space between thousands and the Kč all come from the default
    // settings.
    ResetFormatSettings();
    // An index also sets where the next plain directive goes on: %1:s takes b, %0:s takes a, and
    // the %s after them takes argument 1, b again. A * takes its width from the arguments, so 4
    // and 7 give 7 in four places. Halves round away from zero, 0.25 to 0,3.
    struct Case {
        const char *format;
        QList<QVariant> args;
        const char *text;
    } cases[] = {
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"[%5s]", {QStringLiteral("ab")}, "[   ab]"},
        {"[%-5s]", {QStringLiteral("ab")}, "[ab   ]"},
        {"[%.2s]", {QStringLiteral("abcd")}, "[ab]"},
        {"%d", {42}, "42"},
        {"%d", {qint64(-9000000000)}, "-9000000000"},
        {"%.4d", {-42}, "-0042"},
        {"%3d|", {5}, "  5|"},
        {"%*d", {4, 7}, "   7"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%f", {1.5}, "1,50"},
        {"%.1f", {0.25}, "0,3"},
        {"%.0f", {2.5}, "3"},
        {"%6.2f", {3.14159}, "  3,14"},
        {"%f", {3}, "3,00"},
        {"%n", {1234.5}, "1\u00A0234,50"},
        {"%m", {12.5}, "12,50 Kč"},
        {"%g", {0.5}, "0,5"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {1234.5}, "1,23E+003"},
        {"100%%", {}, "100%"},
        {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
        {"%0:-4s|", {QStringLiteral("a")}, "a   |"},
        {"%s=%d", {QStringLiteral("x"), 1}, "x=1"},
        {"%S %D", {QStringLiteral("up"), 3}, "up 3"},
        {"%s", {QByteArray("bytes")}, "bytes"},
        {"%s", {QChar(u'č')}, "č"},
        {"Chyba: %s", {QStringLiteral("Žluťoučký")}, "Chyba: Žluťoučký"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text)) << c.format;
}

TEST(Format, aBadFormatOrArgumentRaisesAClearError)
{
    // Types are not converted to fit, so 5 is refused for %s and 1.5 for %d; the one widening
    // accepted above is a whole number for %f.
    struct Case {
        const char *format;
        QList<QVariant> args;
    } cases[] = {
        {"%s", {}},                       // missing argument
        {"%s %s", {QStringLiteral("a")}}, // one too few
        {"%d", {QStringLiteral("a")}},    // string for an integer
        {"%d", {1.5}},                    // float for an integer
        {"%s", {5}},                      // integer for a string
        {"%f", {QStringLiteral("1")}},
        {"%q", {1}},                     // unknown directive
        {"abc %", {}},                   // lone percent at the end
        {"%5", {1}},                     // width without a type
        {"%.s", {QStringLiteral("a")}},  // precision without digits
        {"%3:s", {QStringLiteral("a")}}, // index past the arguments
        {"%*d", {QStringLiteral("x"), 1}},
        {"%99999999999d", {1}}, // absurd width
    };
    for (const Case &c : cases) {
        try {
            Format(QString::fromUtf8(c.format), c.args);
            // Reached only when Format returns. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted " << c.format;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument")
                                       .arg(QString::fromUtf8(c.format)));
        }
    }
}

TEST(Format, surplusArgumentsAreIgnored)
{
    EXPECT_EQ(Format(QStringLiteral("%s"), {QStringLiteral("a"), 2}), QStringLiteral("a"));
    EXPECT_EQ(Format(QStringLiteral("plain"), {}), QStringLiteral("plain"));
}
