// The model "NATIVE-SQLITE": SQLite files with real transactions; values bound as parameters.
#include <QFileInfo>
#include <QSqlQuery>

#include "kelsql.h"
#include "olog.h"
#include "rtlformat.h"
#include "rtlpaths.h"
#include "udbstatement.h"
#include "udbtools.h"

namespace
{

// SQLite stores dates and times as ISO texts and booleans as 1/0.
const BindStyle sqliteBinding{BindStyle::Booleans::Integer, false, false, true};

TMavFieldType fieldTypeOf(const SqlColumnInfo &c)
{
    TMavFieldType t = kft_string;
    // The auto-increment mark wins over the declared type, since Insert finds the identity field
    // by it. A type without a mapping is treated as a stream.
    if (c.AutoIncrement)
        return kft_autoinc;
    if (!MavFieldTypeOf(c.Type, t))
        return kft_stream;
    return t;
}

} // namespace

TMavSQLiteModel::TMavSQLiteModel(void *aOwner) : TMavSqlConnModel(aOwner) {}

void TMavSQLiteModel::raise(const QStringList &lines, const QString &message, TMavFields *record)
{
    // The text reads statement, engine message, then the record's fields, each part on new lines.
    // Callers pass the readable statement, not the one with placeholders. Abort raises, so control
    // does not come back.
    QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + message;
    if (record)
        text += QStringLiteral("\r\n") + FieldsText(record);
    Abort(text);
}

void TMavSQLiteModel::Open()
{
    // A second Open does nothing. A connection that is held but closed is replaced by a new one.
    if (m_connection && m_connection->IsOpen())
        return;
    const QString file = ToLocalPath(Alias.trimmed());
    if (file.isEmpty())
        Abort(QStringLiteral("No database file given"));
    // SQLite's name for a database in memory; there is no file to check.
    const bool memory = file == u":memory:";
    if (!memory) {
        const QFileInfo info(file);
        // SQLite would create a missing file, so a mistyped alias would open as a new, empty
        // database.
        if (!info.exists())
            Abort(Format(QStringLiteral("File %s does not exist"), {file}));
        if (info.isDir())
            Abort(Format(QStringLiteral("%s is a directory, not a database file"), {file}));
    }
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
    conn->SetDatabaseName(file);
    // The timeout is in milliseconds; a negative BusyTimeout becomes 0, which means no waiting.
    conn->SetConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, BusyTimeout)));
    try {
        // SQLite does not read the file's content on opening, so a bad file shows up only at the
        // query that follows.
        conn->Open();
        // Proves the file is a database and readable now (not locked, not damaged).
        conn->Execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const EDatabaseError &e) {
        conn.reset();
        Abort(e.Message());
    }
    // Reached only after both steps worked, so a failed Open leaves the model's former state
    // alone.
    adoptConnection(std::move(conn));
}

void TMavSQLiteModel::ExecSQL_(TStringList *aSQL)
{
    // The handler gets the list itself before it is joined, so changes it makes to the lines are
    // executed.
    if (OnCommand)
        OnCommand(this, aSQL);
    // Line breaks are kept so that a "--" comment ends with its own line.
    const QString sql = aSQL->toQStringList().join(QLatin1Char('\n'));
    try {
        connection().Execute(sql);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
}

int TMavSQLiteModel::GetDBIdent(const QString &aTable)
{
    try {
        return int(connection().LastInsertId(aTable));
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
}

void TMavSQLiteModel::DropTable(const QString &aTable)
{
    // A table name cannot be bound as a parameter, so it goes into the text quoted.
    const QString sql = QStringLiteral("DROP TABLE ") + QuoteName(aTable);
    try {
        connection().Execute(sql);
    } catch (const EDatabaseError &e) {
        raise({sql}, e.Message());
    }
}

QString TMavSQLiteModel::QuoteName(const QString &aName)
{
    return QuoteIdentifier(aName, u'"');
}

void TMavSQLiteModel::Select(TMavSelector *aSelector)
{
    TMavDBModel::Select(aSelector);
    BoundStatement st(this, sqliteBinding);
    try {
        // A value that does not convert stops the select before anything is sent; the error shows
        // the lines built so far and the Where record.
        st.addSelect(aSelector);
    } catch (const EConvertError &e) {
        raise(st.shown, e.Message(), aSelector->Where.get());
    }
    // Logged before it runs, so a select that the engine refuses is in the log too.
    st.log(Log, lt_dbselect);
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = connection().OpenCursor(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, e.Message());
    }
    // FetchRows works on the DataSet set here, so this order is fixed.
    takeResult(aSelector, std::move(cursor), MavFieldTypeOf);
    FetchRows(aSelector);
}

const TMavSQLiteModel::InsertText &TMavSQLiteModel::insertText(const QString &aTable,
                                                               const QList<TMavField *> &aColumns)
{
    // An entry fits only when the table and the column names match in the same order: (A, B) and
    // (B, A) are kept as two texts. The returned reference is good only until the next call, which
    // may drop or move entries.
    for (const InsertText &kept : m_insertTexts) {
        if (kept.table != aTable || kept.names.size() != aColumns.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < aColumns.size() && same; ++i)
            same = kept.names[i] == aColumns[i]->Name();
        if (same)
            return kept;
    }
    InsertText text;
    text.table = aTable;
    QStringList names, marks, shownMarks;
    for (TMavField *f : aColumns) {
        text.names << f->Name();
        names << QuoteName(f->Name());
        marks << QStringLiteral("?");
        shownMarks << QLatin1Char(':') + f->Name();
    }
    // Two texts grow side by side. For table T with columns A and B, the one to run ends in (?,
    // ?), and the one for logs and errors ends in (:A, :B).
    BoundStatement st(this, sqliteBinding);
    st.add(QStringLiteral("INSERT INTO ") + QuoteName(aTable), QStringLiteral("INSERT INTO ") + aTable);
    // SQLite takes no empty column list, so a row without values needs its own form.
    if (names.isEmpty()) {
        st.lines.last() += QStringLiteral(" DEFAULT VALUES");
    } else {
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + text.names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    text.lines = st.lines;
    text.shown = st.shown;
    text.sql = st.sql();
    // The entry added first goes, however often it was used, which keeps the list at 32 at most.
    if (m_insertTexts.size() >= 32)
        m_insertTexts.erase(m_insertTexts.begin());
    m_insertTexts.push_back(std::move(text));
    return m_insertTexts.back();
}

void TMavSQLiteModel::Insert(TMavFields *aFields, const QString &aTable)
{
    // Keys a trigger fills come back with the insert itself.
    const QStringList returned = returnedColumns(aFields);
    // Zero means no key is known yet; the check at the end of the method depends on it.
    LastIdent = 0;
    TMavField *identity = nullptr;
    for (TMavField *f : *aFields)
        if (f->FieldType() == kft_autoinc) {
            // Only the first auto-increment field counts as the identity.
            identity = f;
            break;
        }
    int before = 0;
    // Asks for a key ahead of the insert. It is used only when the identity field is null and the
    // key is above 0.
    if (identity)
        before = BeforeIdent(aTable, identity->Name());
    BoundStatement st(this, sqliteBinding);
    QList<TMavField *> columns;
    columns.reserve(aFields->Count());
    st.params.reserve(aFields->Count());
    try {
        for (TMavField *f : *aFields) {
            // Fields whose type number is 10 or higher take no part in the insert.
            if (f->FieldType() >= 10)
                continue;
            QVariant value;
            // A null identity with before at 42 is bound as 42. Other null fields are left out, so
            // that the column's default applies. An identity that already has a value keeps it.
            if (f == identity && f->GetIsNull() && before > 0)
                value = before;
            else if (f->GetIsNull())
                continue;
            else
                value = st.paramOf(f);
            // Column and value are added together, because the nth placeholder takes the nth
            // parameter.
            columns << f;
            st.params << value;
        }
    } catch (const EConvertError &e) {
        raise({QStringLiteral("INSERT INTO ") + aTable}, e.Message(), aFields);
    }
    // The text of this table and column list is built once (a save inserts many alike rows).
    const InsertText &text = insertText(aTable, columns);
    st.lines = text.lines;
    st.shown = text.shown;
    // A copy, because the kept text is shared with inserts that return nothing and must not gain
    // the clause added below.
    QString sql = text.sql;
    if (!returned.isEmpty()) {
        QStringList quoted;
        for (const QString &name : returned)
            quoted << QuoteName(name);
        sql += QStringLiteral(" RETURNING ") + quoted.join(QStringLiteral(", "));
        st.shown.last() += QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));
    }
    st.log(Log, lt_dbinsert);
    try {
        if (returned.isEmpty()) {
            connection().Execute(sql, st.params);
        } else {
            // The query lives only in this block, so its statement is finished before the identity
            // steps that follow.
            QSqlQuery q(connection().Database());
            connection().Exec(q, sql, st.params, true);
            if (q.next())
                takeReturned(aFields, returned, q, 0);
        }
    } catch (const EDatabaseError &e) {
        raise(st.shown, e.Message(), aFields);
    }
    if (identity)
        AfterIdent(aTable, identity->Name());
    // Falls back to the engine's last id when AfterIdent was not called or left no key.
    if (LastIdent < 1)
        LastIdent = GetDBIdent(aTable);
}

void TMavSQLiteModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BoundStatement st(this, sqliteBinding);
    try {
        // With nothing to update no statement is run, and RowsAffected keeps its earlier value.
        if (!st.addUpdate(aFields, aWhere, aTable))
            return;
    } catch (const EConvertError &e) {
        raise(st.shown, e.Message(), aFields);
    }
    st.log(Log, lt_dbupdate);
    try {
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, e.Message(), aFields);
    }
}

void TMavSQLiteModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BoundStatement st(this, sqliteBinding);
    st.add(QStringLiteral("DELETE FROM ") + QuoteName(aTable), QStringLiteral("DELETE FROM ") + aTable);
    try {
        // The conditions add their values to st.params in the order of their placeholders, so the
        // statement and its parameters must be passed on together.
        st.addWhere(aWhere);
    } catch (const EConvertError &e) {
        raise(st.shown, e.Message(), aWhere);
    }
    st.log(Log, lt_dbdelete);
    try {
        // A delete that matches no row is not an error in SQLite; the caller sees it as a count of
        // 0.
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.shown, e.Message(), aWhere);
    }
}

std::unique_ptr<TMavFields> TMavSQLiteModel::GetTableFields(const QString &aTable)
{
    QList<SqlColumnInfo> columns;
    try {
        columns = connection().Catalog().Columns(connection(), aTable);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    // A float column of length 10 and scale 2 gets scale 2; one of length 0, or a column of
    // another type, gets -1.
    for (const SqlColumnInfo &c : columns)
        // A number declared with a length is fixed-point: "NUMERIC(10,2)".
        fields->AddField(c.Name, fieldTypeOf(c), {}, TMavKeepCase{})
            ->SetScale(c.Type == ftFloat && c.Length > 0 ? c.Scale : -1);
    return fields;
}

void TMavSQLiteModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    // Both lists are read before aProperties is touched, so a failure leaves it as it was.
    try {
        columns = connection().Catalog().Columns(connection(), aTable);
        indexes = connection().Catalog().Indexes(connection(), aTable);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    aProperties->SetTableName(aTable);
    aProperties->Fields->Clear();
    for (const SqlColumnInfo &c : columns) {
        TMavTableField *f = aProperties->Fields->AddField(c.Name, fieldTypeOf(c), c.Length, c.Scale);
        f->SetNull(c.NotNull);
    }
    aProperties->Indexes->Clear();
    for (const SqlIndexInfo &ix : indexes) {
        // The flags are independent, so a primary index can also be marked unique.
        TIndexOptions options;
        if (ix.Primary)
            options.Include(ixPrimary);
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, aTable, options);
        // The columns keep the catalog's order, which matters for an index over several columns.
        for (const QString &column : ix.Columns)
            index->Add(column);
    }
}
