/*
 * Checks the conversion of bytes between numbered Czech character sets, where the calls pair 3
 * with IBM852 and 4 with windows-1250, and 1 stands for text without diacritics. Expected bytes
 * come from EncodeCodePage or are written out, so the conversion is not only compared with itself.
 */
#include <gtest/gtest.h>

#include "rtl.h"
#include "zqconv.h"

TEST(ZqConv, Transfer)
{
    const QString czech = QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy, ŘÍŠE Ľ ĺ ô ä ü Ö");
    const QByteArray cp1250 = EncodeCodePage(czech, QStringLiteral("windows-1250"));
    const QByteArray cp852 = EncodeCodePage(czech, QStringLiteral("IBM852"));
    EXPECT_EQ(Transfer(4, 1, EncodeCodePage(QStringLiteral("Žluťoučký kůň"), QStringLiteral("windows-1250"))),
              QByteArray("Zlutoucky kun"));
    EXPECT_EQ(Transfer(3, 4, QByteArray("\xFD")), QByteArray("\xF8"));
    EXPECT_EQ(Transfer(4, 3, cp1250), cp852);
    EXPECT_EQ(Transfer(3, 4, cp852), cp1250);
    // Kamenický: a round trip through it, and its own bytes for a few letters.
    const QByteArray kam = Transfer(4, 2, cp1250);
    EXPECT_EQ(Transfer(2, 4, kam), cp1250);
    EXPECT_EQ(Transfer(4, 2, QByteArray("\x8A\xE8\xF8")), QByteArray("\x9B\x87\xA9")); // Š č ř
    EXPECT_EQ(Transfer(2, 1, kam), Transfer(4, 1, cp1250));
    // The 45th position.
    EXPECT_EQ(Transfer(3, 2, QByteArray("\xF5")), QByteArray("\xAD"));
    // Nothing changes.
    EXPECT_EQ(Transfer(1, 4, QByteArray("zlutoucky")), QByteArray("zlutoucky"));
    EXPECT_EQ(Transfer(4, 4, cp1250), cp1250);
    // A set number outside 1 to 4 on either side, here 0 and 5, returns the input unchanged.
    EXPECT_EQ(Transfer(0, 4, cp1250), cp1250);
    EXPECT_EQ(Transfer(4, 5, cp1250), cp1250);
    EXPECT_EQ(Transfer(4, 1, QByteArray()), QByteArray());
    // A byte the conversion does not map passes through as it is.
    EXPECT_EQ(Transfer(4, 3, QByteArray("abc 123 \x80")), QByteArray("abc 123 \x80"));
}
