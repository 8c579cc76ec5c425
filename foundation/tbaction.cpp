// Named action lists.
#include "tbaction.h"

#include "rtlexceptions.h"

// Keeps a flat, owning list of commands and runs their handlers. Setters on a command store the
// value and fire its OnStatus, which AddAction wires to the list, so a change travels on to
// OnActionChange. Execution goes the other way: the command records itself as the list's
// LastAction, then calls its handler. The pointers handed out are borrowed and end with DelAction
// or the list.
TTbAction::TTbAction(TTbActionList *aActionList) : ActionList(aActionList) {}

TTbAction::~TTbAction()
{
    NullAction();
}

void TTbAction::SetCaption(const QString &aCaption)
{
    Caption = aCaption;
    ChangeStatus();
}

void TTbAction::SetEnabled(bool aValue)
{
    // No comparison with the old value, so setting the same value again still notifies.
    Enabled = aValue;
    ChangeStatus();
}

void TTbAction::SetShortCut(TShortCut aValue)
{
    ShortCut = aValue;
    ChangeStatus();
}

void TTbAction::SetOnExecute(TNotifyEvent aHandler)
{
    OnExecute = std::move(aHandler);
    ChangeStatus();
}

void TTbAction::ChangeStatus()
{
    if (OnStatus)
        OnStatus(this);
}

void TTbAction::Execute()
{
    MyExecute(this);
}

void TTbAction::MyExecute(QObject *Sender)
{
    // Recorded before the check below, so a disabled command or one without a handler also becomes
    // LastAction.
    if (ActionList)
        ActionList->LastAction = this;
    if (OnExecute && Enabled) {
        // A handler may drop or replace itself; run a copy.
        TNotifyEvent handler = OnExecute;
        handler(Sender);
    }
}

void TTbAction::NullAction()
{
    OnExecute = nullptr;
    OnStatus = nullptr;
}

TTbActionList::TTbActionList(void *aOwner) : Owner(aOwner) {}

TTbActionList::~TTbActionList()
{
    LastAction = nullptr;
    while (!m_items.empty())
        m_items.pop_back();
}

TTbAction *TTbActionList::append(std::unique_ptr<TTbAction> aAction)
{
    m_items.push_back(std::move(aAction));
    // The vector holds pointers, so this address stays valid when later additions make it
    // reallocate.
    return m_items.back().get();
}

TTbAction *TTbActionList::AddAction(const QString &aCaption, TShortCut aShortCut, TNotifyEvent aOnExecute,
                                    TTbActionState aState)
{
    auto action = std::make_unique<TTbAction>(this);
    action->SetCaption(aCaption);
    action->SetShortCut(aShortCut);
    action->SetOnExecute(std::move(aOnExecute));
    // Wired after the setters, so building a command does not fire OnActionChange.
    action->OnStatus = [this](TTbAction *a) { ActionStatEvnt(a); };
    action->State = aState;
    return append(std::move(action));
}

TTbAction *TTbActionList::AddChield(const QString &aCaption, TShortCut aShortCut, TNotifyEvent aOnExecute,
                                    TTbAction *aParent, TTbActionState aState)
{
    TTbAction *action = AddAction(aCaption, aShortCut, std::move(aOnExecute), aState);
    action->Style = asChield;
    // Only the child's Parent is set; the parent's Children list is left unchanged.
    action->SetParent(aParent);
    return action;
}

TTbAction *TTbActionList::AddLine()
{
    auto action = std::make_unique<TTbAction>(this);
    action->Style = asLine;
    return append(std::move(action));
}

TTbAction *TTbActionList::AddLineToParent(TTbAction *aParent)
{
    TTbAction *action = AddLine();
    action->SetParent(aParent);
    return action;
}

TTbAction *TTbActionList::AddCaption(const QString &aCaption)
{
    auto action = std::make_unique<TTbAction>(this);
    action->SetCaption(aCaption);
    return append(std::move(action));
}

void TTbActionList::DelAction(TTbAction *aAction)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == aAction) {
            // Cleared before the erase frees the command, or LastAction would dangle.
            if (LastAction == aAction)
                LastAction = nullptr;
            m_items.erase(it);
            return;
        }
    }
}

TTbAction *TTbActionList::GetItem(int aIndex) const
{
    // With three commands, 0 to 2 pass, while -1 and 3 throw.
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    return m_items[size_t(aIndex)].get();
}

TTbAction *TTbActionList::ActionByName(const QString &aCaption) const
{
    // Separators have an empty caption, so an empty text can match one.
    for (const auto &action : m_items)
        if (action->Caption.compare(aCaption, Qt::CaseInsensitive) == 0)
            return action.get();
    return nullptr;
}

void TTbActionList::ActionStatEvnt(TTbAction *aAction)
{
    if (OnActionChange)
        OnActionChange(aAction);
}

void TTbActionList::NullAction()
{
    // The commands stay listed, but their later changes no longer reach OnActionChange.
    for (const auto &action : m_items)
        action->NullAction();
}
