// The program's start-up installs the real implementation of every hook that tests replace, and
// the dialogs those show belong to the active window and sit over its middle.
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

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

// The real URL opening hands a file to the desktop's xdg-open (here a script of the test on the
// PATH, answering as xdg-open does): when the desktop has no program for it, the user is told
// which file, why, and where it is (a warning: the file is saved); when it opens, nothing is said. The file
// here is the one dbTools -> ODBC opens; the menus are in English under the English language file.
TEST_F(Hooks, realUrlOpening_tellsWhichFileTheDesktopCouldNotOpenAndWhy)
{
    const QString bin = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString opened = home.filePath(QStringLiteral("opened"));
    struct RestoreEnv {
        QByteArray path = qgetenv("PATH");
        QByteArray userHome = qgetenv("HOME");
        ~RestoreEnv()
        {
            qputenv("PATH", path);
            qputenv("HOME", userHome);
        }
    } restore;
    qputenv("PATH", QFile::encodeName(bin) + ':' + restore.path);
    qputenv("HOME", QFile::encodeName(home.path())); // the ODBC file is made in the home
    // The user's language file is the English one shipped with the program.
    ASSERT_TRUE(QFile::copy(kelBinDir() + QStringLiteral("/English.lng"),
                            home.filePath(QStringLiteral("English.lng"))));
    TFrmMain *main = Start();
    QMenuBar *bar = main->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    const auto openMenu = [bar](const QString &aTitle) {
        for (QAction *a : bar->actions())
            if (QString(a->text()).remove(u'&') == aTitle) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
                return true;
            }
        return false;
    };

    ASSERT_TRUE(openMenu(QStringLiteral("Help")));
    QStringList entries = MenuEntries();
    EXPECT_TRUE(entries.contains(QStringLiteral("Help")) && entries.contains(QStringLiteral("Index")) &&
                entries.contains(QStringLiteral("Thanks...")))
        << entries.join(u'|').toStdString();
    if (QWidget *menu = QApplication::activePopupWidget())
        menu->close();

    const struct {
        int exitCode;
        const char *told; // nothing when empty
    } cases[] = {{3, "The desktop has no program for this kind of file"},
                 {4, "The program for this kind of file failed"},
                 {0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        QFile::remove(opened);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(opened) + "'\nexit " +
                     QByteArray::number(c.exitCode) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ASSERT_TRUE(openMenu(QStringLiteral("dbTools")));
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("ODBC"))) << MenuEntries().join(u'|').toStdString();
        // The script's line, once written whole.
        QString file;
        ASSERT_TRUE(waitFor([&] {
            QFile list(opened);
            const QByteArray line = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
            file = QString::fromLocal8Bit(line).trimmed();
            return line.endsWith('\n');
        })) << "xdg-open not run";
        EXPECT_EQ(file, home.filePath(QStringLiteral(".odbc.ini")));
        if (*c.told) {
            ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
            const QString shown = FrmError->eError->toPlainText();
            EXPECT_TRUE(shown.contains(QLatin1String(c.told))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("saved as ") + file)) << shown.toStdString();
            // the file is saved: a warning, not an error
            EXPECT_EQ(FrmError->windowTitle(), QStringLiteral("Warning"));
            FrmError->bOk->click();
        } else {
            // Once xdg-open has ended (its process goes), a failure would have been told.
            ASSERT_TRUE(waitFor([] { return qApp->findChildren<QProcess *>().isEmpty(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(FrmError, nullptr);
        }
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
