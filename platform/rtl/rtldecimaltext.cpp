// Exact decimals kept as text.
#include "rtldecimaltext.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "rtlconvert.h"

namespace
{

// A decimal number as its sign and digits: Digits holds the integer digits then the
// fraction's, the point stands after Whole of them.
struct TDecimalDigits {
    bool Negative = false;
    std::string Digits;
    qsizetype Whole = 0;
};

// "-12.5e3", "0,25", "7" (the point or the settings' separator); false for any other text.
bool parseDecimal(const QString &aText, TDecimalDigits &aOut, bool aExponent = true)
{
    const QString t = aText.trimmed();
    const QChar separator = FormatSettings().DecimalSeparator;
    qsizetype i = 0;
    aOut = TDecimalDigits{};
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        aOut.Negative = t[i++] == u'-';
    bool point = false, digits = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            aOut.Digits += char(c.unicode());
            aOut.Whole += point ? 0 : 1;
            digits = true;
        } else if ((c == u'.' || c == separator) && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i < t.size()) {
        if (!aExponent || (t[i] != u'e' && t[i] != u'E'))
            return false;
        bool ok = false;
        const int exponent = t.mid(i + 1).toInt(&ok);
        // far past the digits of any decimal kept as text
        constexpr int MaxExponent = 1000;
        if (!ok || std::abs(exponent) > MaxExponent)
            return false;
        aOut.Whole += exponent;
    }
    if (aOut.Whole < 0) {
        aOut.Digits.insert(0, size_t(-aOut.Whole), '0');
        aOut.Whole = 0;
    } else if (aOut.Whole > qsizetype(aOut.Digits.size())) {
        aOut.Digits.append(size_t(aOut.Whole) - aOut.Digits.size(), '0');
    }
    return true;
}

} // namespace

QString DecimalText(const QString &s, int decimals, QChar separator)
{
    TDecimalDigits d;
    if (!parseDecimal(s, d))
        return {};
    decimals = std::max(decimals, 0);
    const size_t keep = size_t(d.Whole) + size_t(decimals);
    const bool up = d.Digits.size() > keep && d.Digits[keep] >= '5';
    d.Digits.resize(keep, '0');
    if (up) {
        qsizetype i = qsizetype(keep) - 1;
        for (; i >= 0 && d.Digits[size_t(i)] == '9'; --i)
            d.Digits[size_t(i)] = '0';
        if (i >= 0) {
            ++d.Digits[size_t(i)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Whole;
        }
    }
    std::string whole = d.Digits.substr(0, size_t(d.Whole));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty())
        whole = "0";
    const std::string fraction = d.Digits.substr(size_t(d.Whole));
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    QString out = QString::fromLatin1((d.Negative && !zero ? "-" : "") + whole);
    if (decimals > 0)
        out += separator + QString::fromLatin1(fraction);
    return out;
}

QString LongDecimalText(const QString &s)
{
    TDecimalDigits d;
    if (!parseDecimal(s, d, false))
        return {};
    const size_t first = d.Digits.find_first_not_of('0');
    const size_t last = d.Digits.find_last_not_of('0');
    // the digits from the first to the last that is not 0 of the whole number, all of a fraction
    constexpr size_t DoubleDigits = 15;
    const size_t significant = first == std::string::npos ? 0 : std::max(last + 1, size_t(d.Whole)) - first;
    if (significant <= DoubleDigits)
        return {};
    QString text = s.trimmed();
    return text.replace(FormatSettings().DecimalSeparator, u'.');
}
