/*
 * Checks the viewer that shows an item's child list in a grid. The fixture holds one parent item
 * and two children, id and title; ChildViewer hands that list out from GetChild, so SetData can
 * fill the grid and report the active row on the status bar. Columns are added after SetData
 * because it empties the header. Closing or destroying the viewer must clear the callbacks it set
 * on the item and on the children.
 */
#include "kelfviewitemlist.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

namespace
{

// An item-list viewer over a child list the test makes (no layout database needed).
class ChildViewer : public TKelFItemListViewer
{
public:
    ChildViewer(QWidget *aOwner, TKelListObject *aChildren) : TKelFItemListViewer(aOwner), children(aChildren)
    {
    }
    // Gives the children only while an item is bound; a detached viewer has no list to show.
    TKelListObject *GetChild() override { return ItemData() ? children : nullptr; }
    void RefreshBtn() override { ++buttonRefreshes; }
    TKelListObject *children;
    int buttonRefreshes = 0;
};

class ItemListViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        item.Fields->AddField("name", kft_string, "table");
        for (const char *name : {"id", "title"}) {
            TKelItemObject *child = children.GetChild();
            child->Fields->AddField("name", kft_string, name);
            child->Fields->AddField("size", kft_integer, "4");
            child->Fields->AddField("nullable", kft_boolean, "1");
            // A new child joins its list when an edit is applied. The fields are added first, so
            // that the edit covers them.
            child->BeginEdit();
            child->ApplyEdit();
        }
    }
    ServiceDoubles doubles;
    TKelItemObject item{nullptr};
    TKelListObject children{nullptr};
    QStringList status;
};

} // namespace

TEST_F(ItemListViewer, setData_showsTheChildren_andTheirActiveRowOnTheStatusBar)
{
    ChildViewer viewer(nullptr, &children);
    viewer.SetOnStatusBar(
        [this](quint8 aBar, const QString &aText) { status << QString::number(aBar) + ":" + aText; });
    // Added only to be dropped: SetData must empty the header, as the count of 0 shows.
    viewer.AddHeader("old", "Old", kft_string, 0, wsFixed);
    viewer.SetData(&item);
    EXPECT_EQ(viewer.HdrTblFields->Count(), 0); // descendants add their columns after SetData
    // Bar 0, row 1 of 2. The text counts rows from 1, while ActiveNum counts from 0.
    EXPECT_EQ(status, QStringList({"0:1 / 2"}));
    EXPECT_EQ(viewer.Grd->RowLimit(), 2);

    auto *name = static_cast<TTbGrdStrHdr *>(viewer.AddHeader("name", "Name", kft_string, 0, wsFixed));
    auto *size = static_cast<TTbGrdIntHdr *>(viewer.AddHeader("size", "Size", kft_integer, 0, wsFixed));
    // Grid rows start at 1 as well, so row 2 is the second child, title with size 4.
    viewer.GrdGetCellData(0, 2, name);
    viewer.GrdGetCellData(1, 2, size);
    EXPECT_EQ(name->Value, "title");
    EXPECT_EQ(size->Value, 4);

    viewer.Grd->SetActiveRow(2);
    EXPECT_EQ(children.ActiveNum, 1);
    EXPECT_EQ(status.last(), "0:2 / 2");
    EXPECT_GE(viewer.buttonRefreshes, 1);
}

TEST_F(ItemListViewer, flagsAndSmallNumbers_areTextColumnsFiftyPixelsAtLeast)
{
    ChildViewer viewer(nullptr, &children);
    viewer.SetData(&item);
    for (TMavFieldType type : {kft_boolean, kft_smallint}) {
        // Width 0 asks for the default, and the default also replaces the wsFixed passed here: 80
        // wide, wsSpace, at least 50.
        TTbGrdHdr *h = viewer.AddHeader("nullable", "Null", type, 0, wsFixed);
        auto *text = dynamic_cast<TTbGrdStrHdr *>(h);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(h->ColumnWidth(), 80);
        EXPECT_EQ(h->WidthStyle, wsSpace);
        EXPECT_EQ(h->MinWidth, 50);
        EXPECT_EQ(h->Alignment, caMiddleLeft);
        viewer.GrdGetCellData(0, 1, h);
        // The cell shows the field's own text, not a number made from it.
        EXPECT_EQ(text->Value, children.GetItem(0)->GetFBN("nullable")->GetString());
    }
    TTbGrdHdr *stamp = viewer.AddHeader("stamp", "Stamp", kft_datetime, 0, wsFixed);
    EXPECT_TRUE(dynamic_cast<TTbGrdDateHdr *>(stamp));
    EXPECT_EQ(stamp->ColumnWidth(), 120);
}

TEST_F(ItemListViewer, closeAndDestroy_releaseTheItemAndItsChildren)
{
    auto viewer = std::make_unique<ChildViewer>(nullptr, &children);
    viewer->SetData(&item);
    EXPECT_TRUE(children.OnChangeActive);
    EXPECT_TRUE(item.OnChangeField);
    viewer->MyCloseForm();
    EXPECT_FALSE(children.OnChangeActive);
    EXPECT_FALSE(item.OnChangeField);

    // A closed viewer can be given data again. This time MyCloseForm is not called, so the
    // destructor alone has to release both objects.
    viewer->SetData(&item);
    viewer.reset();
    EXPECT_FALSE(children.OnChangeActive);
    EXPECT_FALSE(item.OnChangeField);
    // This would call into the destroyed viewer if the children still held its callback.
    children.SetActiveNum(0);
}

TEST_F(ItemListViewer, itemWithoutChildren_showsNoRow)
{
    TKelListObject empty(nullptr);
    ChildViewer viewer(nullptr, &empty);
    viewer.SetOnStatusBar([this](quint8, const QString &aText) { status << aText; });
    viewer.SetData(&item);
    // An empty list has no active row, so the row part is 0 as well, not 1.
    EXPECT_EQ(status, QStringList({"0 / 0"}));
}
