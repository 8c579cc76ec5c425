// Fields page: the table's columns with key mark, position, name, DDL and description; a field
// edited or made through the modal field page (OK applies, Cancel or closing changes nothing);
// delete, up and down; and a table dropped behind the tool's back.
#include "tablepagetest.h"

#include <QImage>
#include <QPainter>

#include "kelccombo.h"
#include "kelfwifield.h"
#include "kelfwlfield.h"

class FieldListPage : public TablePageTest
{
protected:
    // Reads one column as the grid would show it: for each row GetCellData puts the cell's value
    // into the header object, and the test collects it from there. Rows count from 1 to RowLimit.
    // An unknown column fails the expectation and gives an empty list, because the loop also tests
    // the header.
    static QStringList column(TFrmTableFieldList *aPage, const QString &aField)
    {
        QStringList result;
        TTbGrdHdr *header = aPage->HdrTblFields->GetHeaderByName(aField);
        EXPECT_NE(header, nullptr);
        for (int row = 1; header && row <= aPage->Grd->RowLimit(); ++row) {
            if (auto *text = dynamic_cast<TTbGrdStrHdr *>(header)) {
                // The header object is shared by all rows, so without this mark a cell that
                // GetCellData leaves alone would repeat the value of the row before. A "?" in the
                // result means that nothing was written; for number columns -1 does the same.
                text->Value = "?";
                aPage->Grd->GetCellData(aPage->HdrTblFields->IndexOf(header), row, header);
                result << text->Value;
            } else if (auto *number = dynamic_cast<TTbGrdIntHdr *>(header)) {
                number->Value = -1;
                aPage->Grd->GetCellData(aPage->HdrTblFields->IndexOf(header), row, header);
                result << QString::number(number->Value);
            }
        }
        return result;
    }
    // Takes the names from the list itself, in list order, so a test can tell a change of the data
    // from a change of what the grid shows.
    static QStringList names(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; i < aList->Count(); ++i)
            result << value(aList->GetItem(i), "name");
        return result;
    }
    // Whether the page draws the key mark itself in the first cell of the row.
    static bool drawsKey(TFrmTableFieldList *aPage, int aRow)
    {
        // CustomDraw needs a painter, so it gets a small image that is thrown away. The answer is
        // its return value; the pixels are not looked at.
        QImage image(20, 18, QImage::Format_ARGB32);
        QPainter painter(&image);
        return aPage->Grd->CustomDraw(&painter, 0, aRow, QRect(0, 0, 20, 18), 0);
    }
};

TEST_F(FieldListPage, ListsTheTablesColumns_withKeyMarkPositionAndDdl)
{
    TKelItemObject *people = table("people");
    TKelListObject *fields = fieldsOf(people);
    // The description gets a line break on purpose: the grid must show it on one line, with the CR
    // LF turned into a single space.
    fields->GetItem(1)->BeginEdit();
    fields->GetItem(1)->GetFBN("descpt")->SetString("the person's\r\nfull name");
    ASSERT_TRUE(fields->GetItem(1)->ApplyEdit());

    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Fields");
    // Pointers are compared: the page must work on the table's own field list, not on a copy, or
    // edits made in the page would miss the table.
    EXPECT_EQ(view->GetChild(), fields);
    QStringList captions;
    for (int i = 0; i < view->HdrTblFields->Count(); ++i)
        captions << view->HdrTblFields->GetHeader(i)->FieldName() + "=" +
                        view->HdrTblFields->GetHeader(i)->Caption();
    EXPECT_EQ(captions, (QStringList{"primary=Key", "posfld=Pos", "name=Field Name", "type=Data Type",
                                     "descpt=Description"}));
    ASSERT_EQ(view->Grd->RowLimit(), 4);
    EXPECT_EQ(column(view.get(), "name"), (QStringList{"id", "name", "born", "code"}));
    EXPECT_EQ(column(view.get(), "posfld"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(column(view.get(), "type"),
              (QStringList{"\"id\" INTEGER PRIMARY KEY AUTOINCREMENT", "\"name\" VARCHAR(30)",
                           "\"born\" DATE NOT NULL", "\"code\" INTEGER NOT NULL"}));
    EXPECT_EQ(column(view.get(), "descpt"), (QStringList{"", "the person's full name", "", ""}));
    // Row 1 is "id", the primary key, and row 2 is "name", which is not part of a key.
    EXPECT_TRUE(drawsKey(view.get(), 1));
    EXPECT_FALSE(drawsKey(view.get(), 2));
    // An existing table leaves the status text empty; the test of the dropped table further down
    // expects its name there.
    EXPECT_TRUE(status[1].isEmpty());
}

// A type the connection's dialect has no data type for (a Paradox table's "ALPHA", or any type
// where the dialect named is not among the program's) has no DDL: the column shows the type's
// name, not nothing.
TEST_F(FieldListPage, aTypeWithoutADataTypeInTheDialect_showsTheTypesName)
{
    TKelItemObject *people = table("people");
    TKelListObject *fields = fieldsOf(people);
    // Only the second field gets the foreign type, so the other three rows show that the fallback
    // works for each field and not for the whole column.
    fields->GetItem(1)->BeginEdit();
    fields->GetItem(1)->GetFBN("type")->SetString("ALPHA");
    ASSERT_TRUE(fields->GetItem(1)->ApplyEdit());
    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    EXPECT_EQ(column(view.get(), "type"),
              (QStringList{"\"id\" INTEGER PRIMARY KEY AUTOINCREMENT", "ALPHA", "\"born\" DATE NOT NULL",
                           "\"code\" INTEGER NOT NULL"}));

    // A dialect name the program has no dialect of (a layout made elsewhere): no data types.
    connection->BeginEdit();
    // Now no type can be looked up, so every row falls back, even those that had DDL a moment ago:
    // "id" changes from its INTEGER PRIMARY KEY text to the plain "autoinc".
    connection->GetFBN("dialect")->SetString("Paradox");
    ASSERT_TRUE(connection->ApplyEdit());
    view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    EXPECT_EQ(column(view.get(), "type"), (QStringList{"autoinc", "ALPHA", "date", "integer"}));
}

TEST_F(FieldListPage, EditThroughTheModalPage_cancelChangesNothing_okApplies)
{
    TKelItemObject *people = table("people");
    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    TKelListObject *fields = fieldsOf(people);
    // Grid rows count from 1 and list items from 0, so row 2 makes item 1, "name", the active one.
    // Edit works on that item.
    view->Grd->SetActiveRow(2);
    ASSERT_EQ(fields->ActiveNum, 1);
    TKelItemObject *name = fields->GetItem(1);

    // The handler must be in place before Edit is triggered, because the modal page opens and is
    // answered inside that call. By the time trigger returns, the page has ended and the results
    // can be checked.
    onModal<TFrmFieldItem>([](TFrmFieldItem *aPage) {
        aPage->eLength->setText("40");
        aPage->eLength->ExitEdit(aPage->eLength);
        aPage->ActCancel->trigger();
    });
    view->actEdit->trigger();
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(modalWasWindow);
    EXPECT_EQ(value(name, "length"), "30");
    // No saved values may be left after Cancel, nor after OK below: either answer has to end the
    // edit that the dialog began.
    EXPECT_EQ(name->RevertFields, nullptr);
    // Nothing counts as changed: a save writes no row for the field or its table.
    EXPECT_FALSE(name->GetChanged());
    EXPECT_FALSE(people->GetChanged());
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tblfld"), QStringList{"0"});
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tbllst"), QStringList{"0"});

    onModal<TFrmFieldItem>([](TFrmFieldItem *aPage) {
        aPage->eLength->setText("40");
        aPage->eLength->ExitEdit(aPage->eLength);
        aPage->actOk->trigger();
    });
    view->actEdit->trigger();
    EXPECT_EQ(value(name, "length"), "40");
    EXPECT_EQ(name->RevertFields, nullptr);
    // Index 1 is the second row. The grid must show the new length at once, without the page being
    // opened again.
    EXPECT_EQ(column(view.get(), "type")[1], "\"name\" VARCHAR(40)");
    // The shown table stays where it was: the dialog asked no window to show anything else.
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(view->ItemData(), people);
}

TEST_F(FieldListPage, NewField_joinsTheListOnlyWhenApplied)
{
    TKelItemObject *people = table("people");
    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    TKelListObject *fields = fieldsOf(people);

    // The cases share one list and run in order. The first two must leave the four fields alone,
    // and only the last makes five, so a case added after it would have to count from five.
    struct Case {
        const char *what;
        std::function<void(TFrmFieldItem *)> drive;
        int count;
    };
    const std::vector<Case> cases{
        {"cancel", [](TFrmFieldItem *p) { p->ActCancel->trigger(); }, 4},
        {"closed without an answer", [](TFrmFieldItem *) {}, 4},
        {"ok",
         [](TFrmFieldItem *p) {
             p->eName->setText("email");
             p->eName->ExitEdit(p->eName);
             // Choosing the entry from code is followed by ChangeItem, which tells the page of the
             // choice as a user's pick would.
             p->eType->setCurrentIndex(p->eType->findText("string"));
             p->eType->ChangeItem(p->eType);
             p->eLength->setText("60");
             p->eLength->ExitEdit(p->eLength);
             p->actOk->trigger();
         },
         5},
    };
    for (const Case &c : cases) {
        onModal<TFrmFieldItem>(c.drive);
        view->actNew->trigger();
        EXPECT_EQ(fields->Count(), c.count) << c.what;
        EXPECT_EQ(view->Grd->RowLimit(), c.count) << c.what;
        // The table counts as changed only in the "ok" case, the one that expects 5. A cancelled
        // or unanswered page must not mark it, or a save would write a table nobody edited.
        EXPECT_EQ(people->GetChanged(), c.count == 5) << c.what;
    }
    // The new field goes to the end: item 4 counted from 0, with position 5 counted from 1.
    TKelItemObject *email = fields->GetItem(4);
    EXPECT_EQ(value(email, "name") + " " + value(email, "type") + " " + value(email, "posfld"),
              "email string 5");
    EXPECT_TRUE(email->Inserted);
    EXPECT_EQ(column(view.get(), "type")[4], "\"email\" VARCHAR(60)");
    root->Save();
    // One row is expected, not five: the four fields read from the database were not edited, so
    // the save leaves them out.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name, type, length FROM tblfld"),
              QStringList{"email|string|60"});
}

TEST_F(FieldListPage, DeleteUpAndDown_moveTheActiveField_andEndsAreDisabled)
{
    TKelItemObject *people = table("people");
    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    TKelListObject *fields = fieldsOf(people);

    view->Grd->SetActiveRow(1);
    EXPECT_FALSE(view->actUp->isEnabled());
    EXPECT_TRUE(view->actDown->isEnabled());
    view->actDown->trigger();
    EXPECT_EQ(names(fields), (QStringList{"name", "id", "born", "code"}));
    // The active row follows the moved field from row 1 to row 2, which is why the Up below moves
    // the same field back.
    EXPECT_EQ(view->Grd->ActiveRow(), 2);
    // Positions belong to the places and not to the fields: "name" now has 1 and "id" has 2, so
    // the column still reads 1 to 4.
    EXPECT_EQ(column(view.get(), "posfld"), (QStringList{"1", "2", "3", "4"}));
    view->actUp->trigger();
    EXPECT_EQ(names(fields), (QStringList{"id", "name", "born", "code"}));

    view->Grd->SetActiveRow(4);
    EXPECT_TRUE(view->actUp->isEnabled());
    EXPECT_FALSE(view->actDown->isEnabled());
    view->actDelete->trigger();
    EXPECT_EQ(names(fields), (QStringList{"id", "name", "born"}));
    // The deleted field leaves the visible list but is still counted among the list's deleted
    // items.
    EXPECT_EQ(fields->DeletedCount(), 1);
    EXPECT_EQ(view->Grd->RowLimit(), 3);
    EXPECT_FALSE(view->actDown->isEnabled());

    // Three fields are left and Delete is triggered three times with no row chosen in between. A
    // disabled QAction ignores trigger, so this empties the list only if each delete leaves
    // another field active.
    for (int i = 0; i < 3; ++i)
        view->actDelete->trigger();
    EXPECT_EQ(fields->Count(), 0);
    for (QAction *action : {view->actEdit, view->actDelete, view->actUp, view->actDown})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(view->actNew->isEnabled());
}

TEST_F(FieldListPage, TableDroppedBehindTheToolsBack_isNamed_andThePageStaysUsable)
{
    ASSERT_NE(table("people"), nullptr); // the list knows the table
    sqliteExec(db, {"DROP TABLE people"});
    // The table is looked up again after the drop. The list still has its item, so the page can
    // open for it although the database has no such table.
    TKelItemObject *people = table("people");
    auto view = page<TFrmTableFieldList>(107, people, 1);
    ASSERT_TRUE(view);
    EXPECT_TRUE(status[1].contains("people")) << status[1].toStdString();
    // The missing table is told in the status bar only; no error code may be raised for it.
    EXPECT_TRUE(codes.isEmpty()) << codes.join(",").toStdString();
    EXPECT_EQ(view->Grd->RowLimit(), 0);

    // The page must still take a new field while its table does not exist, so that the table can
    // be described from nothing.
    onModal<TFrmFieldItem>([](TFrmFieldItem *p) {
        p->eName->setText("id");
        p->eName->ExitEdit(p->eName);
        p->eType->setCurrentIndex(p->eType->findText("autoinc"));
        p->eType->ChangeItem(p->eType);
        p->actOk->trigger();
    });
    view->actNew->trigger();
    ASSERT_EQ(fieldsOf(people)->Count(), 1);
    EXPECT_EQ(value(fieldsOf(people)->GetItem(0), "state"), "2");

    // Another table shown in the same page: it exists, and the note goes.
    view->SetData(table("orders"));
    EXPECT_TRUE(status[1].isEmpty());
    // The same page now shows the two fields of "orders", so nothing of the dropped table's single
    // field may stay in the grid.
    EXPECT_EQ(view->Grd->RowLimit(), 2);
}
