// Table list settings page: the three check boxes are the bits of "load_tables".
#include "tablepagetest.h"

#include <QLabel>

#include "kelfwstable.h"
#include "kellitetypes.h"
#include "kelulibsetting.h"

// Opens the settings page on the live setting and clicks its boxes, reading "load_tables" back
// after each change. The first box counts 1, the second 2 and the third 4.
TEST_F(TablePageTest, SettingPage_bindsTheThreeBitsOfLoadTables)
{
    TKelLibrary *lite = LibraryList->GetLibByName("kelLite.so");
    ASSERT_NE(lite, nullptr);
    TKelLibSettingItem *setting = nullptr;
    // Stops at the first setting of the wanted type; with no match the pointer stays null and the
    // assertion below ends the test.
    for (int i = 0; i < lite->SettingCount() && !setting; ++i)
        if (lite->GetSetting(i)->TypeObject == KelLiteType::TableListSetting)
            setting = lite->GetSetting(i);
    ASSERT_NE(setting, nullptr);
    setting->BeginEdit();
    auto view = page<TFrmTableListSetting>(116, setting);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Tables setting");
    EXPECT_EQ(view->eLibraryName->text(), "kelLite.so");
    EXPECT_EQ(value(setting, "load_tables"), "1");
    EXPECT_TRUE(view->eLoad_new_tables->isChecked());
    EXPECT_FALSE(view->eDelete_droped_tables->isChecked());
    EXPECT_FALSE(view->eSave_tables->isChecked());

    view->eSave_tables->click();
    EXPECT_EQ(value(setting, "load_tables"), "5");
    // From 5, unchecking the first box takes off 1 and checking the second adds 2, which gives 6.
    view->eLoad_new_tables->click();
    view->eDelete_droped_tables->click();
    EXPECT_EQ(value(setting, "load_tables"), "6");
    // Ends the edit begun before the page was made, so the clicked values are not applied.
    setting->RevertEdit();
}
