#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include "dbtesthelp.h"
#include "kelthread.h"

namespace
{

TEST(KelThread, StepsUntilNextIsFalse_thenTerminatesOnceAndFreesItself)
{
    ensureCoreApplication();
    int steps = 0, ends = 0;
    QPointer<TKelThread> t = new TKelThread;
    t->OnNext = [&](bool &next) { next = ++steps < 5; };
    t->OnTerminate = [&] { ++ends; };
    EXPECT_TRUE(waitFor([&] { return t.isNull(); }));
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(ends, 1);
}

TEST(KelThread, Terminate_takesEffectAfterTheCurrentStep)
{
    ensureCoreApplication();
    int steps = 0, ends = 0;
    QPointer<TKelThread> t = new TKelThread;
    t->OnNext = [&](bool &) {
        if (++steps == 3)
            t->Terminate();
    };
    t->OnTerminate = [&] { ++ends; };
    EXPECT_TRUE(waitFor([&] { return t.isNull(); }));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ends, 1);
}

TEST(KelThread, Abandon_callsNothingMore)
{
    ensureCoreApplication();
    int steps = 0, ends = 0;
    QPointer<TKelThread> t = new TKelThread;
    t->OnNext = [&](bool &) {
        if (++steps == 2)
            t->Abandon();
    };
    t->OnTerminate = [&] { ++ends; };
    EXPECT_TRUE(waitFor([&] { return t.isNull(); }));
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ends, 0);
}

// Steps far cheaper than a clock read (the clock is then read after every few of them) still
// give the event loop its turn: here only an event of the loop ends the steps.
TEST(KelThread, CheapSteps_stillLetTheEventLoopRun)
{
    ensureCoreApplication();
    bool loopRan = false;
    qint64 steps = 0;
    int ends = 0;
    QPointer<TKelThread> t = new TKelThread;
    t->OnNext = [&](bool &next) {
        ++steps;
        next = !loopRan;
    };
    t->OnTerminate = [&] { ++ends; };
    QTimer::singleShot(0, [&] { loopRan = true; });
    EXPECT_TRUE(waitFor([&] { return t.isNull(); }));
    EXPECT_TRUE(loopRan);
    EXPECT_GT(steps, 0);
    EXPECT_EQ(ends, 1);
}

} // namespace
