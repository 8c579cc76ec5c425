// The page host: pages, a page leaving, closing with the save question.
#include <QDockWidget>
#include <QPointer>
#include <gtest/gtest.h>

#include "kelfpagehost.h"
#include "shelltest.h"

namespace
{

// Checks a tabbed dock host from docking to closing: windows dropped on one another become its
// pages, a page can float away, and a close asks about unsaved pages before any is freed. SetUp
// docks b onto a, so each test starts from a host of two pages and adds a third where it needs
// one. Freeing is deferred, so the tests watch QPointers and either wait or deliver the delete
// events themselves.
class PageHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        a = new TestWindow("a");
        b = new TestWindow("b");
        host = qobject_cast<TFrmPageHost *>(a->CMDockClient(b, {150, 100}));
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        // Cleared first because the hooks capture locals of a test body that has already ended.
        // The QPointers read null for whatever a test has freed, which makes the deletes below
        // harmless.
        SaveQuestionHook = nullptr;
        delete host;
        delete a;
        delete b;
    }
    QPointer<TestWindow> a;
    QPointer<TestWindow> b;
    QPointer<TFrmPageHost> host;
};

} // namespace

TEST_F(PageHostTest, droppedWindowsBecomePages)
{
    auto *c = new TestWindow("c");
    EXPECT_EQ(b->CMDockClient(c, {5, 5}), host.data()); // a client of a page host adds a page
    EXPECT_EQ(host->Clients(), (QList<TFrm1Object *>{a.data(), b.data(), c}));
    // tabifiedDockWidgets leaves out the dock it is asked about, so 2 means three tabs.
    EXPECT_EQ(host->tabifiedDockWidgets(a->HostDock()).size(), 2);
}

TEST_F(PageHostTest, closingFreesEveryPage)
{
    QPointer<TestWindow> c = new TestWindow("c");
    host->DockClient(c, alClient);
    host->show();
    int asked = 0;
    SaveQuestionHook = [&](TFrm1Object *) {
        ++asked;
        return TSaveAnswer::No;
    };
    EXPECT_TRUE(host->close());
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(asked, 0); // nothing was modified
}

TEST_F(PageHostTest, unsavedPageIsAskedBeforeAnyPageIsFreed)
{
    QPointer<TestWindow> c = new TestWindow("c", true);
    host->DockClient(c, alClient);
    host->show();
    QList<TFrm1Object *> asked;
    TSaveAnswer answer = TSaveAnswer::Cancel;
    SaveQuestionHook = [&](TFrm1Object *aForm) {
        asked.append(aForm);
        return answer;
    };
    EXPECT_FALSE(host->close());
    // Runs any delete the refused close might have queued; without it the pointers could look
    // alive too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(host && a && b && c);
    EXPECT_EQ(asked, QList<TFrm1Object *>{c.data()});
    EXPECT_EQ(c->saves, 0);

    // The hook captured answer by reference, so the second close gets Yes.
    answer = TSaveAnswer::Yes;
    // The static total outlives c, whose own counter is freed with it.
    const int savesBefore = TestWindow::totalSaves;
    EXPECT_TRUE(host->close());
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    EXPECT_TRUE(a.isNull() && b.isNull() && c.isNull());
    EXPECT_EQ(TestWindow::totalSaves, savesBefore + 1); // saved before it was freed
}

TEST_F(PageHostTest, failedSaveKeepsHostAndPages)
{
    QPointer<TestWindow> c = new TestWindow("c", true, false);
    host->DockClient(c, alClient);
    SaveQuestionHook = [&](TFrm1Object *) { return TSaveAnswer::Yes; };
    EXPECT_FALSE(host->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host && a && b && c);
    EXPECT_EQ(c->saves, 1);
}

TEST_F(PageHostTest, pageLeavingHostOfTwoClosesItAndLastPageFloats)
{
    host->DoFloat(a);
    host->FormUnDock(a);
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->isWindow());
    EXPECT_TRUE(b->isWindow());
    EXPECT_EQ(b->HostDock(), nullptr);
}

TEST_F(PageHostTest, pageLeavingHostOfThreeKeepsIt)
{
    auto *c = new TestWindow("c");
    host->DockClient(c, alClient);
    host->DoFloat(c);
    host->FormUnDock(c);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host);
    EXPECT_EQ(host->DockClientCount(), 2);
    // c has left the host and the fixture holds no pointer to it, so the test frees it.
    delete c;
}
