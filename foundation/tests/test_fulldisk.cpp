// The data files of the foundation on a full disk: an XML file, an XML table, a text table (its
// rows and its long texts) and a dBase table with its memo file, records appended and the table
// made again. A write that cannot finish fails naming the file and the reason, and every file of
// the table stays as it was, whether the new data is small or large.
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include "dbf.h"
#include "fulldisk.h"
#include "hvxml.h"
#include "rtl.h"
#include "txttable.h"
#include "udbdbf.h"
#include "udbtxt.h"
#include "xmltable.h"

namespace
{

// One writer of the program: what it writes before the disk fills (its files, kept to compare),
// and the write of about aBytes of new data that must fail.
struct Writer {
    const char *name;
    QStringList files; // beside the full disk's path; the first is the one the failure names
    std::function<void(const QString &aDir)> prepare;
    std::function<void(const QString &aDir, int aBytes)> write;
};

void saveXmlFile(const QString &aFile, const QString &aText)
{
    THvXML doc;
    THvXmlNode *root = doc.Nodes()->AddEntity(QStringLiteral("Root"));
    root->GetChildren()->AddEntity(QStringLiteral("Text"))->SetAsString(aText);
    doc.SaveToFile(aFile);
}

void setUpXmlTable(TXmlTable &aTable, const QString &aFile)
{
    aTable.FileName = aFile;
    aTable.FieldDefs = {{QStringLiteral("ID"), ftInteger, 0, 0, false, {}},
                        {QStringLiteral("NOTE"), ftMemo, 0, 0, false, {}}};
}

void addXmlRow(TXmlTable &aTable, int aId, const QString &aNote)
{
    aTable.Append();
    aTable.FieldByName(QStringLiteral("ID"))->SetAsInteger(aId);
    aTable.FieldByName(QStringLiteral("NOTE"))->SetAsString(aNote);
    aTable.Post();
}

// A text table "t" in aDir: id integer, name string, note memo.
std::unique_ptr<TMavTXTModel> openTextTables(const QString &aDir)
{
    auto model = std::make_unique<TMavTXTModel>();
    model->Alias = aDir;
    model->Open();
    return model;
}

std::unique_ptr<TMavFields> textRow(int aId, const QString &aName, const QString &aNote = {})
{
    auto r = std::make_unique<TMavFields>();
    r->AddField(QStringLiteral("id"), kft_integer, QString::number(aId));
    r->AddField(QStringLiteral("name"), kft_string, aName);
    r->AddField(QStringLiteral("note"), kft_memo, aNote);
    return r;
}

void setUpDbf(TDbf &aTable, const QString &aDir)
{
    aTable.FileName = aDir + QStringLiteral("t.dbf");
    aTable.FieldDefs = {{QStringLiteral("NAME"), TDbfDataType::String, 20},
                        {QStringLiteral("NOTE"), TDbfDataType::Memo}};
}

void addDbfRow(TDbf &aTable, const QString &aName, const QString &aNote)
{
    aTable.Append();
    aTable.FieldByName(QStringLiteral("NAME"))->SetAsString(aName);
    aTable.FieldByName(QStringLiteral("NOTE"))->SetAsString(aNote);
    aTable.Post();
}

std::vector<Writer> writers()
{
    return {
        {"XML file",
         {QStringLiteral("data.xml")},
         [](const QString &aDir) {
             saveXmlFile(aDir + QStringLiteral("data.xml"), QStringLiteral("before"));
         },
         [](const QString &aDir, int aBytes) {
             saveXmlFile(aDir + QStringLiteral("data.xml"), QString(aBytes, u'x'));
         }},
        {"XML table",
         {QStringLiteral("table.xml")},
         [](const QString &aDir) {
             TXmlTable table;
             setUpXmlTable(table, aDir + QStringLiteral("table.xml"));
             table.CreateDataSet();
             addXmlRow(table, 1, QStringLiteral("first"));
             table.Close();
         },
         [](const QString &aDir, int aBytes) {
             TXmlTable table;
             table.FileName = aDir + QStringLiteral("table.xml");
             table.Open();
             addXmlRow(table, 2, QString(aBytes, u'n'));
             table.SaveToFile();
         }},
        {"text table rows",
         {QStringLiteral("t.txt"), QStringLiteral("t.def"), QStringLiteral("t.big")},
         [](const QString &aDir) {
             auto model = openTextTables(aDir);
             TMavTXTProperties p(model.get());
             p.SetTableName(QStringLiteral("t"));
             p.Fields->AddField(QStringLiteral("id"), kft_integer, 0, 0);
             p.Fields->AddField(QStringLiteral("name"), kft_string, 30, 0);
             p.Fields->AddField(QStringLiteral("note"), kft_memo, 0, 0);
             p.CreateTable();
             TTxtTable *t = model->TableList->GetTable(QStringLiteral("t"));
             t->Insert(textRow(1, QStringLiteral("first"), QStringLiteral("a long text")).get());
             t->SaveData();
         },
         [](const QString &aDir, int aBytes) {
             auto model = openTextTables(aDir);
             TTxtTable *t = model->TableList->GetTable(QStringLiteral("t"));
             for (int i = 0; i < aBytes / 20; ++i)
                 t->Insert(textRow(i + 2, QStringLiteral("row number %1").arg(i, 6)).get());
             t->SaveData();
         }},
        {"text table long text",
         {QStringLiteral("t.def"), QStringLiteral("t.txt"), QStringLiteral("t.big")},
         nullptr, // the table of the case before
         [](const QString &aDir, int aBytes) {
             auto model = openTextTables(aDir);
             TTxtTable *t = model->TableList->GetTable(QStringLiteral("t"));
             t->Insert(textRow(2, QStringLiteral("second"), QString(aBytes, u'l')).get());
         }},
        {"dBase table",
         {QStringLiteral("t.dbt"), QStringLiteral("t.dbf")},
         [](const QString &aDir) {
             TDbf table;
             setUpDbf(table, aDir);
             table.CreateTable();
             table.Open();
             addDbfRow(table, QStringLiteral("first"), QStringLiteral("a memo"));
             table.Close();
         },
         [](const QString &aDir, int aBytes) {
             TDbf table;
             setUpDbf(table, aDir);
             table.Open();
             addDbfRow(table, QStringLiteral("second"), QString(aBytes, u'm'));
         }},
        {"dBase record after a table that ends with its page",
         {QStringLiteral("page.dbf")},
         [](const QString &aDir) {
             TDbf table;
             table.FileName = aDir + QStringLiteral("page.dbf");
             table.FieldDefs = {{QStringLiteral("NAME"), TDbfDataType::String, 154}};
             table.CreateTable();
             table.Open();
             for (int i = 0; i < 26; ++i) { // 65 bytes of header, 26 records of 155, the end byte
                 table.Append();
                 table.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("row %1").arg(i));
                 table.Post();
             }
             table.Close();
             ASSERT_EQ(fileBytes(aDir + QStringLiteral("page.dbf")).size(), 4096);
         },
         [](const QString &aDir, int) {
             // the new record starts on the end byte: the disk takes that byte, not the rest
             TDbf table;
             table.FileName = aDir + QStringLiteral("page.dbf");
             table.Open();
             table.Append();
             table.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("one more"));
             table.Post();
         }},
    };
}

} // namespace

TEST(FullDisk, everyDataFileWriter_failsNamingTheFile_andLeavesEveryFileAsItWas)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString dir = disk.path();
    const std::vector<Writer> cases = writers();
    for (const Writer &w : cases)
        if (w.prepare)
            w.prepare(dir);
    disk.fill();
    for (const Writer &w : cases) {
        std::map<QString, QByteArray> before;
        for (const QString &f : w.files) {
            ASSERT_TRUE(QFile::exists(dir + f)) << w.name << ": " << f.toStdString();
            before[f] = fileBytes(dir + f);
        }
        for (const int bytes : {6000, 40000}) { // under and over the 16 kB of a buffered write
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(bytes) + " bytes");
            try {
                w.write(dir, bytes);
                ADD_FAILURE() << "no error on a full disk";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains("Cannot write file \"" + dir + w.files[0] +
                                                 "\": No space left on device"))
                    << e.Message().toStdString();
            }
            for (const QString &f : w.files)
                EXPECT_EQ(fileBytes(dir + f), before[f]) << f.toStdString();
        }
    }
    // Nothing is left beside the files.
    QStringList expected{QStringLiteral(".filler")};
    for (const Writer &w : cases)
        expected << w.files;
    expected.removeDuplicates();
    expected.sort();
    QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, expected);
}

// A dBase table made again over an existing one: the new table and memo file are whole before
// either replaces the old one, so a disk that takes neither, or the table but not its memo file,
// leaves the old table and its memos as they were; a new table leaves no file behind.
TEST(FullDisk, dBaseCreateTable_overAnExistingTable_keepsItWhole_andANewTableLeavesNothing)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString dir = disk.path();
    {
        TDbf table;
        setUpDbf(table, dir);
        table.CreateTable();
        table.Open();
        for (int i = 0; i < 30; ++i) // past a page of the disk, and memos in the memo file
            addDbfRow(table, QStringLiteral("row %1").arg(i), QString(700, QChar(u'a' + i % 26)));
        table.Close();
    }
    const QByteArray oldTable = fileBytes(dir + QStringLiteral("t.dbf"));
    const QByteArray oldMemos = fileBytes(dir + QStringLiteral("t.dbt"));
    ASSERT_GT(oldMemos.size(), 16 * 1024);
    disk.fill();

    struct Case {
        const char *name;
        qint64 room;      // bytes given back to the disk before the write
        const char *file; // the one the failure names
    };
    for (const Case &c : {Case{"no room", 0, "t.dbf"}, Case{"room for the table only", 4096, "t.dbt"}}) {
        SCOPED_TRACE(c.name);
        disk.giveBack(c.room);
        TDbf again;
        again.FileName = dir + QStringLiteral("t.dbf");
        again.FieldDefs = {{QStringLiteral("CODE"), TDbfDataType::String, 8},
                           {QStringLiteral("TEXT"), TDbfDataType::Memo}};
        try {
            again.CreateTable();
            ADD_FAILURE() << "no error on a full disk";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(), "Cannot write file \"" + dir + c.file + "\": No space left on device");
        }
        EXPECT_EQ(fileBytes(dir + QStringLiteral("t.dbf")), oldTable);
        EXPECT_EQ(fileBytes(dir + QStringLiteral("t.dbt")), oldMemos);
        disk.fill();
    }

    // The dBase model refuses an existing table and makes a new one whole or not at all.
    TMavDBFModel model;
    model.Alias = dir;
    TMavDBFProperties p(&model);
    p.SetTableName(QStringLiteral("fresh"));
    p.Fields->AddField(QStringLiteral("name"), kft_string, 30, 0);
    p.Fields->AddField(QStringLiteral("note"), kft_memo, 0, 0);
    try {
        p.CreateTable();
        ADD_FAILURE() << "no error on a full disk";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), "Can not create table!\r\nCannot write file \"" + dir +
                                   "fresh.dbf\": No space left on device");
    }
    QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, QStringList({".filler", "t.dbf", "t.dbt"}));
    EXPECT_EQ(fileBytes(dir + QStringLiteral("t.dbf")), oldTable);
    EXPECT_EQ(fileBytes(dir + QStringLiteral("t.dbt")), oldMemos);
}
