// Rows read back after an insert.
#include "keldreadback.h"

#include "kelddata.h"

#include "keluglobal.h"
#include "keluservices.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "udbselect.h"
#include "udbsqlconn.h"

// Lets an inserted row show what the database really stored. KelReadRowBack selects the row by its
// key and copies the values over; readBack supplies the key and columns from the data list. When
// the database itself returns generated keys, keepReturnedKeys collects them and showReturnedKeys
// later puts them into the row. The queries can outlast the objects that asked, so lifetimes are
// checked after each wait before anything is written.
TKelReadBack KelReadRowBack(TKelItemObject *aRow, TMavDBModel *aModel, const QString &aTable,
                            TMavFields *aColumns, TMavFields *aWhere)
{
    if (!aRow || !aModel || !aColumns || !aWhere || aColumns->Count() == 0 || aWhere->Count() == 0)
        return TKelReadBack::Failed;
    // Taken before the query, since the row may be freed while it runs.
    const std::weak_ptr<const void> alive = aRow->Liveness();
    TMavSelector select(aModel);
    select.Select->CopyFields(aColumns);
    select.From->AddField(aTable, kft_table, {}, TMavKeepCase{});
    select.Where->CopyFields(aWhere);
    try {
        select.Execute();
    } catch (const std::exception &e) {
        // The row is written: it shows what was sent and the key the database told.
        const auto *k = dynamic_cast<const Exception *>(&e);
        KelProperties().WriteToLog(k ? k->Message() : QString::fromUtf8(e.what()));
        return TKelReadBack::Failed;
    }
    if (alive.expired())
        return TKelReadBack::Failed;
    // Two rows for one key are as useless as none: neither tells which is the new one.
    if (select.Rows->Count() != 1)
        return TKelReadBack::NoRow;
    TMavFields *read = select.Rows->GetRow(0);
    const bool wasChanging = aRow->CanChanging;
    // Writing with changes enabled would treat the database's values as edits by the user. The
    // former setting is restored, as the caller may have switched it off already.
    aRow->CanChanging = false;
    for (TMavField *f : *aRow->Fields) {
        if (f->FieldType() == kft_stream)
            continue;
        // Columns that the select did not return keep their present value.
        if (TMavField *value = read->FieldByName(f->Name()))
            f->SetValue(value->GetValue());
    }
    aRow->CanChanging = wasChanging;
    aRow->Fields->SetChanged(false);
    return TKelReadBack::Read;
}

QString KelNeedsReloadText(const QString &aTable)
{
    return Format(
        KelTextOr(QStringLiteral("kelddata.row_needs_reload__s"),
                  QStringLiteral("The database did not tell the key it gave the new row of %s, so "
                                 "the row cannot be found again. Reload the data before changing it.")),
        {aTable});
}

// The row of a data list just inserted, read back by its key; false when no row answers.
bool TKelDData::readBack(TKelDDataList *aList)
{
    TMavSelector *selector = aList->Selector();
    // Only a select of the table's own columns can be asked again for one row.
    if (!selector || selector->GetIsText() || selector->Select->Count() == 0)
        return true;
    // Without key values there is nothing to search by, which counts as no row found.
    std::unique_ptr<TMavFields> where = keyValues(aList);
    if (!where)
        return false;
    const TKelReadBack read =
        KelReadRowBack(row(), Model(), aList->GetTableName(), selector->Select.get(), where.get());
    // After a failed read the row may be gone, so the original values are taken over just on
    // success.
    if (read == TKelReadBack::Read)
        SetOriginal();
    // A failed read still answers true: the insert itself worked, and only a missing row is
    // reported.
    return read != TKelReadBack::NoRow;
}

QString TKelDData::NeedsReloadText() const
{
    TKelDDataList *list = dataList();
    return KelNeedsReloadText(list ? list->GetTableName() : QString());
}

void TKelDDataList::findInsertKeepsRow(const std::weak_ptr<int> &aLife)
{
    // A model without an SQL connection has no catalog to ask, and InsertKeepsRow stays as it was.
    const auto *sql = dynamic_cast<const TMavSqlConnModel *>(model());
    SqlConnection *connection = sql ? sql->Connection() : nullptr;
    if (!connection)
        return;
    bool keeps = false;
    try {
        keeps = connection->Catalog().InsertKeepsRow(*connection, GetTableName());
    } catch (const std::exception &) {
        return; // not known: added rows are read back
    }
    // The catalog query may outlast the list, so the member is written only while the list lives.
    if (!aLife.expired())
        InsertKeepsRow = keeps;
}

// Names the key fields still blank; spaces count as blank. Autoincrement fields are left out. With
// a blank "id" and "region" holding "EU", the result is "id".
QStringList TKelDData::emptyKeys(TKelDDataList *aList)
{
    QStringList names;
    TKelItemObject *r = row();
    for (TMavField *key : *aList->Keys) {
        const TMavField *f = r->GetFBN(key->Name());
        if (f && f->FieldType() != kft_autoinc && f->GetValue().trimmed().isEmpty())
            names << f->Name();
    }
    return names;
}

// Collects values without touching the row; a name the record lacks, or an empty value, is
// skipped.
void TKelDData::keepReturnedKeys(TMavFields *aRecord, const QStringList &aNames)
{
    for (const QString &name : aNames)
        if (const TMavField *f = aRecord->FieldByName(name); f && !f->GetValue().isEmpty())
            m_returnedKeys.append({name, f->GetValue()});
}

void TKelDData::showReturnedKeys()
{
    TKelItemObject *r = row();
    const bool wasChanging = r->CanChanging;
    r->CanChanging = false;
    for (const auto &[name, value] : std::as_const(m_returnedKeys))
        if (TMavField *f = r->GetFBN(name))
            f->SetValue(value);
    r->CanChanging = wasChanging;
    // Emptied so that the keys of this insert cannot reach a later one.
    m_returnedKeys.clear();
}
