// The stored SQL list's actions: Edit as the default, Execute and Result on F9 (F9 runs Execute,
// the first match), Result moving the window to the rows, and deleting statements with the
// fixed English confirmations (the scratch statement alone is never deleted).
#include "tablepagetest.h"

#include "kelasql.h"
#include "keldsql.h"
#include "kellitetypes.h"
#include "keluaction.h"

// Runs the stored statements' commands against a SQLite database and checks the database, the list
// and the questions asked. addStatement files a statement in the connection's SQL list, actions()
// builds an action stock over the chosen items and hands back the SQL action list found in it, and
// the tests call its commands directly. Each actions() call replaces the stock, so actions taken
// from an earlier one must not be used afterwards.
class SqlActions : public TablePageTest
{
protected:
    TKelListObject *statements()
    {
        return dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::SQLList, owDown));
    }
    TKelItemObject *addStatement(const QString &aName, const QString &aText)
    {
        TKelItemObject *item = statements()->AddItemType(KelLiteType::SQL);
        item->BeginEdit();
        item->GetFBN("name")->SetString(aName);
        EXPECT_TRUE(item->ApplyEdit());
        auto *sql = dynamic_cast<TKelDSQL *>(item->GetCBN("SQL"));
        sql->ActSQL()->SetString(aText);
        // Files the text as an entry of its own, which SetActiveSQL can bring back after the
        // active text was emptied.
        sql->AddTmp();
        return item;
    }
    TKelASQLList *actions(const QList<TKelItemObject *> &aObjects)
    {
        stock = std::make_unique<TKelActionStock>();
        // The list and the objects must be in the stock before CreateActions, which makes the
        // actions for them.
        stock->Data = statements();
        for (TKelItemObject *object : aObjects)
            stock->AddObject(object);
        stock->CreateActions();
        for (int i = 0; i < stock->Count(); ++i)
            if (auto *list = dynamic_cast<TKelASQLList *>(stock->GetAction(i)))
                return list;
        return nullptr;
    }
    void TearDown() override
    {
        // The stock goes first, while the list and items it refers to still exist.
        stock.reset();
        TablePageTest::TearDown();
    }
    std::unique_ptr<TKelActionStock> stock;
};

TEST_F(SqlActions, F9_runsExecute_andResultShowsTheRows)
{
    TKelItemObject *insert = addStatement("insert", "INSERT INTO orders (total) VALUES (3)");
    TKelASQLList *list = actions({insert});
    ASSERT_NE(list, nullptr);
    TTbAction *byDefault = stock->GetDefaultAction();
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->State, TTbActionState({stItem, stDefault}));
    int f9 = 0;
    // Adds one for each action on F9 (0x78), so 2 means that Execute and Result both carry the
    // key.
    for (int i = 0; i < list->Actions->Count(); ++i)
        f9 += list->Actions->GetItem(i)->ShortCut == 0x78;
    EXPECT_EQ(f9, 2);

    // The statement's text emptied after it was filed (as Next leaves it): F9 runs nothing.
    auto *sql = dynamic_cast<TKelDSQL *>(insert->GetCBN("SQL"));
    sql->ActSQL()->SetValue(QString());
    TTbAction *first = stock->FindShortCut(0x78);
    ASSERT_NE(first, nullptr);
    ErrTry();
    first->OnExecute(nullptr);
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM orders"), QStringList{"0"});
    // The newest entry brought back: F9 runs it.
    sql->SetActiveSQL(sql->GetTmpCount());
    // The same action object as before now inserts the row, so the text is read when the action
    // runs, not when it is created.
    first->OnExecute(nullptr);
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT total FROM orders"), QStringList{"3"});

    TKelItemObject *select = addStatement("select", "SELECT total FROM orders");
    list = actions({select});
    // -1 tells a hook that was never called from one that got an empty list.
    int shownType = 0, shownRows = -1;
    statements()->OnChangeObject = [&](TKelObject *aObject) {
        shownType = aObject->TypeObject;
        auto *rows = dynamic_cast<TKelListObject *>(aObject);
        // The rows may arrive after the hook is called, so it waits for the one row before
        // counting.
        waitFor([rows] { return rows->Count() == 1; });
        shownRows = rows->Count();
    };
    list->actOpenSQL(nullptr); // no page took the rows: they go again
    EXPECT_EQ(shownType, 113);
    EXPECT_EQ(shownRows, 1);
    // The hook captures local variables by reference, so it must not outlive them.
    statements()->OnChangeObject = nullptr;
}

TEST_F(SqlActions, delete_asksFirst_andLeavesTheScratchStatementAlone)
{
    TKelItemObject *scratch = statements()->Find("name", KelTemporalySQL);
    ASSERT_NE(scratch, nullptr);
    TKelItemObject *a = addStatement("a", "select 1");
    TKelItemObject *b = addStatement("b", "select 2");

    actions({scratch})->actDelete(nullptr);
    EXPECT_TRUE(dialogs->questions.isEmpty());
    // The scratch statement is there without being added: with a and b that makes 3.
    EXPECT_EQ(statements()->Count(), 3);

    dialogs->confirms = {mrNo};
    actions({a})->actDelete(nullptr);
    EXPECT_EQ(dialogs->questions, QStringList{"Do you really want to delete the selected SQL a?"});
    EXPECT_EQ(statements()->Count(), 3);

    dialogs->questions.clear();
    dialogs->confirms = {mrYes};
    // Together with others the scratch statement is counted in the question and deleted too, which
    // leaves 0.
    actions({scratch, a, b})->actDelete(nullptr);
    EXPECT_EQ(dialogs->questions, QStringList{"Do you really want to delete the 3 selected SQL?"});
    EXPECT_EQ(statements()->Count(), 0);
}
