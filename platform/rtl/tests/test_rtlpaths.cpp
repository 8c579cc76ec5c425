/*
 * Fixes the results of the path helpers: splitting and changing paths as text, refusing table
 * names, finding files regardless of case, and choosing the program's directories. The text
 * helpers run on literal strings, the lookups on a temporary directory. The last test changes
 * environment variables and the directory override, which outlive it in the process, so it puts
 * the variables back and clears the override.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "rtlexceptions.h"
#include "rtlpaths.h"
#include "rtluser.h"

TEST(Paths, delphiStyleHelpers)
{
    // Slash and backslash both end the directory part, and the extension starts at the last dot
    // after it: a.b.c has .c, while the dot in /a.b/c belongs to the directory, so .log is
    // appended there and replaces nothing.
    struct Case {
        const char *path, *filePath, *fileName, *ext, *changed;
    } cases[] = {
        {"/data/db.gdb", "/data/", "db.gdb", ".gdb", "/data/db.log"},
        {"C:\\data\\db.gdb", "C:\\data\\", "db.gdb", ".gdb", "C:\\data\\db.log"},
        {"db", "", "db", "", "db.log"},
        {"/a.b/c", "/a.b/", "c", "", "/a.b/c.log"},
        {"a.b.c", "", "a.b.c", ".c", "a.b.log"},
        {"/dir/", "/dir/", "", "", "/dir/.log"},
    };
    for (const Case &c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(ExtractFilePath(p), QString::fromUtf8(c.filePath)) << c.path;
        EXPECT_EQ(ExtractFileName(p), QString::fromUtf8(c.fileName)) << c.path;
        EXPECT_EQ(ExtractFileExt(p), QString::fromUtf8(c.ext)) << c.path;
        EXPECT_EQ(ChangeFileExt(p, QStringLiteral(".log")), QString::fromUtf8(c.changed)) << c.path;
    }
    EXPECT_EQ(ToLocalPath(QStringLiteral("Layout\\Kel.sqlite")), QStringLiteral("Layout/Kel.sqlite"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
    // An empty path stays empty; a delimiter added here would turn it into the root directory.
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), QString());
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp"));
    // The root keeps its slash, as removing it would leave an empty path.
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_TRUE(HasDriveLetter(QStringLiteral("C:\\x")));
    EXPECT_TRUE(HasDriveLetter(QStringLiteral("d:/x")));
    // In both refused texts the colon is the third character, not the second as in C:\x.
    EXPECT_FALSE(HasDriveLetter(QStringLiteral("/x:y")));
    EXPECT_FALSE(HasDriveLetter(QStringLiteral("ab:")));
}

TEST(Paths, CheckTableName_refusesNamesThatLeaveTheirDirectory)
{
    for (const char *ok : {"customers", "my table.dbf", "a.b"})
        EXPECT_NO_THROW(CheckTableName(QString::fromUtf8(ok))) << ok;
    // Two dots in a row are refused even inside a name, as in x..y, while the single dot of a.b
    // passes above.
    for (const char *bad : {"", "  ", "../etc/passwd", "a/b", "a\\b", "..", "x..y", "/abs"})
        EXPECT_THROW(CheckTableName(QString::fromUtf8(bad)), EConvertError) << bad;
}

TEST(Paths, FindPathNoCase_exactFirstThenWithoutCase)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Layout/Sub")));
    QFile(root + QStringLiteral("/Layout/Sub/KelbaseLayout.sqlite")).open(QIODevice::WriteOnly);
    // Two names that differ only in case, which needs a case-sensitive file system; the exact
    // spelling must win over the other match.
    QFile(root + QStringLiteral("/Layout/Exact.txt")).open(QIODevice::WriteOnly);
    QFile(root + QStringLiteral("/Layout/exact.TXT")).open(QIODevice::WriteOnly);

    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/layout/sub/kelbaselayout.SQLITE")),
              root + QStringLiteral("/Layout/Sub/KelbaseLayout.sqlite"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("\\LAYOUT\\Sub\\KelbaseLayout.sqlite")),
              root + QStringLiteral("/Layout/Sub/KelbaseLayout.sqlite"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/Layout/exact.TXT")),
              root + QStringLiteral("/Layout/exact.TXT"));
    EXPECT_EQ(FindPathNoCase(root + QStringLiteral("/Layout/none.txt")), QString());
    EXPECT_EQ(FindPathNoCase(QString()), QString());
    EXPECT_TRUE(FileExists(root + QStringLiteral("/Layout/Exact.txt")));
    EXPECT_FALSE(FileExists(root + QStringLiteral("/Layout")));
    EXPECT_TRUE(DirectoryExists(root + QStringLiteral("\\Layout")));
}

TEST(Paths, AppDir_envThenOverride_elseTheUsersDataDirectory_neverTheProgramsDirectory)
{
    QTemporaryDir tmp;
    const QByteArray oldHome = qgetenv("KELBASE_HOME");
    qputenv("KELBASE_HOME", tmp.path().toUtf8());
    EXPECT_EQ(AppDir(), tmp.path() + u'/');
    EXPECT_EQ(ConfigDir(), tmp.path() + u'/');
    // KELBASE_HOME is still set here, so this shows that the override wins over it.
    SetAppDir(QStringLiteral("/opt/kel"));
    EXPECT_EQ(AppDir(), QStringLiteral("/opt/kel/"));
    EXPECT_EQ(ConfigDir(), QStringLiteral("/opt/kel/"));
    // Both the override and the variable must be cleared before the XDG directories come into
    // play.
    SetAppDir(QString());
    qunsetenv("KELBASE_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", (tmp.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
    EXPECT_EQ(AppDir(), tmp.path() + QStringLiteral("/data/kelbase/"));
    EXPECT_EQ(ConfigDir(), tmp.path() + QStringLiteral("/config/kelbase/"));
    EXPECT_EQ(ProgramDir(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + u'/');
    auto restore = [](const char *name, const QByteArray &value) {
        // A null value means the variable was not set, so it is removed again and not left defined
        // as empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_DATA_HOME", oldData);
    restore("XDG_CONFIG_HOME", oldConfig);
    restore("KELBASE_HOME", oldHome);
}
