// Fuzz target of the XML reader: any bytes either fail with EHvXmlError or give a tree whose
// written text reads back into the same text.
#include <cstdint>
#include <cstdlib>

#include "hvxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    THvXML doc;
    try {
        doc.SetAsText(DecodeXmlBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    } catch (const EHvXmlError &) {
        return 0;
    }
    const QString first = doc.GetXmlText();
    doc.GetDisplayText();
    if (first.isEmpty())
        return 0;
    THvXML again;
    try {
        again.SetAsText(first);
    } catch (const EHvXmlError &) {
        abort(); // the writer produced text its own reader refuses
    }
    if (again.GetXmlText() != first)
        abort(); // a round trip changed the document
    return 0;
}
