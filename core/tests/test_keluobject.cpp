// Object tree: change flags, the edit cycle, navigation by path and type, list handling.
#include "keluobject.h"

#include "kelservicedoubles.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "utbfields.h"

#include <gtest/gtest.h>

namespace
{

// Behaviour that gives its items a "name" and a "num" attribute and can veto messages.
class NamedItem : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    // Each field is added only when it is missing, so a repeated New on the same item does not
    // give it two fields of one name. Data is the object the behaviour belongs to, and the cast
    // expects it to be an item.
    void New() override
    {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        if (!item->GetFBN("name"))
            item->Fields->AddField("name", kft_string);
        if (!item->GetFBN("num"))
            item->Fields->AddField("num", kft_integer);
    }
    // Logs each message as "message/time" and answers false for the ones listed in veto. That
    // answer is what lets a test stop a change, an apply or a delete.
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime aTime) override
    {
        seen << QStringLiteral("%1/%2").arg(aMessage).arg(int(aTime));
        return !veto.contains(aMessage);
    }
    // Static, because the tests never hold the behaviour objects that the library creates for each
    // item. Every NamedItem therefore shares one veto list and one log.
    static inline QStringList veto;
    static inline QStringList seen;
};

constexpr quint16 itemType = 500;

class ObjectTree : public ::testing::Test
{
protected:
    // The static lists outlive a test, so they are emptied here; otherwise a veto left by one test
    // would block edits in the next. The type has to be registered before add() runs, because the
    // items get their behaviour, and with it "name" and "num", through it.
    ObjectTree()
    {
        NamedItem::veto.clear();
        NamedItem::seen.clear();
        services.libraries.Add<NamedItem>("named", itemType);
        services.properties.ints["save_property"] = 0;
    }

    // AddItemType already creates the item, runs New and applies a first edit, so the item is
    // listed before it has a name. The values are then set in a second edit cycle, which is why
    // handlers on the list see an empty caption when the item is added.
    TKelItemObject *add(const QString &name, int num = 0)
    {
        TKelItemObject *item = root.AddItemType(itemType);
        item->BeginEdit();
        item->GetFBN("name")->SetString(name);
        item->GetFBN("num")->SetInteger(num);
        item->ApplyEdit();
        return item;
    }

    // Declared before root so that it is destroyed after it: the tree can still reach the services
    // while its items go.
    ServiceDoubles services;
    TKelTblListObject root{nullptr};
};

} // namespace

TEST_F(ObjectTree, SetChanged_trueMarksAncestors_falseDoesNot)
{
    TKelItemObject *a = add("a");
    // Adding the item may have marked the list, so the flag is cleared to make sure that the next
    // call alone sets it.
    root.Changed = false;
    a->SetChanged(true);
    EXPECT_TRUE(root.Changed);
    a->SetChanged(false);
    EXPECT_FALSE(a->Changed);
    EXPECT_TRUE(root.Changed);
}

TEST_F(ObjectTree, ChangedVeto_keepsTheFlagInBothDirections)
{
    TKelItemObject *a = add("a");
    a->Changed = false;
    NamedItem::veto << "Changed";
    a->SetChanged(true);
    EXPECT_FALSE(a->Changed);
    // Writing the member directly sends no message, so the veto does not stop it. This gives the
    // start value for the opposite direction.
    a->Changed = true;
    a->SetChanged(false);
    EXPECT_TRUE(a->Changed);
}

TEST_F(ObjectTree, CanChangingOff_fieldChangeMarksNothingButIsTold)
{
    TKelItemObject *a = add("a");
    a->Changed = false;
    // add() wrote the name, so the field carries a change flag of its own that has to be cleared
    // apart from the item's.
    a->GetFBN("name")->SetChanged(false);
    int told = 0;
    a->OnChangeField = [&](TMavField *) { ++told; };
    // With CanChanging off the handler is still called, but neither the item nor the field is
    // marked. Switched on again, the same kind of write marks both.
    a->CanChanging = false;
    a->GetFBN("name")->SetString("b");
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(a->Changed);
    EXPECT_FALSE(a->GetFBN("name")->Changed());
    a->CanChanging = true;
    a->GetFBN("name")->SetString("c");
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(a->Changed);
    EXPECT_TRUE(a->GetFBN("name")->Changed());
}

TEST_F(ObjectTree, ApplyEdit_newItemJoinsAndFollowsPredecessor_unchangedItemStaysUnchanged)
{
    TKelItemObject *a = add("a");
    TKelItemObject *b = add("b");
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(a->Order->GetInteger(), 1);
    EXPECT_EQ(b->Order->GetInteger(), 2);

    // GetChild gives an item that belongs to the list but is not listed yet. After New it can be
    // applied without a BeginEdit; ApplyEdit then puts it at index 2 and numbers it one after its
    // predecessor, 2 + 1 = 3.
    TKelItemObject *fresh = root.GetChild();
    fresh->TypeObject = itemType;
    fresh->New();
    // Cleared after New, so that the last check shows that joining the list and being numbered do
    // not count as a change.
    fresh->Changed = false;
    EXPECT_TRUE(fresh->ApplyEdit());
    EXPECT_EQ(root.IndexOf(fresh), 2);
    EXPECT_EQ(fresh->Order->GetInteger(), 3);
    EXPECT_FALSE(fresh->Changed);
}

TEST_F(ObjectTree, ApplyEdit_ofAListedItemKeepsItsOrder)
{
    TKelItemObject *first = add("a");
    add("b");
    add("c");
    // The number is given when an item joins, not at each apply. If it were given again here, the
    // orders would read 4, 2, 3.
    first->BeginEdit();
    first->GetFBN("name")->SetString("a2");
    ASSERT_TRUE(first->ApplyEdit());
    QList<qint64> orders;
    for (int i = 0; i < root.Count(); ++i)
        orders << root.GetItem(i)->Order->GetInteger();
    EXPECT_EQ(orders, (QList<qint64>{1, 2, 3}));
}

TEST_F(ObjectTree, ApplyEdit_withoutBeginEditAborts_andVetoKeepsEditCopy)
{
    TKelItemObject *a = add("a");
    EXPECT_THROW(a->ApplyEdit(), EAbort);
    a->BeginEdit();
    // A vetoed apply returns false and leaves the edit open: RevertFields still holds the copy, so
    // the old values are not lost.
    NamedItem::veto << "ApplyEdit";
    EXPECT_FALSE(a->ApplyEdit());
    EXPECT_NE(a->RevertFields, nullptr);
}

TEST_F(ObjectTree, RevertEdit_restoresValuesAndDiscardsANeverAppliedItemSafely)
{
    TKelItemObject *a = add("a", 5);
    // BeginEdit keeps a copy of the fields, so the revert brings num back from 9 to 5 and then
    // drops the copy.
    a->BeginEdit();
    a->GetFBN("num")->SetInteger(9);
    a->RevertEdit();
    EXPECT_EQ(a->GetFBN("num")->GetInteger(), 5);
    EXPECT_EQ(a->RevertFields, nullptr);

    TKelItemObject *fresh = root.GetChild();
    fresh->TypeObject = itemType;
    fresh->New();
    // The item was never listed, so Count stays 1. The list still holds the object until
    // ClearDeleted, because callers such as this test may keep using their pointer after the
    // revert.
    fresh->RevertEdit();
    EXPECT_EQ(root.Count(), 1);
    EXPECT_TRUE(root.Holds(fresh));
    EXPECT_EQ(fresh->GetCaption(), ""); // still a live object after the revert
    fresh->Remove();                    // and removing it again is harmless
    // This is where the object is really freed. From here on the pointer serves only as an address
    // to ask about.
    root.ClearDeleted();
    EXPECT_FALSE(root.Holds(fresh));
}

TEST_F(ObjectTree, GetObject_paths)
{
    TKelItemObject *a = add("Alpha");
    // An item whose name is really "..", to tell a name from a step to the parent.
    add("..");
    // Names match without regard to case, and one leading slash of either kind or a trailing one
    // is ignored. ".." as the whole path finds the item of that name, but in "../alpha" it means
    // the parent, which the root does not have. An empty errorCode means that no error may be
    // reported.
    struct Case {
        QString path;
        TKelObject *expected;
        QString errorCode;
    } cases[] = {
        {"", nullptr, "cannot_find_object"},
        {"alpha", a, ""},
        {"\\ALPHA", a, ""},
        {"/alpha", a, ""},
        {"..", root.GetItem(1), ""},
        {"alpha/", a, ""},
        {"missing", nullptr, "cannot_find_object"},
        {"../alpha", nullptr, "cannot_parent"},
    };
    for (const Case &c : cases) {
        // Reports pile up in the service double, so without this the count of one below would
        // include those of earlier paths.
        services.error.errors.clear();
        EXPECT_EQ(root.GetObject(c.path), c.expected) << c.path.toStdString();
        if (c.errorCode.isEmpty()) {
            EXPECT_TRUE(services.error.errors.empty()) << c.path.toStdString();
        } else {
            // Has to be an ASSERT, since the next lines read element 0.
            ASSERT_EQ(services.error.errors.size(), 1u) << c.path.toStdString();
            EXPECT_EQ(services.error.errors[0].Code, c.errorCode);
            EXPECT_EQ(services.error.errors[0].Module, "ListObject");
        }
    }
}

TEST_F(ObjectTree, FindIgnoresCase_GetIBNDoesNot_UniqueValueFillsGaps)
{
    add("t1");
    add("t3");
    EXPECT_EQ(root.Find("name", "T1"), root.GetItem(0));
    EXPECT_EQ(root.GetIBN("name", "T1"), nullptr);
    // "t1" and "t3" are taken, so the first free number gives "t2" and not "t4".
    EXPECT_EQ(root.GetItem(0)->GetUniqueValue("name", "t"), "t2");
    // Without a list there are no siblings to compare with, and the result is empty.
    TKelItemObject loose(nullptr);
    EXPECT_EQ(loose.GetUniqueValue("name", "t"), "");
    EXPECT_EQ(FindById(&root, root.GetItem(1)->ID), root.GetItem(0)); // both 0 until stored
}

TEST_F(ObjectTree, ActiveItem_firstAddedIsActive_beforeOnAddItem)
{
    QStringList events;
    // The object is null when no item is active, hence the test before its caption is read.
    root.OnChangeActive = [&](TKelItemObject *o, int row) {
        events << QStringLiteral("active %1 %2").arg(o ? o->GetCaption() : "none").arg(row);
    };
    root.OnAddItem = [&](TKelItemObject *o) { events << "add " + o->GetCaption(); };
    add("a");
    EXPECT_EQ(events.first(), "active  0"); // the name is set after ApplyEdit of AddItemType
    EXPECT_EQ(events.at(1), "add ");
    events.clear();
    // The list has one item, so 5 is out of range. That clears the active item instead of keeping
    // the old one, and the handler is told with null and -1.
    root.SetActiveNum(5);
    EXPECT_EQ(root.ActiveNum, -1);
    EXPECT_EQ(root.ActiveObject, nullptr);
    EXPECT_EQ(events, QStringList{"active none -1"});
}

TEST_F(ObjectTree, DelItem_keepsTheActiveItemValid)
{
    for (const char *n : {"a", "b", "c", "d"})
        add(n);
    TKelItemObject *c = root.GetItem(2);
    root.SetActiveNum(3);
    root.DelItem(3); // the active last item: the new last one takes over
    EXPECT_EQ(root.ActiveObject, c);
    EXPECT_EQ(root.ActiveNum, 2);
    root.DelItem(0); // an item before the active one: same item, new index
    EXPECT_EQ(root.ActiveObject, c);
    EXPECT_EQ(root.ActiveNum, 1);
    root.DelItem(1); // the active item in the middle of what is left
    // Only b and c were left, with c active at index 1. Once c is gone, b at index 0 takes over.
    EXPECT_EQ(root.ActiveNum, 0);
    EXPECT_EQ(root.ActiveObject, root.GetItem(0));
    // d, a and c are out of the list but not freed, which a save needs in order to remove their
    // rows.
    EXPECT_EQ(root.DeletedCount(), 3);
    root.ClearDeleted();
    root.Sort(); // would hand out a freed item if the active one had stayed behind
    EXPECT_EQ(root.ActiveObject, root.GetItem(0));
}

TEST_F(ObjectTree, DelItem_vetoKeepsTheItem_DeleteAllFreesWithoutSaving)
{
    add("a");
    add("b");
    NamedItem::veto << "Delete";
    root.DelItem(0);
    EXPECT_EQ(root.Count(), 2);
    NamedItem::veto.clear();
    root.DeleteAll();
    EXPECT_EQ(root.Count(), 0);
    // Unlike DelItem, DeleteAll leaves nothing waiting, so a later save has no deletions to carry
    // out.
    EXPECT_EQ(root.DeletedCount(), 0);
    EXPECT_EQ(root.ActiveNum, -1);
}

TEST_F(ObjectTree, Sort_isLexicographicOverTheSortFields)
{
    add("b", 1);
    add("a", 2);
    add("a", 1);
    add("b", 0);
    TKelItemObject *active = root.GetItem(1);
    root.SetActiveObject(active);
    // A sort field names an attribute, and the sign of its value gives the direction: "-1" ascends
    // and "1" descends. So the names run a, a, b, b, and within each name the larger num comes
    // first: a2, a1, b1, b0.
    root.SortFields->AddField("name", kft_integer, "-1");
    root.SortFields->AddField("num", kft_integer, "1");
    int announced = 0;
    // Adds 1 for each call that names the item active before the sort. It moves from index 1 to 0,
    // so one call is expected although the object stays the same.
    root.OnChangeActive = [&](TKelItemObject *o, int) { announced += o == active; };
    root.Sort();
    QStringList order;
    for (int i = 0; i < root.Count(); ++i)
        order << root.GetItem(i)->GetFBN("name")->GetString() + root.GetItem(i)->GetFBN("num")->GetString();
    EXPECT_EQ(order, (QStringList{"a2", "a1", "b1", "b0"}));
    EXPECT_EQ(root.ActiveObject, active);
    EXPECT_EQ(root.ActiveNum, 0);
    EXPECT_EQ(announced, 1);
}

// The list sorts exactly as the lists' own quicksort over the items (ties and items without an
// order field land where that sort puts them), also for a part of the list.
TEST_F(ObjectTree, Sort_placesTiesAsTheListsQuicksortDoes)
{
    // The pair of values repeats every 11 * 7 = 77 items, so 300 items hold each pair three or
    // four times and there are plenty of ties.
    for (int i = 0; i < 300; ++i)
        add(QStringLiteral("n%1").arg((i * 37) % 11), (i * 53) % 7);
    for (int i = 0; i < 20; ++i) // items without "num": that field does not decide for them
        root.GetItem(i * 15)->Fields->Extract(root.GetItem(i * 15)->GetFBN("num")).reset();
    // The ID records the starting position, so that items with equal sort values can still be told
    // apart in the comparison.
    for (int i = 0; i < root.Count(); ++i)
        root.GetItem(i)->ID = i + 1;
    TMavFields order;
    order.AddField("num", kft_integer, "1");
    order.AddField("name", kft_integer, "-1");
    // The copies carry the same IDs and fields in a plain vector, so the reference sort leaves the
    // list's own items alone.
    std::vector<std::unique_ptr<TKelItemObject>> reference;
    for (int i = 0; i < root.Count(); ++i) {
        auto copy = std::make_unique<TKelItemObject>(nullptr);
        copy->ID = root.GetItem(i)->ID;
        copy->Fields->CopyFields(root.GetItem(i)->Fields.get());
        reference.push_back(std::move(copy));
    }
    const auto ids = [](auto &&aItem) { return aItem->ID; };
    // Both bounds are inclusive, as the later call with Count() - 1 shows. The full sort then
    // starts from the arrangement this partial one leaves, which has to be the same on both sides.
    QuickSortByFields(order, reference, 40, 250);
    root.QuickSort(&order, 40, 250);
    for (int i = 0; i < root.Count(); ++i)
        ASSERT_EQ(ids(root.GetItem(i)), ids(reference[size_t(i)])) << i;
    QuickSortByFields(order, reference, 0, int(reference.size()) - 1);
    root.QuickSort(&order, 0, root.Count() - 1);
    for (int i = 0; i < root.Count(); ++i)
        ASSERT_EQ(ids(root.GetItem(i)), ids(reference[size_t(i)])) << i;
}

TEST_F(ObjectTree, Captions_andVariables)
{
    TKelItemObject *a = add("alpha");
    EXPECT_EQ(a->GetCaption(), "alpha");
    EXPECT_EQ(root.GetCaption(), "Tree");
    EXPECT_EQ(a->GetVariables("num"), a->GetFBN("num")); // falls back to the attribute
    TMavField *v = a->AddVariable("flag", kft_string);
    ASSERT_NE(v, nullptr);
    // Adding a name that exists, in any case, returns the existing variable and makes no second
    // one.
    EXPECT_EQ(a->AddVariable("FLAG", kft_string), v);
    EXPECT_EQ(a->GetVariables("flag"), v);
    a->DelVariable("flag");
    // The variable lives in the behaviour, found here under the name it was registered with, so
    // this asks the place where it was stored. GetVariables would also look at the attributes.
    EXPECT_EQ(a->GetCBN("named")->GetVariable("flag"), nullptr);

    // An item without a type has no behaviour to hold a variable, so the result is null and an
    // error is reported.
    TKelItemObject bare(nullptr);
    EXPECT_EQ(bare.AddVariable("x", kft_string), nullptr);
    ASSERT_FALSE(services.error.errors.empty());
    EXPECT_EQ(services.error.errors.back().Message, "Can't exists common for adding variable x");
}

TEST_F(ObjectTree, GetObjectByType_upAndDown)
{
    TKelItemObject *a = add("a");
    // The search upwards starts with the object itself, before its parents.
    EXPECT_EQ(a->GetObjectByType(itemType, owUp), a);
    root.TypeObject = 77;
    EXPECT_EQ(a->GetObjectByType(77, owUp), &root);
    EXPECT_EQ(root.GetObjectByType(itemType, owDown), a);
    EXPECT_EQ(root.GetObjectByType(999, owDown), nullptr);
}

TEST_F(ObjectTree, ChangeObject_reachesTheNearestHandler)
{
    TKelItemObject *a = add("a");
    TKelObject *shown = nullptr;
    root.OnChangeObject = [&](TKelObject *o) { shown = o; };
    // The item has no handler of its own, so the call climbs to the list, which is told of the
    // item and not of itself.
    a->ChangeObject(a);
    EXPECT_EQ(shown, a);
}

TEST_F(ObjectTree, AddItem_refusesAnItemOfAnotherList)
{
    TKelTblListObject other(nullptr);
    TKelItemObject *foreign = other.GetChild();
    // An item belongs to the list it was made for. Both ways in refuse a foreign one with EAbort,
    // whether the caller passes a plain pointer or hands over ownership.
    EXPECT_THROW(root.AddItem(foreign), EAbort);
    EXPECT_THROW(root.AdoptItem(std::make_unique<TKelItemObject>(&other)), EAbort);
}
