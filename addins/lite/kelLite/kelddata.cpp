// Data lists and rows.
#include "kelddata.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "codes.h"
#include "keldconnect.h"
#include "keldfields.h"
#include "keldreadback.h"
#include "keldtable.h"
#include "keldtimes.h"
#include "kellitetypes.h"
#include "kelufreewatch.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "rtlwait.h"
#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "udbsqlconn.h"

QString KelExceptionText(const std::exception &e)
{
    if (auto *k = dynamic_cast<const Exception *>(&e))
        return k->Message();
    return QString::fromUtf8(e.what());
}

namespace
{

// A value its column's type does not take (a text in a number column).
bool refusedValue(TMavField *aField)
{
    const QString text = aField->GetValue().trimmed();
    if (text.isEmpty())
        return false;
    qint64 whole = 0;
    double number = 0;
    TDateTime date = 0;
    switch (aField->FieldType()) {
    case kft_integer:
    case kft_smallint:
    case kft_autoinc:
        return !TryStrToInt64(text, whole);
    case kft_float:
        return !TryStrToFloat(text, number);
    case kft_date:
        return !TryStrToDate(text, date);
    case kft_datetime:
        return !TryStrToDateTime(text, date) && !TryStrToDate(text, date);
    default:
        return false;
    }
}

// Where a row that could not be written stands, for the message: the row by its key values (or
// its number in the list when it has none yet) and the column whose value was refused.
QString placeOf(TKelItemObject *aRow, TMavFields *aRecord, TMavFields *aKeys)
{
    QStringList keys;
    if (aKeys)
        for (TMavField *key : *aKeys)
            keys << key->Name() + QStringLiteral(" = ") + key->GetValue();
    TKelListObject *list = aRow->ParentList();
    QString place = !keys.isEmpty() ? QStringLiteral("row %1").arg(keys.join(QStringLiteral(", ")))
                    : list          ? QStringLiteral("row %1").arg(list->IndexOf(aRow) + 1)
                                    : QString();
    if (aRecord)
        for (TMavField *f : *aRecord)
            if (refusedValue(f)) {
                place += (place.isEmpty() ? QString() : QStringLiteral(", ")) +
                         QStringLiteral("column \"%1\"").arg(f->Name());
                break;
            }
    return place.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(place);
}

} // namespace

QString KelQuotedTableName(TMavDBModel *aModel, const QString &aName)
{
    if (!aModel)
        return aName;
    const int dot = aName.indexOf(u'.');
    if (dot < 0)
        return aModel->QuoteTableName(aName);
    return aModel->QuoteName(aName.left(dot)) + u'.' + aModel->QuoteName(aName.mid(dot + 1));
}

namespace
{

// A selector (and the text model of a save) that a call waiting below still uses: freed once no
// wait runs, detached from its model first as a stopped fetch is.
void freeAfterWaits(std::shared_ptr<TMavSelector> aSelector, std::shared_ptr<TMavDBModel> aSave)
{
    QTimer::singleShot(10, [aSelector, aSave] {
        if (KelWaiting()) {
            freeAfterWaits(aSelector, aSave);
            return;
        }
        if (aSelector->ModelAlive())
            aSelector->Model->DetachSelector(aSelector.get());
        if (aSelector->Thread)
            aSelector->Thread->Abandon();
    });
}

QString freedWhileWaiting()
{
    return KelTextOr(QStringLiteral("kelddata.freed_while_waiting"),
                     QStringLiteral("Canceled: the data list was closed while the call ran."));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelDDataList

TKelDDataList::TKelDDataList(TKelObject *aObject, const QString &aName)
    : TKelDConOpenList(aObject, aName), Head(std::make_unique<TMavFields>()),
      Keys(std::make_unique<TMavFields>()),
      m_tableName(std::make_unique<TMavStringField>(QStringLiteral("tablename"), kft_string))
{
    SetName(QStringLiteral("DataList"));
    TypeObject = KelLiteType::DataList;
    ChildType = KelLiteType::Data;
    m_selector = std::make_unique<TMavSelector>(KelConnectionModel(Connect()));
    m_tableName->SetOnChangeField([this](TMavField *aField) { TableNameChange(aField); });
    installFetchHandlers();
    if (TKelObject *owner = aObject ? aObject->Owner : nullptr) {
        m_owner.reset(owner);
        m_owned = true;
        // Told inside the destructor of whatever watched object goes: looked at once it is gone.
        m_ownerWatch = std::make_unique<TKelFreeWatch>([this, life = std::weak_ptr<int>(m_life)] {
            if (KelWaiting())
                QTimer::singleShot(0, [this, life] {
                    if (!life.expired())
                        cutForGoneOwner();
                });
        });
    }
}

void TKelDDataList::cutForGoneOwner()
{
    // Only a call of this list: a fetch that goes on by itself refuses its next row instead.
    if (ownerGone() && m_calls > 0 && KelWaiting())
        KelCancelWait();
}

void TKelDDataList::installFetchHandlers()
{
    // The model drops each record after this handler: its fields may move into the row.
    m_selector->OnSelectRow = [this](TMavFields *aRecord, bool &aAccept) {
        selectRow(aRecord, aAccept, true);
    };
    m_selector->OnLastRow = [this](TMavSelector *aSelector) { LastRow(aSelector); };
    m_selector->OnSetHeaderEvent = [this](TMavFields *aRecord) { SetHeaderFields(aRecord); };
    m_selector->OnRecordCount = [this](int aCount) { hndlRecordCount(aCount); };
}

TKelDDataList::~TKelDDataList()
{
    OnLastRow = nullptr; // nobody is left to tell
    if (KelWaiting() && (m_calls > 0 || (m_selector && m_selector->Thread))) {
        // A call of ours waits below the event that frees us: it is cut and ends as cancelled;
        // nothing of it reaches this list any more.
        m_selector->OnSelectRow = nullptr;
        m_selector->OnLastRow = nullptr;
        m_selector->OnSetHeaderEvent = nullptr;
        m_selector->OnRecordCount = nullptr;
        if (m_selector->Thread)
            m_selector->Thread->Terminate();
        KelCancelWait();
        freeAfterWaits(std::move(m_selector), std::move(m_saveModel));
        return;
    }
    m_saveModel.reset();
    m_applying = false; // an Apply that runs learns of the free through the list's life
    Stop();
    m_selector.reset();
}

TKelItemObject *TKelDDataList::Connect()
{
    return dynamic_cast<TKelItemObject *>(Connection());
}

TMavDBModel *TKelDDataList::model() const
{
    return m_selector && m_selector->ModelAlive() ? m_selector->Model : nullptr;
}

void TKelDDataList::report(const QString &aCode, const QString &aMessage)
{
    KelError().ErrRaise(KelLiteType::DataList, Name, aCode, aMessage, kelRaiseError);
}

void TKelDDataList::reportColumns(const QString &aMessage)
{
    const QString failure = GetTableName() + u'\n' + aMessage;
    if (failure == m_columnsFailed && KelError().ErrExcept())
        return;
    m_columnsFailed = failure;
    report(QStringLiteral("cannot_open_data"), aMessage);
}

QString TKelDDataList::GetTableName() const
{
    return m_tableName->GetValue();
}

void TKelDDataList::SetTableName(const QString &aName)
{
    m_tableName->SetString(aName);
}

bool TKelDDataList::SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime)
{
    return aMessage != QStringLiteral("Changed");
}

TMavFields *TKelDDataList::GetSQLHead() const
{
    return m_selector->Select.get();
}

void TKelDDataList::SetSQLHead(std::unique_ptr<TMavFields> aRecord)
{
    m_selector->SetSelect(std::move(aRecord));
}

TMavFields *TKelDDataList::GetSQLWhere() const
{
    return m_selector->Where.get();
}

void TKelDDataList::SetSQLWhere(std::unique_ptr<TMavFields> aRecord)
{
    m_selector->SetWhere(std::move(aRecord));
}

TStringList *TKelDDataList::SQL() const
{
    return m_selector->SQL.get();
}

void TKelDDataList::SetHeader(TMavFields *aRecord)
{
    Head->CopyFields(aRecord);
}

bool TKelDDataList::GetStatus(int aBit) const
{
    return GetBit(Status, aBit);
}

void TKelDDataList::SetStatus(int aBit, bool aOn)
{
    Status = quint8(SetBit(Status, aBit, aOn));
    if (OnStatus)
        OnStatus(this);
}

bool TKelDDataList::CheckChanged()
{
    TKelListObject *rows = list();
    if (!rows)
        return false;
    for (int i = 0; i < rows->Count(); ++i)
        if (rows->GetItem(i)->GetChanged())
            return true;
    return false;
}

void TKelDDataList::OpenRS()
{
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_open_data"));
    RecordCount = -1;
    Incomplete.clear();
    // Nothing to select: the table's columns could not be read, which was reported.
    if (!m_selector->GetIsText() && m_selector->Select->Count() == 0 && m_selector->From->Count() == 0 &&
        m_columnsFailed.startsWith(GetTableName() + u'\n'))
        return;
    m_stopAsked = false;
    m_rowMaking = RowMaking::Undecided;
    m_selector->Threaded = Threaded;
    KelError().ErrTry();
    const std::weak_ptr<int> life = m_life; // a wait below may let a script free this list
    // A connection freed meanwhile takes the owner with it; its cut call says so.
    const TWatchedPtr<TKelItemObject> connection(Connect());
    ++m_calls;
    try {
        // An earlier OpenToSave leaves no trace.
        installFetchHandlers();
        const qint64 start = KelNowMs();
        m_selector->Execute();
        if (life.expired())
            return;
        if (ownerGone()) {
            // Nothing more of the result is taken.
            --m_calls;
            Stop();
            return raiseFreed(QStringLiteral("cannot_open_data"));
        }
        KelLogTime(QStringLiteral("OPEN RESULT LIST"), start);
    } catch (const std::exception &e) {
        if (life.expired())
            return raiseFreed(QStringLiteral("cannot_open_data"));
        if (ownerGone() && connection) {
            --m_calls;
            return raiseFreed(QStringLiteral("cannot_open_data"));
        }
        // A result that broke off has said so already.
        if (Incomplete.isEmpty())
            report(QStringLiteral("cannot_open_data"), KelExceptionText(e));
    }
    --m_calls;
}

void TKelDDataList::SetHeaderFields(TMavFields *aRecord)
{
    if (aRecord)
        Head->CopyFields(aRecord);
    else
        Head->Clear();
    // A fixed-point column whose scale the result does not say takes the table's: the rows share
    // their header's, and every output (the grid, Word forms, exports) shows it.
    for (TMavField *f : *Head)
        if (f->FieldType() == kft_float && f->Scale() < 0)
            f->SetScale(DeclaredScale(f->Name()));
    RecordCount = m_selector->RecordCount;
    if (OnOpenRS)
        OnOpenRS(this);
    if (OnHeader)
        OnHeader(Head.get());
}

int TKelDDataList::DeclaredScale(const QString &aField) const
{
    for (auto s = Scales.cbegin(); s != Scales.cend(); ++s)
        if (s.key().compare(aField, Qt::CaseInsensitive) == 0)
            return s.value();
    return -1;
}

void TKelDDataList::SelectRow(TMavFields *aRecord, bool &Accept)
{
    selectRow(aRecord, Accept, false);
}

void TKelDDataList::selectRow(TMavFields *aRecord, bool &Accept, bool aTake)
{
    TKelListObject *rows = list();
    if (!rows || ownerGone()) {
        // Rows are made under the list's owner: without it the fetch ends.
        if (rows)
            m_selector->Terminate();
        Accept = false;
        return;
    }
    if (MaxRows > 0 && rows->Count() >= MaxRows) {
        m_selector->Terminate();
        Accept = false;
    }
    if (Accept && OnSelectRow)
        OnSelectRow(aRecord, Accept);
    if (Accept)
        appendRow(rows, aRecord, aTake);
    Accept = false;
}

void TKelDDataList::appendRow(TKelListObject *aRows, TMavFields *aRecord, bool aTake)
{
    if (m_rowMaking != RowMaking::Direct) {
        TKelItemObject *row = appendRowAsNew(aRows, aRecord);
        if (m_rowMaking == RowMaking::Undecided)
            m_rowMaking = rowsNeedFullMaking(row) ? RowMaking::Full : RowMaking::Direct;
        return;
    }
    // The state appendRowAsNew leaves, without the per-row lookups, copies and announcements.
    TKelItemObject *row = aRows->AdoptItem(std::make_unique<TKelItemObject>(aRows));
    row->TypeObject = KelLiteType::Data;
    row->Common->Add(std::make_unique<TKelDData>(row, QStringLiteral("data")));
    row->Common->Loaded = true;
    // A packed record stays packed in the row until its fields are used.
    if (aTake)
        row->Fields->TakeFields(aRecord);
    else
        row->Fields->CopyFields(aRecord);
    row->Fields->SetFieldsOnChangeField([row](TMavField *aField) { row->ChangeField(aField); });
    row->Fields->SetChanged(false);
    aRows->AddItem(row);
    const int count = aRows->Count();
    row->NumberAfter(count <= 1 ? nullptr : aRows->GetItem(count - 2));
}

TKelItemObject *TKelDDataList::appendRowAsNew(TKelListObject *aRows, TMavFields *aRecord)
{
    TKelItemObject *row = aRows->AdoptItem(std::make_unique<TKelItemObject>(aRows));
    row->TypeObject = KelLiteType::Data;
    row->CanChanging = false;
    row->BeginEdit();
    row->New();
    row->SetFields(aRecord);
    row->Fields->SetChanged(false);
    row->ApplyEdit();
    row->CanChanging = true;
    row->SetChanged(false);
    if (auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data"))))
        data->Status = 0;
    return row;
}

bool TKelDDataList::rowsNeedFullMaking(TKelItemObject *aRow)
{
    // Rows are put together directly only while their own "Data" is all that acts on them:
    // another behaviour object or an event script of rows must see each row made.
    if (KelScriptRunner().HasEventScripts(KelLiteType::Data))
        return true;
    TKelCommonList *common = aRow->Common.get();
    if (aRow->ParentList()->IndexOf(aRow) < 0 || !common->Loaded || common->Count() != 1 ||
        !dynamic_cast<TKelDData *>(common->GetCommon(0)))
        return true;
    return false;
}

QString TKelDDataList::IncompleteText() const
{
    if (Incomplete.isEmpty())
        return {};
    TKelListObject *rows = list();
    const int count = rows ? rows->Count() : 0;
    const QString pattern = KelTextOr(QStringLiteral("kelddata.rows_of_an_incomplete_result"),
                                      QStringLiteral("%d rows of an incomplete result: %s"));
    try {
        return Format(pattern, {count, Incomplete});
    } catch (const Exception &) {
        return QString::number(count) + u' ' + pattern + u' ' + Incomplete;
    }
}

void TKelDDataList::cutShort(const QString &aReason)
{
    Incomplete = aReason;
    report(QStringLiteral("incomplete_result"), IncompleteText());
}

static QString stoppedText()
{
    return KelTextOr(QStringLiteral("kelddata.stopped"), QStringLiteral("stopped by the user"));
}

void TKelDDataList::LastRow(TMavSelector *aSelector)
{
    if (m_stopAsked)
        cutShort(stoppedText()); // the connection was cut: said as a failure is
    else if (aSelector && !aSelector->Incomplete.isEmpty())
        cutShort(aSelector->Incomplete);
    m_stopAsked = false;
    if (OnLastRow)
        OnLastRow(this);
    m_selector->Thread = nullptr;
}

void TKelDDataList::hndlRecordCount(int aCount)
{
    if (OnRecordCount)
        OnRecordCount(aCount);
}

bool TKelDDataList::ApplyStopped() const
{
    return m_applying && (m_applyStopAsked || KelWaitCancels() != m_applyCancels);
}

void TKelDDataList::Stop()
{
    if (m_applying) {
        // The Apply's statement is cut (when it waits), and the Apply sends nothing more.
        m_applyStopAsked = true;
        if (KelWaiting())
            KelCancelWait();
        return;
    }
    if (KelWaiting()) {
        // The running step (or the fetch loop) waits on the server and still uses the result:
        // the wait is cut, and the fetch ends through its last row as the call returns.
        m_stopAsked = true;
        if (m_selector && m_selector->Thread)
            m_selector->Thread->Terminate();
        KelCancelWait();
        return;
    }
    if (m_selector && m_selector->Thread) {
        // The user's own choice: marked, not reported as a failure.
        Incomplete = stoppedText();
        m_selector->OnSelectRow = nullptr;
        m_selector->OnLastRow = nullptr;
        if (TMavDBModel *m = model())
            m->DetachSelector(m_selector.get());
        if (m_selector->Thread)
            m_selector->Thread->Abandon();
        m_selector->Thread = nullptr;
        m_selector->Threaded = false;
    }
    if (OnLastRow)
        OnLastRow(this);
}

void TKelDDataList::TableNameChange(TMavField *)
{
    const QString table = GetTableName();
    m_selector->Clear();
    Keys->Clear();
    Scales.clear();
    TextLengths.clear();
    TimeFields.clear();
    InsertKeepsRow = false;
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_open_data"));
    if (model() && !table.isEmpty()) {
        // The columns and keys are asked of the server: a wait that lasts shows the progress
        // window, whose Cancel ends it. A script or timer may free this list, or its owner,
        // meanwhile (see OpenRS).
        const TKelWaitProgress progress(Properties ? Properties->Progress.get() : nullptr,
                                        Format(KelTextOr(QStringLiteral("kelddata.read_the_columns_of__s"),
                                                         QStringLiteral("Read the columns of %s")),
                                               {table}));
        const std::weak_ptr<int> life = m_life;
        // A connection freed meanwhile takes the objects above this list with it.
        const TWatchedPtr<TKelItemObject> connection(Connect());
        const bool connected = connection.get() != nullptr;
        ++m_calls;
        // A connection that a cut wait left lost connects again first, as for the next command
        // (a failure is reported, and the model goes with it).
        if (TKelDConnect *connect = KelConnectOf(connection); connect && connect->GetLost())
            connect->GetConnect();
        bool keyed = false;
        if (TMavDBModel *m = life.expired() ? nullptr : model()) {
            // An owner that went alone is said below; with its connection, the question that the
            // connection cut says so.
            if (selectColumns(m, table, life, connection))
                m_selector->From->AddField(table, kft_table, {}, TMavKeepCase{});
            else if (life.expired())
                return;
            keyed = keysFromDatabase();
        }
        if (life.expired())
            return raiseFreed(QStringLiteral("cannot_open_data"));
        --m_calls;
        if (connected && !connection)
            return; // reported by the question that it cut
        if (ownerGone())
            return raiseFreed(QStringLiteral("cannot_open_data"));
        if (!keyed)
            keysFromStoredFields();
    }
    if (OnTableChange)
        OnTableChange(this);
}

void TKelDDataList::raiseFreed(const QString &aCode)
{
    KelError().ErrRaise(KelLiteType::DataList, QStringLiteral("DataList"), aCode, freedWhileWaiting(),
                        kelRaiseError);
}

bool TKelDDataList::keysFromDatabase()
{
    TMavDBModel *m = model();
    if (!m)
        return false;
    const std::weak_ptr<int> life = m_life; // the list may go while the server is asked
    try {
        TMavTableProperties properties(m);
        m->GetTableProperties(GetTableName(), &properties);
        if (life.expired())
            return false;
        for (TMavField *column : *properties.Fields)
            if (auto *c = dynamic_cast<TMavTableField *>(column); c && c->Length > 0) {
                if (c->FieldType() == kft_float)
                    Scales.insert(c->Name(), c->Scale);
                // a folder's tables (written whole at a commit) keep fixed text fields
                else if (c->FieldType() == kft_string && m->WritesTablesAtCommit())
                    TextLengths.insert(c->Name(), c->Length);
            }
        findTimeFields(life);
        if (!life.expired())
            findInsertKeepsRow(life);
        if (life.expired())
            return false;
        TMavIndexFields *primary = properties.Indexes->FindPrimaryIndex();
        if (!primary || primary->Count() == 0)
            return false;
        for (TMavField *column : *primary) {
            TMavField *described = properties.Fields->FieldByName(
                column->GetValue().isEmpty() ? column->Name() : column->GetValue());
            const QString name = described ? described->Name() : column->Name();
            Keys->AddField(name, described ? described->FieldType() : kft_string, {}, TMavKeepCase{});
        }
        return true;
    } catch (const std::exception &) {
        if (!life.expired())
            Keys->Clear();
        return false;
    }
}

void TKelDDataList::findTimeFields(const std::weak_ptr<int> &aLife)
{
    // A time column's values are texts to the fields: the engine's catalog tells which they are.
    const auto *sql = dynamic_cast<const TMavSqlConnModel *>(model());
    SqlConnection *connection = sql ? sql->Connection() : nullptr;
    if (!connection)
        return;
    QList<SqlColumnInfo> columns;
    try {
        columns = connection->Catalog().Columns(*connection, GetTableName());
    } catch (const std::exception &) {
        return; // no time column known: what is typed there is written as typed
    }
    if (aLife.expired())
        return;
    for (const SqlColumnInfo &c : columns)
        if (c.Type == ftTime)
            TimeFields.insert(c.Name.toLower());
}

void TKelDDataList::keysFromStoredFields()
{
    TKelObject *folder = Data ? Data->GetObjectByType(KelLiteType::ConnectDirTableItem, owUp) : nullptr;
    if (!folder) {
        TKelObject *dirs = Data ? Data->GetObjectByType(KelLiteType::ConnectDirList, owUp) : nullptr;
        folder = dirs ? dirs->GetObjectByType(KelLiteType::ConnectDirTableItem, owDown) : nullptr;
    }
    auto *folderItem = dynamic_cast<TKelItemObject *>(folder);
    TKelListObject *tables = folderItem ? folderItem->GetChild() : nullptr;
    // An owner-prefixed name ("sales.customers") is stored as its name part.
    TKelItemObject *table = KelFindTable(tables, TableNameWithoutPrefix(GetTableName()));
    if (!table)
        table = KelFindTable(tables, GetTableName());
    auto *fields =
        table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::FieldList, owDown))
              : nullptr;
    if (!fields)
        return;
    for (int i = 0; i < fields->Count(); ++i) {
        auto *field = dynamic_cast<TKelDField *>(fields->GetItem(i)->GetCBN(QStringLiteral("Field")));
        if (field && field->GetState(1) && field->GetDataType() != kft_none)
            Keys->AddField(fields->GetItem(i)->GetFBN(QStringLiteral("name"))->GetValue(),
                           field->GetDataType(), {}, TMavKeepCase{});
    }
}

void TKelDDataList::FillSQLForAllFields()
{
    m_selector->Clear();
    m_selector->SQL->Clear();
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_open_data"));
    TKelObject *tablesObject = Data ? Data->GetObjectByType(KelLiteType::TableList, owUp) : nullptr;
    auto *tables = dynamic_cast<TKelListObject *>(tablesObject);
    TKelItemObject *table = KelFindTable(tables, TableNameWithoutPrefix(GetTableName()));
    auto *fields =
        table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::FieldList, owDown))
              : nullptr;
    if (fields && fields->Count() > 0) {
        for (int i = 0; i < fields->Count(); ++i) {
            TKelItemObject *field = fields->GetItem(i);
            auto *common = dynamic_cast<TKelDField *>(field->GetCBN(QStringLiteral("Field")));
            m_selector->Select->AddField(field->GetFBN(QStringLiteral("name"))->GetValue(),
                                         common ? common->GetDataType() : kft_string, {}, TMavKeepCase{});
        }
        m_selector->From->AddField(GetTableName(), kft_table, {}, TMavKeepCase{});
        return;
    }
    // Without stored fields the database's own columns make the select (an empty select
    // would be no statement at all); columns that could not be read were reported, and no
    // select follows.
    GetTableFields();
    if (!GetTableName().isEmpty() && m_selector->Select->Count() > 0)
        m_selector->From->AddField(GetTableName(), kft_table, {}, TMavKeepCase{});
}

void TKelDDataList::GetTableFields()
{
    TMavDBModel *m = model();
    if (!m || GetTableName().isEmpty())
        return;
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_open_data"));
    const std::weak_ptr<int> life = m_life; // see OpenRS
    const TWatchedPtr<TKelItemObject> connection(Connect());
    ++m_calls;
    if (!selectColumns(m, GetTableName(), life, connection)) {
        if (life.expired())
            return;
        if (ownerGone() && connection)
            raiseFreed(QStringLiteral("cannot_open_data"));
    }
    --m_calls;
}

bool TKelDDataList::selectColumns(TMavDBModel *aModel, const QString &aTable, const std::weak_ptr<int> &aLife,
                                  const TWatchedPtr<TKelItemObject> &aConnection)
{
    try {
        std::unique_ptr<TMavFields> columns = aModel->GetTableFields(aTable);
        if (aLife.expired()) {
            raiseFreed(QStringLiteral("cannot_open_data"));
            return false;
        }
        if (columns)
            m_selector->SetSelect(std::move(columns));
        return true;
    } catch (const std::exception &e) {
        if (aLife.expired())
            raiseFreed(QStringLiteral("cannot_open_data"));
        else if (!ownerGone() || !aConnection)
            reportColumns(KelExceptionText(e));
        return false;
    }
}

void TKelDDataList::Apply()
{
    TKelListObject *rows = list();
    if (!rows)
        return;
    // The rows reach their connection through the owner.
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_update_data"));
    // A grid with no table (the result grid of an import) has nowhere to write: said so, not
    // that a table lacks its key.
    if (GetTableName().trimmed().isEmpty()) {
        report(QStringLiteral("tbl_no_target"), QString());
        return;
    }
    // Without a key only the added rows can be written: the edited and deleted ones stay marked,
    // and the missing key is said once.
    const bool keyed = Keys->Count() > 0;
    if (!keyed)
        for (int i = 0; i < rows->Count(); ++i) {
            auto *data = dynamic_cast<TKelDData *>(rows->GetItem(i)->GetCBN(QStringLiteral("Data")));
            if (data && data->Status != 1 && rows->GetItem(i)->GetChanged()) {
                report(QStringLiteral("tbl_not_update_without_keys"), QString());
                break;
            }
        }
    const qint64 start = KelNowMs();
    // the log lines of each row's statement go to the file in runs
    const TKelLogBatch logBatch;
    // The progress counts the rows that are applied, not the rows of the table.
    const auto toApply = [&](TKelItemObject *aRow) {
        auto *data = dynamic_cast<TKelDData *>(aRow->GetCBN(QStringLiteral("Data")));
        return data && aRow->GetChanged() && (keyed || data->Status == 1);
    };
    int count = 0;
    for (int i = 0; i < rows->Count(); ++i)
        count += toApply(rows->GetItem(i)) ? 1 : 0;
    TKelProgressItem *progress = Properties ? Properties->Progress->CreateProgress() : nullptr;
    if (progress) {
        progress->Caption = KelTextOr(QStringLiteral("kelddata.applying"), QStringLiteral("Aplikování změn"));
        progress->SetCount(count);
    }
    // All rows in one transaction (a commit per row is slow on every engine), each row in a
    // savepoint: a row that fails is taken back alone, reported and kept marked, also where the
    // engine aborts the whole transaction at an error.
    // The first changed row goes on its own, as it always did: it connects, or finds the
    // connection lost and says so. The rest go in one transaction on the model it used. A model
    // that writes a table whole at each commit (a folder of Paradox tables) takes the first row
    // in the transaction too when it is connected: the Apply then writes each table once.
    TKelDConnect *connect = KelConnectOf(Connect());
    std::optional<TKelDConnect::TemplateCache> templates;
    if (connect)
        templates.emplace(connect);
    TMavDBModel *db = nullptr;
    bool own = false;       // the transaction began here
    bool savepoints = true; // the engine takes SAVEPOINT
    bool first = true;
    // bookkeeping, not the user's statements: not timed in the log
    const auto run = [&](const char *aSQL) {
        if (!connect || db != connect->Connect.get())
            return false; // opened again by a row: the transaction is gone
        try {
            db->ExecStatement(QString::fromLatin1(aSQL));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    // The rows written in the transaction keep their marks until it commits: a commit that
    // fails takes them all back, and they stay to be applied again.
    struct Sent {
        TKelDData *data;
        std::weak_ptr<const void> alive;
    };
    std::vector<Sent> pending;
    int done = 0;
    // Each statement waits on the server: a script or timer may free this list meanwhile. Then
    // what this Apply sent in its transaction is taken back, and it ends as cancelled.
    const std::weak_ptr<int> life = m_life;
    // The connection may be freed so too: its model then ends the call as cancelled, and neither
    // it nor the model is touched any more.
    const TWatchedPtr<TKelItemObject> connection(Connect());
    const bool connected = connection.get() != nullptr;
    ++m_calls;
    // The user may stop the Apply (Stop, or the Cancel of a wait): it then sends nothing more.
    struct Running {
        TKelDDataList *list;
        std::weak_ptr<int> life;
        ~Running()
        {
            if (!life.expired())
                list->m_applying = list->m_applyStopAsked = false;
        }
    } running{this, life};
    m_applying = true;
    m_applyStopAsked = false;
    m_applyCancels = KelWaitCancels();
    int written = 0; // rows whose statement is in the database
    const auto freed = [&] {
        if (connected && !connection && !life.expired()) {
            --m_calls;
            if (progress)
                Properties->Progress->DeleteProgress(progress);
            KelError().ErrRaise(KelLiteType::DataList, Name, QStringLiteral("cannot_update_data"),
                                KelTextOr(QStringLiteral("keldconnect.freed_while_waiting"),
                                          SqlConnection::ClosedWhileRunning()),
                                kelRaiseError);
            return true;
        }
        if (!life.expired())
            return false;
        if (own && connect && connection && db == connect->Connect.get()) {
            try {
                if (db->GetTransaction())
                    db->RollBackWork();
            } catch (const std::exception &) {
                // the cancel is what is reported
            }
        }
        if (progress)
            Properties->Progress->DeleteProgress(progress);
        KelError().ErrRaise(KelLiteType::DataList, QStringLiteral("DataList"),
                            QStringLiteral("cannot_update_data"), freedWhileWaiting(), kelRaiseError);
        return true;
    };
    // The rows go last first, but rows added one after another go in the order they were
    // added: new rows land in a table without a key as they stand (imported rows in the order
    // of their file). A row freed on the way (a deleted row settled, an empty new one dropped, a
    // script's doing) is passed over.
    std::vector<std::pair<TKelItemObject *, std::weak_ptr<const void>>> order;
    order.reserve(size_t(count));
    for (int i = rows->Count() - 1; i >= 0; --i)
        if (TKelItemObject *row = rows->GetItem(i); toApply(row))
            order.emplace_back(row, row->Liveness());
    const auto added = [](TKelItemObject *aRow) {
        auto *data = dynamic_cast<TKelDData *>(aRow->GetCBN(QStringLiteral("Data")));
        return data && data->Status == 1;
    };
    for (auto run = order.begin(); run != order.end();) {
        const auto end = std::find_if_not(run, order.end(), [&](const auto &r) { return added(r.first); });
        std::reverse(run, end);
        run = end == run ? run + 1 : end;
    }
    for (size_t k = 0; k < order.size() && !ApplyStopped(); ++k) {
        if (order[k].second.expired())
            continue;
        TKelItemObject *row = order[k].first;
        auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data")));
        const bool applied = toApply(row);
        if (applied) {
            if ((!first || (connect && connect->Connect && connect->Connect->WritesTablesAtCommit())) &&
                !db && connect && !connect->GetLost() && connect->Connect &&
                !connect->Connect->GetTransaction()) {
                db = connect->Connect.get();
                // A driver that keeps a savepoint of its own around each statement rolls a
                // refused row back alone already; ours around it would cut it off.
                if (const auto *sql = dynamic_cast<const TMavSqlConnModel *>(db); sql && sql->Connection())
                    savepoints = !sql->Connection()->Catalog().DriverSavepoints();
                try {
                    db->BeginWork();
                    own = db->GetTransaction();
                } catch (const std::exception &) {
                    own = false; // no transaction: every row is written on its own, as before
                }
                if (freed())
                    return;
                if (ApplyStopped())
                    break;
            }
            first = false;
            const bool saved = own && savepoints && (savepoints = run("SAVEPOINT kel_apply_row"));
            if (ApplyStopped())
                break;
            const std::weak_ptr<const void> alive = row->Liveness();
            const bool sent = data->Send();
            if (freed())
                return;
            // Stopped while the row waited: its connection was cut, nothing more goes to it.
            const bool stop = ApplyStopped();
            if (saved && !sent && !stop)
                run("ROLLBACK TO SAVEPOINT kel_apply_row");
            if (saved && !stop)
                run("RELEASE SAVEPOINT kel_apply_row");
            if (freed())
                return;
            if (own && db != connect->Connect.get()) {
                // Opened again by this row: the transaction, and what was sent in it, went with
                // the old connection; this row and the rest are written each on its own.
                own = false;
                pending.clear();
            }
            if (sent && own) {
                pending.push_back({data, alive});
            } else if (sent) {
                data->Settle();
                ++written;
                if (freed()) // the read back of an added row waited
                    return;
            }
            if (stop)
                break;
        }
        if (progress && applied) {
            progress->StepTo(++done); // lets events run
            if (freed())
                return;
        }
    }
    if (progress && !ApplyStopped())
        progress->StepTo(done, true);
    // The transaction is taken back (its connection may be cut already): its rows stay marked.
    const auto takeBack = [&] {
        try {
            if (db->GetTransaction())
                db->RollBackWork();
        } catch (const std::exception &) {
            // what ended the transaction is what is reported
        }
        pending.clear();
    };
    if (own && ApplyStopped()) {
        takeBack();
    } else if (own) {
        try {
            db->CommitWork();
        } catch (const std::exception &e) {
            const QString message = KelExceptionText(e);
            takeBack();
            // A commit the user stopped is said once, below.
            if (life.expired() || !ApplyStopped())
                KelError().ErrRaise(KelLiteType::DataList, QStringLiteral("DataList"),
                                    QStringLiteral("cannot_update_data"), message, kelRaiseError);
        }
        if (life.expired()) { // freed during the commit: what it said is what counts
            if (progress)
                Properties->Progress->DeleteProgress(progress);
            return;
        }
    }
    for (const Sent &s : pending)
        if (!s.alive.expired()) {
            s.data->Settle(); // reads an added row back: a wait that may free this list
            ++written;
            if (life.expired())
                return;
        }
    --m_calls;
    if (progress)
        Properties->Progress->DeleteProgress(progress);
    KelLogTime(QStringLiteral("APPLY ALL"), start);
    SetStatus(0, CheckChanged());
    if (!ApplyStopped())
        return;
    if (ownerGone())
        return raiseFreed(QStringLiteral("cannot_update_data")); // its end cut the wait
    int left = 0;
    for (int i = 0; i < rows->Count(); ++i)
        if (rows->GetItem(i)->GetChanged())
            ++left;
    report(QStringLiteral("apply_stopped"),
           Format(KelTextOr(QStringLiteral("kelddata.apply_stopped__d__d"),
                            QStringLiteral("%d of %d rows written; the others stay marked to be applied.")),
                  {written, written + left}));
}

void TKelDDataList::Revert()
{
    TKelListObject *rows = list();
    if (!rows)
        return;
    for (int i = rows->Count() - 1; i >= 0; --i) {
        if (i >= rows->Count())
            continue;
        TKelItemObject *row = rows->GetItem(i);
        if (!row->GetChanged())
            continue;
        auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data")));
        if (data && data->Status == 1) {
            data->Delete();
            continue;
        }
        if (row->RevertFields)
            row->RevertEdit();
        else if (data && data->Original()) {
            const bool was = row->CanChanging;
            row->CanChanging = false;
            for (TMavField *f : *row->Fields)
                if (TMavField *o = data->Original()->FieldByName(f->Name()))
                    f->SetValue(o->GetValue());
            row->CanChanging = was;
        }
        if (data)
            data->Status = 0;
        row->Fields->SetChanged(false);
        row->SetChanged(false);
    }
    SetStatus(0, false);
}

// ---------------------------------------------------------------------------------------------
// TKelDData

TKelDData::TKelDData(TKelObject *aObject, const QString &aName) : TKelDConItem(aObject, aName)
{
    Name = QStringLiteral("data"); // SetName("Data") without a lower-case copy per row
    TypeObject = KelLiteType::Data;
}

TKelDData::~TKelDData() = default;

namespace
{

// The data list last found, asked for on every field a row sets. A list's behaviour objects
// are only added, never taken out, so the one found lives as long as its list; the list's
// liveness tells when the remembered one is gone (another list may reuse the address).
struct DataListMemo {
    const TKelListObject *list = nullptr;
    std::weak_ptr<const void> alive;
    TKelDDataList *dataList = nullptr;
};

thread_local DataListMemo dataListMemo;

// What aRecord->AddField(aLike's name, its type, aValue) makes, sharing aLike's name as the
// engine spells it (every added row, every written row: the statement names the column so).
TMavField *addFieldLike(TMavFields *aRecord, const TMavField *aLike, const QString &aValue = {})
{
    if (typeid(*aRecord) != typeid(TMavFields))
        return aRecord->AddField(aLike->Name(), aLike->FieldType(), aValue);
    std::unique_ptr<TMavField> field = CreateMavField(*aLike);
    field->SetValue(aValue);
    TMavField *f =
        aRecord->Insert(aLike->FieldType() == kft_autoinc ? 0 : aRecord->Count(), std::move(field));
    if (const TMavFieldEvent &handler = aRecord->OnAddField())
        handler(f);
    return f;
}

} // namespace

TKelDDataList *TKelDData::dataList() const
{
    TKelItemObject *r = row();
    TKelListObject *list = r ? r->ParentList() : nullptr;
    if (!list)
        return nullptr;
    DataListMemo &memo = dataListMemo;
    if (memo.list == list && !memo.alive.expired())
        return memo.dataList;
    auto *found = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    if (found) // a list without one may get it later: only a found one is remembered
        memo = {list, list->Liveness(), found};
    return found;
}

void TKelDData::report(const QString &aCode, const QString &aMessage)
{
    KelError().ErrRaise(KelLiteType::Data, Name, aCode, aMessage, kelRaiseError);
}

void TKelDData::New()
{
    TKelDConItem::New();
    TKelItemObject *r = row();
    TKelDDataList *list = dataList();
    if (r && list) {
        r->Fields->Reserve(r->Fields->Count() + list->Head->Count());
        for (TMavField *f : *list->Head)
            if (!r->GetFBN(f->Name()))
                addFieldLike(r->Fields.get(), f);
    }
    Status = 1;
}

void TKelDData::SetOriginal()
{
    TKelItemObject *r = row();
    if (!r)
        return;
    m_original = std::make_unique<TMavFields>();
    m_original->CopyFields(r->Fields.get());
}

void TKelDData::ChangeField(TMavField *aField)
{
    TKelDConItem::ChangeField(aField);
    // The first edit of a fetched row keeps the values that find it in the database.
    if (Status == 0 && !m_original) {
        TKelItemObject *r = row();
        if (r && r->RevertFields) {
            m_original = std::make_unique<TMavFields>();
            m_original->CopyFields(r->RevertFields.get());
        } else if (r && aField) {
            // Without an edit copy only this field has changed: its old value is the original.
            m_original = std::make_unique<TMavFields>();
            m_original->CopyFields(r->Fields.get());
            if (TMavField *o = m_original->FieldByName(aField->Name()))
                o->SetValue(aField->OldValue());
        }
    }
    if (TKelDDataList *list = dataList())
        list->SetStatus(0, true);
}

bool TKelDData::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    if (aMessage == QStringLiteral("Save") || aMessage == QStringLiteral("Load"))
        return false;
    if (!TKelDConItem::SendMessage(aSender, aMessage, aTime))
        return false;
    // A new row that joins the list through its own apply (a command that adds a row, a form
    // read in, blank or not) is an addition of the list as the page's own "Add" makes one: Apply
    // writes it, Cancel takes it back. A fetched row joins so too, but not as a change.
    TKelItemObject *r = row();
    if (aMessage == QStringLiteral("ApplyEdit") && aTime == atNow && Status == 1 && r && r->CanChanging &&
        r->ParentList() && r->ParentList()->IndexOf(r) < 0) {
        r->SetChanged(true);
        if (TKelDDataList *list = dataList())
            list->SetStatus(0, true);
    }
    return true;
}

void TKelDData::Delete()
{
    TKelItemObject *r = row();
    if (!r)
        return;
    if (Status == 1) {
        r->Remove();
        return;
    }
    Status = 2;
    TKelListObject *list = r->ParentList();
    if (list && list->GetActiveObject() == r) {
        const int at = list->IndexOf(r);
        if (at >= 0 && at + 1 < list->Count())
            list->SetActiveNum(at + 1);
    }
    if (TKelDDataList *dl = dataList())
        dl->SetStatus(0, true);
    r->SetChanged(true);
}

void TKelDData::RevertDeleted()
{
    TKelItemObject *r = row();
    if (!r)
        return;
    if (Status == 2)
        Status = 0;
    else if (r->RevertFields)
        r->RevertEdit();
    r->SetChanged(false);
}

bool TKelDData::Untouched() const
{
    TKelItemObject *r = row();
    if (!r || Status != 1)
        return false;
    for (TMavField *f : *r->Fields)
        if (f->Changed() && f->FieldType() != kft_autoinc)
            return false;
    return true;
}

const TMavField *TKelDData::editedAutoInc()
{
    TKelItemObject *r = row();
    const TMavFields *before = r->RevertFields ? r->RevertFields.get() : m_original.get();
    for (TMavField *f : *r->Fields) {
        if (f->FieldType() != kft_autoinc || !f->Changed())
            continue;
        const TMavField *was = before ? before->FieldByName(f->Name()) : nullptr;
        if (was && was->GetValue() != f->GetValue())
            return f;
    }
    return nullptr;
}

TKelItemObject *TKelDData::GetConnect()
{
    return dynamic_cast<TKelItemObject *>(Connection());
}

TMavDBModel *TKelDData::Model()
{
    return KelConnectionModel(GetConnect());
}

std::unique_ptr<TMavFields> TKelDData::keyValues(TKelDDataList *aList)
{
    TKelItemObject *r = row();
    TMavFields *before = r->RevertFields ? r->RevertFields.get() : m_original.get();
    // Without key fields no row can be found safely: nothing is updated or deleted.
    if (aList->Keys->Count() == 0) {
        report(QStringLiteral("tbl_not_update_without_keys"), QString());
        return nullptr;
    }
    auto where = std::make_unique<TMavFields>();
    for (TMavField *key : *aList->Keys) {
        TMavField *value = before ? before->FieldByName(key->Name()) : nullptr;
        if (!value)
            value = r->GetFBN(key->Name());
        if (!value || value->GetValue().isEmpty()) {
            // Without its key value the row cannot be found safely: nothing is written.
            report(QStringLiteral("tbl_not_update_without_keys"), key->Name());
            return nullptr;
        }
        QString text = value->GetValue();
        if (!aList->TimeFields.isEmpty() && aList->TimeFields.contains(key->Name().toLower())) {
            try {
                text = KelStoredTime(text); // shown in the user's form, kept in the engine's
            } catch (const EConvertError &) {
                // a stored text that is no time is looked for as it is
            }
        }
        where->AddField(key->Name(), key->FieldType() == kft_autoinc ? kft_integer : key->FieldType(), text,
                        TMavKeepCase{});
    }
    return where;
}

void TKelDData::Apply()
{
    if (Send())
        Settle();
}

bool TKelDData::Send()
{
    TKelItemObject *r = row();
    TKelDDataList *list = dataList();
    if (!r || !list || !r->GetChanged())
        return false;
    TKelDConnect *connect = KelConnectOf(GetConnect());
    const QString table = list->GetTableName();
    KelError().ErrTry();
    if (!connect) {
        report(QStringLiteral("cannot_update_data"),
               KelTextOr(QStringLiteral("kelddata.no_connection"),
                         QStringLiteral("The data list has no connection")));
        return false;
    }
    // The changed values; a time of day in the engine's own form. A typed time that is no time
    // is reported (aCode), and nothing is written then.
    auto changedFields = [&](const char *aCode, TMavFields *aKeys) -> std::unique_ptr<TMavFields> {
        auto record = std::make_unique<TMavFields>();
        record->Reserve(r->Fields->Count() + 1); // and the autoincrement field an insert adds
        for (TMavField *f : *r->Fields) {
            if (!f->Changed() || f->FieldType() == kft_autoinc)
                continue;
            QString value = f->GetValue();
            if (!list->TimeFields.isEmpty() && list->TimeFields.contains(f->Name().toLower())) {
                try {
                    value = KelStoredTime(value);
                } catch (const EConvertError &e) {
                    QString place = placeOf(r, nullptr, aKeys);
                    place = place.isEmpty()
                                ? QStringLiteral(" (column \"%1\")").arg(f->Name())
                                : place.chopped(1) + QStringLiteral(", column \"%1\")").arg(f->Name());
                    report(QString::fromLatin1(aCode), e.Message() + place);
                    return nullptr;
                }
            }
            addFieldLike(record.get(), f, value);
        }
        return record;
    };
    m_givenKey.reset();
    m_returnedKeys.clear();
    m_keyUnknown = false;
    if (m_needsReload && Status != 1) {
        // Without its key the statement could reach no row, or another one.
        report(Status == 2 ? QStringLiteral("cannot_delete_data") : QStringLiteral("cannot_update_data"),
               NeedsReloadText());
        return false;
    }
    // The statement waits on the server: a script or timer may free the row (and this) meanwhile;
    // after it only locals are used then.
    const std::weak_ptr<const void> alive = r->Liveness();
    bool quiet = false; // the user stopped the list's Apply: that is what it says, once
    const auto failed = [&](const char *aCode, const QString &aMessage) {
        if (!alive.expired() && list->ApplyStopped())
            quiet = true;
        else if (alive.expired())
            KelError().ErrRaise(KelLiteType::Data, QStringLiteral("data"), QString::fromLatin1(aCode),
                                aMessage, kelRaiseError);
        else
            report(QString::fromLatin1(aCode), aMessage);
    };
    if (Status == 1 && Untouched()) {
        // Nothing to insert: the row goes, as if deleted before it was written.
        Status = 0;
        r->Remove(); // frees this object with the row
        return false;
    }
    if (Status == 1) {
        std::unique_ptr<TMavFields> record = changedFields("cannot_insert_data", nullptr);
        if (!record)
            return false;
        // The autoincrement field goes along, so that the dialect's "OnAutoincrement" script can
        // give it its value and that value reaches the insert.
        TMavField *autoinc = nullptr;
        for (TMavField *f : *r->Fields)
            if (f->FieldType() == kft_autoinc) {
                autoinc = f;
                break;
            }
        const QString autoincName = autoinc ? autoinc->Name() : QString();
        if (autoinc)
            record->AddField(autoincName, kft_autoinc, autoinc->GetValue(), TMavKeepCase{});
        const QStringList returnKeys = emptyKeys(list);
        // Only a row the engine may have written otherwise than sent is read back.
        m_readBack = !list->InsertKeepsRow || !returnKeys.isEmpty() ||
                     (autoinc && autoinc->GetValue().trimmed().isEmpty());
        try {
            connect->Insert(record.get(), table, true, returnKeys);
            if (!alive.expired())
                keepReturnedKeys(record.get(), returnKeys);
            if (autoinc && !alive.expired()) {
                // The identity the model names first; else the value written. A model may take
                // the field out of the record (Paradox fills it itself): it is looked up again.
                const TMavField *kept = record->FieldByName(autoincName);
                const QString written = kept ? kept->GetValue().trimmed() : QString();
                const int given = connect->LastRowId();
                if (given > 0)
                    m_givenKey = QString::number(given);
                else if (!written.isEmpty() && written != QStringLiteral("0"))
                    m_givenKey = written;
                else
                    m_keyUnknown = true; // never a guessed number
            }
        } catch (const std::exception &e) {
            failed("cannot_insert_data",
                   KelExceptionText(e) + (alive.expired() ? QString() : placeOf(r, record.get(), nullptr)));
        }
    } else if (Status == 2) {
        std::unique_ptr<TMavFields> where = keyValues(list);
        if (!where)
            return false;
        try {
            connect->Delete(where.get(), table);
        } catch (const std::exception &e) {
            failed("cannot_delete_data", KelExceptionText(e));
        }
    } else {
        std::unique_ptr<TMavFields> where = keyValues(list);
        if (!where)
            return false;
        // A number the engine gives is never written by an update: an edit of it is said, not
        // dropped as if it were saved.
        if (const TMavField *numbered = editedAutoInc()) {
            report(QStringLiteral("cannot_update_data"),
                   Format(KelTextOr(QStringLiteral("kelddata.numbered_by_the_database__s"),
                                    QStringLiteral("The column \"%s\" is numbered by the database: its value "
                                                   "cannot be changed")),
                          {numbered->Name()}) +
                       placeOf(r, nullptr, where.get()));
            return false;
        }
        std::unique_ptr<TMavFields> record = changedFields("cannot_update_data", where.get());
        if (!record)
            return false;
        try {
            if (record->Count() > 0) {
                record->SetChanged(true);
                connect->Update(record.get(), where.get(), table);
            }
        } catch (const std::exception &e) {
            // A row not found names its table and key itself.
            const bool named = alive.expired() || dynamic_cast<const ERowVanished *>(&e);
            failed("cannot_update_data",
                   KelExceptionText(e) + (named ? QString() : placeOf(r, record.get(), where.get())));
        }
    }
    return !quiet && !KelError().ErrExcept();
}

void TKelDData::Settle()
{
    TKelItemObject *r = row();
    if (!r)
        return;
    if (Status == 2) {
        Status = 0;
        r->Remove(); // frees this object with the row
        return;
    }
    const bool inserted = Status == 1;
    bool named = !m_keyUnknown;
    if (m_givenKey) {
        for (TMavField *f : *r->Fields)
            if (f->FieldType() == kft_autoinc) {
                const bool wasChanging = r->CanChanging;
                r->CanChanging = false;
                f->SetValue(*m_givenKey);
                r->CanChanging = wasChanging;
                break;
            }
        m_givenKey.reset();
    }
    showReturnedKeys();
    m_keyUnknown = false;
    r->RevertFields.reset();
    r->Fields->SetChanged(false);
    // Written, the row is as a fetched one: its first edit keeps the values it holds now.
    m_original.reset();
    Status = 0;
    r->SetChanged(false);
    if (!inserted)
        return;
    TKelDDataList *list = dataList();
    if (named && list)
        for (TMavField *key : *list->Keys)
            if (const TMavField *value = r->GetFBN(key->Name());
                !value || value->GetValue().trimmed().isEmpty())
                named = false; // a key the database filled in and did not tell
    if (named && list && list->Keys->Count() > 0 && m_readBack) {
        const std::weak_ptr<const void> alive = r->Liveness();
        named = readBack(list);
        if (alive.expired())
            return; // the row (and this) went while the database was asked
    }
    m_needsReload = !named;
}

void KelRegisterData(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMData>(aHandle, aName);
    RegisterMethodClass<TKelMDataList>(aHandle, aName);
}
