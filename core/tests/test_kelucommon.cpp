// Behaviour objects: attaching them per type number, the message fan-out and its vetoes,
// event scripts, published variables, the ready-made list behaviours.
#include "keluobject.h"

#include "kelservicedoubles.h"
#include "keltest.h"
#include "kelucustcommon.h"
#include "kelustdobj.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "rtlwait.h"
#include "utbfields.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Logs each message it gets as "name message time", in one log shared by all its instances, so
// that the order across several objects can be checked. Being static, the log and the vetoer
// outlive a test; the fixture's constructor empties them.
class Recorder : public TKelCCItem
{
public:
    Recorder(TKelObject *aData, const QString &aName) : TKelCCItem(aData, aName) {}
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime aTime) override
    {
        log() << QStringLiteral("%1 %2 %3").arg(Name, aMessage).arg(int(aTime));
        // Refuses in one case: the object named in vetoer, asked before a Save. With vetoer empty
        // no named object refuses.
        return !(Name == vetoer && aMessage == "Save" && aTime == atBefore);
    }
    // Each recorder publishes the same variable with its own name as value, so the value tells
    // which one came through.
    void CreateVariables() override { GetVariables()->AddField("shared", kft_string, Name); }
    static QStringList &log()
    {
        static QStringList l;
        return l;
    }
    static inline QString vetoer;
};

// Opens a child list of type 601. It logs Open, and whether it is itself the sender, before the
// base class does the work.
class Parent : public TKelCCOpenList
{
public:
    Parent(TKelObject *aData, const QString &aName) : TKelCCOpenList(aData, aName) { ChildType = 601; }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override
    {
        if (aMessage == "Open")
            Recorder::log()
                << QStringLiteral("open %1 sender=%2").arg(int(aTime)).arg(aSender.Common() == this);
        return TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    }
};

class Behaviour : public ::testing::Test
{
protected:
    Behaviour()
    {
        Recorder::log().clear();
        Recorder::vetoer.clear();
        // Set in the constructor so that it holds before a test creates its first object.
        services.properties.ints["save_property"] = 0;
    }
    ServiceDoubles services;
};

} // namespace

TEST_F(Behaviour, TypeWithoutFactory_hasNoBehaviour_andEveryMessageIsAccepted)
{
    // The factory is for type 10 and the item is of type 11, so nothing attaches. The empty result
    // still counts as loaded, and with nobody to refuse a message the answer is true.
    services.libraries.Add<Recorder>("rec", 10);
    TKelItemObject item(nullptr);
    item.TypeObject = 11;
    EXPECT_EQ(item.GetCommon()->Count(), 0);
    EXPECT_TRUE(item.GetCommon()->Loaded);
    EXPECT_TRUE(item.SendMessage(nullptr, "Save", atBefore));
    EXPECT_EQ(item.GetCommon()->ChildType(), 0);
}

TEST_F(Behaviour, SameNameFromTwoLibraries_onlyTheFirstAttaches)
{
    services.libraries.Add<Recorder>("first", 10);
    services.libraries.Add<Recorder>("FIRST", 10);
    services.libraries.Add<Recorder>("second", 10);
    TKelItemObject item(nullptr);
    item.TypeObject = 10;
    // Names are compared without regard to case: "FIRST" is dropped as a second "first", which
    // leaves two of three. The lookup by "First" below follows the same rule.
    ASSERT_EQ(item.GetCommon()->Count(), 2);
    EXPECT_EQ(item.GetCBN("First"), item.GetCommon()->GetCommon(0));
    EXPECT_EQ(item.GetCommon()->GetCommon(1)->Name, "second");
    // The last behaviour that publishes a name wins.
    EXPECT_EQ(item.GetVariables("shared")->GetString(), "second");
}

TEST_F(Behaviour, Veto_doesNotStopTheOthers_andAfterIsStillSent)
{
    services.libraries.Add<Recorder>("a", 10);
    services.libraries.Add<Recorder>("b", 10);
    Recorder::vetoer = "a";
    TKelTblListObject root(nullptr);
    TKelItemObject *item = root.AddItemType(10);
    // Making the item may send messages of its own; they are cleared so that the log holds the
    // Save messages alone.
    Recorder::log().clear();
    // The result is false because a refuses, yet b is asked as well. In the log 1 stands for
    // atBefore and 2 for atAfter.
    EXPECT_FALSE(item->SendMessage(nullptr, "Save", atBefore));
    EXPECT_TRUE(item->SendMessage(nullptr, "Save", atAfter));
    EXPECT_EQ(Recorder::log(), (QStringList{"a Save 1", "b Save 1", "a Save 2", "b Save 2"}));
}

TEST_F(Behaviour, EventScripts_runForEveryMessageOfATypedObjectOnly)
{
    TKelItemObject typed(nullptr);
    typed.TypeObject = 10;
    typed.SendMessage(nullptr, "Save", atBefore);
    typed.SendMessage(nullptr, "Save", atAfter);
    TKelItemObject untyped(nullptr);
    untyped.SendMessage(nullptr, "Save", atBefore);
    // Two entries, one for each time the typed object got Save; the object without a type number
    // adds none.
    EXPECT_EQ(services.scripts.runs, (QStringList{"10:Save", "10:Save"}));
}

TEST_F(Behaviour, FailingFactory_isLoggedAndRetried)
{
    bool fail = true;
    services.libraries.Add<Recorder>("ok", 10);
    // The flag is captured by reference, so clearing it below makes the same factory work at the
    // next attempt.
    services.libraries.AddMethod(std::make_unique<TestMethod>("flaky", 10, [&](TKelObject *o) {
        if (fail)
            throw EAbort("factory broke");
        return std::make_unique<Recorder>(o, "flaky");
    }));
    TKelItemObject item(nullptr);
    item.TypeObject = 10;
    EXPECT_EQ(item.GetCommon()->Count(), 1);
    // Read from Common directly, because GetCommon would start another attempt.
    EXPECT_FALSE(item.Common->Loaded);
    ASSERT_EQ(services.properties.log.size(), 1);
    EXPECT_TRUE(services.properties.log[0].contains("10"));
    EXPECT_TRUE(services.properties.log[0].contains("factory broke"));
    fail = false;
    // The second attempt adds the missing object and does not attach "ok" again, otherwise the
    // count would be 3.
    EXPECT_EQ(item.GetCommon()->Count(), 2);
    EXPECT_TRUE(item.Common->Loaded);
}

TEST_F(Behaviour, ActOpen_movesIntoTheChildList_andDoesNothingWithoutActiveItem)
{
    services.libraries.Add<Parent>("parent", 600);
    TKelTblListObject root(nullptr);
    // No factory serves type 599, so the opener added by hand is the root's one behaviour object.
    root.TypeObject = 599;
    auto opener = std::make_unique<Parent>(&root, "opener");
    // Kept as a plain pointer, since Common owns the object after Add.
    Parent *open = opener.get();
    root.Common->Add(std::move(opener));
    TKelObject *shown = nullptr;
    root.OnChangeObject = [&](TKelObject *o) { shown = o; };

    // The root has no item yet, so there is no active one: no list is shown and no Open is sent.
    open->actOpen(nullptr);
    EXPECT_EQ(shown, nullptr);
    EXPECT_TRUE(Recorder::log().isEmpty());

    TKelItemObject *item = root.AddItemType(600);
    open->actOpen(nullptr);
    ASSERT_NE(item->Child, nullptr);
    EXPECT_EQ(shown, item->Child.get());
    // The child list's type comes from ChildType of the Parent behaviour.
    EXPECT_EQ(item->Child->TypeObject, 601);
    // Open is sent before and after. The value sender=0 shows that the Parent that logs it is not
    // the one named as sender.
    EXPECT_EQ(Recorder::log(), (QStringList{"open 1 sender=0", "open 2 sender=0"}));
}

TEST_F(Behaviour, Connection_isTheNearestType102Above)
{
    TKelTblListObject root(nullptr);
    TKelItemObject *connection = root.AddItemType(KelCoreType::Connect);
    TKelItemObject table(nullptr);
    TKelDConItem below(&table, "x");
    EXPECT_EQ(below.Connection(), nullptr);
    // The search begins at the object itself: a behaviour on the connection finds that very item,
    // while the free-standing table has no connection to find.
    TKelDConItem onConnection(connection, "y");
    EXPECT_EQ(onConnection.Connection(), connection);
}

namespace
{

// A folder whose list loads while the server is asked (a list of fields, of indexes): the wait
// lets events run, and OnWait is one of them.
class Folder : public TKelCCItem
{
public:
    // An item with this behaviour gets a child list of type 611, the type the loader and the
    // recorder are registered for.
    Folder(TKelObject *aData, const QString &aName) : TKelCCItem(aData, aName) { ChildType = 611; }
};

class WaitingLoader : public TKelCCItem
{
public:
    WaitingLoader(TKelObject *aData, const QString &aName) : TKelCCItem(aData, aName) {}
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime aTime) override
    {
        Recorder::log() << QStringLiteral("%1 %2 %3").arg(Name, aMessage).arg(int(aTime));
        if (aMessage == "Load" && aTime == atAfter) {
            std::atomic<bool> done = false;
            // The timer fires when the wait lets events run, so OnWait happens in the middle of
            // handling the message.
            QTimer::singleShot(0, [&done] {
                if (OnWait)
                    OnWait();
                done = true;
            });
            // The polling ends after 1000 sleeps of 10 ms, about 10 seconds, so a lost event ends
            // the test and does not hang it.
            KelWaitFor([&done] {
                // The event that frees comes long before this bound.
                for (int i = 0; i < 1000 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
        }
        // OnWait may have freed this object during the wait. No member may be read after it, and
        // this return reads none.
        return true;
    }
    static inline std::function<void()> OnWait;
};

} // namespace

// A search through the items that loads a list waiting on a server, the items (with the list)
// freed meanwhile: the search ends finding nothing, the list's other behaviour objects get no
// message more, and nothing freed is read.
TEST_F(Behaviour, AnItemFreedWhileAListOfItsLoadsWaiting_endsTheSearch_andTheMessage)
{
    ensureApplication(); // the wait lets the events of the application run
    services.libraries.Add<Folder>("folder", 610);
    services.libraries.Add<WaitingLoader>("loader", 611);
    services.libraries.Add<Recorder>("after", 611);
    auto root = std::make_unique<TKelTblListObject>(nullptr);
    // Two items, so that the search would have a next one to go to if it did not notice that the
    // first is gone.
    root->AddItemType(610);
    root->AddItemType(610);
    WaitingLoader::OnWait = [&root] { root.reset(); };
    // The search is called through a plain pointer, because root is emptied while the call is
    // still running.
    TKelListObject *list = root.get();
    // Type 612 exists nowhere, which forces the search down into the child lists and so makes them
    // load.
    EXPECT_EQ(list->GetObjectByType(612, owDown), nullptr);
    WaitingLoader::OnWait = nullptr;
    EXPECT_EQ(root, nullptr);
    // Both objects get Load before, then the loader gets Load after and the tree is freed during
    // its wait. The missing "after Load 2" and the missing second list show that message and
    // search both stopped there.
    EXPECT_EQ(Recorder::log(), (QStringList{"loader Load 1", "after Load 1", "loader Load 2"}));
}
