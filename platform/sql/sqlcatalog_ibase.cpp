// Catalog adapter of Firebird and InterBase: tables, columns and indexes from the RDB$ system
// tables, result column kinds from the engine's SQL types. The engine keeps no last identity of
// a connection (generators supply identities), so LastIdentity is 0.
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "rtlformat.h"
#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "sqldriver_ibase.h"

namespace
{

// SQL types of the engine's result descriptions (the lowest bit says "nullable").
enum : int {
    // The values are all even because ColumnKind clears the lowest bit before comparing. An odd
    // value added here would not match.
    SqlVarying = 448,
    SqlText = 452,
    SqlDouble = 480,
    SqlFloat = 482,
    SqlLong = 496,
    SqlShort = 500,
    SqlTimestamp = 510,
    SqlBlob = 520,
    SqlTime = 560,
    SqlDate = 570,
    SqlInt64 = 580,
    SqlBoolean = 32764
};

// Field types of RDB$FIELDS.
enum : int {
    FbSmallint = 7,
    FbInteger = 8,
    FbFloat = 10,
    FbDate = 12,
    FbTime = 13,
    FbChar = 14,
    FbBigint = 16,
    FbBoolean = 23,
    FbDouble = 27,
    FbTimestamp = 35,
    FbVarchar = 37,
    FbCString = 40,
    FbBlob = 261
};

// Names as the catalog stores them: a regular identifier in upper case, a quoted one as written.
QString storedName(const QString &name)
{
    // The dollar sign is allowed, so system names such as rdb$relations are put in upper case as
    // well.
    static const QRegularExpression regular(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    const QString n = name.trimmed();
    // Strips the outer quotes and turns each doubled quote inside into one, keeping the case. A
    // name that is neither quoted nor regular, such as one with a space, goes through unchanged.
    if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
        return n.mid(1, n.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    if (regular.match(n).hasMatch())
        return n.toUpper();
    return n;
}

// Catalog texts are CHAR columns padded with blanks.
QString text(const QSqlQuery &q, int column)
{
    // A text may arrive as bytes, which are read as UTF-8. A null gives an empty string, which
    // Indexes relies on for an index without a constraint.
    const QVariant v = q.value(column);
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray()).trimmed();
    return v.toString().trimmed();
}

// Builds the text for DeclaredType only; Columns chooses the kind from the same numbers without
// parsing this text. Its test for a fixed-point number must stay the same as the one in Columns,
// or text and kind would disagree.
QString declaredType(int type, int subType, int length, int precision, int scale)
{
    switch (type) {
    case FbSmallint:
    case FbInteger:
    case FbBigint:
        // The engine stores fixed-point numbers as integers with a negative scale; subtype 1 is
        // NUMERIC and 2 is DECIMAL. An integer with subtype 1, precision 9 and scale -2 becomes
        // "NUMERIC(9, 2)".
        if (scale < 0 || subType == 1 || subType == 2)
            return QStringLiteral("%1(%2, %3)")
                .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
                .arg(precision)
                .arg(-scale);
        return type == FbSmallint  ? QStringLiteral("SMALLINT")
               : type == FbInteger ? QStringLiteral("INTEGER")
                                   : QStringLiteral("BIGINT");
    case FbFloat:
        return QStringLiteral("FLOAT");
    case FbDouble:
        return QStringLiteral("DOUBLE PRECISION");
    case FbDate:
        return QStringLiteral("DATE");
    case FbTime:
        return QStringLiteral("TIME");
    case FbTimestamp:
        return QStringLiteral("TIMESTAMP");
    case FbChar:
        return QStringLiteral("CHAR(%1)").arg(length);
    case FbVarchar:
    case FbCString:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case FbBoolean:
        return QStringLiteral("BOOLEAN");
    case FbBlob:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default:
        return QStringLiteral("TYPE %1").arg(type);
    }
}

// Holds no state: each call queries the system tables afresh. Table names given by callers go
// through storedName and texts read back go through text, so that both compare equal to what the
// catalog holds.
class IbaseCatalog : public SqlCatalog
{
public:
    QStringList Tables(SqlConnection &connection) override
    {
        QSqlQuery q(connection.Database());
        // The system flag can be null for a user table, hence the COALESCE. Views are in the same
        // system table and are told apart by their stored definition, RDB$VIEW_BLR.
        connection.Exec(q,
                        QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                       "ORDER BY RDB$RELATION_NAME"),
                        {}, true);
        QStringList names;
        while (q.next())
            names << text(q, 0);
        return names;
    }

    QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) override
    {
        const QString relation = storedName(table);
        // The %1 stands for the identity column or a plain NULL, so the result has the same eight
        // positions either way. The length in characters is preferred to the one in bytes, which
        // is larger for a multi-byte character set. NOT NULL may be set on the column or on its
        // domain, so both flags are asked.
        static const QString columnsSql = QStringLiteral(
            "SELECT rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
            "COALESCE(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH), COALESCE(f.RDB$FIELD_PRECISION, 0), "
            "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), %1 "
            "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION");
        QSqlQuery q(connection.Database());
        // Any failure of the first form leads to the second, not just the missing column. A fault
        // that has another cause should then show up again in the second call, which is not
        // caught.
        try {
            connection.Exec(q, columnsSql.arg(QStringLiteral("rf.RDB$IDENTITY_TYPE")), {relation}, true);
        } catch (const EDatabaseError &) {
            // Servers before Firebird 3 have no identity columns.
            q = QSqlQuery(connection.Database());
            connection.Exec(q, columnsSql.arg(QStringLiteral("NULL")), {relation}, true);
        }
        QList<SqlColumnInfo> columns;
        while (q.next()) {
            SqlColumnInfo c;
            c.Name = text(q, 0);
            const int type = q.value(1).toInt();
            const int subType = q.value(2).toInt();
            const int length = q.value(3).toInt();
            const int precision = q.value(4).toInt();
            const int scale = q.value(5).toInt();
            c.NotNull = q.value(6).toInt() != 0;
            // The fallback query selects NULL here, so on those servers no column is marked.
            c.AutoIncrement = !q.value(7).isNull();
            c.DeclaredType = declaredType(type, subType, length, precision, scale);
            switch (type) {
            case FbSmallint:
            case FbInteger:
            case FbBigint:
                if (scale < 0 || subType == 1 || subType == 2) {
                    c.Type = ftBCD;
                    // Where the catalog gives no precision, the length is the number of digits the
                    // integer type can hold in full. A SMALLINT with scale -2 and precision 0 gets
                    // Length 4 and Scale 2.
                    c.Length = precision > 0 ? precision
                                             : (type == FbSmallint  ? 4
                                                : type == FbInteger ? 9
                                                                    : 18);
                    c.Scale = -scale;
                } else {
                    c.Type = type == FbSmallint ? ftSmallint : type == FbInteger ? ftInteger : ftLargeint;
                }
                break;
            case FbFloat:
            case FbDouble:
                c.Type = ftFloat;
                break;
            case FbDate:
                c.Type = ftDate;
                break;
            case FbTime:
                c.Type = ftTime;
                break;
            case FbTimestamp:
                c.Type = ftDateTime;
                break;
            case FbChar:
                c.Type = ftFixedChar;
                c.Length = length;
                break;
            case FbVarchar:
            case FbCString:
                c.Type = ftString;
                c.Length = length;
                break;
            case FbBoolean:
                c.Type = ftBoolean;
                break;
            case FbBlob:
                // Subtype 1 is text; other subtypes are handled as bytes.
                c.Type = subType == 1 ? ftMemo : ftBlob;
                break;
            default:
                c.Type = ftUnknown;
                break;
            }
            // Must follow the switch, as it replaces the kind chosen there: an identity column
            // declared BIGINT ends as ftAutoInc, not ftLargeint.
            if (c.AutoIncrement) {
                c.Type = ftAutoInc;
                c.NotNull = true;
            }
            columns << c;
        }
        // The system tables answer an unknown name with no rows instead of an error, so this is
        // where a missing table is noticed.
        if (columns.isEmpty())
            throw EDatabaseError(Format(QStringLiteral("Table '%s' not found"), {table}));
        // The key is known only through its index. Names on both sides have been through text, so
        // they can be compared exactly. Key columns are marked NOT NULL as well, because a primary
        // key admits no nulls even if the flags read above do not say so.
        for (const SqlIndexInfo &ix : Indexes(connection, table))
            if (ix.Primary)
                for (SqlColumnInfo &c : columns)
                    if (ix.Columns.contains(c.Name)) {
                        c.PrimaryKey = true;
                        c.NotNull = true;
                    }
        return columns;
    }

    QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) override
    {
        QSqlQuery q(connection.Database());
        // The LEFT JOIN keeps indexes that belong to no constraint; their constraint type is null,
        // so they are not taken for the primary key.
        connection.Exec(
            q,
            QStringLiteral("SELECT i.RDB$INDEX_NAME, COALESCE(i.RDB$UNIQUE_FLAG, 0), "
                           "COALESCE(i.RDB$INDEX_TYPE, 0), i.RDB$EXPRESSION_SOURCE, rc.RDB$CONSTRAINT_TYPE "
                           "FROM RDB$INDICES i LEFT JOIN RDB$RELATION_CONSTRAINTS rc "
                           "ON rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                           "WHERE i.RDB$RELATION_NAME = ? ORDER BY i.RDB$INDEX_ID"),
            {storedName(table)}, true);
        QList<SqlIndexInfo> indexes;
        while (q.next()) {
            SqlIndexInfo ix;
            ix.Name = text(q, 0);
            ix.Unique = q.value(1).toInt() != 0;
            ix.Descending = q.value(2).toInt() == 1;
            // An ordinary index has a null expression source, and an empty string here sends it to
            // the segment query below.
            const QString expression = q.value(3).isNull() ? QString() : text(q, 3);
            ix.Primary = text(q, 4) == u"PRIMARY KEY";
            if (ix.Primary)
                ix.Unique = true;
            if (!expression.isEmpty()) {
                ix.Expression = true;
                static const QRegularExpression nonWord(QStringLiteral("[^A-Za-z0-9_$]+"));
                // Splits on anything that cannot be part of a plain name: "(UPPER(NAME))" gives
                // UPPER and NAME, so function names are among the words.
                ix.Columns = expression.split(nonWord, Qt::SkipEmptyParts);
            }
            indexes << ix;
        }
        // The index list is read to its end and its cursor released before the segment queries
        // start, so they do not run inside an open result.
        q.finish();
        for (SqlIndexInfo &ix : indexes) {
            // An expression index has its Columns filled already and has no named columns to look
            // up.
            if (ix.Expression)
                continue;
            QSqlQuery seg(connection.Database());
            // The name was trimmed when read, which does no harm here: SQL ignores trailing blanks
            // when it compares CHAR values.
            connection.Exec(seg,
                            QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
                                           "WHERE RDB$INDEX_NAME = ? ORDER BY RDB$FIELD_POSITION"),
                            {ix.Name}, true);
            while (seg.next())
                ix.Columns << text(seg, 0);
        }
        // The primary key first, as callers look for it there.
        std::stable_sort(indexes.begin(), indexes.end(), [](const SqlIndexInfo &a, const SqlIndexInfo &b) {
            return a.Primary && !b.Primary;
        });
        return indexes;
    }

    qint64 LastIdentity(SqlConnection &, const QString &) override { return 0; }
    // With no last identity to ask for, RETURNING is how a caller can learn a key that the server
    // drew.
    bool InsertReturning() const override { return true; }

    // Works from the description of the result, so it also covers computed columns that are in no
    // table. Size is set for the text kinds only.
    TFieldType ColumnKind(const QSqlQuery &query, int column, int *size) override
    {
        const QSqlField f = query.record().field(column);
        if (size)
            *size = 0;
        // The driver gives the engine's SQL type as the type id and the decimal places (or a
        // text blob's character set) as the precision.
        switch (f.typeID() & ~1) {
        case SqlText:
            if (size)
                *size = f.length();
            return ftFixedChar;
        case SqlVarying:
            if (size)
                *size = f.length();
            return ftString;
        case SqlShort:
            // Decimal places make the integer a fixed-point number: a NUMERIC(9, 2) held as
            // SqlLong has precision 2 and gives ftBCD. With no decimals it counts as a plain
            // integer, as the subtype is not looked at here.
            return f.precision() > 0 ? ftBCD : ftSmallint;
        case SqlLong:
            return f.precision() > 0 ? ftBCD : ftInteger;
        case SqlInt64:
            return f.precision() > 0 ? ftBCD : ftLargeint;
        case SqlFloat:
        case SqlDouble:
            return ftFloat;
        case SqlDate:
            return ftDate;
        case SqlTime:
            return ftTime;
        case SqlTimestamp:
            return ftDateTime;
        case SqlBlob:
            // A character set above 0 marks the blob as text.
            return f.precision() > 0 ? ftMemo : ftBlob;
        case SqlBoolean:
            return ftBoolean;
        default:
            // Types without a case here are judged by the Qt value type, which also sets size
            // again.
            return SqlCatalog::ColumnKind(query, column, size);
        }
    }

    // Expects the kind that ColumnKind gave for the same column. A NUMERIC(10, 2) was reported
    // there as ftBCD, so its precision of 2 is returned; other kinds give -1.
    int ColumnScale(const QSqlQuery &query, int column, TFieldType kind) override
    {
        // Only a scaled integer is fixed-point; its decimals are the driver's precision.
        return kind == ftBCD ? query.record().field(column).precision() : -1;
    }

    std::function<bool()> Stopper(SqlConnection &connection) override
    {
        return IbaseStopper(connection.Database());
    }

    // Decides in three steps: Qt's own error type, then the SQL code, then the message text. The
    // code alone is not enough, so a -902 whose message has none of the phrases below is not taken
    // for a lost connection.
    bool IsConnectionLost(const QSqlError &error) const override
    {
        if (error.type() == QSqlError::ConnectionError)
            return true;
        // The driver gives the SQL code; -902 covers the lost connection among other failures.
        if (error.nativeErrorCode() != u"-902")
            return false;
        const QString t = error.databaseText();
        static const char *const lost[] = {"connection lost", "connection shutdown",
                                           "Error reading data from the connection",
                                           "Error writing data to the connection", "database shutdown"};
        // The phrase may stand anywhere in the message and in any case, since the driver's text
        // can hold more than the engine's own line.
        for (const char *words : lost)
            if (t.contains(QLatin1String(words), Qt::CaseInsensitive))
                return true;
        return false;
    }
};

// These objects register the adapter as the library loads, before a connection can ask for it.
// Both driver names lead to the same class, so a change to IbaseCatalog affects both, and each
// must describe its result columns in the way ColumnKind expects.
const SqlCatalogRegistrar ibaseRegistrar(QStringLiteral("QIBASE"),
                                         [] { return std::make_unique<IbaseCatalog>(); });
const SqlCatalogRegistrar kelIbaseRegistrar(QStringLiteral("KELIBASE"),
                                            [] { return std::make_unique<IbaseCatalog>(); });

} // namespace
