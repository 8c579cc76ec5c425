// StrToRtf: a rich edit control loaded from a text, rich or plain.
#include "codesrichedit.h"
#include "keltest.h"

#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(CodesRichEdit, StrToRtf_replacesContentAndInterpretsMarkup)
{
    ensureApplication();
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("old text"));
    edit.moveCursor(QTextCursor::End);

    StrToRtf(QStringLiteral("{\\rtf1\\ansi\\ansicpg1250 \\b Tu\\'e8n\\'e9\\b0\\par dal\\'9a\\'ed}"), &edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Tučné\ndalší"));
    const QTextBlock first = edit.document()->firstBlock();
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(first.next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.document()->isUndoAvailable());

    // Without the RTF header the text shows as it stands; its line end opens no empty line.
    StrToRtf(QStringLiteral("{\\b} plain\r\nline"), &edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("{\\b} plain\nline"));

    StrToRtf(QStringLiteral("x"), nullptr); // nothing to load
}
