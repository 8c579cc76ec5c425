// The BDE model of dBase directories: the directory's tables under SQL (selects, joins, inserts,
// updates, deletes) written back into the dBase files, and aliases that cannot be opened here.
#include "udbbde.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "dbf.h"
#include "dbftesthelpers.h"
#include "rtl.h"

using namespace dbftest;

namespace {

class BdeDbfModel : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TMavBdeDBFModel> model;

    void SetUp() override
    {
        makeTable("customer.dbf", {{"ID", TDbfDataType::Integer}, {"NAME", TDbfDataType::String, 20}, {"BORN", TDbfDataType::Date}},
                  {{qlonglong(1), QStringLiteral("Novák"), QDate(2004, 1, 5)}, {qlonglong(2), "Smith", QVariant()},
                   {qlonglong(3), "Jones", QDate(1999, 12, 31)}});
        makeTable("ORDERS.DBF", {{"CUST", TDbfDataType::Integer}, {"AMOUNT", TDbfDataType::Float, 10, 2}},
                  {{qlonglong(1), 10.5}, {qlonglong(1), 2.25}, {qlonglong(3), 7.0}});
        model = std::make_unique<TMavBdeDBFModel>();
        model->Alias = dir.path() + "/";
        model->Open();
    }

    void makeTable(const QString &name, const QList<TDbfFieldDef> &defs, const QList<QVariantList> &rows)
    {
        TDbf dbf;
        dbf.FileName = dir.filePath(name);
        dbf.FieldDefs = defs;
        dbf.CreateTable();
        dbf.Open();
        for (const QVariantList &row : rows) {
            dbf.Append();
            for (int i = 0; i < row.size(); ++i)
                dbf.Fields(i)->SetAsVariant(row[i]);
            dbf.Post();
        }
    }

    QStringList query(const QString &sql)
    {
        TMavSelector s(model.get());
        s.SQL->Add(sql);
        s.Execute();
        QStringList out;
        for (TMavFields *row : *s.Rows) {
            QStringList cells;
            for (TMavField *f : *row)
                cells << f->GetValue();
            out << cells.join(u'|');
        }
        return out;
    }

    QStringList fileNames()
    {
        TDbf dbf;
        dbf.FileName = dir.filePath("customer.dbf");
        dbf.ReadOnly = true;
        dbf.Open();
        QStringList out;
        for (dbf.First(); !dbf.Eof(); dbf.Next())
            out << dbf.FieldByName("NAME")->AsString();
        return out;
    }
};

} // namespace

TEST_F(BdeDbfModel, Open_directoryAlias_becomesItsFolderName)
{
    EXPECT_EQ(model->Directory, dir.path());
    EXPECT_EQ(model->GetAlias(), QFileInfo(dir.path()).fileName());
    model->InfoTables();
    QStringList tables = model->Tables->toQStringList();
    tables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, (QStringList{"customer", "ORDERS"}));
}

TEST_F(BdeDbfModel, Select_sqlRunsOnTheDBaseTables)
{
    EXPECT_EQ(query("SELECT name FROM customer WHERE id >= 2 ORDER BY name"), (QStringList{"Jones", "Smith"}));
    EXPECT_EQ(query("SELECT c.name, SUM(o.amount) FROM customer c JOIN orders o ON o.cust = c.id GROUP BY c.name ORDER BY c.name"),
              (QStringList{"Jones|7", "Novák|12,75"}));
    EXPECT_EQ(query("SELECT born FROM customer WHERE born IS NULL").size(), 1);
}

TEST_F(BdeDbfModel, InsertUpdateDelete_writeTheDBaseFile)
{
    TMavFields row;
    row.AddField("ID", kft_integer, "4");
    row.AddField("NAME", kft_string, "Dvořák");
    model->Insert(&row, "customer");
    model->ExecSQL(QStringLiteral("UPDATE customer SET name = 'Smythe' WHERE id = 2;"));
    model->ExecSQL(QStringLiteral("DELETE FROM customer WHERE id = 1;"));
    EXPECT_EQ(fileNames(), (QStringList{"Smythe", "Jones", QStringLiteral("Dvořák")}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM customer"), QStringList{"3"});
    const QList<QJsonObject> rows = readWithTool("read", dir.filePath("customer.dbf"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[3]["_deleted"].toBool()) << "a deleted record is marked, as dBase does";
}

TEST_F(BdeDbfModel, Insert_valueTooLong_failsWithTheEnginesMessage)
{
    TMavFields row;
    row.AddField("ID", kft_integer, "5");
    row.AddField("NAME", kft_string, QString(30, 'x'));
    try {
        model->Insert(&row, "customer");
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().contains("Field too long :30")) << e.Message().toStdString();
    }
    EXPECT_EQ(fileNames().size(), 3);
}

TEST(BdeDbfModelAlias, DriveLetterOrMissingDirectory_isRefusedClearly)
{
    for (const QString &alias : {QStringLiteral("C:\\data\\shop\\"), QStringLiteral("/nonexistent/kelbase/dir")}) {
        TMavBdeDBFModel model;
        model.Alias = alias;
        try {
            model.Open();
            ADD_FAILURE() << alias.toStdString();
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().contains(alias)) << e.Message().toStdString();
        }
        EXPECT_EQ(model.Alias, alias);
    }
}
