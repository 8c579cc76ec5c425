// A forward-only cursor over a query result.
#include "sqlcursor.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "sqlcatalog.h"
#include "sqlconnection.h"

SqlCursor::SqlCursor(SqlConnection &connection, const QString &sql, const QList<QVariant> &params,
                     const QString &table)
    : m_connection(connection), m_sql(sql), m_params(params), m_table(table)
{
    execute();
    const QSqlRecord record = m_query->record();
    for (int i = 0; i < record.count(); ++i) {
        int size = 0;
        const TFieldType kind = connection.Catalog().ColumnKind(*m_query, i, &size);
        AddField(record.fieldName(i), kind, size, false);
    }
}

SqlCursor::~SqlCursor() = default;

void SqlCursor::execute()
{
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
    SetState(dsBrowse);
}

void SqlCursor::First()
{
    if (m_moved)
        execute();
}

void SqlCursor::Next()
{
    if (m_eof || !m_query)
        return;
    m_moved = true;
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

int SqlCursor::RecordCount() const
{
    return m_query ? m_query->size() : -1;
}

void SqlCursor::Close()
{
    if (m_query)
        m_query->finish();
    m_query.reset();
    m_eof = true;
    TDataSet::Close();
}

QVariant SqlCursor::GetFieldValue(int index) const
{
    return m_query->value(index);
}

void SqlCursor::DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &)
{
    // A result row has no reliable key here, so only new rows are written.
    if (!insert)
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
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
