// Runs a script against the script plug-ins of kelProf: what it says with Say, then "ERROR: "
// and the text of a compile or run-time error.
#pragma once

#include <QStringList>
#include <ostream>

#include "kelc_inireg.h"
#include "kelc_synapse.h"
#include "kelc_zipmstr.h"
#include "kelscript.h"

inline void PrintTo(const QString &aText, std::ostream *aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}

inline QStringList RunProfScript(const QString &aScript)
{
    static const TIFPS3CE_IniReg iniReg;
    static const TIFPS3CE_ZipMstr zipMstr;
    static const TIFPS3CE_Synapse synapse;
    kelscript::ScriptEngine engine;
    engine.addLibrary(iniReg.Library);
    engine.addLibrary(zipMstr.Library);
    engine.addLibrary(synapse.Library);
    QStringList said;
    engine.addFunction(QStringLiteral("procedure Say(S: String)"),
                       [&said](kelscript::NativeCall &c) { said << c.toString(0); });
    engine.SetScript(aScript);
    if (!engine.Compile()) {
        for (const auto &m : engine.messages())
            if (m.kind == kelscript::MessageKind::Error)
                said << QStringLiteral("ERROR: ") + m.MessageToString();
        return said;
    }
    if (!engine.Execute())
        said << QStringLiteral("ERROR: ") + engine.GetExecErrorString();
    return said;
}
