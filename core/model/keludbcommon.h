// Table-backed behaviour objects: a list whose items are the rows of one table described by
// the table definition that an add-in registered for the item's behaviour class, and the item
// behaviour that writes its own row; plus behaviour that keeps a list or item from being
// loaded or saved at all.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <typeindex>

#include "kelucustcommon.h"
#include "keluservices.h"

class TMavSelector;

class TKelCdbList : public TKelCCOpenList
{
public:
    TKelCdbList(TKelObject *aObject, const QString &aName);
    ~TKelCdbList() override;

    std::unique_ptr<TMavSelector> LoadSelect; // made on first load, kept for later loads
    const TKelTableDef *TableDef = nullptr;   // looked up on first use
    // The behaviour class of the rows' items, whose table definition describes the table.
    std::optional<std::type_index> TblClass;

    virtual TMavDBModel *GetDatabase();
    // Probes the table with a select no row matches; creates it when the database says it does
    // not exist. Any other failure (a lost connection) is reported, and nothing is created.
    virtual void CheckTable();
    virtual void CreateTable();
    // The definition for TblClass; nullptr when none is registered.
    virtual const TKelTableDef *GetTableDef();
    // Called for each item made from a row, before it joins the list.
    virtual void GetSelectRow(TKelItemObject *) {}
    // "Save" before: deletes the rows of deleted items and saves every item, in one transaction;
    // "Load" before: reads the rows into new items. The generic load and save of the list are
    // vetoed.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    TMavSelector *GetLoadSelect();

private:
    void load();
    bool save();
    QString tableName();
};

class TKelCdbItem : public TKelCCItem
{
public:
    TKelCdbItem(TKelObject *aObject, const QString &aName);

    const TKelTableDef *TableDef = nullptr;
    // Unset: the behaviour object's own class.
    std::optional<std::type_index> TblClass;

    TMavDBModel *GetDatabase();
    const TKelTableDef *GetTableDef();
    // The item's attributes become the columns of the definition (without "ident").
    void New() override;
    // "Save" before: inserts or updates the item's row (the generic save is vetoed).
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The item's Delete (through TKelItemObject::Delete, whatever class made the item): the rows
    // of its child lists (their Delete), then its own row of the table its save writes, by its
    // identifier. Nothing for an item never stored. Throws what the database throws.
    void DeleteRow();

private:
    bool save();
};

// A list that is never loaded from the database.
class TKelCNotSaveList : public TKelCCOpenList
{
public:
    using TKelCCOpenList::TKelCCOpenList;
    TKelItemObject *Connection();
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// An item that is never saved.
class TKelCNotSaveItem : public TKelCCItem
{
public:
    using TKelCCItem::TKelCCItem;
    TKelItemObject *Connection();
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// The behaviour object that keeps the item as a row of a table of its own; nullptr when none does
// (the item is stored in the generic tables, or not at all).
TKelCdbItem *KelOwnTableItem(TKelObject *aItem);
// Whether the object is never stored: a folder item or list (TKelCNotSaveItem, TKelCNotSaveList).
bool KelNeverStored(TKelObject *aObject);
// Whether the list's items are rows of a table of their own (a TKelCdbList behaviour).
bool KelOwnTableList(TKelObject *aList);

// Whether an engine's message says that a table does not exist.
bool KelIsMissingTableError(const QString &aMessage);
// Opens a layout database: for the SQLite model a file that does not exist yet is made first,
// empty, with its directory (first start); an existing file is never written here. EAbort with
// the reason, any password of the settings hidden, when the file cannot be made or the database
// cannot be opened.
std::unique_ptr<TMavDBModel> KelOpenLayoutDb(const QString &aModel, const QString &aAlias,
                                             const QString &aLogin, const QString &aPassword);
// Creates the tables declared for these behaviour classes that the layout database lacks, and
// adds to an existing table the declared columns it lacks. An added column named in aOrderColumns
// ("table.column") keeps the rows' order: it takes each row's "ident", the order they came in.
void KelCreateLayoutTables(TMavDBModel *aDb, std::initializer_list<std::type_index> aClasses,
                           const QStringList &aOrderColumns = {});
