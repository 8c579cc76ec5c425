// Tables of file and other models made and dropped by the model's DDL generator: a real XML
// table with its required columns, and the engine's refusals reported, never taken for success.
#include "litefixture.h"

#include "keldfields.h"
#include "keldfiletable.h"
#include "keldtable.h"
#include "tablefixture.h"
#include "udbxml.h"

namespace
{

// Fixture for DDL on a directory of XML tables. A test adds a table item below the current
// connection, calls CreateTable or DropTable on it through tableOf, then checks the reported
// error, the files on disk and the columns read back through a separately opened model.
class FileTables : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
        dir = m_dir.path() + "/tables";
        // The neighbour table is made through a model of its own, not through the connection under
        // test. It is the bystander a drop must spare and the name a second creation must collide
        // with.
        auto model = OpenDbModel("NATIVE-XML", dir, {}, {});
        TMavXMLProperties other(model.get());
        other.SetTableName("other");
        other.Fields->AddField("x", kft_integer, 0, 0);
        other.CreateTable();
        connection = addConnection("Local", "NATIVE-XML", dir);
    }
    TKelItemObject *table(const QString &aName, const QList<TKelTestField> &aFields)
    {
        return addTestTable(connection, aName, aFields);
    }
    static TKelDTable *tableOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelDTable *>(aTable->GetCBN("Table"));
    }
    bool exists(const QString &aTable) const { return QFile::exists(dir + "/" + aTable + ".xml"); }
    // The table's columns as the model reads them back: name, kind, length and "required".
    QStringList columns(const QString &aTable) const
    {
        // A fresh model is opened on each call, so the answer comes from the directory and not
        // from anything the connection's model holds.
        auto model = OpenDbModel("NATIVE-XML", dir, {}, {});
        TMavXMLProperties properties(model.get());
        model->GetTableProperties(aTable, &properties);
        QStringList result;
        for (TMavField *f : *properties.Fields) {
            auto *column = dynamic_cast<TMavTableField *>(f);
            // A length of -1 marks a field that is no table column; such a field is never shown as
            // required.
            result << QString("%1 %2 %3%4")
                          .arg(f->Name())
                          .arg(int(f->FieldType()))
                          .arg(column ? column->Length : -1)
                          .arg(column && column->NotNull ? " required" : "");
        }
        return result;
    }

    QString dir;
    // Where table() adds its items. A test that assigns another connection here sends its later
    // tables there.
    TKelItemObject *connection = nullptr;
};

TEST_F(FileTables, createsTheTableWithItsRequiredColumns_thenDropsIt)
{
    // The last number decides "required": id with 2 and name with 0 come back required, note with
    // 1 does not.
    TKelItemObject *item =
        table("order items", {{"id", "autoinc", 0, 2}, {"name", "string", 20, 0}, {"note", "memo", 0, 1}});
    ASSERT_NE(item->GetCBN("FileTable"), nullptr);
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << texts.join("\n").toStdString();
    EXPECT_EQ(columns("order items"), QStringList({QString("id %1 0 required").arg(int(kft_autoinc)),
                                                   QString("name %1 20 required").arg(int(kft_string)),
                                                   QString("note %1 0").arg(int(kft_memo))}));

    EXPECT_TRUE(tableOf(item)->DropTable()) << texts.join("\n").toStdString();
    EXPECT_FALSE(exists("order items"));
    // The neighbour in the same directory must survive, so the drop removes one table's file and
    // no more.
    EXPECT_TRUE(exists("other"));

    // Its file gone, a second drop is no success: the error names the file.
    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_EQ(error.Code, "cannot_drop_table");
    EXPECT_EQ(error.Message, "Cannot delete file " + dir + "/order items.xml: it does not exist");
}

TEST_F(FileTables, theEnginesRefusal_isReported)
{
    // The item has a column y that the existing table lacks, so an overwritten table would show it
    // in the columns read back below.
    TKelItemObject *existing = table("other", {{"x", "integer", 0, 1}, {"y", "integer", 0, 1}});
    ErrTry();
    tableOf(existing)->CreateTable();
    EXPECT_TRUE(ErrExcept());
    EXPECT_EQ(error.Code, "cannot_create_table");
    EXPECT_TRUE(error.Message.contains("exists already")) << error.Message.toStdString();
    EXPECT_EQ(columns("other"), QStringList{QString("x %1 0").arg(int(kft_integer))});
}

TEST_F(FileTables, aFieldOfNoKnownType_stopsTheCreation_withItsName)
{
    // The bad type stands on the second field, after a valid one, so a half-made table would leave
    // a file behind.
    TKelItemObject *item = table("odd", {{"x", "integer", 0, 1}, {"price", "money", 0, 1}});
    ErrTry();
    tableOf(item)->CreateTable();
    EXPECT_EQ(error.Code, "cannot_create_table");
    EXPECT_TRUE(error.Message.contains("price") && error.Message.contains("money"))
        << error.Message.toStdString();
    EXPECT_FALSE(exists("odd"));
}

// The dBase model makes tables but cannot drop one: Drop Table says so and the file stays.
TEST_F(FileTables, aDbaseTable_isMade_andItsDropIsRefused_keepingTheFile)
{
    const QString dbase = m_dir.path() + "/dbase";
    ASSERT_TRUE(QDir().mkpath(dbase));
    connection = addConnection("dBase", "NATIVE-DBF", dbase);
    TKelItemObject *item = table("people", {{"name", "string", 20, 1}, {"code", "integer", 5, 1}});
    ASSERT_NE(item->GetCBN("FileTable"), nullptr);
    ErrTry();
    tableOf(item)->CreateTable();
    ASSERT_FALSE(ErrExcept()) << texts.join("\n").toStdString();
    const QString file = dbase + "/people.dbf";
    // Fatal on purpose: without the file, the check after the refused drop would say nothing about
    // keeping it.
    ASSERT_TRUE(QFile::exists(file));

    EXPECT_FALSE(tableOf(item)->DropTable());
    EXPECT_EQ(error.Code, "cannot_drop_table");
    EXPECT_EQ(error.Message, "Drop Table is not supported for dBase tables");
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(FileTables, aConnectionThatCannotOpen_isReported_andNothingIsClaimed)
{
    // The folders in this path are never made, so the database cannot be opened.
    connection = addConnection("Broken", "ADO-MSACCESS", m_dir.path() + "/no/such/dir/x.mdb");
    TKelItemObject *item = table("t", {{"x", "integer", 0, 1}});
    ASSERT_NE(item->GetCBN("FileTable"), nullptr);
    EXPECT_FALSE(tableOf(item)->DropTable());
    // Only the presence of an error code is checked, not which one it is.
    EXPECT_FALSE(codes.isEmpty());
}

} // namespace
