// Native dBase model "NATIVE-DBF": a directory of dBase tables used as a database, read and
// written through the table dataset TDbf (dbf.h), without any database engine. Table T is the
// file T.dbf (any case of the extension) in the directory named by Alias. It speaks no SQL:
// selects name one table, a column list and equality conditions; inserts append records;
// updates and deletes change or mark the records whose columns equal the where record.
// Transactions do nothing. Every failure is an EAbort with the engine's message.
#pragma once

#include <memory>

#include "udbtools.h"

class TDbf;

class TMavDBFModel : public TMavDBModel
{
public:
    explicit TMavDBFModel(void *aOwner = nullptr);
    ~TMavDBFModel() override;

    void thrNext(bool &aNext) override;
    bool GetTransaction() override { return false; }
    void Open() override {}
    void Close() override {}
    int GetDBIdent(const QString &) override { return 0; }
    // The table of the first From field, read-only, filtered by the Where record (each column's
    // text equal to the where field's text), paced or in one loop. EAbort "Cannot using SQL for
    // DBF model!" for a text select, before any file is opened.
    void Select(TMavSelector *aSelector) override;
    // Marks deleted every live record whose columns equal the where record (all records for an
    // empty one).
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    // Writes the changed fields of aFields into every live record matching the where record;
    // nothing happens when no field changed.
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // Appends one record. Auto-increment fields take LastIdent from OnBeforeIdent when it gives
    // one; a field without a column of its name fails.
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    void BeginWork() override {}
    void RollBackWork() override {}
    void CommitWork() override {}
    // Tables := the names of the directory's .dbf files without the extension, by name.
    void InfoTables() override;

    // The table file of a table in the Alias directory, found whatever the case of its name.
    // EAbort for a name that would leave the directory ("/", "\" or "..").
    QString TableFile(const QString &aTable);

private:
    // Opens the table for an operation; EAbort with the text the Parts give on failure.
    std::unique_ptr<TDbf> openTable(const QString &aTable, bool readOnly, const QString &failure);
};

class TMavDBFProperties : public TMavTableProperties
{
public:
    explicit TMavDBFProperties(TMavDBModel *aModel);
    // Creates TableName from Fields in the model's directory. EAbort "Can not create table!"
    // with the engine's message, also when the table exists already.
    void CreateTable() override;
    void CreateSecondaryIndex() override {}
    // EAbort "Drop Table is not supported for dBase tables": the table file stays.
    void DropTable() override;
    // A field definition for a column; date-time, boolean and small integer columns become
    // dBase dates, logicals and numbers.
    static void AddField(TDbf *aDbf, TMavTableField *aField);
};
