// The pages of a report on screen.
#include "bqpageview.h"

#include <QPaintEvent>
#include <QPainter>

#include "bqreport.h"

// The scrolled widget: paints the pages the exposed area meets.
class TBqPageCanvas : public QWidget
{
public:
    explicit TBqPageCanvas(TBqPageView *aView) : QWidget(aView), m_view(aView) {}

protected:
    void paintEvent(QPaintEvent *aEvent) override
    {
        QPainter p(this);
        p.fillRect(aEvent->rect(), palette().dark());
        TBqGridRep *report = m_view->Report();
        if (!report)
            return;
        // Worked out once per paint and handed to PaintPage, so the pages drawn here agree on
        // where each begins.
        const std::vector<int> starts = report->PageStarts();
        const int count = int(starts.size());
        for (int page = 0; page < count; ++page) {
            const QRect rect = m_view->PageRect(page);
            // Pages run downwards, so the first one below the exposed area ends the search.
            if (rect.top() > aEvent->rect().bottom())
                break;
            if (!rect.intersects(aEvent->rect()))
                continue;
            p.fillRect(rect, Qt::white);
            p.setPen(Qt::black);
            // A one pixel outline falls one pixel outside the rectangle on the right and bottom;
            // the -1 keeps it on the page.
            p.drawRect(rect.adjusted(0, 0, -1, -1));
            p.save();
            p.translate(rect.topLeft());
            p.setClipRect(QRect(QPoint(0, 0), rect.size()));
            report->PaintPage(p, page, starts, logicalDpiY());
            p.restore();
        }
    }

private:
    TBqPageView *m_view;
};

TBqPageView::TBqPageView(QWidget *aParent) : QScrollArea(aParent)
{
    // Refresh and pageSize use widget(), so the canvas must be set before the first Refresh.
    setWidget(new TBqPageCanvas(this));
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter);
    Refresh();
}

void TBqPageView::SetReport(TBqGridRep *aReport)
{
    m_report = aReport;
    Refresh();
}

QSize TBqPageView::pageSize() const
{
    if (!m_report)
        return {};
    const QSizeF px = m_report->PageSizePx();
    // From 1/120 inch to screen pixels: at 96 dpi the scale is 0.8, and an A4 width of 992.1 units
    // becomes 794.
    const double scale = widget()->logicalDpiY() / 120.0;
    return {int(px.width() * scale + 0.5), int(px.height() * scale + 0.5)};
}

QRect TBqPageView::PageRect(int aPage) const
{
    const QSize size = pageSize();
    // With pages 1123 high, page 1 starts at 8 + 1 * 1131 = 1139.
    return {gap, gap + aPage * (size.height() + gap), size.width(), size.height()};
}

void TBqPageView::Refresh()
{
    m_pages = m_report ? m_report->PageCount() : 0;
    const QSize size = pageSize();
    widget()->resize(size.width() + 2 * gap, gap + m_pages * (size.height() + gap));
    widget()->update();
}
