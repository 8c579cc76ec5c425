// dBase table and memo files: the file layer of the native dBase engine (unit dbf). Records of
// fixed size (TPagedFile), the table file with header, field descriptors and records (TDbfFile),
// the field value conversions, and the memo file (TDbtFile). Callers include "dbf.h".
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "rtlexceptions.h"

KEL_DECLARE_EXCEPTION(EBinaryDataSetError, Exception)
KEL_DECLARE_EXCEPTION(EFieldToLongError, Exception)

enum xBaseVersion { xBaseIII, xBaseIV, xBaseV };

// The data type of a field as the dataset sees it.
enum class TDbfDataType {
    Unknown,
    String,
    SmallInt,
    Integer,
    LargeInt,
    Float,
    Boolean,
    Date,
    Memo,
    DateTime,
    AutoInc,
    Blob
};

// Messages the engine shows the user while it repairs a header in memory (record count, record
// size). The host points this at its message box; by default they go to the Qt warning log.
extern std::function<void(const QString &)> DbfShowMessage;

// A field of a table to be created.
// The language driver byte this system writes: texts in the OEM code page, memos in the ANSI one.
constexpr unsigned char DbfOwnDriver = 88;

struct TDbfFieldDef {
    QString Name;
    TDbfDataType DataType = TDbfDataType::Unknown;
    int Size = 0;      // strings: length; floats: length (20 when 0); large integers: 10 to 20
    int Precision = 0; // floats: decimals
    bool Required = false;
};

// One field of an open table: its descriptor and its place in the record.
struct TMyFieldInfo {
    QString Name;
    char FieldType = 'C'; // descriptor type letter
    int Size = 0;         // length in bytes
    int Decimals = 0;
    int Offset = 0; // position in the record; the first field is at 1
    TDbfDataType DataType = TDbfDataType::String;
};

// A file of fixed-size records behind a header. Opening a missing, read-only or locked file
// throws EInOutError naming the file. Writers hold an exclusive advisory lock for the life of
// the object; readers take none, so a table can be read while one program writes it.
class TPagedFile
{
public:
    enum TPagedFileMode { pfmReadOnly, pfmReadWrite };

    TPagedFile(const QString &fileName, TPagedFileMode mode);
    virtual ~TPagedFile();
    TPagedFile(const TPagedFile &) = delete;
    TPagedFile &operator=(const TPagedFile &) = delete;

    const QString &FileName() const { return m_fileName; }
    TPagedFileMode Mode() const { return m_mode; }
    bool ReadOnly() const { return m_mode == pfmReadOnly; }

    qint64 HeaderSize = 0; // bytes before record 0
    int RecordSize = 0;    // bytes per record

    // Record n at HeaderSize + n * RecordSize. ReadRecord throws EInOutError when the file
    // does not hold the whole record.
    void ReadRecord(qint64 n, char *buffer);
    void WriteRecord(qint64 n, const char *buffer);
    // (file size - HeaderSize) div RecordSize; 0 when the record size is 0.
    qint64 CalcRecordCount() const;

    qint64 FileSize() const;
    // Reads what the file holds from pos (at most count bytes); returns the bytes read.
    qint64 ReadAt(qint64 pos, char *buffer, qint64 count);
    void WriteAt(qint64 pos, const char *buffer, qint64 count);
    void Truncate(qint64 size);

protected:
    [[noreturn]] void raiseIoError(const QString &what) const;

private:
    QString m_fileName;
    TPagedFileMode m_mode;
    int m_fd = -1;
    // Read-ahead window: sequential scans read the file in large pieces.
    std::unique_ptr<char[]> m_cache;
    qint64 m_cachePos = 0;
    qint64 m_cacheLen = 0;
};

// The table file (".dbf").
class TDbfFile : public TPagedFile
{
public:
    static constexpr int HeaderLength = 32;

    // The header is read and checked, the field descriptors are read (CreateFieldDefs) and a record
    // count that the file cannot hold is repaired in memory (the user is told). A new table is made
    // whole first (NewTable) and then opened.
    TDbfFile(const QString &fileName, TPagedFileMode mode);

    xBaseVersion Version = xBaseIII;
    unsigned char Header[HeaderLength] = {};

    const std::vector<TMyFieldInfo> &FieldInfos() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Index of the field (name compared without case), -1 when there is none.
    int FieldIndex(const QString &name) const;

    // The whole file of a new table of these fields without records (header, descriptors, end
    // byte), for the checked writer to put in place; *withMemo says whether a field is a memo (the
    // table then needs a memo file). languageDriver names the code page of its texts and memos.
    // Throws EBinaryDataSetError for a type the engine cannot store.
    static QByteArray NewTable(const QList<TDbfFieldDef> &fieldDefs, bool *withMemo = nullptr,
                               unsigned char languageDriver = DbfOwnDriver);

    qint64 RecordCount() const { return m_recordCount; }
    void AppendRecord(const char *buffer);
    // Today's date, the record count and the end byte after the last record.
    void WriteHeader();

    // The field's value from a record: null for a blank number, date or logical; a QString for
    // strings, qint64 for integers and memo block numbers, double, bool or QDate otherwise.
    QVariant GetFieldData(int fieldNo, const char *record) const;
    // The field's raw text, as the record holds it (code page of the file).
    QByteArray GetFieldText(int fieldNo, const char *record) const;
    // Writes a value into a record; a null value writes blanks. Throws EFieldToLongError when the
    // text does not fit and EConvertError when the value is not of the field's kind.
    void SetFieldData(int fieldNo, char *record, const QVariant &value) const;
    // A record of blanks with the live flag.
    QByteArray BlankRecord() const;

    // Text of the file: in the code page the language driver byte names; in a table of this
    // system (driver 88, or none) character fields are in the OEM code page and memos in ANSI.
    QString CodePage() const { return m_codePage; } // empty for a table of this system
    QString TextFromFile(const char *text, int len) const;
    QByteArray TextToFile(const QString &text) const;
    QString MemoFromFile(const QByteArray &bytes) const;
    QByteArray MemoToFile(const QString &text) const;

private:
    void CreateFieldDefs();
    std::vector<TMyFieldInfo> m_fields;
    qint64 m_recordCount = 0;
    QString m_codePage;
};

// The code page a language driver byte names; empty for the byte this system writes (88), for
// none (0) and for one that names no code page known here.
QString DbfDriverCodePage(unsigned char driver);
// The language driver byte that names the code page (a known name such as "windows-1250"); 0
// for one no byte names.
unsigned char DbfCodePageDriver(const QString &codePage);

// The memo file (".dbt"); its records are memo blocks.
class TDbtFile : public TPagedFile
{
public:
    static constexpr int HeaderLength = 24;

    TDbtFile(const QString &fileName, TPagedFileMode mode, xBaseVersion version);
    // The whole file of a new memo file without memos (its first block).
    static QByteArray NewFile(xBaseVersion version);

    bool IsDBase4 = false;
    unsigned char Header[HeaderLength] = {};
    int BlockSize() const { return RecordSize; }
    quint32 NextFreeBlock() const;

    // The memo that starts at the block; empty for block 0 and for a block past the end.
    QByteArray ReadMemo(qint64 block);
    // Writes a memo in place when the blocks of the old one hold it, else appends it; an empty
    // memo sets block to 0 and writes nothing.
    void WriteMemo(qint64 &block, qint64 oldLength, const QByteArray &data);
};

// Field values as text in the engine's fixed notation (numbers with ".", dates as yyyymmdd);
// shared by the index keys and the tests.
bool DbfParseInt64(const char *text, int len, qint64 &value);
bool DbfParseFloat(const char *text, int len, double &value);
