// The handlers an object keeps aside (OnChangeObject, OnApplyEdit, OnRefresh, OnChangeField):
// assigned, tested, copied out and back, and replaced from inside a call, as function members.
#include <gtest/gtest.h>

#include <functional>

#include "kelservicedoubles.h"
#include "keluobject.h"

namespace
{

TEST(AsideEvent, AssignedTestedCopiedAndCleared_asAFunctionMember)
{
    ServiceDoubles services;
    TKelItemObject item(nullptr);
    EXPECT_FALSE(item.OnChangeField);

    // An empty handler copied out is empty.
    TKelFieldEvent saved = item.OnChangeField;
    EXPECT_FALSE(saved);

    int first = 0, second = 0;
    item.OnChangeField = [&](TMavField *) { ++first; };
    EXPECT_TRUE(item.OnChangeField);
    item.Fields->AddField(QStringLiteral("a"), kft_string);
    item.ChangeField(item.Fields->GetField(0));
    EXPECT_EQ(first, 1);

    // Copied out, replaced, put back: the first runs again.
    saved = item.OnChangeField;
    EXPECT_TRUE(saved);
    item.OnChangeField = [&](TMavField *) { ++second; };
    item.ChangeField(item.Fields->GetField(0));
    item.OnChangeField = saved;
    item.ChangeField(item.Fields->GetField(0));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    // An empty function assigned, nullptr assigned: no handler, nothing runs.
    item.OnChangeField = TKelFieldEvent();
    EXPECT_FALSE(item.OnChangeField);
    item.OnChangeField = saved;
    item.OnChangeField = nullptr;
    EXPECT_FALSE(item.OnChangeField);
    item.ChangeField(item.Fields->GetField(0));
    EXPECT_EQ(first, 2);

    // One object's handler copied to another's.
    TKelItemObject other(nullptr);
    other.OnRefresh = [&](TKelObject *) { ++second; };
    item.OnRefresh = other.OnRefresh;
    other.OnRefresh = nullptr;
    item.RefreshObject();
    other.RefreshObject();
    EXPECT_EQ(second, 2);
}

TEST(AsideEvent, HandlerThatReplacesItselfWhileRunning_finishesAndLeavesTheNewOne)
{
    ServiceDoubles services;
    services.properties.ints["save_property"] = 0;
    TKelItemObject item(nullptr);
    QStringList log;
    // Replacing itself is the handler's last step: its own captures are gone after it.
    item.OnRefresh = [&](TKelObject *aObject) {
        log << QStringLiteral("first %1").arg(aObject == &item);
        item.OnRefresh = [&](TKelObject *) { log << QStringLiteral("second"); };
    };
    item.RefreshObject();
    item.RefreshObject();
    item.OnApplyEdit = [&](TKelObject *) {
        log << QStringLiteral("once");
        item.OnApplyEdit = nullptr;
    };
    item.BeginEdit();
    item.ApplyEdit();
    item.BeginEdit();
    item.ApplyEdit();
    EXPECT_EQ(log.join(u','), QStringLiteral("first 1,second,once"));
}

} // namespace
