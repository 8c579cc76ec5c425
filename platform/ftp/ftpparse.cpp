// The listing-line parser.
#include "ftpparse.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QVarLengthArray>

namespace
{

struct Token {
    int Start = 0;
    int End = 0; // one past the last character
    QStringView Text;
};

// The blank-separated words of a line (views into it: a listing has many lines).
using Tokens = QVarLengthArray<Token, 16>;

Tokens tokens(const QString &aLine)
{
    Tokens list;
    int i = 0;
    const int n = int(aLine.size());
    while (i < n) {
        while (i < n && (aLine[i] == u' ' || aLine[i] == u'\t'))
            ++i;
        if (i >= n)
            break;
        Token t;
        t.Start = i;
        while (i < n && aLine[i] != u' ' && aLine[i] != u'\t')
            ++i;
        t.End = i;
        t.Text = QStringView(aLine).mid(t.Start, t.End - t.Start);
        list.append(t);
    }
    return list;
}

bool isNumber(QStringView aText)
{
    if (aText.isEmpty())
        return false;
    for (QChar c : aText)
        if (!c.isDigit())
            return false;
    return true;
}

int monthOf(QStringView aText)
{
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (aText.size() < 3)
        return 0;
    const QChar t[3] = {aText[0].toLower(), aText[1].toLower(), aText[2].toLower()};
    for (int m = 0; m < 12; ++m)
        if (t[0] == QLatin1Char(names[m][0]) && t[1] == QLatin1Char(names[m][1]) &&
            t[2] == QLatin1Char(names[m][2]))
            return m + 1;
    return 0;
}

// "yyyy-mm-dd" in ASCII digits (a line break may follow, as "$" allows).
bool isIsoDate(QStringView aText)
{
    if (aText.size() == 11 && aText[10] == u'\n')
        aText.chop(1);
    if (aText.size() != 10 || aText[4] != u'-' || aText[7] != u'-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (aText[i] < u'0' || aText[i] > u'9')
            return false;
    return true;
}

// QTime::fromString(aText, "H:mm"), with the usual form ("9:05", "13:45") read directly.
QTime hourMinute(QStringView aText)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype colon = aText.size() - 3;
    if ((colon == 1 || colon == 2) && aText[colon] == u':' && digit(aText[0]) &&
        (colon == 1 || digit(aText[1])) && digit(aText[colon + 1]) && digit(aText[colon + 2])) {
        const int hour = colon == 1 ? aText[0].unicode() - u'0'
                                    : (aText[0].unicode() - u'0') * 10 + (aText[1].unicode() - u'0');
        const int minute = (aText[colon + 1].unicode() - u'0') * 10 + (aText[colon + 2].unicode() - u'0');
        if (hour <= 23 && minute <= 59)
            return QTime(hour, minute);
    }
    return QTime::fromString(aText.toString(), QStringLiteral("H:mm"));
}

// What the lines of one listing share: they are read against the same "now", and making a local
// date-time asks the C library for the zone each time (a file look-up), so each date-time of the
// listing is made once.
struct ListingClock {
    QDateTime Now;
    QDateTime Latest; // a day's leeway for clocks and time zones
    QDate LatestDay;
    int Year = 0;
    QHash<qint64, QDateTime> Made;

    void use(const QDateTime &aNow)
    {
        // Local and UTC times are the same "now" when their fields are (read without the zone).
        const bool plain = aNow.timeSpec() == Qt::LocalTime || aNow.timeSpec() == Qt::UTC;
        if (plain && Now.isValid() && aNow.timeSpec() == Now.timeSpec() && aNow.date() == Now.date() &&
            aNow.time() == Now.time())
            return;
        Now = aNow;
        Latest = aNow.addDays(1);
        LatestDay = Latest.date();
        Year = aNow.date().year();
        Made.clear();
    }
    QDateTime at(const QDate &aDate, const QTime &aTime)
    {
        const qint64 key = aDate.toJulianDay() * 86400000 + aTime.msecsSinceStartOfDay();
        const auto found = Made.constFind(key);
        if (found != Made.cend())
            return *found;
        if (Made.size() >= 4096)
            Made.clear();
        return *Made.insert(key, QDateTime(aDate, aTime));
    }
};

// "12:00" or "2020" after month and day; a year-less date takes the latest year not in the
// future (a day's leeway for clocks and time zones).
QDateTime unixDate(int aMonth, QStringView aDay, QStringView aTimeOrYear, const QDateTime &aNow)
{
    const int day = aDay.toInt();
    if (aTimeOrYear.contains(u':')) {
        const QTime time = hourMinute(aTimeOrYear);
        if (!time.isValid())
            return {};
        thread_local ListingClock clock;
        clock.use(aNow);
        // Days compare alone only when both sides are local times.
        const bool byDay = clock.Latest.timeSpec() == Qt::LocalTime;
        for (int year = clock.Year; year > clock.Year - 8; --year) {
            const QDate date(year, aMonth, day);
            if (!date.isValid() || (byDay && date > clock.LatestDay))
                continue; // a later day is later whatever the time
            // An earlier day is earlier whatever the time; the latest day itself is compared whole.
            if (byDay && date < clock.LatestDay)
                return clock.at(date, time);
            const QDateTime when = clock.at(date, time);
            if (when <= clock.Latest)
                return when;
        }
        return {};
    }
    if (!isNumber(aTimeOrYear))
        return {};
    const QDate date(aTimeOrYear.toInt(), aMonth, day);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

bool linkIsDirectory(const QString &aTarget)
{
    if (aTarget.endsWith(u'/'))
        return true;
    const QString last = aTarget.section(u'/', -1);
    return last == u"." || last == u".." || !last.contains(u'.');
}

bool parseUnix(const QString &aLine, TFtpListEntry &aEntry, const QDateTime &aNow)
{
    const QChar kind = aLine[0];
    const Tokens t = tokens(aLine);
    if (t.size() < 2)
        return false;
    // The date: a month name with a day and a time or year, after the size; else an ISO date and
    // a time. The name follows the date after one blank.
    int sizeAt = -1;
    int nameFrom = -1;
    QDateTime when;
    for (int i = 2; i + 2 < t.size(); ++i) {
        const int month = monthOf(t[i].Text);
        if (month && isNumber(t[i - 1].Text) && isNumber(t[i + 1].Text) && t[i + 1].Text.toInt() <= 31 &&
            (t[i + 2].Text.contains(u':') || isNumber(t[i + 2].Text))) {
            sizeAt = i - 1;
            nameFrom = t[i + 2].End + 1;
            when = unixDate(month, t[i + 1].Text, t[i + 2].Text, aNow);
            break;
        }
        if (isIsoDate(t[i].Text) && isNumber(t[i - 1].Text) && t[i + 1].Text.contains(u':')) {
            sizeAt = i - 1;
            nameFrom = t[i + 1].End + 1;
            when = QDateTime::fromString(t[i].Text.toString() + u' ' + t[i + 1].Text.left(5).toString(),
                                         QStringLiteral("yyyy-MM-dd HH:mm"));
            break;
        }
    }
    if (sizeAt < 0) {
        // Unknown date words: the usual columns, with or without the group.
        if (t.size() >= 9 && isNumber(t[4].Text))
            sizeAt = 4;
        else if (t.size() >= 8 && isNumber(t[3].Text))
            sizeAt = 3;
        else
            return false;
        nameFrom = t[sizeAt + 3].End + 1;
    }
    if (nameFrom > aLine.size())
        return false;
    QString name = aLine.mid(nameFrom);
    aEntry.Attr = t[0].Text.toString();
    aEntry.Size = t[sizeAt].Text.toString();
    aEntry.Owner = sizeAt >= 3 ? t[2].Text.toString() : QString();
    aEntry.Group = sizeAt >= 4 ? t[3].Text.toString() : QString();
    aEntry.DateTime = when;
    if (kind == u'l') {
        const int arrow = int(name.indexOf(QStringLiteral(" -> ")));
        if (arrow >= 0) {
            aEntry.Link = name.mid(arrow + 4);
            name = name.left(arrow);
        }
        aEntry.IsDir = linkIsDirectory(aEntry.Link);
    } else {
        aEntry.IsDir = kind == u'd';
    }
    aEntry.Name = name;
    return !name.isEmpty();
}

bool parseDos(const QString &aLine, TFtpListEntry &aEntry)
{
    const Tokens t = tokens(aLine);
    if (t.size() < 4)
        return false;
    static const QRegularExpression dateForm(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch date = dateForm.match(t[0].Text.toString());
    if (!date.hasMatch())
        return false;
    int year = date.captured(3).toInt();
    if (date.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    QDate day(year, date.captured(1).toInt(), date.captured(2).toInt());
    QString timeText = t[1].Text.toString().toUpper();
    QTime time;
    if (timeText.endsWith(QStringLiteral("AM")) || timeText.endsWith(QStringLiteral("PM")))
        time = QTime::fromString(timeText, QStringLiteral("hh:mmAP"));
    else
        time = QTime::fromString(timeText, QStringLiteral("H:mm"));
    if (!time.isValid() && !t[1].Text.contains(u':'))
        return false;
    const QString column = t[2].Text.toString();
    if (column.compare(QStringLiteral("<DIR>"), Qt::CaseInsensitive) == 0) {
        aEntry.IsDir = true;
        aEntry.Size = QStringLiteral("0");
    } else if (isNumber(QString(column).remove(u','))) {
        aEntry.Size = QString(column).remove(u',');
    } else {
        return false;
    }
    // The name follows the column's blanks (its own leading blanks cannot be told from them).
    aEntry.Name = aLine.mid(t[3].Start);
    aEntry.DateTime = day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
    return !aEntry.Name.isEmpty();
}

// "+fact,fact,...\tname": "/" a directory, "r" a file, "s" size, "m" modified (seconds since
// 1970, UTC), "up" permissions.
bool parseEplf(const QString &aLine, TFtpListEntry &aEntry)
{
    const int tab = int(aLine.indexOf(u'\t'));
    if (tab < 0)
        return false;
    const QStringList facts = aLine.mid(1, tab - 1).split(u',');
    bool known = false;
    for (const QString &f : facts) {
        if (f == u"/") {
            aEntry.IsDir = true;
            known = true;
        } else if (f == u"r") {
            known = true;
        } else if (f.startsWith(u's') && isNumber(f.mid(1))) {
            aEntry.Size = f.mid(1);
        } else if (f.startsWith(u'm') && isNumber(f.mid(1))) {
            aEntry.DateTime = QDateTime::fromSecsSinceEpoch(f.mid(1).toLongLong()).toLocalTime();
        } else if (f.startsWith(QStringLiteral("up"))) {
            aEntry.Attr = f.mid(2);
        }
    }
    if (aEntry.IsDir)
        aEntry.Size = QStringLiteral("0");
    aEntry.Name = aLine.mid(tab + 1);
    return known && !aEntry.Name.isEmpty();
}

} // namespace

bool ParseListingLine(const QString &aLine, TFtpListEntry &aEntry, const QDateTime &aNow)
{
    aEntry = TFtpListEntry();
    QString line = aLine;
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    if (line.isEmpty())
        return false;
    const QChar first = line[0];
    bool ok = false;
    if (first == u'+')
        ok = parseEplf(line, aEntry);
    else if (first == u'-' || first == u'f' || first == u'd' || first == u'l')
        ok = parseUnix(line, aEntry, aNow);
    else if (first.isDigit())
        ok = parseDos(line, aEntry);
    if (!ok)
        aEntry = TFtpListEntry();
    return ok;
}
