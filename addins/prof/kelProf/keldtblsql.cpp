// Table SQL.
#include "keldtblsql.h"

#include "keldconnect.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "olog.h"
#include "rtlexceptions.h"
#include "udbselect.h"
#include "udbstatement.h"

namespace
{

// Runs the SQL statements kept with a table when that table is created or dropped, and copies the
// server's triggers into the same list. TKelDTableSQLExec receives the create and drop messages,
// finds the statement list below the table and lets it execute the statements whose "tblact" fits.
// The list narrows its own load to the table, and once the stored rows are in, it adds trigger
// statements on a Microsoft SQL Server connection. "sorkey" gives the load order and so the
// running order, which is why moving a statement changes when it runs. Executing and querying wait
// on the server, so both loops watch whether the list still exists.
const QString mssqlDialect = QStringLiteral("Microsoft SQL Server");

// A string literal of the server: single quotes, inner ones doubled.
QString stringLiteral(const QString &aText)
{
    // Works on a copy because replace changes the string in place. O'Neil becomes 'O''Neil', so a
    // quote in a table or trigger name cannot end the literal early.
    QString inner = aText;
    return u'\'' + inner.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A quoted identifier of the server: square brackets, inner closing ones doubled.
QString bracketName(const QString &aName)
{
    // Only the closing bracket needs doubling: a]b becomes [a]]b], while an opening bracket inside
    // the name stays as it is.
    QString inner = aName;
    return u'[' + inner.replace(u']', QStringLiteral("]]")) + u']';
}

// The rows of one column of a text select on the model.
QStringList selectColumn(TMavDBModel *aModel, const QString &aStatement, const QString &aColumn)
{
    TMavSelector select(aModel);
    select.SQL->Add(aStatement);
    select.Execute();
    QStringList values;
    for (TMavFields *row : *select.Rows) {
        TMavField *f = row->FieldByName(aColumn);
        // A row without the column still gives an entry, an empty string, so the result has one
        // value per row.
        values << (f ? f->GetValue() : QString());
    }
    return values;
}

// The list's statement of that name in its edit, or a new one with the defaults and aAction.
TKelItemObject *editStatement(TKelListObject *aList, const QString &aName, int aAction)
{
    // The name is the key that keeps repeated loads from piling up copies. A statement found here
    // keeps its "tblact", so aAction counts for new ones only. Either way the item comes back in
    // edit, and the caller has to finish with ApplyEdit.
    if (TKelItemObject *existing = aList->Find(QStringLiteral("name"), aName)) {
        existing->BeginEdit();
        return existing;
    }
    TKelItemObject *item = aList->GetChild();
    item->TypeObject = KelLiteType::SQL;
    item->Inserted = true;
    item->BeginEdit();
    // New fills in the defaults, so the name and "tblact" must be set after it or they would be
    // overwritten.
    item->New();
    KelSetItemValue(item, QStringLiteral("name"), aName);
    KelSetItemValue(item, QStringLiteral("tblact"), QString::number(aAction));
    return item;
}

// Exchanges a statement with its neighbour at aStep (-1 up, 1 down).
void moveStatement(TKelObject *aStatement, int aStep)
{
    // A null or foreign object, or an item outside a list, ends as a null list and nothing moves.
    auto *item = dynamic_cast<TKelItemObject *>(aStatement);
    TKelListObject *list = item ? item->ParentList() : nullptr;
    if (!list)
        return;
    const int i = list->IndexOf(item);
    const int j = i + aStep;
    // Covers an item the list does not know as well as the first item moved up and the last one
    // moved down.
    if (i < 0 || j < 0 || j >= list->Count())
        return;
    TKelItemObject *neighbour = list->Item(j);
    // Items whose order values do not tell them apart get their places first.
    if (item->Order->GetValue() == neighbour->Order->GetValue()) {
        // Places count from 1. With both values 0, an item at index 2 moving up gets 3 and its
        // neighbour at index 1 gets 2; the exchange below then leaves the item with 2 and the
        // neighbour with 3. Without this step two equal values would be exchanged and nothing
        // would move.
        item->Order->SetValue(QString::number(i + 1));
        neighbour->Order->SetValue(QString::number(j + 1));
    }
    const QString order = item->Order->GetValue();
    item->Order->SetValue(neighbour->Order->GetValue());
    neighbour->Order->SetValue(order);
    for (TKelItemObject *moved : {item, neighbour}) {
        // "sorkey" has to follow the order value, because the sort below and the next load both go
        // by it. Both items are marked changed since both got a new value.
        KelSetItemValue(moved, QStringLiteral("sorkey"), moved->Order->GetValue());
        moved->SetChanged(true);
    }
    // The two places exchange by their new keys.
    TMavFields byKey;
    byKey.AddField(QStringLiteral("sorkey"), kft_integer, QStringLiteral("-1"));
    // The sort covers just the two neighbouring places, given lower index first whichever way the
    // item moves, so the rest of the list keeps its order.
    list->QuickSort(&byKey, std::min(i, j), std::max(i, j));
}

} // namespace

QString KelJoinHelpTextRows(const QStringList &aRows)
{
    // No separator is put in: a long source line may be spread over several rows, and an added
    // line break would split it in the middle of a word or literal.
    return aRows.join(QString());
}

// ---------------------------------------------------------------------------------------------
// TKelDTableSQLExec

TKelDTableSQLExec::TKelDTableSQLExec(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableSQL"));
    TypeObject = KelLiteType::Table;
    ChildType = 0;
}

TKelDSQLTblCreateList *TKelDTableSQLExec::ListOf(TKelObject *aTable)
{
    // Searches downward from the table, since the list sits below the folder item and not directly
    // under the table. A table without such a list gives null, and the callers then run nothing.
    TKelObject *list = aTable ? aTable->GetObjectByType(KelProfType::SQLTblCreateList, owDown) : nullptr;
    return list ? dynamic_cast<TKelDSQLTblCreateList *>(list->GetCBN(QStringLiteral("SQLTblCreateList")))
                : nullptr;
}

bool TKelDTableSQLExec::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const bool result = TKelCNotSaveItem::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("CreateTable") && aTime == atAfter) {
        // A failed create (an existing name) must not put statements on the old table.
        auto *table = dynamic_cast<TKelDTable *>(aSender.Common());
        // The check applies only when the sender is a TKelDTable; with another sender the
        // statements run without it.
        if (table && !table->Created)
            return result;
        if (TKelDSQLTblCreateList *list = ListOf(Data))
            list->ExecuteAll(1);
    } else if (aMessage == QStringLiteral("DropTable") && aTime == atBefore) {
        // The drop ran first in this pass: a failed drop (a view depends on the table) keeps
        // what the statements would remove.
        if (KelError().ErrExcept())
            return result;
        // The list is looked up from the table's own object, which still holds its statements in
        // memory although the table is gone from the server.
        if (TKelDSQLTblCreateList *list = ListOf(Data)) {
            list->ExecuteAll(2);
            // Each failing statement is reported; the table is gone all the same.
            KelError().ErrTry();
        }
    }
    return result;
}

void TKelDTableSQLExec::ToUp(TKelObject *aStatement)
{
    moveStatement(aStatement, -1);
}

void TKelDTableSQLExec::ToDown(TKelObject *aStatement)
{
    moveStatement(aStatement, 1);
}

// ---------------------------------------------------------------------------------------------
// Folder items

TKelDTableDirSQLCreateItem::TKelDTableDirSQLCreateItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableDirSQLCreateItem"));
    TypeObject = KelProfType::TableDirSQLCreateItem;
    ChildType = KelProfType::SQLTblCreateList;
}

void TKelDTableDirSQLCreateItem::New()
{
    TKelCNotSaveItem::New();
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("ExecSQL"));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string,
                    QStringLiteral("Define Execute SQL Operations For Create Table"));
}

TKelDTableDirSQLDropItem::TKelDTableDirSQLDropItem(TKelObject *aObject, const QString &aName)
    : TKelCNotSaveItem(aObject, aName)
{
    SetName(QStringLiteral("TableDirSQLDropItem"));
    TypeObject = KelProfType::TableDirSQLDropItem;
    ChildType = KelLiteType::SQLList;
}

void TKelDTableDirSQLDropItem::New()
{
    TKelCNotSaveItem::New();
    KelAddItemField(Data, QStringLiteral("name"), kft_string, QStringLiteral("ExecSQLDrop"));
    KelAddItemField(Data, QStringLiteral("descpt"), kft_string,
                    KelTextOr(QStringLiteral("keldtblsql.define_execute_sql_operations_for_drop_table"),
                              QStringLiteral("Define Execute SQL Operations For Drop Table")));
}

// ---------------------------------------------------------------------------------------------
// TKelDSQLTblCreateList

TKelDSQLTblCreateList::TKelDSQLTblCreateList(TKelObject *aObject, const QString &aName)
    : TKelDSQLList(aObject, aName)
{
    SetName(QStringLiteral("SQLTblCreateList"));
    TypeObject = KelProfType::SQLTblCreateList;
}

TKelItemObject *TKelDSQLTblCreateList::GetConnectDb()
{
    // Goes up the object tree from the list, so the nearest enclosing connection is found; null
    // when the list has no owner object or stands under no connection.
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Connect, owUp)) : nullptr;
}

TKelItemObject *TKelDSQLTblCreateList::TableItem()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp)) : nullptr;
}

bool TKelDSQLTblCreateList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                        TKelMessageTime aTime)
{
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        // Calls TKelCdbConList directly and so passes over TKelDSQLList, whose handling of this
        // message does not run; the conditions below take its place.
        TKelCdbConList::SendMessage(aSender, aMessage, aTime);
        TKelItemObject *connection = Connect();
        TKelItemObject *table = TableItem();
        TMavSelector *select = GetLoadSelect();
        select->Where->AddField(QStringLiteral("conlst"), kft_integer,
                                QString::number(connection ? connection->ID : 0));
        TMavField *action =
            select->Where->AddField(QStringLiteral("tblact"), kft_integer, QStringLiteral("0"));
        // Together with the value 0 this reads "tblact" <> 0, which keeps out statements that
        // belong to no table action.
        action->SetSymbol(QStringLiteral("<>"));
        // A missing table or connection is looked up as identifier 0 instead of dropping the
        // condition, so the load never widens to the statements of other tables.
        select->Where->AddField(QStringLiteral("tbllst"), kft_integer,
                                QString::number(table ? table->ID : 0));
        select->Order->AddField(QStringLiteral("sorkey"), kft_integer, QStringLiteral("-1"));
        return true;
    }
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        TKelCdbConList::SendMessage(aSender, aMessage, aTime);
        // Must come after the stored rows are loaded: editStatement looks for existing names, and
        // with an empty list it would add a second copy of every stored trigger statement.
        LoadMSSQLTriggers();
        return true;
    }
    if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
        KelPasteByName(Data, aSender, QStringLiteral("name")))
        return false;
    return TKelDSQLList::SendMessage(aSender, aMessage, aTime);
}

void TKelDSQLTblCreateList::ExecuteAll(int aKind)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return;
    // Each statement waits on the server: a script or timer may free the list (with its table or
    // connection) meanwhile; the statements after it then do not run.
    const TWatchedPtr<TKelObject> alive(list);
    // Count is read again on each pass and the watch is tested before it, because list must not be
    // touched once it is freed.
    for (int i = 0; alive && i < list->Count(); ++i) {
        TKelItemObject *statement = list->Item(i);
        // Text that is no number reads as 0 and so matches neither 1 nor 2; such a statement runs
        // only when aKind is 0 or less.
        if (aKind > 0 && KelItemValue(statement, QStringLiteral("tblact")).toInt() != aKind)
            continue;
        if (auto *sql = dynamic_cast<TKelDSQL *>(statement->GetCBN(QStringLiteral("SQL"))))
            sql->Exec();
    }
}

void TKelDSQLTblCreateList::LoadMSSQLTriggers()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TKelItemObject *table = TableItem();
    TKelItemObject *connection = GetConnectDb();
    // The dialect must match exactly. Testing it before the connection is opened spares other
    // servers the wait and the log line.
    if (!list || !table || !connection || KelItemValue(connection, QStringLiteral("dialect")) != mssqlDialect)
        return;
    // The opening and each question wait on the server: a script or timer may free the list (with
    // its table or connection) meanwhile; nothing is filed into it then.
    const TWatchedPtr<TKelObject> alive(list);
    try {
        TKelDConnect *connect = KelConnectOf(connection);
        TMavDBModel *model = connect ? connect->GetConnect() : nullptr;
        // Tested before the model: if the list went away during the opening, the method leaves
        // quietly instead of logging a connection failure.
        if (!alive)
            return;
        if (!model)
            Abort(QStringLiteral("The connection is not open"));
        TMavField *tablename = table->GetVariables(QStringLiteral("tablename"));
        // The "tablename" variable comes first, and the item's "name" serves only when the table
        // has no such variable.
        const QString name = tablename ? tablename->GetValue() : KelItemValue(table, QStringLiteral("name"));
        const QStringList triggers =
            selectColumn(model, QStringLiteral("EXEC sp_helptrigger ") + stringLiteral(name),
                         QStringLiteral("trigger_name"));
        for (const QString &trigger : triggers) {
            if (!alive)
                return;
            const QString text = KelJoinHelpTextRows(selectColumn(
                model, QStringLiteral("EXEC sp_helptext ") + stringLiteral(trigger), QStringLiteral("text")));
            if (!alive)
                return;
            // For a trigger trg_a this fills create_trg_a with the server's current text and
            // drop_trg_a with DROP TRIGGER [trg_a]. The text is written on every load, so local
            // edits to "sqlval" of these two statements are replaced.
            TKelItemObject *create = editStatement(list, QStringLiteral("create_") + trigger, 1);
            KelSetItemValue(create, QStringLiteral("sqlval"), text);
            create->ApplyEdit();
            // Kind 3 matches neither of the calls with 1 and 2, so dropping the table does not run
            // this statement.
            TKelItemObject *drop = editStatement(list, QStringLiteral("drop_") + trigger, 3);
            KelSetItemValue(drop, QStringLiteral("sqlval"),
                            QStringLiteral("DROP TRIGGER ") + bracketName(trigger));
            drop->ApplyEdit();
        }
    } catch (const std::exception &e) {
        // The stored statements stay; the reason goes to the log only.
        const auto *own = dynamic_cast<const Exception *>(&e);
        // The passwords are hidden before logging because a connection error may quote its login
        // data. Triggers filed before the failure stay in the list.
        KelProperties().WriteToLog(HidePasswords(own ? own->Message() : QString::fromUtf8(e.what())));
    }
}

void KelRegisterTableSQL(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMTableDirSQLCreateItem>(aHandle, aName);
    RegisterMethodClass<TKelMTableDirSQLDropItem>(aHandle, aName);
    RegisterMethodClass<TKelMSQLTblCreateList>(aHandle, aName);
    // Registered for the table's own type, so this behaviour joins the table objects and hears
    // their create and drop messages.
    RegisterMethodClass<TKelMTableSQLExec>(aHandle, aName);
}
