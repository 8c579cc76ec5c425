// BDE models: ODBC data sources through QODBC, directories of dBase tables through SQLite
// virtual tables over TDbf.
#include "udbbde.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

#include "dbf.h"
#include "inifile.h"
#include "kelsql.h"
#include "olog.h"
#include "pdxtable.h"
#include "rtl.h"
#include "rtlconvert.h"
#include "rtluser.h"
#include "udbbdeddl.h"
#include "udbdbfvtab.h"
#include "udbstatement.h"
#include "uscreen.h"

// Path of the ini file whose "BDE-DRIVES" section BdeMapDrive reads. Empty selects Kelbase.ini in
// ConfigDir(). It is looked at on each call, so a change counts from the next mapping on.
QString GBdeConfigFile;

namespace
{

const QString CrLf = QStringLiteral("\r\n");

// Shows the busy cursor for the length of a scope. The destructor hides it again on early returns
// and when Abort throws, so Show and Hide stay paired.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// These constants register the models while the program's static objects are being initialised;
// each factory passes the owner on to the model it makes.
const TMavModelRegistrar bdeRegistrar(QStringLiteral("BDE"),
                                      [](void *owner) { return std::make_unique<TMavBdeModel>(owner); });
const TMavModelRegistrar pdxRegistrar(QStringLiteral("BDE-PDX"),
                                      [](void *owner) { return std::make_unique<TMavBdePdxModel>(owner); });

// ---------------------------------------------------------------------------------------------
// Statements

const BindStyle bdeBinding{BindStyle::Booleans::Bool, false, false, false, true};

// Column kinds of GetTableFields; false for kinds it leaves out.
bool tableFieldType(TFieldType type, TMavFieldType &out)
{
    // An unknown type still counts as a column here, with kft_none. Kinds that reach the default,
    // such as ftTime or ftBytes, return false with out untouched, and GetTableFields skips them.
    switch (type) {
    case ftUnknown:
        out = kft_none;
        return true;
    case ftString:
    case ftFixedChar:
    case ftWideString:
        out = kft_string;
        return true;
    // 64-bit integers (dBase numbers of ten digits and more) are integers, not left out
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftBlob:
    case ftGraphic:
        out = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        out = kft_memo;
        return true;
    default:
        return false;
    }
}

// Column kinds of the header of a text select; false for kinds it leaves out.
bool headerFieldType(TFieldType type, TMavFieldType &out)
{
    // Passed to takeResult by Select. Unlike tableFieldType, an unknown type is shown as text,
    // ftSmallint keeps its own kind, and ftGraphic is left out.
    switch (type) {
    case ftUnknown:
    case ftString:
    case ftFixedChar:
    case ftWideString:
        out = kft_string;
        return true;
    case ftSmallint:
        out = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftBlob:
        out = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        out = kft_memo;
        return true;
    default:
        return false;
    }
}

// Column kinds of table descriptions (the engine's logical types).
bool propertyFieldType(TFieldType type, TMavFieldType &out)
{
    // False is an error here, not an omission: GetTableProperties aborts on it, so a description
    // never silently lacks a column. ftUnknown is among the refused types. ftWord becomes a
    // smallint, where the two functions above make it an integer.
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes:
    case ftADT:
    case ftArray:
    case ftGuid:
        out = kft_string;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        out = kft_memo;
        return true;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        out = kft_stream;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftSmallint:
    case ftWord:
        out = kft_smallint;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftInteger:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    default:
        return false;
    }
}

// Index columns of a field expression: lower-cased, split at every character that is not a
// letter, a digit or "_".
QStringList indexColumns(const QString &expression)
{
    // Collects characters into piece and closes it at a separator; runs of separators add no empty
    // names. Letters means a to z. "LAST_NAME;City" gives last_name and city, and "UPPER(NAME)"
    // gives upper and name.
    QStringList columns;
    QString piece;
    for (QChar c : expression.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') {
            piece += c;
        } else if (!piece.isEmpty()) {
            columns << piece;
            piece.clear();
        }
    }
    // The last name has no separator after it, so it is added here.
    if (!piece.isEmpty())
        columns << piece;
    return columns;
}

// Column kinds of a Paradox table's description, with length and scale as the BDE gave them.
bool paradoxFieldType(const TPdxField &f, TMavFieldType &type, int &length, int &scale)
{
    // Cleared first, so that types which set neither, such as dates and integers, report 0 for
    // both.
    length = 0;
    scale = 0;
    switch (f.Type) {
    case TPdxType::Alpha:
    case TPdxType::Bytes:
        type = kft_string;
        length = f.Size;
        return true;
    case TPdxType::Date:
        type = kft_date;
        return true;
    case TPdxType::Memo:
    case TPdxType::FmtMemo:
    case TPdxType::Blob:
    case TPdxType::Ole:
    case TPdxType::Graphic:
        type = f.Type == TPdxType::Memo || f.Type == TPdxType::FmtMemo ? kft_memo : kft_stream;
        // A field size of 250 gives 240. A size of 10 would give 0 and is raised to 1, so a memo
        // or stream never reports a length below 1.
        length = qMax(1, f.Size - 10); // the leading part kept in the record
        return true;
    case TPdxType::Logical:
        type = kft_boolean;
        return true;
    case TPdxType::Short:
        type = kft_smallint;
        return true;
    case TPdxType::AutoInc:
        type = kft_autoinc;
        return true;
    case TPdxType::Long:
        type = kft_integer;
        return true;
    case TPdxType::Number:
        type = kft_float;
        return true;
    case TPdxType::Currency:
        // a double shown with the decimals of the currency format (the digits a double keeps)
        type = kft_float;
        length = 15;
        scale = FormatSettings().CurrencyDecimals;
        return true;
    case TPdxType::Bcd:
        type = kft_float;
        length = 32;
        // The sign is dropped: decimals of -2 and 2 both give a scale of 2.
        scale = qAbs(f.Decimals);
        return true;
    case TPdxType::Time:
    case TPdxType::Timestamp:
        type = kft_datetime;
        return true;
    }
    return false;
}

// A Paradox table's fields and, from its primary index file, its primary index.
void describeParadox(const QString &file, const QString &aTable, TMavTableProperties *aProperties)
{
    // Everything needed is copied out of the table inside the block, so the reader is gone before
    // aProperties is filled.
    QStringList key;
    QList<TPdxField> fields;
    QList<bool> required;
    {
        TPdxTable pdx(file);
        fields = pdx.Fields();
        key = pdx.PrimaryIndexFields();
        required = PdxRequiredFieldsOrNone(pdx);
    }
    // A table without a primary index gets no index entry. The entry made here has an empty name,
    // and its columns come out of indexColumns in lower case.
    if (!key.isEmpty()) {
        TIndexOptions options;
        options.Include(ixPrimary);
        options.Include(ixUnique);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(QString(), aTable, options);
        for (const QString &column : indexColumns(key.join(u';')))
            index->Add(column);
    }
    for (int i = 0; i < fields.size(); ++i) {
        const TPdxField &f = fields[i];
        TMavFieldType type;
        int length = 0, scale = 0;
        // One field of an unlisted type refuses the whole table; the fields added before it stay
        // in aProperties.
        if (!paradoxFieldType(f, type, length, scale))
            Abort(QStringLiteral("**** Neznamy typ ") + f.Name);
        // SetNull(true) marks a field that must be filled, as the dBase and catalog branches of
        // GetTableProperties use it too. value(i) gives false past the end of the list, so an
        // empty list of required fields is allowed. Key columns are required whatever that list
        // says.
        aProperties->Fields->AddField(f.Name, type, length, scale)
            ->SetNull(required.value(i) || key.contains(f.Name, Qt::CaseInsensitive));
    }
}

// Called before a table name goes into a statement. It turns the exception of CheckTableName into
// the EAbort that callers of the model get for other errors, with the same message.
void checkTable(const QString &aTable)
{
    try {
        CheckTableName(aTable);
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

// The last folder name of a path ("C:\data\shop\" and "/data/shop" give shop).
QString lastFolder(const QString &path)
{
    // The size test keeps a lone "/" from being chopped away; for that path the result is empty. A
    // path without a slash is returned whole, since lastIndexOf then gives -1 and mid starts at 0.
    QString p = ToLocalPath(path);
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString odbcText(const SQLCHAR *text)
{
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(text));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Aliases and drives

namespace
{

// The names one of unixODBC's listing calls (SQLDataSources, SQLDrivers) gives, sorted, each once.
template <class List> QStringList odbcNames(List aList)
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    // Without an environment handle the list is empty; the caller gets no error.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // ODBC wants the version declared on the environment before it accepts other calls on it;
    // without this the listing below would fail.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // A description longer than its buffer is cut by the driver manager and reported as success
    // with information, which SQL_SUCCEEDED accepts, so the entry is still listed.
    SQLCHAR name[256];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The first call asks for the first entry and later ones for the next. The loop ends at the
    // end of the list and at an error alike, so what was read until then is returned.
    while (SQL_SUCCEEDED(aList(env, direction, name, sizeof name, &nameLength, description,
                               sizeof description, &descriptionLength))) {
        const QString entry = odbcText(name);
        // Of names that differ in case alone, the first one met keeps its spelling.
        if (!entry.isEmpty() && !names.contains(entry, Qt::CaseInsensitive))
            names << entry;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

QStringList BdeAliasNames()
{
    return odbcNames(SQLDataSources);
}

QStringList OdbcDriverNames()
{
    return odbcNames(SQLDrivers);
}

// Maps a path with a drive letter to a local directory. With the entry C=/srv/c/ the path
// "C:\data\shop" gives "/srv/c/data/shop". The result is empty when the path has no drive letter
// or the letter has no entry; OpenAlias turns that into an error naming the drive.
QString BdeMapDrive(const QString &aPath)
{
    const QString path = ToLocalPath(aPath.trimmed());
    if (!HasDriveLetter(path))
        return {};
    const QString file =
        GBdeConfigFile.isEmpty() ? ConfigDir() + QStringLiteral("Kelbase.ini") : GBdeConfigFile;
    TIniFile ini(file);
    const QString root =
        ToLocalPath(ini.ReadString(QStringLiteral("BDE-DRIVES"), path.left(1), QString()).trimmed());
    if (root.isEmpty())
        return {};
    // Cuts off the letter and the colon. The root has lost its trailing delimiter and a rest
    // without a leading slash gets one, so exactly one slash joins the two.
    const QString rest = path.mid(2);
    return ExcludeTrailingPathDelimiter(root) + (rest.startsWith(u'/') ? rest : u'/' + rest);
}

// ---------------------------------------------------------------------------------------------
// TMavBdeModel

TMavBdeModel::TMavBdeModel(void *aOwner) : TMavSqlConnModel(aOwner)
{
    // No connection exists yet, so this just stores the level; openDataSource applies it once a
    // data source is open.
    SetTransIsolation(tiDirtyRead);
}

TMavBdeModel::~TMavBdeModel()
{
    // The result goes before its connection.
    DetachSelector(nullptr);
    // An exception leaving a destructor would end the program, so a failing Close is swallowed
    // here. Inside the destructor the call reaches this class's own Close, not one of a derived
    // class.
    try {
        Close();
    } catch (const std::exception &) {
    }
}

void TMavBdeModel::ConnectionLost()
{
    if (OnConnectionLost)
        OnConnectionLost(this);
}

// The way the model's operations get their connection. When it is closed, OnConnectionLost runs
// first and may open it again; the second test sees whether it did, and EAbort follows if not.
// Callers can therefore use the reference without a test of their own.
SqlConnection &TMavBdeModel::connection()
{
    if (!m_connection || !m_connection->IsOpen()) {
        ConnectionLost();
        if (!m_connection || !m_connection->IsOpen())
            Abort(Format(QStringLiteral("Database %s is not open"), {GetAlias()}));
    }
    return *m_connection;
}

// The name is checked before it is quoted, whether or not a connection is open. An open connection
// quotes in the manner of its driver; while closed, double quotes are used, so the method also
// works before Open.
QString TMavBdeModel::QuoteName(const QString &aName)
{
    CheckIdentifier(aName);
    if (m_connection && m_connection->IsOpen())
        return m_connection->QuoteIdentifier(aName);
    return QuoteIdentifier(aName, u'"');
}

// The name "STANDARD" makes openDirectory set ParadoxDriver, which AttachDbfDirectory receives and
// ParadoxFolder depends on.
void TMavBdeModel::Open()
{
    OpenAlias(QStringLiteral("STANDARD"));
}

void TMavBdeModel::OpenAlias(const QString &aDriver)
{
    // Opening an open model does nothing. This also keeps the alias number from being appended to
    // DatabaseName a second time.
    if (m_connection && m_connection->IsOpen())
        return;
    // A directory set on the model itself wins over the global one.
    if (NetFileDir.isEmpty() && !GNetFileDir.isEmpty())
        NetFileDir = GNetFileDir;
    const QString alias = GetAlias().trimmed();
    if (alias.isEmpty())
        Abort(QStringLiteral("No alias given"));
    // This name stands for data sources; the directory branch below replaces it with one built
    // from the folder.
    DatabaseName += QString::number(GetAliasID());
    // A successful directory open leaves just the folder name in Alias. Opening "/data/shop",
    // closing and opening again arrives here with "shop", which would otherwise be taken for an
    // ODBC data source; the remembered path leads back to "/data/shop". Any other alias is judged
    // afresh.
    const bool reopen = !m_openedPath.isEmpty() && alias == m_openedFolder;
    const bool driveLetter = alias.size() > 2 && alias[1] == u':';
    // What is neither a remembered folder, a drive path nor an absolute path is the name of a data
    // source. "C:" alone is too short to count as a drive path and goes this way too.
    if (!reopen && !driveLetter && !alias.startsWith(u'/')) {
        openDataSource(alias);
        return;
    }
    QString path = reopen ? m_openedPath : ToLocalPath(alias);
    if (driveLetter && !reopen) {
        path = BdeMapDrive(alias);
        if (path.isEmpty())
            Abort(Format(
                QStringLiteral("The alias %s is a Windows path: drive %s: is not mapped to a directory "
                               "(section \"BDE-DRIVES\" of the configuration)"),
                {alias, alias.left(1).toUpper()}));
    }
    // Tested after the mapping, so the message shows the local directory that was looked for, not
    // the Windows path.
    if (!DirectoryExists(path))
        Abort(Format(QStringLiteral("The directory %s does not exist"), {path}));
    // On a reopen the alias is already the folder name, and lastFolder returns it unchanged.
    // Folder shop with alias number 3 gives the DatabaseName "shop_3".
    const QString folder = lastFolder(alias);
    DatabaseName = folder + QLatin1Char('_') + QString::number(GetAliasID());
    openDirectory(path, aDriver);
    // Set after openDirectory has succeeded: a failed open leaves Alias as the caller gave it, so
    // the next Open tries the same path again.
    Directory = path;
    Alias = folder;
    m_openedPath = path;
    m_openedFolder = folder;
}

namespace
{

// Gets the raw SQLite handle out of Qt's driver, for attaching the virtual tables and for the
// table DDL. Aborts when the connection is not an SQLite one or has no open database.
sqlite3 *sqliteHandle(SqlConnection &connection)
{
    // Qt's QSQLITE driver links the system's libsqlite3, the library linked here.
    const QVariant handle =
        connection.Database().driver() ? connection.Database().driver()->handle() : QVariant();
    // The variant holds a pointer to the handle as untyped data. The cast below is valid for this
    // type name alone, so it has to be tested first.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        Abort(QStringLiteral("dBase tables need an SQLite connection"));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        Abort(QStringLiteral("dBase tables need an open SQLite connection"));
    return db;
}

} // namespace

void TMavBdeModel::openDirectory(const QString &aPath, const QString &aDriver)
{
    // The SQLite database lives in memory and serves the files of aPath as virtual tables.
    // Connection and directory stay local until the attach has succeeded, so a failed open leaves
    // the model's members as they were.
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
    conn->SetDatabaseName(QStringLiteral(":memory:"));
    auto dir = std::make_shared<BdeDbfDirectory>();
    dir->Path = aPath;
    try {
        conn->Open();
        dir->ParadoxDriver = aDriver == u"STANDARD";
        AttachDbfDirectory(sqliteHandle(*conn), *dir, dir->ParadoxDriver);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    // Moving the shared pointer leaves the directory object at the address AttachDbfDirectory was
    // given.
    m_directory = std::move(dir);
    adoptConnection(std::move(conn));
}

void TMavBdeModel::openDataSource(const QString &aDsn)
{
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
    conn->SetDatabaseName(aDsn);
    // Without a user name no credentials are passed, and the data source's own settings apply. A
    // password without a user is not used.
    if (!User.isEmpty()) {
        conn->SetUserName(User);
        conn->SetPassword(Password);
    }
    // Qt reads connect options when the connection opens, so the timeouts must be set before Open.
    conn->SetConnectOptions(SqlOdbcTimeoutOptions());
    try {
        conn->Open();
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    adoptConnection(std::move(conn));
    // Has to follow adoptConnection, because applyIsolation works on m_connection.
    applyIsolation();
}

// The connection closes first: its virtual tables were attached to the directory object, which
// must outlast them. The remembered path is kept, so the model can be opened again under its
// folder name.
void TMavBdeModel::Close()
{
    TMavSqlConnModel::Close();
    m_directory.reset();
}

// Stores the level and passes it to a data source that is already open; a closed one gets it in
// openDataSource.
void TMavBdeModel::SetTransIsolation(TTransIsolation Value)
{
    TMavDBModel::SetTransIsolation(Value);
    applyIsolation();
}

void TMavBdeModel::applyIsolation()
{
    // Isolation is set for ODBC connections alone. For the SQLite connection of a directory, and
    // while closed, the stored value has no effect here.
    if (!m_connection || !m_connection->IsOpen() || m_connection->Driver() != u"QODBC")
        return;
    const QVariant handle = m_connection->Database().driver()->handle();
    // The type name of the driver's handle depends on how SQLHANDLE is known to Qt, so both
    // spellings are accepted. For any other the pointer is not read and the level stays the
    // driver's.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return;
    SQLHDBC hdbc = *static_cast<SQLHDBC const *>(handle.constData());
    // Read committed is used for every level other than tiDirtyRead and tiRepeatableRead.
    SQLULEN level = SQL_TXN_READ_COMMITTED;
    if (TransIsolation == tiDirtyRead)
        level = SQL_TXN_READ_UNCOMMITTED;
    else if (TransIsolation == tiRepeatableRead)
        level = SQL_TXN_REPEATABLE_READ;
    // a driver without that level keeps its own, as the BDE did for such servers
    SQLSetConnectAttr(hdbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0);
}

void TMavBdeModel::ExecSQL_(TStringList *aSQL)
{
    SqlConnection &conn = connection();
    // The handler gets the list before its lines are joined, so changes it makes to the list are
    // part of what runs.
    if (OnCommand)
        OnCommand(this, aSQL);
    const QString text = aSQL->toQStringList().join(QLatin1Char('\n'));
    if (m_directory) {
        // The flag describes one statement. Left set by an earlier one, it would turn an unrelated
        // error below into the message about altering and indexing. When BdeDirectoryTableDDL
        // returns true it has dealt with the statement, and SQLite never sees it.
        m_directory->Refused = false;
        // tables made and dropped are files of the folder
        if (BdeDirectoryTableDDL(sqliteHandle(conn), *m_directory, text, ParadoxFolder()))
            return;
    }
    try {
        conn.Execute(text);
    } catch (const EDatabaseError &e) {
        // the engine refuses indexes and changes of its virtual tables before the authorizer
        if (m_directory &&
            (m_directory->Refused || e.Message().contains(QStringLiteral("virtual tables may not"))))
            Abort(Format(
                QStringLiteral(
                    "Tables of the %s directory %s are made and dropped through SQL, not altered or indexed"),
                {ParadoxFolder() ? QStringLiteral("Paradox") : QStringLiteral("dBase"), m_directory->Path}));
        Abort(e.Message());
    }
}

// Where tables are written at commit, a script outside a transaction is wrapped in one of its own,
// so its changes have a commit to be written at. Models that do not write that way, scripts run
// inside an open transaction and scripts with transaction statements of their own run unwrapped.
void TMavBdeModel::ExecSQL(TStringList *aSQL)
{
    // Finds a transaction keyword at the start of the script or after a semicolon: "UPDATE t SET
    // a=1; COMMIT" matches, a column called commit in the middle of a statement does not. The
    // lines are joined first and "^" matches at the start of the whole text, not of each line.
    static const QRegularExpression ownTransaction(
        QStringLiteral("(^|;)\\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!WritesTablesAtCommit() || InTransaction ||
        ownTransaction.match(aSQL->toQStringList().join(QLatin1Char('\n'))).hasMatch()) {
        TMavDBModel::ExecSQL(aSQL);
        return;
    }
    BeginWork();
    try {
        TMavDBModel::ExecSQL(aSQL);
    } catch (const Exception &e) {
        // what ran before the failing statement is written; a refused write is said as well
        try {
            // Commits instead of rolling back, so a failing script keeps its earlier statements as
            // it would without the wrapping. If the commit fails too, the caller gets both
            // messages in one EAbort.
            CommitWork();
        } catch (const Exception &c) {
            Abort(e.Message() + QStringLiteral("\r\n") + c.Message());
        }
        // Rethrows the script's own exception, with its type, once the commit has succeeded.
        throw;
    }
    CommitWork(); // a refused commit leaves no transaction open
}

// Returns the largest value of the column named by IdentColumn, which Insert sets or clears.
// Without such a column the answer is 0 and no query runs. Errors carry the SQL text in front of
// the engine's message.
int TMavBdeModel::GetDBIdent(const QString &aTable)
{
    if (IdentColumn.trimmed().isEmpty())
        return 0;
    checkTable(aTable);
    const QString sql = QStringLiteral("SELECT MAX(%1) FROM %2")
                            .arg(QuoteName(IdentColumn.trimmed()), QuoteTableName(aTable));
    try {
        auto cursor = connection().OpenCursor(sql);
        return cursor->Eof() ? 0 : cursor->Fields(0)->AsInteger();
    } catch (const Exception &e) {
        Abort(sql + CrLf + e.Message());
    }
}

void TMavBdeModel::Select(TMavSelector *aSelector)
{
    BusyCursor busy;
    TMavDBModel::Select(aSelector);
    SqlConnection &conn = connection();
    BoundStatement st(this, bdeBinding);
    const bool text = aSelector->GetIsText();
    // A text select brings its own SQL, so the table names in From are checked just for selects
    // that are built here.
    if (!text)
        for (TMavField *f : *aSelector->From)
            checkTable(f->Name());
    try {
        st.addSelect(aSelector);
    } catch (const EConvertError &e) {
        // Messages use st.text, the readable form of the statement, while the engine gets st.sql
        // with its parameters bound apart.
        Abort(st.text(false) + CrLf + e.Message());
    }
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = conn.OpenCursor(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message());
    }
    // The result takes over the cursor, and headerFieldType decides the column kinds of a text
    // select. This must come before FetchRows, which reads the rows from that result.
    takeResult(aSelector, std::move(cursor), headerFieldType);
    st.log(Log, lt_dbselect);
    FetchRows(aSelector);
}

void TMavBdeModel::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = connection();
    checkTable(aTable);
    // Cleared so that the test after the insert cannot see the number of an earlier row.
    LastIdent = 0;
    TMavField *identity = nullptr;
    for (TMavField *f : *aFields) {
        if (f->FieldType() != kft_autoinc)
            continue;
        // Looks for the first autoincrement field whose value is 0, the sign that the engine is to
        // number the row. The start value of -1 keeps a field that cannot be read as an integer
        // from being taken for it. A field holding 17 is no identity here; it is written if
        // WritesAutoInc() allows it.
        qint64 value = -1;
        try {
            value = f->GetInteger();
        } catch (const EConvertError &) {
        }
        if (value == 0) {
            identity = f;
            break;
        }
    }
    if (identity) {
        const QString column = identity->Name();
        BeforeIdent(aTable, column);
        IdentColumn = column;
        aFields->Extract(identity); // the caller's record loses the field
    } else {
        // Without this, GetDBIdent would ask for the column of an earlier insert.
        IdentColumn.clear();
    }
    BoundStatement st(this, bdeBinding);
    QStringList names, marks, shownNames, shownMarks;
    try {
        for (TMavField *f : *aFields) {
            // Null fields are left out of the statement, so their columns take the default of the
            // table.
            if (f->FieldType() >= kft_none || f->GetIsNull())
                continue;
            if (f->FieldType() == kft_autoinc && !WritesAutoInc())
                continue;
            // Two forms grow side by side: marks for the engine, names for messages and the log.
            // Fields NAME and QTY run as (?, ?) and are shown as (:NAME, :QTY). Each mark and its
            // parameter are added in the same pass, because parameters are bound by position.
            names << QuoteName(f->Name());
            marks << QStringLiteral("?");
            shownNames << f->Name();
            shownMarks << QLatin1Char(':') + f->Name();
            st.params << st.paramOf(f);
        }
    } catch (const EConvertError &e) {
        Abort(QStringLiteral("INSERT INTO ") + aTable + QLatin1Char(' ') + CrLf + e.Message() + CrLf +
              FieldsText(aFields));
    }
    st.add(QStringLiteral("INSERT INTO ") + QuoteTableName(aTable), QStringLiteral("INSERT INTO ") + aTable);
    // With no field left to write, an empty column list would not be valid SQL in SQLite; this
    // form inserts a row of defaults.
    if (names.isEmpty()) {
        st.lines.last() += QStringLiteral(" DEFAULT VALUES");
    } else {
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + shownNames.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    try {
        conn.Execute(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(true) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    AfterIdent(aTable, IdentColumn);
    // The table is asked for its highest number when LastIdent is still below 1 after AfterIdent.
    // With no identity field IdentColumn is empty, and GetDBIdent answers 0 without a query.
    if (LastIdent < 1)
        LastIdent = GetDBIdent(aTable);
    st.log(Log, lt_dbinsert);
}

void TMavBdeModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = connection();
    checkTable(aTable);
    BoundStatement st(this, bdeBinding);
    try {
        // An autoincrement column is only written where the model writes them.
        const bool autoInc = WritesAutoInc();
        // The function passed in names the fields to leave out of the SET list. When addUpdate
        // returns false no statement runs, nothing is logged and RowsAffected is not touched.
        if (!st.addUpdate(aFields, aWhere, aTable,
                          [autoInc](TMavField *f) { return f->FieldType() == kft_autoinc && !autoInc; }))
            return;
    } catch (const EConvertError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    try {
        RowsAffected = conn.ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    st.log(Log, lt_dbupdate);
}

void TMavBdeModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = connection();
    checkTable(aTable);
    BoundStatement st(this, bdeBinding);
    st.add(QStringLiteral("DELETE FROM ") + QuoteTableName(aTable), QStringLiteral("DELETE FROM ") + aTable);
    try {
        // A null or empty aWhere adds no condition, so the statement then deletes every row of the
        // table.
        if (aWhere && aWhere->Count() > 0)
            st.addWhere(aWhere);
    } catch (const EConvertError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aWhere));
    }
    try {
        RowsAffected = conn.ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aWhere));
    }
    st.log(Log, lt_dbdelete);
}

std::unique_ptr<TMavFields> TMavBdeModel::GetTableFields(const QString &aTable)
{
    SqlConnection &conn = connection();
    checkTable(aTable);
    // A condition that is never true gives the columns of the table without reading rows.
    const QString sql =
        QStringLiteral("SELECT * FROM ") + QuoteTableName(aTable) + QStringLiteral(" WHERE 0=1");
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = conn.OpenCursor(sql);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    for (int i = 0; i < cursor->FieldCount(); ++i) {
        TMavFieldType type;
        // Columns of kinds tableFieldType leaves out are skipped, so positions in the result can
        // differ from those in the table.
        if (tableFieldType(cursor->Fields(i)->DataType(), type))
            fields->AddField(cursor->Fields(i)->FieldName(), type)->SetScale(cursor->Fields(i)->Scale());
    }
    return fields;
}

void TMavBdeModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    SqlConnection &conn = connection();
    checkTable(aTable);
    // Emptied before anything is read, so an object used for another table keeps none of its
    // fields or indexes, even when this call aborts later.
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    if (m_directory) {
        // For a directory the description comes from the table's file, not from the catalog of the
        // SQLite connection.
        const BdeDirectoryTable *table = m_directory->Find(aTable);
        if (!table)
            Abort(Format(QStringLiteral("Table %s does not exist in %s"), {aTable, m_directory->Path}));
        if (table->Paradox) {
            describeParadox(table->File, aTable, aProperties);
            return;
        }
        // the engine's own descriptors: dBase index tags are not offered here
        TDbf dbf;
        dbf.FileName = table->File;
        dbf.ReadOnly = true;
        try {
            dbf.Open();
        } catch (const Exception &e) {
            Abort(e.Message());
        }
        // Tested before the first field is added: a table with the same field name twice is
        // refused and leaves no fields behind.
        const QString twice = DbfRepeatedField(dbf.FieldDefs);
        if (!twice.isEmpty())
            Abort(QStringLiteral("%1: the field %2 is there twice").arg(dbf.FileName, twice));
        for (const TDbfFieldDef &def : dbf.FieldDefs) {
            TMavFieldType type;
            if (!propertyFieldType(DbfFieldType(def.DataType), type))
                Abort(QStringLiteral("**** Neznamy typ ") + def.Name);
            // Types not named below, such as dates, report 0 for both. A Float field of size 10
            // and precision 2 gives length 10 and scale 2; a memo of size 0 is raised to length 1.
            int length = 0, scale = 0;
            switch (def.DataType) {
            case TDbfDataType::Float:
                length = def.Size;
                scale = def.Precision;
                break;
            case TDbfDataType::Memo:
            case TDbfDataType::Blob:
                length = qMax(1, def.Size);
                break;
            case TDbfDataType::String:
            case TDbfDataType::SmallInt:
            case TDbfDataType::Integer:
            case TDbfDataType::LargeInt:
            case TDbfDataType::AutoInc:
                length = def.Size;
                break;
            default:
                break;
            }
            aProperties->Fields->AddField(def.Name, type, length, scale)->SetNull(def.Required);
        }
        return;
    }
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    try {
        columns = conn.Catalog().Columns(conn, aTable);
        indexes = conn.Catalog().Indexes(conn, aTable);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    QStringList primary;
    for (const SqlIndexInfo &ix : indexes) {
        TIndexOptions options;
        if (ix.Primary)
            options.Include(ixPrimary);
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, aTable, options);
        // Joining and splitting again puts the names through the same lower-casing as the other
        // indexes: ID and Name become "ID;Name" and then id and name.
        const QStringList names = indexColumns(ix.Columns.join(QLatin1Char(';')));
        for (const QString &column : names)
            index->Add(column);
        if (ix.Primary && primary.isEmpty())
            primary = names;
    }
    for (const SqlColumnInfo &c : columns) {
        TMavFieldType type;
        // The catalog's flag wins over the column type: an ftInteger column that numbers itself is
        // described as kft_autoinc.
        const TFieldType kind = c.AutoIncrement ? ftAutoInc : c.Type;
        if (!propertyFieldType(kind, type))
            Abort(QStringLiteral("**** Neznamy typ ") + c.Name);
        int length = c.Length;
        if ((type == kft_memo || type == kft_stream) && length < 1)
            length = 1;
        TMavTableField *f = aProperties->Fields->AddField(c.Name, type, length, c.Scale);
        f->SetNull(c.NotNull);
        // The names in primary are in lower case, hence toLower here. Key columns are marked as
        // required even where the catalog reports them as nullable.
        if (primary.contains(c.Name.toLower()))
            f->SetNull(true);
    }
}

// Opens the table without rows and looks up each field by name; nothing is written or kept. Any
// exception on the way reaches the caller as EAbort with its message.
void TMavBdeModel::ChangeFieldType(TMavFields *aFields, const QString &aTable)
{
    SqlConnection &conn = connection();
    checkTable(aTable);
    try {
        auto cursor = conn.OpenCursor(QStringLiteral("SELECT * FROM ") + QuoteTableName(aTable) +
                                      QStringLiteral(" WHERE 0=1"));
        // the fields take the integer type in the dataset only: the stored table stays as it is
        for (TMavField *f : *aFields)
            cursor->FieldByName(f->Name());
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

// Whether the folder counts as a Paradox one, which ExecSQL_ passes to the table DDL and which
// words the refusals. A model that makes Paradox tables says yes at once. Otherwise there must be
// at least one table and all must be Paradox: an empty folder, or three Paradox tables beside one
// dBase table, gives false.
bool TMavBdeModel::ParadoxFolder() const
{
    if (!m_directory || !m_directory->ParadoxDriver)
        return false;
    if (MakesParadoxTables())
        return true;
    bool paradox = false;
    for (const BdeDirectoryTable &t : m_directory->Tables) {
        if (!t.Paradox)
            return false;
        paradox = true;
    }
    return paradox;
}

// An empty result means the operation is not refused here: that holds for data sources and for
// making and dropping tables. Otherwise the text is built from the operation, as in "Add Index is
// not supported for dBase tables".
QString TMavBdeModel::DirectoryRefusal(const QString &aOperation, const QString &aTable) const
{
    if (!m_directory)
        return {};
    if (aOperation == u"Create Table" || aOperation == u"Drop Table")
        return {};
    const BdeDirectoryTable *table = m_directory->Find(aTable);
    // A known table is named by its own kind, which matters in folders that hold both; for an
    // unknown one the kind of the folder decides.
    const bool paradox = table ? table->Paradox : ParadoxFolder();
    return aOperation + (paradox ? QStringLiteral(" is not supported for Paradox tables")
                                 : QStringLiteral(" is not supported for dBase tables"));
}

// Tables of a directory go by the SqlName they have in SQLite, which can differ from the name the
// caller uses. A name the directory does not know is quoted as given, so the engine reports it as
// missing.
QString TMavBdeModel::QuoteTableName(const QString &aTable)
{
    const BdeDirectoryTable *table = m_directory ? m_directory->Find(aTable) : nullptr;
    return QuoteName(table ? table->SqlName : aTable);
}

void TMavBdeModel::InfoTables()
{
    if (m_directory) {
        connection(); // a closed one is reported as for any other alias
        // The directory's own list is used, so the names shown are those Find is asked for, not
        // the SQL names.
        QStringList tables = m_directory->Tables.keys();
        std::sort(tables.begin(), tables.end(), BdeTableNameBefore);
        setTables(tables);
        return;
    }
    QStringList tables = catalogTables();
    tables.sort(Qt::CaseInsensitive);
    setTables(tables);
}

// ---------------------------------------------------------------------------------------------
// TMavBdeDBFModel

void TMavBdeDBFModel::Open()
{
    // Any name but "STANDARD" leaves ParadoxDriver unset, so ParadoxFolder is false for this model
    // whatever the folder holds.
    OpenAlias(QStringLiteral("DBASE"));
}
