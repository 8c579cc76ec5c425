// Table list page: the stored tables and the database's tables in one grid, its columns, and a
// header click that sorts the tables and makes the shown order theirs.
#include "tablepagetest.h"

#include "kelfwltable.h"
#include "kellitetypes.h"

class TableListPage : public TablePageTest
{
protected:
    // Cell texts of a column, row by row.
    static QStringList column(TFrmTableList *aPage, const QString &aField)
    {
        QStringList result;
        auto *header = dynamic_cast<TTbGrdStrHdr *>(aPage->TbHeader->GetHeaderByName(aField));
        EXPECT_NE(header, nullptr);
        for (int row = 1; header && row <= aPage->grd->RowLimit(); ++row) {
            header->Value.clear();
            aPage->grd->GetCellData(aPage->TbHeader->IndexOf(header), row, header);
            result << header->Value;
        }
        return result;
    }
};

TEST_F(TableListPage, ShowsStoredAndDatabaseTables_withItsColumns)
{
    // A table the user described and one that only the layout database knows.
    TKelListObject *list = tables();
    ASSERT_EQ(list->Count(), 2);
    TKelItemObject *people = table("people");
    people->BeginEdit();
    people->GetFBN("descpt")->SetString("who is who");
    ASSERT_TRUE(people->ApplyEdit());
    TKelItemObject *archive = list->GetChild();
    archive->TypeObject = KelLiteType::Table;
    archive->Inserted = true;
    archive->BeginEdit();
    archive->New();
    archive->GetFBN("name")->SetString("archive");
    ASSERT_TRUE(archive->ApplyEdit());
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name FROM tbllst ORDER BY ident"),
              (QStringList{"people", "archive"}));
    restartWithPages();

    auto view = page<TFrmTableList>(106, tables());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Tables");
    ASSERT_EQ(view->TbHeader->Count(), 2);
    EXPECT_EQ(view->TbHeader->GetHeader(0)->Caption(), "Table Name");
    EXPECT_EQ(view->TbHeader->GetHeader(1)->Caption(), "Description");
    EXPECT_TRUE(view->TbHeader->GetHeader(0)->Sorted());
    EXPECT_EQ(view->TbHeader->GetHeader(0)->Name(), "gh_name");
    // Stored rows first, then the database's table without one.
    EXPECT_EQ(column(view.get(), "name"), (QStringList{"people", "archive", "orders"}));
    EXPECT_EQ(column(view.get(), "descpt"), (QStringList{"who is who", "", ""}));
    EXPECT_EQ(status[0], "1 / 3");
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(TableListPage, HeaderClick_sortsTheTables_andRenumbersTheirOrder)
{
    auto view = page<TFrmTableList>(106, tables());
    ASSERT_TRUE(view);
    TTbGrdHdr *name = view->TbHeader->GetHeaderByName("name");
    struct Case {
        TCellSort sort;
        QStringList names;
    };
    for (const Case &c : {Case{csDesc, {"people", "orders"}}, Case{csAcs, {"orders", "people"}}}) {
        name->SetCellSort(c.sort);
        view->grdFixedCellClick(0, 0, name);
        EXPECT_EQ(value(tables()->GetItem(0), "name") + "," + value(tables()->GetItem(1), "name"),
                  c.names.join(','));
        EXPECT_EQ(tables()->GetItem(0)->Order->GetInteger(), 0);
        EXPECT_EQ(tables()->GetItem(1)->Order->GetInteger(), 10);
    }
    // A column without a sort state sorts nothing; the order is renumbered all the same.
    name->SetCellSort(csNone);
    view->grdFixedCellClick(0, 0, name);
    EXPECT_EQ(value(tables()->GetItem(0), "name"), "orders");
    EXPECT_EQ(tables()->GetItem(1)->Order->GetInteger(), 10);
}

TEST_F(TableListPage, Factory_isRegisteredWithItsImage)
{
    TKelLibrary *library = LibraryList->GetLibByName("kelFrmLite.so");
    ASSERT_NE(library, nullptr);
    TKelView *first = nullptr;
    for (int i = 0; i < library->ViewCount() && !first; ++i)
        if (library->GetView(i)->TypeObject == KelLiteType::TableList)
            first = library->GetView(i);
    ASSERT_NE(dynamic_cast<TKelVTableList *>(first), nullptr);
    EXPECT_GE(first->ImageIndex, 0);
    EXPECT_TRUE(KelTableBitmap("NONE").isNull());
}
