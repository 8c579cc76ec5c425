// Table page: its edits show the table's fields, OK applies what was typed, Cancel reverts it,
// and a refused edit keeps the page open for a correction.
#include "tablepagetest.h"

#include "kelfwitable.h"
#include "kellitetypes.h"

#include <QPushButton>

TEST_F(TablePageTest, TablePage_bindsTheTablesFields_andOkApplies)
{
    TKelItemObject *people = table("people");
    ASSERT_NE(people, nullptr);
    people->BeginEdit();
    people->GetFBN("descpt")->SetString("line one\r\nline two");
    auto view = page<TFrmTableItem>(107, people);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Table");
    EXPECT_EQ(view->eName->text(), "people");
    EXPECT_FALSE(view->ePrefix->isChecked());
    EXPECT_TRUE(view->eBackup->isChecked());
    EXPECT_EQ(view->eDesc->text(), "line one\r\nline two");

    view->eName->setText("persons");
    view->eName->ExitEdit(view->eName);
    view->eOwner->setText("hr");
    view->eOwner->ExitEdit(view->eOwner);
    view->ePrefix->click();
    view->eBackup->click();
    view->eDesc->setText("who is who");
    view->eDesc->ExitEdit(view->eDesc);
    TModalResult result = mrNone;
    view->OnCloseClick = [&result](TModalResult aResult) { result = aResult; };
    view->actOk->trigger();
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(shown, tables());
    EXPECT_EQ(people->RevertFields, nullptr);
    EXPECT_EQ(value(people, "name") + "|" + value(people, "owner") + "|" + value(people, "prefix") + "|" +
                  value(people, "tblbck") + "|" + value(people, "descpt"),
              "persons|hr|1|0|who is who");
    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name, owner, prefix, tblbck, descpt FROM tbllst"),
              QStringList{"persons|hr|1|0|who is who"});
}

TEST_F(TablePageTest, TablePage_cancelReverts_andABlankNameKeepsThePageOpen)
{
    TKelItemObject *people = table("people");
    people->BeginEdit();
    auto view = page<TFrmTableItem>(107, people);
    ASSERT_TRUE(view);
    view->eName->setText("");
    view->eName->ExitEdit(view->eName);
    view->actOk->trigger();
    // Refused: reported, still in edit, the page still shows the table.
    EXPECT_EQ(codes, QStringList{"table_name_filled"});
    EXPECT_NE(people->RevertFields, nullptr);
    EXPECT_FALSE(view->FreeOnClose);
    EXPECT_EQ(view->ItemData(), people);

    view->ActCancel->trigger();
    EXPECT_EQ(people->RevertFields, nullptr);
    EXPECT_EQ(value(people, "name"), "people");
    EXPECT_EQ(shown, tables());
}

TEST_F(TablePageTest, TablePage_createsTheTable_andDropsItOnlyWhenTheUserSaysYes)
{
    TKelItemObject *things = tables()->AddItemType(KelLiteType::Table);
    things->BeginEdit();
    things->GetFBN("name")->SetString("things");
    things->ApplyEdit();
    TKelItemObject *id = fieldsOf(things)->AddItemType(KelLiteType::Field);
    id->BeginEdit();
    id->GetFBN("name")->SetString("id");
    id->GetFBN("type")->SetString("autoinc");
    id->ApplyEdit();
    QStringList questions;
    QList<TModalResult> answers;
    KelConfirmHook = [&](const QString &aText, bool) {
        questions << aText;
        return answers.isEmpty() ? mrNo : answers.takeFirst();
    };
    const QString tablesSql =
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name";

    auto view = page<TFrmTableItem>(107, things);
    ASSERT_TRUE(view);
    codes.clear(); // the new field's first, blank apply
    view->bCreateTable->click();
    EXPECT_TRUE(codes.isEmpty()) << texts.join("\n").toStdString();
    EXPECT_EQ(sqliteRows(db, tablesSql), (QStringList{"orders", "people", "things"}));
    view->bCreateTable->click(); // once more: the engine refuses, the user is told
    EXPECT_EQ(codes, QStringList{"cannot_create_table"});

    answers = {mrNo};
    view->bDropTable->click();
    EXPECT_EQ(questions, QStringList{"Do you really want to DROP the selected table things?"});
    EXPECT_EQ(sqliteRows(db, tablesSql), (QStringList{"orders", "people", "things"}));
    answers = {mrYes};
    view->bDropTable->click();
    EXPECT_EQ(sqliteRows(db, tablesSql), (QStringList{"orders", "people"}));
    // Dropped from its own page, the table leaves its list (and so the tree) once the command is
    // over, though the layout keeps it; the other tables stay.
    EXPECT_TRUE(waitFor([&] { return table("things") == nullptr; }));
    EXPECT_NE(table("people"), nullptr);
    EXPECT_NE(table("orders"), nullptr);
    KelConfirmHook = nullptr;
}
