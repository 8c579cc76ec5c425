// Paths: stored paths may hold "\"; they become "/" at the file boundary. Paths are never
// lower-cased; a file whose name may differ in case is looked up exactly first, then without
// case in its directory.
#pragma once

#include <QString>

// "\" to "/" (a stored Windows path with a drive letter is left for the caller to refuse).
QString ToLocalPath(const QString &path);
// The existing file or directory whose name matches path's last component without case, or the
// exact path when it exists; empty when nothing matches. Earlier components must match exactly
// or, failing that, without case too.
QString FindPathNoCase(const QString &path);
// Throws EConvertError when a table or file name that came from input would leave its
// directory ("/", "\" or ".." in it) or is empty.
void CheckTableName(const QString &name);
bool HasDriveLetter(const QString &path); // "C:\..." or "C:/..."
// Delphi-style helpers on "/" paths.
QString IncludeTrailingPathDelimiter(const QString &path);
QString ExcludeTrailingPathDelimiter(const QString &path);
QString ExtractFilePath(const QString &path); // with trailing "/"
QString ExtractFileName(const QString &path);
QString ExtractFileExt(const QString &path); // with the dot
QString ChangeFileExt(const QString &path, const QString &ext);
bool FileExists(const QString &path);
bool DirectoryExists(const QString &path);

// The directory of the user's files, ending with "/": $KELBASE_HOME when set, else
// ~/.local/share/kelbase/; never the program's directory (rtluser.h: creating and seeding it).
QString AppDir();
// Tests and the host may fix it; an empty value returns to the rule above.
void SetAppDir(const QString &dir);
