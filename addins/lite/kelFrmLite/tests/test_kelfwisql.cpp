// Stored SQL pages: the list page's columns, and the editor: stepping through the history (a
// mere pass through the editor files nothing), Next on the newest entry, inserting table and
// field names at the caret, completion of table names and key words, Execute, and Result pages
// below the editor (kept after a failure, asked before they go).
#include "tablepagetest.h"

#include <QTabWidget>
#include <QTest>

#include "kelccombo.h"
#include "kelddata.h"
#include "keldsql.h"
#include "kelfifps3editor.h"
#include "kelfwisql.h"
#include "kelfwldata.h"
#include "kelfwlsql.h"
#include "kellitetypes.h"
#include "tablefixture.h"
#include "tbedit.h"

// Fixture for the stored SQL pages, which work on the statements below the current connection. A
// statement keeps its texts in a TKelDSQL: a history counted from 0, plus a place after the newest
// entry. The tests compare that object's ActiveSQL and GetTmpCount with what the editor shows, to
// tell a mere step through the history from a text that was filed.
class SqlPages : public TablePageTest
{
protected:
    TKelListObject *statements()
    {
        // Looked up at each call and not kept, because a test may put another connection in place
        // first, as the one with the twin tables does.
        return dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::SQLList, owDown));
    }
    TKelItemObject *addStatement(const QString &aName, const QStringList &aEntries)
    {
        TKelItemObject *item = statements()->AddItemType(KelLiteType::SQL);
        item->BeginEdit();
        item->GetFBN("name")->SetString(aName);
        // EXPECT and not ASSERT: gtest's fatal checks need a function returning void, and this one
        // returns the item.
        EXPECT_TRUE(item->ApplyEdit());
        for (const QString &entry : aEntries) {
            // The text goes into the active place and AddTmp files it, so each round adds one
            // entry. Three texts give a history of 3, with entries 0 to 2; an empty list leaves
            // the statement without history.
            sqlOf(item)->ActSQL()->SetString(entry);
            sqlOf(item)->AddTmp();
        }
        return item;
    }
    static TKelDSQL *sqlOf(TKelItemObject *aItem) { return dynamic_cast<TKelDSQL *>(aItem->GetCBN("SQL")); }
    // Trimmed, so blanks or line ends around the statement do not decide a comparison.
    static QString shown(TFrmSqlItem *aPage) { return TrimText(aPage->eSQL->text()); }
};

TEST(SqlCompletion, keyWordLines)
{
    // A CR LF pair is one break, and so is a lone CR. A break at the end starts no further word,
    // so "A\rB\r" gives two; an empty line before the last break does count, so "SELECT\r\n\r\n"
    // gives "SELECT" and an empty word.
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {"SELECT\r\nFROM", {"SELECT", "FROM"}},
        {"SELECT\r\n\r\n", {"SELECT", ""}},
        {"", {}},
        {"A\rB\r", {"A", "B"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KelCompletionWords(c.text), c.words) << c.text.toStdString();
}

TEST(SqlInsert, atTheCaretColumn)
{
    // Far longer than any padding in the cases below, to show that the limit on padding does not
    // cut text already in the line.
    const QString longLine = QString(3000, u'x');
    // A column beyond the end of the line is reached with blanks: "ab" at column 12 gets 10 of
    // them. The padding is limited, so column 100 adds 44 blanks and not 98. Inside the line the
    // text is put between its two halves and nothing is overwritten.
    const struct {
        QString line;
        int column;
        QString text, result;
    } cases[] = {
        {"", 0, "people", "people"},
        {"SELECT * FROM ", 14, "people", "SELECT * FROM people"},
        {"ab", 12, "t", "ab          t"},
        {"ab", 100, "t", "ab" + QString(44, u' ') + "t"},
        {"SELECT  FROM t", 7, "a, ", "SELECT a,  FROM t"},
        {longLine, 1, "y", QString("xy") + longLine.mid(1)}, // the whole line stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(KelInsertAtColumn(c.line, c.column, c.text), c.result) << c.line.left(20).toStdString();
}

TEST_F(SqlPages, theListPage_showsNamesAndTexts)
{
    addStatement("totals", {"select 1"});
    auto view = page<TFrmSqlList>(117, statements());
    ASSERT_TRUE(view);
    // GetHeaderByName finds a column by its field name, so these checks do not depend on captions
    // or on the order of the columns.
    EXPECT_NE(view->TbHeader->GetHeaderByName("name"), nullptr);
    EXPECT_NE(view->TbHeader->GetHeaderByName("sqlval"), nullptr);
}

TEST_F(SqlPages, previousAndNext_stepThroughTheHistory_andAFocusPassFilesNothing)
{
    TKelItemObject *item = addStatement("s", {"select 1", "select 2", "select 3"});
    auto view = page<TFrmSqlItem>(118, item);
    ASSERT_TRUE(view);
    TKelDSQL *sql = sqlOf(item);
    EXPECT_EQ(shown(view.get()), "select 3");
    // Entries are 0 to 2, so 3 is the place after the newest one. It shows the text of entry 2.
    EXPECT_EQ(sql->ActiveSQL, 3);
    // The first Previous goes from place 3 to entry 2, and both hold "select 3", so only the
    // position changes. Two more steps reach entry 0. The way back ends with the same pair: Next
    // from entry 2 shows "select 3" again at place 3.
    const struct {
        bool next;
        QString text;
        int active;
    } steps[] = {{false, "select 3", 2}, {false, "select 2", 1}, {false, "select 1", 0},
                 {true, "select 2", 1},  {true, "select 3", 2},  {true, "select 3", 3}};
    for (const auto &s : steps) {
        // Writes the editor's text back before each step. As it is unchanged, the history must
        // still have 3 entries after the loop.
        view->WriteSQL(); // as leaving the editor does
        (s.next ? view->actNext : view->actPrevious)->trigger();
        EXPECT_EQ(shown(view.get()), s.text);
        EXPECT_EQ(sql->ActiveSQL, s.active);
        // Entry 0 has nothing before it, so Previous is off there and on everywhere else.
        EXPECT_EQ(view->actPrevious->isEnabled(), s.active > 0);
    }
    EXPECT_EQ(sql->GetTmpCount(), 3);
    // Next on the newest, unchanged: nothing.
    view->actNext->trigger();
    EXPECT_EQ(sql->GetTmpCount(), 3);
    EXPECT_EQ(shown(view.get()), "select 3");

    // Edited, Next files it as entry 4 and leaves an empty editor.
    view->eSQL->setText("select 4");
    // The text now differs from the newest entry, and that difference is what makes Next file it.
    view->actNext->trigger();
    EXPECT_EQ(sql->GetTmpCount(), 4);
    EXPECT_EQ(view->eSQL->text(), "");
    // Positions count from 0, so the fourth entry is number 3.
    sql->SetActiveSQL(3);
    EXPECT_EQ(TrimText(sql->ActSQL()->GetValue()), "select 4");
}

TEST_F(SqlPages, tablesAndFields_areInsertedAtTheCaret)
{
    TKelItemObject *item = addStatement("s", {});
    auto view = page<TFrmSqlItem>(118, item);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->actAddTable->isEnabled());
    // A field can be inserted only once a table is picked, since the field list belongs to that
    // table.
    EXPECT_FALSE(view->actAddField->isEnabled());
    EXPECT_EQ(view->eTables->count(), 2);

    view->eSQL->setText("");
    view->eTables->setCurrentRow(view->eTables->count() - 1);
    // Called by hand to play the user's pick; after it the table's fields are listed and
    // actAddField is enabled.
    view->eTables->ChangeItem(view->eTables);
    const QString chosen = view->eTables->currentItem()->text();
    EXPECT_TRUE(view->actAddField->isEnabled());
    EXPECT_GT(view->eFields->count(), 0);
    view->actAddTable->trigger();
    EXPECT_EQ(view->eSQL->text(), chosen);

    view->eSQL->setText("SELECT\r\nab");
    view->eSQL->setCursorPosition(1, 2);
    // Moves the caret 10 columns past the end of "ab" into virtual space, where no characters
    // exist. Caret and anchor of selection 0 must both move, or the columns between them would
    // count as selected.
    view->eSQL->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, 10L);
    view->eSQL->SendScintilla(QsciScintillaBase::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, 10L);
    view->eFields->setCurrentRow(0);
    view->eFields->ChangeItem(view->eFields);
    const QString field = view->eFields->currentItem()->text();
    view->actAddField->trigger();
    // The caret stood at column 2 + 10 = 12, so the gap is filled with 10 real blanks. A field is
    // followed by a comma and a blank, ready for the next one, while a table name is inserted
    // bare.
    EXPECT_EQ(view->eSQL->text(), "SELECT\r\nab" + QString(10, u' ') + field + ", ");
}

// Tables whose names differ in case only: picking one offers its own fields, not its twin's.
TEST_F(SqlPages, aPickedTable_offersItsOwnFields_besideATwinDifferingInCase)
{
    const QString dir = m_dir.path() + "/twins";
    // Each table gets one column named after it, which tells the twins apart. The macro is needed
    // because a fatal failure inside the helper ends only the helper, not this test.
    ASSERT_NO_FATAL_FAILURE(makeXmlTables(dir, {"Ab", "aB"}));
    connection = addConnection("Twins", "NATIVE-XML", dir);
    auto view = page<TFrmSqlItem>(118, addStatement("s", {}));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->eTables->count(), 2);
    // Both rows are tried: a lookup that ignores case would find the same table twice and so be
    // right for one of them.
    for (int row = 0; row < 2; ++row) {
        view->eTables->setCurrentRow(row);
        view->eTables->ChangeItem(view->eTables);
        const QString chosen = view->eTables->currentItem()->text();
        SCOPED_TRACE(chosen.toStdString());
        ASSERT_TRUE(view->actAddField->isEnabled());
        ASSERT_EQ(view->eFields->count(), 1);
        EXPECT_EQ(view->eFields->item(0)->text(), "col_" + chosen);
    }
}

TEST_F(SqlPages, completion_offersTheTablesAndTheDialectsKeyWords)
{
    TKelItemObject *item = addStatement("s", {});
    auto view = page<TFrmSqlItem>(118, item);
    ASSERT_TRUE(view);
    // ItemList holds the line shown, with its kind and name parted by tabs; InsertList holds what
    // is typed into the editor. A table name brings a blank after it, a key word does not.
    EXPECT_TRUE(view->scpDemo->ItemList.contains("Table \tpeople\t"));
    EXPECT_TRUE(view->scpDemo->InsertList.contains("people "));
    EXPECT_TRUE(view->scpDemo->ItemList.contains("Word \tSELECT\t"));
    EXPECT_TRUE(view->scpDemo->InsertList.contains("SELECT"));
    view->show();
    view->eSQL->setText("peo");
    // The caret stands behind "peo", so the completion is narrowed to the one entry that begins
    // with it.
    view->eSQL->setCursorPosition(0, 3);
    QTest::keyClick(view->eSQL, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(view->scpDemo->ShownInserts(), QStringList{"people "});

    // A statement below no connection: no lists, no completion.
    TKelTblListObject loose(nullptr);
    loose.TypeObject = KelLiteType::SQLList;
    // The page is declared after the list, so it is destroyed first, while the item it shows still
    // exists.
    auto orphan = page<TFrmSqlItem>(118, loose.AddItemType(KelLiteType::SQL));
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->actAddTable->isEnabled());
    EXPECT_FALSE(orphan->actAddField->isEnabled());
    EXPECT_EQ(orphan->eTables->count(), 0);
    EXPECT_TRUE(orphan->scpDemo->ItemList.isEmpty());
}

TEST_F(SqlPages, result_showsTheRowsBelow_keepsThemAfterAFailure_andAsksBeforeTheyGo)
{
    sqliteExec(db, {"INSERT INTO orders (total) VALUES (1.5), (2.5)"});
    TKelItemObject *item = addStatement("s", {});
    auto view = page<TFrmSqlItem>(118, item);
    ASSERT_TRUE(view);
    view->eSQL->setText("SELECT * FROM orders");
    // ErrTry starts a guarded stretch and ErrExcept tells whether an error was raised in it, so
    // every run below needs its own pair.
    ErrTry();
    view->actOpenRS->trigger();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    ASSERT_EQ(view->PCSQL->count(), 1);
    TKelListObject *rows = view->DataList();
    ASSERT_NE(rows, nullptr);
    // The rows may arrive after the action has returned, so the test waits for them instead of
    // counting at once.
    ASSERT_TRUE(waitFor([&] { return rows->Count() == 2; }));
    // The opened text is filed and still shown.
    EXPECT_EQ(sqlOf(item)->GetTmpCount(), 1);
    EXPECT_EQ(shown(view.get()), "SELECT * FROM orders");

    // Failures report and keep the pages: bad SQL, and a statement that gives no rows.
    for (const char *bad : {"SELECT nothing FROM nowhere", "UPDATE orders SET total = 0 WHERE 0 = 1"}) {
        // The first text fails in the database. The second is valid but gives no result set, and
        // its condition is never true, so the rows in orders stay as they are.
        view->eSQL->setText(bad);
        ErrTry();
        view->actOpenRS->trigger();
        EXPECT_TRUE(ErrExcept()) << bad;
        EXPECT_EQ(view->PCSQL->count(), 1);
        // The same pointer means the old result was kept, not closed and opened again.
        EXPECT_EQ(view->DataList(), rows);
    }

    // Unsaved edits of the shown rows are asked for; Cancel keeps them and the pages.
    auto *data = dynamic_cast<TKelDDataList *>(rows->GetCBN("DataList"));
    // Marks row 0 as changed without a real edit, which is enough to bring up the question about
    // unsaved data.
    data->SetStatus(0, true);
    dialogs->confirms = {mrCancel};
    view->eSQL->setText("SELECT 1");
    view->actOpenRS->trigger();
    EXPECT_EQ(dialogs->questions, QStringList{"Data not saved. Do you want save data?"});
    EXPECT_EQ(view->DataList(), rows);
    EXPECT_FALSE(view->HasClose());
    dialogs->confirms = {mrNo};
    // Answered with No, the edits are dropped and the new result takes the place of the old one,
    // so there is still one page but another list behind it.
    view->actOpenRS->trigger();
    EXPECT_NE(view->DataList(), rows);
    EXPECT_EQ(view->PCSQL->count(), 1);
}

TEST_F(SqlPages, execute_runsTheText_andOkFilesIt_butNotForTheScratchStatement)
{
    TKelItemObject *item = addStatement("s", {});
    auto view = page<TFrmSqlItem>(118, item);
    ASSERT_TRUE(view);
    view->eSQL->setText("INSERT INTO orders (total) VALUES (7)");
    ErrTry();
    view->actExecute->trigger();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT total FROM orders"), QStringList{"7"});
    EXPECT_EQ(sqlOf(item)->GetTmpCount(), 0); // a run files nothing
    // OK ends an edit, so one is begun first. Only then is the text filed, as the statement's
    // first entry.
    item->BeginEdit();
    view->actOk->trigger();
    EXPECT_EQ(sqlOf(item)->GetTmpCount(), 1);

    TKelItemObject *scratch = statements()->Find("name", KelTemporalySQL);
    // The test never adds this statement; the list provides it under the name KelTemporalySQL.
    ASSERT_NE(scratch, nullptr);
    auto scratchView = page<TFrmSqlItem>(118, scratch);
    scratch->BeginEdit();
    scratchView->eSQL->setText("SELECT 2");
    scratchView->actOk->trigger();
    // OK must not mark the scratch statement as changed, or the save below would write it to
    // sqllst next to "s".
    EXPECT_FALSE(scratch->GetChanged());
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name FROM sqllst"), QStringList{"s"});
}
