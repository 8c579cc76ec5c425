// Tables of a connection.
#include "keldtable.h"

#include <QDateTime>

#include "codes.h"
#include "keldconnect.h"
#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtlformat.h"
#include "udbbde.h"

namespace
{

// Takes type and module name as arguments instead of reading them from an object, so GetTables can
// still report after its list was freed.
void report(quint16 aType, const QString &aModule, const QString &aCode, const QString &aMessage = {})
{
    KelError().ErrRaise(aType, aModule, aCode, aMessage, kelRaiseError);
}

// A length is passed for the string columns only; the other types keep 0.
void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

} // namespace

QString TableNameWithoutPrefix(const QString &aName)
{
    // Cuts at the first dot only: "dbo.Orders" gives "Orders", "a.b.c" gives "b.c", and a name
    // without a dot comes back whole.
    const int dot = aName.indexOf(u'.');
    return dot < 0 ? aName : aName.mid(dot + 1);
}

namespace
{

// Whether the database's table names hold aName: in its spelling, else in one differing in case
// only where the database has no twin of it.
bool namedIn(const QStringList &aTables, const QString &aName)
{
    // With "dbo.Orders" and "dbo.ORDERS" in the database, "ORDERS" is found by its spelling, while
    // "orders" matches both, counts 2 and is not found. With only one of them, "orders" counts 1
    // and is found.
    int same = 0;
    for (const QString &entry : aTables) {
        const QString name = TableNameWithoutPrefix(entry).trimmed();
        if (name == aName)
            return true;
        same += name.compare(aName, Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return same == 1;
}

} // namespace

TKelItemObject *KelFindTable(const TKelListObject *aTables, const QString &aName)
{
    if (!aTables)
        return nullptr;
    // The exact spelling goes first, so that of two tables differing only in case the one asked
    // for is returned; the looser Find is only the fallback.
    TKelItemObject *exact = aTables->GetIBN(QStringLiteral("name"), aName);
    return exact ? exact : aTables->Find(QStringLiteral("name"), aName);
}

TKelDConnect *KelConnectOf(TKelItemObject *aConnection)
{
    // A null connection is allowed here, which lets callers pass the result of a cast or a lookup
    // straight on.
    return aConnection ? dynamic_cast<TKelDConnect *>(aConnection->GetCBN(QStringLiteral("Connect")))
                       : nullptr;
}

TMavDBModel *KelConnectionModel(TKelItemObject *aConnection)
{
    TKelDConnect *connect = KelConnectOf(aConnection);
    return connect ? connect->GetConnect() : nullptr;
}

// An empty answer means no objection. dBase tables refuse every operation, for example "Drop Table
// is not supported for dBase tables". For the two BDE models the open model decides by operation
// and table name; without an open model there is no refusal.
QString KelTableDDLRefusal(TKelItemObject *aConnection, const QString &aOperation, const QString &aTable)
{
    TMavField *model = aConnection ? aConnection->GetFBN(QStringLiteral("model")) : nullptr;
    const QString name = model ? model->GetValue() : QString();
    if (name == QStringLiteral("NATIVE-DBF"))
        return aOperation + QStringLiteral(" is not supported for dBase tables");
    if (name != QStringLiteral("BDE") && name != QStringLiteral("BDE-PDX"))
        return {};
    auto *bde = dynamic_cast<TMavBdeModel *>(KelConnectionModel(aConnection));
    return bde ? bde->DirectoryRefusal(aOperation, aTable) : QString();
}

// ---------------------------------------------------------------------------------------------
// TKelSTableList

TKelSTableList::TKelSTableList(TKelObject *aParent) : TKelLibSettingItem(aParent)
{
    TypeObject = KelLiteType::TableListSetting;
}

void TKelSTableList::New()
{
    TKelLibSettingItem::New();
    Fields->AddField(QStringLiteral("load_tables"), kft_integer, QStringLiteral("1"));
}

TKelLibSettingItem *TKelMTableList::CreateSettingItems()
{
    auto *item = new TKelSTableList(); // handed to the library, which owns it
    item->SetMethod(this);
    item->LoadSettings();
    return item;
}

// ---------------------------------------------------------------------------------------------
// TKelDTableList

TKelDTableList::TKelDTableList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("TableList"));
    TypeObject = KelLiteType::TableList;
    ChildType = KelLiteType::Table;
    // The same class under which KelDeclareTableTable declares "tbllst"; the two must stay in
    // step.
    TblClass = std::type_index(typeid(TKelDTable));
}

TStringList *TKelDTableList::GetTables()
{
    // An error still pending stops the question altogether. A caller that wants a fresh answer has
    // to call ErrTry first, as KelRereadTableList does.
    if (KelError().ErrExcept())
        return nullptr;
    TMavDBModel *model = KelConnectionModel(Connection());
    if (!model)
        return nullptr;
    // The question waits on the server: a script or timer may free this list (with its
    // connection, whose model then stays only until the wait is over) meanwhile.
    const TWatchedPtr<TKelObject> alive(Data);
    const quint16 type = TypeObject;
    const QString name = Name;
    try {
        model->InfoTables();
    } catch (const std::exception &e) {
        // Uses the copies made before the wait, because this may no longer exist when the
        // exception arrives.
        report(type, name, QStringLiteral("not_connection_tables_info"), QString::fromUtf8(e.what()));
    }
    // Has to be tested before the model is touched again, since the model goes with the connection
    // once the wait is over.
    if (!alive)
        return nullptr;
    // The result is the model's own list, not a copy, so callers must not free it. nullptr means
    // that there was no answer, which is different from an empty list.
    return KelError().ErrExcept() ? nullptr : model->Tables.get();
}

bool TKelDTableList::TableExists(const QString &aName)
{
    TStringList *tables = GetTables();
    // Without an answer from the database, the table counts as not existing.
    return tables && namedIn(tables->toQStringList(), aName);
}

void TKelDTableList::LoadTables()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return;
    const qint64 start = KelNowMs();
    TStringList *tables = GetTables();
    // GetTables also returns nullptr when this list was freed during the wait, so this return
    // keeps the code below from using a dead list.
    if (KelError().ErrExcept() || !tables)
        return;
    const QStringList names = tables->toQStringList();
    // A stored table takes the database's one of its name; one differing in case only while the
    // database has no table of that spelling beside (two such are two tables).
    const auto twinned = [&names](const QString &aName) {
        // Counts the database's names equal to aName when case is ignored. "Orders" beside
        // "ORDERS" gives 2, so neither may stand in for the other.
        int same = 0;
        for (const QString &n : names)
            same += TableNameWithoutPrefix(n).compare(aName, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return same > 1;
    };
    // A name that comes without an owner is taken to belong to the login; with no connection or no
    // "login" field the owner stays empty.
    const QString login = Connection() && Connection()->GetFBN(QStringLiteral("login"))
                              ? Connection()->GetFBN(QStringLiteral("login"))->GetValue()
                              : QString();
    for (const QString &entry : names) {
        // "dbo.Orders" is split into owner "dbo", name "Orders" and prefix 1. A plain "Orders"
        // keeps the login as owner with prefix 0, and TableName then gives it back without the
        // owner.
        QString owner = login, name = entry;
        int prefix = 0;
        const int dot = entry.indexOf(u'.');
        if (dot >= 0) {
            owner = entry.left(dot);
            name = entry.mid(dot + 1, 255);
            prefix = 1;
        }
        // Skips stored tables as well as those added by an earlier call, so reading the list again
        // adds only what is new.
        if (list->GetIBN(QStringLiteral("name"), name) ||
            (!twinned(name) && list->Find(QStringLiteral("name"), name)))
            continue;
        // The list owns the new item; table is only a borrowed pointer to it.
        TKelItemObject *table = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
        table->TypeObject = KelLiteType::Table;
        // A table found in the database is no change of the user's: it is stored only when the
        // user edits it (or something below it), not on every save.
        table->CanChanging = false;
        table->Inserted = true;
        table->BeginEdit();
        // Fills in the defaults, among them a made-up unique name, and so must run before the real
        // values are set below.
        table->New();
        auto set = [table](const QString &aField, const QString &aValue) {
            // A field that the item lacks is passed over silently.
            if (TMavField *f = table->GetFBN(aField))
                f->SetValue(aValue);
        };
        set(QStringLiteral("name"), name);
        set(QStringLiteral("owner"), owner);
        set(QStringLiteral("prefix"), QString::number(prefix));
        set(QStringLiteral("bname"), name);
        set(QStringLiteral("bowner"), owner);
        set(QStringLiteral("bprefix"), QString::number(prefix));
        // The marks that the assignments above left are cleared before ApplyEdit, so the values
        // read from the database do not count as edits.
        table->Fields->SetChanged(false);
        table->ApplyEdit();
        // From here on the user's own changes count again.
        table->CanChanging = true;
        table->Inserted = true;
        // Clears an error left by the table before, so that one table's trouble does not carry
        // over to the next one's "LoadTable".
        KelError().ErrTry();
        table->SendMessage(this, QStringLiteral("LoadTable"), atBefore);
    }
    // A folder's tables are its files: a listed table whose file is gone (dropped, or defined
    // and never made) is not shown.
    TMavDBModel *model = KelConnectionModel(Connection());
    // Only models with a directory are pruned; for the others the list keeps tables that the
    // database did not name. The loop runs backwards because removing an item leaves the indexes
    // below it unchanged.
    if (model && !model->Directory.isEmpty())
        for (int i = list->Count() - 1; i >= 0; --i) {
            TKelItemObject *item = list->GetItem(i);
            if (!namedIn(names, KelItemValue(item, QStringLiteral("name"))))
                item->Remove();
        }
    KelLogTime(QStringLiteral("LOAD TABLES"), start);
}

// Does nothing for a null list or one without the "TableList" behaviour, so callers need no test
// of their own.
void KelRereadTableList(TKelListObject *aTables)
{
    auto *tables =
        aTables ? dynamic_cast<TKelDTableList *>(aTables->GetCBN(QStringLiteral("TableList"))) : nullptr;
    if (!tables)
        return;
    // What was reported before (the statement's own failure) does not stop the reading.
    KelError().ErrTry();
    tables->LoadTables();
}

bool TKelDTableList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TKelItemObject *connection = Connection();
        // Limits the stored tables to those of this connection by its ID, the value that
        // TKelDTable writes into "conlst" on saving. Without a connection the filter asks for 0.
        GetLoadSelect()->Where->AddField(QStringLiteral("conlst"), kft_integer,
                                         QString::number(connection ? connection->ID : 0));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        // Has to wait until the stored tables are in the list: LoadTables finds them by name and
        // adds only the rest. Run earlier, it would add every stored table a second time.
        LoadTables();
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("name"))) {
        // Reached only when KelPasteByName has dealt with the paste; otherwise the base class's
        // answer stands.
        return false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDTable

TKelDTable::TKelDTable(TKelObject *aObject, const QString &aName) : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("Table"));
    TypeObject = KelLiteType::Table;
    ChildType = KelLiteType::TableDirList;
}

TKelDTable::~TKelDTable() = default;

// A missing item or field reads as an empty string, so callers cannot tell it from a field that is
// really empty.
QString TKelDTable::field(const QString &aName) const
{
    TKelItemObject *i = item();
    TMavField *f = i ? i->GetFBN(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

void TKelDTable::New()
{
    TKelCdbConItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    // This field and the two below are used without a test, so "name", "tblbck" and "events" have
    // to stay among the columns declared in KelDeclareTableTable.
    i->GetFBN(QStringLiteral("name"))
        ->SetValue(i->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Table")));
    i->GetFBN(QStringLiteral("tblbck"))->SetValue(QStringLiteral("1"));
    i->GetFBN(QStringLiteral("events"))->SetValue(QStringLiteral("255"));
}

QString TKelDTable::GetCaption()
{
    return field(QStringLiteral("name"));
}

QString TKelDTable::TableName()
{
    // Prefix 1 with owner "dbo" and name "Orders" gives "dbo.Orders". With prefix 0, or with an
    // empty owner, it is just "Orders", so the result never starts with a dot for want of an
    // owner.
    if (field(QStringLiteral("prefix")) == QStringLiteral("1") && !field(QStringLiteral("owner")).isEmpty())
        return field(QStringLiteral("owner")) + u'.' + field(QStringLiteral("name"));
    return field(QStringLiteral("name"));
}

void TKelDTable::CreateVariables()
{
    TKelCdbConItem::CreateVariables();
    GetVariables()->AddField(QStringLiteral("tablename"), kft_string);
}

TMavField *TKelDTable::GetVariable(const QString &aName)
{
    // Worked out on each read, because owner, name and prefix can change in between; the base
    // class's lookup below then returns the fresh value.
    if (aName.toLower() == QStringLiteral("tablename")) {
        TMavField *variable = GetVariables()->FieldByName(QStringLiteral("tablename"));
        if (!variable)
            variable = GetVariables()->AddField(QStringLiteral("tablename"), kft_string);
        variable->SetValue(TableName());
    }
    return TKelCdbConItem::GetVariable(aName);
}

bool TKelDTable::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    // "conlst" is set before the base class handles the message, so the row is saved with the
    // current connection's ID. The table list's "LoadSelect" filter finds the table again by that
    // ID.
    if (i && aMessage == QStringLiteral("Save") && aTime == atBefore)
        if (TMavField *conlst = i->GetFBN(QStringLiteral("conlst"))) {
            TKelItemObject *connection = Connection();
            conlst->SetValue(QString::number(connection ? connection->ID : 0));
        }
    bool result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
    // The time is not tested, so an unfilled name is refused both before and after "ApplyEdit".
    // The base class has already seen the message by then; only the answer is turned to false.
    if (aMessage == QStringLiteral("ApplyEdit") && !FilledStr(field(QStringLiteral("name")))) {
        report(107, Name, QStringLiteral("table_name_filled"));
        result = false;
    }
    return result;
}

void TKelDTable::CreateTable()
{
    if (!Data)
        return;
    // Clears older errors so that the ErrExcept test below speaks for this run alone.
    KelError().ErrTry();
    // The templates run statements that wait on the server: a script or timer may free this
    // table meanwhile (see GetProperty).
    const TWatchedPtr<TKelObject> alive(Data);
    // The message goes to the object's common rather than to this behaviour, which is how a maker
    // such as "SQLTable" gets to run its template. Both a false answer and a reported error count
    // as failure.
    const bool created = Data->GetCommon()->SendMessage(this, QStringLiteral("CreateTable"), atBefore) &&
                         !KelError().ErrExcept();
    if (!alive)
        return;
    // Set before the "after" message, which is sent after a failure too; a receiver has to look at
    // Created to know how it went.
    Created = created;
    Data->GetCommon()->SendMessage(this, QStringLiteral("CreateTable"), atAfter);
}

bool TKelDTable::DropTable()
{
    if (!Data)
        return false;
    KelError().ErrTry();
    const TWatchedPtr<TKelObject> alive(Data); // see CreateTable
    const bool dropped = Data->GetCommon()->SendMessage(this, QStringLiteral("DropTable"), atBefore) &&
                         !KelError().ErrExcept();
    if (!alive)
        return false;
    // Also sent when the drop failed. The outcome is held in a local and goes only to the caller,
    // so the return does not depend on the table outliving this message.
    Data->GetCommon()->SendMessage(this, QStringLiteral("DropTable"), atAfter);
    return dropped;
}

TKelDTableList *TKelDTable::GetTL()
{
    // Goes through the parent list, so a table that stands in no list gives nullptr.
    TKelItemObject *i = item();
    TKelListObject *list = i ? i->ParentList() : nullptr;
    return list ? dynamic_cast<TKelDTableList *>(list->GetCBN(QStringLiteral("TableList"))) : nullptr;
}

TMavDBModel *TKelDTable::Model()
{
    return KelConnectionModel(Connection());
}

TMavTableProperties *TKelDTable::GetProperty()
{
    // The questions wait on the server: a script or timer may free this table (with its
    // connection) meanwhile. The properties it fills are kept until the answer came.
    const TWatchedPtr<TKelObject> alive(Data);
    TKelDTableList *list = GetTL();
    const bool exists = list && list->TableExists(field(QStringLiteral("name")));
    if (!alive)
        return nullptr;
    // For a table the database does not name, nothing is asked: the caller gets the properties of
    // an earlier call, or nullptr if there was none.
    if (!exists)
        return Properties.get();
    TMavDBModel *model = Model();
    if (!model)
        return Properties.get();
    // Made once and refilled by later calls, so a pointer handed out before stays the same object
    // but shows the new values.
    if (!Properties)
        Properties = std::make_unique<TMavTableProperties>(model);
    // Ownership moves to a local for the wait, so that the object being filled outlives a freed
    // table. Meanwhile the member is empty.
    std::unique_ptr<TMavTableProperties> properties = std::move(Properties);
    try {
        model->GetTableProperties(TableName(), properties.get());
    } catch (...) {
        // Puts the properties back only if the table still exists; otherwise the local frees them
        // as the exception leaves.
        if (alive)
            Properties = std::move(properties);
        throw;
    }
    if (!alive)
        return nullptr;
    Properties = std::move(properties);
    return Properties.get();
}

// Unlike GetProperty, this makes the object once, from the connection's model name, and then
// returns it without asking again. A missing connection list is reported; a missing connection,
// model field, class or open model quietly gives nullptr.
TMavTableProperties *TKelDTable::GetTableProp()
{
    if (TableProp)
        return TableProp.get();
    TKelObject *root = Data ? Data->GetObjectByType(KelLiteType::ConnectList, owUp) : nullptr;
    if (!root || !root->GetCBN(QStringLiteral("ConnectList"))) {
        report(107, Name, QStringLiteral("connect_not_exists"));
        return nullptr;
    }
    TKelItemObject *connection = Connection();
    TMavField *model = connection ? connection->GetFBN(QStringLiteral("model")) : nullptr;
    if (!model)
        return nullptr;
    // If there is no properties class for the model, or the model is not open, TableProp stays
    // empty and the next call tries again.
    TMavTablePropertiesClass make = GetPropertiesClass(model->GetValue());
    if (make)
        if (TMavDBModel *open = Model())
            TableProp = make(open);
    return TableProp.get();
}

TKelListObject *TKelDTable::FieldDefs()
{
    return Data ? dynamic_cast<TKelListObject *>(Data->GetObjectByType(KelLiteType::FieldList, owDown))
                : nullptr;
}

TKelListObject *TKelDTable::GetMasters()
{
    return Data ? dynamic_cast<TKelListObject *>(Data->GetObjectByType(146, owDown)) : nullptr;
}

void KelDeclareTableTable()
{
    // Does nothing before the global Properties exist or when the class is already declared, so
    // repeated calls do not define "tbllst" twice.
    if (!::Properties || ::Properties->TblClass->FindByClass(typeid(TKelDTable)))
        return;
    TMavTableFields *t =
        ::Properties->TblClass->CreateTblDef<TKelDTable>(QStringLiteral("tbllst"))->GetTableFields();
    // The other methods reach these columns by name through GetFBN, so a renamed column has to be
    // changed there as well.
    addColumn(t, QStringLiteral("ident"), kft_autoinc);
    addColumn(t, QStringLiteral("conlst"), kft_integer);
    addColumn(t, QStringLiteral("name"), kft_string, 50);
    addColumn(t, QStringLiteral("owner"), kft_string, 20);
    addColumn(t, QStringLiteral("prefix"), kft_integer);
    // LoadTables gives "bname", "bowner" and "bprefix" the same values as "name", "owner" and
    // "prefix" for a table found in the database.
    addColumn(t, QStringLiteral("bname"), kft_string, 50);
    addColumn(t, QStringLiteral("bowner"), kft_string, 20);
    addColumn(t, QStringLiteral("bprefix"), kft_integer);
    addColumn(t, QStringLiteral("status"), kft_string, 20);
    addColumn(t, QStringLiteral("descpt"), kft_memo);
    addColumn(t, QStringLiteral("tblbck"), kft_integer);
    addColumn(t, QStringLiteral("events"), kft_integer);
}

void KelRegisterTable(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMTable>(aHandle, aName);
    RegisterMethodClass<TKelMTableList>(aHandle, aName);
    // May run with each registration, since an existing definition is left alone.
    KelDeclareTableTable();
}
