// Base of the connection-backed SQL models.
#include "udbsqlconn.h"

#include <QSqlQuery>

#include "kelsql.h"
#include "rtlformat.h"

// Holds the one SqlConnection of a SQL model and turns engine errors into Abort with a message the
// model can reword. A derived model opens a connection and passes it to adoptConnection; after
// that, statements and transactions reach it through connection(), which refuses when none is
// open. takeResult makes a select's cursor the model's DataSet and fills the header, and
// thrLastRow later reports a record count that takeResult had to postpone. InTransaction is the
// model's own note of an open transaction and is reset whenever the connection is adopted, closed
// or abandoned.
TMavSqlConnModel::TMavSqlConnModel(void *aOwner) : TMavDBModel(aOwner) {}

TMavSqlConnModel::~TMavSqlConnModel()
{
    // The result reads through the connection, so it has to go first.
    DetachSelector(nullptr);
    if (m_connection)
        m_connection->Close();
}

SqlConnection &TMavSqlConnModel::connection()
{
    // A connection object can be held and yet be closed, so both are checked.
    if (!m_connection || !m_connection->IsOpen())
        Abort(Format(QStringLiteral("Database %s is not open"), {Alias}));
    return *m_connection;
}

void TMavSqlConnModel::adoptConnection(std::unique_ptr<SqlConnection> aConnection)
{
    // The lambda may capture this because the model owns the connection. The model's handler is
    // looked up when the loss happens, so one assigned later is still called.
    aConnection->OnConnectionLost = [this] {
        if (OnConnectionLost)
            OnConnectionLost(this);
    };
    m_connection = std::move(aConnection);
    InTransaction = false;
}

void TMavSqlConnModel::thrLastRow(void *Sender)
{
    TMavSelector *selector = Selector;
    auto *cursor = dynamic_cast<SqlCursor *>(DataSet.get());
    // The remembered pointer is only compared, never followed, as its cursor may be gone.
    if (m_countAtEnd && cursor == m_countAtEnd && selector && selector->Threaded) {
        // Cleared before the hook runs, so a nested call cannot report the count twice.
        m_countAtEnd = nullptr;
        cursor->FinishCount();
        const int count = cursor->RecordCount();
        selector->FetchTotal = count < 0 ? 0 : count;
        // The hook may end the fetch, or free the model.
        const std::weak_ptr<void> life = LifeToken();
        // A count of -1 leaves FetchTotal at 0 while the record count hook still sees -1.
        selector->SetRecordCount(count);
        if (life.expired())
            return;
    }
    m_countAtEnd = nullptr;
    TMavDBModel::thrLastRow(Sender);
}

bool TMavSqlConnModel::CallWaiting() const
{
    // Reads the member directly, so it answers false without a connection where connection() would
    // abort.
    return m_connection && m_connection->CallWaiting();
}

void TMavSqlConnModel::Abandon()
{
    InTransaction = false; // the server ends it with the connection
    // The connection object stays held here, unlike in Close.
    if (m_connection)
        m_connection->Abandon();
}

void TMavSqlConnModel::Close()
{
    DetachSelector(nullptr);
    InTransaction = false;
    if (m_connection)
        m_connection->Close(); // an open transaction is rolled back
    m_connection.reset();
}

QStringList TMavSqlConnModel::catalogTables()
{
    try {
        SqlConnection &c = connection();
        return c.Catalog().Tables(c);
    } catch (const EDatabaseError &e) {
        Abort(engineMessage(e.Message()));
    }
}

void TMavSqlConnModel::setTables(const QStringList &aTables)
{
    Tables->Clear();
    for (const QString &t : aTables)
        Tables->Add(t);
}

void TMavSqlConnModel::InfoTables()
{
    // The catalog is read before Tables is cleared, so a failure keeps the old list.
    setTables(catalogTables());
}

void TMavSqlConnModel::BeginWork()
{
    if (InTransaction) {
        // If this rollback fails, its own error is raised in place of the message below.
        RollBackWork();
        Abort(QStringLiteral("Dalsi BEGINWORK"));
    }
    try {
        connection().BeginTransaction();
    } catch (const EDatabaseError &e) {
        Abort(engineMessage(e.Message()));
    }
    // Set only once the engine has accepted, so a refused begin leaves no transaction noted.
    InTransaction = true;
}

void TMavSqlConnModel::RollBackWork()
{
    if (!InTransaction)
        Abort(QStringLiteral("ROLLBACKWORK bez transakce"));
    // Cleared before the engine is asked, so a failed rollback does not block the next BeginWork.
    InTransaction = false;
    try {
        connection().Rollback();
    } catch (const EDatabaseError &e) {
        Abort(engineMessage(e.Message()));
    }
}

void TMavSqlConnModel::CommitWork()
{
    if (!InTransaction)
        Abort(QStringLiteral("COMMITWORK bez transakce"));
    InTransaction = false;
    try {
        connection().Commit();
    } catch (const EDatabaseError &e) {
        // A commit the engine refused leaves no transaction open behind the caller's back.
        try {
            // An error here is swallowed so that the caller gets the reason the commit failed.
            connection().Rollback();
        } catch (const EDatabaseError &) {
        }
        Abort(engineMessage(e.Message()));
    }
}

void TMavSqlConnModel::takeResult(TMavSelector *aSelector, std::unique_ptr<SqlCursor> aCursor,
                                  bool (*aKindOf)(TFieldType, TMavFieldType &))
{
    // A paced fetch of a long result counted as it is read reports its count when it ends
    // (thrLastRow), rather than reading every row before the first one is offered.
    m_countAtEnd = nullptr;
    // The columns go by the names the lists show (the fields of a select, its header), so that
    // each is found by its own name.
    for (int i = 0; i < aCursor->FieldCount(); ++i) {
        const QString name = shownName(aCursor->Fields(i)->FieldName());
        if (name != aCursor->Fields(i)->FieldName())
            aCursor->RenameField(i, name);
    }
    if (aSelector->Threaded && !aCursor->RecordCountKnown()) {
        // Moving the unique_ptr does not move the cursor, so this address still matches DataSet in
        // thrLastRow.
        m_countAtEnd = aCursor.get();
        DataSet = std::move(aCursor);
        aSelector->RecordCount = 0;
    } else {
        const int count = aCursor->RecordCount();
        DataSet = std::move(aCursor);
        // Called after DataSet is set, so the hook already finds the new result in place.
        aSelector->SetRecordCount(count);
    }
    // For a built select, Execute has already copied Select into Header.
    if (!aSelector->GetIsText())
        return;
    aSelector->Header->Clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *column = DataSet->Fields(i);
        TMavFieldType type;
        // Columns without a record type are left out, so a header position need not equal the
        // column position in DataSet.
        if (aKindOf(column->DataType(), type))
            aSelector->Header->AddField(column->FieldName(), type, {}, TMavKeepCase{})
                ->SetScale(column->Scale());
    }
    aSelector->OnSetHeader();
}

QStringList TMavSqlConnModel::returnedColumns(TMavFields *aFields)
{
    // Emptied even when nothing is returned below, so the names cannot reach a later insert.
    const QStringList wanted = std::exchange(InsertReturns, {});
    if (wanted.isEmpty() || !connection().Catalog().InsertReturning())
        return {};
    QStringList names;
    // With ID and CODE wanted, and a record holding CODE but a null ID, only ID is returned.
    for (const QString &name : wanted)
        if (TMavField *f = aFields->FieldByName(name); !f || f->GetIsNull())
            names << name;
    return names;
}

void TMavSqlConnModel::takeReturned(TMavFields *aFields, const QStringList &aNames, const QSqlQuery &aQuery,
                                    int aFirst)
{
    for (int i = 0; i < aNames.size(); ++i) {
        // aQuery must stand on a record. With aFirst 2, the first name takes column 2 and the
        // second column 3.
        const QVariant value = aQuery.value(aFirst + i);
        if (value.isNull())
            continue;
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::QString:
            break;
        default:
            continue;
        }
        // An existing field keeps its type; a missing one is added as a string, so 42 arrives as
        // "42".
        TMavField *f = aFields->FieldByName(aNames[i]);
        if (!f)
            f = aFields->AddField(aNames[i], kft_string, {}, TMavKeepCase{});
        f->SetValue(value.toString());
    }
}
