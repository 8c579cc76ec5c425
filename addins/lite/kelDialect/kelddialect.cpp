// SQL dialects: the dialect list, a dialect, its part list and parts, and the static layout
// database they are kept in.
#include "kelddialect.h"

#include "keluglobal.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "udbtools.h"

namespace
{

// Matches without regard to case, so "Save" and "save" are the same message. The name must be
// plain Latin-1 text, as it is wrapped without conversion.
bool isMessage(const QString &aMessage, const char *aName)
{
    return aMessage.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
}

// Reads a setting of this plug-in by its short name: "model" is looked up as "kelDialect.model".
// Without a library list or without the field the result is an empty string, so callers cannot
// tell a missing setting from an empty one.
QString settingText(const char *aName)
{
    TMavField *field =
        LibraryList ? LibraryList->GetSetting(QStringLiteral("kelDialect.") + QLatin1String(aName)) : nullptr;
    return field ? field->GetString() : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelSLiteDialectSetting

TKelSLiteDialectSetting::TKelSLiteDialectSetting(TKelObject *aParent) : TKelSConnectSetting(aParent) {}

void TKelSLiteDialectSetting::New()
{
    // The base goes first: the fields "model" and "alias" are used below without a null check, so
    // they must exist by then, and the defaults set here must be the last values written.
    TKelSConnectSetting::New();
    const QString appDir = Properties ? Properties->AppDir : QString();
    GetFBN(QStringLiteral("model"))->SetValue(QStringLiteral("NATIVE-SQLITE"));
    // The directory and the relative path are joined without a separator, so AppDir has to end in
    // one: "/opt/app/" gives "/opt/app/Layout/KelbaseLayout_static.sqlite". Without Properties the
    // path is relative to the working directory.
    GetFBN(QStringLiteral("alias"))->SetValue(appDir + QStringLiteral("Layout/KelbaseLayout_static.sqlite"));
}

TKelLibSettingItem *TKelMDialectList::CreateSettingItems()
{
    // Held by a unique_ptr until the return, so an exception while the settings load does not leak
    // the item.
    auto item = std::make_unique<TKelSLiteDialectSetting>();
    item->SetMethod(this);
    item->LoadSettings();
    return item.release(); // the library takes it
}

// ---------------------------------------------------------------------------------------------
// Shared behaviour of the lists

bool KelDialectPartListMessage(TKelCdbList *aList, const TKelSender &aSender, const QString &aMessage,
                               TKelMessageTime aTime)
{
    // The qualified call runs the base version directly. A virtual call would re-enter the
    // override of a list that forwards its messages here. It runs for every message, before the
    // special cases below.
    const bool result = aList->TKelCdbList::SendMessage(aSender, aMessage, aTime);
    if (aTime == atBefore && isMessage(aMessage, "LoadSelect")) {
        // The condition goes into the select of the sender's list object, while the dialect is
        // found from aList. Under a dialect with identifier 7 it is ddlsrv = 7; with no dialect
        // above, it is 0.
        if (auto *loader = dynamic_cast<TKelCdbList *>(aSender.Common()))
            loader->GetLoadSelect()->Where->AddField(QStringLiteral("ddlsrv"), kft_integer,
                                                     QString::number(KelDialectIdent(aList->Data)));
    } else if (aTime == atBefore && isMessage(aMessage, "Paste") &&
               KelDialectPasteByName(aList->Data, aSender)) {
        return false;
    }
    return result;
}

void KelDialectPartItemMessage(TKelObject *aData, const QString &aMessage, TKelMessageTime aTime)
{
    // The owner is written just before each save, not when the part is made. A part that was moved
    // or pasted from dialect 3 to dialect 7 is therefore stored with 7, whatever the field held
    // before.
    if (aTime == atBefore && isMessage(aMessage, "Save")) {
        if (auto *item = dynamic_cast<TKelItemObject *>(aData))
            if (TMavField *dialect = item->GetFBN(QStringLiteral("ddlsrv")))
                dialect->SetValue(QString::number(KelDialectIdent(aData)));
    }
}

bool KelDialectPasteByName(TKelObject *aList, const TKelSender &aSender)
{
    return KelPasteByName(aList, aSender);
}

void KelDialectSortByName(TKelListObject *aList)
{
    // Earlier sort fields are dropped, otherwise they would take precedence over the name.
    aList->SortFields->Clear();
    aList->SortFields->AddField(QStringLiteral("name"), kft_integer, QStringLiteral("-1"));
    aList->Sort();
}

qint32 KelDialectIdent(TKelObject *aObject)
{
    // The search goes upwards through the owners, so it works from a part row as well as from its
    // list. A null object gives 0, like an object outside any dialect.
    TKelObject *dialect = aObject ? aObject->GetObjectByType(KelLiteType::Dialect, owUp) : nullptr;
    return dialect ? dialect->ID : 0;
}

// ---------------------------------------------------------------------------------------------
// TKelDDialectList

TKelDDialectList::TKelDDialectList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("DialectList"))
{
    TypeObject = KelLiteType::DialectList;
    ChildType = KelLiteType::Dialect;
    TblClass = std::type_index(typeid(TKelDDialect));
}

// The body runs before the member m_db is destroyed, so the data object loses its pointer while
// the database still exists. A pointer to some other database is left alone.
TKelDDialectList::~TKelDDialectList()
{
    // The objects of the list may still point at the database: they go first.
    if (Data && Data->Db == m_db.get())
        Data->Db = nullptr;
}

TMavDBModel *TKelDDialectList::GetDb()
{
    // After a failed attempt this returns nullptr at once. Without the flag each call would try to
    // open the database and report the error again.
    if (m_db || m_dbFailed)
        return m_db.get();
    const QString model = settingText("model");
    const QString alias = settingText("alias");
    try {
        m_db = KelOpenLayoutDb(model, alias, settingText("login"), settingText("passwd"));
    } catch (const std::exception &e) {
        // Set before the error is raised, so the flag holds even if raising it leaves this
        // function by an exception.
        m_dbFailed = true;
        KelError().ErrRaise(TypeObject, Name, QStringLiteral("cannot_open_database"),
                            QString::fromUtf8(e.what()), kelRaiseError);
    }
    return m_db.get();
}

void TKelDDialectList::actNew(QObject *)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return;
    // The list takes ownership of the new item; the pointer kept here is just for setting it up.
    // Type and Inserted are set before New fills in the defaults.
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    item->TypeObject = KelLiteType::Dialect;
    item->Inserted = true;
    item->New();
    list->ChangeObject(item);
}

void TKelDDialectList::CreateTable()
{
    TKelCdbList::CreateTable();
    // Set after the base call, so it stays false if creating the table throws. InitLibrary reads
    // it together with an empty root to decide whether to add the shipped dialects.
    TableCreated = true;
}

// Walks the dialects removed from the list and deletes their rows from the three part tables. A
// deleted dialect 7 causes three deletes, on ddlwrd, ddlddl and ddltyp, each with ddlsrv = 7. It
// does nothing without a list or a database.
void TKelDDialectList::deleteChildRows()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TMavDBModel *db = list ? GetDatabase() : nullptr;
    if (!db)
        return;
    for (int i = 0; i < list->DeletedCount(); ++i) {
        const qint32 ident = list->GetDeletedItem(i)->ID;
        if (ident == 0)
            continue; // never stored
        for (const char *table : {"ddlwrd", "ddlddl", "ddltyp"}) {
            // Built anew for each table, so every delete carries exactly one condition.
            TMavFields where;
            where.AddField(QStringLiteral("ddlsrv"), kft_integer, QString::number(ident));
            try {
                db->Delete(&where, QLatin1String(table));
            } catch (const std::exception &e) {
                // a table not made yet holds no rows of the dialect
                if (!KelIsMissingTableError(QString::fromUtf8(e.what()))) {
                    // A missing table is passed over and the next one is tried. Any other error
                    // ends both loops here: the remaining tables and dialects are not touched.
                    KelError().ErrRaise(TypeObject, QStringLiteral("CustomListObject"),
                                        QStringLiteral("cannot_save_application_data"),
                                        QString::fromUtf8(e.what()), kelRaiseError);
                    TKelSaveTransaction::Fail();
                    return;
                }
            }
        }
    }
}

bool TKelDDialectList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // Part rows and dialect rows are handled between the start of one transaction and its Finish,
    // so they belong to the same save.
    if (aTime == atBefore && isMessage(aMessage, "Save") && KelProperties().UseData() && Data) {
        // The rows of a deleted dialect's key words, templates and data types go with its row.
        TKelSaveTransaction transaction(Data, true);
        // Must run before the base saves: it takes the identifiers from the list's deleted items,
        // so these still have to be there.
        deleteChildRows();
        const bool result = TKelCdbList::SendMessage(aSender, aMessage, aTime);
        transaction.Finish();
        return result;
    }
    if (aTime == atBefore && isMessage(aMessage, "Paste")) {
        // Marked before the base handles the message, so that the pasted dialect counts as a new
        // row and not as the stored row it was copied from.
        if (auto *pasted = dynamic_cast<TKelItemObject *>(aSender.Object()))
            pasted->Inserted = true;
        const bool result = TKelCdbList::SendMessage(aSender, aMessage, aTime);
        // A merged dialect stays one dialect: no second item of the same name.
        return KelDialectPasteByName(Data, aSender) ? false : result;
    }
    return TKelCdbList::SendMessage(aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelDDialect

TKelDDialect::TKelDDialect(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("Dialect"))
{
    TypeObject = KelLiteType::Dialect;
    ChildType = KelLiteType::DialectItemList;
}

void TKelDDialect::New()
{
    TKelCdbItem::New();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    if (TMavField *name = item->GetFBN(QStringLiteral("name")))
        name->SetValue(item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Dialect-")));
}

bool TKelDDialect::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The base handles the message first. If the name is then refused, its result is dropped and
    // the answer is false.
    const bool result = TKelCdbItem::SendMessage(aSender, aMessage, aTime);
    if (isMessage(aMessage, "ApplyEdit")) {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
        // The time of the message is not tested, so the check applies before and after alike. A
        // name of three blanks is refused; " A" passes and keeps its blank, since trimming serves
        // the test alone. An item without a "name" field is not checked.
        if (name && name->GetValue().trimmed().isEmpty()) {
            KelError().ErrRaise(KelLiteType::Dialect, Name, QStringLiteral("dialect_name_filled"), QString(),
                                kelRaiseError);
            return false;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The part list and its parts

TKelDDItemList::TKelDDItemList(TKelObject *aData) : TKelCNotSaveList(aData, QStringLiteral("DialectItemList"))
{
    TypeObject = KelLiteType::DialectItemList;
    ChildType = KelLiteType::DialectDataTypesPart;
}

bool TKelDDItemList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // This message is answered here and never reaches the base class, as the parts come from the
    // type list below and not from a table.
    if (aTime == atAfter && isMessage(aMessage, "Load")) {
        if (auto *list = dynamic_cast<TKelListObject *>(Data)) {
            for (quint16 type : {KelLiteType::DialectDataTypesPart, KelLiteType::DialectDDLPart,
                                 KelLiteType::DialectWordsPart})
                if (!list->FindType(type))
                    list->AddItemType(type);
        }
        return false;
    }
    const bool result = TKelCNotSaveList::SendMessage(aSender, aMessage, aTime);
    // The base pastes first, then the merge by name is tried; a merge turns the answer into false
    // whatever the base returned.
    if (aTime == atBefore && isMessage(aMessage, "Paste"))
        return KelDialectPasteByName(Data, aSender) ? false : result;
    return result;
}

TKelDSPartItem::TKelDSPartItem(TKelObject *aData, const QString &aName, quint16 aType, quint16 aChildType,
                               const QString &aCaption, const QString &aPartName)
    : TKelCNotSaveItem(aData, aName), m_caption(aCaption), m_partName(aPartName)
{
    // The factory's CreateCommon sets TypeObject again after construction, so the type given here
    // and the one in the matching factory must agree.
    TypeObject = aType;
    ChildType = aChildType;
}

// Gives the part its fixed name. The field is added if the item lacks it, and a second call reuses
// the one already there.
void TKelDSPartItem::New()
{
    TKelCNotSaveItem::New();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    TMavField *name = item->GetFBN(QStringLiteral("name"));
    if (!name)
        name = item->Fields->AddField(QStringLiteral("name"), kft_string);
    name->SetValue(m_partName);
}

TKelDSDTItem::TKelDSDTItem(TKelObject *aData)
    : TKelDSPartItem(aData, QStringLiteral("DialectItem"), KelLiteType::DialectDataTypesPart,
                     KelLiteType::DataTypeList, QStringLiteral("Data Types"), QStringLiteral("Data Types"))
{
}

TKelDSEventItem::TKelDSEventItem(TKelObject *aData)
    : TKelDSPartItem(aData, QStringLiteral("DialectSelectEvents"), KelLiteType::DialectEventsPart, 64,
                     QStringLiteral("Events"), QStringLiteral("Events"))
{
}

// The caption and the stored name differ for this part: GetCaption answers "DDL", while the item's
// "name" is "DDLs". Code that looks the part up by name needs the latter.
TKelDSDDLItem::TKelDSDDLItem(TKelObject *aData)
    : TKelDSPartItem(aData, QStringLiteral("DialectSelectDDL"), KelLiteType::DialectDDLPart,
                     KelLiteType::DDLList, QStringLiteral("DDL"), QStringLiteral("DDLs"))
{
}

TKelDSWordsItem::TKelDSWordsItem(TKelObject *aData)
    : TKelDSPartItem(aData, QStringLiteral("DialectSelectWords"), KelLiteType::DialectWordsPart,
                     KelLiteType::KeyWordList, QStringLiteral("Words"), QStringLiteral("Words"))
{
}

// ---------------------------------------------------------------------------------------------
// Lookups

TKelListObject *KelDialectList()
{
    // The name must match the one InitLibrary passes to AddProject, or every lookup below finds
    // nothing.
    return LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("dialects")) : nullptr;
}

TKelItemObject *KelFindDialect(const QString &aName)
{
    // No project and no matching dialect both give nullptr.
    TKelListObject *list = KelDialectList();
    return list ? list->Find(QStringLiteral("name"), aName) : nullptr;
}

// Searches downwards from the dialect to its template list, then by name within it. Each step
// tolerates null, so a missing dialect, list, template or field ends in an empty string, which
// looks the same as a template with no text.
QString KelDialectDDL(TKelItemObject *aDialect, const QString &aName)
{
    auto *ddls = aDialect
                     ? dynamic_cast<TKelListObject *>(aDialect->GetObjectByType(KelLiteType::DDLList, owDown))
                     : nullptr;
    TKelItemObject *ddl = ddls ? ddls->Find(QStringLiteral("name"), aName) : nullptr;
    TMavField *text = ddl ? ddl->GetFBN(QStringLiteral("ddl")) : nullptr;
    return text ? text->GetValue() : QString();
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterKelddialect(TKelHandle aHandle)
{
    // All factories are registered under the one library name, which RegisterKelDialect afterwards
    // uses to find the library and attach its start-up code.
    RegisterMethodClass<TKelMDialect>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDialectList>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDItemList>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDSDTItem>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDSDDLItem>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDSWordsItem>(aHandle, kelDialectLibraryName);
    // The table is declared once: a second registration finds the existing definition and leaves
    // its columns alone. Without Properties the factories are still registered, but no table is
    // declared.
    if (Properties && !Properties->TblClass->FindByClass(typeid(TKelDDialect))) {
        TMavTableFields *columns =
            Properties->TblClass->CreateTblDef<TKelDDialect>(QStringLiteral("ddlsrv"))->TableFields();
        // The part tables have a column called "ddlsrv", like this table, but it holds the
        // identifier of the owning dialect.
        columns->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
        columns->AddField(QStringLiteral("name"), kft_string, 40, 0);
        columns->AddField(QStringLiteral("descpt"), kft_memo, 0, 0);
    }
}
