#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "uscreen.h"

namespace
{

// Runs the event loop until pred holds or ms pass.
template <class Pred> bool waitFor(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pred();
}

} // namespace

TEST(BusyCursor, withoutScreenNothingHappens)
{
    // The global exists before any application and has no screen.
    EXPECT_FALSE(TbCursor.Screen);
    EXPECT_NO_THROW(TbCursor.Show());
    EXPECT_NO_THROW(TbCursor.Hide()); // no application yet: restored at once, no timer made
    EXPECT_FALSE(TbCursor.RestorePending());
}

TEST(BusyCursor, hideRestoresTheArrowAfterTheDelayWithoutNesting)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QList<Qt::CursorShape> shown;
    TTbCursor cursor([&](Qt::CursorShape c) { shown.append(c); });
    EXPECT_EQ(TTbCursor::Interval, 500);

    cursor.Show(Qt::WaitCursor);
    EXPECT_EQ(shown, QList<Qt::CursorShape>{Qt::WaitCursor});
    QElapsedTimer t;
    t.start();
    cursor.Hide();
    EXPECT_TRUE(cursor.RestorePending());
    // A second operation starts: the pending restore is not cancelled, and a second Hide does
    // not restart the timer.
    cursor.Show(Qt::WaitCursor);
    cursor.Hide();
    ASSERT_TRUE(waitFor([&] { return shown.size() == 3; }, 3000));
    EXPECT_GE(t.elapsed(), 450);
    EXPECT_EQ(shown.last(), Qt::ArrowCursor);
    EXPECT_FALSE(cursor.RestorePending());
}
