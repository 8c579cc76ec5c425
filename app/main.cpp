// Program block of Kelbase: shows the splash, creates the main window, which does the whole
// start-up, and runs the message loop.
#include "kelfabout.h"
#include "kelfmain.h"
#include "rtluser.h"

#ifdef KELBASE_MONOLITHIC
#include "keludllreg.h"
#include "linkedpackages.h"
#endif

int main(int argc, char *argv[])
{
    TKelApplication app(argc, argv);
    // Numbers and dates as the user's locale writes them (Czech where it gives none).
    LoadUserFormatSettings();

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
    FrmMain->show();
    const int result = QCoreApplication::exec();
    // After "-exit" the main window was never closed.
    delete FrmMain.data();
    return result;
}
