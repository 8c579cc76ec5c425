// The dBase engine of the native dBase model (unit dbf): table, memo and index files and the
// table dataset TDbf. This is the one header its callers include.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "dbffile.h"
#include "dbfindex.h"
#include "sqldataset.h"

// One dBase table file as a dataset: open by file name, walk the records (in physical order or
// in the order of an index), read and write values through the fields of TDataSet, append, edit,
// delete, and create tables from field definitions. Memo fields read and write their text.
//
// Files are found whatever the case of their name and extension. Opening throws
// EBinaryDataSetError "Open: Table file not found : " for a missing table, EInOutError for a
// table that cannot be opened as asked (read-only on disk, locked by a writer), and
// EBinaryDataSetError for a damaged header. A read-only dataset never writes; a writable one
// rewrites the header (date, record count, end byte) at Close only when it changed the table.
class TDbf : public TDataSet
{
public:
    TDbf();
    ~TDbf() override;

    QString FileName;
    bool ReadOnly = false;
    // Definitions for CreateTable; Open fills them from the table's descriptors.
    QList<TDbfFieldDef> FieldDefs;
    // The language driver byte CreateTable writes: this system's (88), or one that names the code
    // page of the table's texts and memos alike.
    unsigned char LanguageDriver = DbfOwnDriver;
    // The standard filter hook: called with the candidate record as the current one while
    // Filtered is set.
    bool Filtered = false;
    std::function<void(TDbf *aDataSet, bool &Accept)> OnFilterRecord;

    void Open();
    void Close() override;
    // Creates the table file (and a memo file when a field is a memo) from FieldDefs; the
    // dataset must be closed. An existing file of that name is replaced once the new one is
    // whole; when it cannot be (a full disk, no rights) EInOutError names the file and the old
    // files stay as they were. A table another program writes is refused.
    void CreateTable();

    void First() override;
    void Next() override;
    bool Eof() const override { return m_eof; }
    void Last();
    void Prior();
    bool Bof() const { return m_bof; }
    // Records in the table file, deleted ones included.
    int RecordCount() const override;
    // Position for scroll bars: record number + 1, or the active index's estimate.
    qint64 RecNo() const;
    // The 0-based table record number of the current record; -1 before the first.
    qint64 PhysicalRecNo() const { return m_recNo; }
    qint64 GetBookmark() const { return m_recNo; }
    // EBinaryDataSetError "Bookmark <n> not found" outside the table.
    void GotoBookmark(qint64 bookmark);
    bool CanModify() const override { return Active() && !ReadOnly; }
    // Marks the current record deleted ("*") and moves to the next one shown.
    void Delete();

    bool ShowDeleted() const { return m_showDeleted; }
    void SetShowDeleted(bool value);
    // Records are shown only when their raw text, lower-cased, contains this (empty: all).
    QString RecordFilter() const { return m_recordFilter; }
    void SetRecordFilter(const QString &filter);

    // Opens an index file of this table (or finds it open); returns its position in the list of
    // index files. Indexes are kept up to date on every post, active or not.
    int OpenIndex(const QString &fileName);
    // Makes index n the order of the records; other numbers change nothing.
    void UseIndex(int n);
    TIndex *ActiveIndex() const { return m_activeIndex; }
    int IndexCount() const { return int(m_indexes.size()); }
    // With an active index: moves to the first record whose key is not below Key.
    void Find(const QString &key);

    TDbfFile *DbfFile() const { return m_file.get(); }
    // The current record's raw text, as the file holds it.
    QByteArray RecordText(int fieldNo) const;

protected:
    QVariant GetFieldValue(int index) const override;
    void DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &oldValues) override;

private:
    QString resolvedTable() const;
    bool seek(int direction, bool fromEnd);
    bool accept();
    void refresh();
    void closeFiles();
    TDbtFile *memoFile(bool create);

    std::unique_ptr<TDbfFile> m_file;
    std::unique_ptr<TDbtFile> m_memo;
    QString m_memoName;
    std::vector<std::unique_ptr<TIndexFile>> m_indexFiles;
    std::vector<TIndex *> m_indexes;
    TIndex *m_activeIndex = nullptr;
    QByteArray m_record;
    qint64 m_recNo = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    bool m_showDeleted = false;
    QString m_recordFilter;
};

// Field kinds of the dataset framework for the engine's data types, and back (CreateTable).
TFieldType DbfFieldType(TDbfDataType type);
TDbfDataType DbfDataTypeOf(TFieldType type);
