// The program's start-up installs the real implementation of every hook that tests replace, and
// the dialogs those show belong to the active window and sit over its middle.
#include <QFileDialog>
#include <QMessageBox>

#include "codes.h"
#include "dbffile.h"
#include "kelfabout.h"
#include "kelfform.h"
#include "kelfview.h"
#include "kelscriptui.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluhooks.h"
#include "programtest.h"
#include "tbedit.h"

namespace
{

using Hooks = ProgramTest;

} // namespace

TEST_F(Hooks, startUp_leavesNoHookAtItsEmptyDefault)
{
    // What the hooks hold before the start-up: nothing that could answer a user.
    SetFileDialogHook(nullptr);
    kelscriptui::SetModalHook(nullptr);
    KelShowModalHook = nullptr;
    KelInputQueryHook = nullptr;
    KelShowMessageHook = nullptr;
    KelConfirmHook = nullptr;
    OpenUrlHook = nullptr;
    DbfShowMessage = nullptr;
    TbEditShowMessage = nullptr;
    ConfirmHook = nullptr;
    SaveQuestionHook = nullptr;
    TreeListMessageHook = nullptr;

    Start();
    const std::vector<std::pair<const char *, bool>> hooks = {
        {"file and directory dialogs", bool(GetFileDialogHook())},
        {"script form showing", bool(kelscriptui::GetModalHook())},
        {"modal form showing", bool(KelShowModalHook)},
        {"input prompt", bool(KelInputQueryHook)},
        {"message box", bool(KelShowMessageHook)},
        {"question box", bool(KelConfirmHook)},
        {"opening a URL", bool(OpenUrlHook)},
        {"dBase file message", bool(DbfShowMessage)},
        {"edit refusal message", bool(TbEditShowMessage)},
        {"shell question", bool(ConfirmHook)},
        {"save question", bool(SaveQuestionHook)},
        {"project window message", bool(TreeListMessageHook)},
        {"project window", bool(NewProjectWindowHook)},
        {"project tree", bool(SetProjectTreeHook)},
        {"window list", bool(RemoveFromWinsHook)},
        {"registry writes", bool(RegistryWriteStringHook)},
        {"command line", bool(KelParametersHook)},
    };
    for (const auto &[name, installed] : hooks)
        EXPECT_TRUE(installed) << name << " is still at its empty default";
    // "-e" runs its script through the script processor unless a test replaces it.
    EXPECT_FALSE(KelExecuteScriptHook);
}

TEST_F(Hooks, realFileDialog_belongsToTheMainWindow_andAnswersTheChosenFile)
{
    TFrmMain *main = Start();
    const QString chosen = home.filePath(QStringLiteral("shop.sqlite"));
    QFile(chosen).open(QIODevice::WriteOnly);
    answers.Add([&](QWidget *aDialog) {
        auto *dialog = qobject_cast<QFileDialog *>(aDialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Database file");
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("shop.sqlite")); // in the folder the dialog opened at
        if (QWidget *completion = QApplication::activePopupWidget())
            completion->hide();
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
    TFileDialogRequest request;
    request.title = QStringLiteral("Database file");
    request.initialDir = home.path();
    request.filter = QStringLiteral("SQLite (*.sqlite)|*.sqlite");
    EXPECT_EQ(RunFileDialog(request), chosen);
    EXPECT_TRUE(answers.Done());
    ASSERT_EQ(answers.owners.size(), 1);
    EXPECT_EQ(answers.owners[0], main);
    EXPECT_LE((answers.shown[0].center() - main->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(Hooks, realMessageAndQuestionBoxes_areCentredOnTheActiveWindow_andAnswerTheButtonClicked)
{
    TFrmMain *main = Start();
    answers.Add([](QWidget *aDialog) {
        auto *box = qobject_cast<QMessageBox *>(aDialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete it?");
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    EXPECT_EQ(KelConfirm(QStringLiteral("Delete it?"), true), mrNo);
    answers.Add([](QWidget *aDialog) { QTest::keyClick(aDialog, Qt::Key_Escape); });
    EXPECT_EQ(KelConfirm(QStringLiteral("Delete it?"), true), mrCancel);
    answers.Add([](QWidget *aDialog) { QTest::keyClick(aDialog, Qt::Key_Return); });
    KelShowMessage(QStringLiteral("Done."));
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    ASSERT_EQ(answers.shown.size(), 3);
    for (int i = 0; i < answers.shown.size(); ++i) {
        EXPECT_EQ(answers.owners[i], main) << i;
        EXPECT_LE((answers.shown[i].center() - main->frameGeometry().center()).manhattanLength(), 4) << i;
    }
}

TEST_F(Hooks, realModalShowing_ownsAFormOfNoParentToTheMainWindow_andCentresIt)
{
    TFrmMain *main = Start();
    QWidget form;
    form.resize(200, 100);
    TModalResult result = mrNone;
    answers.Add([&](QWidget *aForm) {
        EXPECT_EQ(aForm, &form);
        EXPECT_EQ(aForm->windowHandle()->transientParent(), main->windowHandle());
        result = mrOk;
        aForm->close();
    });
    EXPECT_EQ(KelShowModal(&form, result), mrOk);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_LE((answers.shown[0].center() - main->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(Hooks, anExceptionThatEscapesAnEventHandler_isReportedAsAnError)
{
    Start();
    // An object whose handler fails, as a command run from an event does.
    struct Failing : QObject {
        bool event(QEvent *aEvent) override
        {
            if (aEvent->type() == QEvent::User)
                throw Exception(QStringLiteral("the command failed"));
            return QObject::event(aEvent);
        }
    } failing;
    ErrTry();
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); }));
    EXPECT_EQ(FrmError->windowTitle(), QStringLiteral("Error"));
    EXPECT_TRUE(ErrExcept()); // the error flag: callers see the command failed
    FrmError->close();
}
