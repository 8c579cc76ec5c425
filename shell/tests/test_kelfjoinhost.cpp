// The join host: its caption, a client leaving, closing.
#include <QDockWidget>
#include <QPointer>
#include <gtest/gtest.h>

#include "kelfjoinhost.h"
#include "shelltest.h"

namespace
{

// Each test starts with two windows joined in one host. The pointers are QPointers because the
// tests let the host, and with it the clients it still holds, disappear.
class JoinHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        log = new TestWindow("Log");
        project = new TestWindow("connections");
        // 295 is past 240, the start of the right zone of a 300 wide window, so a join host with
        // "Log" first comes back.
        host = qobject_cast<TFrmJoinHost *>(log->CMDockClient(project, {295, 100}));
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        // The host goes first and takes its docked clients along, which sets their pointers to
        // null. The deletes after it then free only clients that had left the host.
        delete host;
        delete log;
        delete project;
    }
    QPointer<TestWindow> log;
    QPointer<TestWindow> project;
    QPointer<TFrmJoinHost> host;
};

} // namespace

TEST_F(JoinHostTest, captionFollowsVisibleClientsInDockOrder)
{
    EXPECT_EQ(host->windowTitle(), "Log|connections");
    log->close();
    EXPECT_EQ(host->windowTitle(), "connections");
    EXPECT_TRUE(log->HostDock()->isHidden());
    log->show();
    EXPECT_EQ(host->windowTitle(), "Log|connections");
    project->setWindowTitle("connections *");
    // The null argument leaves nobody out and rereads the titles. Passing a client, as below,
    // drops it from the caption although it is still visible.
    host->UpdateCaption(nullptr);
    EXPECT_EQ(host->windowTitle(), "Log|connections *");
    host->UpdateCaption(log);
    EXPECT_EQ(host->windowTitle(), "connections *");
}

TEST_F(JoinHostTest, clientLeavingHostOfTwoClosesIt)
{
    // DoFloat makes the client a window of its own, then FormUnDock tells the host it has left.
    // The host closes later from the event loop, hence the wait.
    host->DoFloat(project);
    host->FormUnDock(project);
    EXPECT_TRUE(project->isWindow());
    EXPECT_TRUE(project->DockSite);
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    // The last client floats as a window of its own and docks again.
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isWindow());
    EXPECT_EQ(log->HostDock(), nullptr);
    EXPECT_TRUE(log->DockSite);
}

TEST_F(JoinHostTest, floatingDockReleasesClient)
{
    host->show();
    QDockWidget *dock = project->HostDock();
    // Floating the dock alone must end in the same state as DoFloat with FormUnDock, but the
    // release happens while events run.
    dock->setFloating(true);
    ASSERT_TRUE(waitFor([&] { return project->HostDock() == nullptr; }));
    EXPECT_TRUE(project->isWindow());
    EXPECT_TRUE(waitFor([&] { return host.isNull(); }));
}

TEST_F(JoinHostTest, closingWithTwoClientsOnlyHides)
{
    host->show();
    EXPECT_TRUE(host->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(host);
    EXPECT_TRUE(log && project);
    EXPECT_EQ(host->DockClientCount(), 2);
}

TEST_F(JoinHostTest, thirdWindowDocksBesideClientOfHost)
{
    // The host's clients are no dock sites; a window dropped on the host itself joins it.
    auto *third = new TestWindow("third");
    // Names the side and the neighbour directly, without the mouse zones of CMDockClient.
    host->DockClient(third, alBottom, project);
    EXPECT_EQ(host->DockClientCount(), 3);
    EXPECT_EQ(host->windowTitle(), "Log|connections|third");
    host->DoFloat(third);
    host->FormUnDock(third);
    // Lets pending work of the host run, so that a close wrongly started with two clients left
    // would show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host);
    EXPECT_EQ(host->windowTitle(), "Log|connections");
    // It floats again and belongs to no host, so the test has to free it.
    delete third;
}
