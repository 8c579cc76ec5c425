// The user's directories and the format settings from his locale.
#include "rtluser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"

namespace
{

// What the program ships for the user's own directory.
const char *const shippedFiles[] = {"*.lng", "completion.txt"};
const char *const shippedDirectories[] = {"Actions", "Scripts", "Reports", "Editor Wizards"};

// What a first start has put into the user's directory, taken out again when a copy failed:
// a half-seeded directory would count as a later start's and never get the rest.
struct Seeding {
    QStringList made; // files and directories, in the order they were made
    bool failed = false;

    void copyFile(const QString &aSource, const QString &aTarget)
    {
        try {
            SaveFileCopy(aSource, aTarget);
            made << aTarget;
        } catch (const EInOutError &e) {
            failed = true;
            qWarning().noquote()
                << QStringLiteral("Cannot copy %1 to %2: %3").arg(aSource, aTarget, e.Message());
        }
    }

    void makeDirectory(const QString &aPath)
    {
        if (QFileInfo(aPath).isDir())
            return;
        makeDirectory(QFileInfo(aPath).path());
        if (QDir().mkdir(aPath))
            made << aPath;
    }

    void copyTree(const QString &aSource, const QString &aTarget)
    {
        makeDirectory(aTarget);
        QDirIterator it(aSource, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = aTarget + u'/' + QDir(aSource).relativeFilePath(path);
            if (it.fileInfo().isDir())
                makeDirectory(target);
            else if (!QFileInfo::exists(target))
                copyFile(path, target);
        }
    }

    void undo()
    {
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            if (!QFile::remove(*it))
                QDir().rmdir(*it);
        made.clear();
    }
};

} // namespace

QString ProgramDir()
{
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dir);
}

void SeedAppDir(const QString &aAppDir, const QString &aProgramDir)
{
    const QDir dir(aAppDir);
    // The registry and the password store live here too when it is $KELBASE_HOME; they may be
    // written before the first start gets this far.
    QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeAll(QStringLiteral("registry.ini"));
    entries.removeAll(QStringLiteral("secrets"));
    const bool fresh = !dir.exists() || entries.isEmpty();
    if (!QDir().mkpath(aAppDir)) {
        qWarning().noquote() << QStringLiteral("Cannot create the directory %1").arg(aAppDir);
        return;
    }
    if (aProgramDir.isEmpty() || QFileInfo(aProgramDir) == QFileInfo(aAppDir))
        return;
    const QDir from(aProgramDir);
    if (!fresh) {
        // A directory the user filled before the first start (a configuration put there, a
        // folder of theirs): without a language file every text would show as its key.
        if (dir.entryList({QStringLiteral("*.lng")}, QDir::Files).isEmpty()) {
            Seeding languages;
            for (const QString &name : from.entryList({QStringLiteral("*.lng")}, QDir::Files))
                languages.copyFile(from.filePath(name), IncludeTrailingPathDelimiter(aAppDir) + name);
            if (languages.failed)
                languages.undo();
        }
        return;
    }
    QStringList patterns;
    for (const char *pattern : shippedFiles)
        patterns << QLatin1String(pattern);
    Seeding seeding;
    for (const QString &name : from.entryList(patterns, QDir::Files))
        seeding.copyFile(from.filePath(name), IncludeTrailingPathDelimiter(aAppDir) + name);
    for (const char *name : shippedDirectories)
        if (from.exists(QLatin1String(name)))
            seeding.copyTree(from.filePath(QLatin1String(name)),
                             IncludeTrailingPathDelimiter(aAppDir) + QLatin1String(name));
    if (seeding.failed) {
        seeding.undo();
        qWarning().noquote() << QStringLiteral(
                                    "The shipped files were not copied to %1; the next start tries again")
                                    .arg(aAppDir);
    }
}

namespace
{

// A date or time pattern of the locale in the settings' letters: "m" is the month, "n" the
// minute, "ampm" the marker; years have four digits; the time zone is left out.
QString delphiPattern(const QString &aPattern)
{
    QString out;
    const qsizetype n = aPattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = aPattern[i];
        if (c == u'\'') {
            qsizetype k = i + 1;
            QString literal;
            while (k < n) {
                if (aPattern[k] == u'\'') {
                    if (k + 1 < n && aPattern[k + 1] == u'\'') {
                        literal += u'\'';
                        k += 2;
                        continue;
                    }
                    break;
                }
                literal += aPattern[k++];
            }
            if (!literal.isEmpty())
                out += u'"' + literal + u'"';
            i = k + 1;
            continue;
        }
        qsizetype k = i;
        while (k < n && aPattern[k] == c)
            ++k;
        const int run = int(k - i);
        switch (c.unicode()) {
        case 'd':
        case 's':
        case 'z':
            out += QString(run, c);
            break;
        case 'M':
            out += QString(run, u'm');
            break;
        case 'y':
            out += QStringLiteral("yyyy");
            break;
        case 'h':
        case 'H':
            out += QString(qMin(run, 2), u'h');
            break;
        case 'm':
            out += QString(qMin(run, 2), u'n');
            break;
        case 'a':
        case 'A':
            out += QStringLiteral("ampm");
            if (k < n && (aPattern[k] == u'p' || aPattern[k] == u'P'))
                ++k;
            break;
        case 't':
            out = out.trimmed();
            break;
        case 0xA0:
        case 0x202F:
            // The locale's no-break spaces: typed text has plain ones.
            out += QString(run, u' ');
            break;
        default:
            out += QString(run, c);
        }
        i = k;
    }
    return out.trimmed();
}

// The first character of the pattern that is neither a letter, a blank nor a quote.
QChar separatorOf(const QString &aPattern, QChar aDefault)
{
    for (const QChar c : aPattern)
        if (!c.isLetter() && !c.isSpace() && c != u'\'' && c != u'"')
            return c;
    return aDefault;
}

// The locale the environment names for a category; empty when it names none.
QString userLocaleName(const char *aCategory)
{
    for (const char *var : {"LC_ALL", aCategory, "LANG"}) {
        QString name = qEnvironmentVariable(var);
        if (name.isEmpty())
            continue;
        name = name.section(u'.', 0, 0).section(u'@', 0, 0);
        if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
            return {};
        return name;
    }
    return {};
}

} // namespace

void SetFormatSettingsFromLocale(const QLocale &aNumbers, const QLocale &aDates)
{
    TFormatSettings &fs = FormatSettings();
    const TFormatSettings czech;
    if (aNumbers.language() != QLocale::C) {
        const QString point = aNumbers.decimalPoint();
        const QString group = aNumbers.groupSeparator();
        fs.DecimalSeparator = point.isEmpty() ? czech.DecimalSeparator : point[0];
        fs.ThousandSeparator = group.isEmpty() ? czech.ThousandSeparator : group[0];
    } else {
        fs.DecimalSeparator = czech.DecimalSeparator;
        fs.ThousandSeparator = czech.ThousandSeparator;
    }
    if (aDates.language() == QLocale::C) {
        fs.DateSeparator = czech.DateSeparator;
        fs.TimeSeparator = czech.TimeSeparator;
        fs.ShortDateFormat = czech.ShortDateFormat;
        fs.LongDateFormat = czech.LongDateFormat;
        fs.ShortTimeFormat = czech.ShortTimeFormat;
        fs.LongTimeFormat = czech.LongTimeFormat;
        fs.TimeAMString = czech.TimeAMString;
        fs.TimePMString = czech.TimePMString;
        fs.ShortMonthNames = czech.ShortMonthNames;
        fs.LongMonthNames = czech.LongMonthNames;
        fs.ShortDayNames = czech.ShortDayNames;
        fs.LongDayNames = czech.LongDayNames;
        return;
    }
    fs.ShortDateFormat = delphiPattern(aDates.dateFormat(QLocale::ShortFormat));
    fs.LongDateFormat = delphiPattern(aDates.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = delphiPattern(aDates.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = delphiPattern(aDates.timeFormat(QLocale::LongFormat));
    fs.DateSeparator = separatorOf(fs.ShortDateFormat, czech.DateSeparator);
    fs.TimeSeparator = separatorOf(fs.LongTimeFormat, czech.TimeSeparator);
    const bool twelveHours = fs.LongTimeFormat.contains(QLatin1String("ampm"));
    fs.TimeAMString = twelveHours ? aDates.amText() : QString();
    fs.TimePMString = twelveHours ? aDates.pmText() : QString();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = aDates.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = aDates.monthName(m, QLocale::LongFormat);
    }
    // Sunday first, as the settings keep them.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;
        fs.ShortDayNames[d] = aDates.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames[d] = aDates.dayName(qtDay, QLocale::LongFormat);
    }
}

void LoadUserFormatSettings()
{
    const QString numbers = userLocaleName("LC_NUMERIC");
    const QString dates = userLocaleName("LC_TIME");
    SetFormatSettingsFromLocale(numbers.isEmpty() ? QLocale::c() : QLocale(numbers),
                                dates.isEmpty() ? QLocale::c() : QLocale(dates));
}
