// Paths: "\" to "/", lookup without case, table names that stay in their directory, and the
// application directory.
#include "rtlpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "rtlexceptions.h"
#include "rtluser.h"

namespace
{

bool isDelimiter(QChar c)
{
    return c == u'/' || c == u'\\';
}

// The -1 for "no delimiter" is relied on by the callers: adding 1 gives 0, so ExtractFilePath
// returns an empty text and ExtractFileName the whole name.
int lastDelimiter(const QString &path)
{
    for (int i = path.size() - 1; i >= 0; --i)
        if (isDelimiter(path[i]))
            return i;
    return -1;
}

QString &appDirOverride()
{
    static QString dir;
    return dir;
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// The entry of dir whose name equals name without case (sorted, so the pick is reproducible).
QString matchNoCase(const QString &dir, const QString &name)
{
    const QStringList entries =
        QDir(dir.isEmpty() ? QStringLiteral(".") : dir)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

} // namespace

QString ToLocalPath(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString FindPathNoCase(const QString &path)
{
    const QString local = ToLocalPath(path);
    if (local.isEmpty())
        return {};
    // An exact match wins before any directory is listed, even if other entries differ from it
    // only by case.
    if (exists(local))
        return local;
    const bool absolute = local.startsWith(u'/');
    const QStringList parts = local.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    // Builds the path part by part, correcting only parts that do not exist as written. With
    // "/data/Orders.db" on disk, "/Data/ORDERS.DB" first becomes "/data", then "/data/Orders.db".
    // Each lookup lists the directory already corrected, so the order from left to right matters.
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString candidate = current + part;
        // "." and ".." are kept as written, since the listing in matchNoCase leaves them out.
        if (part != QLatin1String(".") && part != QLatin1String("..") && !exists(candidate)) {
            const QString match = matchNoCase(current, part);
            if (match.isEmpty())
                return {};
            candidate = current + match;
        }
        current = candidate;
        if (i + 1 < parts.size())
            current += u'/';
    }
    // The split dropped empty parts and with them a closing "/", which is put back here.
    if (local.endsWith(u'/') && !current.endsWith(u'/'))
        current += u'/';
    return current;
}

void CheckTableName(const QString &name)
{
    if (name.trimmed().isEmpty())
        throw EConvertError(QStringLiteral("A table or file name is missing"));
    // The backslash is refused as well because ToLocalPath would turn it into "/". The ".." test
    // looks anywhere in the name, so "a..b" is refused too.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")) ||
        name.contains(QChar(0)))
        throw EConvertError(
            QStringLiteral("Invalid table or file name \"%1\": it must not contain \"/\", \"\\\" or \"..\"")
                .arg(name));
}

// True for "C:" and "C:\dir", false for "C:dir", where no delimiter follows the colon.
bool HasDriveLetter(const QString &path)
{
    return path.size() >= 2 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == u':' &&
           (path.size() == 2 || isDelimiter(path[2]));
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    // An empty path stays empty: "/" would turn a missing directory into the root.
    if (path.isEmpty() || isDelimiter(path.back()))
        return path;
    return path + u'/';
}

QString ExcludeTrailingPathDelimiter(const QString &path)
{
    // The size test leaves a lone "/" as it is, so the root does not become an empty path.
    if (path.size() > 1 && isDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}

QString ExtractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ExtractFileExt(const QString &path)
{
    const int dot = path.lastIndexOf(u'.');
    // A dot before the last delimiter belongs to a directory: "a.b/c" has no extension. Without
    // any dot or delimiter both sides are -1, which also ends here.
    if (dot <= lastDelimiter(path))
        return {};
    return path.mid(dot);
}

QString ChangeFileExt(const QString &path, const QString &ext)
{
    const int dot = path.lastIndexOf(u'.');
    // Same test as in ExtractFileExt, so "a.b/c" with ".db" gives "a.b/c.db" and the directory's
    // dot is left alone. ext must bring its own dot.
    if (dot <= lastDelimiter(path))
        return path + ext;
    return path.left(dot) + ext;
}

bool FileExists(const QString &path)
{
    const QFileInfo fi(ToLocalPath(path));
    return fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString &path)
{
    return QFileInfo(ToLocalPath(path)).isDir();
}

QString AppDir()
{
    // The directory from SetAppDir comes first, then KELBASE_HOME, then the user's data location.
    // Each result ends with "/", so a file name can be appended directly.
    if (!appDirOverride().isEmpty())
        return appDirOverride();
    const QString home = qEnvironmentVariable("KELBASE_HOME");
    if (!home.isEmpty())
        return IncludeTrailingPathDelimiter(QDir::cleanPath(QDir(home).absolutePath()));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kelbase/");
}

QString ConfigDir()
{
    // Under either override the settings share the application directory; only the default keeps
    // data and configuration apart.
    if (!appDirOverride().isEmpty() || !qEnvironmentVariableIsEmpty("KELBASE_HOME"))
        return AppDir();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelbase/");
}

void SetAppDir(const QString &dir)
{
    // An empty dir removes the override, so AppDir falls back to the environment or the default.
    appDirOverride() = dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(ToLocalPath(dir));
}
