// Catalog adapter of ODBC data sources (QODBC on unixODBC): tables, columns, primary keys and
// indexes (SQLStatistics) through the driver's connection handle; the identity of the last
// insert and lost connections by what the DBMS behind the driver offers.
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <algorithm>
#include <map>
#include <optional>
#include <sql.h>
#include <sqlext.h>

#include "rtlformat.h"
#include "sqlcatalog.h"
#include "sqlcatalog_mysql.h"
#include "sqlconnection.h"
#include "sqlodbcbind.h"

namespace
{

// The pointer leads into the string's own zero-terminated buffer and is valid only while s lives
// unchanged. The cast relies on SQLWCHAR being two bytes wide, like QString's units.
const SQLWCHAR *wide(const QString &s)
{
    return reinterpret_cast<const SQLWCHAR *>(s.utf16());
}

// The wide ODBC functions declare their input texts without const but only read them. A temporary
// string may be passed inside the call itself, as it lives until the full expression ends; the
// pointer must not be kept longer.
SQLWCHAR *wideArg(const QString &s)
{
    return const_cast<SQLWCHAR *>(wide(s));
}

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    return OdbcDiagnostics(type, handle, QStringLiteral("ODBC catalog call failed"));
}

// The driver's connection handle behind a QODBC connection; nullptr for other drivers.
SQLHDBC connectionHandle(SqlConnection &connection)
{
    const QSqlDriver *driver = connection.Database().driver();
    if (!driver || !connection.IsOpen())
        return nullptr;
    // The QVariant holds the handle as a void pointer, so constData() points to the handle and is
    // dereferenced once. The type check turns away drivers whose handle is of another type, where
    // this cast would read something else.
    const QVariant handle = driver->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
        return nullptr;
    return *static_cast<SQLHDBC const *>(handle.constData());
}

// For callers that cannot go on without a handle: it throws where connectionHandle() gives
// nullptr.
SQLHDBC requireHandle(SqlConnection &connection)
{
    SQLHDBC dbc = connectionHandle(connection);
    if (!dbc)
        throw EDatabaseError(QStringLiteral("Database is not open"));
    return dbc;
}

// A statement handle of a catalog call; freed with the object. The call counts as under way
// for the connection's stall watch while the object lives. wideTexts: the driver gives texts as
// UTF-16 (OdbcBinding); an ANSI driver (psqlODBC's) refuses them so and gives UTF-8.
class Statement
{
public:
    Statement(SqlConnection &connection, bool wideTexts)
        : m_connection(connection), m_call(connection.StallWatch()), m_wide(wideTexts)
    {
        SQLHDBC dbc = requireHandle(connection);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt))) {
            // The text is fetched before dead() runs: dead() makes another call on the same
            // connection handle, which would discard these diagnostics. As the order in which
            // arguments are evaluated is open, this needs a statement of its own.
            const QString text = diagnostics(SQL_HANDLE_DBC, dbc);
            m_stmt = SQL_NULL_HSTMT;
            throw EDatabaseError(m_connection.NoteFailure(text, dead()));
        }
    }
    ~Statement()
    {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    // A copy would free the same handle a second time.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    SQLHSTMT handle() const { return m_stmt; }
    // SQL_NO_DATA passes, being an answer and not an error. Other failures throw with the driver's
    // text, after NoteFailure() has been told whether the connection is dead.
    void check(SQLRETURN result) const
    {
        if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA)
            throw EDatabaseError(m_connection.NoteFailure(diagnostics(SQL_HANDLE_STMT, m_stmt), dead()));
    }
    // False means the end of the rows and nothing else. A failed fetch throws, so a loop that ends
    // normally has seen the complete result.
    bool fetch() const
    {
        const SQLRETURN result = SQLFetch(m_stmt);
        if (result == SQL_NO_DATA)
            return false;
        check(result);
        return true;
    }
    // A text column read in pieces: UTF-16 ones, or UTF-8 bytes from a driver that gives no wide texts.
    QString text(int column, bool *isNull = nullptr) const
    {
        // SQLGetData continues where its last call stopped. With two-byte units a text of 3000
        // bytes comes as 1022, 1022 and 956 bytes; the last call returns SQL_SUCCESS and ends the
        // loop.
        QByteArray out;
        // The alignment lets the driver store SQLWCHAR units in a plain char buffer.
        alignas(SQLWCHAR) char buffer[1024];
        const qsizetype unit = m_wide ? qsizetype(sizeof(SQLWCHAR)) : 1;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN result =
                SQLGetData(m_stmt, SQLUSMALLINT(column), m_wide ? SQL_C_WCHAR : SQL_C_CHAR, buffer,
                           sizeof buffer, &indicator);
            if (result == SQL_NO_DATA)
                break;
            check(result);
            // NULL gives an empty text; a caller that must tell it from a stored empty text passes
            // isNull.
            if (indicator == SQL_NULL_DATA) {
                if (isNull)
                    *isNull = true;
                return {};
            }
            const qsizetype capacity = qsizetype(sizeof buffer) - unit; // without the terminator
            // The indicator tells what was left before this call, so a value above the capacity,
            // or SQL_NO_TOTAL, means a full buffer. The division and multiplication round down to
            // whole units, so that no half unit is appended.
            const qsizetype bytes = indicator == SQL_NO_TOTAL || indicator > capacity
                                        ? capacity
                                        : qsizetype(indicator) / unit * unit;
            out.append(buffer, bytes);
            if (result == SQL_SUCCESS)
                break;
        }
        if (isNull)
            *isNull = false;
        // Decoded only when all pieces are joined, because a UTF-8 sequence or a surrogate pair
        // may be split between two of them.
        return m_wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()),
                                           out.size() / unit)
                      : QString::fromUtf8(out);
    }
    // NULL reads as 0, so callers for which 0 is a real value ask for isNull as well. The buffer
    // length is 0 because a fixed-size type needs none.
    int integer(int column, bool *isNull = nullptr) const
    {
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        check(SQLGetData(m_stmt, SQLUSMALLINT(column), SQL_C_SLONG, &value, 0, &indicator));
        if (isNull)
            *isNull = indicator == SQL_NULL_DATA;
        return indicator == SQL_NULL_DATA ? 0 : int(value);
    }

private:
    // The driver's own word on the connection (SQL_ATTR_CONNECTION_DEAD).
    bool dead() const { return m_connection.Catalog().IsConnectionLost(QSqlError()); }

    SqlConnection &m_connection;
    // Members are destroyed after the destructor's body, so freeing the handle still falls within
    // the watched call.
    SqlStallWatch::Call m_call;
    bool m_wide = true;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// Gives an empty text when the driver does not answer; callers treat that as "not told".
QString infoText(SQLHDBC dbc, SQLUSMALLINT item)
{
    SQLWCHAR buffer[256] = {0};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, item, buffer, sizeof buffer, &length)))
        return {};
    // The length comes in bytes and may exceed the buffer when the text was cut: 12 bytes are 6
    // characters, and 255 is the most that fits before the terminator.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer),
                              qMin<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 255));
}

// VCL kind of an ODBC SQL type, as an ADO provider would describe the column.
TFieldType kindOfSqlType(int sqlType, bool autoUnique)
{
    // autoUnique changes only whole-number and exact decimal types; a text or floating-point
    // column keeps its plain kind even when the driver sets the flag.
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR:
        return ftFixedChar;
    case SQL_VARCHAR:
        return ftString;
    case SQL_WVARCHAR:
        return ftWideString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return ftMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT:
        return autoUnique ? ftAutoInc : ftSmallint;
    case SQL_INTEGER:
        return autoUnique ? ftAutoInc : ftInteger;
    case SQL_BIGINT:
        return autoUnique ? ftAutoInc : ftLargeint;
    case SQL_BIT:
        return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return autoUnique ? ftAutoInc : ftBCD;
    // Dates and times have two codes each, those of ODBC 2 and the later SQL_TYPE_ ones; which of
    // them arrives depends on the driver.
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BINARY:
        return ftBytes;
    case SQL_VARBINARY:
        return ftVarBytes;
    case SQL_LONGVARBINARY:
        return ftBlob;
    case SQL_GUID:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

// Drivers that describe long text, blobs or booleans as ordinary character or binary columns (the
// SQLite driver's blobs, PostgreSQL's booleans as characters) still name them: the declared type
// decides then.
TFieldType refinedByDeclaredType(TFieldType kind, const QString &declared)
{
    switch (kind) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes: {
        const TFieldType named = FieldTypeFromDeclaredType(declared);
        // Only these three answers override the driver. Any other named type leaves the kind as it
        // was, so a wide string, for instance, is not turned into a plain one by its declared
        // name.
        return named == ftMemo || named == ftBlob || named == ftBoolean ? named : kind;
    }
    default:
        return kind;
    }
}

// Declared type names and defaults by which servers mark generated keys.
bool looksAutoIncrement(const QString &typeName, const QString &columnDefault)
{
    // Parts of the name suffice: "bigserial" is found by "serial" and "int identity" by
    // "identity". The default is looked at as well, since a column declared as a plain integer may
    // still draw its values from a sequence.
    const QString t = typeName.toLower();
    return t.contains(QLatin1String("serial")) || t.contains(QLatin1String("identity")) ||
           t.contains(QLatin1String("counter")) || t.contains(QLatin1String("autoincrement")) ||
           t.contains(QLatin1String("auto_increment")) ||
           columnDefault.trimmed().startsWith(QLatin1String("nextval("), Qt::CaseInsensitive);
}

// An empty schema means none was given; schemaArg() then passes null, which does not restrict the
// search.
struct TableRef {
    QString schema;
    QString name;
};

// Most answers depend on what Configure() learned about the driver and the DBMS, so it has to run
// on the open connection before the other methods are used.
class OdbcCatalog : public SqlCatalog
{
public:
    QStringList Tables(SqlConnection &connection) override
    {
        // Drivers that list every database of the server (MariaDB's lists the server's own
        // schemas) name each table's: only those of the connection's database are its tables.
        const QString own = currentCatalog(connection);
        // The catalog's name was read before this statement is opened, so the filter below is
        // ready when the rows arrive.
        Statement st(connection, m_binding.wideTexts);
        // The null arguments do not restrict catalog, schema or name; the type "TABLE" leaves out
        // views and what the driver lists as system tables.
        st.check(SQLTablesW(st.handle(), nullptr, 0, nullptr, 0, nullptr, 0, wideArg(QStringLiteral("TABLE")),
                            SQL_NTS));
        const bool sqliteTables = sqlite();
        QStringList names;
        while (st.fetch()) {
            bool noCatalog = false;
            const QString catalog = st.text(1, &noCatalog);
            const QString name = st.text(3);
            // A row is dropped only when both names are known and differ. Where the driver names
            // no catalog for the connection or for the table, the table stays in the list.
            if (!own.isEmpty() && !noCatalog && !catalog.isEmpty() && catalog != own)
                continue;
            // SQLite's own tables (sqlite_sequence) count as system tables.
            if (!(sqliteTables && name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)))
                names << name;
        }
        return names;
    }

    QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) override
    {
        // Later comparisons are case-sensitive, so the name must first be brought to the engine's
        // own spelling.
        const TableRef t = resolve(connection, table);
        QList<SqlColumnInfo> columns;
        {
            // The block frees this handle before primaryKey() and markGeneratedColumns() open
            // theirs; a driver may allow only one active statement per connection.
            Statement st(connection, m_binding.wideTexts);
            // SQLColumns takes the table name as a search pattern: unescaped, "a_b" would also
            // bring the columns of "axb".
            st.check(SQLColumnsW(st.handle(), nullptr, 0, schemaArg(t), schemaLength(t),
                                 wideArg(escaped(connection, t.name)), SQL_NTS, nullptr, 0));
            while (st.fetch()) {
                // Keeps rows of exactly this table. The schema argument is a pattern too and goes
                // out unescaped, and escaped() leaves the name as it is when the driver names no
                // escape character.
                if (st.text(3) != t.name || (!t.schema.isEmpty() && st.text(2) != t.schema))
                    continue;
                // The numbers are the positions that ODBC fixes for the result of SQLColumns,
                // counted from 1.
                SqlColumnInfo c;
                c.Name = st.text(4);
                const int sqlType = st.integer(5);
                c.DeclaredType = st.text(6);
                bool sizeNull = false, digitsNull = false;
                const int size = st.integer(7, &sizeNull);
                const int digits = st.integer(9, &digitsNull);
                c.NotNull = st.integer(11) == SQL_NO_NULLS;
                const QString columnDefault = st.text(13);
                // Determined before the type, because kindOfSqlType() turns whole-number and
                // decimal columns into ftAutoInc by this flag.
                c.AutoIncrement = looksAutoIncrement(c.DeclaredType, columnDefault);
                c.Type = refinedByDeclaredType(kindOfSqlType(sqlType, c.AutoIncrement), c.DeclaredType);
                c.Length = sizeNull ? 0 : size;
                c.Scale = digitsNull ? 0 : digits;
                if (c.DeclaredType.contains(
                        u'(')) // sizes as declared ("NUMERIC(10, 2)") where the type says them
                    FieldTypeFromDeclaredType(c.DeclaredType, &c.Length, &c.Scale);
                columns << c;
            }
        }
        // resolve() has found the table by now, but an answer without a single matching column is
        // still reported as a missing table instead of an empty list.
        if (columns.isEmpty())
            throw EDatabaseError(Format(QStringLiteral("Table '%s' not found"), {table}));
        // A driver without primary-key support gives an empty list here, and then no column is
        // marked.
        const QStringList key = primaryKey(connection, t).second;
        for (SqlColumnInfo &c : columns)
            c.PrimaryKey = key.contains(c.Name);
        // Runs after the types are set, because it replaces the type of the columns it finds with
        // ftAutoInc.
        markGeneratedColumns(connection, t, columns);
        // The driver marks only an AUTOINCREMENT key; the engine numbers a rowid alias alike.
        if (sqlite())
            MarkSqliteRowidAlias(columns, SqliteTableSql(connection, t.name));
        return columns;
    }

    QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) override
    {
        const TableRef t = resolve(connection, table);
        // Read before the statistics statement is opened, for the loop at the end that looks for
        // the index behind the key.
        const auto [primaryName, primaryColumns] = primaryKey(connection, t);
        // Index name -> key columns by position.
        std::map<QString, std::map<int, QString>> keys;
        QList<SqlIndexInfo> indexes;
        {
            Statement st(connection, m_binding.wideTexts);
            // Unlike SQLColumns, this call takes the table name literally, so it is not escaped.
            // SQL_INDEX_ALL asks for the non-unique indexes too; SQL_QUICK spares the server from
            // computing statistics, which are not used here.
            st.check(SQLStatisticsW(st.handle(), nullptr, 0, schemaArg(t), schemaLength(t), wideArg(t.name),
                                    SQL_NTS, SQL_INDEX_ALL, SQL_QUICK));
            while (st.fetch()) {
                // Such a row describes the table itself and names no index.
                if (st.integer(7) == SQL_TABLE_STAT)
                    continue;
                bool nullName = false;
                const QString name = st.text(6, &nullName);
                if (nullName || name.isEmpty())
                    continue;
                const bool nonUnique = st.integer(4) != 0;
                const int position = st.integer(8);
                const QString column = st.text(9);
                const QString order = st.text(10);
                qsizetype at = -1;
                // The list is searched instead of the map because it keeps the order in which the
                // engine names the indexes.
                for (qsizetype i = 0; i < indexes.size(); ++i)
                    if (indexes[i].Name == name)
                        at = i;
                if (at < 0) {
                    SqlIndexInfo ix;
                    ix.Name = name;
                    ix.Unique = !nonUnique;
                    indexes << ix;
                    at = indexes.size() - 1;
                }
                // The direction comes from the first key column. If position 2 arrives first, it
                // sets a provisional value that position 1 replaces; once a column is stored,
                // later positions change nothing. This must precede the assignment below, which
                // makes the map non-empty.
                if (position == 1 || keys[name].empty())
                    indexes[at].Descending = order.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
                keys[name][position] = column;
            }
        }
        bool hasPrimary = false;
        for (SqlIndexInfo &ix : indexes) {
            // The map is ordered by position, so the columns come out in key order however the
            // rows arrived.
            for (const auto &[position, column] : keys[ix.Name])
                ix.Columns << column;
            // An index counts as the primary one by the key's name or, where names differ or are
            // missing, by the same columns in the same order. It must be unique, and the first
            // match wins, so that at most one is marked.
            const bool sameColumns = !primaryColumns.isEmpty() && ix.Columns == primaryColumns;
            if (!hasPrimary && ix.Unique &&
                ((!primaryName.isEmpty() && ix.Name == primaryName) || sameColumns)) {
                ix.Primary = true;
                hasPrimary = true;
            }
        }
        if (!hasPrimary && !primaryColumns.isEmpty()) {
            // A key that the engine keeps without an index of its own (SQLite's INTEGER PRIMARY KEY).
            SqlIndexInfo ix;
            // The fallback name is for drivers that report the key without one.
            ix.Name = primaryName.isEmpty() ? QStringLiteral("PRIMARY") : primaryName;
            ix.Columns = primaryColumns;
            ix.Primary = ix.Unique = true;
            indexes.prepend(ix);
        } else {
            // The primary index first, the others in the engine's order.
            std::stable_partition(indexes.begin(), indexes.end(),
                                  [](const SqlIndexInfo &ix) { return ix.Primary; });
        }
        return indexes;
    }

    qint64 LastIdentity(SqlConnection &connection, const QString &) override
    {
        // The DBMS name picks the query; an unknown or still empty name gives 0 without asking the
        // server. These values belong to the session, so the query must run on the connection that
        // did the insert. PostgreSQL's lastval() fails if the session has not yet drawn from a
        // sequence.
        const QString dbms = m_dbms.toLower();
        QString sql;
        if (dbms.contains(QLatin1String("sqlite")))
            sql = QStringLiteral("SELECT last_insert_rowid()");
        else if (dbms.contains(QLatin1String("postgres")))
            sql = QStringLiteral("SELECT lastval()");
        else if (dbms.contains(QLatin1String("sql server")) || dbms.contains(QLatin1String("sybase")) ||
                 dbms.contains(QLatin1String("access")) || dbms.contains(QLatin1String("adaptive server")))
            sql = QStringLiteral("SELECT @@IDENTITY");
        else if (dbms.contains(QLatin1String("mysql")) || dbms.contains(QLatin1String("mariadb")))
            sql = QStringLiteral("SELECT LAST_INSERT_ID()");
        else
            return 0;
        QSqlQuery q(connection.Database());
        connection.Exec(q, sql, {}, true);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    qint64 TotalChanges(SqlConnection &connection) override
    {
        // -1 says that there is no such counter. SQLite's counts the rows changed since the
        // connection was opened, so it is the difference between two readings that tells what
        // happened in between.
        if (!sqlite())
            return -1;
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT total_changes()"), {}, true);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    bool InsertReturning() const override { return m_returning; }

    TFieldType ColumnKind(const QSqlQuery &query, int column, int *size) override
    {
        // The kind is read from the driver's statement handle, which tells more than Qt's field
        // does. Without a usable handle the base class decides.
        const QVariant handle = query.result() ? query.result()->handle() : QVariant();
        if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
            return SqlCatalog::ColumnKind(query, column, size);
        SQLHSTMT stmt = *static_cast<SQLHSTMT const *>(handle.constData());
        // The calls for the flag, the length and the name are not checked. With these starting
        // values a failed one reads as no generated key, no length and no name.
        SQLLEN type = 0, autoUnique = 0, length = 0;
        // ODBC counts result columns from 1, Qt from 0, hence column + 1 here and below.
        if (!stmt || !SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), SQL_DESC_CONCISE_TYPE,
                                                     nullptr, 0, nullptr, &type)))
            return SqlCatalog::ColumnKind(query, column, size);
        SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                         &autoUnique);
        SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), SQL_DESC_LENGTH, nullptr, 0, nullptr, &length);
        SQLWCHAR typeName[128] = {0};
        SQLSMALLINT typeNameLength = 0;
        SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                         &typeNameLength, nullptr);
        const QString declared =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(typeName),
                               qMin<qsizetype>(typeNameLength / qsizetype(sizeof(SQLWCHAR)), 127));
        TFieldType kind = refinedByDeclaredType(kindOfSqlType(int(type), autoUnique == SQL_TRUE), declared);
        // The conditions go from cheap to costly: rowidAlias() may have to look up the table's
        // columns and is reached only for whole numbers of a SQLite source.
        if ((kind == ftInteger || kind == ftLargeint) && sqlite() && rowidAlias(stmt, column))
            kind = ftAutoInc;
        // Only kinds with a declared length report a size. Drivers state unlimited columns as 0, a
        // negative or a huge length, and these become 0; a VARCHAR(40) gives 40.
        if (size)
            *size = (kind == ftString || kind == ftFixedChar || kind == ftWideString || kind == ftBytes ||
                     kind == ftVarBytes) &&
                            length > 0 && length < 0x7fffffff
                        ? int(length)
                        : 0;
        return kind == ftUnknown ? SqlCatalog::ColumnKind(query, column, size) : kind;
    }

    bool ExecPrepared(QSqlQuery &query, const QList<QVariant> &params, QString *bindError) override
    {
        return OdbcExecBound(query, params, m_binding, bindError);
    }

    int ColumnScale(const QSqlQuery &query, int column, TFieldType kind) override
    {
        // Only NUMERIC and DECIMAL columns are fixed-point here.
        const QVariant handle = query.result() ? query.result()->handle() : QVariant();
        // The kind is tested first, so for other columns the driver is not asked at all.
        if (kind != ftBCD || !handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
            return -1;
        SQLHSTMT stmt = *static_cast<SQLHSTMT const *>(handle.constData());
        SQLLEN scale = -1;
        if (!stmt || !SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), SQL_DESC_SCALE, nullptr,
                                                     0, nullptr, &scale)))
            return -1;
        // A scale of 2 passes, while a negative one or one above 64 is taken as not known.
        return scale >= 0 && scale <= 64 ? int(scale) : -1;
    }

    int FieldScale(const QSqlField &field, TFieldType kind) override
    {
        return kind == ftBCD ? SqlCatalog::FieldScale(field, kind) : -1;
    }

    void Configure(SqlConnection &connection) override
    {
        // m_connection and m_binding are set before MySQLServerVersion() below, which already runs
        // a statement on this connection. The savepoint flag and the binding are reset first, so
        // that without a handle none of an earlier connection's values remain in them.
        m_connection = &connection;
        m_driverSavepoints = false;
        m_binding = {};
        if (SQLHDBC dbc = connectionHandle(connection)) {
            m_binding = OdbcBindingOf(dbc);
            m_dbms = infoText(dbc, SQL_DBMS_NAME);
            m_returning = m_dbms.contains(QLatin1String("postgres"), Qt::CaseInsensitive);
            // The DBMS name does not tell the version, and a driver may report either name, so the
            // server's own VERSION() decides about RETURNING. PostgreSQL needs no such question.
            if (m_dbms.contains(QLatin1String("mariadb"), Qt::CaseInsensitive) ||
                m_dbms.contains(QLatin1String("mysql"), Qt::CaseInsensitive)) {
                m_returning = mySQLInsertReturning(MySQLServerVersion(connection));
            }
            // psqlODBC ("psqlodbcw.so", "psqlodbca.so")
            m_driverSavepoints =
                infoText(dbc, SQL_DRIVER_NAME).startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
        }
    }

    bool DriverSavepoints() const override { return m_driverSavepoints; }
    QString EngineName() const override { return m_dbms; }

    // SQLCancel on the statement running, from another thread as ODBC allows (psqlODBC sends the
    // server a cancel request, MariaDB's driver a KILL QUERY). A call that runs no statement of
    // ours is not asked.
    std::function<bool()> Stopper(SqlConnection &connection) override
    {
        // The function captures the record of the running statement and not the connection, so it
        // can be called from another thread without touching the latter.
        return [running = connection.RunningStatement()] {
            // Held over both the test and SQLCancel, so that the handle found is still the current
            // one when it is cancelled. With no statement running the answer is false.
            std::lock_guard lock(running->Mutex);
            return running->Handle && SQL_SUCCEEDED(SQLCancel(running->Handle));
        };
    }

    bool IsConnectionLost(const QSqlError &error) const override
    {
        // The catalog's Statement passes an empty QSqlError, which is no ConnectionError; for it
        // the driver's attribute below decides.
        if (error.type() == QSqlError::ConnectionError)
            return true;
        if (!m_connection)
            return false;
        // connectionHandle() is used and not requireHandle(), since a question about a lost
        // connection must not throw when it is already closed.
        SQLHDBC dbc = connectionHandle(*m_connection);
        if (!dbc)
            return false;
        // Stays "not dead" unless the driver says otherwise; a driver that does not know the
        // attribute counts as connected.
        SQLUINTEGER dead = SQL_CD_FALSE;
        return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
               dead == SQL_CD_TRUE;
    }

private:
    bool sqlite() const { return m_dbms.contains(QLatin1String("sqlite"), Qt::CaseInsensitive); }
    // The pointer leads into t.schema, so t must outlive the call it is passed to. schemaLength()
    // makes the same distinction, so that pointer and length fit together.
    static SQLWCHAR *schemaArg(const TableRef &t) { return t.schema.isEmpty() ? nullptr : wideArg(t.schema); }
    static SQLSMALLINT schemaLength(const TableRef &t) { return t.schema.isEmpty() ? 0 : SQL_NTS; }

    // Whether column i of a SQLite result is its table's rowid under a name of its own (as the
    // native driver's table columns say).
    bool rowidAlias(SQLHSTMT stmt, int column)
    {
        // Reads a text attribute of the column. A failed call gives an empty text, and the length
        // in bytes is bounded to what the buffer holds.
        const auto attribute = [&](SQLUSMALLINT field) {
            SQLWCHAR text[256] = {0};
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(column + 1), field, text, sizeof text,
                                                &length, nullptr)))
                return QString();
            return QString::fromUtf16(
                reinterpret_cast<const char16_t *>(text),
                qBound(qsizetype(0), length / qsizetype(sizeof(SQLWCHAR)), qsizetype(255)));
        };
        // The base names lead back to the table even when the query renames the column: "SELECT id
        // AS n" still gives id. An expression has none, and the answer is then false.
        const QString table = attribute(SQL_DESC_BASE_TABLE_NAME);
        const QString name = attribute(SQL_DESC_BASE_COLUMN_NAME);
        if (!m_connection || table.isEmpty() || name.isEmpty())
            return false;
        try {
            return SqliteRowidAlias(*m_connection, table).compare(name, Qt::CaseInsensitive) == 0;
        } catch (const EDatabaseError &) {
            return false; // the table's columns not known: the driver's word stands
        }
    }

    // The database the connection works in, as the driver names it; empty where it names none.
    static QString currentCatalog(SqlConnection &connection)
    {
        return infoText(requireHandle(connection), SQL_DATABASE_NAME);
    }

    // A name as a search pattern that matches only itself.
    static QString escaped(SqlConnection &connection, const QString &name)
    {
        const QString escape = infoText(requireHandle(connection), SQL_SEARCH_PATTERN_ESCAPE);
        // Without an escape character the name goes out as it is, and an underscore in it matches
        // any character; Columns() and resolve() therefore compare the names they get back.
        if (escape.isEmpty())
            return name;
        QString out;
        for (QChar c : name) {
            // With a backslash as the escape character, "a_b" becomes "a\_b"; the escape character
            // itself is escaped too.
            if (c == u'_' || c == u'%' || QString(c) == escape)
                out += escape;
            out += c;
        }
        return out;
    }

    // The table as the engine names it: an exact match first, then one that differs in case only.
    TableRef resolve(SqlConnection &connection, const QString &table)
    {
        TableRef wanted;
        const qsizetype dot = table.indexOf(u'.');
        // "sales.orders" is split into schema sales and name orders, at the first dot only. A name
        // that begins with a dot is kept whole, as its schema would be empty.
        if (dot > 0) {
            wanted.schema = table.left(dot);
            wanted.name = table.mid(dot + 1);
        } else {
            wanted.name = table;
        }
        // Returns at once on an exact match and otherwise the first that differs only in case.
        // Even the exact pattern can bring such a row, when the driver itself ignores case.
        auto find = [&](bool exactPattern) -> std::optional<TableRef> {
            Statement st(connection, m_binding.wideTexts);
            const QString pattern = exactPattern ? escaped(connection, wanted.name) : QStringLiteral("%");
            st.check(SQLTablesW(st.handle(), nullptr, 0, nullptr, 0, wideArg(pattern), SQL_NTS, nullptr, 0));
            std::optional<TableRef> loose;
            while (st.fetch()) {
                const QString type = st.text(4).toUpper();
                // Views and other types stay, so their columns can be asked for too.
                if (type.contains(QLatin1String("SYSTEM")))
                    continue;
                TableRef found{st.text(2), st.text(3)};
                const bool schemaExact = wanted.schema.isEmpty() || found.schema == wanted.schema;
                if (found.name == wanted.name && schemaExact)
                    return found;
                if (!loose && found.name.compare(wanted.name, Qt::CaseInsensitive) == 0 &&
                    (wanted.schema.isEmpty() ||
                     found.schema.compare(wanted.schema, Qt::CaseInsensitive) == 0))
                    loose = found;
            }
            return loose;
        };
        std::optional<TableRef> found = find(true);
        // The second search lists every table and costs more, so it runs only when the narrow
        // pattern has found nothing.
        if (!found)
            found = find(false);
        if (!found)
            throw EDatabaseError(Format(QStringLiteral("Table '%s' not found"), {table}));
        if (wanted.schema.isEmpty())
            found->schema.clear(); // the search path decides, as in the statements
        return *found;
    }

    // The primary key's name and columns in key order.
    std::pair<QString, QStringList> primaryKey(SqlConnection &connection, const TableRef &t)
    {
        Statement st(connection, m_binding.wideTexts);
        const SQLRETURN result =
            SQLPrimaryKeysW(st.handle(), nullptr, 0, schemaArg(t), schemaLength(t), wideArg(t.name), SQL_NTS);
        // Not passed to check(): a failure here means "no key known" and must not make Columns()
        // or Indexes() fail.
        if (!SQL_SUCCEEDED(result))
            return {}; // drivers without primary-key support
        std::map<int, QString> columns;
        QString name;
        while (st.fetch()) {
            if (st.text(3) != t.name)
                continue;
            // The map sorts by the position within the key, so the column order does not depend on
            // the order of the rows.
            columns[st.integer(5)] = st.text(4);
            // Each row repeats the key's name. It stays empty where the driver has none, and
            // Indexes() then goes by the columns.
            name = st.text(6);
        }
        QStringList ordered;
        for (const auto &[position, column] : columns)
            ordered << column;
        return {name, ordered};
    }

    // Columns whose values the engine generates, as the result metadata says.
    void markGeneratedColumns(SqlConnection &connection, const TableRef &t, QList<SqlColumnInfo> &columns)
    {
        // Schema and name are quoted separately, as quotes around both would make the dot part of
        // one identifier.
        const QString name = t.schema.isEmpty() ? connection.QuoteIdentifier(t.name)
                                                : connection.QuoteIdentifier(t.schema) + QLatin1Char('.') +
                                                      connection.QuoteIdentifier(t.name);
        try {
            Statement st(connection, m_binding.wideTexts);
            // The condition is never true: no rows come back, but the driver still describes the
            // columns.
            const QString sql = QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" WHERE 1=0");
            if (!SQL_SUCCEEDED(SQLExecDirectW(st.handle(), wideArg(sql), SQL_NTS)))
                return;
            // Stays 0 if the next call fails, and the loop then does not run.
            SQLSMALLINT count = 0;
            SQLNumResultCols(st.handle(), &count);
            for (SQLSMALLINT i = 1; i <= count; ++i) {
                SQLLEN autoUnique = 0;
                SQLWCHAR label[256] = {0};
                SQLSMALLINT length = 0;
                if (!SQL_SUCCEEDED(SQLColAttributeW(st.handle(), SQLUSMALLINT(i), SQL_DESC_AUTO_UNIQUE_VALUE,
                                                    nullptr, 0, nullptr, &autoUnique)) ||
                    autoUnique != SQL_TRUE)
                    continue;
                SQLColAttributeW(st.handle(), SQLUSMALLINT(i), SQL_DESC_NAME, label, sizeof label, &length,
                                 nullptr);
                const QString column =
                    QString::fromUtf16(reinterpret_cast<const char16_t *>(label),
                                       qMin<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 255));
                // SELECT * labels the columns with their own names, so the label finds the entry.
                // Marks are only added here; a column already known as generated from its
                // declaration keeps its type.
                for (SqlColumnInfo &c : columns)
                    if (c.Name == column && !c.AutoIncrement) {
                        c.AutoIncrement = true;
                        c.Type = ftAutoInc;
                    }
            }
            SQLCloseCursor(st.handle());
        } catch (const EDatabaseError &) {
            // Without result metadata the declared types alone tell.
        }
    }

    // Not owned; null until Configure() has run, which IsConnectionLost() and rowidAlias() test
    // for.
    SqlConnection *m_connection = nullptr;
    // The name the driver reports for the DBMS. sqlite() and LastIdentity() search it for parts of
    // names, as its exact wording differs between drivers.
    QString m_dbms;
    bool m_returning = false; // INSERT ... RETURNING gives the written row
    bool m_driverSavepoints = false;
    OdbcBinding m_binding;
};

// As with QMYSQL, registration happens during static initialization, here under the name of Qt's
// ODBC driver.
const SqlCatalogRegistrar odbcRegistrar(QStringLiteral("QODBC"),
                                        [] { return std::make_unique<OdbcCatalog>(); });

} // namespace
