// Event grid speed: a grid of 1,000,000 rows and 10 columns whose cells come from OnGetCellData,
// shown offscreen. Measures the time to the first paint and the time of one page-down (the key,
// the moves and events it causes, and the repaint of the page) at the top, the middle and the
// end of the rows. Target: under 16 ms per page at any row count.
#include "ovusgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The duration is held as a double, so fractions of a millisecond are kept.
double msSince(Clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

constexpr int Rows = 1000000;
constexpr double TargetMs = 16.0;

// The cell callback indexes this with the row modulo 8, so the number of names and that modulus
// must change together.
const char *const Names[] = {"Novák", "Svoboda",   "Novotný", "Dvořák",
                             "Černý", "Procházka", "Kučera",  "Veselý"};

// Pages down from the current row, each followed by the repaint it asks for.
struct PageFigures {
    double total = 0; // median of key and repaint
    double key = 0;   // median of the key alone (moves, events, scrolling)
    // An average per page, cut to a whole number, unlike the two medians above.
    long long cells = 0;
};

// Asked refers to the caller's running counter, which OnGetCellData raises while the grid works;
// the difference from its value on entry gives the cells of this run. Pages must be at least 1, as
// it is a divisor and the medians need an element.
PageFigures pageDown(TTbEventGrid &Grid, int Pages, const long long &Asked)
{
    const long long before = Asked;
    std::vector<double> keys;
    std::vector<double> times;
    for (int i = 0; i < Pages; ++i) {
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        // sendEvent returns only after the key was handled, so the time taken next covers all the
        // work done directly in the handler.
        QApplication::sendEvent(&Grid, &press);
        keys.push_back(msSince(start));
        // repaint paints at once, while update would leave the painting to the event loop, outside
        // the measured time.
        Grid.viewport()->repaint();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    std::sort(keys.begin(), keys.end());
    // With 200 pages this takes element 100, the upper of the two middle values. The lists are
    // sorted separately, so the two medians may come from different pages.
    return {times[times.size() / 2], keys[keys.size() / 2], (Asked - before) / Pages};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The grid's callback holds this by reference, so it is declared before the grid and outlives
    // it.
    long long asked = 0;

    const auto start = Clock::now();
    TTbEventGrid grid;
    TTbGrdHdrList list;
    list.SetGrid(&grid);
    for (int c = 0; c < 10; ++c) {
        const QString name = QStringLiteral("col%1").arg(c);
        // Columns 0, 4 and 8 are strings, 1, 5 and 9 integers, 2 and 6 floats, 3 and 7 memos. The
        // casts give the branches of the conditional one common type.
        TTbGrdHdr *hdr = c % 4 == 0   ? static_cast<TTbGrdHdr *>(list.AddStringHdr(name))
                         : c % 4 == 1 ? static_cast<TTbGrdHdr *>(list.AddIntegerHdr(name))
                         : c % 4 == 2 ? static_cast<TTbGrdHdr *>(list.AddFloatHdr(name))
                                      : static_cast<TTbGrdHdr *>(list.AddMemoHdr(name));
        hdr->WidthStyle = c == 0 ? wsSpace : wsFixed;
    }
    // No row data is stored: the callback computes each cell from its row and column and leaves it
    // in the Value of the header it was handed. Row 12 of column 1 gives 12 * 10 + 1 = 121.
    grid.OnGetCellData = [&asked](int aCol, int aRow, TTbGrdHdr *aHeader) {
        ++asked;
        if (auto *s = dynamic_cast<TTbGrdStrHdr *>(aHeader))
            s->Value = QString::fromUtf8(Names[aRow % 8]);
        else if (auto *n = dynamic_cast<TTbGrdIntHdr *>(aHeader))
            n->Value = aRow * 10 + aCol;
        else if (auto *f = dynamic_cast<TTbGrdFloatHdr *>(aHeader))
            f->Value = aRow / 7.0;
        else if (auto *m = dynamic_cast<TTbGrdMemoHdr *>(aHeader))
            m->Value = QStringLiteral("note of row %1").arg(aRow);
    };
    // The two tests are independent, so row 10 gets both the red colour and the grey brush, row 5
    // only the red and row 2 only the grey.
    grid.OnGetCellProp = [](int, int aRow, TTbGrdHdr *, QBrush &aBrush, QFont &, QColor &aColor,
                            TCellAlignment &) {
        if (aRow % 5 == 0)
            aColor = QColor(255, 0, 0);
        if (aRow % 2 == 0)
            aBrush = QColor(0xF0, 0xF0, 0xF0);
    };
    grid.resize(1000, 700);
    // This interval lies within the one begun at start, so the SetRowLimit figure is a part of the
    // first paint figure, not an addition to it.
    const auto limitFirst = Clock::now();
    grid.SetRowLimit(Rows);
    const double firstLimit = msSince(limitFirst);
    grid.SetActiveRow(1);
    grid.show();
    // The wait gives up after a timeout; without an exposed window there would be no paint to
    // measure.
    if (!QTest::qWaitForWindowExposed(&grid)) {
        std::printf("the grid was not shown\n");
        return 1;
    }
    grid.repaint();
    const double firstPaint = msSince(start);
    // Copied now because the counter keeps rising during the page-downs below.
    const long long askedFirst = asked;

    const PageFigures top = pageDown(grid, 200, asked);
    // The jump to row 500000 and the repaint after it are done before pageDown starts its clock,
    // so their cost stays out of the page figures.
    grid.SetActiveRow(Rows / 2);
    grid.repaint();
    const PageFigures middle = pageDown(grid, 200, asked);
    grid.SetActiveRow(Rows - 2000);
    grid.repaint();
    const PageFigures end = pageDown(grid, 200, asked);

    // Times both calls together, the cut to 500000 rows and the growth back to 1000000.
    const auto limitStart = Clock::now();
    grid.SetRowLimit(Rows / 2);
    grid.SetRowLimit(Rows);
    const double rowLimit = msSince(limitStart);

    std::printf("rows %d, columns 10, visible rows about %d, cells asked in the first paint %lld\n", Rows,
                grid.viewport()->height() / grid.DefaultRowHeight(), askedFirst);
    std::printf(
        "first paint (grid, 10 headers, SetRowLimit, show, paint)  %8.2f ms, of it SetRowLimit %.2f ms\n",
        firstPaint, firstLimit);
    std::printf("median page-down (key with its moves and events, then the repaint):\n");
    const std::pair<const char *, PageFigures> rows[] = {
        {"at the top", top}, {"in the middle", middle}, {"at the end", end}};
    for (const auto &[where, f] : rows)
        std::printf("  %-14s %6.2f ms (%.2f of the %.0f ms target), key alone %5.2f ms, %lld cells asked\n",
                    where, f.total, f.total / TargetMs, TargetMs, f.key, f.cells);
    std::printf("SetRowLimit to half and back to 1,000,000  %6.2f ms\n", rowLimit);
    // Read after the limit was halved and restored, so it tells where the active row stands then,
    // not straight after the last page-down.
    std::printf("active row at the end %d of %d\n", grid.ActiveRow(), grid.RowLimit());
    // The comparison is strict: a median of exactly 16.0 ms counts as missed. The result appears
    // only in the text, as the exit code stays 0.
    const auto met = [](const PageFigures &aPage) { return aPage.total < TargetMs ? "met" : "MISSED"; };
    std::printf("targets: page-down under %.0f ms at the top %s, in the middle %s, at the end %s\n", TargetMs,
                met(top), met(middle), met(end));
    return 0;
}
