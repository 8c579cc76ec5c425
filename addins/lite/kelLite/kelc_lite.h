// Script import of the Lite add-in: the functions "KelLite_..." through which scripts reach
// connections, dialect templates and new objects, and the table-backed bases "TKELCDBCONLIST"
// and "TKELCDBCONITEM". Also the creation of all of the add-in's script plug-ins.
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCLite : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCLite();
};

void SIRegister_kelc_lite(kelscript::ScriptLibrary &aLibrary);

// The text of the DDL template named aDDL (without case) of the dialect of the connection above
// aData; empty when the project "dialects", the connection, its dialect or the template is
// missing.
QString KelLite_GetDDL(TKelObject *aData, const QString &aDDL);

// Adds the add-in's script plug-ins to the settings object's plug-in list, in their order:
// TIFPS3CE_Kelustdobj, TIFPS3CE_KelCLite, TIFPS3CE_KelCConnect, TIFPS3CE_KelCTable,
// TIFPS3CE_KelCData, TIFPS3CE_KelCFields. Once per settings object.
void KelAddLiteScriptPlugins();
