// The visual report editor.
#include "bqeditrep.h"

#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>

// Shows a report template as strips and lets the mouse change it in place. Painting, hit tests and
// drags take their geometry from BandRect and CellRect, which work it out from the template's
// current heights and widths, so nothing has to be kept in step. A press picks the edge to drag,
// moves write the new size into m_rep, and the release applies its own position before it ends the
// drag. Edits by drag or double click go through changed(), which marks, lays out and then
// notifies.
std::function<bool(QWidget *aEditor, QString &aValue)> BqEditValueHook;

namespace
{

constexpr int edge = 3; // how near an edge the mouse grips it
constexpr int top = 4;

} // namespace

TBqEditRep::TBqEditRep(QWidget *aParent) : QWidget(aParent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    relayout();
}

void TBqEditRep::DeleteBands()
{
    m_rep.DeleteBands();
    m_rep.HeaderLines.clear();
    relayout();
}

void TBqEditRep::Load(const QString &aFileName)
{
    m_rep.Load(aFileName);
    Modified = false;
    relayout();
}

void TBqEditRep::Save(const QString &aFileName)
{
    m_rep.Save(aFileName);
    // Reached only when the write returned: an exception leaves the editor marked as modified.
    Modified = false;
}

int TBqEditRep::left() const
{
    return int(m_rep.BodyRectPx().left());
}

int TBqEditRep::RightMarginX() const
{
    return int(m_rep.BodyRectPx().right());
}

// Strips are stacked from top, each taking its caption, its height and one pixel for the line
// below. With heights 20 and 30 the strips start at y 20 (4 + 16) and 57 (20 + 20 + 1 + 16). A
// band of height 0 still gets one pixel, and an index outside the bands gives a null rectangle,
// which callers test for.
QRect TBqEditRep::BandRect(int aBand) const
{
    int y = top;
    for (int b = 0; b < int(m_rep.Bands.size()); ++b) {
        const int h = qMax(1, m_rep.Bands[size_t(b)].Height);
        y += captionHeight;
        if (b == aBand)
            return QRect(left(), y, qMax(1, RightMarginX() - left()), h);
        y += h + 1;
    }
    return {};
}

QRect TBqEditRep::CellRect(int aBand, int aCell) const
{
    // The band is tested first, because the cell count beside it may only be read for a valid band
    // index.
    const QRect band = BandRect(aBand);
    if (band.isNull() || aCell < 0 || aCell >= int(m_rep.Bands[size_t(aBand)].Cells.size()))
        return {};
    int x = band.left();
    const auto &cells = m_rep.Bands[size_t(aBand)].Cells;
    for (int c = 0; c < aCell; ++c)
        x += cells[size_t(c)].Width;
    return QRect(x, band.top(), cells[size_t(aCell)].Width, band.height());
}

QSize TBqEditRep::sizeHint() const
{
    // Without bands the index is -1 and the rectangle null, so the height is counted from top.
    const QRect last = BandRect(int(m_rep.Bands.size()) - 1);
    return QSize(int(m_rep.PageSizePx().width()), (last.isNull() ? top : last.bottom()) + 40);
}

void TBqEditRep::relayout()
{
    setMinimumSize(sizeHint());
    update();
}

// Rounds to the nearest grid step: with a grid of 4, 9 becomes 8 and 10 becomes 12. A grid of 1 or
// less leaves the value alone, which also keeps 0 out of the division.
int TBqEditRep::snap(int aValue, int aGrid) const
{
    return aGrid > 1 ? (aValue + aGrid / 2) / aGrid * aGrid : aValue;
}

void TBqEditRep::changed()
{
    Modified = true;
    // Done before OnChange, so the handler already finds the new size and the Modified mark.
    relayout();
    if (OnChange)
        OnChange();
}

void TBqEditRep::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The grid.
    p.setPen(QColor(225, 225, 225));
    // The lines start at the body's left edge, the origin widths are snapped from, one for every
    // four grid steps. GridX has to be above 0 for the loop to move on.
    for (int x = left(); x < width(); x += GridX * 4)
        p.drawLine(x, 0, x, height());
    for (int b = 0; b < int(m_rep.Bands.size()); ++b) {
        const QRect band = BandRect(b);
        p.setPen(Qt::darkGray);
        p.drawText(QRect(band.left(), band.top() - captionHeight, band.width(), captionHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, m_rep.Bands[size_t(b)].Name);
        m_rep.PaintDesign(p, b, band.topLeft(), 120.0);
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        // Drawn after the band's content so the frames stay visible; a one pixel pen draws past
        // the rectangle's size, hence the -1.
        for (int c = 0; c < int(m_rep.Bands[size_t(b)].Cells.size()); ++c)
            p.drawRect(CellRect(b, c).adjusted(0, 0, -1, -1));
        p.setPen(Qt::gray);
        p.drawLine(0, band.bottom() + 1, width(), band.bottom() + 1);
    }
    if (ShowRightMargin) {
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.drawLine(RightMarginX(), 0, RightMarginX(), height());
    }
}

void TBqEditRep::mousePressEvent(QMouseEvent *aEvent)
{
    setFocus(Qt::MouseFocusReason);
    m_drag = Drag::None;
    const QPoint at = aEvent->position().toPoint();
    for (int b = 0; b < int(m_rep.Bands.size()); ++b) {
        const QRect band = BandRect(b);
        for (int c = 0; c < int(m_rep.Bands[size_t(b)].Cells.size()); ++c) {
            const QRect cell = CellRect(b, c);
            // right() is the last pixel inside, so the edge is one further: a cell at x 20 with
            // width 100 is gripped from 117 to 123. Cell edges are tried before the band's lower
            // edge, so a corner changes the width.
            if (at.y() >= band.top() && at.y() <= band.bottom() &&
                qAbs(at.x() - (cell.right() + 1)) <= edge) {
                m_drag = Drag::Width;
                m_band = b;
                m_cell = c;
                return;
            }
        }
        if (qAbs(at.y() - (band.bottom() + 1)) <= edge) {
            m_drag = Drag::Height;
            m_band = b;
            return;
        }
    }
}

void TBqEditRep::mouseMoveEvent(QMouseEvent *aEvent)
{
    const QPoint at = aEvent->position().toPoint();
    if (m_drag == Drag::Width) {
        const QRect cell = CellRect(m_band, m_cell);
        // The edge is snapped, not the width: with left() 50, a cell starting at 80 and the mouse
        // at 141, the edge goes to 142 and the width becomes 62.
        const int right = left() + snap(at.x() - left(), GridX);
        const int width = qMax(GridX, right - cell.left());
        int &w = m_rep.Bands[size_t(m_band)].Cells[size_t(m_cell)].Width;
        // Moves within one grid step change nothing and so are not reported.
        if (w != width) {
            w = width;
            changed();
        }
    } else if (m_drag == Drag::Height) {
        const QRect band = BandRect(m_band);
        const int height = qMax(GridY, snap(at.y() - band.top(), GridY));
        int &h = m_rep.Bands[size_t(m_band)].Height;
        if (h != height) {
            h = height;
            changed();
        }
    }
}

void TBqEditRep::mouseReleaseEvent(QMouseEvent *aEvent)
{
    // Must come before the drag is cleared, or the release position would be ignored.
    mouseMoveEvent(aEvent);
    m_drag = Drag::None;
}

void TBqEditRep::mouseDoubleClickEvent(QMouseEvent *aEvent)
{
    const QPoint at = aEvent->position().toPoint();
    for (int b = 0; b < int(m_rep.Bands.size()); ++b)
        for (int c = 0; c < int(m_rep.Bands[size_t(b)].Cells.size()); ++c) {
            if (!CellRect(b, c).contains(at))
                continue;
            QString &value = m_rep.Bands[size_t(b)].Cells[size_t(c)].Value;
            // A copy is edited, so a cancelled dialog leaves the template as it was.
            QString text = value;
            bool ok = false;
            if (BqEditValueHook)
                ok = BqEditValueHook(this, text);
            else
                text = QInputDialog::getText(this, QStringLiteral("Cell"), QStringLiteral("Value:"),
                                             QLineEdit::Normal, value, &ok);
            if (ok && text != value) {
                value = text;
                changed();
            }
            return;
        }
}

void TBqEditRep::focusOutEvent(QFocusEvent *aEvent)
{
    // The focus can also go to the value dialog, so OnExit may come during a double click.
    QWidget::focusOutEvent(aEvent);
    if (OnExit)
        OnExit();
}
