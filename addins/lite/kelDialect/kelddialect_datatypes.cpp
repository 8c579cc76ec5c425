// Data types of a dialect.
#include "kelddialect_datatypes.h"

#include "keluglobal.h"
#include "udbtools.h"

namespace
{

// Case does not matter in message names, so "load" and "LOAD" both match "Load".
bool isMessage(const QString &aMessage, const char *aName)
{
    return aMessage.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
}

// The NULL text stays empty and the NOT NULL text is fixed here. For the server dialects,
// dataTypes in kelddialect_engines.cpp copies these rows and puts in the server's own template and
// NULL text.
TKelDataTypeDefault dataType(const char *aName, const char *aDDL, int aLength, int aScale)
{
    return {QString::fromLatin1(aName), QString::fromLatin1(aDDL), aLength, aScale, QString(),
            QStringLiteral("NOT NULL")};
}

} // namespace

const QList<TKelDataTypeDefault> &KelDefaultDataTypes()
{
    // Built on the first call and shared from then on. The order is part of the contract: the
    // engine dialects lay their templates over these rows by position, so a row inserted in the
    // middle would give the later types the wrong DDL.
    static const QList<TKelDataTypeDefault> types = {
        dataType("string", "%NAME% CHAR(%LENGTH%) %NULL%", 20, 0),
        dataType("autoinc", "%NAME% INTEGER %NULL%", 0, 0),
        dataType("smallint", "%NAME% SMALLINT %NULL%", 0, 0),
        dataType("integer", "%NAME% INTEGER %NULL%", 0, 0),
        dataType("float", "%NAME% DEC(%LENGTH%, %SCALE%) %NULL%", 9, 2),
        dataType("memo", "%NAME% TEXT %NULL%", 1, 0),
        dataType("boolean", "%NAME% INTEGER %NULL%", 0, 0),
        dataType("date", "%NAME% DATETIME %NULL%", 0, 0),
        dataType("datetime", "%NAME% DATETIME %NULL%", 0, 0),
        dataType("stream", "%NAME% IMAGE %NULL%", 1, 0),
    };
    return types;
}

// ---------------------------------------------------------------------------------------------
// TKelDDataTypeList

TKelDDataTypeList::TKelDDataTypeList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("DataTypeList"))
{
    TypeObject = KelLiteType::DataTypeList;
    ChildType = KelLiteType::DataType;
    TblClass = std::type_index(typeid(TKelDDataType));
}

bool TKelDDataTypeList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // After a load the standard types that the list lacks are added, so a list with just "string"
    // and "memo" stored gains eight rows. This branch ends with false and does not go on to
    // KelDialectPartListMessage, which gets the other messages.
    if (aTime == atAfter && isMessage(aMessage, "Load")) {
        if (auto *list = dynamic_cast<TKelListObject *>(Data)) {
            for (const TKelDataTypeDefault &type : KelDefaultDataTypes()) {
                if (list->Find(QStringLiteral("name"), type.Name))
                    continue; // a stored data type keeps its values
                TKelItemObject *item = list->AddItemType(KelLiteType::DataType);
                item->BeginEdit();
                item->GetFBN(QStringLiteral("name"))->SetString(type.Name);
                item->GetFBN(QStringLiteral("ddl"))->SetString(type.DDL);
                item->GetFBN(QStringLiteral("deflength"))->SetString(QString::number(type.DefLength));
                item->GetFBN(QStringLiteral("defscale"))->SetString(QString::number(type.DefScale));
                item->GetFBN(QStringLiteral("ddlnull"))->SetString(type.DDLNull);
                item->GetFBN(QStringLiteral("ddlnotnull"))->SetString(type.DDLNotNull);
                item->ApplyEdit();
            }
            // The missing rows were made in default order; one sort at the end puts them by name
            // among the stored ones.
            KelDialectSortByName(list);
        }
        return false;
    }
    return KelDialectPartListMessage(this, aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelDDataType

TKelDDataType::TKelDDataType(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("DataTypeItem"))
{
    TypeObject = KelLiteType::DataType;
}

void TKelDDataType::New()
{
    // The base class goes first, so that the values below replace whatever it set in these fields.
    TKelCdbItem::New();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    // Length 20 and scale 2 are starting values for a type the user adds; the standard types get
    // theirs from KelDefaultDataTypes in the Load branch above.
    const std::pair<const char *, const char *> values[] = {{"name", ""},      {"ddl", ""},
                                                            {"ddlnull", ""},   {"deflength", "20"},
                                                            {"defscale", "2"}, {"ddlnotnull", "NOT NULL"}};
    for (const auto &[field, value] : values)
        if (TMavField *f = item->GetFBN(QLatin1String(field)))
            f->SetValue(QLatin1String(value));
}

bool TKelDDataType::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The shared part handler sees the message before the base class does, but the caller gets the
    // base class's answer.
    KelDialectPartItemMessage(Data, aMessage, aTime);
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

void RegisterKelddialect_datatypes(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMDDataType>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDDataTypeList>(aHandle, kelDialectLibraryName);
    // The table is declared once: a second registration finds the class already defined and adds
    // no columns. Without Properties just the two factories are registered.
    if (Properties && !Properties->TblClass->FindByClass(typeid(TKelDDataType))) {
        TMavTableFields *columns =
            Properties->TblClass->CreateTblDef<TKelDDataType>(QStringLiteral("ddltyp"))->TableFields();
        columns->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
        columns->AddField(QStringLiteral("ddlsrv"), kft_integer, 0, 0);
        columns->AddField(QStringLiteral("name"), kft_string, 40, 0);
        columns->AddField(QStringLiteral("ddl"), kft_string, 40, 0);
        columns->AddField(QStringLiteral("deflength"), kft_integer, 0, 0);
        columns->AddField(QStringLiteral("defscale"), kft_integer, 0, 0);
        columns->AddField(QStringLiteral("ddlnull"), kft_string, 20, 20);
        columns->AddField(QStringLiteral("ddlnotnull"), kft_string, 20, 20);
    }
}
