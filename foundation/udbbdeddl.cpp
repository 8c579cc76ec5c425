// Tables made and dropped in a directory alias: the statement read by SQLite, the table made
// by pxlib or the dBase engine, its files removed.
#include "udbbdeddl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include "dbf.h"
#include "pdxtable.h"
#include "rtl.h"
#include "rtlcodec.h"
#include "rtlsavefile.h"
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
    bool select = false; // CREATE TABLE ... AS SELECT
};

int noteAction(void *aux, int action, const char *arg1, const char *, const char *database, const char *)
{
    auto *seen = static_cast<Action *>(aux);
    if (seen->code == 0 && database &&
        (((action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE) && qstrcmp(database, "main") == 0) ||
         action == SQLITE_CREATE_TEMP_TABLE)) {
        seen->code = action;
        seen->table = QString::fromUtf8(arg1 ? arg1 : "");
    }
    if (seen->code == SQLITE_CREATE_TABLE && action == SQLITE_SELECT)
        seen->select = true;
    return SQLITE_OK;
}

// Whether statements follow the one that ends at aTail (not only blanks, comments and ";").
bool moreStatements(sqlite3 *scratch, const char *aTail)
{
    while (aTail && *aTail) {
        sqlite3_stmt *st = nullptr;
        const char *next = nullptr;
        const int rc = sqlite3_prepare_v2(scratch, aTail, -1, &st, &next);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK || st)
            return true;
        if (next == aTail)
            return false;
        aTail = next;
    }
    return false;
}

QString kindOf(bool paradox)
{
    return paradox ? QStringLiteral("Paradox") : QStringLiteral("dBase");
}

// One column as PRAGMA table_info gives it.
struct Column {
    QString name;
    QString type;
    bool notNull = false;
    int pk = 0;
    QString defaultValue; // as written; empty without one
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
    if (c.name.size() > PdxMaxFieldName)
        Abort(QStringLiteral("Paradox tables: the field name %1 is longer than %2 characters")
                  .arg(c.name)
                  .arg(PdxMaxFieldName));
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
    if (t.name == u"AUTOINC" || t.name == u"AUTONUMBER")
        return fixed(TPdxType::AutoInc, 4);
    if (t.name == u"FLOAT" || t.name == u"DOUBLE" || t.name == u"DOUBLE PRECISION" || t.name == u"NUMBER" ||
        t.name == u"NUMERIC")
        return fixed(TPdxType::Number, 8);
    if (t.name == u"MONEY" || t.name == u"CURRENCY")
        return fixed(TPdxType::Currency, 8);
    if (t.name == u"DECIMAL" || t.name == u"BCD" || t.name == u"BCDTEXT") {
        if (t.first > PdxMaxBcdDigits)
            Abort(QStringLiteral("Paradox tables: the field %1 of type %2 has more than %3 digits")
                      .arg(c.name, c.type)
                      .arg(PdxMaxBcdDigits));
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
    // the Fields page shows a memo as TEXT and a blob as STREAM or IMAGE in some dialects
    const bool memo = t.name == u"MEMO" || t.name == u"TEXT";
    if (t.name == u"BLOB" || memo || t.name == u"STREAM" || t.name == u"IMAGE") {
        // BLOB(lead, subtype): 1 memo, 2 binary, 3 formatted memo, 4 OLE, 5 graphic
        static const TPdxType subtypes[] = {TPdxType::Memo, TPdxType::Blob, TPdxType::FmtMemo, TPdxType::Ole,
                                            TPdxType::Graphic};
        const int lead = t.first < 0 ? 1 : t.first;
        int subtype = memo ? 1 : (t.second < 0 || t.name != u"BLOB" ? 2 : t.second);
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
    if (t.name == u"AUTOINC" || t.name == u"AUTONUMBER")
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
    if (t.name == u"BLOB" || t.name == u"IMAGE" || t.name == u"STREAM")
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

// The language driver byte of the folder's new dBase tables: the code page its dBase tables
// name already (the first one's that names one), else the ANSI setting's. One code page for
// texts and memos, named in the header, so that other programs read them as written.
unsigned char folderDbfDriver(const BdeDbfDirectory &dir)
{
    constexpr int DriverOffset = 29;
    constexpr unsigned char CurrentAnsi = 0x57;
    QStringList files;
    for (const BdeDirectoryTable &t : dir.Tables)
        if (!t.Paradox)
            files << t.File;
    files.sort();
    for (const QString &file : std::as_const(files)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = f.read(DriverOffset + 1);
        const auto driver = head.size() > DriverOffset ? static_cast<unsigned char>(head[DriverOffset]) : 0;
        if (driver != DbfOwnDriver && driver != CurrentAnsi && !DbfDriverCodePage(driver).isEmpty())
            return driver;
    }
    const unsigned char ansi = DbfCodePageDriver(AnsiCodePage());
    return ansi != 0 ? ansi : CurrentAnsi;
}

// Makes a dBase table of no records: its files (the table, a memo file for a memo field) made
// first where no entry of their names is, then written whole by the dBase engine.
void createDbfTable(const QString &aFile, const QList<TDbfFieldDef> &aDefs, unsigned char aDriver)
{
    QStringList files{aFile};
    if (std::any_of(aDefs.begin(), aDefs.end(),
                    [](const TDbfFieldDef &d) { return d.DataType == TDbfDataType::Memo; }))
        files << ChangeFileExt(aFile, QStringLiteral(".dbt"));
    QStringList made;
    try {
        for (const QString &f : files) {
            CreateNewFile(f);
            made << f;
        }
        TDbf dbf;
        dbf.FileName = aFile;
        dbf.FieldDefs = aDefs;
        dbf.LanguageDriver = aDriver;
        dbf.CreateTable();
    } catch (const Exception &e) {
        for (const QString &f : std::as_const(made))
            QFile::remove(f);
        Abort(QStringLiteral("The dBase table %1 cannot be made: %2").arg(aFile, e.Message()));
    }
}

// The rows of a statement of the scratch database, every value as text.
QList<QStringList> rowsOf(sqlite3 *scratch, const QString &sql)
{
    QList<QStringList> rows;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(scratch, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(scratch)));
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        rows << row;
    }
    sqlite3_finalize(st);
    return rows;
}

// The CHECK constraints of a CREATE TABLE text as written ("CHECK (Qty > 0)"): the keyword
// outside quotes and comments, with its parenthesis.
QStringList checkConstraints(const QString &sql)
{
    QStringList found;
    const qsizetype n = sql.size();
    const auto skipQuoted = [&](qsizetype i) {
        const QChar close = sql[i] == u'[' ? u']' : sql[i];
        for (qsizetype j = i + 1; j < n; ++j)
            if (sql[j] == close) {
                if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        return n;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar ch = sql[i];
        if (ch == u'\'' || ch == u'"' || ch == u'`' || ch == u'[') {
            i = skipQuoted(i);
        } else if (ch == u'-' && sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (ch == u'/' && sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (ch.isLetter() || ch == u'_') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            if (QStringView(sql).mid(i, j - i).compare(u"CHECK", Qt::CaseInsensitive) == 0) {
                qsizetype k = j;
                while (k < n && sql[k].isSpace())
                    ++k;
                int depth = 0;
                qsizetype end = k;
                while (end < n) {
                    if (sql[end] == u'\'' || sql[end] == u'"') {
                        end = skipQuoted(end);
                        continue;
                    }
                    depth += sql[end] == u'(' ? 1 : sql[end] == u')' ? -1 : 0;
                    ++end;
                    if (depth == 0)
                        break;
                }
                found << QStringLiteral("CHECK ") + sql.mid(k, end - k).simplified();
                j = end;
            }
            i = j;
        } else {
            ++i;
        }
    }
    return found;
}

// What the table's definition asks for that a table of the folder's kind does not keep, each
// named: defaults, checks, references, unique constraints, and a dBase table's primary key.
QStringList constraintsNotKept(sqlite3 *scratch, const QString &name, const QList<Column> &columns,
                               bool paradox)
{
    QStringList lost;
    for (const Column &c : columns)
        if (!c.defaultValue.isEmpty())
            lost << QStringLiteral("DEFAULT %1 (field %2)").arg(c.defaultValue, c.name);
    const QList<QStringList> definition =
        rowsOf(scratch, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ") +
                            u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'');
    if (!definition.isEmpty())
        lost << checkConstraints(definition.first().value(0));
    for (const QStringList &k :
         rowsOf(scratch, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quoted(name))))
        lost << QStringLiteral("REFERENCES %1 (field %2)").arg(k.value(2), k.value(3));
    for (const QStringList &index :
         rowsOf(scratch, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(name)))) {
        if (index.value(3) != u"u")
            continue;
        QStringList fields;
        for (const QStringList &f :
             rowsOf(scratch, QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index.value(1)))))
            fields << f.value(2);
        lost << QStringLiteral("UNIQUE (%1)").arg(fields.join(QStringLiteral(", ")));
    }
    if (!paradox) {
        QStringList key;
        for (const Column &c : columns)
            if (c.pk > 0)
                key << c.name;
        if (!key.isEmpty())
            lost << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
    }
    return lost;
}

// Files of the folder by the new table's name, in any letter case: its own file and those of its
// kind's companions, a symbolic link too (even one that leads nowhere). Another program's or an
// orphan of a table gone: a new table does not take them over.
QStringList filesOfName(const QString &folder, const QString &name, bool paradox)
{
    QStringList found;
    const QString own = paradox ? QStringLiteral("db") : QStringLiteral("dbf");
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &f : entries)
        if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0 &&
            (f.suffix().compare(own, Qt::CaseInsensitive) == 0 || BdeCompanionSuffix(f.suffix(), paradox)))
            found << f.fileName();
    found.sort();
    return found;
}

void createTable(sqlite3 *db, BdeDbfDirectory &dir, sqlite3 *scratch, const QString &name, bool paradox)
{
    checkFileName(name);
    for (auto it = dir.Tables.constBegin(); it != dir.Tables.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            Abort(QStringLiteral("The table %1 is there already: %2").arg(name, it->File));
    QList<Column> columns;
    for (const QStringList &row :
         rowsOf(scratch, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)))) {
        Column c;
        c.name = row.value(1);
        c.type = row.value(2);
        c.notNull = row.value(3) != u"0";
        c.defaultValue = row.value(4);
        c.pk = row.value(5).toInt();
        columns << c;
    }
    const QStringList notKept = constraintsNotKept(scratch, name, columns, paradox);

    const QString folder = QDir(dir.Path).absolutePath();
    BdeDirectoryTable table;
    table.SqlName = name;
    table.Paradox = paradox;
    QList<TPdxField> pdxFields;
    QList<TDbfFieldDef> dbfDefs;
    int keys = 0;
    if (paradox) {
        if (columns.size() > PdxMaxFields)
            Abort(QStringLiteral("Paradox tables: the table %1 has %2 fields; a table holds at most %3")
                      .arg(name)
                      .arg(columns.size())
                      .arg(PdxMaxFields));
        for (const Column &c : columns)
            keys += c.pk > 0 ? 1 : 0;
        for (int i = 0; i < columns.size(); ++i) {
            // the primary key of a Paradox table is its first fields, in their order
            if ((i < keys) != (columns[i].pk == i + 1))
                Abort(QStringLiteral("Paradox tables: the primary key of %1 must be its first fields, in "
                                     "their order")
                          .arg(name));
            pdxFields << paradoxField(columns[i]);
        }
    } else {
        for (const Column &c : columns)
            dbfDefs << dbaseField(c);
    }
    const QStringList there = filesOfName(folder, name, paradox);
    if (!there.isEmpty())
        Abort(QStringLiteral("The table %1 is not made: files of its name are in the folder %2: %3")
                  .arg(name, folder, there.join(QStringLiteral(", "))));
    if (paradox) {
        table.File = QDir(folder).filePath(name + QStringLiteral(".db"));
        PdxCreateTable(table.File, pdxFields, keys, folderCodePage(dir));
    } else {
        table.File = QDir(folder).filePath(name + QStringLiteral(".dbf"));
        createDbfTable(table.File, dbfDefs, folderDbfDriver(dir));
    }
    BdeAttachTable(db, dir, name, table);
    for (const QString &lost : notKept)
        qWarning().noquote() << QStringLiteral("The %1 table %2 is made without %3: %1 tables do not keep it")
                                    .arg(kindOf(paradox), name, lost);
}

// Whether the file reads as a table of its kind; the reason when it does not.
QString notATable(const BdeDirectoryTable &table)
{
    try {
        if (table.Paradox) {
            TPdxTable pdx(table.File);
        } else {
            TDbf dbf;
            dbf.FileName = table.File;
            dbf.ReadOnly = true;
            dbf.Open();
        }
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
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
    // a file of the name that is no table (another program's) is not the table's to remove
    const QString problem = notATable(table);
    if (!problem.isEmpty())
        Abort(QStringLiteral("The table %1 is not dropped: %2 does not read as a %3 table (%4)")
                  .arg(own, table.File, kindOf(table.Paradox), problem));
    const QFileInfo file(table.File);
    // the table's own files: its base name exactly, so a twin of other case keeps its files
    QStringList companions;
    for (const QFileInfo &f : file.dir().entryInfoList(QDir::Files))
        if (f.completeBaseName() == file.completeBaseName() && f.fileName() != file.fileName() &&
            BdeCompanionSuffix(f.suffix(), table.Paradox))
            companions << f.absoluteFilePath();
    // out of the database first: that lets go of this connection's own hold on the file
    BdeDetachTable(db, dir, own);
    // the lock a change takes: while another program holds it the table stays
    const int lock = ::open(QFile::encodeName(table.File).constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::close(lock);
        BdeAttachTable(db, dir, own, table);
        Abort(QStringLiteral("The table %1 is not dropped: %2 is in use by another program")
                  .arg(own, table.File));
    }
    // the table first: without it the others are no table
    const bool removed = QFile::remove(table.File);
    if (!removed) {
        ::close(lock);
        BdeAttachTable(db, dir, own, table);
        Abort(QStringLiteral("%1 cannot be removed").arg(table.File));
    }
    QStringList left;
    for (const QString &f : companions)
        if (!QFile::remove(f))
            left << f;
    ::close(lock); // closing releases the lock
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
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(scratch.db, text.constData(), -1, &st, &tail) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        // a table made or dropped: the reason ("table ... already exists"); else the
        // connection gives the engine's message
        if (action.code != 0)
            Abort(QString::fromUtf8(sqlite3_errmsg(scratch.db)));
        return false;
    }
    if (action.code == 0) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_set_authorizer(scratch.db, nullptr, nullptr);
    const QString kind = kindOf(aParadox);
    // the files are made or removed at once, whatever follows: a text of several statements is
    // refused as a whole, as the connection refuses one
    if (moreStatements(scratch.db, tail)) {
        sqlite3_finalize(st);
        Abort(
            QStringLiteral("Unable to execute multiple statements at a time: tables of the %1 directory are "
                           "made and dropped one statement at a time (a statement of a script ends with "
                           "\";\" at the end of its line)")
                .arg(kind));
    }
    if (action.code == SQLITE_CREATE_TEMP_TABLE) {
        sqlite3_finalize(st);
        Abort(
            QStringLiteral("The table %1 is not made: tables of the %2 directory are its files, none of them "
                           "temporary")
                .arg(action.table, kind));
    }
    if (action.select) {
        sqlite3_finalize(st);
        Abort(QStringLiteral("The table %1 is not made: tables of the %2 directory are made from column "
                             "definitions, not AS SELECT")
                  .arg(action.table, kind));
    }
    if (action.code == SQLITE_DROP_TABLE) {
        sqlite3_finalize(st);
        dropTable(db, dir, action.table);
        return true;
    }
    // CREATE TABLE IF NOT EXISTS of a table there: nothing to make
    for (const BdeDirectoryTable &t : dir.Tables)
        if (t.SqlName.compare(action.table, Qt::CaseInsensitive) == 0) {
            sqlite3_finalize(st);
            return true;
        }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        Abort(QString::fromUtf8(sqlite3_errmsg(scratch.db)));
    createTable(db, dir, scratch.db, action.table, aParadox);
    return true;
}
