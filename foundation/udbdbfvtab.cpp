// SQLite virtual tables over dBase files: the module "dbf" that a directory alias of the BDE
// models attaches, one table per dBase file, with transactions undone record by record.
#include "udbdbfvtab.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include <sqlite3.h>

#include "dbf.h"
#include "rtl.h"
#include "udbpdxvtab.h"

namespace
{

struct DbfTable {
    sqlite3_vtab base{};
    QString file;
    QString problem; // why the file cannot be read; every use fails with it
    QList<TDbfDataType> types;
    // Open from the first change of a transaction to its end, so a statement that changes many
    // records opens the file once and other programs cannot write in between.
    std::unique_ptr<TDbf> writer;
    // What a rollback needs, per frame: the transaction (frame 0) and each savepoint opened in
    // it (a failing statement rolls back to its own). A frame keeps the record count when it
    // began and the first bytes (and memo texts) of every record changed since.
    struct OldRecord {
        QByteArray bytes;
        QVariantList memos;
    };
    struct Frame {
        int level = -1; // savepoint level; -1 for the transaction
        qint64 count = 0;
        std::map<qint64, OldRecord> records;
    };
    std::vector<Frame> frames;
    // The columns while the table is declared: name and declared type.
    std::vector<std::pair<QString, QString>> columns;
};

struct DbfCursor {
    sqlite3_vtab_cursor base{};
    std::unique_ptr<TDbf> dbf;
};

int fail(sqlite3_vtab *vtab, const QString &message)
{
    return VtabFail(vtab, message);
}

QString sqlArgument(const char *arg)
{
    return VtabArgument(arg);
}

QString quotedSqlName(const QString &name)
{
    return VtabQuotedName(name);
}

// The declared type of a dBase column; the SQL catalog reads the column kind back from it.
QString declaredType(const TDbfFieldDef &def)
{
    switch (def.DataType) {
    case TDbfDataType::String:
        return QStringLiteral("CHAR(%1)").arg(def.Size);
    case TDbfDataType::SmallInt:
        return QStringLiteral("SMALLINT");
    case TDbfDataType::Integer:
        return QStringLiteral("INTEGER");
    case TDbfDataType::LargeInt:
        return QStringLiteral("BIGINT");
    case TDbfDataType::Float:
        return QStringLiteral("NUMERIC(%1,%2)").arg(def.Size).arg(def.Precision);
    case TDbfDataType::Boolean:
        return QStringLiteral("BOOLEAN");
    case TDbfDataType::Date:
        return QStringLiteral("DATE");
    case TDbfDataType::DateTime:
        return QStringLiteral("DATETIME");
    case TDbfDataType::Memo:
        return QStringLiteral("TEXT");
    case TDbfDataType::AutoInc:
        return QStringLiteral("AUTOINC");
    case TDbfDataType::Blob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("CHAR(%1)").arg(def.Size);
    }
}

// Reads the table's field descriptors into its columns; answers why they cannot serve as the
// table's columns (naming the file), empty when they can.
QString describe(DbfTable &table)
{
    try {
        TDbf dbf;
        dbf.FileName = table.file;
        dbf.ReadOnly = true;
        dbf.Open();
        const QString twice = DbfRepeatedField(dbf.FieldDefs);
        if (!twice.isEmpty())
            return QStringLiteral("%1: the field %2 is there twice").arg(table.file, twice);
        for (const TDbfFieldDef &def : dbf.FieldDefs) {
            table.types << def.DataType;
            table.columns.push_back({def.Name, declaredType(def)});
        }
    } catch (const Exception &e) {
        return e.Message().contains(table.file) ? e.Message()
                                                : QStringLiteral("%1: %2").arg(table.file, e.Message());
    }
    if (table.columns.empty())
        return QStringLiteral("%1: the table has no fields").arg(table.file);
    return {};
}

// argv: module, database, table, then 'file'.
int connectTable(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("dbf: the table file is missing");
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<DbfTable>();
    table->file = sqlArgument(argv[3]);
    table->problem = describe(*table);
    QStringList columns;
    for (const auto &[name, type] : std::as_const(table->columns))
        columns << quotedSqlName(name) + u' ' + type;
    int rc = SQLITE_ERROR;
    if (table->problem.isEmpty()) {
        rc = sqlite3_declare_vtab(
            db, (QStringLiteral("CREATE TABLE x(") + columns.join(QStringLiteral(", ")) + u')')
                    .toUtf8()
                    .constData());
        if (rc != SQLITE_OK)
            table->problem = QStringLiteral("%1: the fields cannot be read (%2)")
                                 .arg(table->file, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    if (!table->problem.isEmpty()) {
        // listed all the same: the directory opens, and the table tells why it cannot be read
        table->types.clear();
        rc = sqlite3_declare_vtab(db, "CREATE TABLE x(\"?\")");
    }
    if (rc != SQLITE_OK)
        return rc;
    table->columns.clear();
    *out = &table.release()->base;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    try {
        if (table->writer)
            table->writer->Close();
    } catch (const std::exception &) {
    }
    sqlite3_free(vtab->zErrMsg);
    delete table;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    const auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->problem.isEmpty())
        return fail(vtab, table->problem);
    info->estimatedCost = 1e6; // a full scan; SQLite applies the conditions
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->problem.isEmpty())
        return fail(vtab, table->problem);
    auto cursor = std::make_unique<DbfCursor>();
    try {
        cursor->dbf = std::make_unique<TDbf>();
        cursor->dbf->FileName = table->file;
        cursor->dbf->ReadOnly = true; // reading never rewrites the header
        cursor->dbf->Open();
    } catch (const Exception &e) {
        return fail(vtab, e.Message());
    }
    *out = &cursor.release()->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<DbfCursor *>(cursor);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor *base, int, const char *, int, sqlite3_value **)
{
    auto *cursor = reinterpret_cast<DbfCursor *>(base);
    try {
        cursor->dbf->First();
    } catch (const Exception &e) {
        return fail(base->pVtab, e.Message());
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<DbfCursor *>(base);
    try {
        cursor->dbf->Next();
    } catch (const Exception &e) {
        return fail(base->pVtab, e.Message());
    }
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    return reinterpret_cast<DbfCursor *>(base)->dbf->Eof();
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    // An UPDATE that leaves the column alone needs no value (nor a memo read).
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto *cursor = reinterpret_cast<DbfCursor *>(base);
    try {
        VtabResult(ctx, cursor->dbf->FieldValue(i));
    } catch (const Exception &e) {
        return fail(base->pVtab, e.Message());
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    *out = reinterpret_cast<DbfCursor *>(base)->dbf->PhysicalRecNo() + 1;
    return SQLITE_OK;
}

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// An SQL value for a dBase column of the type; EConvertError for a value the column cannot take.
QVariant fromSql(sqlite3_value *value, TDbfDataType type, const QString &columnName)
{
    const int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL)
        return {};
    auto refuse = [&](const char *what) -> QVariant {
        throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for the field %3")
                                .arg(valueText(value), QString::fromLatin1(what), columnName));
    };
    switch (type) {
    case TDbfDataType::SmallInt:
    case TDbfDataType::Integer:
    case TDbfDataType::LargeInt:
    case TDbfDataType::AutoInc:
        if (kind == SQLITE_INTEGER)
            return qlonglong(sqlite3_value_int64(value));
        if (kind == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        return valueText(value).trimmed();
    case TDbfDataType::Float:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        return valueText(value).trimmed();
    case TDbfDataType::Boolean: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_double(value) != 0;
        const QString t = valueText(value).trimmed().toUpper();
        if (t == u"T" || t == u"TRUE" || t == u"Y" || t == u"YES" || t == u"1")
            return true;
        if (t == u"F" || t == u"FALSE" || t == u"N" || t == u"NO" || t == u"0")
            return false;
        if (t.isEmpty())
            return {};
        return refuse("logical");
    }
    case TDbfDataType::Date:
    case TDbfDataType::DateTime: {
        const QString t = valueText(value).trimmed();
        if (t.isEmpty())
            return {};
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        if (kind != SQLITE_TEXT || !dt.isValid())
            return refuse("date (yyyy-mm-dd)");
        if (type == TDbfDataType::Date)
            return dt.date();
        return dt;
    }
    case TDbfDataType::Blob:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return valueText(value);
    }
}

// Starts the changes of a transaction: the writer and the rollback journal.
void beginWrite(DbfTable *table)
{
    if (table->writer)
        return;
    auto writer = std::make_unique<TDbf>();
    writer->FileName = table->file;
    writer->Open();
    writer->SetShowDeleted(true);
    table->frames.assign(1, DbfTable::Frame{-1, writer->DbfFile()->RecordCount(), {}});
    table->writer = std::move(writer);
}

void endWrite(DbfTable *table)
{
    table->frames.clear();
    std::unique_ptr<TDbf> writer = std::move(table->writer);
    if (writer)
        writer->Close(); // writes the header when the table changed
}

// Puts every record changed since the frame began back as it was; records appended since are
// marked deleted (a dBase file does not shrink).
void undoFrame(DbfTable *table, DbfTable::Frame &frame)
{
    TDbf *dbf = table->writer.get();
    if (!dbf)
        return;
    TDbfFile *file = dbf->DbfFile();
    QList<int> memoColumns;
    for (int i = 0; i < table->types.size(); ++i)
        if (table->types[i] == TDbfDataType::Memo)
            memoColumns << i;
    for (const auto &[recNo, old] : frame.records) {
        file->WriteRecord(recNo, old.bytes.constData());
        if (memoColumns.isEmpty())
            continue;
        // a memo rewritten in place holds the new text under the old block number
        dbf->GotoBookmark(recNo);
        dbf->Edit();
        for (int k = 0; k < memoColumns.size(); ++k)
            dbf->Fields(memoColumns[k])->SetAsVariant(old.memos.value(k));
        dbf->Post();
    }
    QByteArray record(file->RecordSize, ' ');
    for (qint64 n = frame.count; n < file->RecordCount(); ++n) {
        file->ReadRecord(n, record.data());
        record[0] = '*';
        file->WriteRecord(n, record.constData());
    }
    frame.records.clear();
    frame.count = file->RecordCount();
}

// Keeps the state of a record before its first change in every open frame.
void remember(DbfTable *table, qint64 recNo)
{
    TDbf *dbf = table->writer.get();
    std::optional<DbfTable::OldRecord> old;
    for (DbfTable::Frame &frame : table->frames) {
        if (recNo >= frame.count || frame.records.count(recNo))
            continue;
        if (!old) {
            old.emplace();
            old->bytes = QByteArray(dbf->DbfFile()->RecordSize, ' ');
            dbf->DbfFile()->ReadRecord(recNo, old->bytes.data());
            for (int i = 0; i < table->types.size(); ++i)
                if (table->types[i] == TDbfDataType::Memo)
                    old->memos << dbf->FieldValue(i);
        }
        frame.records.emplace(recNo, *old);
    }
}

int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *newRowid)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->problem.isEmpty())
        return fail(vtab, table->problem);
    try {
        beginWrite(table);
        TDbf &dbf = *table->writer;
        const bool insert = argc > 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (!insert) {
            const qint64 recNo = sqlite3_value_int64(argv[0]) - 1;
            if (argc > 1 && sqlite3_value_int64(argv[1]) != recNo + 1)
                return fail(vtab, QStringLiteral("The record number of a dBase record cannot change"));
            dbf.GotoBookmark(recNo);
            remember(table, recNo);
            if (argc == 1) {
                dbf.Delete();
                return SQLITE_OK;
            }
            dbf.Edit();
        } else {
            dbf.Append();
        }
        for (int i = 0; i + 2 < argc && i < table->types.size(); ++i) {
            if (!insert && sqlite3_value_nochange(argv[i + 2]))
                continue;
            TField *field = dbf.Fields(i);
            field->SetAsVariant(fromSql(argv[i + 2], table->types[i], field->FieldName()));
        }
        try {
            dbf.Post();
        } catch (...) {
            dbf.Cancel();
            throw;
        }
        if (insert) {
            // readers opened later in the transaction see the new record
            dbf.DbfFile()->WriteHeader();
            *newRowid = dbf.PhysicalRecNo() + 1;
        }
    } catch (const Exception &e) {
        return fail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int beginTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->problem.isEmpty())
        return fail(vtab, table->problem);
    try {
        beginWrite(table);
    } catch (const Exception &e) {
        return fail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int commitTable(sqlite3_vtab *vtab)
{
    try {
        endWrite(reinterpret_cast<DbfTable *>(vtab));
    } catch (const Exception &e) {
        return fail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int rollbackTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    try {
        if (!table->frames.empty())
            undoFrame(table, table->frames.front());
        endWrite(table);
    } catch (const Exception &e) {
        table->writer.reset();
        return fail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->writer)
        return SQLITE_OK;
    VtabDropFrames(table->frames, level);
    table->frames.push_back(DbfTable::Frame{level, table->writer->DbfFile()->RecordCount(), {}});
    return SQLITE_OK;
}

int release(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    // the outer frames already hold what the released ones did
    VtabDropFrames(table->frames, level);
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->writer || table->frames.empty())
        return SQLITE_OK;
    // the oldest frame begun at or after the savepoint holds every change made since it
    const size_t k = VtabRollbackFrame(table->frames, level);
    try {
        undoFrame(table, table->frames[k]);
    } catch (const Exception &e) {
        return fail(vtab, e.Message());
    }
    table->frames.resize(k + 1);
    if (k > 0)
        table->frames[k].level = level;
    return SQLITE_OK;
}

sqlite3_module &dbfModule()
{
    static sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 2;
        m.xCreate = connectTable;
        m.xConnect = connectTable;
        m.xBestIndex = bestIndex;
        m.xDisconnect = disconnectTable;
        m.xDestroy = disconnectTable;
        m.xOpen = openCursor;
        m.xClose = closeCursor;
        m.xFilter = filter;
        m.xNext = next;
        m.xEof = eof;
        m.xColumn = column;
        m.xRowid = rowid;
        m.xUpdate = update;
        m.xBegin = beginTable;
        m.xCommit = commitTable;
        m.xRollback = rollbackTable;
        m.xSavepoint = savepoint;
        m.xRelease = release;
        m.xRollbackTo = rollbackTo;
        return m;
    }();
    return module;
}

// Refuses schema changes of the in-memory database: a table created there would vanish with
// the connection, and a dropped one would come back on the next opening.
int authorize(void *aux, int action, const char *, const char *, const char *database, const char *)
{
    auto *dir = static_cast<BdeDbfDirectory *>(aux);
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        if (dir->Attaching || (database && qstrcmp(database, "main") != 0))
            return SQLITE_OK;
        dir->Refused = true;
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

} // namespace

bool BdeTableNameBefore(const QString &a, const QString &b)
{
    if (const int c = a.compare(b, Qt::CaseInsensitive); c != 0)
        return c < 0;
    if ((a == a.toLower()) != (b == b.toLower()))
        return a == a.toLower();
    return a < b;
}

const BdeDirectoryTable *BdeDbfDirectory::Find(const QString &aName) const
{
    if (const auto it = Tables.constFind(aName); it != Tables.constEnd())
        return &*it;
    const BdeDirectoryTable *found = nullptr;
    for (auto it = Tables.constBegin(); it != Tables.constEnd(); ++it)
        if (it.key().compare(aName, Qt::CaseInsensitive) == 0 &&
            (!found || it->SqlName.compare(aName, Qt::CaseInsensitive) == 0))
            found = &*it; // the one SQL reaches by that name
    return found;
}

QString DbfRepeatedField(const QList<TDbfFieldDef> &defs)
{
    QSet<QString> names;
    for (const TDbfFieldDef &def : defs) {
        // SQL compares column names without case
        const QString key = def.Name.toLower();
        if (names.contains(key))
            return def.Name;
        names.insert(key);
    }
    return {};
}

int VtabFail(sqlite3_vtab *vtab, const QString &message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

QString VtabArgument(const char *arg)
{
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

QString VtabQuotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void VtabResult(sqlite3_context *ctx, const QVariant &v)
{
    auto resultText = [ctx](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        sqlite3_result_int64(ctx, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_result_double(ctx, v.toDouble());
        break;
    case QMetaType::QDate:
        resultText(v.toDate().toString(Qt::ISODate));
        break;
    case QMetaType::QTime:
        resultText(v.toTime().toString(QStringLiteral("HH:mm:ss")));
        break;
    case QMetaType::QDateTime:
        resultText(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        resultText(v.toString());
        break;
    }
}

void AttachDbfDirectory(sqlite3 *db, BdeDbfDirectory &dir, bool paradox)
{
    if (sqlite3_create_module(db, "dbf", &dbfModule(), nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(db)));
    if (paradox)
        RegisterPdxModule(db);
    sqlite3_set_authorizer(db, authorize, &dir);
    QStringList patterns{QStringLiteral("*.dbf")};
    if (paradox)
        patterns << QStringLiteral("*.db");
    QFileInfoList files = QDir(dir.Path).entryInfoList(patterns, QDir::Files, QDir::Name);
    // twins in letter case side by side, the lower-case one first; ".db" before ".dbf"
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return BdeTableNameBefore(a.completeBaseName(), b.completeBaseName());
    });
    QSet<QString> taken;                 // SQL names and own names, lower-cased
    QHash<QString, QSet<QString>> twins; // own names by their lower-cased name
    for (const QFileInfo &info : files) {
        taken.insert(info.completeBaseName().toLower());
        twins[info.completeBaseName().toLower()].insert(info.completeBaseName());
    }
    dir.Attaching = true;
    for (const QFileInfo &info : files) {
        const bool isParadox = info.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
        const QString name = info.completeBaseName();
        if (dir.Tables.contains(name))
            continue; // a dBase table beside a Paradox table of the same name
        // Twins in letter case: SQL takes names without case, so none of them keeps its bare
        // name (a statement would reach the first of them whichever it named).
        QString sqlName = name;
        if (twins.value(name.toLower()).size() > 1) {
            for (int n = 1; taken.contains(sqlName.toLower()); ++n)
                sqlName = name + u'~' + QString::number(n);
            taken.insert(sqlName.toLower());
        }
        try {
            BdeAttachTable(db, dir, name, BdeDirectoryTable{info.absoluteFilePath(), sqlName, isParadox});
        } catch (...) {
            dir.Attaching = false;
            throw;
        }
    }
    dir.Attaching = false;
}

namespace
{

// Runs one statement of our own past the authorizer.
void execOwn(sqlite3 *db, BdeDbfDirectory &dir, const QString &sql, const QString &what)
{
    const bool attaching = dir.Attaching;
    dir.Attaching = true;
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    dir.Attaching = attaching;
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        Abort(QStringLiteral("%1: %2").arg(what, message));
    }
}

} // namespace

void BdeAttachTable(sqlite3 *db, BdeDbfDirectory &dir, const QString &aName, const BdeDirectoryTable &aTable)
{
    const QString sql = QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2('%3')")
                            .arg(quotedSqlName(aTable.SqlName),
                                 aTable.Paradox ? QStringLiteral("pdx") : QStringLiteral("dbf"),
                                 QString(aTable.File).replace(u'\'', QStringLiteral("''")));
    execOwn(db, dir, sql, aTable.File);
    dir.Tables.insert(aName, aTable);
}

void BdeDetachTable(sqlite3 *db, BdeDbfDirectory &dir, const QString &aName)
{
    const auto it = dir.Tables.constFind(aName);
    if (it == dir.Tables.constEnd())
        return;
    execOwn(db, dir, QStringLiteral("DROP TABLE ") + quotedSqlName(it->SqlName), it->File);
    dir.Tables.remove(aName);
}
