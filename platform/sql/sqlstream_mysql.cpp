// MariaDB/MySQL results read row by row (mysql_use_result) on the handle of Qt's QMYSQL driver.
// Values are made as the driver makes them of the same columns, so that a streamed row reads as
// a buffered one.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QTime>
#include <mysql.h>

#include "sqlcatalog_mysql.h"
#include "sqlstream.h"

namespace
{

// The value type the driver gives a column of this server type.
QMetaType::Type valueType(const MYSQL_FIELD &f)
{
    // The result is kept per column in m_types, where it chooses the conversion in Value; a type
    // returned here without a case there would be read as UTF-8 text.
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_YEAR:
        return QMetaType::Int;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_TIME: // hours beyond a day: text
    case MYSQL_TYPE_BIT:  // the bytes as text
        return QMetaType::QString;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        // The server reports TEXT and BLOB columns under the same type codes; the binary flag
        // tells bytes from text.
        return (f.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString;
    default:
        return QMetaType::QString;
    }
}

// Names are copied out of f, whose memory belongs to the MYSQL_RES, so the record stays valid
// after the result is freed.
QSqlField describe(const MYSQL_FIELD &f)
{
    QSqlField field(QString::fromUtf8(f.name), QMetaType(valueType(f)), QString::fromUtf8(f.table));
    field.setRequired(f.flags & NOT_NULL_FLAG);
    // A LONGTEXT column reports 4294967295, which becomes -1 as an int: for QSqlField a length
    // that is not known.
    field.setLength(int(f.length));
    field.setPrecision(int(f.decimals));
    field.setAutoValue(f.flags & AUTO_INCREMENT_FLAG);
    field.setSqlType(int(f.type));
    return field;
}

// The numbers of a date or time text, up to most: "2024-03-12 10:15:00" -> 2024, 3, 12, 10, 15, 0.
int numbersOf(const char *text, int size, qint64 *out, int most)
{
    int n = 0;
    int i = 0;
    while (i < size && n < most) {
        while (i < size && (text[i] < '0' || text[i] > '9'))
            ++i;
        // Without this stop, trailing characters that are not digits would add a 0 that the text
        // does not hold.
        if (i >= size)
            break;
        qint64 v = 0;
        while (i < size && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + (text[i] - '0');
            ++i;
        }
        out[n++] = v;
    }
    // Slots past n keep what the caller put there: "2024-03-12" fills three, and the zeros Value
    // set beforehand stand for the time.
    return n;
}

// Owns the unbuffered result, but only borrows the connection handle from Qt's driver. Rows come
// first from m_settled, then from m_result; a null m_result means nothing more comes from the
// server. While it is set, the connection cannot run another statement.
class MySQLStream : public SqlRowStream
{
public:
    MySQLStream(MYSQL *mysql, MYSQL_RES *result) : m_mysql(mysql), m_result(result)
    {
        const unsigned count = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        for (unsigned i = 0; i < count; ++i) {
            m_record.append(describe(fields[i]));
            m_types.append(valueType(fields[i]));
        }
    }
    ~MySQLStream() override
    {
        if (m_result)
            mysql_free_result(m_result);
    }

    QSqlRecord Record() const override { return m_record; }
    bool Streaming() const override { return m_result != nullptr; }

    bool Next() override
    {
        // After ReadAhead both sources can hold rows; the buffered ones were fetched earlier, so
        // they go first.
        if (!m_settled.empty()) {
            m_row = std::move(m_settled.front());
            m_settled.pop_front();
            return true;
        }
        if (!m_result) {
            // A failure met while reading ahead is reported only here, after the rows fetched
            // before it were given out.
            if (m_settledError.isValid()) {
                Error = m_settledError;
                m_settledError = QSqlError();
            }
            // With an empty row, Value returns an invalid QVariant for any column.
            m_row = Row();
            return false;
        }
        if (!fetch(m_row)) {
            // Freed at once, at the end as on a failure, so that the connection is free for other
            // statements while the stream still exists.
            end();
            return false;
        }
        return true;
    }

    void Settle() override { readAhead(-1, -1); }

    void ReadAhead(int rows, qsizetype bytes) override { readAhead(rows, bytes); }

    qint64 Fetched() const override { return m_fetched; }

    bool RowAhead() const override { return !m_settled.empty() || !m_result; }
    void Forget() override
    {
        // The rows still on the server are not read: the handle is not asked again.
        if (m_result)
            m_result->handle = nullptr;
        // With its handle cleared, mysql_free_result skips reading off the remaining rows and only
        // frees memory.
        end();
    }

    // Freeing the result reads the rest of it off the connection.
    void Drop() override { end(); }

    // Rows already in m_settled stay there and were counted as they were fetched: with 10 read
    // ahead of 25, the loop counts 15 more and returns 25.
    qint64 Finish() override
    {
        while (m_result) {
            if (!mysql_fetch_row(m_result)) {
                // A null row means the end or a failure, and only the error number tells which; it
                // is read before end() uses the connection again.
                const bool failed = mysql_errno(m_mysql) != 0;
                end();
                Incomplete = Incomplete || failed;
                return failed ? -1 : m_fetched;
            }
            ++m_fetched;
        }
        return m_fetched;
    }

    QVariant Value(int column) const override
    {
        if (column < 0 || column >= m_types.size() || column >= m_row.lengths.size())
            return {};
        const QMetaType::Type type = m_types[column];
        const int size = m_row.lengths[column];
        // NULL keeps the column's type in a null QVariant; an empty string has size 0 and goes on
        // as a value.
        if (size < 0)
            return QVariant(QMetaType(type));
        const char *text = m_row.data.constData() + m_row.offsets[column];
        switch (type) {
        case QMetaType::Char:
        case QMetaType::Int:
            // The values lie in the buffer without terminators, so each conversion is bounded by
            // size; fromRawData avoids a copy for the parse.
            return QVariant(int(QByteArray::fromRawData(text, size).toLongLong()));
        case QMetaType::UChar:
        case QMetaType::UInt:
            return QVariant(uint(QByteArray::fromRawData(text, size).toULongLong()));
        case QMetaType::Short:
            return QVariant::fromValue(short(QByteArray::fromRawData(text, size).toLongLong()));
        case QMetaType::UShort:
            return QVariant::fromValue(ushort(QByteArray::fromRawData(text, size).toULongLong()));
        case QMetaType::LongLong:
            return QVariant(qlonglong(QByteArray::fromRawData(text, size).toLongLong()));
        case QMetaType::ULongLong:
            return QVariant(qulonglong(QByteArray::fromRawData(text, size).toULongLong()));
        case QMetaType::Double:
            return QVariant(QByteArray::fromRawData(text, size).toDouble());
        case QMetaType::QByteArray:
            // Copied, since the next move replaces the row's buffer.
            return QByteArray(text, size);
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // "2024-03-12 10:15:00.25"; a fraction counts in microseconds.
            qint64 n[6] = {0, 0, 0, 0, 0, 0};
            numbersOf(text, size, n, 6);
            const char *point = static_cast<const char *>(memchr(text, '.', size));
            const qint64 micro = point ? fraction(point, text + size) : 0;
            // A zero date, "0000-00-00", gives an invalid QDate.
            const QDate date{int(n[0]), int(n[1]), int(n[2])};
            // QTime holds milliseconds: ".123456" gives 123456 microseconds and so 123 here.
            const QTime time{int(n[3]), int(n[4]), int(n[5]), int(micro / 1000)};
            if (type == QMetaType::QDate)
                return date;
            return QDateTime(date, time);
        }
        default:
            return QString::fromUtf8(text, size);
        }
    }

private:
    // One row with its values packed end to end in a single buffer: "ab", NULL, "cde" give data
    // "abcde", offsets 0, 2, 2 and lengths 2, -1, 3.
    struct Row {
        QByteArray data;
        QList<qsizetype> offsets;
        QList<int> lengths; // -1: NULL
    };

    // Reads rows into memory until the end, rows rows or bytes of values (negative: no limit);
    // a failure is kept for the move past the last row read.
    void readAhead(int rows, qsizetype bytes)
    {
        qsizetype read = 0;
        // The byte limit is checked before each row, so the last one may pass it: with a limit of
        // 100 and rows of 60 bytes, two rows are read.
        for (int n = 0; m_result && (rows < 0 || n < rows) && (bytes < 0 || read < bytes); ++n) {
            Row row;
            if (!fetch(row)) {
                // Set aside so that the caller sees no error while good rows are still waiting;
                // Incomplete stays set meanwhile.
                m_settledError = Error;
                Error = QSqlError();
                end();
                break;
            }
            read += row.data.size();
            m_settled.push_back(std::move(row));
        }
    }

    // Scales the digits after the point to microseconds: ".25" reads 25, then four more steps of
    // ten make 250000. Digits past the sixth are ignored.
    static qint64 fraction(const char *point, const char *end)
    {
        qint64 v = 0;
        int digits = 0;
        for (const char *p = point + 1; p < end && *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits)
            v = v * 10 + (*p - '0');
        for (; digits < 6; ++digits)
            v *= 10;
        return v;
    }

    // Copies the next row out of the client library, whose row memory lasts only until the next
    // fetch. On false, row is left untouched, and Error is set only if reading failed.
    bool fetch(Row &row)
    {
        const MYSQL_ROW values = mysql_fetch_row(m_result);
        if (!values) {
            if (mysql_errno(m_mysql)) {
                Incomplete = true;
                Error = QSqlError(QCoreApplication::translate("QMYSQLResult", "Unable to fetch data"),
                                  QString::fromUtf8(mysql_error(m_mysql)), QSqlError::StatementError,
                                  QString::number(mysql_errno(m_mysql)));
            }
            return false;
        }
        ++m_fetched;
        // The lengths are needed because a value may itself contain zero bytes; a NULL column
        // counts 0 in the sum.
        const unsigned long *lengths = mysql_fetch_lengths(m_result);
        const int count = int(m_types.size());
        qsizetype total = 0;
        for (int i = 0; i < count; ++i)
            total += qsizetype(lengths[i]);
        row.data.resize(total);
        row.offsets.resize(count);
        row.lengths.resize(count);
        char *out = row.data.data();
        qsizetype at = 0;
        for (int i = 0; i < count; ++i) {
            // Set for NULL columns too, so that offsets, lengths and m_types keep the same index.
            row.offsets[i] = at;
            if (!values[i]) {
                row.lengths[i] = -1;
                continue;
            }
            row.lengths[i] = int(lengths[i]);
            memcpy(out + at, values[i], lengths[i]);
            at += qsizetype(lengths[i]);
        }
        return true;
    }

    // May be called repeatedly: the null left behind makes later calls, and the destructor, do
    // nothing.
    void end()
    {
        if (m_result)
            mysql_free_result(m_result);
        m_result = nullptr;
    }

    MYSQL *m_mysql;
    MYSQL_RES *m_result;
    QSqlRecord m_record;
    QList<QMetaType::Type> m_types;
    Row m_row;
    std::deque<Row> m_settled;
    QSqlError m_settledError;
    // Counts rows as they leave the server, so it runs ahead of the caller while m_settled holds
    // rows.
    qint64 m_fetched = 0;
};

} // namespace

// A single parameterless SELECT that gives one result of rows ("SELECT ... INTO" gives none).
bool MySQLStreams(const QString &sql)
{
    const QStringView s = QStringView(sql).trimmed();
    // The size check comes before s[6] is read. "SELECT*" and "SELECT(1)" pass, "SELECTED" does
    // not.
    if (!s.startsWith(u"SELECT", Qt::CaseInsensitive) || s.size() < 7 ||
        !(s[6].isSpace() || s[6] == u'*' || s[6] == u'('))
        return false;
    // A plain text search: a semicolon inside a literal or a column named "pinto" also answers
    // false, which only costs the streaming, as the caller then runs the statement the usual way.
    if (s.contains(u';') || s.contains(u"INTO", Qt::CaseInsensitive))
        return false;
    return true;
}

// The handle remains the driver's: callers must not close it. Null when the driver is absent or
// its handle is of another kind.
MYSQL *MySQLHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the handle by the client library's struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

std::unique_ptr<SqlRowStream> OpenMySQLStream(QSqlDatabase &db, const QString &sql)
{
    if (!db.isOpen() || !db.driver() || db.driver()->dbmsType() != QSqlDriver::MySqlServer ||
        !MySQLStreams(sql))
        return nullptr;
    MYSQL *mysql = MySQLHandle(db);
    if (!mysql)
        return nullptr;
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        return nullptr;
    // Leaves the rows on the server, unlike mysql_store_result; they must be read or freed before
    // the next statement.
    MYSQL_RES *result = mysql_use_result(mysql);
    if (!result)
        return nullptr;
    return std::make_unique<MySQLStream>(mysql, result);
}
