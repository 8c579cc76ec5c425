// BDE models: ODBC data sources through QODBC, directories of dBase tables through SQLite
// virtual tables over TDbf.
#include "udbbde.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>

#include <map>
#include <optional>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include "dbf.h"
#include "inifile.h"
#include "kelsql.h"
#include "olog.h"
#include "rtl.h"
#include "udbstatement.h"
#include "uscreen.h"

QString GBdeConfigFile;

// What the model, the authorizer and the attach step of one directory alias share; the model
// closes the connection before it lets go of it.
struct BdeDbfDirectory {
    QString Path;
    // The table files attached, by lower-cased table name; Paradox tables apart.
    QHash<QString, QString> Files;
    QHash<QString, QString> Paradox;
    // Our own CREATE VIRTUAL TABLE statements pass the authorizer.
    bool Attaching = false;
    // The last statement tried to change the schema and was refused.
    bool Refused = false;
};

namespace
{

const QString CrLf = QStringLiteral("\r\n");

struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

const TMavModelRegistrar bdeRegistrar(QStringLiteral("BDE"),
                                      [](void *owner) { return std::make_unique<TMavBdeModel>(owner); });
const TMavModelRegistrar pdxRegistrar(QStringLiteral("BDE-PDX"),
                                      [](void *owner) { return std::make_unique<TMavBdePdxModel>(owner); });

// ---------------------------------------------------------------------------------------------
// Virtual tables over dBase files

struct DbfTable {
    sqlite3_vtab base{};
    QString file;
    bool paradox = false;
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
};

struct DbfCursor {
    sqlite3_vtab_cursor base{};
    std::unique_ptr<TDbf> dbf;
};

int fail(sqlite3_vtab *vtab, const QString &message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

QString paradoxMessage(const QString &file)
{
    return QStringLiteral("%1 is a Paradox table; Paradox tables cannot be read here").arg(file);
}

QString sqlArgument(const char *arg)
{
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

QString quotedSqlName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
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

// argv: module, database, table, then 'file' and 'kind' (dbf or paradox).
int connectTable(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 5) {
        *err = sqlite3_mprintf("dbf: the table file is missing");
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<DbfTable>();
    table->file = sqlArgument(argv[3]);
    table->paradox = sqlArgument(argv[4]) == u"paradox";
    QStringList columns;
    if (table->paradox) {
        columns << QStringLiteral("\"?\"");
    } else {
        try {
            TDbf dbf;
            dbf.FileName = table->file;
            dbf.ReadOnly = true;
            dbf.Open();
            for (const TDbfFieldDef &def : dbf.FieldDefs) {
                table->types << def.DataType;
                columns << quotedSqlName(def.Name) + u' ' + declaredType(def);
            }
        } catch (const Exception &e) {
            *err = sqlite3_mprintf("%s", e.Message().toUtf8().constData());
            return SQLITE_ERROR;
        }
        if (columns.isEmpty()) {
            *err = sqlite3_mprintf("%s: the table has no fields", table->file.toUtf8().constData());
            return SQLITE_ERROR;
        }
    }
    const QByteArray schema =
        (QStringLiteral("CREATE TABLE x(") + columns.join(QStringLiteral(", ")) + u')').toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK)
        return rc;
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
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (table->paradox)
        return fail(vtab, paradoxMessage(table->file));
    info->estimatedCost = 1e6; // a full scan; SQLite applies the conditions
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (table->paradox)
        return fail(vtab, paradoxMessage(table->file));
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

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    // An UPDATE that leaves the column alone needs no value (nor a memo read).
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto *cursor = reinterpret_cast<DbfCursor *>(base);
    QVariant v;
    try {
        v = cursor->dbf->FieldValue(i);
    } catch (const Exception &e) {
        return fail(base->pVtab, e.Message());
    }
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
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
        resultText(ctx, v.toDate().toString(Qt::ISODate));
        break;
    case QMetaType::QDateTime:
        resultText(ctx, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        resultText(ctx, v.toString());
        break;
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
    if (table->paradox)
        return fail(vtab, paradoxMessage(table->file));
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
    if (table->paradox)
        return SQLITE_OK;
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
    while (table->frames.size() > 1 && table->frames.back().level >= level)
        table->frames.pop_back();
    table->frames.push_back(DbfTable::Frame{level, table->writer->DbfFile()->RecordCount(), {}});
    return SQLITE_OK;
}

int release(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    // the outer frames already hold what the released ones did
    while (table->frames.size() > 1 && table->frames.back().level >= level)
        table->frames.pop_back();
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<DbfTable *>(vtab);
    if (!table->writer || table->frames.empty())
        return SQLITE_OK;
    // the oldest frame begun at or after the savepoint holds every change made since it
    size_t k = 1;
    while (k < table->frames.size() && table->frames[k].level < level)
        ++k;
    if (k == table->frames.size())
        k = 0; // the table joined the transaction after the savepoint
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

sqlite3 *sqliteHandle(SqlConnection &connection)
{
    // Qt's QSQLITE driver links the system's libsqlite3, the library linked here.
    const QVariant handle =
        connection.Database().driver() ? connection.Database().driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        Abort(QStringLiteral("dBase tables need an SQLite connection"));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        Abort(QStringLiteral("dBase tables need an open SQLite connection"));
    return db;
}

// Adds one virtual table per dBase table of the directory (and, for the STANDARD driver, one
// that refuses every use per Paradox table). EAbort naming the file that cannot be attached.
void attachDirectory(SqlConnection &connection, BdeDbfDirectory &dir, bool paradox)
{
    sqlite3 *db = sqliteHandle(connection);
    if (sqlite3_create_module(db, "dbf", &dbfModule(), nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_set_authorizer(db, authorize, &dir);
    QStringList patterns{QStringLiteral("*.dbf")};
    if (paradox)
        patterns << QStringLiteral("*.db");
    const QFileInfoList files =
        QDir(dir.Path).entryInfoList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
    dir.Attaching = true;
    for (const QFileInfo &info : files) {
        const bool isParadox = info.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
        const QString name = info.completeBaseName();
        if (dir.Files.contains(name.toLower()) || dir.Paradox.contains(name.toLower()))
            continue; // the same table name in another case
        const QString sql = QStringLiteral("CREATE VIRTUAL TABLE %1 USING dbf('%2', '%3')")
                                .arg(quotedSqlName(name),
                                     QString(info.absoluteFilePath()).replace(u'\'', QStringLiteral("''")),
                                     isParadox ? QStringLiteral("paradox") : QStringLiteral("dbf"));
        char *err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            dir.Attaching = false;
            Abort(QStringLiteral("%1: %2").arg(info.absoluteFilePath(), message));
        }
        (isParadox ? dir.Paradox : dir.Files).insert(name.toLower(), info.absoluteFilePath());
    }
    dir.Attaching = false;
}

// ---------------------------------------------------------------------------------------------
// Statements

const BindStyle bdeBinding{BindStyle::Booleans::Bool, false, false, false};

// Column kinds of GetTableFields; false for kinds it leaves out.
bool tableFieldType(TFieldType type, TMavFieldType &out)
{
    switch (type) {
    case ftUnknown:
        out = kft_none;
        return true;
    case ftString:
    case ftFixedChar:
    case ftWideString:
        out = kft_string;
        return true;
    // 64-bit integers (dBase numbers of ten digits and more) are integers, not left out
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftBlob:
    case ftGraphic:
        out = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        out = kft_memo;
        return true;
    default:
        return false;
    }
}

// Column kinds of the header of a text select; false for kinds it leaves out.
bool headerFieldType(TFieldType type, TMavFieldType &out)
{
    switch (type) {
    case ftUnknown:
    case ftString:
    case ftFixedChar:
    case ftWideString:
        out = kft_string;
        return true;
    case ftSmallint:
        out = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftBlob:
        out = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        out = kft_memo;
        return true;
    default:
        return false;
    }
}

// Column kinds of table descriptions (the engine's logical types).
bool propertyFieldType(TFieldType type, TMavFieldType &out)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes:
    case ftADT:
    case ftArray:
    case ftGuid:
        out = kft_string;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        out = kft_memo;
        return true;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        out = kft_stream;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftSmallint:
    case ftWord:
        out = kft_smallint;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftInteger:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        out = kft_float;
        return true;
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        out = kft_datetime;
        return true;
    default:
        return false;
    }
}

// Index columns of a field expression: lower-cased, split at every character that is not a
// letter, a digit or "_".
QStringList indexColumns(const QString &expression)
{
    QStringList columns;
    QString piece;
    for (QChar c : expression.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') {
            piece += c;
        } else if (!piece.isEmpty()) {
            columns << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        columns << piece;
    return columns;
}

void checkTable(const QString &aTable)
{
    try {
        CheckTableName(aTable);
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

// The last folder name of a path ("C:\data\shop\" and "/data/shop" give shop).
QString lastFolder(const QString &path)
{
    QString p = ToLocalPath(path);
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString odbcText(const SQLCHAR *text)
{
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(text));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Aliases and drives

namespace
{

// The names one of unixODBC's listing calls (SQLDataSources, SQLDrivers) gives, sorted, each once.
template <class List> QStringList odbcNames(List aList)
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(aList(env, direction, name, sizeof name, &nameLength, description,
                               sizeof description, &descriptionLength))) {
        const QString entry = odbcText(name);
        if (!entry.isEmpty() && !names.contains(entry, Qt::CaseInsensitive))
            names << entry;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

QStringList BdeAliasNames()
{
    return odbcNames(SQLDataSources);
}

QStringList OdbcDriverNames()
{
    return odbcNames(SQLDrivers);
}

QString BdeMapDrive(const QString &aPath)
{
    const QString path = ToLocalPath(aPath.trimmed());
    if (!HasDriveLetter(path))
        return {};
    const QString file = GBdeConfigFile.isEmpty() ? AppDir() + QStringLiteral("Kelbase.ini") : GBdeConfigFile;
    TIniFile ini(file);
    const QString root =
        ToLocalPath(ini.ReadString(QStringLiteral("BDE-DRIVES"), path.left(1), QString()).trimmed());
    if (root.isEmpty())
        return {};
    const QString rest = path.mid(2);
    return ExcludeTrailingPathDelimiter(root) + (rest.startsWith(u'/') ? rest : u'/' + rest);
}

// ---------------------------------------------------------------------------------------------
// TMavBdeModel

TMavBdeModel::TMavBdeModel(void *aOwner) : TMavDBModel(aOwner)
{
    SetTransIsolation(tiDirtyRead);
}

TMavBdeModel::~TMavBdeModel()
{
    // The result goes before its connection.
    DetachSelector(nullptr);
    try {
        Close();
    } catch (const std::exception &) {
    }
}

void TMavBdeModel::ConnectionLost()
{
    if (OnConnectionLost)
        OnConnectionLost(this);
}

SqlConnection &TMavBdeModel::checkedConnection()
{
    if (!m_connection || !m_connection->IsOpen()) {
        ConnectionLost();
        if (!m_connection || !m_connection->IsOpen())
            Abort(Format(QStringLiteral("Database %s is not open"), {GetAlias()}));
    }
    return *m_connection;
}

QString TMavBdeModel::QuoteName(const QString &aName)
{
    if (m_connection && m_connection->IsOpen())
        return m_connection->QuoteIdentifier(aName);
    return quotedSqlName(aName);
}

void TMavBdeModel::Open()
{
    OpenAlias(QStringLiteral("STANDARD"));
}

void TMavBdeModel::OpenAlias(const QString &aDriver)
{
    if (m_connection && m_connection->IsOpen())
        return;
    if (NetFileDir.isEmpty() && !GNetFileDir.isEmpty())
        NetFileDir = GNetFileDir;
    const QString alias = GetAlias().trimmed();
    if (alias.isEmpty())
        Abort(QStringLiteral("No alias given"));
    DatabaseName += QString::number(GetAliasID());
    const bool reopen = !m_openedPath.isEmpty() && alias == m_openedFolder;
    const bool driveLetter = alias.size() > 2 && alias[1] == u':';
    if (!reopen && !driveLetter && !alias.startsWith(u'/')) {
        openDataSource(alias);
        return;
    }
    QString path = reopen ? m_openedPath : ToLocalPath(alias);
    if (driveLetter && !reopen) {
        path = BdeMapDrive(alias);
        if (path.isEmpty())
            Abort(Format(
                QStringLiteral("The alias %s is a Windows path: drive %s: is not mapped to a directory "
                               "(section \"BDE-DRIVES\" of the configuration)"),
                {alias, alias.left(1).toUpper()}));
    }
    if (!DirectoryExists(path))
        Abort(Format(QStringLiteral("The directory %s does not exist"), {path}));
    const QString folder = lastFolder(alias);
    DatabaseName = folder + QLatin1Char('_') + QString::number(GetAliasID());
    openDirectory(path, aDriver);
    Directory = path;
    Alias = folder;
    m_openedPath = path;
    m_openedFolder = folder;
}

void TMavBdeModel::openDirectory(const QString &aPath, const QString &aDriver)
{
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QSQLITE"));
    conn->SetDatabaseName(QStringLiteral(":memory:"));
    auto dir = std::make_shared<BdeDbfDirectory>();
    dir->Path = aPath;
    try {
        conn->Open();
        attachDirectory(*conn, *dir, aDriver == u"STANDARD");
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    conn->OnConnectionLost = [this] { ConnectionLost(); };
    m_directory = std::move(dir);
    m_connection = std::move(conn);
    InTransaction = false;
}

void TMavBdeModel::openDataSource(const QString &aDsn)
{
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
    conn->SetDatabaseName(aDsn);
    if (!User.isEmpty()) {
        conn->SetUserName(User);
        conn->SetPassword(Password);
    }
    conn->SetConnectOptions(SqlOdbcTimeoutOptions());
    try {
        conn->Open();
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    conn->OnConnectionLost = [this] { ConnectionLost(); };
    m_connection = std::move(conn);
    InTransaction = false;
    applyIsolation();
}

void TMavBdeModel::Close()
{
    DetachSelector(nullptr);
    InTransaction = false;
    if (m_connection)
        m_connection->Close(); // an open transaction is rolled back
    m_connection.reset();
    m_directory.reset();
}

void TMavBdeModel::SetTransIsolation(TTransIsolation Value)
{
    TMavDBModel::SetTransIsolation(Value);
    applyIsolation();
}

void TMavBdeModel::applyIsolation()
{
    if (!m_connection || !m_connection->IsOpen() || m_connection->Driver() != u"QODBC")
        return;
    const QVariant handle = m_connection->Database().driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return;
    SQLHDBC hdbc = *static_cast<SQLHDBC const *>(handle.constData());
    SQLULEN level = SQL_TXN_READ_COMMITTED;
    if (TransIsolation == tiDirtyRead)
        level = SQL_TXN_READ_UNCOMMITTED;
    else if (TransIsolation == tiRepeatableRead)
        level = SQL_TXN_REPEATABLE_READ;
    // a driver without that level keeps its own, as the BDE did for such servers
    SQLSetConnectAttr(hdbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0);
}

void TMavBdeModel::ExecSQL_(TStringList *aSQL)
{
    SqlConnection &conn = checkedConnection();
    if (OnCommand)
        OnCommand(this, aSQL);
    if (m_directory)
        m_directory->Refused = false;
    try {
        conn.Execute(aSQL->toQStringList().join(QLatin1Char('\n')));
    } catch (const EDatabaseError &e) {
        if (m_directory && m_directory->Refused)
            Abort(Format(
                QStringLiteral(
                    "Tables of the dBase directory %s are not created, altered or dropped through SQL"),
                {m_directory->Path}));
        Abort(e.Message());
    }
}

int TMavBdeModel::GetDBIdent(const QString &aTable)
{
    if (IdentColumn.trimmed().isEmpty())
        return 0;
    checkTable(aTable);
    const QString sql =
        QStringLiteral("SELECT MAX(%1) FROM %2").arg(QuoteName(IdentColumn.trimmed()), QuoteName(aTable));
    try {
        auto cursor = checkedConnection().OpenCursor(sql);
        return cursor->Eof() ? 0 : cursor->Fields(0)->AsInteger();
    } catch (const Exception &e) {
        Abort(sql + CrLf + e.Message());
    }
}

void TMavBdeModel::Select(TMavSelector *aSelector)
{
    BusyCursor busy;
    TMavDBModel::Select(aSelector);
    SqlConnection &conn = checkedConnection();
    BoundStatement st(this, bdeBinding);
    const bool text = aSelector->GetIsText();
    if (!text)
        for (TMavField *f : *aSelector->From)
            checkTable(f->Name());
    try {
        st.addSelect(aSelector);
    } catch (const EConvertError &e) {
        Abort(st.text(false) + CrLf + e.Message());
    }
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = conn.OpenCursor(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message());
    }
    const int count = cursor->RecordCount();
    DataSet = std::move(cursor);
    aSelector->SetRecordCount(count);
    if (text) {
        aSelector->Header->Clear();
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField *column = DataSet->Fields(i);
            TMavFieldType type;
            if (headerFieldType(column->DataType(), type))
                aSelector->Header->AddField(column->FieldName(), type);
        }
        aSelector->OnSetHeader();
    }
    st.log(Log, lt_dbselect);
    FetchRows(aSelector);
}

void TMavBdeModel::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    LastIdent = 0;
    TMavField *identity = nullptr;
    for (TMavField *f : *aFields) {
        if (f->FieldType() != kft_autoinc)
            continue;
        qint64 value = -1;
        try {
            value = f->GetInteger();
        } catch (const EConvertError &) {
        }
        if (value == 0) {
            identity = f;
            break;
        }
    }
    if (identity) {
        const QString column = identity->Name();
        BeforeIdent(aTable, column);
        IdentColumn = column;
        aFields->Extract(identity); // the caller's record loses the field
    } else {
        IdentColumn.clear();
    }
    BoundStatement st(this, bdeBinding);
    QStringList names, marks, shownNames, shownMarks;
    try {
        for (TMavField *f : *aFields) {
            if (f->FieldType() >= kft_none || f->GetIsNull())
                continue;
            if (f->FieldType() == kft_autoinc && !WritesAutoInc())
                continue;
            names << QuoteName(f->Name());
            marks << QStringLiteral("?");
            shownNames << f->Name();
            shownMarks << QLatin1Char(':') + f->Name();
            st.params << st.paramOf(f);
        }
    } catch (const EConvertError &e) {
        Abort(QStringLiteral("INSERT INTO ") + aTable + QLatin1Char(' ') + CrLf + e.Message() + CrLf +
              FieldsText(aFields));
    }
    st.add(QStringLiteral("INSERT INTO ") + QuoteName(aTable), QStringLiteral("INSERT INTO ") + aTable);
    if (names.isEmpty()) {
        st.lines.last() += QStringLiteral(" DEFAULT VALUES");
    } else {
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + shownNames.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    try {
        conn.Execute(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(true) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    AfterIdent(aTable, IdentColumn);
    if (LastIdent < 1)
        LastIdent = GetDBIdent(aTable);
    st.log(Log, lt_dbinsert);
}

void TMavBdeModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    BoundStatement st(this, bdeBinding);
    try {
        // An autoincrement column is only written where the model writes them.
        const bool autoInc = WritesAutoInc();
        if (!st.addUpdate(aFields, aWhere, aTable,
                          [autoInc](TMavField *f) { return f->FieldType() == kft_autoinc && !autoInc; }))
            return;
    } catch (const EConvertError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    try {
        conn.Execute(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aFields));
    }
    st.log(Log, lt_dbupdate);
}

void TMavBdeModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    BoundStatement st(this, bdeBinding);
    st.add(QStringLiteral("DELETE FROM ") + QuoteName(aTable), QStringLiteral("DELETE FROM ") + aTable);
    try {
        if (aWhere && aWhere->Count() > 0)
            st.addWhere(aWhere);
    } catch (const EConvertError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aWhere));
    }
    try {
        conn.Execute(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        Abort(st.text(false) + CrLf + e.Message() + CrLf + FieldsText(aWhere));
    }
    st.log(Log, lt_dbdelete);
}

std::unique_ptr<TMavFields> TMavBdeModel::GetTableFields(const QString &aTable)
{
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    if (m_directory && m_directory->Paradox.contains(aTable.toLower()))
        Abort(paradoxMessage(m_directory->Paradox.value(aTable.toLower())));
    const QString sql = QStringLiteral("SELECT * FROM ") + QuoteName(aTable) + QStringLiteral(" WHERE 0=1");
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = conn.OpenCursor(sql);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    for (int i = 0; i < cursor->FieldCount(); ++i) {
        TMavFieldType type;
        if (tableFieldType(cursor->Fields(i)->DataType(), type))
            fields->AddField(cursor->Fields(i)->FieldName(), type);
    }
    return fields;
}

void TMavBdeModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    if (m_directory) {
        const QString key = aTable.toLower();
        if (m_directory->Paradox.contains(key))
            Abort(paradoxMessage(m_directory->Paradox.value(key)));
        if (!m_directory->Files.contains(key))
            Abort(Format(QStringLiteral("Table %s does not exist in %s"), {aTable, m_directory->Path}));
        // the engine's own descriptors: dBase index tags are not offered here
        TDbf dbf;
        dbf.FileName = m_directory->Files.value(key);
        dbf.ReadOnly = true;
        try {
            dbf.Open();
        } catch (const Exception &e) {
            Abort(e.Message());
        }
        for (const TDbfFieldDef &def : dbf.FieldDefs) {
            TMavFieldType type;
            if (!propertyFieldType(DbfFieldType(def.DataType), type))
                Abort(QStringLiteral("**** Neznamy typ ") + def.Name);
            int length = 0, scale = 0;
            switch (def.DataType) {
            case TDbfDataType::Float:
                length = def.Size;
                scale = def.Precision;
                break;
            case TDbfDataType::Memo:
            case TDbfDataType::Blob:
                length = qMax(1, def.Size);
                break;
            case TDbfDataType::String:
            case TDbfDataType::SmallInt:
            case TDbfDataType::Integer:
            case TDbfDataType::LargeInt:
            case TDbfDataType::AutoInc:
                length = def.Size;
                break;
            default:
                break;
            }
            aProperties->Fields->AddField(def.Name, type, length, scale)->SetNull(def.Required);
        }
        return;
    }
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    try {
        columns = conn.Catalog().Columns(conn, aTable);
        indexes = conn.Catalog().Indexes(conn, aTable);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    QStringList primary;
    for (const SqlIndexInfo &ix : indexes) {
        TIndexOptions options;
        if (ix.Primary)
            options.Include(ixPrimary);
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, aTable, options);
        const QStringList names = indexColumns(ix.Columns.join(QLatin1Char(';')));
        for (const QString &column : names)
            index->Add(column);
        if (ix.Primary && primary.isEmpty())
            primary = names;
    }
    for (const SqlColumnInfo &c : columns) {
        TMavFieldType type;
        const TFieldType kind = c.AutoIncrement ? ftAutoInc : c.Type;
        if (!propertyFieldType(kind, type))
            Abort(QStringLiteral("**** Neznamy typ ") + c.Name);
        int length = c.Length;
        if ((type == kft_memo || type == kft_stream) && length < 1)
            length = 1;
        TMavTableField *f = aProperties->Fields->AddField(c.Name, type, length, c.Scale);
        f->SetNull(c.NotNull);
        if (primary.contains(c.Name.toLower()))
            f->SetNull(true);
    }
}

void TMavBdeModel::BeginWork()
{
    TMavDBModel::BeginWork();
    try {
        checkedConnection().BeginTransaction();
    } catch (const Exception &e) {
        InTransaction = false;
        Abort(e.Message());
    }
}

void TMavBdeModel::CommitWork()
{
    TMavDBModel::CommitWork();
    try {
        checkedConnection().Commit();
    } catch (const Exception &e) {
        // a refused commit leaves no transaction open behind the caller's back
        try {
            if (m_connection)
                m_connection->Rollback();
        } catch (const Exception &) {
        }
        Abort(e.Message());
    }
}

void TMavBdeModel::RollBackWork()
{
    TMavDBModel::RollBackWork();
    try {
        checkedConnection().Rollback();
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

void TMavBdeModel::ChangeFieldType(TMavFields *aFields, const QString &aTable)
{
    SqlConnection &conn = checkedConnection();
    checkTable(aTable);
    try {
        auto cursor = conn.OpenCursor(QStringLiteral("SELECT * FROM ") + QuoteName(aTable) +
                                      QStringLiteral(" WHERE 0=1"));
        // the fields take the integer type in the dataset only: the stored table stays as it is
        for (TMavField *f : *aFields)
            cursor->FieldByName(f->Name());
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

void TMavBdeModel::InfoTables()
{
    SqlConnection &conn = checkedConnection();
    QStringList tables;
    try {
        tables = conn.Catalog().Tables(conn);
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    tables.sort(Qt::CaseInsensitive);
    Tables->Clear();
    for (const QString &t : tables)
        Tables->Add(t);
}

// ---------------------------------------------------------------------------------------------
// TMavBdeDBFModel

void TMavBdeDBFModel::Open()
{
    OpenAlias(QStringLiteral("DBASE"));
}
