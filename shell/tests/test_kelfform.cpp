// The dockable window base: docking zones, the join caption, what may dock, the drop and the
// save question.
#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

#include "kelfjoinhost.h"
#include "kelfpagehost.h"
#include "shelltest.h"
#include "tbaction.h"

namespace
{

// Takes right and bottom as exclusive edges and turns them into the width and height QRect wants,
// so edges(100, 80, 400, 320) is 300 wide and 240 high and ends just before x = 400.
QRect edges(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

// The hooks are globals and the tests install lambdas that capture their own locals by reference.
// TearDown resets them, so no later test can call into a stack frame that is gone.
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override
    {
        SaveQuestionHook = nullptr;
        RemoveFromWinsHook = nullptr;
    }
};

} // namespace

TEST(ComputeDockingRect, zonesAndPreviewRectangles)
{
    // A rectangle no zone can produce. The points outside the client area expect it back, which
    // shows that alNone does not write to the preview.
    const QRect untouched(1, 2, 3, 4);
    struct Case {
        QPoint mouse;
        TAlign side;
        QRect preview;
    } cases[] = {
        // client 500 x 400: W/5 = 100, H/5 = 80
        {{0, 0}, alLeft, edges(0, 0, 250, 400)},
        {{99, 399}, alLeft, edges(0, 0, 250, 400)},
        {{100, 10}, alTop, edges(0, 0, 500, 200)}, // the left zone's right edge is exclusive
        {{399, 79}, alTop, edges(0, 0, 500, 200)},
        {{400, 10}, alRight, edges(250, 0, 500, 400)},
        {{499, 399}, alRight, edges(250, 0, 500, 400)},
        {{200, 320}, alBottom, edges(0, 200, 500, 400)},
        {{100, 80}, alClient, edges(100, 80, 400, 320)},
        {{399, 319}, alClient, edges(100, 80, 400, 320)},
        {{500, 10}, alNone, untouched},
        {{-1, 10}, alNone, untouched},
        {{200, 400}, alNone, untouched},
    };
    for (const Case &c : cases) {
        QRect rect = untouched;
        EXPECT_EQ(ComputeDockingRect(rect, c.mouse, QSize(500, 400)), c.side)
            << c.mouse.x() << "," << c.mouse.y();
        EXPECT_EQ(rect, c.preview) << c.mouse.x() << "," << c.mouse.y();
    }
}

TEST(ComputeDockingRect, integerDivisionsOfSmallAreas)
{
    // 7 x 7: W/5 = 1, (W/5)*4 = 4, not 7*4/5 = 5
    QRect rect;
    // x = 4 is the first column of the right zone, since (7 / 5) * 4 = 4. With a limit of 7 * 4 /
    // 5 = 5 the same point would still fall in the centre.
    EXPECT_EQ(ComputeDockingRect(rect, {4, 3}, QSize(7, 7)), alRight);
    EXPECT_EQ(ComputeDockingRect(rect, {3, 3}, QSize(7, 7)), alClient);
    // The centre runs from 1 up to, not including, 4 on both axes: 3 x 3 pixels.
    EXPECT_EQ(rect, edges(1, 1, 4, 4));
    // x = 3 lies between the side zones and y = 4 has reached the lower limit, so the row decides.
    EXPECT_EQ(ComputeDockingRect(rect, {3, 4}, QSize(7, 7)), alBottom);
}

TEST(ComputeDockingRect, noDockSiteGivesNone)
{
    QRect rect(1, 1, 1, 1);
    // The point lies in the centre of 500 x 400 and would give alClient. Only the last argument,
    // false for no dock site, turns the answer into alNone, and the preview stays as it was.
    EXPECT_EQ(ComputeDockingRect(rect, {250, 200}, QSize(500, 400), false), alNone);
    EXPECT_EQ(rect, QRect(1, 1, 1, 1));
}

TEST(JoinDockCaptions, captionsJoinedByBar)
{
    EXPECT_EQ(JoinDockCaptions({}), QString());
    EXPECT_EQ(JoinDockCaptions({"Log"}), "Log");
    EXPECT_EQ(JoinDockCaptions({"Log", "connections"}), "Log|connections");
    // An empty caption keeps its place, so n captions always give n - 1 bars.
    EXPECT_EQ(JoinDockCaptions({"a", "", "c"}), "a||c");
}

TEST_F(FormTest, onlyDockableWindowsMayDock)
{
    TestWindow target("target");
    // Moved off the origin so that a preview left in client coordinates would differ from the one
    // in screen coordinates.
    target.move(40, 30);
    QWidget other;
    QRect preview(7, 7, 7, 7);
    EXPECT_FALSE(TFrm1Object::CanDock(&other));
    EXPECT_FALSE(TFrm1Object::CanDock(nullptr));
    EXPECT_FALSE(target.FormDockOver(&other, {150, 100}, preview));
    // The refused drag must not have touched the caller's rectangle.
    EXPECT_EQ(preview, QRect(7, 7, 7, 7));

    TestWindow dragged("dragged");
    // The mouse is given in client coordinates. With 300 / 5 = 60 and 200 / 5 = 40 the centre runs
    // from 60 to 240 and from 40 to 160, hence the 180 x 120 expected.
    ASSERT_TRUE(target.FormDockOver(&dragged, {150, 100}, preview));
    // The centre zone of 300 x 200, in screen coordinates.
    EXPECT_EQ(preview, QRect(target.mapToGlobal(QPoint(60, 40)), QSize(180, 120)));
}

TEST_F(FormTest, dropInCentreMakesPageHostOfBoth)
{
    // The unique pointers hold both windows until the host is known to exist, so a failed drop
    // does not leak them.
    auto target = std::make_unique<TestWindow>("target");
    auto dropped = std::make_unique<TestWindow>("dropped");
    auto *host = qobject_cast<TFrmPageHost *>(target->CMDockClient(dropped.get(), {150, 100}));
    ASSERT_NE(host, nullptr);
    std::unique_ptr<TFrmPageHost> owner(host);
    EXPECT_EQ(host->Clients(), (QList<TFrm1Object *>{target.get(), dropped.get()}));
    EXPECT_TRUE(target->DockSite);
    // The host owns the windows now.
    target.release();
    // Both must be released before the end of the scope: owner is destroyed first and takes the
    // windows with it, and these pointers would then free them a second time.
    dropped.release();
}

TEST_F(FormTest, dropOnEdgeMakesJoinHostAndStopsDocking)
{
    // In a window of 300 x 200 the side zones are 60 wide and the top and bottom zones 40 high: x
    // = 5 is left, x = 295 is past 240, y = 5 is top and y = 195 is past 160.
    struct Case {
        QPoint mouse;
        TAlign side;
    } cases[] = {{{5, 100}, alLeft}, {{150, 5}, alTop}, {{295, 100}, alRight}, {{150, 195}, alBottom}};
    for (const Case &c : cases) {
        auto *target = new TestWindow("target");
        auto *dropped = new TestWindow("dropped");
        // Held as a plain QWidget, so whatever kind of host comes back is freed, even when the
        // cast below fails. The host frees its two clients, which is why they have no owner here.
        std::unique_ptr<QWidget> host(target->CMDockClient(dropped, c.mouse));
        auto *join = qobject_cast<TFrmJoinHost *>(host.get());
        ASSERT_NE(join, nullptr) << c.side;
        // The target comes first on each of the four sides, also when the other window was dropped
        // to its left or above it. The caption follows the same order.
        EXPECT_EQ(join->Clients(), (QList<TFrm1Object *>{target, dropped}));
        EXPECT_FALSE(target->DockSite);
        EXPECT_FALSE(dropped->DockSite);
        EXPECT_EQ(join->windowTitle(), "target|dropped");
        // A window that stopped being a dock site takes no drop.
        TestWindow third("third");
        // The point is the centre, which would make a page host if target were still a dock site.
        EXPECT_EQ(target->CMDockClient(&third, {150, 100}), nullptr);
        EXPECT_EQ(third.HostDock(), nullptr);
    }
}

TEST_F(FormTest, dropOnWindowInPanelDocksBesideItWithoutHost)
{
    QMainWindow main;
    auto *log = new TestWindow("Log");
    KelDockBeside(&main, log, alBottom, nullptr);
    ASSERT_NE(log->HostDock(), nullptr);
    auto *project = new TestWindow("connections");
    // The left edge of a free window would give a join host. Here the null result means only that
    // no new host was made, not that the drop was refused: the next lines find the window docked
    // in the main window. Tell the two apart by HostDock, which stays null after a refused drop.
    EXPECT_EQ(log->CMDockClient(project, {5, 100}), nullptr);
    ASSERT_NE(project->HostDock(), nullptr);
    EXPECT_EQ(project->HostDock()->parentWidget(), &main);
    EXPECT_EQ(main.findChildren<QDockWidget *>().size(), 2);
}

TEST_F(FormTest, saveQuestionDecidesWhetherWindowMayGo)
{
    // The first case answers Cancel and may still go, because an unmodified window is never asked.
    // A save is counted only after Yes, and its result then decides.
    struct Case {
        bool modified;
        TSaveAnswer answer;
        bool saveOk;
        bool canFree;
        int asked;
        int saves;
    } cases[] = {
        {false, TSaveAnswer::Cancel, true, true, 0, 0}, {true, TSaveAnswer::Yes, true, true, 1, 1},
        {true, TSaveAnswer::Yes, false, false, 1, 1}, // a failed save keeps the window
        {true, TSaveAnswer::No, true, true, 1, 0},      {true, TSaveAnswer::Cancel, true, false, 1, 0},
    };
    for (const Case &c : cases) {
        TestWindow window("w", c.modified, c.saveOk);
        int asked = 0;
        SaveQuestionHook = [&](TFrm1Object *aForm) {
            EXPECT_EQ(aForm, &window);
            ++asked;
            return c.answer;
        };
        EXPECT_EQ(window.CanFree(), c.canFree);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(window.saves, c.saves);
    }
}

TEST_F(FormTest, closingHidesAndLeavesWindowList)
{
    // The QPointer turns null if the window deletes itself on closing, while owner frees it at the
    // end of the test.
    QPointer<TestWindow> window = new TestWindow("w");
    std::unique_ptr<TestWindow> owner(window.data());
    QList<QWidget *> removed;
    RemoveFromWinsHook = [&](QWidget *aForm) { removed.append(aForm); };
    window->show();
    EXPECT_TRUE(window->close());
    // Runs any deletion posted by close() now. Without it a window that called deleteLater would
    // still look alive in the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(removed, QList<QWidget *>{window.data()});
}

TEST_F(FormTest, assignedActionBindsFormActionToCommand)
{
    TestWindow window("w");
    TTbActionList list;
    int runs = 0;
    TTbAction *command = list.AddAction("Save", scCtrl | 'S', [&](QObject *) { ++runs; });
    // Disabled before the binding, so the form's action has to take over the command's state and
    // not just its text and shortcut.
    command->SetEnabled(false);
    QAction action;
    window.AssignedAction(command, &action, QString());
    EXPECT_EQ(action.text(), "Save");
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(action.shortcut(), QKeySequence("Ctrl+S"));

    command->SetEnabled(true);
    // A caption of its own wins over the command's, while the empty string above fell back to
    // "Save". This is also the second binding of the same action, so the single run counted below
    // shows that it replaced the first handler instead of adding one.
    window.AssignedAction(command, &action, "Store");
    EXPECT_EQ(action.text(), "Store");
    action.trigger();
    EXPECT_EQ(runs, 1);

    window.AssignedAction(nullptr, &action, QString()); // drops the handler
    action.trigger();
    EXPECT_EQ(runs, 1);
}
