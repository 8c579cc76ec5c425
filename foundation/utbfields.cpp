// Typed field record: fields kept as text, typed conversions, and the SQL fragments of records.
#include "utbfields.h"
#include "utbfieldtext.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <typeinfo>

#include "rtlcodec.h"
#include "rtlexceptions.h"
#include "rtlformat.h"

// Stores field values as text, converts them in typed getters and setters, and joins a record's
// fields into SQL fragments. A setter writes through SetValue and then runs hndlChangeField, which
// sets the changed flag and calls the handlers. A record holds either field objects or one packed
// block of texts written by TMavRowShape; methods that hand out or alter fields unpack it first,
// while Count, Value, IndexOfName and SetChanged read or mark the block directly. Blocks come from
// the heap or from reference-counted chunks filled by one thread at a time, and name, type and
// scale sit in shapes that fields share.
const QString FieldTypeStr[FieldTypeCount] = {
    QStringLiteral("integer"), QStringLiteral("string"),   QStringLiteral("date"), QStringLiteral("datetime"),
    QStringLiteral("float"),   QStringLiteral("autoinc"),  QStringLiteral("memo"), QStringLiteral("stream"),
    QStringLiteral("boolean"), QStringLiteral("smallint"), QStringLiteral("none"), QStringLiteral("table"),
    QStringLiteral("field"),   QStringLiteral("index")};

// The last four types have no accessor and give an empty string, the same answer
// FieldTypeToStrAssign gives for a type out of range.
const QString FieldTypeStrAssign[FieldTypeCount] = {QStringLiteral("AsInteger"),
                                                    QStringLiteral("AsString"),
                                                    QStringLiteral("AsDate"),
                                                    QStringLiteral("AsDate"),
                                                    QStringLiteral("AsFloat"),
                                                    QStringLiteral("AsInteger"),
                                                    QStringLiteral("AsString"),
                                                    QStringLiteral("stream"),
                                                    QStringLiteral("AsInteger"),
                                                    QStringLiteral("AsInteger"),
                                                    QString(),
                                                    QString(),
                                                    QString(),
                                                    QString()};

const QString FieldTypeStrO[FieldTypeCount] = {
    QStringLiteral("kft_integer"),  QStringLiteral("kft_string"), QStringLiteral("kft_date"),
    QStringLiteral("kft_datetime"), QStringLiteral("kft_float"),  QStringLiteral("kft_autoinc"),
    QStringLiteral("kft_memo"),     QStringLiteral("kft_stream"), QStringLiteral("kft_boolean"),
    QStringLiteral("kft_smallint"), QStringLiteral("kft_none"),   QStringLiteral("kft_table"),
    QStringLiteral("kft_field"),    QStringLiteral("kft_index")};

// Runs parallel to FieldTypeStrO: StrToFieldType finds a name at index i there and returns entry i
// here, so the two tables must be changed together.
const TMavFieldType FieldTypeStrT[FieldTypeCount] = {
    kft_integer, kft_string,  kft_date,     kft_datetime, kft_float, kft_autoinc, kft_memo,
    kft_stream,  kft_boolean, kft_smallint, kft_none,     kft_table, kft_field,   kft_index};

QString FieldTypeToStr(TMavFieldType FieldType)
{
    // The check keeps a value outside the enumeration from reading past the table; it yields an
    // empty string instead.
    return FieldType < FieldTypeCount ? FieldTypeStrO[FieldType] : QString();
}

QString FieldTypeToStrAssign(TMavFieldType FieldType)
{
    return FieldType < FieldTypeCount ? FieldTypeStrAssign[FieldType] : QString();
}

// The match is exact, including case. An unknown name gives kft_none, so a caller cannot tell it
// from the text "kft_none".
TMavFieldType StrToFieldType(const QString &Text)
{
    for (int i = 0; i < FieldTypeCount; ++i)
        if (FieldTypeStrO[i] == Text)
            return FieldTypeStrT[i];
    return kft_none;
}

namespace
{

const TMavFieldEvent noHandler;

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Two names equal without regard to case, as QString::compare(Qt::CaseInsensitive) tells; ASCII
// letters are compared here, a name with other letters by that comparison.
bool sameName(const QString &aName, const QString &aOther)
{
    if (aName.size() != aOther.size())
        return false;
    const QChar *a = aName.constData();
    const QChar *b = aOther.constData();
    for (qsizetype i = 0; i < aName.size(); ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            return aName.compare(aOther, Qt::CaseInsensitive) == 0;
        if (asciiLower(ca) != asciiLower(cb))
            return false;
    }
    return true;
}

// True for the empty text and one of blanks only (what trimmed() empties).
bool isBlank(const QString &aText)
{
    for (QChar c : aText)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace

namespace MavText
{

int sign(double d)
{
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int sign(qint64 d)
{
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// Appends aText as an SQL string literal: in quotes, each quote doubled.
void appendQuoted(QString &aOut, const QString &aText)
{
    aOut += u'\'';
    const QStringView text(aText);
    qsizetype from = 0;
    // Each round copies up to and including a quote, then adds a second one. For it's the first
    // round appends it' and another quote, from becomes 3, and the rest s follows after the loop,
    // giving 'it''s'.
    for (qsizetype at; (at = text.indexOf(u'\'', from)) >= 0; from = at + 1) {
        aOut += text.mid(from, at + 1 - from);
        aOut += u'\'';
    }
    aOut += text.mid(from);
    aOut += u'\'';
}

QString quoted(const QString &aText)
{
    QString result;
    result.reserve(aText.size() + 2);
    appendQuoted(result, aText);
    return result;
}

} // namespace MavText

using MavText::appendQuoted;
using MavText::quoted;
using MavText::sign;

// ---- TMavField

struct TMavField::Extras {
    // The WHERE texts, aside once more: most fields that have extras have only their owner's
    // handler (every attribute of a business object), and they stay small.
    struct WhereTexts {
        // These defaults must equal the literals that Symbol() and Operator() return for a field
        // without this block; otherwise setting only a bracket would also change the field's
        // symbol or operator.
        QString Symbol = QStringLiteral("=");
        QString Operator = QStringLiteral("AND");
        QString BPar;
        QString APar;
    };
    std::unique_ptr<WhereTexts> Where;
    QString OldValue;
    TMavFieldEvent OnChange;
    TMavFieldEvent OnChangeField;
    // A token with no content; only its lifetime matters, see Liveness.
    std::shared_ptr<const void> Alive;

    WhereTexts &where()
    {
        if (!Where)
            Where = std::make_unique<WhereTexts>();
        return *Where;
    }
};

TMavField::TMavField(const QString &Name, TMavFieldType FieldType)
    : m_shape(new Shape{1, Name.toLower(), FieldType})
{
}

TMavField::TMavField(const QString &Name, TMavFieldType FieldType, TMavKeepCase)
    : m_shape(new Shape{1, Name, FieldType})
{
}

// Shares name, type and scale with the other field by taking one more reference to its shape; the
// value, flags and handlers are not taken over.
TMavField::TMavField(const TMavField &ShapeOf, TMavSameShape) : m_shape(ShapeOf.m_shape)
{
    m_shape->acquire();
}

TMavField::~TMavField()
{
    Shape::release(m_shape);
}

// Shapes may be shared by many fields, so the type is never changed in place: this field gets a
// shape of its own and the others keep theirs.
void TMavField::setFieldType(TMavFieldType FieldType)
{
    if (m_shape->Type == FieldType)
        return;
    // The copy comes before the release, which may drop the last reference to the shape that the
    // name and scale are read from.
    Shape *own = new Shape{1, m_shape->Name, FieldType, m_shape->Scale};
    Shape::release(m_shape);
    m_shape = own;
}

TMavField::Extras &TMavField::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

// Records are 8-byte aligned, leaving three flag bits beside the owner pointer.
static_assert(alignof(TMavFields) >= 8);

// Replaces the use of the record's handler by a private copy, so that the field no longer depends
// on the record for it. Without a record handler a private one is cleared, and no extras are
// created just to hold nothing.
void TMavField::keepRecordHandler()
{
    TMavFields *record = Fields();
    setFlag(recordHandlerFlag, false);
    if (record && record->m_onChangeField)
        extras().OnChangeField = record->m_onChangeField;
    else if (m_extras)
        m_extras->OnChangeField = nullptr;
}

QString TMavField::FTS() const
{
    return QStringLiteral("Unkown");
}

QString TMavField::Symbol() const
{
    return m_extras && m_extras->Where ? m_extras->Where->Symbol : QStringLiteral("=");
}

QString TMavField::Operator() const
{
    return m_extras && m_extras->Where ? m_extras->Where->Operator : QStringLiteral("AND");
}

QString TMavField::BPar() const
{
    return m_extras && m_extras->Where ? m_extras->Where->BPar : QString();
}

QString TMavField::APar() const
{
    return m_extras && m_extras->Where ? m_extras->Where->APar : QString();
}

void TMavField::SetSymbol(const QString &Text)
{
    // A default text costs no allocation while there is no block. Once the block exists the
    // default has to be stored as well, or a symbol changed to LIKE could never return to "=". The
    // three setters below follow the same rule.
    if ((m_extras && m_extras->Where) || Text != u"=")
        extras().where().Symbol = Text;
}

void TMavField::SetOperator(const QString &Text)
{
    if ((m_extras && m_extras->Where) || Text != u"AND")
        extras().where().Operator = Text;
}

void TMavField::SetBPar(const QString &Text)
{
    if ((m_extras && m_extras->Where) || !Text.isEmpty())
        extras().where().BPar = Text;
}

void TMavField::SetAPar(const QString &Text)
{
    if ((m_extras && m_extras->Where) || !Text.isEmpty())
        extras().where().APar = Text;
}

QString TMavField::OldValue() const
{
    return m_extras ? m_extras->OldValue : QString();
}

const TMavFieldEvent &TMavField::OnChange() const
{
    return m_extras ? m_extras->OnChange : noHandler;
}

const TMavFieldEvent &TMavField::OnChangeField() const
{
    // The flag may only be set while the field belongs to a record, since Fields() is dereferenced
    // here without a test. It takes precedence over a handler in the extras.
    if (flag(recordHandlerFlag))
        return Fields()->m_onChangeField;
    return m_extras ? m_extras->OnChangeField : noHandler;
}

void TMavField::SetOnChange(const TMavFieldEvent &Handler)
{
    if (m_extras || Handler)
        extras().OnChange = Handler;
}

void TMavField::SetOnChangeField(const TMavFieldEvent &Handler)
{
    // Detaches the field from the record's handler even when Handler is empty; otherwise the flag
    // would go on hiding the field's own setting.
    setFlag(recordHandlerFlag, false);
    if (m_extras || Handler)
        extras().OnChangeField = Handler;
}

// The extras hold the only lasting reference to the token, so the returned weak pointer expires
// when the field is destroyed. A holder can test it before using a stored field pointer.
std::weak_ptr<const void> TMavField::Liveness()
{
    Extras &e = extras();
    if (!e.Alive)
        e.Alive = std::make_shared<char>(0);
    return e.Alive;
}

void TMavField::hndlChangeField()
{
    // Set before the handlers run, so that they already see the field as changed.
    setFlag(changedFlag, true);
    if (!m_extras && !flag(recordHandlerFlag))
        return;
    // A handler may replace the handlers; call copies.
    if (m_extras)
        if (TMavFieldEvent h = m_extras->OnChange)
            h(this);
    // Looked up only after OnChange has returned, so a handler that OnChange has just installed or
    // removed is respected.
    if (TMavFieldEvent h = OnChangeField())
        h(this);
}

qint64 TMavField::GetInteger()
{
    return StrToInt64(m_value);
}

qint64 TMavField::GetSmallint()
{
    return StrToInt64(m_value);
}

QString TMavField::GetString()
{
    if (FieldType() == kft_date && GetIsNull())
        return {};
    return m_value;
}

TDateTime TMavField::GetDate()
{
    // Empty text stands for date 0, the counterpart of SetDate, which stores date 0 as empty text.
    return m_value.isEmpty() ? 0 : StrToDate(m_value);
}

double TMavField::GetFloat()
{
    return m_value.isEmpty() ? 0 : StrToFloat(m_value);
}

void TMavField::SetInteger(qint64 N)
{
    const QString text = IntToStr(N);
    // Texts are compared, not numbers: setting 7 over "7" does nothing, while setting 7 over "007"
    // rewrites the value and counts as a change.
    if (text != m_value) {
        SetValue(text);
        hndlChangeField();
    }
}

void TMavField::SetSmallint(qint64 N)
{
    // The qualified name runs this class's conversion even if a derived class overrides
    // SetInteger.
    TMavField::SetInteger(N);
}

void TMavField::SetString(const QString &Text)
{
    if (Text != m_value) {
        SetValue(Text.trimmed());
        hndlChangeField();
    }
}

void TMavField::SetDate(TDateTime X)
{
    const QString text = DateToStr(X);
    if (text != m_value) {
        SetValue(text);
        // Date 0 means no date. Left empty, the value reads as null in GetIsNull and as 0 in
        // GetDate, instead of showing the text of day zero.
        if (X == 0)
            SetValue(QString());
        hndlChangeField();
    }
}

void TMavField::SetFloat(double X)
{
    const QString text = FloatToStr(X);
    if (text != m_value) {
        SetValue(text);
        hndlChangeField();
    }
}

// The raw store beneath the setters: it keeps the replaced text as the old value but sets no
// changed flag and calls no handler. Equal text returns at once, so OldValue is not overwritten by
// the current value.
void TMavField::SetValue(const QString &Text)
{
    if (Text == m_value)
        return;
    // Most fields never see their old value: keep the record small until one exists.
    if (m_extras || !m_value.isEmpty())
        extras().OldValue = m_value;
    m_value = Text;
}

QString TMavField::GetSQLValue()
{
    if (FieldType() == kft_string || FieldType() == kft_date)
        return quoted(m_value);
    return m_value;
}

bool TMavField::GetIsNull()
{
    return m_value.trimmed().isEmpty();
}

// Unlike SetString, keeps leading and trailing blanks of the text.
void TMavField::SetNValue(const QString &Text)
{
    if (Text != m_value) {
        SetValue(Text);
        hndlChangeField();
    }
}

void TMavField::Delete()
{
    // Extract returns an owning pointer. If it were not released here, the temporary would destroy
    // this field while its own method is still running.
    if (TMavFields *record = Fields())
        (void)record->Extract(this).release(); // the caller owns the field from now on
}

// Finds Text anywhere in the value without regard to case; an empty Text matches every field.
bool TMavField::FindValue(const QString &Text)
{
    return m_value.toLower().contains(Text.toLower());
}

void TMavField::CallChange()
{
    if (m_extras)
        if (TMavFieldEvent h = m_extras->OnChange)
            h(this);
}

// Works apart from hndlChangeField: of the two handlers only OnChange is called, and the record is
// marked as changed as well. A value that is already empty leaves flags and handlers untouched.
void TMavField::SetIsNull()
{
    if (m_value.isEmpty())
        return;
    SetValue(QString());
    setFlag(changedFlag, true);
    CallChange();
    if (TMavFields *record = Fields())
        record->SetChanged(true);
}

// The type of this field alone picks the comparison, so Other should be of a comparable type. A
// type without a case, such as kft_datetime, yields 0 and leaves the order undecided.
int TMavField::Compare(TMavField *Other)
{
    switch (FieldType()) {
    case kft_integer:
    case kft_float:
    case kft_autoinc:
        return sign(GetInteger() - Other->GetInteger());
    case kft_string:
    case kft_memo: {
        const int c = AnsiCompareStr(GetString(), Other->GetString());
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    case kft_date:
        return sign(GetDate() - Other->GetDate());
    default:
        return 0;
    }
}

bool TMavField::IsValid()
{
    return true;
}

void TMavField::CopyFrom(TMavField *Other)
{
    SetString(Other->GetString());
    // Tests both sides: if only this field has extras, it may hold WHERE texts of its own that
    // must go back to the other's defaults. With no extras on either side both already read as
    // defaults.
    if (Other->m_extras || m_extras) {
        SetSymbol(Other->Symbol());
        SetOperator(Other->Operator());
        SetBPar(Other->BPar());
        SetAPar(Other->APar());
    }
    // Has to come last, because SetString above sets the changed flag itself when the text
    // differs.
    SetChanged(Other->Changed());
}

void TMavField::SetChanged(bool Value)
{
    setFlag(changedFlag, Value);
    TMavFields *record = Fields();
    if (!record)
        return;
    if (Value) {
        record->SetChanged(true);
    } else {
        // The record stays changed as long as one of its fields is; only when the last flag has
        // been cleared is the record's own flag cleared too.
        for (TMavField *f : *record)
            if (f->Changed())
                return;
        record->SetChanged(false);
    }
}

QString TMavField::ShownText()
{
    const QString v = GetValue();
    double x = 0;
    // Only a float field with a known scale (0 or more) and numeric text is reformatted, for
    // example 3.5 with scale 2 to 3.50. Blank or unreadable text is returned as stored.
    if (FieldType() != kft_float || Scale() < 0 || v.trimmed().isEmpty() || !TryStrToFloat(v.trimmed(), x))
        return v;
    return ScaledFloatText(x, Scale());
}

QString ScaledFloatText(double Value, int Scale)
{
    QString text = QString::number(Value, 'f', qMax(0, Scale));
    // A number with more decimals than the scale keeps them all (2,25 with one decimal: "2,25"):
    // a scale a driver guessed too small (an unconstrained NUMERIC) never drops digits.
    if (text.toDouble() != Value && std::isfinite(Value))
        text = QString::number(Value, 'f', QLocale::FloatingPointShortest);
    // Drops the sign of a negative zero: -0.0 with scale 2 gives "-0.00", which has no digit from
    // 1 to 9, and becomes "0.00". A value of -0.001 was already expanded to "-0.001" above and
    // keeps its sign.
    if (text.startsWith(u'-') &&
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        text.remove(0, 1);
    return text.replace(u'.', FormatSettings().DecimalSeparator);
}

// ---- TMavFields

QString NullSymbol(const QString &Symbol)
{
    // In SQL a comparison with NULL by = or <> is never true, hence IS and IS NOT. Any other
    // symbol, including one that is already IS, is returned exactly as given.
    const QString s = Symbol.trimmed().toUpper();
    if (s == u"=")
        return QStringLiteral("IS");
    if (s == u"<>" || s == u"!=")
        return QStringLiteral("IS NOT");
    return Symbol;
}

namespace
{

template <class T>
std::unique_ptr<TMavField> makeField(const QString &Name, TMavFieldType FieldType, const TMavField *ShapeOf)
{
    // With ShapeOf the new field shares that shape, and Name and FieldType are ignored.
    if (ShapeOf)
        return std::make_unique<T>(*ShapeOf, TMavSameShape{});
    return std::make_unique<T>(Name, FieldType);
}

// Picks the class that matches the type; auto-increment fields use the integer class but keep
// their own type. When ShapeOf is given, FieldType must be its type, or class and shape would
// disagree.
std::unique_ptr<TMavField> createField(const QString &Name, TMavFieldType FieldType, const TMavField *ShapeOf)
{
    switch (FieldType) {
    case kft_integer:
    case kft_autoinc:
        return makeField<TMavIntegerField>(Name, FieldType, ShapeOf);
    case kft_string:
        return makeField<TMavStringField>(Name, FieldType, ShapeOf);
    case kft_date:
        return makeField<TMavDateField>(Name, FieldType, ShapeOf);
    case kft_datetime:
        return makeField<TMavDateTimeField>(Name, FieldType, ShapeOf);
    case kft_float:
        return makeField<TMavFloatField>(Name, FieldType, ShapeOf);
    case kft_memo:
        return makeField<TMavMemoField>(Name, FieldType, ShapeOf);
    case kft_stream:
        return makeField<TMavStreamField>(Name, FieldType, ShapeOf);
    case kft_boolean:
        return makeField<TMavBooleanField>(Name, FieldType, ShapeOf);
    case kft_smallint:
        return makeField<TMavSmallintField>(Name, FieldType, ShapeOf);
    default:
        return makeField<TMavField>(Name, FieldType, ShapeOf);
    }
}

} // namespace

std::unique_ptr<TMavField> CreateMavField(const QString &Name, TMavFieldType FieldType)
{
    return createField(Name, FieldType, nullptr);
}

std::unique_ptr<TMavField> CreateMavField(const QString &Name, TMavFieldType FieldType, TMavKeepCase)
{
    // The temporary exists only to build a shape with the name's case intact. The made field takes
    // a reference to that shape, which therefore outlives the temporary.
    const TMavField shape(Name, FieldType, TMavKeepCase{});
    return createField(QString(), FieldType, &shape);
}

std::unique_ptr<TMavField> CreateMavField(const TMavField &ShapeOf)
{
    return createField(QString(), ShapeOf.FieldType(), &ShapeOf);
}

// ---- Packed rows

namespace
{

// A packed row: this head, the end of each text (in characters) and the texts, Latin-1 when
// every character fits, UTF-16 otherwise.
struct PackedHead {
    // The block owns one reference to the shape, taken at the end of pack and given back in
    // dropPacked.
    const TMavRowShape *Shape;
    quint8 Wide;
    quint8 ChangedMode; // how the changed flags read (below)
    quint16 Count;
    quint8 InChunk; // lies in a RowChunk, else allocated on its own
    quint32 *ends() { return reinterpret_cast<quint32 *>(this + 1); }
    // The ends take 4 bytes each, so the texts start on a 4-byte boundary, which also suits the
    // UTF-16 form.
    char *data() { return reinterpret_cast<char *>(ends() + Count); }
    // Text i runs from the end of the one before it to its own end. With ends 3, 3, 8 the first
    // text has characters 0 to 2, the second is empty and the third has characters 3 to 7.
    QString text(int i)
    {
        const quint32 from = i == 0 ? 0 : ends()[i - 1];
        const quint32 to = ends()[i];
        if (Wide)
            return QString(reinterpret_cast<const QChar *>(data()) + from, qsizetype(to - from));
        return QString::fromLatin1(data() + from, qsizetype(to - from));
    }
};

// A newly packed row is in changedWhenSet: a field counts as changed when its text is not empty.
// The other two modes record a SetChanged call on the whole row, which therefore needs no
// unpacking.
enum : quint8 { changedWhenSet = 0, noneChanged = 1, allChanged = 2 };

PackedHead *head(char *aPacked)
{
    return reinterpret_cast<PackedHead *>(aPacked);
}

// The rows of a large fetch are packed into chunks of many rows: one allocation for many rows,
// and fresh memory taken in huge pages where the system offers them, which makes the first
// touch of a large result several times cheaper. A chunk is freed with its last row and kept
// for the next large fetch, which then touches no fresh memory. Small fetches (the first rows of
// each shape) keep separate blocks, so a few long-lived rows never hold a chunk.
constexpr size_t chunkBytes = size_t(2) << 20; // the huge page size; chunks are aligned to it
// 2 MB / 16 = 128 KB. Larger rows get a block of their own, so that moving on to a new chunk
// wastes no more than about a sixteenth of the old one.
constexpr size_t chunkBlockMax = chunkBytes / 16;
constexpr int rowsBeforeChunks = 4096;
constexpr size_t keptChunksMax = 256; // chunks kept free, at most 512 MB

struct RowChunk {
    std::atomic<int> Refs{1}; // one per row block in it, and one while it takes new blocks
    // Offset of the next free byte, counted from the chunk's start and including this head. It
    // needs no atomic, as only the thread whose cursor holds the chunk moves it.
    size_t Used = 0;
};

// Free chunks; the system may take their pages back while they wait (MADV_FREE).
struct KeptChunks {
    std::mutex Lock;
    std::vector<void *> Chunks;
};

KeptChunks &keptChunks()
{
    static auto *kept = new KeptChunks; // outlives the rows freed at exit
    return *kept;
}

void *mapChunk()
{
    {
        KeptChunks &kept = keptChunks();
        const std::lock_guard<std::mutex> lock(kept.Lock);
        if (!kept.Chunks.empty()) {
            void *chunk = kept.Chunks.back();
            kept.Chunks.pop_back();
            return chunk;
        }
    }
    // Twice the size, then the unaligned ends given back: an aligned chunk of chunkBytes.
    void *raw = mmap(nullptr, 2 * chunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<quintptr>(raw);
    // Rounds up to the next multiple of 2 MB. If the 4 MB mapping starts at 3 MB, aligned is 4 MB,
    // 1 MB is given back in front and 3 + 4 - (4 + 2) = 1 MB behind.
    const quintptr aligned = (start + chunkBytes - 1) & ~quintptr(chunkBytes - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const quintptr tail = start + 2 * chunkBytes - (aligned + chunkBytes))
        munmap(reinterpret_cast<void *>(aligned + chunkBytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), chunkBytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void *>(aligned);
}

RowChunk *newChunk()
{
    void *memory = mapChunk();
    if (!memory)
        return nullptr;
    // The head is built anew at the start of the memory, so a reused chunk begins with one
    // reference and no rows, whatever it held before.
    auto *chunk = new (memory) RowChunk;
    chunk->Used = (sizeof(RowChunk) + 15) & ~size_t(15);
    return chunk;
}

void releaseChunk(RowChunk *aChunk)
{
    // Only the caller that drops the last reference goes on. Rows may be freed by different
    // threads, and the acquire-release order makes their last writes complete before the memory is
    // reused.
    if (!aChunk || aChunk->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    aChunk->~RowChunk();
    KeptChunks &kept = keptChunks();
    {
        const std::lock_guard<std::mutex> lock(kept.Lock);
        if (kept.Chunks.size() < keptChunksMax) {
#ifdef MADV_FREE
            // Must happen before the chunk is on the list where another thread can take it,
            // because giving up the pages afterwards could wipe out rows newly written there.
            madvise(aChunk, chunkBytes, MADV_FREE);
#endif
            kept.Chunks.push_back(aChunk);
            return;
        }
    }
    munmap(aChunk, chunkBytes);
}

// The chunk that takes the rows of the shape this thread packs now.
struct ChunkCursor {
    // Compared only as an address and never dereferenced here, so the cursor needs no reference to
    // the shape.
    const TMavRowShape *Shape = nullptr;
    int Rows = 0;
    RowChunk *Chunk = nullptr;
    // When the thread ends, only the cursor's own reference goes; the chunk lives on until its
    // last row is freed.
    ~ChunkCursor() { releaseChunk(Chunk); }

    // A block for one row, which frees it aRefs times (a record and its texts apart).
    void *take(const TMavRowShape *aShape, size_t aBytes, int aRefs)
    {
        // A different shape restarts the count and lets go of the current chunk, so packing rows
        // of two shapes in turn never reaches the chunks.
        if (aShape != Shape) {
            Shape = aShape;
            Rows = 0;
            releaseChunk(Chunk);
            Chunk = nullptr;
        }
        // The first 4096 calls for a shape return null, which tells the caller to allocate a block
        // of its own.
        if (++Rows <= rowsBeforeChunks || aBytes > chunkBlockMax)
            return nullptr;
        aBytes = (aBytes + 7) & ~size_t(7);
        if (!Chunk || Chunk->Used + aBytes > chunkBytes) {
            // A full chunk loses only the cursor's reference and stays alive through its rows. If
            // no new one can be mapped, Chunk is left null and the next row tries again.
            releaseChunk(Chunk);
            Chunk = newChunk();
            if (!Chunk)
                return nullptr;
        }
        void *block = reinterpret_cast<char *>(Chunk) + Chunk->Used;
        Chunk->Used += aBytes;
        // Relaxed order is enough, because the cursor's own reference keeps the count above zero
        // meanwhile.
        Chunk->Refs.fetch_add(aRefs, std::memory_order_relaxed);
        return block;
    }
};

thread_local ChunkCursor chunkCursor;

// Chunks are aligned to their size, so clearing the low 21 bits of an address inside one gives its
// head. This holds only for blocks marked as lying in a chunk; for a heap block the result would
// be meaningless.
RowChunk *chunkOf(const void *aBlock)
{
    return reinterpret_cast<RowChunk *>(reinterpret_cast<quintptr>(aBlock) & ~quintptr(chunkBytes - 1));
}

// Frees only the memory; the shape reference in the head must have been released before.
void freePacked(PackedHead *aHead)
{
    if (aHead->InChunk)
        releaseChunk(chunkOf(aHead));
    else
        ::operator delete(aHead);
}

PackedHead *allocPacked(const TMavRowShape *aShape, size_t aBytes)
{
    if (void *block = chunkCursor.take(aShape, aBytes, 1)) {
        auto *h = static_cast<PackedHead *>(block);
        h->InChunk = 1;
        return h;
    }
    auto *h = static_cast<PackedHead *>(::operator new(aBytes));
    h->InChunk = 0;
    return h;
}

// Room of a record in front of its texts in one block.
constexpr size_t recordBytes = (sizeof(TMavFields) + 7) & ~size_t(7);

} // namespace

// Returns null when a header field carries anything a packed row cannot express, such as a
// handler, WHERE texts, a value or a changed flag, and also for stream and boolean fields. The
// rows then have to be built from field objects.
TMavRowShape::Ptr TMavRowShape::Of(const TMavFields &Header)
{
    if (Header.Changed || Header.m_onAddField)
        return nullptr;
    Ptr shape(new TMavRowShape);
    TMavFields copy;
    for (TMavField *f : Header) {
        if (f->FieldType() == kft_stream || f->FieldType() == kft_boolean || f->m_extras ||
            f->flag(TMavField::recordHandlerFlag) || f->Changed() || !f->GetValue().isEmpty())
            return nullptr;
        std::unique_ptr<TMavField> field = CreateMavField(*f);
        // Places auto-increment fields first, as addMade does. A header of name, id
        // (auto-increment) and price gives the order id, name, price, and the cells passed to Pack
        // must follow it.
        copy.Insert(f->FieldType() == kft_autoinc ? 0 : copy.Count(), std::move(field));
    }
    // The head keeps the number of fields in 16 bits, so 65535 is the most a packed row can have.
    if (copy.Count() > 0xffff)
        return nullptr;
    shape->m_fields.reserve(size_t(copy.Count()));
    while (copy.Count() > 0)
        shape->m_fields.push_back(copy.Extract(copy.GetField(0)));
    return shape;
}

TMavRowShape::~TMavRowShape() = default;

void TMavRowShape::release() const
{
    if (m_ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void TMavRowShape::Pack(TMavFields &Row, const Cell *Cells) const
{
    pack(&Row, nullptr, Cells);
}

// With an empty Row the record is made here too, which allows record and texts to share one chunk
// block; an existing record is only refilled.
void TMavRowShape::Pack(std::unique_ptr<TMavFields> &Row, const Cell *Cells) const
{
    pack(Row.get(), Row ? nullptr : &Row, Cells);
}

// Works in two passes: the first adds up the characters and finds the encoding, the second copies
// the texts and notes their ends. One encoding serves the whole row, so "ab" beside "€" takes 3
// characters of 2 bytes, 6 bytes in all.
void TMavRowShape::pack(TMavFields *Row, std::unique_ptr<TMavFields> *Made, const Cell *Cells) const
{
    if (Row)
        Row->Clear();
    const int count = Count();
    qsizetype chars = 0;
    bool wide = false;
    for (int i = 0; i < count; ++i) {
        const Cell &c = Cells[i];
        if (c.Latin1) {
            chars += c.Size;
            continue;
        }
        chars += c.Text.size();
        if (!wide) {
            const auto *u = reinterpret_cast<const char16_t *>(c.Text.constData());
            char16_t high = 0;
            // Collects the bits of all characters, so one test after the loop tells whether any of
            // them needs more than 8 bits.
            for (qsizetype k = 0; k < c.Text.size(); ++k)
                high |= u[k];
            wide = high > 0xff; // some character above Latin-1
        }
    }
    const size_t bytes =
        sizeof(PackedHead) + sizeof(quint32) * size_t(count) + size_t(chars) * (wide ? 2 : 1);
    PackedHead *h = nullptr;
    if (Row) {
        // Two references, because the texts are let go by dropPacked and the record by operator
        // delete, possibly long after a change has unpacked the row.
        h = allocPacked(this, bytes);
    } else if (void *block = chunkCursor.take(this, recordBytes + bytes, 2)) {
        Row = new (block) TMavFields;
        // Tells operator delete to return this memory to the chunk instead of the heap.
        Row->m_inChunk = true;
        Made->reset(Row);
        h = reinterpret_cast<PackedHead *>(static_cast<char *>(block) + recordBytes);
        h->InChunk = 1;
    } else {
        *Made = std::make_unique<TMavFields>();
        Row = Made->get();
        h = allocPacked(this, bytes);
    }
    h->Shape = this;
    h->Wide = wide;
    h->ChangedMode = changedWhenSet;
    h->Count = quint16(count);
    quint32 end = 0;
    char *out = h->data();
    for (int i = 0; i < count; ++i) {
        const Cell &c = Cells[i];
        if (c.Latin1) {
            if (wide) {
                auto *o = reinterpret_cast<char16_t *>(out + size_t(end) * 2);
                // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is
                // signed it would otherwise be extended to 0xFFE9.
                for (qsizetype k = 0; k < c.Size; ++k)
                    o[k] = static_cast<unsigned char>(c.Latin1[k]);
            } else {
                std::memcpy(out + end, c.Latin1, size_t(c.Size));
            }
            end += quint32(c.Size);
        } else {
            const QString &t = c.Text;
            if (wide) {
                std::memcpy(out + size_t(end) * 2, t.constData(), size_t(t.size()) * 2);
            } else {
                const auto *u = reinterpret_cast<const char16_t *>(t.constData());
                char *o = out + end;
                // Keeping the low byte loses nothing, since the first pass found no character
                // above 0xFF when wide is false.
                for (qsizetype k = 0; k < t.size(); ++k)
                    o[k] = char(u[k]);
            }
            end += quint32(t.size());
        }
        h->ends()[i] = end;
    }
    acquire();
    Row->m_packed = reinterpret_cast<char *>(h);
}

void TMavFields::dropPacked()
{
    if (!m_packed)
        return;
    PackedHead *h = head(m_packed);
    m_packed = nullptr;
    // The shape pointer is read from the block, so this has to come before the block is freed.
    h->Shape->release();
    freePacked(h);
}

// Requires a packed row. Although const, it changes the record's inner form from texts to field
// objects; names, values and order stay the same for the caller.
void TMavFields::unpackFields() const
{
    PackedHead *h = head(m_packed);
    auto *self = const_cast<TMavFields *>(this);
    m_items.reserve(h->Count);
    for (int i = 0; i < h->Count; ++i) {
        std::unique_ptr<TMavField> field = CreateMavField(h->Shape->Field(i));
        // Written directly rather than through SetValue or a setter, so unpacking calls no handler
        // and leaves no old value behind.
        field->m_value = h->text(i);
        const bool changed =
            h->ChangedMode == allChanged || (h->ChangedMode == changedWhenSet && !field->m_value.isEmpty());
        field->setFlag(TMavField::changedFlag, changed);
        field->SetFields(self);
        // The field is only pointed at the handler stored in the record, which avoids copying the
        // function for each field.
        if (m_onChangeField)
            field->setFlag(TMavField::recordHandlerFlag, true);
        m_items.append(field.release());
    }
    // Only now can the block go, after the texts have been read; the new fields hold their own
    // references to the shapes they use.
    self->dropPacked();
}

void TMavFields::TakeFields(TMavFields *Source)
{
    // An empty target simply takes over the block together with its shape reference and the
    // handler. In the other cases the fields move over one at a time from the front, which keeps
    // their order and leaves Source empty.
    if (Source->m_packed && !m_packed && m_items.isEmpty()) {
        m_packed = Source->m_packed;
        m_onChangeField.swap(Source->m_onChangeField);
        Source->m_onChangeField = nullptr;
        Source->m_packed = nullptr;
        return;
    }
    while (Source->Count() > 0)
        Add(Source->Extract(Source->GetField(0)));
}

// The record stores one handler and its fields only get a flag. A packed row has no field objects
// to flag yet; unpackFields does it later from the stored handler. An empty Handler clears the
// flags again.
void TMavFields::SetFieldsOnChangeField(const TMavFieldEvent &Handler)
{
    if (m_onChangeField) {
        m_onChangeField = Handler;
    } else if (Handler) {
        // A row's first handler is copied in place: no temporary and swap per row.
        m_onChangeField.~TMavFieldEvent();
        try {
            new (&m_onChangeField) TMavFieldEvent(Handler);
        } catch (...) {
            // An empty function must stand here before the exception leaves, or the record's
            // destructor would destroy the old handler a second time.
            new (&m_onChangeField) TMavFieldEvent();
            throw;
        }
    }
    const bool on = bool(m_onChangeField);
    // Read-only walk: a non-const one would give a packed row's empty list a block of its own.
    for (TMavField *f : std::as_const(m_items)) {
        // A private handler of the field is dropped, so that afterwards the record's handler is
        // the one in force for every field.
        if (f->m_extras)
            f->m_extras->OnChangeField = nullptr;
        f->setFlag(TMavField::recordHandlerFlag, on);
    }
}

int TMavFields::Count() const
{
    return m_packed ? head(m_packed)->Count : int(m_items.size());
}

QString TMavFields::Value(int Index) const
{
    if (!m_packed)
        return GetField(Index)->GetValue();
    // The same check and message as in GetField, so a bad index fails alike in both forms of the
    // record.
    if (Index < 0 || Index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    return head(m_packed)->text(Index);
}

int TMavFields::IndexOfName(const QString &Name) const
{
    // Names are read from the shared shape, so looking up a column here and reading it with Value
    // leaves the row packed. FieldByName has to make the field objects, because it returns one.
    if (m_packed) {
        const PackedHead *h = head(m_packed);
        for (int i = 0; i < h->Count; ++i)
            if (sameName(h->Shape->Field(i).Name(), Name))
                return i;
        return -1;
    }
    for (int i = 0; i < m_items.size(); ++i)
        if (sameName(m_items[i]->Name(), Name))
            return i;
    return -1;
}

const TMavFieldEvent &TMavFields::OnAddField() const
{
    static const TMavFieldEvent none;
    return m_onAddField ? *m_onAddField : none;
}

void TMavFields::SetOnAddField(const TMavFieldEvent &Handler)
{
    unpack();
    // An empty Handler over an existing one stores an empty function rather than removing it,
    // which is why the callers test both the pointer and the function behind it.
    if (m_onAddField || Handler)
        m_onAddField = std::make_unique<TMavFieldEvent>(Handler);
}

TMavFields::TMavFields() = default;

// The destroying form receives the record still alive, so m_inChunk can be read before the
// destructor runs. The record's own chunk reference is dropped only afterwards, which keeps the
// memory mapped while the destructor releases the texts.
void TMavFields::operator delete(TMavFields *Fields, std::destroying_delete_t)
{
    const bool inChunk = Fields->m_inChunk;
    Fields->~TMavFields();
    if (inChunk)
        releaseChunk(chunkOf(Fields));
    else
        ::operator delete(Fields);
}

TMavFields::~TMavFields()
{
    TMavFields::Clear();
}

// The pointer returned stays owned by the record and is valid until the field is deleted or the
// record cleared.
TMavField *TMavFields::GetField(int Index) const
{
    unpack();
    if (Index < 0 || Index >= m_items.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    return m_items[Index];
}

int TMavFields::IndexOf(const TMavField *Field) const
{
    unpack();
    return int(m_items.indexOf(const_cast<TMavField *>(Field)));
}

TMavField *TMavFields::Add(std::unique_ptr<TMavField> Field)
{
    return Insert(Count(), std::move(Field));
}

TMavField *TMavFields::Insert(int Index, std::unique_ptr<TMavField> Field)
{
    unpack();
    if (Index < 0 || Index > m_items.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    // Ownership is given up only after the range check, so a wrong index still frees the field
    // when the exception is thrown.
    TMavField *f = Field.release();
    f->SetFields(this);
    m_items.insert(Index, f);
    return f;
}

// Hands ownership to the caller; a result that is not kept frees the field. A field that is not in
// this record gives null and is left alone.
std::unique_ptr<TMavField> TMavFields::Extract(TMavField *Field)
{
    const int i = IndexOf(Field);
    if (i < 0)
        return nullptr;
    m_items.removeAt(i);
    Field->SetFields(nullptr);
    return std::unique_ptr<TMavField>(Field);
}

void TMavFields::Move(int CurIndex, int NewIndex)
{
    // Called for their side effects: they unpack the row and raise the list error for a bad index
    // before anything is moved. Exchange does the same.
    GetField(CurIndex);
    GetField(NewIndex);
    m_items.move(CurIndex, NewIndex);
}

void TMavFields::Exchange(int Index1, int Index2)
{
    GetField(Index1);
    GetField(Index2);
    m_items.swapItemsAt(Index1, Index2);
}

void TMavFields::Clear()
{
    dropPacked();
    while (!m_items.isEmpty())
        delete m_items.takeLast();
    // A record that is refilled therefore needs SetFieldsOnChangeField again, whereas the add
    // handler and the Changed flag survive Clear.
    m_onChangeField = nullptr; // no field left to use it
}

TMavField *TMavFields::AddField(const QString &Name, TMavFieldType FieldType, const QString &Value)
{
    return addMade(CreateMavField(Name, FieldType), Value);
}

TMavField *TMavFields::AddField(const QString &Name, TMavFieldType FieldType, const QString &Value,
                                TMavKeepCase)
{
    return addMade(CreateMavField(Name, FieldType, TMavKeepCase{}), Value);
}

TMavField *TMavFields::addMade(std::unique_ptr<TMavField> field, const QString &Value)
{
    const TMavFieldType FieldType = field->FieldType();
    // The value goes in through the raw store before the field joins the record, so adding a field
    // neither marks it as changed nor calls a change handler.
    field->SetValue(Value);
    // An auto-increment field always goes to the front: adding name and then id gives the order
    // id, name, so positions need not follow the order of the calls.
    TMavField *f = Insert(FieldType == kft_autoinc ? 0 : Count(), std::move(field));
    if (m_onAddField && *m_onAddField)
        (*m_onAddField)(f);
    return f;
}

QString TMavFields::GetWhere()
{
    unpack();
    // Finds the last field that takes part, so that skipped kft_none fields at the end leave no
    // operator dangling.
    int last = -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->FieldType() != kft_none)
            last = i;
    QString result;
    result.reserve(64 * (last + 1));
    // For string fields a with value x and b left empty, a gives " a = 'x' AND " and b, being
    // last, "b IS NULL", together " a = 'x' AND b IS NULL".
    for (int i = 0; i <= last; ++i) {
        TMavField *f = m_items[i];
        if (f->FieldType() == kft_none)
            continue;
        QString value;
        QString symbol;
        bool isNull;
        // A plain string field (logged for every row written) is quoted straight into the text.
        const bool plainString = typeid(*f) == typeid(TMavStringField) || typeid(*f) == typeid(TMavMemoField);
        // The type test asks for the exact class, so a class derived from these two still has its
        // own GetSQLValue called in the other branch.
        if (plainString) {
            symbol = f->Symbol();
            isNull = f->FieldType() != kft_stream && isBlank(f->m_value);
        } else {
            // The value first: a null date turns its own symbol into "IS".
            value = f->GetSQLValue();
            symbol = f->Symbol();
            isNull = f->FieldType() != kft_stream && f->GetIsNull();
        }
        if (isNull) {
            value = QStringLiteral("NULL");
            symbol = NullSymbol(symbol);
        }
        // " (name = value) AND " between fields, the last without the blanks and operator
        if (i < last)
            result += u' ';
        result += f->BPar();
        result += f->Name();
        result += u' ';
        result += symbol;
        result += u' ';
        if (plainString && !isNull)
            appendQuoted(result, f->m_value);
        else
            result += value;
        result += f->APar();
        if (i < last) {
            result += u' ';
            result += f->Operator();
            result += u' ';
        }
    }
    // With no field to compare, a condition that always holds keeps the statement valid and
    // selects every row.
    if (result.isEmpty())
        return QStringLiteral(" 1=1");
    return result;
}

void TMavFields::GetUpdateFields(TStringList *Lines)
{
    unpack();
    bool added = false;
    for (TMavField *f : m_items) {
        if (f->FieldType() == kft_none || f->FieldType() == kft_autoinc || f->GetIsNull())
            continue;
        // Writes an assignment to a parameter of the same name, for example "price= :price, ", one
        // line per field; the values themselves do not appear here.
        Lines->Add(f->Name() + QStringLiteral("= :") + f->Name() + QStringLiteral(", "));
        added = true;
    }
    // Without this test an empty result would cut two characters off a line the caller had put
    // into Lines before.
    if (added) {
        const int last = Lines->Count() - 1;
        const QString s = (*Lines)[last];
        Lines->SetStrings(last, s.left(s.size() - 2));
    }
}

QString TMavFields::GetNames()
{
    unpack();
    QString result;
    for (TMavField *f : m_items)
        if (f->FieldType() != kft_none)
            result += QLatin1Char(' ') + f->Name() + QStringLiteral(", ");
    // Takes off the last comma and blank; on an empty text it does nothing.
    result.chop(2);
    return result;
}

// Here the value of a field is its sort direction: 1 means descending, other text ascending, and
// blank leaves the field out. With a = 1 and b = 0 the result is " a DESC,  b".
QString TMavFields::GetOrderNames()
{
    unpack();
    QString result;
    for (TMavField *f : m_items) {
        if (f->FieldType() == kft_none || f->GetIsNull())
            continue;
        qint64 direction = 0;
        TryStrToInt64(f->GetValue(), direction);
        result += QLatin1Char(' ') + f->Name() +
                  (direction == 1 ? QStringLiteral(" DESC, ") : QStringLiteral(", "));
    }
    result.chop(2);
    return result;
}

QString TMavFields::GetValues()
{
    unpack();
    QString result;
    for (TMavField *f : m_items)
        if (f->FieldType() != kft_none && !f->GetIsNull())
            result += QLatin1Char(' ') + f->GetSQLValue() + QStringLiteral(", ");
    result.chop(2);
    return result;
}

bool TMavFields::Exists(const QString &Name) const
{
    return FieldByName(Name) != nullptr;
}

// Source must be another record, because this one is emptied first.
void TMavFields::CopyFields(TMavFields *Source)
{
    Clear();
    // With an add handler set the fields have to be made one by one, as the handler expects a
    // field object for each.
    if (Source->m_packed && !m_onAddField) {
        // A packed row copies as a packed row: the same texts, flags and shape.
        PackedHead *from = head(Source->m_packed);
        // The last end is the total number of characters; with the bytes before the texts it gives
        // the exact size of the block.
        const size_t bytes = size_t(from->data() - Source->m_packed) +
                             size_t(from->Count ? from->ends()[from->Count - 1] : 0) * (from->Wide ? 2 : 1);
        m_packed = static_cast<char *>(::operator new(bytes));
        std::memcpy(m_packed, Source->m_packed, bytes);
        // The copied head may say that it lies in a chunk, but this block is from the heap, and
        // freePacked chooses how to free it by this mark.
        head(m_packed)->InChunk = 0;
        from->Shape->acquire();
        SetChanged(Source->Changed);
        return;
    }
    Source->unpack();
    m_items.reserve(Source->Count());
    for (TMavField *s : *Source) {
        // Copied while free-standing: the flags end as the source record's flag anyway, and a
        // row of many fields is not walked once per field.
        std::unique_ptr<TMavField> field = CreateMavField(*s);
        // With the value already in place, SetString inside CopyFrom finds equal text wherever
        // GetString returns it unchanged, and so neither trims it nor runs the change path.
        field->SetValue(s->GetValue());
        field->CopyFrom(s);
        TMavField *f = Insert(s->FieldType() == kft_autoinc ? 0 : Count(), std::move(field));
        if (m_onAddField && *m_onAddField)
            (*m_onAddField)(f);
    }
    SetChanged(Source->Changed);
}

TMavField *TMavFields::FieldByName(const QString &Name) const
{
    unpack();
    // Names that differ in length differ without case too (case folding keeps the length); two
    // ASCII first letters that differ in any case tell the same without the full comparison.
    const qsizetype size = Name.size();
    const char16_t first = size ? asciiLower(Name.front().unicode()) : 0;
    for (TMavField *f : m_items) {
        const QString &name = f->Name();
        if (name.size() != size)
            continue;
        if (size && first < 0x80) {
            const char16_t c = asciiLower(name.front().unicode());
            if (c < 0x80 && c != first)
                continue;
        }
        if (sameName(name, Name))
            return f;
    }
    return nullptr;
}

// Overrides the flag of every field, so TMavField::SetChanged(true) on a single field marks the
// whole record. The flags are set directly because TMavField::SetChanged would call back into this
// method.
void TMavFields::SetChanged(bool Value)
{
    Changed = Value;
    if (m_packed) {
        head(m_packed)->ChangedMode = Value ? allChanged : noneChanged;
        return;
    }
    for (TMavField *f : m_items)
        f->setFlag(TMavField::changedFlag, Value);
}

TMavField *TMavFields::FindValue(const QString &Text) const
{
    unpack();
    for (TMavField *f : m_items)
        if (f->FindValue(Text))
            return f;
    return nullptr;
}

// An unknown name is ignored. A pointer to the field kept elsewhere is dangling after this call.
void TMavFields::DeleteField(const QString &Name)
{
    if (TMavField *f = FieldByName(Name))
        Extract(f); // the returned owner frees it
}
