// The login prompt of connections: what the prompt shows and hands back, Cancel as a veto, a
// failed connection asking again, and the scratch fields that are never stored or a change.
#include "connfixture.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>

#include "kelfloginprompt.h"
#include "tbedit.h"

namespace
{

class LoginPrompt : public ConnTest
{
protected:
    // Every prompt is recorded; the answers are taken in order (an empty login means Cancel).
    void answerPrompts(QList<QPair<QString, QString>> aAnswers)
    {
        KelShowModalHook = [this, aAnswers](QWidget *aForm) mutable {
            auto *prompt = qobject_cast<TFrmLoginPrompt *>(aForm);
            ASSERT_NE(prompt, nullptr);
            ASSERT_EQ(prompt, FrmLoginPrompt);
            shownLogins << prompt->eLogin->text();
            EXPECT_EQ(prompt->ePasswd->echoMode(), QLineEdit::Password);
            const auto answer = aAnswers.isEmpty() ? QPair<QString, QString>() : aAnswers.takeFirst();
            if (answer.first.isEmpty()) {
                prompt->bCancel->click();
                return;
            }
            prompt->eLogin->setText(answer.first);
            prompt->ePasswd->setText(answer.second);
            prompt->bOk->click();
        };
    }
    static QString value(TKelItemObject *aItem, const char *aField)
    {
        TMavField *f = aItem->GetFBN(QString::fromLatin1(aField));
        return f ? f->GetValue() : QStringLiteral("<none>");
    }
    QStringList shownLogins;
};

} // namespace

TEST_F(LoginPrompt, Ok_handsTheTypedLoginToTheConnection_withoutMakingItChanged)
{
    TKelItemObject *c = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "anna", "stored", 2);
    root->Save();
    ASSERT_FALSE(c->GetChanged());
    answerPrompts({{"bob", "typed"}});

    TMavDBModel *model = connectOf(c)->GetConnect();

    ASSERT_NE(model, nullptr);
    EXPECT_EQ(shownLogins, QStringList{"anna"});
    EXPECT_EQ(model->User, "bob");
    EXPECT_EQ(model->Password, "typed");
    EXPECT_EQ(value(c, "lp_login"), "bob");
    EXPECT_EQ(value(c, "lp_passwd"), "typed");
    // The stored credentials stay, and the prompt is no edit of the connection.
    EXPECT_EQ(value(c, "login"), "anna");
    EXPECT_EQ(value(c, "passwd"), "stored");
    EXPECT_FALSE(c->GetChanged());
}

TEST_F(LoginPrompt, Cancel_vetoesTheConnect_andKeepsTheStoredLoginInTheScratchField)
{
    TKelItemObject *c = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "", "", 2);
    TKelItemObject *d = addConnection("other", "NATIVE-SQLITE", sqliteFile(), "anna", "", 2);
    answerPrompts({});

    EXPECT_EQ(connectOf(c)->GetConnect(), nullptr);
    EXPECT_EQ(connectOf(d)->GetConnect(), nullptr);

    EXPECT_EQ(shownLogins, (QStringList{"", "anna"}));
    EXPECT_FALSE(connectOf(c)->GetConnected());
    EXPECT_EQ(connectOf(c)->Status, "Canceled");
    EXPECT_EQ(value(d, "lp_login"), "anna");
    EXPECT_TRUE(codes.isEmpty()) << codes.join(',').toStdString();
    // The prompt forms free themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmLoginPrompt, nullptr);
}

TEST_F(LoginPrompt, ServerDown_isReportedWithoutSecrets_andThePromptAsksAgainUntilCancelled)
{
    const QString alias =
        QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=shop;PWD=geheim")
            .arg(closedPort());
    TKelItemObject *c = addConnection("shop", "ADO", alias, "anna", "", 2);
    answerPrompts({{"bob", "typedpw"}});

    EXPECT_EQ(connectOf(c)->GetConnect(), nullptr);

    EXPECT_EQ(shownLogins, (QStringList{"anna", "bob"}));
    ASSERT_EQ(codes, QStringList{"connection_failed"});
    EXPECT_FALSE(texts.join(' ').contains("geheim")) << texts.join(' ').toStdString();
    EXPECT_FALSE(texts.join(' ').contains("typedpw"));
    EXPECT_FALSE(logText().contains("geheim"));
    EXPECT_EQ(connectOf(c)->Status, "Canceled");
    // Nothing of the connection was lost.
    EXPECT_EQ(value(c, "alias"), alias);
    EXPECT_EQ(value(c, "login"), "anna");
}

TEST_F(LoginPrompt, ScratchFields_existOnEveryConnection_areNeverStored_andComeBackEmptyAfterASave)
{
    TKelItemObject *c = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "anna", "", 2);
    EXPECT_EQ(value(c, "lp_login"), "");
    EXPECT_EQ(value(c, "lp_passwd"), "");
    c->GetFBN("lp_login")->SetValue("bob");
    c->GetFBN("lp_passwd")->SetValue("typed");

    root->Save();

    EXPECT_EQ(value(c, "lp_login"), "");
    EXPECT_EQ(value(c, "lp_passwd"), "");
    EXPECT_FALSE(
        sqliteRows(layoutFile(), "SELECT name FROM pragma_table_info('conlst')").join(',').contains("lp_"));
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT coname, login FROM conlst"), QStringList{"shop|anna"});

    // A connection read back from the layout database has them too.
    restartWithViewer();
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(value(root->GetItem(0), "lp_login"), "");
    EXPECT_EQ(value(root->GetItem(0), "lp_passwd"), "");
}

TEST_F(LoginPrompt, Changed_onlyForRealFields_andAChangedConnectionCanAlwaysBeCleared)
{
    addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "anna", "", 2);
    root->Save();
    restartWithViewer();
    TKelItemObject *c = root->GetItem(0);
    ASSERT_FALSE(c->GetChanged());

    c->GetFBN("lp_login")->SetString("bob");
    c->GetFBN("lp_passwd")->SetString("typed");
    EXPECT_FALSE(c->GetChanged());

    // A change below the connection marks it, and the project, changed.
    TKelListObject *below = c->GetChild();
    ASSERT_NE(below, nullptr);
    below->SetChanged(true);
    EXPECT_TRUE(c->GetChanged());
    EXPECT_TRUE(root->GetChanged());
    root->Save();
    ASSERT_FALSE(c->GetChanged());

    c->GetFBN("coname")->SetString("renamed");
    EXPECT_TRUE(c->GetChanged());

    // Marked changed with no changed field (as a reorder does): the save can still clear it.
    addConnection("second", "NATIVE-SQLITE", sqliteFile(), "", "", 0);
    root->Save();
    TKelItemObject *second = root->GetItem(1);
    second->Fields->SetChanged(false);
    second->Changed = true;
    second->SetChanged(false);
    EXPECT_FALSE(second->GetChanged());
}

// The prompt's modal loop runs events: a script or timer that frees the connection meanwhile ends
// the connect as cancelled, whatever the prompt answers.
TEST_F(LoginPrompt, AConnectionFreedWhileItsPromptIsOpen_endsTheConnectAsCanceled)
{
    TKelItemObject *c = addConnection("shop", "NATIVE-SQLITE", sqliteFile(), "anna", "", 2);
    TKelDConnect *connect = connectOf(c);
    KelShowModalHook = [this, &c](QWidget *aForm) {
        auto *prompt = qobject_cast<TFrmLoginPrompt *>(aForm);
        ASSERT_NE(prompt, nullptr);
        QTimer::singleShot(0, [this, &c] {
            root->DelItem(root->IndexOf(c));
            root->ClearDeleted();
            c = nullptr;
        });
        for (QDeadlineTimer deadline(30000); c && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(c, nullptr);
        prompt->eLogin->setText("bob");
        prompt->ePasswd->setText("typed");
        prompt->bOk->click();
    };

    EXPECT_EQ(connect->GetConnect(), nullptr);

    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(codes, QStringList{"connection_failed"});
    EXPECT_TRUE(texts.join('\n').contains("the connection was closed while its login was asked for"))
        << texts.join('\n').toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmLoginPrompt, nullptr);
}
