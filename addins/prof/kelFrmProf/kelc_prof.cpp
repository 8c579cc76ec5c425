// Script import of kelFrmProf.
#include "kelc_prof.h"

#include "kelfdlgs.h"
#include "keluglobal.h"
#include "keluobject.h"

using namespace kelscript;

// Makes ShowDlgs callable from scripts. The native handler goes into a library that the plug-in's
// constructor creates and fills, and the plug-in is then appended to the settings object's list,
// where a search by type keeps it to one entry.
void SIRegister_kelc_prof(ScriptLibrary &aLibrary)
{
    aLibrary.addFunction(
        QStringLiteral("Function  ShowDlgs(aData : TKelObject): Integer;"), [](NativeCall &c) {
            auto *object = c.get<TKelObject *>(0); // a freed object is a run-time error already
            if (!object)
                c.raise(erNullPointerException, QStringLiteral("ShowDlgs: no object"));
            c.setResult(ShowDlgs(object));
        });
}

TIFPS3CE_KelCProf::TIFPS3CE_KelCProf()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_prof(*library);
          return library;
      }())
{
}

void KelAddProfScriptPlugin()
{
    // Without a settings object there is no list to append to, and nothing is remembered for a
    // later try.
    if (!Properties)
        return;
    for (const auto &plugin : Properties->IFPS3Plugins)
        if (dynamic_cast<TIFPS3CE_KelCProf *>(plugin.get()))
            return; // added already
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCProf>());
}
