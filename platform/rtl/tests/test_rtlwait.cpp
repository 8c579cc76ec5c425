// Waits off the main thread: events go on, user input reaches only the objects that end a wait,
// a cancel ends the call, and the call's failure comes back to the caller.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "keltest.h"
#include "rtlexceptions.h"
#include "rtlwait.h"

namespace
{

// Counts the input events that reach it.
class Target : public QObject
{
public:
    int Presses = 0;

protected:
    bool event(QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::MouseButtonPress || aEvent->type() == QEvent::KeyPress)
            ++Presses;
        return QObject::event(aEvent);
    }
};

// A call that waits until it is cancelled (or a generous bound passes).
struct Blocking {
    std::atomic<bool> cancelled{false};
    void wait()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!cancelled && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST(KelWait, EventsGoOnWhileTheCallWaits_inputOnlyReachesStoppers_andTheCancelEndsTheCall)
{
    ensureCoreApplication();
    Target other;
    Target stopper;
    KelMarkWaitStopper(&stopper);
    Target stopperChild;
    stopperChild.setParent(&stopper);

    Blocking call;
    QThread *callThread = nullptr;
    const quint64 cancelsBefore = KelWaitCancels();
    int ticks = 0;
    bool cancelledSeen = false;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 3) {
            EXPECT_TRUE(KelWaiting());
            // The user clicks here and there: only the stopper and what it holds hear it.
            for (QObject *o : {static_cast<QObject *>(&other), static_cast<QObject *>(&stopper),
                               static_cast<QObject *>(&stopperChild)}) {
                QEvent press(QEvent::MouseButtonPress);
                QCoreApplication::sendEvent(o, &press);
                QEvent key(QEvent::KeyPress);
                QCoreApplication::sendEvent(o, &key);
            }
            EXPECT_TRUE(KelCancelWait());
            EXPECT_FALSE(KelCancelWait()); // once
            cancelledSeen = KelWaitCancelled();
        }
    });
    timer.start();
    KelWaitFor(
        [&] {
            callThread = QThread::currentThread();
            call.wait();
        },
        [&] { call.cancelled = true; });
    timer.stop();

    EXPECT_TRUE(call.cancelled);
    EXPECT_TRUE(cancelledSeen);
    // The one cancel is counted once, and stays counted after the wait.
    EXPECT_EQ(KelWaitCancels(), cancelsBefore + 1);
    EXPECT_GE(ticks, 3);
    EXPECT_NE(callThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(other.Presses, 0);
    EXPECT_EQ(stopper.Presses, 2);
    EXPECT_EQ(stopperChild.Presses, 2);
    EXPECT_FALSE(KelWaiting());

    // After the wait every object hears its input again.
    QEvent press(QEvent::MouseButtonPress);
    QCoreApplication::sendEvent(&other, &press);
    EXPECT_EQ(other.Presses, 1);
}

TEST(KelWait, TheCallsFailureComesBack_andAWaitInsideAWaitRunsInPlace)
{
    ensureCoreApplication();
    QThread *inner = nullptr;
    QThread *outer = nullptr;
    EXPECT_THROW(KelWaitFor([&] { throw EAbort(QStringLiteral("gone")); }), EAbort);
    EXPECT_FALSE(KelWaiting());

    // A timer that fires during a wait and waits itself: its call runs where it is.
    QTimer::singleShot(0, [&] { KelWaitFor([&] { inner = QThread::currentThread(); }); });
    KelWaitFor([&] {
        outer = QThread::currentThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    ASSERT_TRUE(waitFor([&] { return inner != nullptr; }));
    EXPECT_NE(outer, QCoreApplication::instance()->thread());
    EXPECT_EQ(inner, QCoreApplication::instance()->thread());

    // A call without a cancel cannot be cancelled (nor is it counted); off the main thread a call
    // runs in place.
    const quint64 cancelsBefore = KelWaitCancels();
    EXPECT_FALSE(KelCancelWait());
    EXPECT_EQ(KelWaitCancels(), cancelsBefore);
    QThread *where = nullptr;
    std::thread([&] { KelWaitFor([&] { where = QThread::currentThread(); }); }).join();
    EXPECT_NE(where, QCoreApplication::instance()->thread());
}

} // namespace
