// The page that edits one connection: its controls bound to the connection's fields, OK and its
// veto, the model chosen once, the alias editor each model gets, and the connect button.
#include "connfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "kelccombo.h"
#include "kelfdetailado.h"
#include "kelfdetailbde.h"
#include "kelfdetailmysql.h"
#include "kelfwiconnect.h"
#include "kellitetypes.h"
#include "tbedit.h"

namespace
{

// Fixture for the connection page. Each test builds an item, hands it to a page through show(),
// acts on the page's controls and then reads the item's fields back through value(). The tests
// never run an event loop or a real dialog: signals a user would cause are emitted by hand, modal
// forms go to KelShowModalHook, and file dialogs are answered and recorded by the dialogs object.
class ConnectItem : public ConnTest
{
protected:
    // A new connection of the list, in edit, shown in the page.
    TKelItemObject *newConnection()
    {
        // GetChild does not yet put the item into root. The first test relies on this: it counts 0
        // entries after a refused OK and 1 after an accepted one.
        TKelItemObject *item = root->GetChild();
        item->TypeObject = KelLiteType::Connect;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        return item;
    }
    std::unique_ptr<TFrmConnectItem> show(TKelItemObject *aItem)
    {
        // The caller owns the page. In a bare show(item)->eModel the page lives only until the end
        // of that statement, so a test that uses it again must keep the pointer.
        auto form = std::make_unique<TFrmConnectItem>();
        form->SetData(aItem);
        return form;
    }
    static void type(TTbEdit *aEdit, const QString &aText)
    {
        // setText alone changes only the control. ExitEdit plays the focus leaving it, which is
        // the moment the text is written to the bound field.
        aEdit->setText(aText);
        aEdit->ExitEdit(nullptr);
    }
    static QStringList entries(QComboBox *aCombo)
    {
        QStringList texts;
        for (int i = 0; i < aCombo->count(); ++i)
            texts << aCombo->itemText(i);
        return texts;
    }
    static QString value(TKelItemObject *aItem, const char *aField)
    {
        // Reads the item's field and not the control, so an expectation on it proves that an edit
        // reached the data.
        return aItem->GetFBN(QString::fromLatin1(aField))->GetValue();
    }
    // Class names of the modal forms opened since the last clear(), filled by the hook of the
    // alias editor test.
    QStringList shownForms;
};

} // namespace

TEST_F(ConnectItem, Controls_bindTheFields_andOkAppliesTheConnection)
{
    TKelItemObject *item = newConnection();
    auto form = show(item);
    EXPECT_EQ(form->windowTitle(), "Connect Properties");
    // Compared with the field itself, so the test does not depend on the name a new connection is
    // given.
    EXPECT_EQ(form->eConnection->text(), value(item, "coname"));
    EXPECT_EQ(form->ePasswd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->eModel->isEnabled());
    EXPECT_TRUE(entries(form->eModel).contains("NATIVE-SQLITE"));
    // No dialects add-in: nothing to choose.
    EXPECT_EQ(form->eDialect->count(), 0);

    type(form->eConnection, "shop");
    const int sqlite = form->eModel->findText("NATIVE-SQLITE");
    form->eModel->setCurrentIndex(sqlite);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // must emit it to have the model written to the field.
    emit form->eModel->activated(sqlite);
    type(form->eAlias, sqliteFile());
    type(form->eLogin, "anna");
    type(form->ePasswd, "s3cret");
    form->eConLoginPrompt->click();

    // Without a dialect the connection refuses OK and the page stays, still editing.
    form->bOk->click();
    EXPECT_EQ(codes, QStringList{"dialect_name_selected"});
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(form->ItemData(), item);

    // The dialect combo is empty here, so the value is set on the field directly. This removes the
    // only reason for the veto, and the same page can be confirmed again.
    item->GetFBN("dialect")->SetString("SQLite");
    form->bOk->click();
    ASSERT_EQ(root->Count(), 1);
    // The list takes the very object that was edited, not a copy, so pointers to the item stay
    // usable after OK.
    EXPECT_EQ(root->GetItem(0), item);
    EXPECT_EQ(value(item, "coname"), "shop");
    EXPECT_EQ(value(item, "model"), "NATIVE-SQLITE");
    EXPECT_EQ(value(item, "login"), "anna");
    EXPECT_EQ(value(item, "passwd"), "s3cret");
    // "Connect on open" (bit 0) was set for the new connection; the click added the prompt bit.
    EXPECT_EQ(value(item, "conopn"), "3");

    // Saved, the password goes to the secret store, not to the layout database.
    root->Save();
    // sqliteRows joins the columns with a bar, so "shop|" is the name followed by an empty passwd
    // column.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT coname, passwd FROM conlst"), QStringList{"shop|"});
}

TEST_F(ConnectItem, Model_isChosenOnce_theStoredModelCannotBeChanged)
{
    TKelItemObject *item = newConnection();
    EXPECT_TRUE(show(item)->eModel->isEnabled());
    item->GetFBN("model")->SetString("NATIVE-SQLITE");
    // A new page is made for each state of the field, because the test checks how the combo is set
    // up when an item is shown.
    auto form = show(item);
    EXPECT_FALSE(form->eModel->isEnabled());
    EXPECT_EQ(form->eModel->currentText(), "NATIVE-SQLITE");
    // A model of blanks counts as none, so the choice stays open.
    item->GetFBN("model")->SetString("  ");
    EXPECT_TRUE(show(item)->eModel->isEnabled());
}

TEST_F(ConnectItem, Generate_opensTheAliasEditorOfTheModel_andCancellingChangesNothing)
{
    // The hook only notes the class name and presses nothing. The editor therefore ends without
    // OK, which is the cancel this test is about.
    KelShowModalHook = [this](QWidget *aForm) { shownForms << aForm->metaObject()->className(); };
    struct Case {
        // editor is the class of the expected form, "directory" or "file" for a file dialog, or
        // empty when nothing may open. An empty filter means the filter is not checked.
        const char *model, *editor, *filter;
    } cases[] = {
        {"NATIVE-MYSQL", "TFrmDetailMySQL", ""},
        {"ADO", "TFrmDetailADO", ""},
        {"BDE", "TFrmDetailBDE", ""},
        {"BDE-PDX", "directory", ""},
        {"NATIVE-DBF", "directory", ""},
        // The names users give such files besides the model's own, and all files.
        {"NATIVE-INTERBASE", "file", "*.gdb *.fdb *.ib|*.gdb;*.fdb;*.ib|All files (*)|*"},
        {"NATIVE-SQLITE", "file",
         "*.db *.sqlite *.sqlite3 *.db3|*.db;*.sqlite;*.sqlite3;*.db3|All files (*)|*"},
        {"ADO-MSSQL", "file", "ADO-MSSQL|ADO-MSSQL"},
        {"NO-SUCH-MODEL", "", ""},
    };
    TKelItemObject *item = newConnection();
    item->GetFBN("alias")->SetString("kept");
    auto form = show(item);
    for (const Case &c : cases) {
        // Both records are emptied for each case; otherwise fileRequests[0] below would still be
        // the request of an earlier model.
        shownForms.clear();
        dialogs->fileRequests.clear();
        // The model is changed on the field behind the page, so one page serves all cases: the
        // button goes by the field's value at the time of the click.
        item->GetFBN("model")->SetString(QString::fromLatin1(c.model));
        form->BitBtn1->click();
        // Joined, so that two forms opened by one click give "A,B" and fail the comparison instead
        // of passing unnoticed.
        QString shown = shownForms.join(',');
        if (!dialogs->fileRequests.isEmpty())
            shown =
                dialogs->fileRequests[0].kind == TFileDialogRequest::SelectDirectory ? "directory" : "file";
        EXPECT_EQ(shown, QString::fromLatin1(c.editor)) << c.model;
        if (*c.filter) {
            // value(0) gives a default request when none was made, so a missing dialog fails the
            // comparison instead of reading past the end of the list.
            EXPECT_EQ(dialogs->fileRequests.value(0).filter, QString::fromLatin1(c.filter)) << c.model;
        }
        if (shown == "directory") {
            EXPECT_EQ(dialogs->fileRequests[0].title, "Database directory");
        }
        EXPECT_EQ(value(item, "alias"), "kept") << c.model;
        // Objects released with deleteLater go only when an event loop handles the event. None
        // runs here, so the deletions are delivered by hand, before the next case and before the
        // global form pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(FrmDetailMySQL, nullptr);
    EXPECT_EQ(FrmDetailBDE, nullptr);
    EXPECT_EQ(FrmDetailADO, nullptr);
}

TEST_F(ConnectItem, AliasEditors_writeTheAliasTheUserConfirms)
{
    TKelItemObject *item = newConnection();
    auto form = show(item);
    // Sets model and alias, clicks the button and returns the alias afterwards. The hook runs
    // inside the click, so it must be set before each call.
    auto generate = [&](const char *aModel, const QString &aAlias) {
        item->GetFBN("model")->SetString(QString::fromLatin1(aModel));
        item->GetFBN("alias")->SetString(aAlias);
        form->BitBtn1->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return value(item, "alias");
    };

    KelShowModalHook = [](QWidget *aForm) {
        auto *mysql = qobject_cast<TFrmDetailMySQL *>(aForm);
        // A failed ASSERT returns from the lambda only, not from the test. It keeps the lines
        // below from using a null form.
        ASSERT_NE(mysql, nullptr);
        EXPECT_EQ(mysql->eHost->text(), "old");
        mysql->ePort->setText("3307");
        mysql->eDatabase->setText("shop");
        mysql->bOk->click();
    };
    // The former alias "old" has no semicolon and is read as the host alone. Port and database are
    // added and the last part stays empty: host "old", port 3307, database "shop" give
    // "old;3307;shop;".
    EXPECT_EQ(generate("NATIVE-MYSQL", "old"), "old;3307;shop;");
    EXPECT_EQ(form->eAlias->text(), "old;3307;shop;");

    KelShowModalHook = [](QWidget *aForm) {
        auto *bde = qobject_cast<TFrmDetailBDE *>(aForm);
        ASSERT_NE(bde, nullptr);
        EXPECT_EQ(bde->eAlias->currentText(), "former");
        bde->eAlias->setCurrentText("kelshop");
        bde->bOk->click();
    };
    EXPECT_EQ(generate("BDE", "former"), "kelshop");

    KelShowModalHook = [](QWidget *aForm) {
        auto *ado = qobject_cast<TFrmDetailADO *>(aForm);
        ASSERT_NE(ado, nullptr);
        EXPECT_EQ(ado->GetConnectionString(), "DSN=old");
        EXPECT_EQ(ado->Login, "anna");
        ado->eConnectionString->setText("DRIVER={SQLite3};Database=/x.db");
        ado->bOk->click();
    };
    // The hook above expects the editor's Login to be "anna", so the field must be set before the
    // click that opens the editor.
    item->GetFBN("login")->SetString("anna");
    EXPECT_EQ(generate("ADO", "DSN=old"), "DRIVER={SQLite3};Database=/x.db");

    // fileDefault is the path the replaced file dialog answers with; empty stands for a dialog
    // closed without a choice.
    dialogs->fileDefault = "/data/dbf";
    EXPECT_EQ(generate("NATIVE-DBF", "old"), "/data/dbf");
    dialogs->fileDefault = "/data/shop.sqlite";
    EXPECT_EQ(generate("NATIVE-SQLITE", "old"), "/data/shop.sqlite");
    EXPECT_EQ(dialogs->fileRequests.last().defaultExt, "sqlite");
    // A folder browser closed without a choice leaves the alias.
    dialogs->fileDefault.clear();
    EXPECT_EQ(generate("NATIVE-DBF", "old"), "old");
}

TEST_F(ConnectItem, ConnectButton_followsTheConnection_andAFailureLeavesThePageUsable)
{
    TKelItemObject *item = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    auto form = show(item);
    // The caption names what the next click will do, so it must change with the connection's state
    // in both directions.
    EXPECT_EQ(form->butConnect->text(), "Connect");
    form->butConnect->click();
    EXPECT_TRUE(connectOf(item)->GetConnected());
    EXPECT_EQ(form->butConnect->text(), "Disconnect");
    form->butConnect->click();
    EXPECT_FALSE(connectOf(item)->GetConnected());
    EXPECT_EQ(form->butConnect->text(), "Connect");

    // A server that is down: a clear error, the button stays, the connection is unchanged.
    const QString alias =
        QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;PWD=geheim").arg(closedPort());
    // Nothing listens on the port from closedPort(), so the attempt fails without needing a
    // server. The alias carries a password so that the messages can be searched for it below.
    TKelItemObject *down = addConnection("down", "ADO", alias, "anna", "", 0);
    auto downForm = show(down);
    downForm->butConnect->click();
    EXPECT_FALSE(connectOf(down)->GetConnected());
    EXPECT_EQ(downForm->butConnect->text(), "Connect");
    ASSERT_EQ(codes, QStringList{"connection_failed"});
    // All messages are joined and searched, since the password must not appear in any of them,
    // whichever one quotes the connection string.
    EXPECT_FALSE(texts.join(' ').contains("geheim"));
    EXPECT_EQ(value(down, "alias"), alias);
    EXPECT_EQ(downForm->ItemData(), down);
}

TEST_F(ConnectItem, DialectList_isTheDialectsProject_whenItsAddinIsLoaded)
{
    loadLite();
    // The add-ins are added before start(). Without kelDialect the dialect combo stays empty, as
    // the first test shows.
    ASSERT_TRUE(LibraryList->AddLibrary("kelDialect.so"));
    ASSERT_TRUE(LibraryList->AddLibrary("kelFrmLite.so"));
    start();
    TKelListObject *dialects = LibraryList->Projects.GetProject("dialects");
    ASSERT_NE(dialects, nullptr);
    // With no dialects the comparison of the two lists would prove nothing, and the last index
    // below would be -1.
    ASSERT_GT(dialects->Count(), 0);
    TKelItemObject *item = newConnection();
    auto form = show(item);
    QStringList names;
    for (int i = 0; i < dialects->Count(); ++i)
        names << dialects->GetItem(i)->GetFBN("name")->GetValue();
    // Compared as lists, so the combo must keep the order of the project and have no empty entry
    // in front.
    EXPECT_EQ(entries(form->eDialect), names);

    const int last = form->eDialect->count() - 1;
    form->eDialect->setCurrentIndex(last);
    emit form->eDialect->activated(last);
    EXPECT_EQ(value(item, "dialect"), names.last());
}
