// Tests of unit FloatingWindow: the hit test as a table, then the window offscreen.
#include <gtest/gtest.h>

#include "floatingwindow.h"
#include "keltest.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace
{

// Tests a floating window in two stages: the hit test as a plain function over a table of points,
// then a live window driven by synthetic mouse, focus and leave events. The fixture builds a shown
// and active parent with the window inside it, and remembers the held mouse button between events
// so that a move counts as a drag or as a hover. Its mouse helper takes window coordinates, while
// button rectangles and the table's points are in client coordinates, so rectangles go through
// clientPoint first. The environment has to be registered before the tests run, and gtest owns the
// object passed to it.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// W and H are the outer size, with the border and title bar included: 185 x 105 with the 3-D
// border leaves a client of 181 x 85.
TFloatingGeometry geometry(int W, int H, bool Ctl3D, TTitleBarPosition Bar, bool Buttons = true)
{
    TFloatingGeometry g;
    g.Width = W;
    g.Height = H;
    g.Ctl3D = Ctl3D;
    g.TitleBarPosition = Bar;
    g.ShowButtons = Buttons;
    return g;
}

const char *hitName(TNcHit H)
{
    // The enumerator's number indexes this array without a bounds check, so the names must stand
    // in the order of TNcHit, and a new enumerator needs its name at the same position.
    static const char *const names[] = {"Nowhere",   "Client", "Border",     "Caption",    "Close",
                                        "MaxButton", "Left",   "Right",      "Top",        "TopLeft",
                                        "TopRight",  "Bottom", "BottomLeft", "BottomRight"};
    return names[int(H)];
}

} // namespace

// Points are relative to the client area, so the bar and the borders have negative coordinates or
// ones past the client's size. For the 3-D window with the bar at the top, add (2, 18) to get the
// window point: (50, -17) is window row 1, inside the 2-pixel border, and (50, -8) is row 10,
// inside the bar.
TEST(FloatingHitTest, pointsInClientCoordinates)
{
    // 185 x 105, 3-D border (2), bar at the top: client 181 x 85 from window (2, 18).
    const TFloatingGeometry top = geometry(185, 105, true, tbTop);
    // 105 x 185, single border (1), bar at the left: client 87 x 183 from window (17, 1).
    const TFloatingGeometry left = geometry(105, 185, false, tbLeft);
    // The same window without buttons: the points (170, -8) and (160, -8), which hit Close and
    // MaxButton on the other one, must fall through to the caption.
    const TFloatingGeometry noButtons = geometry(185, 105, true, tbTop, false);
    struct Case {
        const TFloatingGeometry *g;
        // A fixed window has no resizing edges. The point (50, -17) then gives Caption instead of
        // Top, and (-1, 40) gives Border instead of Left.
        bool sizeable;
        QPoint p;
        TNcHit hit;
    } cases[] = {
        {&top, true, {100, 40}, TNcHit::Client},
        {&top, true, {50, -8}, TNcHit::Caption},
        {&top, true, {50, -17}, TNcHit::Top},
        {&top, true, {5, -17}, TNcHit::TopLeft},
        {&top, true, {175, -17}, TNcHit::TopRight},
        {&top, true, {170, -8}, TNcHit::Close},
        {&top, true, {169, -8}, TNcHit::Close}, // the buttons overlap by a pixel: hide wins
        {&top, true, {160, -8}, TNcHit::MaxButton},
        {&top, true, {50, 85}, TNcHit::Bottom},
        {&top, true, {5, 85}, TNcHit::BottomLeft},
        {&top, true, {-1, 40}, TNcHit::Left},
        {&top, true, {0, 40}, TNcHit::Left}, // the client's first column counts as the edge
        {&top, true, {-1, -8}, TNcHit::TopLeft},
        {&top, true, {-1, 75}, TNcHit::BottomLeft},
        {&top, true, {181, 40}, TNcHit::Right},
        {&top, true, {181, -8}, TNcHit::TopRight},
        {&top, true, {181, 80}, TNcHit::BottomRight},
        {&top, true, {300, 40}, TNcHit::Nowhere},
        {&top, false, {50, -17}, TNcHit::Caption},
        {&top, false, {100, 40}, TNcHit::Client},
        {&top, false, {-1, 40}, TNcHit::Border},
        {&top, false, {170, -8}, TNcHit::Close},
        {&noButtons, true, {170, -8}, TNcHit::Caption},
        {&noButtons, true, {160, -8}, TNcHit::Caption},
        {&left, true, {40, 100}, TNcHit::Client},
        {&left, true, {-8, 100}, TNcHit::Caption},
        {&left, true, {-8, 5}, TNcHit::Close},
        {&left, true, {-8, 15}, TNcHit::MaxButton},
        {&left, true, {-17, 100}, TNcHit::Left},
        {&left, true, {-17, 5}, TNcHit::TopLeft},
        {&left, true, {87, 100}, TNcHit::Right},
        {&left, true, {40, 0}, TNcHit::Top},
        {&left, true, {80, 0}, TNcHit::TopRight},
        {&left, true, {-1, 0}, TNcHit::TopLeft},
        {&left, true, {40, 183}, TNcHit::Bottom},
        {&left, true, {-1, 183}, TNcHit::BottomLeft},
        {&left, true, {80, 183}, TNcHit::BottomRight},
        {&left, false, {-8, 100}, TNcHit::Caption},
        {&left, false, {40, -1}, TNcHit::Border},
    };
    for (const Case &c : cases) {
        const TNcHit hit = FloatingHitTest(*c.g, c.sizeable, c.p);
        // The message tells only the left geometry from the others, so a row of noButtons prints
        // as "top"; its point and expected name identify it.
        EXPECT_EQ(hit, c.hit) << (c.g == &left ? "left " : "top ") << (c.sizeable ? "sizeable " : "fixed ")
                              << "(" << c.p.x() << ", " << c.p.y() << "): " << hitName(hit) << " instead of "
                              << hitName(c.hit);
    }
}

// ---------------------------------------------------------------------------------------------
// The window

namespace
{

// gtest creates a new fixture object for each test, so the held buttons start empty and no window
// state carries over.
class FloatingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Parent = std::make_unique<QWidget>();
        Parent->resize(800, 600);
        // Created before the parent is shown, because Qt shows existing children along with their
        // parent. A child added later needs its own show(), as the line edits in the focus test
        // do.
        Window = new TFloatingWindow(Parent.get());
        // The drag test counts on this position: a drag by (30, 20) must end at (130, 120).
        Window->move(100, 100);
        Parent->show();
        QApplication::setActiveWindow(Parent.get());
        // Focus changes take effect only in an active window. When this fails, gtest skips the
        // test body, so no test runs against an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Parent.get(), 2000));
    }
    // Sends a mouse event at a point of the window given in window coordinates.
    void mouse(QEvent::Type Type, QPoint WindowPos, Qt::MouseButton Button = Qt::LeftButton)
    {
        // A press or double click carries its own button. A move or release carries what the last
        // press left in Buttons, so a move without a press before it is a hover.
        const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease || Type == QEvent::MouseMove
                                          ? Buttons
                                          : Qt::MouseButtons(Button);
        // The global position is computed at the time of sending. Once the window has moved, the
        // same window point stands for another place on the screen, which is why the drags below
        // build their own events.
        QMouseEvent e(Type, QPointF(WindowPos), QPointF(Window->mapToGlobal(WindowPos)), Button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(Window, &e);
        // The state changes after the event is delivered. A double click does not set it, so the
        // release that follows one goes out with no button held.
        if (Type == QEvent::MouseButtonPress)
            Buttons = Button;
        else if (Type == QEvent::MouseButtonRelease)
            Buttons = Qt::NoButton;
    }
    // The window's own point P in client coordinates, as a window point.
    QPoint clientPoint(QPoint P) const { return P - Window->Geometry().ClientOffset(); }

    // Owns the floating window through Qt's parent link, so Window is a plain pointer that must
    // not be deleted separately.
    std::unique_ptr<QWidget> Parent;
    TFloatingWindow *Window = nullptr;
    Qt::MouseButtons Buttons;
};

} // namespace

TEST_F(FloatingFixture, CollapsesToItsTitleBarAndExpandsBack)
{
    // Runs with the single and the 3-D border, because the collapsed height contains both of them.
    for (bool ctl3d : {false, true}) {
        SCOPED_TRACE(ctl3d);
        Window->SetCtl3D(ctl3d);
        Window->resize(185, 105);
        // Captured by reference in the handler and gone at the end of each round, so the handler
        // must not outlive the loop.
        int expands = 0;
        Window->OnExpand = [&](QObject *) { ++expands; };
        Window->SetExpanded(false);
        // Collapsing leaves no client height: the 3-D window of 105 has a client of 85, so 20
        // remain. The single border is a pixel thinner on both sides, which gives 18.
        EXPECT_EQ(Window->height(), ctl3d ? 20 : 18);
        // SavedSize keeps the extent that collapsing takes away, here the height, and expanding
        // restores it.
        EXPECT_EQ(Window->SavedSize(), 105);
        Window->SetExpanded(true);
        EXPECT_EQ(Window->height(), 105);
        // The handler runs for the collapse and for the expansion, hence two calls a round.
        EXPECT_EQ(expands, 2);
    }
    Window->OnExpand = nullptr; // it counted into the loop's variable
    // With the bar at the left the width collapses.
    Window->SetTitleBarPosition(tbLeft);
    // The loop ends with the 3-D border set, so the collapsed width below is 20 and not 18.
    Window->resize(150, 120);
    Window->SetExpanded(false);
    EXPECT_EQ(Window->size(), QSize(20, 120));
    Window->SetExpanded(true);
    EXPECT_EQ(Window->size(), QSize(150, 120));
}

TEST_F(FloatingFixture, SizeBounds)
{
    // With the bar at the top the height may go down to the collapsed 20, while the width has a
    // bound of its own.
    Window->resize(185, 20);
    EXPECT_EQ(Window->size(), QSize(185, 20));
    Window->SetTitleBarPosition(tbLeft);
    // Changing the bar's side applies the other side's bounds to the present size at once: the
    // height of 20 has to grow to 33 or more without a resize call.
    EXPECT_GE(Window->height(), 33);
    EXPECT_GE(Window->width(), 105);
    Window->SetTitleBarPosition(tbTop);
    Window->resize(50, 105);
    EXPECT_EQ(Window->width(), 105);
    // From 105 x 105 the border takes 2 on each side (101 wide), and the top offset of 18 plus the
    // bottom border of 2 leave 85.
    EXPECT_EQ(Window->contentsRect(), QRect(2, 18, 101, 85));
}

TEST_F(FloatingFixture, ButtonsHideAndToggle_doubleClickOnTheBarDoesNothing)
{
    // Taken once and used again after the collapse, so the button must stay at the same place in
    // both states.
    const QPoint expand = clientPoint(Window->ExpandButtonRect().center());
    mouse(QEvent::MouseButtonPress, expand);
    mouse(QEvent::MouseButtonRelease, expand);
    EXPECT_FALSE(Window->Expanded());
    // Qt delivers the second press of a fast pair as a double click. It must not toggle again, so
    // the window stays collapsed until the next real press.
    mouse(QEvent::MouseButtonDblClick, expand);
    mouse(QEvent::MouseButtonRelease, expand);
    EXPECT_FALSE(Window->Expanded());
    mouse(QEvent::MouseButtonPress, expand);
    mouse(QEvent::MouseButtonRelease, expand);
    EXPECT_TRUE(Window->Expanded());

    const QPoint before = Window->pos();
    mouse(QEvent::MouseButtonDblClick, QPoint(40, 8));
    EXPECT_EQ(Window->pos(), before);

    int hides = 0;
    Window->OnHide = [&](QObject *) { ++hides; };
    // No release follows: the hide button acts on the press, unlike an ordinary push button.
    mouse(QEvent::MouseButtonPress, clientPoint(Window->HideButtonRect().center()));
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(hides, 1);
    int shows = 0;
    Window->OnShow = [&](QObject *) { ++shows; };
    // Show() makes the window visible and raises OnShow; hiding by the button raises OnHide.
    Window->Show();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(shows, 1);
}

TEST_F(FloatingFixture, TitleBarMovesEdgesResizeWithinBounds)
{
    mouse(QEvent::MouseButtonPress, QPoint(40, 8));
    const QPoint grab = Window->mapToGlobal(QPoint(40, 8));
    // The local position is deliberately (0, 0). The window has to follow the global one, because
    // its own coordinates shift under the mouse while it moves.
    QMouseEvent drag(QEvent::MouseMove, QPointF(0, 0), QPointF(grab + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &drag);
    mouse(QEvent::MouseButtonRelease, QPoint(40, 8));
    EXPECT_EQ(Window->geometry(), QRect(130, 120, 185, 105));

    // The right edge: wider, then narrower than the bound allows.
    const QPoint edge(184, 50);
    const QPoint edgeGlobal = Window->mapToGlobal(edge);
    mouse(QEvent::MouseButtonPress, edge);
    // Both offsets count from the point of the press, not from the previous move: 185 + 40 = 225,
    // then 185 - 150 = 35, which the lower bound raises to 105.
    for (int dx : {40, -150}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(0, 0), QPointF(edgeGlobal + QPoint(dx, 0)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window, &e);
        EXPECT_EQ(Window->width(), dx > 0 ? 225 : 105);
    }
    mouse(QEvent::MouseButtonRelease, edge);

    // The left edge keeps the right one where it is.
    const QRect before = Window->geometry();
    const QPoint leftEdge(0, 50);
    const QPoint leftGlobal = Window->mapToGlobal(leftEdge);
    mouse(QEvent::MouseButtonPress, leftEdge);
    // The window is already at its minimum of 105 here, so dragging the left edge 50 to the right
    // may neither narrow it nor push its right edge along.
    QMouseEvent e(QEvent::MouseMove, QPointF(0, 0), QPointF(leftGlobal + QPoint(50, 0)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &e);
    mouse(QEvent::MouseButtonRelease, leftEdge);
    EXPECT_EQ(Window->geometry().right(), before.right());
    EXPECT_EQ(Window->width(), 105);

    // Not sizeable: the edge moves nothing.
    Window->Sizeable = false;
    const QRect fixed = Window->geometry();
    // The last column of the window, which would be the resizing edge if Sizeable were still true.
    mouse(QEvent::MouseButtonPress, QPoint(Window->width() - 1, 50));
    QMouseEvent none(QEvent::MouseMove, QPointF(0, 0),
                     QPointF(Window->mapToGlobal(QPoint(Window->width() + 30, 50))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &none);
    mouse(QEvent::MouseButtonRelease, QPoint(Window->width() - 1, 50));
    EXPECT_EQ(Window->geometry(), fixed);
}

TEST_F(FloatingFixture, ButtonHighlightFollowsTheMouse)
{
    // No button is held, so the move is a hover. At most one button is highlighted: moving to the
    // other one has to clear the first.
    mouse(QEvent::MouseMove, clientPoint(Window->HideButtonRect().center()), Qt::NoButton);
    EXPECT_TRUE(Window->HideButtonHot());
    EXPECT_FALSE(Window->ExpandButtonHot());
    mouse(QEvent::MouseMove, clientPoint(Window->ExpandButtonRect().center()), Qt::NoButton);
    EXPECT_FALSE(Window->HideButtonHot());
    EXPECT_TRUE(Window->ExpandButtonHot());
    mouse(QEvent::MouseMove, clientPoint(QPoint(50, 40)), Qt::NoButton);
    EXPECT_FALSE(Window->ExpandButtonHot());
    mouse(QEvent::MouseMove, clientPoint(Window->ExpandButtonRect().center()), Qt::NoButton);
    // Once the mouse is outside, no further move arrives, so the leave event is the one chance to
    // clear the highlight.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Window, &leave);
    EXPECT_FALSE(Window->HideButtonHot());
    EXPECT_FALSE(Window->ExpandButtonHot());
}

TEST_F(FloatingFixture, ActiveWhileItOrAControlOfItHoldsTheFocus)
{
    // Both edits are added to a parent that is already visible, so they stay hidden and cannot
    // take the focus until they are shown.
    auto *inside = new QLineEdit(Window);
    auto *outside = new QLineEdit(Parent.get());
    Window->show();
    inside->show();
    outside->show();
    inside->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Window->Active());
    outside->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Window->Active());
    // The focus is in the outside edit here, so a press on the bar itself must bring the window
    // back to active.
    mouse(QEvent::MouseButtonPress, QPoint(40, 8));
    mouse(QEvent::MouseButtonRelease, QPoint(40, 8));
    EXPECT_TRUE(Window->Active());
}

TEST_F(FloatingFixture, PaintsBarAndRaisesOnMove)
{
    Window->SetCaption(QStringLiteral("A rather long caption that does not fit"));
    int moves = 0;
    Window->OnMove = [&](QObject *) { ++moves; };
    const QImage image = Window->grab().toImage();
    // Rendering alone raises OnMove, before the position has changed.
    EXPECT_GT(moves, 0);
    const QColor bar = Window->palette().color(QPalette::Dark);
    // Column 3 lies just inside the 2-pixel border and row 10 in the bar, so the pixel shows the
    // bar's own colour.
    EXPECT_EQ(image.pixel(3, 10), bar.rgb());               // inactive title bar
    EXPECT_EQ(image.pixel(100, 60), Window->Color().rgb()); // client area
    // Reset, so that the next expectation counts only calls caused by move().
    moves = 0;
    Window->move(10, 10);
    EXPECT_GT(moves, 0);
}
