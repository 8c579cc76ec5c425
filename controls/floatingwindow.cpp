// Unit FloatingWindow of tb_visual: the floating tool window.
#include "floatingwindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace
{

constexpr int minLength = 105; // across the bar's length: width (bar at the top), height (left)
constexpr int minLeftHeight = 33;

// Draws a frame one pixel wide just inside R. The right and bottom lines come last, so the top
// right and bottom left corners take the BottomRight colour.
void frame3D(QPainter &P, const QRect &R, const QColor &TopLeft, const QColor &BottomRight)
{
    P.setPen(TopLeft);
    P.drawLine(R.left(), R.bottom(), R.left(), R.top());
    P.drawLine(R.left(), R.top(), R.right(), R.top());
    P.setPen(BottomRight);
    P.drawLine(R.right(), R.top(), R.right(), R.bottom());
    P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
}

// Tells which hits start a drag on a left press: the caption, the edges and the corners. A value
// added to TNcHit counts as a drag until it is listed among the cases above the default.
bool isMoveOrSize(TNcHit Hit)
{
    switch (Hit) {
    case TNcHit::Nowhere:
    case TNcHit::Client:
    case TNcHit::Border:
    case TNcHit::Close:
    case TNcHit::MaxButton:
        return false;
    default:
        return true;
    }
}

// Size cursors for the edges and corners. The caption, the buttons and the client area keep the
// arrow.
Qt::CursorShape cursorFor(TNcHit Hit)
{
    switch (Hit) {
    case TNcHit::Left:
    case TNcHit::Right:
        return Qt::SizeHorCursor;
    case TNcHit::Top:
    case TNcHit::Bottom:
        return Qt::SizeVerCursor;
    case TNcHit::TopLeft:
    case TNcHit::BottomRight:
        return Qt::SizeFDiagCursor;
    case TNcHit::TopRight:
    case TNcHit::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry and hit test

QRect TFloatingGeometry::TitleBar() const
{
    // In window coordinates, with the origin at the outer top left corner. The bar lies inside the
    // border and runs the full inner width or height.
    const int b = Border();
    if (TitleBarPosition == tbTop)
        return QRect(b, b, Width - 2 * b, TitleBarSize);
    return QRect(b, b, TitleBarSize, Height - 2 * b);
}

// The window's top left corner as seen from the client area. Adding it turns a window point into a
// client point and subtracting it goes back, so both parts are zero or negative.
QPoint TFloatingGeometry::ClientOffset() const
{
    const int b = Border();
    return TitleBarPosition == tbTop ? QPoint(-b, -(TitleBarSize + b)) : QPoint(-(TitleBarSize + b), -b);
}

int TFloatingGeometry::ClientWidth() const
{
    // Held at zero, because a window smaller than its border and bar would otherwise give a
    // negative size.
    return qMax(0, Width - 2 * Border() - (TitleBarPosition == tbLeft ? TitleBarSize : 0));
}

int TFloatingGeometry::ClientHeight() const
{
    return qMax(0, Height - 2 * Border() - (TitleBarPosition == tbTop ? TitleBarSize : 0));
}

// In window coordinates. Without buttons the rectangle is empty and contains no point, so the hit
// test needs no check of its own. With the bar at the top, a width of 185 and a border of 2, the
// button starts at x = 171 and ends at 182.
QRect TFloatingGeometry::HideButton() const
{
    if (!ShowButtons)
        return {};
    const int b = Border();
    return TitleBarPosition == tbTop ? QRect(Width - 12 - b, b + 2, 12, 12) : QRect(b + 2, b, 12, 12);
}

QRect TFloatingGeometry::ExpandButton() const
{
    if (!ShowButtons)
        return {};
    const int b = Border();
    // The offset of 23 is one less than two buttons of 12, so this button shares one pixel column,
    // or row with the bar at the left, with the hide button.
    return TitleBarPosition == tbTop ? QRect(Width - 23 - b, b + 2, 12, 12) : QRect(b + 2, b + 11, 12, 12);
}

// P is in client coordinates, so the border and the bar have negative positions at the top and
// left. The order of the tests decides: buttons come before the caption and edges, since they lie
// on the bar.
TNcHit FloatingHitTest(const TFloatingGeometry &G, bool Sizeable, QPoint P)
{
    const QPoint offset = G.ClientOffset();
    if (!QRect(offset, QSize(G.Width, G.Height)).contains(P))
        return TNcHit::Nowhere;
    const int x = P.x();
    const int y = P.y();
    const int cw = G.ClientWidth();
    const int ch = G.ClientHeight();
    const TNcHit inherited = (x >= 0 && y >= 0 && x < cw && y < ch) ? TNcHit::Client : TNcHit::Border;

    // Asked before the expand button, so the pixels the two share belong to hiding.
    if (G.HideButton().translated(offset).contains(P))
        return TNcHit::Close;
    if (G.ExpandButton().translated(offset).contains(P))
        return TNcHit::MaxButton;

    // Without sizing, the bar and the border beyond it both move the window, while the other
    // borders do nothing.
    const bool top = G.TitleBarPosition == tbTop;
    if (!Sizeable)
        return (top ? y < 0 : x < 0) ? TNcHit::Caption : inherited;

    // Bar positions run from -bar to -1, so the test against -bar gives the outermost line of the
    // bar to the sizing edge along with the border. Corners reach about 16 pixels along an edge.
    const int bar = TFloatingGeometry::TitleBarSize;
    TNcHit hit = inherited;
    // The second test can replace the first one's result. With x = -1 and y = -5 the point is
    // first Caption and then TopLeft, so the window sizes diagonally all along the side of the
    // bar. Column 0 of the client area also counts as the left edge.
    if (top) {
        if (y <= -bar)
            hit = x < 16 ? TNcHit::TopLeft : (x >= G.Width - 16 ? TNcHit::TopRight : TNcHit::Top);
        else if (y < 0)
            hit = TNcHit::Caption;
        else if (y >= ch)
            hit = x < 16 ? TNcHit::BottomLeft : (x > G.Width - 16 ? TNcHit::BottomRight : TNcHit::Bottom);
        // The side edges decide over the above.
        if (x <= 0)
            hit = y < 0 ? TNcHit::TopLeft : (y > ch - 16 ? TNcHit::BottomLeft : TNcHit::Left);
        else if (x >= cw)
            hit = y < 0 ? TNcHit::TopRight : (y > ch - 16 ? TNcHit::BottomRight : TNcHit::Right);
    } else {
        // The same scheme turned by a quarter: the bar is found along x, and row 0 of the client
        // area belongs to the top edge.
        if (x <= -bar)
            hit = y < 16 ? TNcHit::TopLeft : (y >= G.Height - 16 ? TNcHit::BottomLeft : TNcHit::Left);
        else if (x < 0)
            hit = TNcHit::Caption;
        else if (x >= cw)
            hit = y < 16 ? TNcHit::TopRight : (y > G.Height - 16 ? TNcHit::BottomRight : TNcHit::Right);
        // The top and bottom edges decide over the above.
        if (y <= 0)
            hit = x < 0 ? TNcHit::TopLeft : (x > cw - 16 ? TNcHit::TopRight : TNcHit::Top);
        else if (y >= ch)
            hit = x < 0 ? TNcHit::BottomLeft : (x > cw - 16 ? TNcHit::BottomRight : TNcHit::Bottom);
    }
    return hit;
}

// ---------------------------------------------------------------------------------------------
// TFloatingWindow

TFloatingWindow::TFloatingWindow(QWidget *Parent) : QFrame(Parent)
{
    // DrawNonClient paints the border, so QFrame must not add one of its own.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events would come only while a button is held, and the cursor and the
    // lit buttons would not follow the pointer.
    setMouseTracking(true);
    resize(185, 105);
    recreate();
    FSavedSize = height();
    // The window is active while it or a widget inside it has the focus. Using this as the context
    // ends the connection together with the window.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *Now) { setActive(Now && (Now == this || isAncestorOf(Now))); });
}

TFloatingWindow::~TFloatingWindow() = default;

// Built anew from the present size and settings on each call. Painting and hit testing both use
// it, so what is drawn and what reacts to the mouse stay in step.
TFloatingGeometry TFloatingWindow::Geometry() const
{
    TFloatingGeometry g;
    g.Width = width();
    g.Height = height();
    g.Ctl3D = FCtl3D;
    g.TitleBarPosition = FTitleBarPosition;
    g.ShowButtons = FShowButtons;
    return g;
}

// In client coordinates, unlike TFloatingGeometry::HideButton, so points must go through toClient
// before they are compared with it.
QRect TFloatingWindow::HideButtonRect() const
{
    const TFloatingGeometry g = Geometry();
    return g.HideButton().translated(g.ClientOffset());
}

QRect TFloatingWindow::ExpandButtonRect() const
{
    const TFloatingGeometry g = Geometry();
    return g.ExpandButton().translated(g.ClientOffset());
}

// Must run after a change of border style or bar position. The contents margins keep a layout off
// the border and bar, and the minimum size is also the limit mouseMoveEvent applies while sizing.
void TFloatingWindow::recreate()
{
    const TFloatingGeometry g = Geometry();
    const int b = g.Border();
    const int bar = TFloatingGeometry::TitleBarSize;
    if (FTitleBarPosition == tbTop) {
        setContentsMargins(b, b + bar, b, b);
        setMinimumSize(minLength, g.MinThickness());
    } else {
        setContentsMargins(b + bar, b, b, b);
        setMinimumSize(g.MinThickness(), minLeftHeight);
    }
    update();
}

void TFloatingWindow::SetCtl3D(bool Value)
{
    if (Value == FCtl3D)
        return;
    FCtl3D = Value;
    recreate();
}

// Collapsing shrinks the window to its minimum thickness across the bar and leaves the other
// dimension alone. The size given up is kept in FSavedSize: a height of 105 is stored on collapse
// and set again on expanding.
void TFloatingWindow::SetExpanded(bool Value)
{
    if (Value == FExpanded)
        return;
    FExpanded = Value;
    const int thickness = Geometry().MinThickness();
    if (FTitleBarPosition == tbTop) {
        if (Value) {
            resize(width(), FSavedSize);
        } else {
            // The height has to be read before the resize, which would overwrite it with the
            // collapsed one.
            FSavedSize = height();
            resize(width(), thickness);
        }
    } else {
        if (Value) {
            resize(FSavedSize, height());
        } else {
            FSavedSize = width();
            resize(thickness, height());
        }
    }
    update();
    // Called for collapsing as well as expanding, once the new size is set. Setting the present
    // value again calls nothing.
    if (OnExpand)
        OnExpand(this);
}

void TFloatingWindow::SetShowButtons(bool Value)
{
    if (Value == FShowButtons)
        return;
    FShowButtons = Value;
    update();
}

void TFloatingWindow::SetTitleBarPosition(TTitleBarPosition Value)
{
    if (Value == FTitleBarPosition)
        return;
    FTitleBarPosition = Value;
    // Width and height are not swapped, only raised to the least values: 60 by 20 becomes 105 by
    // 33, while 185 by 105 stays as it is.
    resize(qMax(width(), minLength), qMax(height(), minLeftHeight));
    recreate();
}

void TFloatingWindow::SetCaption(const QString &Value)
{
    FCaption = Value;
    update();
}

QColor TFloatingWindow::Color() const
{
    // Until a valid colour is set, the palette decides, so the fill follows palette changes.
    // Passing an invalid colour to SetColor returns to this.
    return FColor.isValid() ? FColor : palette().color(QPalette::Button);
}

void TFloatingWindow::SetColor(const QColor &Value)
{
    FColor = Value;
    update();
}

void TFloatingWindow::Hide()
{
    hide();
    // Cleared here so that the button is not still lit when the window is shown again.
    FHideButtonHot = false;
    if (OnHide)
        OnHide(this);
}

void TFloatingWindow::Show()
{
    show();
    if (OnShow)
        OnShow(this);
}

void TFloatingWindow::setActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    update();
}

// Runs on each mouse move without a drag, so the early return keeps an unchanged state from
// causing a repaint.
void TFloatingWindow::setHot(bool HideHot, bool ExpandHot)
{
    if (HideHot == FHideButtonHot && ExpandHot == FExpandButtonHot)
        return;
    FHideButtonHot = HideHot;
    FExpandButtonHot = ExpandHot;
    update();
}

QPoint TFloatingWindow::toClient(QPoint WindowPos) const
{
    return WindowPos + Geometry().ClientOffset();
}

void TFloatingWindow::paintEvent(QPaintEvent *)
{
    {
        // The block destroys the painter before OnMove is called, so the handler never runs while
        // this widget is being painted on.
        QPainter p(this);
        DrawNonClient(p);
        DrawClient(p);
    }
    // The handler is called after each paint as well as from moveEvent, so it must cope with calls
    // where the position has not changed.
    if (OnMove)
        OnMove(this);
}

void TFloatingWindow::DrawClient(QPainter &P)
{
    const TFloatingGeometry g = Geometry();
    // Painting works in window coordinates, and the negated offset is where the client area begins
    // in them.
    const QPoint origin = -g.ClientOffset();
    P.fillRect(QRect(origin, QSize(g.ClientWidth(), g.ClientHeight())), Color());
}

void TFloatingWindow::DrawNonClient(QPainter &P)
{
    const TFloatingGeometry g = Geometry();
    const QPalette &pal = palette();
    const int b = g.Border();
    const QRect whole(0, 0, g.Width, g.Height);
    // The 3D border is two nested frames of one pixel each, the flat one a single frame in one
    // colour.
    if (FCtl3D) {
        frame3D(P, whole, pal.color(QPalette::Button), pal.color(QPalette::Shadow));
        frame3D(P, whole.adjusted(1, 1, -1, -1), pal.color(QPalette::Base), pal.color(QPalette::Dark));
    } else {
        frame3D(P, whole, pal.color(QPalette::Shadow), pal.color(QPalette::Shadow));
    }

    // titleText also colours the button marks below, so they dim together with the caption when
    // the window loses the focus.
    const QColor titleText =
        FActive ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::Light);
    const QColor titleBack =
        FActive ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Dark);
    const QRect bar = g.TitleBar();
    P.fillRect(bar, titleBack);
    P.setFont(font());
    P.setPen(titleText);
    const QFontMetrics metrics(font());
    if (FTitleBarPosition == tbTop) {
        // The text starts 4 pixels inside the border and stops 26 before the right one, which
        // leaves room for the 23 pixels of the two buttons. A width of 185 with a border of 2
        // leaves 151 for the text.
        const QRect text(b + 4, 2 * b - 1, g.Width - b - 26 - (b + 4), 16);
        P.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(FCaption, Qt::ElideRight, qMax(0, text.width())));
    } else {
        // Reading upward from the bar's bottom end; the buttons keep the top end.
        const int length = qMax(0, g.Height - b - 4 - (b + 26));
        P.save();
        // The origin moves to the lower end of the bar. After the turn by -90 degrees x runs up
        // the window and y to the right, so the text rectangle can start at 0, 0.
        P.translate(b, g.Height - b - 4);
        P.rotate(-90);
        P.drawText(QRect(0, 0, length, TFloatingGeometry::TitleBarSize),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(FCaption, Qt::ElideRight, length));
        P.restore();
    }

    if (!FShowButtons)
        return;
    const QColor hot(0x00, 0xFF, 0x00);
    const QRect hide = g.HideButton();
    // Taking 4 pixels off each side of the 12 by 12 button leaves a 4 by 4 square as its mark.
    P.fillRect(hide.adjusted(4, 4, -4, -4), FHideButtonHot ? hot : titleText);

    const QRect expand = g.ExpandButton();
    const int l = expand.left();
    const int t = expand.top();
    QPolygon triangle;
    // With the bar at the top the triangle points down when expanded and up when collapsed; with
    // the bar at the left it points right and left.
    if (FTitleBarPosition == tbTop)
        triangle = FExpanded ? QPolygon({QPoint(l + 2, t + 4), QPoint(l + 8, t + 4), QPoint(l + 5, t + 7)})
                             : QPolygon({QPoint(l + 2, t + 7), QPoint(l + 8, t + 7), QPoint(l + 5, t + 4)});
    else
        triangle = FExpanded ? QPolygon({QPoint(l + 4, t + 2), QPoint(l + 4, t + 8), QPoint(l + 7, t + 5)})
                             : QPolygon({QPoint(l + 7, t + 2), QPoint(l + 7, t + 8), QPoint(l + 4, t + 5)});
    const QColor fill = FExpandButtonHot ? hot : titleText;
    P.setPen(fill);
    P.setBrush(fill);
    P.drawPolygon(triangle);
    P.setBrush(Qt::NoBrush);
}

void TFloatingWindow::mousePressEvent(QMouseEvent *E)
{
    // Taking the focus also makes the window active, through the focusChanged connection.
    if (isEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    raise();
    E->accept();
    const QPoint pos = E->position().toPoint();
    const TNcHit hit = FloatingHitTest(Geometry(), Sizeable, toClient(pos));
    if (E->button() != Qt::LeftButton || hit == TNcHit::Client)
        return;
    if (hit == TNcHit::Close) {
        Hide();
    } else if (hit == TNcHit::MaxButton) {
        SetExpanded(!FExpanded);
    } else if (isMoveOrSize(hit)) {
        FDragHit = hit;
        // Kept in global coordinates because the window moves under the pointer during the drag,
        // which would shift positions relative to it.
        FDragStart = E->globalPosition().toPoint();
        FDragGeometry = geometry();
    }
}

void TFloatingWindow::mouseMoveEvent(QMouseEvent *E)
{
    if (FDragHit != TNcHit::Nowhere) {
        // The whole distance since the press is applied to the geometry saved then, so rounding
        // and clamping do not add up from one move to the next.
        const QPoint delta = E->globalPosition().toPoint() - FDragStart;
        QRect r = FDragGeometry;
        if (FDragHit == TNcHit::Caption) {
            r.moveTopLeft(r.topLeft() + delta);
        } else {
            const bool left =
                FDragHit == TNcHit::Left || FDragHit == TNcHit::TopLeft || FDragHit == TNcHit::BottomLeft;
            const bool right =
                FDragHit == TNcHit::Right || FDragHit == TNcHit::TopRight || FDragHit == TNcHit::BottomRight;
            const bool top =
                FDragHit == TNcHit::Top || FDragHit == TNcHit::TopLeft || FDragHit == TNcHit::TopRight;
            const bool bottom = FDragHit == TNcHit::Bottom || FDragHit == TNcHit::BottomLeft ||
                                FDragHit == TNcHit::BottomRight;
            // The opposite edge stays put and the dragged one stops at the minimum size. From left
            // 100 to right 284 with a minimum width of 105, the left edge stops at 180. The + 1
            // and - 1 are there because right() is the last pixel inside.
            if (left)
                r.setLeft(qMin(r.left() + delta.x(), r.right() + 1 - minimumWidth()));
            if (right)
                r.setRight(qMax(r.right() + delta.x(), r.left() + minimumWidth() - 1));
            if (top)
                r.setTop(qMin(r.top() + delta.y(), r.bottom() + 1 - minimumHeight()));
            if (bottom)
                r.setBottom(qMax(r.bottom() + delta.y(), r.top() + minimumHeight() - 1));
        }
        setGeometry(r);
        // Cursor and highlights stay as they are until the drag ends.
        return;
    }
    const QPoint p = toClient(E->position().toPoint());
    const TNcHit hit = FloatingHitTest(Geometry(), Sizeable, p);
    setCursor(cursorFor(hit));
    if (hit == TNcHit::Client) {
        setHot(false, false);
        return;
    }
    const bool overHide = HideButtonRect().contains(p);
    // The hide button wins on the shared pixels, so the two are never lit together.
    setHot(overHide, !overHide && ExpandButtonRect().contains(p));
}

void TFloatingWindow::mouseReleaseEvent(QMouseEvent *E)
{
    if (E->button() == Qt::LeftButton)
        FDragHit = TNcHit::Nowhere;
    E->accept();
}

void TFloatingWindow::mouseDoubleClickEvent(QMouseEvent *E)
{
    // Qt sends the second press of a double click here instead of to mousePressEvent, so outside
    // the client area it starts no drag and presses no button. In the client area the base class
    // passes it on as an ordinary press.
    const TNcHit hit = FloatingHitTest(Geometry(), Sizeable, toClient(E->position().toPoint()));
    if (hit != TNcHit::Client) {
        E->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(E);
}

void TFloatingWindow::leaveEvent(QEvent *E)
{
    QFrame::leaveEvent(E);
    // No further move event comes once the pointer is outside, so a lit button has to be cleared
    // here.
    setHot(false, false);
}

void TFloatingWindow::moveEvent(QMoveEvent *E)
{
    QFrame::moveEvent(E);
    if (OnMove)
        OnMove(this);
}
