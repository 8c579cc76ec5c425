/*
 * Drives the login dialog as a user would: keys are sent to its edits, buttons are clicked, and
 * the modal result and the Fields record are read afterwards. Most tests put KelShowModalHook in
 * place of the modal loop; one runs the real loop and answers from a timer. The form outlives
 * ShowModal so that the caller can read what was typed, and it is freed by a deferred delete that
 * must be flushed before FrmLoginPrompt turns null.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "kelfloginprompt.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"
#include "tbedit.h"
#include "tbmodal.h"
#include "utbfields.h"

namespace
{

class LoginPrompt : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override
    {
        // Some hooks capture locals of the test body by reference, so a hook must not outlive its
        // test.
        KelShowModalHook = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void typeInto(QWidget *aEdit, const QString &aText)
    {
        for (QChar c : aText) {
            // The key code is 0 and the character travels as the event's text, so the text alone
            // carries the input.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(aEdit, &press);
        }
    }
    static void pressEnter(QWidget *aEdit)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(aEdit, &press);
    }
    ServiceDoubles doubles;
};

} // namespace

TEST_F(LoginPrompt, typingAPasswordAndPressingEnter_storesItBeforeTheDialogReturns)
{
    auto *form = new TFrmLoginPrompt;
    EXPECT_EQ(FrmLoginPrompt, form);
    form->Fields->FieldByName("login")->SetString("sysdba");
    QString shownLogin;
    KelShowModalHook = [&](QWidget *aForm) {
        auto *prompt = static_cast<TFrmLoginPrompt *>(aForm);
        shownLogin = prompt->eLogin->text();
        EXPECT_EQ(prompt->ePasswd->echoMode(), QLineEdit::Password);
        typeInto(prompt->ePasswd, "tajne");
        // Enter has to store the pending password as well as accept the dialog; the check on
        // passwd below fails if the dialog ends without storing it.
        pressEnter(prompt->ePasswd);
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(shownLogin, "sysdba");
    // The form frees itself on close, but only after the caller read the record.
    ASSERT_EQ(FrmLoginPrompt, form);
    EXPECT_EQ(form->Fields->FieldByName("passwd")->GetString(), "tajne");
    EXPECT_EQ(form->Fields->FieldByName("login")->GetString(), "sysdba");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmLoginPrompt, nullptr);
}

TEST_F(LoginPrompt, cancel_endsWithCancel_andClosingWithoutAnswerToo)
{
    auto *form = new TFrmLoginPrompt;
    KelShowModalHook = [](QWidget *aForm) { static_cast<TFrmLoginPrompt *>(aForm)->bCancel->click(); };
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // Frees the first form before the second is made, since both use the one FrmLoginPrompt
    // pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    form = new TFrmLoginPrompt;
    KelShowModalHook = [](QWidget *aForm) { aForm->close(); };
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(LoginPrompt, shownForReal_theModalLoopEndsWhenTheDialogCloses)
{
    auto *form = new TFrmLoginPrompt;
    // Queued before ShowModal blocks, so it fires inside the modal loop; without it the loop would
    // wait for an answer that does not come.
    QTimer::singleShot(0, form, [form] {
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isModal());
        form->bOk->click();
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(FrmLoginPrompt, form); // still there for the caller to read
}

TEST_F(LoginPrompt, escInAnEdit_cancels)
{
    auto *form = new TFrmLoginPrompt;
    KelShowModalHook = [](QWidget *aForm) {
        auto *prompt = static_cast<TFrmLoginPrompt *>(aForm);
        typeInto(prompt->ePasswd, "half");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(prompt->ePasswd, &press);
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(form->isHidden());
}

TEST_F(LoginPrompt, opensOverTheWindowTheUserWorksIn_centredOnIt_evenWhenTheErrorWindowIsActive)
{
    QWidget main;
    main.setGeometry(300, 200, 800, 600);
    main.show();
    // The error window reports the failure that makes the prompt come.
    auto *error = new QWidget(&main, Qt::Dialog);
    // The mark makes the prompt pass this window over as its owner: although it is the active
    // window, the prompt must be parented to main.
    TbMarkNoDialogOwner(error);
    error->setGeometry(20, 20, 200, 100);
    error->show();
    QApplication::setActiveWindow(error);

    auto *form = new TFrmLoginPrompt;
    QWidget *owner = nullptr;
    QPoint centre;
    KelShowModalHook = [&](QWidget *aForm) {
        owner = aForm->parentWidget();
        centre = aForm->geometry().center();
        static_cast<TFrmLoginPrompt *>(aForm)->bCancel->click();
    };
    form->ShowModal();
    EXPECT_EQ(owner, &main);
    // manhattanLength adds the x and y offsets, so 40 allows 15 across and 25 down, but not 30 and
    // 30.
    EXPECT_LE((centre - main.geometry().center()).manhattanLength(), 40) << centre.x() << "," << centre.y();
    EXPECT_TRUE(form->isWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting a child takes it out of its parent's list, so main does not free it again.
    delete error;
}
