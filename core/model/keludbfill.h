// Field-copy routines of the table-backed behaviour objects.
#pragma once

#include <QString>

class TMavDBModel;
class TMavFields;
class TKelItemObject;

// Every field of aTarget whose name aSource also has takes aSource's text; the others keep theirs.
void CopyFieldsFromLoad(TMavFields *aSource, TMavFields *aTarget);
// Appends to the item's record one empty field per column the model reports for the table.
void AddFieldsToItem(TMavDBModel *aModel, const QString &aTableName, TKelItemObject *aItem);
