// Catalog adapter registry, the generic adapter and the declared-type mapping.
#include "sqlcatalog.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include "rtlformat.h"
#include "sqlconnection.h"

namespace
{

// The table lives inside the function so that it is built on first use. Registrars are static
// objects in other files and may run before this file's own statics, in no fixed order.
QHash<QString, SqlCatalogFactory> &registry()
{
    static QHash<QString, SqlCatalogFactory> factories;
    return factories;
}

// Unless the column falls through to the text case, size stays 0, so a caller can tell "no length"
// from a real one. Value types without a case of their own are also treated as text.
TFieldType kindOfMetaType(const QSqlField &field, int *size)
{
    if (size)
        *size = 0;
    switch (field.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return field.isAutoValue() ? ftAutoInc : ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return field.isAutoValue() ? ftAutoInc : ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        if (size && field.length() > 0)
            *size = field.length();
        return ftString;
    }
}

// Reads what QSqlDatabase knows about any driver; reports no identity.
class GenericCatalog : public SqlCatalog
{
public:
    QStringList Tables(SqlConnection &connection) override
    {
        return connection.Database().tables(QSql::Tables);
    }

    QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) override
    {
        // Qt reports no error for an unknown table here, so an empty record is the sign that it
        // does not exist.
        const QSqlRecord record = connection.Database().record(table);
        if (record.isEmpty())
            throw EDatabaseError(Format(QStringLiteral("Table '%s' not found"), {table}));
        const QSqlIndex primary = connection.Database().primaryIndex(table);
        QList<SqlColumnInfo> columns;
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            SqlColumnInfo c;
            c.Name = f.name();
            c.Type = kindOfMetaType(f, &c.Length);
            // kindOfMetaType leaves the length of a number at 0, so a number with decimals gets
            // its digits here: length 10 and precision 2 give Length 10 and Scale 2.
            if (f.precision() > 0 && c.Type == ftFloat) {
                c.Length = f.length();
                c.Scale = f.precision();
            }
            c.NotNull = f.requiredStatus() == QSqlField::Required;
            c.PrimaryKey = primary.contains(f.name());
            c.AutoIncrement = f.isAutoValue();
            columns << c;
        }
        return columns;
    }

    QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) override
    {
        QList<SqlIndexInfo> indexes;
        // QSqlDatabase describes the primary index only, so a table without a primary key gives an
        // empty list even if it has other indexes.
        const QSqlIndex primary = connection.Database().primaryIndex(table);
        if (!primary.isEmpty()) {
            SqlIndexInfo ix;
            ix.Name = primary.name();
            ix.Primary = ix.Unique = true;
            for (int i = 0; i < primary.count(); ++i)
                ix.Columns << primary.fieldName(i);
            indexes << ix;
        }
        return indexes;
    }

    qint64 LastIdentity(SqlConnection &, const QString &) override { return 0; }
};

} // namespace

TFieldType SqlCatalog::ColumnKind(const QSqlQuery &query, int column, int *size)
{
    return kindOfMetaType(query.record().field(column), size);
}

TFieldType SqlCatalog::FieldKind(const QSqlField &field, int *size)
{
    return kindOfMetaType(field, size);
}

// Values bind by position, so params must be in the order of the "?" marks. This version refuses
// no value itself and leaves the message argument alone; a failure shows in the query's own error.
bool SqlCatalog::ExecPrepared(QSqlQuery &query, const QList<QVariant> &params, QString *)
{
    for (const QVariant &p : params)
        query.addBindValue(p);
    return query.exec();
}

int SqlCatalog::ColumnScale(const QSqlQuery &query, int column, TFieldType kind)
{
    return FieldScale(query.record().field(column), kind);
}

// For the exact decimal kinds a precision of 0 counts as an answer. A float column must also have
// a length that covers its precision: length 10 with precision 2 gives 2, while a plain double
// without a length gives -1.
int SqlCatalog::FieldScale(const QSqlField &field, TFieldType kind)
{
    switch (kind) {
    case ftBCD:
    case ftFMTBcd:
        return field.precision() >= 0 ? field.precision() : -1;
    case ftFloat:
        // A floating-point column has no length or precision.
        return field.length() > 0 && field.precision() >= 0 && field.precision() <= field.length()
                   ? field.precision()
                   : -1;
    default:
        return -1;
    }
}

void SqlCatalog::Configure(SqlConnection &) {}

bool SqlCatalog::IsConnectionLost(const QSqlError &error) const
{
    return error.type() == QSqlError::ConnectionError;
}

// Names are stored in upper case to match the lookup in CreateSqlCatalog. Registering a name again
// replaces the earlier factory.
void RegisterSqlCatalog(const QString &driver, SqlCatalogFactory factory)
{
    registry().insert(driver.toUpper(), std::move(factory));
}

// Runs the factory on each call, so callers own separate adapters and share no state through them.
std::unique_ptr<SqlCatalog> CreateSqlCatalog(const QString &driver)
{
    const auto it = registry().constFind(driver.toUpper());
    if (it != registry().constEnd())
        return it.value()();
    return std::make_unique<GenericCatalog>();
}

// The kind is found by looking for words inside the type name, so the order of the tests matters:
// a longer word must be tried before a shorter one that it contains. "NUMERIC(10, 2)" gives length
// 10, scale 2, base "NUMERIC" and so ftFloat.
TFieldType FieldTypeFromDeclaredType(const QString &declared, int *length, int *scale)
{
    const QString t = declared.trimmed().toUpper();
    int len = 0, sc = 0;
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = sizeRe.match(t);
    if (m.hasMatch()) {
        len = m.captured(1).toInt();
        // Without a second number the capture is empty and converts to 0, so "VARCHAR(30)" has
        // scale 0.
        sc = m.captured(2).toInt();
    }
    // Both outputs are written before the early return below, so they hold 0 for an empty
    // declaration too.
    if (length)
        *length = len;
    if (scale)
        *scale = sc;
    if (t.isEmpty())
        return ftUnknown;
    // Only the words before the size are searched: "INT(10) UNSIGNED" is judged as "INT".
    const QString base = m.hasMatch() ? t.left(m.capturedStart()).trimmed() : t;
    auto has = [&](const char *word) { return base.contains(QLatin1String(word)); };
    if (has("BCD")) // an exact decimal, as Paradox keeps it (kept as text: "BCDTEXT")
        return ftFMTBcd;
    // Must precede the DATE and TIME tests, since "DATETIME" contains both words and "TIMESTAMP"
    // contains TIME.
    if (has("DATETIME") || has("TIMESTAMP"))
        return ftDateTime;
    if (has("DATE"))
        return ftDate;
    if (has("TIME"))
        return ftTime;
    if (has("BOOL") || base == u"BIT")
        return ftBoolean;
    // Comes before the integer tests so that "INT IDENTITY" is not taken for a plain integer.
    if (has("AUTOINC") || has("AUTONUMBER") || has("COUNTER") || has("IDENTITY"))
        return ftAutoInc;
    // The sized integers come before the bare INT test, which would match them as well.
    if (has("SMALLINT") || has("TINYINT"))
        return ftSmallint;
    if (has("BIGINT") || has("INT8"))
        return ftLargeint;
    if (has("INT"))
        return ftInteger;
    if (has("CHAR") || has("STRING"))
        return ftString;
    // LONG must be the whole name: "LONG RAW" has to pass on to the blob test below.
    if (has("TEXT") || has("CLOB") || has("MEMO") || base == u"LONG")
        return ftMemo;
    if (has("BLOB") || has("BINARY") || has("IMAGE") || has("RAW") || has("BYTEA"))
        return ftBlob;
    if (has("BYTES")) // bytes of a fixed number, as Paradox keeps them
        return ftBytes;
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") || has("NUMBER") ||
        has("MONEY"))
        return ftFloat;
    return ftString;
}

// Needs PrimaryKey and DeclaredType filled in beforehand. If a condition fails, the list is left
// as it was.
void MarkSqliteRowidAlias(QList<SqlColumnInfo> &columns, const QString &tableSql)
{
    static const QRegularExpression withoutRowid(QStringLiteral("\\bWITHOUT\\s+ROWID\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (tableSql.contains(withoutRowid))
        return;
    SqlColumnInfo *key = nullptr;
    for (SqlColumnInfo &c : columns)
        if (c.PrimaryKey) {
            if (key)
                return; // a key of several columns
            key = &c;
        }
    // SQLite makes an alias only of the exact type name INTEGER; a key declared "INT" is an
    // ordinary column, so a looser match would be wrong.
    if (!key || key->DeclaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        return;
    key->AutoIncrement = true;
    key->Type = ftAutoInc;
    key->NotNull = true;
}

QString SqliteTableSql(SqlConnection &connection, const QString &table)
{
    QSqlQuery q(connection.Database());
    connection.Exec(
        q, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
        {table}, true);
    return q.next() ? q.value(0).toString() : QString();
}

QString SqliteRowidAlias(SqlConnection &connection, const QString &table)
{
    // This inner block ends the first query before SqliteTableSql runs another on the same
    // connection.
    QList<SqlColumnInfo> columns;
    {
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table}, true);
        while (q.next()) {
            SqlColumnInfo c;
            c.Name = q.value(0).toString();
            c.DeclaredType = q.value(1).toString();
            // pk is the column's place in the key counted from 1, and 0 outside it: a key of two
            // columns gives 1 and 2.
            c.PrimaryKey = q.value(2).toInt() > 0;
            columns << c;
        }
    }
    if (columns.isEmpty())
        return {};
    MarkSqliteRowidAlias(columns, SqliteTableSql(connection, table));
    // The query above does not fill AutoIncrement, so a set flag can only come from
    // MarkSqliteRowidAlias.
    for (const SqlColumnInfo &c : columns)
        if (c.AutoIncrement)
            return c.Name;
    return {};
}
