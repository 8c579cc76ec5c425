// Fuzz target of the dBase table as a user's file goes through it: the table dataset walks,
// appends, edits and deletes records; then a directory alias lists the table for SQL and reads,
// inserts, updates and deletes through it, in transactions rolled back and committed. It must
// end in data or in an error naming the file, never in a hang or a crash; a damaged table never
// keeps the directory from opening, and a rolled-back insert leaves the count as it was.
// Input: the table's bytes, then, after the marker "\n--dbt--\n", the memo file's bytes.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <sqlite3.h>

#include "dbf.h"
#include "fuzzsupport.h"
#include "rtl.h"
#include "udbdbfvtab.h"

namespace
{

const QByteArray Marker("\n--dbt--\n");

// A value of the field's kind, with what needs care in a file.
QVariant valueFor(TDbfDataType type, int row)
{
    switch (type) {
    case TDbfDataType::String:
        return QStringLiteral("Žluť|\"x\" %1").arg(row);
    case TDbfDataType::SmallInt:
    case TDbfDataType::Integer:
    case TDbfDataType::LargeInt:
    case TDbfDataType::AutoInc:
        return qlonglong(-42 - row);
    case TDbfDataType::Float:
        return -12.5 + row;
    case TDbfDataType::Boolean:
        return row % 2 == 0;
    case TDbfDataType::Date:
        return QDate(2004, 2, 29);
    case TDbfDataType::DateTime:
        return QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58));
    case TDbfDataType::Memo:
        return QString(300 + row, u'm');
    case TDbfDataType::Blob:
        return QByteArray("\x00\x01\xff", 3);
    default:
        return QStringLiteral("?");
    }
}

void walkDataSet(const QString &file)
{
    TDbf dbf;
    dbf.FileName = file;
    dbf.Open();
    int steps = 0;
    for (dbf.First(); !dbf.Eof() && steps < 64; dbf.Next(), ++steps)
        for (int i = 0; i < dbf.FieldCount(); ++i) {
            (void)dbf.FieldValue(i);
            (void)dbf.RecordText(i);
        }
    for (dbf.Last(); !dbf.Bof() && steps < 128; dbf.Prior(), ++steps)
        (void)dbf.RecNo();
    for (int row = 0; row < 2; ++row) {
        dbf.Append();
        for (int i = 0; i < dbf.FieldCount() && i < dbf.FieldDefs.size(); ++i)
            try {
                dbf.Fields(i)->SetAsVariant(valueFor(dbf.FieldDefs[i].DataType, row));
            } catch (const Exception &) {
            }
        try {
            dbf.Post();
        } catch (const Exception &) {
            dbf.Cancel();
        }
    }
    dbf.First();
    if (!dbf.Eof()) {
        dbf.Edit();
        if (dbf.FieldCount() > 0)
            try {
                dbf.Fields(0)->SetAsVariant(valueFor(dbf.FieldDefs.value(0).DataType, 7));
            } catch (const Exception &) {
            }
        try {
            dbf.Post();
        } catch (const Exception &) {
            dbf.Cancel();
        }
        dbf.Delete();
    }
    dbf.Close();
}

// Runs a statement to its end; false when it fails.
bool run(sqlite3 *db, const char *sql, qint64 *firstValue = nullptr)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc = SQLITE_ROW;
    for (int rows = 0; rc == SQLITE_ROW && rows < 256; ++rows) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            if (rows == 0 && firstValue)
                *firstValue = sqlite3_column_int64(stmt, 0);
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                (void)sqlite3_column_text(stmt, i);
        }
    }
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return ok;
}

void throughSql(const QString &dir)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    BdeDbfDirectory directory;
    directory.Path = dir;
    try {
        AttachDbfDirectory(db, directory, false);
    } catch (const Exception &) {
        fuzzCheck(false); // a damaged table is listed, and fails only its own use
    }
    fuzzCheck(directory.Tables.size() == 2);
    fuzzCheck(run(db, "SELECT 1"));
    run(db, "SELECT * FROM s");
    qint64 before = -1, after = -2;
    const bool counted = run(db, "SELECT COUNT(*) FROM s", &before);
    run(db, "BEGIN");
    const bool inserted = run(db, "INSERT INTO s SELECT * FROM s LIMIT 2");
    run(db, "SAVEPOINT one");
    run(db, "UPDATE s SET rowid = rowid WHERE rowid = 1");
    run(db, "DELETE FROM s WHERE rowid = 2");
    run(db, "ROLLBACK TO one");
    run(db, "ROLLBACK");
    if (counted && inserted && run(db, "SELECT COUNT(*) FROM s", &after))
        fuzzCheck(before == after);
    run(db, "INSERT INTO s SELECT * FROM s LIMIT 1");
    run(db, "DELETE FROM s WHERE rowid = 1");
    run(db, "SELECT * FROM d");
    sqlite3_close(db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        DbfShowMessage = [](const QString &) {};
        return true;
    }();
    (void)quiet;
    if (size > 256 * 1024)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(Marker);
    const QByteArray table = cut < 0 ? input : input.left(cut);
    const FuzzTempDir dir("dbftable");
    if (!dir.isValid())
        return 0;
    // d: the dataset's copy; s: the copy SQL reads and writes
    for (const char *name : {"d", "s"}) {
        dir.write(QStringLiteral("%1.dbf").arg(QLatin1String(name)), table);
        if (cut >= 0)
            dir.write(QStringLiteral("%1.dbt").arg(QLatin1String(name)), input.mid(cut + Marker.size()));
    }
    try {
        walkDataSet(dir.filePath(QStringLiteral("d.dbf")));
    } catch (const Exception &) {
    }
    throughSql(dir.path());
    return 0;
}
