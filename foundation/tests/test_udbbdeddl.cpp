// Tables made and dropped in a directory alias: pxlib and dbfread read what CREATE TABLE made,
// DROP TABLE leaves no file of the table and none of another's.
#include "udbbdeddl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
    int version = 0;
    int keys = 0;
    int codePage = 0;
    QStringList fields;
};

PxFile pxlibRead(const QString &path)
{
    PxFile out;
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        PX_delete(doc);
        return out;
    }
    out.version = doc->px_head->px_fileversion;
    out.keys = doc->px_head->px_primarykeyfields;
    out.codePage = doc->px_head->px_doscodepage;
    for (int i = 0; i < doc->px_head->px_numfields; ++i) {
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
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, dbfread\n"
                            "t = dbfread.DBF(sys.argv[1], load=True)\n"
                            "print(len(t.records))\n"
                            "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"),
             path});
    p.waitForFinished(-1);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (p.exitCode() != 0)
        lines << QString::fromUtf8(p.readAllStandardError());
    return lines;
}

QStringList filesOf(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

class FolderDDL : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    std::unique_ptr<TMavDBModel> open(const char *model)
    {
        return OpenDbModel(QString::fromLatin1(model), dir.path() + "/", {}, {});
    }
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
        EXPECT_EQ(px.version, 70) << c.table;
        EXPECT_EQ(px.keys, c.keys) << c.table;
        EXPECT_EQ(px.fields, c.fields) << c.table;
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.table) + ".px")), c.keys > 0) << c.table;
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.table) + ".mb")), c.memo) << c.table;
    }
    // the new tables are there at once, and take records
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"keyed", "Other types", "plain"}));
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
    const int oem = pxlibRead(dir.filePath("first.db")).codePage;
    EXPECT_GT(oem, 0);
    // a folder of a table in 1250
    {
        pxdoc_t *doc = PX_new();
        auto *field = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t))); // pxlib frees it
        *field = pxfield_t{strdup("A"), pxfAlpha, 2, 0};
        ASSERT_GE(PX_create_file(doc, field, 1, QFile::encodeName(dir.filePath("cz.db")).constData(),
                                 pxfFileTypNonIndexDB),
                  0);
        PX_set_value(doc, "codepage", 1250);
        PX_close(doc);
        PX_delete(doc);
    }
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
    ASSERT_EQ(fields.size(), 7) << fields.join(u'\n').toStdString();
    EXPECT_EQ(fields[0], "0");
    EXPECT_TRUE(fields[1].startsWith("NAME C 20 0")) << fields[1].toStdString();
    EXPECT_TRUE(fields[2].startsWith("QTY N")) << fields[2].toStdString();
    EXPECT_EQ(fields[3], "PRICE N 12 2");
    EXPECT_EQ(fields[4], "BORN D 8 0");
    EXPECT_EQ(fields[5], "OK L 1 0");
    EXPECT_TRUE(fields[6].startsWith("NOTE M")) << fields[6].toStdString();
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList{"goods"});
    model->ExecSQL(QStringLiteral("INSERT INTO goods (NAME, QTY, NOTE) VALUES ('pin', 3, 'long note')"));
    EXPECT_EQ(query(model.get(), "SELECT NAME, QTY, NOTE FROM goods"), QStringList{"pin|3|long note"});
    EXPECT_EQ(dbfreadFields(dir.filePath("goods.dbf")).value(0), "1");
}

// DROP TABLE removes the table's own files; a twin of other case and other tables keep theirs.
TEST_F(FolderDDL, DropTable_removesTheTablesFilesOnly)
{
    {
        auto model = open("BDE-PDX");
        model->ExecSQL(QStringLiteral("CREATE TABLE stock (Id CHAR(4), Note BLOB(1, 1), PRIMARY KEY (Id))"));
        // SQL takes names without case: a twin is not made through it
        EXPECT_TRUE(abortText([&] {
                        model->ExecSQL(QStringLiteral("CREATE TABLE Stock (Id CHAR(4), PRIMARY KEY (Id))"));
                    }).contains("already exists"));
    }
    for (const char *ext : {"db", "mb", "px"})
        ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("stock.%1").arg(ext)),
                                dir.filePath(QStringLiteral("Stock.%1").arg(ext))));
    for (const char *name : {"stock.VAL", "stock.X02", "stock.Y02", "stock.XG0", "Stock.X02", "stocks.px"})
        touch(QString::fromLatin1(name));
    auto model = open("BDE-PDX");
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), (QStringList{"stock", "Stock"}));
    model->ExecSQL(QStringLiteral("DROP TABLE \"stock~1\""));
    EXPECT_EQ(filesOf(dir.path()),
              (QStringList{"Stock.X02", "Stock.db", "Stock.mb", "Stock.px", "stocks.px"}));
    model->InfoTables();
    EXPECT_EQ(model->Tables->toQStringList(), QStringList{"Stock"});
}

TEST_F(FolderDDL, DropTable_ofADBaseTable_removesItsMemoAndIndexFiles)
{
    auto dbase = open("BDE");
    dbase->ExecSQL(QStringLiteral("CREATE TABLE parts (NAME CHAR(8), NOTE TEXT)"));
    dbase->ExecSQL(QStringLiteral("CREATE TABLE other (NAME CHAR(8))"));
    touch("parts.ndx");
    touch("partsx.dbt");
    dbase = open("BDE");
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
        QTemporaryDir folder;
        auto model = OpenDbModel(QString::fromLatin1(c.model), folder.path() + "/", {}, {});
        model->ExecSQL(QStringLiteral("CREATE TABLE base (A CHAR(2))"));
        const QStringList before = filesOf(folder.path());
        const QString text = abortText([&] { model->ExecSQL(QString::fromLatin1(c.sql)); });
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.expected))) << c.sql << ": " << text.toStdString();
        EXPECT_EQ(filesOf(folder.path()), before) << c.sql;
    }
    // a table of the name is there, in any case
    auto model = open("BDE-PDX");
    model->ExecSQL(QStringLiteral("CREATE TABLE base (A CHAR(2))"));
    EXPECT_TRUE(abortText([&] {
                    model->ExecSQL(QStringLiteral("CREATE TABLE BASE (A CHAR(2))"));
                }).contains("already"));
    EXPECT_EQ(filesOf(dir.path()), QStringList{"base.db"});
}

// The table creation of the object tree is no longer refused; indexes still are, by kind.
TEST_F(FolderDDL, DirectoryRefusal_onlyForIndexes)
{
    auto model = open("BDE-PDX");
    auto *bde = dynamic_cast<TMavBdeModel *>(model.get());
    ASSERT_NE(bde, nullptr);
    EXPECT_EQ(bde->DirectoryRefusal("Create Table", "new"), QString());
    EXPECT_EQ(bde->DirectoryRefusal("Drop Table", "new"), QString());
    EXPECT_EQ(bde->DirectoryRefusal("Create Index", "new"),
              "Create Index is not supported for Paradox tables");
    auto dbase = open("BDE");
    EXPECT_EQ(dynamic_cast<TMavBdeModel *>(dbase.get())->DirectoryRefusal("Create Index", "new"),
              "Create Index is not supported for dBase tables");
}
