// Action framework: the selection, edit and open-edit action lists.
#include "keluaction_adv.h"

#include "keludllreg.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "tbmenuitem.h"

namespace
{

// A missing, empty or non-numeric state counts as 0, which addMacro reads as a hidden, ordinary
// command.
int macroState(TKelObjectScriptItem *aMacro)
{
    TMavField *f = aMacro->GetFBN(QStringLiteral("state"));
    return f ? StrToIntDef(f->GetString().trimmed(), 0) : 0;
}

// Asks for a search text; empty when the user cancels or enters nothing. Lower-cased, trimmed.
QString askSearchText(const char *aCaptionKey, const char *aCaption, const char *aPromptKey)
{
    QString text;
    if (!KelInputQuery(KelTextOr(QLatin1String(aCaptionKey), QLatin1String(aCaption)),
                       KelTextOr(QLatin1String(aPromptKey), QStringLiteral("Text:")), text))
        return QString();
    // Blank input ends up empty like Cancel. Callers must stop on an empty text, because every
    // string contains it and any item with a field would match.
    return text.toLower().trimmed();
}

// Only the field values are lowered here, so aText must already be lower-case, as askSearchText
// returns it. An item without fields never matches.
bool itemContains(TKelItemObject *aItem, const QString &aText)
{
    for (int i = 0; i < aItem->Fields->Count(); ++i)
        if (aItem->Fields->GetField(i)->GetString().toLower().contains(aText))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelSelectedActionList

TKelSelectedActionList::TKelSelectedActionList(TKelActionStock *aStock) : TKelActionList(aStock)
{
    // The group has neither key nor handler; it only serves as the parent its entries hang under
    // in the pop-up menu.
    TTbAction *group = Actions->AddAction(
        KelTextOr(QStringLiteral("Action.Selections"), QStringLiteral("Selections")), 0, nullptr, {stItem});
    // The keys of this group are Insert (0x002D), Num * (0x006A), Num / (0x006F) and Alt+F
    // (0x8046). The main keyboard's * and / do not trigger them, since the codec gives those codes
    // only for keypad presses.
    Actions->AddChield(KelTextOr(QStringLiteral("Action.Invert"), QStringLiteral("Invert selection")), 0x002D,
                       handler(&TKelSelectedActionList::actInvert), group, {stItem});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.InvertAll"), QStringLiteral("Invert all")), 0x006A,
                       handler(&TKelSelectedActionList::actInvertAll), group, {stItem});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.SelectAll"), QStringLiteral("Select all")), 0x006F,
                       handler(&TKelSelectedActionList::actSelectAll), group, {stItem});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.SelectFind"), QStringLiteral("Select found")), 0x8046,
                       handler(&TKelSelectedActionList::actSelectFind), group, {stItem});
    Actions->AddLine();
    Actions->AddAction(KelTextOr(QStringLiteral("Action.SequenceFind"), QStringLiteral("Find")), 0,
                       handler(&TKelSelectedActionList::actFind), {stItem});
    Actions->AddLine();
    // The macros are read once, for the type Data has now, so the stock needs its Data before this
    // list is constructed.
    if (aStock && aStock->Data && LibraryList && LibraryList->Scripts) {
        TKelScriptReferenceList *macros = LibraryList->Scripts->GetActionsByType(aStock->Data->TypeObject);
        for (int i = 0; i < macros->Count(); ++i)
            addMacro(macros->GetScript(i), nullptr);
    }
    Actions->AddLine();
}

void TKelSelectedActionList::addMacro(TKelObjectScriptItem *aMacro, TTbAction *aParent)
{
    TMavField *captionField = aMacro->GetFBN(QStringLiteral("caption"));
    const QString caption = captionField ? captionField->GetString() : QString();
    const int state = macroState(aMacro);
    // Bit 1 makes the macro a group without a handler, bit 2 makes it visible. State 3 is a
    // visible group, 2 a visible command, 1 a hidden group.
    const bool group = state & 1;
    TNotifyEvent run = group ? TNotifyEvent() : handler(&TKelSelectedActionList::ActExecScript);
    TTbAction *command = aParent ? Actions->AddChield(caption, 0, run, aParent, {stItem})
                                 : Actions->AddAction(caption, 0, run, {stItem});
    // ActExecScript finds the macro in two ways: by this ID when a menu item sends the command,
    // and by the Data pointer when the action itself does. Both have to be set.
    command->Tag = group ? 0 : aMacro->ID;
    command->Data = aMacro;
    command->Visible = state & 2;
    // The children are added after their parent's command, the order KelGenPopupMenu needs to find
    // the parent. Nesting can go to any depth.
    if (aMacro->HasChildren()) {
        TKelObjectScriptList *children = aMacro->GetChildren();
        for (int i = 0; i < children->Count(); ++i)
            addMacro(children->GetMacro(i), command);
    }
}

void TKelSelectedActionList::ActExecScript(QObject *Sender)
{
    if (Sender) {
        TKelObjectScriptItem *macro = nullptr;
        // A pop-up item carries only the macro's ID, so the script is looked up again in the
        // library; one that is no longer found is logged and nothing runs.
        if (dynamic_cast<TTbMenuItem *>(Sender)) {
            if (LibraryList && LibraryList->Scripts)
                macro = LibraryList->Scripts->GetScriptByID(KelMenuItemTag(Sender));
            if (!macro)
                KelProperties().WriteToLog(
                    KelTextOr(QStringLiteral("keluaction_adv.nelze_naj_t_registrovan__skript"),
                              QStringLiteral("The registered script cannot be found")));
        } else if (auto *command = dynamic_cast<TTbAction *>(Sender)) {
            // Data is the macro that addMacro stored, so this handler belongs only on commands
            // built there.
            macro = static_cast<TKelObjectScriptItem *>(command->Data);
            if (Properties && Properties->Progress)
                Properties->Progress->ClearAll();
        }
        if (macro) {
            try {
                KelScriptRunner().RunMacro(macro, Stock, Stock ? Stock->Data : nullptr,
                                           [this, macro](int aRow, int aCol, const QString &aMsg) {
                                               hndlGetError(macro, aRow, aCol, aMsg);
                                           });
            } catch (const std::exception &e) {
                // The script's own errors reached the user through hndlGetError.
                KelProperties().WriteToLog(QString::fromUtf8(e.what()));
            }
        }
    }
    if (Stock && Stock->Data)
        Stock->Data->RefreshObject();
}

void TKelSelectedActionList::hndlGetError(TKelObjectScriptItem *, int, int, const QString &aMessage)
{
    // Only the message is passed on; the row and column of the error are not used.
    ErrRaise(0, QStringLiteral("kelProf.so"), QStringLiteral("execute_error"), aMessage, {ttError});
}

TKelListObject *TKelSelectedActionList::selectionList() const
{
    // The selection commands work on the list that holds the active item, not on the stock's
    // collected objects. Without an active item the result is null and the callers do nothing.
    return Stock && Stock->ActiveItem ? Stock->ActiveItem->ParentList() : nullptr;
}

void TKelSelectedActionList::actInvert(QObject *)
{
    TKelListObject *list = selectionList();
    if (!list)
        return;
    if (TKelItemObject *item = list->GetActiveObject())
        item->SetSelected(!item->Selected());
    // Moving on lets repeated presses go down the list item by item. In a list of 5, active item 2
    // becomes 3, while item 4, the last, stays active. With no active item (-1) nothing moves.
    if (list->ActiveNum >= 0 && list->ActiveNum < list->Count() - 1)
        list->SetActiveNum(list->ActiveNum + 1);
    list->RefreshObject();
}

void TKelSelectedActionList::actInvertAll(QObject *)
{
    TKelListObject *list = selectionList();
    if (!list)
        return;
    // Each item is flipped on its own, so a mixed selection becomes its complement.
    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->SetSelected(!list->GetItem(i)->Selected());
    list->RefreshObject();
}

void TKelSelectedActionList::actSelectAll(QObject *)
{
    TKelListObject *list = selectionList();
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->SetSelected(true);
    list->RefreshObject();
}

void TKelSelectedActionList::actSelectFind(QObject *)
{
    TKelListObject *list = selectionList();
    if (!list)
        return;
    const QString text = askSearchText("Dlg.SelectFind", "Select found", "Prompt.SelectFind");
    if (text.isEmpty())
        return;
    // Matches are added to the selection; items marked before stay marked even when they do not
    // match.
    for (int i = 0; i < list->Count(); ++i)
        if (itemContains(list->GetItem(i), text))
            list->GetItem(i)->SetSelected(true);
    list->RefreshObject();
}

void TKelSelectedActionList::actFind(QObject *)
{
    TKelListObject *list = selectionList();
    if (!list)
        return;
    const QString text = askSearchText("Dlg.SequenceFind", "Find", "Prompt.SequenceFind");
    if (text.isEmpty())
        return;
    const int count = list->Count();
    const int start = list->ActiveNum;
    // The items after the active one, then from the top; the active item is looked at last.
    for (int n = 1; n <= count; ++n) {
        // With 5 items and item 3 active the order is 4, 0, 1, 2, 3. With no active item (-1) it
        // is 0 to 4. For an empty list the loop body never runs, so there is no division by zero
        // and the search ends in the warning.
        const int i = (start + n) % count;
        if (i < 0)
            continue;
        if (itemContains(list->GetItem(i), text)) {
            // A hit only becomes the active item; the marks are left alone. Searching again for
            // the same text therefore moves on to the next match.
            list->SetActiveNum(i);
            list->RefreshObject();
            return;
        }
    }
    ErrRaise(list->TypeObject, QStringLiteral("ItemObject"), QStringLiteral("Search_not_Found"), text,
             {ttWarning});
}

// ---------------------------------------------------------------------------------------------
// TKelEditActionList

TKelEditActionList::TKelEditActionList(TKelActionStock *aStock) : TKelSelectedActionList(aStock)
{
    // The keys are Ctrl+Insert (0x402D), Ctrl+Enter (0x400D) and Ctrl+Delete (0x402E), so they do
    // not clash with plain Insert for inverting or plain Enter for opening.
    Actions->AddAction(KelTextOr(QStringLiteral("Action.New"), QStringLiteral("New")), 0x402D,
                       handler(&TKelEditActionList::actNew), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Edit"), QStringLiteral("Edit")), 0x400D,
                       handler(&TKelEditActionList::actEdit), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Delete"), QStringLiteral("Delete")), 0x402E,
                       handler(&TKelEditActionList::actDelete), {stItem});
}

void TKelEditActionList::actNew(QObject *)
{
    // New works on the list the stock was built for and needs no active item, so it also works on
    // an empty list. Data that is not a list is ignored.
    auto *list = Stock ? dynamic_cast<TKelListObject *>(Stock->Data) : nullptr;
    if (!list)
        return;
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    // The type comes from the list's common data and is set before New and BeginEdit run on the
    // item.
    item->TypeObject = list->GetCommon()->ChildType();
    item->New();
    item->BeginEdit();
    item->Inserted = true;
    // The item passes itself, so the host is asked to show the item rather than a child list as in
    // KelOpenActiveItem.
    item->ChangeObject(item);
}

void TKelEditActionList::actEdit(QObject *)
{
    if (!Stock || !Stock->ActiveItem)
        return;
    TKelItemObject *item = Stock->ActiveItem;
    item->BeginEdit();
    item->ChangeObject(item);
}

void TKelEditActionList::actDelete(QObject *)
{
    if (!Stock)
        return;
    // The objects are copied out first because Remove may free them, and ObjectCount and GetObject
    // drop freed objects, which would shift the indexes during the loop.
    std::vector<TKelItemObject *> objects;
    for (int i = 0; i < Stock->ObjectCount(); ++i)
        objects.push_back(Stock->GetObject(i));
    // Last to first, so removing one object does not move those collected before it.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        (*it)->Remove();
    // Null asks for everything to be redrawn, since the removed items can no longer be named.
    SendRefresh(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TKelOpenEditActionList

TKelOpenEditActionList::TKelOpenEditActionList(TKelActionStock *aStock) : TKelEditActionList(aStock)
{
    // Open comes after the inherited commands because the base constructors run first. It is still
    // the default, as GetDefaultAction goes by stDefault and not by position.
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Open"), QStringLiteral("Open")), 0x000D,
                       handler(&TKelOpenEditActionList::actOpen), {stItem, stDefault});
    Actions->AddLine();
}

void TKelOpenEditActionList::actOpen(QObject *)
{
    // This class does not descend from TKelOpenActionList, so both share the free function to open
    // items the same way.
    KelOpenActiveItem(Stock);
}
