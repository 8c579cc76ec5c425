// The commands of the stored connections: connect and disconnect with the status they show, and
// delete with its confirmation.
#include "connfixture.h"

#include <QLineEdit>
#include <QPushButton>

#include "kelaconnect.h"
#include "kelfloginprompt.h"
#include "keluaction.h"
#include "mariadbserver.h"
#include "tbedit.h"

namespace
{

// Drives the connection list's commands as a user would: fill selects connections into an action
// stock, a command is looked up by caption or shortcut and executed, and the recorded refreshes,
// error codes and questions are compared. The refresh callback reads the status at the moment of
// the call, so passing states are caught as well as final ones. SQLite files and a closed port
// cover the local cases; a derived fixture adds a MariaDB server shared by its tests.
class ConnectActions : public ConnTest
{
protected:
    // The stock of the connection list with the given connections as the command's objects.
    void fill(std::initializer_list<TKelItemObject *> aItems)
    {
        stock.Data = root;
        stock.Clear();
        // A null item stands for a redraw of the whole list and is recorded as "all"; otherwise
        // the entry is name=status, such as "shop=Connected".
        stock.OnRefresh = [this](TKelItemObject *aItem) {
            refreshes << (aItem ? aItem->GetFBN("coname")->GetValue() + "=" + connectOf(aItem)->Status
                                : "all");
        };
        for (TKelItemObject *item : aItems)
            stock.AddObject(item);
        // Comes after the objects are added, so the commands are created for a filled selection.
        stock.CreateActions();
    }
    TTbAction *command(const QString &aCaption)
    {
        // Searches the action lists in stock order and returns the first match, or null when no
        // list has the caption.
        for (int l = 0; l < stock.Count(); ++l)
            if (TTbAction *a = stock.GetAction(l)->Actions->ActionByName(aCaption))
                return a;
        return nullptr;
    }
    TKelActionStock stock;
    QStringList refreshes;
};

} // namespace

TEST_F(ConnectActions, List_addsConnectAndDisconnect_afterTheOpenEditCommands)
{
    fill({});
    ASSERT_EQ(stock.Count(), 1);
    ASSERT_NE(dynamic_cast<TKelAConnectList *>(stock.GetAction(0)), nullptr);
    TTbActionList *actions = stock.GetAction(0)->Actions.get();
    // Guards the two indexes counted back from the end of the list.
    ASSERT_GE(actions->Count(), 2);
    TTbAction *connect = actions->GetItem(actions->Count() - 2);
    TTbAction *disconnect = actions->GetItem(actions->Count() - 1);
    EXPECT_EQ(connect->Caption, "Connect");
    EXPECT_EQ(connect->ShortCut, 0x4043); // Ctrl+C
    EXPECT_EQ(disconnect->Caption, "Disconnect");
    EXPECT_EQ(disconnect->ShortCut, 0x8043);                         // Alt+C
    EXPECT_EQ(stock.GetDefaultAction(), stock.FindShortCut(0x000D)); // "Action.Open"
}

TEST_F(ConnectActions, ConnectAndDisconnect_openAndCloseTheActiveConnection_redrawingItsStatus)
{
    TKelItemObject *shop = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    fill({shop});
    command("Connect")->Execute();
    EXPECT_TRUE(connectOf(shop)->GetConnected());
    // Two redraws are expected: one before the attempt and one with its result.
    EXPECT_EQ(refreshes, (QStringList{"shop=Connecting...", "shop=Connected"}));

    refreshes.clear();
    command("Disconnect")->Execute();
    EXPECT_FALSE(connectOf(shop)->GetConnected());
    // After disconnecting, the status is empty, so nothing follows the equals sign.
    EXPECT_EQ(refreshes, QStringList{"shop="});
}

TEST_F(ConnectActions, Connect_toAServerThatIsDown_reportsIt_andShowsTheFailureWithoutSecrets)
{
    // The alias carries a password of its own besides the stored one, so the failure text has two
    // secrets it could leak.
    const QString alias =
        QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;PWD=geheim").arg(closedPort());
    TKelItemObject *down = addConnection("down", "ADO", alias, "anna", "s3cret", 0);
    fill({down});
    command("Connect")->Execute();
    EXPECT_FALSE(connectOf(down)->GetConnected());
    EXPECT_EQ(codes, QStringList{"connection_failed"});
    // An assertion, since the lines below index the second entry.
    ASSERT_EQ(refreshes.size(), 2);
    EXPECT_FALSE(refreshes[1].contains("geheim")) << refreshes[1].toStdString();
    EXPECT_FALSE(refreshes[1].contains("s3cret"));
    // The status must move on from the passing text once the attempt has failed.
    EXPECT_NE(refreshes[1], "down=Connecting...");
    EXPECT_EQ(root->Count(), 1);
}

TEST_F(ConnectActions, Delete_asksFirst_NoKeepsEverything_YesRemovesTheSelected)
{
    TKelItemObject *a = addConnection("alpha", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    TKelItemObject *b = addConnection("beta", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    TKelItemObject *c = addConnection("gamma", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    addConnection("delta", "NATIVE-SQLITE", sqliteFile(), "", "", 0);

    fill({b});
    dialogs->confirmDefault = mrNo;
    // The same 0x4000 modifier as in Ctrl+C above, here with the key of the delete command.
    stock.FindShortCut(0x402E)->Execute();
    EXPECT_EQ(dialogs->questions, QStringList{"Do you really want to delete the selected connection beta?"});
    EXPECT_EQ(root->Count(), 4);

    dialogs->questions.clear();
    // With several objects selected the question gives their number instead of a name. The fourth
    // connection, "delta", stays outside the selection to show that only selected ones go.
    fill({a, b, c});
    stock.FindShortCut(0x402E)->Execute();
    EXPECT_EQ(dialogs->questions, QStringList{"Do you really want to delete the 3 selected connection?"});
    EXPECT_EQ(root->Count(), 4);

    dialogs->confirmDefault = mrYes;
    // The same selection is reused, so only the answer differs from the run before: 4 connections
    // less 3 leaves 1.
    stock.FindShortCut(0x402E)->Execute();
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->GetItem(0)->GetFBN("coname")->GetValue(), "delta");
    EXPECT_EQ(refreshes.last(), "all");
}

// ---- Against a MariaDB server started once for this program

namespace
{

class ConnectActionsOnServer : public ConnectActions
{
protected:
    static void SetUpTestSuite()
    {
        // Runs before any test's SetUp, so the application has to be created here, ahead of the
        // server start.
        ensureApplication();
        SharedMariaDB::Start(
            QStringLiteral("CREATE DATABASE shop; CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY "
                           "'right-pw'; GRANT ALL ON shop.* TO 'kel'@'127.0.0.1'"));
    }
    static void TearDownTestSuite() { SharedMariaDB::Stop(); }
    void SetUp() override
    {
        SharedMariaDB::Require();
        // A skip or fatal failure inside Require only returns from Require; without this check the
        // set-up would carry on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ConnectActions::SetUp();
    }
};

} // namespace

TEST_F(ConnectActionsOnServer, WrongPassword_isReportedWithoutIt_thePromptAsksAgain_andTheRightOneConnects)
{
    const QString alias = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=shop")
                              .arg(SharedMariaDB::Server->Port);
    TKelItemObject *shop = addConnection("shop", "ADO", alias, "kel", "wrong-pw", 0);
    QStringList prompts;
    // Replaces the hook that closes dialogs. It refers to a local list, which is fine because
    // TearDown clears the hook before any other clean-up.
    KelShowModalHook = [&prompts](QWidget *aForm) {
        auto *prompt = qobject_cast<TFrmLoginPrompt *>(aForm);
        // Inside the lambda a failed assertion leaves only the lambda, not the test.
        ASSERT_NE(prompt, nullptr);
        prompts << prompt->eLogin->text();
        prompt->ePasswd->setText("right-pw");
        prompt->bOk->click();
    };
    fill({shop});

    command("Connect")->Execute();

    // Exactly one report: the first attempt fails, and the retry with the prompt's password adds
    // none.
    EXPECT_EQ(codes, QStringList{"connection_failed"});
    EXPECT_TRUE(texts.join(' ').contains("Access denied")) << texts.join(' ').toStdString();
    EXPECT_FALSE(texts.join(' ').contains("wrong-pw"));
    // The prompt opens once, with the stored login already filled in.
    EXPECT_EQ(prompts, QStringList{"kel"});
    EXPECT_TRUE(connectOf(shop)->GetConnected());
    EXPECT_EQ(refreshes.last(), "shop=Connected");
    // The stored password stays what it was: the prompt's answer is for this connection only.
    EXPECT_EQ(shop->GetFBN("passwd")->GetValue(), "wrong-pw");
    // From the next session on the connection asks for its login first.
    EXPECT_EQ(shop->GetFBN("conopn")->GetValue(), "2");

    // The typed password serves the rest of the session: connecting again asks nothing.
    command("Disconnect")->Execute();
    // Makes sure the connection is really closed, or the second connect would prove nothing.
    ASSERT_FALSE(connectOf(shop)->GetConnected());
    command("Connect")->Execute();
    EXPECT_TRUE(connectOf(shop)->GetConnected());
    // Still the single entry from the first connect, so no second prompt appeared.
    EXPECT_EQ(prompts, QStringList{"kel"});
    EXPECT_EQ(codes, QStringList{"connection_failed"});
    EXPECT_EQ(shop->GetFBN("passwd")->GetValue(), "wrong-pw");
}

TEST_F(ConnectActions, FileDatabases_takeNoLogin_aFailedOpenIsReportedOnce_withoutAPrompt)
{
    int prompts = 0;
    // Counts each dialog and closes it, so an unexpected prompt fails the final check instead of
    // blocking the test.
    KelShowModalHook = [&prompts](QWidget *aForm) {
        ++prompts;
        aForm->close();
    };
    const QString dir = QDir::tempPath();
    // Its parent folder does not exist, while the second case names an existing folder where a
    // file is needed. Both carry a login and password, to show that even these bring up no prompt.
    TKelItemObject *missing =
        addConnection("missing", "NATIVE-SQLITE", dir + "/kelbase-no-such-dir/none.sqlite", "kel", "pw", 0);
    TKelItemObject *directory = addConnection("directory", "NATIVE-SQLITE", dir, "kel", "pw", 0);
    for (TKelItemObject *connection : {missing, directory}) {
        // Cleared on each pass, so that every connection must report its own failure exactly once.
        codes.clear();
        fill({connection});
        command("Connect")->Execute();
        EXPECT_FALSE(connectOf(connection)->GetConnected());
        EXPECT_EQ(codes, QStringList{"connection_failed"});
    }
    EXPECT_EQ(prompts, 0);
}
