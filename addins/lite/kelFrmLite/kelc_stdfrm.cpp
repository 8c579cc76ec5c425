// The script dialogs of kelFrmLite.
#include "kelc_stdfrm.h"

#include "kelcreatefrmlite.h"
#include "kelfview.h"
#include "keluaction.h"
#include "keluglobal.h"

using namespace kelscript;

// Gives scripts ShowMessage and InputQuery by handing each call on to KelShowMessage and
// KelInputQuery. When the module's units register, KelRegisterStdForms calls KelAddStdFormsPlugin,
// which puts one plug-in into the list kept by Properties; that plug-in's constructor builds a
// library and fills it through this function.
void SIRegister_kelc_stdfrm(ScriptLibrary &aLibrary)
{
    aLibrary.addFunction(QStringLiteral("procedure ShowMessage(const Msg: string);"),
                         [](NativeCall &c) { KelShowMessage(c.toString(0)); });
    aLibrary.addFunction(
        QStringLiteral("function InputQuery(const ACaption, APrompt: string; var Value: string): Boolean;"),
        [](NativeCall &c) {
            QString value = c.toString(2);
            const bool ok = KelInputQuery(c.toString(0), c.toString(1), value);
            // The var parameter is written back only when KelInputQuery returns true, so otherwise
            // the script's variable keeps its old value.
            if (ok)
                c.setString(2, value);
            c.setResult(ok);
        });
}

TIFPS3CE_KelCStdForms::TIFPS3CE_KelCStdForms()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_stdfrm(*library);
          return library;
      }())
{
}

void KelAddStdFormsPlugin()
{
    if (!Properties)
        return;
    for (const auto &plugin : Properties->IFPS3Plugins)
        if (dynamic_cast<TIFPS3CE_KelCStdForms *>(plugin.get()))
            return; // added already
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCStdForms>());
}

void KelRegisterStdForms(TKelHandle, const QString &)
{
    KelAddStdFormsPlugin();
}

KEL_FRMLITE_UNIT(50, KelRegisterStdForms);
