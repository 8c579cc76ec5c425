// The DDL and data-type pages of a dialect: the list box over the templates (or data types), the
// one entry in its edit cycle, "Add" and "Del", and what closing, OK and Cancel do with the entry
// still being edited.
#include "dialectpagetest.h"

#include "kelccombo.h"
#include "kelfwidatatype.h"
#include "kelfwiddl.h"
#include "tbedit.h"

namespace
{

using DDLPage = DialectPageTest;

// The page of type 52 at that position: 2 the DDL page, 3 the data types.
constexpr int ddlPage = 2;
constexpr int dataTypePage = 3;

// Types into the memo as the user does: the text, then the focus leaves it.
void type(TTbSynMemoEdit *aMemo, const QString &aText)
{
    aMemo->setText(aText);
    aMemo->ExitEdit(aMemo);
}

QString text(TKelItemObject *aItem, const char *aField)
{
    return aItem ? aItem->GetFBN(QLatin1String(aField))->GetValue() : QStringLiteral("<none>");
}

TEST_F(DDLPage, opensOnCreateIndex_sortedFirst_withItsEmptyText)
{
    auto view = page<TFrmDialectDDLItem>(52, dialect, ddlPage);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "DDL Setting");
    EXPECT_EQ(entries(view->eNameDDL),
              QStringList({"Create Index", "Create Table", "Drop Index", "Drop Table"}));
    EXPECT_EQ(view->eNameDDL->currentRow(), 0);
    ASSERT_NE(view->Entry(), nullptr);
    EXPECT_EQ(text(view->Entry(), "name"), "Create Index");
    EXPECT_TRUE(view->eDdl->isEnabled());
    EXPECT_EQ(view->eDdl->text(), "");
    EXPECT_NE(view->eDdl->lexer(), nullptr);
}

TEST_F(DDLPage, choosingAnotherEntry_appliesTheOneLeft_andEditsTheChosen)
{
    auto view = page<TFrmDialectDDLItem>(52, dialect, ddlPage);
    ASSERT_TRUE(view);
    type(view->eDdl, "create index script");
    view->eNameDDL->setCurrentRow(3); // the user's click
    EXPECT_EQ(text(view->Entry(), "name"), "Drop Table");
    TKelListObject *ddls = partList(KelLiteType::DDLList);
    EXPECT_EQ(text(ddls->Find("name", "Create Index"), "ddl"), "create index script");
    EXPECT_EQ(view->eDdl->text(), "");
}

TEST_F(DDLPage, add_asksForAName_andEditsTheTemplateOfThatNameInAnyCase_orANewOne)
{
    auto view = page<TFrmDialectDDLItem>(52, dialect, ddlPage);
    ASSERT_TRUE(view);
    TKelListObject *ddls = partList(KelLiteType::DDLList);
    struct Case {
        const char *typed; // nullptr: the user cancels
        int count;
        const char *edited;
        int messages;
    } cases[] = {
        {"drop index", 4, "Drop Index", 0}, // the existing template, not a second one
        {nullptr, 4, "Drop Index", 0},      {"   ", 4, "Drop Index", 1}, // a blank name is refused
        {"Comment", 5, "Comment", 1},       {"COMMENT", 5, "Comment", 1},
    };
    for (const Case &c : cases) {
        if (c.typed)
            dialogs->inputs.push_back(QString::fromLatin1(c.typed));
        view->actAddDDL->trigger();
        EXPECT_EQ(dialogs->prompts.last(), "New DDL/DDL") << c.typed;
        EXPECT_EQ(ddls->Count(), c.count) << c.typed;
        EXPECT_EQ(text(view->Entry(), "name"), c.edited) << c.typed;
        EXPECT_EQ(view->eNameDDL->currentItem()->text(), c.edited) << c.typed;
        EXPECT_EQ(dialogs->messages.size(), c.messages) << c.typed;
    }
    EXPECT_EQ(entries(view->eNameDDL),
              QStringList({"Create Index", "Create Table", "Drop Index", "Drop Table", "Comment"}));
    type(view->eDdl, "begin end.");

    // OK applies the entry, then the dialect; the save stores it under the dialect
    view->ClickOK();
    EXPECT_EQ(shown, list);
    list->Save();
    const QString ident = QString::number(dialect->ID);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ddlpage");
    db.setDatabaseName(app + "Layout/KelbaseLayout_static.sqlite");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT ddlsrv, ddl FROM ddlddl WHERE name = 'Comment'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), ident);
        EXPECT_EQ(q.value(1).toString(), "begin end.");
        EXPECT_FALSE(q.next());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("ddlpage");
}

TEST_F(DDLPage, del_removesTheChosenTemplate_andEditsTheOneNowThere_orNone)
{
    auto view = page<TFrmDialectDDLItem>(52, dialect, ddlPage);
    ASSERT_TRUE(view);
    TKelListObject *ddls = partList(KelLiteType::DDLList);

    // no entry chosen: nothing is removed
    view->eNameDDL->setCurrentRow(-1);
    view->actDelDDL->trigger();
    EXPECT_EQ(ddls->Count(), 4);

    // the last one: the memo edits the one before it, never the removed template
    view->eNameDDL->setCurrentRow(3);
    type(view->eDdl, "typed into the removed one");
    view->actDelDDL->trigger();
    EXPECT_EQ(names(ddls), QStringList({"Create Index", "Create Table", "Drop Index"}));
    EXPECT_EQ(text(view->Entry(), "name"), "Drop Index");
    EXPECT_EQ(view->eNameDDL->currentItem()->text(), "Drop Index");
    type(view->eDdl, "drop index script");
    EXPECT_EQ(text(ddls->Find("name", "Drop Index"), "ddl"), "drop index script");

    // the first one: the next moves up into its place
    view->eNameDDL->setCurrentRow(0);
    view->actDelDDL->trigger();
    EXPECT_EQ(text(view->Entry(), "name"), "Create Table");

    view->actDelDDL->trigger();
    view->actDelDDL->trigger();
    EXPECT_EQ(ddls->Count(), 0);
    EXPECT_EQ(view->Entry(), nullptr);
    EXPECT_FALSE(view->eDdl->isEnabled());
    EXPECT_EQ(view->eDdl->text(), "");
    view->actDelDDL->trigger(); // an empty list: nothing happens
    EXPECT_EQ(ddls->DeletedCount(), 4);
}

TEST_F(DDLPage, closingThePageOrOK_appliesTheEntryBeingEdited_andCancelRevertsIt)
{
    TKelListObject *ddls = partList(KelLiteType::DDLList);
    struct Case {
        const char *how;
        const char *kept;
    } cases[] = {{"close", "typed"}, {"ok", "typed"}, {"cancel", ""}};
    for (const Case &c : cases) {
        set(ddls->Find("name", "Create Index"), "ddl", "");
        dialect->BeginEdit();
        auto view = page<TFrmDialectDDLItem>(52, dialect, ddlPage);
        ASSERT_TRUE(view);
        type(view->eDdl, "typed");
        const QString how = QString::fromLatin1(c.how);
        if (how == "close") {
            EXPECT_TRUE(view->HasClose());
            view->MyCloseForm();
            dialect->ApplyEdit();
        } else if (how == "ok") {
            view->ClickOK();
        } else {
            view->ClickCancel();
        }
        TKelItemObject *entry = ddls->Find("name", "Create Index");
        EXPECT_EQ(text(entry, "ddl"), c.kept) << c.how;
        // the entry's edit cycle is over: a later edit of it starts afresh
        entry->BeginEdit();
        EXPECT_TRUE(entry->ApplyEdit()) << c.how;
    }
}

TEST_F(DDLPage, dataTypes_listTheTen_andANonNumberKeepsTheEntryChosen)
{
    auto view = page<TFrmDialectDataTypeItem>(52, dialect, dataTypePage);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Data Types");
    EXPECT_EQ(entries(view->eNameDDL), QStringList({"autoinc", "boolean", "date", "datetime", "float",
                                                    "integer", "memo", "smallint", "stream", "string"}));
    EXPECT_EQ(view->eDDL->text(), "%NAME% INTEGER %NULL%");
    TKelListObject *types = partList(KelLiteType::DataTypeList);

    view->eNameDDL->setCurrentRow(4); // float
    EXPECT_EQ(view->eLength->text(), "9");
    EXPECT_EQ(view->eScale->text(), "2");
    EXPECT_EQ(view->edefnotnull->text(), "NOT NULL");

    // a length that is no number: the conversion message, float stays chosen, nothing applied
    view->eDDL->Field()->SetString("%NAME% NUMERIC(%LENGTH%, %SCALE%)");
    view->eLength->Field()->SetString("ten");
    view->eNameDDL->setCurrentRow(0);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_EQ(dialogs->messages.last(), "'ten' is not a valid integer value");
    EXPECT_EQ(text(view->Entry(), "name"), "float");
    EXPECT_EQ(view->eNameDDL->currentItem()->text(), "float");
    EXPECT_FALSE(view->HasClose());
    view->ClickOK();
    EXPECT_EQ(shown, nullptr); // the page stays
    EXPECT_EQ(text(types->Find("name", "float"), "ddl"),
              "%NAME% NUMERIC(%LENGTH%, %SCALE%)"); // the edit copy
    view->ClickCancel();
    EXPECT_EQ(text(types->Find("name", "float"), "ddl"), "%NAME% DEC(%LENGTH%, %SCALE%) %NULL%");
    EXPECT_EQ(text(types->Find("name", "float"), "deflength"), "9");
}

TEST_F(DDLPage, dataTypes_aCorrectedNumberIsApplied_whenAnotherEntryIsChosen)
{
    auto view = page<TFrmDialectDataTypeItem>(52, dialect, dataTypePage);
    ASSERT_TRUE(view);
    TKelListObject *types = partList(KelLiteType::DataTypeList);
    view->eNameDDL->setCurrentRow(9); // string
    view->eLength->Field()->SetString("x");
    view->eNameDDL->setCurrentRow(0);
    EXPECT_EQ(text(view->Entry(), "name"), "string");
    view->eLength->Field()->SetString("50");
    view->eNameDDL->setCurrentRow(0);
    EXPECT_EQ(text(view->Entry(), "name"), "autoinc");
    EXPECT_EQ(text(types->Find("name", "string"), "deflength"), "50");
    EXPECT_EQ(view->eLength->text(), "0");
}

} // namespace
