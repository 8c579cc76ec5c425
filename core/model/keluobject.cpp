// Business object tree: objects, items, lists, the edit cycle, navigation and list handling.
#include "keluobject.h"

#include "kelscript.h"
#include "kelufreewatch.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "utbfields.h"

#include <QRegularExpression>

namespace
{

// Reports through KelError with kelRaiseError. Callers still return nullptr after it, so they have
// a defined result should the call come back.
void errRaise(quint16 aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage)
{
    KelError().ErrRaise(aTypeObject, aModule, aCode, aMessage, kelRaiseError);
}

// Joins the non-empty captions of the behaviour objects with ", ". aJoinedLength receives the
// length before the last separator is cut off, so "A" and "B" give 6 and the text "A, B". With no
// caption at all it is 0, which the list's GetCaption uses to tell that case.
QString joinCaptions(TKelCommonList *aCommon, int *aJoinedLength = nullptr)
{
    QString result;
    for (int i = 0; i < aCommon->Count(); ++i) {
        const QString caption = aCommon->GetCommon(i)->GetCaption();
        if (!caption.isEmpty())
            result += caption + QStringLiteral(", ");
    }
    if (aJoinedLength)
        *aJoinedLength = int(result.size());
    // The text is either empty or at least three characters long here, as any caption adds its own
    // length plus two.
    if (result.size() > 2)
        result.chop(2);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelObject

TKelObject::TKelObject(TKelObject *aOwner)
    : IsRaised(aOwner ? aOwner->IsRaised : true), Owner(aOwner),
      Common(new (m_commonSlot) TKelCommonList(this))
{
}

// m_alive exists only if Liveness() was called, so objects nobody watches cost no round of the
// watches. It is released after this body, so while the watches run, weak pointers to this object
// have not expired yet.
TKelObject::~TKelObject()
{
    kelscript::NotifyDestroyed(this); // scripts that still hold it get an error, not a crash
    // Somebody may hold it.
    if (m_alive)
        TKelFreeWatch::Freed();
}

// Fallback for objects that have no caption of their own; items and lists override it.
QString TKelObject::GetCaption()
{
    throw EAbort(QStringLiteral("Object of type %1 has no caption").arg(TypeObject));
}

// Behaviour objects may refuse the change by answering false to "Changed"; then neither this
// object nor its owners are touched. Setting true climbs owner by owner, each of which can refuse
// in turn and so end the climb. Setting false stays with this object.
void TKelObject::SetChanged(bool aValue)
{
    if (!SendMessage(nullptr, QStringLiteral("Changed"), atNow))
        return;
    Changed = aValue;
    if (aValue && Owner)
        Owner->SetChanged(true);
}

void TKelObject::SetVariables(const QString &aName, TMavField *aValue)
{
    GetCommon()->SetVariables(aName, aValue);
}

TMavField *TKelObject::GetVariables(const QString &aName)
{
    return GetCommon()->GetVariables(aName);
}

bool TKelObject::ApplyEdit()
{
    return SendMessage(nullptr, QStringLiteral("ApplyEdit"), atBefore);
}

// The nearest object with a handler, counted from this one upwards, gets the call and the climb
// ends there. Without any handler up to the root nothing happens.
void TKelObject::ChangeObject(TKelObject *aNewObject)
{
    if (OnChangeObject)
        OnChangeObject.Get()(aNewObject);
    else if (Owner)
        Owner->ChangeObject(aNewObject);
}

// Unlike ChangeObject, this is not passed on to the owner when no handler is set.
void TKelObject::RefreshObject()
{
    if (OnRefresh)
        OnRefresh.Get()(this);
}

// Loads the behaviour objects before handing out their list, so the other methods come through
// here instead of using Common directly. A standard exception while loading is logged and not
// passed on; callers then work with whatever the list holds.
TKelCommonList *TKelObject::GetCommon()
{
    try {
        Common->LoadAll();
    } catch (const std::exception &e) {
        KelProperties().WriteToLog(KelTextOr(QStringLiteral("keluobject.error__load_common_type_"),
                                             QStringLiteral("Error: load common type ")) +
                                   QString::number(TypeObject) + QStringLiteral("\r\n") +
                                   QString::fromUtf8(e.what()));
    }
    return Common.get();
}

// The nearest database wins, starting with the object's own, so a subtree can use another database
// than its root. Returns nullptr when no object on the way up has one.
TMavDBModel *TKelObject::GetDb() const
{
    for (const TKelObject *o = this; o; o = o->Owner)
        if (o->Db)
            return o->Db;
    return nullptr;
}

TKelCommon *TKelObject::GetCBN(const QString &aName)
{
    return GetCommon()->GetCommonByName(aName);
}

// Looks through the variables of every behaviour object first and returns an existing one as it
// is, without comparing its type with aType. A new variable goes to the first behaviour object, so
// at least one is needed.
TMavField *TKelObject::AddVariable(const QString &aVarName, TMavFieldType aType)
{
    TKelCommonList *common = GetCommon();
    for (int i = 0; i < common->Count(); ++i)
        if (TMavField *f = common->GetCommon(i)->GetVariables()->FieldByName(aVarName))
            return f;
    if (common->Count() > 0)
        return common->GetCommon(0)->GetVariables()->AddField(aVarName, aType, QString());
    errRaise(0, QStringLiteral("kelAddin.so"), QString(),
             QStringLiteral("Can't exists common for adding variable ") + aVarName);
    return nullptr;
}

// Goes on after a hit, since several behaviour objects may each hold a variable of this name.
void TKelObject::DelVariable(const QString &aVarName)
{
    TKelCommonList *common = GetCommon();
    for (int i = 0; i < common->Count(); ++i) {
        TKelCommon *c = common->GetCommon(i);
        if (c->GetVariables()->FieldByName(aVarName))
            c->GetVariables()->DeleteField(aVarName);
    }
}

// The token is made on the first request and its value means nothing; what counts is that it goes
// with the object. Callers keep the weak pointer across a call that may free the object and test
// expired() before touching a member again.
std::weak_ptr<const void> TKelObject::Liveness()
{
    if (!m_alive)
        m_alive = std::make_shared<char>(0);
    return m_alive;
}

// The answer of the behaviour objects is the veto: SetChanged, ApplyEdit and DelItem stop when it
// is false, while other callers ignore it.
bool TKelObject::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    return GetCommon()->SendMessage(aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelItemObject

namespace
{

// The name and type every item's "order" field shares (never freed: items may outlive statics).
const TMavIntegerField &orderShape()
{
    static const TMavIntegerField *shape = new TMavIntegerField(QStringLiteral("order"), kft_integer);
    return *shape;
}

} // namespace

// The attribute record and the order field are built in storage inside the item itself, without
// separate allocations. The true given to the deleter marks this first record as in place;
// SetFields may later put a heap record in its stead.
TKelItemObject::TKelItemObject(TKelObject *aOwner)
    : TKelObject(aOwner), Fields(new (m_fieldsSlot) TMavFields(), TKelMaybeInPlaceDelete<TMavFields>(true)),
      Order(new (m_orderSlot) TMavIntegerField(orderShape(), TMavSameShape{}))
{
}

// The child list goes first, while this item, its owner, is still whole. The scripts are told
// next, before the members that hold the fields are destroyed.
TKelItemObject::~TKelItemObject()
{
    Child.reset();
    // No change handler may reach the item any more.
    if (Fields)
        Fields->SetFieldsOnChangeField(nullptr);
    // the attributes go with the item: scripts that still hold one get an error
    for (TMavFields *record : {Fields.get(), RevertFields.get()}) {
        // RevertFields is null unless an edit is open.
        if (!record)
            continue;
        // A packed row has made no field object a script could hold.
        if (!record->Packed())
            for (TMavField *field : *record)
                kelscript::NotifyDestroyed(field);
        kelscript::NotifyDestroyed(record);
    }
    kelscript::NotifyDestroyed(Order.m_field); // as it is: a number not written yet stays so
}

// Writes the number that NumberAfter had only noted. The mark is cleared first, so a look at the
// order during the write does not find the number still waiting.
void TKelOrderField::flush() const
{
    m_pending = false;
    m_field->SetInteger(m_number);
}

// Gives the item the order after aPrevious: 8 when that one has 7, and 1 when there is no
// predecessor. Writing the number into the field is put off where possible, which saves work when
// long lists are numbered.
void TKelItemObject::NumberAfter(const TKelItemObject *aPrevious)
{
    qint64 number = 1;
    if (aPrevious) {
        const TKelOrderField &previous = aPrevious->Order;
        // A number still waiting in the predecessor is read from its note, so numbering this item
        // does not force the other one's write.
        number = (previous.m_pending ? previous.m_number : previous->GetInteger()) + 1;
    }
    // Only a field nobody has had, holding nothing, is left to its first access.
    if (!Order.m_handedOut && !Order.m_pending) {
        Order.m_number = number;
        Order.m_pending = true;
    } else {
        Order->SetInteger(number);
    }
}

// Returns nullptr for an item without an owner or whose owner is not a list; callers must expect
// that.
TKelListObject *TKelItemObject::ParentList() const
{
    return dynamic_cast<TKelListObject *>(Owner);
}

void TKelItemObject::bindFields()
{
    // One handler kept by the record for all its fields: nothing copied per field.
    Fields->SetFieldsOnChangeField([this](TMavField *f) { ChangeField(f); });
}

// RevertEdit calls this before it copies the old values back, and bindFields afterwards.
void TKelItemObject::unbindFields()
{
    for (int i = 0; i < Fields->Count(); ++i) {
        TMavField *f = Fields->GetField(i);
        f->SetOnChange(nullptr);
        f->SetOnChangeField(nullptr);
    }
}

// A field called "name" decides the caption even when its text is empty; the behaviour objects'
// captions serve only items that lack such a field.
QString TKelItemObject::GetCaption()
{
    if (TMavField *name = GetFBN(QStringLiteral("name")))
        return name->GetString();
    return joinCaptions(GetCommon());
}

void TKelItemObject::SetVariables(const QString &aName, TMavField *aValue)
{
    TKelObject::SetVariables(aName, aValue);
}

// A variable of the behaviour objects hides an attribute of the same name.
TMavField *TKelItemObject::GetVariables(const QString &aName)
{
    if (TMavField *variable = TKelObject::GetVariables(aName))
        return variable;
    return GetFBN(aName);
}

// The record's change handler set by bindFields ends here. With CanChanging on, the item and its
// owners are marked changed and the behaviour objects are told; OnChangeField is called in both
// cases.
void TKelItemObject::ChangeField(TMavField *aField)
{
    if (CanChanging) {
        SetChanged(true);
        // The field marked itself changed before telling us.
        TKelCommonList *common = GetCommon();
        for (int i = 0; i < common->Count(); ++i)
            common->GetCommon(i)->ChangeField(aField);
    } else {
        // Values set while loading are not changes (clearing one flag touches no other field).
        aField->SetChanged(false);
    }
    if (OnChangeField)
        OnChangeField.Get()(aField);
}

// Opens an edit by keeping a copy of the attributes, which ApplyEdit compares with and RevertEdit
// copies back. Calling it again replaces the copy with the present values, as happens when
// AddItemType calls BeginEdit and then New.
void TKelItemObject::BeginEdit()
{
    SendMessage(nullptr, QStringLiteral("BeginEdit"), atNow);
    // For an item not yet in its list, notes which owners were unchanged before the edit, so that
    // RevertEdit can unmark just those. It is done once, so a second BeginEdit adds no owner
    // twice.
    if (!m_listed && !m_ownersNoted) {
        m_ownersNoted = true;
        for (TKelObject *o = Owner; o; o = o->Owner)
            if (!o->Changed)
                m_unchangedOwners.push_back(o);
    }
    // The copy is finished before it replaces the old one, so an exception while copying leaves
    // the earlier snapshot in place.
    auto copy = std::make_unique<TMavFields>();
    copy->CopyFields(Fields.get());
    RevertFields = std::move(copy);
}

// Closes an edit: the behaviour objects are asked twice ("before" and "now"), then a new item
// joins its list, is marked changed and numbered. False means one of them refused; the snapshot
// then stays, so the edit can be applied again or reverted.
bool TKelItemObject::ApplyEdit()
{
    for (int i = 0; i < Fields->Count(); ++i)
        Fields->GetField(i)->SetOnChange(nullptr);
    if (!TKelObject::ApplyEdit())
        return false;
    if (!RevertFields)
        throw EAbort(KelTextOr(QStringLiteral("keluobject.can_not_use_applyedit_before_beginedit"),
                               QStringLiteral("Can't use ApplyEdit before BeginEdit")));
    // Compared by field name, and before the "now" message, so what behaviour objects alter in
    // answer to that message does not count. A field missing from the snapshot does not count
    // either.
    bool differs = false;
    for (int i = 0; i < Fields->Count() && !differs; ++i) {
        TMavField *f = Fields->GetField(i);
        if (TMavField *old = RevertFields->FieldByName(f->Name()))
            differs = f->Compare(old) != 0;
    }
    if (!SendMessage(nullptr, QStringLiteral("ApplyEdit"), atNow))
        return false;
    TKelListObject *list = ParentList();
    bool appended = false;
    // AddItem moves the item out of the list's waiting ones and sets m_listed. Once it is in, the
    // noted owners are forgotten, because their change marks must now stay.
    if (list && !m_listed) {
        list->AddItem(this);
        appended = m_listed;
        m_unchangedOwners.clear();
    }
    if (differs && CanChanging)
        SetChanged(true);
    // Only an item that joins its list is numbered after its predecessor; renumbering an item
    // already listed would give it the order of the last sibling.
    if (appended) {
        // The item itself stands at count - 1, so its predecessor is at count - 2. With three
        // items that is index 1; if its order is 7, this item gets 8. A sole item gets 1.
        const int count = list->Count();
        NumberAfter(count <= 1 ? nullptr : list->GetItem(count - 2));
    }
    RevertFields.reset();
    if (OnApplyEdit)
        OnApplyEdit.Get()(this);
    // Comes last, so that the row is written with the final order number and the edit already
    // closed.
    if (KelSettingBit(QStringLiteral("save_property"), 1))
        Save();
    return true;
}

// Copies the snapshot back. Without an open edit only the message is sent.
void TKelItemObject::RevertEdit()
{
    SendMessage(nullptr, QStringLiteral("RevertEdit"), atNow);
    if (!RevertFields)
        return;
    unbindFields();
    Fields->CopyFields(RevertFields.get());
    bindFields();
    RevertFields.reset();
    TKelListObject *list = ParentList();
    // Holds keeps out items the list does not own. Discard parks the item instead of freeing it,
    // so this method can still finish on a live object.
    if (list && !m_listed && list->Holds(this)) {
        // A new item given up leaves no change behind: what its typing marked is unmarked.
        const std::vector<TKelObject *> owners = std::move(m_unchangedOwners);
        list->Discard(this);
        // Written directly and not through SetChanged, so no "Changed" message is sent and no
        // behaviour object can refuse.
        for (TKelObject *o : owners)
            o->Changed = false;
    }
}

// Makes the attributes of a fresh item. The handler is bound after the behaviour objects have
// filled the record, so on an item that had none, their default values do not arrive in
// ChangeField as edits.
void TKelItemObject::New()
{
    SendMessage(nullptr, QStringLiteral("New"), atBefore);
    BeginEdit();
    TKelCommonList *common = GetCommon();
    for (int i = 0; i < common->Count(); ++i)
        common->GetCommon(i)->New();
    bindFields();
    SendMessage(nullptr, QStringLiteral("New"), atAfter);
}

// Copies values by name into fields this item already has; no field is added, and one the source
// lacks keeps its value. Anything but an item as source is ignored.
void TKelItemObject::CopyFrom(TKelObject *aKelObject)
{
    auto *source = dynamic_cast<TKelItemObject *>(aKelObject);
    if (!source)
        return;
    for (int i = 0; i < Fields->Count(); ++i) {
        TMavField *f = Fields->GetField(i);
        if (TMavField *other = source->GetFBN(f->Name()))
            f->CopyFrom(other);
    }
}

// Returns the list below this item, made and loaded on the first call and kept after that. A child
// type of 0 means the item has no such list, and the result is nullptr.
TKelListObject *TKelItemObject::GetChild()
{
    if (!Child) {
        const quint16 childType = GetCommon()->ChildType();
        if (childType != 0) {
            // Stored before loading, so that a behaviour object asking for it meanwhile gets
            // this list and not a second one.
            Child = std::make_unique<TKelTblListObject>(this);
            Child->TypeObject = childType;
            // The list takes the item's ID and type before Load runs, so they are in place when it
            // starts.
            Child->ID = ID;
            // Loading may wait on a server: a script or timer may free this item meanwhile.
            const std::weak_ptr<const void> alive = Liveness();
            Child->Load();
            // Checked before Child is read again, since that member is gone if the item was freed.
            if (alive.expired())
                return nullptr;
        }
    }
    return Child.get();
}

// A listed item goes through DelItem, where the behaviour objects can refuse; one still waiting to
// join is just discarded. For an item already deleted or discarded, Discard finds nothing to move.
void TKelItemObject::Remove()
{
    TKelListObject *list = ParentList();
    if (!list)
        return; // an item without a list belongs to whoever made it
    const int index = list->IndexOf(this);
    if (index >= 0)
        list->DelItem(index);
    else if (list->Holds(this))
        list->Discard(this);
}

// Destroys the child list with its items, so pointers to them must not be kept. The next GetChild
// makes and loads a new list.
void TKelItemObject::ClearChildren()
{
    if (!Child)
        return;
    KelProperties().WriteToLog(
        KelTextOr(QStringLiteral("keluobject.destroying_"), QStringLiteral("Destroying ")) +
        Child->GetCaption());
    Child.reset();
}

// An item has no path step of its own: the path is resolved in its child list, which is loaded if
// need be. Without a child list the result is nullptr and no error is raised.
TKelObject *TKelItemObject::GetObject(const QString &aDir)
{
    TKelListObject *child = GetChild();
    return child ? child->GetObject(aDir) : nullptr;
}

// The item itself is tested first. Upwards the search follows the owners; otherwise it goes down
// and loads child lists on its way.
TKelObject *TKelItemObject::GetObjectByType(quint16 aTypeObject, TKelWay aWay)
{
    if (TypeObject == aTypeObject)
        return this;
    if (aWay == owUp)
        return Owner ? Owner->GetObjectByType(aTypeObject, aWay) : nullptr;
    TKelListObject *child = GetChild();
    return child ? child->GetObjectByType(aTypeObject, aWay) : nullptr;
}

// Counts up from 1 until no listed item has the value: with "Item1" and "Item2" present, "Item"
// gives "Item3". The comparison in GetIBN is case-sensitive, and items not yet listed are not
// seen. Without a list the result is empty.
QString TKelItemObject::GetUniqueValue(const QString &aFieldName, const QString &aValue)
{
    TKelListObject *list = ParentList();
    if (!list)
        return {};
    for (int n = 1;; ++n) {
        const QString candidate = aValue + QString::number(n);
        if (!list->GetIBN(aFieldName, candidate))
            return candidate;
    }
}

TMavField *TKelItemObject::GetFBN(const QString &aName) const
{
    return Fields->FieldByName(aName);
}

// Grows the array with zeros up to the index: setting index 2 to 5 in an empty array gives 0, 0,
// 5. A negative index is ignored.
void TKelItemObject::SetIDs(int aIndex, qint32 aValue)
{
    if (aIndex < 0)
        return;
    while (IDs.size() <= aIndex)
        IDs.append(0);
    IDs[aIndex] = aValue;
}

// aBit must be 0 to 7, the width of the flag byte. Clearing bit 2 of 5 (binary 101) leaves 1; the
// other bits are kept.
void TKelItemObject::SetBoolean(int aBit, bool aValue)
{
    if (aValue)
        m_flags |= quint8(1u << aBit);
    else
        m_flags &= quint8(~(1u << aBit));
}

// One behaviour object with VisualChildren set is enough.
bool TKelItemObject::GetVisualChildren()
{
    TKelCommonList *common = GetCommon();
    for (int i = 0; i < common->Count(); ++i)
        if (common->GetCommon(i)->VisualChildren)
            return true;
    return false;
}

// Works on a copy, so the caller keeps aFields; nullptr gives an empty record. The old record is
// freed, and with it the field pointers taken from it. The handler belongs to the record, so the
// new one must be bound again.
void TKelItemObject::SetFields(TMavFields *aFields)
{
    auto fresh = std::make_unique<TMavFields>();
    if (aFields)
        fresh->CopyFields(aFields);
    Fields = std::move(fresh);
    bindFields();
}

// ---------------------------------------------------------------------------------------------
// TKelListObject

TKelListObject::TKelListObject(TKelObject *aOwner)
    : TKelObject(aOwner), SortFields(std::make_unique<TMavFields>())
{
}

// References must be let go first, or Clear would destroy items that belong to other lists. Items
// still waiting to join are covered by neither Clear nor ClearDeleted and are freed last.
TKelListObject::~TKelListObject()
{
    ClearReferences();
    Clear();
    ClearDeleted();
    while (!m_pending.empty())
        m_pending.pop_back();
}

// Moves the item out of one of the list's vectors and hands its ownership to the caller; the
// others keep their order. Returns nullptr when the item is not there, which AddItem uses to try
// one vector after another.
std::unique_ptr<TKelItemObject> TKelListObject::take(ItemVector &aFrom, const TKelItemObject *aItem)
{
    for (auto it = aFrom.begin(); it != aFrom.end(); ++it) {
        if (it->get() == aItem) {
            std::unique_ptr<TKelItemObject> item = std::move(*it);
            aFrom.erase(it);
            return item;
        }
    }
    return nullptr;
}

// The shortest caption, one letter, already makes a joined length of 3 with its separator, so less
// than 3 means that there is none.
QString TKelListObject::GetCaption()
{
    int joined = 0;
    const QString caption = joinCaptions(GetCommon(), &joined);
    return joined < 3 ? QStringLiteral("Tree") : caption;
}

void TKelListObject::New()
{
    SendMessage(nullptr, QStringLiteral("New"), atBefore);
    SendMessage(nullptr, QStringLiteral("New"), atAfter);
}

// Resolves a path of captions step by step, each list taking the first name and passing the rest
// down. Case and outer blanks do not matter. An empty path, a missing parent or an unknown name is
// reported through errRaise.
TKelObject *TKelListObject::GetObject(const QString &aDir)
{
    const QString dir = aDir.toLower().trimmed();
    if (dir.isEmpty()) {
        errRaise(TypeObject, QStringLiteral("ListObject"), QStringLiteral("cannot_find_object"), aDir);
        return nullptr;
    }
    // A leading slash starts again from the topmost owner with the slash removed.
    if (dir.startsWith(u'/')) {
        TKelObject *root = this;
        while (root->Owner)
            root = root->Owner;
        return root->GetObject(dir.mid(1, 1024));
    }
    // For "..\b" the list above receives "\b", skips the separator and looks for "b". Two dots
    // alone are too short for this branch and are looked up as a caption.
    if (dir.size() >= 3 && dir.startsWith(QStringLiteral(".."))) {
        // Up one level is the list that holds the item owning this list.
        TKelObject *up = Owner ? Owner->Owner : nullptr;
        if (!up) {
            errRaise(TypeObject, QStringLiteral("ListObject"), QStringLiteral("cannot_parent"), QString());
            return nullptr;
        }
        return up->GetObject(dir.mid(2, 1024));
    }
    qsizetype start = 0;
    while (start < dir.size() && (dir[start] == u'\\' || dir[start] == u'/'))
        ++start;
    const QString rest = dir.mid(start);
    // Splits off the first name: "a\b\c" gives the name "a" and the remainder "b\c".
    qsizetype sep = rest.indexOf(u'\\');
    if (sep < 0)
        sep = rest.indexOf(u'/');
    const QString name = sep < 0 ? rest : rest.left(sep);
    const QString remaining = sep < 0 ? QString() : rest.mid(sep + 1);
    // Counts the non-empty names, so "a\" counts as one and yields item "a" itself. Going by the
    // separator alone would send an empty path down to the child list, which reports an error.
    int words = 0;
    for (const QString &w : dir.split(QRegularExpression(QStringLiteral("[\\\\/]"))))
        if (!w.isEmpty())
            ++words;
    const bool last = words < 2;
    TKelItemObject *found = nullptr;
    // Captions need not be unique; the first match in list order is taken.
    for (const auto &item : m_items) {
        if (item->GetCaption().compare(name, Qt::CaseInsensitive) == 0) {
            found = item.get();
            break;
        }
    }
    if (!found) {
        errRaise(TypeObject, QStringLiteral("ListObject"), QStringLiteral("cannot_find_object"), aDir);
        return nullptr;
    }
    return last ? found : found->GetObject(remaining);
}

// Downwards the search is depth-first: everything below one item is searched before the next item
// is looked at.
TKelObject *TKelListObject::GetObjectByType(quint16 aTypeObject, TKelWay aWay)
{
    if (TypeObject == aTypeObject)
        return this;
    if (aWay == owUp)
        return Owner ? Owner->GetObjectByType(aTypeObject, aWay) : nullptr;
    // The search loads the lists it passes, which may wait on a server: a script or timer may
    // free this list meanwhile.
    const std::weak_ptr<const void> alive = Liveness();
    // Goes by index and reads the size anew each time, because items may come or go while a child
    // list loads.
    for (size_t i = 0; i < m_items.size(); ++i) {
        TKelObject *found = m_items[i]->GetObjectByType(aTypeObject, aWay);
        // Tested before m_items is used again; a result found meanwhile is dropped too, since it
        // may have gone with the list.
        if (alive.expired())
            return nullptr;
        if (found)
            return found;
    }
    return nullptr;
}

// Destroys the listed and discarded items; deleted ones and those waiting to join stay. The active
// item is reset first, so it cannot point to a freed one, and no event is raised for that.
void TKelListObject::Clear()
{
    ActiveObject = nullptr;
    ActiveNum = -1;
    ClearReferences();
    while (!m_items.empty()) {
        // Unmarked before it is destroyed, so IndexOf answers -1 for an item that is on its way
        // out.
        m_items.back()->m_listed = false;
        m_items.pop_back();
    }
    while (!m_discarded.empty())
        m_discarded.pop_back();
}

// Frees the deleted and the discarded items for good; pointers to them are invalid afterwards.
void TKelListObject::ClearDeleted()
{
    while (!m_deleted.empty())
        m_deleted.pop_back();
    while (!m_discarded.empty())
        m_discarded.pop_back();
}

std::unique_ptr<TKelItemObject> TKelListObject::NewItem()
{
    return std::make_unique<TKelTblItemObject>(this);
}

// Makes a new item on each call, which the list owns but does not count among its items. ApplyEdit
// of the item lets it join, RevertEdit discards it.
TKelItemObject *TKelListObject::GetChild()
{
    return AdoptItem(NewItem());
}

// IDs are compared only between items whose lists have the same storage name, case ignored: ID 5
// in another table is a different row.
bool TKelListObject::AncestorHasId(qint32 aID) const
{
    const QString storage = StorageName().toLower();
    for (const TKelObject *o = Owner; o; o = o->Owner) {
        auto *item = dynamic_cast<const TKelItemObject *>(o);
        if (item && item->ID == aID && item->ParentList() &&
            item->ParentList()->StorageName().toLower() == storage)
            return true;
    }
    return false;
}

// Takes over an item made for this list and keeps it waiting until AddItem. When it throws for a
// wrong owner, the item passed in is destroyed with the argument.
TKelItemObject *TKelListObject::AdoptItem(std::unique_ptr<TKelItemObject> aItem)
{
    if (!aItem || aItem->Owner != this)
        throw EAbort(QStringLiteral("An item can only join the list it was made for"));
    m_pending.push_back(std::move(aItem));
    return m_pending.back().get();
}

// Tells whether the list owns the item without listing it; for listed items use IndexOf.
bool TKelListObject::Holds(const TKelItemObject *aItem) const
{
    for (const ItemVector *v : {&m_pending, &m_deleted, &m_discarded})
        for (const auto &item : *v)
            if (item.get() == aItem)
                return true;
    return false;
}

// Moves an item that never joined out of the waiting ones. It lives on until Clear, ClearDeleted
// or the list's end, because the caller may still be running inside it.
void TKelListObject::Discard(TKelItemObject *aItem)
{
    if (std::unique_ptr<TKelItemObject> item = take(m_pending, aItem))
        m_discarded.push_back(std::move(item));
}

// Lists an item the list already owns: one waiting to join, or a deleted or discarded one that
// comes back. An item already listed here is left alone, and an item owned elsewhere raises
// EAbort.
void TKelListObject::AddItem(TKelItemObject *aItem)
{
    if (!aItem || (aItem->m_listed && aItem->Owner == this))
        return;
    if (m_references)
        throw EAbort(QStringLiteral("A list of references cannot take items"));
    std::unique_ptr<TKelItemObject> item = take(m_pending, aItem);
    if (!item)
        item = take(m_deleted, aItem);
    if (!item)
        item = take(m_discarded, aItem);
    if (!item)
        throw EAbort(QStringLiteral("An item can only join the list it was made for"));
    item->m_listed = true;
    m_items.push_back(std::move(item));
    if (OnChangeRowCount)
        OnChangeRowCount(Count());
    // The first item of an empty list becomes the active one, before OnAddItem is called.
    if (Count() == 1)
        SetActiveNum(0);
    if (OnAddItem)
        OnAddItem(aItem);
}

// Creates, fills and lists an item in one go. The item is returned even when a behaviour object
// refuses ApplyEdit; it then still waits outside the list.
TKelItemObject *TKelListObject::AddItemType(quint16 aTypeObject)
{
    TKelItemObject *item = GetChild();
    item->TypeObject = aTypeObject;
    // Marked new before ApplyEdit, whose immediate save (save_property bit 1) must insert it.
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    item->ApplyEdit();
    return item;
}

// Removes an item from view but keeps it among the deleted ones, so a save can still delete its
// row. An index out of range throws in GetItem before anything is changed.
void TKelListObject::DelItem(int aIndex)
{
    TKelItemObject *item = GetItem(aIndex);
    // A referenced item belongs to another list, so it is released and not destroyed, and it gets
    // no "Delete" message and no change mark.
    if (m_references) {
        const bool wasActive = ActiveObject == item;
        (void)m_items[size_t(aIndex)].release();
        m_items.erase(m_items.begin() + aIndex);
        if (wasActive)
            SetActiveNum(aIndex < Count() ? aIndex : Count() - 1);
        else if (ActiveObject)
            SetActiveObject(ActiveObject);
        return;
    }
    if (!item->SendMessage(nullptr, QStringLiteral("Delete"), atBefore))
        return;
    // Noted before the item moves. If the active one at index 2 of three goes, two remain and
    // index 1 takes over; if the sole item goes, Count() - 1 is -1 and none is active.
    const bool wasActive = ActiveObject == item;
    item->m_listed = false;
    m_deleted.push_back(take(m_items, item));
    if (OnDelItem)
        OnDelItem(item);
    TKelFreeWatch::Unlisted(); // other windows showing it
    SetChanged(true);
    // The active item never stays a deleted one: the item now at its place (or the new last
    // one) takes over; another active item keeps its place under its new index.
    if (wasActive)
        SetActiveNum(aIndex < Count() ? aIndex : Count() - 1);
    else if (ActiveObject)
        SetActiveObject(ActiveObject);
    else
        ActiveNum = -1;
    if (KelSettingBit(QStringLiteral("save_property"), 1))
        Save();
}

// Shows an item owned elsewhere; its owner must keep it alive while it is here. One list holds
// either its own items or references, never both, since the same vector stores them and only
// references are released instead of destroyed.
void TKelListObject::AddReference(TKelItemObject *aItem)
{
    if (!aItem)
        return;
    if (!m_references && (!m_items.empty() || !m_deleted.empty() || !m_pending.empty()))
        throw EAbort(QStringLiteral("A list that holds items cannot take references"));
    m_references = true;
    m_items.emplace_back(aItem);
}

// Releases each pointer before its slot is removed, as the slot would otherwise destroy an item it
// does not own. The list stays one of references, so AddItem goes on refusing.
void TKelListObject::ClearReferences()
{
    if (!m_references)
        return;
    ActiveObject = nullptr;
    ActiveNum = -1;
    while (!m_items.empty()) {
        (void)m_items.back().release();
        m_items.pop_back();
    }
}

// Runs from the end, so a removal does not shift the items still to come. An item whose "Delete"
// is refused stays listed.
void TKelListObject::DeleteAll()
{
    for (int i = Count() - 1; i >= 0; --i)
        DelItem(i);
    ClearDeleted();
}

// Sorting moves items to other indexes while ActiveNum stays put. Clearing ActiveObject first
// makes SetActiveObject find the new index and report an active item even if it kept its place.
void TKelListObject::Sort()
{
    TKelItemObject *active = ActiveObject;
    if (SortFields->Count() > 0 && Count() > 0)
        QuickSort(SortFields.get(), 0, Count() - 1);
    ActiveObject = nullptr;
    SetActiveObject(active);
}

TKelItemObject *TKelListObject::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    return m_items[size_t(aIndex)].get();
}

TKelItemObject *TKelListObject::GetDeletedItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= DeletedCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    return m_deleted[size_t(aIndex)].get();
}

// The item's own mark and owner are checked first, so an item that is waiting, deleted or foreign
// is answered without a search.
int TKelListObject::IndexOf(const TKelItemObject *aItem) const
{
    if (!aItem || !aItem->m_listed || aItem->Owner != this)
        return -1;
    // Items mostly join at the end; look there first.
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i].get() == aItem)
            return int(i);
    return -1;
}

// Goes by ActiveNum, with its range checked, and not by the stored ActiveObject.
TKelItemObject *TKelListObject::GetActiveObject() const
{
    if (ActiveNum >= 0 && ActiveNum < Count())
        return m_items[size_t(ActiveNum)].get();
    return nullptr;
}

void TKelListObject::SetActiveObject(TKelItemObject *aItem)
{
    const int index = IndexOf(aItem);
    if (index < 0)
        aItem = nullptr; // only a listed item can be the active one
    // The index counts too: when item 1 is deleted and the active one moves from 4 to 3,
    // OnChangeActive is called although the item is the same.
    if (aItem == ActiveObject && index == ActiveNum)
        return;
    ActiveObject = aItem;
    ActiveNum = index;
    if (OnChangeActive)
        OnChangeActive(ActiveObject, ActiveNum);
}

// ActiveNum is set first, so choosing the item that is already active raises no event here. An
// index outside the list means no active item and ends as -1.
void TKelListObject::SetActiveNum(int aIndex)
{
    ActiveNum = aIndex;
    if (aIndex >= 0 && aIndex < Count()) {
        SetActiveObject(m_items[size_t(aIndex)].get());
    } else {
        SetActiveObject(nullptr);
        ActiveNum = -1;
    }
}

// Ignores case, unlike GetIBN. Items lacking the field are skipped, and the first match wins.
TKelItemObject *TKelListObject::Find(const QString &aFieldName, const QString &aValue) const
{
    const QString value = aValue.toLower();
    for (const auto &item : m_items)
        if (TMavField *f = item->GetFBN(aFieldName); f && f->GetString().toLower() == value)
            return item.get();
    return nullptr;
}

// Exact comparison, case included, which GetUniqueValue relies on.
TKelItemObject *TKelListObject::GetIBN(const QString &aFieldName, const QString &aValue) const
{
    for (const auto &item : m_items)
        if (TMavField *f = item->GetFBN(aFieldName); f && f->GetString() == aValue)
            return item.get();
    return nullptr;
}

TKelItemObject *TKelListObject::FindType(quint16 aTypeObject) const
{
    for (const auto &item : m_items)
        if (item->TypeObject == aTypeObject)
            return item.get();
    return nullptr;
}

int TKelListObject::SelectedCount() const
{
    int count = 0;
    for (const auto &item : m_items)
        if (item->Selected())
            ++count;
    return count;
}

bool TKelListObject::OrderOK(TMavFields *aFields, TKelItemObject *aA, TKelItemObject *aB) const
{
    return FieldsInOrder(*aFields, aA, aB);
}

namespace
{

// An item as QuickSortByFields sees it while a list sorts: its order fields, looked up once. The
// sort asks for them by the order record's own names, so the name's address tells which.
struct SortProxy {
    // Position before the sort, counted from the first item of the sorted range.
    size_t Place;
    const std::vector<const QString *> *Names;
    // In the same order as Names; an entry is null when the item lacks that field.
    std::vector<TMavField *> Keys;

    TMavField *GetFBN(const QString &aName) const
    {
        for (size_t k = 0; k < Names->size(); ++k)
            if ((*Names)[k] == &aName)
                return Keys[k];
        return nullptr; // not asked for by the sort
    }
};

} // namespace

void TKelListObject::QuickSort(TMavFields *aFields, int aFirst, int aLast)
{
    if (!aFields || aFields->Count() == 0 || aFirst >= aLast)
        return;
    if (aFirst < 0 || size_t(aLast) >= m_items.size()) {
        QuickSortByFields(*aFields, m_items, aFirst, aLast);
        return;
    }
    // The same comparisons and steps as sorting the items themselves, so the same order.
    std::vector<const QString *> names;
    // The addresses of the names are kept, not their texts, so aFields must not change until the
    // sort is done.
    for (int k = 0; k < aFields->Count(); ++k)
        names.push_back(&aFields->GetField(k)->Name());
    const size_t count = size_t(aLast - aFirst + 1);
    std::vector<std::unique_ptr<SortProxy>> proxies;
    proxies.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        auto proxy = std::make_unique<SortProxy>(SortProxy{n, &names, {}});
        for (const QString *name : names)
            proxy->Keys.push_back(m_items[size_t(aFirst) + n]->GetFBN(*name));
        proxies.push_back(std::move(proxy));
    }
    QuickSortByFields(*aFields, proxies, 0, int(count) - 1);
    std::vector<std::unique_ptr<TKelItemObject>> sorted;
    sorted.reserve(count);
    // Places 2, 0, 1 take the items at aFirst + 2, aFirst and aFirst + 1 in turn. The slots are
    // empty until the sorted items are moved back; the items keep their addresses, so pointers to
    // them stay valid.
    for (const auto &proxy : proxies)
        sorted.push_back(std::move(m_items[size_t(aFirst) + proxy->Place]));
    std::move(sorted.begin(), sorted.end(), m_items.begin() + aFirst);
}

// Searches the listed items only, so deleted or waiting ones are not found; a null list gives
// nullptr.
TKelItemObject *FindById(TKelListObject *aList, qint32 aID)
{
    if (!aList)
        return nullptr;
    for (int i = 0; i < aList->Count(); ++i)
        if (aList->GetItem(i)->ID == aID)
            return aList->GetItem(i);
    return nullptr;
}
