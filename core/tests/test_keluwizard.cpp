/*
 * Tests the wizard page model without any user interface: page chaining, navigation with its
 * handlers, and saving and loading page data as an ini file. Each test starts with an empty wizard
 * from the fixture, adds pages to it and attaches item or list objects as their data. The file
 * tests write below the directory prefix in app and then look at the result twice, as raw ini
 * entries and through LoadWizard. A page's name matters there, because it is also the name of its
 * section.
 */
#include "inifile.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"
#include "keluwizard.h"

class WizardModel : public KelServiceTest
{
protected:
    // Reads only the first field of each row, so every row in the list must have at least one
    // field.
    static QStringList names(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; i < aList->Count(); ++i)
            result << aList->GetItem(i)->Fields->GetField(0)->GetString();
        return result;
    }

    // Members are built in the order of declaration and destroyed in reverse, so the doubles exist
    // before the wizard and outlive it. Keep this order.
    ServiceDoubles doubles;
    TKelSimpleWizard wizard{nullptr};
};

TEST_F(WizardModel, blankPages_areChainedInOrder_andTheFirstIsActive)
{
    TKelPageWizard *p1 = wizard.AddBlankPage("Source", "Source", "Where the data come from");
    TKelPageWizard *p2 = wizard.AddBlankPage("Columns", "Columns", "");
    TKelItemPageWizard *p3 = wizard.AddBlankItemPage("Target", "Target", "");
    EXPECT_EQ(wizard.PageCount(), 3);
    EXPECT_EQ(wizard.ActivePage(), p1);
    EXPECT_EQ(p1->PrevPage, nullptr);
    EXPECT_EQ(p2->PrevPage, p1);
    EXPECT_EQ(p2->NextPage, p3);
    EXPECT_EQ(p3->NextPage, nullptr);
    EXPECT_EQ(p3->Wizard, &wizard);
    // An item page comes with its data object already made, while a blank page has none until
    // SetData is called.
    EXPECT_NE(dynamic_cast<TKelItemObject *>(p3->Data()), nullptr);
    EXPECT_EQ(p1->Data(), nullptr);
    EXPECT_TRUE(p1->IsFine());
    // Page names are found regardless of case, and an unknown name gives null. An index out of
    // range throws instead: with three pages the last valid index is 2.
    EXPECT_EQ(wizard.GetPageName("COLUMNS"), p2);
    EXPECT_EQ(wizard.GetPageName("Rows"), nullptr);
    EXPECT_THROW(wizard.GetPage(3), EListError);

    wizard.AddPage(p2); // already there
    EXPECT_EQ(wizard.PageCount(), 3);
}

TEST_F(WizardModel, pageChangeHandlers_mayRedirect_andFinishTellsTheActivePage)
{
    TKelPageWizard *p1 = wizard.AddBlankPage("1", "", "");
    TKelPageWizard *p2 = wizard.AddBlankPage("2", "", "");
    TKelPageWizard *p3 = wizard.AddBlankPage("3", "", "");
    // The handler gets the proposed page by reference, so assigning aNew changes the destination.
    // Here the step from 1 to 2 ends on 3.
    p1->OnNextPage = [p3](TKelPageWizard *, TKelPageWizard *&aNew) { aNew = p3; };
    QStringList changes;
    wizard.OnChangePage = [&](TKelPageWizard *aOld, TKelPageWizard *&aNew) {
        changes << aOld->Name + ">" + aNew->Name;
    };
    wizard.GoToNext();
    EXPECT_EQ(wizard.ActivePage(), p3);
    // Going back follows PrevPage, not the path taken: page 3 was reached from 1, yet the step
    // back leads to 2. The general handler runs after the page's own redirect, hence "1>3" in the
    // list.
    wizard.GoTOPrev();
    EXPECT_EQ(wizard.ActivePage(), p2);
    // This handler takes the place of the recording one, so the third move adds nothing to
    // changes, and it shows that a direct SetActivePage can be redirected too.
    wizard.OnChangePage = [&](TKelPageWizard *, TKelPageWizard *&aNew) { aNew = p1; };
    wizard.SetActivePage(p3);
    EXPECT_EQ(wizard.ActivePage(), p1);
    EXPECT_EQ(changes, QStringList({"1>3", "3>2"}));

    TKelPageWizard *finished = nullptr;
    wizard.OnFinished = [&](TKelPageWizard *aPage) { finished = aPage; };
    wizard.Finished();
    EXPECT_EQ(finished, p1);
}

TEST_F(WizardModel, wizardFile_roundTripOfItemAndListPages)
{
    TKelItemPageWizard *options = wizard.AddBlankItemPage("Options", "", "");
    auto *optionItem = static_cast<TKelItemObject *>(options->Data());
    optionItem->Fields->AddField("delimiter", kft_string, ";");
    optionItem->Fields->AddField("header", kft_memo);
    // The value mixes line breaks, an empty line and a backslash, because an ini entry has one
    // line only: each CR LF must be stored as \N and the backslash doubled.
    optionItem->Fields->GetField(1)->SetValue("line one\r\nline \\two\r\n\r\nlast");
    optionItem->Fields->AddField("skip", kft_integer, "2");

    TKelPageWizard *columns = wizard.AddBlankPage("Columns", "", "");
    auto *rows = new TKelListObject(nullptr);
    columns->SetData(rows);
    for (int i = 0; i < 2; ++i) {
        TKelItemObject *row = rows->GetChild();
        row->Fields->AddField("name", kft_string, QString("col%1").arg(i));
        row->Fields->AddField("width", kft_integer, QString::number(10 * (i + 1)));
        row->Fields->AddField("born", kft_date, "1.2.2024");
        row->BeginEdit();
        row->ApplyEdit();
    }
    wizard.AddBlankPage("Empty", "", ""); // no data: no section

    const QString file = app + "import.wiz";
    wizard.SaveWizard(file);

    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Options", "Columns"}));
    EXPECT_EQ(ini.ReadString("Options", "header", ""), "line one\\Nline \\\\two\\N\\Nlast");
    // The order is part of the format: the counts, a name and type for each of the 3 columns, then
    // the cells row by row under the field name and row index. That makes 2 + 6 + 6 = 14 entries.
    EXPECT_EQ(ini.ReadSection("Columns"),
              QStringList({"Count", "Cols", "HEAD-0-NAME", "HEAD-0-TYPE", "HEAD-1-NAME", "HEAD-1-TYPE",
                           "HEAD-2-NAME", "HEAD-2-TYPE", "name-0", "width-0", "born-0", "name-1", "width-1",
                           "born-1"}));
    EXPECT_EQ(ini.ReadString("Columns", "HEAD-1-TYPE", ""), "kft_integer");
    EXPECT_EQ(ini.ReadString("Columns", "width-1", ""), "20");

    // The second wizard differs on purpose. Its page name has another case, delimiter holds a
    // value to be overwritten, and the list has no fields, so its columns must come from the HEAD
    // entries.
    TKelSimpleWizard other(nullptr);
    TKelItemPageWizard *otherOptions = other.AddBlankItemPage("OPTIONS", "", "");
    auto *otherItem = static_cast<TKelItemObject *>(otherOptions->Data());
    otherItem->Fields->AddField("delimiter", kft_string, ",");
    otherItem->Fields->AddField("header", kft_memo);
    otherItem->Fields->AddField("skip", kft_integer);
    otherItem->Fields->AddField("missing", kft_string, "old");
    TKelPageWizard *otherColumns = other.AddBlankPage("Columns", "", "");
    auto *otherRows = new TKelListObject(nullptr);
    otherColumns->SetData(otherRows);
    other.AddBlankPage("Empty", "", "");
    other.LoadWizard(file);

    EXPECT_EQ(otherItem->GetFBN("delimiter")->GetString(), ";");
    EXPECT_EQ(otherItem->GetFBN("header")->GetString(), optionItem->GetFBN("header")->GetString());
    EXPECT_EQ(otherItem->GetFBN("skip")->GetInteger(), 2);
    // A field without an entry in the file is emptied by loading; it does not keep its former
    // "old".
    EXPECT_EQ(otherItem->GetFBN("missing")->GetString(), "");
    EXPECT_EQ(otherItem->RevertFields, nullptr);
    ASSERT_EQ(otherRows->Count(), 2);
    TKelItemObject *second = otherRows->GetItem(1);
    ASSERT_EQ(second->Fields->Count(), 3);
    EXPECT_EQ(second->Fields->GetField(1)->FieldType(), kft_integer);
    EXPECT_EQ(second->Fields->GetField(2)->FieldType(), kft_date);
    EXPECT_EQ(second->GetFBN("name")->GetString(), "col1");
    EXPECT_EQ(second->GetFBN("width")->GetInteger(), 20);
    EXPECT_EQ(second->GetFBN("born")->GetString(), "1.2.2024");
    EXPECT_EQ(second->Owner, otherRows);
}

TEST_F(WizardModel, savingOverAFile_leavesNothingOfTheOldPage_andAMissingFileIsAnError)
{
    TKelPageWizard *columns = wizard.AddBlankPage("Columns", "", "");
    auto *rows = new TKelListObject(nullptr);
    columns->SetData(rows);
    const QString file = app + "x.wiz";
    // Row 1 has no entry and the column type is unknown. Loading accepts both: the cell becomes
    // empty and the type falls back to kft_string.
    writeFile(file,
              "[Columns]\r\nCount=3\r\nCols=1\r\nHEAD-0-NAME=name\r\nHEAD-0-TYPE=kft_nonsense\r\nname-0=a\r\n"
              "name-2=c\r\n[Other]\r\nkept=1\r\n");
    wizard.LoadWizard(file);
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_EQ(rows->GetItem(0)->Fields->GetField(0)->FieldType(), kft_string);
    EXPECT_EQ(names(rows), QStringList({"a", "", "c"}));

    // With no rows left only Count is written. The old Cols, HEAD and cell entries must go, while
    // a section that belongs to no page stays.
    rows->Clear();
    wizard.SaveWizard(file);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSection("Columns"), QStringList({"Count"}));
    EXPECT_EQ(ini.ReadString("Other", "kept", ""), "1");

    EXPECT_THROW(wizard.LoadWizard(app + "none.wiz"), EInOutError);
}

// Counts a file does not hold (a hand-edited or hostile file) are refused naming the file, at
// once and before the page loses its rows.
TEST_F(WizardModel, countsBeyondWhatTheFileHolds_areRefusedNamingTheFile)
{
    TKelPageWizard *columns = wizard.AddBlankPage("Assign", "", "");
    auto *rows = new TKelListObject(nullptr);
    columns->SetData(rows);
    TKelItemObject *kept = rows->GetChild();
    kept->BeginEdit();
    kept->Fields->AddField("name", kft_string, "kept");
    kept->ApplyEdit();
    // The first two cases have one huge count each. In the third both counts are small, but 3 rows
    // of 3 columns ask for 9 cells and the section holds no cell at all.
    const struct {
        const char *file, *text;
    } cases[] = {
        {"huge_cols.wiz", "[Assign]\r\nCount=0\r\nCols=2147483647\r\n"},
        {"huge_count.wiz", "[Assign]\r\nCount=2147483647\r\nCols=1\r\nHEAD-0-NAME=source\r\n"},
        {"square.wiz",
         "[Assign]\r\nCount=3\r\nCols=3\r\nHEAD-0-NAME=a\r\nHEAD-1-NAME=b\r\nHEAD-2-NAME=c\r\n"},
    };
    for (const auto &c : cases) {
        const QString file = app + c.file;
        writeFile(file, c.text);
        try {
            wizard.LoadWizard(file);
            // Reached only when LoadWizard did not throw. The macro records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.file << " was read";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        }
        // The same page serves all cases, so its row is checked after each one, and the file name
        // in the message tells which load changed it.
        EXPECT_EQ(names(rows), QStringList{"kept"}) << c.file;
    }
}

TEST_F(WizardModel, setData_replacesAndFreesTheFormerObject)
{
    TKelPageWizard *page = wizard.AddBlankItemPage("p", "", "");
    TKelObject *first = page->Data();
    ASSERT_NE(first, nullptr);
    auto *second = new TKelListObject(nullptr);
    page->SetData(second);
    EXPECT_EQ(page->Data(), second);
    // Setting the object the page already holds must not free it, or Data() would point to a
    // deleted list.
    page->SetData(second);
    EXPECT_EQ(page->Data(), second);
}
