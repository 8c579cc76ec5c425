// Text-table files of the native text-table model: each table of a directory is a definition
// (T.def, ini), a row file (T.txt, one "|"-separated escaped line per row), a long-text file
// (T.big, ini sections appended as text) and one file per binary value (BLOB_T_ID-n.fis).
// TTxtTable reads and writes one table; TTxtTableList holds the open tables of one model.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "inifile.h"
#include "rtlsavefile.h"
#include "rtlstream.h"
#include "udbddl.h"

class TMavDBModel;
class TTxtTableList;

// One table: the rows in memory (the strings of the list), the definition and the side files.
class TTxtTable : public TStringList
{
public:
    explicit TTxtTable(TTxtTableList *aList);
    // Saves unsaved rows first (a failure then is lost: call SaveData to see it).
    virtual ~TTxtTable();
    TTxtTable(const TTxtTable &) = delete;
    TTxtTable &operator=(const TTxtTable &) = delete;

    std::unique_ptr<TMavTableFields> Fields; // the columns of the definition
    QString Name;                            // T, without an owner prefix
    TTxtTableList *List = nullptr;           // not owned
    int BlobID = 0;                          // the last number given to a long text or binary value
    int Position = 0;                        // the row the model reads next
    std::unique_ptr<TIniFile> BigIni;        // reader of the long-text file
    bool Saved = true;                       // the rows in memory equal the row file

    // Appends one row built from the record (by column name; a column without a field gets an
    // empty cell). Long texts and binary values go to their side files at once, and the number
    // they take is in the definition before they are written. EAbort for a value that does not
    // fit its date or float column, or a table without definition.
    virtual void Insert(TMavFields *aFields);
    // The rows of the row file replace those in memory (none when there is no row file).
    virtual void LoadData();
    // Writes unsaved rows to the row file (appending when only rows were added) and the number
    // counter to the definition. EInOutError when a file cannot be written.
    virtual void SaveData();
    // Writes the whole definition from Fields, BlobID and the index definitions.
    virtual void SaveDef();
    // Reads columns, number counter and indexes from the definition; missing sections read as
    // empty.
    virtual void LoadDef();
    // Drops the rows added since the last save (a rollback); numbers already given stay taken.
    void RollbackData();

    int GetBlobID();
    void SetBlobID(int Value);
    // The aIndex-th (from 1) cell of aLine, unescaped when the separator is "|" and the column
    // at that position is of an escaped type. 1 when a separator ended the cell, -1 when the
    // line ended first.
    int GetValue(const QString &aLine, int aIndex, QString &aValue, QChar aSeparator = u'|');
    static QString OrdPrimToStr(TIndexOptions Options);
    static TIndexOptions StrToPrimOrd(const QString &Text);
    // Name := aName after its last "." (sales.customer is customer); reopens the long-text
    // reader and loads the rows.
    void SetName(const QString &aName);
    // Appends lines (each ended with CR LF) to the long-text file in one write: a failed write
    // (EInOutError naming the file) leaves the file as it was.
    void ToBig(const QStringList &aLines);
    TMavIndexRows *GetIndexDefs();
    // The text of long text n, read from the long-text file.
    QString ReadMemo(const QString &aSection);

    // The table's files: the directory of the model, Name and the extension (".def", ".txt",
    // ".big"); an existing file whose name differs only in case is found.
    QString FilePath(const QString &aExt) const;
    QString Directory() const;
    // Whether the definition file exists.
    bool Exists() const;
    // Whether a column type's cells are escaped.
    static bool IsEscapedType(TMavFieldType aType);

private:
    void saveBlobId();
    QString cellOf(TMavTableField *aColumn, TMavField *aField);
    std::unique_ptr<TMavIndexRows> m_indexDefs;
    std::unique_ptr<AppendingFile> m_bigHandle; // the memo file, kept open while rows are written
    TTextEncoding m_bigEncoding = TTextEncoding::Utf8;
    bool m_bigStale = false;
    // Rows known to be in the row file and a hash of them, so that a save can append.
    size_t hashOfRows(int count) const;
    void rememberFile();
    int m_fileLines = -1;
    size_t m_fileHash = 0;
};

// The open tables of one text-table model; owns them.
class TTxtTableList
{
public:
    explicit TTxtTableList(TMavDBModel *aModel);
    // Frees every table; each saves its rows first.
    virtual ~TTxtTableList();
    TTxtTableList(const TTxtTableList &) = delete;
    TTxtTableList &operator=(const TTxtTableList &) = delete;

    TMavDBModel *Model = nullptr; // gives the directory (GetAlias); not owned

    int Count() const { return int(m_items.size()); }
    TTxtTable *Items(int Index) const { return m_items.at(size_t(Index)).get(); }
    // The open table of that name (owner prefix dropped), or a new one opened with its
    // definition. EConvertError for a name with "/", "\" or "..".
    TTxtTable *GetTable(const QString &aName);
    // The open table of that name or nullptr.
    TTxtTable *FindTable(const QString &aName) const;
    // Closes and frees a table (its rows saved first).
    void Remove(TTxtTable *aTable);
    virtual void SaveData();
    virtual void RollbackData();

private:
    std::vector<std::unique_ptr<TTxtTable>> m_items;
};
