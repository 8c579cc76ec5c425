// Unit codes of tb_nonvisual, its one routine on a control: StrToRtf needs the rich edit control
// (a QTextEdit here), so it lives with the controls; the other routines are in codes.h.
#pragma once

#include <QString>

class QTextEdit;

// Loads the control's content from the text followed by CR LF, so that rich-text markup in the
// text is interpreted: a text that starts with "{\rtf" is read as RTF (paragraphs, bold, italic,
// underline, size, colours), any other shows as plain text. The caret goes to the start and the
// load cannot be undone. A null control is left alone.
void StrToRtf(const QString &aText, QTextEdit *aRichEdit);
