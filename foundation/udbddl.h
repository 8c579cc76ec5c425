// Table DDL generators: a table described independently of any server (TMavTableProperties:
// name, columns, indexes) creates, indexes and drops itself on its model, the SQL servers
// through DDL text built from per-server type templates. Included through udbtools.h.
#pragma once

#include <QString>
#include <memory>

#include "rtlstream.h"
#include "udbselect.h"
#include "utbfields.h"

class TMavDBModel;
class TMavTableProperties;

// The platform's index options.
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };

class TIndexOptions
{
public:
    TIndexOptions() = default;
    TIndexOptions(std::initializer_list<TIndexOption> options)
    {
        for (auto o : options)
            Include(o);
    }
    bool Contains(TIndexOption o) const { return m_bits & (1u << unsigned(o)); }
    void Include(TIndexOption o) { m_bits |= 1u << unsigned(o); }
    void Exclude(TIndexOption o) { m_bits &= ~(1u << unsigned(o)); }
    bool operator==(const TIndexOptions &) const = default;

private:
    unsigned m_bits = 0;
};

// A column: a field of kind "Table" with length, scale, template and nullability. Its name keeps
// its case.
class TMavTableField : public TMavField
{
public:
    TMavTableField(const QString &Name, TMavFieldType FieldType);
    TMavTableField(const QString &Name, TMavFieldType FieldType, int Length, int Scale, bool NotNull);

    int Length = 0;
    int Scale = 0;
    QString TypeTemplate;
    bool NotNull = false;
    QString NullText;

    QString FTS() const override;
    // The column's type text: the upper-cased template with %LENGTH% and %SCALE% filled in and
    // every other %WORD% placeholder removed (" CHAR(30) " for the default string template). A
    // float column without length takes DOUBLE PRECISION for its sized decimal type.
    QString GetString() override;
    void CopyFrom(TMavField *aField) override;
    void SetNull(bool Value);
    void SetNullStr(const QString &Text);
};

class TMavTableFields : public TMavFields
{
public:
    TMavTableProperties *Properties = nullptr; // the owning description, not owned
    void CopyFields(TMavFields *aFields) override;
    // A column with the template of its type from Properties' Types.
    virtual TMavTableField *AddField(const QString &Name, TMavFieldType FieldType, int Length, int Scale);
    using TMavFields::AddField;
};

// An index column: kind kft_index, name and value the column name.
class TMavIndexField : public TMavField
{
public:
    using TMavField::TMavField;
};

class TMavIndexFields : public TMavFields
{
public:
    QString IndexName;
    TIndexOptions Options;
    QString TableName;
    void Add(const QString &aColumn);
    // The columns joined with ", ".
    QString GetIndexFields();
    using TMavFields::Add;
};

class TMavIndexRows : public TMavRows
{
public:
    TMavIndexFields *GetIndex(int Index) const;
    TMavIndexFields *AddIndex(const QString &IndexName, const QString &TableName, TIndexOptions Options);
    // The first index whose options hold ixPrimary; nullptr when none.
    TMavIndexFields *FindPrimaryIndex();
};

// A record whose GetWhere yields no text.
class TMavWhereFields : public TMavFields
{
public:
    QString GetWhere() override { return {}; }
};

// A column template with its sized decimal type ("DECIMAL(%LENGTH%, %SCALE%)", and NUMERIC, DEC,
// NUMBER) as DOUBLE PRECISION: a float without length and scale keeps its value in a floating
// type instead of becoming a decimal of no digits.
QString UnsizedFloatTemplate(const QString &aTemplate);

// The type names of the template table, in order.
extern const QString MavTypeNames[10];
// "integer", "string", ... for a type code below 10; empty for the structural kinds.
QString MavTypeName(TMavFieldType FieldType);

class TMavTableProperties
{
public:
    explicit TMavTableProperties(TMavDBModel *aModel);
    virtual ~TMavTableProperties();
    TMavTableProperties(const TMavTableProperties &) = delete;
    TMavTableProperties &operator=(const TMavTableProperties &) = delete;

    TMavDBModel *Model = nullptr; // not owned
    QString TableName;
    std::unique_ptr<TMavFields> Types; // one text field per type name: the column template
    std::unique_ptr<TMavIndexRows> Indexes;
    std::unique_ptr<TMavTableFields> Fields;

    virtual void SetTableName(const QString &aName);
    virtual void CreateTable() {}
    virtual void CreateSecondaryIndex() {}
    virtual void DropTable() {}
    // Sets the template of a type name ("string").
    void SetType(const QString &aTypeName, const QString &aTemplate);
};

// DDL text from type templates; each statement runs on its own through the model's ExecStatement,
// never split. Identifiers go through the model's QuoteName (without a model, as written).
class TMavDefaultProperties : public TMavTableProperties
{
public:
    explicit TMavDefaultProperties(TMavDBModel *aModel);

    // "CREATE INDEX %s ON %s(%s);"
    virtual QString GetSQLCreateIndex(TMavIndexFields *aIndex);
    // Name, blank, type text, " NOT NULL" when NotNull.
    virtual QString GetSQLCreateField(TMavTableField *aField);
    virtual std::unique_ptr<TStringList> GetSQLCreateTable();
    virtual std::unique_ptr<TStringList> GetSQLDropTable();
    virtual std::unique_ptr<TStringList> GetSQLDropIndex(TMavIndexFields *aIndex);
    void CreateTable() override;
    void CreateSecondaryIndex() override;
    void DropTable() override;

protected:
    // A name, and a table name, as the model writes them in statements.
    QString quote(const QString &aName) const;
    QString quoteTable(const QString &aTable) const;
};

class TMavInterbaseProperties : public TMavDefaultProperties
{
public:
    explicit TMavInterbaseProperties(TMavDBModel *aModel);
    // The table, then generator GEN_T and procedure SERIAL_T (T the upper-cased table name;
    // both names quoted).
    void CreateTable() override;
    // The table, the procedure (failure ignored) and the generator.
    void DropTable() override;
};

class TMavSybaseProperties : public TMavDefaultProperties
{
public:
    explicit TMavSybaseProperties(TMavDBModel *aModel);
};

// MS SQL Server: a column that allows nulls says " NULL".
class TMavSQLProperties : public TMavDefaultProperties
{
public:
    explicit TMavSQLProperties(TMavDBModel *aModel);
    QString GetSQLCreateField(TMavTableField *aField) override;
};

class TMavOracleProperties : public TMavDefaultProperties
{
public:
    explicit TMavOracleProperties(TMavDBModel *aModel);
};

class TMavParadoxProperties : public TMavDefaultProperties
{
public:
    explicit TMavParadoxProperties(TMavDBModel *aModel);
};

class TMavAccessProperties : public TMavDefaultProperties
{
public:
    explicit TMavAccessProperties(TMavDBModel *aModel);
};

class TMavMySQLProperties : public TMavDefaultProperties
{
public:
    explicit TMavMySQLProperties(TMavDBModel *aModel);
};

// SQLite layout and connection databases: an autoincrement column is its own
// INTEGER PRIMARY KEY AUTOINCREMENT (no second primary-key line); text compares without case.
class TMavSQLiteProperties : public TMavDefaultProperties
{
public:
    explicit TMavSQLiteProperties(TMavDBModel *aModel);
    std::unique_ptr<TStringList> GetSQLCreateTable() override;
};
