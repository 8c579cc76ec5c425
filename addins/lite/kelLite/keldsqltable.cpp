// Table creation on SQL servers from the dialect's DDL templates.
#include "keldsqltable.h"

#include "keldconnect.h"
#include "keldfields.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "keludbcon.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "rtlformat.h"

namespace
{

// Both names are in lower case because KelComputeTableDDLVariable lowers the requested name before
// it compares.
const QString fieldsName = QStringLiteral("fields");
const QString primaryName = QStringLiteral("primary");
const QString lineBreak = QStringLiteral("\r\n");

// Reads aCommon->Name, so the behaviour must still be alive; the report after a script run in
// runTemplate therefore goes to the error object directly with a copied name.
void report(TKelCommon *aCommon, const QString &aCode, const QString &aMessage = {})
{
    KelError().ErrRaise(KelLiteType::Table, aCommon->Name, aCode, aMessage, kelRaiseError);
}

// Adds the variable when it is missing, so the computed text finds a place even if
// KelAddTableDDLVariables has not run for this behaviour.
TMavField *variable(TKelCommon *aCommon, const QString &aName)
{
    TMavField *field = aCommon->GetVariables()->FieldByName(aName);
    return field ? field : aCommon->GetVariables()->AddField(aName, kft_string);
}

// The table's field list: that of its "Table" behaviour.
TKelListObject *fieldListOf(TKelObject *aTable)
{
    // The fields are reached through the "Table" behaviour of the same object. A null table, one
    // without that behaviour and one without a field list all give nullptr, which the caller
    // reports as one error.
    auto *table = aTable ? dynamic_cast<TKelDTable *>(aTable->GetCBN(QStringLiteral("Table"))) : nullptr;
    return table ? table->FieldDefs() : nullptr;
}

} // namespace

TDBModelType KelTableConnectionKind(TKelObject *aObject)
{
    TKelObject *connection = aObject ? aObject->GetObjectByType(KelLiteType::Connect, owUp) : nullptr;
    TKelDConnect *connect = KelConnectOf(dynamic_cast<TKelItemObject *>(connection));
    return connect ? connect->GetSQLType() : mtNone;
}

void KelAddTableDDLVariables(TKelCommon *aCommon)
{
    aCommon->GetVariables()->AddField(fieldsName, kft_string);
    aCommon->GetVariables()->AddField(primaryName, kft_string);
}

void KelComputeTableDDLVariable(TKelCommon *aCommon, const QString &aName)
{
    // Any other name leaves here, before the field list is looked for, so reading an unrelated
    // variable of a table without fields raises no error.
    const QString name = aName.toLower();
    if (name != fieldsName && name != primaryName)
        return;
    TKelListObject *fields = fieldListOf(aCommon->Data);
    if (!fields) {
        report(aCommon, QStringLiteral("field_list_not_exists"));
        return;
    }
    QString text;
    if (name == fieldsName) {
        // If GetDDL gives "ID INT" and "NR INT", each with a line break behind it, the text
        // becomes "ID INT", a comma, CR LF and "NR INT", with no comma or line break at the end.
        for (int i = 0; i < fields->Count(); ++i) {
            auto *field = dynamic_cast<TKelDField *>(fields->GetItem(i)->GetCBN(QStringLiteral("Field")));
            // Leaving here skips the SetValue at the end, so a half-built list never reaches the
            // variable. The columns gathered so far go along as the message and show how far the
            // loop came.
            if (!field) {
                report(aCommon, QStringLiteral("field_modul_not_exists"), text);
                return;
            }
            QString line = field->GetDDL();
            if (line.size() > 2)
                line.chop(2); // the line break
            // The separator goes before each line but the first, which is why the last column has
            // no comma after it; the key clause brings its own.
            if (i > 0)
                text += u',' + lineBreak;
            text += line;
        }
    } else {
        QStringList keys;
        // Bit 2 of "state" marks a key field: state 3 is taken, state 1 is not. The keys keep the
        // order of the field list. A field without its "Field" behaviour is no error here, its
        // name just goes in without the dialect's quoting.
        for (int i = 0; i < fields->Count(); ++i) {
            TKelItemObject *item = fields->GetItem(i);
            TMavField *state = item->GetFBN(QStringLiteral("state"));
            TMavField *fieldName = item->GetFBN(QStringLiteral("name"));
            auto *field = dynamic_cast<TKelDField *>(item->GetCBN(QStringLiteral("Field")));
            if (state && fieldName && (state->GetValue().toInt() & 2))
                keys << (field ? field->QuoteDialectName(fieldName->GetValue()) : fieldName->GetValue());
        }
        // The clause begins with a comma so that it can directly follow the text of "fields". Keys
        // ID and NR, leaving quotes aside, give a comma, a line break and PRIMARY KEY(ID, NR).
        text = Format(QStringLiteral(", \r\nPRIMARY KEY(%s)"), {keys.join(QStringLiteral(", "))});
    }
    variable(aCommon, name)->SetValue(text);
}

// ---------------------------------------------------------------------------------------------
// TKelDSQLTable

TKelDSQLTable::TKelDSQLTable(TKelObject *aObject, const QString &aName) : TKelDConItem(aObject, aName)
{
    SetName(QStringLiteral("SQLTable"));
    TypeObject = KelLiteType::Table;
    ChildType = KelLiteType::TableDirList;
}

void TKelDSQLTable::CreateVariables()
{
    TKelDConItem::CreateVariables();
    KelAddTableDDLVariables(this);
}

TMavField *TKelDSQLTable::GetVariable(const QString &aName)
{
    // Must come before the base class's lookup, which then returns the variable with the text just
    // written.
    KelComputeTableDDLVariable(this, aName);
    return TKelDConItem::GetVariable(aName);
}

bool TKelDSQLTable::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    bool result = TKelDConItem::SendMessage(aSender, aMessage, aTime);
    if (aTime != atBefore)
        return result;
    // runTemplate stands left of the && so that the template runs even when the base class has
    // already answered false; the answer is true only if both succeed.
    if (aMessage == QStringLiteral("CreateTable"))
        result = runTemplate(QStringLiteral("Create Table"), QStringLiteral("cannot_create_table")) && result;
    else if (aMessage == QStringLiteral("DropTable"))
        result = runTemplate(QStringLiteral("Drop Table"), QStringLiteral("cannot_drop_table")) && result;
    return result;
}

// Looks up connection, dialect, DDL list and template in turn and stops at the first one missing,
// each with an error code of its own. aErrorCode is for the other cases: a refusal, an empty
// template and a failed run. True means that the script ran through.
bool TKelDSQLTable::runTemplate(const QString &aTemplate, const QString &aErrorCode)
{
    TKelItemObject *connection = dynamic_cast<TKelItemObject *>(Connection());
    if (!connection) {
        report(this, QStringLiteral("connect_not_exists"));
        return false;
    }
    {
        // Files the model neither makes nor drops: said, whatever the dialect would send.
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
        const QString refusal =
            KelTableDDLRefusal(connection, aTemplate, name ? name->GetValue() : QString());
        if (!refusal.isEmpty()) {
            report(this, aErrorCode, refusal);
            return false;
        }
    }
    TKelDConnect *connect = KelConnectOf(connection);
    TKelListObject *parts = connect ? connect->GetDialect() : nullptr;
    if (!parts) {
        report(this, QStringLiteral("dialect_not_exists"));
        return false;
    }
    auto *ddls = dynamic_cast<TKelListObject *>(parts->GetObjectByType(KelLiteType::DDLList, owDown));
    if (!ddls) {
        report(this, QStringLiteral("ddl_list_not_exists"));
        return false;
    }
    TKelItemObject *ddl = ddls->Find(QStringLiteral("name"), aTemplate);
    if (!ddl) {
        report(this, QStringLiteral("ddl_not_exists"), aTemplate);
        return false;
    }
    TMavField *text = ddl->GetFBN(QStringLiteral("ddl"));
    // An empty template would make nothing and say nothing: the user is told what is missing.
    if (!text || text->GetValue().trimmed().isEmpty()) {
        report(this, aErrorCode,
               Format(QStringLiteral("The dialect %s has no \"%s\" template"),
                      {KelItemValue(connection, QStringLiteral("dialect")), aTemplate}));
        return false;
    }
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->New();
    // Gives the script the table as its object, through which the template reaches "fields" and
    // "primary".
    macro->GetProcesor()->Data = Data;
    macro->Source->SetText(text->GetValue());
    QString failure;
    // Captures only the local string, not this, since the table may be gone when a line fails. If
    // several errors arrive, the last one is kept.
    macro->OnErrorLine = [&failure](TKelScriptMaker *, int, int, const QString &aMessage) {
        failure = aMessage;
    };
    // The script's statements wait on the server: a script or timer may free this table (with
    // its connection) meanwhile; past the run only locals are used then.
    const QString name = Name;
    if (macro->Execute())
        return true;
    // The server's (or the script's) message goes to the user, not only to the log.
    KelError().ErrRaise(KelLiteType::Table, name, aErrorCode, failure.isEmpty() ? aTemplate : failure,
                        kelRaiseError);
    // The caller, SendMessage, also touches nothing but its local result after this, which keeps
    // it valid for a table freed during the run.
    return false;
}

// ---------------------------------------------------------------------------------------------
// TKelMSQLTable

TKelMSQLTable::TKelMSQLTable()
{
    SetName(QStringLiteral("SQLTable"));
    TypeObject = KelLiteType::Table;
}

std::unique_ptr<TKelCommon> TKelMSQLTable::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDSQLTable>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

bool TKelMSQLTable::CanCreateTo(TKelObject *aObject)
{
    // The base class's own conditions come first. The connection kind then keeps "SQLTable" off
    // tables whose connection is of another kind or missing, where KelTableConnectionKind gives
    // mtNone.
    return TKelMethod::CanCreateTo(aObject) && KelTableConnectionKind(aObject) == mtSQL;
}

void KelRegisterSQLTable(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMSQLTable>(aHandle, aName);
}
