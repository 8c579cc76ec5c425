// Menu item bound to one command of a named action list: shows its caption, enabled flag and
// shortcut, and runs the command when clicked.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <functional>

#include "tbaction.h"

class TTbMenuItem : public QAction
{
public:
    explicit TTbMenuItem(QObject *aParent = nullptr);

    // Binds the item to the command and refreshes it. The command is not owned; when it is
    // freed the item becomes unbound and its click does nothing.
    void SetTbAction(TTbAction *aAction);
    TTbAction *TbAction() const { return m_action; }
    // For a bound item: takes aAction as its command and copies caption, enabled flag and
    // shortcut. An unbound item is left alone.
    void UpdateAct(TTbAction *aAction);

    // A click runs the command once the click's event is over, not inside it: a command that
    // frees the menu (or the page that owns it) then never pulls it away under Qt's feet.
    bool RunAfterEvent = false;
    // Called just before the command runs, when set.
    std::function<void()> OnBeforeRun;

private:
    QPointer<TTbAction> m_action;
};

// The menu shortcut word (virtual-key code, Shift 0x2000, Ctrl 0x4000, Alt 0x8000) as a key
// sequence; an empty sequence for 0 or a key that has no equivalent.
QKeySequence ShortCutToKeySequence(TShortCut aShortCut);
