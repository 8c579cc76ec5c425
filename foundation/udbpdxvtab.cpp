// The module "pdx": selects read the records through TPdxTable; inserts, updates and deletes
// write them where the table can be changed at all (TPdxTable::WriteRefusal), else fail before
// touching the file. A transaction keeps the file's bytes from before its first change (and at
// each savepoint after), so a rollback or a failing statement puts the file back whole.
#include "udbpdxvtab.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <vector>

#include <sqlite3.h>

#include "pdxtable.h"
#include "rtl.h"
#include "udbdbfvtab.h"

namespace
{

// A rowid carries the record number and how many record-number changes its cursor had seen:
// pxlib closes the gap of a deleted record and may insert before the end.
constexpr int RowidShift = 32;

struct PdxVTable {
    sqlite3_vtab base{};
    QString file;
    QString problem; // why the file cannot be read; every use fails with it
    QList<TPdxField> fields;
    struct Frame {
        int level = -1; // savepoint level; -1 for the transaction
        QByteArray bytes;
    };
    std::vector<Frame> frames;
    // Inserts (true) and deletes (false) at a record number, since changeBase.
    std::vector<std::pair<bool, int>> changes;
    qint64 changeBase = 0;

    qint64 generation() const { return changeBase + qint64(changes.size()); }
    void forgetChanges()
    {
        changeBase = generation();
        changes.clear();
    }
};

struct PdxCursor {
    sqlite3_vtab_cursor base{};
    std::unique_ptr<TPdxTable> table;
    int recNo = 0;
    int count = 0;
    qint64 generation = 0;
    QVariantList row;
    bool rowRead = false;
};

QString declaredType(const TPdxField &f)
{
    switch (f.Type) {
    case TPdxType::Alpha:
        return QStringLiteral("CHAR(%1)").arg(f.Size);
    case TPdxType::Date:
        return QStringLiteral("DATE");
    case TPdxType::Time:
        return QStringLiteral("TIME");
    case TPdxType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case TPdxType::Short:
        return QStringLiteral("SMALLINT");
    case TPdxType::Long:
        return QStringLiteral("INTEGER");
    case TPdxType::AutoInc:
        return QStringLiteral("AUTOINC");
    case TPdxType::Logical:
        return QStringLiteral("BOOLEAN");
    case TPdxType::Number:
        return QStringLiteral("FLOAT");
    case TPdxType::Currency:
        return QStringLiteral("MONEY");
    case TPdxType::Bcd:
        return QStringLiteral("NUMERIC(32,%1)").arg(f.Decimals);
    case TPdxType::Memo:
    case TPdxType::FmtMemo:
        return QStringLiteral("MEMO");
    case TPdxType::Bytes:
        return QStringLiteral("BYTES(%1)").arg(f.Size);
    case TPdxType::Blob:
    case TPdxType::Ole:
    case TPdxType::Graphic:
        break;
    }
    return QStringLiteral("BLOB");
}

int connectTable(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("pdx: the table file is missing");
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<PdxVTable>();
    table->file = VtabArgument(argv[3]);
    QStringList columns;
    try {
        TPdxTable pdx(table->file);
        table->fields = pdx.Fields();
        for (const TPdxField &f : table->fields)
            columns << VtabQuotedName(f.Name) + u' ' + declaredType(f);
    } catch (const Exception &e) {
        // listed all the same: the directory opens, and the table tells why it cannot be read
        table->problem = e.Message();
        columns = QStringList{QStringLiteral("\"?\"")};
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
    sqlite3_free(vtab->zErrMsg);
    delete reinterpret_cast<PdxVTable *>(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (!table->problem.isEmpty())
        return VtabFail(vtab, table->problem);
    info->estimatedCost = 1e6; // a full scan; SQLite applies the conditions
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (!table->problem.isEmpty())
        return VtabFail(vtab, table->problem);
    auto cursor = std::make_unique<PdxCursor>();
    try {
        cursor->table = std::make_unique<TPdxTable>(table->file);
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    cursor->generation = table->generation();
    *out = &cursor.release()->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<PdxCursor *>(cursor);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor *base, int, const char *, int, sqlite3_value **)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    cursor->recNo = 0;
    cursor->count = cursor->table->RecordCount();
    cursor->rowRead = false;
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    ++cursor->recNo;
    cursor->rowRead = false;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    return cursor->recNo >= cursor->count;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    try {
        if (!cursor->rowRead) {
            cursor->row = cursor->table->Record(cursor->recNo);
            cursor->rowRead = true;
        }
    } catch (const Exception &e) {
        return VtabFail(base->pVtab, e.Message());
    }
    VtabResult(ctx, cursor->row.value(i));
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    *out = (cursor->generation << RowidShift) | (cursor->recNo + 1);
    return SQLITE_OK;
}

// The record number a rowid means now; -1 when its record is gone.
int currentRecNo(PdxVTable *table, sqlite3_int64 rowid)
{
    const qint64 generation = rowid >> RowidShift;
    int recNo = int(rowid & 0xffffffff) - 1;
    if (generation < table->changeBase || generation > table->generation())
        return -1;
    for (size_t k = size_t(generation - table->changeBase); k < table->changes.size(); ++k) {
        const auto [inserted, at] = table->changes[k];
        if (inserted && recNo >= at)
            ++recNo;
        else if (!inserted && recNo == at)
            return -1;
        else if (!inserted && recNo > at)
            --recNo;
    }
    return recNo;
}

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// An SQL value for a Paradox field; EConvertError for a value the field cannot take.
QVariant fromSql(sqlite3_value *value, const TPdxField &f)
{
    const int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL)
        return QVariant(QMetaType::fromType<QString>()); // a null of any field
    const QString text = valueText(value).trimmed();
    auto refuse = [&](const char *what) -> QVariant {
        throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for the field %3")
                                .arg(text, QString::fromLatin1(what), f.Name));
    };
    switch (f.Type) {
    case TPdxType::Short:
    case TPdxType::Long:
    case TPdxType::AutoInc: {
        bool ok = kind == SQLITE_INTEGER;
        qlonglong v = ok ? sqlite3_value_int64(value) : text.toLongLong(&ok);
        const qlonglong limit = f.Type == TPdxType::Short ? 32767 : 2147483647;
        if (!ok || v < -limit || v > limit)
            return refuse("integer");
        return v;
    }
    case TPdxType::Number:
    case TPdxType::Currency: {
        bool ok = kind == SQLITE_INTEGER || kind == SQLITE_FLOAT;
        const double v = ok ? sqlite3_value_double(value) : text.toDouble(&ok);
        if (!ok)
            return refuse("number");
        return v;
    }
    case TPdxType::Logical: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return qlonglong(sqlite3_value_double(value) != 0);
        const QString t = text.toUpper();
        if (t == u"T" || t == u"TRUE" || t == u"Y" || t == u"YES" || t == u"1")
            return qlonglong(1);
        if (t == u"F" || t == u"FALSE" || t == u"N" || t == u"NO" || t == u"0")
            return qlonglong(0);
        return refuse("logical");
    }
    case TPdxType::Date: {
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (kind != SQLITE_TEXT || !d.isValid())
            return refuse("date (yyyy-mm-dd)");
        return d;
    }
    case TPdxType::Time: {
        QTime t = QTime::fromString(text, Qt::ISODateWithMs);
        if (kind != SQLITE_TEXT || !t.isValid())
            return refuse("time (hh:mm:ss)");
        return t;
    }
    case TPdxType::Timestamp: {
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        if (kind != SQLITE_TEXT || !dt.isValid())
            return refuse("timestamp (yyyy-mm-dd hh:mm:ss)");
        return dt;
    }
    case TPdxType::Bytes:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return valueText(value);
    }
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        Abort(QStringLiteral("%1: %2").arg(file, f.errorString()));
    return f.readAll();
}

// Puts the file back as a frame found it.
void restore(PdxVTable *table, const QByteArray &bytes)
{
    QSaveFile f(table->file);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Abort(QStringLiteral("%1 cannot be put back as it was: %2").arg(table->file, f.errorString()));
    table->forgetChanges();
}

int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *newRowid)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (!table->problem.isEmpty())
        return VtabFail(vtab, table->problem);
    try {
        TPdxTable pdx(table->file, true);
        const QString refusal = pdx.WriteRefusal();
        if (!refusal.isEmpty())
            return VtabFail(vtab, refusal);
        const bool insert = argc > 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL;
        QVariantList values;
        for (int i = 0; i + 2 < argc && i < table->fields.size(); ++i)
            values << (!insert && sqlite3_value_nochange(argv[i + 2])
                           ? QVariant()
                           : fromSql(argv[i + 2], table->fields[i]));
        if (table->frames.empty())
            table->frames.push_back(PdxVTable::Frame{-1, fileBytes(table->file)});
        if (insert) {
            const int recNo = pdx.Insert(values);
            table->changes.emplace_back(true, recNo);
            *newRowid = (table->generation() << RowidShift) | (recNo + 1);
            return SQLITE_OK;
        }
        const int recNo = currentRecNo(table, sqlite3_value_int64(argv[0]));
        if (recNo < 0)
            return VtabFail(vtab, QStringLiteral("%1: the record is gone").arg(table->file));
        if (argc == 1) {
            pdx.Delete(recNo);
            table->changes.emplace_back(false, recNo);
            return SQLITE_OK;
        }
        if (sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0]))
            return VtabFail(vtab, QStringLiteral("The record number of a Paradox record cannot change"));
        pdx.Update(recNo, values);
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int beginTable(sqlite3_vtab *)
{
    return SQLITE_OK;
}

int commitTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    table->frames.clear();
    table->forgetChanges();
    return SQLITE_OK;
}

int rollbackTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    try {
        if (!table->frames.empty())
            restore(table, table->frames.front().bytes);
    } catch (const Exception &e) {
        table->frames.clear();
        return VtabFail(vtab, e.Message());
    }
    table->frames.clear();
    table->forgetChanges();
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (table->frames.empty())
        return SQLITE_OK; // nothing changed yet: the transaction's frame will hold this state
    VtabDropFrames(table->frames, level);
    try {
        table->frames.push_back(PdxVTable::Frame{level, fileBytes(table->file)});
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int release(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    VtabDropFrames(table->frames, level);
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (table->frames.empty())
        return SQLITE_OK;
    // the oldest frame begun at or after the savepoint holds the file as it was then
    const size_t k = VtabRollbackFrame(table->frames, level);
    try {
        restore(table, table->frames[k].bytes);
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    table->frames.resize(k + 1);
    if (k > 0)
        table->frames[k].level = level;
    return SQLITE_OK;
}

sqlite3_module &pdxModule()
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

} // namespace

void RegisterPdxModule(sqlite3 *db)
{
    if (sqlite3_create_module(db, "pdx", &pdxModule(), nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(db)));
}
