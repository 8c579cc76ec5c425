// Action framework of Kelbase: the action stock that collects, for one shown object, the action
// lists of every add-in that serves it, with the objects the next command applies to; the base
// action list and the open list; the holder that pairs a command with its pop-up menu item; the
// codec between the menu shortcut word and Qt's keys.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <qnamespace.h>
#include <vector>

#include "keluobject.h"
#include "tbaction.h"

class QKeyEvent;
class QKeySequence;
class QMenu;
class QObject;
class TKelActionList;
class TTbMenuItem;

// Asked to redraw what shows one item, or everything when the item is nil.
using TKelRefreshObject = std::function<void(TKelItemObject *aItem)>;

// The action lists made for one shown object (owned, in creation order) and the objects the
// next command applies to.
class TKelActionStock
{
public:
    TKelActionStock();
    virtual ~TKelActionStock();
    TKelActionStock(const TKelActionStock &) = delete;
    TKelActionStock &operator=(const TKelActionStock &) = delete;

    // References to the objects the next command applies to; never owned. Its TypeObject
    // follows the parent of the objects added. ObjectCount and GetObject drop the objects freed
    // meanwhile (a refresh of their list) first.
    std::unique_ptr<TKelListObject> Objects;
    // Single-object commands apply to it; not owned; nil once the item is freed.
    TWatchedPtr<TKelItemObject> ActiveItem;
    TKelRefreshObject OnRefresh; // set by the window that owns the stock
    TKelObject *Data = nullptr;  // the object the stock is built for; not owned

    // Asks every action factory of every library (load order, then registration order) whether
    // it serves Data; each one that does adds its list with Add. Nothing is cleared first.
    void CreateActions();
    // Appends an action list made for this stock (a factory's CreateActions calls it) and hands
    // it the stock; answers the list.
    TKelActionList *Add(std::unique_ptr<TKelActionList> aList);
    // Adds the objects a command applies to: of a list, its marked items, or its active item
    // when none is marked; an item itself. Callers call ClearItems first.
    void FillItems(TKelObject *aObject);
    // The first object added becomes ActiveItem.
    void AddObject(TKelItemObject *aObject);
    // Forgets the objects (last first) without freeing them, and ActiveItem with them.
    void ClearItems();
    // ClearItems, ActiveItem nil, and frees every action list, last first.
    virtual void Clear();

    int Count() const { return int(m_lists.size()); }
    TKelActionList *GetAction(int i) const; // EListError for a bad index
    int ObjectCount() const;
    TKelItemObject *GetObject(int i) const;
    TKelItemObject *Obj(int i) const { return GetObject(i); }
    // The first command with stDefault over the lists in order (sub-entries included); nil.
    TTbAction *GetDefaultAction() const;
    // The command a key press runs: in each list the first command with exactly this shortcut;
    // a later list's match replaces an earlier one. Nil for 0 or no match.
    TTbAction *FindShortCut(TShortCut aShortCut) const;
    // The first command whose second key is aShortCut; nil when none (or aShortCut is 0).
    TTbAction *FindSecondShortCut(TShortCut aShortCut) const;
    // OnRefresh with aItem, when assigned.
    void Refresh(TKelItemObject *aItem);

    // Drops the references whose objects are gone.
    void DropGone() const;

private:
    std::vector<std::unique_ptr<TKelActionList>> m_lists;
    mutable std::vector<TWatchedPtr<TKelItemObject>> m_watched; // one per reference in Objects
};

// The commands an add-in offers for one kind of object. Descendants add their commands in their
// constructors and bind virtual handlers, so a further descendant overrides a handler to change a
// command without rebuilding the list.
class TKelActionList
{
public:
    explicit TKelActionList(TKelActionStock *aStock);
    virtual ~TKelActionList();
    TKelActionList(const TKelActionList &) = delete;
    TKelActionList &operator=(const TKelActionList &) = delete;

    TKelActionStock *Stock = nullptr; // not owned; the list never outlives it
    // The flat command list: separators and sub-entries stand in it like commands.
    std::unique_ptr<TTbActionList> Actions;

    virtual void SetStock(TKelActionStock *aStock) { Stock = aStock; }
    // The stock's Refresh, when the list has a stock.
    virtual void SendRefresh(TKelItemObject *aItem);
    // Expires when the list is freed (see TWatchedPtr): a command that runs a script or a modal
    // loop may see its stock cleared meanwhile.
    std::weak_ptr<const void> Liveness() const { return m_alive; }

protected:
    // A handler that calls the virtual operation at the time the command runs.
    template <class T> TNotifyEvent handler(void (T::*aMethod)(QObject *))
    {
        T *self = static_cast<T *>(this);
        return [self, aMethod](QObject *aSender) { (self->*aMethod)(aSender); };
    }

private:
    std::shared_ptr<const void> m_alive = std::make_shared<char>(0);
};

// "Action.Open" (Enter, the default command) and a separator.
class TKelOpenActionList : public TKelActionList
{
public:
    explicit TKelOpenActionList(TKelActionStock *aStock);
    virtual void actOpen(QObject *Sender);
};

// Opens the stock's active item: "Open" before and after; in between the host is asked to show
// the item's child list when it has one. Nothing happens without an active item.
void KelOpenActiveItem(TKelActionStock *aStock);

// Pairs a command with the menu item built for it while a pop-up menu is being built.
class TKelTmpAction
{
public:
    explicit TKelTmpAction(TTbAction *aAction) : Action(aAction) {}
    TTbAction *Action = nullptr;     // not owned
    TTbMenuItem *MenuItem = nullptr; // not owned
};

// Fills a pop-up menu from the stock's commands: every visible command that is not a separator,
// under its parent command's item when that has one. An item shows the command's caption, is
// enabled as the command is, runs the command's handler with the item as Sender once the click's
// event is over (the command may free the menu and the page that owns it) and carries the
// command's Tag (a macro identifier) as its data. The menu is emptied first.
void KelGenPopupMenu(QMenu *aMenu, TKelActionStock *aStock);
// Runs the command once the current event is over, as a pop-up menu item does: for commands
// started from a page's grid, keys or buttons, which may replace or free that page. Nothing runs
// when the command is freed first. Like every command the user starts, it begins a guarded
// section (ErrTry): an error of an earlier command does not stop it.
void KelExecuteAfterEvent(TTbAction *aAction);
// The Tag a pop-up menu item carries; 0 for anything else.
int KelMenuItemTag(QObject *aSender);

// Menu shortcut word <-> Qt keys. The word is ShortCutToKeySequence's (tbmenuitem.h): the
// virtual-key code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000. Keys without a code
// and presses with the Meta key give 0.
TShortCut ShortCutFromKey(int aQtKey, Qt::KeyboardModifiers aModifiers);
TShortCut ShortCutFromKeyEvent(const QKeyEvent *aEvent);
// The first key of the sequence.
TShortCut ShortCutFromKeySequence(const QKeySequence &aSequence);

// Asks the user for a text (the platform's input dialog): False on Cancel. Tests and hosts
// replace the dialog through KelInputQueryHook.
bool KelInputQuery(const QString &aCaption, const QString &aPrompt, QString &aValue);
extern std::function<bool(const QString &aCaption, const QString &aPrompt, QString &aValue)>
    KelInputQueryHook;
