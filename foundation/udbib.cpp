// The model "NATIVE-INTERBASE": Firebird and InterBase through the Firebird client (the driver of
// kelsql that attaches with the model's character set); values bound as parameters, identities
// from generators, writes in server transactions.
#include "udbib.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include "fieldtext.h"
#include "kelsql.h"
#include "olog.h"
#include "rtlformat.h"
#include "rtlpaths.h"
#include "udbstatement.h"
#include "uscreen.h"

namespace
{

// Registers the InterBase model with its DDL dialect and carries statements from names to results
// over one SqlConnection. Selects and writes are built as a BoundStatement while a StatementTable
// guard holds their table in m_statementTable, so that QuoteName can match columns against the
// catalog names cached in m_columns. Writes run inside OwnWork, which begins a transaction only if
// none is open; work begun within an open transaction nests through the savepoints in
// m_savepoints. Insert gets new keys from the GEN_ generator that TMavInterbaseProperties creates,
// or from the engine through RETURNING. Engine errors arrive as EDatabaseError and mostly go on
// through Abort or raise.
const TMavModelRegistrar ibRegistrar(
    QStringLiteral("NATIVE-INTERBASE"),
    [](void *owner) { return std::make_unique<TMavNativeInterbase>(owner); },
    [](TMavDBModel *model) { return std::make_unique<TMavInterbaseProperties>(model); });

const QRegularExpression &regularIdentifier()
{
    // A name that starts with a digit or underscore, or holds a blank, does not match; the name
    // functions below then leave its case alone.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re;
}

// A name as the catalog stores it: a regular identifier upper-cased, a quoted one unquoted.
QString storedName(const QString &aName)
{
    const QString n = aName.trimmed();
    // "My ""Col""" in its quotes gives My "Col". Unlike unquoted(), this does not check that inner
    // quotes are doubled.
    if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
        return n.mid(1, n.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    // Mixed case is folded too, so Customers gives CUSTOMERS; foldedName keeps such a name as
    // written.
    if (regularIdentifier().match(n).hasMatch())
        return n.toUpper();
    return n;
}

// A name as the catalog stores it when written without quotes: a regular identifier in one case
// is the upper-case name the engine folds it to; a mixed-case one is taken as written (the catalog
// holds it so: InfoTables shows such names unchanged).
QString foldedName(const QString &aName)
{
    const QString n = aName.trimmed();
    // customers and CUSTOMERS both give CUSTOMERS, while Customers stays as it is.
    if (regularIdentifier().match(n).hasMatch() && (n == n.toLower() || n == n.toUpper()))
        return n.toUpper();
    return n;
}

QString quoted(const QString &aStoredName)
{
    // Expects the bare stored name: a"b gives "a""b", and a name already in quotes would be quoted
    // a second time.
    return QLatin1Char('"') + QString(aStoredName).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The name a quoted form writes ("a""b" gives a"b); false when aName is no such form (a quote
// inside that is not doubled).
bool unquoted(const QString &aName, QString &aStoredName)
{
    if (aName.size() < 2 || !aName.startsWith(u'"') || !aName.endsWith(u'"'))
        return false;
    QString inner;
    for (qsizetype i = 1; i < aName.size() - 1; ++i) {
        if (aName[i] == u'"') {
            // An inner quote must be followed by another one before the closing quote. In "a""b"
            // the pair is read as one quote, because the index skips its first half.
            if (i + 1 >= aName.size() - 1 || aName[i + 1] != u'"')
                return false;
            ++i;
        }
        inner += aName[i];
    }
    aStoredName = inner;
    return true;
}

// How names are shown: a regular identifier that the catalog keeps in upper case in lower case;
// one it keeps in lower case in quotes, since written plain it would name the upper-case one; a
// name holding quotes in quotes, its own doubled, since bare it would read as a quoted name.
// Each shown name names one stored name (listedName takes it back).
QString shownName(const QString &aStoredName)
{
    // CUSTOMERS is shown as customers, a stored customers as "customers" in quotes, and Customers
    // unchanged.
    if (aStoredName.contains(u'"'))
        return quoted(aStoredName);
    // Such a name can be shown bare, since foldedName leaves irregular names unchanged on the way
    // back.
    if (!regularIdentifier().match(aStoredName).hasMatch())
        return aStoredName;
    if (aStoredName == aStoredName.toUpper())
        return aStoredName.toLower();
    if (aStoredName == aStoredName.toLower())
        return quoted(aStoredName);
    return aStoredName;
}

// The name the catalog holds for a shown one (shownName back), or for one the user wrote: a name
// in double quotes is the one they enclose.
QString listedName(const QString &aName)
{
    const QString n = aName.trimmed();
    QString inner;
    // The quoted form is tried first because its content must keep its case; a text with a lone
    // quote fails the test and is taken as a plain name.
    if (unquoted(n, inner))
        return inner;
    return foldedName(n);
}

QString generatorName(const QString &aTable)
{
    // Must give the same name as TMavInterbaseProperties::CreateTable. It is returned bare:
    // callers quote it inside SQL text and bind it as it is in catalog queries.
    return QStringLiteral("GEN_") + aTable.toUpper();
}

// The hourglass for the length of a model operation.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// A write's own transaction, begun when the caller has none open; rolled back unless committed.
class OwnWork
{
public:
    // Ownership is settled once, here: inside a caller's transaction the object does nothing, and
    // commit or rollback stays with the caller.
    explicit OwnWork(TMavDBModel &model) : m_model(model), m_own(!model.GetTransaction())
    {
        if (m_own)
            m_model.BeginWork();
    }
    ~OwnWork()
    {
        if (m_own) {
            // A destructor that runs during another exception must not throw, so a failed rollback
            // is dropped and the first error survives.
            try {
                m_model.RollBackWork();
            } catch (const Exception &) {
            }
        }
    }
    OwnWork(const OwnWork &) = delete;
    OwnWork &operator=(const OwnWork &) = delete;
    void Commit()
    {
        if (m_own) {
            // Cleared before the commit because CommitWork rolls back by itself when the engine
            // refuses; the destructor must not try a second rollback.
            m_own = false;
            m_model.CommitWork();
        }
    }

private:
    TMavDBModel &m_model;
    bool m_own;
};

// Booleans bind as 1/0: the engine converts them for INTEGER and BOOLEAN columns.
const BindStyle ibBinding{BindStyle::Booleans::Integer, false, false, false};

// The record type of a column in a table description; false for columns left out.
bool tableFieldTypeOf(const SqlColumnInfo &c, TMavFieldType &type)
{
    // Comes first so that an identity column counts as autoinc whatever its SQL type. On a false
    // result, type must not be read.
    if (c.AutoIncrement) {
        type = kft_autoinc;
        return true;
    }
    if (c.Type == ftTime || c.Type == ftUnknown)
        return false;
    return MavFieldTypeOf(c.Type, type);
}

// A value as the text of a procedure parameter.
QString variantText(const QVariant &v)
{
    // Must come first: a null double would otherwise turn into the text of 0.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return DateToStr(QDateToDateTime(v.toDate()));
    case QMetaType::QDateTime:
        return DateTimeToStr(QDateTimeToDateTime(v.toDateTime()));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Database locators: "host:path", "host/port:path", "inet://host/path" and "\\host\path" name a
// server; anything else is a local file (or an alias of the engine's databases.conf).
bool isServerLocator(const QString &alias)
{
    static const QRegularExpression url(QStringLiteral("^(inet[46]?|xnet|wnet)://"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Matches "srv:path" and "srv/3050:path". It would also take C:\a.fdb for a database on host
    // C, so Open has to turn drive paths away before asking.
    static const QRegularExpression hostPath(QStringLiteral("^[^/\\\\:]+(/[^/:]+)?:"));
    return url.match(alias).hasMatch() || hostPath.match(alias).hasMatch() ||
           alias.startsWith(QLatin1String("\\\\"));
}

} // namespace

// ---- TMavNativeInterbase

TMavNativeInterbase::TMavNativeInterbase(void *aOwner) : TMavSqlConnModel(aOwner) {}

TMavNativeInterbase::~TMavNativeInterbase()
{
    // The procedure object goes before its connection.
    StoreProc.reset();
}

void TMavNativeInterbase::raise(const QStringList &lines, const QString &separator, const QString &message)
{
    // A given separator also follows the last line: INSERT INTO T and (A) with a blank give
    // "INSERT INTO T (A) ", then a line break and the message. With an empty separator the lines
    // run together. Callers such as GetDBIdent rely on this method not returning.
    Abort(lines.join(separator) + (separator.isEmpty() ? QString() : separator) + QStringLiteral("\r\n") +
          message);
}

void TMavNativeInterbase::Open()
{
    // Opening twice is harmless: the live connection stays, even if Alias or User has changed
    // since.
    if (m_connection && m_connection->IsOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(IbaseDriverName()))
        Abort(QStringLiteral("Cannot find interbase server! Pleace reinstall Interbase 6.0 or latter"));
    // The name goes into the driver's connect options, where a semicolon would start another
    // option; hence only letters, digits and underscores, and at least one.
    static const QRegularExpression charset(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!charset.match(CharacterSet).hasMatch())
        Abort(Format(QStringLiteral("Invalid character set \"%s\""), {CharacterSet}));
    QString locator = Alias.trimmed();
    if (locator.isEmpty())
        Abort(QStringLiteral("No database given"));
    // Has to come before isServerLocator, which would read the drive letter as a host name.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (drive.match(locator).hasMatch())
        Abort(Format(QStringLiteral("%s is a Windows path: give the database file's path on this machine"),
                     {locator}));
    if (isServerLocator(locator)) {
        // Asks for some text behind the server part: "srv:emp" passes, "srv:" does not.
        static const QRegularExpression complete(
            QStringLiteral("^(inet[46]?|xnet|wnet)://[^/]*/.*\\S|^\\\\\\\\[^\\\\]+\\\\.*\\S|^[^/\\\\:]+(/[^/"
                           ":]+)?:.*\\S"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression url(QStringLiteral("^[a-z0-9]+://"),
                                            QRegularExpression::CaseInsensitiveOption);
        const bool ok = complete.match(locator).hasMatch() &&
                        (!url.match(locator).hasMatch() || complete.match(locator).captured(1).size() > 0);
        if (!ok)
            Abort(
                Format(QStringLiteral("Malformed database path %s: the server is named but not the database"),
                       {locator}));
    } else if (locator.startsWith(u':')) {
        Abort(Format(QStringLiteral("Malformed database path %s"), {locator}));
    } else {
        locator = ToLocalPath(locator);
        const QFileInfo info(locator);
        // An existing file is passed on with its absolute path, so a relative one is resolved
        // against this process's directory.
        if (info.exists()) {
            if (info.isDir())
                Abort(Format(QStringLiteral("%s is a directory, not a database file"), {locator}));
            locator = info.absoluteFilePath();
        } else if (locator.contains(u'/')) {
            Abort(Format(QStringLiteral("File %s does not exist"), {locator}));
        }
        // A bare name that is no file here may be an alias of the engine's databases.conf.
    }
    // Kept local until it has opened, so a failed attempt leaves the model's own connection as it
    // was.
    auto conn = std::make_unique<SqlConnection>(IbaseDriverName());
    conn->SetDatabaseName(locator);
    // Without a user name the password is not passed either.
    if (!User.isEmpty()) {
        conn->SetUserName(User);
        conn->SetPassword(Password);
    }
    conn->SetConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + CharacterSet);
    try {
        conn->Open();
    } catch (const EDatabaseError &e) {
        conn.reset();
        Abort(e.Message());
    }
    adoptConnection(std::move(conn));
    // Savepoint names belong to the transaction of an earlier connection and mean nothing to the
    // new one.
    m_savepoints.clear();
}

void TMavNativeInterbase::Close()
{
    DetachSelector(nullptr);
    // Released before the connection is closed, in the same order as in the destructor.
    StoreProc.reset();
    m_savepoints.clear();
    TMavSqlConnModel::Close();
}

bool TMavNativeInterbase::GetTransaction()
{
    // Asks the connection rather than the InTransaction flag, so the answer follows what the
    // connection reports.
    return m_connection && m_connection->InTransaction();
}

// The first call begins a real transaction and calls within it set savepoints: three calls in a
// row give the transaction, then say KEL_WORK_1 and KEL_WORK_2. The counter is not set back with
// the list, so a new savepoint does not take the name of one still open. Each successful call
// needs one CommitWork or RollBackWork.
void TMavNativeInterbase::BeginWork()
{
    if (GetTransaction()) {
        // Nested: the caller's transaction stays open; the inner work gets a savepoint.
        const QString savepoint = QStringLiteral("KEL_WORK_%1").arg(++m_savepointCounter);
        try {
            connection().Execute(QStringLiteral("SAVEPOINT ") + savepoint);
        } catch (const EDatabaseError &e) {
            Abort(Format(QStringLiteral("Error begin_work : %s"), {e.Message()}));
        }
        // Noted only after the engine has accepted it, so the list names savepoints that exist.
        m_savepoints << savepoint;
        return;
    }
    try {
        connection().BeginTransaction();
    } catch (const EDatabaseError &e) {
        Abort(Format(QStringLiteral("Error begin_work : %s"), {e.Message()}));
    }
    m_savepoints.clear();
    InTransaction = true;
}

void TMavNativeInterbase::CommitWork()
{
    if (!GetTransaction())
        Abort(QStringLiteral("Error commit_work : no transaction is open"));
    // Ends the innermost level only. After two BeginWork calls the first CommitWork releases the
    // savepoint, and nothing is final until the second one commits the transaction.
    if (!m_savepoints.isEmpty()) {
        // Taken off the list before the engine is asked, so the level counts as ended even if the
        // release fails.
        const QString savepoint = m_savepoints.takeLast();
        try {
            connection().Execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        } catch (const EDatabaseError &e) {
            Abort(Format(QStringLiteral("Error commit_work : %s"), {e.Message()}));
        }
        return;
    }
    try {
        connection().Commit();
    } catch (const EDatabaseError &e) {
        // A commit the engine refused leaves no transaction open behind the caller's back.
        try {
            // An error from this rollback is dropped, because the refused commit is the one to
            // report.
            connection().Rollback();
        } catch (const EDatabaseError &) {
        }
        InTransaction = false;
        Abort(Format(QStringLiteral("Error commit_work : %s"), {e.Message()}));
    }
    InTransaction = false;
}

void TMavNativeInterbase::RollBackWork()
{
    if (!GetTransaction())
        Abort(QStringLiteral("Error rollback_work : no transaction is open"));
    if (!m_savepoints.isEmpty()) {
        const QString savepoint = m_savepoints.takeLast();
        try {
            // Rolling back to a savepoint undoes the work after it but keeps the savepoint itself,
            // so it is released as well.
            connection().Execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            connection().Execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        } catch (const EDatabaseError &e) {
            Abort(Format(QStringLiteral("Error rollback_work : %s"), {e.Message()}));
        }
        return;
    }
    // Cleared before the engine is asked, so the flag is down even when the rollback fails.
    InTransaction = false;
    // The result of a select read in this transaction ends with it.
    if (DataSet && !Fetching())
        DataSet.reset();
    try {
        connection().Rollback();
    } catch (const EDatabaseError &e) {
        Abort(Format(QStringLiteral("Error rollback_work : %s"), {e.Message()}));
    }
}

void TMavNativeInterbase::ExecSQL_(TStringList *aSQL)
{
    // The statement may be DDL, so the cached column names can no longer be relied on.
    m_columns.clear();
    // Called before the lines are joined, so what the handler leaves in the list is what runs.
    if (OnCommand)
        OnCommand(this, aSQL);
    const QString sql = aSQL->toQStringList().join(QLatin1Char('\n'));
    try {
        // The whole list is one statement; it is not split at semicolons.
        connection().Execute(sql);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
}

TTbStoreProc *TMavNativeInterbase::GetStoreProc()
{
    // Made on first use and kept until Close or the destructor releases it.
    if (!StoreProc)
        StoreProc = std::make_unique<TTbIbStoreProc>(this);
    return StoreProc.get();
}

// Names the table of the statement being built for the length of a scope, which is how QuoteName
// knows where to look up a column. The former name is put back at the end, so a statement built
// within another one returns to the outer table; an empty name turns the lookup off.
class TMavNativeInterbase::StatementTable
{
public:
    StatementTable(TMavNativeInterbase &aModel, const QString &aTable)
        : m_model(aModel), m_before(aModel.m_statementTable)
    {
        m_model.m_statementTable = aTable;
    }
    ~StatementTable() { m_model.m_statementTable = m_before; }
    StatementTable(const StatementTable &) = delete;
    StatementTable &operator=(const StatementTable &) = delete;

private:
    TMavNativeInterbase &m_model;
    QString m_before;
};

QString TMavNativeInterbase::QuoteName(const QString &aName)
{
    // While a statement's table is set, a name is taken to be one of its columns. Table names
    // therefore go through QuoteTableName, which does no such lookup.
    if (!m_statementTable.isEmpty())
        return QuoteColumnName(m_statementTable, aName);
    CheckIdentifier(aName);
    // Quotes in the name are part of it: a name never ends the quotes it is written in.
    return quoted(listedName(aName));
}

QString TMavNativeInterbase::QuoteTableName(const QString &aTable)
{
    CheckIdentifier(aTable);
    return quoted(listedName(aTable));
}

// For the name v, a table that has a column v gets "v". If it has only V, the lookup misses and
// listedName folds the name to "V".
QString TMavNativeInterbase::QuoteColumnName(const QString &aTable, const QString &aColumn)
{
    CheckIdentifier(aColumn);
    // The name the engine has (v beside the folded V of a plain v) is the column itself.
    if (!aTable.isEmpty() && columnsOf(listedName(aTable)).contains(aColumn))
        return quoted(aColumn);
    return quoted(listedName(aColumn));
}

// Reads a table's column names from the catalog once and answers from m_columns afterwards. The
// key is the stored table name, so callers pass names through listedName first. The result refers
// into the cache: use it before the cache changes.
const QStringList &TMavNativeInterbase::columnsOf(const QString &aStoredTable)
{
    auto known = m_columns.constFind(aStoredTable);
    if (known != m_columns.constEnd())
        return *known;
    QStringList names;
    try {
        for (const SqlColumnInfo &c : connection().Catalog().Columns(connection(), quoted(aStoredTable)))
            names << c.Name;
    } catch (const EDatabaseError &) {
        // No such table (any more): the statement itself says so, with the engine's words.
        static const QStringList none;
        // The failure is not cached, so a table created later is looked up again.
        return none;
    }
    return *m_columns.insert(aStoredTable, names);
}

int TMavNativeInterbase::GetDBIdent(const QString &aTable)
{
    // Steps the generator by one and reads the new value; RDB$DATABASE serves as a table of
    // exactly one row. The step is not undone by a rollback, so gaps in the keys are normal. A
    // missing generator is an error here, which is why Insert asks generatorExists first.
    const QString sql = QStringLiteral("SELECT GEN_ID(") + quoted(generatorName(aTable)) +
                        QStringLiteral(", 1) FROM RDB$DATABASE");
    try {
        QSqlQuery q(connection().Database());
        connection().Exec(q, sql, {}, true);
        return q.next() ? int(q.value(0).toLongLong()) : 0;
    } catch (const EDatabaseError &e) {
        raise({sql}, QString(), e.Message());
    }
}

bool TMavNativeInterbase::generatorExists(const QString &aName)
{
    QSqlQuery q(connection().Database());
    // The name is bound as data, so it must be in its stored case and without quotes.
    connection().Exec(q, QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"), {aName},
                      true);
    return q.next();
}

void TMavNativeInterbase::Select(TMavSelector *aSelector)
{
    BusyCursor busy;
    TMavDBModel::Select(aSelector);
    BoundStatement st(this, ibBinding);
    // The table is known only when the select reads from a single one; otherwise the name is empty
    // and columns are quoted by the folding rules alone.
    const StatementTable table(*this, aSelector->From && aSelector->From->Count() == 1
                                          ? aSelector->From->GetField(0)->Name()
                                          : QString());
    try {
        st.addSelect(aSelector);
    } catch (const EConvertError &e) {
        raise(st.shown, QString(), e.Message());
    }
    std::unique_ptr<SqlCursor> cursor;
    // An error left by an earlier fetch would otherwise be raised for this select.
    m_fetchError.clear();
    try {
        cursor = connection().OpenCursor(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, QString(), e.Message());
    }
    // A fetch error is noted and cuts the fetch instead of being thrown from the callback; the end
    // of this method or thrNext then acts on it.
    cursor->OnFetchError = [this](const QString &message) {
        m_fetchError = message;
        FetchCut(message);
    };
    st.log(Log, lt_dbselect);
    takeResult(aSelector, std::move(cursor), MavFieldTypeOf);
    // Both values are taken before FetchRows, because neither the selector nor this model is
    // counted on to exist after it. m_fetchError is a member, so it is read only while the token
    // lives.
    const bool paced = aSelector->Threaded;
    const std::weak_ptr<void> life = LifeToken();
    FetchRows(aSelector);
    // A threaded select does not throw here; its fetch error has been told through FetchCut.
    if (!paced && !life.expired() && !m_fetchError.isEmpty())
        raise(st.shown, QString(), m_fetchError);
}

void TMavNativeInterbase::thrNext(bool &aNext)
{
    try {
        TMavDBModel::thrNext(aNext);
    } catch (const Exception &e) {
        // No exception may leave a fetch step: the fetch ends here and says why.
        m_fetchError = e.Message();
        FetchCut(m_fetchError);
        aNext = false;
        return;
    }
    // OnFetchError notes its message without throwing, so this path has to stop the fetch as well.
    if (!m_fetchError.isEmpty())
        aNext = false;
}

void TMavNativeInterbase::Insert(TMavFields *aFields, const QString &aTable)
{
    const QStringList wanted = returnedColumns(aFields); // keys a trigger fills
    const StatementTable table(*this, aTable);
    BusyCursor busy;
    // Begun before the key is fetched, so the hooks, the insert and the reading of returned values
    // share one transaction, and an exception on the way rolls it back if it was begun here.
    OwnWork work(*this);
    // Zero means "no key yet": BeforeIdent may set LastIdent, and a value of 1 or more keeps the
    // generator from being used.
    LastIdent = 0;
    QString identity;
    TMavField *returned = nullptr; // filled by the engine (identity column)
    for (TMavField *f : *aFields) {
        if (f->FieldType() != kft_autoinc)
            continue;
        identity = f->Name();
        BeforeIdent(aTable, identity);
        if (LastIdent < 1) {
            bool hasGenerator = true;
            try {
                hasGenerator = generatorExists(generatorName(aTable));
            } catch (const EDatabaseError &e) {
                Abort(e.Message());
            }
            // Without a generator the key is left to the engine: the field is remembered and its
            // value is fetched through RETURNING.
            if (!hasGenerator) {
                returned = f;
                continue;
            }
            LastIdent = GetDBIdent(aTable);
        }
        // The key is stored in the field, replacing any value there, so the loop below binds it
        // like other values and the caller can read it.
        if (LastIdent != 0)
            f->SetInteger(LastIdent);
    }
    // With ID as autoinc, NAME "x", NOTE null and 8 from the generator, the statement is INSERT
    // INTO "T" ("ID", "NAME") VALUES (?, ?) with the values 8 and x.
    BoundStatement st(this, ibBinding);
    QStringList names, marks, shownNames, shownMarks;
    try {
        for (TMavField *f : *aFields) {
            // Codes from 10 up are not data columns. Null fields are left out so that the engine
            // applies the column's default or its identity; stream fields are kept even when null.
            if (f->FieldType() >= 10 || (f->FieldType() != kft_stream && f->GetIsNull()))
                continue;
            // Names, marks and parameters grow together, so that each question mark meets its own
            // value. The shown lists serve error messages and the log.
            names << QuoteName(f->Name());
            marks << QStringLiteral("?");
            shownNames << f->Name();
            shownMarks << QLatin1Char(':') + f->Name();
            st.params << st.paramOf(f);
        }
    } catch (const EConvertError &e) {
        raise({QStringLiteral("INSERT INTO ") + aTable}, QStringLiteral(" "), e.Message());
    }
    st.add(QStringLiteral("INSERT INTO ") + QuoteTableName(aTable), QStringLiteral("INSERT INTO ") + aTable);
    // An empty column list is not valid SQL, so a record without values is inserted as INSERT INTO
    // "T" DEFAULT VALUES.
    if (names.isEmpty()) {
        st.lines.last() += QStringLiteral(" DEFAULT VALUES");
        st.shown.last() += QStringLiteral(" DEFAULT VALUES");
    } else {
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + shownNames.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // The identity column may also be among the wanted ones; it is left out of keys so that it is
    // not returned twice.
    QStringList keys;
    for (const QString &name : wanted)
        if (!returned || name.compare(returned->Name(), Qt::CaseInsensitive) != 0)
            keys << name;
    // The identity comes first, so its value is at position 0 and the other keys start at 1;
    // without an identity they start at 0. takeReturned gets that offset.
    QStringList returning;
    if (returned)
        returning << QuoteName(returned->Name());
    for (const QString &name : std::as_const(keys))
        returning << QuoteName(name);
    // Added to the executed text alone; the shown one stays without it.
    if (!returning.isEmpty())
        st.lines.last() += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
    try {
        QSqlQuery q(connection().Database());
        connection().Exec(q, st.sql(), st.params, true);
        if (!returning.isEmpty() && q.next()) {
            if (returned && !q.value(0).isNull()) {
                LastIdent = int(q.value(0).toLongLong());
                returned->SetInteger(LastIdent);
            }
            takeReturned(aFields, keys, q, returned ? 1 : 0);
        }
    } catch (const EDatabaseError &e) {
        raise(st.shown, QStringLiteral(" "), e.Message());
    }
    st.log(Log, lt_dbinsert);
    // Runs before the commit, so an exception from the hook still rolls the insert back when the
    // transaction is this method's own.
    if (!identity.isEmpty())
        AfterIdent(aTable, identity);
    work.Commit();
}

void TMavNativeInterbase::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    const StatementTable table(*this, aTable);
    BoundStatement st(this, ibBinding);
    try {
        // When addUpdate reports nothing to do, the call ends before a transaction is begun, and
        // RowsAffected keeps its former value.
        if (!st.addUpdate(aFields, aWhere, aTable))
            return;
    } catch (const EConvertError &e) {
        raise(st.shown, QString(), e.Message());
    }
    BusyCursor busy;
    OwnWork work(*this);
    try {
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, QString(), e.Message());
    }
    st.log(Log, lt_dbupdate);
    work.Commit();
}

void TMavNativeInterbase::Delete(TMavFields *aWhere, const QString &aTable)
{
    const StatementTable table(*this, aTable);
    BoundStatement st(this, ibBinding);
    st.add(QStringLiteral("DELETE FROM ") + QuoteTableName(aTable), QStringLiteral("DELETE FROM ") + aTable);
    try {
        // The statement is complete before OwnWork starts, so a value that cannot be converted
        // costs no transaction.
        st.addWhere(aWhere);
    } catch (const EConvertError &e) {
        raise(st.shown, QString(), e.Message());
    }
    BusyCursor busy;
    OwnWork work(*this);
    try {
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, QString(), e.Message());
    }
    st.log(Log, lt_dbdelete);
    work.Commit();
}

std::unique_ptr<TMavFields> TMavNativeInterbase::GetTableFields(const QString &aTable)
{
    // The condition is never true: no rows come back, only the description of the columns.
    const QString sql =
        QStringLiteral("SELECT * FROM ") + QuoteTableName(aTable) + QStringLiteral(" WHERE 0=1");
    auto fields = std::make_unique<TMavFields>();
    QList<SqlColumnInfo> columns;
    bool keyed = false;
    try {
        const std::unique_ptr<SqlCursor> cursor = connection().OpenCursor(sql);
        for (int i = 0; i < cursor->FieldCount(); ++i) {
            TField *column = cursor->Fields(i);
            TMavFieldType type;
            // A column of unknown type keeps its place as kft_none, while one that MavFieldTypeOf
            // cannot map is left out of the list.
            if (column->DataType() == ftUnknown)
                fields->AddField(column->FieldName(), kft_none, {}, TMavKeepCase{});
            else if (MavFieldTypeOf(column->DataType(), type))
                fields->AddField(column->FieldName(), type, {}, TMavKeepCase{})->SetScale(column->Scale());
        }
        columns = connection().Catalog().Columns(connection(), quoted(listedName(aTable)));
        keyed = generatorExists(generatorName(aTable));
    } catch (const EDatabaseError &e) {
        raise({sql}, QString(), e.Message());
    }
    QStringList names;
    for (const SqlColumnInfo &c : columns)
        names << c.Name;
    // The names are at hand, so the cache behind QuoteColumnName is refreshed with them.
    m_columns.insert(listedName(aTable), names);
    // Identity columns, and the integer key of a table with its own generator, are filled by
    // the engine or by Insert: they are auto-increment fields.
    for (const SqlColumnInfo &c : columns) {
        const bool integerKey =
            c.PrimaryKey && (c.Type == ftInteger || c.Type == ftLargeint || c.Type == ftSmallint);
        // Only a key of one column counts: ID alone with generator GEN_T becomes autoinc, while in
        // the key (ID, LANG) both columns keep their types.
        int keyColumns = 0;
        for (const SqlColumnInfo &k : columns)
            keyColumns += k.PrimaryKey ? 1 : 0;
        if (!(c.AutoIncrement || (keyed && integerKey && keyColumns == 1)))
            continue;
        TMavField *f = fields->FieldByName(c.Name);
        if (f && f->FieldType() != kft_autoinc) {
            // The field is replaced rather than changed. Its position and name are read before
            // Extract takes it out, and the new one goes into the same place, so the column order
            // holds.
            const int at = fields->IndexOf(f);
            const QString name = f->Name();
            fields->Extract(f);
            fields->Insert(at, CreateMavField(name, kft_autoinc, TMavKeepCase{}));
        }
    }
    return fields;
}

void TMavNativeInterbase::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    bool keyed = false;
    // The catalog is read in full before the description is cleared, so an error leaves
    // aProperties as it was.
    try {
        columns = connection().Catalog().Columns(connection(), quoted(listedName(aTable)));
        indexes = connection().Catalog().Indexes(connection(), quoted(listedName(aTable)));
        keyed = generatorExists(generatorName(aTable));
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    const QString tableName = listedName(aTable);
    QStringList primaryColumns;
    for (const SqlIndexInfo &ix : indexes) {
        TIndexOptions options;
        if (ix.Primary) {
            options.Include(ixPrimary);
            // Remembered for the columns below, where it decides which are NOT NULL and which one
            // may be autoinc.
            primaryColumns = ix.Columns;
        }
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        if (ix.Expression)
            options.Include(ixExpression);
        // The columns as the engine has them.
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, tableName, options);
        for (const QString &column : ix.Columns)
            index->Add(ix.Expression ? column.toLower() : column);
    }
    for (const SqlColumnInfo &c : columns) {
        TMavFieldType type;
        // Skips time columns, those of unknown type and those without a matching record type; the
        // description then holds fewer columns than the table.
        if (!tableFieldTypeOf(c, type))
            continue;
        // Same idea as in GetTableFields: a single integer key counts as autoinc only if the table
        // has its own generator.
        const bool integerKey = primaryColumns.size() == 1 && primaryColumns.first() == c.Name &&
                                (type == kft_integer || type == kft_smallint);
        if (keyed && integerKey)
            type = kft_autoinc;
        // The type template comes from the dialect of aProperties, which need not be this model's
        // own.
        TMavTableField *f = aProperties->Fields->AddField(c.Name, type, c.Length, c.Scale);
        // Key columns are marked NOT NULL even when the catalog does not say so for the column
        // itself.
        f->SetNull(c.NotNull || primaryColumns.contains(c.Name));
    }
}

void TMavNativeInterbase::InfoTables()
{
    QStringList tables = catalogTables();
    for (QString &t : tables)
        t = ::shownName(t);
    // Sorted in their shown form, so names in quotes come before those that start with a letter.
    tables.sort();
    setTables(tables);
}

// ---- TTbIbStoreProc

TTbIbStoreProc::TTbIbStoreProc(TMavDBModel *aModel) : TTbStoreProc(aModel) {}

void TTbIbStoreProc::ExecProc(const QString &aProcName)
{
    auto *model = dynamic_cast<TMavNativeInterbase *>(Model);
    if (!model)
        TTbStoreProc::ExecProc(aProcName);
    SqlConnection &c = model->connection();
    // storedName folds a plain name in mixed case as well, as the engine does with an unquoted
    // one; a procedure stored in other than upper case has to be given in quotes.
    const QString name = storedName(aProcName);
    QStringList inputs, outputs;
    QString sql = QStringLiteral("EXECUTE PROCEDURE ") + quoted(name);
    try {
        QSqlQuery exists(c.Database());
        c.Exec(exists, QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), {name},
               true);
        if (!exists.next())
            Abort(Format(QStringLiteral("Stored procedure %s does not exist"), {aProcName}));
        QSqlQuery q(c.Database());
        // Type 0 marks an input and the others are outputs; ordering by number gives the order in
        // which the call must pass them.
        c.Exec(
            q,
            QStringLiteral("SELECT RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
                           "WHERE RDB$PROCEDURE_NAME = ? ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER"),
            {name}, true);
        // The catalog pads names with blanks, so they are trimmed before being compared.
        while (q.next())
            (q.value(1).toInt() == 0 ? inputs : outputs) << q.value(0).toString().trimmed();
    } catch (const EDatabaseError &e) {
        Abort(sql + QStringLiteral("\r\n") + e.Message());
    }
    // Every given value must reach a parameter: a misspelt name is an error, not a silent null.
    for (TMavField *f : *Params) {
        bool known = false;
        // A given name fits by its stored form or by plain comparison without case.
        for (const QString &p : inputs)
            known = known || p == storedName(f->Name()) || p.compare(f->Name(), Qt::CaseInsensitive) == 0;
        if (!known)
            Abort(Format(QStringLiteral("Stored procedure %s has no input parameter %s"),
                         {aProcName, f->Name()}));
    }
    QList<QVariant> values;
    QStringList given;
    for (const QString &p : inputs) {
        // Looked up first by the stored name, then by the shown one, which for a stored lower-case
        // name includes the quotes.
        TMavField *f = Params->FieldByName(p);
        if (!f)
            f = Params->FieldByName(shownName(p));
        // An input that was not given, or is null, is passed as null, so values keeps one entry
        // per declared input.
        if (!f || (f->FieldType() != kft_stream && f->GetIsNull())) {
            values << QVariant();
            given << QString();
        } else {
            // Values are bound as text and the engine converts them to the parameter's type. The
            // same text is kept for rebuilding Params.
            values << f->GetString();
            given << f->GetString();
        }
    }
    // Two inputs give EXECUTE PROCEDURE "P" (?, ?); without inputs the parentheses are left out.
    if (!inputs.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < inputs.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QList<QVariant> results;
    try {
        QSqlQuery q(c.Database());
        c.Exec(q, sql, values, true);
        // EXECUTE PROCEDURE yields at most one row, so there is a single step and no loop.
        if (!outputs.isEmpty() && q.next())
            for (int i = 0; i < outputs.size(); ++i)
                results << q.value(i);
    } catch (const EDatabaseError &e) {
        Abort(sql + QStringLiteral("\r\n") + e.Message());
    }
    // Params is rebuilt as text fields, the inputs first and then the outputs, each in declared
    // order. This discards the caller's fields, so pointers to them must not be used after the
    // call.
    Params->Clear();
    for (int i = 0; i < inputs.size(); ++i)
        Params->AddField(inputs[i], kft_string, given[i]);
    // If no row came back, value(i) is an invalid variant, and the output becomes empty text.
    for (int i = 0; i < outputs.size(); ++i)
        Params->AddField(outputs[i], kft_string, variantText(results.value(i)));
}
