// Dates and times in a data list's cells.
#include "keldtimes.h"

#include "rtlconvert.h"
#include "rtlexceptions.h"

// Converts date and time texts between the typed, shown and stored forms, and accepts a shown form
// only if it reads back as the same value. KelShownTime compares the stored texts that
// KelStoredTime makes, while KelShownDate compares the parsed values. KelStoredTime lets
// EConvertError out; the two others catch it and return their input.
QString KelStoredTime(const QString &aText)
{
    const QString text = aText.trimmed();
    if (text.isEmpty())
        return aText;
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(StrToTime(text), hour, min, sec, msec);
    const auto two = [](int aValue) { return QStringLiteral("%1").arg(aValue, 2, 10, QChar(u'0')); };
    // "9:55" becomes "09:55:00"; 5 milliseconds would add ".005".
    QString stored = two(hour) + u':' + two(min) + u':' + two(sec);
    if (msec)
        stored += QStringLiteral(".%1").arg(msec, 3, 10, QChar(u'0'));
    return stored;
}

QString KelShownDate(const QString &aText, TMavFieldType aType)
{
    // The field gives the engine the value it reads from its text as these do.
    const bool withTime = aType == kft_datetime;
    const auto read = [withTime](const QString &aFrom, TDateTime &aValue) {
        return withTime ? TryStrToDateTime(aFrom, aValue) : TryStrToDate(aFrom, aValue);
    };
    TDateTime value = 0;
    if ((aType != kft_date && !withTime) || !read(aText.trimmed(), value))
        return aText;
    try {
        const QString shown = withTime ? DateTimeToStr(value) : DateToStr(value);
        TDateTime back = 0;
        // A date and time with 250 ms, shown without milliseconds, reads back 250 ms short, so the
        // typed text is kept.
        return read(shown, back) && back == value ? shown : aText;
    } catch (const EConvertError &) { // a date past what the form writes
        return aText;
    }
}

QString KelShownTime(const QString &aText)
{
    try {
        const QString stored = KelStoredTime(aText);
        if (stored.trimmed().isEmpty())
            return aText;
        const QString shown = TimeToStr(StrToTime(aText.trimmed()));
        // With a format that has no seconds, "9:55:30" is shown as "9:55", which is stored as
        // "09:55:00" and not "09:55:30", so the typed text is kept.
        return KelStoredTime(shown) == stored ? shown : aText;
    } catch (const EConvertError &) {
        return aText;
    }
}
