/*
 * Checks the conversions between QString and 8-bit text, in memory and through files, and the
 * Czech rules for comparing, sorting and changing case. The ANSI code page is one setting for the
 * whole process: the test that changes it puts windows-1250 back, because other tests here compare
 * bytes of that page.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "rtlcodec.h"
#include "rtlexceptions.h"

namespace
{
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
}

TEST(Codec, DecodeText_takesUtf8WhenValidElseWindows1250)
{
    TTextEncoding enc;
    EXPECT_EQ(DecodeText(kCzech.toUtf8(), &enc), kCzech);
    EXPECT_EQ(enc, TTextEncoding::Utf8);

    // A single-byte page gives one byte per character, hence the equal sizes. The byte 0xF8 cannot
    // occur in UTF-8, so decoding has to fall back to windows-1250.
    const QByteArray cp1250 = EncodeText(kCzech, TTextEncoding::Windows1250);
    EXPECT_EQ(cp1250.size(), kCzech.size());
    EXPECT_EQ(uchar(cp1250[1]), 0xF8); // ř
    EXPECT_EQ(DecodeText(cp1250, &enc), kCzech);
    EXPECT_EQ(enc, TTextEncoding::Windows1250);

    // A byte order mark is dropped from the text. Plain ASCII is valid in both encodings and is
    // reported as UTF-8.
    EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBF") + "abc", &enc), QStringLiteral("abc"));
    EXPECT_EQ(enc, TTextEncoding::Utf8);
    EXPECT_EQ(DecodeText(QByteArray("plain"), &enc), QStringLiteral("plain"));
    EXPECT_EQ(enc, TTextEncoding::Utf8);
    EXPECT_EQ(DecodeText(QByteArray()), QString());
}

// The emoji takes two UTF-16 units in a QString, yet it must give one question mark, not two.
TEST(Codec, unencodableCharactersBecomeQuestionMarks)
{
    // "€" is in 1250; "ß" is 1250 too; "日" and "😀" are not; IBM852 lacks "€".
    EXPECT_EQ(ToAnsi(QStringLiteral("a日b😀c")), QByteArray("a?b?c"));
    EXPECT_EQ(ToAnsi(QStringLiteral("€")), QByteArray("\x80"));
    EXPECT_EQ(ToOem(QStringLiteral("€x")), QByteArray("?x"));
    EXPECT_EQ(ToOem(QStringLiteral("ř")), QByteArray("\xFD"));
    EXPECT_EQ(FromOem(QByteArray("\xFD")), QStringLiteral("ř"));
    // 0x1A is the ASCII substitute control character; it must not show up in place of the question
    // marks, even in a long run.
    EXPECT_FALSE(ToAnsi(QString(200, QChar(0x4E00))).contains('\x1A'));
}

TEST(Codec, codePageSettingsAndNames)
{
    EXPECT_EQ(AnsiCodePage(), QStringLiteral("windows-1250"));
    EXPECT_EQ(OemCodePage(), QStringLiteral("IBM852"));
    // The letter has a different byte in each page (B9 here, 9A in windows-1250), so the result
    // shows which page is in force.
    SetAnsiCodePage(QStringLiteral("ISO-8859-2"));
    EXPECT_EQ(ToAnsi(QStringLiteral("š")), QByteArray("\xB9"));
    SetAnsiCodePage(QStringLiteral("windows-1250"));
    EXPECT_EQ(ToAnsi(QStringLiteral("š")), QByteArray("\x9A"));
    // A refused name throws before the setting changes: the next line still finds the old page.
    EXPECT_THROW(SetAnsiCodePage(QStringLiteral("no-such-codepage")), EConvertError);
    EXPECT_EQ(AnsiCodePage(), QStringLiteral("windows-1250"));
    EXPECT_THROW(DecodeCodePage("x", QStringLiteral("no-such-codepage")), EConvertError);
    // Multi-byte code pages pass through Qt.
    EXPECT_EQ(DecodeCodePage(kCzech.toUtf8(), QStringLiteral("UTF-8")), kCzech);
    // Every byte of a single-byte page decodes to one character.
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(FromAnsi(all).size(), 256);
    EXPECT_EQ(FromOem(all).size(), 256);
}

TEST(Codec, textFilesKeepTheirEncoding)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.txt"));
    // The raw bytes are compared first, so that a matching error in saving and loading cannot
    // hide.
    SaveTextFile(name, kCzech, TTextEncoding::Windows1250);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), ToAnsi(kCzech));
    TTextEncoding enc;
    EXPECT_EQ(LoadTextFile(name, &enc), kCzech);
    EXPECT_EQ(enc, TTextEncoding::Windows1250);
    EXPECT_THROW(LoadTextFile(dir.filePath(QStringLiteral("missing.txt"))), EInOutError);
    // Saving does not create missing directories.
    EXPECT_THROW(SaveTextFile(dir.filePath(QStringLiteral("no/such/dir.txt")), kCzech), EInOutError);
}

TEST(Codec, AnsiCompareText_sortsCzechWithoutCase)
{
    EXPECT_EQ(AnsiCompareText(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_TRUE(AnsiSameText(QStringLiteral("Žluť"), QStringLiteral("žLUŤ")));
    EXPECT_FALSE(AnsiSameText(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_LT(AnsiCompareText(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_LT(AnsiCompareText(QStringLiteral("c"), QStringLiteral("č")), 0);
    EXPECT_LT(AnsiCompareText(QStringLiteral("č"), QStringLiteral("d")), 0);
    EXPECT_LT(AnsiCompareText(QStringLiteral("hotel"), QStringLiteral("chata")), 0); // Czech "ch" after "h"
    // Only inequality is required here, not which case sorts first.
    EXPECT_NE(AnsiCompareStr(QStringLiteral("a"), QStringLiteral("A")), 0);
    EXPECT_EQ(AnsiCompareStr(QStringLiteral("a"), QStringLiteral("a")), 0);
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("řeč")), QStringLiteral("ŘEČ"));
    EXPECT_EQ(AnsiLowerCase(QStringLiteral("ŘEČ")), QStringLiteral("řeč"));
    QStringList words = {QStringLiteral("čas"), QStringLiteral("Cena"), QStringLiteral("dům"),
                         QStringLiteral("chléb"), QStringLiteral("hrad")};
    std::sort(words.begin(), words.end(),
              [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    // "Cena" precedes "čas" because č is a letter of its own after c, and "chléb" follows "hrad"
    // because "ch" is sorted after h.
    EXPECT_EQ(words, (QStringList{QStringLiteral("Cena"), QStringLiteral("čas"), QStringLiteral("dům"),
                                  QStringLiteral("hrad"), QStringLiteral("chléb")}));
}
