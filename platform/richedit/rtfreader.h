// Rich text in place of the Windows rich edit control's reader: an RTF text becomes the
// paragraphs and character formats of a QTextDocument, which a QTextEdit shows.
#pragma once

#include <QStringView>

class QTextDocument;

// What the rich edit control does with a text it is given: a text that starts with "{\rtf" is
// read as RTF (ReadRtf); any other text is taken as plain text, its CR LF, CR and LF ending
// lines. A line end at the very end of the text is the end of the last line, not an empty line
// after it. The document's content is replaced; its undo history is cleared.
void LoadRichText(QStringView aText, QTextDocument &aDocument);

// Replaces the document's content by what the RTF text holds: the text of the body with its
// paragraphs (\par), bold, italic and underline, the font size (\fs, half-points) and the
// colour of the colour table (\cf). "\'hh" bytes are read in the document's code page
// (\ansicpg, or the character set a font of the font table names), "\uN" as that UTF-16 unit
// with its fallback skipped (\ucN). Destinations that are not text (font table, colour table,
// style sheet, information, pictures, headers and footers, every "\*" group) show nothing.
// Characters of the text above ASCII are taken as they stand.
//
// Any text is read: malformed or hostile input (unbalanced braces, overlong control words or
// numbers, deep nesting) gives what could be read, in time and memory linear in the text. A
// closing brace of the outermost group ends the document; what follows is not read. Groups
// nested deeper than MaxRtfGroupDepth keep their text but their format changes are not applied.
void ReadRtf(QStringView aRtf, QTextDocument &aDocument);

inline constexpr int MaxRtfGroupDepth = 1000;
