// Business object model: the tree of item objects (one thing with named, typed attributes and,
// lazily, a child list) and list objects (ordered items with an active item, selection flags,
// deleted items and a sort order); behaviour objects attached per type number and the messages
// by which an object announces its operations to them; the factories of behaviour objects.
// Storage of the tree in the layout database: keluobjstore.cpp (generic tables) and
// kelutbllist.h (lists kept in tables of their own).
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "utbfields.h"

class TMavDBModel;
class TMavField;
class TMavFields;
class TMavSelector;
class TKelObject;
class TKelItemObject;
class TKelListObject;
class TKelCommon;
class TKelCommonList;
class TKelLibrary;
class TKelLibSettingItem;

enum TKelWay { owUp = 0, owDown = 1 };
// atNow: a plain notification; atBefore: about to happen, may be vetoed; atAfter: has happened.
enum TKelMessageTime { atNow = 0, atBefore = 1, atAfter = 2 };

using TEChangeObject = std::function<void(TKelObject *aObject)>;
using TEKelItemObject = std::function<void(TKelItemObject *hTbObject)>;
using TEChangeActiveObject = std::function<void(TKelItemObject *hTbObject, int hRow)>;
using TEChangeKelItemObject = std::function<void(TKelItemObject *hTbObject, TMavField *hField)>;
using TEChangeRowCount = std::function<void(int hCount)>;
using TKelFieldEvent = std::function<void(TMavField *aField)>;

// A handler that few objects are given, kept aside: an object without one holds a null pointer
// instead of a whole function object (a data list holds a million item objects). Assigned,
// tested and copied out as the function it holds; called through Get.
template <class F> class TKelAsideEvent
{
public:
    TKelAsideEvent() = default;
    TKelAsideEvent(const TKelAsideEvent &aOther) { *this = aOther; }
    TKelAsideEvent &operator=(const TKelAsideEvent &aOther)
    {
        if (this != &aOther)
            assign(F(aOther.Get()));
        return *this;
    }
    TKelAsideEvent &operator=(std::nullptr_t)
    {
        if (m_handler)
            *m_handler = nullptr;
        return *this;
    }
    template <class G>
    requires(!std::is_same_v<std::remove_cvref_t<G>, TKelAsideEvent> &&
             std::is_constructible_v<F, G &&>) TKelAsideEvent &
    operator=(G &&aHandler)
    {
        assign(F(std::forward<G>(aHandler)));
        return *this;
    }
    explicit operator bool() const { return m_handler && *m_handler; }
    operator F() const { return Get(); }
    const F &Get() const
    {
        static const F none;
        return m_handler ? *m_handler : none;
    }

private:
    // The block, once made, is kept and assigned in place, as a function object member would be.
    void assign(F &&aHandler)
    {
        if (m_handler)
            *m_handler = std::move(aHandler);
        else if (aHandler)
            m_handler = std::make_unique<F>(std::move(aHandler));
    }
    std::unique_ptr<F> m_handler;
};

// The sender of a message: none, an object, a behaviour object, a select builder or a row record.
class TKelSender
{
public:
    TKelSender() = default;
    TKelSender(std::nullptr_t) {}
    TKelSender(TKelObject *aObject) : m_object(aObject) {}
    TKelSender(TKelCommon *aCommon) : m_common(aCommon) {}
    TKelSender(TMavSelector *aSelector) : m_selector(aSelector) {}
    TKelSender(TMavFields *aRow) : m_row(aRow) {}
    TKelObject *Object() const { return m_object; }
    TKelCommon *Common() const { return m_common; }
    TMavSelector *Selector() const { return m_selector; }
    TMavFields *Row() const { return m_row; }

private:
    TKelObject *m_object = nullptr;
    TKelCommon *m_common = nullptr;
    TMavSelector *m_selector = nullptr;
    TMavFields *m_row = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Behaviour objects

// What an object of a type number can do: made by a factory (TKelMethod) per type number and
// attached to the object's behaviour list; told of every operation by SendMessage.
class TKelCommon
{
public:
    TKelCommon(TKelObject *aData, const QString &aName);
    virtual ~TKelCommon();
    TKelCommon(const TKelCommon &) = delete;
    TKelCommon &operator=(const TKelCommon &) = delete;

    TKelObject *Data = nullptr; // the object this behaviour belongs to; not owned
    quint16 TypeObject = 0;
    QString Name;          // lower case; the key of GetCBN
    quint16 ChildType = 0; // type of the children of objects with this behaviour; 0 = none
    bool VisualChildren = false;

    virtual void SetData(TKelObject *aData) { Data = aData; }
    virtual TMavField *GetVariable(const QString &aName);
    virtual void SetVariable(const QString &aName, TMavField *aValue);
    // Subclasses add their variables here (called when the record is first made).
    virtual void CreateVariables() {}
    virtual void ChangeVariable(TMavField *) {}
    // Called by the owner item's New: add attributes to the owner's Fields, set defaults.
    virtual void New() {}
    virtual QString GetCaption() { return {}; }
    // An attribute of the owner changed while change tracking is on.
    virtual void ChangeField(TMavField *) {}
    // True lets the operation go on; a veto is False (report the reason first).
    virtual bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime);

    void SetName(const QString &aName) { Name = aName.toLower(); }
    // The published variables, made on first use.
    TMavFields *GetVariables();
    bool HasVariables() const { return m_variables != nullptr; }

private:
    std::unique_ptr<TMavFields> m_variables;
};

// Destroys an object made in storage its owner holds: the owner's block holds it, no heap block
// of its own is freed.
template <class T> struct TKelInPlaceDelete {
    void operator()(T *aObject) const { std::destroy_at(aObject); }
};

// Frees an object made on the heap, or only destroys the one made in its owner's block (InPlace).
// A heap object may be assigned in place of the owner's one.
template <class T> struct TKelMaybeInPlaceDelete {
    TKelMaybeInPlaceDelete() = default;
    explicit TKelMaybeInPlaceDelete(bool aInPlace) : InPlace(aInPlace) {}
    TKelMaybeInPlaceDelete(std::default_delete<T>) {}
    void operator()(T *aObject) const
    {
        if (InPlace)
            std::destroy_at(aObject);
        else
            delete aObject;
    }
    bool InPlace = false;
};

// The behaviour objects of one object; owns them.
class TKelCommonList
{
public:
    explicit TKelCommonList(TKelObject *aOwner);
    virtual ~TKelCommonList();
    TKelCommonList(const TKelCommonList &) = delete;
    TKelCommonList &operator=(const TKelCommonList &) = delete;

    TKelObject *Owner = nullptr;
    bool Loaded = false;

    // Attaches one behaviour object per factory name that accepts the owner (registry order).
    // An exception from a factory leaves Loaded False, so the next call adds what is missing.
    void LoadAll();
    // The event script of the owner's type runs first; then every entry is asked, even after a
    // veto; the answer is the AND of all answers.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime);
    int Count() const { return int(size()); }
    TKelCommon *GetCommon(int aIndex) const; // EListError for a bad index
    TKelCommon *Find(const QString &aName) const;
    TKelCommon *GetCommonByName(const QString &aName) const { return Find(aName); }
    // Largest non-zero ChildType of the entries.
    quint16 ChildType() const;
    // The last entry's answer that is not nullptr wins.
    TMavField *GetVariables(const QString &aName);
    void SetVariables(const QString &aName, TMavField *aValue);
    void GetDefaultAction() {}
    // Appends a behaviour object made outside the registry (owned from now on).
    TKelCommon *Add(std::unique_ptr<TKelCommon> aCommon);

private:
    TKelCommon *at(size_t aIndex) const { return aIndex == 0 ? m_first.get() : m_more[aIndex - 1].get(); }
    size_t size() const { return m_first ? 1 + m_more.size() : 0; }
    void append(std::unique_ptr<TKelCommon> aCommon);

    // Most objects have one behaviour object: it is held here, the others after it in m_more.
    std::unique_ptr<TKelCommon> m_first;
    std::vector<std::unique_ptr<TKelCommon>> m_more;
    bool m_loading = false;
};

// Factory of the behaviour objects of one type number, registered by an add-in.
class TKelMethod
{
public:
    TKelMethod() = default;
    virtual ~TKelMethod();
    TKelMethod(const TKelMethod &) = delete;
    TKelMethod &operator=(const TKelMethod &) = delete;

    QString Name; // lower case: the name of the behaviour objects it makes
    quint16 TypeObject = 0;
    TKelLibrary *Library = nullptr; // set on registration; not owned

    void SetName(const QString &aName) { Name = aName.toLower(); }
    // A new behaviour object for the object. The base has none to make and aborts.
    virtual std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject);
    // The add-in's setting items, or nullptr (the base).
    virtual TKelLibSettingItem *CreateSettingItems() { return nullptr; }
    // Base: the object's type number is this factory's.
    virtual bool CanCreateTo(TKelObject *aObject);
};

// ---------------------------------------------------------------------------------------------
// The object tree

// One stored attribute as a load reads it: its "keldata" row, and for a memo its "kelmemo" rows.
struct TKelStoredAttribute {
    qint32 Ident = 0;
    qint32 Parent = 0; // the item
    QString Name;
    QString Value;
    QString Memo;
    int MemoRows = 0;
};

// What every node has: parent, identifier, type number, behaviour objects, layout database.
class TKelObject
{
public:
    explicit TKelObject(TKelObject *aOwner);
    virtual ~TKelObject();
    TKelObject(const TKelObject &) = delete;
    TKelObject &operator=(const TKelObject &) = delete;

    bool CanChanging = true; // field changes mark the object changed; off while loading
    bool Changed = false;
    bool IsRaised = true;
    TKelObject *Owner = nullptr; // the parent; not owned
    qint32 ID = 0;
    quint16 TypeObject = 0;

private:
    // Every object has its behaviour list: it lives in the object's own block.
    alignas(TKelCommonList) std::byte m_commonSlot[sizeof(TKelCommonList)];

public:
    std::unique_ptr<TKelCommonList, TKelInPlaceDelete<TKelCommonList>> Common;
    TKelAsideEvent<TEChangeObject> OnChangeObject;
    TMavDBModel *Db = nullptr; // not owned; normally set on a root only
    TKelAsideEvent<TEChangeObject> OnApplyEdit;
    TKelAsideEvent<TEChangeObject> OnRefresh;

    // No base caption: aborts.
    virtual QString GetCaption();
    virtual bool GetChanged() { return Changed; }
    // Asks "Changed"; on True stores the flag, and a True value marks every ancestor.
    virtual void SetChanged(bool aValue);
    virtual void SetVariables(const QString &aName, TMavField *aValue);
    virtual TMavField *GetVariables(const QString &aName);
    virtual void Save() {}
    virtual void Load() {}
    virtual void New() {}
    virtual void Delete() {}
    virtual void BeginEdit() {}
    virtual bool ApplyEdit();
    virtual void RevertEdit() {}
    virtual TKelObject *GetObject(const QString &) { return nullptr; }
    virtual TKelObject *GetObjectByType(quint16, TKelWay) { return nullptr; }
    // Asks the nearest ancestor with an OnChangeObject handler to show aNewObject.
    virtual void ChangeObject(TKelObject *aNewObject);
    virtual void RefreshObject();
    virtual void CopyFrom(TKelObject *) {}

    // Loads the behaviour objects (once) and returns them; a failing factory is logged.
    TKelCommonList *GetCommon();
    // Db, else the parent's.
    TMavDBModel *GetDb() const;
    TKelCommon *GetCBN(const QString &aName);
    TKelCommon *CBN(const QString &aName) { return GetCBN(aName); }
    TMavField *AddVariable(const QString &aVarName, TMavFieldType aType);
    void DelVariable(const QString &aVarName);
    // GetCommon()->SendMessage.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime);
    // Expires when the object is destroyed (see TWatchedPtr).
    std::weak_ptr<const void> Liveness();

private:
    std::shared_ptr<const void> m_alive; // made on the first Liveness()
};

// An item's "order" field, used as a pointer to it. A number given by the item's NumberAfter
// before anyone asked for the field is kept as a number and written into the field on its first
// access (most rows of a large list are never asked); the field then holds what writing the
// number at once would have left. The field lives in the item's block; it goes with this.
class TKelOrderField
{
public:
    explicit TKelOrderField(TMavField *aField) : m_field(aField) {}
    ~TKelOrderField() { std::destroy_at(m_field); }
    TKelOrderField(const TKelOrderField &) = delete;
    TKelOrderField &operator=(const TKelOrderField &) = delete;

    TMavField *get() const
    {
        m_handedOut = true;
        if (m_pending)
            flush();
        return m_field;
    }
    TMavField *operator->() const { return get(); }
    TMavField &operator*() const { return *get(); }
    explicit operator bool() const { return true; }

private:
    friend class TKelItemObject;
    void flush() const;

    TMavField *m_field;
    mutable qint64 m_number = 0;
    mutable bool m_pending = false;   // m_number is still to be written
    mutable bool m_handedOut = false; // someone has had the field
};

// One thing: a record of attributes and, on demand, one child list.
class TKelItemObject : public TKelObject
{
public:
    explicit TKelItemObject(TKelObject *aOwner);
    ~TKelItemObject() override;

    QList<qint32> IDs; // per attribute index: the storage row of that attribute
    std::unique_ptr<TKelListObject> Child;
    std::unique_ptr<TMavFields> RevertFields; // only between BeginEdit and ApplyEdit/RevertEdit

private:
    // The first record lives in the item's own block; one assigned later is a heap block.
    alignas(TMavFields) std::byte m_fieldsSlot[sizeof(TMavFields)];

public:
    std::unique_ptr<TMavFields, TKelMaybeInPlaceDelete<TMavFields>> Fields;
    TKelAsideEvent<TKelFieldEvent> OnChangeField;

private:
    // Every item has its "order" field: it lives in the item's own block.
    alignas(TMavIntegerField) std::byte m_orderSlot[sizeof(TMavIntegerField)];

public:
    // integer field "order": position among the siblings
    TKelOrderField Order;
    bool Inserted = false; // never stored: the next save inserts it

    QString GetCaption() override;
    void SetVariables(const QString &aName, TMavField *aValue) override;
    TMavField *GetVariables(const QString &aName) override;
    void Save() override;
    void Load() override;
    void New() override;
    void Delete() override;
    void BeginEdit() override;
    // Takes a new item into its list, numbers Order after its predecessor and drops the edit
    // copy. False when a behaviour object vetoes; EAbort without BeginEdit.
    bool ApplyEdit() override;
    // Restores the edit copy. A new item that was never applied is discarded by its list: it
    // stays valid until the list's ClearDeleted, Clear or destruction, but belongs to nothing.
    void RevertEdit() override;
    TKelObject *GetObject(const QString &aDir) override;
    TKelObject *GetObjectByType(quint16 aTypeObject, TKelWay aWay) override;
    void CopyFrom(TKelObject *aKelObject) override;

    // The child list: made and loaded on first use when the behaviour objects declare a child
    // type; nullptr otherwise. Owned by this item.
    virtual TKelListObject *GetChild();
    // DelItem in the parent list; an item the list does not hold is discarded by it.
    virtual void Remove();
    virtual void ClearChildren();
    virtual void ChangeField(TMavField *aField);
    virtual QString GetUniqueValue(const QString &aFieldName, const QString &aValue);

    TMavField *GetFBN(const QString &aName) const;
    TMavField *FBN(const QString &aName) const { return GetFBN(aName); }
    qint32 GetIDs(int aIndex) const { return aIndex >= 0 && aIndex < IDs.size() ? IDs[aIndex] : 0; }
    void SetIDs(int aIndex, qint32 aValue);
    bool GetBoolean(int aBit) const { return (m_flags >> aBit) & 1; }
    void SetBoolean(int aBit, bool aValue);
    bool Selected() const { return GetBoolean(1); }
    void SetSelected(bool aValue) { SetBoolean(1, aValue); }
    bool GetVisualChildren();
    bool VisualChildren() { return GetVisualChildren(); }
    // Numbers the item one after aPrevious (1 without one), as Order->SetInteger would.
    void NumberAfter(const TKelItemObject *aPrevious);
    // Replaces the record with a copy of aFields; every attribute reports to ChangeField.
    void SetFields(TMavFields *aFields);
    // The parent list, or nullptr.
    TKelListObject *ParentList() const;

protected:
    void bindFields();
    void unbindFields();

    // Listed in its parent list's Items (kept by the list).
    bool IsListed() const { return m_listed; }

private:
    friend class TKelListObject;
    quint8 m_flags = 0;
    bool m_listed = false;
    // The ancestors that were unchanged when a new item's edit began: a revert leaves them so.
    std::vector<TKelObject *> m_unchangedOwners;
    bool m_ownersNoted = false;
    // Attribute rows that the list's load read for all its items at once; the item's load takes
    // them instead of asking the database again.
    const TKelStoredAttribute *m_preloaded = nullptr;
    qsizetype m_preloadedCount = 0;
};

// An ordered list of items with an active item, deleted items and a sort order. Owns every
// item it made or was given: listed, deleted, and new ones not yet applied.
class TKelListObject : public TKelObject
{
public:
    explicit TKelListObject(TKelObject *aOwner);
    ~TKelListObject() override;

    int ActiveNum = -1;
    TEKelItemObject OnDelItem;
    TEKelItemObject OnAddItem;
    TEChangeActiveObject OnChangeActive;
    TEChangeRowCount OnChangeRowCount;
    std::unique_ptr<TMavFields> SortFields; // per key: the wanted Compare for an item that comes first
    TKelItemObject *ActiveObject = nullptr;

    QString GetCaption() override;
    void Save() override;
    void Load() override;
    void New() override;
    void Delete() override;
    TKelObject *GetObject(const QString &aDir) override;
    TKelObject *GetObjectByType(quint16 aTypeObject, TKelWay aWay) override;

    virtual void Clear();
    virtual void ClearDeleted();
    // A new item of this list, not listed yet (ApplyEdit lists it); owned by the list.
    virtual TKelItemObject *GetChild();
    // Lists an item this list owns (new or deleted); an item already listed stays where it is.
    virtual void AddItem(TKelItemObject *aItem);
    virtual TKelItemObject *AddItemType(quint16 aTypeObject);
    // Moves the item to Deleted unless a behaviour object vetoes "Delete"; keeps the active item.
    virtual void DelItem(int aIndex);
    virtual void DeleteAll();
    virtual void Sort();

    // Takes ownership of an item made for this list (its Owner must be this list); not listed.
    TKelItemObject *AdoptItem(std::unique_ptr<TKelItemObject> aItem);
    int Count() const { return int(m_items.size()); }
    int DeletedCount() const { return int(m_deleted.size()); }
    TKelItemObject *GetItem(int aIndex) const; // EListError for a bad index
    TKelItemObject *Item(int aIndex) const { return GetItem(aIndex); }
    TKelItemObject *GetDeletedItem(int aIndex) const; // EListError for a bad index
    TKelItemObject *DeletedItem(int aIndex) const { return GetDeletedItem(aIndex); }
    int IndexOf(const TKelItemObject *aItem) const;
    TKelItemObject *GetActiveObject() const;
    void SetActiveObject(TKelItemObject *aItem);
    void SetActiveNum(int aIndex);
    // First item whose attribute equals the value ignoring case.
    TKelItemObject *Find(const QString &aFieldName, const QString &aValue) const;
    // The same, compared exactly.
    TKelItemObject *GetIBN(const QString &aFieldName, const QString &aValue) const;
    TKelItemObject *IBN(const QString &aFieldName, const QString &aValue) const
    {
        return GetIBN(aFieldName, aValue);
    }
    TKelItemObject *FindType(quint16 aTypeObject) const;
    int SelectedCount() const;
    void QuickSort(TMavFields *aFields, int aFirst, int aLast);
    // Item A comes before item B: the first sort field on which they differ decides.
    bool OrderOK(TMavFields *aFields, TKelItemObject *aA, TKelItemObject *aB) const;

    // A new, deleted or discarded item the list holds but does not list.
    bool Holds(const TKelItemObject *aItem) const;
    // A new item that will never be listed: kept (valid) until ClearDeleted, Clear or destruction.
    void Discard(TKelItemObject *aItem);

    // A list of references to items of other lists (the objects an action stock's commands apply
    // to): it never frees, re-parents or unlists them. Clear, DelItem and the destructor only
    // drop references; it takes no items of its own. EAbort when the list already holds items.
    void AddReference(TKelItemObject *aItem);
    // Drops every reference, last first.
    void ClearReferences();
    bool IsReferenceList() const { return m_references; }

protected:
    // The factory of the list's items: a new item with this list as parent, owned by the caller.
    virtual std::unique_ptr<TKelItemObject> NewItem();
    // Whether an ancestor item stored in the same table as this list's items has the identifier
    // (a stored cycle of parents, which would make the tree endless).
    bool AncestorHasId(qint32 aID) const;
    // The table that holds this list's items.
    virtual QString StorageName() const { return QStringLiteral("kelitems"); }

private:
    using ItemVector = std::vector<std::unique_ptr<TKelItemObject>>;
    static std::unique_ptr<TKelItemObject> take(ItemVector &aFrom, const TKelItemObject *aItem);
    ItemVector m_items;
    ItemVector m_deleted;
    ItemVector m_pending;      // made by GetChild/AdoptItem, not applied yet
    ItemVector m_discarded;    // reverted before they were ever applied
    bool m_references = false; // m_items are references (AddReference)
};

// The first item of the list whose ID equals aID.
TKelItemObject *FindById(TKelListObject *aList, qint32 aID);

// The layout-database transaction of a save or delete. The outermost save or delete that finds
// no transaction open begins one on the tree's database when setting save_property bit 0 asks
// for it (or aForce), and records the stored state (identifier, new and changed flags, row
// identifiers) of every object the save writes. Finish commits; when any write of the save
// failed (each failure is reported through ErrRaise first), it rolls back instead and gives every
// object its recorded state back, so nothing counts as stored that is not in the database. An
// exception that leaves the scope rolls back the same way.
class TKelSaveTransaction
{
public:
    explicit TKelSaveTransaction(TKelObject *aObject, bool aForce = false);
    ~TKelSaveTransaction();
    TKelSaveTransaction(const TKelSaveTransaction &) = delete;
    TKelSaveTransaction &operator=(const TKelSaveTransaction &) = delete;

    bool Opened() const { return m_opened; }
    // True when the work is stored (committed, or nothing failed inside an outer transaction).
    bool Finish();

    // Records an object's stored state before a save changes it (when a transaction records).
    static void Remember(TKelObject *aObject);
    // Marks the running save failed.
    static void Fail();
    static bool Failed();

private:
    void rollBack();
    TMavDBModel *m_db = nullptr;
    bool m_opened = false;
};

// Creates the generic tables "kelitems", "keldata" and "kelmemo" (with their indexes) when the
// database lacks them; checked once per database object. EAbort when the database cannot tell
// its tables (a lost connection) or cannot create them.
void KelCheckGenericTables(TMavDBModel *aDb);
