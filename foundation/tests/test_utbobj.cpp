// Non-visual object base: lists with active items, variables, flags, sorting, streams, progress.
#include "utbobj.h"

#include "rtlexceptions.h"
#include "rtlstream.h"
#include "utbfields.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{

// The list takes ownership of the item; the returned pointer is only for use by the test. The
// number is passed as text, as AddField takes values in that form.
TTbSimpleObject *addItem(TTbListObject &list, const QString &name, int num = 0)
{
    auto item = std::make_unique<TTbSimpleObject>(&list);
    item->Fields->AddField("name", kft_string, name);
    item->Fields->AddField("num", kft_integer, QString::number(num));
    item->New();
    return list.AddItem(std::move(item));
}

// Joins name and number, so an item b with number 0 reads "b0" and one list shows both order and
// content.
QStringList names(const TTbListObject &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list.GetItem(i)->GetFBN("name")->GetString() + list.GetItem(i)->GetFBN("num")->GetString();
    return result;
}

} // namespace

TEST(TbListObject, GetUniqueValue_firstFreeNumber)
{
    TTbListObject list(nullptr);
    EXPECT_EQ(list.GetUniqueValue("name", "Item"), "Item1");
    addItem(list, "Item1");
    addItem(list, "Item2");
    EXPECT_EQ(list.GetUniqueValue("name", "Item"), "Item3");
    // Asked through an item, the answer is the same, so the item looks at its siblings in the list
    // and not just at itself.
    EXPECT_EQ(list.GetItem(0)->GetUniqueValue("name", "Item"), "Item3");
}

TEST(TbListObject, DelItem_keepsTheActiveIndexInRange)
{
    TTbListObject list(nullptr);
    QList<QPair<TTbSimpleObject *, int>> events;
    list.OnChangeActiveObject = [&](TTbSimpleObject *o, int row) { events << qMakePair(o, row); };
    addItem(list, "a");
    TTbSimpleObject *b = addItem(list, "b");
    TTbSimpleObject *c = addItem(list, "c");
    list.SetActiveObject(c);
    list.DelItem(c);
    // c was active at index 2, which no longer exists, so the index falls back to 1, the last item
    // left.
    EXPECT_EQ(list.ActiveNum, 1);
    EXPECT_EQ(list.GetActiveObject(), b);
    EXPECT_EQ(list.DeletedCount(), 1);

    TTbListObject single(nullptr);
    TTbSimpleObject *only = addItem(single, "x");
    QList<QPair<TTbSimpleObject *, int>> singleEvents;
    single.OnChangeActiveObject = [&](TTbSimpleObject *o, int row) { singleEvents << qMakePair(o, row); };
    single.DelItem(only);
    EXPECT_EQ(single.ActiveNum, -1);
    // Removing the only item tells the owner once, with no object and row -1.
    ASSERT_EQ(singleEvents.size(), 1);
    EXPECT_EQ(singleEvents[0], qMakePair(static_cast<TTbSimpleObject *>(nullptr), -1));
    EXPECT_THROW(single.GetItem(0), EListError);
    // A deleted item moves to a separate list and is not destroyed, so the pointer taken earlier
    // can still be compared.
    EXPECT_EQ(single.GetDeletedItem(0), only);
}

TEST(TbSimpleObject, GetVariable_plainQualifiedAndFromParent)
{
    TTbListObject list(nullptr);
    TTbSimpleObject *item = addItem(list, "Anna");
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {
        {"name", "Anna"}, {"NAME", "Anna"}, {"SIMPLECLASS.Name", "Anna"}, {"OTHER.name", ""}, {"none", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(item->GetVariable(c.name), c.expected) << c.name;
    QString viaHook;
    item->HndlFindVariable("name", viaHook);
    EXPECT_EQ(viaHook, "Anna");
    EXPECT_TRUE(CompareVariable("simpleclass.NAME", "SIMPLECLASS", "name"));
    EXPECT_FALSE(CompareVariable("listclass.name", "SIMPLECLASS", "name"));
}

TEST(TbObject, ChangedRisesToTheParent_SavedFalseFiresTwice)
{
    TTbListObject list(nullptr);
    TTbSimpleObject *item = addItem(list, "a");
    item->SetChanged(true);
    // Taking the flag back on the item does not take it back on the list, which stays changed.
    item->SetChanged(false);
    EXPECT_TRUE(list.Changed);
    EXPECT_FALSE(item->Changed);
    int fired = 0;
    item->OnSaved = [&](TTbSimpleObject *) { ++fired; };
    EXPECT_TRUE(item->ApplyEdit());
    // One ApplyEdit calls the handler twice, so a handler must bear being repeated.
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(list.Saved);
}

TEST(TbListObject, Sort_directionsAndSeveralKeys)
{
    TTbListObject list(nullptr);
    addItem(list, "b", 1);
    addItem(list, "a", 2);
    addItem(list, "a", 1);
    addItem(list, "b", 0);
    // The field name picks the key and its value the direction: -1 sorts upwards, 1 downwards.
    list.Order->AddField("name", kft_integer, "-1");
    list.Sort();
    // Digits are stripped because the order of items with equal names is not part of what is
    // checked.
    EXPECT_EQ(names(list).join(' ').remove(QRegularExpression("[0-9]")), "a a b b");
    list.Order->Clear();
    list.Order->AddField("name", kft_integer, "1");
    list.Order->AddField("num", kft_integer, "-1");
    list.Sort();
    // Keys apply in the order they were added: names downwards put b before a, then numbers
    // upwards order 0, 1 and 1, 2 within each name.
    EXPECT_EQ(names(list), (QStringList{"b0", "b1", "a1", "a2"}));
    EXPECT_FALSE(list.Saved);
}

TEST(TbListObject, Stream_loadReadsWhatSaveWrote)
{
    TTbListObject list(nullptr);
    list.StreamTag = 0x01020304;
    addItem(list, "a")->StreamTag = 7;
    addItem(list, "b")->StreamTag = 8;
    TMemoryStream stream;
    list.SaveToStream(stream);
    // The list's tag, the item count and one tag for each of the two items, 4 bytes each, make 16
    // bytes.
    EXPECT_EQ(stream.Size(), 4 + 4 + 2 * 4);
    // The tag is stored lowest byte first, so 0x01020304 starts with 04.
    EXPECT_EQ(stream.Data().left(4), QByteArray("\x04\x03\x02\x01", 4));

    // Saving left the position at the end, so loading needs it set back.
    stream.SetPosition(0);
    TTbListObject copy(nullptr);
    // Loading replaces what the list held: the count below is 2, not 3.
    addItem(copy, "old");
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.StreamTag, 0x01020304);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(1)->StreamTag, 8);
    EXPECT_EQ(stream.Position(), stream.Size());

    TMemoryStream truncated;
    // Ten bytes hold the tag and the count but only half of the first item's tag, so reading fails
    // inside an item.
    truncated.Data() = stream.Data().left(10);
    TTbListObject broken(nullptr);
    EXPECT_THROW(broken.LoadFromStream(truncated), EInOutError);
}

TEST(TbObject, CompareObjectAndDeepCopy)
{
    TTbListObject a(nullptr), b(nullptr);
    addItem(a, "x", 1);
    addItem(a, "y", 2);
    addItem(b, "y", 2);
    QStringList missing;
    // The callback receives items of the first list that have no equal in the second: y with 2 is
    // in both, x is not.
    EXPECT_FALSE(
        TbCompareObject(&a, &b, [&](TTbSimpleObject *o) { missing << o->GetFBN("name")->GetString(); }));
    EXPECT_EQ(missing, QStringList{"x"});

    std::unique_ptr<TTbObject> clone;
    // The last argument asks for the items to be copied too, which the comparison of names below
    // relies on.
    a.CreateNew(clone, nullptr, true);
    auto *copy = dynamic_cast<TTbListObject *>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(names(*copy), names(a));
    EXPECT_TRUE(TbCompareObject(&a, copy));
    EXPECT_EQ(copy->FindParentObject(TbIsClass<TTbSimpleObject>()), copy->GetItem(0));
}

TEST(TbObject, MyRaise_raisesOnlyWhenAsked)
{
    TTbObject o(nullptr);
    QString told;
    o.OnObjError = [&](TTbObject *, const QString &msg, TSetTerminateType) { told = msg; };
    o.MyRaise("bad", {TTerminateType::ttError});
    // Without the raise flag the error only goes to the handler, with the prefix that belongs to
    // its type.
    EXPECT_EQ(told, "ERROR:\rbad");
    o.SetRaise(true);
    // Thrown even with an empty set of types, so the flag alone decides.
    EXPECT_THROW(o.MyRaise("bad", {}), EAbort);
}

TEST(DbcProgress, ChildRangeMapsIntoTheParentStep)
{
    TDbcProgress parent;
    QList<QPair<int, int>> seen;
    parent.OnProgress = [&](TTbObject *, const QString &, int value, int count) {
        seen << qMakePair(value, count);
    };
    parent.SetCount(10);
    parent.SetValue(3);
    // Forgets the parent's own reports, so what follows comes from the child.
    seen.clear();
    TDbcProgress child(&parent);
    child.SetCount(4);
    child.SetValue(2);
    ASSERT_FALSE(seen.isEmpty());
    // The parent stands at 3 of 10 and the child at 2 of 4. Scaled by the child's count this is 14
    // of 40, or three and a half of the parent's ten steps.
    EXPECT_EQ(seen.last(), qMakePair(2 + 4 * 3, 10 * 4));
    bool done = false;
    child.OnDone = [&](TDbcProgress *) { done = true; };
    child.Done();
    EXPECT_TRUE(done);
    // Done also unhooks the child from progress reports, so it can no longer move the parent.
    EXPECT_FALSE(child.OnProgress);
}
