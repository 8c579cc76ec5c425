// Start-up of the program Kelbase, up to its main window.
#include "kelstart.h"

#include <QCoreApplication>

#include "kelfabout.h"
#include "kelfmain.h"
#include "keluhooks.h"
#include "rtluser.h"
#include "tbmodal.h"

#ifdef KELBASE_MONOLITHIC
#include "keludllreg.h"
#include "linkedpackages.h"
#endif

TFrmMain *KelStartProgram()
{
    // Numbers and dates as the user's locale writes them (Czech where it gives none).
    LoadUserFormatSettings();
    KelInstallHooks();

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
