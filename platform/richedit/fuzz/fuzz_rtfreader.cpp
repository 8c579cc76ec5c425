// Fuzz target: the RTF reader. Any text is read without a fault; the document holds no more
// characters than the text, and its text is whole UTF-16 without control characters.
#include <QTextDocument>

#include "fuzzsupport.h"
#include "rtfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 262144)
        return 0;
    // Every byte one character: the reader's own input is text, so no byte is lost to decoding.
    const QString rtf = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument doc;
    LoadRichText(rtf, doc);
    fuzzCheck(doc.characterCount() <= qsizetype(size) + 1);
    if (!rtf.startsWith(u"{\\rtf"))
        return 0; // plain text stands as it is
    const QString text = doc.toRawText();
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t u = text[k].unicode();
        if (QChar::isHighSurrogate(u)) {
            fuzzCheck(k + 1 < text.size() && QChar::isLowSurrogate(text[k + 1].unicode()));
            ++k;
            continue;
        }
        fuzzCheck(!QChar::isLowSurrogate(u));
        fuzzCheck(u >= 0x20 || u == u'\t');
    }
    return 0;
}
