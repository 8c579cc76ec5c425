// SIGTERM and SIGINT taken by the program: each wakes the event loop once, a library's own
// handler is replaced again, and a second signal from outside before the program was kept ends
// it at once.
#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "keltest.h"
#include "rtlquitsignals.h"

namespace
{

int foreignCalls = 0;
void foreignHandler(int)
{
    ++foreignCalls;
}

class QuitSignalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(QuitSignals::Install([this](int aSignal) { taken.push_back(aSignal); }));
        QuitSignals::Rearm();
    }
    void TearDown() override { QuitSignals::Rearm(); }
    std::vector<int> taken;
};

} // namespace

TEST_F(QuitSignalsTest, eachSignal_wakesTheLoopOnceWithItsNumber)
{
    EXPECT_TRUE(QuitSignals::Installed());
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        taken.clear();
        ASSERT_EQ(std::raise(number), 0);
        // The handler only wrote to the pipe: nothing ran yet.
        EXPECT_TRUE(taken.empty());
        ASSERT_TRUE(waitFor([&] { return !taken.empty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(taken, std::vector<int>{number});
        QuitSignals::Rearm(); // kept running
    }
}

TEST_F(QuitSignalsTest, aLibrarysOwnHandler_isReplacedByReclaim)
{
    struct sigaction foreign = {};
    foreign.sa_handler = foreignHandler;
    sigemptyset(&foreign.sa_mask);
    for (int number : {SIGTERM, SIGINT})
        ASSERT_EQ(::sigaction(number, &foreign, nullptr), 0);
    foreignCalls = 0;
    QuitSignals::Reclaim();
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(waitFor([&] { return !taken.empty(); }));
    EXPECT_EQ(taken, std::vector<int>{SIGINT});
    EXPECT_EQ(foreignCalls, 0);
    // Already ours: Reclaim changes nothing.
    QuitSignals::Reclaim();
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, foreignHandler);
}

TEST_F(QuitSignalsTest, aSecondSignalBeforeRearm_endsTheProcessAtOnce_afterRearmItIsTakenAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second one sent by another process, as a user's second kill or Ctrl+C.
    const auto fromOutside = [](int aSignal) {
        const pid_t self = ::getpid();
        const pid_t sender = ::fork();
        if (sender == 0) {
            ::kill(self, aSignal);
            ::_exit(0);
        }
        ::waitpid(sender, nullptr, 0);
        for (int i = 0; i < 300; ++i) // the signal arrives meanwhile
            ::usleep(10000);
    };
    EXPECT_EXIT(
        {
            std::raise(SIGTERM);  // taken: the loop would be woken
            fromOutside(SIGTERM); // nobody kept the program: it ends here
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EXIT(
        {
            std::raise(SIGINT);
            QuitSignals::Rearm(); // the user kept the program: the next one is taken again
            fromOutside(SIGINT);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // A library that took the first one (Firebird's chains to ours) sends it again to the process
    // once its engine is down: that is not a second one.
    EXPECT_EXIT(
        {
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
