// The page of an open connection's folders, and what the connection units register: the pages
// of types 101 to 105 in order, with the icons of the connection list, the connection and the
// two folders.
#include "connfixture.h"

#include "kelfwlconnectdir.h"
#include "kellitetypes.h"

using ConnectDirList = ConnTest;

// Walks the library's views in the order it holds them, without sorting, so the expected list
// checks the order as well as the icons. Types outside 101 to 105 are skipped.
TEST_F(ConnectDirList, Registration_pagesInTypeOrder_iconsForAllButTheFolderList)
{
    TKelLibrary *lib = LibraryList->GetLibByName("kelFrmLite.so");
    ASSERT_NE(lib, nullptr);
    QStringList views;
    for (int i = 0; i < lib->ViewCount(); ++i) {
        TKelView *v = lib->GetView(i);
        // A negative ImageIndex means no icon, so type 103 adds a bare "103".
        if (v->TypeObject >= 101 && v->TypeObject <= 105)
            views << QStringLiteral("%1%2").arg(v->TypeObject).arg(v->ImageIndex >= 0 ? "+icon" : "");
    }
    EXPECT_EQ(views, (QStringList{"101+icon", "102+icon", "103", "104+icon", "105+icon"}));
    bool prompt = false, actions = false;
    // Name and type must match on the same method; a loginprompt for another type does not count.
    for (int i = 0; i < lib->MethodCount(); ++i)
        prompt = prompt || (lib->GetMethod(i)->Name == "loginprompt" &&
                            lib->GetMethod(i)->TypeObject == KelLiteType::Connect);
    for (int i = 0; i < lib->ActionCount(); ++i)
        actions = actions || lib->GetAction(i)->TypeObject == KelLiteType::ConnectList;
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(actions);
}

// Builds both factories directly, so this test does not depend on what the library registered.
TEST_F(ConnectDirList, Page_listsTheFoldersOfAConnection_andFoldersHaveNoPageOfTheirOwn)
{
    TKelItemObject *shop = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    TKelListObject *folders = shop->GetChild();
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->TypeObject, 103);
    // Items 0 and 1 are both read for the expected names below.
    ASSERT_GE(folders->Count(), 2);

    TKelVConnectDirList factory;
    std::unique_ptr<TKelFViewer> view(factory.CreateView(nullptr, folders));
    auto *list = dynamic_cast<TFrmConnectDirList *>(view.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->TbHeader->Count(), 2);
    EXPECT_EQ(list->TbHeader->GetHeader(0)->FieldName(), "name");
    EXPECT_EQ(list->TbHeader->GetHeader(1)->FieldName(), "descpt");
    auto *name = static_cast<TTbGrdStrHdr *>(list->TbHeader->GetHeader(0));
    QStringList shown;
    for (int row = 1; row <= folders->Count(); ++row) {
        // The callback leaves its text in the header passed to it, so the value is copied out
        // before the next row replaces it. Row 1 is folder item 0.
        list->grd->OnGetCellData(0, row, name);
        shown << name->Value;
    }
    EXPECT_EQ(shown, (QStringList{folders->GetItem(0)->GetFBN("name")->GetValue(),
                                  folders->GetItem(1)->GetFBN("name")->GetValue()}));

    TKelVConnectDirTableItem tables;
    // The refusal comes as an EAbort exception, not as a null view, so a caller has to be ready to
    // catch it.
    EXPECT_THROW(tables.CreateView(nullptr, folders->GetItem(0)), EAbort);
}
