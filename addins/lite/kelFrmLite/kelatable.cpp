// The action lists of kelFrmLite for connection folders, tables, table folders and data lists.
#include "kelatable.h"

#include <vector>

#include "kelcreatefrmlite.h"
#include "kelddata.h"
#include "keldtable.h"
#include "kelfview.h"
#include "kelfwitable.h"
#include "kelfwldata.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

constexpr TShortCut ctrlEnter = scCtrl | 0x0D;

// The question about the chosen objects: with one, the text, its name and "?"; with more, the
// plural text with their number. The texts are fixed English ones.
QString question(TKelActionStock *aStock, const QString &aOne, const QString &aMore)
{
    const int count = aStock->ObjectCount();
    if (count == 1) {
        TMavField *name = aStock->GetObject(0)->GetFBN(QStringLiteral("name"));
        return aOne + (name ? name->GetString() : QString()) + u'?';
    }
    return Format(aMore, {count});
}

// Watched: each command on them may wait on the server, and a script or timer may free one
// meanwhile.
std::vector<TWatchedPtr<TKelItemObject>> chosen(TKelActionStock *aStock)
{
    std::vector<TWatchedPtr<TKelItemObject>> objects;
    for (int i = 0; aStock && i < aStock->ObjectCount(); ++i)
        objects.push_back(aStock->GetObject(i));
    return objects;
}

TKelDTable *tableOf(TKelItemObject *aObject)
{
    return aObject ? dynamic_cast<TKelDTable *>(aObject->GetCBN(QStringLiteral("Table"))) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelATableList

TKelATableList::TKelATableList(TKelActionStock *aStock) : TKelEditActionList(aStock)
{
    // The base's "Action.Edit" becomes the command a double click or Enter runs. It gives up
    // its Ctrl+Enter, which the list's first match would otherwise take from "Action.ViewData".
    for (int i = Actions->Count() - 1; i >= 0; --i) {
        TTbAction *action = Actions->GetItem(i);
        if (action->ShortCut == ctrlEnter && action->Style == asItem) {
            action->State = {stItem, stDefault};
            action->SetShortCut(0);
            break;
        }
    }
    Actions->AddAction(KelTextOr(QStringLiteral("Action.ViewData"), QStringLiteral("View data")), ctrlEnter,
                       handler(&TKelATableList::actViewData), {stItem});
    TTbAction *group =
        Actions->AddAction(KelTextOr(QStringLiteral("Action.CDFileSystem"), QStringLiteral("Create/Drop")), 0,
                           nullptr, {stMulti});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.CreateTable"), QStringLiteral("Create table")), 0,
                       handler(&TKelATableList::actCreateTable), group, {stMulti});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.DropTable"), QStringLiteral("Drop table")), 0,
                       handler(&TKelATableList::actDropTable), group, {stMulti});
}

void TKelATableList::actViewData(QObject *)
{
    // The columns and the rows are asked of the server: a script or timer may free the table
    // meanwhile (see chosen).
    const TWatchedPtr<TKelItemObject> table(Stock ? Stock->ActiveItem.get() : nullptr);
    TKelDTable *behaviour = tableOf(table);
    if (!behaviour)
        return;
    ErrTry();
    const QString tableName = behaviour->TableName();
    // The columns, the keys and the first rows are asked of the server before the data page (and
    // its Stop) exists: a wait that lasts shows the progress window, whose Cancel ends it.
    const TKelWaitProgress progress(
        Properties ? Properties->Progress.get() : nullptr,
        Format(KelTextOr(QStringLiteral("kelatable.open_data_of__s"), QStringLiteral("Open data of %s")),
               {tableName}));
    auto list = std::make_unique<TKelListObject>(table);
    list->TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    // A connection that failed is reported already (its Cancel too): nothing more is asked of
    // the server, not even by connecting again.
    if (!data || ErrExcept() || !table)
        return;
    // The name goes into the statement quoted by the connection's driver.
    data->SQL()->SetText(
        Format(QStringLiteral("SELECT * FROM %s"), {KelQuotedTableName(behaviour->Model(), tableName)}));
    data->SetTableName(tableName);
    // Columns that could not be read are reported already: no select is built and run without
    // them.
    if (ErrExcept() || !table)
        return;
    data->Threaded = true;
    data->FillSQLForAllFields();
    // A table the database no longer has is reported already: no select is tried without it.
    if (ErrExcept())
        return;
    data->OpenRS();
    if (ErrExcept() || !table)
        return; // the list goes with its rows
    table->ChangeObject(list.get());
    // The data viewer that shows the list owns it from now on; nobody showed it: it goes.
    if (KelDataListShownByPage(list.get()))
        (void)list.release();
}

void TKelATableList::actCreateTable(QObject *)
{
    ErrTry();
    if (TKelDTable *table = tableOf(Stock ? Stock->ActiveItem.get() : nullptr))
        table->CreateTable();
}

void TKelATableList::actDropTable(QObject *)
{
    if (!Stock || Stock->ObjectCount() == 0)
        return;
    if (KelConfirm(question(Stock, QStringLiteral("Do you really want to DROP the selected table "),
                            QStringLiteral("Do you really want to DROP the %d selected table?"))) != mrYes)
        return;
    ErrTry();
    for (const TWatchedPtr<TKelItemObject> &object : chosen(Stock))
        if (TKelDTable *table = tableOf(object))
            if (table->DropTable() && object)
                KelLeaveTreeWhenDropped(object);
}

void TKelATableList::actDelete(QObject *)
{
    if (!Stock || Stock->ObjectCount() == 0)
        return;
    if (KelConfirm(question(Stock, QStringLiteral("Do you really want to delete the selected table "),
                            QStringLiteral("Do you really want to delete the %d selected table?"))) != mrYes)
        return;
    const bool drop = KelConfirm(QStringLiteral("Do you really want to DROP TABLE(s), too?")) == mrYes;
    const std::vector<TWatchedPtr<TKelItemObject>> objects = chosen(Stock);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (drop) {
            TKelDTable *table = tableOf(*it);
            if (table && !table->DropTable())
                continue;
        }
        if (TKelItemObject *object = *it)
            object->Remove();
    }
    SendRefresh(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TKelATableDirList

TKelATableDirList::TKelATableDirList(TKelActionStock *aStock) : TKelOpenActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.LoadTables"), QStringLiteral("Load tables")), 0,
                       nullptr, {stMulti});
}

// ---------------------------------------------------------------------------------------------
// Factories

void TKelTAConnectDirList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAConnectDirList>(aStock));
}

void TKelTATableList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelATableList>(aStock));
}

void TKelTATableDirList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelATableDirList>(aStock));
}

void TKelTADataList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelADataList>(aStock));
}

void KelRegisterTableActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTADataList>(aHandle, aName);
    RegisterActionClass<TKelTATableList>(aHandle, aName);
    RegisterActionClass<TKelTAConnectDirList>(aHandle, aName);
    RegisterActionClass<TKelTATableDirList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(510, KelRegisterTableActions);
