// Native XML model "NATIVE-XML": a directory of XML table files (xmltable.h), one file T.xml
// per table. It speaks no SQL: selects, updates and deletes match the where record field by
// field, rows are appended one at a time, and every change is written to the file at once.
// The FTP add-in keeps its stored connections in such tables.
#pragma once

#include <memory>

#include "udbtools.h"
#include "xmltable.h"

class TMavXMLModel : public TMavDBModel
{
public:
    explicit TMavXMLModel(void *aOwner = nullptr);
    ~TMavXMLModel() override;

    // The table inserts append to, kept between inserts into the same table.
    std::unique_ptr<TXmlTable> TmpTable;

    // Creates the directory Alias when it does not exist.
    void Open() override;
    void Close() override {}
    // The rows of the table of the first From field that match the where record (each where
    // field equal to the column of its name); the same rows in a loop and paced.
    // EAbort "Cannot using SQL for XML model!" for a text select.
    void Select(TMavSelector *aSelector) override;
    // Removes every matching row; an empty where record removes every row.
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    // Writes the changed fields of aFields into every matching row.
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // Appends one row; LastIdent is the value the auto-increment column named by a kft_autoinc
    // field took (or what the identity hooks gave).
    void Insert(TMavFields *aFields, const QString &aTable) override;
    // EAbort "Cannot open table " + name, CR LF and the reason; "**** Unknown data type " +
    // column for a column of a type the model has no kind for.
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    // The base rules; commit and rollback also close the insert table. Rows are written by
    // each operation, so neither changes the stored rows.
    void RollBackWork() override;
    void CommitWork() override;
    // Tables := the names of the directory's .xml files.
    void InfoTables() override;

    // The insert table pointed at the file of aTable and open. EAbort with the reason.
    TXmlTable *GetTmpTable(const QString &aTable);
    // The file of table aTable; EConvertError for a name with "/", "\" or "..".
    QString TableFile(const QString &aTable);

private:
    // An XML table of aTable, open, showing the records that match aWhere.
    std::unique_ptr<TXmlTable> openFiltered(const QString &aTable, TMavFields *aWhere);
    void closeTmpTable();
};

class TMavXMLProperties : public TMavTableProperties
{
public:
    explicit TMavXMLProperties(TMavDBModel *aModel);
    // An empty XML table of TableName with one field per column. EAbort when it exists already.
    void CreateTable() override;
    void CreateSecondaryIndex() override {}
    // Deletes the table file; EAbort naming the file when it is missing or cannot be deleted.
    void DropTable() override;
    // The field definition of a column.
    void AddField(TXmlTable *aDataSet, TMavTableField *aField);
};
