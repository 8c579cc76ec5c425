// Fuzz target: the reader of report templates. Any text is read or refused with EConvertError;
// what is read is written back and reads again as the same bands, and the page arithmetic of a
// read template stays finite.
#include <QRectF>
#include <cmath>
#include <cstdlib>

#include "bqreport.h"
#include "fuzzsupport.h"
#include "rtlexceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    TBqGridRep rep;
    try {
        rep.LoadFromText(text);
    } catch (const EConvertError &) {
        fuzzCheck(rep.Bands.empty() && rep.HeaderLines.empty()); // a refused text leaves nothing
        return 0;
    }
    const QRectF body = rep.BodyRectPx();
    fuzzCheck(std::isfinite(body.width()) && std::isfinite(body.height()));
    fuzzCheck(body.width() >= 0 && body.height() >= 0);

    // Written back, the text reads as the same bands and cells.
    TBqGridRep again;
    again.LoadFromText(rep.SaveToText());
    fuzzCheck(again.Bands.size() == rep.Bands.size());
    for (size_t b = 0; b < rep.Bands.size(); ++b) {
        fuzzCheck(again.Bands[b].Cells.size() == rep.Bands[b].Cells.size());
        fuzzCheck(again.Bands[b].Height == rep.Bands[b].Height);
        for (size_t c = 0; c < rep.Bands[b].Cells.size(); ++c)
            fuzzCheck(again.Bands[b].Cells[c].Width == rep.Bands[b].Cells[c].Width);
    }
    fuzzCheck(again.Page.PageWidth == rep.Page.PageWidth && again.Page.LeftMargin == rep.Page.LeftMargin);
    return 0;
}
