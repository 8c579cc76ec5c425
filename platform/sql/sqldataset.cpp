// The dataset interface shared by the SQL cursor, the dBase dataset and the XML table.
#include "sqldataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "rtlformat.h"

namespace
{

// FieldTypeName indexes this table by the numeric value of TFieldType, so the entries must keep
// the order of the enum; one left out shifts the names after it.
const char *const fieldTypeNames[] = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    "ftTimeStamp",  "ftFMTBcd"};

bool isDateKind(TFieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool isIntegerKind(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

// A plain "yyyy-mm-dd" of digits, the form SQL engines store a date in, read without Qt's parser
// (which reads it the same way); false for anything else.
template <typename Char> bool plainIsoDate(const Char *text, qsizetype size, TDateTime &value)
{
    // The length is tested first, so that positions 4 and 7 are read only when they exist.
    if (size != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    // Half-open digit ranges of year, month and day: "2024-03-09" gives parts 2024, 3 and 9.
    const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
    for (int p = 0; p < 3; ++p) {
        for (int i = from[p]; i < to[p]; ++i) {
            const auto c = text[i];
            if (c < '0' || c > '9')
                return false;
            parts[p] = parts[p] * 10 + int(c - '0');
        }
    }
    // Digits alone make no date: "2023-02-30" gets through the loop and is turned down here.
    return TryEncodeDate(parts[0], parts[1], parts[2], value);
}

// Goes by the type the value arrives in, not by the field's kind. Numbers are taken as date-time
// values already; text goes through TextToDateTime, whose EConvertError passes on to the caller.
TDateTime variantToDateTime(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateToDateTime(v.toDate());
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // A time is a fraction of a day of 86400000 ms: 06:00 is 21600000 ms, so 0.25.
        return t.msecsSinceStartOfDay() / 86400000.0;
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return TextToDateTime(v.toString());
    }
}

} // namespace

bool IsoDateToDateTime(const char *text, qsizetype size, TDateTime &value)
{
    return plainIsoDate(text, size, value);
}

// ISO texts as SQL engines store them; the format settings' date form otherwise.
TDateTime TextToDateTime(const QString &text)
{
    // The common stored form is tried first, on the text as given. Text with blanks around it or a
    // time after the date fails here and takes the slower way below.
    TDateTime plain;
    if (plainIsoDate(reinterpret_cast<const char16_t *>(text.constData()), text.size(), plain))
        return plain;
    const QString s = text.trimmed();
    // The size test guards the two index reads. Positions 4 and 7 must hold dashes, so a date in
    // the format settings' form normally skips to StrToDateTime.
    if (s.size() >= 10 && s[4] == u'-' && s[7] == u'-') {
        if (s.size() == 10) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                return QDateToDateTime(d);
        } else {
            // Whatever separates date and time at position 10 is overwritten with T, so
            // "2024-03-09 14:05:00" parses as ISO.
            QString t = s;
            t[10] = u'T';
            QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(t, Qt::ISODate);
            if (dt.isValid())
                return QDateTimeToDateTime(dt);
        }
    }
    // Also reached by text of ISO shape that names no real date or time, such as "2024-13-01".
    // Text that cannot be converted raises EConvertError, which AsString relies on to show it as
    // stored.
    return StrToDateTime(s);
}

QString FieldTypeName(TFieldType type)
{
    // Compared as an int, so that a value outside the table, negative ones included, gives
    // "ftUnknown" instead of reading past the array.
    const int i = int(type);
    if (i < 0 || i >= int(std::size(fieldTypeNames)))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(fieldTypeNames[i]);
}

// ftBytes and ftVarBytes do not count as blobs here, though they hold bytes too.
bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

// ---- TField

TField::TField(TDataSet *dataSet, int index, QString name, TFieldType type, int size, bool required)
    : m_dataSet(dataSet), m_index(index), m_name(std::move(name)), m_type(type), m_size(size),
      m_required(required)
{
}

// The getters below all read through here, so during Append or Edit they see the pending values of
// the buffer, not the row underneath.
QVariant TField::AsVariant() const
{
    return m_dataSet->FieldValue(m_index);
}

bool TField::IsNull() const
{
    return AsVariant().isNull();
}

// The field's kind decides first, the value's own type only after that. Null gives an empty
// string, so a caller who must tell it from empty text asks IsNull.
QString TField::AsString() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return {};
    // Engines may hand a boolean as a number or a letter; AsBoolean evens these out, so 1 and "Y"
    // both show as "True".
    if (m_type == ftBoolean)
        return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    if (isDateKind(m_type)) {
        // Text is handled apart from the other types because its conversion can fail on what the
        // column happens to hold.
        if (v.typeId() == QMetaType::QString) {
            TDateTime d;
            // Text that is no date is shown as stored rather than lost.
            try {
                d = TextToDateTime(v.toString());
            } catch (const EConvertError &) {
                return v.toString();
            }
            if (m_type == ftDate)
                return DateToStr(d);
            if (m_type == ftTime)
                return TimeToStr(d);
            return DateTimeToStr(d);
        }
        const TDateTime d = variantToDateTime(v);
        if (m_type == ftDate)
            return DateToStr(d);
        if (m_type == ftTime)
            return TimeToStr(d);
        return DateTimeToStr(d);
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::QDate:
        return DateToStr(QDateToDateTime(v.toDate()));
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return 0;
    // Numbers convert directly; the rest, byte arrays included, is parsed as text below.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return Round(v.toDouble());
    default: {
        const QString s = v.toString();
        qint64 n;
        if (TryStrToInt64(s, n))
            return n;
        // A float column read as an integer rounds, as the VCL's float fields do.
        if (!isIntegerKind(m_type)) {
            // "2.7" in a float column is no integer, is read as 2.7 and gives 3. In an integer
            // column the same text goes on to StrToInt64 and raises.
            double x;
            if (TryStrToFloat(s, x))
                return Round(x);
        }
        // Parses again what has already failed, this time for the EConvertError it raises.
        return StrToInt64(s);
    }
    }
}

double TField::AsFloat() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return 0;
    // Must come before the switch: a QDate or QDateTime has no number of its own and would be
    // parsed as text. A QTime of 06:00 gives 0.25.
    if (isDateKind(m_type))
        return AsDateTime();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return v.toDouble();
    default: {
        // SQL engines hand numbers as text with a decimal point.
        const QString s = v.toString().trimmed();
        bool ok = false;
        const double x = s.toDouble(&ok);
        return ok ? x : StrToFloat(s);
    }
    }
}

// Null gives 0, which is also a valid date-time value; IsNull tells the two apart.
TDateTime TField::AsDateTime() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return 0;
    return variantToDateTime(v);
}

bool TField::AsBoolean() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    default: {
        // Trimmed and upper-cased for the comparison only; the error below quotes the value as
        // stored. Empty text counts as false, and any whole number but 0 as true.
        const QString s = v.toString().trimmed().toUpper();
        if (s == u"TRUE" || s == u"T" || s == u"Y" || s == u"YES")
            return true;
        if (s == u"FALSE" || s == u"F" || s == u"N" || s == u"NO" || s.isEmpty())
            return false;
        qint64 n;
        if (TryStrToInt64(s, n))
            return n != 0;
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid boolean value"), {v.toString()}));
    }
    }
}

// Values that are not bytes come out as the UTF-8 of their text, the same encoding AsString uses
// to read bytes.
QByteArray TField::AsBytes() const
{
    const QVariant v = AsVariant();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

// Changes only the dataset's buffer; nothing reaches storage before Post. Outside Append and Edit,
// SetFieldValue raises.
void TField::SetAsVariant(const QVariant &value)
{
    m_dataSet->SetFieldValue(m_index, value);
}

void TField::SetAsString(const QString &value)
{
    // Empty input means null for kinds that have no empty value, such as numbers and dates. The
    // text kinds keep it as an empty string.
    if (value.isEmpty() && m_type != ftString && m_type != ftMemo && m_type != ftFixedChar &&
        m_type != ftWideString && m_type != ftFmtMemo) {
        Clear();
        return;
    }
    switch (m_type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        // The text is converted before anything is stored, so when StrToInt64 raises, the field
        // keeps its former value.
        SetAsInteger(StrToInt64(value));
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        SetAsFloat(StrToFloat(value));
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        SetAsDateTime(TextToDateTime(value));
        return;
    case ftBoolean: {
        const QString s = value.trimmed().toUpper();
        SetAsBoolean(s == u"TRUE" || s == u"T" || s == u"1" || s == u"Y" || s == u"YES");
        return;
    }
    default:
        SetAsVariant(value);
    }
}

void TField::SetAsInteger(qint64 value)
{
    SetAsVariant(value);
}

void TField::SetAsFloat(double value)
{
    SetAsVariant(value);
}

void TField::SetAsDateTime(TDateTime value)
{
    // A date field drops the time of day; the other kinds, ftTime among them, are stored with date
    // and time.
    if (m_type == ftDate)
        SetAsVariant(DateTimeToQDate(value));
    else
        SetAsVariant(DateTimeToQDateTime(value));
}

void TField::SetAsBoolean(bool value)
{
    SetAsVariant(value);
}

void TField::SetAsBytes(const QByteArray &value)
{
    SetAsVariant(value);
}

void TField::Clear()
{
    // An invalid QVariant counts as null, so IsNull is true afterwards.
    SetAsVariant(QVariant());
}

// ---- TDataSet

TDataSet::~TDataSet() = default;

TField *TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    return m_fields[size_t(index)].get();
}

TField *TDataSet::FindField(const QString &name) const
{
    // An exact match wins wherever it stands; otherwise the first one that differs only in case is
    // taken. With fields "ID" and "id", "id" finds the second and "Id" the first.
    TField *folded = nullptr;
    for (const auto &f : m_fields) {
        if (f->FieldName() == name)
            return f.get();
        if (!folded && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            folded = f.get();
    }
    return folded;
}

void TDataSet::RenameField(int index, const QString &name)
{
    Fields(index)->m_name = name;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f)
        throw EDatabaseError(Format(QStringLiteral("Field '%s' not found"), {name}));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->FieldName();
    return names;
}

// Pending changes are dropped without being posted. The field list stays, but its fields read as
// null while the dataset is inactive.
void TDataSet::Close()
{
    m_buffer.clear();
    m_oldValues.clear();
    m_state = dsInactive;
}

void TDataSet::Append()
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    m_oldValues.clear();
    // One null per field, so that setters can fill them in any order and those never set are
    // posted as null.
    m_buffer = QList<QVariant>(FieldCount());
    m_state = dsInsert;
}

void TDataSet::Edit()
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (Eof())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_buffer.clear();
    // GetFieldValue reads the row itself. FieldValue would not do: in a second Edit it would
    // answer from the buffer just cleared. Such a call therefore starts again from the row.
    for (int i = 0; i < FieldCount(); ++i)
        m_buffer << GetFieldValue(i);
    // Keeps the row as it was before the changes, for DoPost; the setters touch only m_buffer.
    m_oldValues = m_buffer;
    m_state = dsEdit;
}

void TDataSet::Post()
{
    if (m_state != dsInsert && m_state != dsEdit)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // When DoPost raises, the lines below do not run: the state and the entered values stay, and
    // the caller can correct them and post again, or cancel.
    DoPost(m_state == dsInsert, m_buffer, m_oldValues);
    m_buffer.clear();
    m_oldValues.clear();
    m_state = dsBrowse;
}

void TDataSet::Cancel()
{
    if (m_state == dsInsert || m_state == dsEdit) {
        m_buffer.clear();
        m_oldValues.clear();
        m_state = dsBrowse;
    }
}

QVariant TDataSet::FieldValue(int index) const
{
    // Tested before Eof, so that a row being appended to an empty result can be read. An index
    // outside the buffer gives null.
    if (m_state == dsInsert || m_state == dsEdit)
        return m_buffer.value(index);
    if (m_state == dsInactive || Eof())
        return {};
    return GetFieldValue(index);
}

TDataSet::PlainValue TDataSet::FieldPlainValue(int) const
{
    return {};
}

void TDataSet::SetFieldValue(int index, const QVariant &value)
{
    if (m_state != dsInsert && m_state != dsEdit)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // An index outside the buffer is ignored without an error.
    if (index >= 0 && index < m_buffer.size())
        m_buffer[index] = value;
}

void TDataSet::ClearFields()
{
    // Frees the TField objects, so pointers got earlier from Fields, FindField or AddField must
    // not be used afterwards.
    m_fields.clear();
}

TField *TDataSet::AddField(const QString &name, TFieldType type, int size, bool required)
{
    // FieldCount() is taken before the field is added and so becomes its index; fields must be
    // added in the order GetFieldValue numbers the columns. Each field is allocated on its own, so
    // earlier pointers stay valid as the list grows.
    m_fields.push_back(std::make_unique<TField>(this, FieldCount(), name, type, size, required));
    return m_fields.back().get();
}

void TDataSet::DoPost(bool, const QList<QVariant> &, const QList<QVariant> &)
{
    // Append and Edit already stop when CanModify is false, so a dataset that answers true there
    // must override this.
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}
