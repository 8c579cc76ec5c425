// Stored SQL of a connection.
#include "keldsql.h"
#include "keludbcon.h"

#include "codes.h"
#include "keldconnect.h"
#include "kelddata.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "rtlformat.h"
#include "tbctrls.h"

const QString KelTemporalySQL = QStringLiteral("Temporaly SQL");

namespace
{

const QString lineBreak = QStringLiteral("\r\n");

void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

void setValue(TKelItemObject *aItem, const QString &aField, const QString &aValue)
{
    if (TMavField *f = aItem ? aItem->GetFBN(aField) : nullptr)
        f->SetValue(aValue);
}

// The lines of a history text, a carriage return inside a line splitting it.
QStringList historyLines(const QString &aText)
{
    TStringList lines;
    lines.SetText(aText);
    OneLineToStrings(lines);
    return lines.toQStringList();
}

} // namespace

QString KelSQLHistoryHeader(int aNumber)
{
    return Format(QStringLiteral("// **** OLDER SQL NO.%d **** //"), {aNumber});
}

// ---------------------------------------------------------------------------------------------
// TKelDSQLList

TKelDSQLList::TKelDSQLList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("SQLList"));
    TypeObject = KelLiteType::SQLList;
    ChildType = KelLiteType::SQL;
    TblClass = std::type_index(typeid(TKelDSQL));
}

bool TKelDSQLList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TKelItemObject *connection = Connect();
        TMavSelector *select = GetLoadSelect();
        select->Where->AddField(QStringLiteral("conlst"), kft_integer,
                                QString::number(connection ? connection->ID : 0));
        select->Where->AddField(QStringLiteral("tblact"), kft_integer, QStringLiteral("0"));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        auto *list = dynamic_cast<TKelListObject *>(Data);
        if (list && !list->Find(QStringLiteral("name"), KelTemporalySQL)) {
            TKelItemObject *scratch = list->AddItemType(KelLiteType::SQL);
            setValue(scratch, QStringLiteral("name"), KelTemporalySQL);
            scratch->Inserted = false;
            scratch->SetChanged(false);
            list->SetChanged(false);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDSQL

TKelDSQL::TKelDSQL(TKelObject *aObject, const QString &aName) : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("SQL"));
    TypeObject = KelLiteType::SQL;
    ChildType = 0;
}

TKelDSQL::~TKelDSQL() = default;

void TKelDSQL::CreateVariables()
{
    TKelCdbConItem::CreateVariables();
    if (!GetVariables()->FieldByName(QStringLiteral("actsql")))
        GetVariables()->AddField(QStringLiteral("actsql"), kft_memo);
}

TMavField *TKelDSQL::ActSQL()
{
    return GetVariables()->FieldByName(QStringLiteral("actsql"));
}

void TKelDSQL::New()
{
    TKelCdbConItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    setValue(i, QStringLiteral("name"), i->GetUniqueValue(QStringLiteral("name"), QStringLiteral("SQL-")));
    for (const char *name : {"tbllst", "tblact", "sqlexp"})
        setValue(i, QLatin1String(name), QStringLiteral("0"));
    TKelListObject *list = i->ParentList();
    setValue(i, QStringLiteral("sorkey"), QString::number((list ? list->Count() : 0) + 1));
}

QString TKelDSQL::GetCaption()
{
    TMavField *name = item() ? item()->GetFBN(QStringLiteral("name")) : nullptr;
    return name ? name->GetValue() : QString();
}

bool TKelDSQL::isScratch() const
{
    TMavField *name = item() ? item()->GetFBN(QStringLiteral("name")) : nullptr;
    return name && name->GetValue() == KelTemporalySQL;
}

QString TKelDSQL::history() const
{
    TMavField *sqlval = item() ? item()->GetFBN(QStringLiteral("sqlval")) : nullptr;
    return sqlval ? sqlval->GetValue() : QString();
}

TMavDBModel *TKelDSQL::Model()
{
    return KelConnectionModel(Connection());
}

bool TKelDSQL::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    if (i && aMessage == QStringLiteral("Save") && aTime == atBefore && !isScratch()) {
        // The scratch statement renamed by the user has no row yet: it is written as a new
        // statement of the folder (the next load makes a fresh scratch), not lost in an update.
        if (!i->Inserted && i->ID == 0 && i->GetChanged()) {
            i->Inserted = true;
            for (const char *name : {"tbllst", "tblact", "sqlexp"})
                if (KelItemValue(i, QLatin1String(name)).isEmpty())
                    setValue(i, QLatin1String(name), QStringLiteral("0"));
            if (TKelListObject *list = i->ParentList();
                list && KelItemValue(i, QStringLiteral("sorkey")).isEmpty())
                setValue(i, QStringLiteral("sorkey"), QString::number(list->Count()));
        }
        TKelItemObject *connection = Connection();
        setValue(i, QStringLiteral("conlst"), QString::number(connection ? connection->ID : 0));
        if (auto *table = dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelLiteType::Table, owUp))) {
            // Under identifier 0 the statement would be lost on reload: it waits for its table.
            if (i->GetChanged() && !KelStoreOwnerFirst(table))
                return false;
            setValue(i, QStringLiteral("tbllst"), QString::number(table->ID));
        }
    }
    if (aMessage == QStringLiteral("ApplyEdit") && isScratch())
        return true;
    const bool result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
    // The scratch statement is never stored: the texts filed in its history and what is done
    // below it (its result rows) are no change of the connection. Only a mark may be cleared.
    if (i && aMessage == QStringLiteral("Changed") && isScratch() && !i->Changed)
        return false;
    return result;
}

int TKelDSQL::GetTmpCount()
{
    int n = 0;
    for (const QString &line : historyLines(history()))
        if (line == KelSQLHistoryHeader(n + 1))
            ++n;
    return n;
}

void TKelDSQL::AddTmp()
{
    TKelItemObject *i = item();
    TMavField *sqlval = i ? i->GetFBN(QStringLiteral("sqlval")) : nullptr;
    if (!sqlval)
        return;
    const int n = GetTmpCount();
    sqlval->SetValue(sqlval->GetValue() + lineBreak + KelSQLHistoryHeader(n + 1) + lineBreak +
                     ActSQL()->GetValue() + lineBreak);
    i->SetChanged(true);
    ActSQL()->SetValue(QString());
    SetActiveSQL(n + 1);
}

void TKelDSQL::SetActiveSQL(int aValue)
{
    ActiveSQL = aValue;
    m_loaded = true;
    QStringList block;
    int i = 0;
    bool stopped = false;
    for (const QString &line : historyLines(history())) {
        if (line == KelSQLHistoryHeader(i + 1)) {
            if (i > aValue) {
                stopped = true;
                break;
            }
            block.clear();
            ++i;
        } else {
            block << line;
        }
    }
    Q_UNUSED(stopped);
    QString text;
    for (const QString &line : block)
        text += line + lineBreak;
    TMavField *actsql = ActSQL();
    actsql->SetValue(text);
    actsql->SetChanged(false);
}

QString TKelDSQL::textToRun()
{
    TMavField *actsql = ActSQL();
    if (!m_loaded && actsql->GetValue().trimmed().isEmpty())
        SetActiveSQL(GetTmpCount());
    return actsql->GetValue();
}

void TKelDSQL::Exec()
{
    const qint64 start = KelNowMs();
    const QString statement = textToRun();
    if (statement.trimmed().isEmpty())
        return;
    // The statement waits on the server: a script or timer may free this object (with its
    // connection) meanwhile; past the wait only locals are used then. A wait that lasts shows the
    // progress window, whose Cancel stops the statement.
    const QString name = Name;
    const TKelWaitProgress progress(
        Properties ? Properties->Progress.get() : nullptr,
        Format(KelTextOr(QStringLiteral("keldsql.execute__s"), QStringLiteral("Execute %s")),
               {GetCaption()}));
    try {
        TKelDConnect *connect = KelConnectOf(Connection());
        if (!connect)
            Abort(QStringLiteral("The statement lies below no connection"));
        connect->Execute(statement);
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        KelError().ErrRaise(KelLiteType::SQL, name, QStringLiteral("sql_execute"),
                            HidePasswords(own ? own->Message() : QString::fromUtf8(e.what())), kelRaiseError);
    }
    if (KelSettingBit(QStringLiteral("log_detailed"), 3))
        KelProperties().WriteToLog(HidePasswords(statement));
    if (KelSettingBit(QStringLiteral("log_detailed"), 1)) {
        const double elapsed = double(KelNowMs() - start) / 86400000.0;
        const QString text = KelTextOr(QStringLiteral("keldsql.execute_time_stamp___s_milliseconds"),
                                       QStringLiteral("Execute time stamp : %s milliseconds"));
        try {
            KelProperties().WriteToLog(Format(text, {LongTimeToStr(elapsed)}));
        } catch (const Exception &) {
            KelProperties().WriteToLog(text); // a language text that takes no time
        }
    }
}

std::unique_ptr<TKelListObject> TKelDSQL::OpenSQL()
{
    // An error reported before must not free a good result.
    ErrTry();
    // Connecting the list and the statement wait on the server before a data page (and its Stop)
    // exists: a wait that lasts shows the progress window, whose Cancel ends it. A script or timer
    // may free this statement meanwhile: past the waits only the list and locals are used.
    const TKelWaitProgress progress(
        Properties ? Properties->Progress.get() : nullptr,
        Format(KelTextOr(QStringLiteral("keldsql.open_data_of__s"), QStringLiteral("Open data of %s")),
               {GetCaption()}));
    auto list = std::make_unique<TKelListObject>(Data);
    list->TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    // A connection that failed is reported already: no statement is tried without it.
    if (!data || ErrExcept())
        return nullptr;
    const QString statement = textToRun();
    if (statement.trimmed().isEmpty())
        return nullptr;
    data->SQL()->SetText(statement);
    data->SetTableName(QString());
    data->Threaded = true;
    data->OpenRS();
    if (ErrExcept())
        return nullptr;
    // A statement that gives no result set (it ran) has nothing to show: said, not shown.
    if (data->Head->Count() == 0) {
        data->Stop();
        KelError().ErrRaise(KelLiteType::DataList, data->Name, QStringLiteral("cannot_open_data"),
                            KelTextOr(QStringLiteral("keldsql.no_result_set"),
                                      QStringLiteral("The statement gives no result set to show")),
                            kelRaiseError);
        return nullptr;
    }
    return list;
}

void KelDeclareSQLTable()
{
    if (!Properties || Properties->TblClass->FindByClass(typeid(TKelDSQL)))
        return;
    TMavTableFields *t =
        Properties->TblClass->CreateTblDef<TKelDSQL>(QStringLiteral("sqllst"))->GetTableFields();
    addColumn(t, QStringLiteral("ident"), kft_autoinc);
    addColumn(t, QStringLiteral("conlst"), kft_integer);
    addColumn(t, QStringLiteral("tbllst"), kft_integer);
    addColumn(t, QStringLiteral("tblact"), kft_integer);
    addColumn(t, QStringLiteral("sqlexp"), kft_integer);
    addColumn(t, QStringLiteral("sorkey"), kft_integer);
    addColumn(t, QStringLiteral("name"), kft_string, 50);
    addColumn(t, QStringLiteral("sqlval"), kft_memo);
}

void KelRegisterSQL(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMSQL>(aHandle, aName);
    RegisterMethodClass<TKelMSQLList>(aHandle, aName);
    KelDeclareSQLTable();
}
