// libxlsxwriter loaded at the first spreadsheet export instead of at start: the functions the
// program calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <xlsxwriter.h>

namespace
{
// The forwarders below share this one object, so the library is named in a single place. The 4 in
// the name belongs to the binary interface described by the header compiled in here: header and
// name have to change together.
LazyLibrary xlsxLibrary("libxlsxwriter.so.4");
}

// A forwarder repeats the prototype of xlsxwriter.h and passes its own name and arguments on,
// unchanged and in order. When a prototype changes in the header, both the signature and the call
// inside have to follow.
KEL_LAZY_FORWARDER void format_set_align(lxw_format *format, uint8_t alignment)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_align)(format, alignment);
}

// The library keeps red in the high byte, the reverse of the report's colour numbers (see
// BqColor): report red 255 has to arrive here as 0xFF0000.
KEL_LAZY_FORWARDER void format_set_bg_color(lxw_format *format, lxw_color_t color)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_bg_color)(format, color);
}

KEL_LAZY_FORWARDER void format_set_bold(lxw_format *format)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_bold)(format);
}

KEL_LAZY_FORWARDER void format_set_border(lxw_format *format, uint8_t style)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_border)(format, style);
}

KEL_LAZY_FORWARDER void format_set_border_color(lxw_format *format, lxw_color_t color)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_border_color)(format, color);
}

KEL_LAZY_FORWARDER void format_set_font_color(lxw_format *format, lxw_color_t color)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_font_color)(format, color);
}

KEL_LAZY_FORWARDER void format_set_font_name(lxw_format *format, const char *font_name)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_font_name)(format, font_name);
}

KEL_LAZY_FORWARDER void format_set_font_size(lxw_format *format, double size)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_font_size)(format, size);
}

KEL_LAZY_FORWARDER void format_set_italic(lxw_format *format)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_italic)(format);
}

KEL_LAZY_FORWARDER void format_set_num_format(lxw_format *format, const char *num_format)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_num_format)(format, num_format);
}

KEL_LAZY_FORWARDER void format_set_pattern(lxw_format *format, uint8_t index)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_pattern)(format, index);
}

// The library takes -90 to 90, and 270 for stacked text. A loaded cell's TextAngle can lie
// anywhere from -359 to 359, so it cannot be passed on unchecked.
KEL_LAZY_FORWARDER void format_set_rotation(lxw_format *format, int16_t angle)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_rotation)(format, angle);
}

KEL_LAZY_FORWARDER void format_set_text_wrap(lxw_format *format)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_text_wrap)(format);
}

KEL_LAZY_FORWARDER void format_set_underline(lxw_format *format, uint8_t style)
{
    KEL_LAZY_CALL(xlsxLibrary, format_set_underline)(format, style);
}

// The format belongs to the workbook and is freed with it; callers must not free it.
KEL_LAZY_FORWARDER lxw_format *workbook_add_format(lxw_workbook *workbook)
{
    return KEL_LAZY_CALL(xlsxLibrary, workbook_add_format)(workbook);
}

KEL_LAZY_FORWARDER lxw_worksheet *workbook_add_worksheet(lxw_workbook *workbook, const char *sheetname)
{
    return KEL_LAZY_CALL(xlsxLibrary, workbook_add_worksheet)(workbook, sheetname);
}

// Writes the file, then frees the workbook with its sheets and formats. It has to be the last
// call, and pointers got from the workbook are dead after it.
KEL_LAZY_FORWARDER lxw_error workbook_close(lxw_workbook *workbook)
{
    return KEL_LAZY_CALL(xlsxLibrary, workbook_close)(workbook);
}

// No output file is made yet: a path that cannot be written shows up in the result of
// workbook_close.
KEL_LAZY_FORWARDER lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options)
{
    return KEL_LAZY_CALL(xlsxLibrary, workbook_new_opt)(filename, options);
}

// The width counts characters of the default font, while row heights are in points. Report lengths
// are 1/120 inch, so 120 units make 72 points of height.
KEL_LAZY_FORWARDER lxw_error worksheet_set_column(lxw_worksheet *worksheet, lxw_col_t first_col,
                                                  lxw_col_t last_col, double width, lxw_format *format)
{
    return KEL_LAZY_CALL(xlsxLibrary, worksheet_set_column)(worksheet, first_col, last_col, width, format);
}

KEL_LAZY_FORWARDER void worksheet_set_default_row(lxw_worksheet *worksheet, double height,
                                                  uint8_t hide_unused_rows)
{
    KEL_LAZY_CALL(xlsxLibrary, worksheet_set_default_row)(worksheet, height, hide_unused_rows);
}

KEL_LAZY_FORWARDER lxw_error worksheet_set_row(lxw_worksheet *worksheet, lxw_row_t row, double height,
                                               lxw_format *format)
{
    return KEL_LAZY_CALL(xlsxLibrary, worksheet_set_row)(worksheet, row, height, format);
}

// The library ignores a blank cell without a format, so a null format writes nothing.
KEL_LAZY_FORWARDER lxw_error worksheet_write_blank(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col,
                                                   lxw_format *format)
{
    return KEL_LAZY_CALL(xlsxLibrary, worksheet_write_blank)(worksheet, row, col, format);
}

KEL_LAZY_FORWARDER lxw_error worksheet_write_number(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col,
                                                    double number, lxw_format *format)
{
    return KEL_LAZY_CALL(xlsxLibrary, worksheet_write_number)(worksheet, row, col, number, format);
}

KEL_LAZY_FORWARDER lxw_error worksheet_write_string(lxw_worksheet *worksheet, lxw_row_t row, lxw_col_t col,
                                                    const char *string, lxw_format *format)
{
    return KEL_LAZY_CALL(xlsxLibrary, worksheet_write_string)(worksheet, row, col, string, format);
}

// The text is the library's own constant; callers must not free it.
KEL_LAZY_FORWARDER char *lxw_strerror(lxw_error error_num)
{
    return KEL_LAZY_CALL(xlsxLibrary, lxw_strerror)(error_num);
}
