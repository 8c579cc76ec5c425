// Paradox tables (".db") through pxlib: the header and its code page, the field list, records
// (memos and blobs from the table's ".mb" file), the key of the primary index file (".px"), and
// the changes pxlib can make. Failures are EAbort naming the file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct px_doc;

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
    int Size = 0;     // bytes in the record (memos and blobs: their leading part plus 10)
    int Decimals = 0; // digits after the point of a BCD field
};

class TPdxTable
{
public:
    // Opens the table for reading, or for changes when forWrite. A file whose header does not
    // hold together is refused before pxlib reads it.
    explicit TPdxTable(const QString &aFile, bool forWrite = false);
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

    // One record's values: text as QString, numbers, QDate, QTime, QDateTime, blobs as QByteArray.
    QVariantList Record(int aRecNo);

    // Why the table cannot be changed here; empty when it can.
    QString WriteRefusal() const;
    // Auto-increment fields are never written: the table fills them. Returns the new record's
    // number (pxlib may put it into a free slot before the end).
    int Insert(const QVariantList &aValues);
    // Fields whose value is invalid are left as they are; auto-increment fields too.
    void Update(int aRecNo, const QVariantList &aValues);
    void Delete(int aRecNo);

private:
    void open();
    void release();
    [[noreturn]] void fail(const QString &aWhat) const;
    QVariant fieldValue(int aField, const char *aData);
    QByteArray memoBytes(const TPdxField &aField, const char *aData);
    void checkWritable() const;
    void fillValues(struct px_val **aValues, const QVariantList &aNew, QList<QByteArray> &aKeep);

    QString m_file;
    px_doc *m_doc = nullptr;
    FILE *m_fp = nullptr;
    QList<TPdxField> m_fields;
    QList<int> m_offsets;
    QString m_codePage;
    int m_keyFields = 0;
    bool m_encrypted = false;
    QByteArray m_memoFile; // the ".mb" file, read on first need
    bool m_memoRead = false;
    QString m_lastError;    // pxlib's first error
    QStringList m_warnings; // and its warnings
    static void errorHandler(px_doc *, int, const char *, void *);
};

// The header check on its own: empty when the first bytes of a file can be a Paradox table.
QString PdxHeaderProblem(const QByteArray &aHeader, qint64 aFileSize);
