// Per-driver catalog adapters: what a database holds (tables, columns, indexes), the identity of
// the last inserted row, the column kinds of a result and how a driver reports a lost connection.
// Each driver's adapter lives in a file of its own and registers itself by Qt driver name.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "sqldataset.h"

class QSqlError;
class QSqlField;
class QSqlQuery;
class SqlConnection;

struct SqlColumnInfo {
    QString Name;
    TFieldType Type = ftUnknown;
    QString DeclaredType; // as the engine states it ("VARCHAR(30)")
    int Length = 0;       // characters, digits or bytes by kind; 0 when the engine gives none
    int Scale = 0;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
};

struct SqlIndexInfo {
    QString Name;
    QStringList Columns; // in key order
    bool Primary = false;
    bool Unique = false;
    bool Descending = false; // the first key column sorts descending
    bool Expression = false; // an index on an expression; Columns are the words of it
};

class SqlCatalog
{
public:
    virtual ~SqlCatalog() = default;
    // User tables, in the engine's order.
    virtual QStringList Tables(SqlConnection &connection) = 0;
    // EDatabaseError when the table does not exist.
    virtual QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) = 0;
    virtual QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) = 0;
    // Identity of the row that the connection inserted last (into table where the engine needs
    // it); 0 when the engine reports none.
    virtual qint64 LastIdentity(SqlConnection &connection, const QString &table) = 0;
    // The rows the connection's statements changed so far, their triggers' changes included
    // (SQLite's total changes); -1 where the engine keeps no such count.
    virtual qint64 TotalChanges(SqlConnection &) { return -1; }
    // Whether "INSERT ... RETURNING column" gives the inserted row's value of a column: asked
    // where the last identity may be one that a trigger's own insert drew (PostgreSQL's lastval).
    virtual bool InsertReturning() const { return false; }
    // Whether a row inserted into table holds what the insert sent and nothing more: no column
    // with a default or a generated value, no trigger on the table. False where the engine's
    // catalog does not tell (the default).
    virtual bool InsertKeepsRow(SqlConnection &, const QString &) { return false; }
    // Kind of column i of an executed query; the default maps Qt's value types.
    virtual TFieldType ColumnKind(const QSqlQuery &query, int column, int *size);
    // Kind of a result column the driver describes as field (for results read past the driver).
    virtual TFieldType FieldKind(const QSqlField &field, int *size);
    // Runs a query prepared on the connection with values for its "?" marks. The default binds
    // them through Qt's driver; an adapter whose driver binds some values wrongly binds them
    // itself. False when the statement fails (the error in the query) or a value is refused (the
    // driver's message in *bindError).
    virtual bool ExecPrepared(QSqlQuery &query, const QList<QVariant> &params, QString *bindError);
    // Decimals of column i of an executed query when it is a fixed-point number of that kind
    // (NUMERIC(10,2): 2); -1 for other columns and where the driver does not tell. The default
    // asks FieldScale.
    virtual int ColumnScale(const QSqlQuery &query, int column, TFieldType kind);
    // The same for a result column the driver describes as field: its precision, for a number
    // the driver gives a length and precision (PostgreSQL's NUMERIC(10,2)).
    virtual int FieldScale(const QSqlField &field, TFieldType kind);
    // Settles the engine's options once the connection is open.
    virtual void Configure(SqlConnection &connection);
    // Whether an error means the connection is gone.
    virtual bool IsConnectionLost(const QSqlError &error) const;
    // How the engine is asked, from a thread of its own, to stop what the open connection runs
    // now (SqlStallWatch::SetStopper): true once asked. It holds copies of what it needs, never
    // the connection. Empty (the default) where the engine cannot be asked.
    virtual std::function<bool()> Stopper(SqlConnection &) { return {}; }
    // Whether the driver itself takes a savepoint around each statement in a transaction and
    // rolls a failed statement back alone; it releases that savepoint only before its next
    // statement, so releasing a savepoint of ours taken before it cuts the driver's off.
    virtual bool DriverSavepoints() const { return false; }
    // The engine behind the driver as the driver names it ("MariaDB", "PostgreSQL"); empty where
    // the driver itself names the engine.
    virtual QString EngineName() const { return {}; }
};

using SqlCatalogFactory = std::function<std::unique_ptr<SqlCatalog>()>;

// Adapters register under a Qt driver name ("QSQLITE"); a driver without one gets the generic
// adapter, which reads tables and columns through QSqlDatabase and reports no identity.
void RegisterSqlCatalog(const QString &driver, SqlCatalogFactory factory);
std::unique_ptr<SqlCatalog> CreateSqlCatalog(const QString &driver);

// Registers at library load time; an adapter file declares one of these.
struct SqlCatalogRegistrar {
    SqlCatalogRegistrar(const QString &driver, SqlCatalogFactory factory)
    {
        RegisterSqlCatalog(driver, std::move(factory));
    }
};

// Kind of a column from its declared SQL type ("VARCHAR(30)" is ftString of size 30; "TEXT"
// ftMemo; "DATE" ftDate ...), ftUnknown when the text says nothing. Adapters share it.
TFieldType FieldTypeFromDeclaredType(const QString &declared, int *length = nullptr, int *scale = nullptr);

// SQLite, through any driver: outside a WITHOUT ROWID table a single INTEGER PRIMARY KEY is the
// rowid under a name of its own, which the engine fills when left empty (AUTOINCREMENT or not).
// Marks it so among the table's columns; tableSql is the table's CREATE statement.
void MarkSqliteRowidAlias(QList<SqlColumnInfo> &columns, const QString &tableSql);
// The CREATE statement of an SQLite table (its name in any case), empty when there is none.
QString SqliteTableSql(SqlConnection &connection, const QString &table);
// The column that is the SQLite table's rowid under a name of its own, empty when there is none.
QString SqliteRowidAlias(SqlConnection &connection, const QString &table);
