// Tables made and dropped in a directory alias: pxlib and dbfread read what CREATE TABLE made,
// DROP TABLE leaves no file of the table and none of another's.
#include "udbbdeddl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

#include "pdxtable.h"
#include "pdxtesthelpers.h"
#include "rtl.h"
#include "udbbde.h"
#include "udbtools.h"

using namespace pdxtest;

namespace
{

// A Paradox table as pxlib reads it: version, key fields, code page and "name type size" per field.
struct PxFile {
    // These zeros are what a caller sees when the file cannot be opened, and since a table is
    // expected to have version 70, a failed read shows up as a failed comparison.
    int version = 0;
    int keys = 0;
    int codePage = 0;
    QStringList fields;
};

// Reads the header only, no records. On a file pxlib cannot open it returns the default PxFile, so
// callers need no separate error check but must compare at least one field that is not zero or
// empty.
PxFile pxlibRead(const QString &path)
{
    PxFile out;
    pxdoc_t *doc = PX_new();
    // pxlib reports failure with a negative number. The document is then not open, so it is
    // deleted without PX_close.
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        PX_delete(doc);
        return out;
    }
    out.version = doc->px_head->px_fileversion;
    out.keys = doc->px_head->px_primarykeyfields;
    out.codePage = doc->px_head->px_doscodepage;
    for (int i = 0; i < doc->px_head->px_numfields; ++i) {
        // The type is kept as pxlib's number: CHAR(20) named Name becomes "Name 1 20", INTEGER
        // named Qty becomes "Qty 4 4". The expected lists in the tests are written in this form.
        const pxfield_t &f = doc->px_head->px_fields[i];
        out.fields << QStringLiteral("%1 %2 %3")
                          .arg(QString::fromLatin1(f.px_fname))
                          .arg(int(f.px_ftype))
                          .arg(f.px_flen);
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
}

// The fields of a dBase table as dbfread reads them: "NAME type length decimals".
QStringList dbfreadFields(const QString &path)
{
    QProcess p;
    // With -c, the argument after the script is sys.argv[1], so the path needs no quoting inside
    // the Python text. load=True reads the records at once, which is what gives t.records a
    // length. The count is printed first, so in the result index 0 is the number of records and
    // the fields start at index 1.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, dbfread\n"
                            "t = dbfread.DBF(sys.argv[1], load=True)\n"
                            "print(len(t.records))\n"
                            "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"),
             path});
    // -1 waits without a limit; the default would give up after 30 seconds and leave the output
    // incomplete.
    p.waitForFinished(-1);
    // Skipping empty parts drops the empty string after the last newline, so six fields give
    // exactly seven lines.
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Python's error text goes into the list as one more entry, so a caller that prints the joined
    // list on a mismatch also prints the traceback.
    if (p.exitCode() != 0)
        lines << QString::fromUtf8(p.readAllStandardError());
    return lines;
}

// Names of the plain files in a folder, hidden ones included, which the test of the ".t.db.new"
// files depends on. A link whose target does not exist is left out; filesAndLinks lists those too.
QStringList filesOf(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden);
    // This sort compares character codes, so capitals come before small letters: "Stock.X02",
    // "Stock.db", "stocks.px". Expected lists must be written in that order.
    names.sort();
    return names;
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty temporary
// folder, which QTemporaryDir deletes when the test ends.
class FolderDDL : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Opens a new model on the test's folder at each call: "BDE-PDX" for Paradox tables, "BDE" for
    // dBase ones. Tests call it again after changing files behind the model's back. In "model =
    // open(...)" the new model is built before the old one is destroyed, so for a moment both
    // exist on the same folder.
    std::unique_ptr<TMavDBModel> open(const char *model)
    {
        return OpenDbModel(QString::fromLatin1(model), dir.path() + "/", {}, {});
    }
    // Makes a one-byte file, enough where only the name matters. A failed ASSERT_TRUE ends this
    // function but not the test that called it.
    void touch(const QString &name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

} // namespace

// Each statement makes a Paradox table of the types the Paradox DDL generator writes, a key
// making the primary index; pxlib reads it back.
TEST_F(FolderDDL, CreateTable_onAParadoxFolder_makesAParadoxTable)
{
    auto model = open("BDE-PDX");
    const struct {
        const char *sql, *table;
        int keys;
        // The size is the one in the table's header, not always the declared one: BLOB(1, 1) is
        // expected as 11 bytes and DECIMAL(12, 2) as 17, while CHAR(20) stays 20.
        QStringList fields; // name, pxlib type, size
        bool memo;
    } cases[] = {
        {"CREATE TABLE plain (Name CHAR(20), Qty INTEGER, Born DATE)",
         "plain",
         0,
         {"Name 1 20", "Qty 4 4", "Born 2 4"},
         false},
        {"CREATE TABLE keyed (Code CHAR(6) NOT NULL, Line SMALLINT NOT NULL, Note BLOB(1, 1), Pic BLOB(1, "
         "2), "
         "Price DECIMAL(12, 2), Id AUTOINC, PRIMARY KEY (Code, Line))",
         "keyed",
         2,
         {"Code 1 6", "Line 3 2", "Note 12 11", "Pic 13 11", "Price 23 17", "Id 22 4"},
         true},
        {"CREATE TABLE \"Other types\" (At TIMESTAMP, Tm TIME, Ok BOOLEAN, F FLOAT, M MONEY, B BYTES(4))",
         "Other types",
         0,
         {"At 21 8", "Tm 20 4", "Ok 9 1", "F 6 8", "M 5 8", "B 24 4"},
         false},
    };
    for (const auto &c : cases) {
        model->ExecSQL(QString::fromLatin1(c.sql));
        const QString file = dir.filePath(QString::fromLatin1(c.table) + ".db");
        const PxFile px = pxlibRead(file);
        // pxlib gives the file version times ten, so 70 is the format of Paradox 7.
        EXPECT_EQ(px.version, 70) << c.table;
        EXPECT_EQ(px.keys, c.keys) << c.table;
        EXPECT_EQ(px.fields, c.fields) << c.table;
        // This checks both directions: a keyed table must have its .px file and a table without a
        // key must not have one. The next line does the same for the .mb file and memo or blob
        // fields.
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.table) + ".px")), c.keys > 0) << c.table;
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.table) + ".mb")), c.memo) << c.table;
    }
    // the new tables are there at once, and take records
    model->InfoTables();
    // The list is sorted without regard to case, unlike filesOf: by character codes "Other types"
    // would come first.
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"keyed", "Other types", "plain"}));
    // Id is left out of the INSERT and must come back as 1, the first number of the AUTOINC field.
    // Pic is left out as well and stays out of the SELECT below, because one NULL would make the
    // whole || expression NULL.
    model->ExecSQL(
        QStringLiteral("INSERT INTO keyed (Code, Line, Note, Price) VALUES ('A1', 1, 'memo', '12.50')"));
    EXPECT_EQ(query(model.get(),
                    "SELECT Code || '|' || Line || '|' || Note || '|' || Price || '|' || Id FROM keyed"),
              QStringList{"A1|1|memo|12.50|1"});
    // and survive a new opening
    model = open("BDE-PDX");
    EXPECT_EQ(query(model.get(), "SELECT Code FROM keyed"), QStringList{"A1"});
}

// The folder's code page: the one its Paradox tables have.
TEST_F(FolderDDL, CreateTable_takesTheCodePageOfTheFolder)
{
    auto model = open("BDE-PDX");
    model->ExecSQL(QStringLiteral("CREATE TABLE first (A CHAR(2))"));
    // In a folder with no tables yet there is no code page to take over, so the test only asks
    // that the header names some code page, not which one.
    const int oem = pxlibRead(dir.filePath("first.db")).codePage;
    EXPECT_GT(oem, 0);
    // a folder of a table in 1250
    {
        // This table is written with pxlib directly, so its code page is set by the test and not
        // chosen by the model under test.
        pxdoc_t *doc = PX_new();
        // The array and the name inside it must come from malloc and strdup, as pxlib releases
        // both itself; a stack variable or a string literal here would be freed wrongly.
        auto *field = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t))); // pxlib frees it
        *field = pxfield_t{strdup("A"), pxfAlpha, 2, 0};
        ASSERT_GE(PX_create_file(doc, field, 1, QFile::encodeName(dir.filePath("cz.db")).constData(),
                                 pxfFileTypNonIndexDB),
                  0);
        PX_set_value(doc, "codepage", 1250);
        PX_close(doc);
        PX_delete(doc);
    }
    // Without first.db, cz.db is the folder's only table when the model is opened again. If both
    // stayed, the folder would hold two code pages and the expected 1250 would not be certain.
    QFile::remove(dir.filePath("first.db"));
    model = open("BDE-PDX");
    model->ExecSQL(QStringLiteral("CREATE TABLE second (A CHAR(2))"));
    EXPECT_EQ(pxlibRead(dir.filePath("second.db")).codePage, 1250);
}

// A dBase folder makes dBase tables, with their memo file; dbfread reads them.
TEST_F(FolderDDL, CreateTable_onADBaseFolder_makesADBaseTable)
{
    auto model = open("BDE");
    model->ExecSQL(QStringLiteral("CREATE TABLE goods (NAME CHAR(20), QTY INTEGER, PRICE NUMERIC(12, 2), "
                                  "BORN DATE, OK BOOLEAN, NOTE BLOB(1, 1), PRIMARY KEY (NAME))"));
    EXPECT_TRUE(QFile::exists(dir.filePath("goods.dbf")));
    EXPECT_TRUE(QFile::exists(dir.filePath("goods.dbt")));
    const QStringList fields = dbfreadFields(dir.filePath("goods.dbf"));
    // Seven is the line with the record count plus one line for each of the six columns. ASSERT
    // stops here on a shorter list, because the lines below index into it.
    ASSERT_EQ(fields.size(), 7) << fields.join(u'\n').toStdString();
    EXPECT_EQ(fields[0], "0");
    EXPECT_TRUE(fields[1].startsWith("NAME C 20 0")) << fields[1].toStdString();
    // Only the type N is fixed for an INTEGER column; its width is left open. PRICE below is
    // compared whole, as the statement itself gives 12 and 2.
    EXPECT_TRUE(fields[2].startsWith("QTY N")) << fields[2].toStdString();
    EXPECT_EQ(fields[3], "PRICE N 12 2");
    // dBase stores a date as eight characters of year, month and day, and a logical value as one,
    // whatever the statement says.
    EXPECT_EQ(fields[4], "BORN D 8 0");
    EXPECT_EQ(fields[5], "OK L 1 0");
    EXPECT_TRUE(fields[6].startsWith("NOTE M")) << fields[6].toStdString();
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList{"goods"});
    model->ExecSQL(QStringLiteral("INSERT INTO goods (NAME, QTY, NOTE) VALUES ('pin', 3, 'long note')"));
    EXPECT_EQ(query(model.get(), "SELECT NAME, QTY, NOTE FROM goods"), QStringList{"pin|3|long note"});
    // The count goes from "0" to "1", so the record is in the file for another reader while the
    // model is still open. value(0) returns an empty string for an empty list, so a failed read
    // fails the comparison instead of crashing.
    EXPECT_EQ(dbfreadFields(dir.filePath("goods.dbf")).value(0), "1");
}

// DROP TABLE removes the table's own files; a twin of other case and other tables keep theirs.
TEST_F(FolderDDL, DropTable_removesTheTablesFilesOnly)
{
    {
        // The block destroys this model before the table's files are copied, so the copies are
        // taken from a table that no model has open.
        auto model = open("BDE-PDX");
        model->ExecSQL(QStringLiteral("CREATE TABLE stock (Id CHAR(4), Note BLOB(1, 1), PRIMARY KEY (Id))"));
        // SQL takes names without case: a twin is not made through it
        EXPECT_TRUE(abortText([&] {
                        model->ExecSQL(QStringLiteral("CREATE TABLE Stock (Id CHAR(4), PRIMARY KEY (Id))"));
                    }).contains("already exists"));
    }
    // The twin is made by copying files, since SQL refuses it. This needs a file system that tells
    // "stock.db" from "Stock.db".
    for (const char *ext : {"db", "mb", "px"})
        ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("stock.%1").arg(ext)),
                                dir.filePath(QStringLiteral("Stock.%1").arg(ext))));
    // The first four names belong to stock, with extensions in capitals. Stock.X02 belongs to the
    // twin, and stocks.px only begins with the same letters; both must survive the DROP.
    for (const char *name : {"stock.VAL", "stock.X02", "stock.Y02", "stock.XG0", "Stock.X02", "stocks.px"})
        touch(QString::fromLatin1(name));
    auto model = open("BDE-PDX");
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"stock", "Stock"}));
    // Two tables differ only in case, so a plain name would not tell them apart. The name
    // "stock~1" reaches the one in small letters, as the files left behind show.
    model->ExecSQL(QStringLiteral("DROP TABLE \"stock~1\""));
    // Of twelve files, seven go: stock's db, mb and px and its four side files. The other five
    // stay, so both the base name's case and its full length count in the match.
    EXPECT_EQ(filesOf(dir.path()),
              (QStringList{"Stock.X02", "Stock.db", "Stock.mb", "Stock.px", "stocks.px"}));
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList{"Stock"});
}

// Files are matched by the whole base name. parts.ndx goes with the table although it holds a
// single "x" and is no real index, while partsx.dbt stays, as its name merely begins with "parts".
TEST_F(FolderDDL, DropTable_ofADBaseTable_removesItsMemoAndIndexFiles)
{
    auto dbase = open("BDE");
    dbase->ExecSQL(QStringLiteral("CREATE TABLE parts (NAME CHAR(8), NOTE TEXT)"));
    dbase->ExecSQL(QStringLiteral("CREATE TABLE other (NAME CHAR(8))"));
    touch("parts.ndx");
    touch("partsx.dbt");
    dbase = open("BDE");
    // Opening the folder with the two stray files in it must neither fail nor remove them, so what
    // disappears below is the work of the DROP.
    EXPECT_EQ(filesOf(dir.path()),
              (QStringList{"other.dbf", "parts.dbf", "parts.dbt", "parts.ndx", "partsx.dbt"}));
    dbase->ExecSQL(QStringLiteral("DROP TABLE parts"));
    EXPECT_EQ(filesOf(dir.path()), (QStringList{"other.dbf", "partsx.dbt"}));
    dbase->InfoTables();
    EXPECT_EQ(dbase->Tables->toQStringList(), QStringList{"other"});
}

// A table that cannot be made is refused with the reason and leaves no file; changes the folder
// does not make are refused naming its kind.
TEST_F(FolderDDL, Refusals_sayWhyAndLeaveNothing)
{
    const struct {
        // The expected text is a part of the message. The case with PRIMARY KEY (B) is refused
        // because B is the second column: a Paradox key consists of the table's leading fields, as
        // Code and Line do in the keyed table of the first test.
        const char *model, *sql, *expected;
    } cases[] = {
        {"BDE-PDX", "CREATE TABLE \"a/b\" (A CHAR(2))", "is no file name"},
        {"BDE-PDX", "CREATE TABLE \"..\" (A CHAR(2))", "is no file name"},
        {"BDE-PDX", "CREATE TABLE \".hidden\" (A CHAR(2))", "is no file name"},
        {"BDE-PDX", "CREATE TABLE t (A GEOMETRY)", "Paradox tables have no field type GEOMETRY (field A)"},
        {"BDE-PDX", "CREATE TABLE t (A CHAR)", "needs a length of 1 to 255"},
        {"BDE-PDX", "CREATE TABLE t (A CHAR(300))", "needs a length of 1 to 255"},
        {"BDE-PDX", "CREATE TABLE t (A INTEGER, B CHAR(2), PRIMARY KEY (B))", "must be its first fields"},
        {"BDE-PDX", "CREATE TABLE t (A CHAR(2)", "incomplete input"},
        {"BDE", "CREATE TABLE t (A GEOMETRY)", "dBase tables have no field type GEOMETRY (field A)"},
        {"BDE-PDX", "ALTER TABLE base ADD c INTEGER", "Tables of the Paradox directory"},
        {"BDE-PDX", "CREATE INDEX ix ON base (A)", "Tables of the Paradox directory"},
        {"BDE", "ALTER TABLE base ADD c INTEGER", "Tables of the dBase directory"},
        {"BDE", "CREATE INDEX ix ON base (A)", "Tables of the dBase directory"},
        {"BDE", "CREATE VIEW v AS SELECT 1", "Tables of the dBase directory"},
    };
    for (const auto &c : cases) {
        // Each case gets its own folder, so a file wrongly left by one statement cannot change the
        // outcome of the next.
        QTemporaryDir folder;
        auto model = OpenDbModel(QString::fromLatin1(c.model), folder.path() + "/", {}, {});
        model->ExecSQL(QStringLiteral("CREATE TABLE base (A CHAR(2))"));
        // Taken after base is made, so the list holds base's file. Comparing with it below shows
        // both that the refused statement left nothing behind and that base's file is still there.
        const QStringList before = filesOf(folder.path());
        const QString text = abortText([&] { model->ExecSQL(QString::fromLatin1(c.sql)); });
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expected))) << c.sql << ": " << text.toStdString();
        EXPECT_EQ(filesOf(folder.path()), before) << c.sql;
    }
    // a table of the name is there, in any case
    auto model = open("BDE-PDX");
    model->ExecSQL(QStringLiteral("CREATE TABLE base (A CHAR(2))"));
    // The name differs from the file in case only. Since the file system could hold both base.db
    // and BASE.db, the refusal has to come from a comparison without case, and the list below must
    // still show one file.
    EXPECT_TRUE(abortText([&] {
                    model->ExecSQL(QStringLiteral("CREATE TABLE BASE (A CHAR(2))"));
                }).contains("already"));
    EXPECT_EQ(filesOf(dir.path()), QStringList{"base.db"});
}

// The table creation of the object tree is no longer refused; indexes still are, by kind.
TEST_F(FolderDDL, DirectoryRefusal_onlyForIndexes)
{
    auto model = open("BDE-PDX");
    // DirectoryRefusal is called through TMavBdeModel, while open returns the base type. The cast
    // gives null for a model of another class, and ASSERT_NE stops the test before it is used.
    auto *bde = dynamic_cast<TMavBdeModel *>(model.get());
    ASSERT_NE(bde, nullptr);
    // An empty string means the action is not refused; otherwise the result is the message, naming
    // the action and the kind of table.
    EXPECT_EQ(bde->DirectoryRefusal("Create Table", "new"), QString());
    EXPECT_EQ(bde->DirectoryRefusal("Drop Table", "new"), QString());
    EXPECT_EQ(bde->DirectoryRefusal("Create Index", "new"),
              "Create Index is not supported for Paradox tables");
    auto dbase = open("BDE");
    EXPECT_EQ(dynamic_cast<TMavBdeModel *>(dbase.get())->DirectoryRefusal("Create Index", "new"),
              "Create Index is not supported for dBase tables");
}

namespace
{

// A folder alias beside a folder of its own ("outside"), with a table "base" (field A) made.
struct Bounds {
    // The order of the members matters: they are destroyed from last to first, so the model goes
    // before root deletes the folder the model works in.
    QTemporaryDir root;
    QString folder, outside;
    int heldLock = -1; // another program's lock, released at the end
    std::unique_ptr<TMavDBModel> model;

    // After this the folder holds exactly one table, base, without records. That is why its file
    // stands in the expected list of each case that does not drop it.
    explicit Bounds(const char *kind)
    {
        folder = root.filePath("folder");
        outside = root.filePath("outside");
        QDir().mkpath(folder);
        QDir().mkpath(outside);
        model = OpenDbModel(QString::fromLatin1(kind), folder + "/", {}, {});
        model->ExecSQL(QStringLiteral("CREATE TABLE base (A CHAR(2))"));
    }
    ~Bounds()
    {
        // Closing the only descriptor of this open file releases its flock. The destructor's body
        // runs before the members are destroyed, so the lock is gone by the time the model closes.
        if (heldLock >= 0)
            ::close(heldLock);
    }
    void write(const QString &path, const QByteArray &bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void reopen(const char *kind) { model = OpenDbModel(QString::fromLatin1(kind), folder + "/", {}, {}); }
    // A flock belongs to the open file and not to the process. This separate ::open therefore
    // conflicts with a lock the model takes through its own descriptor, just as another program's
    // would. LOCK_NB makes the call fail at once instead of waiting. Call it once per Bounds, as
    // heldLock keeps one descriptor for the destructor.
    void lock(const QString &name)
    {
        heldLock = ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(), O_RDONLY);
        ASSERT_GE(heldLock, 0);
        ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
    }
};

// One row of a table of cases: runBoundsCases runs setup, then sql, compares the message and the
// folder's files, and last calls check.
struct BoundsCase {
    const char *what;
    std::function<void(Bounds &)> setup; // may be empty
    QString sql;
    const char *refusal; // a part of the message; nullptr: the statement is done
    // the files of the folder afterwards, and any further check
    QStringList files;
    // May be empty, like setup. It runs after refused statements too, so it can look at what a
    // refusal left untouched.
    std::function<void(Bounds &)> check;
};

// QDir::System is what makes Qt list links to files that do not exist. Without it the link
// "evil.db" to the absent "missing.db" would be left out and the first shared case could not see
// whether it is still there.
QStringList filesAndLinks(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.sort();
    return names;
}

// Each case works on a Bounds of its own, so the cases do not depend on their order. A failed
// ASSERT inside setup or check leaves only that lambda; the rest of the case still runs, and the
// trace names it.
void runBoundsCases(const char *kind, const QList<BoundsCase> &cases)
{
    for (const BoundsCase &c : cases) {
        SCOPED_TRACE(c.what);
        Bounds b(kind);
        if (c.setup)
            c.setup(b);
        // abortText returns the message of the failure, or "<no failure>" when the statement went
        // through, which is what a case without a refusal expects.
        const QString text = abortText([&] { b.model->ExecSQL(c.sql); });
        if (c.refusal)
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.refusal))) << text.toStdString();
        else
            EXPECT_EQ(text, "<no failure>");
        EXPECT_EQ(filesAndLinks(b.folder), c.files);
        if (c.check)
            c.check(b);
    }
}

// Makes a column list: columns(2, "INTEGER") gives "f0 INTEGER, f1 INTEGER". With an empty type
// each name keeps a trailing blank, which the caller removes to get a list for PRIMARY KEY.
QString columns(int count, const QString &type)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("f%1 %2").arg(i).arg(type);
    return list.join(QStringLiteral(", "));
}

// A folder kind: its model, the extensions of its tables and memo files, its name in messages.
struct FolderKind {
    const char *model, *table, *memo, *name;
    QString file(const char *base, const char *ext) const
    {
        return QString::fromLatin1(base) + u'.' + QString::fromLatin1(ext);
    }
};

// The cases both kinds of folder share: links and orphans of the new table's names, DROP of what
// is no table or is held by another writer, and the statement's text.
QList<BoundsCase> sharedCases(const FolderKind &k)
{
    // The lambdas below run after this function has returned. They capture by value, so they hold
    // copies of these strings and of k itself, although k is a reference to the caller's
    // temporary.
    const QString baseFile = k.file("base", k.table);
    const QStringList base{baseFile};
    const QString kindName = QString::fromLatin1(k.name);
    const QString model = QString::fromLatin1(k.model);
    // The orphan's extension is put in capitals, "orphan.MB" or "orphan.DBT", so the case passes
    // only if the names already in the folder are compared without case.
    const QString evil = k.file("evil", k.table), evil2 = k.file("evil2", k.memo),
                  orphan = QStringLiteral("orphan.") + QString::fromLatin1(k.memo).toUpper(),
                  notes = k.file("notes", k.table);
    return {
        {"a link named like the new table, leading out of the folder",
         [=](Bounds &b) {
             // A relative target is resolved from the link's own folder, so this leads to a file
             // in outside that does not exist. Creating the table through the link would make that
             // file, which the check on outside would find.
             ASSERT_TRUE(QFile::link("../outside/missing." + QString::fromLatin1(k.table),
                                     QDir(b.folder).filePath(evil)));
         },
         "CREATE TABLE evil (A CHAR(2))", "evil.", QStringList{baseFile, evil},
         [=](Bounds &b) {
             // The link itself must survive the refusal: it is not the statement's file to replace
             // or clean up.
             EXPECT_TRUE(QFileInfo(QDir(b.folder).filePath(evil)).isSymLink());
             EXPECT_EQ(filesAndLinks(b.outside), QStringList());
         }},
        {"a link named like its memo file, leading to a file outside",
         [=](Bounds &b) {
             // Here the target exists, so opening the memo file through the link for writing would
             // destroy its content. The check compares the bytes, as the list of names would look
             // the same.
             b.write(QDir(b.outside).filePath("existing.txt"), "keep me");
             ASSERT_TRUE(QFile::link("../outside/existing.txt", QDir(b.folder).filePath(evil2)));
         },
         "CREATE TABLE evil2 (A CHAR(2), N MEMO)", "evil2.", QStringList{baseFile, evil2},
         [=](Bounds &b) { EXPECT_EQ(b.read(QDir(b.outside).filePath("existing.txt")), "keep me"); }},
        {"an orphan memo file", [=](Bounds &b) { b.write(QDir(b.folder).filePath(orphan), "old memos"); },
         "CREATE TABLE orphan (A CHAR(2), N TEXT)", "orphan.", QStringList{baseFile, orphan},
         [=](Bounds &b) { EXPECT_EQ(b.read(QDir(b.folder).filePath(orphan)), "old memos"); }},
        {"DROP of a text file named like a table",
         [=](Bounds &b) {
             // The file is written after Bounds has opened its model, so a second model is opened
             // to meet the folder with notes already in it.
             b.write(QDir(b.folder).filePath(notes), "meeting at 10\n");
             b.model = OpenDbModel(model, b.folder + "/", {}, {});
         },
         "DROP TABLE notes", "does not read as a", QStringList{baseFile, notes},
         [=](Bounds &b) { EXPECT_EQ(b.read(QDir(b.folder).filePath(notes)), "meeting at 10\n"); }},
        {"DROP while another program holds the table's lock", [=](Bounds &b) { b.lock(baseFile); },
         "DROP TABLE base", "in use by another program", base,
         [](Bounds &b) { EXPECT_EQ(query(b.model.get(), "SELECT COUNT(*) FROM base"), QStringList{"0"}); }},
        {"two CREATE statements on one line",
         {},
         "CREATE TABLE m1 (A CHAR(2)); CREATE TABLE m2 (A CHAR(2))",
         "multiple statements",
         base,
         {}},
        {"CREATE, then DROP on one line",
         {},
         "CREATE TABLE m1 (A CHAR(2)); DROP TABLE base",
         "multiple statements",
         base,
         {}},
        {"DROP, then CREATE on one line",
         {},
         "DROP TABLE base; CREATE TABLE m1 (A CHAR(2))",
         "multiple statements",
         base,
         {}},
        // a script's statements end at a line's ";": each runs in its turn, a failure stops there
        {"a script of lines",
         {},
         "CREATE TABLE m1 (A CHAR(2));\nDROP TABLE base;\nCREATE TABLE m2 (A CHAR(2))",
         nullptr,
         QStringList{k.file("m1", k.table), k.file("m2", k.table)},
         {}},
        {"a script of lines that fails in the middle",
         {},
         "CREATE TABLE m1 (A CHAR(2));\nCREATE TABLE base (B CHAR(2));\nCREATE TABLE m3 (A CHAR(2))",
         "CREATE TABLE base (B CHAR(2))\r\ntable base already exists",
         QStringList{baseFile, k.file("m1", k.table)},
         {}},
        {"one statement, its semicolon and a comment after it",
         {},
         "CREATE TABLE m1 (A CHAR(2)); -- the first\n",
         nullptr,
         QStringList{baseFile, k.file("m1", k.table)},
         {}},
        {"CREATE TABLE IF NOT EXISTS of a table there",
         {},
         "CREATE TABLE IF NOT EXISTS BASE (B INTEGER)",
         nullptr,
         base,
         [](Bounds &b) { EXPECT_EQ(query(b.model.get(), "SELECT COUNT(A) FROM base"), QStringList{"0"}); }},
        {"DROP TABLE IF EXISTS of none", {}, "DROP TABLE IF EXISTS missing", nullptr, base, {}},
        {"a temporary table", {}, "CREATE TEMP TABLE tt (A CHAR(2))", "none of them temporary", base, {}},
        {"AS SELECT",
         {},
         "CREATE TABLE copy1 AS SELECT * FROM base",
         "made from column definitions",
         base,
         [](Bounds &b) {
             // runBoundsCases does not hand the message to check, so the statement is run a second
             // time to look at its wording.
             EXPECT_FALSE(abortText([&] {
                              b.model->ExecSQL(QStringLiteral("CREATE TABLE copy1 AS SELECT * FROM base"));
                          }).contains(QStringLiteral("\"x\"")));
         }},
    };
}

} // namespace

// The format's limits, the folder's bounds, other writers' locks and the statement's text, on a
// Paradox folder: each case's message and the files in and beside the folder afterwards.
TEST(FolderBounds, Paradox_limitsLinksLocksAndStatementText)
{
    const QStringList base{"base.db"};
    QList<BoundsCase> cases = sharedCases({"BDE-PDX", "db", "mb", "Paradox"});
    // The limits in numbers: 70 fields of 254 bytes make 17780, over 16378, while 64 make 16256
    // and fit. The keyed record is 64 * 255 + 58 = 16378 bytes, exactly the limit, so it is the
    // index entry that is refused and not the record. 300 INTEGER fields need only 1200 bytes, so
    // there the number of fields is what counts.
    cases += {
        {"a record longer than a data block",
         {},
         "CREATE TABLE wide (" + columns(70, "VARCHAR(254)") + ")",
         "16378 bytes",
         base,
         {}},
        {"64 such fields fit, and take a record",
         {},
         "CREATE TABLE wide (" + columns(64, "VARCHAR(254)") + ")",
         nullptr,
         {"base.db", "wide.db"},
         [](Bounds &b) {
             // The first and the last field are filled, so both ends of the 16256-byte record are
             // written and read back.
             b.model->ExecSQL(QStringLiteral("INSERT INTO wide (f0, f63) VALUES ('a', 'z')"));
             EXPECT_EQ(query(b.model.get(), "SELECT f0 || f63 FROM wide"), QStringList{"az"});
             EXPECT_EQ(pxlibRead(QDir(b.folder).filePath("wide.db")).fields.size(), 64);
         }},
        {"a key whose index entry is longer than a block",
         {},
         "CREATE TABLE keyed (" + columns(64, "CHAR(255)") + ", f64 CHAR(58), PRIMARY KEY (" +
             columns(65, "").remove(u' ') + "))",
         "primary index of 16384 bytes",
         base,
         {}},
        {"more fields than a table holds",
         {},
         "CREATE TABLE many (" + columns(300, "INTEGER") + ")",
         "at most 255",
         base,
         {}},
        {"a field name of 26 characters",
         {},
         "CREATE TABLE names (abcdefghijklmnopqrstuvwxyz INTEGER)",
         "longer than 25 characters",
         base,
         {}},
        {"25 characters are kept",
         {},
         "CREATE TABLE names (abcdefghijklmnopqrstuvwxy INTEGER)",
         nullptr,
         {"base.db", "names.db"},
         [](Bounds &b) {
             // The whole name has to come back, not a shortened one; the letter z is the one that
             // no longer fits in the case before.
             EXPECT_EQ(pxlibRead(QDir(b.folder).filePath("names.db")).fields,
                       QStringList{"abcdefghijklmnopqrstuvwxy 4 4"});
         }},
        {"a decimal of more digits than BCD keeps",
         {},
         "CREATE TABLE d (P DECIMAL(40, 2))",
         "more than 32 digits",
         base,
         {}},
        // another program's table of 32 kB blocks: pxlib writes blocks of 16 kB at most
        {"a table that exists with a record longer than a block is refused when changed",
         [](Bounds &b) {
             // Its 70 fields of 254 bytes make a record of 17780 bytes, which CREATE TABLE refuses
             // above. pxlib is used to get such a table into the folder all the same.
             pxdoc_t *doc = PX_new();
             auto *fields = static_cast<pxfield_t *>(std::calloc(70, sizeof(pxfield_t))); // pxlib frees it
             for (int i = 0; i < 70; ++i)
                 fields[i] = pxfield_t{strdup(qPrintable(QStringLiteral("f%1").arg(i))), pxfAlpha, 254, 0};
             ASSERT_GE(PX_create_file(doc, fields, 70,
                                      QFile::encodeName(QDir(b.folder).filePath("over.db")).constData(),
                                      pxfFileTypNonIndexDB),
                       0);
             PX_close(doc);
             PX_delete(doc);
             QFile over(QDir(b.folder).filePath("over.db"));
             // ReadWrite keeps the file's content, so a single header byte can be replaced;
             // WriteOnly alone would empty the file.
             ASSERT_TRUE(over.open(QIODevice::ReadWrite));
             over.seek(0x05); // the block size in kB
             // 0x20 is 32. A block of 32 kB has room for the 17780-byte record, so the header is
             // plausible and the table can be opened.
             over.write("\x20", 1);
             over.close();
             b.reopen("BDE-PDX");
             // Reading the table has to work. Only the INSERT that follows is refused, with the
             // same limit of 16378 bytes as a new table.
             EXPECT_EQ(query(b.model.get(), "SELECT COUNT(*) FROM over"), QStringList{"0"});
         },
         "INSERT INTO over (f0) VALUES ('a')",
         "16378 bytes",
         {"base.db", "over.db"},
         {}},
        {"an orphan index beside a new table without a key",
         [](Bounds &b) { b.write(QDir(b.folder).filePath("plain.px"), "old index"); },
         "CREATE TABLE plain (A CHAR(2))",
         "plain.px",
         {"base.db", "plain.px"},
         {}},
        {"the types the Fields page shows: TEXT a memo, STREAM a blob",
         {},
         "CREATE TABLE shown (A CHAR(2), N TEXT, S STREAM, I AUTONUMBER)",
         nullptr,
         {"base.db", "shown.db", "shown.mb"},
         [](Bounds &b) {
             // TEXT and STREAM must give what BLOB(1, 1) and BLOB(1, 2) give in the first test,
             // types 12 and 13 with 11 bytes, and AUTONUMBER what AUTOINC gives.
             EXPECT_EQ(pxlibRead(QDir(b.folder).filePath("shown.db")).fields,
                       (QStringList{"A 1 2", "N 12 11", "S 13 11", "I 22 4"}));
         }},
    };
    runBoundsCases("BDE-PDX", cases);
}

// The same on a dBase folder.
TEST(FolderBounds, DBase_linksLocksAndStatementText)
{
    QList<BoundsCase> cases = sharedCases({"BDE", "dbf", "dbt", "dBase"});
    cases += {
        {"a numeric field of more digits than dBase keeps",
         {},
         "CREATE TABLE d (P DECIMAL(40, 2))",
         "numeric field P",
         {"base.dbf"},
         {}},
    };
    runBoundsCases("BDE", cases);
}

// What a table of the folder does not keep is made without, a warning naming each.
TEST_F(FolderDDL, CreateTable_constraintsNotKept_areNamedInTheLog)
{
    const struct {
        const char *model, *sql;
        // The expected order goes by kind, not by place in the statement: defaults, checks,
        // references, then unique. The first case also puts the word CHECK into a field name and a
        // text, and a bracket into a quoted text, none of which may be taken for a constraint. A
        // primary key is named for dBase but not for Paradox, which keeps it.
        QStringList named;
    } cases[] = {
        {"BDE-PDX",
         "CREATE TABLE c (A INTEGER DEFAULT 5 CHECK (A > 0), B CHAR(2) UNIQUE REFERENCES other(X), "
         "\"check\" CHAR(2) DEFAULT 'CHECK', CHECK (B <> ')'))",
         {"DEFAULT 5 (field A)", "DEFAULT 'CHECK' (field check)", "CHECK (A > 0)", "CHECK (B <> ')')",
          "REFERENCES other (field B)", "UNIQUE (B)"}},
        {"BDE",
         "CREATE TABLE c (NAME CHAR(8), QTY INTEGER DEFAULT 1, PRIMARY KEY (NAME))",
         {"DEFAULT 1 (field QTY)", "PRIMARY KEY (NAME)"}},
        {"BDE-PDX", "CREATE TABLE c (A INTEGER NOT NULL, B CHAR(2), PRIMARY KEY (A))", {}},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        auto model = OpenDbModel(QString::fromLatin1(c.model), folder.path() + "/", {}, {});
        const QStringList warnings = warningsOf([&] { model->ExecSQL(QString::fromLatin1(c.sql)); });
        QStringList named;
        for (const QString &w : warnings) {
            EXPECT_TRUE(w.contains("table c is made without")) << w.toStdString();
            // Cuts the constraint out of the message: of "made without UNIQUE (B): ..." it leaves
            // "UNIQUE (B)". The second section drops only what follows the last colon, so a colon
            // inside a constraint would be kept.
            named << w.section(QStringLiteral("made without "), 1).section(QStringLiteral(":"), 0, -2);
        }
        // For the last case the list is empty, so a statement whose constraints are all kept must
        // give no warning at all.
        EXPECT_EQ(named, c.named) << c.sql;
        model->InfoTables();
        EXPECT_EQ(model->Tables->toQStringList(), QStringList{"c"}) << c.sql;
    }
}

// A new dBase table names one code page in its header, the folder's, for its texts and memos.
TEST_F(FolderDDL, CreateTable_onADBaseFolder_namesOneCodePageForTextsAndMemos)
{
    // Returns the header's byte 29, which names the code page, and then each record's two texts.
    // dbfread is given no encoding and takes it from that byte, so the texts come out right only
    // if they were written in the code page the header names. Error output is added, so a
    // traceback shows in the comparison.
    const auto readBack = [](const QString &path) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, dbfread\n"
                                "t = dbfread.DBF(sys.argv[1])\n"
                                "print(hex(open(sys.argv[1], 'rb').read(30)[29]))\n"
                                "for r in t: print(r['NAZEV'] + '|' + r['POZN'])\n"),
                 path});
        p.waitForFinished(-1);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
            .split(u'\n', Qt::SkipEmptyParts);
    };
    auto dbase = open("BDE");
    dbase->ExecSQL(QStringLiteral("CREATE TABLE ucebny (NAZEV CHAR(20), POZN TEXT)"));
    dbase->ExecSQL(
        QStringLiteral("INSERT INTO ucebny (NAZEV, POZN) VALUES ('Učebna Č1', 'Učebna Č1 – přízemí')"));
    // the ANSI setting's code page (windows-1250) when the folder names none
    EXPECT_EQ(readBack(dir.filePath("ucebny.dbf")), (QStringList{"0xc8", "Učebna Č1|Učebna Č1 – přízemí"}));

    // a folder whose tables name IBM852: a new table takes it
    QFile raw(dir.filePath("ucebny.dbf"));
    // Only the byte that names the code page is changed; the texts already in the file stay as
    // they were. That is enough, because this table now serves just as the folder's example.
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    raw.seek(29);
    raw.write("\x64", 1);
    raw.close();
    // Both files are renamed together, so the old table keeps its memo file and the name ucebny is
    // free for a new one.
    QFile::rename(dir.filePath("ucebny.dbf"), dir.filePath("stare.dbf"));
    QFile::rename(dir.filePath("ucebny.dbt"), dir.filePath("stare.dbt"));
    dbase = open("BDE");
    dbase->ExecSQL(QStringLiteral("CREATE TABLE ucebny (NAZEV CHAR(20), POZN TEXT)"));
    // These texts leave out the long dash of the first record, which IBM852 does not have.
    dbase->ExecSQL(QStringLiteral("INSERT INTO ucebny (NAZEV, POZN) VALUES ('Učebna Č2', 'Č2')"));
    EXPECT_EQ(readBack(dir.filePath("ucebny.dbf")), (QStringList{"0x64", "Učebna Č2|Č2"}));
}

// A number written without quotes reaches a BCD field with its digits or is refused naming the
// field; a quoted one keeps every digit. pxlib reads the field back.
TEST_F(FolderDDL, BcdField_longLiteral_keepsItsDigitsOrIsRefused)
{
    auto model = open("BDE-PDX");
    model->ExecSQL(QStringLiteral("CREATE TABLE goods (Code CHAR(6), Price DECIMAL(32, 2))"));
    model->ExecSQL(QStringLiteral("INSERT INTO goods (Code, Price) VALUES ('A', '1')"));
    // Opens the file anew at each call, so it returns what is stored and not what the model
    // remembers. The price starts at byte 6 because Code CHAR(6) takes bytes 0 to 5, and the 2
    // passed to pxlib is the number of decimals.
    const auto pxlibPrice = [&] {
        pxdoc_t *doc = PX_new();
        if (PX_open_file(doc, QFile::encodeName(dir.filePath("goods.db")).constData()) < 0)
            return QStringLiteral("<cannot open>");
        QByteArray record(PX_get_recordsize(doc), '\0');
        PX_get_record(doc, 0, record.data());
        char *price = nullptr;
        PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(record.data()) + 6, 2, &price);
        const QString out = QString::fromLatin1(price ? price : "");
        // pxlib allocated the text with the document's own allocator, so it has to be freed
        // through the same document and before that is deleted.
        if (price)
            doc->free(doc, price);
        PX_close(doc);
        PX_delete(doc);
        return out;
    };
    const struct {
        // The cases run in order on one record, which starts at 1.00; a refused value must leave
        // it there. The first literal has 19 digits, more than a floating-point number keeps
        // exactly, and is accepted once quoted. The unquoted 123456789012.34 has 14 and fits. 1e20
        // is written with few digits, so it goes through, although its value has 21.
        const char *value, *refusal, *stored;
    } cases[] = {
        {"12345678901234567.89", "more digits than SQL keeps", "1.00"},
        {"'12345678901234567.89'", nullptr, "12345678901234567.89"},
        {"123456789012.34", nullptr, "123456789012.34"},
        {"1234.5 * 2", nullptr, "2469.00"},
        {"1e20", nullptr, "100000000000000000000.00"},
    };
    for (const auto &c : cases) {
        const QString text = abortText([&] {
            model->ExecSQL(QStringLiteral("UPDATE goods SET Price = %1").arg(QString::fromLatin1(c.value)));
        });
        if (c.refusal) {
            // Both parts are needed: the reason and the name of the field, so that a user can tell
            // which value to change.
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.refusal)) && text.contains("Price"))
                << text.toStdString();
        } else {
            EXPECT_EQ(text, "<no failure>") << c.value;
        }
        // Checked after a refusal too, where the stored price must be the one from before the
        // UPDATE.
        EXPECT_EQ(pxlibPrice(), QString::fromLatin1(c.stored)) << c.value;
    }
}

// The new files a change killed before its commit note left go at the next reading of the
// table; while another writer holds the table they stay (it may be writing them). The checked
// writer's temporary files of them go in any case (a save in progress holds its own).
TEST_F(FolderDDL, Reading_clearsTheNewFilesOfAKilledChange)
{
    auto model = open("BDE-PDX");
    // made under another name: this run has saved no file of t's names yet, as a new run has not
    model->ExecSQL(QStringLiteral("CREATE TABLE made (A CHAR(2), N MEMO)"));
    // Closes the table before its files are renamed below.
    model.reset();
    ASSERT_TRUE(QFile::rename(dir.filePath("made.db"), dir.filePath("t.db")));
    ASSERT_TRUE(QFile::rename(dir.filePath("made.mb"), dir.filePath("t.mb")));
    // The name of a new file is that of the table's file with a dot before it and ".new" after it.
    // They are hidden files, so they are visible here only because filesOf asks for those.
    const QStringList stale{".t.db.new", ".t.mb.new"};
    const auto leave = [&] {
        for (const QString &name : stale) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
    };
    leave();
    // and one of the checked writer's, killed while it wrote the first of them
    {
        // The temporary file's name wraps ".t.db.new" once more: a dot before it, then a part of
        // its own and ".tmp".
        QFile f(dir.filePath("..t.db.new.k1ll3d.tmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    {
        // The lock sits on a descriptor of its own, so to the model it looks like another
        // writer's. Even so the SELECT must work and return 0 records: the lock holds back the
        // clearing of the new files, not the reading.
        const int lock = ::open(QFile::encodeName(dir.filePath("t.db")).constData(), O_RDONLY);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        model = open("BDE-PDX");
        EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM t"), QStringList{"0"});
        ::close(lock);
    }
    // The ".tmp" file is gone while both ".new" files are still there, although the lock was held
    // during the whole reading.
    EXPECT_EQ(filesOf(dir.path()), (QStringList{".t.db.new", ".t.mb.new", "t.db", "t.mb"}));
    // The lock is closed by now, and a newly opened model reads the table for its first time,
    // which is when the leftovers are cleared.
    model = open("BDE-PDX");
    EXPECT_EQ(query(model.get(), "SELECT COUNT(*) FROM t"), QStringList{"0"});
    EXPECT_EQ(filesOf(dir.path()), (QStringList{"t.db", "t.mb"}));
}
