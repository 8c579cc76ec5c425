// Indexes of a table.
#include "keldindex.h"

#include "codes.h"
#include "keldconnect.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbctrls.h"
#include "utbfields.h"

namespace
{

// Keeps a table's index list in step with its stored rows and with the indexes the database
// reports, and turns an index item into DDL on the server. After the stored rows have loaded, the
// list adds the secondary indexes not yet known. Creating or dropping runs through one path: a
// refusal check, then the dialect's template executed with the index as its data, then error
// reporting. Index flags travel as bits in the integer field "state", which loading, editing,
// template variables and the bulk operations share. The owner identifiers written on saving are
// the ones the list later selects by.
const QString liteModule = QStringLiteral("kelLite.so");

// A missing item, a missing field and text that is no number give 0, which callers read as "no
// flag set". So "3" gives 3, while an empty "state" gives 0.
qint64 intOf(TKelItemObject *aItem, const QString &aName)
{
    TMavField *f = aItem ? aItem->GetFBN(aName) : nullptr;
    bool ok = false;
    const qint64 v = f ? f->GetValue().toLongLong(&ok) : 0;
    return ok ? v : 0;
}

// The length matters for the string columns; the other types are declared with the default 0.
void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

} // namespace

// Starts from 0 and sets one bit per option found. A unique, descending index sets bits 1 and 3,
// which makes 2 + 8 = 10; one with none of the four options stays 0. The result is stored as text
// in "state", so the bit numbers must not be renumbered once rows exist.
int KelIndexState(const TIndexOptions &aOptions)
{
    int state = 0;
    if (aOptions.Contains(ixPrimary))
        state = SetBit(state, kelIndexPrimary, true);
    if (aOptions.Contains(ixUnique))
        state = SetBit(state, kelIndexUnique, true);
    if (aOptions.Contains(ixCaseInsensitive))
        state = SetBit(state, kelIndexCase, true);
    if (aOptions.Contains(ixDescending))
        state = SetBit(state, kelIndexDescending, true);
    return state;
}

// ---------------------------------------------------------------------------------------------
// TKelDIndexList

TKelDIndexList::TKelDIndexList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("IndexList"));
    TypeObject = KelLiteType::IndexList;
    ChildType = KelLiteType::Index;
    // Ties the list to the table definition that KelDeclareIndexTable registers under the same
    // class.
    TblClass = std::type_index(typeid(TKelDIndex));
}

// Searches upwards from the list's data object. A null result is a normal case that callers must
// handle.
TKelItemObject *TKelDIndexList::Table()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp)) : nullptr;
}

// Takes the table's properties from its "Table" behaviour object and compares the reported indexes
// with the list by their column text, not by name. SendMessage calls it once the stored rows are
// in, since otherwise stored indexes would be added a second time.
void TKelDIndexList::LoadIndexes()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // A handler that answers False to the "before" message cancels the merge, and then no "after"
    // message is sent either.
    if (!list || !SendMessage(this, QStringLiteral("LoadIndexes"), atBefore))
        return;
    const TWatchedPtr<TKelObject> alive(Data); // see TKelDFieldList::LoadFields
    try {
        TKelItemObject *table = Table();
        auto *tableCommon =
            table ? dynamic_cast<TKelDTable *>(table->GetCBN(QStringLiteral("Table"))) : nullptr;
        TMavTableProperties *properties = tableCommon ? tableCommon->GetProperty() : nullptr;
        // Getting the properties can ask the database, and the list may be freed during that wait.
        // This object works on the list's data, so nothing of it may be touched from here on.
        if (!alive)
            return;
        for (int i = 0; properties && i < properties->Indexes->Count(); ++i) {
            TMavIndexFields *index = properties->Indexes->GetIndex(i);
            QString name = index->IndexName;
            // An index reported without a name still needs one to show. The name alone does not
            // make it primary; the test on the options below decides that.
            if (name.isEmpty())
                name = QStringLiteral("primary");
            const QString columns = index->GetIndexFields();
            // A stored index renamed by the user still matches by its columns and is not added
            // again. The list is searched on each pass, so an item added earlier in this loop
            // counts too: of two reported indexes over the same columns, the first is taken.
            if (index->Options.Contains(ixPrimary) || list->Find(QStringLiteral("fields"), columns))
                continue;
            TKelItemObject *item = KelAddFoundItem(list, KelLiteType::Index);
            item->GetFBN(QStringLiteral("name"))->SetValue(name);
            item->GetFBN(QStringLiteral("fields"))->SetValue(columns);
            // "state" is written as decimal text, the form that intOf reads back.
            item->GetFBN(QStringLiteral("state"))->SetValue(QString::number(KelIndexState(index->Options)));
            KelFoundItemDone(item);
        }
    } catch (const std::exception &) {
        if (!alive)
            return;
        // The merge ends here (a table dropped behind the tool's back); the items made stay.
    }
    // Reached after a database failure as well, so listeners get their closing message even when
    // the merge ended early.
    SendMessage(this, QStringLiteral("LoadIndexes"), atAfter);
}

void TKelDIndexList::CreateAllIndex()
{
    // The cast is checked in the loop condition, so data that is no list simply means no passes.
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // Each statement waits on the server: a script or timer may free this list meanwhile.
    const TWatchedPtr<TKelObject> alive(Data);
    // The order of the tests matters: the watch is checked before Count() touches the list, and
    // again after each statement, which may have freed it.
    for (int i = 0; list && alive && i < list->Count(); ++i) {
        TKelItemObject *item = list->GetItem(i);
        auto *index = dynamic_cast<TKelDIndex *>(item->GetCBN(QStringLiteral("Index")));
        // The primary key is left out here, as LoadIndexes also leaves it out. An item without an
        // "Index" behaviour object is passed over.
        if (index && !GetBit(int(intOf(item, QStringLiteral("state"))), kelIndexPrimary))
            index->CreateIndex();
    }
}

// Drops the indexes on the server and leaves the items in the list, so CreateAllIndex can build
// them again from the same definitions.
void TKelDIndexList::DropAllIndex()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // Each statement waits on the server: a script or timer may free this list meanwhile.
    const TWatchedPtr<TKelObject> alive(Data);
    // Count() is read anew on each pass and the watch is tested before it, because a statement can
    // change or free the list.
    for (int i = 0; list && alive && i < list->Count(); ++i) {
        TKelItemObject *item = list->GetItem(i);
        auto *index = dynamic_cast<TKelDIndex *>(item->GetCBN(QStringLiteral("Index")));
        if (index && !GetBit(int(intOf(item, QStringLiteral("state"))), kelIndexPrimary))
            index->DropIndex();
    }
}

// The base class handles the message first; its answer is kept unless one of the cases below
// replaces it.
bool TKelDIndexList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TKelItemObject *connection = Connection();
        TKelItemObject *table = Table();
        TMavSelector *select = GetLoadSelect();
        // Limits the select to rows of this connection and table. A missing owner is written as 0,
        // the same rule TKelDIndex::SendMessage follows on "Save"; the two must change together or
        // stored indexes are no longer found.
        select->Where->AddField(QStringLiteral("conlst"), kft_integer,
                                QString::number(connection ? connection->ID : 0));
        select->Where->AddField(QStringLiteral("tbllst"), kft_integer,
                                QString::number(table ? table->ID : 0));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        LoadIndexes();
        result = false;
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("name"))) {
        // The paste by name has done the work, so False stops the normal paste from following.
        return false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDIndex

TKelDIndex::TKelDIndex(TKelObject *aObject, const QString &aName) : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("Index"));
    TypeObject = KelLiteType::Index;
    ChildType = 0;
}

void TKelDIndex::CreateVariables()
{
    TKelCdbConItem::CreateVariables();
    // The existence check lets this run again, or after a base class that already has such a
    // variable, without adding a duplicate.
    for (const char *name : {"primary", "unique", "case", "columns"})
        if (!GetVariables()->FieldByName(QLatin1String(name)))
            GetVariables()->AddField(QLatin1String(name), kft_string);
}

// Gives a new index a unique name built on its table's name: for a table "orders" the stem is
// "Index_orders_". Without a table above, the stem is "Index__".
void TKelDIndex::New()
{
    TKelCdbConItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    auto *table = dynamic_cast<TKelItemObject *>(i->GetObjectByType(KelLiteType::Table, owUp));
    TMavField *tableName = table ? table->GetFBN(QStringLiteral("name")) : nullptr;
    i->GetFBN(QStringLiteral("name"))
        ->SetValue(
            i->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Index_") +
                                                          (tableName ? tableName->GetValue() : QString()) +
                                                          QStringLiteral("_")));
    // No flags: the new index is neither primary nor unique.
    i->GetFBN(QStringLiteral("state"))->SetValue(QStringLiteral("0"));
}

QString TKelDIndex::GetCaption()
{
    TMavField *name = item() ? item()->GetFBN(QStringLiteral("name")) : nullptr;
    return name ? name->GetValue() : QString();
}

bool TKelDIndex::state(int aBit)
{
    return GetBit(int(intOf(item(), QStringLiteral("state"))), aBit);
}

// Corrects the field after the base class has seen the change. A "state" of 1 (primary) becomes 3
// (primary and unique), so clearing the unique bit of a primary index sets it again. Both
// corrections remove their own condition, so a change event they raise themselves ends here
// instead of looping.
void TKelDIndex::ChangeField(TMavField *aField)
{
    TKelCdbConItem::ChangeField(aField);
    if (!aField)
        return;
    if (aField->Name() == QStringLiteral("state") && state(kelIndexPrimary) && !state(kelIndexUnique))
        aField->SetInteger(SetBit(int(aField->GetInteger()), kelIndexUnique, true));
    else if (aField->Name() == QStringLiteral("name") && aField->GetValue().contains(u'-'))
        aField->SetValue(ChangeChar(aField->GetValue(), QStringLiteral("-"), QStringLiteral("_")));
}

// Refreshes the stored variable from the item first, then lets the base class do the lookup. The
// name is matched in lower case, so "UNIQUE" gives the word "unique" when the bit is set. Without
// an item the variable is not refreshed.
TMavField *TKelDIndex::GetVariable(const QString &aName)
{
    const QString name = aName.toLower();
    TMavField *variable = GetVariables()->FieldByName(name);
    if (variable && item()) {
        if (name == QStringLiteral("columns")) {
            TMavField *fields = item()->GetFBN(QStringLiteral("fields"));
            variable->SetValue(fields ? fields->GetValue() : QString());
        } else if (name == QStringLiteral("primary")) {
            variable->SetValue(state(kelIndexPrimary) ? name : QString());
        } else if (name == QStringLiteral("unique")) {
            variable->SetValue(state(kelIndexUnique) ? name : QString());
        } else if (name == QStringLiteral("case")) {
            variable->SetValue(state(kelIndexCase) ? name : QString());
        }
    }
    return TKelCdbConItem::GetVariable(aName);
}

// Finds the template through connection, dialect and DDL list, then runs it as a script. Abort
// leaves by an exception, so each step can rely on the one before. The returned text is empty on
// success too, because the script itself issues the statement.
QString TKelDIndex::runTemplate(const QString &aTemplate)
{
    TKelDConnect *connect = KelConnectOf(Connection());
    TKelListObject *parts = connect ? connect->GetDialect() : nullptr;
    if (!parts)
        Abort(QStringLiteral("The connection has no dialect"));
    auto *ddls = dynamic_cast<TKelListObject *>(parts->GetObjectByType(KelLiteType::DDLList, owDown));
    if (!ddls)
        Abort(QStringLiteral("The dialect has no DDL templates"));
    TKelItemObject *ddl = ddls->Find(QStringLiteral("name"), aTemplate);
    // The name is compared again exactly, so a looser match by Find cannot run another template.
    if (!ddl || ddl->GetFBN(QStringLiteral("name"))->GetValue() != aTemplate)
        Abort(QStringLiteral("The dialect has no template \"") + aTemplate + u'"');
    TMavField *text = ddl->GetFBN(QStringLiteral("ddl"));
    // An empty template leaves the work to others.
    if (!text || text->GetValue().trimmed().isEmpty())
        return {};
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->New();
    // Must be set before Execute: it is how the script reaches this index and its variables.
    macro->GetProcesor()->Data = Data;
    macro->Source->SetText(text->GetValue());
    QString failure;
    // Keeps the message of the last error line, so that the exception below can carry it. When
    // none was told, the template's name stands in.
    macro->OnErrorLine = [&failure](TKelScriptMaker *, int, int, const QString &aMessage) {
        failure = aMessage;
    };
    if (!macro->Execute())
        Abort(failure.isEmpty() ? aTemplate : failure);
    return {};
}

QString TKelDIndex::GetDDLCreate()
{
    return runTemplate(QStringLiteral("Create Index"));
}

QString TKelDIndex::GetDDLDrop()
{
    return runTemplate(QStringLiteral("Drop Index"));
}

// Shared by CreateIndex and DropIndex. Whatever is thrown inside the try block, a refusal
// included, ends in the one catch and is reported under the code for the action asked.
void TKelDIndex::execute(bool aCreate)
{
    TKelItemObject *connection = Connection();
    TKelDConnect *connect = KelConnectOf(connection);
    if (!connect) {
        KelError().ErrRaise(KelLiteType::Index, liteModule, QStringLiteral("cannot_find_object"),
                            QStringLiteral("Connect"), kelRaiseError);
        return;
    }
    ErrTry();
    try {
        // dBase and Paradox files keep no index the program could make or drop: said, not pretended.
        auto *table = dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp));
        TMavField *tableName = table ? table->GetFBN(QStringLiteral("name")) : nullptr;
        const QString refusal = KelTableDDLRefusal(
            connection, aCreate ? QStringLiteral("Create Index") : QStringLiteral("Drop Index"),
            tableName ? tableName->GetValue() : QString());
        // Checked before the template runs, because the template sends its statement itself and it
        // would then be too late to refuse.
        if (!refusal.isEmpty())
            Abort(refusal);
        const QString text = aCreate ? GetDDLCreate() : GetDDLDrop();
        // Runs just for a non-empty text; an empty one means the template has done its work or
        // there was nothing to do.
        if (!text.trimmed().isEmpty())
            connect->ExecuteStatement(text);
    } catch (const std::exception &e) {
        // The library's own exceptions carry their text in Message(); others give it through
        // what(), read as UTF-8.
        const QString message = dynamic_cast<const Exception *>(&e)
                                    ? dynamic_cast<const Exception *>(&e)->Message()
                                    : QString::fromUtf8(e.what());
        KelError().ErrRaise(KelLiteType::Index, liteModule,
                            aCreate ? QStringLiteral("cannot_create_index")
                                    : QStringLiteral("cannot_drop_index"),
                            message, kelRaiseError);
    }
}

void TKelDIndex::CreateIndex()
{
    execute(true);
}

void TKelDIndex::DropIndex()
{
    execute(false);
}

// The owner identifiers are filled in before the base class handles "Save", so the row goes on
// with the current ones even if the index was moved or pasted from elsewhere.
bool TKelDIndex::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    if (i && aMessage == QStringLiteral("Save") && aTime == atBefore) {
        TKelItemObject *connection = Connection();
        auto *table = dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp));
        if (TMavField *f = i->GetFBN(QStringLiteral("conlst")))
            f->SetValue(QString::number(connection ? connection->ID : 0));
        if (TMavField *f = i->GetFBN(QStringLiteral("tbllst")))
            f->SetValue(QString::number(table ? table->ID : 0));
    }
    bool result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
    // The time is not tested, so the name is checked both before and after the edit is applied. An
    // empty name is reported and turns the answer to False.
    if (i && aMessage == QStringLiteral("ApplyEdit")) {
        TMavField *name = i->GetFBN(QStringLiteral("name"));
        if (!FilledStr(name ? name->GetValue() : QString())) {
            KelError().ErrRaise(KelLiteType::Index, Name, QStringLiteral("Index_name_filled"), QString(),
                                kelRaiseError);
            result = false;
        }
    }
    return result;
}

void KelDeclareIndexTable()
{
    // Makes a repeated call harmless: the table is declared once, and not at all without the
    // global properties.
    if (!Properties || Properties->TblClass->FindByClass(typeid(TKelDIndex)))
        return;
    TMavTableFields *t =
        Properties->TblClass->CreateTblDef<TKelDIndex>(QStringLiteral("tblidx"))->GetTableFields();
    // These names are the field names used throughout this code, such as "state" and "fields", so
    // a column renamed here must be renamed there too.
    addColumn(t, QStringLiteral("ident"), kft_autoinc);
    addColumn(t, QStringLiteral("conlst"), kft_integer);
    addColumn(t, QStringLiteral("tbllst"), kft_integer);
    addColumn(t, QStringLiteral("name"), kft_string, 40);
    addColumn(t, QStringLiteral("state"), kft_integer);
    addColumn(t, QStringLiteral("fields"), kft_string, 80);
    addColumn(t, QStringLiteral("descpt"), kft_memo);
}

void KelRegisterIndex(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMIndex>(aHandle, aName);
    RegisterMethodClass<TKelMIndexList>(aHandle, aName);
    KelDeclareIndexTable();
}
