// Non-visual object base: a small object model of its own (an object with a parent, caption,
// variables, changed/saved flags and hooks; an object holding one typed record; a list of them
// with deleted items, an active item, search, unique values and sorting) and a nested progress
// reporter. The field-bound list controls take a TTbListObject as their list source.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "tbaction.h"

class TMavField;
class TMavFields;
class TStream;
class TTbObject;
class TTbSimpleObject;
class TTbListObject;
class TDbcProgress;

// Scoped, so that it lives beside the error object's TKelRaiseType (same names, same values).
enum class TTerminateType { ttStatus, ttError, ttWarning, ttCaution };

// Set of TTerminateType (bit n = value n), the same bits as the error object's raise flags.
class TSetTerminateType
{
public:
    TSetTerminateType() = default;
    TSetTerminateType(std::initializer_list<TTerminateType> values)
    {
        for (auto v : values)
            Include(v);
    }
    bool Contains(TTerminateType v) const { return m_bits & (1u << unsigned(v)); }
    void Include(TTerminateType v) { m_bits |= 1u << unsigned(v); }
    void Exclude(TTerminateType v) { m_bits &= ~(1u << unsigned(v)); }
    unsigned Bits() const { return m_bits; }
    bool operator==(const TSetTerminateType &) const = default;

private:
    unsigned m_bits = 0;
};

// Declared for the users of the unit; nothing here reads it.
enum TObjectMode { omNone, omInsert, omUpdate };

using TObjError =
    std::function<void(TTbObject *hObject, const QString &hError, TSetTerminateType aTerminate)>;
// Message-dialog hook: the dialog type and button set are the platform's codes, passed through.
using TTbDldObject =
    std::function<void(const QString &Msg, int DlgType, unsigned Buttons, int HelpCtx, quint16 &hResult)>;
using TChangeObject = std::function<void(TTbObject *hControler)>;
using TEvntSimpleObject = std::function<void(TTbSimpleObject *Sender)>;
using TETbSimpleObject = std::function<void(TTbSimpleObject *hTbObject)>;
using TChangeTbSimpleObject = std::function<void(TTbSimpleObject *hTbObject, TMavField *hField)>;
using TChangeActiveObject = std::function<void(TTbSimpleObject *hTbObject, int hRow)>;
using TChangeRowCount = std::function<void(int hCount)>;
using TEvntProgress = std::function<void(TTbObject *Sender, const QString &aCaption, int aValue, int aCount)>;
using TTbFieldEvent = std::function<void(TMavField *Field)>;

// Class references: a factory of the class, and a test "is of the class or a descendant".
using TTbObjectClass = std::function<std::unique_ptr<TTbObject>(TTbObject *aParent)>;
using TTbSimpleObjectClass = std::function<std::unique_ptr<TTbSimpleObject>(TTbObject *aParent)>;
using TTbClassTest = std::function<bool(const TTbObject *aObject)>;

template <class T> TTbClassTest TbIsClass()
{
    return [](const TTbObject *o) { return dynamic_cast<const T *>(o) != nullptr; };
}

// The base object. The parent is never owned; the command list is.
class TTbObject
{
public:
    explicit TTbObject(TTbObject *aParent);
    virtual ~TTbObject();
    TTbObject(const TTbObject &) = delete;
    TTbObject &operator=(const TTbObject &) = delete;

    TTbObject *Parent = nullptr;
    TChangeObject OnChangeControler;
    TObjError OnObjError;
    qint32 StreamTag = 0;
    std::unique_ptr<TTbActionList> Actions;
    bool Saved = true;
    TTbDldObject OnDlg;
    bool IsRaised = false;
    QString ClassKind;
    bool Changed = false;
    TTbObject *Controler = nullptr;
    TEvntSimpleObject OnSaved;
    QString Caption;
    TTbObjectClass ObjectClass; // what CreateNew makes; set by each constructor to its own class

    virtual bool GetChanged() { return Changed; }
    // Stores the flag; the parent then gets SetChanged(True) whatever the value.
    virtual void SetChanged(bool aValue);
    virtual void SetIsRaised(bool aValue) { IsRaised = aValue; }
    virtual QString GetCaption() { return Caption; }
    virtual void SetCaption(const QString &aCaption) { Caption = aCaption; }
    virtual QString GetVariable(const QString &aName);
    virtual void SetVariable(const QString &aName, const QString &aValue);
    // Placeholder-replacer shape: Value := GetVariable(Name).
    virtual void HndlFindVariable(const QString &aName, QString &aValue);
    // The reporter, made on first use (owned then) unless SetProgress gave one (not owned).
    virtual TDbcProgress *GetProgress();
    virtual bool GetSaved() { return Saved; }
    virtual void SetSaved(bool aValue);
    // When aObj is empty it gets a new object of ObjectClass with aParent.
    virtual void CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool aDeep);
    virtual void New();
    // Writes StreamTag (4 bytes, little-endian); LoadFromStream reads it back. Both set Saved.
    virtual void SaveToStream(TStream &aStream);
    virtual void LoadFromStream(TStream &aStream);
    virtual void CopyFrom(TTbObject *aObj);
    virtual void MoveFrom(TTbObject *aObj);
    // Nearest ancestor (from the parent up) of the class; nullptr when none.
    virtual TTbObject *FindParentObject(const TTbClassTest &aClass);
    virtual TTbObject *FindChieldObject(const TTbClassTest &aClass);
    virtual void Clear();
    virtual void Refresh();
    virtual void ChangeControler(TTbObject *aObj);
    virtual void LoadDedicated() {}
    // Tells OnObjError ("ERROR:" CR Msg); raises EAbort(Msg) when IsRaised.
    virtual void MyRaise(const QString &aMsg, TSetTerminateType aTerminate);
    virtual void Dlg(const QString &aMsg, int aDlgType, unsigned aButtons, int aHelpCtx, quint16 &aResult);
    virtual bool CompareObject(TTbObject *aObj);
    virtual TTbObject *LostControler(TTbObject *aObj) { return aObj; }

    void SetProgress(TDbcProgress *aProgress) { m_progress = aProgress; }
    void SetRaise(bool aValue) { IsRaised = aValue; }
    void ToStatus(const QString &aMsg, TSetTerminateType aTerminate);
    // Expires when the object is destroyed (see TWatchedPtr).
    std::weak_ptr<const void> Liveness();

private:
    TDbcProgress *m_progress = nullptr;
    std::unique_ptr<TDbcProgress> m_ownProgress;
    std::shared_ptr<const void> m_alive; // made on the first Liveness()
};

// An object whose data is one typed record.
class TTbSimpleObject : public TTbObject
{
public:
    explicit TTbSimpleObject(TTbObject *aParent);
    ~TTbSimpleObject() override;

    std::unique_ptr<TMavFields> Fields;
    TTbFieldEvent OnChangeField;
    quint8 Mode = 0;
    std::unique_ptr<TMavFields> EditFields;

    QString GetVariable(const QString &aName) override;
    void SetVariable(const QString &aName, const QString &aValue) override;
    void CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool aDeep) override;
    // Takes the hooks of the parent.
    void New() override;
    void SaveToStream(TStream &aStream) override;
    void LoadFromStream(TStream &aStream) override;
    void CopyFrom(TTbObject *aObj) override;
    void MoveFrom(TTbObject *aObj) override;
    TTbObject *FindParentObject(const TTbClassTest &aClass) override;
    void Clear() override;
    void Refresh() override;
    bool CompareObject(TTbObject *aObj) override;

    // Replaces the record with a copy of aSource; fields report to ChangeField.
    virtual void SetFields(TMavFields *aSource);
    // The parent list's DelItem(this) when it holds this object.
    virtual void Remove();
    virtual void BeginEdit();
    virtual bool ApplyEdit();
    virtual void RevertEdit();
    virtual void ChangeField(TMavField *aField);
    virtual QString GetUniqueValue(const QString &aFieldName, const QString &aPrefix);

    TMavField *GetFBN(const QString &aName) const;

protected:
    void bindFields();
};

// A list of simple objects; owns its items, its deleted items and its order record.
class TTbListObject : public TTbObject
{
public:
    explicit TTbListObject(TTbObject *aParent);
    ~TTbListObject() override;

    std::unique_ptr<TMavFields> Order; // field names and directions (1 descending, -1 ascending)
    TTbSimpleObject *ActiveObject = nullptr;
    TTbSimpleObjectClass ItemClass;
    int ActiveNum = -1;
    TChangeTbSimpleObject OnChangeItemField;
    TChangeRowCount OnChangeRowCount;
    TChangeActiveObject OnChangeActiveObject;
    TETbSimpleObject OnAddItem;
    TETbSimpleObject OnDelItem;

    void SetIsRaised(bool aValue) override;
    QString GetVariable(const QString &aName) override;
    void SetVariable(const QString &aName, const QString &aValue) override;
    void CreateNew(std::unique_ptr<TTbObject> &aObj, TTbObject *aParent, bool aDeep) override;
    void New() override {}
    // StreamTag, the item count (4 bytes) and every item; LoadFromStream replaces the items
    // with those read, made through ItemClass.
    void SaveToStream(TStream &aStream) override;
    void LoadFromStream(TStream &aStream) override;
    void CopyFrom(TTbObject *) override {}
    TTbObject *FindParentObject(const TTbClassTest &aClass) override;
    TTbObject *FindChieldObject(const TTbClassTest &aClass) override;
    void Clear() override;
    void Refresh() override;
    bool CompareObject(TTbObject *aObj) override;

    virtual void ClearDeleted();
    // Appends (the list owns the item from now on) and returns it.
    virtual TTbSimpleObject *AddItem(std::unique_ptr<TTbSimpleObject> aItem);
    virtual TTbSimpleObject *AddItemClass(const TTbSimpleObjectClass &aClass);
    virtual int FindItem(const TTbSimpleObject *aItem) const;
    // First item whose field equals the value exactly.
    virtual TTbSimpleObject *Find(const QString &aFieldName, const QString &aValue) const;
    virtual TTbSimpleObject *FindClass(const TTbClassTest &aClass) const;
    // Moves the item to the deleted items (still owned) and keeps the active index in range.
    virtual void DelItem(TTbSimpleObject *aItem);
    // First "Prefix<n>" (n = 1, 2, ...) no item holds in the field.
    virtual QString GetUniqueValue(const QString &aFieldName, const QString &aPrefix);
    virtual int SavedCount() { return Count(); }

    int Count() const { return int(m_items.size()); }
    int DeletedCount() const { return int(m_deleted.size()); }
    TTbSimpleObject *GetItem(int aIndex) const;        // EListError for a bad index
    TTbSimpleObject *GetDeletedItem(int aIndex) const; // EListError for a bad index
    TTbSimpleObject *GetIBN(const QString &aFieldName, const QString &aValue) const;
    void SetActiveNum(int aIndex);
    void SetActiveObject(TTbSimpleObject *aItem);
    TTbSimpleObject *GetActiveObject() const;
    void Sort();
    void QuickSort(TMavFields *aOrder, int aLeft, int aRight);
    // Item A comes before item B: the first order field where they differ decides.
    bool OrderOK(TMavFields *aOrder, TTbSimpleObject *aA, TTbSimpleObject *aB) const;

private:
    std::vector<std::unique_ptr<TTbSimpleObject>> m_items;
    std::vector<std::unique_ptr<TTbSimpleObject>> m_deleted;
};

// Nested progress reporter: a child's range maps into the current step of its parent.
class TDbcProgress
{
public:
    explicit TDbcProgress(TDbcProgress *aParentProgress = nullptr);
    virtual ~TDbcProgress();

    int Count = 0;
    int Value = 0;
    QString Caption;
    TDbcProgress *ParentProgress = nullptr; // not owned
    TEvntProgress OnProgress;
    TTbObject *Sender = nullptr; // handed to OnProgress; set by the user of the reporter
    std::function<void(TDbcProgress *)> OnDone;

    virtual void Progress(TTbObject *aSender, const QString &aCaption, int aValue, int aCount);
    virtual void InhProgress(TDbcProgress *aChild, int aValue, int aCount);
    void Done();
    void SetCount(int aCount);
    void SetValue(int aValue);
    void SetCaption(const QString &aCaption);
};

// Whether A's fields all exist in B with the same text (simple objects), or every item of list A
// has a partner in list B (OnMissing is told of each that has none).
bool TbCompareObject(TTbObject *aA, TTbObject *aB, const TETbSimpleObject &aOnMissing = nullptr);
// Name equals Variable ignoring case; a qualified "KIND.name" must also match ClassKind.
bool CompareVariable(const QString &aName, const QString &aClassKind, const QString &aVariable);
