// Tests of the text-table file format: cells, row pieces, long texts, fixed dates and floats,
// and the definition lines.
#include "txtformat.h"

#include <gtest/gtest.h>

#include "rtl.h"

TEST(TxtFormat, Cells_escapeAndReadBack)
{
    struct Case {
        QString value, cell;
    };
    const Case cases[] = {
        {"a.b c|d\\e", "a\\.b.c\\/d\\\\e"},
        {"line1\r\nline2", "line1\\n\\dline2"},
        {"", ""},
        {"   ", "..."},
        {QString(1000, u'x'), QString(1000, u'x')}, // no cut at 255
        {"žluťoučký kůň", "žluťoučký.kůň"},
    };
    for (const Case &c : cases) {
        // A space is written as a dot, a real dot as "\.", the separator as "\/" and a backslash
        // doubled, so no cell contains a bare "|" that would split the row.
        EXPECT_EQ(TxtEscape(c.value), c.cell) << c.value.toStdString();
        EXPECT_EQ(TxtUnescape(c.cell), c.value) << c.cell.toStdString();
    }
    // "\M" is a line break, an unknown escape and a trailing backslash give nothing.
    EXPECT_EQ(TxtUnescape("a\\Mb\\qc\\"), "a\r\nbc");
}

TEST(TxtFormat, Pieces_ofARowLine)
{
    QString v;
    // Pieces are counted from 1, so piece 2 is "b".
    EXPECT_EQ(TxtPiece("a|b|c|", 2, v), 1);
    EXPECT_EQ(v, "b");
    EXPECT_EQ(TxtPiece("a|b|", 5, v), -1); // too few cells: the text after the last separator
    EXPECT_EQ(v, "");
    // The third piece exists but no separator closes it, so the result is -1 even though its text
    // is handed over.
    EXPECT_EQ(TxtPiece("a|b|tail", 3, v), -1);
    EXPECT_EQ(v, "tail");
    // A separator ends a cell instead of starting another, so the trailing one adds no empty cell,
    // while the empty cell in the middle is kept.
    EXPECT_EQ(TxtSplitRow("a||c|"), (QStringList{"a", "", "c"}));
    EXPECT_EQ(TxtSplitRow(""), QStringList{});
}

TEST(TxtFormat, Memo_isCutInto80CharacterChunks)
{
    const QString text(200, u'a');
    const QStringList chunks = TxtEncodeMemo(text);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 80);
    EXPECT_EQ(chunks[1].size(), 80);
    // 200 characters split into 80, 80 and 40, and "\M" closes the last chunk. Decoding has to
    // take that mark as the end of the text, although TxtUnescape reads the same pair as a line
    // break.
    EXPECT_EQ(chunks[2], QString(40, u'a') + "\\M");
    EXPECT_EQ(TxtDecodeMemo(chunks), text);

    // An escape cut between two chunks still reads whole.
    const QString tricky = QString(79, u'x') + "|\r\n. end";
    // The 79 letters leave room for one character, so the backslash of "\/" ends the first chunk
    // and the slash opens the second. The chunks must therefore be joined before they are
    // unescaped.
    EXPECT_EQ(TxtEncodeMemo(tricky)[0].right(1), "\\");
    EXPECT_EQ(TxtDecodeMemo(TxtEncodeMemo(tricky)), tricky);
    // An empty text still takes one chunk, holding just the end mark.
    EXPECT_EQ(TxtEncodeMemo(""), QStringList{"\\M"});
}

TEST(TxtFormat, DatesAndFloats_haveOneFixedFormWhateverTheSettings)
{
    const TDateTime d = EncodeDate(2024, 3, 12);
    const TDateTime dt = d + EncodeTime(10, 15, 7, 250);
    EXPECT_EQ(TxtDateCell(d, false), "2024-03-12");
    EXPECT_EQ(TxtDateCell(dt, true), "2024-03-12 10:15:07.250");
    EXPECT_EQ(TxtFloatCell(3.5), "3.5");
    EXPECT_EQ(TxtFloatCell(-0.1), "-0.1");

    // The cells are read back under changed global settings, to show that the readers depend on
    // neither the decimal separator nor the date order.
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ShortDateFormat = "M/d/yyyy";
    double back = 0;
    ASSERT_TRUE(TxtReadDateCell("2024-03-12 10:15:07.250", back));
    // TDateTime counts days, so 1e-9 is about 0.09 milliseconds and a lost millisecond would still
    // be noticed.
    EXPECT_NEAR(back, dt, 1e-9);
    ASSERT_TRUE(TxtReadFloatCell("3.5", back));
    EXPECT_EQ(back, 3.5);
    // The settings are shared by the whole process, so they are put back for the tests that run
    // later.
    ResetFormatSettings();

    const QString notFixed[] = {"12.3.2024", "3,5", "2024-13-01", "2024-02-30", "", "1e", "abc"};
    for (const QString &cell : notFixed) {
        EXPECT_FALSE(TxtReadDateCell(cell, back) && TxtReadFloatCell(cell, back)) << cell.toStdString();
    }
    // A date with the day first and a decimal comma are each refused by the reader meant for that
    // kind of cell.
    EXPECT_FALSE(TxtReadDateCell("12.3.2024", back));
    EXPECT_FALSE(TxtReadFloatCell("3,5", back));
    EXPECT_TRUE(TxtReadFloatCell("1e20", back));
}

TEST(TxtFormat, DefinitionLines)
{
    TTxtColumnDef c = TxtReadColumn("name|String|30|0|True|");
    EXPECT_EQ(c.Name, "name");
    EXPECT_EQ(c.TypeName, "String");
    EXPECT_EQ(c.Length, 30);
    EXPECT_TRUE(c.NotNull);
    EXPECT_EQ(TxtWriteColumn(c), "name|String|30|0|True|");
    c = TxtReadColumn("");
    EXPECT_EQ(c.Name, "");
    // An empty line gives a blank definition instead of an error.
    EXPECT_EQ(c.Length, 0);
    c = TxtReadColumn("x|float|x|y|1");
    // A length that is no number reads as 0, and "1" counts as true just like "True".
    EXPECT_EQ(c.Length, 0);
    EXPECT_TRUE(c.NotNull);
    // Percent signs in a name or type are text, not placeholders of the written line.
    c = TxtReadColumn("a%1|String}%0|7|2|False|");
    EXPECT_EQ(TxtWriteColumn(c), "a%1|String}%0|7|2|False|");

    // With true the line starts with the columns and has no field for a name, which comes out as
    // "primary". Options are lowered in case and unknown ones such as "bogus" are dropped, so the
    // line written back differs from the one read.
    const TTxtIndexDef p = TxtReadIndex("id, name|primary, Unique, bogus|", true);
    EXPECT_EQ(p.Name, "primary");
    EXPECT_EQ(p.Columns, (QStringList{"id", "name"}));
    EXPECT_EQ(p.Options, (QStringList{"primary", "unique"}));
    EXPECT_EQ(TxtWriteIndex(p, true), "id, name|primary, unique|");
    // With false the order is name, options, columns.
    const TTxtIndexDef i = TxtReadIndex("ix|descending|a|", false);
    EXPECT_EQ(i.Name, "ix");
    EXPECT_EQ(i.Columns, QStringList{"a"});
    EXPECT_EQ(TxtWriteIndex(i, false), "ix|descending|a|");
}
