// Menu items bound to commands: what they show, what a click runs, and shortcut conversion.
#include "keltest.h"
#include "tbmenuitem.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

TEST(TbMenuItem, BoundItem_showsCommandAndRunsItWithItselfAsSender)
{
    ensureApplication();
    TTbActionList list;
    // The handler writes the sender it receives here, so the test can tell which object the
    // command was run for.
    QObject *sender = nullptr;
    TTbAction *cmd = list.AddAction("Save", scCtrl | 'S', [&](QObject *s) { sender = s; });
    TTbMenuItem item;
    item.SetTbAction(cmd);
    EXPECT_EQ(item.text(), "Save");
    EXPECT_EQ(item.shortcut(), QKeySequence("Ctrl+S"));
    item.trigger();
    // The handler gets the clicked item, not the command, while the list separately records the
    // command in LastAction.
    EXPECT_EQ(sender, &item);
    EXPECT_EQ(list.LastAction, cmd);
}

TEST(TbMenuItem, UnboundItem_ignoresUpdate_andFreedCommandUnbinds)
{
    ensureApplication();
    TTbActionList list;
    TTbAction *cmd = list.AddAction("Open", 0, nullptr);
    TTbMenuItem item;
    // The item is not bound yet, so an update from this command must leave its text empty.
    item.UpdateAct(cmd);
    EXPECT_TRUE(item.text().isEmpty());
    item.SetTbAction(cmd);
    // Deleting the command must clear the item's pointer without help from the caller; cmd dangles
    // from here on and must not be dereferenced.
    list.DelAction(cmd);
    EXPECT_EQ(item.TbAction(), nullptr);
    item.trigger(); // must not touch the freed command
}

TEST(TbMenuItem, ShortCutToKeySequence_table)
{
    struct Case {
        // Low byte picks the key and modifier flags are OR-ed in: 0x71 | scAlt gives Alt+F2. Both
        // 0 and the unmapped 0x07 give an empty sequence.
        TShortCut code;
        QKeySequence expected;
    } cases[] = {
        {0, QKeySequence()},
        {scCtrl | 'S', QKeySequence("Ctrl+S")},
        {0x2E, QKeySequence(Qt::Key_Delete)},
        {0x2D | scShift, QKeySequence("Shift+Ins")},
        {0x71 | scAlt, QKeySequence("Alt+F2")},
        {0x0D | scCtrl | scShift, QKeySequence("Ctrl+Shift+Return")},
        {0x07, QKeySequence()},
        // Keypad keys answer the keypad only.
        {0x6F, QKeySequence(Qt::KeypadModifier | Qt::Key_Slash)},
        {0x6A, QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)},
        {0x65, QKeySequence(Qt::KeypadModifier | Qt::Key_5)},
    };
    // Streaming the code identifies the failing row, since all rows share one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(ShortCutToKeySequence(c.code), c.expected) << c.code;
}
