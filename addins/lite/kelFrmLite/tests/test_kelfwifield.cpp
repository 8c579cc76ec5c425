// Field page: its edits show the field, the data types come from the connection's dialect, the
// DDL line and both state boxes follow each edit, and a length that is no number keeps the page
// open with a message that names it.
#include "tablepagetest.h"

#include <QLabel>

#include "kelccombo.h"
#include "kelfwifield.h"

class FieldPage : public TablePageTest
{
protected:
    TKelItemObject *nameField()
    {
        TKelListObject *fields = fieldsOf(table("people"));
        return fields ? fields->Find("name", "name") : nullptr;
    }
};

TEST_F(FieldPage, ShowsTheField_andTheDdlAndStateBoxesFollowEachEdit)
{
    TKelItemObject *field = nameField();
    ASSERT_NE(field, nullptr);
    field->BeginEdit();
    auto view = page<TFrmFieldItem>(112, field);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Field");
    EXPECT_EQ(view->eName->text(), "name");
    EXPECT_EQ(view->eLength->text(), "30");
    EXPECT_EQ(view->eScale->text(), "0");
    EXPECT_EQ(view->eType->count(), 10); // the dialect's data types, no empty entry
    EXPECT_EQ(view->eType->currentText(), "string");
    EXPECT_TRUE(view->eNull->isChecked());
    EXPECT_FALSE(view->ePrimary->isChecked());
    // The line is the column as the table is made: the SQLite dialect's data type.
    EXPECT_EQ(view->eDDL->text(), "\"name\" VARCHAR(30)");

    // A key allows no NULL: both boxes show it, and so does the DDL line.
    view->ePrimary->click();
    EXPECT_EQ(value(field, "state"), "2");
    EXPECT_FALSE(view->eNull->isChecked());
    EXPECT_TRUE(view->ePrimary->isChecked());
    EXPECT_EQ(view->eDDL->text(), "\"name\" VARCHAR(30) NOT NULL");

    view->eType->setCurrentIndex(view->eType->findText("memo"));
    view->eType->ChangeItem(view->eType);
    EXPECT_EQ(value(field, "type"), "memo");
    EXPECT_EQ(view->eDDL->text(), "\"name\" TEXT NOT NULL");

    view->eDefval->setText("'n/a'");
    view->eDefval->ExitEdit(view->eDefval);
    view->actOk->trigger();
    EXPECT_EQ(field->RevertFields, nullptr);
    EXPECT_EQ(value(field, "defval"), "'n/a'");
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(FieldPage, LengthThatIsNoNumber_keepsThePageOpen_untilCorrected)
{
    TKelItemObject *field = nameField();
    field->BeginEdit();
    auto view = page<TFrmFieldItem>(112, field);
    ASSERT_TRUE(view);
    TModalResult result = mrNone;
    view->OnCloseClick = [&result](TModalResult aResult) { result = aResult; };
    view->eDesc->setText("kept");
    view->eDesc->ExitEdit(view->eDesc);
    view->eLength->setText("3O");
    view->eLength->ExitEdit(view->eLength);
    dialogs->messages.clear();
    view->actOk->trigger();
    EXPECT_EQ(result, mrNone);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.last().contains("Length") && dialogs->messages.last().contains("3O"))
        << dialogs->messages.last().toStdString();
    EXPECT_NE(field->RevertFields, nullptr);
    EXPECT_FALSE(view->FreeOnClose);
    EXPECT_EQ(view->ItemData(), field);

    view->eLength->setText("35");
    view->eLength->ExitEdit(view->eLength);
    view->actOk->trigger();
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(value(field, "length") + " " + value(field, "descpt"), "35 kept");
}
