/*
 * Tests the progress counters and the window that shows them. A list hands out counters, and each
 * counter turns its changes into OnProgress reports, limited by a clock that the tests replace.
 * The fixture's clock moves on with every reading, so reports normally get through; a test of the
 * throttling freezes it and moves it by hand. FrmProgress is reached as a global that exists while
 * the list has counters, so every test must leave the list empty or let TearDown drop it.
 */
#include <QLabel>
#include <QProgressBar>

#include "kelservicetest.h"
#include "keluprogress.h"

class Progress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        TKelProgressItem::Clock = [this] { return ++clock; }; // every reading is a new tick
    }
    void TearDown() override
    {
        // The list goes first, while the fixture's clock is still in place. Clock is static and
        // outlives the fixture, so the lambda holding this must then be replaced.
        list.reset();
        TKelProgressItem::Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    // Freezes the clock: every report until the next tick is throttled.
    void freeze()
    {
        TKelProgressItem::Clock = [this] { return clock; };
    }
    qint64 clock = 0;
    // Built before SetUp has ensured an application, which works because the window comes only
    // with the first counter.
    std::unique_ptr<TKelProgressList> list = std::make_unique<TKelProgressList>();
};

TEST_F(Progress, nestedCounter_isFoldedIntoTheOuterCountersStep)
{
    TKelProgressItem *outer = list->CreateProgress();
    TKelProgressItem *inner = list->CreateProgress();
    outer->Caption = "Tables";
    std::vector<std::pair<qint64, qint64>> outerReports;
    outer->OnProgress = [&](TKelProgressItem *, qint64 count, qint64 value) {
        outerReports.push_back({count, value});
    };
    outer->Count = 10;
    outer->Value = 3;
    inner->SetCount(20);
    inner->SetValue(5);
    ASSERT_FALSE(outerReports.empty());
    // One outer step is worth the whole inner count: the total is 10 * 20 = 200 and the position 3
    // * 20 + 5 = 65.
    EXPECT_EQ(outerReports.back(), std::make_pair(qint64(200), qint64(65)));
    EXPECT_EQ(inner->Parent, outer);
}

TEST_F(Progress, reportsInOneClockTick_areThrottledToOne)
{
    TKelProgressItem *item = list->CreateProgress();
    int reports = 0;
    item->OnProgress = [&](TKelProgressItem *, qint64, qint64) { ++reports; };
    // Moves past the tick on which the counter was made, so that the first SetValue is due for a
    // report.
    ++clock;
    freeze();
    item->SetValue(1);
    item->SetValue(2);
    EXPECT_EQ(reports, 1);
    ++clock;
    item->SetValue(3);
    EXPECT_EQ(reports, 2);
}

TEST_F(Progress, countersBeyond32Bits_reportExactly_andTheGaugeShowsTheProportion)
{
    TKelProgressItem *item = list->CreateProgress();
    item->Caption = "Rows";
    qint64 lastCount = 0, lastValue = 0;
    // Assigning OnProgress replaces the handler, so the lambda passes the numbers on to keep the
    // first gauge moving.
    item->OnProgress = [&](TKelProgressItem *p, qint64 count, qint64 value) {
        lastCount = count;
        lastValue = value;
        list->hndlFirstProgress(p, count, value);
    };
    item->SetCount(6'000'000'000LL);
    item->SetValue(3'000'000'000LL);
    EXPECT_EQ(lastCount, 6'000'000'000LL);
    EXPECT_EQ(lastValue, 3'000'000'000LL);
    ASSERT_TRUE(FrmProgress);
    EXPECT_EQ(FrmProgress->lFirst->text(), "Rows (3000000000/6000000000)");
    // QProgressBar holds int values, which 6000000000 exceeds, so only the proportion is checked:
    // 3/6 = 0.5.
    EXPECT_NEAR(double(FrmProgress->gFirst->value()) / FrmProgress->gFirst->maximum(), 0.5, 1e-6);
}

TEST_F(Progress, windowOpensWithTheFirstCounter_secondGaugeShowsForTheSecond_andClosesWithTheLast)
{
    TKelProgressItem *outer = list->CreateProgress();
    ASSERT_TRUE(FrmProgress);
    EXPECT_TRUE(FrmProgress->isVisible());
    EXPECT_FALSE(FrmProgress->gSecond->isVisibleTo(FrmProgress));
    TKelProgressItem *inner = list->CreateProgress();
    inner->Caption = "Inner";
    inner->SetCount(4);
    EXPECT_TRUE(FrmProgress->gSecond->isVisibleTo(FrmProgress));
    EXPECT_EQ(FrmProgress->lSecond->text(), "Inner (0/4)");
    list->CreateProgress(); // third: no gauge of its own
    EXPECT_EQ(list->Count(), 3);

    // Deleting the outermost counter takes the nested ones with it, which brings the count from 3
    // to 0 and closes the window.
    list->DeleteProgress(outer);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(FrmProgress);
    EXPECT_EQ(list->First, nullptr);
    EXPECT_EQ(list->Second, nullptr);
}

TEST_F(Progress, deletingTheFirstCounter_freesTheFirstGaugeForTheNextCounter)
{
    TKelProgressItem *a = list->CreateProgress();
    TKelProgressItem *b = list->CreateProgress();
    // Without this, b would be nested in a and would go when a is deleted.
    b->Parent = nullptr; // an independent second counter
    list->DeleteProgress(a);
    EXPECT_EQ(list->First, nullptr);
    EXPECT_EQ(list->Second, b);
    TKelProgressItem *c = list->CreateProgress();
    EXPECT_EQ(list->First, c);
    c->Terminate();
    b->Terminate();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(Progress, steps_areReportedOncePerPace_andTheLastAlways)
{
    TKelProgressItem *item = list->CreateProgress();
    std::vector<qint64> reported;
    item->OnProgress = [&](TKelProgressItem *, qint64, qint64 value) { reported.push_back(value); };
    freeze();
    clock += TKelProgressItem::kPaceMs; // a pace after the counter was made
    item->StepTo(1);
    for (qint64 n = 2; n <= 10; ++n) {
        // Value 1 is reported at once, and five steps later, at 6, a full pace has passed. Value
        // 10 comes only four fifths of a pace after that. The expected 6 relies on kPaceMs
        // dividing evenly by 5.
        clock += TKelProgressItem::kPaceMs / 5; // five steps per pace
        item->StepTo(n);
        EXPECT_EQ(item->Value, n);
    }
    EXPECT_EQ(reported, (std::vector<qint64>{1, 6}));
    ++clock;
    // The true argument forces the report although the pace has not run out.
    item->StepTo(11, true);
    EXPECT_EQ(reported, (std::vector<qint64>{1, 6, 11}));
}
