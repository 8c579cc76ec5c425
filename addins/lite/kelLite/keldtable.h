// Tables of a connection: the table list (type 106) merges the rows of the layout table "tbllst"
// with the tables the database reports; the table "Table" (type 107) gives its name for SQL
// (owner prefix), its description as the database reports it and its DDL generator, and
// announces "CreateTable" and "DropTable" to the behaviour objects that do the work.
#pragma once

#include <QStringList>
#include <memory>

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"
#include "udbtools.h"

class TKelDConnect;

// The table-list setting (type 116): "load_tables" = 1.
class TKelSTableList : public TKelLibSettingItem
{
public:
    explicit TKelSTableList(TKelObject *aParent = nullptr);
    void New() override;
};

class TKelDTableList : public TKelCdbConList
{
public:
    TKelDTableList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("TableList"); }
    TKelItemObject *Connect() { return Connection(); }
    // The database's table names (the model's list, owned by it), or nullptr: an error is
    // pending, the connection is closed, or listing failed ("not_connection_tables_info").
    TStringList *GetTables();
    // Adds an item, not yet stored and not counted as a change, for every database table that
    // has no stored row; on a folder's tables, removes the listed ones the folder has no file of.
    void LoadTables();
    // Whether the database reports a table of that name (owner part aside, without case).
    bool TableExists(const QString &aName);
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// Reads the database's tables again into a table list (type 106) that the tree shows: the new
// ones are added and, where the tables are a folder's files, the listed ones whose file is gone
// are left out. Nothing for a list without the "TableList" behaviour.
void KelRereadTableList(TKelListObject *aTables);

class TKelDTable : public TKelCdbConItem
{
public:
    TKelDTable(TKelObject *aObject, const QString &aName);
    ~TKelDTable() override;

    void New() override;
    QString GetCaption() override;
    TMavField *GetVariable(const QString &aName) override;
    void CreateVariables() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // The name SQL uses: owner "." name when "prefix" is 1, else the name.
    QString TableName();
    void CreateTable();
    // Whether the "CreateTable" before-message of the last CreateTable went through (the
    // after-message's receivers act only on a made table).
    bool Created = false;
    // The answer of the work (the "DropTable" before-message whose behaviour objects drop
    // the table), and of the after-message.
    bool DropTable();
    // The table's columns and indexes as the database reports them, refreshed on every call;
    // nullptr (the database does not report the table) leaves the model unasked.
    TMavTableProperties *GetProperty();
    // The DDL generator of the connection's model, made once; nullptr when the model has none.
    TMavTableProperties *GetTableProp();
    TKelListObject *FieldDefs();
    TKelListObject *GetTblFields() { return FieldDefs(); }
    TKelListObject *GetMasters();
    TKelDTableList *GetTL();
    TKelItemObject *GetConnect() { return Connection(); }
    TMavDBModel *Model();

    std::unique_ptr<TMavTableProperties> Properties;
    std::unique_ptr<TMavTableProperties> TableProp;

private:
    TKelItemObject *item() const { return dynamic_cast<TKelItemObject *>(Data); }
    QString field(const QString &aName) const;
};

class TKelMTableList : public TKelLiteMethod<TKelDTableList>
{
public:
    TKelMTableList() : TKelLiteMethod(QStringLiteral("TableList"), KelLiteType::TableList) {}
    TKelLibSettingItem *CreateSettingItems() override;
};

class TKelMTable : public TKelLiteMethod<TKelDTable>
{
public:
    TKelMTable() : TKelLiteMethod(QStringLiteral("Table"), KelLiteType::Table) {}
};

// The open model of the connection object (its "Connect"), connecting it when needed.
TMavDBModel *KelConnectionModel(TKelItemObject *aConnection);
TKelDConnect *KelConnectOf(TKelItemObject *aConnection);
// Why aOperation ("Create Table", "Drop Table", "Create Index", "Drop Index") cannot be done to
// aTable through the connection: dBase tables (the dBase model, a BDE directory alias) and the
// Paradox tables of a directory alias keep none the program could drop or make (nor does a
// directory alias make a table). Empty when it can be done.
QString KelTableDDLRefusal(TKelItemObject *aConnection, const QString &aOperation, const QString &aTable);
// "sales.customers" -> "customers"; a name without "." stays.
QString TableNameWithoutPrefix(const QString &aName);
// The table item of that name: the one spelt so, else one whose name differs in case only.
TKelItemObject *KelFindTable(const TKelListObject *aTables, const QString &aName);

void KelDeclareTableTable();
void KelRegisterTable(TKelHandle aHandle, const QString &aName);
