// Number and date conversions with Delphi's rules, driven by one format-settings object.
#include "rtlconvert.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "rtlconvertgeneral.h"
#include "rtldecimal.h"
#include "rtlexceptions.h"

// Converts integers, floats and date-times to and from text, with separators, names and date
// patterns read from the one static object returned here. Float output goes through a decimal
// digit string that is rounded in decimal; FloatToChars is a direct route to the same general
// format. Date-times are split into whole days and milliseconds by one helper. FormatDateTime
// first tries a pattern compiled into steps and falls back to the letter-by-letter interpreter, so
// both routes must give the same text. Settings are read during each conversion, so a change
// affects the next call.
TFormatSettings &FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

// Assigns defaults into the existing object rather than replacing it, so a reference taken earlier
// from FormatSettings() stays valid and sees the reset values.
void ResetFormatSettings()
{
    FormatSettings() = TFormatSettings();
}

// ---------------------------------------------------------------------------------------------
// Integers

namespace
{

// Counts every character up to the space as blank, so tabs, line ends and other control characters
// are trimmed too. A no-break space (U+00A0) is not blank and makes a number invalid.
bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

// Leaves v unset when it returns false, so the caller must test the result before using the digit.
bool hexValue(QChar c, int &v)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    else
        return false;
    return true;
}

// Delphi's Val for integers: blanks, sign, decimal digits or "$"/"0x" hex; blanks after.
bool parseInt64(const QString &s, qint64 min, qint64 max, qint64 &value)
{
    int i = 0;
    const int n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    int end = n;
    while (end > i && isBlank(s[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < end && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < end && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the sign or the hex prefix: empty text, "-", "$" and "0x" all end here
    // as invalid.
    if (i >= end)
        return false;
    // Magnitude as unsigned so that the most negative value is representable.
    quint64 magnitude = 0;
    // The negative limit is one larger than the positive one. For a 32-bit range, -(min + 1) is
    // 2147483647 and adding 1 as unsigned gives 2147483648; negating min directly would overflow
    // for the 64-bit range.
    const quint64 limit = negative ? quint64(-(min + 1)) + 1 : quint64(max);
    for (; i < end; ++i) {
        int digit;
        if (base == 10) {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            digit = s[i].unicode() - u'0';
        } else if (!hexValue(s[i], digit)) {
            return false;
        }
        // The two bases have different limits. Hex may fill all 64 bits here and is narrowed after
        // the loop, while decimal is held to the signed range digit by digit.
        if (base == 16) {
            // Hex texts may spell the two's complement ("$FFFFFFFF" is -1 for a 32-bit value).
            if (magnitude > (std::numeric_limits<quint64>::max() >> 4))
                return false;
            magnitude = magnitude * 16 + digit;
        } else {
            // Tests before multiplying, so magnitude never passes the limit or wraps. With limit
            // 2147483647 and magnitude 214748364, digit 7 gives (limit - 7) / 10 = 214748364 and
            // is accepted; digit 8 gives 214748363 and is refused.
            if (magnitude > (limit - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
        }
    }
    if (base == 16) {
        // The requested width is recognised by the upper bound alone; a call with another maximum
        // takes the 64-bit branch, which does not look at min and max.
        const bool is32 = max == std::numeric_limits<int>::max();
        if (is32) {
            if (magnitude > 0xFFFFFFFFull)
                return false;
            // Reinterprets the low 32 bits as signed, then widens: "$80000000" becomes
            // -2147483648. With a minus sign in front, the negated value 2147483648 no longer fits
            // and the range test below refuses it.
            qint64 v = qint32(quint32(magnitude));
            value = negative ? -v : v;
            if (value < min || value > max)
                return false;
        } else {
            qint64 v = qint64(magnitude);
            // The most negative 64-bit value has no positive counterpart, so "-$8000000000000000"
            // is refused before the negation could overflow.
            if (negative && v == std::numeric_limits<qint64>::min())
                return false;
            value = negative ? -v : v;
        }
        return true;
    }
    // Subtracting from zero in unsigned arithmetic handles the most negative value: a magnitude of
    // 2^63 wraps to the same bit pattern, which converts to the smallest qint64.
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

// Marked noreturn because the StrToInt functions go on to return a variable that is set only when
// parsing succeeded.
[[noreturn]] void invalidInteger(const QString &s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

} // namespace

// Parses into a 64-bit local with 32-bit limits, so the narrowing cast loses nothing and value
// keeps its old content on failure.
bool TryStrToInt(const QString &s, int &value)
{
    qint64 v;
    if (!parseInt64(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    value = int(v);
    return true;
}

bool TryStrToInt64(const QString &s, qint64 &value)
{
    return parseInt64(s, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), value);
}

int StrToInt(const QString &s)
{
    int v;
    if (!TryStrToInt(s, v))
        invalidInteger(s);
    return v;
}

qint64 StrToInt64(const QString &s)
{
    qint64 v;
    if (!TryStrToInt64(s, v))
        invalidInteger(s);
    return v;
}

// The default covers every failure alike: empty text, stray characters and numbers outside the int
// range.
int StrToIntDef(const QString &s, int def)
{
    int v;
    return TryStrToInt(s, v) ? v : def;
}

qint64 StrToInt64Def(const QString &s, qint64 def)
{
    qint64 v;
    return TryStrToInt64(s, v) ? v : def;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

// Negative values are shown as 64-bit two's complement, so -1 gives sixteen F digits whatever
// digits says. The digits argument is a minimum width: 255 with 4 gives "00FF", and longer results
// are not cut.
QString IntToHex(qint64 value, int digits)
{
    QString s = QString::number(quint64(value), 16).toUpper();
    if (s.size() < digits)
        s = QString(digits - s.size(), u'0') + s;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Floats

namespace rtl
{

// Breaks a double into the form 0.digits * 10^exponent by letting to_chars do the correctly
// rounded conversion and reading its text back. For 123.45 the text starts "1.2345" and ends
// "e+02", giving digits "12345" and exponent 3. Trailing zeros are dropped, and zero is
// represented by an empty digit string.
TDecimal toDecimal(double value, int significant)
{
    TDecimal d;
    if (std::isnan(value)) {
        d.special = TDecimal::NaN;
        return d;
    }
    if (std::isinf(value)) {
        d.special = value < 0 ? TDecimal::NegInf : TDecimal::PosInf;
        return d;
    }
    d.negative = std::signbit(value);
    // Returns with no digits but with the sign kept for -0.0. The writers print a minus only when
    // there are digits, so negative zero comes out as plain zero.
    if (value == 0)
        return d;
    // At least one digit is needed because significant - 1 is passed as the number of decimals; 17
    // digits are enough to identify any double.
    significant = qBound(1, significant, 17);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                             significant - 1);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            d.digits.push_back(text[i]);
    // to_chars puts one digit before the point, while TDecimal has its point before the first
    // digit, hence the extra 1.
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds the decimal digits to the first keep of them, halves away from zero. Because the input
// was already rounded to decimal, 1.005 is the digits "1005" and rounds to 1.01 at two decimals,
// although the binary value lies slightly below the half.
void roundDecimal(TDecimal &d, int keep)
{
    if (d.special != TDecimal::Finite || int(d.digits.size()) <= keep)
        return;
    // The rounding position lies at least one place to the left of the first digit, so the value
    // is below a tenth of the last printed unit and becomes zero. For 0.001 at one decimal,
    // exponent -2 gives keep -1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // keep may be 0 here, when the first digit itself decides: 0.5 at no decimals has keep 0,
    // loses its only digit and then gets "1" from the carry below.
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            // The carry ran out of the front, so the number grows by one place. 999.96 at one
            // decimal keeps "9999", which turns into "0000", then "10000" with the exponent going
            // from 3 to 4: 1000.0.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    // Restores the rule that digits never end in zero; the general format derives its number of
    // decimals from the digit count.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

} // namespace rtl

namespace
{

using rtl::TDecimal;

QString specialText(const TDecimal &d)
{
    switch (d.special) {
    case TDecimal::NaN:
        return QStringLiteral("NAN");
    case TDecimal::PosInf:
        return QStringLiteral("INF");
    case TDecimal::NegInf:
        return QStringLiteral("-INF");
    default:
        return {};
    }
}

// Positions outside the stored digits read as zero. This supplies both the trimmed trailing zeros
// and, through negative positions, the zeros between the separator and the first digit of a small
// number.
QChar digitAt(const TDecimal &d, int i)
{
    return i >= 0 && i < int(d.digits.size()) ? QChar(d.digits[size_t(i)]) : QChar(u'0');
}

// Pads to minDigits but never cuts: exponent 5 with 3 digits and a plus sign gives "+005", and 120
// with 2 digits stays "120".
QString exponentText(int exponent, int minDigits, bool plusSign)
{
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < minDigits)
        digits = QString(minDigits - digits.size(), u'0') + digits;
    if (exponent < 0)
        return u'-' + digits;
    return plusSign ? u'+' + digits : digits;
}

// d[.ddd]E[sign]exp; with all precision digits for ffExponent, trimmed for ffGeneral.
QString scientific(const TDecimal &d, int precision, int expDigits, bool general)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    QString s;
    if (d.negative && !d.digits.empty())
        s += u'-';
    s += digitAt(d, 0);
    const int fraction = general ? int(d.digits.size()) - 1 : precision - 1;
    if (fraction > 0) {
        s += sep;
        for (int i = 1; i <= fraction; ++i)
            s += digitAt(d, i);
    }
    // The stored exponent counts from before the first digit, while this notation shows one digit
    // ahead of the separator, so it drops by one. Zero has no meaningful exponent and prints 0.
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    s += u'E' + exponentText(exponent, expDigits, !general);
    return s;
}

// Integer part (with thousand separators when asked), separator and `decimals` digits.
QString fixed(const TDecimal &d, int decimals, bool thousands)
{
    QString intPart;
    if (d.exponent <= 0 || d.digits.empty()) {
        intPart = QStringLiteral("0");
    } else {
        for (int i = 0; i < d.exponent; ++i)
            intPart += digitAt(d, i);
    }
    if (thousands && FormatSettings().ThousandSeparator != QChar()) {
        // Works from the right so that an insertion does not move the positions still to come:
        // "1234567" gets separators at 4 and then at 1.
        for (int pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, FormatSettings().ThousandSeparator);
    }
    QString s;
    if (d.negative && !d.digits.empty())
        s += u'-';
    s += intPart;
    if (decimals > 0) {
        s += FormatSettings().DecimalSeparator;
        // Decimals start at digit index d.exponent. For 0.05 the digits are "5" and the exponent
        // is -1, so index -1 gives "0" and index 0 gives "5".
        for (int i = 0; i < decimals; ++i)
            s += digitAt(d, d.exponent + i);
    }
    return s;
}

// The digits a double holds reliably; more would print binary noise.
constexpr int kDoubleDigits = 15;

} // namespace

// Takes 15 digits from the double first and rounds those again for the requested format. A
// precision above 15 therefore adds only zeros. In the fixed formats precision limits the integer
// part and digits sets the decimals; in the exponent formats digits is the minimum width of the
// exponent.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    precision = qBound(1, precision, 18);
    digits = qBound(0, digits, 18);
    TDecimal d = rtl::toDecimal(value, kDoubleDigits);
    if (d.special != TDecimal::Finite)
        return specialText(d);
    switch (format) {
    case TFloatFormat::ffGeneral: {
        rtl::roundDecimal(d, precision);
        if (d.digits.empty())
            return QStringLiteral("0");
        // Plain notation is used for exponents from -4 up to precision. With precision 15, 0.00001
        // has exponent -4 and is written out, while 0.000001 has -5 and becomes "1E-6".
        if (d.exponent > precision || d.exponent < -4)
            return scientific(d, precision, digits, true);
        // Shows just the decimals the number has: 12.5 is "125" with exponent 2, so one decimal;
        // 1500 is "15" with exponent 4, so the difference is negative and there are none.
        QString s = fixed(d, qMax(0, int(d.digits.size()) - d.exponent), false);
        return s;
    }
    case TFloatFormat::ffExponent:
        rtl::roundDecimal(d, precision);
        return scientific(d, precision, qMin(digits, 4), false);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        // A value with more integer digits than precision would need invented digits, so it
        // switches to exponent notation, still rounded to precision.
        if (!d.digits.empty() && d.exponent > precision) {
            rtl::roundDecimal(d, precision);
            return scientific(d, precision, 3, false);
        }
        // The digits to keep are the integer ones plus the decimals. 123.456 with two decimals has
        // exponent 3 and keeps 5, giving 123.46; -0.001 loses all its digits and prints as "0.00"
        // without a sign.
        rtl::roundDecimal(d, d.exponent + digits);
        QString s = fixed(d, digits, format != TFloatFormat::ffFixed);
        if (format == TFloatFormat::ffCurrency) {
            // Czech currency format: "n Kč", "-n Kč".
            s += u' ' + FormatSettings().CurrencyString;
        }
        return s;
    }
    }
    return {};
}

// The reference route for FloatToChars, which calls it for infinities and NaN. The zero for digits
// means the exponent is not padded.
QString rtl::FloatToStrGeneral(double value)
{
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0);
}

namespace
{

// Appends the decimal digits of a non-negative value.
char16_t *putNumber(char16_t *out, quint64 value)
{
    if (value < 100) { // days, months, hours: most numbers a date has
        if (value >= 10)
            *out++ = char16_t(u'0' + value / 10);
        *out++ = char16_t(u'0' + value % 10);
        return out;
    }
    // Twenty characters hold the largest quint64. The digits come out lowest first and are copied
    // back in reverse; a zero never gets here, as the short branch above writes it.
    char16_t digits[20];
    int n = 0;
    for (; value != 0; value /= 10)
        digits[n++] = char16_t(u'0' + value % 10);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

} // namespace

// The general format of FloatToStrF(value, ffGeneral, 15, 0) written straight from the digits
// that to_chars gives, without the decimal object and the strings in between.
char16_t *FloatToChars(double value, char16_t *out)
{
    // The digit search below needs a finite number, so NAN, INF and -INF take their text from the
    // general route.
    if (!std::isfinite(value)) {
        const QString text = rtl::FloatToStrGeneral(value);
        std::copy(text.utf16(), text.utf16() + text.size(), out);
        return out + text.size();
    }
    char16_t *o = out;
    // Also true for -0.0, which is therefore written as "0" without a sign, as the general route
    // does.
    if (value == 0) {
        *o++ = u'0';
        return o;
    }
    if (std::signbit(value))
        *o++ = u'-';
    const double magnitude = std::fabs(value);
    // Value = 0.digits * 10^exponent with the 15 significant digits, correctly rounded, that the
    // general path prints. Any decimal of at most 15 digits that reads back as a normal value is
    // those digits: 15-digit decimals lie more than 4.5 units in the last place apart there, so the
    // nearest of them is the one within half a unit.
    char digits[40];
    int count = 0, exponent = 0;
    // Few decimals (amounts, whole numbers): n / 10^k is the value for the smallest such k.
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (int k = 0; k < int(std::size(powers)); ++k) {
        const double scaled = magnitude * powers[k];
        // From 1e15 on, the scaled number needs more than 15 digits, and a larger k only makes it
        // bigger.
        if (scaled >= 1e15)
            break;
        const double n = std::round(scaled);
        // Both n and the power of ten are exact doubles, so the division is correctly rounded.
        // Equality thus proves that the decimal n / 10^k reads back as this very value. For 12.5,
        // k = 0 tries 13 and fails, and k = 1 finds 125 / 10.
        if (n / powers[k] == magnitude) {
            count = int(std::to_chars(digits, digits + sizeof digits, quint64(n)).ptr - digits);
            // Places the point before the first digit, as TDecimal does: 125 with k = 1 has count
            // 3 and exponent 2, and 5 with k = 2 (0.05) has count 1 and exponent -1.
            exponent = count - k;
            break;
        }
    }
    const auto scan = [&](const char *end) { // "d.ddde[+-]x"
        count = 0;
        const char *p = digits;
        for (; p != end && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9')
                digits[count++] = *p;
        // from_chars accepts a minus but not a plus, so a plus is stepped over together with the
        // "e" while a minus is left for it to read.
        std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
        exponent += 1;
    };
    if (count == 0) {
        // The shortest digits that read back, else the 15 digits themselves.
        scan(std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::scientific).ptr);
        // Too many digits means the value is no short decimal: 0.1 + 0.2 needs 17, and its
        // 15-digit form trims to 0.3. Below the normal range the shortest text can be shorter than
        // the 15 correct digits, as with 5e-324, and would differ from the general route.
        if (count > 15 || magnitude < std::numeric_limits<double>::min())
            scan(std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::scientific, 14)
                     .ptr);
    }
    // Removes zeros that count inflated, while exponent stays as it is: "1500" becomes "15" with
    // exponent 4, and digitAt writes the two zeros back.
    while (count > 0 && digits[count - 1] == '0')
        --count;
    const char16_t sep = FormatSettings().DecimalSeparator.unicode();
    // The same bounds as the general format with precision 15; they must change together with
    // FloatToStrF.
    if (exponent > 15 || exponent < -4) {
        *o++ = char16_t(digits[0]);
        if (count > 1) {
            *o++ = sep;
            for (int i = 1; i < count; ++i)
                *o++ = char16_t(digits[i]);
        }
        *o++ = u'E';
        if (exponent - 1 < 0)
            *o++ = u'-';
        // Inside this branch exponent - 1 is at least 15 or at most -6. The sign is already
        // written, so only its size goes to putNumber, with no padding and no plus.
        return putNumber(o, quint64(std::abs(exponent - 1)));
    }
    const auto digitAt = [&](int i) { return i >= 0 && i < count ? char16_t(digits[i]) : u'0'; };
    if (exponent <= 0) {
        *o++ = u'0';
    } else {
        for (int i = 0; i < exponent; ++i)
            *o++ = digitAt(i);
    }
    const int decimals = count - exponent;
    if (decimals > 0) {
        *o++ = sep;
        for (int i = 0; i < decimals; ++i)
            *o++ = digitAt(exponent + i);
    }
    return o;
}

QString FloatToStr(double value)
{
    char16_t out[kFloatCharsMax];
    // FloatToChars runs while the arguments are evaluated, before the QString constructor reads
    // the buffer, so the characters are in place when they are copied.
    return QString(reinterpret_cast<const QChar *>(out), FloatToChars(value, out) - out);
}

namespace
{

// Whether a number text out of the double range is too small rather than too large: its
// first significant digit stands below the units.
bool underflows(const std::string &text)
{
    size_t i = text[0] == '-' ? 1 : 0;
    long magnitude = 0;
    bool seenDigit = false, afterPoint = false;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
            continue;
        }
        // Leading zeros before the point say nothing about the size, while each one after it moves
        // the number down a place: "0.001" reaches -2.
        if (!seenDigit && text[i] == '0') {
            if (afterPoint)
                --magnitude;
            continue;
        }
        if (!seenDigit) {
            seenDigit = true;
            // Once the first significant digit is found behind the point, later digits cannot
            // change the magnitude; before the point, each further digit raises it.
            if (afterPoint)
                break;
        }
        if (!afterPoint)
            ++magnitude;
    }
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        const std::string exp = text.substr(e + 1);
        const bool negative = !exp.empty() && exp[0] == '-';
        // Exponents beyond any range count as huge.
        const std::string digits = exp.substr(exp.empty() || (exp[0] != '-' && exp[0] != '+') ? 0 : 1);
        // Limits the digit count before std::stol, which throws when the number does not fit a
        // long.
        const long value = digits.size() > 6 ? 1000000 : std::stol(digits);
        magnitude += negative ? -value : value;
    }
    return magnitude <= 0;
}

} // namespace

// Checks the syntax itself and rebuilds the number in the form from_chars reads, with "." in place
// of the configured separator. Thousand separators, "INF" and "NAN" are refused, and value is
// written only on success.
bool TryStrToFloat(const QString &s, double &value)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    int i = 0;
    const int n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    int end = n;
    while (end > i && isBlank(s[end - 1]))
        --end;
    std::string text;
    if (i < end && (s[i] == u'-' || s[i] == u'+')) {
        // A plus sign is accepted but not copied, because from_chars does not take one in front of
        // a number.
        if (s[i] == u'-')
            text += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < end && s[i] >= u'0' && s[i] <= u'9') {
        text += char(s[i].unicode());
        ++mantissaDigits;
        ++i;
    }
    if (i < end && s[i] == sep) {
        text += '.';
        ++i;
        while (i < end && s[i] >= u'0' && s[i] <= u'9') {
            text += char(s[i].unicode());
            ++mantissaDigits;
            ++i;
        }
    }
    // One digit on either side of the separator is enough, so ",5" and "5," both pass when the
    // separator is a comma, but a separator alone does not.
    if (mantissaDigits == 0)
        return false;
    if (i < end && (s[i] == u'e' || s[i] == u'E')) {
        text += 'e';
        ++i;
        if (i < end && (s[i] == u'-' || s[i] == u'+')) {
            text += char(s[i].unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < end && s[i] >= u'0' && s[i] <= u'9') {
            text += char(s[i].unicode());
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left before the trailing blanks, such as a unit or a second separator, makes the
    // whole text invalid.
    if (i != end)
        return false;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow becomes 0; overflow is no number.
        if (!underflows(text))
            return false;
        // An underflow keeps the sign of the text, so a tiny negative number becomes -0.0.
        v = text[0] == '-' ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return false;
    }
    value = v;
    return true;
}

double StrToFloat(const QString &s)
{
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloatDef(const QString &s, double def)
{
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

namespace
{

// The upper bound is excluded but the lower is allowed, since -2^63 fits a qint64 and 2^63 does
// not. The comparisons also catch both infinities; NaN needs its own test because it compares
// false with everything.
void checkIntegral(double value)
{
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
}

} // namespace

qint64 Round(double value)
{
    checkIntegral(value);
    // Halves to even, whatever the process's rounding mode.
    const double t = std::trunc(value);
    const double frac = value - t;
    double r = t;
    // trunc goes toward zero, so the step away from zero follows the sign of value. 2.5 has the
    // even part 2 and stays 2, 3.5 goes to 4, and -1.5 has the odd part -1 and goes to -2.
    if (std::fabs(frac) > 0.5 || (std::fabs(frac) == 0.5 && std::fmod(t, 2.0) != 0))
        r = t + (value < 0 ? -1 : 1);
    checkIntegral(r);
    return qint64(r);
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The range check comes first because
// converting a double that does not fit is undefined.
qint64 Trunc(double value)
{
    checkIntegral(value);
    return qint64(std::trunc(value));
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace
{

constexpr qint64 kMSecsPerDay = 86400000;

// Day 0 of TDateTime. It must agree with the constant 693899 in TryEncodeDate and civilFromDays,
// which stands for the same day.
const QDate &baseDate()
{
    static const QDate base(1899, 12, 30);
    return base;
}

// Splits a date-time into whole days and milliseconds of the day, rounded to the millisecond,
// the same way for the date and the time part (a negative value keeps its time as a fraction
// after the date, as the platform does).
void splitDateTime(TDateTime value, qint64 &days, qint64 &msecs)
{
    // The bound also keeps the product with the milliseconds of a day, at most about 2.6e14, far
    // inside the range of llround.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Rounds the whole value once, before splitting, so a time within half a millisecond of
    // midnight moves to the next day instead of giving 24:00. -1.25 is handled as 1.25 and gives
    // day -1 at 06:00, that is 29.12.1899 06:00.
    const qint64 total = std::llround(std::fabs(value) * double(kMSecsPerDay));
    days = total / kMSecsPerDay;
    msecs = total % kMSecsPerDay;
    if (value < 0)
        days = -days;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// An impossible month gives 0 days rather than an error, so no day number can be valid in it.
int DaysInAMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Checks the whole range first, since the arithmetic below relies on a year of at least 1; value
// is left alone on failure.
bool TryEncodeDate(int year, int month, int day, TDateTime &value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // Days from 30.12.1899 in the proleptic Gregorian calendar, years counted from 1 March.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400; // y >= 0
    const int yoe = y - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March. December has m =
    // 9, so (1377 + 2) / 5 = 275, and the 30th is day 304 of that year.
    const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 30.12.1899 era is 4 and doe is 109511, so 584388 +
    // 109511 - 693899 = 0; 1.1.2000 comes to 36526.
    value = double(era * 146097 + doe - 693899);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // The sum is at most 86399999, which fits an int, so the result is a fraction of a day below
    // 1: 06:00 gives 0.25.
    return double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(kMSecsPerDay);
}

void DecodeDate(TDateTime date, int &year, int &month, int &day)
{
    qint64 days, msecs;
    splitDateTime(date, days, msecs);
    const QDate d = baseDate().addDays(days);
    year = d.year();
    month = d.month();
    day = d.day();
}

// Uses the same split as DecodeDate, so when rounding carries a time into the next day, both
// functions see the new day and midnight.
void DecodeTime(TDateTime time, int &hour, int &min, int &sec, int &msec)
{
    qint64 days, msecs;
    splitDateTime(time, days, msecs);
    hour = int(msecs / 3600000);
    min = int(msecs / 60000 % 60);
    sec = int(msecs / 1000 % 60);
    msec = int(msecs % 1000);
}

int DayOfWeek(TDateTime date)
{
    qint64 days, msecs;
    splitDateTime(date, days, msecs);
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so the result runs from
    // Sunday 1 to Saturday 7. Day 0 was a Saturday and gives 7.
    return baseDate().addDays(days).dayOfWeek() % 7 + 1;
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return QDateToDateTime(QDate::currentDate());
}

TDateTime Time()
{
    const QTime t = QTime::currentTime();
    return double(t.msecsSinceStartOfDay()) / double(kMSecsPerDay);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    qint64 days, msecs;
    splitDateTime(value, days, msecs);
    return QDateTime(baseDate().addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

// The reverse of splitDateTime: before the base date the time is subtracted, so 29.12.1899 06:00
// is -1.25. Adding it would give -0.75, which reads back as 18:00 on day 0.
TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    const double days = double(baseDate().daysTo(value.date()));
    const double time = double(value.time().msecsSinceStartOfDay()) / double(kMSecsPerDay);
    return days < 0 ? days - time : days + time;
}

QDate DateTimeToQDate(TDateTime value)
{
    qint64 days, msecs;
    splitDateTime(value, days, msecs);
    return baseDate().addDays(days);
}

// An invalid QDate gives 0, because daysTo returns 0 when either date is invalid; the result
// cannot be told from the base date.
TDateTime QDateToDateTime(const QDate &value)
{
    return double(baseDate().daysTo(value));
}

// FormatDateTime ------------------------------------------------------------------------------

namespace
{

// Filled by partsOf alone. month and dayOfWeek start at 1, with Sunday as 1, so the name lists are
// indexed with one less.
struct TDateParts {
    int year, month, day, hour, min, sec, msec, dayOfWeek;
};

TDateParts partsOf(TDateTime value)
{
    TDateParts p;
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.min, p.sec, p.msec);
    p.dayOfWeek = DayOfWeek(value);
    return p;
}

// How many times the letter `what` repeats from i on, in either case.
int letterRun(const QString &format, int i, QChar what)
{
    int k = i;
    while (k < format.size() && format[k].toLower() == what)
        ++k;
    return k - i;
}

// The text quoted at i ("..." or '...', an unclosed quote runs to the end); i moves past it.
QStringView quotedText(const QString &format, int &i)
{
    const QChar quote = format[i];
    int k = i + 1;
    while (k < format.size() && format[k] != quote)
        ++k;
    const QStringView text = QStringView(format).mid(i + 1, k - i - 1);
    // Steps over the closing quote, or stops at the end of the format when there is none, so i
    // never passes the size.
    i = qMin(k + 1, int(format.size()));
    return text;
}

QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// Interprets a format letter by letter for a date-time decoded once in the constructor. run
// handles every pattern, including names, am/pm and nested formats, and is the route
// FormatDateTime falls back to.
class DateFormatter
{
public:
    explicit DateFormatter(TDateTime value) : m_parts(partsOf(value)) {}

    QString run(const QString &format, int depth = 0)
    {
        QString out;
        // Nested "c", "ddddd", "t" expand other formats; a format naming itself must not loop.
        if (depth > 2)
            return out;
        const TFormatSettings &fs = FormatSettings();
        const int n = format.size();
        int i = 0;
        // Tells whether "m" means minutes. Only date and time letters clear it; separators and
        // fixed text leave it set, so "hh:mm" gives minutes while the "mm" in "dd.mm" gives the
        // month.
        bool lastWasHour = false;
        while (i < n) {
            const QChar c = format[i];
            const QChar lc = c.toLower();
            auto count = [&](QChar what) { return letterRun(format, i, what); };
            if (c == u'"' || c == u'\'') {
                out += quotedText(format, i);
                continue;
            }
            if (c == u'/') {
                out += fs.DateSeparator;
                ++i;
                continue;
            }
            if (c == u':') {
                out += fs.TimeSeparator;
                ++i;
                continue;
            }
            // An "a" that starts none of the three markers falls through all the tests and is
            // copied as an ordinary character.
            if (lc == u'a') {
                if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
                    out += ampm(format.mid(i, 5), true);
                    i += 5;
                    continue;
                }
                if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
                    out += ampm(format.mid(i, 3), false);
                    i += 3;
                    continue;
                }
                if (format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
                    out += m_parts.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                    i += 4;
                    continue;
                }
            }
            if (lc == u'y') {
                const int k = count(u'y');
                out += k <= 2 ? pad(m_parts.year % 100, 2) : pad(m_parts.year, 4);
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u'm') {
                const int k = count(u'm');
                // Three or more letters are a month name even right after an hour.
                if (lastWasHour && k <= 2) {
                    out += k == 1 ? QString::number(m_parts.min) : pad(m_parts.min, 2);
                } else if (k == 1) {
                    out += QString::number(m_parts.month);
                } else if (k == 2) {
                    out += pad(m_parts.month, 2);
                } else if (k == 3) {
                    // value() returns an empty string for a missing index, so a list with too few
                    // names leaves a gap instead of failing.
                    out += fs.ShortMonthNames.value(m_parts.month - 1);
                } else {
                    out += fs.LongMonthNames.value(m_parts.month - 1);
                }
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u'd') {
                const int k = count(u'd');
                switch (k) {
                case 1:
                    out += QString::number(m_parts.day);
                    break;
                case 2:
                    out += pad(m_parts.day, 2);
                    break;
                case 3:
                    out += fs.ShortDayNames.value(m_parts.dayOfWeek - 1);
                    break;
                case 4:
                    out += fs.LongDayNames.value(m_parts.dayOfWeek - 1);
                    break;
                case 5:
                    out += run(fs.ShortDateFormat, depth + 1);
                    break;
                default:
                    out += run(fs.LongDateFormat, depth + 1);
                    break;
                }
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u'h') {
                const int k = count(u'h');
                int hour = m_parts.hour;
                if (hasAmPm(format, i)) {
                    // On the 12-hour clock both midnight and noon show 12, and 13 shows 1.
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += k == 1 ? QString::number(hour) : pad(hour, 2);
                i += k;
                lastWasHour = true;
                continue;
            }
            if (lc == u'n') {
                const int k = count(u'n');
                out += k == 1 ? QString::number(m_parts.min) : pad(m_parts.min, 2);
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u's') {
                const int k = count(u's');
                out += k == 1 ? QString::number(m_parts.sec) : pad(m_parts.sec, 2);
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u'z') {
                const int k = count(u'z');
                out += k < 3 ? QString::number(m_parts.msec) : pad(m_parts.msec, 3);
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u't') {
                const int k = count(u't');
                out += run(k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, depth + 1);
                i += k;
                lastWasHour = false;
                continue;
            }
            if (lc == u'c') {
                out += run(fs.ShortDateFormat, depth + 1);
                // Midnight leaves the time out. Milliseconds are not considered, so 00:00:00.500
                // also prints the date alone; formatFast makes the same decision by dividing by
                // 1000.
                if (m_parts.hour != 0 || m_parts.min != 0 || m_parts.sec != 0)
                    out += u' ' + run(fs.LongTimeFormat, depth + 1);
                ++i;
                lastWasHour = false;
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }

private:
    // Whether an am/pm marker follows in the format (12-hour clock).
    static bool hasAmPm(const QString &format, int from)
    {
        const QString rest = format.mid(from).toLower();
        return rest.contains(QLatin1String("am/pm")) || rest.contains(QLatin1String("a/p")) ||
               rest.contains(QLatin1String("ampm"));
    }

    QString ampm(const QString &spec, bool full) const
    {
        const bool am = m_parts.hour < 12;
        // The marker keeps the case in which the format wrote it.
        if (full)
            return am ? spec.left(2) : spec.mid(3, 2);
        // The positions follow the two spellings: "am/pm" has its second half at index 3 and "a/p"
        // at index 2, so "AM/PM" gives "PM" and "a/p" gives "p".
        return am ? spec.left(1) : spec.mid(2, 1);
    }

    TDateParts m_parts;
};

} // namespace

QString rtl::FormatDateTimeGeneral(const QString &format, TDateTime dateTime)
{
    DateFormatter f(dateTime);
    // A new formatter is made for each call and the value is decoded once, so nested formats all
    // show the same moment.
    return f.run(format.isEmpty() ? QStringLiteral("c") : format);
}

namespace
{

// A pattern of numbers, separators and fixed text only, read once into steps. Patterns with
// names, am/pm or nested patterns are left to the general interpreter.
class CompiledDateFormat
{
public:
    explicit CompiledDateFormat(const QString &format) : m_format(format) { m_ok = compile(); }

    const QString &Format() const { return m_format; }
    // Must be checked before Write or MaxSize: a refused pattern keeps the steps read up to that
    // point and a size of 0.
    bool Ok() const { return m_ok; }
    // Writes the text at `out` (room for MaxSize() characters); the end.
    char16_t *Write(char16_t *out, int year, int month, int day, qint64 msecs) const
    {
        const TFormatSettings &fs = FormatSettings();
        // The order must match the enum Part, whose values index this array. Dividing the
        // milliseconds gives the same hour, minute and second as DecodeTime.
        const int parts[] = {day,
                             month,
                             year,
                             year % 100,
                             int(msecs / 3600000),
                             int(msecs / 60000 % 60),
                             int(msecs / 1000 % 60),
                             int(msecs % 1000)};
        // Counts the text steps met so far; the nth one takes its position and length from the nth
        // entries of m_textAt and m_texts.
        qsizetype text = 0;
        for (const Step step : m_steps) {
            switch (step.kind) {
            case Text: {
                const QChar *from = m_text.constData() + m_textAt[text];
                std::copy(from, from + m_texts[text], reinterpret_cast<QChar *>(out));
                out += m_texts[text++];
                break;
            }
            case DateSep:
                *out++ = fs.DateSeparator.unicode();
                break;
            case TimeSep:
                *out++ = fs.TimeSeparator.unicode();
                break;
            case Number:
                out = padded(out, parts[step.part], step.width);
                break;
            }
        }
        return out;
    }
    qsizetype MaxSize() const { return m_maxSize; }

private:
    enum Kind : quint8 { Text, DateSep, TimeSep, Number };
    enum Part : quint8 { Day, Month, Year, YearInCentury, Hour, Minute, Second, MSec };
    struct Step {
        Kind kind;
        Part part;
        quint8 width; // digits with leading zeros
    };

    // A non-negative number with leading zeros up to `width` digits.
    static char16_t *padded(char16_t *out, int value, int width)
    {
        int digits = 1;
        for (int rest = value; rest >= 10; rest /= 10)
            ++digits;
        for (; digits < width; ++digits)
            *out++ = u'0';
        return putNumber(out, quint64(value));
    }

    // Day and width 0 only fill the fields here; Write looks at them for Number steps alone.
    void add(Kind kind) { m_steps.push_back({kind, Day, 0}); }
    void addNumber(Part part, int width) { m_steps.push_back({Number, part, quint8(width)}); }
    void addText(QStringView text)
    {
        add(Text);
        m_textAt.push_back(m_text.size());
        m_texts.push_back(text.size());
        m_text += text;
    }

    // Mirrors DateFormatter::run step by step; false where it would need more than numbers.
    bool compile()
    {
        // Any am/pm marker would change how hours are shown, so the whole pattern is searched
        // first. A marker inside quotes is turned away too, which costs only the slower route.
        const QString &format = m_format;
        const QString lower = format.toLower();
        if (lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
            lower.contains(QLatin1String("ampm")))
            return false;
        const int n = format.size();
        int i = 0;
        bool lastWasHour = false;
        while (i < n) {
            const QChar c = format[i];
            const QChar lc = c.toLower();
            auto count = [&](QChar what) { return letterRun(format, i, what); };
            if (c == u'"' || c == u'\'') {
                addText(quotedText(format, i));
                continue;
            }
            if (c == u'/' || c == u':') {
                add(c == u'/' ? DateSep : TimeSep);
                ++i;
                continue;
            }
            int k = 1;
            if (lc == u'y') {
                k = count(u'y');
                if (k <= 2)
                    addNumber(YearInCentury, 2);
                else
                    addNumber(Year, 4);
                lastWasHour = false;
            } else if (lc == u'm') {
                k = count(u'm');
                if (k > 2)
                    return false; // month names
                // Here k is 1 or 2 and serves directly as the width, so "h:m" gives an unpadded
                // minute and "hh:mm" a padded one.
                addNumber(lastWasHour ? Minute : Month, k);
                lastWasHour = false;
            } else if (lc == u'd') {
                k = count(u'd');
                if (k > 2)
                    return false; // day names, nested patterns
                addNumber(Day, k);
                lastWasHour = false;
            } else if (lc == u'h') {
                k = count(u'h');
                addNumber(Hour, k == 1 ? 1 : 2);
                lastWasHour = true;
            } else if (lc == u'n' || lc == u's') {
                k = count(lc);
                addNumber(lc == u'n' ? Minute : Second, k == 1 ? 1 : 2);
                lastWasHour = false;
            } else if (lc == u'z') {
                k = count(u'z');
                addNumber(MSec, k < 3 ? 1 : 3);
                lastWasHour = false;
            } else if (lc == u't' || lc == u'c') {
                return false; // nested patterns
            } else {
                // Other characters become one text step each, including an "a" that belongs to no
                // marker.
                addText(QStringView(format).mid(i, 1));
            }
            i += k;
        }
        // Numbers take at most 5 characters (years up to 99999), separators one.
        m_maxSize = m_text.size() + 5 * qsizetype(m_steps.size());
        return true;
    }

    QString m_format;
    bool m_ok = false;
    std::vector<Step> m_steps;
    QString m_text;
    std::vector<qsizetype> m_textAt, m_texts;
    qsizetype m_maxSize = 0;
};

// The patterns a thread formats with, read once (the settings' date and time formats).
const CompiledDateFormat &compiledFormat(const QString &format)
{
    // One cache per thread needs no locking. The pattern is compared exactly, including case, and
    // refused patterns are kept as well, so they are not compiled again for each value.
    thread_local std::vector<std::unique_ptr<CompiledDateFormat>> cache;
    for (const auto &c : cache)
        if (c->Format() == format)
            return *c;
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back(std::make_unique<CompiledDateFormat>(format));
    return *cache.back();
}

// Year, month and day of a day count from 30.12.1899 (the proleptic Gregorian calendar).
void civilFromDays(qint64 days, int &year, int &month, int &day)
{
    const qint64 z = days + 693899; // days since 1.3.0000
    // Integer division cuts toward zero, so days before the first era are shifted to round down,
    // which keeps doe from 0 to 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days that have passed before dividing by 365; without these corrections
    // the last days of long leap periods would fall into the next year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    // Month indexes 0 to 9 are March to December, and 10 and 11 are January and February of the
    // following calendar year, which is why the year gets its extra 1.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The first day the fast path writes: 1.1.0001 (no year 0 and no signs in the numbers).
constexpr qint64 kFirstFastDay = -693593;

// Formats with a compiled pattern; false leaves the value to the general interpreter.
// The text goes to `text`, or to `outside` (room for `room` characters, its end in outsideEnd).
bool formatFast(const QString &format, TDateTime value, bool withTime, QString &text,
                char16_t *outside = nullptr, qsizetype room = 0, char16_t **outsideEnd = nullptr)
{
    qint64 days, msecs;
    splitDateTime(value, days, msecs); // throws as the general path does
    if (days < kFirstFastDay)
        return false;
    const CompiledDateFormat &date = compiledFormat(format);
    if (!date.Ok())
        return false;
    // "c": the short date, and the long time when the time is not midnight.
    const bool time = withTime && msecs / 1000 != 0;
    const CompiledDateFormat *longTime = time ? &compiledFormat(FormatSettings().LongTimeFormat) : nullptr;
    if (longTime && !longTime->Ok())
        return false;
    // Adds one character for the space between date and time. This bound decides the buffer before
    // anything is written, as Write does no checking.
    const qsizetype size = date.MaxSize() + (longTime ? 1 + longTime->MaxSize() : 0);
    char16_t small[96];
    std::vector<char16_t> large;
    // Writes straight to the caller's buffer only when the upper bound fits. Otherwise the text is
    // built locally and its real length, often shorter, is tested before copying.
    char16_t *out = outside && size <= room ? outside : small;
    if (size > qsizetype(std::size(small)) && out == small) {
        if (outside)
            return false; // no room: the caller takes the text
        large.resize(size_t(size));
        out = large.data();
    }
    int year, month, day;
    civilFromDays(days, year, month, day);
    // The time goes along even for a date pattern, since the pattern may itself contain hours or
    // minutes.
    char16_t *end = date.Write(out, year, month, day, msecs);
    if (longTime) {
        *end++ = u' ';
        end = longTime->Write(end, year, month, day, msecs);
    }
    if (out != outside) {
        if (outside) {
            if (end - out > room)
                return false;
            *outsideEnd = std::copy(out, end, outside);
            return true;
        }
        text = QString(reinterpret_cast<const QChar *>(out), end - out);
    } else {
        *outsideEnd = end;
    }
    return true;
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime dateTime)
{
    QString text;
    // An empty format means "c", which expands to settings; it is taken apart here because the
    // compiler of patterns refuses nested ones.
    if (format.isEmpty() || (format.size() == 1 && format[0].toLower() == u'c')) {
        if (formatFast(FormatSettings().ShortDateFormat, dateTime, true, text))
            return text;
    } else if (formatFast(format, dateTime, false, text)) {
        return text;
    }
    return rtl::FormatDateTimeGeneral(format, dateTime);
}

// Returns the end of the text without a terminating zero, or nullptr when it does not fit in room.
// Like the string functions, it throws EConvertError for a value that splitDateTime refuses.
char16_t *DateToChars(TDateTime date, bool withTime, char16_t *out, qsizetype room)
{
    QString unused;
    char16_t *end = nullptr;
    if (formatFast(FormatSettings().ShortDateFormat, date, withTime, unused, out, room, &end))
        return end;
    // Reached when a pattern needs the interpreter, the day is before 1.1.0001 or the buffer was
    // too small, so the full text is made first and then measured.
    const QString text = withTime ? DateTimeToStr(date) : DateToStr(date);
    if (text.size() > room)
        return nullptr;
    return std::copy(text.utf16(), text.utf16() + text.size(), out);
}

QString DateToStr(TDateTime date)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, date);
}

// Uses the long time format, the same one that "c" appends, so the time looks alike in TimeToStr
// and DateTimeToStr.
QString TimeToStr(TDateTime time)
{
    return FormatDateTime(FormatSettings().LongTimeFormat, time);
}

QString DateTimeToStr(TDateTime dateTime)
{
    return FormatDateTime(QStringLiteral("c"), dateTime);
}
