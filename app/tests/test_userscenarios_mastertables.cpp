// The program as a user meets a table's master tables: on the table's page a master table picked
// from the connection's tables, a linked field pair picked from both tables' fields, OK, and the
// definition still there after a restart; Enter in the pair dialog accepts it; a master table the
// connection does not list offers no fields.
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include "kelsqlite.h"
#include "programtest.h"

namespace
{

class MasterScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"),
                        QStringLiteral("CREATE TABLE orders (num INTEGER PRIMARY KEY, custid INTEGER)")});
    }
    static QStringList Entries(QComboBox *aCombo)
    {
        QStringList texts;
        for (int i = 0; aCombo && i < aCombo->count(); ++i)
            texts << aCombo->itemText(i);
        texts.sort();
        return texts;
    }
    // Starts the program, makes the shop's connection and shows the orders' master tables; null
    // after a failure.
    QWidget *StartOnMasters()
    {
        Start();
        NewConnection(QStringLiteral("Shop"), db);
        return HasFatalFailure() ? nullptr : MastersPage();
    }
    // The next definition dialog gets the master table picked, then its New clicked (the pair
    // dialog is answered next, once this answer returned).
    void AnswerDefinitionWithNewPair(QStringList *aMasters = nullptr)
    {
        answers.Add([aMasters](QWidget *aDialog) {
            auto *combo = aDialog->findChild<QComboBox *>(QStringLiteral("emsttbl"));
            ASSERT_NE(combo, nullptr);
            if (aMasters)
                *aMasters = Entries(combo);
            Choose(combo, QStringLiteral("customers"));
            QTimer::singleShot(0, aDialog, [aDialog] { Click(Button(aDialog, "Button4")); });
        });
    }
    QWidget *MastersPage()
    {
        ClickNode(QStringLiteral("orders"));
        QWidget *page = nullptr;
        waitFor([&] { return (page = ShowTab(QStringLiteral("Master Tables"))) != nullptr; });
        return page;
    }

    QString db;
};

} // namespace

TEST_F(MasterScenario, aMasterTableWithItsLinkedField_isKeptAfterARestart)
{
    QWidget *page = StartOnMasters();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Button(page, "Button5")->isEnabled()); // Edit: no definition yet
    EXPECT_FALSE(Button(page, "Button3")->isEnabled()); // Delete
    EXPECT_TRUE(Button(page, "Button4")->isEnabled());  // New

    // New: the definition dialog; the master picked from the connection's tables, then New in the
    // dialog opens the pair dialog (answered next, once this answer returned), then OK.
    QStringList masters, selfFields, masterFields;
    AnswerDefinitionWithNewPair(&masters);
    answers.Add([&](QWidget *aPair) {
        auto *self = aPair->findChild<QComboBox *>(QStringLiteral("efldsel"));
        auto *master = aPair->findChild<QComboBox *>(QStringLiteral("efldmst"));
        ASSERT_TRUE(self && master);
        // The headings name the two tables of the pair.
        auto *selfHeading = aPair->findChild<QLabel *>(QStringLiteral("lSelf"));
        auto *masterHeading = aPair->findChild<QLabel *>(QStringLiteral("lMaster"));
        ASSERT_TRUE(selfHeading && masterHeading);
        EXPECT_EQ(selfHeading->text(), QStringLiteral("Self Table: orders"));
        EXPECT_EQ(masterHeading->text(), QStringLiteral("Master Table: customers"));
        selfFields = Entries(self);
        masterFields = Entries(master);
        Choose(self, QStringLiteral("custid"));
        Choose(master, QStringLiteral("id"));
        EXPECT_TRUE(ClickButton(aPair, QStringLiteral("OK")));
    });
    answers.Add([](QWidget *aDialog) { EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("OK"))); });
    Click(Button(page, "Button4"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(masters, (QStringList{"customers", "orders"}));
    EXPECT_EQ(selfFields, (QStringList{"custid", "num"}));
    EXPECT_EQ(masterFields, (QStringList{"id", "name"}));
    ASSERT_TRUE(waitFor([&] { return ItemListCell(page, QStringLiteral("msttbl"), 0) == "customers"; }));
    EXPECT_EQ(ItemListCell(page, QStringLiteral("fields"), 0), QStringLiteral("custid->id"));
    EXPECT_TRUE(Button(page, "Button5")->isEnabled());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    EXPECT_EQ(sqliteRows(layout, "SELECT m.msttbl, f.fldsel, f.fldmst, m.tbllst > 0 FROM tblmst m "
                                 "JOIN mstfld f ON f.tblmst = m.ident AND f.tbllst = m.tbllst"),
              QStringList{"customers|custid|id|1"});
    Start();
    page = MastersPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return ItemListCell(page, QStringLiteral("msttbl"), 0) == "customers"; }));
    EXPECT_EQ(ItemListCell(page, QStringLiteral("fields"), 0), QStringLiteral("custid->id"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

TEST_F(MasterScenario, aMasterTheConnectionDoesNotList_offersNoFields)
{
    // A definition kept from before whose master table is gone from the connection.
    QWidget *page = StartOnMasters();
    ASSERT_NE(page, nullptr);
    answers.Add([](QWidget *aDialog) {
        Choose(aDialog->findChild<QComboBox *>(QStringLiteral("emsttbl")), QStringLiteral("customers"));
        EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("OK")));
    });
    Click(Button(page, "Button4"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    sqliteExec(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")),
               {QStringLiteral("UPDATE tblmst SET msttbl = 'gone'")});

    Start();
    page = MastersPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return ItemListCell(page, QStringLiteral("msttbl"), 0) == "gone"; }));
    QStringList masterFields{"<not asked>"}, selfFields;
    answers.Add([&](QWidget *aDialog) {
        QTimer::singleShot(0, aDialog, [aDialog] { Click(Button(aDialog, "Button4")); });
    });
    answers.Add([&](QWidget *aPair) {
        masterFields = Entries(aPair->findChild<QComboBox *>(QStringLiteral("efldmst")));
        selfFields = Entries(aPair->findChild<QComboBox *>(QStringLiteral("efldsel")));
        EXPECT_TRUE(ClickButton(aPair, QStringLiteral("Cancel")));
    });
    answers.Add([](QWidget *aDialog) { EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("Cancel"))); });
    Click(Button(page, "Button5")); // Edit
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(masterFields, QStringList());
    EXPECT_EQ(selfFields, (QStringList{"custid", "num"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}

// Enter in the "Relation Field" dialog accepts it as OK does: the pair is kept, and stored.
TEST_F(MasterScenario, enterInTheRelationFieldDialog_acceptsThePair)
{
    QWidget *page = StartOnMasters();
    ASSERT_NE(page, nullptr);
    AnswerDefinitionWithNewPair();
    QString pairTitle;
    answers.Add([&](QWidget *aPair) {
        pairTitle = aPair->windowTitle();
        auto *self = aPair->findChild<QComboBox *>(QStringLiteral("efldsel"));
        auto *master = aPair->findChild<QComboBox *>(QStringLiteral("efldmst"));
        ASSERT_TRUE(self && master);
        Choose(self, QStringLiteral("custid"));
        Choose(master, QStringLiteral("id"));
        master->setFocus(Qt::TabFocusReason);
        QTest::keyClick(master, Qt::Key_Return);
    });
    bool pairStillOpen = true;
    answers.Add([&](QWidget *aDialog) {
        // The definition dialog again, not the pair dialog left open.
        pairStillOpen = aDialog->findChild<QComboBox *>(QStringLiteral("efldsel")) != nullptr;
        EXPECT_TRUE(ClickButton(aDialog, pairStillOpen ? QStringLiteral("Cancel") : QStringLiteral("OK")));
    });
    Click(Button(page, "Button4"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(pairTitle, QStringLiteral("Relation Field"));
    EXPECT_FALSE(pairStillOpen) << "Enter left the Relation Field dialog open";
    ASSERT_TRUE(waitFor([&] { return ItemListCell(page, QStringLiteral("fields"), 0) == "custid->id"; }))
        << ItemListCell(page, QStringLiteral("fields"), 0).toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_EQ(sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")),
                         "SELECT m.msttbl, f.fldsel, f.fldmst FROM tblmst m "
                         "JOIN mstfld f ON f.tblmst = m.ident AND f.tbllst = m.tbllst"),
              QStringList{"customers|custid|id"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}
