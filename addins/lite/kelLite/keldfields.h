// Fields of a table: the field list (type 111) merges the rows of the layout table "tblfld" with
// the columns the database reports; a field "Field" (type 112) carries what DDL needs (type name,
// length, scale, NULL and primary-key bits, position) and turns itself into one DDL line through
// the connection's dialect.
#pragma once

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"
#include "utbfields.h"

class TKelDFieldList : public TKelCdbConList
{
public:
    TKelDFieldList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("FieldList"); }
    TKelItemObject *Connect() { return Connection(); }
    // The table object above (type 107); nullptr when none.
    TKelItemObject *Table();
    // Adds an item, not yet stored and not counted as a change, for every column the database
    // reports that has no stored row; numbers the positions when none is set.
    void LoadFields();
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDField : public TKelCdbConItem
{
public:
    TKelDField(TKelObject *aObject, const QString &aName);
    ~TKelDField() override;

    void New() override;
    QString GetCaption() override;
    TMavField *GetVariable(const QString &aName) override;
    void ChangeField(TMavField *aField) override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    TKelItemObject *GetConnect() { return Connection(); }
    bool GetState(int aBit);
    // Bit 1 (primary key) stays set on an autoinc field.
    void SetState(int aBit, bool aOn);
    // The type whose name equals "type"; kft_none when none does.
    TMavFieldType GetDataType();
    // The field's column line in CREATE TABLE (ending with CR LF), as the table is made: on file
    // models with a DDL generator (SQLite) the generator's line; otherwise the dialect's data type
    // named like "type", the name quoted as the dialect's scripts quote it and a float without
    // length as DOUBLE PRECISION. Empty without dialect or data type; EAbort for a name holding
    // NUL, CR or LF.
    QString GetDDL();
    void ToUp();
    void ToDown();

    // The quote character of the dialect's scripts for names ('"' when they show none).
    QChar DialectQuote();
    // A column name as the dialect's scripts quote it: as it stands (the engine's own name),
    // once, inner quotes doubled.
    QString QuoteDialectName(const QString &aName);

private:
    QString generatorLine();
    TKelItemObject *item() const { return dynamic_cast<TKelItemObject *>(Data); }
    TKelItemObject *findDataType();
    QString createTableScript();
    void move(int aStep);
    std::unique_ptr<TMavField> m_null; // the "null" variable: the data type's NULL text
};

// The name of a field type from the shared name table; empty for a type not in it.
QString FieldTypeTokelbStr(TMavFieldType aType);

class TKelMFieldList : public TKelLiteMethod<TKelDFieldList>
{
public:
    TKelMFieldList() : TKelLiteMethod(QStringLiteral("FieldList"), KelLiteType::FieldList) {}
};

class TKelMField : public TKelLiteMethod<TKelDField>
{
public:
    TKelMField() : TKelLiteMethod(QStringLiteral("Field"), KelLiteType::Field) {}
};

void KelDeclareFieldTable();
void KelRegisterFields(TKelHandle aHandle, const QString &aName);
