// The import wizard's row reader.
#include "kelwizuimportrows.h"

#include "rtlexceptions.h"

namespace
{

[[noreturn]] void tooLong(int aRow)
{
    throw Exception(
        QStringLiteral("Row %1 is longer than %2 characters").arg(aRow).arg(kelImportMaxRowLength));
}

} // namespace

bool KelReadImportRow(const QString &aText, qsizetype &aPosition, const TKelImportRowFormat &aFormat,
                      int aRow, QStringList &aCells)
{
    const QString &separators = aFormat.Separators;
    // mostly one separator: compared directly rather than looked for in the text of them
    const bool oneSeparator = separators.size() == 1;
    const QChar separator = oneSeparator ? separators.at(0) : QChar();
    const bool hasQualifier = !aFormat.Qualifier.isEmpty();
    const QChar qualifier = hasQualifier ? aFormat.Qualifier.at(0) : QChar();
    const qsizetype size = aText.size();
    aCells.clear();
    QString cell;
    bool quoted = false;
    qsizetype rowStart = aPosition;
    // The characters of the cell not yet in "cell" run from runStart to the one read last: a
    // cell is taken as one piece of the text, not character by character.
    qsizetype runStart = aPosition;
    auto flush = [&](qsizetype aEnd) {
        if (aEnd <= runStart)
            return;
        if (cell.isEmpty())
            cell = aText.mid(runStart, aEnd - runStart);
        else
            cell += QStringView(aText).sliced(runStart, aEnd - runStart);
    };
    auto store = [&]() {
        if (aCells.size() >= kelImportMaxCells)
            throw Exception(QStringLiteral("Row %1 has more than %2 cells").arg(aRow).arg(kelImportMaxCells));
        aCells << cell;
        cell.clear();
    };
    // The row ends: True when it holds a cell, else the next row is read.
    auto endRow = [&]() {
        if (!QStringView(cell).trimmed().isEmpty())
            store();
        cell.clear();
        return !aCells.isEmpty();
    };
    while (true) {
        if (aPosition - rowStart > kelImportMaxRowLength)
            tooLong(aRow);
        if (aPosition >= size) {
            flush(size);
            return endRow();
        }
        const qsizetype at = aPosition++;
        const QChar c = aText.at(at);
        if (quoted) {
            if (c == qualifier) {
                flush(at);
                runStart = at + 1;
                // A doubled qualifier inside a section stands for one qualifier: the second one
                // starts the next piece.
                if (aPosition < size && aText.at(aPosition) == qualifier)
                    ++aPosition;
                else
                    quoted = false;
            }
            continue;
        }
        if (hasQualifier && c == qualifier) {
            flush(at);
            runStart = at + 1;
            quoted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            flush(at);
            if (c == QLatin1Char('\r') && aPosition < size && aText.at(aPosition) == QLatin1Char('\n'))
                ++aPosition; // CR LF is one break
            if (endRow())
                return true;
            rowStart = runStart = aPosition; // a row that holds nothing: read on
        } else if (oneSeparator ? c == separator : separators.contains(c)) {
            flush(at);
            store();
            runStart = at + 1;
        }
    }
}

qsizetype KelLongestLine(const QString &aText)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    const qsizetype size = aText.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && aText.at(i) != QLatin1Char('\r') && aText.at(i) != QLatin1Char('\n'))
            continue;
        longest = std::max(longest, i - start);
        start = i + 1;
    }
    return longest;
}
