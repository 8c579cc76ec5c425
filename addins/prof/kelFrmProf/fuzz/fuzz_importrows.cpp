// Fuzz target of the import wizard's row reader: the first byte chooses the separators and the
// qualifier, the rest is the text. Every row ends ahead of where it began, within the bounds of
// a row's length and cells, and the text ends in a bounded number of rows.
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "kelwizuimportrows.h"
#include "rtlexceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    static const char *const separators[] = {"\t", ";", ",", "-", ";,", " \t"};
    static const char *const qualifiers[] = {"\"", "", "'", ";"};
    TKelImportRowFormat format;
    format.Separators = QString::fromLatin1(separators[data[0] % 6]);
    format.Qualifier = QString::fromLatin1(qualifiers[(data[0] / 6) % 4]);
    // Half the inputs are read as Latin-1, so every byte value is a character of the text.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = data[0] & 0x80 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);

    qsizetype position = 0;
    QStringList cells;
    int row = 0;
    try {
        while (position < text.size()) {
            const qsizetype before = position;
            const bool read = KelReadImportRow(text, position, format, ++row, cells);
            fuzzCheck(position > before && position <= text.size());
            fuzzCheck(cells.size() <= kelImportMaxCells);
            if (!read) {
                fuzzCheck(cells.isEmpty() && position == text.size());
                break;
            }
            qsizetype length = 0;
            for (const QString &cell : cells)
                length += cell.size();
            fuzzCheck(length <= position - before);
        }
    } catch (const Exception &) {
        // A row beyond the bounds: a clear error is the answer.
    }
    fuzzCheck(row <= text.size() + 1);
    fuzzCheck(KelLongestLine(text) <= text.size());
    return 0;
}
