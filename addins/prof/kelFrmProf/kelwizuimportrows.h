// The import wizard's row reader: delimited text split into rows of cells, with the bounds a
// row may not pass (its length and its number of cells), so that no text makes it run away.
#pragma once

#include <QString>
#include <QStringList>

struct TKelImportRowFormat {
    QString Separators; // any of them ends a cell
    QString Qualifier;  // its first character encloses a section; empty: none
};

// A row longer than this (in characters, breaks inside qualified sections counted) is refused:
// no cell the wizard imports needs more, and the text's memo cannot lay out such a line.
constexpr qsizetype kelImportMaxRowLength = 1024 * 1024;
// More cells than any database table has columns.
constexpr int kelImportMaxCells = 4096;

// Reads from aPosition (0-based; left after the row) the next row that holds a cell into aCells;
// a blank last cell is not one. False when the text ends without such a row. CR LF, CR and LF
// end a row outside qualified sections; a doubled qualifier inside one stands for one. Throws
// Exception naming aRow when the row is longer than kelImportMaxRowLength or has more than
// kelImportMaxCells cells.
bool KelReadImportRow(const QString &aText, qsizetype &aPosition, const TKelImportRowFormat &aFormat,
                      int aRow, QStringList &aCells);

// The length of the text's longest line (CR LF, CR or LF ending one).
qsizetype KelLongestLine(const QString &aText);
