// Script import of tables.
#include "kelc_table.h"

#include "keldtable.h"
#include "kelulibsetting.h"

using namespace kelscript;

// Publishes tables to scripts: the table-list setting, the list of a connection's tables and the
// single table with its create and drop calls. It first declares the parent and member types that
// the later declarations refer to by name, so those lines have to stay at the top. The lambdas
// forward directly to the C++ objects, so the list's CONNECT and the table's members return what
// those objects hold.
void SIRegister_kelc_table(ScriptLibrary &aLibrary)
{
    // Parents and member types that no other plug-in declares to scripts.
    aLibrary.addClass<TKelLibSettingItem, TKelItemObject>(QStringLiteral("TKELLIBSETTINGITEM"),
                                                          QStringLiteral("TKELITEMOBJECT"));
    // Declared by name first and bound to its C++ class on the next line. It is marked abstract
    // because scripts receive such objects from a table's TABLEPROP and PROPERTIES instead of
    // making them.
    aLibrary.addClass(QStringLiteral("TMAVTABLEPROPERTIES"), QStringLiteral("TOBJECT"));
    aLibrary.bindClass<TMavTableProperties>(QStringLiteral("TMAVTABLEPROPERTIES")).setAbstract();

    // Its script parent is the setting class declared above, not one of the connection-bound bases
    // used for the list and the table below.
    aLibrary.addClass<TKelSTableList, TKelLibSettingItem>(QStringLiteral("TKELSTABLELIST"),
                                                          QStringLiteral("TKELLIBSETTINGITEM"));
    aLibrary
        .addClass<TKelDTableList, TKelCdbConList>(QStringLiteral("TKELDTABLELIST"),
                                                  QStringLiteral("TKELCDBCONLIST"))
        .method(QStringLiteral("function GETTABLES: TStrings"),
                [](TKelDTableList &o, NativeCall &c) { c.setResult(o.GetTables()); })
        .method(QStringLiteral("function TABLEEXISTS(ATABLENAME: String): Boolean"),
                [](TKelDTableList &o, NativeCall &c) { c.setResult(o.TableExists(c.toString(0))); })
        .method(QStringLiteral("procedure LOADTABLES"),
                [](TKelDTableList &o, NativeCall &) { o.LoadTables(); })
        .method(QStringLiteral("function CONNECT: TKelItemObject"),
                [](TKelDTableList &o, NativeCall &c) { c.setResult(o.Connect()); });
    // TL, CONNECT, TABLEPROP and PROPERTIES have a getter only, so a script can change the objects
    // they return but cannot put others in their place.
    aLibrary
        .addClass<TKelDTable, TKelCdbConItem>(QStringLiteral("TKELDTABLE"), QStringLiteral("TKELCDBCONITEM"))
        .method(QStringLiteral("procedure CREATETABLE"), [](TKelDTable &o, NativeCall &) { o.CreateTable(); })
        .method(QStringLiteral("procedure DROPTABLE"), [](TKelDTable &o, NativeCall &) { o.DropTable(); })
        .method(QStringLiteral("function FIELDDEFS: TKelListObject"),
                [](TKelDTable &o, NativeCall &c) { c.setResult(o.FieldDefs()); })
        .method(QStringLiteral("function MODEL: TMavDBModel"),
                [](TKelDTable &o, NativeCall &c) { c.setResult(o.Model()); })
        .property(QStringLiteral("TL"), QStringLiteral("TKELDTABLELIST"),
                  [](TKelDTable &o, NativeCall &c) { c.setResult(o.GetTL()); })
        .property(QStringLiteral("CONNECT"), QStringLiteral("TKelItemObject"),
                  [](TKelDTable &o, NativeCall &c) { c.setResult(o.GetConnect()); })
        .property(QStringLiteral("TABLEPROP"), QStringLiteral("TMavTableProperties"),
                  [](TKelDTable &o, NativeCall &c) { c.setResult(o.GetTableProp()); })
        .property(QStringLiteral("PROPERTIES"), QStringLiteral("TMavTableProperties"),
                  [](TKelDTable &o, NativeCall &c) { c.setResult(o.GetProperty()); });
}

TIFPS3CE_KelCTable::TIFPS3CE_KelCTable()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_table(*library);
          return library;
      }())
{
}
