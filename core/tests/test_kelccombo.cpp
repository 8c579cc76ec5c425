/*
 * Tests the two combo boxes and the list box that offer the items of a list object and write the
 * chosen item's value, or its ID, into a field. The fixture fills the list, and bind connects a
 * control to it, to the names of the shown and the value field, and to the target field. Data runs
 * both ways for the combos, which also re-select when the field changes elsewhere, but only from
 * control to field for the list box. Controls are local to the tests, so they go before the list
 * and fields they point to.
 */
#include "kelccombo.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

class Pickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        // Items: "tables" with a value, one without the shown field, and a third.
        add(1, "Customers", "cust");
        // This item gets no caption field and so no entry, which makes entry numbers and list
        // positions differ: "Orders" is entry 1 but list position 2.
        add(2, QString(), "none", false);
        add(3, "Orders", "ord");
        // Its ID of 0 tells an integer field that holds 0 from one that is empty.
        add(0, "Zero", "zero");
    }
    void add(qint32 aId, const QString &aCaption, const QString &aValue, bool aShown = true)
    {
        TKelItemObject *item = list.GetChild();
        item->ID = aId;
        if (aShown)
            item->Fields->AddField("caption", kft_string, aCaption);
        item->Fields->AddField("value", kft_string, aValue);
        item->BeginEdit();
        item->ApplyEdit();
    }
    template <class T> void bind(T &aControl, TMavField *aField)
    {
        aControl.SetListSource(&list);
        aControl.SetListFieldName("caption");
        aControl.SetListFieldValue("value");
        aControl.SetField(aField);
    }
    static QStringList entries(const QComboBox &aCombo)
    {
        QStringList result;
        for (int i = 0; i < aCombo.count(); ++i)
            result << aCombo.itemText(i);
        return result;
    }
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so a pick is
    // imitated by doing both.
    void choose(QComboBox &aCombo, int aIndex)
    {
        aCombo.setCurrentIndex(aIndex);
        emit aCombo.activated(aIndex);
    }

    ServiceDoubles doubles;
    TKelListObject list{nullptr};
    TMavStringField text{"table", kft_string};
    TMavIntegerField id{"id", kft_integer};
};

// The entry for null comes first and shows NullValue. An empty field selects it, and choosing it
// writes that text into the field.
TEST_F(Pickers, combo_withNullEntry_selectsItForAnEmptyField_andWritesNullValue)
{
    TKelComboBox combo;
    combo.UseNull = true;
    combo.NullValue = "Table name";
    int changes = 0;
    combo.OnChangeItem = [&](QObject *aSender) {
        EXPECT_EQ(aSender, &combo);
        ++changes;
    };
    bind(combo, &text);
    EXPECT_EQ(entries(combo), QStringList({"Table name", "Customers", "Orders", "Zero"}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(text.GetString(), ""); // binding writes nothing
    choose(combo, 0);
    EXPECT_EQ(text.GetString(), "Table name");
    // Only the choice counts; the selection made while binding did not call OnChangeItem.
    EXPECT_EQ(changes, 1);
}

TEST_F(Pickers, combo_entriesSkipItemsWithoutTheShownField_andAChoiceWritesTheRightItemsValue)
{
    TKelComboBox combo;
    bind(combo, &text);
    EXPECT_EQ(entries(combo), QStringList({"Customers", "Orders", "Zero"}));
    EXPECT_EQ(combo.currentIndex(), -1);
    choose(combo, 1);
    // Entry 1 must give the value of "Orders". Using the entry number as a list position would
    // write "none".
    EXPECT_EQ(text.GetString(), "ord");
    EXPECT_EQ(combo.currentIndex(), 1);

    // A value written elsewhere re-selects the entry.
    text.SetString("zero");
    EXPECT_EQ(combo.currentIndex(), 2);
}

TEST_F(Pickers, listBox_writesTheChosenValue_butDoesNotFollowTheField)
{
    TKelListBox box;
    int changes = 0;
    box.OnChangeItem = [&](QObject *) { ++changes; };
    text.SetString("cust");
    bind(box, &text);
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentRow(), 0);
    EXPECT_EQ(changes, 0); // refreshing is not a choice
    box.setCurrentRow(1);
    // Unlike the combos, the list box writes as soon as its row changes; no further signal is
    // needed.
    EXPECT_EQ(text.GetString(), "ord");
    EXPECT_EQ(changes, 1);
    text.SetString("zero");
    EXPECT_EQ(box.currentRow(), 1);
}

TEST_F(Pickers, idCombo_selectsByIdentifier_onlyForANonEmptyField)
{
    TKelIdComboBox combo;
    combo.SetListSource(&list);
    combo.SetListFieldName("caption");
    combo.SetField(&id); // ListFieldValue is not needed
    EXPECT_EQ(entries(combo), QStringList({"Customers", "Orders", "Zero"}));
    EXPECT_EQ(combo.currentIndex(), -1); // empty field: item 0 is not chosen
    // The entries have the IDs 1, 3 and 0, so 0 selects entry 2, and choosing entry 1 below writes
    // 3.
    id.SetInteger(0);
    EXPECT_EQ(combo.currentIndex(), 2);
    choose(combo, 1);
    EXPECT_EQ(id.GetInteger(), 3);

    combo.UseNull = true;
    combo.RefreshFields();
    EXPECT_EQ(entries(combo), QStringList({"", "Customers", "Orders", "Zero"}));
    // The field still holds 3. The null entry moves "Orders" from 1 to 2, and the selection moves
    // with it.
    EXPECT_EQ(combo.currentIndex(), 2);
    choose(combo, 0);
    EXPECT_EQ(id.GetString(), "0");
}

TEST_F(Pickers, missingListSource_keepsTheEntries_andARebindEndsTheOldSubscription)
{
    TKelComboBox combo;
    combo.addItem("kept");
    combo.SetListFieldName("caption");
    combo.SetListFieldValue("value");
    combo.SetField(&text);
    EXPECT_EQ(entries(combo), QStringList({"kept"}));

    combo.SetListSource(&list);
    TMavStringField other("other", kft_string);
    // Binding to another field must end the link to the first, or the write to text below would
    // select "Orders".
    combo.SetField(&other);
    text.SetString("ord"); // the old field no longer drives the combo
    EXPECT_EQ(combo.currentIndex(), -1);
    other.SetString("ord");
    EXPECT_EQ(combo.currentIndex(), 1);

    {
        TKelComboBox gone;
        bind(gone, &text);
    }
    EXPECT_NO_THROW(text.SetString("cust")); // its handler outlived it harmlessly
}
