// Non-visual object base.
#include "utbobj.h"

#include "rtlexceptions.h"
#include "rtlstream.h"
#include "utbfields.h"

#include <QtEndian>

namespace
{

// The byte order is fixed to little-endian, so a stream written on one machine reads back the same
// on another. readInt32 must stay its exact mirror.
void writeInt32(TStream &aStream, qint32 aValue)
{
    const qint32 le = qToLittleEndian(aValue);
    aStream.WriteBuffer(&le, 4);
}

qint32 readInt32(TStream &aStream)
{
    qint32 le = 0;
    aStream.ReadBuffer(&le, 4);
    return qFromLittleEndian(le);
}

EListError indexError(int aIndex)
{
    return EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TTbObject

TTbObject::TTbObject(TTbObject *aParent)
    : Parent(aParent), Actions(std::make_unique<TTbActionList>(this)), IsRaised(aParent && aParent->IsRaised),
      ClassKind(QStringLiteral("MAINCLASS")), Controler(aParent)
{
    // Base constructors run first, so a derived constructor that assigns ObjectClass afterwards
    // replaces this factory. A descendant that leaves it alone would have CreateNew build its base
    // class instead.
    ObjectClass = [](TTbObject *p) { return std::make_unique<TTbObject>(p); };
}

TTbObject::~TTbObject()
{
    // The hooks are dropped before the members are destroyed, so nothing that happens while
    // Actions and the rest go away can call into them. Derived destructors have already run by
    // then.
    OnChangeControler = nullptr;
    OnObjError = nullptr;
    OnDlg = nullptr;
    OnSaved = nullptr;
}

std::weak_ptr<const void> TTbObject::Liveness()
{
    // The char has no meaning; only the lifetime of the shared pointer counts. This object holds
    // the sole strong reference, so the weak pointers handed out expire together with it.
    if (!m_alive)
        m_alive = std::make_shared<char>(0);
    return m_alive;
}

void TTbObject::SetChanged(bool aValue)
{
    Changed = aValue;
    if (Parent)
        Parent->SetChanged(true);
}

void TTbObject::SetSaved(bool aValue)
{
    // Stops repeated notices: an object already marked unsaved does not bother its parent again.
    // Only false travels up the parents; marking an object saved says nothing about its owner.
    if (aValue == Saved)
        return;
    Saved = aValue;
    if (!aValue) {
        if (OnSaved)
            OnSaved(dynamic_cast<TTbSimpleObject *>(this));
        if (Parent)
            Parent->SetSaved(false);
    }
    // The hook takes a simple object, so the cast yields nullptr when this is a list or a plain
    // base object. Handlers must allow for that.
    if (OnSaved)
        OnSaved(dynamic_cast<TTbSimpleObject *>(this));
}

QString TTbObject::GetVariable(const QString &)
{
    return {};
}

void TTbObject::SetVariable(const QString &, const QString &) {}

void TTbObject::HndlFindVariable(const QString &aName, QString &aValue)
{
    aValue = GetVariable(aName);
}

TDbcProgress *TTbObject::GetProgress()
{
    if (!m_progress) {
        m_ownProgress = std::make_unique<TDbcProgress>(nullptr);
        m_progress = m_ownProgress.get();
    }
    return m_progress;
}

void TTbObject::CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool)
{
    if (!aObj)
        aObj = ObjectClass(aParent);
}

void TTbObject::New()
{
    throw EAbort(QStringLiteral("New is not available for ") + ClassKind);
}

void TTbObject::SaveToStream(TStream &aStream)
{
    writeInt32(aStream, StreamTag);
    SetSaved(true);
}

void TTbObject::LoadFromStream(TStream &aStream)
{
    StreamTag = readInt32(aStream);
    SetSaved(true);
}

void TTbObject::CopyFrom(TTbObject *) {}

void TTbObject::MoveFrom(TTbObject *) {}

TTbObject *TTbObject::FindParentObject(const TTbClassTest &aClass)
{
    // Starts at the parent and follows the Parent pointers directly, without calling the
    // overrides. So, unlike the versions in the simple and list classes, it tests neither this
    // object nor the items of a list it passes.
    for (TTbObject *p = Parent; p; p = p->Parent)
        if (aClass(p))
            return p;
    return nullptr;
}

TTbObject *TTbObject::FindChieldObject(const TTbClassTest &aClass)
{
    return aClass(this) ? this : nullptr;
}

void TTbObject::Clear()
{
    throw EAbort(QStringLiteral("Clear is not available for ") + ClassKind);
}

void TTbObject::Refresh()
{
    throw EAbort(QStringLiteral("Refresh is not available for ") + ClassKind);
}

void TTbObject::ChangeControler(TTbObject *aObj)
{
    if (OnChangeControler)
        OnChangeControler(aObj);
}

void TTbObject::MyRaise(const QString &aMsg, TSetTerminateType aTerminate)
{
    // The hook must be told first, since the throw ends the method. With IsRaised off the method
    // returns normally, so callers have to be ready to go on after the error.
    if (OnObjError)
        OnObjError(this, QStringLiteral("ERROR:\r") + aMsg, aTerminate);
    if (IsRaised)
        throw EAbort(aMsg);
}

void TTbObject::Dlg(const QString &aMsg, int aDlgType, unsigned aButtons, int aHelpCtx, quint16 &aResult)
{
    // Without a hook aResult keeps whatever the caller put in, so the caller should preset it with
    // a usable answer.
    if (OnDlg)
        OnDlg(aMsg, aDlgType, aButtons, aHelpCtx, aResult);
}

bool TTbObject::CompareObject(TTbObject *)
{
    return false;
}

void TTbObject::ToStatus(const QString &aMsg, TSetTerminateType aTerminate)
{
    if (OnObjError)
        OnObjError(this, aMsg, aTerminate);
}

// ---------------------------------------------------------------------------------------------
// TTbSimpleObject

TTbSimpleObject::TTbSimpleObject(TTbObject *aParent)
    : TTbObject(aParent), Fields(std::make_unique<TMavFields>()), EditFields(std::make_unique<TMavFields>())
{
    ClassKind = QStringLiteral("SIMPLECLASS");
    ObjectClass = [](TTbObject *p) { return std::make_unique<TTbSimpleObject>(p); };
}

TTbSimpleObject::~TTbSimpleObject() = default;

// Covers only the fields present at the time of the call. Whatever replaces or copies the record
// has to call it again, as CopyFrom, SetFields and RevertEdit do, or changes would not reach
// ChangeField.
void TTbSimpleObject::bindFields()
{
    for (int i = 0; i < Fields->Count(); ++i)
        Fields->GetField(i)->SetOnChangeField([this](TMavField *f) { ChangeField(f); });
}

QString TTbSimpleObject::GetVariable(const QString &aName)
{
    const int dot = aName.indexOf(u'.');
    // A name without a dot is looked up in this record only; the parent is not asked.
    if (dot < 0) {
        if (TMavField *f = Fields->FieldByName(aName))
            return f->GetString();
        return {};
    }
    // Only the name's side is upper-cased, so ClassKind itself must be in capitals.
    // "simpleclass.Code" splits at position 11 into SIMPLECLASS and Code. If the kind differs or
    // the field is missing, the full name goes on to the parent.
    if (aName.left(dot).toUpper() == ClassKind) {
        if (TMavField *f = Fields->FieldByName(aName.mid(dot + 1, 255)))
            return f->GetString();
    }
    return Parent ? Parent->GetVariable(aName) : QString();
}

void TTbSimpleObject::SetVariable(const QString &, const QString &) {}

void TTbSimpleObject::CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool aDeep)
{
    TTbObject::CreateNew(aObj, aParent, aDeep);
    aObj->CopyFrom(this);
}

void TTbSimpleObject::New()
{
    if (Parent) {
        OnChangeControler = Parent->OnChangeControler;
        OnObjError = Parent->OnObjError;
        OnDlg = Parent->OnDlg;
    }
}

void TTbSimpleObject::SaveToStream(TStream &aStream)
{
    TTbObject::SaveToStream(aStream);
}

void TTbSimpleObject::LoadFromStream(TStream &aStream)
{
    // New comes before any reading, so an item fresh from a factory already has its parent's hooks
    // when the data arrives.
    New();
    TTbObject::LoadFromStream(aStream);
}

void TTbSimpleObject::CopyFrom(TTbObject *aObj)
{
    // Mode and fields are taken only from another simple object, while the hooks come from any
    // source. With nullptr nothing is copied and the fields are merely bound again.
    if (auto *other = dynamic_cast<TTbSimpleObject *>(aObj)) {
        Mode = other->Mode;
        Fields->CopyFields(other->Fields.get());
        Fields->SetChanged(false);
    }
    if (aObj) {
        OnChangeControler = aObj->OnChangeControler;
        OnObjError = aObj->OnObjError;
        OnDlg = aObj->OnDlg;
    }
    bindFields();
}

void TTbSimpleObject::MoveFrom(TTbObject *) {}

TTbObject *TTbSimpleObject::FindParentObject(const TTbClassTest &aClass)
{
    if (aClass(this))
        return this;
    // This call is virtual: when the parent is a list, it tests its own items before itself, so
    // the result may be a sibling of this object rather than an ancestor.
    return Parent ? Parent->FindParentObject(aClass) : nullptr;
}

void TTbSimpleObject::Clear()
{
    Fields->Clear();
}

void TTbSimpleObject::Refresh()
{
    auto *list = dynamic_cast<TTbListObject *>(Parent);
    if (!list || !list->OnChangeItemField)
        return;
    for (int i = 0; i < Fields->Count(); ++i)
        list->OnChangeItemField(this, Fields->GetField(i));
}

bool TTbSimpleObject::CompareObject(TTbObject *aObj)
{
    return dynamic_cast<TTbSimpleObject *>(aObj) != nullptr;
}

void TTbSimpleObject::SetFields(TMavFields *aSource)
{
    // The copy is finished before the old record is released, so aSource may be this object's own
    // Fields. nullptr gives an empty record. Pointers to the former fields are invalid afterwards.
    auto fresh = std::make_unique<TMavFields>();
    if (aSource)
        fresh->CopyFields(aSource);
    Fields = std::move(fresh);
    bindFields();
}

void TTbSimpleObject::Remove()
{
    // DelItem only moves the object to the deleted items, so it still exists when this call
    // returns. An object whose parent is no list, or is a list that does not hold it, is left
    // alone.
    if (auto *list = dynamic_cast<TTbListObject *>(Parent); list && list->FindItem(this) >= 0)
        list->DelItem(this);
}

void TTbSimpleObject::BeginEdit()
{
    // Takes a snapshot for RevertEdit; editing itself works directly on Fields. It must therefore
    // run before the first change, and a second call overwrites the earlier snapshot.
    EditFields->CopyFields(Fields.get());
}

bool TTbSimpleObject::ApplyEdit()
{
    // The new values are already in Fields, so accepting an edit only sets the flags, which also
    // pass to the parents.
    SetChanged(true);
    SetSaved(false);
    return true;
}

void TTbSimpleObject::RevertEdit()
{
    Fields->CopyFields(EditFields.get());
    bindFields();
}

void TTbSimpleObject::ChangeField(TMavField *aField)
{
    if (OnChangeField)
        OnChangeField(aField);
    // The list is found through Parent at each change, so items need no registration, but they
    // must have been created with their list as parent.
    if (auto *list = dynamic_cast<TTbListObject *>(Parent); list && list->OnChangeItemField)
        list->OnChangeItemField(this, aField);
}

QString TTbSimpleObject::GetUniqueValue(const QString &aFieldName, const QString &aPrefix)
{
    if (auto *list = dynamic_cast<TTbListObject *>(Parent))
        return list->GetUniqueValue(aFieldName, aPrefix);
    return {};
}

TMavField *TTbSimpleObject::GetFBN(const QString &aName) const
{
    return Fields->FieldByName(aName);
}

// ---------------------------------------------------------------------------------------------
// TTbListObject

TTbListObject::TTbListObject(TTbObject *aParent) : TTbObject(aParent), Order(std::make_unique<TMavFields>())
{
    // A list takes the hooks once, here, because its New does nothing. Hooks set on the parent
    // later do not reach it.
    if (aParent) {
        OnChangeControler = aParent->OnChangeControler;
        OnObjError = aParent->OnObjError;
        OnDlg = aParent->OnDlg;
    }
    ItemClass = [](TTbObject *p) { return std::make_unique<TTbSimpleObject>(p); };
    ClassKind = QStringLiteral("LISTCLASS");
    ObjectClass = [](TTbObject *p) { return std::make_unique<TTbListObject>(p); };
}

TTbListObject::~TTbListObject()
{
    // The active pointer is cleared first so that it never refers to an item already destroyed.
    // Items then go one at a time from the end, while the list's other members still exist.
    ActiveObject = nullptr;
    while (!m_items.empty())
        m_items.pop_back();
    while (!m_deleted.empty())
        m_deleted.pop_back();
}

void TTbListObject::SetIsRaised(bool aValue)
{
    IsRaised = aValue;
    // Passes the setting on to the current items, but not to the deleted ones. SetRaise, by
    // contrast, changes the list's own flag only.
    for (auto &item : m_items)
        item->SetIsRaised(aValue);
}

QString TTbListObject::GetVariable(const QString &aName)
{
    return Parent ? Parent->GetVariable(aName) : QString();
}

void TTbListObject::SetVariable(const QString &, const QString &) {}

void TTbListObject::CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool aDeep)
{
    TTbObject::CreateNew(aObj, aParent, aDeep);
    auto *target = dynamic_cast<TTbListObject *>(aObj.get());
    if (aDeep && target) {
        for (auto &item : m_items) {
            std::unique_ptr<TTbObject> clone;
            // The clone gets the new list as its parent, not this one, so its notices go to the
            // list that will hold it.
            item->CreateNew(clone, target, aDeep);
            if (auto *simple = dynamic_cast<TTbSimpleObject *>(clone.get())) {
                // Ownership changes pointer type here: clone lets go before the new pointer takes
                // over, otherwise both would delete the object. A clone that is not a simple
                // object stays with clone and is destroyed.
                clone.release();
                target->AddItem(std::unique_ptr<TTbSimpleObject>(simple));
            }
        }
    }
    aObj->CopyFrom(this);
}

void TTbListObject::SaveToStream(TStream &aStream)
{
    TTbObject::SaveToStream(aStream);
    const int count = SavedCount();
    writeInt32(aStream, count);
    // Saves the leading items. A descendant can leave out the tail by returning a smaller
    // SavedCount, and the count written above then matches what follows.
    for (int i = 0; i < count && i < Count(); ++i)
        m_items[size_t(i)]->SaveToStream(aStream);
}

void TTbListObject::LoadFromStream(TStream &aStream)
{
    TTbObject::LoadFromStream(aStream);
    const qint32 count = readInt32(aStream);
    // Checked before Clear, so a negative count leaves the present items in place.
    if (count < 0)
        throw EInOutError(QStringLiteral("Stream read error: negative item count %1").arg(count));
    Clear();
    for (qint32 i = 0; i < count; ++i) {
        std::unique_ptr<TTbSimpleObject> item = ItemClass(this);
        // The item is read before it is added, so OnAddItem sees it filled. ItemClass must make
        // objects that read exactly what the saved items wrote, or all later items are read from
        // the wrong position.
        item->LoadFromStream(aStream);
        AddItem(std::move(item));
    }
    // Set again because items and hooks may have marked the list unsaved while it was being
    // filled.
    SetSaved(true);
}

TTbObject *TTbListObject::FindParentObject(const TTbClassTest &aClass)
{
    // Items are tested first, then the list, then its parents. A search that starts in one item
    // can thus end at another item of the same list.
    if (TTbSimpleObject *item = FindClass(aClass))
        return item;
    if (aClass(this))
        return this;
    return Parent ? Parent->FindParentObject(aClass) : nullptr;
}

TTbObject *TTbListObject::FindChieldObject(const TTbClassTest &aClass)
{
    if (aClass(this))
        return this;
    for (auto &item : m_items)
        if (TTbObject *found = item->FindChieldObject(aClass))
            return found;
    return nullptr;
}

void TTbListObject::Clear()
{
    // The active item is reset directly and no hook is called. Deleted items stay until
    // ClearDeleted.
    ActiveObject = nullptr;
    ActiveNum = -1;
    while (!m_items.empty())
        m_items.pop_back();
}

void TTbListObject::ClearDeleted()
{
    while (!m_deleted.empty())
        m_deleted.pop_back();
}

void TTbListObject::Refresh()
{
    // The row count goes out before the field values, so the receiver can have its rows ready when
    // the values arrive.
    if (OnChangeRowCount)
        OnChangeRowCount(Count());
    if (OnChangeItemField)
        for (auto &item : m_items)
            item->Refresh();
}

bool TTbListObject::CompareObject(TTbObject *aObj)
{
    return dynamic_cast<TTbListObject *>(aObj) != nullptr;
}

TTbSimpleObject *TTbListObject::AddItem(std::unique_ptr<TTbSimpleObject> aItem)
{
    // The plain pointer is taken before the move, which leaves aItem empty. Parent is not set
    // here: the item must have been created with this list as parent, or Remove and ChangeField
    // will not find the list.
    TTbSimpleObject *item = aItem.get();
    m_items.push_back(std::move(aItem));
    if (OnChangeRowCount)
        OnChangeRowCount(Count());
    // The first item of an empty list becomes active on its own, and OnChangeActiveObject hears of
    // it before OnAddItem does.
    if (Count() == 1)
        SetActiveNum(0);
    if (OnAddItem)
        OnAddItem(item);
    return item;
}

TTbSimpleObject *TTbListObject::AddItemClass(const TTbSimpleObjectClass &aClass)
{
    std::unique_ptr<TTbSimpleObject> item = aClass(this);
    item->New();
    return AddItem(std::move(item));
}

int TTbListObject::FindItem(const TTbSimpleObject *aItem) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == aItem)
            return int(i);
    return -1;
}

TTbSimpleObject *TTbListObject::Find(const QString &aFieldName, const QString &aValue) const
{
    for (auto &item : m_items)
        if (TMavField *f = item->Fields->FieldByName(aFieldName); f && f->GetString() == aValue)
            return item.get();
    return nullptr;
}

TTbSimpleObject *TTbListObject::GetIBN(const QString &aFieldName, const QString &aValue) const
{
    for (auto &item : m_items)
        if (TMavField *f = item->GetFBN(aFieldName); f && f->GetString() == aValue)
            return item.get();
    return nullptr;
}

TTbSimpleObject *TTbListObject::FindClass(const TTbClassTest &aClass) const
{
    for (auto &item : m_items)
        if (aClass(item.get()))
            return item.get();
    return nullptr;
}

void TTbListObject::DelItem(TTbSimpleObject *aItem)
{
    const int index = FindItem(aItem);
    if (index < 0)
        return;
    // Remembered before the hooks run, since they may change ActiveNum.
    const int oldActive = ActiveNum;
    // Moving the pointer does not move the object, so aItem stays valid for OnDelItem. The emptied
    // slot is erased next.
    m_deleted.push_back(std::move(m_items[size_t(index)]));
    m_items.erase(m_items.begin() + index);
    if (OnDelItem)
        OnDelItem(aItem);
    if (OnChangeRowCount)
        OnChangeRowCount(Count());
    const int last = Count() - 1;
    if (oldActive < 0) {
        if (ActiveObject == aItem)
            ActiveObject = nullptr;
        return;
    }
    // The index is kept, not the object. With A, B, C, D and B active at 1, deleting B leaves last
    // = 2, and C at 1 becomes active. Deleting D while it is active at 3 falls back to index 2,
    // which is C. Deleting the sole item gives last = -1, meaning no active item.
    if (oldActive < last)
        SetActiveObject(m_items[size_t(oldActive)].get());
    else
        SetActiveNum(last);
}

QString TTbListObject::GetUniqueValue(const QString &aFieldName, const QString &aPrefix)
{
    // Ends after at most Count() + 1 candidates, as each item can block only one. Gaps are reused:
    // with prefix "Item" and values Item1 and Item3 the result is Item2. Deleted items do not
    // block a value, and letter case matters.
    for (int n = 1;; ++n) {
        const QString candidate = aPrefix + QString::number(n);
        bool taken = false;
        for (auto &item : m_items) {
            TMavField *f = item->Fields->FieldByName(aFieldName);
            if (f && f->GetString() == candidate) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return candidate;
    }
}

TTbSimpleObject *TTbListObject::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw indexError(aIndex);
    return m_items[size_t(aIndex)].get();
}

TTbSimpleObject *TTbListObject::GetDeletedItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= DeletedCount())
        throw indexError(aIndex);
    return m_deleted[size_t(aIndex)].get();
}

void TTbListObject::SetActiveNum(int aIndex)
{
    ActiveNum = aIndex;
    // An index outside 0 to Count() - 1 means "no active item": the hook gets nullptr and -1.
    if (aIndex >= 0 && aIndex < Count()) {
        SetActiveObject(m_items[size_t(aIndex)].get());
    } else {
        SetActiveObject(nullptr);
        ActiveNum = -1;
    }
}

void TTbListObject::SetActiveObject(TTbSimpleObject *aItem)
{
    const int index = FindItem(aItem);
    // Choosing the same item at the same index again is silent, but nullptr is always reported,
    // even if nothing was active. Both fields are set before the hook, so it can read them.
    if (aItem == ActiveObject && index == ActiveNum && aItem)
        return;
    ActiveObject = aItem;
    ActiveNum = index;
    if (OnChangeActiveObject)
        OnChangeActiveObject(aItem, ActiveNum);
}

TTbSimpleObject *TTbListObject::GetActiveObject() const
{
    if (ActiveNum >= 0 && ActiveNum < Count())
        return m_items[size_t(ActiveNum)].get();
    return nullptr;
}

void TTbListObject::Sort()
{
    // The bounds are inclusive, hence Count() - 1. With no order fields or no items, nothing
    // moves.
    if (Order->Count() > 0 && Count() > 0)
        QuickSort(Order.get(), 0, Count() - 1);
    SetSaved(false);
}

bool TTbListObject::OrderOK(TMavFields *aOrder, TTbSimpleObject *aA, TTbSimpleObject *aB) const
{
    return FieldsInOrder(*aOrder, aA, aB);
}

void TTbListObject::QuickSort(TMavFields *aOrder, int aLeft, int aRight)
{
    QuickSortByFields(*aOrder, m_items, aLeft, aRight);
}

// ---------------------------------------------------------------------------------------------
// TDbcProgress

TDbcProgress::TDbcProgress(TDbcProgress *aParentProgress) : ParentProgress(aParentProgress) {}

TDbcProgress::~TDbcProgress()
{
    // Done clears OnDone after calling it, so a reporter finished explicitly does not report a
    // second time when it is destroyed.
    Done();
}

void TDbcProgress::Progress(TTbObject *, const QString &aCaption, int aValue, int aCount)
{
    // The hook receives the Sender member; the first argument is ignored.
    if (OnProgress)
        OnProgress(Sender, aCaption, aValue, aCount);
    if (ParentProgress)
        ParentProgress->InhProgress(this, aValue, aCount);
}

void TDbcProgress::InhProgress(TDbcProgress *, int aValue, int aCount)
{
    // Each parent step is stretched to the child's count. With the parent at step 1 of 4 and the
    // child at 5 of 10, this gives 5 + 10 * 1 = 15 of 40. Progress then passes that on, so a
    // grandparent at 1 of 2 shows 15 + 40 * 1 = 55 of 80.
    Progress(Sender, Caption, aValue + aCount * Value, Count * aCount);
}

void TDbcProgress::Done()
{
    if (OnDone)
        OnDone(this);
    OnDone = nullptr;
    OnProgress = nullptr;
}

void TDbcProgress::SetCount(int aCount)
{
    if (aCount == Count)
        return;
    Count = aCount;
    Progress(Sender, Caption, Value, Count);
}

void TDbcProgress::SetValue(int aValue)
{
    if (aValue == Value)
        return;
    Value = aValue;
    Progress(Sender, Caption, Value, Count);
}

void TDbcProgress::SetCaption(const QString &aCaption)
{
    Caption = aCaption;
    Progress(Sender, Caption, Value, Count);
}

// ---------------------------------------------------------------------------------------------

bool TbCompareObject(TTbObject *aA, TTbObject *aB, const TETbSimpleObject &aOnMissing)
{
    if (auto *a = dynamic_cast<TTbSimpleObject *>(aA)) {
        auto *b = dynamic_cast<TTbSimpleObject *>(aB);
        if (!b)
            return false;
        // Only the fields of A are walked, so extra fields in B do not matter and swapping the
        // arguments can change the result.
        for (int i = 0; i < a->Fields->Count(); ++i) {
            TMavField *fa = a->Fields->GetField(i);
            TMavField *fb = b->Fields->FieldByName(fa->Name());
            if (!fb || fb->GetString() != fa->GetString())
                return false;
        }
        return true;
    }
    auto *la = dynamic_cast<TTbListObject *>(aA);
    auto *lb = dynamic_cast<TTbListObject *>(aB);
    if (!la || !lb)
        return false;
    bool all = true;
    for (int i = 0; i < la->Count(); ++i) {
        TTbSimpleObject *item = la->GetItem(i);
        bool found = false;
        // An item of B is not used up by a match, so it can partner several equal items of A. An
        // empty list A matches every list.
        for (int j = 0; j < lb->Count() && !found; ++j)
            found = TbCompareObject(item, lb->GetItem(j), aOnMissing);
        if (!found) {
            all = false;
            // The loop goes on after a miss so that the hook hears of each item without a partner,
            // not just the first.
            if (aOnMissing)
                aOnMissing(item);
        }
    }
    return all;
}

bool CompareVariable(const QString &aName, const QString &aClassKind, const QString &aVariable)
{
    const int dot = aName.indexOf(u'.');
    if (dot < 0)
        return aName.compare(aVariable, Qt::CaseInsensitive) == 0;
    // Only the first dot splits the name: "a.b.c" means kind "a" and variable "b.c".
    // "simpleclass.code" matches kind SIMPLECLASS with variable Code.
    return aName.left(dot).compare(aClassKind, Qt::CaseInsensitive) == 0 &&
           aName.mid(dot + 1, 255).compare(aVariable, Qt::CaseInsensitive) == 0;
}
