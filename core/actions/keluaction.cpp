// Action framework: the action stock, the base and open action lists, pop-up menus from the
// stock and the shortcut codec.
#include "keluaction.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <map>

#include "kelscript.h"
#include "keludllreg.h"
#include "keluservices.h"
#include "rtl.h"
#include "tbmenuitem.h"
#include "tbmodal.h"

// ---------------------------------------------------------------------------------------------
// TKelActionStock

TKelActionStock::TKelActionStock() : Objects(std::make_unique<TKelListObject>(nullptr)) {}

// The lists are freed here, in the destructor body, while the stock's own members still exist. A
// descendant's override of Clear is not reached from this call, because its part of the object is
// already gone.
TKelActionStock::~TKelActionStock()
{
    Clear();
    kelscript::NotifyDestroyed(this); // a script that still holds it gets an error, not a crash
}

void TKelActionStock::CreateActions()
{
    if (!LibraryList)
        return;
    for (int i = 0; i < LibraryList->Count(); ++i) {
        TKelLibrary *lib = LibraryList->GetLibrary(i);
        for (int j = 0; j < lib->ActionCount(); ++j) {
            TKelTempAction *factory = lib->GetAction(j);
            // Data is all a factory gets to decide by, so it must be set before CreateActions is
            // called. A factory that agrees calls back into Add, and a second run therefore
            // appends a second set of lists.
            if (factory->CanCreateTo(Data))
                factory->CreateActions(this);
        }
    }
}

TKelActionList *TKelActionStock::Add(std::unique_ptr<TKelActionList> aList)
{
    if (!aList)
        return nullptr;
    // The stock must be handed over before the move below, which leaves aList empty. It replaces
    // whatever stock the list was constructed with.
    aList->SetStock(this);
    m_lists.push_back(std::move(aList));
    return m_lists.back().get();
}

void TKelActionStock::FillItems(TKelObject *aObject)
{
    if (auto *list = dynamic_cast<TKelListObject *>(aObject)) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->Selected())
                AddObject(list->GetItem(i));
        // The count covers everything collected so far, not just this call, so leftovers from an
        // earlier command would hide the active item. With three items, none marked and the second
        // active, only the second is added; with the first and third marked, those two are added
        // and the active one is not considered.
        if (Objects->Count() == 0 && list->GetActiveObject())
            AddObject(list->GetActiveObject());
    } else if (auto *item = dynamic_cast<TKelItemObject *>(aObject)) {
        AddObject(item);
    }
}

void TKelActionStock::AddObject(TKelItemObject *aObject)
{
    if (!aObject)
        return;
    // This test has to come before AddReference, while the count is still zero for the first
    // object.
    if (Objects->Count() == 0)
        ActiveItem = aObject;
    Objects->AddReference(aObject);
    // Entry i here watches reference i in Objects. DropGone relies on the two staying in step, so
    // add to or remove from both together.
    m_watched.emplace_back(aObject);
    // With objects of several owners the last one added decides the type.
    if (aObject->Owner)
        Objects->TypeObject = aObject->Owner->TypeObject;
}

void TKelActionStock::ClearItems()
{
    // ActiveItem is the first of the objects: it must not outlive them (the item may be gone by
    // the next command).
    ActiveItem = nullptr;
    Objects->ClearReferences();
    m_watched.clear();
}

void TKelActionStock::DropGone() const
{
    // Going backwards keeps the indexes still to be visited valid. With entries 0 to 3 where 1 and
    // 3 are gone, 3 is removed first, then 1, and entry 2 is not skipped. The reference is dropped
    // by position, without touching the freed object.
    for (int i = int(m_watched.size()) - 1; i >= 0; --i)
        if (!m_watched[size_t(i)]) {
            Objects->DelItem(i); // a reference only: nothing is freed
            m_watched.erase(m_watched.begin() + i);
        }
}

int TKelActionStock::ObjectCount() const
{
    DropGone();
    return Objects->Count();
}

TKelItemObject *TKelActionStock::GetObject(int i) const
{
    // Dropping an entry moves the later ones down, so an index or count taken before an object was
    // freed may no longer fit.
    DropGone();
    return Objects->GetItem(i);
}

void TKelActionStock::Clear()
{
    ClearItems();
    ActiveItem = nullptr;
    // Popping one at a time fixes the order in which the lists are freed; the vector's own clear()
    // promises none.
    while (!m_lists.empty())
        m_lists.pop_back();
}

TKelActionList *TKelActionStock::GetAction(int i) const
{
    // Tested while i is still signed: the cast below would turn -1 into a huge index.
    if (i < 0 || i >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_lists[size_t(i)].get();
}

TTbAction *TKelActionStock::GetDefaultAction() const
{
    for (const auto &list : m_lists)
        for (int i = 0; i < list->Actions->Count(); ++i)
            if (TTbAction *a = list->Actions->GetItem(i); a->State.Contains(stDefault))
                return a;
    return nullptr;
}

TTbAction *TKelActionStock::FindShortCut(TShortCut aShortCut) const
{
    if (aShortCut == 0)
        return nullptr;
    TTbAction *found = nullptr;
    for (const auto &list : m_lists)
        for (int i = 0; i < list->Actions->Count(); ++i)
            if (TTbAction *a = list->Actions->GetItem(i); a->Style != asLine && a->ShortCut == aShortCut) {
                found = a;
                // Leaves the inner loop only, so the search goes on in the next list. If lists 0
                // and 2 both have a command on 0x000D, the one in list 2 is returned.
                break;
            }
    return found;
}

TTbAction *TKelActionStock::FindSecondShortCut(TShortCut aShortCut) const
{
    if (aShortCut == 0)
        return nullptr;
    // Unlike FindShortCut, the first match ends the whole search, so an earlier list wins here.
    for (const auto &list : m_lists)
        for (int i = 0; i < list->Actions->Count(); ++i)
            if (TTbAction *a = list->Actions->GetItem(i);
                a->Style != asLine && a->SecondShortCut == aShortCut)
                return a;
    return nullptr;
}

void TKelActionStock::Refresh(TKelItemObject *aItem)
{
    if (OnRefresh)
        OnRefresh(aItem);
}

// ---------------------------------------------------------------------------------------------
// TKelActionList

TKelActionList::TKelActionList(TKelActionStock *aStock) : Actions(std::make_unique<TTbActionList>(this))
{
    // Named with its class because a virtual call in a constructor cannot reach a descendant. An
    // override of SetStock first runs when the stock's Add calls it.
    TKelActionList::SetStock(aStock);
}

TKelActionList::~TKelActionList()
{
    // Runs before the members are destroyed, so Actions is still a live object when scripts are
    // told about it.
    kelscript::NotifyDestroyed(Actions.get());
    kelscript::NotifyDestroyed(this);
}

void TKelActionList::SendRefresh(TKelItemObject *aItem)
{
    if (Stock)
        Stock->Refresh(aItem);
}

TKelOpenActionList::TKelOpenActionList(TKelActionStock *aStock) : TKelActionList(aStock)
{
    // 0x000D is the word ShortCutFromKey gives for both Return and the keypad's Enter. stDefault
    // is what GetDefaultAction looks for.
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Open"), QStringLiteral("Open")), 0x000D,
                       handler(&TKelOpenActionList::actOpen), {stItem, stDefault});
    Actions->AddLine();
}

void TKelOpenActionList::actOpen(QObject *)
{
    KelOpenActiveItem(Stock);
}

void KelOpenActiveItem(TKelActionStock *aStock)
{
    if (!aStock || !aStock->ActiveItem)
        return;
    // The host may replace the viewer (and this stock) while it shows the child: keep what is
    // needed afterwards.
    TKelItemObject *item = aStock->ActiveItem;
    TKelListObject *child = item->GetChild();
    // Both messages are sent even when the item has no child; only the change of view between them
    // depends on it.
    item->SendMessage(TKelSender(), QStringLiteral("Open"), atBefore);
    if (child)
        item->ChangeObject(child);
    item->SendMessage(TKelSender(), QStringLiteral("Open"), atAfter);
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

namespace
{

const char *const tagProperty = "kelTag";

} // namespace

void KelGenPopupMenu(QMenu *aMenu, TKelActionStock *aStock)
{
    aMenu->clear();
    if (!aStock)
        return;
    std::vector<TKelTmpAction> built;
    std::map<TTbAction *, QMenu *> subMenus;
    // The pointer points into the vector and is valid only until the next push_back, so the loop
    // below finishes with the parent before it stores the new entry.
    auto itemOf = [&built](TTbAction *aAction) -> TKelTmpAction * {
        for (auto &t : built)
            if (t.Action == aAction)
                return &t;
        return nullptr;
    };
    for (int l = 0; l < aStock->Count(); ++l) {
        TTbActionList *commands = aStock->GetAction(l)->Actions.get();
        for (int i = 0; i < commands->Count(); ++i) {
            TTbAction *action = commands->GetItem(i);
            if (action->Style == asLine || !action->Visible)
                continue;
            QMenu *place = aMenu;
            // A parent is found only if it was built earlier, so it must stand before its children
            // in the lists. When the parent was skipped as invisible, its visible children land at
            // the top level of the menu.
            if (TKelTmpAction *parent = action->Parent ? itemOf(action->Parent) : nullptr) {
                QMenu *&sub = subMenus[parent->Action];
                // Made at the first child, so a command without visible children stays a plain
                // item. Later children find the same sub-menu through the reference into the map.
                if (!sub) {
                    // The parent's item opens the sub-menu; Qt cannot both run a command and
                    // open a sub-menu from one item.
                    sub = new QMenu(parent->MenuItem->text(), aMenu);
                    sub->setEnabled(parent->MenuItem->isEnabled());
                    parent->MenuItem->setMenu(sub);
                }
                place = sub;
            }
            auto *item = new TTbMenuItem(place);
            item->SetTbAction(action);
            item->setShortcut(QKeySequence()); // no shortcut text in pop-up menus
            item->RunAfterEvent = true;
            item->OnBeforeRun = [] { KelError().ErrTry(); }; // a command of its own
            // KelMenuItemTag reads this back when the command runs and gets only the menu item as
            // sender.
            item->setProperty(tagProperty, action->Tag);
            place->addAction(item);
            TKelTmpAction tmp(action);
            tmp.MenuItem = item;
            built.push_back(tmp);
        }
    }
}

void KelExecuteAfterEvent(TTbAction *aAction)
{
    if (!aAction)
        return;
    // The action is also the timer's context object, so Qt drops the call when the action is
    // destroyed before it is due.
    QTimer::singleShot(0, aAction, [action = QPointer<TTbAction>(aAction)] {
        if (!action)
            return;
        KelError().ErrTry(); // the user's command starts with no error of an earlier one
        action->Execute();
    });
}

int KelMenuItemTag(QObject *aSender)
{
    auto *item = dynamic_cast<TTbMenuItem *>(aSender);
    return item ? item->property(tagProperty).toInt() : 0;
}

// ---------------------------------------------------------------------------------------------
// Shortcut codec

namespace
{

struct KeyCode {
    int vk;
    int qt;
};

// Virtual-key codes and Qt keys that stand for the same key. Letters, digits and function keys
// are ranges (below); keypad digits need Qt's keypad modifier, and so do the keypad's operators
// (keypadCodes): the main keyboard's "/" or "*" is typed text, not Num / or Num *.
const KeyCode keyCodes[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x09, Qt::Key_Backtab}, {0x0D, Qt::Key_Return},
    {0x0D, Qt::Key_Enter},     {0x10, Qt::Key_Shift},    {0x11, Qt::Key_Control}, {0x12, Qt::Key_Alt},
    {0x13, Qt::Key_Pause},     {0x14, Qt::Key_CapsLock}, {0x1B, Qt::Key_Escape},  {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},    {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},     {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},       {0x27, Qt::Key_Right},   {0x28, Qt::Key_Down},
    {0x2C, Qt::Key_Print},     {0x2D, Qt::Key_Insert},   {0x2E, Qt::Key_Delete},  {0x5D, Qt::Key_Menu},
};

// Consulted only for presses that carry the keypad modifier.
const KeyCode keypadCodes[] = {
    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},  {0x6D, Qt::Key_Minus},
    {0x6E, Qt::Key_Period},   {0x6F, Qt::Key_Slash},
};

int virtualKeyOf(int aQtKey, bool aKeypad)
{
    // Qt's codes for digits and letters equal the virtual-key codes, so they pass unchanged. The
    // keypad's 5 becomes 0x60 + 5 = 0x65, the main keyboard's 5 stays 0x35.
    if (aQtKey >= Qt::Key_0 && aQtKey <= Qt::Key_9)
        return aKeypad ? 0x60 + (aQtKey - Qt::Key_0) : aQtKey;
    if (aQtKey >= Qt::Key_A && aQtKey <= Qt::Key_Z)
        return aQtKey;
    // F1 to F24 follow each other in both codings: F5 gives 0x70 + 4 = 0x74.
    if (aQtKey >= Qt::Key_F1 && aQtKey <= Qt::Key_F24)
        return 0x70 + (aQtKey - Qt::Key_F1);
    for (const KeyCode &k : keyCodes)
        if (k.qt == aQtKey)
            return k.vk;
    if (aKeypad)
        for (const KeyCode &k : keypadCodes)
            if (k.qt == aQtKey)
                return k.vk;
    return 0;
}

} // namespace

TShortCut ShortCutFromKey(int aQtKey, Qt::KeyboardModifiers aModifiers)
{
    if (aModifiers & Qt::MetaModifier)
        return 0;
    // The keypad modifier only helps to choose the key code and sets no bit in the word.
    // Ctrl+Insert becomes 0x002D with 0x4000, which is 0x402D.
    const int vk = virtualKeyOf(aQtKey, aModifiers & Qt::KeypadModifier);
    if (vk == 0)
        return 0;
    TShortCut result = TShortCut(vk);
    // Shift+Tab arrives as Backtab, which already says Shift.
    if ((aModifiers & Qt::ShiftModifier) || aQtKey == Qt::Key_Backtab)
        result |= scShift;
    if (aModifiers & Qt::ControlModifier)
        result |= scCtrl;
    if (aModifiers & Qt::AltModifier)
        result |= scAlt;
    return result;
}

TShortCut ShortCutFromKeyEvent(const QKeyEvent *aEvent)
{
    return aEvent ? ShortCutFromKey(aEvent->key(), aEvent->modifiers()) : 0;
}

TShortCut ShortCutFromKeySequence(const QKeySequence &aSequence)
{
    if (aSequence.isEmpty())
        return 0;
    const QKeyCombination combination = aSequence[0];
    return ShortCutFromKey(combination.key(), combination.keyboardModifiers());
}

// ---------------------------------------------------------------------------------------------
// Input prompt

std::function<bool(const QString &, const QString &, QString &)> KelInputQueryHook;

bool KelInputQuery(const QString &aCaption, const QString &aPrompt, QString &aValue)
{
    // An assigned hook replaces the dialog entirely; its answer and whatever it does to aValue go
    // straight to the caller.
    if (KelInputQueryHook)
        return KelInputQueryHook(aCaption, aPrompt, aValue);
    bool ok = false;
    const QString answer =
        QInputDialog::getText(TbDialogOwner(), aCaption, aPrompt, QLineEdit::Normal, aValue, &ok);
    // ok tells a cancelled dialog from an empty answer. On Cancel the caller's value stays as it
    // was.
    if (ok)
        aValue = answer;
    return ok;
}
