// Typed fields: the text, integer, date, date and time, float and boolean fields.
#include "utbfields.h"
#include "utbfieldtext.h"

#include "rtlexceptions.h"
#include "rtlformat.h"

using MavText::quoted;
using MavText::sign;

// ---- String

QString TMavStringField::FTS() const
{
    return QStringLiteral("String");
}

QString TMavStringField::GetString()
{
    return GetValue();
}

void TMavStringField::SetString(const QString &Text)
{
    TMavField::SetString(Text);
}

QString TMavStringField::GetSQLValue()
{
    return quoted(GetValue());
}

int TMavStringField::Compare(TMavField *Other)
{
    // Only the sign of the AnsiCompareText result counts, so the next step reduces it to exactly
    // -1, 0 or 1.
    const int c = AnsiCompareText(GetString(), Other->GetString());
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

bool TMavStringField::IsValid()
{
    return true;
}

// ---- Integer

QString TMavIntegerField::FTS() const
{
    return QStringLiteral("Integer");
}

// Empty text reads as 0 and is never handed to StrToInt64. Compare works on this number, so an
// empty field and one holding 0 count as equal.
qint64 TMavIntegerField::GetInteger()
{
    const QString v = GetValue();
    return v.isEmpty() ? 0 : StrToInt64(v);
}

QString TMavIntegerField::GetString()
{
    return GetValue();
}

void TMavIntegerField::SetInteger(qint64 N)
{
    TMavField::SetInteger(N);
}

void TMavIntegerField::SetString(const QString &Text)
{
    TMavField::SetString(Text);
}

QString TMavIntegerField::GetSQLValue()
{
    // The literal text goes into logs and shown statements: it must be a number or NULL.
    const QString v = GetValue().trimmed();
    if (v.isEmpty())
        return QStringLiteral("NULL");
    // Going through the number and back normalises the text: " 007 " comes out as 7.
    return IntToStr(StrToInt64(v));
}

int TMavIntegerField::Compare(TMavField *Other)
{
    return sign(GetInteger() - Other->GetInteger());
}

// Empty text is valid because GetSQLValue turns it into NULL. The parsed number in n is dropped;
// only the success of the parse matters.
bool TMavIntegerField::IsValid()
{
    qint64 n;
    const QString v = GetValue();
    return v.isEmpty() || TryStrToInt64(v, n);
}

// ---- Date

QString TMavDateField::FTS() const
{
    return QStringLiteral("Date");
}

QString TMavDateField::GetString()
{
    return GetValue();
}

TDateTime TMavDateField::GetDate()
{
    const QString v = GetValue();
    return v.isEmpty() ? 0 : StrToDate(v);
}

void TMavDateField::SetString(const QString &Text)
{
    TMavField::SetString(Text);
}

void TMavDateField::SetDate(TDateTime X)
{
    TMavField::SetDate(X);
}

QString TMavDateField::GetSQLValue()
{
    const QString v = GetValue();
    if (v.trimmed().isEmpty()) {
        // Asking for the literal also changes the field here: in SQL a comparison "= NULL" is
        // never true, so a blank date needs IS as its symbol to match rows without a date.
        SetSymbol(QStringLiteral("IS"));
        return QStringLiteral("NULL");
    }
    return quoted(v);
}

int TMavDateField::Compare(TMavField *Other)
{
    return sign(GetDate() - Other->GetDate());
}

bool TMavDateField::IsValid()
{
    TDateTime d;
    const QString v = GetValue();
    return v.isEmpty() || TryStrToDate(v, d);
}

// ---- DateTime

QString TMavDateTimeField::GetString()
{
    return GetValue();
}

TDateTime TMavDateTimeField::GetDate()
{
    const QString v = GetValue();
    return v.isEmpty() ? 0 : StrToDateTime(v);
}

void TMavDateTimeField::SetString(const QString &Text)
{
    TMavDateField::SetString(Text);
}

void TMavDateTimeField::SetDate(TDateTime X)
{
    const QString text = DateTimeToStr(X);
    if (text != GetValue()) {
        SetValue(text);
        // Zero stands for "no date", so the stored text ends up empty, which GetDate reads back as
        // 0. This comes before hndlChangeField so that whoever is notified finds the final text.
        if (X == 0)
            SetValue(QString());
        hndlChangeField();
    }
}

bool TMavDateTimeField::IsValid()
{
    TDateTime d;
    const QString v = GetValue();
    return v.isEmpty() || TryStrToDateTime(v, d);
}

// ---- Float

QString TMavFloatField::FTS() const
{
    return QStringLiteral("Float");
}

QString TMavFloatField::GetString()
{
    return GetValue();
}

double TMavFloatField::GetFloat()
{
    const QString v = GetValue();
    return v.isEmpty() ? 0 : StrToFloat(v);
}

void TMavFloatField::SetFloat(double X)
{
    TMavField::SetFloat(X);
}

void TMavFloatField::SetString(const QString &Text)
{
    TMavField::SetString(Text);
}

QString TMavFloatField::GetSQLValue()
{
    // Validated: the literal must be a number (or NULL), whatever the text held.
    const QString v = GetValue().trimmed();
    if (v.isEmpty())
        return QStringLiteral("NULL");
    StrToFloat(v);
    // The typed digits are kept rather than reformatted; only the decimal separator changes,
    // because SQL expects a point. With a comma as separator, "3,14" becomes 3.14.
    return QString(v).replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
}

int TMavFloatField::Compare(TMavField *Other)
{
    return sign(GetFloat() - Other->GetFloat());
}

bool TMavFloatField::IsValid()
{
    double x;
    const QString v = GetValue();
    return v.isEmpty() || TryStrToFloat(v, x);
}

// ---- Boolean

bool TMavBooleanField::GetBoolean() const
{
    return TMavField::GetValue() == u"1";
}

void TMavBooleanField::SetBoolean(bool B)
{
    // GetBoolean gives false for an empty field as well as for "0". Without the isEmpty test,
    // SetBoolean(false) on an empty field would return here and the "0" would never be stored.
    if (B == GetBoolean() && !GetValue().isEmpty())
        return;
    setRawValue(B ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TMavBooleanField::GetString()
{
    return GetValue();
}

// Accepts 1, 0, TRUE and FALSE in any letter case and stores only "1" or "0". Empty text clears
// the field; other text goes to Abort.
void TMavBooleanField::SetString(const QString &Text)
{
    const QString upper = Text.toUpper();
    QString mapped;
    if (upper == u"1" || upper == u"TRUE")
        mapped = QStringLiteral("1");
    else if (upper == u"0" || upper == u"FALSE")
        mapped = QStringLiteral("0");
    else if (!upper.isEmpty())
        Abort(QLatin1Char('"') + upper + QStringLiteral("\" is not boolean value"));
    // The mapped value is compared, not the given text, so setting "True" over a stored "1" raises
    // no change notice.
    if (mapped != GetValue()) {
        SetValue(mapped);
        hndlChangeField();
    }
}

QString TMavBooleanField::GetSQLValue()
{
    const QString v = GetValue();
    if (v == u"1" || v == u"0")
        return v;
    return QStringLiteral("NULL");
}

int TMavBooleanField::Compare(TMavField *Other)
{
    // Ranks empty as 0, false as 1 and true as 2, so an unset field sorts before false: empty
    // against "0" compares 0 with 1 and gives -1.
    auto rank = [](TMavField *f) { return f->GetValue().isEmpty() ? 0 : (f->GetValue() == u"1" ? 2 : 1); };
    const int a = rank(this), b = rank(Other);
    return a > b ? 1 : (a < b ? -1 : 0);
}

bool TMavBooleanField::IsValid()
{
    return true;
}
