// Script import of the behaviour bases below a connection.
#include "kelc_stdobj.h"

#include "kelucustcommon.h"
#include "kelustdobj.h"

using namespace kelscript;

void SIRegister_kelustdobj(ScriptLibrary &aLibrary)
{
    // The script parents are the table-backed bases of kelc_lite; the C++ classes are plain
    // behaviour objects, so only their own members are bound here.
    aLibrary
        .addClass<TKelDConItem, TKelCCItem>(QStringLiteral("TKELDCONITEM"), QStringLiteral("TKELCDBCONITEM"))
        .method(QStringLiteral("function Connection: TKelItemObject; virtual"),
                [](TKelDConItem &o, NativeCall &c) {
                    c.setResult(dynamic_cast<TKelItemObject *>(o.Connection()));
                });
    aLibrary
        .addClass<TKelDConOpenList, TKelCCOpenList>(QStringLiteral("TKELDCONOPENLIST"),
                                                    QStringLiteral("TKELCDBCONLIST"))
        .method(QStringLiteral("function Connection: TKelItemObject; virtual"),
                [](TKelDConOpenList &o, NativeCall &c) {
                    c.setResult(dynamic_cast<TKelItemObject *>(o.Connection()));
                });
}

TIFPS3CE_Kelustdobj::TIFPS3CE_Kelustdobj()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelustdobj(*library);
          return library;
      }())
{
}
