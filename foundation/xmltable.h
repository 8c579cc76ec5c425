// XML table of the native XML model: a whole table (field definitions, keys and rows) in one
// file, in the data-packet layout of the platform's client dataset (DATAPACKET, METADATA with
// FIELDS/FIELD and PARAMS, ROWDATA with one ROW per record, values as attributes), so that the
// stores the original program made read as they are. Read and written through the XML tree.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "sqldataset.h"

// One field definition. For numbers with decimals Precision is the number of digits and Size
// the number of decimals, as the platform keeps them.
struct TXmlFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    QString Raw; // the FIELD attributes as read, written back unchanged
};

// A key of the table: PRIMARY_KEY or UNIQUE_KEY of the data packet (fields by name, ";").
struct TXmlIndexDef {
    QString Name;
    QString Fields;
    bool Primary = false;
    bool Unique = false;
};

class TXmlTable : public TDataSet
{
public:
    TXmlTable();
    // Does not write: Close writes a changed table.
    ~TXmlTable() override;

    QString FileName;
    std::vector<TXmlFieldDef> FieldDefs;
    std::vector<TXmlIndexDef> IndexDefs;
    // While Filtered, only records that OnFilterRecord accepts are visited and counted; the
    // callback sees the dataset positioned on the candidate record.
    bool Filtered = false;
    std::function<void(TDataSet *DataSet, bool &Accept)> OnFilterRecord;

    // Reads FileName: definitions, keys and rows. EDatabaseError naming the file when it cannot
    // be read, is no data packet, holds attribute text that is no attributes, or a field name
    // the rows could not hold (see CreateDataSet).
    void Open();
    // An empty table from FieldDefs, open and marked changed (Close writes it). Field names are
    // the rows' attribute names: EDatabaseError for one that is no XML name, "RowState", or
    // the name of another field apart from case (SaveToFile checks the same).
    void CreateDataSet();
    // Writes the table (to FileName when no name is given). EDatabaseError when it cannot.
    void SaveToFile(const QString &aFileName = {});
    // Writes a changed table to FileName, then closes. A failed write throws and leaves the
    // table open.
    void Close() override;
    bool Modified() const { return m_modified; }

    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override;
    bool CanModify() const override { return true; }
    // Removes the current record and moves to the next one.
    void Delete();
    // The value an auto-increment field takes next.
    qint64 NextAutoInc() const;

protected:
    QVariant GetFieldValue(int index) const override;
    void DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &oldValues) override;

private:
    void buildFields();
    bool accepted(int row);
    void seekFrom(int row);
    std::vector<QList<QVariant>> m_rows;
    // Per row, each cell's text as read (null for a cell not read): a value still equal to what
    // its text reads as is written back as that text.
    std::vector<QStringList> m_read;
    int m_cur = 0;
    bool m_modified = false;
    qint64 m_lastAutoInc = 0;
    QString m_params; // PARAMS attributes as read
    QStringList m_head;
};

// The attributes of a raw attribute text in order (name, value with entities read).
// EConvertError for text that is not name="value" pairs (either quote) with XML names.
QList<QPair<QString, QString>> XmlAttributes(const QString &params);
// An attribute value escaped for a double-quoted attribute.
QString XmlAttributeValue(const QString &value);
