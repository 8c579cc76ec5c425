// Command-line switches of Kelbase. The early pass runs while the settings object is created
// ("-ini", "-nodb", "-nosave", "-open"); the late pass runs after the add-ins are initialised
// ("-e", "-open", "-exit").
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// The early pass; does nothing without the settings object.
void GoIniParameters();
// The late pass; does nothing without the settings object.
void GoParameters();

// The parameters both passes read (the program's arguments without the program); the host's
// default is the application's command line, tests set their own.
extern std::function<QStringList()> KelParametersHook;
// Runs the script text of "-e" in place of the script processor (ExecuteScript with no object as
// Self) when set; tests set it. Answers success.
extern std::function<bool(const QString &aScript)> KelExecuteScriptHook;

// The attributes of the connection that "-open" creates for a database file, by its extension
// (in any letter case); empty for an extension that is not known.
std::vector<std::pair<QString, QString>> OpenFileAttributes(const QString &aFileName);
