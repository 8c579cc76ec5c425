// Tables made and dropped in a directory alias: the statement read by SQLite, the table made
// by pxlib or the dBase engine, its files removed.
#include "udbbdeddl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include "dbf.h"
#include "pdxtable.h"
#include "rtl.h"
#include "rtlcodec.h"
#include "udbdbfvtab.h"

namespace
{

// A Paradox memo or blob keeps up to 240 bytes of it in the record.
constexpr int PdxMaxBlobLead = 240;
constexpr int DbfMaxString = 254;

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

struct Scratch {
    sqlite3 *db = nullptr;
    ~Scratch() { sqlite3_close(db); }
};

// What the statement does to the schema, as SQLite's authorizer is told.
struct Action {
    int code = 0;
    QString table;
};

int noteAction(void *aux, int action, const char *arg1, const char *, const char *database, const char *)
{
    auto *seen = static_cast<Action *>(aux);
    if (seen->code == 0 && (action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE) && database &&
        qstrcmp(database, "main") == 0) {
        seen->code = action;
        seen->table = QString::fromUtf8(arg1 ? arg1 : "");
    }
    return SQLITE_OK;
}

// One column as PRAGMA table_info gives it.
struct Column {
    QString name;
    QString type;
    bool notNull = false;
    int pk = 0;
};

// A declared type "DECIMAL(12, 2)": its name in upper case and its one or two numbers (-1: none).
struct DeclaredType {
    QString name;
    int first = -1;
    int second = -1;
};

DeclaredType declaredType(const QString &aType)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    DeclaredType t;
    const QRegularExpressionMatch m = form.match(aType);
    if (!m.hasMatch()) {
        t.name = aType.trimmed().toUpper();
        return t;
    }
    t.name = m.captured(1).simplified().toUpper();
    if (m.hasCaptured(2) && !m.captured(2).isEmpty())
        t.first = m.captured(2).toInt();
    if (m.hasCaptured(3) && !m.captured(3).isEmpty())
        t.second = m.captured(3).toInt();
    return t;
}

[[noreturn]] void refuseType(const QString &kind, const Column &c)
{
    Abort(QStringLiteral("%1 tables have no field type %2 (field %3)")
              .arg(kind, c.type.isEmpty() ? QStringLiteral("without a name") : c.type, c.name));
}

[[noreturn]] void refuseLength(const QString &kind, const Column &c, int most)
{
    Abort(QStringLiteral("%1 tables: the field %2 of type %3 needs a length of 1 to %4")
              .arg(kind, c.name, c.type)
              .arg(most));
}

// The Paradox field of a column, by the types of the Paradox DDL generator and the BDE's local SQL.
TPdxField paradoxField(const Column &c)
{
    const QString kind = QStringLiteral("Paradox");
    const DeclaredType t = declaredType(c.type);
    TPdxField f;
    f.Name = c.name;
    auto fixed = [&f](TPdxType type, int size) {
        f.Type = type;
        f.Size = size;
        return f;
    };
    if (t.name == u"CHAR" || t.name == u"VARCHAR" || t.name == u"CHARACTER" || t.name == u"ALPHA") {
        if (t.first < 1 || t.first > PdxMaxAlpha)
            refuseLength(kind, c, PdxMaxAlpha);
        return fixed(TPdxType::Alpha, t.first);
    }
    if (t.name == u"BYTES") {
        if (t.first < 1 || t.first > PdxMaxAlpha)
            refuseLength(kind, c, PdxMaxAlpha);
        return fixed(TPdxType::Bytes, t.first);
    }
    if (t.name == u"SMALLINT" || t.name == u"SHORT")
        return fixed(TPdxType::Short, 2);
    if (t.name == u"INTEGER" || t.name == u"INT" || t.name == u"LONG")
        return fixed(TPdxType::Long, 4);
    if (t.name == u"AUTOINC")
        return fixed(TPdxType::AutoInc, 4);
    if (t.name == u"FLOAT" || t.name == u"DOUBLE" || t.name == u"DOUBLE PRECISION" || t.name == u"NUMBER" ||
        t.name == u"NUMERIC")
        return fixed(TPdxType::Number, 8);
    if (t.name == u"MONEY" || t.name == u"CURRENCY")
        return fixed(TPdxType::Currency, 8);
    if (t.name == u"DECIMAL" || t.name == u"BCD") {
        const int decimals = qMax(0, t.second);
        if (decimals > PdxMaxBcdDigits)
            Abort(QStringLiteral("Paradox tables: the field %1 of type %2 has more than %3 decimals")
                      .arg(c.name, c.type)
                      .arg(PdxMaxBcdDigits));
        TPdxField bcd = fixed(TPdxType::Bcd, PdxBcdSize);
        bcd.Decimals = decimals;
        return bcd;
    }
    if (t.name == u"DATE")
        return fixed(TPdxType::Date, 4);
    if (t.name == u"TIME")
        return fixed(TPdxType::Time, 4);
    if (t.name == u"TIMESTAMP" || t.name == u"DATETIME")
        return fixed(TPdxType::Timestamp, 8);
    if (t.name == u"BOOLEAN" || t.name == u"LOGICAL")
        return fixed(TPdxType::Logical, 1);
    if (t.name == u"BLOB" || t.name == u"MEMO") {
        // BLOB(lead, subtype): 1 memo, 2 binary, 3 formatted memo, 4 OLE, 5 graphic
        static const TPdxType subtypes[] = {TPdxType::Memo, TPdxType::Blob, TPdxType::FmtMemo, TPdxType::Ole,
                                            TPdxType::Graphic};
        const int lead = t.first < 0 ? 1 : t.first;
        int subtype = t.name == u"MEMO" ? 1 : (t.second < 0 ? 2 : t.second);
        if (lead < 1 || lead > PdxMaxBlobLead || subtype < 1 || subtype > 5)
            refuseType(kind, c);
        return fixed(subtypes[subtype - 1], lead + PdxBlobPointerSize);
    }
    refuseType(kind, c);
}

// The dBase field of a column.
TDbfFieldDef dbaseField(const Column &c)
{
    const QString kind = QStringLiteral("dBase");
    const DeclaredType t = declaredType(c.type);
    TDbfFieldDef f;
    f.Name = c.name;
    f.Required = c.notNull;
    auto of = [&f](TDbfDataType type, int size = 0, int precision = 0) {
        f.DataType = type;
        f.Size = size;
        f.Precision = precision;
        return f;
    };
    if (t.name == u"CHAR" || t.name == u"VARCHAR" || t.name == u"CHARACTER" || t.name == u"ALPHA") {
        if (t.first < 1 || t.first > DbfMaxString)
            refuseLength(kind, c, DbfMaxString);
        return of(TDbfDataType::String, t.first);
    }
    if (t.name == u"SMALLINT" || t.name == u"SHORT")
        return of(TDbfDataType::SmallInt);
    if (t.name == u"INTEGER" || t.name == u"INT" || t.name == u"LONG")
        return of(TDbfDataType::Integer);
    if (t.name == u"BIGINT")
        return of(TDbfDataType::LargeInt, 20);
    if (t.name == u"AUTOINC")
        return of(TDbfDataType::AutoInc);
    if (t.name == u"FLOAT" || t.name == u"DOUBLE" || t.name == u"DOUBLE PRECISION" || t.name == u"NUMBER" ||
        t.name == u"NUMERIC" || t.name == u"DECIMAL" || t.name == u"MONEY" || t.name == u"CURRENCY")
        return of(TDbfDataType::Float, qMax(0, t.first), qMax(0, t.second));
    if (t.name == u"DATE")
        return of(TDbfDataType::Date);
    if (t.name == u"TIMESTAMP" || t.name == u"DATETIME")
        return of(TDbfDataType::DateTime);
    if (t.name == u"BOOLEAN" || t.name == u"LOGICAL")
        return of(TDbfDataType::Boolean);
    if (t.name == u"TEXT" || t.name == u"MEMO" || (t.name == u"BLOB" && t.second == 1))
        return of(TDbfDataType::Memo);
    if (t.name == u"BLOB" || t.name == u"IMAGE")
        return of(TDbfDataType::Blob);
    refuseType(kind, c);
}

// A table name that is a file name of the directory: no folder, no hidden or parent name.
void checkFileName(const QString &name)
{
    QString reason;
    if (name.trimmed().isEmpty())
        reason = QStringLiteral("it is empty");
    else if (name.contains(u'/') || name.contains(u'\\'))
        reason = QStringLiteral("it holds a folder separator");
    else if (name.startsWith(u'.'))
        reason = QStringLiteral("it begins with a dot");
    else if (std::any_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() < 0x20; }))
        reason = QStringLiteral("it holds a control character");
    else if (QFile::encodeName(name).size() > 200)
        reason = QStringLiteral("it is too long");
    if (!reason.isEmpty())
        Abort(QStringLiteral("The table name \"%1\" is no file name: %2").arg(name, reason));
}

// The code page of the folder's Paradox tables: the first one's that opens, else the OEM setting's.
int folderCodePage(const BdeDbfDirectory &dir)
{
    for (const BdeDirectoryTable &t : dir.Tables) {
        if (!t.Paradox)
            continue;
        try {
            TPdxTable pdx(t.File);
            if (pdx.CodePageNumber() > 0)
                return pdx.CodePageNumber();
        } catch (const Exception &) {
        }
    }
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch m = digits.match(OemCodePage());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void createTable(sqlite3 *db, BdeDbfDirectory &dir, sqlite3 *scratch, const QString &name, bool paradox)
{
    checkFileName(name);
    for (auto it = dir.Tables.constBegin(); it != dir.Tables.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            Abort(QStringLiteral("The table %1 is there already: %2").arg(name, it->File));
    QList<Column> columns;
    sqlite3_stmt *info = nullptr;
    const QByteArray pragma = (QStringLiteral("PRAGMA table_info(") + quoted(name) + u')').toUtf8();
    if (sqlite3_prepare_v2(scratch, pragma.constData(), -1, &info, nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(scratch)));
    while (sqlite3_step(info) == SQLITE_ROW) {
        Column c;
        c.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
        c.type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
        c.notNull = sqlite3_column_int(info, 3) != 0;
        c.pk = sqlite3_column_int(info, 5);
        columns << c;
    }
    sqlite3_finalize(info);

    const QString folder = QDir(dir.Path).absolutePath();
    BdeDirectoryTable table;
    table.SqlName = name;
    table.Paradox = paradox;
    if (paradox) {
        QList<TPdxField> fields;
        int keys = 0;
        for (const Column &c : columns)
            keys += c.pk > 0 ? 1 : 0;
        for (int i = 0; i < columns.size(); ++i) {
            // the primary key of a Paradox table is its first fields, in their order
            if ((i < keys) != (columns[i].pk == i + 1))
                Abort(QStringLiteral("Paradox tables: the primary key of %1 must be its first fields, in "
                                     "their order")
                          .arg(name));
            fields << paradoxField(columns[i]);
        }
        table.File = QDir(folder).filePath(name + QStringLiteral(".db"));
        PdxCreateTable(table.File, fields, keys, folderCodePage(dir));
    } else {
        // dBase tables have no primary key: the columns make the table, a key is not kept
        QList<TDbfFieldDef> defs;
        for (const Column &c : columns)
            defs << dbaseField(c);
        table.File = QDir(folder).filePath(name + QStringLiteral(".dbf"));
        if (QFileInfo::exists(table.File))
            Abort(QStringLiteral("The dBase table %1 cannot be made: the file is there").arg(table.File));
        TDbf dbf;
        dbf.FileName = table.File;
        dbf.FieldDefs = defs;
        dbf.CreateTable();
    }
    BdeAttachTable(db, dir, name, table);
}

void dropTable(sqlite3 *db, BdeDbfDirectory &dir, const QString &sqlName)
{
    QString own;
    for (auto it = dir.Tables.constBegin(); it != dir.Tables.constEnd(); ++it)
        if (it->SqlName.compare(sqlName, Qt::CaseInsensitive) == 0)
            own = it.key();
    if (own.isEmpty())
        Abort(QStringLiteral("no such table: %1").arg(sqlName));
    const BdeDirectoryTable table = dir.Tables.value(own);
    const QFileInfo file(table.File);
    // the table's own files: its base name exactly, so a twin of other case keeps its files
    QStringList companions;
    for (const QFileInfo &f : file.dir().entryInfoList(QDir::Files))
        if (f.completeBaseName() == file.completeBaseName() && f.fileName() != file.fileName() &&
            BdeCompanionSuffix(f.suffix(), table.Paradox))
            companions << f.absoluteFilePath();
    BdeDetachTable(db, dir, own);
    // the table first: without it the others are no table
    if (!QFile::remove(table.File)) {
        BdeAttachTable(db, dir, own, table);
        Abort(QStringLiteral("%1 cannot be removed").arg(table.File));
    }
    QStringList left;
    for (const QString &f : companions)
        if (!QFile::remove(f))
            left << f;
    if (!left.isEmpty())
        Abort(QStringLiteral("The table %1 is dropped; these files of it cannot be removed: %2")
                  .arg(own, left.join(QStringLiteral(", "))));
}

} // namespace

bool BdeCompanionSuffix(const QString &aSuffix, bool aParadox)
{
    const QString s = aSuffix.toLower();
    if (!aParadox)
        return s == u"dbt" || s == u"ndx";
    static const QRegularExpression index(QStringLiteral("^[xy]([0-9a-f]{2}|g[0-9a-f])$"));
    return s == u"mb" || s == u"px" || s == u"val" || index.match(s).hasMatch();
}

bool BdeDirectoryTableDDL(sqlite3 *db, BdeDbfDirectory &dir, const QString &aSql, bool aParadox)
{
    Scratch scratch;
    if (sqlite3_open(":memory:", &scratch.db) != SQLITE_OK)
        Abort(QStringLiteral("a scratch database cannot be opened"));
    // every name of the directory, so that DROP finds it and CREATE meets it
    for (const BdeDirectoryTable &t : dir.Tables) {
        const QByteArray sql =
            (QStringLiteral("CREATE TABLE ") + quoted(t.SqlName) + QStringLiteral("(x)")).toUtf8();
        sqlite3_exec(scratch.db, sql.constData(), nullptr, nullptr, nullptr);
    }
    Action action;
    sqlite3_set_authorizer(scratch.db, noteAction, &action);
    const QByteArray text = aSql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(scratch.db, text.constData(), -1, &st, nullptr) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        // a table made or dropped: the reason ("table ... already exists"); else the
        // connection gives the engine's message
        if (action.code != 0)
            Abort(QString::fromUtf8(sqlite3_errmsg(scratch.db)));
        return false;
    }
    if (action.code == SQLITE_DROP_TABLE) {
        sqlite3_finalize(st);
        dropTable(db, dir, action.table);
        return true;
    }
    if (action.code != SQLITE_CREATE_TABLE) {
        sqlite3_finalize(st);
        return false;
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        Abort(QString::fromUtf8(sqlite3_errmsg(scratch.db)));
    createTable(db, dir, scratch.db, action.table, aParadox);
    return true;
}
