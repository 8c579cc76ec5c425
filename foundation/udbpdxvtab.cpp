// The module "pdx": selects read the records through TPdxTable; inserts, updates and deletes
// change a copy of the table's records kept for the transaction, which later reads of the table
// see, and the commit writes the table anew with its memo and index files (PdxWriteTable).
// Until then the files stay as they are, so a rollback, a failing statement or a failing
// commit leaves all of them as they were. From the first change the table file is locked
// against other writers (an advisory flock), and the commit writes only over the files it read.
#include "udbpdxvtab.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <sqlite3.h>

#include "pdxtable.h"
#include "rtl.h"
#include "rtlconvert.h"
#include "udbdbfvtab.h"

namespace
{

// The records of a table in a transaction that changed it, each with the rowid it has for the
// transaction's statements (a record read from the file has its number + 1).
struct PdxRecords {
    // A record read and not changed keeps its bytes only (no values): a value is read from
    // them when it is asked for.
    QList<TPdxRecord> values;
    QList<sqlite3_int64> rowids;
    sqlite3_int64 nextRowid = 1;
    qint64 autoInc = 0;                // the last auto-increment value given
    bool autoIncCounted = false;       // the records' own numbers are in autoInc
    bool dirty = false;                // a record was added, changed or removed
    bool reshaped = false;             // a record was added or removed: the table is written anew
    QList<qint64> at;                  // where the records read lie in the file, by rowid - 1
    std::shared_ptr<TPdxTable> reader; // the file they were read from

    int indexOf(sqlite3_int64 rowid) const { return int(rowids.indexOf(rowid)); }
    // A field's value of a record: the record's own, or read from its bytes.
    QVariant value(int aRecord, int aField) const
    {
        const TPdxRecord &r = values[aRecord];
        return r.Values.isEmpty() ? reader->Value(aField, r.Raw) : r.Values.value(aField);
    }
    QVariantList valuesOf(int aRecord, int aFields) const
    {
        if (!values[aRecord].Values.isEmpty())
            return values[aRecord].Values;
        QVariantList out;
        out.reserve(aFields);
        for (int i = 0; i < aFields; ++i)
            out << value(aRecord, i);
        return out;
    }
};

// What a file was when the transaction read it: a file changed since differs in one of them.
struct FileMark {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    size_t sum = 0; // of the bytes

    bool operator==(const FileMark &) const = default;
};

struct PdxVTable {
    sqlite3_vtab base{};
    QString file;
    QString problem; // why the file cannot be read; every use fails with it
    QList<TPdxField> fields;
    QString codePage;
    int keyFields = 0;
    // The records as the transaction changed them; none while it changed nothing.
    std::optional<PdxRecords> changed;
    struct Frame {
        int level = -1; // savepoint level; -1 for the transaction
        std::optional<PdxRecords> records;
    };
    std::vector<Frame> frames;
    // From the transaction's first change to its end: the table file open and flock'ed (-1
    // while another writer holds the lock), and the table and memo file as they were read.
    int lockFd = -1;
    FileMark readTable, readMemo;
};

struct PdxCursor {
    sqlite3_vtab_cursor base{};
    std::optional<PdxRecords> records; // the file's, or the transaction's records
    int recNo = 0;
    int count = 0;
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
        // a double shown with the decimals of the currency format (the digits a double keeps)
        return QStringLiteral("MONEY(15,%1)").arg(FormatSettings().CurrencyDecimals);
    case TPdxType::Bcd:
        // exact decimal texts, compared (with what SQL compares them to, as text) and ordered
        // by their values, not their letters
        return QStringLiteral("BCDTEXT(32,%1) COLLATE PDXDECIMAL").arg(f.Decimals);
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

void unlockTable(PdxVTable *table);

// The records of the file, each numbered by its place + 1: their bytes only, read at once; their
// values are read as statements ask for them.
PdxRecords readRecords(const QString &aFile)
{
    PdxRecords records;
    records.reader = std::make_shared<TPdxTable>(aFile);
    records.autoInc = records.reader->AutoIncValue();
    const QList<TPdxRawRecord> raw = records.reader->RawRecords();
    const int count = int(raw.size());
    records.values.reserve(count);
    records.rowids.reserve(count);
    records.at.reserve(count);
    for (int r = 0; r < count; ++r) {
        records.values << TPdxRecord{{}, raw[r].Bytes, {}};
        records.at << raw[r].At;
        records.rowids << r + 1;
    }
    records.nextRowid = count + 1;
    return records;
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
        table->codePage = pdx.CodePage();
        table->keyFields = pdx.KeyFields();
        const QList<bool> required = PdxRequiredFieldsOrNone(pdx);
        for (int i = 0; i < table->fields.size(); ++i)
            columns << VtabQuotedName(table->fields[i].Name) + u' ' + declaredType(table->fields[i]) +
                           (required.value(i) ? QStringLiteral(" NOT NULL") : QString());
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
    unlockTable(reinterpret_cast<PdxVTable *>(vtab));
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
        if (table->changed)
            cursor->records = table->changed; // the records as they are now, whatever changes next
        else
            cursor->records = readRecords(table->file);
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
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
    cursor->count = int(cursor->records->values.size());
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    ++cursor->recNo;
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
        // only the fields the statement asks for are read
        VtabResult(ctx, cursor->records->value(cursor->recNo, i));
    } catch (const Exception &e) {
        return VtabFail(base->pVtab, e.Message());
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    auto *cursor = reinterpret_cast<PdxCursor *>(base);
    *out = cursor->records->rowids[cursor->recNo];
    return SQLITE_OK;
}

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// The digits a decimal text needs ("-0012.50": 3), from its first digit that is not 0 to its last.
int significantDigits(const QString &aText)
{
    QString digits;
    for (QChar ch : aText)
        if (ch.isDigit())
            digits += ch;
    while (digits.endsWith(u'0'))
        digits.chop(1);
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    return int(digits.size() - first);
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
    case TPdxType::Bcd: {
        // a text or an integer digit for digit; a double by its shortest digits
        const QVariant number = kind == SQLITE_INTEGER ? QVariant(qlonglong(sqlite3_value_int64(value)))
                                : kind == SQLITE_FLOAT ? QVariant(sqlite3_value_double(value))
                                                       : QVariant(text);
        const QString exact = PdxDecimalText(number, f.Decimals);
        if (exact.isEmpty())
            return refuse("number");
        // SQL reads a number without quotes as a double: beyond its digits the value is not the
        // one written, and only the quoted text keeps them
        if (kind == SQLITE_FLOAT && significantDigits(exact) > std::numeric_limits<double>::digits10)
            throw EConvertError(
                QStringLiteral("The number %1 for the field %2 has more digits than SQL keeps of a "
                               "number without quotes (%3): write it in quotes")
                    .arg(exact, f.Name)
                    .arg(std::numeric_limits<double>::digits10));
        return exact;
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
    case TPdxType::Blob:
    case TPdxType::Ole:
    case TPdxType::Graphic:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return valueText(value);
    }
}

// Whether a value from SQL is the one the record holds (a BCD value by its decimals).
bool sameValue(const TPdxField &f, const QVariant &aNew, const QVariant &aOld)
{
    const bool newNull = !aNew.isValid() || aNew.isNull(), oldNull = !aOld.isValid() || aOld.isNull();
    if (newNull || oldNull)
        return newNull == oldNull;
    if (f.Type == TPdxType::Bcd)
        return PdxDecimalText(aNew, f.Decimals) == PdxDecimalText(aOld, f.Decimals);
    if (f.Type == TPdxType::Logical)
        return aNew.toBool() == aOld.toBool();
    if (f.Type == TPdxType::Short || f.Type == TPdxType::Long || f.Type == TPdxType::AutoInc)
        return aNew.toLongLong() == aOld.toLongLong();
    return aNew == aOld;
}

// A secondary index (".Xnn", ".Ynn" and their ".XGn", ".YGn" kin) of the table: it would not
// follow a change, and the BDE refuses a table whose index is out of date.
QString secondaryIndexOf(const QString &file)
{
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    for (const QFileInfo &f : info.dir().entryInfoList(QDir::Files)) {
        const QString suffix = f.suffix().toUpper();
        if (f.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 && suffix.size() == 3 &&
            (suffix[0] == u'X' || suffix[0] == u'Y') && (suffix[1].isDigit() || suffix[1] == u'G'))
            return f.fileName();
    }
    return {};
}

FileMark markOf(const QString &path)
{
    FileMark mark;
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mark;
    mark.exists = true;
    mark.size = st.st_size;
    mark.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    mark.inode = st.st_ino;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        mark.sum = qHash(f.readAll(), 0);
    return mark;
}

// Takes the table's lock if no other writer holds it; whether this transaction holds it.
bool lockTable(PdxVTable *table)
{
    if (table->lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(table->file);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {
    }, named{};
    // the lock is on the file the name gives now, not on one a commit has since replaced
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        ::close(fd);
        return false;
    }
    table->lockFd = fd;
    return true;
}

void unlockTable(PdxVTable *table)
{
    if (table->lockFd >= 0)
        ::close(table->lockFd); // closing releases the lock
    table->lockFd = -1;
}

// The transaction's records, read from the file at its first change.
PdxRecords &changedRecords(PdxVTable *table)
{
    if (!table->changed) {
        const QString index = secondaryIndexOf(table->file);
        if (!index.isEmpty())
            Abort(
                QStringLiteral("The Paradox table %1 has the secondary index %2, which would not follow the "
                               "change: the table is not changed here")
                    .arg(QFileInfo(table->file).completeBaseName(), index));
        // A writer holding the lock now is found again at the commit, which it then refuses.
        PdxFinishReplace(table->file);
        lockTable(table);
        // marked before the read: a change in between makes the commit refuse, never lose it
        table->readTable = markOf(table->file);
        table->readMemo = markOf(PdxCompanionFile(table->file, QStringLiteral("mb")));
        table->changed = readRecords(table->file);
    }
    return *table->changed;
}

// The last auto-increment value given, the records' own numbers counted.
qint64 lastAutoInc(PdxVTable *table, PdxRecords &records)
{
    if (!records.autoIncCounted) {
        records.autoIncCounted = true;
        for (int f = 0; f < table->fields.size(); ++f)
            if (table->fields[f].Type == TPdxType::AutoInc)
                for (int r = 0; r < records.values.size(); ++r)
                    records.autoInc = qMax(records.autoInc, records.value(r, f).toLongLong());
    }
    return records.autoInc;
}

// The record's values checked against the fields; a key another record has fails with the
// engine's words. A record whose key did not change keeps a key of its own.
void checkRecord(PdxVTable *table, const PdxRecords &records, const QVariantList &values, int self,
                 bool keyChanged = true)
{
    for (int i = 0; i < table->fields.size(); ++i) {
        const QString problem = PdxValueProblem(table->fields[i], values.value(i), table->codePage);
        if (!problem.isEmpty())
            Abort(problem);
    }
    if (table->keyFields == 0 || !keyChanged)
        return;
    // a blank key is a key too: the table holds it once
    QStringList key;
    for (int i = 0; i < table->keyFields; ++i)
        key << values.value(i).toString();
    for (int r = 0; r < records.values.size(); ++r)
        if (r != self && PdxCompareKeys(records.valuesOf(r, table->keyFields), values, table->fields,
                                        table->keyFields, table->codePage) == 0)
            Abort(QStringLiteral("Key violation. Table: %1, key: %2")
                      .arg(QFileInfo(table->file).completeBaseName(), key.join(QStringLiteral(", "))));
}

int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *newRowid)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (!table->problem.isEmpty())
        return VtabFail(vtab, table->problem);
    try {
        PdxRecords &records = changedRecords(table);
        const bool insert = argc > 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (insert) {
            QVariantList values;
            for (int i = 0; i < table->fields.size(); ++i) {
                // the table fills its auto-increment fields
                if (table->fields[i].Type == TPdxType::AutoInc)
                    values << QVariant(records.autoInc = lastAutoInc(table, records) + 1);
                else
                    values << (i + 2 < argc ? fromSql(argv[i + 2], table->fields[i]) : QVariant());
            }
            checkRecord(table, records, values, -1);
            records.values << TPdxRecord{values, {}, {}};
            records.dirty = true;
            records.reshaped = true;
            records.rowids << records.nextRowid;
            *newRowid = records.nextRowid++;
            return SQLITE_OK;
        }
        const int at = records.indexOf(sqlite3_value_int64(argv[0]));
        if (at < 0)
            return VtabFail(vtab, QStringLiteral("%1: the record is gone").arg(table->file));
        if (argc == 1) {
            records.values.removeAt(at);
            records.rowids.removeAt(at);
            records.dirty = true;
            records.reshaped = true;
            return SQLITE_OK;
        }
        if (sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0]))
            return VtabFail(vtab, QStringLiteral("The record number of a Paradox record cannot change"));
        QVariantList values = records.valuesOf(at, int(table->fields.size()));
        QList<bool> changedFields = records.values[at].Changed;
        changedFields.resize(table->fields.size(), false);
        bool changed = false;
        bool keyChanged = false;
        for (int i = 0; i + 2 < argc && i < table->fields.size(); ++i) {
            if (sqlite3_value_nochange(argv[i + 2]))
                continue;
            const TPdxField &f = table->fields[i];
            const QVariant value = fromSql(argv[i + 2], f);
            if (sameValue(f, value, values[i]))
                continue;
            // the table gives its auto-increment values; one is not changed afterwards
            if (f.Type == TPdxType::AutoInc)
                Abort(QStringLiteral("The field %1 of the Paradox table %2 is an auto-increment field: "
                                     "its value is given by the table and cannot be changed")
                          .arg(f.Name, QFileInfo(table->file).completeBaseName()));
            values[i] = value;
            changedFields[i] = true;
            changed = true;
            keyChanged = keyChanged || i < table->keyFields;
        }
        if (!changed)
            return SQLITE_OK;
        checkRecord(table, records, values, at, keyChanged);
        records.values[at].Values = values;
        records.values[at].Changed = changedFields;
        records.dirty = true;
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int beginTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    table->changed.reset();
    table->frames.assign(1, PdxVTable::Frame{});
    unlockTable(table);
    return SQLITE_OK;
}

// Records changed where they lie, none added or removed and no key changed, are written over
// their own bytes; otherwise the table is written anew.
void writeChanges(PdxVTable *table, PdxRecords &records)
{
    const TPdxTable &layout = *records.reader;
    bool inPlace =
        !records.reshaped && layout.EncryptionKey() == 0 && records.values.size() == records.at.size();
    QList<TPdxPatch> patches;
    for (int r = 0; inPlace && r < records.values.size(); ++r) {
        const TPdxRecord &record = records.values[r];
        if (!record.Changed.contains(true))
            continue;
        const qint64 at = records.at.value(records.rowids[r] - 1, -1);
        inPlace = at >= 0 && !record.Changed.mid(0, table->keyFields).contains(true);
        patches << TPdxPatch{at, record};
    }
    if (inPlace) {
        PdxPatchTable(layout, patches);
        return;
    }
    for (int r = 0; r < records.values.size(); ++r)
        if (records.values[r].Values.isEmpty())
            records.values[r].Values = records.valuesOf(r, int(table->fields.size()));
    PdxWriteTable(layout, records.values, records.autoInc);
}

// The table's files are written at the commit's first phase: a failure there rolls the
// transaction back.
int syncTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (!table->changed || !table->changed->dirty)
        return SQLITE_OK;
    const QString name = QFileInfo(table->file).completeBaseName();
    if (!lockTable(table))
        return VtabFail(vtab, QStringLiteral("The Paradox table %1 is being changed by another connection or "
                                             "program: the changes are not written")
                                  .arg(name));
    if (markOf(table->file) != table->readTable ||
        markOf(PdxCompanionFile(table->file, QStringLiteral("mb"))) != table->readMemo)
        return VtabFail(vtab,
                        QStringLiteral("The Paradox table %1 was changed meanwhile by another connection "
                                       "or program: the changes are not written")
                            .arg(name));
    try {
        writeChanges(table, *table->changed);
    } catch (const Exception &e) {
        return VtabFail(vtab, e.Message());
    }
    return SQLITE_OK;
}

int endTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    table->changed.reset();
    table->frames.clear();
    unlockTable(table);
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab *vtab, int level)
{
    auto *table = reinterpret_cast<PdxVTable *>(vtab);
    if (table->frames.empty())
        table->frames.assign(1, PdxVTable::Frame{});
    VtabDropFrames(table->frames, level);
    table->frames.push_back(PdxVTable::Frame{level, table->changed});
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
    // the oldest frame begun at or after the savepoint holds the records as they were then
    const size_t k = VtabRollbackFrame(table->frames, level);
    table->changed = table->frames[k].records;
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
        m.xSync = syncTable;
        m.xCommit = endTable;
        m.xRollback = endTable;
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
    const auto compare = [](void *, int aSize, const void *a, int bSize, const void *b) {
        return PdxCompareDecimals(QByteArrayView(static_cast<const char *>(a), aSize),
                                  QByteArrayView(static_cast<const char *>(b), bSize));
    };
    if (sqlite3_create_module(db, "pdx", &pdxModule(), nullptr) != SQLITE_OK ||
        sqlite3_create_collation_v2(db, "PDXDECIMAL", SQLITE_UTF8, nullptr, compare, nullptr) != SQLITE_OK)
        Abort(QString::fromUtf8(sqlite3_errmsg(db)));
}
