// Script import of indexes.
#include "kelc_index.h"

#include "keldindex.h"

using namespace kelscript;

// Publishes index objects to scripts: one index can give its DDL text or be created and dropped,
// and the list does the latter for the indexes it holds. The lambdas add no checks of their own,
// so results and errors are those of the C++ methods. The constructor fills a new library through
// this function and passes it to the plug-in base.
void SIRegister_kelc_index(ScriptLibrary &aLibrary)
{
    aLibrary
        .addClass<TKelDIndex, TKelCdbConItem>(QStringLiteral("TKELDINDEX"), QStringLiteral("TKELCDBCONITEM"))
        .method(QStringLiteral("function GetDDLCreate: String"),
                [](TKelDIndex &o, NativeCall &c) { c.setResult(o.GetDDLCreate()); })
        .method(QStringLiteral("function GetDDLDrop: String"),
                [](TKelDIndex &o, NativeCall &c) { c.setResult(o.GetDDLDrop()); })
        .method(QStringLiteral("procedure CreateIndex"), [](TKelDIndex &o, NativeCall &) { o.CreateIndex(); })
        .method(QStringLiteral("procedure DropIndex"), [](TKelDIndex &o, NativeCall &) { o.DropIndex(); });
    // The list declares no item access here; scripts get that from the parent TKELCDBCONLIST.
    aLibrary
        .addClass<TKelDIndexList, TKelCdbConList>(QStringLiteral("TKELDINDEXLIST"),
                                                  QStringLiteral("TKELCDBCONLIST"))
        .method(QStringLiteral("procedure CreateAllIndex"),
                [](TKelDIndexList &o, NativeCall &) { o.CreateAllIndex(); })
        .method(QStringLiteral("procedure DropAllIndex"),
                [](TKelDIndexList &o, NativeCall &) { o.DropAllIndex(); });
}

TIFPS3CE_KelCIndex::TIFPS3CE_KelCIndex()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_index(*library);
          return library;
      }())
{
}
