// Script import of the connection behaviour object.
#include "kelc_connect.h"

#include "keldconnect.h"

using namespace kelscript;

// Builds the script view of a connection as one chained table: each entry pairs a Pascal
// declaration with a lambda that reads its arguments by position, calls the same-named member on
// the connection and hands any result back through the call. No state is kept here, so
// transactions, row ids and errors are entirely the connection's business. The declaration text
// and the argument indexes must be changed together, since the compiler does not compare them.
void SIRegister_kelc_connect(ScriptLibrary &aLibrary)
{
    // Connect, Status, DataTypes, Dialect and StoreParams get a getter only, so scripts can read
    // but not assign them. Connected also has a setter, which takes the new value from the last
    // argument of the call.
    aLibrary
        .addClass<TKelDConnect, TKelCdbConItem>(QStringLiteral("TKELDCONNECT"),
                                                QStringLiteral("TKELCDBCONITEM"))
        .method(QStringLiteral("procedure Execute(aSQL: String)"),
                [](TKelDConnect &o, NativeCall &c) { o.Execute(c.toString(0)); })
        .method(QStringLiteral("procedure ExecuteStatement(aSQL: String)"),
                [](TKelDConnect &o, NativeCall &c) { o.ExecuteStatement(c.toString(0)); })
        .method(
            QStringLiteral("function QuoteColumn(aTableName, aColumn: String): String"),
            [](TKelDConnect &o, NativeCall &c) { c.setResult(o.QuoteColumn(c.toString(0), c.toString(1))); })
        .method(QStringLiteral("function GetSQLType: TDBModelType"),
                [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetSQLType()); })
        .method(QStringLiteral("procedure BeginWork"), [](TKelDConnect &o, NativeCall &) { o.BeginWork(); })
        .method(QStringLiteral("procedure RollbackWork"),
                [](TKelDConnect &o, NativeCall &) { o.RollbackWork(); })
        .method(QStringLiteral("procedure CommitWork"), [](TKelDConnect &o, NativeCall &) { o.CommitWork(); })
        .method(QStringLiteral("function LastRowId: Integer"),
                [](TKelDConnect &o, NativeCall &c) { c.setResult(o.LastRowId()); })
        .method(
            QStringLiteral("procedure Insert(aFields: TMavFields; aTableName: String; aOnAutoinc: Boolean)"),
            [](TKelDConnect &o, NativeCall &c) {
                // The record is passed on as a plain pointer and is not adopted, so this call
                // leaves its ownership as it was.
                o.Insert(c.get<TMavFields *>(0), c.toString(1), c.toBool(2));
            })
        .method(QStringLiteral("procedure Update(aFields, aWhere: TMavFields; aTableName: String)"),
                [](TKelDConnect &o, NativeCall &c) {
                    // Both records have the same C++ type, so swapping indexes 0 and 1 would still
                    // compile but would use the condition as the new values.
                    o.Update(c.get<TMavFields *>(0), c.get<TMavFields *>(1), c.toString(2));
                })
        .method(QStringLiteral("procedure Delete(aWhere: TMavFields; aTableName: String)"),
                [](TKelDConnect &o, NativeCall &c) { o.Delete(c.get<TMavFields *>(0), c.toString(1)); })
        .method(QStringLiteral("procedure ExecProc(aProcName: String)"),
                [](TKelDConnect &o, NativeCall &c) { o.ExecProc(c.toString(0)); })
        .method(
            QStringLiteral("procedure ChangeFieldType(aFields: TMavFields; aTableName: String)"),
            [](TKelDConnect &o, NativeCall &c) { o.ChangeFieldType(c.get<TMavFields *>(0), c.toString(1)); })
        .property(QStringLiteral("Connect"), QStringLiteral("TMavDBModel"),
                  [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetConnect()); })
        .property(
            QStringLiteral("Connected"), QStringLiteral("Boolean"),
            [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetConnected()); },
            [](TKelDConnect &o, NativeCall &c) { o.SetConnected(c.toBool(c.count() - 1)); })
        .property(QStringLiteral("Status"), QStringLiteral("String"),
                  [](TKelDConnect &o, NativeCall &c) { c.setResult(o.Status); })
        .property(QStringLiteral("DataTypes"), QStringLiteral("TKelListObject"),
                  [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetDataTypes()); })
        .property(QStringLiteral("Dialect"), QStringLiteral("TKelListObject"),
                  [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetDialect()); })
        .property(QStringLiteral("StoreParams"), QStringLiteral("TMavFields"),
                  [](TKelDConnect &o, NativeCall &c) { c.setResult(o.GetStoreParams()); });
}

// The base class needs a finished library, so a lambda called on the spot creates and fills one
// before the base constructor runs; the body has nothing left to do.
TIFPS3CE_KelCConnect::TIFPS3CE_KelCConnect()
    : TIFPS3Plugin([] {
          // Held by a shared pointer, so the library outlives this lambda for as long as the
          // plug-in base keeps it.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_connect(*library);
          return library;
      }())
{
}
