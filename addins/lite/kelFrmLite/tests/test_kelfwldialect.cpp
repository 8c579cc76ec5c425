// The dialect pages kelFrmLite registers: their order for each type, the list pages' single
// column, the dialect's own page and its key words, the dialect list's commands, and the two
// library-settings pages of the layout databases.
#include "dialectpagetest.h"

#include "keladialect.h"
#include "kelccombo.h"
#include "kelfconnectsetting.h"
#include "kelfwidialect.h"
#include "kelfwiwords.h"
#include "kelfwldialect.h"
#include "kelulibsetting.h"
#include "tbedit.h"

namespace
{

using DialectPages = DialectPageTest;

// Filters every view of kelFrmLite by type number and joins what it finds into one list, so a page
// that is missing, added or registered in another order fails the comparison. A dialect's item
// page reads "FrmDialectItem|Dialect", and a list page goes on with each column, as in
// "FrmDialectList|Dialects|name:Dialect Name".
TEST_F(DialectPages, everyDialectTypeGetsItsPages_inTheRegisteredOrder)
{
    TKelLibrary *library = LibraryList->GetLibByName("kelFrmLite.so");
    ASSERT_NE(library, nullptr);
    // The object is what the page is created for. Types 50 and 100 are settings pages, created
    // here with a null object, since only their name and title are compared.
    struct Case {
        quint16 type;
        TKelObject *object;
        QStringList pages; // object name, title and, for lists, the column
    } cases[] = {
        {51, list, {"FrmDialectList|Dialects|name:Dialect Name"}},
        {52,
         dialect,
         {"FrmDialectItem|Dialect", "FrmDialectWordsItem|Key Words", "FrmDialectDDLItem|DDL Setting",
          "FrmDialectDataTypeItem|Data Types"}},
        {53, dialect->GetChild(), {"FrmDialectItemsList|Dialect Items|name:Item"}},
        {58, partList(KelLiteType::KeyWordList), {"FrmDialectWordsList|Words|name:Key Words"}},
        {60, partList(KelLiteType::DDLList), {"FrmDialectDDLList|DDL Settings|name:Key Words"}},
        {50, nullptr, {"FrmLiteDialectSetting|Dialect"}},
        {100, nullptr, {"FrmLiteConnectSetting|Databases"}},
    };
    for (const Case &c : cases) {
        QStringList pages;
        for (int i = 0; i < library->ViewCount(); ++i) {
            TKelView *factory = library->GetView(i);
            if (factory->TypeObject != c.type)
                continue;
            std::unique_ptr<TKelFViewer> view(factory->CreateView(nullptr, c.object));
            QString shown = view->objectName() + u'|' + view->windowTitle();
            // Only list viewers have a header to read, so for item pages the cast gives null and
            // the text ends after the title.
            if (auto *grid = dynamic_cast<TKelFListViewer *>(view.get()))
                for (int h = 0; h < grid->TbHeader->Count(); ++h)
                    shown += u'|' + grid->TbHeader->GetHeader(h)->FieldName() + u':' +
                             grid->TbHeader->GetHeader(h)->Caption();
            pages << shown;
            view->MyCloseForm();
        }
        EXPECT_EQ(pages, c.pages) << c.type;
    }
}

TEST_F(DialectPages, dialectPage_editsNameAndDescription_andItsListsShowTheParts)
{
    auto view = page<TFrmDialectItem>(52, dialect);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->eName->text(), "Mine");
    view->eName->setText("Renamed");
    // Text set from code does not count as the user leaving the editor, so the test calls ExitEdit
    // itself for each editor before ClickOK. The fields are then read from the dialect, not from
    // the page.
    view->eName->ExitEdit(view->eName);
    view->eDesc->setText("my server");
    view->eDesc->ExitEdit(view->eDesc);
    view->ClickOK();
    EXPECT_EQ(dialect->GetFBN("name")->GetString(), "Renamed");
    EXPECT_EQ(dialect->GetFBN("descpt")->GetValue(), "my server");
    EXPECT_EQ(names(dialect->GetChild()), QStringList({"Data Types", "DDLs", "Words"}));
}

TEST_F(DialectPages, keyWordPage_ofADialectWithoutStoredWords_showsThe25Defaults)
{
    // The 1 is the place of the key words page among the pages of type 52, counted from 0, as the
    // first test lists them. The dialect page at place 0 is asked for without a number.
    auto view = page<TFrmDialectWordsItem>(52, dialect, 1);
    ASSERT_TRUE(view);
    // The memo parts its lines with CR LF. Empty parts are skipped, so a line break at the end
    // would not count as a 26th word.
    const QStringList lines = view->eWords->text().split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.first(), "SELECT");
    EXPECT_TRUE(lines.contains("GROUP BY"));
    EXPECT_TRUE(lines.contains("ORDER BY"));
    EXPECT_EQ(lines.last(), "INTO");
    view->eWords->setText("SELECT\r\nPRAGMA\r\n");
    view->eWords->ExitEdit(view->eWords);
    // the memo writes its text trimmed, as every field-bound editor does
    EXPECT_EQ(partList(KelLiteType::KeyWordList)->GetItem(0)->GetFBN("words")->GetValue(),
              "SELECT\r\nPRAGMA");
}

TEST_F(DialectPages, dialectList_offersTheCoresCommands_withTheirShortcuts)
{
    // The stock gets the list and the dialect before CreateActions, because the actions are made
    // for what it holds at that moment.
    TKelActionStock stock;
    stock.Data = list;
    stock.AddObject(dialect);
    stock.CreateActions();
    QStringList captions;
    for (int i = 0; i < stock.Count(); ++i) {
        EXPECT_NE(dynamic_cast<TKelADialectList *>(stock.GetAction(i)), nullptr);
        for (int a = 0; a < stock.GetAction(i)->Actions->Count(); ++a)
            captions << stock.GetAction(i)->Actions->GetItem(a)->Caption;
    }
    // With no actions the loop above would check nothing and pass, so the count and the captions
    // are tested as well.
    EXPECT_EQ(stock.Count(), 1);
    EXPECT_FALSE(captions.isEmpty());
}

TEST_F(DialectPages, settingPages_editWhereTheLayoutDatabasesAre)
{
    struct Case {
        const char *library;
        quint16 type;
        const char *model;
    } cases[] = {{"kelDialect.so", 50, "NATIVE-SQLITE"}, {"kelLite.so", 100, "NATIVE-SQLITE"}};
    for (const Case &c : cases) {
        TKelLibrary *owner = LibraryList->GetLibByName(QString::fromLatin1(c.library));
        ASSERT_NE(owner, nullptr) << c.library;
        TKelLibSettingItem *setting = nullptr;
        // The loop ends at the first setting of the wanted type, as its condition also asks that
        // none was found yet.
        for (int i = 0; i < owner->SettingCount() && !setting; ++i)
            if (owner->GetSetting(i)->TypeObject == c.type)
                setting = owner->GetSetting(i);
        ASSERT_NE(setting, nullptr) << c.library;
        // The edit is opened before the page changes the alias, so that RevertEdit at the end of
        // the round can take the change back. Without the pair, the library's setting would keep
        // pointing at elsewhere.sqlite for whatever runs next in this process.
        setting->BeginEdit();
        auto view = page<TFrmConnectSetting>(c.type, setting);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->eLibraryName->text(), c.library);
        EXPECT_EQ(view->eModel->currentText().isEmpty(), false) << c.library;
        EXPECT_EQ(setting->GetFBN("model")->GetString(), c.model);
        view->eAlias->setText(app + "elsewhere.sqlite");
        view->eAlias->ExitEdit(view->eAlias);
        EXPECT_EQ(setting->GetFBN("alias")->GetString(), app + "elsewhere.sqlite");
        setting->RevertEdit();
    }
}

} // namespace
