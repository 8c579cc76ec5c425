// Script import of the object model.
#include "kelc_keluobject.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#include "kelscript.h"
#include "kelucustcommon.h"
#include "keludbcommon.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "utbfields.h"

using namespace kelscript;

namespace
{

// Reads the argument as a TKelObject although the script signature says TObject, since TKelSender
// is made from one. Both SendMessage bindings use it, so a behaviour and a behaviour list take
// senders alike.
TKelSender senderArg(NativeCall &c, int i)
{
    return TKelSender(c.get<TKelObject *>(i));
}

TKelMessageTime messageTime(NativeCall &c, int i)
{
    // The script's number is compared with the C++ values, so TKelMessageTime must be declared to
    // scripts in the same order. Anything that is neither atBefore nor atAfter becomes atNow: by
    // the script's ordinals 1 and 2 are kept, while 0 and 7 both mean atNow.
    const qint64 t = c.toInt(i);
    return t == atBefore ? atBefore : t == atAfter ? atAfter : atNow;
}

// Whether the object is the settings (of their class or one derived from it). The answer is the
// same for every object of one class: it is remembered per class, as scripts read fields of the
// same few classes over and over (plug-ins stay loaded, so a class's type record never moves).
bool isSettings(const TKelObject *aObject)
{
    // An unused slot has a null type, which cannot equal the address of a real type record, so
    // empty slots need no separate test.
    struct Seen {
        const std::type_info *type = nullptr;
        bool settings = false;
    };
    // One cache per thread, so no lock is needed on a path that runs at each read of a field.
    static thread_local std::array<Seen, 4> seen; // the classes met last, the latest first
    // The object must not be null here; scriptField tests that first. Records are compared by
    // address: should a class have two records in different modules, it merely takes two slots,
    // each with the right answer.
    const std::type_info *type = &typeid(*aObject);
    // A hit returns at once and leaves the order alone, so the slots are ordered by when a class
    // was entered, not by when it was last asked for.
    for (const Seen &s : seen)
        if (s.type == type)
            return s.settings;
    // Makes room at the front by moving the first three entries up one place; the fourth is
    // dropped. With A, B, C, D cached, a new class N gives N, A, B, C. The ranges overlap, so the
    // move has to run from the back, or A would be copied over the others.
    std::move_backward(seen.begin(), seen.end() - 1, seen.end());
    seen[0] = Seen{type, dynamic_cast<const TKelProperties *>(aObject) != nullptr};
    return seen[0].settings;
}

// A field of an object for a script: none when it holds a password of the settings.
TMavField *scriptField(const TKelObject *aObject, TMavField *aField)
{
    // Both halves are needed: a field of the same name in another kind of object stays readable,
    // and so do the other fields of the settings. The null tests come first because isSettings and
    // Name dereference their objects. The script sees nil, as if there were no such field.
    if (aField && aObject && isSettings(aObject) && KelIsSecretSetting(aField->Name()))
        return nullptr;
    return aField;
}

// The settings' definition item that holds a table definition; nil when none does.
TKelTbldefItem *definitionItem(const TKelTableDef *aDef)
{
    // A list without a table and a program without settings both end here, so TABLEDEF reads as
    // nil and does not fail.
    if (!aDef || !Properties)
        return nullptr;
    TKelTbldefList *list = Properties->TblClass.get();
    for (int i = 0; i < list->Count(); ++i) {
        auto *item = static_cast<TKelTbldefItem *>(list->GetItem(i));
        // Compared by address: the question is which item holds this very definition, not one with
        // an equal table name.
        if (item->TableDef() == aDef)
            return item;
    }
    return nullptr;
}

// The field a change is reported for; nil is an error (the object and its behaviours read it).
TMavField *changedField(NativeCall &c)
{
    // Shared by the ChangeField methods of items and behaviours, so both refuse nil with the same
    // message before any C++ code sees the field.
    TMavField *field = c.get<TMavField *>(0);
    if (!field)
        c.raise(erCustomError, QStringLiteral("No field given"));
    return field;
}

// The database model an object may be given: nil, or the one its owners use already. A model
// is its connection's and goes with it; an object of another tree would keep it past that.
TMavDBModel *modelFor(const TKelObject &aObject, NativeCall &c)
{
    // Nil passes the test below and is returned, which is how a script clears the model of an
    // object.
    TMavDBModel *model = c.get<TMavDBModel *>(0);
    // Three values get through: nil, the model GetDb already gives for the object, and that of its
    // owner. Owner is tested before it is used because an object at the top of a tree has none. A
    // model taken from a second connection raises, and the assignment to Db does not take place.
    if (model && model != aObject.GetDb() && !(aObject.Owner && model == aObject.Owner->GetDb()))
        c.raise(erCustomError, QStringLiteral("The database model belongs to another connection"));
    return model;
}

// Scripts that hold fields of a record about to be freed get an error, not a crash.
void recordGoes(TMavFields *aRecord)
{
    // An item may have no record yet; then there is nothing a script could hold.
    if (!aRecord)
        return;
    // Must run while the record still exists, as it walks its fields. Scripts can hold single
    // fields as well as the record, so each field is announced by itself and the record after
    // them.
    for (TMavField *field : *aRecord)
        NotifyDestroyed(field);
    NotifyDestroyed(aRecord);
}

// Raises when freeing the list's items (the listed ones, the deleted ones) would free an object
// whose event script runs: whoever sent the event still holds it.
void refuseFreeingEventObject(NativeCall &c, const TKelListObject &l, bool aListed, bool aDeleted)
{
    // Stays false when both flags are off or no item is busy; the search stops at the first item
    // that is.
    bool held = false;
    // The flag sits in the loop condition, so a caller that frees only the deleted items skips
    // this walk. Clear passes true and false, ClearDeleted false and true, DeleteAll true and
    // true.
    for (int i = 0; aListed && !held && i < l.Count(); ++i)
        held = KelEventScriptRunsWithin(l.GetItem(i));
    for (int i = 0; aDeleted && !held && i < l.DeletedCount(); ++i)
        held = KelEventScriptRunsWithin(l.GetDeletedItem(i));
    // The check covers the items before the first is freed, so a refused call leaves the list
    // whole rather than half emptied.
    if (held)
        c.raise(erCustomError, QStringLiteral("Cannot free the items of the list: the event script of one of "
                                              "them is running"));
}

// The items or the deleted items of a list as scripts see them (Items, Deleted): a TList read
// live, never changed through the script (the list keeps its items). A view outlives no list:
// once its list is freed, reading it is an error.
class TKelListItems
{
public:
    // The liveness handle is taken while the list certainly exists. It is what later tells a freed
    // list from a living one, which the pointer alone cannot do.
    TKelListItems(TKelListObject *aList, bool aDeleted)
        : m_list(aList), m_alive(aList->Liveness()), m_deleted(aDeleted)
    {
    }
    // A script may still hold the view when listItems discards it; the notice makes the script's
    // next use an error instead of a read of freed memory.
    ~TKelListItems() { NotifyDestroyed(this); }
    // Scripts know a view by its address and the destructor announces that address, so a copy
    // would be a second object nobody asked for.
    TKelListItems(const TKelListItems &) = delete;
    TKelListItems &operator=(const TKelListItems &) = delete;

    // Can be asked without a script call at hand, as listItems does when it sweeps; Count and Item
    // go through list, which raises instead.
    bool Gone() const { return m_alive.expired(); }
    int Count(NativeCall &c) const
    {
        // Goes through list and not m_list, so a freed list raises before it is read. The count is
        // taken anew each time, which lets a loop notice items that were added or removed.
        const TKelListObject &l = list(c);
        return m_deleted ? l.DeletedCount() : l.Count();
    }
    TKelItemObject *Item(NativeCall &c, int aIndex) const
    {
        // The same flag picks the source here as in Count, so an index below the count refers to
        // the same kind of items in both.
        const TKelListObject &l = list(c);
        return m_deleted ? l.GetDeletedItem(aIndex) : l.GetItem(aIndex);
    }

private:
    const TKelListObject &list(NativeCall &c) const
    {
        // Has to come before m_list is dereferenced, since that pointer is not cleared when the
        // list is freed.
        if (Gone())
            c.raise(erCustomError, QStringLiteral("The list was freed"));
        return *m_list;
    }
    // Not owned, and valid only while m_alive has not expired.
    TKelListObject *m_list;
    // Weak, so that a view kept by a script does not itself prolong what it watches.
    std::weak_ptr<const void> m_alive;
    bool m_deleted;
};

// The views of each list a script asked for, made once per list and kind; those of freed lists
// go when the table has grown past twice what it held after the last sweep.
TKelListItems *listItems(TKelListObject &aList, bool aDeleted)
{
    // The two kinds are made separately and on demand: a list whose Deleted was not asked for has
    // an empty pointer there, which is why the tests below check the pointer before Gone.
    struct Views {
        std::unique_ptr<TKelListItems> Items, Deleted;
    };
    static std::mutex guard;
    // Kept to the end of the process: the engine that hears of freed views may be gone by then.
    static auto &views = *new std::unordered_map<const TKelListObject *, Views>;
    // The number of entries left by the last sweep, from which the size that triggers the next one
    // is worked out. Like the table, it is read and written under the lock.
    static size_t swept = 0;
    std::lock_guard<std::mutex> lock(guard);
    // Creates an empty entry on the first request for a list. The key is the address, which a
    // later list can get again, hence the check that follows.
    Views &v = views[&aList];
    // A list made where a freed one was: the old views go.
    if ((v.Items && v.Items->Gone()) || (v.Deleted && v.Deleted->Gone()))
        v = Views();
    // A reference to the pointer in the table, not to a view, so that filling it below stores the
    // new view in the entry. Asking again for the same list and kind then returns the same object,
    // and scripts can compare the two.
    std::unique_ptr<TKelListItems> &view = aDeleted ? v.Deleted : v.Items;
    if (!view)
        view = std::make_unique<TKelListItems>(&aList, aDeleted);
    // Taken before the sweep, which may erase entries. The view just asked for survives it, as its
    // list is alive.
    TKelListItems *result = view.get();
    // Starts from 0, so the first sweep comes at the 17th entry. If it leaves 10, the next comes
    // at the 37th, as 2 * 10 + 16 is 36. The 16 keeps small tables from being swept again and
    // again, and the doubling keeps the cost per request low on average.
    if (views.size() > 2 * swept + 16) {
        // Erasing an entry destroys its views, and their destructors send notices while guard is
        // held. Nothing reached from those notices may call listItems, because a std::mutex cannot
        // be locked twice by one thread.
        std::erase_if(views, [](const auto &entry) {
            const Views &e = entry.second;
            return (e.Items && e.Items->Gone()) || (e.Deleted && e.Deleted->Gone());
        });
        // Taken after the erasing, so the next limit follows from what is still in use.
        swept = views.size();
    }
    return result;
}

} // namespace

// Returns the record that should be written over aTarget. For an ordinary target that is aSource
// itself and aHolder stays untouched. For a record of the settings it is a copy owned by aHolder,
// completed with the secret fields the source lacks, so aHolder has to live until the write is
// done.
TMavFields *KelRecordToWrite(const TMavFields *aTarget, TMavFields *aSource,
                             std::unique_ptr<TMavFields> &aHolder)
{
    if (!KelIsSettingsRecord(aTarget))
        return aSource;
    // A copy, because fields are added below and the source, which may be a record the script goes
    // on using, must not receive them.
    aHolder = std::make_unique<TMavFields>();
    aHolder->CopyFields(aSource);
    // A source read by a script comes without the passwords, and writing it back as it is would
    // remove them from the settings. Those missing are filled in with their present values; a
    // secret field the source does bring along keeps the source's value.
    for (TMavField *field : *aTarget) {
        if (KelIsSecretSetting(field->Name()) && !aHolder->FieldByName(field->Name()))
            aHolder->AddField(field->Name(), field->FieldType(), field->GetValue());
    }
    return aHolder.get();
}

// Turns a type into the bare class name that scripts see and that definitionNamed compares.
// Namespaces are cut off, so two classes of one name in different namespaces give the same text.
QString KelClassName(std::type_index aType)
{
    // void stands for no class. The empty result is relied on elsewhere: definitionNamed refuses
    // an empty name for this reason.
    if (aType == std::type_index(typeid(void)))
        return {};
    int status = 0;
    // With null for the buffer the function allocates the result with malloc, and the caller has
    // to release it. On failure it returns null and sets a status other than 0.
    char *name = abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status);
    // If the name cannot be decoded, the raw type name is used, so the caller still gets some
    // text.
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(aType.name());
    // Released with free and not delete, as it came from malloc. The text has been copied into the
    // QString by now, and free accepts null after a failure.
    std::free(name);
    // Keeps what follows the last colon: a::TItem becomes TItem. Without a colon lastIndexOf gives
    // -1, so the text is taken from position 0, that is, whole.
    return text.mid(text.lastIndexOf(u':') + 1);
}

bool KelIsSettingsRecord(const TMavFields *aRecord)
{
    // Recognised by address: the record is one of the two the settings object itself holds. A
    // copy, such as the one KelScriptRecord makes, is therefore an ordinary record. Null, or no
    // settings object, gives false.
    return aRecord && Properties &&
           (aRecord == Properties->Fields.get() || aRecord == Properties->RevertFields.get());
}

// The counterpart of scriptField for callers that know the record and not the object it belongs
// to. Nil means either that there was no field or that it is a secret of the settings; the script
// cannot tell which.
TMavField *KelScriptField(const TMavFields *aRecord, TMavField *aField)
{
    // The name is tested before the record, and both must hold: a secret name in any other record
    // is returned as usual.
    if (aField && KelIsSecretSetting(aField->Name()) && KelIsSettingsRecord(aRecord))
        return nullptr;
    return aField;
}

// Returns a record that a script may read in full. An ordinary record is returned as it is, so
// changes to the result reach it. A record of the settings is replaced by a copy without the
// secret fields, owned by aHolder, and changes to that copy do not reach the settings.
TMavFields *KelScriptRecord(TMavFields *aRecord, std::unique_ptr<TMavFields> &aHolder)
{
    if (!KelIsSettingsRecord(aRecord))
        return aRecord;
    aHolder = std::make_unique<TMavFields>();
    // Name, type and value are carried over field by field, in the order of the record, with the
    // secret ones left out.
    for (TMavField *field : *aRecord) {
        if (!KelIsSecretSetting(field->Name()))
            aHolder->AddField(field->Name(), field->FieldType(), field->GetValue());
    }
    // Set after the loop, so that adding the fields cannot disturb it and the copy reports the
    // state of the original.
    aHolder->Changed = aRecord->Changed;
    return aHolder.get();
}

// Registers the object tree: the list view and the enumerations first, then TKELOBJECT, lists,
// items, and last the behaviours with their list. Objects that belong to the tree are returned by
// getters, while operations that could free something a script or a running event still uses are
// checked before they are passed on.
void SIRegister_unit_keluobject(ScriptLibrary &aLibrary, bool)
{
    // Declared under TLIST so that Items and Deleted can return it. The getters pass the call on
    // as well, because a view needs it to raise when its list is gone.
    aLibrary.addClass<TKelListItems>(QStringLiteral("TKELLISTITEMS"), QStringLiteral("TLIST"))
        .binding()
        .getter(QStringLiteral("Count"),
                [](NativeCall &c) { c.setResult(c.self<TKelListItems>()->Count(c)); })
        .getter(QStringLiteral("Items"),
                [](NativeCall &c) { c.setResult(c.self<TKelListItems>()->Item(c, int(c.toInt(0)))); })
        .setAbstract();

    // The names have to stay in the order of the C++ enumeration, since messageTime compares the
    // script's number with its values.
    aLibrary.addType(QStringLiteral("TKelMessageTime"), QStringLiteral("(atNow, atBefore, atAfter)"));
    // owUp is 0 and owDown is 1 for a script; GetObjectByType compares with the C++ owDown.
    aLibrary.addType(QStringLiteral("TKelWay"), QStringLiteral("(owUp, owDown)"));
    aLibrary.addType(QStringLiteral("TDBModelType"), QStringLiteral("(mtNone, mtSQL, mtTable)"));

    // The base of the script classes for lists and items, so what is bound here works on both. A
    // getter calls the accessor of the object, such as GetDb or GetCommon, where there is one,
    // rather than reading the member.
    aLibrary.addClass<TKelObject>(QStringLiteral("TKELOBJECT"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor Create(aOwner: TKelObject); virtual"),
                     [](NativeCall &c) { return new TKelObject(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("procedure Save; virtual"), [](TKelObject &o, NativeCall &) { o.Save(); })
        .method(QStringLiteral("procedure Load; virtual"), [](TKelObject &o, NativeCall &) { o.Load(); })
        .method(QStringLiteral("procedure Delete; virtual"), [](TKelObject &o, NativeCall &) { o.Delete(); })
        .method(QStringLiteral("procedure BeginEdit; virtual"),
                [](TKelObject &o, NativeCall &) { o.BeginEdit(); })
        .method(QStringLiteral("procedure New; virtual"), [](TKelObject &o, NativeCall &) { o.New(); })
        .method(QStringLiteral("procedure RevertEdit; virtual"),
                [](TKelObject &o, NativeCall &) { o.RevertEdit(); })
        .method(QStringLiteral("procedure RefreshObject; virtual"),
                [](TKelObject &o, NativeCall &) { o.RefreshObject(); })
        .method(QStringLiteral("function ApplyEdit: Boolean; virtual"),
                [](TKelObject &o, NativeCall &c) { c.setResult(o.ApplyEdit()); })
        .method(QStringLiteral("function GetObject(aDir: String): TKelObject; virtual"),
                [](TKelObject &o, NativeCall &c) { c.setResult(o.GetObject(c.toString(0))); })
        .method(
            QStringLiteral("function GetObjectByType(aTypeObject: Word; aWay: TKelWay): TKelObject; virtual"),
            [](TKelObject &o, NativeCall &c) {
                // The type is a 16-bit word, so a larger number is cut to its low 16 bits: 65537
                // becomes 1. A direction other than owDown counts as owUp, so a stray number such
                // as 5 still gives a valid search.
                c.setResult(o.GetObjectByType(quint16(c.toInt(0)), c.toInt(1) == owDown ? owDown : owUp));
            })
        .method(QStringLiteral("procedure ChangeObject(aNewObject: TKelObject); virtual"),
                [](TKelObject &o, NativeCall &c) { o.ChangeObject(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("function AddVariable(aVarName: String; aType: TMavFieldType): TMavField"),
                [](TKelObject &o, NativeCall &c) {
                    // The number is brought into the range of known types before the cast: -1
                    // becomes type 0, and anything from FieldTypeCount upward becomes the last
                    // type. AddVariable thus gets a type that exists.
                    c.setResult(o.AddVariable(
                        c.toString(0), TMavFieldType(std::clamp<qint64>(c.toInt(1), 0, FieldTypeCount - 1))));
                })
        .method(QStringLiteral("procedure DelVariable(aVarName: String)"),
                [](TKelObject &o, NativeCall &c) { o.DelVariable(c.toString(0)); })
        .method(QStringLiteral("procedure CopyFrom(aKelObject: TKelObject); virtual"),
                [](TKelObject &o, NativeCall &c) {
                    // Copying the settings would carry their password fields into an object where
                    // scriptField no longer hides them, since it tests the class of the object.
                    // Settings into settings is allowed, as the fields stay hidden there.
                    TKelObject *from = c.get<TKelObject *>(0);
                    // dynamic_cast of null gives null, so nil is not caught by this test and goes
                    // on to CopyFrom.
                    if (dynamic_cast<TKelProperties *>(from) && !dynamic_cast<TKelProperties *>(&o))
                        c.raise(erCustomError,
                                QStringLiteral("The settings cannot be copied into another object"));
                    o.CopyFrom(from);
                })
        .property(
            QStringLiteral("db"), QStringLiteral("TMavDbModel"),
            [](TKelObject &o, NativeCall &c) { c.setResult(o.GetDb()); },
            [](TKelObject &o, NativeCall &c) { o.Db = modelFor(o, c); })
        // the parent is the tree's: a script that rewrote it could leave the object under a
        // parent that is freed while the object lives
        .property(QStringLiteral("Owner"), QStringLiteral("TKelObject"),
                  [](TKelObject &o, NativeCall &c) { c.setResult(o.Owner); })
        .field(QStringLiteral("ID"), QStringLiteral("Integer"), &TKelObject::ID)
        .property(
            QStringLiteral("TypeObject"), QStringLiteral("Word"),
            [](TKelObject &o, NativeCall &c) { c.setResult(qint64(o.TypeObject)); },
            [](TKelObject &o, NativeCall &c) { o.TypeObject = quint16(c.toInt(0)); })
        .field(QStringLiteral("CanChanging"), QStringLiteral("Boolean"), &TKelObject::CanChanging)
        .field(QStringLiteral("IsRaised"), QStringLiteral("Boolean"), &TKelObject::IsRaised)
        .property(
            QStringLiteral("Changed"), QStringLiteral("Boolean"),
            [](TKelObject &o, NativeCall &c) { c.setResult(o.GetChanged()); },
            [](TKelObject &o, NativeCall &c) { o.SetChanged(c.toBool(0)); })
        .property(QStringLiteral("Common"), QStringLiteral("TKelCommonList"),
                  [](TKelObject &o, NativeCall &c) { c.setResult(o.GetCommon()); })
        .property(QStringLiteral("CBN"), QStringLiteral("TKelCommon String"),
                  [](TKelObject &o, NativeCall &c) { c.setResult(o.GetCBN(c.toString(0))); })
        .property(QStringLiteral("Caption"), QStringLiteral("String"),
                  [](TKelObject &o, NativeCall &c) { c.setResult(o.GetCaption()); })
        .property(
            QStringLiteral("Vars"), QStringLiteral("TMavField String"),
            [](TKelObject &o, NativeCall &c) { c.setResult(scriptField(&o, o.GetVariables(c.toString(0)))); },
            [](TKelObject &o, NativeCall &c) { o.SetVariables(c.toString(0), c.get<TMavField *>(1)); });

    // Adds the list operations to TKELOBJECT. Three rules run through them: items are not freed
    // while an event script of one of them runs, an item made by a script changes its owner when
    // it joins, and positions are checked before sorting.
    aLibrary
        .addClass<TKelListObject, TKelObject>(QStringLiteral("TKELLISTOBJECT"), QStringLiteral("TKELOBJECT"))
        .constructor(QStringLiteral("constructor Create(aOwner: TKelObject); virtual"),
                     [](NativeCall &c) { return new TKelListObject(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("procedure Clear; virtual"),
                [](TKelListObject &l, NativeCall &c) {
                    // Only the listed items are checked, as the deleted ones are not the concern
                    // of Clear.
                    refuseFreeingEventObject(c, l, true, false);
                    l.Clear();
                })
        .method(QStringLiteral("procedure ClearDeleted; virtual"),
                [](TKelListObject &l, NativeCall &c) {
                    // The reverse of Clear: only the deleted items are checked, so a running event
                    // of a listed item does not block this call.
                    refuseFreeingEventObject(c, l, false, true);
                    l.ClearDeleted();
                })
        .method(QStringLiteral("procedure DeleteAll; virtual"),
                [](TKelListObject &l, NativeCall &c) {
                    // Both kinds are checked here, so either can refuse the call.
                    refuseFreeingEventObject(c, l, true, true);
                    l.DeleteAll();
                })
        .method(QStringLiteral("procedure Sort; virtual"), [](TKelListObject &l, NativeCall &) { l.Sort(); })
        .method(QStringLiteral("function GetChild: TKelItemObject; virtual"),
                [](TKelListObject &l, NativeCall &c) { c.setResult(l.GetChild()); })
        .method(QStringLiteral("procedure AddItem(aItem: TKelItemObject); virtual"),
                [](TKelListObject &l, NativeCall &c) {
                    // Nil is ignored quietly, unlike in the clipboard methods, where it raises.
                    TKelItemObject *item = c.get<TKelItemObject *>(0);
                    if (!item)
                        return;
                    // Owner was set when the item was created and has no setter for scripts.
                    // Taking in an item of another list would leave it with an Owner that can be
                    // freed before it.
                    if (item->Owner != &l)
                        c.raise(erCustomError,
                                QStringLiteral("An item can only join the list it was made for"));
                    // True for an item that is neither listed nor held by the list otherwise, that
                    // is, one the script has just made. An item the list already holds must skip
                    // this block, or it would get a second owner and be freed twice.
                    if (l.IndexOf(item) < 0 && !l.Holds(item)) {
                        // made by the script for this list: the list takes it over
                        c.adopt(0);
                        // Follows c.adopt(0), which ends the script's ownership; from here on the
                        // list's unique_ptr is the one that frees the item.
                        l.AdoptItem(std::unique_ptr<TKelItemObject>(item));
                    }
                    // Runs for new and known items alike: taking ownership and listing are
                    // separate steps.
                    l.AddItem(item);
                })
        .method(QStringLiteral("function AddItemType(aTypeObject: Word): TKelItemObject; virtual"),
                [](TKelListObject &l, NativeCall &c) { c.setResult(l.AddItemType(quint16(c.toInt(0)))); })
        .method(QStringLiteral("procedure DelItem(aIndex: Integer); virtual"),
                [](TKelListObject &l, NativeCall &c) { l.DelItem(int(c.toInt(0))); })
        .method(QStringLiteral("function FindType(aTypeObject: Word): TKelItemObject"),
                [](TKelListObject &l, NativeCall &c) { c.setResult(l.FindType(quint16(c.toInt(0)))); })
        .method(QStringLiteral("function Find(aFieldName, aValue: String): TKelItemObject"),
                [](TKelListObject &l, NativeCall &c) { c.setResult(l.Find(c.toString(0), c.toString(1))); })
        .method(QStringLiteral("procedure QuickSort(aFields: TMavFields; First, Last: Integer)"),
                [](TKelListObject &l, NativeCall &c) {
                    // The bounds are both inclusive, so the whole list is 0 to Count - 1.
                    const int first = int(c.toInt(1));
                    const int last = int(c.toInt(2));
                    // Fewer than two items need no sorting. This comes before the range check, so
                    // that sorting an empty list from 0 to -1 does nothing instead of raising.
                    if (first >= last)
                        return;
                    // Names the bound that is wrong, the first one if both are. With five items, 0
                    // to 5 reports 5 and -2 to 9 reports -2.
                    if (first < 0 || last >= l.Count())
                        throw EListError(
                            QStringLiteral("List index out of bounds (%1)").arg(first < 0 ? first : last));
                    // the active item stays active wherever it moves, as Sort keeps it
                    TKelItemObject *active = l.GetActiveObject();
                    // Works on positions and moves the items, so the active item, remembered above
                    // as a pointer, may be at another index afterwards.
                    l.QuickSort(c.get<TMavFields *>(0), first, last);
                    // Cleared so that SetActiveObject sees a change of object although the same
                    // item is put back; its position may be a new one after the sort.
                    l.ActiveObject = nullptr;
                    l.SetActiveObject(active);
                })
        .method(QStringLiteral("function SelectedCount: Integer"),
                [](TKelListObject &l, NativeCall &c) { c.setResult(l.SelectedCount()); })
        // the list's items are counted here (the list keeps them in no TList of its own)
        .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.Count()); })
        .property(QStringLiteral("DeletedCount"), QStringLiteral("Integer"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.DeletedCount()); })
        .property(QStringLiteral("Items"), QStringLiteral("TList"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(listItems(l, false)); })
        .property(QStringLiteral("Deleted"), QStringLiteral("TList"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(listItems(l, true)); })
        .property(QStringLiteral("Item"), QStringLiteral("TKelItemObject Integer"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.GetItem(int(c.toInt(0)))); })
        .property(QStringLiteral("DeletedItem"), QStringLiteral("TKelItemObject Integer"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.GetDeletedItem(int(c.toInt(0)))); })
        .property(
            QStringLiteral("IBN"), QStringLiteral("TKelItemObject String String"),
            [](TKelListObject &l, NativeCall &c) { c.setResult(l.GetIBN(c.toString(0), c.toString(1))); })
        .property(QStringLiteral("SortFields"), QStringLiteral("TMavFields"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.SortFields.get()); })
        .property(QStringLiteral("ActiveObject"), QStringLiteral("TKelItemObject"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.GetActiveObject()); })
        .property(QStringLiteral("ActiveNum"), QStringLiteral("Integer"),
                  [](TKelListObject &l, NativeCall &c) { c.setResult(l.ActiveNum); });

    // Adds to TKELOBJECT what a single record needs: its fields, its place in a list and its
    // children. FBN is the default property, so a script can write a field name in brackets
    // straight after the item.
    aLibrary
        .addClass<TKelItemObject, TKelObject>(QStringLiteral("TKELITEMOBJECT"), QStringLiteral("TKELOBJECT"))
        .constructor(QStringLiteral("constructor Create(aOwner: TKelObject); virtual"),
                     [](NativeCall &c) { return new TKelItemObject(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("procedure Remove; virtual"),
                [](TKelItemObject &o, NativeCall &) { o.Remove(); })
        .method(QStringLiteral("procedure ChangeField(aField: TMavField); virtual"),
                [](TKelItemObject &o, NativeCall &c) { o.ChangeField(changedField(c)); })
        .method(QStringLiteral("function GetUniqueValue(aFieldName, aValue: String): String; virtual"),
                [](TKelItemObject &o, NativeCall &c) {
                    // Both arguments are text, whatever the type of the field is.
                    c.setResult(o.GetUniqueValue(c.toString(0), c.toString(1)));
                })
        .property(
            QStringLiteral("Fields"), QStringLiteral("TMavFields"),
            [](TKelItemObject &o, NativeCall &c) { c.setResult(o.Fields.get()); },
            [](TKelItemObject &o, NativeCall &c) {
                TMavFields *from = c.get<TMavFields *>(0);
                // Assigning the item's own record would announce it as destroyed and then write it
                // over itself; nil leaves the item unchanged.
                if (!from || from == o.Fields.get())
                    return;
                // Declared outside the next statement because from may point into either of them,
                // and they must last until SetFields has returned.
                std::unique_ptr<TMavFields> readable, writable;
                // The inner call takes secrets out of a source that is a settings record, the
                // outer one puts missing ones back when the target is. From the settings to an
                // ordinary item, the copy in readable is written; from an ordinary record to the
                // settings, the completed copy in writable is.
                from = KelRecordToWrite(o.Fields.get(), KelScriptRecord(from, readable), writable);
                // Comes after the copies are made and before SetFields: the old fields must still
                // exist to be announced, and a script that kept one gets an error from now on.
                recordGoes(o.Fields.get());
                o.SetFields(from);
            })
        .property(QStringLiteral("RevertFields"), QStringLiteral("TMavFields"),
                  [](TKelItemObject &o, NativeCall &c) { c.setResult(o.RevertFields.get()); })
        .defaultProperty(
            QStringLiteral("FBN"), QStringLiteral("TMavField String"),
            [](TKelItemObject &o, NativeCall &c) { c.setResult(scriptField(&o, o.GetFBN(c.toString(0)))); })
        .property(QStringLiteral("Child"), QStringLiteral("TKelListObject"),
                  [](TKelItemObject &o, NativeCall &c) { c.setResult(o.GetChild()); })
        .property(QStringLiteral("VisualChildren"), QStringLiteral("Boolean"),
                  [](TKelItemObject &o, NativeCall &c) { c.setResult(o.GetVisualChildren()); })
        .property(
            QStringLiteral("Selected"), QStringLiteral("Boolean"),
            [](TKelItemObject &o, NativeCall &c) { c.setResult(o.Selected()); },
            [](TKelItemObject &o, NativeCall &c) { o.SetSelected(c.toBool(0)); })
        .property(
            QStringLiteral("Order"), QStringLiteral("TMavField"),
            [](TKelItemObject &o, NativeCall &c) { c.setResult(o.Order.get()); },
            [](TKelItemObject &o, NativeCall &c) {
                // Takes over the value alone: the item keeps its own Order field, and the field
                // given by the script stays the script's. Nil changes nothing.
                if (TMavField *from = c.get<TMavField *>(0))
                    o.Order->SetValue(from->GetValue());
            })
        .field(QStringLiteral("Inserted"), QStringLiteral("Boolean"), &TKelItemObject::Inserted);

    // The script methods of an object: declared for the compiler, with nothing behind them.
    aLibrary.addClass(QStringLiteral("TKELOBJECT"), QStringLiteral("TOBJECT"))
        .addProperty(QStringLiteral("Methods"), QStringLiteral("TKelIfps3MethodList"), PropAccess::Read);
    // Declared with a signature and no code. The list below returns such items by name, which is
    // what lets the compiler accept Methods, Method and Execute in one expression.
    aLibrary.addClass(QStringLiteral("TKELIFPS3METHODITEM"), QStringLiteral("TKELCUSTOMITEMOBJECT"))
        .addMethod(QStringLiteral("function Execute: Boolean"));
    aLibrary.addClass(QStringLiteral("TKELIFPS3METHODLIST"), QStringLiteral("TKELCUSTOMLISTOBJECT"))
        .addProperty(QStringLiteral("Method"), QStringLiteral("TKelIfps3MethodItem String"),
                     PropAccess::Read);
    // Declared without members and bound as abstract: a script can pass a model from one object to
    // another through db, but neither make nor inspect one.
    aLibrary.addClass(QStringLiteral("TMAVDBMODEL"), QStringLiteral("TOBJECT"));
    aLibrary.bindClass<TMavDBModel>(QStringLiteral("TMAVDBMODEL")).setAbstract();
    // This class and those after it add no members. They are registered so that the script classes
    // follow the C++ inheritance step by step, which casts and class tests in scripts depend on.
    aLibrary.addClass<TKelCustomListObject, TKelListObject>(QStringLiteral("TKELCUSTOMLISTOBJECT"),
                                                            QStringLiteral("TKELLISTOBJECT"));
    aLibrary.addClass<TKelCustomItemObject, TKelItemObject>(QStringLiteral("TKELCUSTOMITEMOBJECT"),
                                                            QStringLiteral("TKELITEMOBJECT"));
    // The stored lists and items of every project tree: scripts cast to them and to their bases.
    aLibrary.addClass<TKelTblListObject, TKelCustomListObject>(QStringLiteral("TKELTBLLISTOBJECT"),
                                                               QStringLiteral("TKELCUSTOMLISTOBJECT"));
    aLibrary.addClass<TKelTblItemObject, TKelCustomItemObject>(QStringLiteral("TKELTBLITEMOBJECT"),
                                                               QStringLiteral("TKELCUSTOMITEMOBJECT"));

    // A behaviour is made for one object, given as aData, and found there by its name through CBN.
    // Name is written through SetName, whereas TypeObject and ChildType are stored directly after
    // being cut to 16 bits.
    aLibrary.addClass<TKelCommon>(QStringLiteral("TKELCOMMON"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor Create(aData: TObject; aName: String); virtual"),
                     [](NativeCall &c) { return new TKelCommon(c.get<TKelObject *>(0), c.toString(1)); })
        .method(QStringLiteral("procedure New; virtual"), [](TKelCommon &o, NativeCall &) { o.New(); })
        .method(QStringLiteral("function GetCaption: String; virtual"),
                [](TKelCommon &o, NativeCall &c) { c.setResult(o.GetCaption()); })
        .method(QStringLiteral("procedure ChangeField(aField: TMavField); virtual"),
                [](TKelCommon &o, NativeCall &c) { o.ChangeField(changedField(c)); })
        .method(QStringLiteral("function SendMessage(aSender: TObject; aMessage: String; aMessageTime: "
                               "TKelMessageTime): Boolean; virtual"),
                [](TKelCommon &o, NativeCall &c) {
                    // Argument 2 goes through messageTime, so a number outside the enumeration is
                    // sent as atNow and not passed on as it is.
                    c.setResult(o.SendMessage(senderArg(c, 0), c.toString(1), messageTime(c, 2)));
                })
        // the object a behaviour belongs to is fixed when it is made
        .property(QStringLiteral("Data"), QStringLiteral("TKelObject"),
                  [](TKelCommon &o, NativeCall &c) { c.setResult(o.Data); })
        .property(QStringLiteral("Variables"), QStringLiteral("TMavFields"),
                  [](TKelCommon &o, NativeCall &c) { c.setResult(o.GetVariables()); })
        .property(
            QStringLiteral("TypeObject"), QStringLiteral("Word"),
            [](TKelCommon &o, NativeCall &c) { c.setResult(qint64(o.TypeObject)); },
            [](TKelCommon &o, NativeCall &c) { o.TypeObject = quint16(c.toInt(0)); })
        .property(
            QStringLiteral("ChildType"), QStringLiteral("Word"),
            [](TKelCommon &o, NativeCall &c) { c.setResult(qint64(o.ChildType)); },
            [](TKelCommon &o, NativeCall &c) { o.ChildType = quint16(c.toInt(0)); })
        .property(
            QStringLiteral("Name"), QStringLiteral("String"),
            [](TKelCommon &o, NativeCall &c) { c.setResult(o.Name); },
            [](TKelCommon &o, NativeCall &c) { o.SetName(c.toString(0)); })
        .field(QStringLiteral("VisualChildren"), QStringLiteral("Boolean"), &TKelCommon::VisualChildren);

    // The behaviours of an object as a list: by position through Common, by name through Find and
    // CommonByName. SetVariables and GetVariables are bound as methods, so a script calls them
    // with the name as an argument.
    aLibrary.addClass<TKelCommonList>(QStringLiteral("TKELCOMMONLIST"), QStringLiteral("TLIST"))
        .constructor(QStringLiteral("constructor Create(aOwner: TKelObject); virtual"),
                     [](NativeCall &c) { return new TKelCommonList(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("function Find(aName: String): TKelCommon"),
                [](TKelCommonList &l, NativeCall &c) { c.setResult(l.Find(c.toString(0))); })
        .method(QStringLiteral("function SendMessage(aSender: TObject; aMessage: String; aMessageTime: "
                               "TKelMessageTime): Boolean"),
                [](TKelCommonList &l, NativeCall &c) {
                    // Reads its arguments with the same helpers as TKELCOMMON, so a message means
                    // the same whether it is sent to one behaviour or to the list.
                    c.setResult(l.SendMessage(senderArg(c, 0), c.toString(1), messageTime(c, 2)));
                })
        .method(QStringLiteral("function ChildType: Word"),
                [](TKelCommonList &l, NativeCall &c) { c.setResult(qint64(l.ChildType())); })
        .method(QStringLiteral("procedure LoadAll"), [](TKelCommonList &l, NativeCall &) { l.LoadAll(); })
        .method(
            QStringLiteral("procedure SetVariables(aName: String; const Value: TMavField)"),
            [](TKelCommonList &l, NativeCall &c) { l.SetVariables(c.toString(0), c.get<TMavField *>(1)); })
        .method(QStringLiteral("function GetVariables(aName: String): TMavField"),
                [](TKelCommonList &l, NativeCall &c) { c.setResult(l.GetVariables(c.toString(0))); })
        .property(QStringLiteral("Loaded"), QStringLiteral("Boolean"),
                  [](TKelCommonList &l, NativeCall &c) { c.setResult(l.Loaded); })
        .property(QStringLiteral("Owner"), QStringLiteral("TKelObject"),
                  [](TKelCommonList &l, NativeCall &c) { c.setResult(l.Owner); })
        .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                  [](TKelCommonList &l, NativeCall &c) { c.setResult(l.Count()); })
        .property(QStringLiteral("Common"), QStringLiteral("TKelCommon Integer"),
                  [](TKelCommonList &l, NativeCall &c) { c.setResult(l.GetCommon(int(c.toInt(0)))); })
        .property(QStringLiteral("CommonByName"), QStringLiteral("TKelCommon String"),
                  [](TKelCommonList &l, NativeCall &c) { c.setResult(l.GetCommonByName(c.toString(0))); });
}

// Registers projects and the list that holds them. The two ways to make a project differ in
// ownership: Create only points at a list, while AddProject takes the list over.
void SIRegister_unit_keludllreg(ScriptLibrary &aLibrary, bool)
{
    aLibrary.addClass<TKelProject>(QStringLiteral("TKELPROJECT"), QStringLiteral("TLIST"))
        .constructor(QStringLiteral("constructor Create(aProjects: TKelListObject)"),
                     [](NativeCall &c) {
                         // a freed list raises here, before there is a project to lose
                         TKelListObject *list = c.get<TKelListObject *>(0);
                         auto *project = new TKelProject;
                         // Sets Obj and not OwnedObj, so a project made this way does not free the
                         // list; whoever owned it before still does.
                         project->Obj = list;
                         return project;
                     })
        .field(QStringLiteral("Name"), QStringLiteral("String"), &TKelProject::Name)
        // a project's root is its add-in's: a script cannot swap it for an object it frees
        .property(QStringLiteral("Obj"), QStringLiteral("TKelListObject"),
                  [](TKelProject &p, NativeCall &c) { c.setResult(p.Obj); });
    aLibrary.addClass<TKelProjectList>(QStringLiteral("TKELPROJECTLIST"), QStringLiteral("TLIST"))
        .method(QStringLiteral("function AddProject(aProject: TKelListObject; aName: String): TKelProject"),
                [](TKelProjectList &l, NativeCall &c) {
                    // a list the script made is the program's from now on: a project outlives the script;
                    // one of the program's goes with its owner, and the project would keep it
                    TKelListObject *list = c.get<TKelListObject *>(0);
                    // Nil is let through and gives a project without a list. Any other list must
                    // still be the script's own, since ownership can be handed over only by the
                    // one who has it.
                    if (list && !c.scriptOwned(0))
                        c.raise(erCustomError,
                                QStringLiteral("The list belongs to another object and cannot be a project"));
                    // Ends the script's ownership before the project takes the list. If both kept
                    // it, the list would be freed once with the script and once with the project.
                    c.adopt(0);
                    TKelProject *project = l.AddProject(list, c.toString(1));
                    // OwnedObj is what frees the list later; Obj alone would only refer to it.
                    // Without a list there is nothing to own.
                    if (list)
                        project->OwnedObj.reset(list);
                    c.setResult(project);
                })
        .defaultProperty(QStringLiteral("Project"), QStringLiteral("TKelListObject String"),
                         [](TKelProjectList &l, NativeCall &c) { c.setResult(l.GetProject(c.toString(0))); })
        .property(QStringLiteral("Setting"), QStringLiteral("TMavField String"),
                  [](TKelProjectList &l, NativeCall &c) {
                      // The name asked for decides: a secret one gives nil without a lookup, so
                      // the script cannot tell whether such a setting exists.
                      const QString name = c.toString(0);
                      c.setResult(KelIsSecretSetting(name) ? nullptr : l.GetSetting(name));
                  });
}

// Registers the behaviours that work on database tables, each base before the classes derived from
// it. The properties are getters, so a script can see which database, table and class are used but
// not redirect them.
void SIRegister_keludbcommon(ScriptLibrary &aLibrary)
{
    aLibrary.addClass<TKelCCItem, TKelCommon>(QStringLiteral("TKELCCITEM"), QStringLiteral("TKELCOMMON"));
    aLibrary.addClass<TKelCCList, TKelCommon>(QStringLiteral("TKELCCLIST"), QStringLiteral("TKELCOMMON"));
    aLibrary.addClass<TKelCCOpenList, TKelCCList>(QStringLiteral("TKELCCOPENLIST"),
                                                  QStringLiteral("TKELCCLIST"));
    // Declared by name and bound without members, so that LOADSELECT has a type to return; being
    // abstract, it cannot be made by a script.
    aLibrary.addClass(QStringLiteral("TMAVSELECTOR"), QStringLiteral("TOBJECT"));
    aLibrary.bindClass<TMavSelector>(QStringLiteral("TMAVSELECTOR")).setAbstract();
    aLibrary
        .addClass<TKelCdbList, TKelCCOpenList>(QStringLiteral("TKELCDBLIST"),
                                               QStringLiteral("TKELCCOPENLIST"))
        .property(QStringLiteral("DATABASE"), QStringLiteral("TMAVDBMODEL"),
                  [](TKelCdbList &l, NativeCall &c) { c.setResult(l.GetDatabase()); })
        .property(QStringLiteral("LOADSELECT"), QStringLiteral("TMAVSELECTOR"),
                  [](TKelCdbList &l, NativeCall &c) { c.setResult(l.LoadSelect.get()); })
        .property(QStringLiteral("TABLEDEF"), QStringLiteral("TKELTBLDEFITEM"),
                  [](TKelCdbList &l, NativeCall &c) { c.setResult(definitionItem(l.GetTableDef())); })
        // the name of the class whose table the rows live in; the add-in's to choose
        .property(QStringLiteral("TBLCLASS"), QStringLiteral("STRING"), [](TKelCdbList &l, NativeCall &c) {
            // TblClass is optional, so it is tested before it is dereferenced. A list without one
            // reads as an empty string.
            c.setResult(l.TblClass ? KelClassName(*l.TblClass) : QString());
        });
    aLibrary.addClass<TKelCdbItem, TKelCCItem>(QStringLiteral("TKELCDBITEM"), QStringLiteral("TKELCCITEM"))
        .property(QStringLiteral("DATABASE"), QStringLiteral("TMAVDBMODEL"),
                  [](TKelCdbItem &o, NativeCall &c) { c.setResult(o.GetDatabase()); })
        .property(QStringLiteral("TABLEDEF"), QStringLiteral("TKELTBLDEFITEM"),
                  [](TKelCdbItem &o, NativeCall &c) { c.setResult(definitionItem(o.GetTableDef())); })
        .property(QStringLiteral("TBLCLASS"), QStringLiteral("STRING"), [](TKelCdbItem &o, NativeCall &c) {
            // Unlike a list, an item without a chosen class falls back on its own: typeid of the
            // reference gives the class it really has, so a plain TKelCdbItem reads as
            // TKelCdbItem.
            c.setResult(KelClassName(o.TblClass.value_or(std::type_index(typeid(o)))));
        });
    // The list and the item form derive from different bases, so CONNECTION has to be bound on
    // each of them separately.
    aLibrary
        .addClass<TKelCNotSaveList, TKelCCOpenList>(QStringLiteral("TKELCNOTSAVELIST"),
                                                    QStringLiteral("TKELCCOPENLIST"))
        .method(QStringLiteral("function CONNECTION : TKELITEMOBJECT"),
                [](TKelCNotSaveList &l, NativeCall &c) { c.setResult(l.Connection()); });
    aLibrary
        .addClass<TKelCNotSaveItem, TKelCCItem>(QStringLiteral("TKELCNOTSAVEITEM"),
                                                QStringLiteral("TKELCCITEM"))
        .method(QStringLiteral("function CONNECTION : TKELITEMOBJECT"),
                [](TKelCNotSaveItem &o, NativeCall &c) { c.setResult(o.Connection()); });
}
