// DDL templates of a dialect.
#include "kelddialect_ddl.h"

#include "keluglobal.h"
#include "udbtools.h"

namespace
{

// Case is ignored, so "load" reaches the same branch as "Load".
bool isMessage(const QString &aMessage, const char *aName)
{
    return aMessage.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
}

} // namespace

// These names are lookup keys. The Load branch creates rows under them and the engine dialects
// find those rows again by name, so a spelling changed here must change in templates() too, or a
// seeded dialect would hold an empty row beside the filled one.
const QStringList KelDefaultDDLNames = {QStringLiteral("Create Table"), QStringLiteral("Drop Table"),
                                        QStringLiteral("Create Index"), QStringLiteral("Drop Index")};

// ---------------------------------------------------------------------------------------------
// TKelDDDLList

TKelDDDLList::TKelDDDLList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("DDLList"))
{
    TypeObject = KelLiteType::DDLList;
    ChildType = KelLiteType::DDLItem;
    TblClass = std::type_index(typeid(TKelDDDLItem));
}

bool TKelDDDLList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // A loaded list without rows gets four templates; one that already holds "Drop Table" gets the
    // other three. The branch ends with false and does not go on to KelDialectPartListMessage.
    if (aTime == atAfter && isMessage(aMessage, "Load")) {
        if (auto *list = dynamic_cast<TKelListObject *>(Data)) {
            for (const QString &name : KelDefaultDDLNames) {
                if (list->Find(QStringLiteral("name"), name))
                    continue; // a stored template keeps its text
                TKelItemObject *item = list->AddItemType(KelLiteType::DDLItem);
                item->BeginEdit();
                item->GetFBN(QStringLiteral("name"))->SetString(name);
                // The text starts empty. For a shipped dialect fillDialect later finds the row by
                // name and writes the engine's script into it.
                item->GetFBN(QStringLiteral("ddl"))->SetString(QString());
                item->ApplyEdit();
            }
            KelDialectSortByName(list);
        }
        return false;
    }
    return KelDialectPartListMessage(this, aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelDDDLItem

TKelDDDLItem::TKelDDDLItem(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("DDLItem"))
{
    TypeObject = KelLiteType::DDLItem;
}

void TKelDDDLItem::New()
{
    TKelCdbItem::New();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    // Templates are looked up by name, so a new one gets a name that no other row of the list has.
    if (TMavField *name = item->GetFBN(QStringLiteral("name")))
        name->SetValue(item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("DDL-")));
}

bool TKelDDDLItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The shared handler runs first; the result comes from the base class.
    KelDialectPartItemMessage(Data, aMessage, aTime);
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

void RegisterKelddialect_ddl(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMDDDLItem>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDDDLList>(aHandle, kelDialectLibraryName);
    // The columns are added just once, while no table is tied to this class yet.
    if (Properties && !Properties->TblClass->FindByClass(typeid(TKelDDDLItem))) {
        TMavTableFields *columns =
            Properties->TblClass->CreateTblDef<TKelDDDLItem>(QStringLiteral("ddlddl"))->TableFields();
        columns->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
        columns->AddField(QStringLiteral("ddlsrv"), kft_integer, 0, 0);
        columns->AddField(QStringLiteral("name"), kft_string, 40, 0);
        // A memo, since the shipped scripts run to dozens of lines and would not fit a short
        // string column.
        columns->AddField(QStringLiteral("ddl"), kft_memo, 0, 0);
    }
}
