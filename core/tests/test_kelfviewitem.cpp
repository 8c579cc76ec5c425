/*
 * Checks the item viewer, which edits one item and ends with OK or Cancel. The fixture makes a new
 * item of type 108, puts it into edit and binds it to a viewer. OK applies the edit and Cancel
 * reverts it; both then tell the host to show the parent list and report the result. Guard
 * supplies the item's field and can veto ApplyEdit, which keeps the viewer open and bound. The
 * host's callbacks are logged as text, so their order is checked too.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include "kelfviewitem.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

namespace
{

// Gives items a "name"; vetoes "ApplyEdit" while asked to.
class Guard : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    void New() override
    {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        // Adds the field only when it is missing, so a second New would leave an existing value
        // alone.
        if (!item->GetFBN("name"))
            item->Fields->AddField("name", kft_string, "old");
    }
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime) override
    {
        // Returning false refuses the operation. ApplyEdit is refused while veto is set; other
        // messages pass.
        return !(veto && aMessage == "ApplyEdit");
    }
    // Static because the tests hold no Guard object they could set it on; SetUp resets it so that
    // a veto does not leak into the next test.
    static inline bool veto = false;
};

class FieldViewer : public TKelFItemViewer
{
public:
    using TKelFItemViewer::TKelFItemViewer;
    void ChangeField(TMavField *aField) override { changed << aField->Name() + "=" + aField->GetString(); }
    QStringList changed;
};

class ItemViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        page = std::make_unique<QWidget>();
        Guard::veto = false;
        // Registered before the item is made, since New() relies on it to add the name field for
        // type 108.
        doubles.libraries.Add<Guard>("guard", 108);
        item = list.GetChild();
        item->TypeObject = 108;
        item->New();       // fields bound to the item
        item->BeginEdit(); // the edit copy holds them
    }
    void TearDown() override { KelShowMessageHook = nullptr; }
    // A viewer hosted in a page: the host is told what to show and how the viewer ended.
    FieldViewer *hosted()
    {
        auto *viewer = new FieldViewer(page.get());
        viewer->OnChangeForm = [this](TKelObject *aObject) {
            log << (aObject == &list ? "show list" : "show ?");
        };
        viewer->OnCloseClick = [this](TModalResult aResult) {
            log << QString("result %1").arg(int(aResult));
        };
        viewer->SetData(item);
        return viewer;
    }

    ServiceDoubles doubles;
    TKelListObject list{nullptr};
    TKelItemObject *item = nullptr;
    std::unique_ptr<QWidget> page;
    QStringList log;
};

} // namespace

TEST_F(ItemViewer, ok_appliesTheEdit_showsTheParent_andDetaches)
{
    FieldViewer *viewer = hosted();
    item->GetFBN("name")->SetString("new");
    EXPECT_EQ(viewer->changed, QStringList({"name=new"}));

    viewer->bOk->click(); // through actOk
    // The 1 is mrOk as a number. The parent is shown first and the result reported after it.
    EXPECT_EQ(log, QStringList({"show list", "result 1"}));
    // Applying the edit is what makes the new item join its list; after a cancel the count stays
    // 0.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(item->RevertFields, nullptr);
    EXPECT_TRUE(viewer->FreeOnClose);
    EXPECT_EQ(viewer->Data, nullptr);
    EXPECT_FALSE(item->OnChangeField);
}

TEST_F(ItemViewer, okVetoed_keepsTheViewerOpenAndBound_andRefusesToClose)
{
    Guard::veto = true;
    FieldViewer *viewer = hosted();
    QPointer<FieldViewer> alive(viewer);
    viewer->ClickOK();
    // A vetoed OK calls neither callback, so the host keeps showing this viewer.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(viewer->FreeOnClose);
    EXPECT_EQ(viewer->Data, item);
    ASSERT_NE(item->RevertFields, nullptr); // still in edit

    // The veto left FreeOnClose false, so the close is refused and the flush below has nothing to
    // free.
    EXPECT_FALSE(viewer->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);

    Guard::veto = false; // corrected: OK again succeeds
    viewer->ClickOK();
    EXPECT_EQ(log, QStringList({"show list", "result 1"}));
    EXPECT_TRUE(viewer->FreeOnClose);
}

TEST_F(ItemViewer, cancel_revertsTheEdit_andEndsWithCancel)
{
    FieldViewer *viewer = hosted();
    item->GetFBN("name")->SetString("typed");
    viewer->bCancel->click();
    EXPECT_EQ(item->GetFBN("name")->GetString(), "old");
    EXPECT_EQ(log, QStringList({"show list", "result 2"}));
    EXPECT_EQ(viewer->Data, nullptr);
    EXPECT_EQ(list.Count(), 0); // a new item that was cancelled never joins its list
}

TEST_F(ItemViewer, standAlone_closesAndFreesItselfAfterOk)
{
    // This viewer has no owner page and no host callbacks, so OK itself has to close it.
    QPointer<FieldViewer> viewer = new FieldViewer(nullptr);
    viewer->SetData(item);
    viewer->show();
    viewer->ClickOK();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
    EXPECT_FALSE(item->OnChangeField);
}

TEST_F(ItemViewer, destroyedWhileAttached_releasesTheItem_andRaiseShowsAMessage)
{
    QStringList messages;
    KelShowMessageHook = [&](const QString &aText) { messages << aText; };
    {
        // Lives on the stack of this block, so its destructor runs while the item is still alive
        // and bound to it.
        FieldViewer viewer(page.get());
        viewer.SetData(item);
        viewer.hndlRaise("Name is required", {ttError});
    }
    EXPECT_EQ(messages, QStringList({"Name is required"}));
    EXPECT_FALSE(item->OnChangeField);
    item->GetFBN("name")->SetString("after"); // would reach the freed viewer
}

TEST_F(ItemViewer, buttons_sitInTheBottomStrip_cancelAtTheRight)
{
    page->show();
    FieldViewer viewer(page.get());
    viewer.resize(413, 253);
    viewer.show();
    // The strip is 29 high and as wide as the viewer: it starts at y = 253 - 29 = 224.
    EXPECT_EQ(viewer.Panel1->geometry(), QRect(0, 253 - 29, 413, 29));
    // QRect::right() is x + width - 1, so a margin of 3 pixels puts the edge at 413 - 3 - 1 = 409.
    EXPECT_EQ(viewer.bCancel->geometry().right(), 413 - 3 - 1);
    // Because right() is the last pixel inside the button, the extra 1 is taken off to leave the
    // free pixels between the two, 5.
    EXPECT_EQ(viewer.bCancel->x() - viewer.bOk->geometry().right() - 1, 5);
    EXPECT_EQ(viewer.bOk->text(), "OK");
}
