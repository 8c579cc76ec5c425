// Object type numbers the core itself defines, and those of the Lite add-in's connections, which
// the core and the shell name; each add-in family keeps its own numbers in one header of its own.
#pragma once

namespace KelCoreType
{
constexpr int ConnectSetting = 50; // the connection setting pages of the library settings
constexpr int ConnectList = 101;   // the Lite connections, the project "connections"
constexpr int Connect = 102;       // one Lite connection
constexpr int TableList = 106;     // the table list of a Lite connection
} // namespace KelCoreType
