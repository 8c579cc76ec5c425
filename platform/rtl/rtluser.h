// The user's side of the program: where his files live (beside AppDir of rtlpaths.h), where the
// program's own files are, and numbers and dates written as his locale writes them.
#pragma once

#include <QLocale>
#include <QString>

// The directory of the configuration file: the application directory when it was fixed or
// $KELBASE_HOME is set, else ~/.config/kelbase/ ($XDG_CONFIG_HOME); ends with "/".
QString ConfigDir();
// The program's directory (plug-ins and shipped files), ending with "/".
QString ProgramDir();
// The application directory at start: created when missing; when it was missing or empty (the
// first start) it gets the program's shipped files: language files, the default macros and
// scripts, report templates, the script editor's completion list and wizards. Later starts
// leave it as the user keeps it. Failures are said on the diagnostic output, naming the file;
// what the start copied is then taken out again, so that the next start is a first start too.
void SeedAppDir(const QString &aAppDir, const QString &aProgramDir);

// The format settings (rtlconvert.h) from locales: separators, date and time formats, AM/PM
// texts, month and day names; numbers from the first, dates and times from the second. The C
// locale gives nothing: that part keeps the Czech defaults.
void SetFormatSettingsFromLocale(const QLocale &aNumbers, const QLocale &aDates);
// The same from the user's locale as the environment names it (LC_ALL, then LC_NUMERIC or
// LC_TIME, then LANG); C, POSIX or nothing keeps the Czech defaults.
void LoadUserFormatSettings();
