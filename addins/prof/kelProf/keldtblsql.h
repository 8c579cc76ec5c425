// Table SQL: statements kept with a table (rows of "sqllst" with "tblact" 1, 2 or 3) that run when
// the tool creates the table (1) or drops it (2), or only when the user runs them (3). Below each
// table the folder "ExecSQL" (type 158) holds the list (type 160); the table's "TableSQL" runs the
// list on create and drop. On a "Microsoft SQL Server" connection every load of the list adds the
// server's triggers of the table as create and drop statements.
#pragma once

#include "keldsql.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TKelDSQLTblCreateList;

class TKelDTableSQLExec : public TKelCNotSaveItem
{
public:
    TKelDTableSQLExec(TKelObject *aObject, const QString &aName);
    // "CreateTable" after (only when the table was made): the statements with "tblact" 1;
    // "DropTable" before (only when the drop went through): those with "tblact" 2, whose failures
    // are reported without making the drop fail. The answer never vetoes the table operation.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // Move the statement this behaviour object belongs to one place in its list, exchanging the
    // order values (and "sorkey") with the neighbour; nothing at either end.
    static void ToUp(TKelObject *aStatement);
    static void ToDown(TKelObject *aStatement);
    // The table's statement list, or nullptr.
    static TKelDSQLTblCreateList *ListOf(TKelObject *aTable);
};

class TKelDTableDirSQLCreateItem : public TKelCNotSaveItem
{
public:
    TKelDTableDirSQLCreateItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelDTableDirSQLDropItem : public TKelCNotSaveItem
{
public:
    TKelDTableDirSQLDropItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelDSQLTblCreateList : public TKelDSQLList
{
public:
    TKelDSQLTblCreateList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("SQLTblCreateList"); }
    // "LoadSelect" before: this table's statements (not the connection's), by "sorkey";
    // "Load" after: the server's triggers; "Paste" before: a statement of a taken name replaces
    // that statement's content.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // Runs the statements in list order: all for aKind <= 0, else those whose "tblact" is aKind.
    // A failing statement is reported and the next one runs.
    void ExecuteAll(int aKind);
    TKelItemObject *GetConnectDb();
    TKelItemObject *TableItem();
    // "create_<trigger>" (run on create) and "drop_<trigger>" (run never) for every trigger the
    // server reports on the table; a failure ends it with one log line.
    void LoadMSSQLTriggers();
};

class TKelMTableSQLExec : public TKelLiteMethod<TKelDTableSQLExec>
{
public:
    TKelMTableSQLExec() : TKelLiteMethod(QStringLiteral("TableSQL"), KelLiteType::Table) {}
};
class TKelMTableDirSQLCreateItem : public TKelLiteMethod<TKelDTableDirSQLCreateItem>
{
public:
    TKelMTableDirSQLCreateItem()
        : TKelLiteMethod(QStringLiteral("TableDirSQLCreateItem"), KelProfType::TableDirSQLCreateItem)
    {
    }
};
class TKelMTableDirSQLDropItem : public TKelLiteMethod<TKelDTableDirSQLDropItem>
{
public:
    TKelMTableDirSQLDropItem()
        : TKelLiteMethod(QStringLiteral("TableDirSQLDropItem"), KelProfType::SQLTblCreateList)
    {
    }
};
class TKelMSQLTblCreateList : public TKelLiteMethod<TKelDSQLTblCreateList>
{
public:
    TKelMSQLTblCreateList()
        : TKelLiteMethod(QStringLiteral("SQLTblCreateList"), KelProfType::SQLTblCreateList)
    {
    }
};

// The server's own splitting of a routine text into rows: joined as they come, each row carries
// its line ends.
QString KelJoinHelpTextRows(const QStringList &aRows);

void KelRegisterTableSQL(TKelHandle aHandle, const QString &aName);
