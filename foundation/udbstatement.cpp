// Statements of the SQL models built with bound values.
#include "udbstatement.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <limits>

#include "rtlconvert.h"
#include "rtldecimaltext.h"
#include "rtlformat.h"
#include "udbselect.h"
#include "udbtools.h"

namespace
{

// Builds a QVariant that is null but still carries a metatype, so a driver that declares a
// parameter by its type has one to go by. Kinds without a case of their own are declared as text.
QVariant typedNull(TMavFieldType type)
{
    switch (type) {
    case kft_integer:
    case kft_autoinc:
    case kft_smallint:
        return QVariant(QMetaType::fromType<int>());
    case kft_float:
        return QVariant(QMetaType::fromType<double>());
    case kft_date:
        return QVariant(QMetaType::fromType<QDate>());
    case kft_datetime:
        return QVariant(QMetaType::fromType<QDateTime>());
    case kft_boolean:
        return QVariant(QMetaType::fromType<bool>());
    case kft_stream:
        return QVariant(QMetaType::fromType<QByteArray>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// As QDate::toString(Qt::ISODate), without its general formatter (a bound date per row).
QString isoDate(const QDate &d)
{
    // The fast path below has room for exactly four digits of year. Years outside 0 to 9999 and
    // invalid dates go through Qt, which gives an empty text for an invalid date.
    if (!d.isValid() || d.year() < 0 || d.year() > 9999)
        return d.toString(Qt::ISODate);
    char16_t text[10];
    // Fills the digits from the right and pads with zeros: put(5, 7, 2) writes '0' and '7' at
    // positions 5 and 6.
    auto put = [&text](int at, int value, int digits) {
        for (int n = digits - 1; n >= 0; --n, value /= 10)
            text[at + n] = char16_t(u'0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = u'-';
    put(5, d.month(), 2);
    text[7] = u'-';
    put(8, d.day(), 2);
    // The buffer has no terminator, so the length must be given; the constructor copies the
    // characters out of the local array.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

} // namespace

BoundStatement::BoundStatement(TMavDBModel *aModel, BindStyle aStyle) : m_model(aModel), m_style(aStyle) {}

void BoundStatement::add(const QString &line, const QString &shownLine)
{
    lines << line;
    shown << shownLine;
}

QString BoundStatement::sql() const
{
    return lines.join(QLatin1Char('\n'));
}

QString BoundStatement::text(bool insert) const
{
    if (insert)
        return shown.join(QLatin1Char(' ')) + QLatin1Char(' ');
    // One line of the log: a blank between lines, none after a line that ends in one.
    QString out;
    for (const QString &line : shown) {
        if (!out.isEmpty() && !out.endsWith(u' ') && !line.isEmpty())
            out += u' ';
        out += line;
    }
    return out;
}

void BoundStatement::log(TMavLog *aLog, TMavLogType aKind) const
{
    if (aLog)
        aLog->addlog(aKind, text(aKind == lt_dbinsert));
}

// Turns one field into the value for one "?" mark. Streams come first because their emptiness is
// judged by size, not by GetIsNull, and they bind a typed null even where typedNulls is off. After
// that the null test must precede the switch, which reads the value as a number, date or text.
QVariant BoundStatement::paramOf(TMavField *f) const
{
    if (f->FieldType() == kft_stream) {
        auto *stream = dynamic_cast<TMavStreamField *>(f);
        if (!stream || stream->Stream()->Size() == 0)
            return typedNull(kft_stream);
        return stream->Stream()->Data();
    }
    if (f->GetIsNull())
        return m_style.typedNulls ? typedNull(f->FieldType()) : QVariant();
    switch (f->FieldType()) {
    case kft_integer:
    case kft_autoinc:
    case kft_smallint: {
        const qint64 v = f->GetInteger();
        // With narrowIntegers a 7 binds as int, while 3000000000 does not fit and stays a qint64.
        if (m_style.narrowIntegers && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max())
            return int(v);
        return v;
    }
    case kft_float:
        // An empty answer means that the double serves, and the number then binds through
        // GetFloat.
        if (m_style.exactDecimals)
            if (const QString exact = LongDecimalText(f->GetValue()); !exact.isEmpty())
                return exact;
        return f->GetFloat();
    case kft_date:
        if (m_style.dateTexts)
            return isoDate(DateTimeToQDate(f->GetDate()));
        return DateTimeToQDate(f->GetDate());
    case kft_datetime: {
        const QDateTime dt = DateTimeToQDateTime(f->GetDate());
        // Milliseconds are written only when there are some: half past eight gives "08:30:00", and
        // 250 ms later "08:30:00.250".
        if (m_style.dateTexts)
            return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt;
    }
    case kft_boolean:
        // For Integer and Bool the stored text "1" is true and any other text is false. Text
        // leaves the switch and binds the stored text unchanged.
        switch (m_style.booleans) {
        case BindStyle::Booleans::Integer:
            return f->GetValue() == u"1" ? 1 : 0;
        case BindStyle::Booleans::Bool:
            return f->GetValue() == u"1";
        case BindStyle::Booleans::Text:
            break;
        }
        return f->GetValue();
    default:
        return f->GetValue();
    }
}

QString BoundStatement::quotedList(TMavFields *fields, bool allowStar) const
{
    QStringList names;
    // Without allowStar a "*" would go through QuoteName like a column name, so only the SELECT
    // list passes true.
    for (TMavField *f : *fields)
        if (f->FieldType() != kft_none)
            names << ((allowStar && f->Name() == u"*") ? f->Name() : m_model->QuoteName(f->Name()));
    return names.join(QStringLiteral(", "));
}

// Builds the condition and its parameters in one pass, so the values stand in the order of the "?"
// marks. Fields "A" (5, "=", "AND") and "B" (null) give "A = ? AND B IS NULL" with the single
// parameter 5. The values are appended to params, so whatever stands earlier in the statement must
// have bound its own before this call.
void BoundStatement::addWhere(TMavFields *where)
{
    if (!where || where->Count() == 0)
        return;
    QString condition;
    int last = -1;
    // An operator stands after its own field, so the last real condition must be known first: its
    // operator is neither written nor checked, and kft_none entries behind it leave no dangling
    // AND.
    for (int i = 0; i < where->Count(); ++i)
        if (where->GetField(i)->FieldType() != kft_none)
            last = i;
    for (int i = 0; i <= last; ++i) {
        TMavField *f = where->GetField(i);
        if (f->FieldType() == kft_none)
            continue;
        const QString bpar = checkedBrackets(f->BPar(), u'(', f);
        const QString apar = checkedBrackets(f->APar(), u')', f);
        // A stream is not asked for null here; it gets a "?" and the value that paramOf chooses.
        const bool isNull = f->FieldType() != kft_stream && f->GetIsNull();
        // The comparison is checked before NullSymbol sees it, so an invalid one aborts for a null
        // field too.
        const QString symbol = isNull ? NullSymbol(checkedSymbol(f)) : checkedSymbol(f);
        condition += bpar + m_model->QuoteName(f->Name()) + QLatin1Char(' ') + symbol +
                     (isNull ? QStringLiteral(" NULL") : QStringLiteral(" ?")) + apar;
        if (!isNull)
            params << paramOf(f);
        if (i < last)
            condition += QLatin1Char(' ') + checkedOperator(f) + QLatin1Char(' ');
    }
    // Reached when the list has entries but all are kft_none; WHERE still needs an expression
    // after it.
    if (condition.isEmpty())
        condition = QStringLiteral("1=1");
    add(QStringLiteral("WHERE ") + condition, QStringLiteral("WHERE ") + where->GetWhere());
}

// The comparison goes into the statement as plain text and cannot be bound, so it must match the
// list as a whole. Case is ignored and kept, and "IS  NOT" with several blanks passes. The
// expression is static and is compiled once.
QString BoundStatement::checkedSymbol(TMavField *f)
{
    static const QRegularExpression allowed(
        QStringLiteral("^(=|<>|!=|<|>|<=|>=|(NOT\\s+)?LIKE|IS(\\s+NOT)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString symbol = f->Symbol().trimmed();
    if (!allowed.match(symbol).hasMatch())
        Abort(Format(QStringLiteral("Invalid comparison \"%s\" for field %s"), {symbol, f->Name()}));
    return symbol;
}

QString BoundStatement::checkedOperator(TMavField *f)
{
    static const QRegularExpression allowed(QStringLiteral("^(AND|OR)(\\s+NOT)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Trimmed before the match, so " and " passes and returns as "and"; addWhere puts its own
    // blanks around it.
    const QString op = f->Operator().trimmed();
    if (!allowed.match(op).hasMatch())
        Abort(Format(QStringLiteral("Invalid operator \"%s\" after field %s"), {op, f->Name()}));
    return op;
}

QString BoundStatement::checkedBrackets(const QString &text, QChar bracket, TMavField *f)
{
    // An empty text and "((" pass for an opening bracket, while ") OR 1" after a field aborts at
    // its "O".
    for (QChar c : text)
        if (c != bracket && c != u' ')
            Abort(Format(QStringLiteral("Invalid bracket text \"%s\" of field %s"), {text, f->Name()}));
    return text;
}

// Names and values are gathered in local lists first, so a False answer or a failing conversion in
// the SET part leaves the statement as it was.
bool BoundStatement::addUpdate(TMavFields *aFields, TMavFields *aWhere, const QString &aTable,
                               const std::function<bool(TMavField *)> &aSkip, bool aWhereAll)
{
    QStringList sets, shownSets;
    QList<QVariant> values;
    for (TMavField *f : *aFields) {
        // The comparison with kft_none relies on the order of the enumeration: kinds from kft_none
        // upwards are not columns to set.
        if (!f->Changed() || f->FieldType() >= kft_none || (aSkip && aSkip(f)))
            continue;
        sets << m_model->QuoteName(f->Name()) + QStringLiteral(" = ?");
        shownSets << f->Name() + QStringLiteral("= :") + f->Name();
        values << paramOf(f);
    }
    if (sets.isEmpty())
        return false;
    add(QStringLiteral("UPDATE ") + m_model->QuoteTableName(aTable) + QStringLiteral(" SET "),
        QStringLiteral("UPDATE ") + aTable + QStringLiteral(" SET "));
    add(sets.join(QStringLiteral(", ")), shownSets.join(QStringLiteral(", ")));
    // The SET values must enter params before addWhere appends its own, because their "?" marks
    // come first in the text.
    params << values;
    // A list whose entries are all kft_none also counts as given: addWhere then writes "WHERE 1=1"
    // whatever aWhereAll says.
    if (aWhere && aWhere->Count() > 0)
        addWhere(aWhere);
    else if (aWhereAll)
        add(QStringLiteral("WHERE 1=1"), QStringLiteral("WHERE  1=1"));
    return true;
}

void BoundStatement::addSelect(TMavSelector *aSelector)
{
    // A text select is taken over line by line and binds no parameters; the field lists of the
    // selector are not looked at.
    if (aSelector->GetIsText()) {
        for (int i = 0; i < aSelector->SQL->Count(); ++i)
            add((*aSelector->SQL)[i], (*aSelector->SQL)[i]);
        return;
    }
    add(QStringLiteral("SELECT ") + quotedList(aSelector->Select.get(), true),
        QStringLiteral("SELECT ") + aSelector->Select->GetNames());
    QStringList tables;
    for (TMavField *f : *aSelector->From)
        if (f->FieldType() != kft_none)
            tables << m_model->QuoteTableName(f->Name());
    add(QStringLiteral("FROM ") + tables.join(QStringLiteral(", ")),
        QStringLiteral("FROM ") + aSelector->From->GetNames());
    // Of the parts built here only the WHERE binds values, so params follows its conditions alone.
    addWhere(aSelector->Where.get());
    if (aSelector->Group->Count() > 0)
        add(QStringLiteral("GROUP BY ") + quotedList(aSelector->Group.get(), false),
            QStringLiteral("GROUP BY ") + aSelector->Group->GetNames());
    QStringList order;
    for (TMavField *f : *aSelector->Order) {
        // In the Order list a field's value is its direction, and a field without a value does not
        // sort.
        if (f->FieldType() == kft_none || f->GetIsNull())
            continue;
        // A direction of 1 gives "Name DESC"; 0 or 2 gives plain "Name", which sorts ascending.
        qint64 direction = 0;
        TryStrToInt64(f->GetValue(), direction);
        order << m_model->QuoteName(f->Name()) + (direction == 1 ? QStringLiteral(" DESC") : QString());
    }
    if (!order.isEmpty())
        add(QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", ")),
            QStringLiteral("ORDER BY ") + aSelector->Order->GetOrderNames());
}
