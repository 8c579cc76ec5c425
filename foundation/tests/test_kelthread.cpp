#include <gtest/gtest.h>

#include <QPointer>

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

} // namespace
