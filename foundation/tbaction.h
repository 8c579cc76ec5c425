// Named action lists: the plain list of commands (caption, shortcut, handler, kind, parent
// command, usage state) from which the add-in core builds pop-up menus, menu entries and tools.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TTbAction;
class TTbActionList;

enum TTbActionStyle { asItem, asLine, asChield };
enum TTbActionStateType { stItem, stMulti, stDefault };

// Set of TTbActionStateType.
class TTbActionState
{
public:
    TTbActionState() = default;
    TTbActionState(std::initializer_list<TTbActionStateType> states)
    {
        for (auto s : states)
            Include(s);
    }
    bool Contains(TTbActionStateType s) const { return m_bits & bit(s); }
    void Include(TTbActionStateType s) { m_bits |= bit(s); }
    void Exclude(TTbActionStateType s) { m_bits &= ~bit(s); }
    bool IsEmpty() const { return m_bits == 0; }
    bool operator==(const TTbActionState &) const = default;

private:
    static unsigned bit(TTbActionStateType s) { return 1u << unsigned(s); }
    unsigned m_bits = 0;
};

// Handler of a command; Sender is the command itself or the menu item that ran it.
using TNotifyEvent = std::function<void(QObject *Sender)>;
// A command's status changed.
using TEvntActionStat = std::function<void(TTbAction *aAction)>;

// Menu shortcut word: virtual-key code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
using TShortCut = quint16;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// One command. A QObject only so that menu items can watch it go away (QPointer).
class TTbAction : public QObject
{
public:
    explicit TTbAction(TTbActionList *aActionList);
    ~TTbAction() override;

    QString Caption;
    TShortCut ShortCut = 0;
    // A further key for the command, for the pages that offer it where no command of their own
    // takes that key (Ctrl+C on a data grid copies the rows as text).
    TShortCut SecondShortCut = 0;
    bool Enabled = true;
    TTbActionList *ActionList = nullptr; // the list that made the command; not owned
    TNotifyEvent OnExecute;
    TEvntActionStat OnStatus;
    QList<void *> Children; // kept for the users of the command; entries not owned
    TTbActionStyle Style = asItem;
    TTbAction *Parent = nullptr; // parent command of a sub-entry; not owned
    bool Visible = true;
    TTbActionState State;
    void *Data = nullptr; // what the user attaches (the macro of a macro command); not owned
    int Tag = 0;

    // Store the value, then ChangeStatus.
    void SetCaption(const QString &aCaption);
    void SetEnabled(bool aValue);
    void SetShortCut(TShortCut aValue);
    void SetOnExecute(TNotifyEvent aHandler);
    void SetParent(TTbAction *aAction) { Parent = aAction; }
    // Fires OnStatus when assigned.
    virtual void ChangeStatus();
    // MyExecute(this).
    void Execute();
    // Makes this command its list's LastAction, then runs OnExecute when set and enabled.
    void MyExecute(QObject *Sender);
    // Drops OnExecute and OnStatus (before the owner of the handlers goes away).
    void NullAction();
};

// A flat list of commands: separators and sub-entries stand in it like commands.
class TTbActionList
{
public:
    explicit TTbActionList(void *aOwner = nullptr);
    virtual ~TTbActionList();
    TTbActionList(const TTbActionList &) = delete;
    TTbActionList &operator=(const TTbActionList &) = delete;

    void *Owner = nullptr; // the object that made the list; not owned
    TEvntActionStat OnActionChange;
    TTbAction *LastAction = nullptr; // the command executed last; not owned

    TTbAction *AddAction(const QString &aCaption, TShortCut aShortCut, TNotifyEvent aOnExecute,
                         TTbActionState aState = {});
    TTbAction *AddChield(const QString &aCaption, TShortCut aShortCut, TNotifyEvent aOnExecute,
                         TTbAction *aParent, TTbActionState aState = {});
    TTbAction *AddLine();
    TTbAction *AddLineToParent(TTbAction *aParent);
    // A command with only a caption: no shortcut, handler nor status handler.
    TTbAction *AddCaption(const QString &aCaption);
    // Frees the command when it is in this list; otherwise nothing.
    void DelAction(TTbAction *aAction);
    int Count() const { return int(m_items.size()); }
    // EListError for a bad index.
    TTbAction *GetItem(int aIndex) const;
    // First command whose caption equals the text ignoring case; nullptr when none.
    TTbAction *ActionByName(const QString &aCaption) const;
    void ActionStatEvnt(TTbAction *aAction);
    void SetActionChange(TEvntActionStat aHandler) { OnActionChange = std::move(aHandler); }
    // NullAction on every command.
    void NullAction();

private:
    TTbAction *append(std::unique_ptr<TTbAction> aAction);
    std::vector<std::unique_ptr<TTbAction>> m_items;
};
