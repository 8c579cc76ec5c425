// Typed field record: the value model every part of the system passes around. A TMavField is a
// named, typed value kept as text; a TMavFields record is an ordered list of them, with the SQL
// fragments (WHERE, names, values, ORDER BY) that the data-access models build from it.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlstream.h"

// Codes are stored in the layout databases and files: never renumber.
enum TMavFieldType : quint8 {
    kft_integer = 0,
    kft_string = 1,
    kft_date = 2,
    kft_datetime = 3,
    kft_float = 4,
    kft_autoinc = 5,
    kft_memo = 6,
    kft_stream = 7,
    kft_boolean = 8,
    kft_smallint = 9,
    kft_none = 10,
    kft_table = 11,
    kft_field = 12,
    kft_index = 13
};

constexpr int FieldTypeCount = 14;
// Name tables indexed by position: "integer"..., "AsInteger"..., "kft_integer"..., the codes.
extern const QString FieldTypeStr[FieldTypeCount];
extern const QString FieldTypeStrAssign[FieldTypeCount];
extern const QString FieldTypeStrO[FieldTypeCount];
extern const TMavFieldType FieldTypeStrT[FieldTypeCount];

QString FieldTypeToStr(TMavFieldType FieldType);       // "kft_string"
QString FieldTypeToStrAssign(TMavFieldType FieldType); // "AsString"; empty for codes 10 to 13
// The type whose FieldTypeStrO name equals the text exactly; kft_none for any other text.
TMavFieldType StrToFieldType(const QString &Text);

class TMavField;
class TMavFields;

using TMavFieldEvent = std::function<void(TMavField *Field)>;
// Marks the constructor that makes a field of the same name and type as another one, sharing
// that name (the rows of a result share the names of its header).
struct TMavSameShape {
};
// Marks the constructor that keeps the name's case (columns of a table description: a table is
// made with its names as the user wrote them; columns of a result as the engine spells them).
// Other fields hold their names in lower case.
struct TMavKeepCase {
};

// Class reference of a field: makes a fresh field as by its constructor.
using TMavFieldClass =
    std::function<std::unique_ptr<TMavField>(const QString &Name, TMavFieldType FieldType)>;

// A pointer to an object with Liveness() (a field, a list, any object scripts may free) that
// answers nullptr once the object is destroyed: controls that hold a field or list not their own
// keep one of these.
template <class T> class TWatchedPtr
{
public:
    TWatchedPtr() = default;
    TWatchedPtr(T *aObject) { reset(aObject); }
    void reset(T *aObject)
    {
        m_object = aObject;
        m_alive = aObject ? aObject->Liveness() : std::weak_ptr<const void>();
    }
    T *get() const { return m_object && !m_alive.expired() ? m_object : nullptr; }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }

private:
    T *m_object = nullptr;
    std::weak_ptr<const void> m_alive;
};

// A named value kept as text; the empty text is null. Typed reads and writes convert with the
// format settings (decimal separator, short date format). Members that few fields use (WHERE
// symbol and operator, brackets, old value, handlers) are kept aside so that a result of many
// rows stays small.
class TMavField
{
public:
    TMavField(const QString &Name, TMavFieldType FieldType);
    TMavField(const TMavField &ShapeOf, TMavSameShape);
    TMavField(const QString &Name, TMavFieldType FieldType, TMavKeepCase);
    virtual ~TMavField();
    TMavField(const TMavField &) = delete;
    TMavField &operator=(const TMavField &) = delete;

    // Stored in lower case, unless made to keep the case (TMavKeepCase).
    const QString &Name() const { return m_shape->Name; }
    TMavFieldType FieldType() const { return m_shape->Type; }
    // The decimals of a fixed-point number column (NUMERIC(10,2): 2), as the engine describes it;
    // -1 when unknown. Shared with the fields made in the same shape (the rows of a result take
    // their header's), so that setting it on a header sets it for its rows.
    int Scale() const { return m_shape->Scale; }
    void SetScale(int Value) { m_shape->Scale = qint8(Value < 0 || Value > 100 ? -1 : Value); }
    // The owning record; nullptr for a free-standing field. The record sets it.
    TMavFields *Fields() const { return reinterpret_cast<TMavFields *>(m_owner & ~quintptr(flagMask)); }
    // A field that leaves a record keeps the change handler the record held for it.
    void SetFields(TMavFields *aFields)
    {
        if ((m_owner & recordHandlerFlag) && aFields != Fields())
            keepRecordHandler();
        m_owner = quintptr(aFields) | (m_owner & flagMask);
    }
    bool Changed() const { return m_owner & changedFlag; }
    // Caption of the class: "Unkown", "String", "Integer", "Date", "Float", "Stream".
    virtual QString FTS() const;

    // WHERE texts: comparison symbol (default "="), operator after the condition (default
    // "AND"), text before the name and after the value.
    QString Symbol() const;
    QString Operator() const;
    QString BPar() const;
    QString APar() const;
    void SetSymbol(const QString &Text);
    void SetOperator(const QString &Text);
    void SetBPar(const QString &Text);
    void SetAPar(const QString &Text);
    // The text Value held before the last SetValue that changed it.
    QString OldValue() const;
    const TMavFieldEvent &OnChange() const;
    const TMavFieldEvent &OnChangeField() const;
    // The one handler of editor controls: installing one drops the previous one.
    virtual void SetOnChange(const TMavFieldEvent &Handler);
    // The handler of the owning business object.
    void SetOnChangeField(const TMavFieldEvent &Handler);
    // Expires when the field is destroyed: a control bound to the field tests it before use.
    std::weak_ptr<const void> Liveness();

    // Changed := True, then OnChange, then OnChangeField.
    virtual void hndlChangeField();
    virtual QString GetValue() const { return m_value; }
    // The value as every output shows it (Word forms, exports, the grid): a number of a known
    // scale with exactly its decimals in the format settings ("145,00"), anything else as it
    // stands.
    QString ShownText();
    virtual qint64 GetInteger(); // EConvertError for a text that is no integer (empty included)
    virtual qint64 GetSmallint();
    virtual QString GetString();
    virtual TDateTime GetDate(); // 0 for null
    virtual double GetFloat();   // 0 for null
    virtual void SetInteger(qint64 N);
    virtual void SetSmallint(qint64 N);
    // Stores the trimmed text and runs the change handlers when the text differs from Value.
    virtual void SetString(const QString &Text);
    virtual void SetDate(TDateTime X); // 0 is stored as null
    virtual void SetFloat(double X);
    // Raw write: OldValue kept, no handler, Changed untouched.
    virtual void SetValue(const QString &Text);
    // The value as an SQL literal for logs and shown texts (statements bind values instead).
    // EConvertError when a number field holds no number.
    virtual QString GetSQLValue();
    virtual bool GetIsNull();
    virtual QString GetNValue() { return m_value; }
    virtual void SetNValue(const QString &Text);
    virtual void Delete(); // leaves the owning record; the caller then owns the field
    virtual bool FindValue(const QString &Text);
    virtual void CallChange();
    virtual void SetIsNull();
    // 1 this field is greater, 0 equal, -1 less.
    virtual int Compare(TMavField *Other);
    virtual bool IsValid();
    virtual void CopyFrom(TMavField *Other);

    void SetChanged(bool Value);

protected:
    // Writes Value without any rule (boolean and stream fields).
    void setRawValue(const QString &Text) { m_value = Text; }
    void setFieldType(TMavFieldType FieldType);
    // Three bits beside the owner pointer (records are 8-byte aligned): a result of a million rows
    // holds millions of fields, and each bit of size counts. recordHandlerFlag: the owner's change
    // handler is the one the record holds for its fields (SetFieldsOnChangeField), not a copy here.
    enum : quintptr { changedFlag = 1, timeFormatFlag = 2, recordHandlerFlag = 4, flagMask = 7 };
    bool flag(quintptr f) const { return m_owner & f; }
    void setFlag(quintptr f, bool on) { m_owner = on ? (m_owner | f) : (m_owner & ~f); }

private:
    friend class TMavFields;
    friend class TMavRowShape;
    struct Extras;
    // Name and type; counted atomically: a shape may be shared by fields of several threads (the
    // item objects' "order" fields all share one).
    struct Shape {
        std::atomic<int> Ref = 1;
        QString Name;
        TMavFieldType Type;
        qint8 Scale = -1;

        void acquire() { Ref.fetch_add(1, std::memory_order_relaxed); }
        static void release(Shape *aShape)
        {
            if (aShape->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete aShape;
        }
    };
    Extras &extras();
    void keepRecordHandler();

    quintptr m_owner = 0; // the owning record and the flags
    Shape *m_shape;       // name and type, shared with the fields copied from this one
    QString m_value;
    std::unique_ptr<Extras> m_extras;
};

class TMavStringField : public TMavField
{
public:
    using TMavField::TMavField;
    QString FTS() const override;
    QString GetString() override;
    void SetString(const QString &Text) override;
    QString GetSQLValue() override;
    int Compare(TMavField *Other) override;
    bool IsValid() override;
};

class TMavMemoField : public TMavStringField
{
public:
    using TMavStringField::TMavStringField;
};

class TMavIntegerField : public TMavField
{
public:
    using TMavField::TMavField;
    QString FTS() const override;
    qint64 GetInteger() override; // 0 for null
    QString GetString() override;
    void SetInteger(qint64 N) override;
    void SetString(const QString &Text) override;
    QString GetSQLValue() override;
    int Compare(TMavField *Other) override;
    bool IsValid() override;
};

class TMavSmallintField : public TMavIntegerField
{
public:
    using TMavIntegerField::TMavIntegerField;
};

// Never made by AddField: autoinc fields are TMavIntegerField objects of type kft_autoinc.
class TMavAutoincField : public TMavIntegerField
{
public:
    using TMavIntegerField::TMavIntegerField;
};

class TMavDateField : public TMavField
{
public:
    using TMavField::TMavField;
    // Scripts read and write it; no operation of the field reads it.
    bool TimeFormat() const { return flag(timeFormatFlag); }
    void SetTimeFormat(bool Value) { setFlag(timeFormatFlag, Value); }
    QString FTS() const override;
    QString GetString() override;
    TDateTime GetDate() override;
    void SetString(const QString &Text) override;
    void SetDate(TDateTime X) override;
    // A null value yields "NULL" and sets Symbol to "IS".
    QString GetSQLValue() override;
    int Compare(TMavField *Other) override;
    bool IsValid() override;
};

class TMavDateTimeField : public TMavDateField
{
public:
    using TMavDateField::TMavDateField;
    QString GetString() override;
    TDateTime GetDate() override;
    void SetString(const QString &Text) override;
    void SetDate(TDateTime X) override;
    bool IsValid() override;
};

class TMavFloatField : public TMavField
{
public:
    using TMavField::TMavField;
    QString FTS() const override;
    QString GetString() override;
    double GetFloat() override;
    void SetFloat(double X) override;
    void SetString(const QString &Text) override;
    QString GetSQLValue() override; // decimal comma becomes a point
    int Compare(TMavField *Other) override;
    bool IsValid() override;
};

class TMavBooleanField : public TMavField
{
public:
    using TMavField::TMavField;
    bool GetBoolean() const; // Value is exactly "1"
    void SetBoolean(bool B); // raw write of "1" or "0"
    QString GetString() override;
    // "1"/"TRUE", "0"/"FALSE" or empty; EAbort "\"X\" is not boolean value" otherwise.
    void SetString(const QString &Text) override;
    QString GetSQLValue() override;
    int Compare(TMavField *Other) override; // "0" before "1", null first
    bool IsValid() override;
};

// A blob. Value is the name of the file last loaded; the bytes are in Stream.
class TMavStreamField : public TMavField
{
public:
    TMavStreamField(const QString &Name, TMavFieldType FieldType);
    TMavStreamField(const TMavField &ShapeOf, TMavSameShape);
    ~TMavStreamField() override;
    QString FTS() const override;
    QString GetString() override;
    // Stores the text as Value; it never reads a file (LoadFromFile does that on request).
    void SetString(const QString &Text) override;
    // Replaces the stream by the file's contents and sets Value to the file name; EAbort
    // "File %s no found. %s" when the file cannot be read (the stream is then unchanged).
    void LoadFromFile(const QString &FileName);
    QString GetSQLValue() override; // empty: blobs are bound, never written as text
    bool GetIsNull() override { return false; }
    int Compare(TMavField *) override { return 0; }
    bool IsValid() override { return true; }
    void CopyFrom(TMavField *Other) override;
    // The owned stream, positioned at its start.
    TMemoryStream *GetStream();
    TMemoryStream *Stream() { return m_stream.get(); }

private:
    std::unique_ptr<TMemoryStream> m_stream;
};

class TMavRowShape;

// An ordered record of fields; owns them. A row fetched by a model may come packed: its texts in
// one block and the names and types shared with the other rows of its result. Such a row makes
// its field objects on first use of any of them; Count, Value and IndexOfName do not need them.
class TMavFields
{
public:
    TMavFields();
    virtual ~TMavFields();
    TMavFields(const TMavFields &) = delete;
    TMavFields &operator=(const TMavFields &) = delete;
    // A record made by TMavRowShape::Pack beside its texts goes back to their block.
    static void operator delete(TMavFields *Fields, std::destroying_delete_t);

    bool Changed = false;

private:
    // Made by TMavRowShape::Pack in a block of many rows; beside Changed, it takes no room.
    bool m_inChunk = false;

public:
    void *Owner = nullptr; // set by the user of the record, not owned
    // Runs for each field added (kept aside: most records never have one).
    const TMavFieldEvent &OnAddField() const;
    void SetOnAddField(const TMavFieldEvent &Handler);

    // The list.
    int Count() const;
    // EListError "List index out of bounds (%d)" for a bad index.
    TMavField *GetField(int Index) const;
    TMavField *operator[](int Index) const { return GetField(Index); }
    auto begin() const
    {
        unpack();
        return m_items.cbegin();
    }
    auto end() const
    {
        unpack();
        return m_items.cend();
    }
    // Packed: no field object made yet.
    bool Packed() const { return m_packed != nullptr; }
    // GetField(Index)->GetValue(), without making the field objects of a packed row.
    QString Value(int Index) const;
    // Index of the field of that name (case-insensitive), -1 when absent; a packed row stays packed.
    int IndexOfName(const QString &Name) const;
    int IndexOf(const TMavField *Field) const;
    // Room for that many fields, so that adding them one by one does not grow the list each time.
    void Reserve(int aCount)
    {
        unpack();
        m_items.reserve(aCount);
    }
    // Takes the field into the record (appended, or at Index) and sets its record link.
    TMavField *Add(std::unique_ptr<TMavField> Field);
    TMavField *Insert(int Index, std::unique_ptr<TMavField> Field);
    // Removes without freeing; the caller owns the field.
    std::unique_ptr<TMavField> Extract(TMavField *Field);
    // Moves every field of Source to the end of this record; Source ends empty. A packed row
    // moves packed into an empty record.
    void TakeFields(TMavFields *Source);
    // SetOnChangeField on every field of the record. The record keeps the one handler for them:
    // nothing is copied per field, and a packed row stays packed.
    void SetFieldsOnChangeField(const TMavFieldEvent &Handler);
    void Move(int CurIndex, int NewIndex);
    void Exchange(int Index1, int Index2);

    virtual void Clear();
    // A field of the class of its type with the raw value (no handler runs); kft_autoinc fields
    // go to the front, others to the end. OnAddField runs with it.
    virtual TMavField *AddField(const QString &Name, TMavFieldType FieldType, const QString &Value = {});
    // The same, keeping the name as written: columns as the engine spells them, which statements
    // must name so.
    TMavField *AddField(const QString &Name, TMavFieldType FieldType, const QString &Value, TMavKeepCase);
    // Condition text of a WHERE clause (" 1=1" for no condition), values as SQL literals.
    virtual QString GetWhere();
    // Appends "name= :name, " lines for the non-null fields (not none, not autoinc).
    virtual void GetUpdateFields(TStringList *Lines);
    virtual QString GetNames();
    virtual QString GetOrderNames();
    virtual QString GetValues();
    virtual bool Exists(const QString &Name) const;
    virtual void CopyFields(TMavFields *Source);

    // Case-insensitive; nullptr when absent.
    TMavField *FieldByName(const QString &Name) const;
    void SetChanged(bool Value);
    TMavField *FindValue(const QString &Text) const;
    void DeleteField(const QString &Name);

private:
    friend class TMavField;
    friend class TMavRowShape;
    void unpack() const
    {
        if (m_packed)
            unpackFields();
    }
    void unpackFields() const;
    void dropPacked();
    TMavField *addMade(std::unique_ptr<TMavField> field, const QString &Value);

    mutable QList<TMavField *> m_items;
    std::unique_ptr<TMavFieldEvent> m_onAddField;
    mutable char *m_packed = nullptr; // the packed row (see TMavRowShape), nullptr when unpacked
    // The change handler of the fields marked recordHandlerFlag, and of a packed row's fields.
    TMavFieldEvent m_onChangeField;
};

// The shape of the rows a model packs from one header: their field classes, names and types
// in row order, as CopyFields of the header would make them. Shared by its rows.
class TMavRowShape
{
public:
    struct Release {
        void operator()(const TMavRowShape *Shape) const { Shape->release(); }
    };
    using Ptr = std::unique_ptr<TMavRowShape, Release>;
    // Empty when rows copied from the header cannot be packed: a header with values, changed
    // flags, handlers or WHERE texts, or with stream or boolean fields.
    static Ptr Of(const TMavFields &Header);
    TMavRowShape(const TMavRowShape &) = delete;
    TMavRowShape &operator=(const TMavRowShape &) = delete;

    int Count() const { return int(m_fields.size()); }
    // The field at row position Index, as CopyFields of the header places it.
    const TMavField &Field(int Index) const { return *m_fields[size_t(Index)]; }
    // A field's text for Pack: Text, or when Latin1 is set, its Size bytes read as Latin-1.
    struct Cell {
        QString Text;
        const char *Latin1 = nullptr;
        qsizetype Size = 0;
        char Digits[24];
    };
    // Makes Row (an empty record) the packed row of these texts, one per field; a field holds
    // the changed flag exactly when its text is not empty, as after the models' FillField.
    void Pack(TMavFields &Row, const Cell *Cells) const;
    // The same into a new record when Row is empty: the rows of a large fetch then lie with
    // their texts in blocks of many rows.
    void Pack(std::unique_ptr<TMavFields> &Row, const Cell *Cells) const;

private:
    TMavRowShape() = default;
    // Pack into Row, or when Row is null into a new record given to Made.
    void pack(TMavFields *Row, std::unique_ptr<TMavFields> *Made, const Cell *Cells) const;
    ~TMavRowShape();
    friend class TMavFields;
    void acquire() const { m_ref.fetch_add(1, std::memory_order_relaxed); }
    void release() const;

    std::vector<std::unique_ptr<TMavField>> m_fields;
    mutable std::atomic<int> m_ref{1}; // the creator's and one per packed row
};

// A number with aScale decimals in the format settings ("145,00", "-12,30"); no "-" before a
// value that shows as zero. The one form every output gives a fixed-point number.
QString ScaledFloatText(double Value, int Scale);

// The comparison a null value takes in a condition: "=" becomes "IS", "<>" and "!=" "IS NOT".
QString NullSymbol(const QString &Symbol);

// The field object of the class that AddField makes for a type.
std::unique_ptr<TMavField> CreateMavField(const QString &Name, TMavFieldType FieldType);
std::unique_ptr<TMavField> CreateMavField(const QString &Name, TMavFieldType FieldType, TMavKeepCase);
// A field of the class, name and type of another, sharing its name; the value is empty.
std::unique_ptr<TMavField> CreateMavField(const TMavField &ShapeOf);

// Sort test of two objects with fields (GetFBN) by an order record: each order field names a
// field and holds the comparison result (-1 or 1) that puts A before B. The first field that
// tells A and B apart decides; equal objects are not in order.
template <class T> bool FieldsInOrder(const TMavFields &aOrder, const T *aA, const T *aB)
{
    for (int i = 0; i < aOrder.Count(); ++i) {
        TMavField *key = aOrder.GetField(i);
        TMavField *fa = aA->GetFBN(key->Name());
        TMavField *fb = aB->GetFBN(key->Name());
        if (!fa || !fb)
            continue;
        const int c = fa->Compare(fb);
        if (c != 0)
            return c == key->GetInteger();
    }
    return false;
}

// Sorts aItems[aFirst..aLast] in place by FieldsInOrder with the lists' own quicksort (not
// stable: items the order does not tell apart may change places).
template <class T>
void QuickSortByFields(const TMavFields &aOrder, std::vector<std::unique_ptr<T>> &aItems, int aFirst,
                       int aLast)
{
    int i = aFirst;
    int j = aLast;
    int p = (aFirst + aLast) / 2;
    do {
        while (FieldsInOrder(aOrder, aItems[size_t(i)].get(), aItems[size_t(p)].get()))
            ++i;
        while (FieldsInOrder(aOrder, aItems[size_t(p)].get(), aItems[size_t(j)].get()))
            --j;
        if (i <= j) {
            if (i == p)
                p = j;
            else if (j == p)
                p = i;
            if (i < j)
                std::swap(aItems[size_t(i)], aItems[size_t(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (aFirst < j)
        QuickSortByFields(aOrder, aItems, aFirst, j);
    if (i < aLast)
        QuickSortByFields(aOrder, aItems, i, aLast);
}
