// Script import of fields.
#include "kelc_fields.h"

#include "keldfields.h"

using namespace kelscript;

// Publishes a table's column objects and their list to scripts, each script member bound to a
// lambda that calls the C++ object. IsNull and IsPrimary are two views of one state accessor,
// index 0 and index 1, and can be written; DataType has a getter only.
void SIRegister_kelc_fields(ScriptLibrary &aLibrary)
{
    // The setters read the new value from the last argument, c.count() - 1, so it is found
    // whatever precedes it in the call.
    aLibrary
        .addClass<TKelDField, TKelCdbConItem>(QStringLiteral("TKELDFIELD"), QStringLiteral("TKELCDBCONITEM"))
        .method(QStringLiteral("function GetDDL: String"),
                [](TKelDField &o, NativeCall &c) { c.setResult(o.GetDDL()); })
        .property(QStringLiteral("DataType"), QStringLiteral("TMavFieldType"),
                  [](TKelDField &o, NativeCall &c) { c.setResult(o.GetDataType()); })
        .property(
            QStringLiteral("IsNull"), QStringLiteral("Boolean"),
            [](TKelDField &o, NativeCall &c) { c.setResult(o.GetState(0)); },
            [](TKelDField &o, NativeCall &c) { o.SetState(0, c.toBool(c.count() - 1)); })
        .property(
            QStringLiteral("IsPrimary"), QStringLiteral("Boolean"),
            [](TKelDField &o, NativeCall &c) { c.setResult(o.GetState(1)); },
            [](TKelDField &o, NativeCall &c) { o.SetState(1, c.toBool(c.count() - 1)); });
    aLibrary.addClass<TKelDFieldList, TKelCdbConList>(QStringLiteral("TKELDFIELDLIST"),
                                                      QStringLiteral("TKELCDBCONLIST"));
}

// The library is filled before the base class receives it, since the lambda runs while the base is
// being constructed.
TIFPS3CE_KelCFields::TIFPS3CE_KelCFields()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_fields(*library);
          return library;
      }())
{
}
