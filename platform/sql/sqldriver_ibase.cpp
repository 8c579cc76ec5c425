// Firebird and InterBase through the client library itself (ibase.h), as the Qt SQL driver
// "KELIBASE": attached with the connection's character set, texts converted here.
#include "sqldriver_ibase.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverCreator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <functional>
#include <ibase.h>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "rtlcodec.h"
#include "rtlexceptions.h"
#include "rtlquitsignals.h"

namespace
{

// Character sets of the engine by the code pages that hold them; the engine's name is tried
// as a code page name when it is not here.
struct CharsetName {
    const char *engine;
    const char *codePage;
};
// The engine names stand in upper case because Open compares them with the upper-cased name it is
// given. UTF8, UNICODE_FSS, NONE and OCTETS are left out, as Open treats them itself.
constexpr CharsetName kCharsets[] = {
    {"WIN1250", "windows-1250"},   {"WIN1251", "windows-1251"}, {"WIN1252", "windows-1252"},
    {"WIN1253", "windows-1253"},   {"WIN1254", "windows-1254"}, {"WIN1255", "windows-1255"},
    {"WIN1256", "windows-1256"},   {"WIN1257", "windows-1257"}, {"WIN1258", "windows-1258"},
    {"ISO8859_1", "ISO-8859-1"},   {"ISO8859_2", "ISO-8859-2"}, {"ISO8859_3", "ISO-8859-3"},
    {"ISO8859_4", "ISO-8859-4"},   {"ISO8859_5", "ISO-8859-5"}, {"ISO8859_6", "ISO-8859-6"},
    {"ISO8859_7", "ISO-8859-7"},   {"ISO8859_8", "ISO-8859-8"}, {"ISO8859_9", "ISO-8859-9"},
    {"ISO8859_13", "ISO-8859-13"}, {"DOS437", "IBM437"},        {"DOS850", "IBM850"},
    {"DOS852", "IBM852"},          {"DOS857", "IBM857"},        {"DOS860", "IBM860"},
    {"DOS861", "IBM861"},          {"DOS863", "IBM863"},        {"DOS865", "IBM865"},
    {"DOS866", "IBM866"},          {"DOS869", "IBM869"},        {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},           {"ASCII", "windows-1252"}};

// Character set number of OCTETS in the engine's descriptions: bytes, never text.
constexpr int kOctets = 1;

// Texts between the connection's character set and Unicode.
class IbaseCodec
{
public:
    // False for a character set that no code page holds.
    bool Open(const QString &charset)
    {
        // Kept in upper case for the comparisons below and for the text of the error about
        // characters that cannot be encoded.
        m_name = charset.toUpper();
        m_utf8 = m_name == u"UTF8" || m_name == u"UNICODE_FSS";
        if (m_utf8)
            return true;
        m_codePage.clear();
        for (const CharsetName &c : kCharsets)
            if (m_name == QLatin1String(c.engine))
                m_codePage = QLatin1String(c.codePage);
        // Columns of character set NONE hold the bytes of the system's code page.
        if (m_name == u"NONE" || m_name == u"OCTETS")
            m_codePage = AnsiCodePage();
        // Neither the table nor the special names matched, so the name is tried as it was given.
        // DecodeCodePage below decides whether such a code page exists.
        if (m_codePage.isEmpty())
            m_codePage = charset;
        // Decoding each byte value once does two jobs: it shows whether the code page is known,
        // and it gives the lookup table that Decode uses.
        QByteArray bytes(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        QString table;
        try {
            table = DecodeCodePage(bytes, m_codePage);
        } catch (const EConvertError &) {
            return false;
        }
        // 256 bytes that give 256 UTF-16 units are taken as one character per byte, and the table
        // can be filled. Any other count marks a code page that cannot be read byte by byte, and
        // Decode then hands whole texts to DecodeCodePage.
        m_singleByte = table.size() == 256;
        for (int b = 0; m_singleByte && b < 256; ++b)
            m_table[size_t(b)] = table[b].unicode();
        return true;
    }

    QString Name() const { return m_name; }

    QString Decode(const char *data, qsizetype size) const
    {
        if (m_utf8)
            return QString::fromUtf8(data, size);
        if (!m_singleByte)
            return DecodeCodePage(QByteArray(data, size), m_codePage);
        // With one character per byte the result has exactly size units, so the uninitialized
        // string is filled completely. The cast to unsigned char matters: a plain char can be
        // negative from byte 128 on and would index outside the table.
        QString out(size, Qt::Uninitialized);
        QChar *dst = out.data();
        for (qsizetype i = 0; i < size; ++i)
            dst[i] = QChar(m_table[static_cast<unsigned char>(data[i])]);
        return out;
    }

    // False when the character set cannot hold every character of text.
    bool Encode(const QString &text, QByteArray &out) const
    {
        if (m_utf8) {
            out = text.toUtf8();
            return true;
        }
        // The encoded bytes are decoded again and compared, which finds a character that the code
        // page lacks. "Ł" in windows-1252, for example, cannot come back as "Ł", so the result is
        // false and the caller refuses the text instead of storing a changed one.
        out = EncodeCodePage(text, m_codePage);
        return Decode(out.constData(), out.size()) == text;
    }

private:
    QString m_name = QStringLiteral("UTF8");
    // UTF-8 until Open says otherwise, so a codec that was never opened still decodes and encodes.
    bool m_utf8 = true;
    bool m_singleByte = false;
    QString m_codePage;
    std::array<char16_t, 256> m_table{};
};

class IbaseResult;

// What the driver and its results share: the attachment, the driver's transaction, the codec and
// the results alive. Results keep it, so a result outliving its driver finds no handles.
struct IbaseState {
    // The handle is 0 while nothing is attached. IbaseDriver sets and clears it, and the results
    // pass its address to the client library for transactions, statements and blobs.
    isc_db_handle Db = 0;
    // The transaction begun by beginTransaction, 0 when there is none. While it is set,
    // useTransaction prefers it to a transaction of the statement's own.
    isc_tr_handle Trans = 0;
    IbaseCodec Codec;
    // The results register themselves in their constructor and leave in their destructor. The
    // pointers are not owned; close() uses them to make each result give up its handles before the
    // detach.
    std::set<IbaseResult *> Results;
    // Runs the calls that talk to the server (SetIbaseWaiter); empty: where they are called.
    std::function<void(const std::function<void()> &)> Wait;

    // The waiter must have finished the call before it returns: the callers pass lambdas that
    // capture their local variables by reference, and they read the outcome right after Run.
    void Run(const std::function<void()> &call) const
    {
        if (Wait)
            Wait(call);
        else
            call();
    }
};

// Rows read ahead in one call on the server, and the bytes of row buffers after which the
// reading stops sooner.
// How long the engine's shutdown at the end of the program may take for its attachments.
constexpr unsigned int kEngineShutdownMs = 10000;

// Both limits count only when a waiter is set. Without one, readAhead takes a single row per call.
constexpr int kAheadRows = 1000;
constexpr size_t kAheadBytes = 1024 * 1024;

QSqlError makeError(const QString &driverText, const ISC_STATUS *status, QSqlError::ErrorType type,
                    const IbaseCodec &codec)
{
    QString text;
    // fb_interpret moves this pointer on from message to message. The status array itself stays as
    // it was, so isc_sqlcode can still read it at the end.
    const ISC_STATUS *vector = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &vector)) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        // The engine's messages quote names and values in the connection's character set.
        const QByteArray line(buffer);
        // Bytes that are valid UTF-8 come back unchanged from the round trip and are taken as
        // such. A lone byte 0xE9 does not: it decodes to U+FFFD, which encodes to three other
        // bytes, so the line is decoded with the connection's character set instead.
        const QString asUtf8 = QString::fromUtf8(line);
        text += asUtf8.toUtf8() == line ? asUtf8 : codec.Decode(line.constData(), line.size());
    }
    return QSqlError(driverText, text, type, QString::number(isc_sqlcode(status)));
}

// An integer of an information buffer (little-endian, of len bytes).
int infoInteger(const char *at, int len)
{
    return int(isc_vax_integer(at, short(len)));
}

const QDate &baseDate()
{
    // Day 0 of the engine's date numbers. Dates are read as this day plus the number and written
    // as the days from it: 1858-11-18 is 1 and 2000-01-01 is 51544.
    static const QDate base(1858, 11, 17);
    return base;
}

// The Qt type that data() gives for a column, used for record() and for typed nulls, so the two
// functions must change together. The lowest bit of sqltype only says that the value may be null
// and is masked off before the comparison.
QMetaType valueType(const XSQLVAR &v)
{
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        // For texts the low byte of the subtype is the character set number and the high byte the
        // collation, hence the mask.
        return (v.sqlsubtype & 0xFF) == kOctets ? QMetaType::fromType<QByteArray>()
                                                : QMetaType::fromType<QString>();
    case SQL_SHORT:
    case SQL_LONG:
        // A negative scale marks a fixed-point number kept as an integer. scaled() divides it into
        // a double, so the type is double here too.
        return v.sqlscale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
    case SQL_INT64:
        return v.sqlscale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_BLOB:
        return v.sqlsubtype == 1 ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>();
    case SQL_BOOLEAN:
        return QMetaType::fromType<bool>();
    default:
        return QMetaType();
    }
}

// Bytes a value of the variable takes in the row buffer.
int valueSize(const XSQLVAR &v)
{
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        // A VARCHAR value begins with a two-byte length that sqllen does not count.
        return v.sqllen + 2;
    case SQL_TEXT:
        return v.sqllen;
    default:
        // The other kinds get at least 8 bytes, whatever length is described.
        return std::max<int>(v.sqllen, 8);
    }
}

// An XSQLDA for n variables, with room for them.
struct Sqlda {
    std::unique_ptr<char[]> memory;
    XSQLDA *da = nullptr;

    void Allocate(int n)
    {
        // XSQLDA has room for one variable built in, so the smallest descriptor holds one, even
        // for a statement without columns or parameters.
        n = std::max(n, 1);
        memory = std::make_unique<char[]>(XSQLDA_LENGTH(n));
        std::memset(memory.get(), 0, XSQLDA_LENGTH(n));
        da = reinterpret_cast<XSQLDA *>(memory.get());
        da->version = SQLDA_VERSION1;
        // sqln is the room offered. The engine answers with the number needed in sqld, and
        // prepareNow allocates again when that is larger.
        da->sqln = short(n);
    }
};

// A forward-only result. prepare and exec send prepareNow and execNow through the state's Run;
// fetchNext then brings one row at a time into m_row, where the descriptors of m_out point, and
// data() converts from there. A statement uses the driver's transaction when there is one, else
// its own, which ends when the statement is done, fails or is cleaned up.
class IbaseResult : public QSqlResult
{
public:
    IbaseResult(const QSqlDriver *driver, std::shared_ptr<IbaseState> state)
        : QSqlResult(driver), m_state(std::move(state))
    {
        m_state->Results.insert(this);
    }
    ~IbaseResult() override
    {
        // After the driver has closed, Abandon has already set the handles to 0, so this cleanup
        // makes no calls on the server. The shared state is still there because the result holds a
        // reference to it.
        m_state->Run([this] { cleanup(); });
        m_state->Results.erase(this);
    }

    // The attachment ends: the statement and its own transaction go first (the engine keeps an
    // attachment with open transactions), and no handle is kept that a later one could reuse.
    void Abandon()
    {
        cleanup();
        setActive(false);
        setAt(QSql::BeforeFirstRow);
    }

    QVariant handle() const override { return QVariant::fromValue(m_stmt); }

protected:
    bool reset(const QString &query) override { return prepare(query) && exec(); }

    // ":name" in an EXECUTE BLOCK is a variable of the block, not a placeholder to bind.
    bool savePrepare(const QString &query) override
    {
        // The base class would rewrite ":name" as "?", since the driver offers positional
        // placeholders only. Calling prepare directly leaves the block's text as written.
        if (QStringView(query).trimmed().startsWith(QLatin1String("EXECUTE BLOCK"), Qt::CaseInsensitive))
            return prepare(query);
        return QSqlResult::savePrepare(query);
    }

    bool prepare(const QString &query) override
    {
        bool prepared = false;
        m_state->Run([&] { prepared = prepareNow(query); });
        return prepared;
    }

    bool exec() override
    {
        bool done = false;
        m_state->Run([&] { done = execNow(); });
        return done;
    }

    bool prepareNow(const QString &query)
    {
        // Drops the statement before, with its cursor and its own transaction, so that one result
        // has at most one statement allocated.
        cleanup();
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        // The engine prepares a statement within a transaction, so one must exist before any other
        // step. When it is the statement's own, it stays open and execNow uses it again.
        if (!useTransaction())
            return false;
        QByteArray sql;
        if (!m_state->Codec.Encode(query, sql))
            return fail(QStringLiteral("Unable to prepare statement"), unencodable());
        if (isc_dsql_allocate_statement(m_status, &m_state->Db, &m_stmt))
            return fail(QStringLiteral("Could not allocate statement"));
        // The first try offers room for one column. A query of five columns comes back with sqld 5
        // and sqln 1, so the descriptor is allocated for five and described once more.
        m_out.Allocate(1);
        // A statement length of 0 tells the client library that the text ends with a null
        // character, which QByteArray supplies.
        if (isc_dsql_prepare(m_status, &m_trans, &m_stmt, 0, sql.constData(), SQL_DIALECT_V6, m_out.da))
            return fail(QStringLiteral("Could not prepare statement"));
        if (m_out.da->sqld > m_out.da->sqln) {
            m_out.Allocate(m_out.da->sqld);
            if (isc_dsql_describe(m_status, &m_stmt, SQLDA_VERSION1, m_out.da))
                return fail(QStringLiteral("Could not describe statement"));
        }
        // The parameters are described in the same two steps as the columns. bindValues later
        // writes the types of the given values into this descriptor.
        m_in.Allocate(1);
        if (isc_dsql_describe_bind(m_status, &m_stmt, SQLDA_VERSION1, m_in.da))
            return fail(QStringLiteral("Could not describe input statement"));
        if (m_in.da->sqld > m_in.da->sqln) {
            m_in.Allocate(m_in.da->sqld);
            if (isc_dsql_describe_bind(m_status, &m_stmt, SQLDA_VERSION1, m_in.da))
                return fail(QStringLiteral("Could not describe input statement"));
        }
        // The type must be known before execNow, which chooses between a cursor and a single row
        // by it. allocateRow needs the final column descriptor, so it comes after the second
        // describe.
        m_type = statementType();
        allocateRow();
        return true;
    }

    bool execNow()
    {
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        m_affected = -1;
        if (!m_stmt)
            return false;
        // The cursor of an earlier run must be closed before the same statement can be executed
        // again. This also discards rows read ahead and a pending single row.
        closeCursor();
        // Prepared outside a transaction that has begun since: the statement runs in that one.
        if (m_state->Trans && m_ownTrans)
            endOwnTransaction(true);
        if (!useTransaction())
            return false;
        if (!bindValues())
            return false;
        const bool select = m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
        // A statement that is no SELECT but has output columns, such as INSERT ... RETURNING or
        // EXECUTE PROCEDURE, gives one row at execution. isc_dsql_execute2 writes it straight into
        // m_row through m_out, and no cursor is opened.
        const bool singleton = !select && m_out.da->sqld > 0;
        if (isc_dsql_execute2(m_status, &m_trans, &m_stmt, SQLDA_VERSION1, m_in.da->sqld ? m_in.da : nullptr,
                              singleton ? m_out.da : nullptr)) {
            // The error is built before the rollback and set after it, so a rollback that fails as
            // well does not replace the reason why the statement failed.
            const QSqlError error = makeError(QStringLiteral("Unable to execute query"), m_status,
                                              QSqlError::StatementError, m_state->Codec);
            endOwnTransaction(false);
            setLastError(error);
            return false;
        }
        // The row numbers start again at 0, so blob values kept from an earlier run would
        // otherwise match rows of this one.
        m_blobs.clear();
        if (select) {
            m_cursorOpen = true;
        } else {
            // The single row already lies in m_row; fetchNext gives it once. The statement's own
            // transaction stays open in this case, because a blob of the row can still be read
            // only within it.
            m_pendingRow = singleton;
            m_affected = affectedRows();
            // A statement without output is complete here, so its own transaction is committed at
            // once. When that commit fails, the run counts as failed. Inside the driver's
            // transaction there is nothing to end, and the call returns true.
            if (!singleton && !endOwnTransaction(true))
                return false;
        }
        setSelect(select || singleton);
        setActive(true);
        return true;
    }

    bool fetch(int i) override
    {
        // Rows behind the current one are gone. The end needs its own test because
        // QSql::AfterLastRow is negative, so i < at() does not catch it.
        if (i < at() || (at() == QSql::AfterLastRow))
            return false;
        // From before the first row, fetch(2) calls fetchNext three times and stops on row 2.
        // Asking for the current row returns true without moving.
        while (at() < i || at() == QSql::BeforeFirstRow)
            if (!fetchNext())
                return false;
        return true;
    }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow ? fetchNext() : at() == 0; }
    bool fetchLast() override
    {
        // A forward-only result cannot stand on its last row once past it.
        while (fetchNext()) {
        }
        return false;
    }

    bool fetchNext() override
    {
        if (m_pendingRow) {
            m_pendingRow = false;
            setAt(0);
            return true;
        }
        if (!m_cursorOpen) {
            setAt(QSql::AfterLastRow);
            return false;
        }
        // Reading goes to the server only when the store is empty and no end or failure has been
        // met, so an ended cursor is not fetched from again.
        if (m_ahead.empty() && !m_aheadEnd)
            m_state->Run([this] { readAhead(); });
        if (!m_ahead.empty()) {
            // The values are copied into m_row rather than the vector being replaced, because the
            // sqldata and sqlind pointers of m_out point into its memory. Reading ahead has also
            // left a later row there, which the copy overwrites.
            std::copy(m_ahead.front().begin(), m_ahead.front().end(), m_row.begin());
            m_ahead.pop_front();
            setAt(at() < 0 ? 0 : at() + 1);
            return true;
        }
        // The rows read ahead are all given: the end, or the failure that came after them.
        const QSqlError failure = m_aheadError;
        // closeCursor clears m_aheadError, so the failure was copied first. It is set after the
        // commit, which may report an error of its own. Reaching the end thus finishes the
        // statement's own transaction without waiting for the result to be destroyed.
        m_state->Run([this] {
            closeCursor();
            endOwnTransaction(true);
        });
        if (failure.isValid())
            setLastError(failure);
        setAt(QSql::AfterLastRow);
        return false;
    }

    QVariant data(int i) override
    {
        if (!m_out.da || i < 0 || i >= m_out.da->sqld)
            return {};
        const XSQLVAR &v = m_out.da->sqlvar[i];
        // The indicator has a meaning only when the nullable bit is set; a negative value is null.
        // The result is a null of the column's type, not an invalid QVariant.
        if ((v.sqltype & 1) && *v.sqlind < 0)
            return QVariant(valueType(v));
        const char *d = v.sqldata;
        switch (v.sqltype & ~1) {
        case SQL_TEXT: {
            if ((v.sqlsubtype & 0xFF) == kOctets)
                return QByteArray(d, v.sqllen);
            // The engine pads CHAR values to the column's size: the blanks are no part of them.
            qsizetype size = v.sqllen;
            // "ab" in a CHAR(5) arrives as "ab" and three blanks and gives "ab"; a value of blanks
            // only gives an empty text. Trimming the bytes before decoding also takes off the
            // padding of UTF-8 columns, which is counted in bytes.
            while (size > 0 && d[size - 1] == ' ')
                --size;
            return m_state->Codec.Decode(d, size);
        }
        case SQL_VARYING: {
            short size;
            // The two-byte length of the value itself. sqllen is only the column's maximum, and
            // the bytes behind the value can be left over from another row.
            std::memcpy(&size, d, sizeof size);
            if ((v.sqlsubtype & 0xFF) == kOctets)
                return QByteArray(d + 2, size);
            return m_state->Codec.Decode(d + 2, size);
        }
        case SQL_SHORT:
            return scaled(*reinterpret_cast<const ISC_SHORT *>(d), v.sqlscale, false);
        case SQL_LONG:
            return scaled(*reinterpret_cast<const ISC_LONG *>(d), v.sqlscale, false);
        case SQL_INT64:
            return scaled(*reinterpret_cast<const ISC_INT64 *>(d), v.sqlscale, true);
        case SQL_FLOAT:
            return double(*reinterpret_cast<const float *>(d));
        case SQL_DOUBLE:
            return *reinterpret_cast<const double *>(d);
        case SQL_TYPE_DATE:
            return baseDate().addDays(*reinterpret_cast<const ISC_DATE *>(d));
        case SQL_TYPE_TIME:
            // Times count in units of 0.1 ms, so a tenth of the number is milliseconds: 10:15:00
            // is 369000000 units, or 36900000 ms. Finer digits are cut off.
            return QTime(0, 0).addMSecs(int(*reinterpret_cast<const ISC_TIME *>(d) / 10));
        case SQL_TIMESTAMP: {
            const auto *ts = reinterpret_cast<const ISC_TIMESTAMP *>(d);
            return QDateTime(baseDate().addDays(ts->timestamp_date),
                             QTime(0, 0).addMSecs(int(ts->timestamp_time / 10)));
        }
        case SQL_BOOLEAN:
            return *reinterpret_cast<const FB_BOOLEAN *>(d) != 0;
        case SQL_BLOB:
            return readBlob(i);
        default:
            return {};
        }
    }

    bool isNull(int i) override
    {
        if (!m_out.da || i < 0 || i >= m_out.da->sqld)
            return true;
        const XSQLVAR &v = m_out.da->sqlvar[i];
        return (v.sqltype & 1) && *v.sqlind < 0;
    }

    // The number of rows is not known before the last one is fetched; hasFeature accordingly does
    // not offer QuerySize.
    int size() override { return -1; }
    int numRowsAffected() override { return m_affected; }

    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (!m_stmt || !m_out.da)
            return record;
        for (int i = 0; i < m_out.da->sqld; ++i) {
            const XSQLVAR &v = m_out.da->sqlvar[i];
            QSqlField f(m_state->Codec.Decode(v.aliasname, v.aliasname_length), valueType(v),
                        m_state->Codec.Decode(v.relname, v.relname_length));
            // A length in bytes, not in characters: a CHAR(10) of character set UTF8 is described
            // with 40.
            f.setLength(v.sqllen);
            // Decimal places; a blob's text subtype, as a text blob is a memo.
            f.setPrecision((v.sqltype & ~1) == SQL_BLOB ? (v.sqlsubtype == 1 ? 1 : 0) : std::abs(v.sqlscale));
            f.setRequiredStatus((v.sqltype & 1) ? QSqlField::Optional : QSqlField::Required);
            f.setSqlType(v.sqltype);
            record.append(f);
        }
        return record;
    }

    void detachFromResultSet() override
    {
        // Ends the reading but keeps the statement prepared, so it can be executed again. cleanup
        // would drop it.
        m_state->Run([this] {
            closeCursor();
            endOwnTransaction(true);
        });
    }

private:
    bool fail(const QString &driverText, const QString &text = {})
    {
        // An empty text means that the engine reported the failure in m_status; otherwise the text
        // is one made here. The error is set before cleanup drops the half-prepared statement.
        setLastError(text.isEmpty()
                         ? makeError(driverText, m_status, QSqlError::StatementError, m_state->Codec)
                         : QSqlError(driverText, text, QSqlError::StatementError));
        cleanup();
        return false;
    }

    // A value that cannot be bound fails the run, not the statement: it stays prepared.
    bool refuse(const QString &driverText, const QString &text = {})
    {
        setLastError(text.isEmpty()
                         ? makeError(driverText, m_status, QSqlError::StatementError, m_state->Codec)
                         : QSqlError(driverText, text, QSqlError::StatementError));
        // Rolling back also discards blobs already written for earlier parameters of the same run.
        // A transaction of the driver is left open, for its user to end.
        endOwnTransaction(false);
        return false;
    }

    QString unencodable() const
    {
        return QStringLiteral("Cannot transliterate character between character sets: the text holds "
                              "characters that character set %1 has not")
            .arg(m_state->Codec.Name());
    }

    // The driver's transaction when one is open, else one of the statement's own.
    bool useTransaction()
    {
        if (m_state->Trans) {
            m_trans = m_state->Trans;
            return true;
        }
        if (m_ownTrans) {
            m_trans = m_ownTrans;
            return true;
        }
        // One attachment and no parameter buffer, which gives the engine's default kind of
        // transaction.
        if (isc_start_transaction(m_status, &m_ownTrans, 1, &m_state->Db, 0, nullptr)) {
            setLastError(makeError(QStringLiteral("Could not start transaction"), m_status,
                                   QSqlError::TransactionError, m_state->Codec));
            m_ownTrans = 0;
            return false;
        }
        m_trans = m_ownTrans;
        return true;
    }

    // Commits (or rolls back) the statement's own transaction, when it has one.
    bool endOwnTransaction(bool commit)
    {
        if (!m_ownTrans)
            return true;
        // Compared before the commit, since a successful commit sets the handle to 0. Without
        // this, m_trans would keep a handle that has ended.
        if (m_trans == m_ownTrans)
            m_trans = 0;
        ISC_STATUS_ARRAY status;
        const bool ok = commit ? !isc_commit_transaction(status, &m_ownTrans)
                               : !isc_rollback_transaction(status, &m_ownTrans);
        if (!ok) {
            setLastError(makeError(QStringLiteral("Unable to commit transaction"), status,
                                   QSqlError::TransactionError, m_state->Codec));
            // A failed commit leaves the transaction open on the server, so it is rolled back
            // before the handle is forgotten.
            isc_rollback_transaction(status, &m_ownTrans);
        }
        m_ownTrans = 0;
        return ok;
    }

    // Rows of the open cursor into m_ahead: one row, or a batch when the calls wait elsewhere; the
    // end of the result or a failure ends the reading.
    void readAhead()
    {
        const int most = m_state->Wait ? kAheadRows : 1;
        const size_t rowBytes = m_row.size() * sizeof(quint64);
        size_t bytes = 0;
        // The first row is read whatever its size. With row buffers of 8000 bytes a batch ends
        // after 132 rows: 131 rows are 1048000 bytes, still below the limit of 1048576. Buffers of
        // 48 bytes reach the limit of 1000 rows first.
        for (int n = 0; n < most && (n == 0 || bytes < kAheadBytes); ++n) {
            const ISC_STATUS rc = isc_dsql_fetch(m_status, &m_stmt, SQLDA_VERSION1, m_out.da);
            if (rc != 0) {
                m_aheadEnd = true;
                // 100 is the normal end of the cursor. Any other code is a failure, kept in
                // m_aheadError so that the rows read before it are still given and fetchNext
                // reports it after them.
                if (rc != 100)
                    m_aheadError = makeError(QStringLiteral("Could not fetch next item"), m_status,
                                             QSqlError::StatementError, m_state->Codec);
                return;
            }
            m_ahead.push_back(m_row);
            bytes += rowBytes;
        }
    }

    void closeCursor()
    {
        // The stores are cleared even without an open cursor, because a pending single row has
        // none.
        m_ahead.clear();
        m_aheadEnd = false;
        m_aheadError = QSqlError();
        m_pendingRow = false;
        if (!m_cursorOpen)
            return;
        m_cursorOpen = false;
        ISC_STATUS_ARRAY status;
        // DSQL_close ends only the cursor; the prepared statement stays. A local status array
        // keeps m_status as the step before left it.
        isc_dsql_free_statement(status, &m_stmt, DSQL_close);
    }

    // Brings the result back to its state before prepare and can be called repeatedly, as handles
    // that are 0 are passed over. The order matters: cursor, statement, then the transaction they
    // worked in, and last the buffers that the descriptors point to.
    void cleanup()
    {
        closeCursor();
        if (m_stmt) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
            m_stmt = 0;
        }
        endOwnTransaction(true);
        m_trans = 0;
        m_in = Sqlda();
        m_out = Sqlda();
        m_row.clear();
        m_blobs.clear();
        m_type = 0;
    }

    int statementType()
    {
        const char request[] = {isc_info_sql_stmt_type};
        char buffer[16];
        if (isc_dsql_sql_info(m_status, &m_stmt, sizeof request, request, sizeof buffer, buffer) ||
            buffer[0] != isc_info_sql_stmt_type)
            return 0;
        // The answer is the item's byte, a two-byte length and then the number of that length. A
        // result of 0 means the type is unknown, which execNow takes as no SELECT.
        const int len = infoInteger(buffer + 1, 2);
        return infoInteger(buffer + 3, len);
    }

    int affectedRows()
    {
        const char request[] = {isc_info_sql_records};
        char buffer[64];
        ISC_STATUS_ARRAY status;
        if (isc_dsql_sql_info(status, &m_stmt, sizeof request, request, sizeof buffer, buffer) ||
            buffer[0] != isc_info_sql_records)
            return -1;
        int count = 0;
        // Three bytes hold the item and the length of the whole block; behind them each count has
        // its own item byte, two-byte length and number. Only the count that fits the statement's
        // type is added, so an UPDATE reports its updated rows. Statements of other types give 0.
        for (const char *p = buffer + 3; p < buffer + sizeof buffer && *p != isc_info_end;) {
            const char item = *p++;
            const int len = infoInteger(p, 2);
            p += 2;
            const int value = infoInteger(p, len);
            p += len;
            if ((item == isc_info_req_insert_count && m_type == isc_info_sql_stmt_insert) ||
                (item == isc_info_req_update_count && m_type == isc_info_sql_stmt_update) ||
                (item == isc_info_req_delete_count && m_type == isc_info_sql_stmt_delete))
                count += value;
        }
        return count;
    }

    // One buffer for the output row, each value aligned to 8 bytes.
    void allocateRow()
    {
        size_t total = 0;
        // Each value is rounded up to 8 bytes and followed by 8 more for its null indicator. A
        // VARCHAR(10) of a single-byte set needs 12 bytes, so 16 + 8; an INTEGER needs 8 + 8.
        // Together that is 40 bytes, and 40 / 8 + 1 makes 6 words. The added word keeps the buffer
        // from being empty when there are no columns.
        for (int i = 0; i < m_out.da->sqld; ++i)
            total += (size_t(valueSize(m_out.da->sqlvar[i])) + 7) / 8 * 8 + 8;
        m_row.assign(total / 8 + 1, 0);
        char *at = reinterpret_cast<char *>(m_row.data());
        // Must step in the same sizes as the sum above. From here on m_row may not change its
        // size, or these pointers would be left behind.
        for (int i = 0; i < m_out.da->sqld; ++i) {
            XSQLVAR &v = m_out.da->sqlvar[i];
            v.sqldata = at;
            at += (size_t(valueSize(v)) + 7) / 8 * 8;
            v.sqlind = reinterpret_cast<ISC_SHORT *>(at);
            at += 8;
        }
    }

    static QVariant scaled(qint64 value, int scale, bool wide)
    {
        // 1234 with scale -2 becomes 12.34. Values too long for a double's 53-bit mantissa are
        // rounded.
        if (scale < 0)
            return double(value) / std::pow(10.0, -scale);
        return wide ? QVariant(qlonglong(value)) : QVariant(int(value));
    }

    QVariant readBlob(int i)
    {
        // A kept value counts only for the row it was read from; after a move the row number
        // differs and the blob is read again, replacing the entry. Repeated reads of one column
        // thus cost a single trip to the server.
        if (const auto it = m_blobs.find(i); it != m_blobs.end() && it->second.first == at())
            return it->second.second;
        QVariant value;
        m_state->Run([&] { value = readBlobNow(i); });
        return value;
    }

    QVariant readBlobNow(int i)
    {
        const XSQLVAR &v = m_out.da->sqlvar[i];
        ISC_QUAD id;
        // The row holds only the blob's identifier; the content is fetched through it, within the
        // transaction that the row was read in.
        std::memcpy(&id, v.sqldata, sizeof id);
        isc_blob_handle blob = 0;
        ISC_STATUS_ARRAY status;
        QByteArray bytes;
        if (isc_open_blob2(status, &m_state->Db, &m_trans, &blob, &id, 0, nullptr)) {
            setLastError(makeError(QStringLiteral("Unable to open BLOB"), status, QSqlError::StatementError,
                                   m_state->Codec));
            return QVariant(valueType(v));
        }
        char chunk[32768];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof chunk, chunk);
            // isc_segment says that the segment is longer than the chunk: the part received is
            // appended and the loop goes on with the rest.
            if (rc && rc != isc_segment)
                break;
            bytes.append(chunk, got);
        }
        isc_close_blob(status, &blob);
        const QVariant value = v.sqlsubtype == 1
                                   ? QVariant(m_state->Codec.Decode(bytes.constData(), bytes.size()))
                                   : QVariant(bytes);
        m_blobs[i] = {at(), value};
        return value;
    }

    bool writeBlob(const QByteArray &bytes, ISC_QUAD &id)
    {
        isc_blob_handle blob = 0;
        if (isc_create_blob2(m_status, &m_state->Db, &m_trans, &blob, &id, 0, nullptr))
            return false;
        // A segment's length is an unsigned short, so the bytes are written in pieces: 70000 bytes
        // go as 32000, 32000 and 6000. Empty input creates a blob without segments.
        for (qsizetype at = 0; at < bytes.size(); at += 32000) {
            const auto len = static_cast<unsigned short>(std::min<qsizetype>(32000, bytes.size() - at));
            if (isc_put_segment(m_status, &blob, len, bytes.constData() + at)) {
                // The cancel gets a status of its own, so that m_status still holds the write
                // error when refuse() builds the message.
                ISC_STATUS_ARRAY status;
                isc_cancel_blob(status, &blob);
                return false;
            }
        }
        return !isc_close_blob(m_status, &blob);
    }

    // A value given as text: the engine converts it to the parameter's type. False for a text
    // longer than a parameter can take.
    bool setText(XSQLVAR &v, QByteArray &storage, const QByteArray &bytes, bool keepCharset)
    {
        if (bytes.size() > 32767)
            return refuse(QStringLiteral("Unable to execute query"),
                          QStringLiteral("string right truncation: a text of %1 bytes").arg(bytes.size()));
        storage = bytes;
        // The parameter is declared anew as CHAR of exactly the given length, so no padding is
        // needed. The limit above keeps the length within the short that sqllen is.
        v.sqltype = SQL_TEXT | 1;
        v.sqllen = short(bytes.size());
        // The subtype of a text parameter names its character set and is kept. For other
        // parameters it means something else, such as the kind of a fixed-point number, and would
        // be misread as a character set once the type is text.
        if (!keepCharset)
            v.sqlsubtype = 0;
        v.sqlscale = 0;
        v.sqldata = storage.data();
        return true;
    }

    template <typename T> void setValue(XSQLVAR &v, QByteArray &storage, int type, T value, int scale = 0)
    {
        // The bytes are copied into the parameter's storage because value ends with this call,
        // while the engine reads them at execution.
        storage = QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
        v.sqltype = short(type | 1);
        v.sqllen = short(sizeof value);
        // The described scale must be replaced: with the -2 of a NUMERIC(10,2) parameter, an
        // integer 5 would be read as 0.05. With scale 0 the engine converts it to 5.00.
        v.sqlscale = short(scale);
        v.sqldata = storage.data();
    }

    bool bindValues()
    {
        const QList<QVariant> values = boundValues();
        const int n = m_in.da->sqld;
        // Too few values refuse the run; surplus ones are ignored.
        if (values.size() < n)
            return refuse(QStringLiteral("Unable to execute query"),
                          QStringLiteral("Parameter mismatch, expected %1, got %2 parameters")
                              .arg(n)
                              .arg(values.size()));
        // Both vectors get their full size before the loop, since the descriptors point into them
        // and growing would move the elements. They are members because the pointers must hold
        // until isc_dsql_execute2 has run.
        m_inData.assign(size_t(n), QByteArray());
        m_inNull.assign(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            XSQLVAR &v = m_in.da->sqlvar[i];
            QByteArray &storage = m_inData[size_t(i)];
            const QVariant &value = values[i];
            v.sqlind = &m_inNull[size_t(i)];
            v.sqltype |= 1;
            if (value.isNull()) {
                m_inNull[size_t(i)] = -1;
                continue;
            }
            // Earlier runs may have changed this type, as the descriptor is filled by the engine
            // only in prepareNow. A number parameter once bound as text is therefore SQL_TEXT on
            // the next run, and its value goes as text again.
            const int type = v.sqltype & ~1;
            const int id = value.typeId();
            const bool raw = id == QMetaType::QByteArray;
            QByteArray bytes;
            if (type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB) {
                // A byte array is passed on unchanged; anything else becomes text in the
                // connection's character set.
                if (raw)
                    bytes = value.toByteArray();
                else if (!m_state->Codec.Encode(value.toString(), bytes))
                    return refuse(QStringLiteral("Unable to execute query"), unencodable());
                if (type != SQL_BLOB) {
                    if (!setText(v, storage, bytes, true))
                        return false;
                    continue;
                }
                ISC_QUAD blobId;
                // The blob is written now and only its identifier is bound. It belongs to the
                // transaction that useTransaction chose, so bindValues has to run after that call.
                if (!writeBlob(bytes, blobId))
                    return refuse(QStringLiteral("Unable to write BLOB"));
                setValue(v, storage, SQL_BLOB, blobId);
                continue;
            }
            if (type == SQL_BOOLEAN && id != QMetaType::QString) {
                setValue(v, storage, SQL_BOOLEAN, FB_BOOLEAN(value.toBool() ? 1 : 0));
                continue;
            }
            if (type == SQL_BOOLEAN) {
                // "1" and "0" are turned into a boolean here. Other texts, such as "true", go on
                // to the end of the loop and are left to the engine to convert.
                const QString t = value.toString().trimmed().toLower();
                if (t == u"1" || t == u"0") {
                    setValue(v, storage, SQL_BOOLEAN, FB_BOOLEAN(t == u"1" ? 1 : 0));
                    continue;
                }
            }
            switch (id) {
            case QMetaType::Bool:
                setValue(v, storage, SQL_INT64, ISC_INT64(value.toBool() ? 1 : 0));
                continue;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
            case QMetaType::Long:
            case QMetaType::LongLong:
                // All listed integer kinds are sent as 64-bit numbers and the engine converts them
                // to the parameter's type. Unsigned 64-bit values are not listed and go as text,
                // so large ones do not turn negative.
                setValue(v, storage, SQL_INT64, ISC_INT64(value.toLongLong()));
                continue;
            case QMetaType::Double:
            case QMetaType::Float:
                setValue(v, storage, SQL_DOUBLE, value.toDouble());
                continue;
            case QMetaType::QDate:
                setValue(v, storage, SQL_TYPE_DATE, ISC_DATE(baseDate().daysTo(value.toDate())));
                continue;
            case QMetaType::QTime:
                // The reverse of the reading: milliseconds times 10 give the engine's units, so
                // 10:15:00 is sent as 369000000.
                setValue(v, storage, SQL_TYPE_TIME, ISC_TIME(QTime(0, 0).msecsTo(value.toTime()) * 10));
                continue;
            case QMetaType::QDateTime: {
                const QDateTime dt = value.toDateTime();
                ISC_TIMESTAMP ts;
                ts.timestamp_date = ISC_DATE(baseDate().daysTo(dt.date()));
                ts.timestamp_time = ISC_TIME(QTime(0, 0).msecsTo(dt.time()) * 10);
                setValue(v, storage, SQL_TIMESTAMP, ts);
                continue;
            }
            default:
                break;
            }
            // Kinds without a case above, strings among them, end up here as text for a parameter
            // that is no text, such as "2024-03-12" for a date.
            if (raw)
                bytes = value.toByteArray();
            else if (!m_state->Codec.Encode(value.toString(), bytes))
                return refuse(QStringLiteral("Unable to execute query"), unencodable());
            if (!setText(v, storage, bytes, false))
                return false;
        }
        return true;
    }

    std::shared_ptr<IbaseState> m_state;
    // Status of the main calls, from which fail() and refuse() build their message. Closing,
    // committing and cancelling use local arrays so as not to overwrite it.
    ISC_STATUS_ARRAY m_status{};
    isc_stmt_handle m_stmt = 0;
    isc_tr_handle m_ownTrans = 0;
    // The transaction that the calls are given: a copy of the driver's handle or of m_ownTrans. It
    // is not ended through this member.
    isc_tr_handle m_trans = 0;
    Sqlda m_in;
    Sqlda m_out;
    // The current row, kept in 8-byte words so that the values in it are aligned. m_out points
    // into it.
    std::vector<quint64> m_row;
    std::vector<QByteArray> m_inData;
    std::vector<ISC_SHORT> m_inNull;
    // Blob values read of the current row, by column: the row they belong to and the value.
    std::map<int, std::pair<int, QVariant>> m_blobs;
    // The engine's statement type number, 0 while nothing is prepared or when the type could not
    // be read.
    int m_type = 0;
    // -1 for a cursor, before a run and when the engine gave no counts.
    int m_affected = -1;
    bool m_cursorOpen = false;
    bool m_pendingRow = false;
    // Rows fetched but not yet given, and how the reading ended (the engine's end or a failure).
    std::deque<std::vector<quint64>> m_ahead;
    bool m_aheadEnd = false;
    QSqlError m_aheadError;
};

// Holds the attachment and the explicit transaction in the shared state and hands that state to
// each result it creates. open() sets up the codec first, since names, statements and error texts
// go through it; close() takes the handles back from the results before it detaches.
class IbaseDriver : public QSqlDriver
{
public:
    IbaseDriver() : m_state(std::make_shared<IbaseState>()) {}
    ~IbaseDriver() override { close(); }

    bool hasFeature(DriverFeature feature) const override
    {
        switch (feature) {
        case Transactions:
        case PreparedQueries:
        case PositionalPlaceholders:
        case Unicode:
        case BLOB:
        case LowPrecisionNumbers:
        case FinishQuery:
            return true;
        default:
            return false;
        }
    }

    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override
    {
        if (isOpen())
            close();
        QString charset = QStringLiteral("UTF8");
        for (const QString &option : options.split(u';', Qt::SkipEmptyParts)) {
            const QString name = option.section(u'=', 0, 0).trimmed();
            // With "ISC_DPB_LC_CTYPE=WIN1250" the character set is WIN1250. The name is matched
            // without regard to case, the last such option wins and other options are ignored.
            if (name.compare(QLatin1String("ISC_DPB_LC_CTYPE"), Qt::CaseInsensitive) == 0)
                charset = option.section(u'=', 1).trimmed();
        }
        if (!m_state->Codec.Open(charset)) {
            setLastError(QSqlError(QStringLiteral("Error opening database"),
                                   QStringLiteral("Unknown character set %1").arg(charset),
                                   QSqlError::ConnectionError));
            setOpenError(true);
            return false;
        }
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        // An entry of the parameter buffer is an item byte, a length byte and the value. One byte
        // can state 255 at most, so longer values are cut there to keep the entries behind them
        // readable.
        const auto add = [&dpb](char item, const QByteArray &value) {
            dpb.append(item);
            dpb.append(char(std::min<qsizetype>(value.size(), 255)));
            dpb.append(value.left(255));
        };
        QByteArray bytes;
        if (!user.isEmpty() && m_state->Codec.Encode(user, bytes))
            add(isc_dpb_user_name, bytes);
        if (!password.isEmpty() && m_state->Codec.Encode(password, bytes))
            add(isc_dpb_password, bytes);
        add(isc_dpb_lc_ctype, charset.toLatin1());
        QString locator = db;
        // Host "srv", port 3050 and "/data/a.fdb" give "srv/3050:/data/a.fdb"; without a port it
        // is "srv:/data/a.fdb". With no host the path is used alone.
        if (!host.isEmpty())
            locator = host + (port > 0 ? QStringLiteral("/%1").arg(port) : QString()) + u':' + db;
        const QByteArray path = locator.toLocal8Bit();
        ISC_STATUS_ARRAY status;
        m_state->Db = 0;
        ISC_STATUS attached;
        try { // the client library is loaded here, at the first attachment
            attached = isc_attach_database(status, 0, path.constData(), &m_state->Db, short(dpb.size()),
                                           dpb.constData());
        } catch (const Exception &e) {
            setLastError(
                QSqlError(QStringLiteral("Error opening database"), e.Message(), QSqlError::ConnectionError));
            setOpenError(true);
            return false;
        }
        // The client has set its own SIGTERM and SIGINT handlers at its first attachment.
        QuitSignals::Reclaim();
        // Tested only after the signal handlers are taken back, so that this happens for a refused
        // attachment as well.
        if (attached) {
            setLastError(makeError(QStringLiteral("Error opening database"), status,
                                   QSqlError::ConnectionError, m_state->Codec));
            m_state->Db = 0;
            setOpenError(true);
            return false;
        }
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override
    {
        if (!isOpen())
            return;
        // The results drop their statements and commit their own transactions while the attachment
        // still exists. Work in the driver's transaction fares differently: it is rolled back
        // below unless it was committed before.
        for (IbaseResult *result : std::set<IbaseResult *>(m_state->Results))
            result->Abandon();
        ISC_STATUS_ARRAY status;
        if (m_state->Trans)
            isc_rollback_transaction(status, &m_state->Trans);
        m_state->Trans = 0;
        isc_detach_database(status, &m_state->Db);
        m_state->Db = 0;
        setOpen(false);
        setOpenError(false);
    }

    QSqlResult *createResult() const override { return new IbaseResult(this, m_state); }

    bool beginTransaction() override
    {
        // Transactions do not nest: a second begin returns false and leaves the open one as it is.
        if (!isOpen() || m_state->Trans)
            return false;
        bool begun = false;
        m_state->Run([&] {
            ISC_STATUS_ARRAY status;
            if (isc_start_transaction(status, &m_state->Trans, 1, &m_state->Db, 0, nullptr)) {
                m_state->Trans = 0;
                setLastError(makeError(QStringLiteral("Could not start transaction"), status,
                                       QSqlError::TransactionError, m_state->Codec));
                return;
            }
            begun = true;
        });
        return begun;
    }

    bool commitTransaction() override { return endTransaction(true); }
    bool rollbackTransaction() override { return endTransaction(false); }

    QString escapeIdentifier(const QString &identifier, IdentifierType) const override
    {
        QString res = identifier;
        // EMP.NAME becomes "EMP"."NAME", each part in its own quotes, and a quote inside a name is
        // doubled. A name that already begins and ends with a quote is returned unchanged.
        if (!res.isEmpty() && !(res.startsWith(u'"') && res.endsWith(u'"'))) {
            res.replace(u'"', QStringLiteral("\"\""));
            res = u'"' + res + u'"';
            res.replace(u'.', QStringLiteral("\".\""));
        }
        return res;
    }

    QVariant handle() const override { return QVariant::fromValue(m_state->Db); }

    void SetWaiter(std::function<void(const std::function<void()> &)> wait)
    {
        m_state->Wait = std::move(wait);
    }

private:
    bool endTransaction(bool commit)
    {
        if (!isOpen() || !m_state->Trans)
            return false;
        ISC_STATUS_ARRAY status;
        bool failedEnd = false;
        m_state->Run([&] {
            failedEnd = commit ? isc_commit_transaction(status, &m_state->Trans)
                               : isc_rollback_transaction(status, &m_state->Trans);
        });
        // The handle is kept after a failure, so the caller can still roll back a transaction
        // whose commit was refused.
        if (failedEnd) {
            setLastError(makeError(commit ? QStringLiteral("Unable to commit transaction")
                                          : QStringLiteral("Unable to rollback transaction"),
                                   status, QSqlError::TransactionError, m_state->Codec));
            return false;
        }
        m_state->Trans = 0;
        return true;
    }

    std::shared_ptr<IbaseState> m_state;
};

} // namespace

QString IbaseDriverName()
{
    static const QString name = QStringLiteral("KELIBASE");
    // Qt frees a driver's maker only when the application object goes; a process that keeps its
    // application to the end (or has none) would lose it, so the registration takes it back at exit.
    struct Registration {
        Registration() { QSqlDatabase::registerSqlDriver(name, new QSqlDriverCreator<IbaseDriver>); }
        ~Registration() { QSqlDatabase::registerSqlDriver(name, nullptr); }
    };
    // The first call registers the driver and later calls only return the name, so this function
    // must run before a connection of that name is added. The name is constructed before the
    // registration and thus destroyed after it, and is still there when the destructor takes the
    // driver back.
    static const Registration registration;
    return name;
}

void SetIbaseWaiter(QSqlDatabase &db, std::function<void(const std::function<void()> &)> wait)
{
    // A connection of another driver is left alone, without an error.
    if (auto *driver = dynamic_cast<IbaseDriver *>(db.driver()))
        driver->SetWaiter(std::move(wait));
}

std::function<bool()> IbaseStopper(const QSqlDatabase &db)
{
    const auto *driver = dynamic_cast<const IbaseDriver *>(db.driver());
    // An empty function tells the caller that there is nothing to stop: another driver, or a
    // connection that is not open.
    if (!driver || !db.isOpen())
        return {};
    // The engine answers a cancel only while it lets the attachment be cancelled, which is its
    // default (fb_cancel_enable); nothing here disables it.
    return [handle = driver->handle().value<isc_db_handle>()]() mutable {
        ISC_STATUS_ARRAY status = {0};
        // The lambda works on its own copy of the handle, taken when the stopper was made, so it
        // is meant for use while that connection stays open. It is mutable because the client
        // library takes the handle by a non-const pointer.
        fb_cancel_operation(status, &handle, fb_cancel_raise);
        // The second element of a status vector is the error code; 0 means that the engine
        // accepted the cancel.
        return status[1] == 0;
    };
}

void IbaseShutdownEngine()
{
    // Loaded by whoever attached first (this driver, the tools of a connection); never loaded here.
    void *library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives null when the library is not in the process, and then there is no engine
    // to shut down. Otherwise it adds a reference, which dlclose gives back at the end.
    if (!library)
        return;
    if (auto shutdown = reinterpret_cast<decltype(&fb_shutdown)>(dlsym(library, "fb_shutdown")))
        shutdown(kEngineShutdownMs, fb_shutrsn_app_stopped);
    dlclose(library);
}
