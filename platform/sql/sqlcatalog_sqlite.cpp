// Catalog adapter of SQLite: tables from sqlite_master, columns from PRAGMA table_info,
// indexes from PRAGMA index_list/index_xinfo, identity from last_insert_rowid().
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

#include "rtlformat.h"
#include "sqlcatalog.h"
#include "sqlconnection.h"

namespace
{

// The engine's connection under the driver's; null when there is none.
sqlite3 *sqliteHandle(SqlConnection &connection)
{
    const QSqlDriver *driver = connection.Database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The variant's type name is tested first because the cast below goes through an untyped
    // pointer: a handle of another driver would otherwise be read as an sqlite3 pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // constData() points at the pointer stored in the variant, not at the engine's connection,
    // hence the extra level of indirection.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

class SqliteCatalog : public SqlCatalog
{
public:
    QStringList Tables(SqlConnection &connection) override
    {
        QSqlQuery q(connection.Database());
        // An underscore is a wildcard in LIKE. Escaped, it hides only names that start with
        // "sqlite_"; unescaped, a user's table called "sqlites" would vanish from the list too.
        connection.Exec(q,
                        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
                        {}, true);
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) override
    {
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"),
                        {table}, true);
        QList<SqlColumnInfo> columns;
        while (q.next()) {
            SqlColumnInfo c;
            c.Name = q.value(0).toString();
            c.DeclaredType = q.value(1).toString();
            c.Type = FieldTypeFromDeclaredType(c.DeclaredType, &c.Length, &c.Scale);
            if (c.Type == ftUnknown)
                c.Type = ftBlob; // a column without a type holds anything
            c.NotNull = q.value(2).toInt() != 0;
            // pk is the column's position in the key, counted from 1, and 0 outside it. For
            // PRIMARY KEY (a, b) the values are 1 and 2, and both columns are marked.
            c.PrimaryKey = q.value(3).toInt() > 0;
            columns << c;
        }
        if (columns.isEmpty())
            throw EDatabaseError(Format(QStringLiteral("Table '%s' not found"), {table}));
        MarkSqliteRowidAlias(columns, SqliteTableSql(connection, table));
        return columns;
    }

    QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) override
    {
        QList<SqlIndexInfo> indexes;
        QSqlQuery list(connection.Database());
        connection.Exec(
            list,
            QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"),
            {table}, true);
        bool hasPrimary = false;
        while (list.next()) {
            SqlIndexInfo ix;
            ix.Name = list.value(0).toString();
            ix.Unique = list.value(1).toInt() != 0;
            // The origin is "pk" for a primary key, "u" for a UNIQUE constraint and "c" for CREATE
            // INDEX.
            ix.Primary = list.value(2).toString() == u"pk";
            hasPrimary = hasPrimary || ix.Primary;
            QSqlQuery cols(connection.Database());
            // index_xinfo also lists columns the engine appends, such as the rowid; key = 1 keeps
            // those the index was declared on. An indexed expression has a NULL name and becomes
            // an empty string in Columns.
            connection.Exec(
                cols,
                QStringLiteral(
                    "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"),
                {ix.Name}, true);
            bool first = true;
            while (cols.next()) {
                ix.Columns << cols.value(0).toString();
                // Only the leading column decides the direction: (a DESC, b) counts as descending,
                // (a, b DESC) does not.
                if (first)
                    ix.Descending = cols.value(1).toInt() != 0;
                first = false;
            }
            indexes << ix;
        }
        if (!hasPrimary) {
            // An INTEGER PRIMARY KEY is the rowid itself and has no index entry of its own.
            QSqlQuery pk(connection.Database());
            connection.Exec(pk,
                            QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
                            {table}, true);
            SqlIndexInfo ix;
            while (pk.next())
                ix.Columns << pk.value(0).toString();
            // A table without a primary key yields no rows here and gets no made-up entry.
            if (!ix.Columns.isEmpty()) {
                ix.Name = QStringLiteral("PRIMARY");
                ix.Primary = ix.Unique = true;
                indexes.prepend(ix);
            }
        }
        return indexes;
    }

    // The number is major * 1000000 + minor * 1000 + patch, so 3035000 is 3.35.0, the first
    // release with RETURNING. It is asked of the library at run time, not taken from the header.
    bool InsertReturning() const override { return sqlite3_libversion_number() >= 3035000; }

    bool InsertKeepsRow(SqlConnection &connection, const QString &table) override
    {
        // hidden 2 and 3: a generated column (virtual or stored)
        QSqlQuery q(connection.Database());
        // The first count finds columns the engine may fill by itself, the second the triggers
        // that could alter the row. Temporary triggers are kept in a schema table of their own, so
        // both are searched. NOCASE matches the engine's own handling of table names. A rowid
        // assigned by the engine is not counted.
        connection.Exec(q,
                        QStringLiteral("SELECT (SELECT COUNT(*) FROM pragma_table_xinfo(?) "
                                       "WHERE dflt_value IS NOT NULL OR hidden IN (2, 3)), "
                                       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                       "AND tbl_name = ? COLLATE NOCASE) + "
                                       "(SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' "
                                       "AND tbl_name = ? COLLATE NOCASE)"),
                        {table, table, table}, true);
        return q.next() && q.value(0).toInt() == 0 && q.value(1).toInt() == 0;
    }

    qint64 LastIdentity(SqlConnection &connection, const QString &) override
    {
        // Straight from the engine: no statement of its own.
        if (sqlite3 *db = sqliteHandle(connection))
            return sqlite3_last_insert_rowid(db);
        // Reached when the driver exposes no engine handle. Either way the value belongs to the
        // connection, not to a table, so it must be read before another insert replaces it.
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT last_insert_rowid()"), {}, true);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    qint64 TotalChanges(SqlConnection &connection) override
    {
        // Unlike sqlite3_changes, this total includes rows changed by triggers. SqlConnection::run
        // compares it before and after a statement: 10 then 13, with no rows reported, counts as
        // 3. The -1 turns that comparison off.
        sqlite3 *db = sqliteHandle(connection);
        return db ? sqlite3_total_changes(db) : -1;
    }

    TFieldType ColumnKind(const QSqlQuery &query, int column, int *size) override
    {
        const QVariant handle = query.result() ? query.result()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
            sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
            if (stmt) {
                // Only a result column taken straight from a table column has a declared type. An
                // expression such as COUNT(*) gives null and falls through to the base class.
                const char *declared = sqlite3_column_decltype(stmt, column);
                int length = 0;
                const TFieldType kind =
                    declared ? FieldTypeFromDeclaredType(QString::fromUtf8(declared), &length) : ftUnknown;
                if (kind != ftUnknown) {
                    if (size)
                        *size = length;
                    return kind;
                }
            }
        }
        return SqlCatalog::ColumnKind(query, column, size);
    }

    int ColumnScale(const QSqlQuery &query, int column, TFieldType kind) override
    {
        // The engine keeps no scale: the declared type says it ("NUMERIC(10,2)").
        const QVariant handle = query.result() ? query.result()->handle() : QVariant();
        if (kind != ftFloat || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
            return -1;
        sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
        const char *declared = stmt ? sqlite3_column_decltype(stmt, column) : nullptr;
        int length = 0, scale = 0;
        if (!declared || FieldTypeFromDeclaredType(QString::fromUtf8(declared), &length, &scale) != ftFloat)
            return -1;
        // A length of 0 means the declaration gave no precision, so a scale of 0 would be mistaken
        // for a declared one; -1 says unknown.
        return length > 0 ? scale : -1;
    }

    void Configure(SqlConnection &connection) override
    {
        // A double-quoted name that matches no column must fail, not turn into a text literal.
        if (sqlite3 *db = sqliteHandle(connection)) {
            // DML covers queries and row statements, DDL covers CREATE statements and the like;
            // each has its own switch.
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        }
    }

    // sqlite3_interrupt, which the engine lets another thread call while a statement runs. The
    // handle lives as long as the connection is open (SqlConnection::Close drops the stopper).
    std::function<bool()> Stopper(SqlConnection &connection) override
    {
        // The handle is fetched now, on the connection's thread, so that the stopping thread never
        // touches the QSqlDatabase. An empty function tells that nothing can be stopped.
        sqlite3 *db = sqliteHandle(connection);
        if (!db)
            return {};
        return [db] {
            sqlite3_interrupt(db);
            return true;
        };
    }

    // Extended result codes keep the primary code in their low byte: a read error is 266, and 266
    // & 0xff is 10, SQLITE_IOERR. An error without a native code converts to 0 and does not count
    // as lost.
    bool IsConnectionLost(const QSqlError &error) const override
    {
        // I/O errors: the file went away under the connection.
        return (error.nativeErrorCode().toInt() & 0xff) == SQLITE_IOERR;
    }
};

// Registers during static initialization, under the Qt driver name that SqlConnection passes to
// CreateSqlCatalog.
const SqlCatalogRegistrar sqliteRegistrar(QStringLiteral("QSQLITE"),
                                          [] { return std::make_unique<SqliteCatalog>(); });

} // namespace
