// Paradox tables (".db") through pxlib: the header and its code page, the field list, records
// (memos and blobs from the table's ".mb" file), the key of the primary index file (".px"), and
// a table written anew with its memo and index files. Failures are EAbort naming the file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

struct px_doc;

// Sizes of the Paradox format the reader, the writer and the table maker share.
constexpr int PdxBcdSize = 17;         // a BCD field's bytes, whatever its header says
constexpr int PdxMaxBcdDigits = 32;    // the digits of a BCD value, and its decimals at most
constexpr int PdxBlobPointerSize = 10; // a blob field's pointer into the memo file
constexpr int PdxMaxAlpha = 255;       // an alpha or bytes field's characters
constexpr qint64 PdxDayBase = 1721425; // the day number pxlib's dates count from
constexpr int PdxMaxFields = 255;      // the fields of a table
constexpr int PdxMaxFieldName = 25;    // the characters of a field's name
constexpr int PdxBlockHead = 6;        // the bytes of a data block before its records
struct PdxBoundedReads;

// A record's bytes as the table file holds them (decrypted), and where they lie in the file
// (-1 in an encrypted table, whose bytes there are not these).
struct TPdxRawRecord {
    qint64 At = -1;
    QByteArray Bytes;
};

// Field types of a Paradox header.
enum class TPdxType {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

struct TPdxField {
    QString Name;
    TPdxType Type = TPdxType::Alpha;
    int Size = 0;     // bytes in the record (memos and blobs: their leading part plus 10; BCD: 17)
    int Decimals = 0; // digits after the point of a BCD field (the header's size byte)
};

class TPdxTable
{
public:
    // Opens the table for reading (an encrypted one too: pxlib needs no password to read). A file
    // whose header does not hold together is refused before pxlib reads it, one whose data
    // blocks do not chain (after decryption) when it is opened, and no read of pxlib goes on
    // longer than the file. A replacement of the table's files that a killed program left
    // half done is finished first (PdxWriteTable). The table file is read into memory at once.
    explicit TPdxTable(const QString &aFile);
    ~TPdxTable();
    TPdxTable(const TPdxTable &) = delete;
    TPdxTable &operator=(const TPdxTable &) = delete;

    QString FileName() const { return m_file; }
    const QList<TPdxField> &Fields() const { return m_fields; }
    // The code page text is read and written in (the header's, else the OEM setting's).
    QString CodePage() const { return m_codePage; }
    int RecordCount() const;
    // The first this many fields form the primary key (0: the table has none).
    int KeyFields() const { return m_keyFields; }
    // The fields of the primary index file (".px"): the table's first fields, as many as the
    // index holds; empty without such a file, EAbort when it does not fit the table.
    QStringList PrimaryIndexFields() const;

    // Whether each field must have a value, from the table's validity checks (its ".VAL" file);
    // empty when the table has none. EAbort naming the file when it cannot be read or does not
    // describe this table.
    QList<bool> RequiredFields() const;

    // One record's values: text as QString, numbers as double or qlonglong, a BCD value as its
    // exact decimal text such as "-12.50", QDate, QTime, QDateTime, blobs as QByteArray. aRaw, when
    // given, gets the record's bytes as the file holds them (decrypted).
    QVariantList Record(int aRecNo, QByteArray *aRaw = nullptr);
    // Every record's bytes in the order Record numbers them, read with the file at once (a
    // change needs the bytes, and only the values it looks at).
    QList<TPdxRawRecord> RawRecords();
    // The value of one field of a record's bytes, as Record gives it.
    QVariant Value(int aField, const QByteArray &aRaw);

    // What a table written anew keeps of this one.
    int CodePageNumber() const { return m_codePageNumber; }
    quint32 EncryptionKey() const { return m_encryption; }
    // The last auto-increment value the table gave.
    qint64 AutoIncValue() const { return m_autoInc; }
    QByteArray TableName() const { return m_tableName; }

private:
    void open();
    void release();
    [[noreturn]] void fail(const QString &aWhat) const;
    QVariant fieldValue(int aField, const char *aData);
    QByteArray memoBytes(const TPdxField &aField, const char *aData);

    QString m_file;
    px_doc *m_doc = nullptr;
    FILE *m_fp = nullptr;
    PdxBoundedReads *m_reads = nullptr; // what m_fp reads through
    QList<TPdxField> m_fields;
    QList<int> m_offsets;
    QString m_codePage;
    int m_keyFields = 0;
    int m_codePageNumber = 0;
    quint32 m_encryption = 0;
    qint64 m_autoInc = 0;
    QByteArray m_tableName;
    QByteArray m_bytes;    // the table file, read at once: pxlib reads it from memory
    QByteArray m_memoFile; // the ".mb" file, read on first need
    bool m_memoRead = false;
    std::vector<void *> m_freedWhileOpening; // what pxlib freed while it opened the table
    QString m_lastError;                     // pxlib's first error
    QStringList m_warnings;                  // and its warnings
    static void errorHandler(px_doc *, int, const char *, void *);
};

// The file beside aTable with its base name and aExtension ("mb", "px", "val"), whatever the
// case of the extension: the table's own base name first, then one in another case; empty
// when there is none.
QString PdxCompanionFile(const QString &aTable, const QString &aExtension);

// RequiredFields, or none where the table's validity checks cannot be read: the reason, naming
// the file, goes to the warning log and the fields stay as they were.
QList<bool> PdxRequiredFieldsOrNone(const TPdxTable &aTable);

// The records of a table file's bytes, block by block along their chain (decrypted): as many
// as the blocks hold, which a damaged file makes fewer than its header counts.
QList<TPdxRawRecord> PdxBlockRecords(const QByteArray &aTable);

// The header check on its own: empty when the first bytes of a file can be a Paradox table.
QString PdxHeaderProblem(const QByteArray &aHeader, qint64 aFileSize);

// aValue as the exact decimal text a BCD field of aDecimals keeps ("-12.50"): a text or an
// integer digit for digit, a double by its shortest digits, rounded half-up to aDecimals
// once; empty when it is no number. The point may be "." or ",".
QString PdxDecimalText(const QVariant &aValue, int aDecimals);

// Orders two decimal texts ("-12.5", "0012.50") by their values, exactly; texts that are no
// decimals come after them, by their bytes.
int PdxCompareDecimals(QByteArrayView a, QByteArrayView b);

// Why aValue cannot go into the field (too long, out of range); empty when it can. Null and
// invalid values always can.
QString PdxValueProblem(const TPdxField &aField, const QVariant &aValue, const QString &aCodePage);
// Orders records by their first aKeyFields values (nulls first, text by its bytes in aCodePage);
// 0 when the keys are equal.
int PdxCompareKeys(const QVariantList &a, const QVariantList &b, const QList<TPdxField> &aFields,
                   int aKeyFields, const QString &aCodePage);

// A record of a table written anew: its values and, for a record read from the table, the
// bytes it was read with. Those are written as they are but for the fields marked Changed,
// which are written from their values (a new record's fields all are).
struct TPdxRecord {
    QVariantList Values;
    QByteArray Raw;
    QList<bool> Changed;
};

// Writes the table aLayout was opened from anew with aRecords (values as Record gives them; an
// auto-increment field that is null gets the next number): records in primary-key order, the
// primary index (".px") rebuilt for a keyed table. The memo file (".mb") is kept as it is, so
// the memos of unchanged records stay where they are; memos and blobs of changed records are
// added at its end. Code page, encryption and table name stay. The table's files are replaced together: the
// new files are written beside them through the checked writer, a commit note names them, and only then are
// they renamed over the old ones; a failure before the note leaves the old files whole, a kill
// after it is finished by the next opening of the table. EAbort naming the file that failed.
// Returns the last auto-increment value given.
qint64 PdxWriteTable(const TPdxTable &aLayout, QList<TPdxRecord> aRecords, qint64 aAutoInc);
// A changed record of a table not encrypted, written over its own bytes at At (Raw: the bytes
// read there, none of its key fields changed).
struct TPdxPatch {
    qint64 At = -1;
    TPdxRecord Record;
};
// Writes changed records where they are: the rest of the table file and its primary index stay
// as they are, memos and blobs of changed fields are added to the memo file, and the files are
// replaced as PdxWriteTable replaces them. EAbort naming the file when it fails, or when a
// record's bytes are no longer where they were read.
void PdxPatchTable(const TPdxTable &aLayout, const QList<TPdxPatch> &aPatches);
// Makes a new Paradox table (version 7) without records: its fields aFields, the first
// aKeyFields of them its primary key (a ".px" file then), a memo file when a field is a memo or
// blob, text in code page aCodePageNumber (0: the OEM setting's). Its files are made in the
// table's folder only, where no entry of their names is (never through a symbolic link), and
// written as a replacement is, so a failure leaves no file of it. EAbort naming the file when it
// is there already or cannot be made, or when a record is longer than a data block holds.
void PdxCreateTable(const QString &aFile, const QList<TPdxField> &aFields, int aKeyFields,
                    int aCodePageNumber);
// The code page a Paradox header's number names; the OEM setting's for one not known here.
QString PdxCodePageName(int aNumber);
// Finishes a replacement of the table's files that a killed program left after its commit note;
// the new files of one killed before its note are removed (while no writer holds the table).
void PdxFinishReplace(const QString &aFile);
// How many tables PdxWriteTable has written in this process (a rewrite is a whole table's
// cost: tests count them).
quint64 PdxTablesWritten();
