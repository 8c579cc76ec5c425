// Named action lists: commands, their status notifications and the list's lookups.
#include "tbaction.h"

#include "rtlexceptions.h"

#include <gtest/gtest.h>

TEST(TbActionList, ActionByName_ignoresCase)
{
    TTbActionList list;
    list.AddAction("Open", 0, nullptr);
    TTbAction *del = list.AddAction("Delete", 0, nullptr);
    // The lookup folds case, so "delete" finds the command added as "Delete"; a name that is not
    // in the list gives null, not an exception.
    EXPECT_EQ(list.ActionByName("delete"), del);
    EXPECT_EQ(list.ActionByName("missing"), nullptr);
}

TEST(TbActionList, DisabledCommand_runsNothingButBecomesLastAction)
{
    TTbActionList list;
    int runs = 0;
    QObject *sender = nullptr;
    TTbAction *a = list.AddAction("Run", 0, [&](QObject *s) {
        ++runs;
        sender = s;
    });
    a->SetEnabled(false);
    a->Execute();
    EXPECT_EQ(runs, 0);
    // A disabled command is still recorded as the last one, so LastAction tells which command was
    // asked for, not which handler ran.
    EXPECT_EQ(list.LastAction, a);
    a->SetEnabled(true);
    a->Execute();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sender, a);
}

TEST(TbActionList, StatusChanges_reachTheListOnlyForAddedCommands)
{
    TTbActionList list;
    QList<TTbAction *> changed;
    list.SetActionChange([&](TTbAction *a) { changed << a; });
    TTbAction *cmd = list.AddAction("Edit", 0, nullptr);
    TTbAction *child = list.AddChield("Sub", scCtrl | 'S', nullptr, cmd, {stItem, stDefault});
    TTbAction *caption = list.AddCaption("Title");
    // Whatever the three adds reported is dropped here, so the comparison below covers only the
    // changes that follow.
    changed.clear();
    cmd->SetCaption("Edit2");
    child->SetEnabled(false);
    caption->SetCaption("Title2");
    // The caption's own change is missing from the list, and the other two stand in the order they
    // were made.
    EXPECT_EQ(changed, (QList<TTbAction *>{cmd, child}));
    EXPECT_EQ(child->Style, asChield);
    EXPECT_EQ(child->Parent, cmd);
    // 'S' is 0x53, so the Ctrl flag or-ed to it adds 0x4000.
    EXPECT_EQ(child->ShortCut, TShortCut(0x4053));
    EXPECT_TRUE(child->State.Contains(stDefault));
    EXPECT_FALSE(child->State.Contains(stMulti));
}

TEST(TbActionList, DelAction_ofAnotherList_changesNeither)
{
    TTbActionList a, b;
    TTbAction *inA = a.AddAction("x", 0, nullptr);
    b.AddAction("y", 0, nullptr);
    b.DelAction(inA);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 1);
    // The action has to be still usable after the foreign list was asked to delete it; running it
    // also makes it the last action of its own list.
    inA->Execute();
    a.DelAction(inA);
    EXPECT_EQ(a.Count(), 0);
    // Deleting the last action clears LastAction, otherwise the list would go on pointing at a
    // command it no longer holds.
    EXPECT_EQ(a.LastAction, nullptr);
}

TEST(TbActionList, LinesAndRange)
{
    TTbActionList list;
    TTbAction *parent = list.AddAction("P", 0, nullptr);
    TTbAction *line = list.AddLine();
    TTbAction *inner = list.AddLineToParent(parent);
    EXPECT_EQ(line->Style, asLine);
    EXPECT_EQ(line->Parent, nullptr);
    EXPECT_EQ(inner->Parent, parent);
    EXPECT_EQ(list.GetItem(2), inner);
    EXPECT_THROW(list.GetItem(3), EListError);
    EXPECT_THROW(list.GetItem(-1), EListError);
}

TEST(TbActionList, NullAction_dropsHandlers)
{
    TTbActionList list;
    int runs = 0;
    TTbAction *a = list.AddAction("Run", 0, [&](QObject *) { ++runs; });
    list.NullAction();
    // Execute has to cope with a command whose handler was dropped.
    a->Execute();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(a->OnStatus);
}
