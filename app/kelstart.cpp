// Start-up of the program Kelbase, up to its main window.
#include "kelstart.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "kelfabout.h"
#include "kelfmain.h"
#include "keluhooks.h"
#include "rtlquitsignals.h"
#include "rtluser.h"
#include "rtlwait.h"
#include "tbmodal.h"

#ifdef KELBASE_MONOLITHIC
#include "keludllreg.h"
#include "linkedpackages.h"
#endif

namespace
{

// How often a quit signal looks again whether the user is still in a dialog.
constexpr int signalRetryMs = 250;

// Whether the program is between two of its own steps: started up and shown, no dialog or menu
// waiting for the user, no wait on a server and no other event loop inside the main one.
bool idle()
{
    const QWindow *window = FrmMain->windowHandle();
    // The native window shows once the main window and all its children are shown.
    return window && window->isVisible() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && !KelWaiting() && QThread::currentThread()->loopLevel() <= 1;
}

// SIGTERM or SIGINT: the program ends as System -> Exit ends it (the same questions about unsaved
// work) once it is idle. A second signal meanwhile ends it at once.
void endOnSignal()
{
    if (!FrmMain || FrmMain->ShutdownDone())
        return; // ending already
    if (!idle()) {
        QTimer::singleShot(signalRetryMs, qApp, endOnSignal);
        return;
    }
    FrmMain->close();
    if (FrmMain && !FrmMain->ShutdownDone())
        QuitSignals::Rearm(); // the user kept the program
}

} // namespace

TFrmMain *KelStartProgram()
{
    // Numbers and dates as the user's locale writes them (Czech where it gives none).
    LoadUserFormatSettings();
    KelInstallHooks();
    // Before any client library (Firebird's sets its own, QuitSignals::Reclaim takes them back).
    QuitSignals::Install([](int) { endOnSignal(); });

    // Before the settings exist, the splash shows its design texts.
    FrmAbout = new TFrmAbout(nullptr); // frees itself when the main window closes it
    FrmAbout->show();
    FrmAbout->repaint();

    QCoreApplication::setApplicationName(QStringLiteral("Kelbase"));

#ifdef KELBASE_MONOLITHIC
    RegisterLinkedPackagesHook = [] {
        for (const char *name : KelLinkedPackages)
            if (name)
                KelRegisterLinkedPackage(QString::fromUtf8(name));
    };
#endif

    new TFrmMain(nullptr); // FrmMain; frees itself when closed
    // Every window opened from now on in front of the window it came from, on the screen.
    TbPlaceNewWindows(FrmMain.data());
    return FrmMain.data();
}
