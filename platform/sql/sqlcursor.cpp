// A forward-only cursor over a query result.
#include "sqlcursor.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <climits>
#include <cstring>
#include <sqlite3.h>

#include "sqlcatalog.h"
#include "sqlconnection.h"
#include "sqlitestep.h"
#include "sqlstream.h"

namespace
{
QList<TFieldType> undeclaredKinds(sqlite3_stmt *stmt, int *lastStep);
}

SqlCursor::SqlCursor(SqlConnection &connection, const QString &sql, const QList<QVariant> &params,
                     const QString &table, bool mayStream, SqlRowCount count)
    : m_connection(connection), m_life(connection.AddCursor(this)), m_sql(sql), m_params(params),
      m_table(table), m_mayStream(mayStream), m_countMode(count)
{
    try {
        execute();
    } catch (...) {
        SqlConnection::RemoveCursor(*m_life, this);
        throw;
    }
    // A stream that reads through the driver's results is described by one of them.
    const QSqlQuery *described = m_stream ? m_stream->Description() : m_query.get();
    const QSqlRecord record = described ? described->record() : m_stream->Record();
    // Qt's SQLite driver drops the double quotes from the names it reports: the engine's own
    // names are taken where its statement is at hand.
    sqlite3_stmt *named =
        described && described->driver() && described->driver()->dbmsType() == QSqlDriver::SQLite
            ? SqliteStatementOf(*described)
            : nullptr;
    if (named && sqlite3_column_count(named) != record.count())
        named = nullptr;
    QList<TFieldType> rowKinds;
    if (named) {
        // The whole result once more: as long as the statement itself, and stopped as it is.
        int lastStep = SQLITE_DONE;
        try {
            connection.WaitOn([&] { rowKinds = undeclaredKinds(named, &lastStep); });
            if (lastStep == SQLITE_INTERRUPT && connection.StallWatch().WasStopped())
                throw EDatabaseError(SqlConnection::Stopped());
        } catch (...) {
            leaveRows();
            releaseQuery();
            SqlConnection::RemoveCursor(*m_life, this);
            throw;
        }
    }
    for (int i = 0; i < record.count(); ++i) {
        int size = 0;
        TFieldType kind = described ? connection.Catalog().ColumnKind(*described, i, &size)
                                    : connection.Catalog().FieldKind(record.field(i), &size);
        // The first row's value alone does not settle a column without a declared type.
        if (i < rowKinds.count() && rowKinds[i] != ftUnknown && rowKinds[i] != kind) {
            kind = rowKinds[i];
            size = 0;
        }
        const void *name = named ? sqlite3_column_name16(named, i) : nullptr;
        QString fieldName = name ? QString(static_cast<const QChar *>(name)) : record.fieldName(i);
        // unixODBC gives an 8-bit driver's names in their byte length: what follows the name
        // is no part of it.
        if (const qsizetype nul = fieldName.indexOf(QChar(u'\0')); nul >= 0)
            fieldName.truncate(nul);
        AddField(fieldName, kind, size, false)
            ->SetScale(described ? connection.Catalog().ColumnScale(*described, i, kind)
                                 : connection.Catalog().FieldScale(record.field(i), kind));
    }
}

SqlCursor::~SqlCursor()
{
    leaveRows();
    releaseQuery();
    SqlConnection::RemoveCursor(*m_life, this);
}

bool SqlCursor::gone() const
{
    return SqlConnection::Gone(*m_life);
}

// Closing a statement talks to the server, which must not happen while another result streams.
void SqlCursor::releaseQuery()
{
    if (!m_query)
        return;
    if (!gone())
        m_connection.SettleStream();
    m_query.reset();
}

// Lets go of the rows being read: the statement stepped directly, a kept row, a stream.
void SqlCursor::leaveRows(bool mayWait)
{
    if (m_stmt && !gone())
        m_connection.RemoveSteppingCursor(this);
    m_stmt = nullptr;
    m_left = false;
    m_leftRow.clear();
    dropStream(mayWait);
}

void SqlCursor::dropStream(bool mayWait)
{
    if (!gone() && m_connection.StreamingCursor() == this)
        m_connection.SetStreamingCursor(nullptr);
    // Rows still on the server: the server is told (a PostgreSQL cursor closed, a MariaDB result
    // read off), which may wait on it.
    if (m_stream && m_stream->Streaming() && !gone())
        m_connection.DropStream(*m_stream, mayWait);
    m_stream.reset();
}

void SqlCursor::LeaveConnection(bool whole)
{
    if (!m_eof && !m_left) {
        m_leftRow.clear();
        for (int i = 0; i < FieldCount(); ++i)
            m_leftRow.append(GetFieldValue(i));
        m_left = true;
    }
    if (m_query)
        m_streamCount = m_query->size();
    else if (m_stream && !m_stream->Streaming())
        m_streamCount = int(std::min<qint64>(m_stream->Fetched(), INT_MAX));
    m_query.reset();
    m_stmt = nullptr;
    if (whole) {
        // Told by the connection itself as it goes: a stream ends as on Close.
        if (m_connection.StreamingCursor() == this)
            m_connection.SetStreamingCursor(nullptr);
        m_stream.reset();
    } else if (m_stream) {
        // A stream whose call waited may still be on the way out of that call: it only stops
        // talking to the server here, and goes with the cursor.
        m_stream->Forget();
    }
}

bool SqlCursor::Streaming() const
{
    return m_stream && m_stream->Streaming();
}

void SqlCursor::SettleStream()
{
    if (!m_stream)
        return;
    // The rest of the result may be long in coming: waited for off the main thread, and Stop
    // ends the wait (the rows that came are kept, the failure comes after them).
    m_connection.WaitOn([this] { m_stream->Settle(); }, true);
}

namespace
{

// A column the engine declares no type for (an expression, a view over one, a table column
// declared without type) holds whatever each row gives: its kind is the one that holds every
// row's value, read from a copy of the statement stepped through the whole result (whole
// numbers stay integers, a fraction anywhere makes the column a float, a text a text).
// ftUnknown for a column with a declared type or one that holds no value at all. lastStep: what
// the copy's last step gave (SQLITE_DONE when it ran through or was not run).
QList<TFieldType> undeclaredKinds(sqlite3_stmt *stmt, int *lastStep)
{
    const int count = sqlite3_column_count(stmt);
    QList<TFieldType> kinds(count, ftUnknown);
    QList<int> undeclared;
    for (int i = 0; i < count; ++i)
        if (!sqlite3_column_decltype(stmt, i))
            undeclared << i;
    // A statement that changes something is never run twice.
    if (undeclared.isEmpty() || !sqlite3_stmt_readonly(stmt))
        return kinds;
    char *sql = sqlite3_expanded_sql(stmt);
    if (!sql)
        return kinds;
    sqlite3_stmt *copy = nullptr;
    const int rc = sqlite3_prepare_v2(sqlite3_db_handle(stmt), sql, -1, &copy, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK || !copy) {
        sqlite3_finalize(copy);
        return kinds;
    }
    while ((*lastStep = sqlite3_step(copy)) == SQLITE_ROW) {
        for (const int i : undeclared) {
            TFieldType &kind = kinds[i];
            switch (sqlite3_column_type(copy, i)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(copy, i);
                const TFieldType whole = v < INT_MIN || v > INT_MAX ? ftLargeint : ftInteger;
                if (kind == ftUnknown || (kind == ftInteger && whole == ftLargeint))
                    kind = whole;
                break;
            }
            case SQLITE_FLOAT:
                if (kind == ftUnknown || kind == ftInteger || kind == ftLargeint)
                    kind = ftFloat;
                break;
            case SQLITE_TEXT:
                if (kind != ftBlob)
                    kind = ftString;
                break;
            case SQLITE_BLOB:
                kind = ftBlob;
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(copy);
    return kinds;
}

// The statement under a forward-only SQLite query whose values the driver keeps as they are
// stored (doubles as doubles); null otherwise.
sqlite3_stmt *sqliteStatement(const QSqlQuery &query)
{
    if (!query.driver() || query.driver()->dbmsType() != QSqlDriver::SQLite || !query.isForwardOnly() ||
        query.numericalPrecisionPolicy() != QSql::LowPrecisionDouble)
        return nullptr;
    return SqliteStatementOf(query);
}

// Rows read ahead when a stream counted as read opens, so that a short result is counted at once.
constexpr int kReadAheadRows = 1000;
constexpr qsizetype kReadAheadBytes = 256 * 1024;

} // namespace

// Callers show the number of rows before the rows come, as the driver's whole result gives it:
// the server counts them first. A statement it cannot count stays buffered.
bool SqlCursor::countFirst()
{
    QSqlQuery count(m_connection.Database());
    count.setForwardOnly(true);
    // Counting may take the server long: waited for off the main thread, and Stop ends the wait.
    m_connection.WaitOn([this, &count] {
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM (\n") + m_sql +
                       QStringLiteral("\n) AS kel_rows")) &&
            count.next())
            m_streamCount = count.value(0).toInt();
    });
    return m_streamCount >= 0;
}

void SqlCursor::countStream() const
{
    if (m_stream->Streaming()) {
        if (m_connection.StreamingCursor() == this)
            m_connection.SetStreamingCursor(nullptr);
        m_connection.WaitOn([this] { m_stream->Settle(); }, true);
    }
    // A result cut short (a failure, a Stop) has no count: the rows read are not all of it.
    m_streamCount = m_stream->Incomplete ? -1 : int(std::min<qint64>(m_stream->Fetched(), INT_MAX));
}

void SqlCursor::execute()
{
    leaveRows(true);
    releaseQuery();
    m_streamCount = -1;
    if (gone()) {
        m_eof = true;
        throw EDatabaseError(SqlConnection::Closed());
    }
    // A parameterless MariaDB SELECT streams from the server. A user's own statement is not run
    // twice (it may change something: a sequence, a variable), so it is never counted first.
    if (m_mayStream && m_params.isEmpty() && m_connection.Driver() == u"QMYSQL" && MySQLStreams(m_sql) &&
        (m_countMode == SqlRowCount::AsRead || countFirst())) {
        QSqlDatabase &db = m_connection.Database();
        m_connection.WaitOn([this, &db] { m_stream = OpenMySQLStream(db, m_sql); });
    } else if (m_mayStream && m_params.isEmpty() && PostgresStreams(m_connection, m_sql) &&
               (m_countMode == SqlRowCount::AsRead || countFirst())) {
        // PostgreSQL over ODBC: a server cursor read in batches. Opening it (its transaction, the
        // DECLARE, the first batch) waits off the main thread, and Stop ends that wait too.
        m_connection.WaitOn([this] { m_stream = OpenPostgresStream(m_connection, m_sql); }, true);
    }
    if (m_stream && m_countMode == SqlRowCount::AsRead) {
        const auto readAhead = [this] { m_stream->ReadAhead(kReadAheadRows, kReadAheadBytes); };
        if (m_connection.Driver() == u"QMYSQL") {
            m_connection.WaitOn(readAhead, true);
        } else {
            SqlStallWatch::Call call(m_connection.StallWatch());
            readAhead();
        }
    }
    if (!m_stream)
        m_streamCount = -1; // runs buffered: the driver's result counts
    if (m_stream) {
        m_connection.SetStreamingCursor(this);
        m_eof = !streamNext(1);
        m_moved = false;
        if (m_eof && m_stream->Error.isValid()) {
            const QSqlError error = m_stream->Error;
            dropStream();
            throw EDatabaseError(m_connection.NoteError(error));
        }
        // An empty result keeps its stream for the columns it describes.
        if (m_eof && m_connection.StreamingCursor() == this)
            m_connection.SetStreamingCursor(nullptr);
        SetState(dsBrowse);
        return;
    }
    auto query = std::make_unique<QSqlQuery>(m_connection.Database());
    m_connection.Exec(*query, m_sql, m_params, true);
    m_query = std::move(query);
    {
        SqlStallWatch::Call call(m_connection.StallWatch());
        m_eof = !m_query->next();
    }
    m_moved = false;
    if (m_eof && m_query->lastError().isValid()) {
        // The first row could not be read: the result did not open.
        const QSqlError error = m_query->lastError();
        m_query.reset();
        throw EDatabaseError(m_connection.NoteError(error));
    }
    // The driver stands on the first row; the following rows are stepped here.
    if (!m_eof) {
        m_stmt = sqliteStatement(*m_query);
        if (m_stmt)
            m_connection.AddSteppingCursor(this);
    }
    SetState(dsBrowse);
}

void SqlCursor::First()
{
    if (m_moved)
        execute();
}

void SqlCursor::Next()
{
    if (m_eof || (!m_query && !m_stream && !m_left))
        return;
    m_moved = true;
    if (gone()) {
        // The rows after the kept one cannot be read any more.
        m_eof = true;
        m_left = false;
        m_leftRow.clear();
        throw EDatabaseError(SqlConnection::Closed());
    }
    if (m_stmt) {
        nextStatementRow();
        return;
    }
    if (m_stream || (m_left && !m_query)) {
        nextStreamRow();
        return;
    }
    m_left = false;
    m_leftRow.clear();
    {
        SqlStallWatch::Call call(m_connection.StallWatch());
        m_eof = !m_query->next();
    }
    if (m_eof && m_query->lastError().isValid()) {
        const QString text = m_connection.NoteError(m_query->lastError());
        if (OnFetchError)
            OnFetchError(text);
    }
}

// Steps as the driver's own fetch does: the end resets the statement; a failure is the driver's
// "Unable to fetch row" with the engine's message and code.
void SqlCursor::nextStatementRow()
{
    int rc;
    {
        SqlStallWatch::Call call(m_connection.StallWatch());
        rc = sqlite3_step(m_stmt);
    }
    if (rc == SQLITE_ROW)
        return;
    m_eof = true;
    sqlite3_stmt *stmt = m_stmt;
    m_stmt = nullptr;
    m_connection.RemoveSteppingCursor(this);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return;
    }
    const QSqlError error = SqliteStepError(stmt, rc);
    const QString text = m_connection.NoteError(error);
    if (OnFetchError)
        OnFetchError(text);
}

// The stream's next row; its end lets the connection go, a failure is reported as the driver's.
void SqlCursor::nextStreamRow()
{
    m_left = false;
    m_leftRow.clear();
    if (!m_stream) {
        m_eof = true;
        return;
    }
    m_eof = !streamNext(kReadAheadRows);
    if (!m_eof)
        return;
    const QSqlError error = m_stream->Error;
    if (m_streamCount < 0)
        countStream();
    dropStream();
    if (error.isValid()) {
        const QString text = m_connection.NoteError(error);
        if (OnFetchError)
            OnFetchError(text);
    }
}

bool SqlCursor::streamNext(int batch)
{
    if (m_connection.Driver() == u"QMYSQL") {
        // Rows come from the server in batches read off the main thread, where a row whose bytes
        // came only in part is waited for too (and Stop can end that wait). PostgreSQL's batches
        // wait on their own.
        if (!m_stream->RowAhead())
            m_connection.WaitOn([this, batch] { m_stream->ReadAhead(batch, kReadAheadBytes); }, true);
        return m_stream->Next();
    }
    SqlStallWatch::Call call(m_connection.StallWatch());
    return m_stream->Next();
}

int SqlCursor::RecordCount() const
{
    if (m_query)
        return m_query->size();
    if (m_streamCount < 0 && m_stream && !gone())
        countStream();
    return m_streamCount;
}

bool SqlCursor::RecordCountKnown() const
{
    return m_query || m_streamCount >= 0 || !m_stream || !m_stream->Streaming() || gone();
}

void SqlCursor::FinishCount()
{
    if (!m_stream || m_streamCount >= 0 || gone())
        return;
    if (m_connection.StreamingCursor() == this)
        m_connection.SetStreamingCursor(nullptr);
    qint64 rows = -1;
    m_connection.WaitOn([this, &rows] { rows = m_stream->Finish(); }, true);
    m_streamCount = rows < 0 || rows > INT_MAX ? -1 : int(rows);
}

void SqlCursor::Close()
{
    leaveRows(true);
    if (m_query) {
        if (!gone())
            m_connection.SettleStream();
        m_query->finish();
    }
    m_query.reset();
    m_eof = true;
    TDataSet::Close();
}

// The value as the driver makes it of the statement's column.
void SqlCursor::LeaveStatement()
{
    if (!m_stmt && !m_stream)
        return;
    if (!m_eof) {
        m_leftRow.clear();
        for (int i = 0; i < FieldCount(); ++i)
            m_leftRow.append(GetFieldValue(i));
        m_left = true;
    }
    m_stmt = nullptr;
    dropStream();
}

QVariant SqlCursor::GetFieldValue(int index) const
{
    if (m_left)
        return m_leftRow.value(index);
    if (m_stream)
        return m_eof ? QVariant() : m_stream->Value(index);
    if (!m_stmt)
        return m_query ? m_query->value(index) : QVariant();
    if (index < 0 || index >= FieldCount())
        return {};
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, index)),
                          sqlite3_column_bytes(m_stmt, index));
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_stmt, index)),
                       sqlite3_column_bytes16(m_stmt, index) / qsizetype(sizeof(QChar)));
    }
}

TDataSet::PlainValue SqlCursor::FieldPlainValue(int index) const
{
    PlainValue v;
    if (!m_stmt || State() != dsBrowse || m_eof || index < 0 || index >= FieldCount())
        return v;
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        v.kind = PlainValue::Null;
        break;
    case SQLITE_INTEGER:
        v.kind = PlainValue::Integer;
        v.integer = sqlite3_column_int64(m_stmt, index);
        break;
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        const int size = sqlite3_column_bytes(m_stmt, index);
        // Any byte with its high bit set, eight at a time.
        quint64 high = 0;
        int i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, text + i, sizeof word);
            high |= word;
        }
        for (; i < size; ++i)
            high |= static_cast<unsigned char>(text[i]);
        if ((high & 0x8080808080808080ull) == 0) {
            v.kind = PlainValue::Ascii;
            v.text = text;
            v.size = size;
        }
        break;
    }
    default:
        break;
    }
    return v;
}

void SqlCursor::DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &)
{
    // A result row has no reliable key here, so only new rows are written.
    if (!insert)
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (gone())
        throw EDatabaseError(SqlConnection::Closed());
    QStringList names, marks;
    QList<QVariant> params;
    for (int i = 0; i < FieldCount(); ++i) {
        if (values.value(i).isNull())
            continue;
        names << m_connection.QuoteIdentifier(Fields(i)->FieldName());
        marks << QStringLiteral("?");
        params << values.value(i);
    }
    const QString table = m_connection.QuoteIdentifier(m_table);
    const QString sql =
        names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    m_connection.Execute(sql, params);
}
