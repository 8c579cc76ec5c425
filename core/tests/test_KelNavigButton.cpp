/*
 * Checks how navigation buttons enable themselves, move a list's active item and find one another,
 * without showing a window. The fixture makes one button per style on a common form and keeps them
 * in style order, so a style doubles as an index into the vector. A test adds items, binds the
 * buttons with bindAll, then clicks them or compares the enabled states as a string of digits.
 * Service doubles are installed before the list is built.
 */
#include "KelNavigButton.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

class NavigButtons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        form = std::make_unique<QWidget>();
        for (int s = bsPrev; s <= bsFind; ++s) {
            // The form is the parent and deletes the buttons; the vector merely borrows them.
            auto *b = new TKelNavigButton(form.get());
            b->SetButtonStyle(TKelNavigButtonStyle(s));
            buttons.push_back(b);
        }
    }
    void addItems(int n)
    {
        for (int i = 0; i < n; ++i) {
            TKelItemObject *item = list.GetChild();
            item->BeginEdit();
            item->ApplyEdit();
        }
    }
    void bindAll()
    {
        for (auto *b : buttons)
            b->SetList(&list);
    }
    // One digit per button in style order: "00111001" means add, del, edit and find are enabled.
    QString enabled() const
    {
        QString s;
        for (auto *b : buttons)
            s += b->isEnabled() ? '1' : '0';
        return s;
    }

    ServiceDoubles doubles;
    std::unique_ptr<QWidget> form;
    std::vector<TKelNavigButton *> buttons; // prev next add del edit ok cancel find
    TKelListObject list{nullptr};
};

TEST_F(NavigButtons, unboundButtonsAreDisabled_andOneItemEnablesAllButMoving)
{
    EXPECT_EQ(enabled(), "00000000");
    addItems(1);
    bindAll();
    EXPECT_EQ(enabled(), "00111001");
    buttons[bsOk]->setEnabled(true);
    buttons[bsOk]->RefreshEnabled(); // keeps what the form gave it
    EXPECT_TRUE(buttons[bsOk]->isEnabled());
    buttons[bsOk]->SetList(nullptr);
    EXPECT_FALSE(buttons[bsOk]->isEnabled());
}

TEST_F(NavigButtons, next_movesTheActiveItem_thenEveryButtonOfTheFormRefreshes)
{
    addItems(3);
    // Starts in the middle of three items, so both directions have somewhere to go.
    list.SetActiveNum(1);
    bindAll();
    QStringList clicks;
    buttons[bsNext]->OnClick = [&](QObject *aSender) {
        clicks << QString::number(list.ActiveNum);
        EXPECT_EQ(aSender, buttons[bsNext]);
    };
    buttons[bsNext]->click();
    EXPECT_EQ(clicks, QStringList({"1"})); // the click event comes before the move
    EXPECT_EQ(list.ActiveNum, 2);
    // Index 2 is the last of three, so Next switches off; two clicks on Prev then lead to 0, where
    // the states are reversed.
    EXPECT_FALSE(buttons[bsNext]->isEnabled());
    EXPECT_TRUE(buttons[bsPrev]->isEnabled());
    buttons[bsPrev]->click();
    buttons[bsPrev]->click();
    EXPECT_EQ(list.ActiveNum, 0);
    EXPECT_FALSE(buttons[bsPrev]->isEnabled());
    EXPECT_TRUE(buttons[bsNext]->isEnabled());
}

TEST_F(NavigButtons, otherButton_findsTheFormsButtonOfAStyle)
{
    EXPECT_EQ(buttons[bsAdd]->OtherButton(bsFind), buttons[bsFind]);
    // Without a parent there is no form to search, hence the null answer.
    TKelNavigButton stray(nullptr);
    EXPECT_EQ(stray.OtherButton(bsFind), nullptr);
    EXPECT_EQ(TKelNavigButton::ResourceName(bsCancel), "BTN_CANCEL");
    EXPECT_FALSE(buttons[bsEdit]->icon().isNull());
}
