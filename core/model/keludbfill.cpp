// Field-copy routines of the table-backed behaviour objects.
#include "keludbfill.h"

#include "keluobject.h"
#include "udbtools.h"

void CopyFieldsFromLoad(TMavFields *aSource, TMavFields *aTarget)
{
    if (!aSource || !aTarget)
        return;
    // The target's fields drive the loop, so a column found only in the source is passed over.
    // Values travel as text through GetString and SetString.
    for (TMavField *target : *aTarget)
        if (TMavField *source = aSource->FieldByName(target->Name()))
            target->SetString(source->GetString());
}

void AddFieldsToItem(TMavDBModel *aModel, const QString &aTableName, TKelItemObject *aItem)
{
    if (!aModel || !aItem)
        return;
    // A null result from the model leaves the item's record as it was.
    if (std::unique_ptr<TMavFields> columns = aModel->GetTableFields(aTableName))
        for (TMavField *column : *columns)
            aItem->Fields->AddField(column->Name(), column->FieldType());
}
