// Native text-table model "NATIVE-TXT": a directory of text tables (txttable.h) used as a
// database. It speaks no SQL and keeps the tables it has touched open: rows are appended in
// memory and written to the row file at once, or at commit while a transaction is open. A
// select reads one whole table in file order.
#pragma once

#include <memory>

#include "txttable.h"
#include "udbtools.h"

class TMavTXTModel : public TMavDBModel
{
public:
    explicit TMavTXTModel(void *aOwner = nullptr);
    // Open tables write their unsaved rows first.
    ~TMavTXTModel() override;

    TTxtTable *CurrentTable = nullptr; // the table of the running or last select (not owned)
    std::unique_ptr<TTxtTableList> TableList;

    void thrNext(bool &aNext) override;
    // Fills a row from the line at the current table's Position, by column name.
    void FillField(TMavFields *aFields) override;
    bool CanPackRows() const override { return false; }
    bool GetTransaction() override;
    // Alias with its final separator.
    QString GetAlias() override;
    // Appends the final separator to Alias; touches no file.
    void Open() override;
    void Close() override {}
    // Closes the table and deletes its .def, .txt and .big files (binary value files stay).
    void DropTable(const QString &aTable) override;
    // Every row of the table of the first From field, in file order; Where, Group and Order are
    // not used. Rows inserted in an open transaction are seen. EAbort "Can not using SQL for TXT
    // tables!" for a text select.
    void Select(TMavSelector *aSelector) override;
    // Written at once outside a transaction. LastIdent is not changed: auto-increment columns
    // are stored with the value they carry.
    void Insert(TMavFields *aFields, const QString &aTable) override;
    // Text tables cannot change or remove rows: EAbort saying so (rather than doing nothing).
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    // Commit writes every open table's unsaved rows; rollback drops them. Neither is refused
    // outside a transaction.
    void RollBackWork() override;
    void CommitWork() override;
    // Tables := the lower-cased names of the directory's .def files.
    void InfoTables() override;

private:
    // The open table of an existing definition; EAbort naming it otherwise.
    TTxtTable *existingTable(const QString &aTable);
};

class TMavTXTProperties : public TMavTableProperties
{
public:
    explicit TMavTXTProperties(TMavDBModel *aModel);
    // Writes the definition of TableName from Fields and Indexes (the row file comes with the
    // first saved row). EAbort when the table exists already.
    void CreateTable() override;
    void CreateSecondaryIndex() override {}
    // Drops the table through the model.
    void DropTable() override;
};
