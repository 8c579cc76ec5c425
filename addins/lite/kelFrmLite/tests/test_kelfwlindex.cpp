// Indexes page and index page: the table's indexes with their kind words, New and Edit through
// the modal index page, "Assign" choosing the columns among the table's fields (names of any
// case), Create and Drop Index on the server, and the buttons that need an index.
#include "tablepagetest.h"

#include "keldindex.h"
#include "kelfwiindex.h"
#include "kelfwldata.h"
#include "kelfwlindex.h"
#include "kellitetypes.h"

class IndexPages : public TablePageTest
{
protected:
    // The base class sets up first, since SQLite can only index a table that exists. "orders" then
    // has one index and "people" none, which gives the tests a filled page and an empty one.
    void SetUp() override
    {
        TablePageTest::SetUp();
        sqliteExec(db, {"CREATE INDEX ix_total ON orders (total)"});
    }
    static QStringList column(TFrmTableIndexList *aPage, const QString &aField)
    {
        QStringList result;
        TTbGrdHdr *header = aPage->HdrTblFields->GetHeaderByName(aField);
        EXPECT_NE(header, nullptr);
        for (int row = 1; header && row <= aPage->Grd->RowLimit(); ++row) {
            auto *text = dynamic_cast<TTbGrdStrHdr *>(header);
            // As the header keeps its value from row to row, the mark shows up in the result if
            // GetCellData writes nothing for a cell.
            text->Value = "?";
            aPage->Grd->GetCellData(aPage->HdrTblFields->IndexOf(header), row, header);
            result << text->Value;
        }
        return result;
    }
    static TKelListObject *indexesOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::IndexList, owDown));
    }
    // Asks SQLite's own catalogue and not the tool's list, so the tests can tell an index that
    // only the layout knows from one that exists in the database. The sorting makes the result fit
    // for a direct comparison.
    QStringList serverIndexes(const QString &aTable)
    {
        return sqliteRows(db,
                          QString("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                                  "ORDER BY name")
                              .arg(aTable));
    }
    // Modal forms through the hook: the index page and, inside it, the dual list.
    void onForms(std::function<void(TFrmIndexItem *)> aIndex, std::function<void(TFrmDualList *)> aDual = {})
    {
        // One hook serves both forms because they nest: the dual list opens while the index page's
        // handler is still running. Each form counts in modals, so an edit that also assigns
        // fields adds 2. Without aDual a dual list is counted but left unanswered.
        KelShowModalHook = [this, aIndex, aDual](QWidget *aForm) {
            ++modals;
            if (auto *index = dynamic_cast<TFrmIndexItem *>(aForm))
                aIndex(index);
            else if (auto *dual = dynamic_cast<TFrmDualList *>(aForm); dual && aDual)
                aDual(dual);
        };
    }
};

TEST(IndexKind, wordsOfTheStateBits)
{
    // The state is a sum of bits: 1 is Primary, 2 is Unique and 4 is Case. So 3 gives "Primary,
    // Unique" and 6 gives "Unique, Case", while 8 has none of the three and gives an empty text.
    const struct {
        int state;
        QString text;
    } cases[] = {{0, ""}, {1, "Primary"}, {3, "Primary, Unique"}, {4, "Case"}, {6, "Unique, Case"}, {8, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(KelIndexKindText(c.state), c.text) << c.state;
}

TEST(IndexFields, assignedAreTheNamedFields_inFieldOrder_withoutCase)
{
    // The results follow the order and the case of this list, not of the index text: "made; cust"
    // gives Cust, then Made. The second case names CUST twice and an unknown field, parted by a
    // comma, a dot and a colon: the repeat counts once and "nothing" is dropped.
    const QStringList table{"Id", "Cust", "Made", "Total"};
    const struct {
        QString fields;
        QStringList available, assigned;
    } cases[] = {
        {"made; cust", {"Id", "Total"}, {"Cust", "Made"}},
        {"CUST, CUST.made:nothing", {"Id", "Total"}, {"Cust", "Made"}},
        {"", {"Id", "Cust", "Made", "Total"}, {}},
        {"other", {"Id", "Cust", "Made", "Total"}, {}},
    };
    for (const auto &c : cases) {
        QStringList available, assigned;
        KelSplitIndexFields(c.fields, table, available, assigned);
        EXPECT_EQ(available, c.available) << c.fields.toStdString();
        EXPECT_EQ(assigned, c.assigned) << c.fields.toStdString();
    }
}

TEST_F(IndexPages, listsTheIndexes_andItsButtonsNeedAnIndex)
{
    auto view = page<TFrmTableIndexList>(107, table("orders"), 2);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Indexes");
    EXPECT_EQ(column(view.get(), "name"), QStringList{"ix_total"});
    EXPECT_EQ(column(view.get(), "fields"), QStringList{"total"});
    // A plain index has state 0, so its kind is an empty text and not the "?" that column would
    // leave for an unwritten cell.
    EXPECT_EQ(column(view.get(), "state"), QStringList{""});
    for (QAction *action : {view->actEdit, view->actDelete, view->actCreateIndex, view->actDropIndex})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    auto empty = page<TFrmTableIndexList>(107, table("people"), 2);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Grd->RowLimit(), 0);
    for (QAction *action : {empty->actEdit, empty->actDelete, empty->actCreateIndex, empty->actDropIndex})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(empty->actNew->isEnabled());
}

TEST_F(IndexPages, newIndex_assignedInTheDualList_isCreatedAndDroppedOnTheServer)
{
    TKelItemObject *people = table("people");
    auto view = page<TFrmTableIndexList>(107, people, 2);
    ASSERT_TRUE(view);
    // The database reports the columns in lower case; the fields keep their case.
    TKelListObject *fields = fieldsOf(people);
    fields->GetItem(1)->BeginEdit();
    fields->GetItem(1)->GetFBN("name")->SetString("Name");
    ASSERT_TRUE(fields->GetItem(1)->ApplyEdit());

    QStringList offered, preset;
    // Triggering Assign opens the dual list, and the second handler runs to its OK before that
    // trigger returns. The index page's own OK therefore comes after the fields were taken over.
    onForms(
        [](TFrmIndexItem *aPage) {
            aPage->eName->setText("by-name");
            aPage->eName->ExitEdit(aPage->eName);
            aPage->eUnique->click();
            aPage->actAssignFields->trigger();
            aPage->actOk->trigger();
        },
        [&](TFrmDualList *aDual) {
            offered = aDual->SourceItems();
            aDual->eSource->setCurrentRow(offered.indexOf("born"));
            aDual->MoveToDest();
            // The row is looked up afresh, because moving "born" took it out of the source list
            // and shifted the rows behind it.
            aDual->eSource->setCurrentRow(aDual->SourceItems().indexOf("Name"));
            aDual->MoveToDest();
            aDual->bOk->click();
        });
    view->actNew->trigger();
    EXPECT_EQ(modals, 2);
    // The names were noted before the first move, so all four fields are offered, with "Name" in
    // the case the field was given.
    EXPECT_EQ(offered, (QStringList{"id", "Name", "born", "code"}));
    TKelListObject *indexes = indexesOf(people);
    ASSERT_EQ(indexes->Count(), 1);
    TKelItemObject *ix = indexes->GetItem(0);
    // The name typed as "by-name" is stored with an underscore.
    EXPECT_EQ(value(ix, "name"), "by_name");
    // A first assignment keeps the order in which the fields were moved, "born" before "Name",
    // although the table has them the other way round.
    EXPECT_EQ(value(ix, "fields"), "born, Name");
    EXPECT_EQ(value(ix, "state"), "2");
    EXPECT_EQ(column(view.get(), "state"), QStringList{"Unique"});

    // Assign again over lower-cased columns: OK keeps them, on the assigned side.
    ix->GetFBN("fields")->SetValue("born, name");
    onForms(
        [](TFrmIndexItem *aPage) {
            aPage->actAssignFields->trigger();
            aPage->actOk->trigger();
        },
        [&](TFrmDualList *aDual) {
            preset = aDual->DestItems();
            aDual->bOk->click();
        });
    view->actEdit->trigger();
    // The stored names are matched without regard to case and come back in the table's field
    // order. Confirming without any move therefore rewrites "born, name" as "Name, born", which
    // also changes the column order of the index.
    EXPECT_EQ(preset, (QStringList{"Name", "born"}));
    EXPECT_EQ(value(ix, "fields"), "Name, born");

    view->Grd->SetActiveRow(1);
    // Opens the stretch that ErrExcept checks below, so that an error from creating the index
    // fails the test with its message.
    ErrTry();
    view->actCreateIndex->trigger();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(serverIndexes("people"), QStringList{"by_name"});
    // The index exists by now, so the server refuses the second creation, and its own words must
    // reach the user inside the tool's error.
    view->actCreateIndex->trigger();
    EXPECT_EQ(kelError->Code, "cannot_create_index");
    EXPECT_TRUE(kelError->Message.contains("already exists")) << kelError->Message.toStdString();
    view->actDropIndex->trigger();
    EXPECT_EQ(serverIndexes("people"), QStringList());

    root->Save();
    // The saved row holds the names as the second assignment left them, and state 2 for Unique.
    // Dropping the index on the server did not take it out of the layout.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name, fields, state FROM tblidx"),
              QStringList{"by_name|Name, born|2"});
}

TEST_F(IndexPages, cancelledEdit_changesNothing_andDeleteRemovesTheIndex)
{
    TKelItemObject *orders = table("orders");
    auto view = page<TFrmTableIndexList>(107, orders, 2);
    ASSERT_TRUE(view);
    TKelItemObject *ix = indexesOf(orders)->GetItem(0);
    // Clicking Primary also changes Unique, so two flags are set when Cancel comes. The state must
    // still be 0 afterwards and the table unchanged.
    onForms([](TFrmIndexItem *aPage) {
        aPage->ePrimary->click();
        EXPECT_TRUE(aPage->eUnique->isChecked()); // the primary flag makes it unique
        aPage->ActCancel->trigger();
    });
    view->actEdit->trigger();
    EXPECT_EQ(value(ix, "state"), "0");
    EXPECT_FALSE(orders->GetChanged());
    view->actDelete->trigger();
    EXPECT_EQ(indexesOf(orders)->Count(), 0);
    // With its only index deleted the page is in the same state as one opened for a table without
    // indexes, so Create must be off again.
    EXPECT_FALSE(view->actCreateIndex->isEnabled());
    // The server keeps its index: deleting the item drops nothing.
    EXPECT_EQ(serverIndexes("orders"), QStringList{"ix_total"});
}
