// Text-table file format: the escaping of cells, the "|"-separated row lines, the long-text
// sections of the .big file and the column and index lines of the .def file. Plain texts in,
// plain texts out, so the readers can be checked on their own.
#pragma once

#include <QString>
#include <QStringList>

// Escapes one cell: LF "\d", CR "\n", blank ".", "." "\.", "\" "\\", "|" "\/".
QString TxtEscape(const QString &value);
// Reads an escaped cell back: "\." ".", "\/" "|", "\M" CR LF, "\\" "\", "\d" LF, "\n" CR, a
// backslash with any other character gives nothing, "." a blank.
QString TxtUnescape(const QString &cell);

// The index-th (from 1) piece of line between separators, as it stands. Returns 1 when the
// piece was ended by a separator; -1 when the line ended first (value then holds the text after
// the last separator).
int TxtPiece(const QString &line, int index, QString &value, QChar separator = u'|');
// All pieces of a row line; a line "a|b|" gives a and b.
QStringList TxtSplitRow(const QString &line);

// A long text as the values of its section: escaped, "\M" appended, cut into chunks of 80.
QStringList TxtEncodeMemo(const QString &text);
// The values of a section joined and read back; "\M" ends a piece and the pieces are joined.
QString TxtDecodeMemo(const QStringList &values);

// Dates, date-times and floats are stored in one fixed form whatever the format settings:
// "2024-03-12", "2024-03-12 10:15:00" (".zzz" when there are milliseconds), "3.5".
QString TxtDateCell(double date, bool withTime);
QString TxtFloatCell(double value);
// Reads a fixed-form cell; false when the cell is not in that form.
bool TxtReadDateCell(const QString &cell, double &date);
bool TxtReadFloatCell(const QString &cell, double &value);

// One column of the definition ("name|type|length|scale|True|").
struct TTxtColumnDef {
    QString Name;
    QString TypeName;
    int Length = 0;
    int Scale = 0;
    bool NotNull = false;
};
TTxtColumnDef TxtReadColumn(const QString &value);
QString TxtWriteColumn(const TTxtColumnDef &column);

// One index of the definition: "PRIMARY" ("columns|options|") or "INDEX<n>"
// ("name|options|columns|"). Options are the words below, joined with ", ".
struct TTxtIndexDef {
    QString Name;
    QStringList Options;
    QStringList Columns;
};
TTxtIndexDef TxtReadIndex(const QString &value, bool primary);
QString TxtWriteIndex(const TTxtIndexDef &index, bool primary);
// "primary", "unique", "descending", "caseinsensitive", "expression", "nonmaintained".
const QStringList &TxtIndexOptionWords();
// The option words of a text split at ",", trimmed, lower-cased, unknown words left out.
QStringList TxtReadOptions(const QString &text);
