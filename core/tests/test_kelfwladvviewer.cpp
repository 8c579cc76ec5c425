/*
 * Tests the find panel and the navigation buttons of a list viewer. open() binds the list, sets
 * the active item and triggers the column's entry in the find menu; key() and type() then send key
 * events to the search edit, and the result is read back from the list's ActiveNum. Items count
 * from 0, with -1 for none, while grid rows are one higher, so item 2 is row 3.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "KelNavigButton.h"
#include "kelfwladvviewer.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

namespace
{

class FindPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        viewer = std::make_unique<TKelFListAvdViewer>();
        viewer->AddHeader("name", "Name", kft_string, 0, wsFixed);
    }
    void fill(std::initializer_list<const char *> aNames)
    {
        for (const char *name : aNames) {
            TKelItemObject *item = list.GetChild();
            item->Fields->AddField("name", kft_string, name);
            item->BeginEdit();
            item->ApplyEdit();
        }
    }
    void open(int aActive)
    {
        viewer->SetData(&list);
        list.SetActiveNum(aActive);
        // Only the column from SetUp may exist when this runs. A failed ASSERT leaves this helper,
        // not the calling test.
        ASSERT_EQ(viewer->pmFind->actions().size(), 1);
        viewer->pmFind->actions().at(0)->trigger();
    }
    void key(int aKey, const QString &aText = QString())
    {
        QKeyEvent event(QEvent::KeyPress, aKey, Qt::NoModifier, aText);
        QCoreApplication::sendEvent(viewer->eFind, &event);
    }
    void type(const QString &aText)
    {
        // Works for the letters A to Z only: 'b' gives Key_A + 1, which is Key_B, while the text
        // keeps its case.
        for (QChar c : aText)
            key(Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
    }
    QString active() const
    {
        return list.ActiveNum < 0 ? QString("-") : list.GetItem(list.ActiveNum)->GetFBN("name")->GetString();
    }

    ServiceDoubles doubles;
    TKelListObject list{nullptr};
    // Declared after the list, so it is destroyed first and does not outlive the list it shows.
    std::unique_ptr<TKelFListAvdViewer> viewer;
};

} // namespace

TEST_F(FindPanel, choosingAColumn_opensThePanelForIt)
{
    doubles.language.texts.insert("kelfwladvviewer.find_for_field__s", "Hledat v poli %s");
    fill({"Abc", "xyz"});
    open(1);
    EXPECT_EQ(viewer->FindName, "name");
    EXPECT_EQ(viewer->FindStart, 1);
    // The %s takes the field name "name", not the column caption "Name".
    EXPECT_EQ(viewer->lFind->text(), "Hledat v poli name");
    EXPECT_FALSE(viewer->pFind->isHidden());

    viewer->pFindExit();
    EXPECT_TRUE(viewer->pFind->isHidden());
}

TEST_F(FindPanel, typing_searchesDownFromTheStartThenFromTheTop_andUpFindsTheEarlierMatch)
{
    fill({"Abc", "xyz", "abd"});
    open(1);
    // From item 1 down, "xyz" fails and "abd" matches before the search wraps to "Abc", which
    // would match too because case is ignored.
    type("a");
    EXPECT_EQ(active(), "abd");
    type("b");
    EXPECT_EQ(active(), "abd");
    EXPECT_EQ(viewer->grd->ActiveRow(), 3);

    key(Qt::Key_Up);
    EXPECT_EQ(active(), "Abc");
    key(Qt::Key_Down); // down from Abc: xyz, abd
    EXPECT_EQ(active(), "abd");
    key(Qt::Key_Down); // past the end: wraps to the top
    EXPECT_EQ(active(), "Abc");
}

TEST_F(FindPanel, noMatch_keepsTheRow_andHighlightsTheLastTypedCharacter)
{
    fill({"Abc", "xyz", "abd"});
    open(0);
    type("abq");
    EXPECT_EQ(active(), "Abc"); // "ab" had found it
    // The unmatched character stays in the edit but is selected, so the next one typed replaces
    // it.
    EXPECT_EQ(viewer->eFind->selectedText(), "q");
    EXPECT_EQ(viewer->eFind->selectionStart(), 2);
}

TEST_F(FindPanel, emptyList_everySearchEndsNotFound)
{
    open(-1);
    type("x");
    EXPECT_EQ(list.ActiveNum, -1);
    EXPECT_EQ(viewer->eFind->selectedText(), "x");
    key(Qt::Key_Up);
    key(Qt::Key_Down);
    EXPECT_EQ(list.ActiveNum, -1);
}

TEST_F(FindPanel, withoutActiveRow_typingFindsTheFirstMatch)
{
    fill({"beta", "alpha", "alps"});
    open(-1);
    type("al");
    EXPECT_EQ(active(), "alpha");
}

TEST_F(FindPanel, movingTheRow_refreshesEveryNavigationButton)
{
    fill({"a", "b", "c"});
    list.SetActiveNum(0);
    viewer->SetData(&list);
    EXPECT_FALSE(viewer->bPrev->isEnabled());
    EXPECT_TRUE(viewer->bNext->isEnabled());
    EXPECT_TRUE(viewer->bFind->isEnabled());

    viewer->grd->SetActiveRow(3);
    EXPECT_EQ(list.ActiveNum, 2);
    EXPECT_TRUE(viewer->bPrev->isEnabled());
    EXPECT_FALSE(viewer->bNext->isEnabled());

    viewer->bPrev->click();
    EXPECT_EQ(list.ActiveNum, 1);
    EXPECT_EQ(viewer->grd->ActiveRow(), 2);
    EXPECT_TRUE(viewer->bNext->isEnabled());

    viewer->MyCloseForm();
    // Item 1 of 3 still has a successor, so the button is disabled because it has lost its list,
    // not because the end was reached.
    EXPECT_EQ(viewer->bNext->List(), nullptr);
    EXPECT_FALSE(viewer->bNext->isEnabled());
}

TEST_F(FindPanel, createHeader_emptiesTheFindMenuWithTheColumns)
{
    viewer->AddHeader("note", "Note", kft_memo, 0, wsFixed);
    EXPECT_EQ(viewer->pmFind->actions().size(), 2);
    EXPECT_EQ(viewer->pmFind->actions().at(1)->objectName(), "pmi_note");
    viewer->CreateHeader();
    EXPECT_TRUE(viewer->pmFind->actions().isEmpty());
    EXPECT_EQ(viewer->TbHeader->Count(), 0);
}
