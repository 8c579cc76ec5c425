// Values bound to an ODBC statement past Qt's driver, a text with its own length.
#include "sqlodbcbind.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlResult>
#include <QUuid>
#include <cstring>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace
{

// A null as Qt's drivers take it: also a null text or byte array and an invalid date or time.
bool isNullValue(const QVariant &v)
{
    // In Qt 6 this is true for a variant without a value but does not ask the value inside, so a
    // variant holding QString() passes on to the switch. The casts there are valid because typeId
    // names the stored type exactly.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(v.constData())->isValid();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(v.constData())->isValid();
    case QMetaType::QUuid:
        return static_cast<const QUuid *>(v.constData())->isNull();
    // Numbers and other types have no null state of their own.
    default:
        return false;
    }
}

// Copies the raw memory of value, so the result outlives the temporaries it is called with. T must
// be a plain struct or number without pointers.
template <class T> QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}

// One value's binding: its buffer, the types and sizes the driver is told, and whether the
// driver reads a length (texts and bytes; fixed-size values only for a null).
struct Bound {
    QByteArray buffer;
    SQLSMALLINT cType = SQL_C_BINARY;
    SQLSMALLINT sqlType = SQL_VARBINARY;
    // Stays 0 for types whose size follows from the type itself, such as integers and dates.
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    SQLLEN bufferLength = 0;
    // When false, OdbcExecBound passes a null length pointer, which ODBC takes as a value that is
    // not null.
    bool hasLength = false;
    // Bytes of data, or SQL_NULL_DATA. The driver gets the address of this field, so the Bound
    // must stay in place until the statement has run.
    SQLLEN length = 0;
};

Bound textBinding(const QString &text, bool wide)
{
    Bound b;
    b.hasLength = true;
    if (wide) {
        // The buffer keeps a terminator for drivers that look for one; the length leaves it out.
        b.buffer = QByteArray(reinterpret_cast<const char *>(text.utf16()),
                              (text.size() + 1) * qsizetype(sizeof(SQLWCHAR)));
        // For "abc" the buffer has 8 bytes and the length is 6, so the terminator is not stored as
        // part of the text.
        b.length = SQLLEN(text.size() * qsizetype(sizeof(SQLWCHAR)));
        b.cType = SQL_C_WCHAR;
        // The limit is in bytes with the terminator: 126 UTF-16 units make 254 bytes and stay
        // SQL_WVARCHAR, 127 make 256 and become SQL_WLONGVARCHAR.
        b.sqlType = b.buffer.size() > 254 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    } else {
        b.buffer = text.toUtf8();
        // Counted after the conversion, in UTF-8 bytes: a letter outside ASCII adds two or more.
        b.length = SQLLEN(b.buffer.size());
        b.cType = SQL_C_CHAR;
        b.sqlType = b.buffer.size() > 254 ? SQL_LONGVARCHAR : SQL_VARCHAR;
    }
    b.columnSize = SQLULEN(b.buffer.size());
    b.bufferLength = SQLLEN(b.buffer.size());
    return b;
}

// The binding Qt's driver gives a value of this type, apart from the length of a text.
Bound bindingOf(const QVariant &v, const OdbcBinding &binding)
{
    Bound b;
    switch (v.typeId()) {
    case QMetaType::Int:
        b.buffer = bytesOf(SQLINTEGER(v.toInt()));
        b.cType = SQL_C_SLONG;
        b.sqlType = SQL_INTEGER;
        break;
    case QMetaType::UInt:
        b.buffer = bytesOf(SQLUINTEGER(v.toUInt()));
        b.cType = SQL_C_ULONG;
        b.sqlType = SQL_NUMERIC;
        // Decimal digits of the SQL_NUMERIC parameter; the largest 32-bit value, 4294967295, needs
        // 10.
        b.columnSize = 15;
        break;
    case QMetaType::Short:
        b.buffer = bytesOf(SQLSMALLINT(v.toInt()));
        b.cType = SQL_C_SSHORT;
        b.sqlType = SQL_SMALLINT;
        break;
    case QMetaType::UShort:
        b.buffer = bytesOf(SQLUSMALLINT(v.toUInt()));
        b.cType = SQL_C_USHORT;
        b.sqlType = SQL_NUMERIC;
        b.columnSize = 15;
        break;
    case QMetaType::LongLong:
        b.buffer = bytesOf(SQLBIGINT(v.toLongLong()));
        b.cType = SQL_C_SBIGINT;
        b.sqlType = SQL_BIGINT;
        break;
    case QMetaType::ULongLong:
        b.buffer = bytesOf(SQLUBIGINT(v.toULongLong()));
        b.cType = SQL_C_UBIGINT;
        b.sqlType = SQL_BIGINT;
        break;
    case QMetaType::Double:
        b.buffer = bytesOf(SQLDOUBLE(v.toDouble()));
        b.cType = SQL_C_DOUBLE;
        b.sqlType = SQL_DOUBLE;
        break;
    case QMetaType::Bool:
        b.buffer = bytesOf(SQLCHAR(v.toBool() ? 1 : 0));
        b.cType = SQL_C_BIT;
        b.sqlType = SQL_BIT;
        break;
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // An invalid date gives meaningless fields here; OdbcExecBound marks such a value null, so
        // the driver does not read them. The same holds for the time and timestamp cases.
        DATE_STRUCT ds{};
        ds.year = SQLSMALLINT(d.year());
        ds.month = SQLUSMALLINT(d.month());
        ds.day = SQLUSMALLINT(d.day());
        b.buffer = bytesOf(ds);
        b.cType = SQL_C_DATE;
        b.sqlType = SQL_DATE;
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // This struct has no fraction, so milliseconds of a QTime are dropped.
        TIME_STRUCT ts{};
        ts.hour = SQLUSMALLINT(t.hour());
        ts.minute = SQLUSMALLINT(t.minute());
        ts.second = SQLUSMALLINT(t.second());
        b.buffer = bytesOf(ts);
        b.cType = SQL_C_TIME;
        b.sqlType = SQL_TIME;
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Date and time are taken in the value's own time zone, without conversion, and the zone
        // itself is not sent.
        const QDate d = dt.date();
        const QTime t = dt.time();
        TIMESTAMP_STRUCT ts{};
        ts.year = SQLSMALLINT(d.year());
        ts.month = SQLUSMALLINT(d.month());
        ts.day = SQLUSMALLINT(d.day());
        ts.hour = SQLUSMALLINT(t.hour());
        ts.minute = SQLUSMALLINT(t.minute());
        ts.second = SQLUSMALLINT(t.second());
        // "yyyy-mm-dd hh:mm:ss." takes 20 of the size; the rest are fraction digits, which the
        // fraction keeps no more of than the driver takes.
        const int fractionDigits = qBound(0, binding.timestampSize - 20, 9);
        if (fractionDigits > 0) {
            // keep becomes the weight of the last digit kept, in nanoseconds. With a timestampSize
            // of 22 there are 2 digits and keep is 10000000, so 123 ms becomes 123000000 and is
            // cut to 120000000. A size of 19 gives no digits and the fraction stays 0.
            SQLUINTEGER keep = 1;
            for (int i = fractionDigits; i < 9; ++i)
                keep *= 10;
            ts.fraction = SQLUINTEGER(t.msec()) * 1000000u / keep * keep;
        }
        b.buffer = bytesOf(ts);
        b.cType = SQL_C_TIMESTAMP;
        b.sqlType = SQL_TIMESTAMP;
        b.columnSize = SQLULEN(binding.timestampSize);
        b.digits = SQLSMALLINT(fractionDigits);
        break;
    }
    case QMetaType::QByteArray:
        // Shares its data with the variant until OdbcExecBound calls data(), which gives this
        // Bound a copy of its own.
        b.buffer = v.toByteArray();
        b.cType = SQL_C_BINARY;
        b.sqlType = SQL_LONGVARBINARY;
        b.columnSize = SQLULEN(b.buffer.size());
        b.bufferLength = SQLLEN(b.buffer.size());
        b.hasLength = true;
        b.length = SQLLEN(b.buffer.size());
        break;
    case QMetaType::UnknownType:
        // A null of no type: as Qt's driver gives it, a binary value of one byte.
        b.buffer = QByteArray(1, '\0');
        b.cType = SQL_C_BINARY;
        b.sqlType = SQL_VARBINARY;
        b.columnSize = 1;
        b.bufferLength = 1;
        // The length of 0 left here is replaced by SQL_NULL_DATA in OdbcExecBound, since
        // isNullValue is true for such a variant.
        b.hasLength = true;
        break;
    // Texts come here, and so does any type not listed above, in the form QVariant::toString gives
    // it.
    default:
        return textBinding(v.toString(), binding.wideTexts);
    }
    return b;
}

bool bindThroughQt(QSqlQuery &query, const QList<QVariant> &params)
{
    // Values are added by position, so params must follow the order of the marks. An empty list
    // just runs the query.
    for (const QVariant &p : params)
        query.addBindValue(p);
    return query.exec();
}

} // namespace

QString OdbcDiagnostics(short type, void *handle, const QString &whenNone)
{
    QStringList texts;
    // Records count from 1; at most nine are read, which also bounds the loop should a driver keep
    // answering.
    for (SQLSMALLINT i = 1; i < 10; ++i) {
        SQLWCHAR state[6] = {0};
        SQLWCHAR message[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 1024, &length)))
            break;
        // length is that of the full message even when it was cut to fit, so it is capped at the
        // 1023 units that the buffer holds beside the terminator.
        texts << QString::fromUtf16(reinterpret_cast<const char16_t *>(message), qMin<int>(length, 1023));
    }
    return texts.isEmpty() ? whenNone : texts.join(QLatin1Char(' '));
}

OdbcBinding OdbcBindingOf(void *dbc)
{
    // Starts from narrow texts and a size of 19; a question the driver fails to answer leaves its
    // default in place.
    OdbcBinding binding;
    // As Qt's driver decides whether texts go wide: a conversion the driver offers, else whether
    // it returns a text as UTF-16.
    for (SQLUSMALLINT item : {SQL_CONVERT_CHAR, SQL_CONVERT_VARCHAR, SQL_CONVERT_LONGVARCHAR}) {
        // A mask of the types this one converts to; one item with the wide bit is enough.
        SQLUINTEGER conversions = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, item, &conversions, sizeof conversions, nullptr)) &&
            (conversions & SQL_CVT_WCHAR)) {
            binding.wideTexts = true;
            break;
        }
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return binding;
    if (!binding.wideTexts) {
        const QString probe = QStringLiteral("select 'test'");
        if (SQL_SUCCEEDED(SQLExecDirectW(
                stmt, const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(probe.utf16())), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(stmt))) {
            // Room for the four letters and a terminator. A driver that returns anything but these
            // UTF-16 units fails the comparison, and texts stay UTF-8.
            SQLWCHAR text[10] = {0};
            if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_WCHAR, text, sizeof text, nullptr)) &&
                QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) == u"test")
                binding.wideTexts = true;
        }
        // The statement is used again below, and an open cursor would make SQLGetTypeInfo fail.
        SQLCloseCursor(stmt);
    }
    // Only the first row is read; its third column is the column size. A driver giving 23 leaves 3
    // digits for the fraction in bindingOf.
    if (SQL_SUCCEEDED(SQLGetTypeInfo(stmt, SQL_TIMESTAMP)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLINTEGER size = 0;
        SQLLEN indicator = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_SLONG, &size, sizeof size, &indicator)) &&
            indicator != SQL_NULL_DATA && size > 0)
            binding.timestampSize = int(size);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return binding;
}

bool OdbcExecBound(QSqlQuery &query, const QList<QVariant> &params, const OdbcBinding &binding,
                   QString *bindError)
{
    // The driver's own statement handle, wrapped in a variant. With no values, or a handle that is
    // not a plain pointer as with drivers other than QODBC, the work goes to bindThroughQt.
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (params.isEmpty() || !handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
        return bindThroughQt(query, params);
    // constData points at the stored pointer, not at the statement, hence the extra dereference.
    SQLHSTMT stmt = *static_cast<SQLHSTMT const *>(handle.constData());
    if (!stmt)
        return bindThroughQt(query, params);
    // The driver reads buffers and lengths when the statement runs: they live until then.
    std::vector<Bound> bound;
    bound.reserve(size_t(params.size()));
    for (const QVariant &v : params) {
        Bound b = bindingOf(v, binding);
        // The binding keeps the type of the value, so the driver still learns which type the null
        // has; the buffer is ignored.
        if (isNullValue(v)) {
            b.hasLength = true;
            b.length = SQL_NULL_DATA;
        }
        bound.push_back(std::move(b));
    }
    // Binding waits until the vector is complete: growing it would move the Bound objects and
    // leave the driver with old addresses of their lengths.
    for (size_t i = 0; i < bound.size(); ++i) {
        Bound &b = bound[i];
        const SQLRETURN r =
            SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, b.cType, b.sqlType, b.columnSize,
                             b.digits, b.buffer.data(), b.bufferLength, b.hasLength ? &b.length : nullptr);
        if (!SQL_SUCCEEDED(r)) {
            if (bindError)
                *bindError = OdbcDiagnostics(SQL_HANDLE_STMT, stmt,
                                             QStringLiteral("The driver refused value %1").arg(i + 1));
            // The values before the refused one are already bound to buffers that are freed on
            // return.
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            return false;
        }
    }
    // Qt must hold no values of its own for this query, or it would bind them over these. The
    // result set stays readable after the reset below, which touches parameters only.
    const bool ran = query.exec();
    // The buffers go now: no later run may find them bound.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return ran;
}
