// Lists kept in tables of their own: a list whose items are the rows of one table of the layout
// database (one column per attribute), created on first use from the attributes that the child
// type's behaviour objects declare. Roots of project trees and every child list are
// TKelTblListObject; their items are TKelTblItemObject.
#pragma once

#include "keluobject.h"
#include "udbtools.h"

class TKelCustomListObject : public TKelListObject
{
public:
    explicit TKelCustomListObject(TKelObject *aOwner);
    ~TKelCustomListObject() override;

    QString KeyField = QStringLiteral("ident");
    QString TableName;                      // fixed at first use (GetTableName)
    bool TableChecked = false;              // CheckTable ran for this list object
    std::unique_ptr<TMavSelector> Selector; // only while Load runs

    void Save() override;
    // Reads the rows of the list's table (creating the table when missing) into new items.
    void Load() override;

    // Fills the select that loads the list.
    virtual void hndlSelector(TMavSelector *) {}
    // Sets up a new item from a row; may refuse the row.
    virtual void hndlAcceptRow(TKelItemObject *, TMavFields *, bool &) {}
    // Creates the list's table when the database does not have it (once per list object).
    virtual void CheckTable();
    // The column definitions of the table; nullptr in the base.
    virtual std::unique_ptr<TMavTableFields> CreateStructure() { return nullptr; }
    // One empty value field per column definition, in the same order.
    virtual std::unique_ptr<TMavFields> CreateFieldsStructure();

    // The caption at first use, which behaviour objects may replace on "GetTableName". EAbort
    // for a name a table cannot have (quotes, brackets, ";", "/", "\", "..", control characters).
    QString GetTableName();
    TMavSelector *GetSelector();
    bool GetUseData() const;

protected:
    QString StorageName() const override { return TableName; }
};

class TKelCustomItemObject : public TKelItemObject
{
public:
    using TKelItemObject::TKelItemObject;

    // Inserts or updates the item's row in its list's table, then saves its child list.
    void Save() override;
    // Only "Load" before and after: the values arrive with the list's select.
    void Load() override;
    // Deletes the item's row and the rows of its child list.
    void Delete() override;

protected:
    void saveOwnTable(bool aTableVariant);
};

class TKelTblListObject : public TKelCustomListObject
{
public:
    using TKelCustomListObject::TKelCustomListObject;

    TKelItemObject *AddItemType(quint16 aTypeObject) override;
    void hndlSelector(TMavSelector *aSelector) override;
    void hndlAcceptRow(TKelItemObject *aItem, TMavFields *aRow, bool &aAccept) override;
    // "ident", "parent", "typobj", "itmord", then one column per attribute of the child type.
    std::unique_ptr<TMavTableFields> CreateStructure() override;

protected:
    // A probe item of the child type with its attributes (New ran); not part of the list.
    std::unique_ptr<TKelItemObject> makeProbe();
};

class TKelTblItemObject : public TKelCustomItemObject
{
public:
    using TKelCustomItemObject::TKelCustomItemObject;
    void Save() override;
};

// Whether a table name can be used (see GetTableName).
bool KelValidTableName(const QString &aName);
