// Master tables.
#include "keldmaster.h"

#include "kelcreatelite.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"

namespace
{

// Asks the data object for an object of the type in the owUp direction. The answer is nullptr both
// without a data object and when the object found is not an item, so callers have one case to
// test.
TKelItemObject *above(TKelObject *aData, quint16 aType)
{
    return aData ? dynamic_cast<TKelItemObject *>(aData->GetObjectByType(aType, owUp)) : nullptr;
}

// The field list (111) below a table.
TKelListObject *fieldListOf(TKelItemObject *aTable)
{
    // A null table passes through as nullptr, so GetSelField and GetMstField can hand on what they
    // found untested.
    return aTable ? dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::FieldList, owDown))
                  : nullptr;
}

// Only the string columns give a length. The fixed 0 and false are shared by every column of both
// tables.
void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

// Where-values of a load: this connection and this table.
void selectOwners(TMavSelector *aSelect, TKelItemObject *aConnection, TKelItemObject *aTable)
{
    // An owner that is not found is asked for as identifier 0, not left out: without its
    // where-value the load would also take rows of other connections or tables.
    aSelect->Where->AddField(QStringLiteral("conlst"), kft_integer,
                             QString::number(aConnection ? aConnection->ID : 0));
    aSelect->Where->AddField(QStringLiteral("tbllst"), kft_integer, QString::number(aTable ? aTable->ID : 0));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelDTableDirMasterItem

TKelDTableDirMasterItem::TKelDTableDirMasterItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableDirMasterItem"));
    TypeObject = KelProfType::TableDirMasterItem;
    // Each class names the next level as its ChildType: folder, definition list, definition, field
    // list, field pair. The pair sets 0 and ends the chain.
    ChildType = KelProfType::MasterList;
}

void TKelDTableDirMasterItem::New()
{
    TKelCNotSaveItem::New();
    // The folder's values are constants, for it has no table: KelDeclareMasterTables declares one
    // for the definitions and one for the field pairs only.
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("Masters"));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string, QStringLiteral("Define Master Tables"));
}

// ---------------------------------------------------------------------------------------------
// TKelDMasterList

TKelDMasterList::TKelDMasterList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("MasterList"));
    TypeObject = KelProfType::MasterList;
    ChildType = KelProfType::MasterItem;
    // The same class is the key under which KelDeclareMasterTables declares "tblmst", so the two
    // places must change together.
    TblClass = std::type_index(typeid(TKelDMasterItem));
}

TKelItemObject *TKelDMasterList::Table()
{
    return above(Data, 107);
}

bool TKelDMasterList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The base handles the message first, and its answer stands unless a branch below replaces it.
    // After a "Load" the answer is false whatever the base said.
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore)
        selectOwners(GetLoadSelect(), Connection(), Table());
    else if (aMessage == QStringLiteral("Load") && aTime == atAfter)
        result = false;
    else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
             KelPasteByName(Data, aSender, QStringLiteral("msttbl")))
        return false;
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDMasterItem

TKelDMasterItem::TKelDMasterItem(TKelObject *aObject, const QString &aName) : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("MasterItem"));
    TypeObject = KelProfType::MasterItem;
    ChildType = KelProfType::MasterFieldList;
}

QString TKelDMasterItem::GetCaption()
{
    return KelItemValue(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("msttbl"));
}

TKelItemObject *TKelDMasterItem::Table()
{
    return above(Data, 107);
}

bool TKelDMasterItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    // An unchanged item goes straight to the base: its owners are neither stored nor written into
    // it again.
    if (item && aMessage == QStringLiteral("Save") && aTime == atBefore && item->GetChanged()) {
        TKelItemObject *table = Table();
        // Kept under identifier 0 the definition would be lost on reload: it waits for its table.
        if (!KelStoreOwnerFirst(table))
            return false;
        // The identifiers are read only now, because a new table has its own only once
        // KelStoreOwnerFirst has stored it.
        TKelItemObject *connection = Connection();
        KelSetItemValue(item, QStringLiteral("conlst"), QString::number(connection ? connection->ID : 0));
        KelSetItemValue(item, QStringLiteral("tbllst"), QString::number(table->ID));
    }
    // Here the base comes last, unlike in the lists, so that the item already holds its owner
    // identifiers when the base sees the "Save".
    return TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
}

// The master is looked up by name among the tables of the list that holds the owning table. That
// table is not left out, so a definition may name its own table as master.
TKelListObject *TKelDMasterItem::GetMstField()
{
    TKelItemObject *table = Table();
    TKelListObject *tables = table ? table->ParentList() : nullptr;
    const QString name = KelItemValue(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("msttbl"));
    // An empty name ends the search here; in the loop it would match a table without a name.
    if (!tables || name.isEmpty())
        return nullptr;
    // Case does not count, so "CUSTOMER" finds "Customer". The first match decides: if it has no
    // field list the answer is nullptr, and later tables are not tried.
    for (int i = 0; i < tables->Count(); ++i)
        if (KelItemValue(tables->Item(i), QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0)
            return fieldListOf(tables->Item(i));
    return nullptr;
}

TKelListObject *TKelDMasterItem::GetSelField()
{
    return fieldListOf(Table());
}

QString TKelDMasterItem::LinkedFields()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    TKelListObject *pairs = item ? item->GetChild() : nullptr;
    // Two pairs CUSTID/ID and REGION/CODE give "CUSTID->ID, REGION->CODE, " in the loop, and the
    // last two characters are then cut off. Both values go into one arg call, so a "%1" inside a
    // field name is not replaced in turn.
    QString text;
    for (int i = 0; pairs && i < pairs->Count(); ++i)
        text += QStringLiteral("%1->%2, ")
                    .arg(KelItemValue(pairs->Item(i), QStringLiteral("fldsel")),
                         KelItemValue(pairs->Item(i), QStringLiteral("fldmst")));
    if (!text.isEmpty())
        text.chop(2);
    return text;
}

// ---------------------------------------------------------------------------------------------
// TKelDMasterFieldList

TKelDMasterFieldList::TKelDMasterFieldList(TKelObject *aObject, const QString &aName)
    : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("MasterFieldList"));
    TypeObject = KelProfType::MasterFieldList;
    ChildType = KelProfType::MasterFieldItem;
    TblClass = std::type_index(typeid(TKelDMasterFieldItem));
}

TKelItemObject *TKelDMasterFieldList::Master()
{
    return above(Data, 147);
}

TKelItemObject *TKelDMasterFieldList::Table()
{
    return above(Data, 107);
}

// Works like the definition list's handler with a third where-value, the definition above. Pasted
// pairs are matched by their master field, "fldmst", not by the table's own field.
bool TKelDMasterFieldList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                       TKelMessageTime aTime)
{
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TMavSelector *select = GetLoadSelect();
        selectOwners(select, Connection(), Table());
        TKelItemObject *master = Master();
        // "tblmst" is a string column although it holds the definition's identifier, so the value
        // is compared as text: definition 12 is asked for as "12".
        select->Where->AddField(QStringLiteral("tblmst"), kft_string,
                                QString::number(master ? master->ID : 0));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        result = false;
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("fldmst"))) {
        return false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDMasterFieldItem

TKelDMasterFieldItem::TKelDMasterFieldItem(TKelObject *aObject, const QString &aName)
    : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("MasterFieldItem"));
    TypeObject = KelProfType::MasterFieldItem;
    ChildType = 0;
}

QString TKelDMasterFieldItem::GetCaption()
{
    return KelItemValue(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("fldmst"));
}

TKelDMasterItem *TKelDMasterFieldItem::MasterItem()
{
    // The search yields the definition's data object; its behaviour is then fetched by the name
    // under which TKelMMasterItem registers it. Either step may give nullptr.
    TKelItemObject *master = above(Data, 147);
    return master ? dynamic_cast<TKelDMasterItem *>(master->GetCBN(QStringLiteral("MasterItem"))) : nullptr;
}

bool TKelDMasterFieldItem::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                       TKelMessageTime aTime)
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (item && aMessage == QStringLiteral("Save") && aTime == atBefore && item->GetChanged()) {
        // The definition stores its table first when that is new too.
        TKelItemObject *master = above(Data, 147);
        if (!KelStoreOwnerFirst(master))
            return false;
        // The owners are stored by now, the table through the definition's own "Save", so the
        // identifiers written below are the final ones.
        TKelItemObject *connection = Connection();
        TKelItemObject *table = above(Data, 107);
        KelSetItemValue(item, QStringLiteral("conlst"), QString::number(connection ? connection->ID : 0));
        KelSetItemValue(item, QStringLiteral("tbllst"), QString::number(table ? table->ID : 0));
        // This is the value the field list's "LoadSelect" asks for; a pair saved with another one
        // would not be loaded again under its definition.
        KelSetItemValue(item, QStringLiteral("tblmst"), QString::number(master->ID));
    }
    return TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------

void KelDeclareMasterTables()
{
    if (!Properties)
        return;
    // Each table is declared only when its class has no definition yet, so a repeated call adds
    // nothing twice.
    if (!Properties->TblClass->FindByClass(typeid(TKelDMasterItem))) {
        TMavTableFields *t =
            Properties->TblClass->CreateTblDef<TKelDMasterItem>(QStringLiteral("tblmst"))->GetTableFields();
        // The column names must match the field names used by the "Save" and "LoadSelect" handlers
        // above.
        addColumn(t, QStringLiteral("ident"), kft_autoinc);
        addColumn(t, QStringLiteral("conlst"), kft_integer);
        addColumn(t, QStringLiteral("tbllst"), kft_integer);
        addColumn(t, QStringLiteral("msttbl"), kft_string, 40);
        addColumn(t, QStringLiteral("descpt"), kft_memo);
    }
    if (!Properties->TblClass->FindByClass(typeid(TKelDMasterFieldItem))) {
        TMavTableFields *t =
            Properties->TblClass->CreateTblDef<TKelDMasterFieldItem>(QStringLiteral("mstfld"))
                ->GetTableFields();
        addColumn(t, QStringLiteral("ident"), kft_autoinc);
        addColumn(t, QStringLiteral("conlst"), kft_integer);
        addColumn(t, QStringLiteral("tbllst"), kft_integer);
        addColumn(t, QStringLiteral("tblmst"), kft_string, 40);
        addColumn(t, QStringLiteral("fldsel"), kft_string, 40);
        addColumn(t, QStringLiteral("fldmst"), kft_string, 40);
    }
}

void KelCreateMasterTables()
{
    TKelLiteLibrary *lite = KelLiteLibrary();
    TKelTblListObject *root = lite ? lite->Root() : nullptr;
    // Without an open layout database nothing is made, and no error is reported.
    if (!root || !root->Db)
        return;
    // The classes stand for their table definitions, so KelDeclareMasterTables has to run before
    // this; KelRegisterMaster sees to that.
    KelCreateLayoutTables(
        root->Db, {std::type_index(typeid(TKelDMasterItem)), std::type_index(typeid(TKelDMasterFieldItem))});
}

// Registers the five levels under one library name and declares their tables. The tables are made
// in the database separately, by KelCreateMasterTables.
void KelRegisterMaster(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMTableDirMasterItem>(aHandle, aName);
    RegisterMethodClass<TKelMMasterList>(aHandle, aName);
    RegisterMethodClass<TKelMMasterItem>(aHandle, aName);
    RegisterMethodClass<TKelMMasterFieldList>(aHandle, aName);
    RegisterMethodClass<TKelMMasterFieldItem>(aHandle, aName);
    KelDeclareMasterTables();
}
