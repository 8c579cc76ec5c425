// Saving and loading an object tree in a layout database, against bare sqlite3 statements.
// A tree of 10,000 items with 5 attributes each (one a memo) is saved into a new layout database
// in one transaction and loaded back; the reference runs the same statements, prepared once,
// through the sqlite3 C API (70,000 INSERTs in one transaction; 1 + 10,000 + 10,000 SELECTs).
// Target: save within 3x of the bare inserts, load within 2x of the bare selects.
#include "keluobject.h"
#include "keluservices.h"
#include "udbtools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace
{

// Sets the size of both the object tree and the bare reference. The 70000 and 20001 in the printed
// lines are plain text and must be changed with it: 10,000 x (1 item + 5 attributes + 1 memo)
// INSERTs, and 1 + 10,000 + 10,000 SELECTs. The check after loading needs at least 43 items.
constexpr int itemCount = 10000;
constexpr quint16 itemType = 300;

// Gives the benchmark's items their five fields, one of them a memo. main fills them by these
// names, so a renamed field has to be changed there too.
class Attributes : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    void New() override
    {
        // The cast is unchecked, so this class may be attached to item objects only. That holds
        // here because its method carries the type number given to the items.
        auto *item = static_cast<TKelItemObject *>(Data);
        item->Fields->AddField("name", kft_string);
        item->Fields->AddField("num", kft_integer);
        item->Fields->AddField("code", kft_string);
        item->Fields->AddField("price", kft_float);
        item->Fields->AddField("note", kft_memo);
    }
};

// Connects the type number with the fields: objects whose TypeObject is itemType are meant to get
// an Attributes object from CreateCommon.
class Method : public TKelMethod
{
public:
    Method()
    {
        SetName("attributes");
        TypeObject = itemType;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        return std::make_unique<Attributes>(aObject, Name);
    }
};

class Libraries : public IKelLibraryList
{
public:
    // The function is const but has to hand out non-const pointers, hence the cast. The pointer
    // leads into this object, which therefore has to outlive its registration as the library list.
    std::vector<TKelMethod *> Methods() const override { return {const_cast<Method *>(&method)}; }
    Method method;
};

// Opening for writing creates the file, or cuts an existing one to zero length, and the destructor
// closes it. SQLite accepts a file of zero length as a new database.
QString emptyFile(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

// Covers both kinds of call: prepare and exec report success with SQLITE_OK, a step with
// SQLITE_ROW or SQLITE_DONE. Any other code ends the whole program, since a partial reference
// would give a false ratio.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

// The bare reference: the same tables, rows and statement counts.
std::pair<qint64, qint64> bareSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    // The tables and indexes are made before the timer starts, so their creation is not counted.
    // Because the indexes exist before the rows, keeping them up to date is part of each INSERT's
    // time.
    exec(db,
         "CREATE TABLE kelitems (ident INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, typobj INTEGER, "
         "itmord INTEGER)");
    exec(db, "CREATE INDEX kelitems_parent ON kelitems(parent)");
    exec(db,
         "CREATE TABLE keldata (ident INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, fldname CHAR(80), "
         "fldtype INTEGER, fldvalue CHAR(255))");
    exec(db, "CREATE INDEX keldata_parent ON keldata(parent)");
    exec(db, "CREATE TABLE kelmemo (keldata INTEGER, kelmemo TEXT)");
    exec(db, "CREATE INDEX kelmemo_keldata ON kelmemo(keldata)");

    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *item = nullptr, *data = nullptr, *memo = nullptr;
    // Preparing happens inside the timed part, but once per statement, so its share is spread over
    // 10,000 items.
    check(sqlite3_prepare_v2(db, "INSERT INTO kelitems (parent, typobj, itmord) VALUES (?, ?, ?)", -1, &item,
                             nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO keldata (parent, fldname, fldtype, fldvalue) VALUES (?, ?, 1, ?)",
                             -1, &data, nullptr),
          db);
    check(sqlite3_prepare_v2(db, "INSERT INTO kelmemo (keldata, kelmemo) VALUES (?, ?)", -1, &memo, nullptr),
          db);
    // Without the explicit transaction SQLite would commit each INSERT separately, and the disk
    // syncs would dominate the time.
    exec(db, "BEGIN");
    const char *names[] = {"name", "num", "code", "price"};
    for (int i = 0; i < itemCount; ++i) {
        // Parent -1 marks the top level. The SELECT further down asks for the same value, and the
        // object trees in main use it as their root ID.
        sqlite3_bind_int(item, 1, -1);
        sqlite3_bind_int(item, 2, itemType);
        sqlite3_bind_int(item, 3, i + 1);
        check(sqlite3_step(item), db);
        sqlite3_reset(item);
        // Has to be read before the attributes go in, because each further INSERT changes the last
        // row id.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        const QByteArray values[] = {QByteArray("item ") + QByteArray::number(i), QByteArray::number(i),
                                     QByteArray("C") + QByteArray::number(i % 97), QByteArray("12.5")};
        for (int f = 0; f < 4; ++f) {
            sqlite3_bind_int64(data, 1, id);
            sqlite3_bind_text(data, 2, names[f], -1, SQLITE_STATIC);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, as the array lives for
            // one pass of the loop. The names are string literals that stay valid, so
            // SQLITE_STATIC is enough for them.
            sqlite3_bind_text(data, 3, values[f].constData(), int(values[f].size()), SQLITE_TRANSIENT);
            check(sqlite3_step(data), db);
            sqlite3_reset(data);
        }
        sqlite3_bind_int64(data, 1, id);
        sqlite3_bind_text(data, 2, "note", -1, SQLITE_STATIC);
        // A memo attribute has NULL in keldata and its text in kelmemo. The reading part below
        // relies on this NULL to know when a memo has to be fetched.
        sqlite3_bind_null(data, 3);
        check(sqlite3_step(data), db);
        sqlite3_reset(data);
        const QByteArray note = QByteArray("memo text of item ") + QByteArray::number(i);
        // The last row id is now that of the "note" row just inserted, not the item's, so the memo
        // hangs on its attribute.
        sqlite3_bind_int64(memo, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(memo, 2, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(memo), db);
        sqlite3_reset(memo);
    }
    // The commit is inside the timed part, because writing the transaction out belongs to the cost
    // of saving.
    exec(db, "COMMIT");
    sqlite3_finalize(item);
    sqlite3_finalize(data);
    sqlite3_finalize(memo);
    const qint64 insertNs = timer.nsecsElapsed();

    timer.restart();
    sqlite3_stmt *items = nullptr, *attrs = nullptr, *memos = nullptr;
    check(sqlite3_prepare_v2(
              db, "SELECT ident, typobj, itmord, parent FROM kelitems WHERE parent = ? ORDER BY itmord", -1,
              &items, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "SELECT ident, fldname, fldtype, parent, fldvalue FROM keldata WHERE parent = ?",
                             -1, &attrs, nullptr),
          db);
    check(
        sqlite3_prepare_v2(db, "SELECT kelmemo, keldata FROM kelmemo WHERE keldata = ?", -1, &memos, nullptr),
        db);
    // Adding up the lengths makes the loop fetch the values it selects. A total of 0 means nothing
    // was read, and the program ends with an error.
    qint64 bytes = 0;
    QList<sqlite3_int64> ids;
    sqlite3_bind_int(items, 1, -1);
    // The ids are collected first, which makes one SELECT for the items, followed by one for the
    // attributes of each.
    while (sqlite3_step(items) == SQLITE_ROW)
        ids << sqlite3_column_int64(items, 0);
    for (sqlite3_int64 id : ids) {
        sqlite3_bind_int64(attrs, 1, id);
        while (sqlite3_step(attrs) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(attrs, 4);
            // Of the five attributes just the memo is NULL, so this runs once per item and gives
            // the second 10,000 SELECTs.
            if (sqlite3_column_type(attrs, 4) == SQLITE_NULL) {
                sqlite3_bind_int64(memos, 1, sqlite3_column_int64(attrs, 0));
                while (sqlite3_step(memos) == SQLITE_ROW)
                    bytes += sqlite3_column_bytes(memos, 0);
                // A statement that has been stepped must be reset before it is bound again;
                // otherwise SQLite refuses the new value and keeps the old one. The same holds for
                // the attribute statement below.
                sqlite3_reset(memos);
            }
        }
        sqlite3_reset(attrs);
    }
    sqlite3_finalize(items);
    sqlite3_finalize(attrs);
    sqlite3_finalize(memos);
    const qint64 selectNs = timer.nsecsElapsed();
    // Closing comes after the three statements are finalized, since sqlite3_close refuses a
    // connection that still has open statements.
    sqlite3_close(db);
    if (bytes == 0)
        std::exit(1);
    return {insertNs, selectNs};
}

} // namespace

int main()
{
    Libraries libraries;
    // Registered before the first item is made, so that New can find the fields for itemType.
    SetKelLibraryList(&libraries);
    KelProperties().SetSettingInt("save_property", 1); // saves run in one transaction

    QTemporaryDir dir;
    // Declared after the directory and before the two trees, so destruction runs in the safe
    // order: the trees that hold a raw pointer to the model go first, then the model, then the
    // directory with its file.
    std::unique_ptr<TMavDBModel> db =
        OpenDbModel(QStringLiteral("NATIVE-SQLITE"), emptyFile(dir, "layout.sqlite"), QString(), QString());
    KelCheckGenericTables(db.get());

    TKelListObject root(nullptr);
    root.ID = -1;
    root.Db = db.get();
    for (int i = 0; i < itemCount; ++i) {
        // The list takes over ownership of the item; the returned pointer is only borrowed for
        // filling it in.
        TKelItemObject *item = root.AdoptItem(std::make_unique<TKelItemObject>(&root));
        item->TypeObject = itemType;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(QStringLiteral("item %1").arg(i));
        item->GetFBN("num")->SetInteger(i);
        item->GetFBN("code")->SetString(QStringLiteral("C%1").arg(i % 97));
        item->GetFBN("price")->SetString(QStringLiteral("12,5"));
        item->GetFBN("note")->SetString(QStringLiteral("memo text of item %1").arg(i));
        item->ApplyEdit();
    }

    // Building the tree in memory is finished by now, so the time is that of Save alone.
    QElapsedTimer timer;
    timer.start();
    root.Save();
    const qint64 saveNs = timer.nsecsElapsed();

    // A second, empty list reads the rows back, so nothing can come from the objects just saved.
    // It finds them through the same ID and the same model.
    TKelListObject loaded(nullptr);
    loaded.ID = -1;
    loaded.Db = db.get();
    timer.restart();
    loaded.Load();
    const qint64 loadNs = timer.nsecsElapsed();
    // Checks the count and one memo, which shows that the order was kept and the memo text came
    // back. Items are indexed from 0, so index 42 is the item made with i = 42.
    if (loaded.Count() != itemCount ||
        loaded.GetItem(42)->GetFBN("note")->GetString() != "memo text of item 42") {
        std::fprintf(stderr, "load gave %d items\n", loaded.Count());
        return 1;
    }

    // The reference works in a database file of its own, so its rows do not mix with those saved
    // above.
    const auto [insertNs, selectNs] = bareSqlite(emptyFile(dir, "bare.sqlite"));
    // Time of the object tree divided by that of the bare statements: 300 ms against 150 ms is
    // 2.00. Unlike the FTP targets, a ratio equal to the limit still counts as met.
    const double saveRatio = double(saveNs) / double(insertNs);
    const double loadRatio = double(loadNs) / double(selectNs);
    std::printf("tree of %d items, 5 attributes each (1 memo)\n", itemCount);
    std::printf("save:  %8.1f ms   bare 70000 prepared INSERTs: %8.1f ms   ratio %.2f (target <= 3)\n",
                saveNs / 1e6, insertNs / 1e6, saveRatio);
    std::printf("load:  %8.1f ms   bare 20001 prepared SELECTs: %8.1f ms   ratio %.2f (target <= 2)\n",
                loadNs / 1e6, selectNs / 1e6, loadRatio);
    std::printf("targets: save <= 3x %s, load <= 2x %s\n", saveRatio <= 3 ? "met" : "MISSED",
                loadRatio <= 2 ? "met" : "MISSED");
    // Withdraws the pointer while the local library list still exists, so the global does not
    // dangle once main returns.
    SetKelLibraryList(nullptr);
    return 0;
}
