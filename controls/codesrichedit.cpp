// Unit codes of tb_nonvisual, its one routine on a control: StrToRtf.
#include "codesrichedit.h"

#include <QTextEdit>

#include "rtfreader.h"

void StrToRtf(const QString &aText, QTextEdit *aRichEdit)
{
    if (!aRichEdit)
        return;
    const QString text = aText + QStringLiteral("\r\n");
    LoadRichText(text, *aRichEdit->document());
    aRichEdit->moveCursor(QTextCursor::Start);
}
