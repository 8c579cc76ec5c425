// BDE model of dBase directories: SQLite virtual tables over dBase files.
#include "udbbde.h"

#include <QDate>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

#include "dbf.h"
#include "rtl.h"

namespace {

struct DbfVTab {
    sqlite3_vtab base{};
    QString file;
    QList<TDbfDataType> types;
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

QString unquote(const char *arg)
{
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

QString quoteName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

int connect(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("dbf: the table file is missing");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<DbfVTab>();
    vtab->file = unquote(argv[3]);
    QStringList columns;
    try {
        TDbf dbf;
        dbf.FileName = vtab->file;
        dbf.ReadOnly = true;
        dbf.Open();
        for (const TDbfFieldDef &def : dbf.FieldDefs) {
            vtab->types << def.DataType;
            QString type = QStringLiteral("TEXT");
            switch (def.DataType) {
            case TDbfDataType::SmallInt: case TDbfDataType::Integer: case TDbfDataType::LargeInt: case TDbfDataType::Boolean:
                type = QStringLiteral("INTEGER");
                break;
            case TDbfDataType::Float: type = QStringLiteral("REAL"); break;
            default: break;
            }
            columns << quoteName(def.Name) + u' ' + type;
        }
    } catch (const Exception &e) {
        *err = sqlite3_mprintf("%s", e.Message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    const QByteArray schema = (QStringLiteral("CREATE TABLE x(") + columns.join(QStringLiteral(", ")) + u')').toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK)
        return rc;
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vtab)
{
    sqlite3_free(vtab->zErrMsg);
    delete reinterpret_cast<DbfVTab *>(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    info->estimatedCost = 1e6; // a full scan: the engine filters
    return SQLITE_OK;
}

int open(sqlite3_vtab *base, sqlite3_vtab_cursor **out)
{
    auto *vtab = reinterpret_cast<DbfVTab *>(base);
    auto cursor = std::make_unique<DbfCursor>();
    try {
        cursor->dbf = std::make_unique<TDbf>();
        cursor->dbf->FileName = vtab->file;
        cursor->dbf->ReadOnly = true;
        cursor->dbf->Open();
    } catch (const Exception &e) {
        return fail(base, e.Message());
    }
    *out = &cursor.release()->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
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
    auto *cursor = reinterpret_cast<DbfCursor *>(base);
    QVariant v;
    try {
        v = cursor->dbf->FieldValue(i);
    } catch (const Exception &e) {
        sqlite3_result_error(ctx, e.Message().toUtf8().constData(), -1);
        return SQLITE_OK;
    }
    switch (v.typeId()) {
    case QMetaType::UnknownType: sqlite3_result_null(ctx); break;
    case QMetaType::Bool: sqlite3_result_int(ctx, v.toBool() ? 1 : 0); break;
    case QMetaType::LongLong: case QMetaType::Int: sqlite3_result_int64(ctx, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_result_double(ctx, v.toDouble()); break;
    case QMetaType::QDate: {
        const QByteArray text = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    *out = reinterpret_cast<DbfCursor *>(base)->dbf->PhysicalRecNo() + 1;
    return SQLITE_OK;
}

// An SQL value for a dBase column of the type.
QVariant fromSql(sqlite3_value *value, TDbfDataType type)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER:
        if (type == TDbfDataType::Boolean)
            return QVariant(sqlite3_value_int64(value) != 0);
        if (type == TDbfDataType::Float)
            return QVariant(double(sqlite3_value_int64(value)));
        if (type == TDbfDataType::String || type == TDbfDataType::Memo)
            return QVariant(QString::number(sqlite3_value_int64(value)));
        return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        if (type == TDbfDataType::String || type == TDbfDataType::Memo)
            return QVariant(QString::number(sqlite3_value_double(value)));
        return QVariant(sqlite3_value_double(value));
    default: {
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
        if (type == TDbfDataType::Date) {
            const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
            if (!d.isValid())
                throw EConvertError(QStringLiteral("'%1' is not a date (yyyy-mm-dd)").arg(text));
            return QVariant(d);
        }
        if (type == TDbfDataType::Boolean) {
            const QString t = text.trimmed().toUpper();
            return QVariant(t == u"T" || t == u"TRUE" || t == u"Y" || t == u"1");
        }
        return QVariant(text);
    }
    }
}

int update(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *newRowid)
{
    auto *vtab = reinterpret_cast<DbfVTab *>(base);
    try {
        // opened for each change and closed after it, so the header is current for every reader
        // and the table stays free for other programs between statements
        TDbf dbf;
        dbf.FileName = vtab->file;
        dbf.Open();
        if (argc == 1 || sqlite3_value_type(argv[0]) != SQLITE_NULL) {
            const qint64 rec = sqlite3_value_int64(argv[0]) - 1;
            dbf.SetShowDeleted(true);
            dbf.GotoBookmark(rec);
            if (argc == 1) {
                dbf.Delete();
                dbf.Close();
                return SQLITE_OK;
            }
            if (sqlite3_value_int64(argv[1]) != rec + 1)
                return fail(base, QStringLiteral("the record number of a dBase record cannot change"));
            dbf.Edit();
        } else {
            dbf.Append();
        }
        for (int i = 0; i + 2 < argc && i < vtab->types.size(); ++i)
            dbf.Fields(i)->SetAsVariant(fromSql(argv[i + 2], vtab->types[i]));
        dbf.Post();
        *newRowid = dbf.PhysicalRecNo() + 1;
        dbf.Close();
    } catch (const Exception &e) {
        return fail(base, e.Message());
    }
    return SQLITE_OK;
}

sqlite3_module &dbfModule()
{
    static sqlite3_module module = [] {
        sqlite3_module m{};
        m.xCreate = connect;
        m.xConnect = connect;
        m.xBestIndex = bestIndex;
        m.xDisconnect = disconnect;
        m.xDestroy = disconnect; // dropping the virtual table leaves the file alone
        m.xOpen = open;
        m.xClose = close;
        m.xFilter = filter;
        m.xNext = next;
        m.xEof = eof;
        m.xColumn = column;
        m.xRowid = rowid;
        m.xUpdate = update;
        return m;
    }();
    return module;
}

} // namespace

void AttachDbfDirectory(QSqlDatabase &database, const QString &directory)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        Abort(QStringLiteral("dBase tables need an SQLite database"));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    if (sqlite3_create_module(db, "dbf", &dbfModule(), nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(db)));
    const QDir dir(directory);
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString sql = QStringLiteral("CREATE VIRTUAL TABLE %1 USING dbf('%2')")
                                .arg(quoteName(info.completeBaseName()), QString(info.absoluteFilePath()).replace(u'\'', QStringLiteral("''")));
        char *err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            Abort(QStringLiteral("%1: %2").arg(info.absoluteFilePath(), message));
        }
    }
}

TMavBdeDBFModel::TMavBdeDBFModel(void *aOwner) : TMavSQLiteModel(aOwner) {}

void TMavBdeDBFModel::Open()
{
    if (Connection())
        return;
    const QString alias = Alias.trimmed();
    if (HasDriveLetter(alias))
        Abort(QStringLiteral("The alias %1 is a Windows path with a drive letter; give the directory as it is on this system")
                  .arg(alias));
    const QString path = ExcludeTrailingPathDelimiter(ToLocalPath(alias));
    if (path.isEmpty() || !DirectoryExists(path))
        Abort(QStringLiteral("The directory %1 does not exist").arg(alias));
    Alias = QStringLiteral(":memory:");
    try {
        TMavSQLiteModel::Open();
        AttachDbfDirectory(Connection()->Database(), path);
    } catch (...) {
        Alias = alias;
        TMavSQLiteModel::Close();
        throw;
    }
    Directory = path;
    Alias = ExtractFileName(path);
}
