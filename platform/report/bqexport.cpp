// The report's exports: HTML and spreadsheet (.xlsx through libxlsxwriter).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>
#include <xlsxwriter.h>

#include "bqreport.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"

// Turns a finished report into an HTML page or a one-sheet workbook. In both, the entries of
// Report->Output are walked in order, and each entry's Band index picks the template band that
// gives its cells their look; entries with a negative index are passed over. HTML puts the look
// into one style class per template cell and hands its text piece by piece to a sink, which serves
// both the string and the file. The workbook makes its formats from the same template cells and
// streams its rows. Files are written through SaveFileStream, and Commit comes last, after the
// content is complete.
void BqLog(const QString &aText);

namespace
{

// Counted in UTF-16 units, as QString::size() does; Excel takes no longer text in a cell.
constexpr int xlsxMaxText = 32767;

// Control characters other than tab and line breaks are no text: they become blanks.
QString withoutControls(const QString &aText)
{
    // A first pass only looks, so ordinary text is returned without a copy. Tabs and line breaks
    // count as a find here too, but the second pass leaves them in place.
    bool clean = true;
    for (QChar c : aText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() >= 0xFFFE) {
            clean = false;
            break;
        }
    if (clean)
        return aText;
    QString out = aText;
    for (QChar &c : out)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u' ';
        else if (c.unicode() == 0x7F || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            c = u' ';
    return out;
}

QString cssColor(qint64 aNumber)
{
    return BqColor(aNumber).name();
}

// 1/120 inch as CSS pixels (1/96 inch).
QString cssPx(double aUnits)
{
    return QString::number(aUnits * 0.8, 'f', 1) + QStringLiteral("px");
}

QString cellStyle(const TBqCell &c)
{
    // Apostrophes and angle brackets are taken out of the font name because it stands in a quoted
    // CSS string within the style element: an apostrophe would end the string early.
    QString s = QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;width:%4;")
                    .arg(QString(c.FontName).remove(u'\'').remove(u'<').remove(u'>'))
                    .arg(c.FontSize)
                    .arg(cssColor(c.FontColor), cssPx(c.Width));
    // White counts as no fill, and the rule is left out; the spreadsheet treats it the same way.
    if (c.Color != 0xFFFFFF)
        s += QStringLiteral("background:%1;").arg(cssColor(c.Color));
    if (c.FrameWidth > 0)
        s += QStringLiteral("border:%1 solid %2;").arg(cssPx(c.FrameWidth), cssColor(c.FrameColor));
    // 1 is right and 2 is centre; other values fall back to left. For VAlign they are bottom,
    // middle and top. The spreadsheet's formats use the same numbers.
    s += QStringLiteral("text-align:%1;").arg(c.HAlign == 1 ? u"right" : c.HAlign == 2 ? u"center" : u"left");
    s += QStringLiteral("vertical-align:%1;")
             .arg(c.VAlign == 1   ? u"bottom"
                  : c.VAlign == 2 ? u"middle"
                                  : u"top");
    if (!c.WordWrap)
        s += QStringLiteral("white-space:nowrap;");
    if (c.Bold)
        s += QStringLiteral("font-weight:bold;");
    if (c.Italic)
        s += QStringLiteral("font-style:italic;");
    if (c.Underline)
        s += QStringLiteral("text-decoration:underline;");
    return s;
}

QString htmlText(const QString &aText)
{
    // Escaping comes first, or the <br> tags added below would be escaped as well. The pair \r\n
    // is replaced before its single characters, so it gives one break and not two.
    QString t = withoutControls(aText).toHtmlEscaped();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    t.replace(u'\n', QStringLiteral("<br>"));
    t.replace(u'\r', QStringLiteral("<br>"));
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HTML

QString TBqHTMLExport::Html() const
{
    QString html;
    Write([&html](const QString &aPiece) { html += aPiece; });
    return html;
}

// Hands out the document in order: head, style rules, then one piece per page, so a sink that
// writes to a file needs only one page in memory at a time.
void TBqHTMLExport::Write(const std::function<void(const QString &)> &aOut) const
{
    aOut(QStringLiteral(
             "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n")
             .arg(htmlText(Report ? Report->Title : QString())));
    aOut(QStringLiteral("table{border-collapse:collapse;table-layout:fixed;margin:0}\n"
                        "td{overflow:hidden;padding:0 2px;box-sizing:border-box}\n"
                        ".page{page-break-after:always;margin-bottom:2em}\n"));
    // Without a report the document is closed properly and stays empty.
    if (!Report) {
        aOut(QStringLiteral("</style>\n</head>\n<body>\n</body>\n</html>\n"));
        return;
    }
    // The class name is made of band and cell index, b1c2 for cell 2 of band 1, and the td
    // elements below must build it the same way. The style goes in as the last argument, so
    // nothing in it is taken for a place marker.
    for (size_t b = 0; b < Report->Bands.size(); ++b)
        for (size_t c = 0; c < Report->Bands[b].Cells.size(); ++c)
            aOut(QStringLiteral(".b%1c%2{%3}\n").arg(b).arg(c).arg(cellStyle(Report->Bands[b].Cells[c])));
    aOut(QStringLiteral("</style>\n</head>\n<body>\n"));
    const std::vector<int> starts = Report->PageStarts();
    for (size_t page = 0; page < starts.size(); ++page) {
        const int from = starts[page];
        // A page runs up to the start of the next, the last one to the end of the output: starts 0
        // and 40 with 55 entries give 0 to 39 and 40 to 54.
        const int to = page + 1 < starts.size() ? starts[page + 1] : int(Report->Output.size());
        QString html = QStringLiteral("<div class=\"page\">\n");
        for (int i = from; i < to; ++i) {
            const TBqOutBand &out = Report->Output[size_t(i)];
            if (out.Band < 0)
                continue;
            const TBqBand &band = Report->Bands[size_t(out.Band)];
            // Each output band is a table of its own, since bands differ in the number and widths
            // of their cells. The height comes from OutputHeight for this entry, not from the
            // template.
            html += QStringLiteral("<table><tr style=\"height:%1\">").arg(cssPx(Report->OutputHeight(i)));
            // Runs over the template's cells: where the output has fewer, empty ones fill the row.
            // The text is the last argument, so a "%1" in it stays text.
            for (size_t c = 0; c < band.Cells.size(); ++c)
                html += QStringLiteral("<td class=\"b%1c%2\">%3</td>")
                            .arg(out.Band)
                            .arg(c)
                            .arg(c < out.Cells.size() ? htmlText(out.Cells[c].Text) : QString());
            html += QStringLiteral("</tr></table>\n");
        }
        html += QStringLiteral("</div>\n");
        aOut(html);
    }
    aOut(QStringLiteral("</body>\n</html>\n"));
}

void TBqHTMLExport::Execute()
{
    SaveFileStream file(FileName);
    Write([&file](const QString &aPiece) { file.Write(aPiece.toUtf8()); });
    // Not reached when a piece throws, so an incomplete page is never committed.
    file.Commit();
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet

namespace
{

lxw_color_t xlsxColor(qint64 aNumber)
{
    const QColor c = BqColor(aNumber);
    // Packs the colour as 0xRRGGBB, the order libxlsxwriter expects.
    return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue());
}

QString excelDateFormat()
{
    // Delphi's short date pattern in Excel's letters.
    QString f = FormatSettings().ShortDateFormat;
    // "dd.MM.yyyy" becomes "dd.mm.yyyy".
    f.replace(u'M', u'm');
    return f.isEmpty() ? QStringLiteral("d.m.yyyy") : f;
}

// The spreadsheet's number format that shows a fixed-point number with the decimals of its text
// ("1234,50": "0.00"); empty for a text without decimals, which the general format shows alike.
QByteArray decimalsFormat(const QString &aText)
{
    // The last separator counts, and digits are counted up to the first other character. "12," has
    // none after it and gives no format. The format itself is written with a point whatever the
    // local separator is, as number formats are stored that way in the file.
    const int separator = aText.lastIndexOf(FormatSettings().DecimalSeparator);
    if (separator < 0)
        return {};
    int decimals = 0;
    for (int i = separator + 1; i < aText.size() && aText[i].isDigit(); ++i)
        ++decimals;
    return decimals == 0 ? QByteArray() : "0." + QByteArray(decimals, '0');
}

// Turns a library error into an exception that names the file; used for the calls made while the
// workbook is open.
void check(lxw_error aError, const QString &aFile)
{
    if (aError != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("%1: %2").arg(aFile, QString::fromUtf8(lxw_strerror(aError))));
}

// The library's texts of a failed write of the file ("Zip generic error ZIP_ERRNO") say no reason:
// the system's (a full disk) is told with the file's name.
QString closeFailure(lxw_error aError, int aErrno, const QString &aFile)
{
    switch (aError) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        // With no system error known, the library's own text is used after all.
        if (aErrno != 0)
            return WriteFailure(aFile, aErrno);
        break;
    default:
        break;
    }
    return QStringLiteral("%1: %2").arg(aFile, QString::fromUtf8(lxw_strerror(aError)));
}

} // namespace

void TBqExcelExport::Execute()
{
    if (!Report)
        return;
    // The library writes to the temporary path itself; messages name FileName, the file the user
    // asked for.
    SaveFileStream target(FileName);
    const QByteArray path = QFile::encodeName(target.TempPath());
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // Rows go to a temporary file as they are finished instead of staying in memory. The price is
    // order: a row can't be touched again once a later one is begun, so the loop below works
    // strictly downwards.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book)
        throw EInOutError(QStringLiteral("%1: cannot create the workbook").arg(FileName));
    QString failure;
    // From here on the book is open, and only workbook_close frees it and its formats. A
    // std::exception is therefore kept as text and thrown again after the close.
    try {
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        if (!sheet)
            throw EInOutError(QStringLiteral("%1: cannot add a worksheet").arg(FileName));
        // One format per template cell, and its variants for a date and for a number's decimals
        // when such a value comes.
        std::vector<std::vector<lxw_format *>> formats(Report->Bands.size());
        std::vector<std::vector<lxw_format *>> dateFormats(Report->Bands.size());
        std::map<std::tuple<int, size_t, QByteArray>, lxw_format *> numberFormats;
        const QByteArray dateFormat = excelDateFormat().toUtf8();
        // Builds a format from a template cell, with a number format when one is given. The
        // formats belong to the book and are not freed here.
        auto makeFormat = [&](const TBqCell &c, const QByteArray &aNumberFormat) {
            lxw_format *f = workbook_add_format(book);
            const QByteArray font = c.FontName.toUtf8();
            format_set_font_name(f, font.constData());
            format_set_font_size(f, c.FontSize);
            format_set_font_color(f, xlsxColor(c.FontColor));
            if (c.Bold)
                format_set_bold(f);
            if (c.Italic)
                format_set_italic(f);
            if (c.Underline)
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
            format_set_align(f, c.HAlign == 1   ? LXW_ALIGN_RIGHT
                                : c.HAlign == 2 ? LXW_ALIGN_CENTER
                                                : LXW_ALIGN_LEFT);
            format_set_align(f, c.VAlign == 1   ? LXW_ALIGN_VERTICAL_BOTTOM
                                : c.VAlign == 2 ? LXW_ALIGN_VERTICAL_CENTER
                                                : LXW_ALIGN_VERTICAL_TOP);
            if (c.WordWrap)
                format_set_text_wrap(f);
            if (c.Color != 0xFFFFFF) {
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, xlsxColor(c.Color));
            }
            if (c.FrameWidth > 0) {
                // Width 1 is thin, 2 medium and anything above thick.
                format_set_border(f, c.FrameWidth > 2   ? LXW_BORDER_THICK
                                     : c.FrameWidth > 1 ? LXW_BORDER_MEDIUM
                                                        : LXW_BORDER_THIN);
                format_set_border_color(f, xlsxColor(c.FrameColor));
            }
            // Brings the angle into 0 to 359, also from below zero: -90 becomes 270. The library
            // takes -90 to 90, so 270 to 359 are turned back to -90 to -1; a plain 270 would mean
            // stacked letters to it. Angles between 90 and 270 are left unrotated.
            const int angle = ((c.TextAngle % 360) + 360) % 360;
            if (angle > 0 && angle <= 90)
                format_set_rotation(f, int16_t(angle));
            else if (angle >= 270)
                format_set_rotation(f, int16_t(angle - 360));
            if (!aNumberFormat.isEmpty())
                format_set_num_format(f, aNumberFormat.constData());
            return f;
        };
        size_t columns = 0;
        for (size_t b = 0; b < Report->Bands.size(); ++b) {
            const TBqBand &band = Report->Bands[b];
            formats[b].resize(band.Cells.size(), nullptr);
            dateFormats[b].resize(band.Cells.size(), nullptr);
            for (size_t c = 0; c < band.Cells.size(); ++c)
                formats[b][c] = makeFormat(band.Cells[c], QByteArray());
            columns = qMax(columns, band.Cells.size());
        }
        // Column widths: the widest cell of each position, in characters of the default font.
        for (size_t col = 0; col < columns; ++col) {
            int width = 0;
            for (const TBqBand &band : Report->Bands)
                if (col < band.Cells.size())
                    width = qMax(width, band.Cells[col].Width);
            // Units become pixels (0.8) and then characters of 7 pixels: a width of 350 gives 280
            // pixels or 40 characters.
            check(worksheet_set_column(sheet, lxw_col_t(col), lxw_col_t(col), width * 0.8 / 7.0, nullptr),
                  FileName);
        }
        // The height most rows have is the sheet's default: only other rows are set one by one.
        double common = 0;
        for (size_t o = 0; o < Report->Output.size() && common == 0; ++o)
            if (Report->Output[o].Band >= 0)
                common = Report->Bands[size_t(Report->Output[o].Band)].Height * 0.6;
        // Looks at the last entry and then the one before it, which wins when both are visible. In
        // a heading, many detail rows and a total, that is a detail row.
        for (size_t o = Report->Output.size(); o-- > 0 && o + 2 >= Report->Output.size();)
            if (Report->Output[o].Band >= 0)
                common = Report->Bands[size_t(Report->Output[o].Band)].Height * 0.6;
        if (common > 0)
            worksheet_set_default_row(sheet, common, LXW_FALSE);
        // Counts written rows apart from o, so skipped entries leave no empty rows in the sheet.
        lxw_row_t row = 0;
        for (size_t o = 0; o < Report->Output.size(); ++o) {
            const TBqOutBand &out = Report->Output[o];
            if (out.Band < 0)
                continue;
            const TBqBand &band = Report->Bands[size_t(out.Band)];
            // Rows count from 0, so an index equal to the maximum is already one too many.
            if (row >= LXW_ROW_MAX)
                throw EInOutError(QStringLiteral("%1: too many rows for a worksheet").arg(FileName));
            const double height = Report->OutputHeight(int(o)) * 0.6;
            // The tolerance keeps rounding noise from setting heights one by one; a poor estimate
            // above costs only more of these calls.
            if (qAbs(height - common) > 0.01)
                check(worksheet_set_row(sheet, row, height, nullptr), FileName);
            for (size_t c = 0; c < band.Cells.size() && c < out.Cells.size(); ++c) {
                const TBqOutCell &cell = out.Cells[c];
                lxw_format *format = formats[size_t(out.Band)][c];
                if (cell.Type == TBqValue::Integer || cell.Type == TBqValue::Float) {
                    // A total of 7.00 keeps showing its column's decimals, as the grid shows it.
                    const QByteArray decimals =
                        cell.Type == TBqValue::Float ? decimalsFormat(cell.Text) : QByteArray();
                    if (!decimals.isEmpty()) {
                        // A key not seen before gives a null entry. The reference stores the new
                        // format in the map, so each cell and number of decimals makes its format
                        // once.
                        lxw_format *&number = numberFormats[{out.Band, c, decimals}];
                        if (!number)
                            number = makeFormat(band.Cells[c], decimals);
                        format = number;
                    }
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.Number, format), FileName);
                } else if (cell.Type == TBqValue::Date) {
                    // The cell holds a plain number; it is the format that makes it show as a
                    // date. It is made at the first date in this template cell and reused
                    // afterwards.
                    lxw_format *&date = dateFormats[size_t(out.Band)][c];
                    if (!date)
                        date = makeFormat(band.Cells[c], dateFormat);
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.Number, date), FileName);
                } else if (!cell.Text.isEmpty()) {
                    QString text = withoutControls(cell.Text);
                    if (text.size() > xlsxMaxText) {
                        // The cut is logged with the row number the spreadsheet shows, which
                        // starts at 1.
                        BqLog(QStringLiteral("%1: a text of %2 characters was cut to %3 (row %4)")
                                  .arg(FileName)
                                  .arg(text.size())
                                  .arg(xlsxMaxText)
                                  .arg(row + 1));
                        text.truncate(xlsxMaxText);
                        // The cut may fall between the two halves of a surrogate pair; the lone
                        // first half is dropped, leaving 32766 units.
                        if (text.back().isHighSurrogate())
                            text.chop(1);
                    }
                    const QByteArray bytes = text.toUtf8();
                    check(worksheet_write_string(sheet, row, lxw_col_t(c), bytes.constData(), format),
                          FileName);
                } else {
                    // An empty cell is still written, so that its fill and frame show.
                    check(worksheet_write_blank(sheet, row, lxw_col_t(c), format), FileName);
                }
            }
            ++row;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Cleared so that an older error isn't taken for the reason, and read straight after the close
    // before another call can change it.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int reason = errno;
    // An earlier failure is kept, as it tells more than an error from closing afterwards.
    if (failure.isEmpty() && closed != LXW_NO_ERROR)
        failure = closeFailure(closed, reason, FileName);
    if (!failure.isEmpty())
        throw EInOutError(failure); // the temporary file goes with target
    // Only after the close is the temporary file complete.
    target.Commit();
}
