// Data types of a dialect (plug-in kelDialect): per field type name a column template with the
// placeholders %NAME%, %LENGTH%, %SCALE% and %NULL%, default length and scale, and the texts
// for NULL and NOT NULL; kept in table "ddltyp" of the static layout database.
#pragma once

#include "kelddialect.h"

// A data type's values.
struct TKelDataTypeDefault {
    QString Name;
    QString DDL;
    int DefLength = 0;
    int DefScale = 0;
    QString DDLNull;
    QString DDLNotNull = QStringLiteral("NOT NULL");
};

// The ten data types every dialect has, in the order they are made.
const QList<TKelDataTypeDefault> &KelDefaultDataTypes();

// The data types of one dialect (type 62): rows of "ddltyp" of that dialect.
class TKelDDataTypeList : public TKelCdbList
{
public:
    explicit TKelDDataTypeList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("DataTypes"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// One data type (type 63): "name", "ddl", "deflength", "defscale", "ddlnull", "ddlnotnull".
class TKelDDataType : public TKelCdbItem
{
public:
    explicit TKelDDataType(TKelObject *aData);
    // Empty name, template and NULL text; length 20, scale 2; "NOT NULL".
    void New() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelMDDataTypeList : public TKelMDialectMethod<TKelDDataTypeList>
{
public:
    TKelMDDataTypeList() : TKelMDialectMethod(QStringLiteral("DataTypeList"), KelLiteType::DataTypeList) {}
};

class TKelMDDataType : public TKelMDialectMethod<TKelDDataType>
{
public:
    TKelMDDataType() : TKelMDialectMethod(QStringLiteral("DataTypeItem"), KelLiteType::DataType) {}
};

// Registers the data-type factories and declares "ddltyp".
void RegisterKelddialect_datatypes(TKelHandle aHandle);
