// Script import of the Lite add-in's functions and table-backed bases.
#include "kelc_lite.h"

#include "kelc_connect.h"
#include "kelc_data.h"
#include "kelc_edits.h"
#include "kelc_fields.h"
#include "kelc_index.h"
#include "kelc_stdobj.h"
#include "kelc_table.h"
#include "kelddata.h"
#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "kelutbllist.h"

using namespace kelscript;

namespace
{

// Gives scripts access to connections, dialect templates and new objects, and binds the two
// table-backed bases that other Lite plug-ins name as script parents. The functions take an object
// from the script, climb from it to its connection, or build a new object and hand it back.
// Passing true as the second argument of setResult gives the object to the script; without it the
// object stays with its C++ owner. The last function puts this plug-in and its neighbours into the
// settings object.
constexpr quint16 connectionType = KelLiteType::Connect;

// Searches upwards from aData for an object of the connection type. Gives nullptr for a null
// aData, and also when the object found is not an item.
TKelItemObject *connectionOf(TKelObject *aData)
{
    return aData ? dynamic_cast<TKelItemObject *>(aData->GetObjectByType(connectionType, owUp)) : nullptr;
}

// A new item: owned by its owner list when it has one (listed once its edit is applied), else
// by the script.
void returnItem(NativeCall &c, TKelObject *aOwner, quint16 aType)
{
    // Held by a unique_ptr until an owner is settled, so an exception in New or BeginEdit does not
    // leak the item.
    auto item = std::make_unique<TKelTblItemObject>(aOwner);
    item->TypeObject = aType;
    item->Inserted = true;
    item->New();
    item->BeginEdit();
    // The cast decides the ownership: a list adopts the item, while any other owner, or none,
    // leaves it to the script.
    if (auto *list = dynamic_cast<TKelListObject *>(aOwner)) {
        c.setResult(static_cast<TKelItemObject *>(list->AdoptItem(std::move(item))));
        return;
    }
    c.setResult(static_cast<TKelItemObject *>(item.release()), true);
}

void setField(TKelItemObject *aItem, const char *aName, const QString &aValue)
{
    // A column the item does not have is skipped silently.
    if (TMavField *field = aItem->GetFBN(QLatin1String(aName)))
        field->SetString(aValue);
}

} // namespace

QString KelLite_GetDDL(TKelObject *aData, const QString &aDDL)
{
    // The lookup goes from the project to the dialect record, its DDL list, the template and its
    // text. Each step tests the one before, so a gap anywhere ends in an empty string instead of a
    // null access.
    TKelListObject *dialects =
        LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("dialects")) : nullptr;
    TKelItemObject *connection = connectionOf(aData);
    if (!dialects || !connection)
        return {};
    // The connection stores its dialect by name, so renaming a dialect record breaks the link.
    TMavField *name = connection->GetFBN(QStringLiteral("dialect"));
    TKelItemObject *dialect = name ? dialects->Find(QStringLiteral("name"), name->GetString()) : nullptr;
    auto *ddls = dialect
                     ? dynamic_cast<TKelListObject *>(dialect->GetObjectByType(KelLiteType::DDLList, owDown))
                     : nullptr;
    TKelItemObject *ddl = ddls ? ddls->Find(QStringLiteral("name"), aDDL) : nullptr;
    TMavField *text = ddl ? ddl->GetFBN(QStringLiteral("ddl")) : nullptr;
    return text ? text->GetValue() : QString();
}

void SIRegister_kelc_lite(ScriptLibrary &aLibrary)
{
    aLibrary.addFunction(
        QStringLiteral("Function  KelLite_GetDDL(aData : TKelObject; aDDL : String): String;"),
        [](NativeCall &c) { c.setResult(KelLite_GetDDL(c.get<TKelObject *>(0), c.toString(1))); });
    aLibrary.addFunction(QStringLiteral("Function  KelLite_Connection(aData : TKelObject): TKelItemObject;"),
                         [](NativeCall &c) { c.setResult(connectionOf(c.get<TKelObject *>(0))); });
    aLibrary.addFunction(QStringLiteral("Function  KelLite_CreateConnection(aModel, aDialect, aAlias, aUser, "
                                        "aPasswd : String): TKelItemObject;"),
                         [](NativeCall &c) {
                             // Built without an owner and released to the script at the end.
                             // TypeObject is set before New, as in returnItem.
                             auto item = std::make_unique<TKelTblItemObject>(nullptr);
                             item->TypeObject = connectionType;
                             item->Inserted = true;
                             item->New();
                             item->BeginEdit();
                             // The fields are not filled in argument order: the script passes
                             // model, dialect, alias, user, password, so the alias is argument 2
                             // and the dialect argument 1.
                             setField(item.get(), "model", c.toString(0));
                             setField(item.get(), "alias", c.toString(2));
                             setField(item.get(), "dialect", c.toString(1));
                             setField(item.get(), "login", c.toString(3));
                             setField(item.get(), "passwd", c.toString(4));
                             c.setResult(static_cast<TKelItemObject *>(item.release()), true);
                         });
    // The type number is cut to 16 bits: 65637 would arrive as 101.
    aLibrary.addFunction(QStringLiteral("Function  KelLite_CreateItemObject(aOwner : TKelObject; aTypeObject "
                                        ": Integer): TKelItemObject;"),
                         [](NativeCall &c) { returnItem(c, c.get<TKelObject *>(0), quint16(c.toInt(1))); });
    aLibrary.addFunction(QStringLiteral("Function  KelLite_CreateListObject(aOwner : TKelObject; aTypeObject "
                                        ": Integer): TKelListObject;"),
                         [](NativeCall &c) {
                             auto *list = new TKelTblListObject(c.get<TKelObject *>(0)); // the script owns it
                             list->TypeObject = quint16(c.toInt(1));
                             c.setResult(static_cast<TKelListObject *>(list), true);
                         });
    aLibrary.addFunction(
        QStringLiteral(
            "Function  KelLite_CreateDataList(aOwner : TKelObject; aTableName : String): TKelListObject;"),
        [](NativeCall &c) {
            auto *list = new TKelTblListObject(c.get<TKelObject *>(0)); // the script owns it
            list->TypeObject = KelLiteType::DataList;
            // The table name belongs to the list's DataList behaviour, not to the list. Without
            // that behaviour the script still gets a list, but with no table name.
            if (auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList"))))
                data->SetTableName(c.toString(1));
            c.setResult(static_cast<TKelListObject *>(list), true);
        });

    aLibrary
        .addClass<TKelCdbConList, TKelCdbList>(QStringLiteral("TKELCDBCONLIST"),
                                               QStringLiteral("TKELCDBLIST"))
        .method(QStringLiteral("function CONNECTION: TKelItemObject; virtual"),
                [](TKelCdbConList &o, NativeCall &c) { c.setResult(o.Connection()); });
    aLibrary
        .addClass<TKelCdbConItem, TKelCdbItem>(QStringLiteral("TKELCDBCONITEM"),
                                               QStringLiteral("TKELCDBITEM"))
        .method(QStringLiteral("function CONNECTION: TKelItemObject; virtual"),
                [](TKelCdbConItem &o, NativeCall &c) { c.setResult(o.Connection()); });
}

TIFPS3CE_KelCLite::TIFPS3CE_KelCLite()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_lite(*library);
          return library;
      }())
{
}

void KelAddLiteScriptPlugins()
{
    // Without a settings object there is no plug-in list to fill, so a later call has to do it.
    if (!Properties)
        return;
    // One TIFPS3CE_KelCLite in the list stands for the whole group, because the plug-ins below are
    // added together.
    for (const auto &plugin : Properties->IFPS3Plugins)
        if (dynamic_cast<TIFPS3CE_KelCLite *>(plugin.get()))
            return; // added already
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_Kelustdobj>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCLite>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCConnect>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCTable>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCIndex>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCData>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCFields>());
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelEdits>());
}
