// Unit keluhooks: the program's real implementation of every hook that tests replace.
#include "keluhooks.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <memory>

#include "codes.h"
#include "dbffile.h"
#include "kelfform.h"
#include "kelfmain.h"
#include "kelftreelist.h"
#include "kelfview.h"
#include "kelscriptui.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "tbedit.h"
#include "tbmodal.h"

namespace
{

// Makes the form a window of its owner without changing who frees it: a form of no parent only
// gets the owner as its transient parent. A dialog of a parent is centred by Qt when shown.
void attach(QWidget *aForm, QWidget *aOwner)
{
    if (!aOwner || aForm == aOwner || !aForm->isWindow())
        return;
    if (aForm->parentWidget() && qobject_cast<QDialog *>(aForm))
        return;
    if (!aForm->parentWidget() && aForm->winId() && aOwner->window()->winId())
        aForm->windowHandle()->setTransientParent(aOwner->window()->windowHandle());
    aForm->ensurePolished();
    if (aForm->layout())
        aForm->layout()->activate();
    TbCentreOn(aForm, aOwner);
}

// What the user is told when the desktop could not open a file or an address: which one, why,
// and for a file that it is kept where it is.
void reportNotOpened(const QUrl &aUrl, const QString &aReason)
{
    QString detail = aReason + QStringLiteral(": ") +
                     (aUrl.isLocalFile() ? aUrl.toLocalFile() : aUrl.toString(QUrl::RemoveUserInfo));
    if (aUrl.isLocalFile())
        detail +=
            QStringLiteral("\r\n") +
            Format(
                KelTextOr(QStringLiteral("keluhooks.file_kept"),
                          QStringLiteral("The file is saved as %s; open it with a program of your choice.")),
                {aUrl.toLocalFile()});
    // A file that is saved and only not shown is no failure of the user's work: a warning.
    ErrRaise(0, QStringLiteral("keluhooks"), QStringLiteral("cannot_open_file"), detail,
             {aUrl.isLocalFile() ? ttWarning : ttError});
}

// Why xdg-open ended with the code (its own codes: 2 no such file, 3 no program for it, 4 the
// program failed).
QString openFailure(int aExitCode)
{
    switch (aExitCode) {
    case 2:
        return KelTextOr(QStringLiteral("keluhooks.no_such_file"), QStringLiteral("The file does not exist"));
    case 3:
        return KelTextOr(QStringLiteral("keluhooks.no_program"),
                         QStringLiteral("The desktop has no program for this kind of file"));
    case 4:
        return KelTextOr(QStringLiteral("keluhooks.program_failed"),
                         QStringLiteral("The program for this kind of file failed"));
    default:
        return Format(KelTextOr(QStringLiteral("keluhooks.opener_failed"),
                                QStringLiteral("xdg-open ended with code %d")),
                      {aExitCode});
    }
}

// Hands the address to the desktop (xdg-open) without waiting for the program it starts; a
// failure, told at once or when xdg-open ends, is reported. False when xdg-open could not start.
bool openWithDesktop(const QUrl &aUrl)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    auto process = std::make_unique<QProcess>(qApp);
    if (!opener.isEmpty()) {
        process->setProgram(opener);
        process->setArguments({aUrl.isLocalFile() ? aUrl.toLocalFile() : aUrl.toString()});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
    }
    if (opener.isEmpty() || !process->waitForStarted()) {
        reportNotOpened(aUrl, KelTextOr(QStringLiteral("keluhooks.no_opener"),
                                        QStringLiteral("xdg-open is missing: the desktop opens no files")));
        return false;
    }
    QProcess *running = process.release(); // frees itself when xdg-open ends
    QObject::connect(running, &QProcess::finished, running,
                     [running, aUrl](int aCode, QProcess::ExitStatus aStatus) {
                         running->deleteLater();
                         if (aStatus != QProcess::NormalExit || aCode != 0)
                             reportNotOpened(aUrl, openFailure(aStatus == QProcess::NormalExit ? aCode : -1));
                     });
    return true;
}

// Runs a message box of the owner, centred on it; answers the button pressed.
QMessageBox::StandardButton messageBox(QMessageBox::Icon aIcon, QWidget *aOwner, const QString &aTitle,
                                       const QString &aText, QMessageBox::StandardButtons aButtons,
                                       QMessageBox::StandardButton aDefault)
{
    QMessageBox box(aIcon, aTitle.isEmpty() ? QApplication::applicationDisplayName() : aTitle, aText,
                    aButtons, aOwner);
    box.setDefaultButton(aDefault);
    TbFitTitle(&box); // Qt centres the box on its owner as it shows: its width must be final then
    const int answer = box.exec();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(answer);
}

// "Text files (*.txt)|*.txt|All|*" as Qt's name filters.
QStringList nameFilters(const QString &aFilter)
{
    QStringList result;
    const QStringList parts = aFilter.split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return result;
}

QString fileDialog(const TFileDialogRequest &aRequest)
{
    QWidget *owner = TbDialogOwner();
    QFileDialog dialog(owner, aRequest.title, aRequest.initialDir);
    // Qt's own dialog: a native one could neither be owned by our window nor centred on it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    switch (aRequest.kind) {
    case TFileDialogRequest::SelectDirectory:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case TFileDialogRequest::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileDialogRequest::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !aRequest.promptOverwrite);
        break;
    }
    if (aRequest.kind != TFileDialogRequest::SelectDirectory && !aRequest.filter.isEmpty())
        dialog.setNameFilters(nameFilters(aRequest.filter));
    if (!aRequest.defaultExt.isEmpty())
        dialog.setDefaultSuffix(aRequest.defaultExt);
    if (!aRequest.fileName.isEmpty())
        dialog.selectFile(aRequest.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void KelInstallHooks()
{
    SetFileDialogHook(fileDialog);
    const auto warning = [](const QString &aText) {
        messageBox(QMessageBox::Warning, TbDialogOwner(), QString(), aText, QMessageBox::Ok, QMessageBox::Ok);
    };
    DbfShowMessage = warning;
    TbEditShowMessage = warning;
    KelShowMessageHook = [](const QString &aText) {
        messageBox(QMessageBox::Information, TbDialogOwner(), QString(), aText, QMessageBox::Ok,
                   QMessageBox::Ok);
    };
    KelConfirmHook = [](const QString &aText, bool aCancel) {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (aCancel)
            buttons |= QMessageBox::Cancel;
        switch (
            messageBox(QMessageBox::Question, TbDialogOwner(), QString(), aText, buttons, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        default:
            return aCancel ? mrCancel : mrNo;
        }
    };
    ConfirmHook = [](const QString &aText) {
        return messageBox(QMessageBox::Question, TbDialogOwner(), QStringLiteral("Kelbase"), aText,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    SaveQuestionHook = [](TFrm1Object *aForm) {
        switch (messageBox(QMessageBox::Question, aForm, aForm->windowTitle(), aForm->SaveQuestionText(),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            return TSaveAnswer::Yes;
        case QMessageBox::No:
            return TSaveAnswer::No;
        default:
            return TSaveAnswer::Cancel;
        }
    };
    TreeListMessageHook = [](QWidget *aParent, const QString &aText) {
        QWidget *owner = aParent && aParent->isVisible() ? aParent->window() : TbDialogOwner();
        messageBox(QMessageBox::Warning, owner, aParent ? aParent->windowTitle() : QString(), aText,
                   QMessageBox::Ok, QMessageBox::Ok);
    };
    KelShowModalHook = [](QWidget *aForm) {
        attach(aForm, TbDialogOwner());
        KelRunModalLoop(aForm);
    };
    kelscriptui::SetModalHook([](kelscriptui::ScriptForm &aForm) {
        // The form is shown (not modally) when the hook starts: shown again, modally.
        aForm.hide();
        attach(&aForm, TbDialogOwner());
        return aForm.exec();
    });
    KelInputQueryHook = [](const QString &aCaption, const QString &aPrompt, QString &aValue) {
        QInputDialog dialog(TbDialogOwner());
        dialog.setWindowTitle(aCaption);
        dialog.setLabelText(aPrompt);
        dialog.setTextValue(aValue);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        aValue = dialog.textValue();
        return true;
    };
    OpenUrlHook = [](const QUrl &aUrl) { return openWithDesktop(aUrl); };
}
