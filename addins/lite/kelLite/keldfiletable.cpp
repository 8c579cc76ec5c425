// Table creation on file and other models through the model's DDL generator.
#include "keldfiletable.h"

#include "keldconnect.h"
#include "keldfields.h"
#include "keldsqltable.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "rtlformat.h"
#include "udbddl.h"
#include "utbfields.h"

namespace
{

const QString moduleName = QStringLiteral("CustomListObject");

void report(const QString &aModule, const QString &aCode, const QString &aMessage = {})
{
    KelError().ErrRaise(KelLiteType::Table, aModule, aCode, aMessage, kelRaiseError);
}

// A missing field reads as empty text, which toInt later turns into 0. The item itself must not be
// null.
QString text(TKelItemObject *aItem, const char *aField)
{
    TMavField *field = aItem->GetFBN(QLatin1String(aField));
    return field ? field->GetValue() : QString();
}

} // namespace

TKelDFileTable::TKelDFileTable(TKelObject *aObject, const QString &aName) : TKelDConItem(aObject, aName)
{
    SetName(QStringLiteral("FileTable"));
    TypeObject = KelLiteType::Table;
    ChildType = KelLiteType::TableDirList;
}

void TKelDFileTable::CreateVariables()
{
    TKelDConItem::CreateVariables();
    KelAddTableDDLVariables(this);
}

// The variable is computed before the base class is asked for it, so the lookup returns the value
// of this moment and not that of an earlier request.
TMavField *TKelDFileTable::GetVariable(const QString &aName)
{
    KelComputeTableDDLVariable(this, aName);
    return TKelDConItem::GetVariable(aName);
}

bool TKelDFileTable::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    bool result = TKelDConItem::SendMessage(aSender, aMessage, aTime);
    if (aTime != atBefore)
        return result;
    // The work stands to the left of && on purpose: the table is created or dropped even when the
    // base class answered false, and the result is true only if both succeeded. With the operands
    // swapped, a false from the base would skip the work.
    if (aMessage == QStringLiteral("CreateTable"))
        result = createTable() && result;
    else if (aMessage == QStringLiteral("DropTable"))
        result = dropTable() && result;
    return result;
}

// Shared first half of creating and dropping: finds the connection, opens it if need be and
// returns a generator that carries the table's name but no columns. Callers take null as "stop"
// and report nothing more themselves, since what needs reporting is reported here under
// aErrorCode.
std::unique_ptr<TMavTableProperties> TKelDFileTable::generator(const QString &aErrorCode)
{
    auto *connection = dynamic_cast<TKelItemObject *>(Connection());
    if (!connection) {
        report(Name, QStringLiteral("connect_not_exists"));
        return nullptr;
    }
    TKelDConnect *connect = KelConnectOf(connection);
    const QString caption = connect ? connect->GetCaption() : QString();
    // Opening the connection may wait on the server: a script or timer may free this table (or
    // the connection) meanwhile, and then it is touched no more.
    const TWatchedPtr<TKelObject> alive(Data);
    TMavDBModel *model = connect ? connect->GetConnect() : nullptr;
    // The object is gone, so there is nothing left to report on; Name and Data must not be read
    // any more.
    if (!alive)
        return nullptr;
    if (!model) {
        // A failed open is reported already; a cancelled login is not, but nothing was done.
        if (!KelError().ErrExcept())
            report(moduleName, aErrorCode,
                   Format(KelTextOr(QStringLiteral("keldconnect.not_connected"),
                                    QStringLiteral("%s is not connected")),
                          {caption}));
        return nullptr;
    }
    TMavTablePropertiesClass make = GetPropertiesClass(model->ModelName);
    if (!make) {
        report(moduleName, aErrorCode,
               Format(QStringLiteral("The model %s has no table generator"), {model->ModelName}));
        return nullptr;
    }
    // The generator works on the connection's model without owning it, so it is meant for use
    // within the calling method and not to be kept.
    std::unique_ptr<TMavTableProperties> properties = make(model);
    properties->Fields->Clear();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    // The name without owner: file models know no owners.
    properties->SetTableName(item ? text(item, "name") : QString());
    return properties;
}

// Builds the whole description from the table's field list first and runs CreateTable once at the
// end, so a failure in the loop leaves the database unchanged.
bool TKelDFileTable::createTable()
{
    std::unique_ptr<TMavTableProperties> properties = generator(QStringLiteral("cannot_create_table"));
    if (!properties)
        return false;
    auto *table = Data ? dynamic_cast<TKelDTable *>(Data->GetCBN(QStringLiteral("Table"))) : nullptr;
    TKelListObject *fields = table ? table->FieldDefs() : nullptr;
    TMavIndexFields *primary = nullptr;
    try {
        for (int i = 0; fields && i < fields->Count(); ++i) {
            TKelItemObject *item = fields->GetItem(i);
            auto *field = dynamic_cast<TKelDField *>(item->GetCBN(QStringLiteral("Field")));
            const TMavFieldType type = field ? field->GetDataType() : kft_none;
            const QString name = text(item, "name");
            // One field without a known type stops the whole creation, instead of yielding a table
            // that silently lacks a column. The message names the field and the type text that was
            // not recognised.
            if (type == kft_none)
                Abort(Format(QStringLiteral("The field %s has no known data type (\"%s\")"),
                             {name, text(item, "type")}));
            TMavTableField *column = properties->Fields->AddField(name, type, text(item, "length").toInt(),
                                                                  text(item, "scale").toInt());
            // The key and the required columns go with the table: a table made without its
            // key could not have its rows changed in the data viewer.
            const int state = text(item, "state").toInt();
            column->SetNull(!(state & 1));
            if (state & 2) {
                // The primary index is made when the first key column turns up, and later key
                // columns join it in list order. Fields a, b and c with states 2, 2 and 1 give the
                // key (a, b) and a nullable c; without any key column no index is made.
                if (!primary)
                    primary = properties->Indexes->AddIndex(QString(), properties->TableName, {ixPrimary});
                primary->Add(name);
            }
        }
        properties->CreateTable();
    } catch (const std::exception &e) {
        report(moduleName, QStringLiteral("cannot_create_table"), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Only the table's name is needed here, so the generator is used as it comes, without columns.
bool TKelDFileTable::dropTable()
{
    std::unique_ptr<TMavTableProperties> properties = generator(QStringLiteral("cannot_drop_table"));
    if (!properties)
        return false;
    try {
        properties->DropTable();
    } catch (const std::exception &e) {
        report(moduleName, QStringLiteral("cannot_drop_table"), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TKelMFileTable

TKelMFileTable::TKelMFileTable()
{
    SetName(QStringLiteral("FileTable"));
    TypeObject = KelLiteType::Table;
}

std::unique_ptr<TKelCommon> TKelMFileTable::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDFileTable>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

// Offered only where the object's connection has a known kind other than SQL. The base class test
// comes first, so the kind is not looked up for an object that is refused anyway.
bool TKelMFileTable::CanCreateTo(TKelObject *aObject)
{
    if (!TKelMethod::CanCreateTo(aObject))
        return false;
    const TDBModelType kind = KelTableConnectionKind(aObject);
    return kind != mtNone && kind != mtSQL;
}

void KelRegisterFileTable(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMFileTable>(aHandle, aName);
}
