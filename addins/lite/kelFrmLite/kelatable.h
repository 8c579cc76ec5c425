// The action lists of kelFrmLite for connection folders, tables, table folders and data lists:
// viewing a table's data, creating and dropping tables, and deleting tables with the fixed
// English confirmations.
#pragma once

#include "kellitetypes.h"
#include "keluaction.h"
#include "keluaction_adv.h"
#include "keludllreg.h"

// Connection folder list (type 103): the open list only.
class TKelAConnectDirList : public TKelOpenActionList
{
public:
    using TKelOpenActionList::TKelOpenActionList;
};

// Table list (type 106): "Action.Edit" becomes the default command; "Action.ViewData" (Ctrl+Enter)
// and, under "Action.CDFileSystem", "Action.CreateTable" and "Action.DropTable".
class TKelATableList : public TKelEditActionList
{
public:
    explicit TKelATableList(TKelActionStock *aStock);

    // Opens the active table's rows in a new data list under the table and shows it; the data
    // list is freed again when opening it reported an error.
    virtual void actViewData(QObject *Sender);
    virtual void actCreateTable(QObject *Sender);
    // Asks, then drops the database table of every chosen table.
    virtual void actDropTable(QObject *Sender);
    // Asks, then asks whether the database tables go too; removes the chosen tables (a table
    // whose drop failed stays, so that its stored description is not lost).
    void actDelete(QObject *Sender) override;
};

// Table folder list (type 108): the open list and "Action.LoadTables", which has no command.
class TKelATableDirList : public TKelOpenActionList
{
public:
    explicit TKelATableDirList(TKelActionStock *aStock);
};

// Data list (type 113): the selection commands and the type's macros only.
class TKelADataList : public TKelSelectedActionList
{
public:
    using TKelSelectedActionList::TKelSelectedActionList;
};

class TKelTAConnectDirList : public TKelTempAction
{
public:
    TKelTAConnectDirList() { TypeObject = KelLiteType::ConnectDirList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTATableList : public TKelTempAction
{
public:
    TKelTATableList() { TypeObject = KelLiteType::TableList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTATableDirList : public TKelTempAction
{
public:
    TKelTATableDirList() { TypeObject = KelLiteType::TableDirList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTADataList : public TKelTempAction
{
public:
    TKelTADataList() { TypeObject = KelLiteType::DataList; }
    void CreateActions(TKelActionStock *aStock) override;
};

// The four factories in the order data list, table list, connection folder, table folder.
void KelRegisterTableActions(TKelHandle aHandle, const QString &aName);
