// Fuzz target: the reader of report templates. Any text is read or refused with EConvertError;
// what is read is written back and reads again as the same bands, and the page arithmetic of a
// read template stays finite.
#include <QRectF>
#include <cmath>
#include <cstdlib>

#include "bqreport.h"
#include "rtlexceptions.h"

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    TBqGridRep rep;
    try {
        rep.LoadFromText(text);
    } catch (const EConvertError &) {
        check(rep.Bands.empty() && rep.HeaderLines.empty()); // a refused text leaves nothing
        return 0;
    }
    const QRectF body = rep.BodyRectPx();
    check(std::isfinite(body.width()) && std::isfinite(body.height()));
    check(body.width() >= 0 && body.height() >= 0);

    // Written back, the text reads as the same bands and cells.
    TBqGridRep again;
    again.LoadFromText(rep.SaveToText());
    check(again.Bands.size() == rep.Bands.size());
    for (size_t b = 0; b < rep.Bands.size(); ++b) {
        check(again.Bands[b].Cells.size() == rep.Bands[b].Cells.size());
        check(again.Bands[b].Height == rep.Bands[b].Height);
        for (size_t c = 0; c < rep.Bands[b].Cells.size(); ++c)
            check(again.Bands[b].Cells[c].Width == rep.Bands[b].Cells[c].Width);
    }
    check(again.Page.PageWidth == rep.Page.PageWidth && again.Page.LeftMargin == rep.Page.LeftMargin);
    return 0;
}
