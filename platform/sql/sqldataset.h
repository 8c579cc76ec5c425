// The dataset interface shared by every source of rows: the SQL cursor of this library, the
// dBase table dataset and the XML table. Fields carry the VCL field kinds that the system's type
// tables use; values reach callers through typed accessors with Delphi's conversions.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "rtlconvert.h"
#include "rtlexceptions.h"

// A database operation failed; the text is the engine's message (never a password).
KEL_DECLARE_EXCEPTION(EDatabaseError, Exception)

// VCL field kinds, in the VCL's order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};

// "ftString", "ftInteger", ... (for messages and logs).
QString FieldTypeName(TFieldType type);
bool IsBlobFieldType(TFieldType type);
// A date or date-time text as SQL engines store it (ISO), else as the format settings read it;
// EConvertError when it is neither.
TDateTime TextToDateTime(const QString &text);
// A "yyyy-mm-dd" text of ASCII digits as the date TextToDateTime reads it; false for other texts.
bool IsoDateToDateTime(const char *text, qsizetype size, TDateTime &value);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;

// One column of a dataset. Reads go to the dataset's current record (or to the edit buffer
// while appending or editing); typed reads of a null value give 0, "" or False as the VCL does.
class TField
{
public:
    TField(TDataSet *dataSet, int index, QString name, TFieldType type, int size, bool required);

    const QString &FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    bool Required() const { return m_required; }
    // The decimals of a fixed-point number column (NUMERIC(10,2): 2); -1 for any other column
    // and where the engine does not tell.
    int Scale() const { return m_scale; }
    void SetScale(int scale) { m_scale = scale; }
    int Index() const { return m_index; }
    TDataSet *DataSet() const { return m_dataSet; }

    bool IsNull() const;
    QVariant AsVariant() const;
    // Text as the VCL shows it: numbers and dates through the format settings, booleans
    // "True"/"False", blobs as their bytes read as UTF-8.
    QString AsString() const;
    // EConvertError when the value is no number.
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    double AsFloat() const;
    // Dates stored as text are read in ISO form ("2024-03-12", "2024-03-12 10:15:00") or in the
    // format settings' short date form; EConvertError otherwise.
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;

    // Writes go to the edit buffer: EDatabaseError "Dataset not in edit or insert mode" otherwise.
    void SetAsVariant(const QVariant &value);
    void SetAsString(const QString &value);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value); // stored as QDate for ftDate, QDateTime otherwise
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray &value);
    void Clear(); // null

private:
    friend class TDataSet; // RenameField
    TDataSet *m_dataSet;
    int m_index;
    QString m_name;
    TFieldType m_type;
    int m_size;
    int m_scale = -1;
    bool m_required;
};

// A source of records read forward (and, where the source allows it, written by Append/Post).
// Implementers describe their columns with AddField, supply the current record's values with
// GetFieldValue and move with First/Next; writing sources override CanModify and DoPost.
class TDataSet
{
public:
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int index) const; // EListError when out of range
    // The column of exactly that name, else the first whose name differs in case only; nullptr
    // when absent.
    TField *FindField(const QString &name) const;
    // EDatabaseError "Field '%s' not found" when absent.
    TField *FieldByName(const QString &name) const;
    QStringList FieldNames() const;
    // Gives a column the name its reader shows it by (a model whose lists name columns otherwise
    // than the engine reports them).
    void RenameField(int index, const QString &name);

    bool Active() const { return m_state != dsInactive; }
    TDataSetState State() const { return m_state; }
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Records in the result when the source knows it, else -1.
    virtual int RecordCount() const { return -1; }
    virtual void Close();

    virtual bool CanModify() const { return false; }
    // Starts a new record (all fields null). EDatabaseError "Cannot modify a read-only dataset".
    void Append();
    // Starts changing the current record.
    void Edit();
    // Writes the new or changed record; the dataset stays in its edit state when writing fails.
    void Post();
    void Cancel();

    // The current record's value of a column (the edit buffer while appending or editing).
    QVariant FieldValue(int index) const;

    // A value of the current record read without conversion, where the source can give it:
    // Null, an integer, or text of ASCII characters only (its bytes, valid until the next move).
    // Other means: read it through FieldValue.
    struct PlainValue {
        enum Kind { Other, Null, Integer, Ascii } kind = Other;
        qint64 integer = 0;
        const char *text = nullptr;
        qsizetype size = 0;
    };
    virtual PlainValue FieldPlainValue(int index) const;
    void SetFieldValue(int index, const QVariant &value);

protected:
    TDataSet() = default;
    void ClearFields();
    TField *AddField(const QString &name, TFieldType type, int size = 0, bool required = false);
    void SetState(TDataSetState state) { m_state = state; }
    // The current record's value of a column; a null QVariant for null.
    virtual QVariant GetFieldValue(int index) const = 0;
    // Writes a record: insert is true after Append, false after Edit (with the values that
    // the record held before the edit in oldValues).
    virtual void DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &oldValues);

private:
    std::vector<std::unique_ptr<TField>> m_fields;
    TDataSetState m_state = dsInactive;
    QList<QVariant> m_buffer;
    QList<QVariant> m_oldValues;
};
