// Report engine speed and memory: a "Header" band and N "Row" bands of five framed cells
// (integer, text, float, date, wrapped text) filled through the setters and AddBands, then
// written as PDF (QPdfWriter), xlsx and HTML. References: a bare QPainter/QPdfWriter loop drawing
// the same texts, frames, fonts and page breaks, and a bare constant-memory libxlsxwriter loop
// with the same cells. Targets: fill + PDF <= 2x bare PDF, fill + xlsx <= 2x bare xlsx; export
// peaks above the filled report stay within 1.5x of the 1,000-row ones.
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <xlsxwriter.h>

#include "bqreport.h"
#include "rtlconvert.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Steady clock time as fractional milliseconds; the clock never jumps with the system time, so two
// readings can be subtracted directly.
double msSince(Clock::time_point aStart)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - aStart).count();
}

// Reads one figure of this process from the kernel's status text. For a line such as "VmRSS:
// 12345 kB" the key is cut off, the padding trimmed and the first field taken, giving 12345. The
// key must carry its colon, since it is matched as a plain prefix. The result is 0 when the file
// cannot be opened or no line starts with the key.
qint64 statusKb(const char *aKey)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(aKey))
            return line.mid(int(strlen(aKey))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Resets the peak to the current size.
void resetPeak()
{
    // Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size. If the file
    // cannot be opened nothing is reset, and VmHWM still shows the highest size since the process
    // started.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The peak above the size before, in kB, of one run.
qint64 peakOf(const std::function<void()> &aRun)
{
    // The size is read before the reset and the peak straight after the run, so memory the run
    // frees again still counts. With 80,000 kB before and a high mark of 95,000 kB the result is
    // 15,000.
    const qint64 before = statusKb("VmRSS:");
    resetPeak();
    aRun();
    return statusKb("VmHWM:") - before;
}

// Parallel to widths: entry i names the placeholder and gives the width of column i. The names
// must match those passed to the setters in fill, because templ writes them as [n], [t] and so on.
const char *cellNames[] = {"n", "t", "f", "d", "w"};
const int widths[] = {100, 200, 120, 130, 350};

// Builds the template text of one framed cell. The arg calls run one after another, each filling
// the lowest marker left, so aValue must not itself contain a percent sign followed by a digit, or
// the width would land inside it.
QString cell(const QString &aValue, int aWidth, bool aWrap)
{
    return QStringLiteral(
               "  CELL\r\n    FONTNAME=Arial\r\n    FONTSIZE=9\r\n    FRAMECOLOR=0\r\n    FRAMEWIDTH=1\r\n"
               "    VALUE=%1\r\n    WIDTH=%2\r\n    WORDWRAP=%3\r\n    AUTOSTRETCH=1\r\n  ENDCELL\r\n\r\n")
        .arg(aValue)
        .arg(aWidth)
        .arg(aWrap ? 1 : 0);
}

QString templ()
{
    // The page size 2100 x 2970 is A4 in tenths of a millimetre, so each margin of 100 is 10 mm.
    // barePdf repeats the same margins in its own units; change both together or the page breaks
    // stop being comparable.
    QString t =
        QStringLiteral("ORIENTATION=PORTRAIT\r\nLEFTMARGIN=100\r\nTOPMARGIN=100\r\nRIGHTMARGIN=100\r\n"
                       "BOTTOMMARGIN=100\r\nPAPERSIZE=9\r\nPAGESIZE\r\n  NAME=A4\r\n  WIDTH=2100\r\n"
                       "  HEIGHT=2970\r\nENDPAGESIZE\r\n");
    t += QStringLiteral("BAND\r\n  NAME=Header\r\n  HEIGHT=19\r\n  AFTERBAND=0\r\n  TYPE=0\r\n");
    // Captions count from 1, giving "Column 1" to "Column 5", the same texts both bare loops
    // write.
    for (int i = 0; i < 5; ++i)
        t += cell(QStringLiteral("Column %1").arg(i + 1), widths[i], false);
    t += QStringLiteral("ENDBAND\r\nBAND\r\n  NAME=Row\r\n  HEIGHT=19\r\n  AFTERBAND=0\r\n  TYPE=0\r\n");
    // Only the last column (i == 4) has word wrap, as in the bare loops.
    for (int i = 0; i < 5; ++i)
        t += cell(QStringLiteral("[%1]").arg(QLatin1String(cellNames[i])), widths[i], i == 4);
    return t + QStringLiteral("ENDBAND\r\n");
}

// Shared by the report and both bare loops, so all of them handle identical text. Rows 0, 4, 8 and
// so on get the long remark, 62 characters for a one-digit row; the short one stays far below the
// 40 characters at which barePdf switches to a two-line row.
QString wrapped(int i)
{
    // Every fourth row wraps onto a second line.
    return i % 4 == 0
               ? QStringLiteral("A longer remark for row %1 that needs a second line in its cell").arg(i)
               : QStringLiteral("Remark %1").arg(i);
}

// Loads the template first, then adds one heading band and aRows data bands. The setters come
// before each AddBands because the band is to show the values of its own row.
void fill(TBqUserRep &aRep, int aRows)
{
    aRep.LoadFromText(templ());
    aRep.AddBands(QStringLiteral("Header"));
    for (int i = 0; i < aRows; ++i) {
        aRep.SetI(QStringLiteral("n"), i);
        aRep.SetS(QStringLiteral("t"), QStringLiteral("Customer %1").arg(i));
        aRep.SetF(QStringLiteral("f"), i * 1.25);
        // A serial day number running from 45000 to 47999 and then starting again; both bare loops
        // use the same expression.
        aRep.SetD(QStringLiteral("d"), 45000 + i % 3000);
        aRep.SetS(QStringLiteral("w"), wrapped(i));
        aRep.AddBands(QStringLiteral("Row"));
    }
}

// The same page: texts, frames, font and breaks drawn directly.
void barePdf(const QString &aFile, int aRows)
{
    // The local order matters: the painter is declared after the writer, so it is destroyed first
    // and ends the document while the writer still exists. The PDF is therefore finished when the
    // function returns, and the caller's timing includes that work.
    QPdfWriter writer(aFile);
    writer.setResolution(1200);
    // Zero page margins put the origin at the corner of the paper, so left and top below are the
    // whole margin.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const double dpi = writer.logicalDpiY();
    // From here on one unit is 1/120 inch. At 1200 dpi the scale is 1200 / 120 = 10.
    p.scale(dpi / 120, dpi / 120);
    QFont font(QStringLiteral("Arial"));
    // The painter's scale enlarges text as well, so the size is divided by the same factor: 9 *
    // 120 / 1200 = 0.9 pt, drawn ten times larger as 9 pt.
    font.setPointSizeF(9 * 120 / dpi);
    p.setFont(font);
    p.setPen(QPen(Qt::black, 1));
    const QFontMetricsF fm(QFont(QStringLiteral("Arial"), 9)); // for the band height only
    // 10 mm is 10 / 25.4 * 120 = 47.24 units and the A4 height of 297 mm is 1403.1, which leaves
    // 1355.86 as the lowest edge a row may reach.
    const double left = 47.24, top = 47.24, bottom = 1403.1 - 47.24;
    double y = top;
    auto row = [&](const QStringList &aTexts, bool aWrap) {
        // A long remark gets 2 * 15 + 2 = 32 units, every other row 19. The height is decided from
        // the text length, not measured, so it depends on the two lengths wrapped produces.
        const double h = aWrap && aTexts[4].size() > 40 ? 2 * 15.0 + 2 : 19;
        // Checked before anything is drawn, so a row is never split over two pages.
        if (y + h > bottom) {
            writer.newPage();
            y = top;
        }
        double x = left;
        for (int c = 0; c < 5; ++c) {
            const QRectF r(x, y, widths[c], h);
            p.drawRect(r);
            // The inset keeps the text off the frame lines; only the fifth column may break its
            // text.
            p.drawText(r.adjusted(2, 1, -2, -1),
                       Qt::AlignLeft | Qt::AlignTop | (c == 4 ? Qt::TextWordWrap : 0), aTexts[c]);
            x += widths[c];
        }
        y += h;
    };
    // Drawn once and not repeated on later pages, like the single Header band in fill.
    row({"Column 1", "Column 2", "Column 3", "Column 4", "Column 5"}, false);
    for (int i = 0; i < aRows; ++i)
        row({QString::number(i), QStringLiteral("Customer %1").arg(i), FloatToStr(i * 1.25),
             DateToStr(45000 + i % 3000), wrapped(i)},
            true);
}

void bareXlsx(const QString &aFile, int aRows)
{
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes each row out once a later one begins, so cells must be
    // written in rising row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(aFile).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    // One format per column, because the settings belong to the whole format: the fourth needs a
    // date pattern and the fifth text wrap. The workbook owns them and frees them on closing.
    lxw_format *formats[5];
    for (int c = 0; c < 5; ++c) {
        formats[c] = workbook_add_format(book);
        format_set_font_name(formats[c], "Arial");
        format_set_font_size(formats[c], 9);
        format_set_border(formats[c], LXW_BORDER_THIN);
        if (c == 4)
            format_set_text_wrap(formats[c]);
        // Dates are stored as plain numbers in xlsx; without this pattern the column would show
        // 45000 instead of a date.
        if (c == 3)
            format_set_num_format(formats[c], "d.m.yyyy");
        // Column widths are given in characters here: 100 becomes 100 * 0.8 / 7 = 11.43.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c] * 0.8 / 7, nullptr);
    }
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c),
                               QStringLiteral("Column %1").arg(c + 1).toUtf8().constData(), formats[c]);
    for (int i = 0; i < aRows; ++i) {
        // Row 0 holds the captions, so record i goes to sheet row i + 1.
        const lxw_row_t r = lxw_row_t(i + 1);
        worksheet_write_number(sheet, r, 0, i, formats[0]);
        worksheet_write_string(sheet, r, 1, QStringLiteral("Customer %1").arg(i).toUtf8().constData(),
                               formats[1]);
        worksheet_write_number(sheet, r, 2, i * 1.25, formats[2]);
        worksheet_write_number(sheet, r, 3, 45000 + i % 3000, formats[3]);
        worksheet_write_string(sheet, r, 4, wrapped(i).toUtf8().constData(), formats[4]);
    }
    // Closing assembles the file and frees the workbook, so it has to stay inside the timed call.
    workbook_close(book);
}

} // namespace

// One figure of a fresh process: "fill" (bytes the fill adds) or an export's peak (kB).
int memoryRun(int aRows, const QString &aWhat, const QTemporaryDir &aDir)
{
    // The kind of figure doubles as the file extension, for example m.pdf or m.xlsx.
    const QString file = aDir.filePath(QStringLiteral("m.") + aWhat);
    // Fonts and the engine warmed on a small report first.
    {
        // The small report lives in a block of its own, so it is destroyed before any size is
        // read.
        TBqUserRep warm;
        fill(warm, 50);
        warm.SaveToPdf(file);
    }
    // The bare loops need no filled report, so they return before one is built; their peak is
    // measured above the warmed process alone.
    if (aWhat == u"barepdf" || aWhat == u"barexlsx") {
        const qint64 peak =
            peakOf([&] { aWhat == u"barepdf" ? barePdf(file, aRows) : bareXlsx(file, aRows); });
        std::printf("%lld\n", (long long)peak);
        return 0;
    }
    TBqUserRep rep;
    // Read after the empty report exists, so the difference covers the bands and their layout but
    // not the constructor.
    const qint64 before = statusKb("VmRSS:");
    fill(rep, aRows);
    rep.PageCount(); // layout measured once, as every export does
    if (aWhat == u"fill") {
        // The kernel's kB are turned into bytes, since the parent divides this figure by the row
        // count.
        std::printf("%lld\n", (long long)(statusKb("VmRSS:") - before) * 1024);
        return 0;
    }
    // The filled report is already part of the starting size here, so the result is only what the
    // export adds on top.
    const qint64 peak = peakOf([&] {
        if (aWhat == u"pdf") {
            rep.SaveToPdf(file);
        } else if (aWhat == u"xlsx") {
            TBqExcelExport x;
            x.Report = &rep;
            x.SetFileName(file);
            x.Execute();
        } else {
            // Any other kind ends up here, which includes "html".
            TBqHTMLExport h;
            h.Report = &rep;
            h.SetFileName(file);
            h.Execute();
        }
    });
    // The single number must be all the child prints, as the parent converts its whole output.
    std::printf("%lld\n", (long long)peak);
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Child mode, started by measure below as --memory ROWS KIND. It has to return before argv[1]
    // is taken for a directory.
    if (argc == 4 && QByteArray(argv[1]) == "--memory")
        return memoryRun(QByteArray(argv[2]).toInt(), QString::fromLatin1(argv[3]), dir);
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    const QString html = dir.filePath(QStringLiteral("r.html"));
    const QString bare = dir.filePath(QStringLiteral("bare.pdf"));
    const QString bareX = dir.filePath(QStringLiteral("bare.xlsx"));
    const bool keep = argc > 1; // bench_report <dir>: keeps the 10,000-row PDF there

    // Times, 10,000 rows; the first round warms fonts and caches.
    double pdfRatio = 0, xlsxRatio = 0;
    for (int round = 0; round < 2; ++round) {
        const int rows = 10000;
        TBqUserRep rep;
        auto t = Clock::now();
        fill(rep, rows);
        const double fillMs = msSince(t);
        // The three exports read the same filled report, so the fill is timed once and later added
        // to both ratios.
        t = Clock::now();
        rep.SaveToPdf(pdf);
        const double pdfMs = msSince(t);
        t = Clock::now();
        TBqExcelExport x;
        x.Report = &rep;
        x.SetFileName(xlsx);
        x.Execute();
        const double xlsxMs = msSince(t);
        t = Clock::now();
        TBqHTMLExport h;
        h.Report = &rep;
        h.SetFileName(html);
        h.Execute();
        const double htmlMs = msSince(t);
        t = Clock::now();
        barePdf(bare, rows);
        const double barePdfMs = msSince(t);
        t = Clock::now();
        bareXlsx(bareX, rows);
        const double bareXlsxMs = msSince(t);
        if (round == 0)
            continue;
        // QFile::copy does not overwrite: a bench_report.pdf already in that directory stays as it
        // is.
        if (keep)
            QFile::copy(pdf, QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench_report.pdf"));
        std::printf("rows %d, pages %d (bare loop pages are not counted)\n", rows, rep.PageCount());
        std::printf("fill %.0f ms, PDF %.0f ms, xlsx %.0f ms, HTML %.0f ms\n", fillMs, pdfMs, xlsxMs, htmlMs);
        std::printf("bare PDF loop %.0f ms, bare xlsx loop %.0f ms\n", barePdfMs, bareXlsxMs);
        // The bare loops make their texts while writing, so the fill belongs on the report's side.
        // A fill of 200 ms and a PDF of 300 ms against a bare 400 ms give 1.25.
        pdfRatio = (fillMs + pdfMs) / barePdfMs;
        xlsxRatio = (fillMs + xlsxMs) / bareXlsxMs;
        std::printf("fill + PDF / bare PDF: %.2f (target <= 2)\n", pdfRatio);
        std::printf("fill + xlsx / bare xlsx: %.2f (target <= 2)\n", xlsxRatio);
    }

    // Memory, each figure in a process of its own (a heap used before would hide the growth):
    // growth over the fill per row, and each export's peak above the filled report.
    auto measure = [&](int aRows, const char *aWhat) {
        // Runs this same executable again and waits without a time limit, as the 100,000-row runs
        // can take long. Output that is not a number converts to 0.
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory"), QString::number(aRows), QLatin1String(aWhat)});
        p.waitForFinished(-1);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong();
    };
    // The order fixes the meaning of the peak indexes below: 0 and 1 are the PDF and xlsx exports,
    // the only ones held to a target.
    const char *exports[] = {"pdf", "xlsx", "html", "barepdf", "barexlsx"};
    qint64 firstPeaks[5] = {};
    bool peaksMet = true;
    std::printf("\n%8s %12s %10s %10s %10s %12s %12s (peaks in kB)\n", "rows", "fill B/row", "PDF", "xlsx",
                "HTML", "bare PDF", "bare xlsx");
    // 1,000 must come first, because its peaks are the base the larger runs are compared with.
    for (int rows : {1000, 10000, 100000}) {
        const qint64 fillBytes = measure(rows, "fill");
        qint64 peaks[5];
        for (int e = 0; e < 5; ++e)
            peaks[e] = measure(rows, exports[e]);
        std::printf("%8d %12.0f %10lld %10lld %10lld %12lld %12lld\n", rows, double(fillBytes) / rows,
                    (long long)peaks[0], (long long)peaks[1], (long long)peaks[2], (long long)peaks[3],
                    (long long)peaks[4]);
        if (rows == 1000) {
            std::copy(peaks, peaks + 5, firstPeaks);
            continue;
        }
        // One miss at either size keeps this false to the end. With a base of 4,000 kB the larger
        // runs may reach 6,000. A base below 1 is raised to 1, which also keeps the ratios printed
        // next from dividing by zero.
        peaksMet = peaksMet && peaks[0] <= 1.5 * qMax<qint64>(1, firstPeaks[0]) &&
                   peaks[1] <= 1.5 * qMax<qint64>(1, firstPeaks[1]);
        std::printf("%8s peaks / 1,000-row peaks: PDF %.2f, xlsx %.2f, HTML %.2f, bare PDF %.2f, bare xlsx "
                    "%.2f (target <= 1.5 for PDF and xlsx)\n",
                    "", double(peaks[0]) / qMax<qint64>(1, firstPeaks[0]),
                    double(peaks[1]) / qMax<qint64>(1, firstPeaks[1]),
                    double(peaks[2]) / qMax<qint64>(1, firstPeaks[2]),
                    double(peaks[3]) / qMax<qint64>(1, firstPeaks[3]),
                    double(peaks[4]) / qMax<qint64>(1, firstPeaks[4]));
    }
    const auto met = [](bool aMet) { return aMet ? "met" : "MISSED"; };
    std::printf("targets: fill + PDF <= 2x bare PDF %s, fill + xlsx <= 2x bare xlsx %s, PDF and xlsx peaks "
                "within 1.5x of the 1,000-row ones %s\n",
                met(pdfRatio <= 2), met(xlsxRatio <= 2), met(peaksMet));
    // The exit status is 0 for missed targets too; the verdicts are only in the printed text.
    return 0;
}
