// Dates and times read from text by the user's format settings (Delphi's StrToDate family).
#include "rtlconvert.h"

#include <QDate>

#include "rtlexceptions.h"

namespace
{

// Counts every code unit up to U+0020 as blank, so tabs and line ends are skipped too; a no-break
// space (U+00A0) is not.
bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

[[noreturn]] void invalidDate(const QString &s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
}

enum TDateOrder { doMDY, doDMY, doYMD };

// The first d, m or y of the pattern, in either case, decides the order: "d.M.yyyy" gives doDMY,
// "M/d/yyyy" gives doMDY. A pattern with none of them counts as day first.
TDateOrder dateOrder(const QString &format)
{
    for (QChar c : format) {
        const QChar l = c.toLower();
        if (l == u'd')
            return doDMY;
        if (l == u'm')
            return doMDY;
        if (l == u'y')
            return doYMD;
    }
    return doDMY;
}

// A cursor over the text, shared by scanDate and scanTime so that the time is read from where the
// date stopped. It keeps a reference, so the string must outlive it. Each reading method skips
// leading blanks first, which is why "5. 3. 2024" reads like "5.3.2024".
class Scanner
{
public:
    explicit Scanner(const QString &s) : m_s(s) {}

    void skipBlanks()
    {
        while (m_pos < m_s.size() && isBlank(m_s[m_pos]))
            ++m_pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_s.size();
    }
    // A run of digits (at most 9); the count of digits read.
    bool number(int &value, int &digits)
    {
        skipBlanks();
        value = 0;
        digits = 0;
        while (m_pos < m_s.size() && m_s[m_pos] >= u'0' && m_s[m_pos] <= u'9') {
            // Nine digits always fit in an int; a tenth makes the whole read fail instead of
            // overflowing.
            if (digits == 9)
                return false;
            value = value * 10 + (m_s[m_pos].unicode() - u'0');
            ++digits;
            ++m_pos;
        }
        return digits > 0;
    }
    bool dateSeparator()
    {
        skipBlanks();
        if (m_pos >= m_s.size())
            return false;
        const QChar c = m_s[m_pos];
        if (c == FormatSettings().DateSeparator || c == u'/' || c == u'-' || c == u'.') {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool timeSeparator()
    {
        skipBlanks();
        if (m_pos < m_s.size() && (m_s[m_pos] == FormatSettings().TimeSeparator || m_s[m_pos] == u':')) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Moves past the character when it matches, so callers must not skip it again.
    bool peekChar(QChar c)
    {
        skipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // AM/PM markers of the settings or "AM"/"PM", "A"/"P"; -1 none, 0 am, 1 pm.
    int ampm()
    {
        skipBlanks();
        const QString rest = m_s.mid(m_pos);
        const TFormatSettings &fs = FormatSettings();
        // Order matters: even indexes mean am and odd ones pm (k % 2 below), and the two-letter
        // forms come before "A" and "P", or "AM" would leave its "M" unread.
        const QString candidates[] = {fs.TimeAMString,      fs.TimePMString,     QStringLiteral("AM"),
                                      QStringLiteral("PM"), QStringLiteral("A"), QStringLiteral("P")};
        for (int k = 0; k < 6; ++k) {
            const QString &c = candidates[k];
            // Every string starts with an empty one, so an unset marker would match everywhere if
            // it were not passed over.
            if (!c.isEmpty() && rest.startsWith(c, Qt::CaseInsensitive)) {
                m_pos += c.size();
                return k % 2;
            }
        }
        return -1;
    }
    int pos() const { return m_pos; }
    void setPos(int p) { m_pos = p; }

private:
    const QString &m_s;
    int m_pos = 0;
};

// Goes by the digits typed, not the value: "49" becomes 2049 and "50" becomes 1950, while "0049"
// stays year 49.
int windowYear(int year, int digits)
{
    if (digits > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

bool scanDate(Scanner &sc, TDateTime &value)
{
    int n1, d1, n2, d2, n3 = 0, d3 = 0;
    if (!sc.number(n1, d1) || !sc.dateSeparator() || !sc.number(n2, d2))
        return false;
    bool hasYear = false;
    // A trailing separator without a year ("5.3.") is accepted.
    if (sc.dateSeparator() && sc.number(n3, d3))
        hasYear = true;
    int year, month, day, yearDigits = 4;
    const TDateOrder order = dateOrder(FormatSettings().ShortDateFormat);
    // Without a year the two numbers are day and month in the pattern's order; a year-first
    // pattern leaves month before day, so "3-5" is 5 March.
    if (!hasYear) {
        year = QDate::currentDate().year(); // asked only here: the clock and time zone cost
        if (order == doMDY) {
            month = n1;
            day = n2;
        } else if (order == doDMY) {
            day = n1;
            month = n2;
        } else {
            month = n1;
            day = n2;
        }
    } else {
        switch (order) {
        case doMDY:
            month = n1;
            day = n2;
            year = n3;
            yearDigits = d3;
            break;
        case doDMY:
            day = n1;
            month = n2;
            year = n3;
            yearDigits = d3;
            break;
        default:
            year = n1;
            month = n2;
            day = n3;
            yearDigits = d1;
            break;
        }
        year = windowYear(year, yearDigits);
    }
    // Impossible dates such as 31.2. are turned down here with false, not an exception, which the
    // Try functions rely on.
    return TryEncodeDate(year, month, day, value);
}

// Reads hours with optional minutes, seconds and fraction, then an optional am/pm marker. Text
// left over is not an error here; callers check atEnd().
bool scanTime(Scanner &sc, TDateTime &value)
{
    int hour, hd, min = 0, md, sec = 0, sd, msec = 0, msd;
    if (!sc.number(hour, hd))
        return false;
    if (sc.timeSeparator()) {
        if (!sc.number(min, md))
            return false;
        if (sc.timeSeparator()) {
            if (!sc.number(sec, sd))
                return false;
            if (sc.peekChar(FormatSettings().DecimalSeparator) || sc.peekChar(u'.')) {
                if (!sc.number(msec, msd))
                    return false;
                // Fractions of a second: ".5" is 500 ms.
                while (msd < 3) {
                    msec *= 10;
                    ++msd;
                }
                // Digits beyond milliseconds are cut, not rounded: ".1239" goes from 1239 to 123.
                // Leading zeros count as digits, so ".05" gives 50 ms.
                while (msd > 3) {
                    msec /= 10;
                    --msd;
                }
            }
        }
    } else if (sc.atEnd()) {
        return false; // a lone number is no time
    }
    const int marker = sc.ampm();
    if (marker >= 0) {
        // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes
        // 15.
        if (hour == 0 || hour > 12)
            return false;
        if (marker == 0 && hour == 12)
            hour = 0;
        else if (marker == 1 && hour < 12)
            hour += 12;
    }
    // Checked before EncodeTime, which throws on invalid parts, so that a bad time comes back as
    // false.
    if (hour > 23 || min > 59 || sec > 59 || msec > 999)
        return false;
    value = EncodeTime(hour, min, sec, msec);
    return true;
}

} // namespace

// The result goes through a local, so `value` keeps its old content on failure; text after the
// date is a failure.
bool TryStrToDate(const QString &s, TDateTime &value)
{
    Scanner sc(s);
    TDateTime v;
    if (!scanDate(sc, v) || !sc.atEnd())
        return false;
    value = v;
    return true;
}

TDateTime StrToDate(const QString &s)
{
    TDateTime v;
    if (!TryStrToDate(s, v))
        invalidDate(s);
    return v;
}

TDateTime StrToTime(const QString &s)
{
    Scanner sc(s);
    TDateTime v;
    if (!scanTime(sc, v) || !sc.atEnd())
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
    return v;
}

bool TryStrToDateTime(const QString &s, TDateTime &value)
{
    Scanner sc(s);
    TDateTime date, time = 0;
    if (scanDate(sc, date)) {
        if (!sc.atEnd() && !scanTime(sc, time))
            return false;
        if (!sc.atEnd())
            return false;
        // The fraction counts away from zero for days before 30.12.1899: 29.12.1899 6:00 is -1 -
        // 0.25 = -1.25, whereas adding would give -0.75.
        value = date < 0 ? date - time : date + time;
        return true;
    }
    // The failed date scan has already moved its cursor, so a time such as "14:30" is read again
    // from the start; the result is then a bare fraction on day 0.
    Scanner timeOnly(s);
    if (scanTime(timeOnly, time) && timeOnly.atEnd()) {
        value = time;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const QString &s)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
    return v;
}
