// The model "NATIVE-MYSQL": MySQL and MariaDB servers with values bound as parameters,
// identifiers in backticks and the server's own transactions.
#include "udbmysql.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "kelsql.h"
#include "olog.h"
#include "rtlconvert.h"
#include "rtlformat.h"
#include "sqlaffected.h"
#include "sqlcatalog_mysql.h"
#include "udbstatement.h"
#include "uscreen.h"

namespace
{

// Hands the registry two factories, one for the model and one for its table properties. A name
// that is already listed gets only the factories, without the title or the MYSQL tag.
void registerNativeMySQL()
{
    TMavDBModelClass model = [](void *owner) { return std::make_unique<TMavNativeMySQL>(owner); };
    TMavTablePropertiesClass properties = [](TMavDBModel *m) {
        return std::make_unique<TMavMySQLProperties>(m);
    };
    if (ModelList().IndexOf(QStringLiteral("NATIVE-MYSQL")) < 0)
        RegisterModel(QStringLiteral("NATIVE-MYSQL"), std::move(model),
                      QStringLiteral("Native MySQL database"), std::move(properties),
                      QStringLiteral("MYSQL"));
    else
        RegisterModelClass(QStringLiteral("NATIVE-MYSQL"), std::move(model), std::move(properties));
}

// Fills the registry entry when the library loads.
const struct NativeMySQLRegistrar {
    NativeMySQLRegistrar() { registerNativeMySQL(); }
} nativeMySQLRegistrar;

// Tied to a scope, so the cursor is hidden again also when an exception leaves the method.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// Booleans bind as their stored text "1"/"0", which the server converts.
const BindStyle mysqlBinding{BindStyle::Booleans::Text, false, false, false};

} // namespace

// ---- Pure helpers

TMySQLAlias ParseMySQLAlias(const QString &aAlias)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList words = aAlias.split(separators, Qt::SkipEmptyParts);
    TMySQLAlias alias;
    alias.Host = words.value(0);
    // A missing third word leaves the database name empty; only the port is checked here.
    alias.Database = words.value(2);
    const QString port = words.value(1);
    bool ok = false;
    // An absent port is an empty string, which toInt refuses, so it ends in the same error as
    // text, 0 or 70000. Only 1 to 65535 pass.
    alias.Port = port.toInt(&ok);
    if (!ok || alias.Port <= 0 || alias.Port > 65535)
        Abort(Format(QStringLiteral("Invalid port \"%s\" in alias %s"), {port, aAlias}));
    return alias;
}

// Maps a column as the catalog declares it, while MySQLDataSetFieldType maps a column of a result.
// Auto-increment is tested first and wins over the declared type, so an int column with it is
// kft_autoinc and not kft_integer.
TMavFieldType MySQLColumnFieldType(const QString &aType, const QString &aExtra)
{
    if (aExtra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
        return kft_autoinc;
    static const QHash<QString, TMavFieldType> types = {
        {QStringLiteral("smallint"), kft_smallint},  {QStringLiteral("tinyint"), kft_smallint},
        {QStringLiteral("mediumint"), kft_smallint}, {QStringLiteral("int"), kft_integer},
        {QStringLiteral("bigint"), kft_integer},     {QStringLiteral("year"), kft_integer},
        {QStringLiteral("char"), kft_string},        {QStringLiteral("varchar"), kft_string},
        {QStringLiteral("enum"), kft_string},        {QStringLiteral("float"), kft_float},
        {QStringLiteral("double"), kft_float},       {QStringLiteral("decimal"), kft_float},
        {QStringLiteral("numeric"), kft_float},      {QStringLiteral("dec"), kft_float},
        {QStringLiteral("real"), kft_float},         {QStringLiteral("text"), kft_memo},
        {QStringLiteral("blob"), kft_memo},          {QStringLiteral("tinytext"), kft_memo},
        {QStringLiteral("tinyblob"), kft_memo},      {QStringLiteral("mediumtext"), kft_memo},
        {QStringLiteral("mediumblob"), kft_memo},    {QStringLiteral("datetime"), kft_datetime},
        {QStringLiteral("timestamp"), kft_datetime}, {QStringLiteral("time"), kft_datetime},
        {QStringLiteral("date"), kft_date},          {QStringLiteral("binary"), kft_stream},
        {QStringLiteral("varbinary"), kft_stream},
    };
    // Only the Word of the parsed declaration is looked up. A word that is not in the table gives
    // kft_none, and GetTableProperties leaves such a column out.
    return types.value(parseMySQLColumnType(aType).Word, kft_none);
}

// Returns whether the column has a field type. aFieldType may be read only after true: the default
// branch does not set it, and GetTableFields passes a variable without a starting value.
bool MySQLDataSetFieldType(TFieldType aDataType, bool aOwnText, TMavFieldType &aFieldType)
{
    switch (aDataType) {
    // The caller decides about a column of unknown type: Select passes true and reads it as text,
    // GetTableFields passes false and leaves it out.
    case ftUnknown:
        aFieldType = kft_string;
        return aOwnText;
    case ftString:
    case ftFixedChar:
    case ftWideString:
        aFieldType = kft_string;
        return true;
    case ftSmallint:
        aFieldType = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        aFieldType = kft_integer;
        return true;
    case ftBoolean:
        aFieldType = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        aFieldType = kft_float;
        return true;
    case ftDate:
        aFieldType = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        aFieldType = kft_datetime;
        return true;
    case ftAutoInc:
        aFieldType = kft_autoinc;
        return true;
    case ftBlob:
        aFieldType = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        aFieldType = kft_memo;
        return true;
    default:
        return false;
    }
}

// ---- TMavNativeMySQL

TMavNativeMySQL::TMavNativeMySQL(void *aOwner) : TMavSqlConnModel(aOwner)
{
    // Asked before the connection is made, because Qt answers a missing driver with an invalid
    // database object and not with an exception.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")))
        Abort(QStringLiteral("Cannot find MySQL Database") + QStringLiteral("Driver not loaded: QMYSQL"));
    try {
        m_connection = std::make_unique<SqlConnection>(QStringLiteral("QMYSQL"));
    } catch (const std::exception &e) {
        Abort(QStringLiteral("Cannot find MySQL Database") + QString::fromUtf8(e.what()));
    }
    // The model's own handler is looked up when the connection is lost, so one assigned after
    // construction is called too.
    m_connection->OnConnectionLost = [this] {
        if (OnConnectionLost)
            OnConnectionLost(this);
    };
    // Only a positive setting replaces the model's ConnectTimeout; Open later raises anything
    // below one second to one.
    if (GetSqlTimeouts().ConnectSeconds > 0)
        ConnectTimeout = GetSqlTimeouts().ConnectSeconds;
}

TMavNativeMySQL::~TMavNativeMySQL() = default;

// Runs one statement with its values bound to the question marks in order, and returns the
// driver's count of rows. Update and Delete keep that count in RowsAffected; Insert wants only the
// id, which is fetched when insertId is not null.
int TMavNativeMySQL::execute(const QString &sql, const QList<QVariant> &params, qint64 *insertId)
{
    SqlConnection &c = connection();
    QSqlQuery query(c.Database());
    c.Exec(query, sql, params, true);
    if (insertId) {
        // Read from the same query that ran the INSERT. An invalid value means that no id was
        // generated and is passed on as 0.
        const QVariant id = query.lastInsertId();
        *insertId = id.isValid() ? id.toLongLong() : 0;
    }
    return query.numRowsAffected();
}

void TMavNativeMySQL::executeText(const QString &sql)
{
    SqlConnection &c = connection();
    QSqlQuery query(c.Database());
    // The server may keep us waiting: the program goes on meanwhile.
    bool ran = false;
    // The lambda writes ran by reference, so it must have finished when WaitOn returns: the next
    // line decides on it.
    c.WaitOn([&] { ran = query.exec(sql); });
    if (!ran)
        throw EDatabaseError(c.NoteError(query.lastError()));
    // A statement that SqlChangesRows does not take for a changing one is noted as -1, to keep it
    // apart from a change that reached 0 rows.
    SqlNoteRowsAffected(SqlChangesRows(sql) ? query.numRowsAffected() : -1);
}

void TMavNativeMySQL::Open()
{
    // An open connection is left as it is. A changed alias, user or timeout takes effect only
    // after Close and another Open.
    if (m_connection->IsOpen())
        return;
    // A bad alias aborts here, before any setting of the connection is touched.
    const TMySQLAlias alias = ParseMySQLAlias(Alias);
    m_connection->SetHostName(alias.Host);
    m_connection->SetPort(alias.Port);
    m_connection->SetDatabaseName(alias.Database);
    // Without a user the password is not passed on either.
    if (!User.isEmpty()) {
        m_connection->SetUserName(User);
        m_connection->SetPassword(Password);
    }
    // The client's own limits end a stalled call as a lost connection; the stall watch of the
    // connection is the second line.
    const SqlTimeouts limits = GetSqlTimeouts();
    // An UPDATE counts the rows it matched, not only those whose values it changed: a row
    // written with the values it holds is found, not taken for one deleted meanwhile.
    QString options =
        QStringLiteral("CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(qMax(1, ConnectTimeout));
    // Limits of zero or less are left out of the string. With 15 seconds to connect, 30 to read
    // and 0 to write it becomes
    // CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=15;MYSQL_OPT_READ_TIMEOUT=30.
    if (limits.ReadSeconds > 0)
        options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1").arg(limits.ReadSeconds);
    if (limits.WriteSeconds > 0)
        options += QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=%1").arg(limits.WriteSeconds);
    // The client library takes these options only while connecting, so they must be set before
    // Open.
    m_connection->SetConnectOptions(options);
    try {
        m_connection->Open();
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    // A new session has no transaction; a flag left from an earlier one would keep Insert and
    // Update from beginning and committing their own.
    InTransaction = false;
}

void TMavNativeMySQL::Close()
{
    // Selectors are let go while the connection is still open.
    DetachSelector(nullptr);
    InTransaction = false;
    m_connection->Close(); // an open transaction is rolled back
}

void TMavNativeMySQL::ExecSQL_(TStringList *aSQL)
{
    // The handler gets the list itself before its text is joined, so a change it makes there is
    // what the server runs.
    if (OnCommand)
        OnCommand(this, aSQL);
    // Free SQL goes as text: the server cannot prepare every statement a script may hold.
    try {
        // Joined with line breaks, so that a comment begun with two dashes ends with its own line
        // and does not swallow the next.
        executeText(aSQL->toQStringList().join(QLatin1Char('\n')));
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
}

// 0 means that no id can be had in advance. Insert then leaves the null auto-increment field out
// of the statement and learns the server's id afterwards.
int TMavNativeMySQL::GetDBIdent(const QString &)
{
    return 0;
}

QString TMavNativeMySQL::QuoteName(const QString &aName)
{
    // Backticks quote a name in every SQL mode, whereas double quotes do so only under
    // ANSI_QUOTES.
    return QuoteIdentifier(aName, u'`');
}

// Builds the bound statement, opens a cursor on it, hands the cursor to the selector and starts
// the fetch. Errors are raised with the statement's text in front.
void TMavNativeMySQL::Select(TMavSelector *aSelector)
{
    BusyCursor busy;
    TMavDBModel::Select(aSelector);
    BoundStatement st(this, mysqlBinding);
    try {
        st.addSelect(aSelector);
    } catch (const Exception &e) {
        Abort(st.text() + QStringLiteral("\r\n") + e.Message());
    }
    std::unique_ptr<SqlCursor> cursor;
    try {
        // Only the model's own table reads stream; a typed statement runs once, as written. A
        // paced fetch counts the rows as they come, so that the first one comes at once.
        cursor = connection().OpenCursor(st.sql(), st.params, !aSelector->GetIsText(),
                                         aSelector->Threaded ? SqlRowCount::AsRead : SqlRowCount::First);
    } catch (const Exception &e) {
        Abort(st.text() + QStringLiteral("\r\n") + e.Message());
    }
    // Set before takeResult, which takes the cursor over and leaves this variable empty.
    cursor->OnFetchError = [this](const QString &message) { FetchCut(message); };
    takeResult(aSelector, std::move(cursor), [](TFieldType aDataType, TMavFieldType &aType) {
        return MySQLDataSetFieldType(aDataType, true, aType);
    });
    // Logged before the fetch, so a read that breaks off halfway is in the log as well.
    st.log(Log, lt_dbselect);
    // Copied now, because the selector may no longer exist when FetchRows returns.
    const bool paced = aSelector->Threaded;
    // The model itself may be destroyed during the fetch. The token tells this without touching a
    // member, so the check below must ask it before it reads Selector, and compare Selector before
    // it follows aSelector.
    const std::weak_ptr<void> life = LifeToken();
    FetchRows(aSelector);
    // A result that broke off is not a complete one; a paced fetch tells its last-row hooks.
    if (!paced && !life.expired() && Selector == aSelector && !aSelector->Incomplete.isEmpty())
        Abort(st.text() + QStringLiteral("\r\n") + aSelector->Incomplete);
}

void TMavNativeMySQL::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    // In a transaction of the caller this method neither commits nor rolls back; after an error
    // the caller decides about the rows written before.
    const bool ownTransaction = !InTransaction;
    if (ownTransaction)
        BeginWork();
    // Cleared first, so that a failed insert does not leave the id of an earlier row behind.
    LastIdent = 0;
    BoundStatement st(this, mysqlBinding);
    qint64 insertId = 0;
    try {
        for (TMavField *f : *aFields)
            if (f->FieldType() == kft_autoinc && f->GetIsNull()) {
                const int id = GetDBIdent(aTable);
                if (id != 0)
                    f->SetInteger(id);
            }
        QStringList names, marks, shownNames, shownMarks;
        for (TMavField *f : *aFields) {
            // A null field is not named at all, so the column takes its default or its
            // auto-increment value instead of an explicit NULL.
            if (f->FieldType() >= kft_none || f->GetIsNull())
                continue;
            const QVariant value = st.paramOf(f);
            if (value.isNull()) // an empty stream: the column takes its default, as a null field does
                continue;
            // The value, the name and the mark are added in the same pass: marks are bound by
            // position, and skipping a field for only one of the lists would shift the values into
            // wrong columns.
            st.params << value;
            names << QuoteName(f->Name());
            marks << QStringLiteral("?");
            shownNames << f->Name();
            shownMarks << QLatin1Char(':') + f->Name();
        }
        st.add(QStringLiteral("INSERT INTO ") + QuoteName(aTable), QStringLiteral("INSERT INTO ") + aTable);
        // For id = 1 and name = apple the server gets both quoted names and (?, ?), while the
        // shown text reads (id, name) and (:id, :name). With no field left both pairs of brackets
        // are empty, which MySQL takes as a row of defaults.
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + shownNames.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        execute(st.sql(), st.params, &insertId);
    } catch (const Exception &e) {
        // The transaction this call began ends with it: nothing stays open or half written.
        if (ownTransaction && InTransaction) {
            // A failure of the rollback is dropped here, also the one checkRolledBack raises, so
            // that the caller learns why the insert failed.
            try {
                RollBackWork();
            } catch (const Exception &) {
            }
        }
        Abort(st.text(true) + QStringLiteral("\r\n") + e.Message());
    }
    LastIdent = int(insertId);
    st.log(Log, lt_dbinsert);
    if (ownTransaction)
        CommitWork();
}

void TMavNativeMySQL::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BoundStatement st(this, mysqlBinding);
    try {
        // False means there is nothing to write: no transaction is begun and no statement is sent.
        if (!st.addUpdate(aFields, aWhere, aTable))
            return;
    } catch (const Exception &e) {
        Abort(st.text() + QStringLiteral("\r\n") + e.Message());
    }
    BusyCursor busy;
    const bool ownTransaction = !InTransaction;
    if (ownTransaction)
        BeginWork();
    try {
        // Counts the rows matched: writing apricot over apricot gives 1, a key that is gone gives
        // 0. Zero is no error here; UpdateRow is the call that raises ERowVanished for it.
        RowsAffected = execute(st.sql(), st.params);
    } catch (const Exception &e) {
        if (ownTransaction && InTransaction) {
            try {
                RollBackWork();
            } catch (const Exception &) {
            }
        }
        Abort(st.text() + QStringLiteral("\r\n") + e.Message());
    }
    st.log(Log, lt_dbupdate);
    if (ownTransaction)
        CommitWork();
}

// Deletes the rows the conditions match and begins no transaction of its own, unlike Insert and
// Update.
void TMavNativeMySQL::Delete(TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    BoundStatement st(this, mysqlBinding);
    st.add(QStringLiteral("DELETE FROM ") + QuoteName(aTable), QStringLiteral("DELETE FROM ") + aTable);
    try {
        // With null or empty conditions no WHERE is added, and every row of the table is deleted.
        if (aWhere && aWhere->Count() > 0)
            st.addWhere(aWhere);
        RowsAffected = execute(st.sql(), st.params);
    } catch (const Exception &e) {
        Abort(st.text() + QStringLiteral("\r\n") + e.Message() + QStringLiteral("\r\n") + FieldsText(aWhere));
    }
    st.log(Log, lt_dbdelete);
}

std::unique_ptr<TMavFields> TMavNativeMySQL::GetTableFields(const QString &aTable)
{
    std::unique_ptr<SqlCursor> cursor;
    try {
        // No rows: only the columns are wanted.
        cursor = connection().OpenCursor(QStringLiteral("SELECT * FROM ") + QuoteName(aTable) +
                                         QStringLiteral(" LIMIT 0"));
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    for (int i = 0; i < cursor->FieldCount(); ++i) {
        TField *column = cursor->Fields(i);
        TMavFieldType type;
        // A column without a field type is left out, so the list can be shorter than the table and
        // its positions need not match the cursor's.
        if (MySQLDataSetFieldType(column->DataType(), false, type))
            fields->AddField(column->FieldName(), type, {}, TMavKeepCase{})->SetScale(column->Scale());
    }
    return fields;
}

void TMavNativeMySQL::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    try {
        SqlConnection &c = connection();
        // Both lists are read before aProperties is changed, so a failed catalog query leaves the
        // caller's object as it was.
        indexes = c.Catalog().Indexes(c, aTable);
        columns = c.Catalog().Columns(c, aTable);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    aProperties->SetTableName(aTable);
    aProperties->Indexes->Clear();
    for (const SqlIndexInfo &ix : indexes) {
        TIndexOptions options;
        if (ix.Primary)
            options.Include(ixPrimary);
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, aTable, options);
        // The order is kept as the catalog gives it, since the order of columns is part of what an
        // index is.
        for (const QString &column : ix.Columns)
            index->Add(column);
    }
    aProperties->Fields->Clear();
    for (const SqlColumnInfo &c : columns) {
        // The catalog's flag is turned back into the word that MySQLColumnFieldType searches for.
        const TMavFieldType type = MySQLColumnFieldType(
            c.DeclaredType, c.AutoIncrement ? QStringLiteral("auto_increment") : QString());
        if (type == kft_none)
            continue;
        TMavTableField *f = aProperties->Fields->AddField(c.Name, type, c.Length, c.Scale);
        f->SetNull(c.NotNull);
    }
}

void TMavNativeMySQL::RollBackWork()
{
    // The check must follow directly: the server keeps warnings only for the latest statement, and
    // another one in between could clear them.
    TMavSqlConnModel::RollBackWork();
    checkRolledBack();
}

void TMavNativeMySQL::checkRolledBack()
{
    // Rows of tables without transactions (MyISAM, Aria) stay written: the server says so in
    // warning 1196, and a rollback must not pass for complete then.
    QSqlQuery query(connection().Database());
    // If the warnings cannot be read, the rollback counts as done, for it has already run without
    // an error.
    if (!query.exec(QStringLiteral("SHOW WARNINGS")))
        return;
    // SHOW WARNINGS returns level, code and message, so column 1 is the number and column 2 the
    // text. The abort only reports: the transaction is over by then.
    while (query.next())
        if (query.value(1).toInt() == 1196)
            Abort(query.value(2).toString());
}
