// Fields of a table.
#include "keldfields.h"

#include <QRegularExpression>

#include "codes.h"
#include "keldconnect.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbctrls.h"
#include "utbfields.h"

namespace
{

void report(const QString &aModule, const QString &aCode)
{
    KelError().ErrRaise(KelLiteType::Field, aModule, aCode, QString(), kelRaiseError);
}

void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

// A null item, a missing field, empty text and text that is no whole number all read as 0, so
// callers cannot tell "not set" from zero: "12" gives 12, "1.5" gives 0.
qint64 intOf(TKelItemObject *aItem, const QString &aName)
{
    TMavField *f = aItem ? aItem->GetFBN(aName) : nullptr;
    if (!f || f->GetValue().isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = f->GetValue().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

// FieldTypeStrT and FieldTypeStr are parallel tables, where the same index holds a type and its
// name. TKelDField::GetDataType reads them the other way round, so both must keep the same order
// and length.
QString FieldTypeTokelbStr(TMavFieldType aType)
{
    for (int i = 0; i < FieldTypeCount; ++i)
        if (FieldTypeStrT[i] == aType)
            return FieldTypeStr[i];
    return {};
}

// ---------------------------------------------------------------------------------------------
// TKelDFieldList

TKelDFieldList::TKelDFieldList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("FieldList"));
    TypeObject = KelLiteType::FieldList;
    ChildType = KelLiteType::Field;
    // The list names the item's class here, the one under which KelDeclareFieldTable declares the
    // table "tblfld".
    TblClass = std::type_index(typeid(TKelDField));
}

TKelItemObject *TKelDFieldList::Table()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp)) : nullptr;
}

// Works on the items already in the list: reported columns are matched to them by name, the
// missing ones are appended, and the positions are looked at last. A false answer to the "before"
// message skips all of it, the "after" message included.
void TKelDFieldList::LoadFields()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list || !SendMessage(this, QStringLiteral("LoadFields"), atBefore))
        return;
    // The table's properties are asked of the server: a script or timer may free this list (or
    // its table, or their connection) meanwhile; then the merge ends without touching it.
    const TWatchedPtr<TKelObject> alive(Data);
    try {
        TKelItemObject *table = Table();
        auto *tableCommon =
            table ? dynamic_cast<TKelDTable *>(table->GetCBN(QStringLiteral("Table"))) : nullptr;
        TMavTableProperties *properties = tableCommon ? tableCommon->GetProperty() : nullptr;
        if (!alive)
            return;
        if (properties) {
            TMavIndexFields *primary = properties->Indexes->FindPrimaryIndex();
            for (TMavField *f : *properties->Fields) {
                auto *column = dynamic_cast<TMavTableField *>(f);
                // A column whose name is already in the list is passed over, so a stored row keeps
                // its own type, length and state even when the database reports others.
                if (!column || list->Find(QStringLiteral("name"), column->Name()))
                    continue;
                TKelItemObject *field = KelAddFoundItem(list, KelLiteType::Field);
                const TMavFieldType type = column->FieldType();
                // A type ordered after kft_smallint is not looked up and leaves "type" empty, but
                // the item is still added.
                const bool known = type <= kft_smallint;
                // Bit 0 of the state means NULL is allowed, bit 1 that the column belongs to the
                // primary key. A nullable column gets 1 and a required one 0; a key or autoinc
                // column gets 2, so bit 0 is off there even if the database does not report it as
                // NOT NULL.
                int state = column->NotNull ? 0 : 1;
                if (type == kft_autoinc || (primary && primary->FieldByName(column->Name())))
                    state = 2;
                field->GetFBN(QStringLiteral("name"))->SetValue(column->Name());
                field->GetFBN(QStringLiteral("type"))->SetValue(known ? FieldTypeTokelbStr(type) : QString());
                field->GetFBN(QStringLiteral("length"))->SetValue(QString::number(column->Length));
                field->GetFBN(QStringLiteral("scale"))->SetValue(QString::number(column->Scale));
                field->GetFBN(QStringLiteral("state"))->SetValue(QString::number(state));
                KelFoundItemDone(field);
            }
        }
    } catch (const std::exception &) {
        if (!alive)
            return;
        // The merge ends here; the items made so far stay.
    }
    SendMessage(this, QStringLiteral("LoadFields"), atAfter);
    // One item with a position above 0 is enough to leave all positions alone: 0, 2, 0 stays as it
    // is, while 0, 0, 0 becomes 1, 2, 3 in list order.
    bool positioned = false;
    for (int i = 0; i < list->Count() && !positioned; ++i)
        positioned = intOf(list->GetItem(i), QStringLiteral("posfld")) > 0;
    if (!positioned)
        for (int i = 0; i < list->Count(); ++i)
            if (TMavField *pos = list->GetItem(i)->GetFBN(QStringLiteral("posfld")))
                pos->SetValue(QString::number(i + 1));
}

bool TKelDFieldList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TKelItemObject *connection = Connection();
        TKelItemObject *table = Table();
        TMavSelector *select = GetLoadSelect();
        // Only rows of this connection and this table are selected, by the same two ids that
        // TKelDField writes on "Save". A missing connection or table is looked up as id 0, which
        // is also what the field stores in that case.
        select->Where->AddField(QStringLiteral("conlst"), kft_integer,
                                QString::number(connection ? connection->ID : 0));
        select->Where->AddField(QStringLiteral("tbllst"), kft_integer,
                                QString::number(table ? table->ID : 0));
        select->Order->AddField(QStringLiteral("posfld"), kft_integer, QStringLiteral("-1"));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        // The merge has to wait until the stored rows are loaded, because it finds out by name
        // which columns are already there. Run earlier, it would add every reported column again
        // beside its stored row.
        LoadFields();
        result = false;
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("name"))) {
        return false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDField

TKelDField::TKelDField(TKelObject *aObject, const QString &aName)
    : TKelCdbConItem(aObject, aName),
      m_null(std::make_unique<TMavStringField>(QStringLiteral("null"), kft_string))
{
    SetName(QStringLiteral("Field"));
    TypeObject = KelLiteType::Field;
    ChildType = 0;
}

TKelDField::~TKelDField() = default;

void TKelDField::New()
{
    TKelCdbConItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    i->GetFBN(QStringLiteral("name"))
        ->SetValue(i->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Field-")));
    // State 1 is bit 0 alone: a new field allows NULL and is not part of the key.
    i->GetFBN(QStringLiteral("state"))->SetValue(QStringLiteral("1"));
    i->GetFBN(QStringLiteral("length"))->SetValue(QStringLiteral("0"));
    i->GetFBN(QStringLiteral("scale"))->SetValue(QStringLiteral("0"));
    TKelListObject *list = i->ParentList();
    // The position is the parent list's count plus one: a list counting three fields gives 4, and
    // a field without a list gets 1.
    i->GetFBN(QStringLiteral("posfld"))->SetValue(QString::number((list ? list->Count() : 0) + 1));
    i->GetFBN(QStringLiteral("accept"))->SetValue(QStringLiteral("0"));
}

QString TKelDField::GetCaption()
{
    TKelItemObject *i = item();
    TMavField *name = i ? i->GetFBN(QStringLiteral("name")) : nullptr;
    return name ? name->GetValue() : QString();
}

// A missing or unreadable state counts as 0, so such a field is neither nullable nor a key. State
// 2 answers false for bit 0 and true for bit 1.
bool TKelDField::GetState(int aBit)
{
    return GetBit(int(intOf(item(), QStringLiteral("state"))), aBit);
}

void TKelDField::SetState(int aBit, bool aOn)
{
    TKelItemObject *i = item();
    TMavField *state = i ? i->GetFBN(QStringLiteral("state")) : nullptr;
    if (!state)
        return;
    // On an autoinc field a request to clear bit 1 is turned into one to set it. Bit 0 is not
    // affected by the type here.
    TMavField *type = i->GetFBN(QStringLiteral("type"));
    if (type && type->GetValue() == QStringLiteral("autoinc") && aBit == 1)
        aOn = true;
    const int current = int(intOf(i, QStringLiteral("state")));
    const int wanted = SetBit(current, aBit, aOn);
    // An unchanged state is not written, so a call that alters nothing, such as a repeated one
    // from ChangeField, leaves the field untouched.
    if (wanted != current)
        state->SetInteger(wanted);
}

// The comparison is exact, case included: a "type" that differs from the table's spelling only in
// case gives kft_none, just as a missing item or field does.
TMavFieldType TKelDField::GetDataType()
{
    TKelItemObject *i = item();
    TMavField *type = i ? i->GetFBN(QStringLiteral("type")) : nullptr;
    if (type)
        for (int k = 0; k < FieldTypeCount; ++k)
            if (FieldTypeStr[k] == type->GetValue())
                return FieldTypeStrT[k];
    return kft_none;
}

// Keeps two rules while a field is edited: autoinc implies the primary key, and a key column does
// not allow NULL. If a nullable field with state 1 becomes autoinc, bit 1 makes it 3; when
// ChangeField is then called for "state", bit 0 is cleared and 2 remains.
void TKelDField::ChangeField(TMavField *aField)
{
    TKelCdbConItem::ChangeField(aField);
    if (!aField)
        return;
    if (aField->Name() == QStringLiteral("type") && aField->GetValue() == QStringLiteral("autoinc"))
        SetState(1, true);
    else if (aField->Name() == QStringLiteral("state") && GetState(1) && GetState(0))
        SetState(0, false);
}

// Looks the field's type name up among the data types that the connection offers. Without a
// connection, a type list or a "type" field the result is null, and the callers then have no
// dialect text to work with.
TKelItemObject *TKelDField::findDataType()
{
    TKelDConnect *connect = KelConnectOf(Connection());
    TKelListObject *types = connect ? connect->GetDataTypes() : nullptr;
    TKelItemObject *i = item();
    TMavField *type = i ? i->GetFBN(QStringLiteral("type")) : nullptr;
    return types && type ? types->Find(QStringLiteral("name"), type->GetValue()) : nullptr;
}

// The name "null", in any case, is answered from the data type: its "ddlnull" text when bit 0 is
// set, otherwise "ddlnotnull". Without a data type the base class looks the name up.
TMavField *TKelDField::GetVariable(const QString &aName)
{
    if (aName.toLower() == QStringLiteral("null")) {
        if (TKelItemObject *dataType = findDataType()) {
            TMavField *text =
                dataType->GetFBN(GetState(0) ? QStringLiteral("ddlnull") : QStringLiteral("ddlnotnull"));
            // The same m_null object is returned each time and stays owned by this field, so a
            // caller must read the value before the next request overwrites it.
            m_null->SetValue(text ? text->GetValue() : QString());
            return m_null.get();
        }
    }
    return TKelCdbConItem::GetVariable(aName);
}

// Gets the line by putting this one column into a temporary table description and asking the
// generator for its SQL. Empty text means that this way is not open, and GetDDL then goes on with
// the dialect's template.
QString TKelDField::generatorLine()
{
    TKelItemObject *i = item();
    TKelItemObject *connection = Connection();
    TKelDConnect *connect = KelConnectOf(connection);
    TMavField *model = connection ? connection->GetFBN(QStringLiteral("model")) : nullptr;
    if (!i || !connect || !model || connect->GetSQLType() != mtTable)
        return {};
    const TMavTablePropertiesClass make = GetPropertiesClass(model->GetValue().toUpper());
    const TMavFieldType type = GetDataType();
    // Besides an unknown type name this turns away whatever is ordered after kft_none, so the
    // order of the type enumeration matters here.
    if (!make || type >= kft_none)
        return {};
    // Without an open connection, a model of the connection's kind that is not opened quotes
    // the names as the open one will.
    std::unique_ptr<TMavDBModel> unopened;
    TMavDBModel *quoting = connect->Connect.get();
    const int entry = ModelList().IndexOf(model->GetValue());
    if (!quoting && entry >= 0 && ModelList().GetItem(entry)->ModelClass) {
        unopened = ModelList().GetItem(entry)->ModelClass(nullptr);
        quoting = unopened.get();
    }
    // The generator is handed a bare pointer to the model, which may be the one held by unopened.
    // That variable is declared before this one and so is destroyed after it; swapping the
    // declarations would leave the generator with a freed model.
    std::unique_ptr<TMavTableProperties> properties = make(quoting);
    auto *generator = dynamic_cast<TMavDefaultProperties *>(properties.get());
    if (!generator)
        return {};
    TMavTableField *column = generator->Fields->AddField(i->GetFBN(QStringLiteral("name"))->GetValue(), type,
                                                         int(intOf(i, QStringLiteral("length"))),
                                                         int(intOf(i, QStringLiteral("scale"))));
    // The inverse of bit 0 is passed: state 1 passes false, states 0 and 2 pass true.
    // TKelDFileTable::createTable does the same, so the line shown and the table made agree.
    column->SetNull(!GetState(0));
    return generator->GetSQLCreateField(column).trimmed();
}

// Walks from the connection to its dialect, the dialect's DDL list and the entry named "Create
// Table". Any step that finds nothing gives empty text, with which DialectQuote falls back to '"'.
QString TKelDField::createTableScript()
{
    TKelDConnect *connect = KelConnectOf(Connection());
    TKelListObject *parts = connect ? connect->GetDialect() : nullptr;
    auto *ddls = parts ? dynamic_cast<TKelListObject *>(parts->GetObjectByType(KelLiteType::DDLList, owDown))
                       : nullptr;
    TKelItemObject *create =
        ddls ? ddls->Find(QStringLiteral("name"), QStringLiteral("Create Table")) : nullptr;
    TMavField *script = create ? create->GetFBN(QStringLiteral("ddl")) : nullptr;
    return script ? script->GetValue() : QString();
}

QChar TKelDField::DialectQuote()
{
    // The shipped dialects' scripts quote names in their QuoteName function: the line takes the
    // character that function writes, '"' when the dialect has none.
    static const QRegularExpression quoteName(
        QStringLiteral("function\\s+QuoteName\\b[\\s\\S]*?Result\\s*:=\\s*'([^'])'"),
        QRegularExpression::CaseInsensitiveOption);
    // The match takes the first assignment to Result after the QuoteName header that starts with a
    // single quoted character: Result := '`' + aName gives a backtick. A script whose function
    // starts its result otherwise may not match, and then '"' is used.
    const QRegularExpressionMatch m = quoteName.match(createTableScript());
    return m.hasMatch() ? m.captured(1).at(0) : QChar(u'"');
}

QString TKelDField::QuoteDialectName(const QString &aName)
{
    return QuoteIdentifier(aName, DialectQuote());
}

QString TKelDField::GetDDL()
{
    TKelItemObject *i = item();
    if (!i)
        return {};
    // The generator's line has precedence, and the data type's template is filled in only when
    // that line is empty. Changes to the template therefore do not show on a connection for which
    // the generator answers.
    const QString generated = generatorLine();
    if (!generated.isEmpty())
        return generated + QStringLiteral("\r\n");
    TKelItemObject *dataType = findDataType();
    TMavField *ddl = dataType ? dataType->GetFBN(QStringLiteral("ddl")) : nullptr;
    if (!ddl)
        return {};
    QString text = ddl->GetValue();
    // A length of 0 or less means that no size was given, and the template is changed before any
    // of its variables are replaced.
    if (GetDataType() == kft_float && intOf(i, QStringLiteral("length")) <= 0)
        text = UnsizedFloatTemplate(text);
    TMavField *name = i->GetFBN(QStringLiteral("name"));
    const QString quotedName = QuoteDialectName(name ? name->GetValue() : QString());
    TTbReplaceObject replacer;
    // "name" is handled apart because the item's own variable would put the name in without
    // quotes, and "null" because its text depends on the state bit. Other names are looked up in
    // lower case, and one that is not found is replaced by nothing. The lambda holds quotedName by
    // reference, so Execute must run before this method returns.
    replacer.OnReplace = [this, i, &quotedName](const QString &aName, QString &aRequest) {
        if (aName.compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) {
            aRequest = quotedName;
            return;
        }
        TMavField *value = aName.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0
                               ? GetVariable(QStringLiteral("null"))
                               : i->GetVariables(aName.toLower());
        aRequest = value ? value->GetValue() : QString();
    };
    replacer.SourceLines.SetText(text);
    replacer.Execute();
    return replacer.ResultLines.Text();
}

bool TKelDField::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    // The key bit is set ahead of the base class call, so the base already finds the corrected
    // state when it applies the edit.
    if (i && aMessage == QStringLiteral("ApplyEdit") && aTime == atNow && GetDataType() == kft_autoinc)
        SetState(1, true);
    // The owners' ids are put into the row before the base class handles "Save". TKelDFieldList
    // selects its rows by these two columns, so a row saved without them would not be found when
    // the list is loaded again.
    if (i && aMessage == QStringLiteral("Save") && aTime == atBefore) {
        TKelItemObject *connection = Connection();
        TKelItemObject *table =
            Data->GetObjectByType(KelLiteType::Table, owUp)
                ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp))
                : nullptr;
        if (TMavField *f = i->GetFBN(QStringLiteral("conlst")))
            f->SetValue(QString::number(connection ? connection->ID : 0));
        if (TMavField *f = i->GetFBN(QStringLiteral("tbllst")))
            f->SetValue(QString::number(table ? table->ID : 0));
    }
    bool result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
    // The stage is not tested here, so the name and the type are checked whenever ApplyEdit
    // arrives, each time after the base class has handled it.
    if (i && aMessage == QStringLiteral("ApplyEdit")) {
        if (!FilledStr(i->GetFBN(QStringLiteral("name")) ? i->GetFBN(QStringLiteral("name"))->GetValue()
                                                         : QString())) {
            report(Name, QStringLiteral("field_name_filled"));
            result = false;
        }
        if (!FilledStr(i->GetFBN(QStringLiteral("type")) ? i->GetFBN(QStringLiteral("type"))->GetValue()
                                                         : QString())) {
            report(Name, QStringLiteral("field_type_filled"));
            result = false;
        }
    }
    return result;
}

// Moves by exchanging places with the item aStep away, so the other items keep their positions. An
// item not in its list, or a step past either end, changes nothing.
void TKelDField::move(int aStep)
{
    TKelItemObject *i = item();
    TKelListObject *list = i ? i->ParentList() : nullptr;
    if (!list)
        return;
    const int at = list->IndexOf(i);
    const int other = at + aStep;
    if (at < 0 || other < 0 || other >= list->Count())
        return;
    TKelItemObject *neighbour = list->GetItem(other);
    // Only the two Order values are exchanged: items with orders 2 and 3 end up with 3 and 2.
    const qint64 myOrder = i->Order->GetInteger();
    i->Order->SetInteger(neighbour->Order->GetInteger());
    neighbour->Order->SetInteger(myOrder);
    for (TKelItemObject *moved : {i, neighbour}) {
        // The position is copied from Order so that both agree after the move, and each of the two
        // items is marked as changed because the neighbour's row differs now as well.
        if (TMavField *pos = moved->GetFBN(QStringLiteral("posfld")))
            pos->SetValue(QString::number(moved->Order->GetInteger()));
        moved->SetChanged(true);
    }
    // Sorting by the exchanged positions puts the two in each other's place.
    auto sortFields = std::make_unique<TMavFields>();
    sortFields->AddField(QStringLiteral("posfld"), kft_integer, QStringLiteral("-1"));
    // The list's own sort order is set aside for this one sort and put back afterwards, so that
    // later sorts follow the order the list had before.
    std::unique_ptr<TMavFields> previous = std::move(list->SortFields);
    list->SortFields = std::move(sortFields);
    list->Sort();
    list->SortFields = std::move(previous);
}

void TKelDField::ToUp()
{
    move(-1);
}

void TKelDField::ToDown()
{
    move(1);
}

void KelDeclareFieldTable()
{
    // Declaring again is harmless: once the class has its table, or while there is no Properties
    // object, the call returns without doing anything.
    if (!Properties || Properties->TblClass->FindByClass(typeid(TKelDField)))
        return;
    TMavTableFields *t =
        Properties->TblClass->CreateTblDef<TKelDField>(QStringLiteral("tblfld"))->GetTableFields();
    addColumn(t, QStringLiteral("ident"), kft_autoinc);
    // These two columns hold the ids of the owning connection and table, written by TKelDField on
    // "Save" and used by the field list to select its rows.
    addColumn(t, QStringLiteral("conlst"), kft_integer);
    addColumn(t, QStringLiteral("tbllst"), kft_integer);
    addColumn(t, QStringLiteral("name"), kft_string, 20);
    addColumn(t, QStringLiteral("type"), kft_string, 20);
    addColumn(t, QStringLiteral("defval"), kft_string, 80);
    addColumn(t, QStringLiteral("reserved1"), kft_string, 40);
    addColumn(t, QStringLiteral("reserved2"), kft_string, 40);
    addColumn(t, QStringLiteral("state"), kft_integer);
    addColumn(t, QStringLiteral("length"), kft_integer);
    addColumn(t, QStringLiteral("scale"), kft_integer);
    addColumn(t, QStringLiteral("origin"), kft_string, 20);
    addColumn(t, QStringLiteral("posfld"), kft_integer);
    addColumn(t, QStringLiteral("accept"), kft_integer);
    addColumn(t, QStringLiteral("descpt"), kft_memo);
}

void KelRegisterFields(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMField>(aHandle, aName);
    RegisterMethodClass<TKelMFieldList>(aHandle, aName);
    // Registering the methods also declares the table in which their rows are kept; the
    // declaration guards itself against a second call.
    KelDeclareFieldTable();
}
