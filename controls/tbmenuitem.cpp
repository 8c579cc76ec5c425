// Menu item bound to a command.
#include "tbmenuitem.h"

#include <QTimer>

// Ties a menu item to a command: a click runs the command, and a refresh copies the command's
// caption, enabled flag, shortcut and separator style into the item. The click handler reads the
// bound command when it fires, so rebinding needs no new connection. Shortcut words are translated
// in two steps, first the key code and then the modifier bits.
TTbMenuItem::TTbMenuItem(QObject *aParent) : QAction(aParent)
{
    connect(this, &QAction::triggered, this, [this] {
        if (!m_action)
            return;
        if (!RunAfterEvent) {
            if (OnBeforeRun)
                OnBeforeRun();
            m_action->MyExecute(this);
            return;
        }
        // Dropped when the item goes first; the item may go while the command runs.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the command may have been freed between the click and this
            // later turn of the event loop.
            if (!m_action)
                return;
            if (OnBeforeRun)
                OnBeforeRun();
            m_action->MyExecute(this);
        });
    });
}

void TTbMenuItem::SetTbAction(TTbAction *aAction)
{
    // Set before the refresh, since UpdateAct ignores an unbound item. Null unbinds but leaves the
    // last caption, state and shortcut showing.
    m_action = aAction;
    UpdateAct(aAction);
}

void TTbMenuItem::UpdateAct(TTbAction *aAction)
{
    if (!m_action || !aAction)
        return;
    m_action = aAction;
    setText(aAction->Caption);
    setEnabled(aAction->Enabled);
    setShortcut(ShortCutToKeySequence(aAction->ShortCut));
    setSeparator(aAction->Style == asLine);
}

namespace
{

int virtualKeyToQtKey(int vk)
{
    // Qt's codes for digits and capital letters equal their character codes, so they pass through
    // unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    // Qt numbers its function keys consecutively, so 0x74 gives Key_F1 + 4, which is F5.
    if (vk >= 0x70 && vk <= 0x87) // VK_F1..VK_F24
        return Qt::Key_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69) // numeric keypad digits
        return Qt::Key_0 + (vk - 0x60);
    switch (vk) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    case 0x21:
        return Qt::Key_PageUp;
    case 0x22:
        return Qt::Key_PageDown;
    case 0x23:
        return Qt::Key_End;
    case 0x24:
        return Qt::Key_Home;
    case 0x25:
        return Qt::Key_Left;
    case 0x26:
        return Qt::Key_Up;
    case 0x27:
        return Qt::Key_Right;
    case 0x28:
        return Qt::Key_Down;
    case 0x2D:
        return Qt::Key_Insert;
    case 0x2E:
        return Qt::Key_Delete;
    case 0x6A:
        return Qt::Key_Asterisk;
    case 0x6B:
        return Qt::Key_Plus;
    case 0x6D:
        return Qt::Key_Minus;
    case 0x6E:
        return Qt::Key_Period;
    case 0x6F:
        return Qt::Key_Slash;
    default:
        return 0;
    }
}

} // namespace

QKeySequence ShortCutToKeySequence(TShortCut aShortCut)
{
    // The low byte holds the key and the high bits the modifiers: 0x6074 splits into 0x74 (F5)
    // with Shift and Ctrl.
    const int key = virtualKeyToQtKey(aShortCut & 0xFF);
    // Modifiers without a known key, such as 0x4000 alone, give no shortcut.
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    // The keypad's digits and operators answer the keypad only: without the modifier Qt would
    // take the main keyboard's "/" for Num /.
    const int vk = aShortCut & 0xFF;
    if (vk >= 0x60 && vk <= 0x6F)
        mods |= Qt::KeypadModifier;
    if (aShortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (aShortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (aShortCut & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}
