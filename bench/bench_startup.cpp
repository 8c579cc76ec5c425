// Start-up of Kelbase, offscreen, with every plug-in of the build listed in its configuration:
// the time from process start to the main window shown, and to the end of a run with "-exit",
// against a bare Qt program showing a QMainWindow with a menu bar (startup_bare_qt), started
// turn by turn with Kelbase in the same run so that both see the same load.
// Target: the main window shown within 2x the bare Qt window.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "kelfabout.h"
#include "kelfmain.h"

namespace
{

constexpr int Runs = 9;
constexpr double TargetRatio = 2.0;

// The child: the program block up to the main window being exposed on the (offscreen) screen.
int child(int argc, char **argv)
{
    TKelApplication app(argc, argv);
    FrmAbout = new TFrmAbout(nullptr);
    FrmAbout->show();
    FrmAbout->repaint();
    QCoreApplication::setApplicationName(QStringLiteral("Kelbase"));
    new TFrmMain(nullptr);
    FrmMain->show();
    QElapsedTimer guard;
    guard.start();
    while (!(FrmMain->windowHandle() && FrmMain->windowHandle()->isExposed()) && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("shown %d\n", FrmMain->windowHandle() && FrmMain->windowHandle()->isExposed() ? 1 : 0);
    std::fflush(stdout);
    _exit(0);
}

double median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString dir = home.path() + u'/';

    // Every plug-in this build made, in the configuration's "Library" section.
    const QStringList known{"kelLite.so",   "kelDialect.so", "kelFrmLite.so", "kelProf.so",  "kelFrmProf.so",
                            "kelOffice.so", "kelFTP.so",     "kelXML.so",     "kelFrmXML.so"};
    QStringList plugins;
    for (const QString &name : known)
        if (QFile::exists(QStringLiteral(KEL_BIN_DIR "/") + name))
            plugins.append(name);
    QByteArray config = "[SETTINGS]\r\nPACKAGE_DIRECTORY=" KEL_BIN_DIR "/\r\nSHOWWEB=0\r\n";
    if (!plugins.isEmpty()) {
        config += "[Library]\r\n";
        for (int i = 0; i < plugins.size(); ++i)
            config +=
                QStringLiteral("App-%1=%2\r\n").arg(i + 1, 2, 10, QLatin1Char('0')).arg(plugins[i]).toUtf8();
    }
    QFile ini(dir + "Kelbase.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(config);
    ini.close();
    std::printf("plug-ins: %s\n", plugins.isEmpty() ? "(none built)" : qPrintable(plugins.join(u' ')));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELBASE_HOME"), dir);
    env.insert(QStringLiteral("KELBASE_REGISTRY"), dir + QLatin1String("registry.ini"));

    // Milliseconds from the start of a program to its "shown 1" line; -1 when it failed.
    const auto timeShown = [&](const QString &aProgram, const QStringList &aArgs) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(aProgram, aArgs);
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        const double ms = timer.nsecsElapsed() / 1e6;
        process.waitForFinished(30000);
        if (!out.startsWith("shown 1")) {
            std::printf("%s: main window not shown: %s\n", qPrintable(aProgram),
                        process.readAllStandardError().constData());
            return -1.0;
        }
        return ms;
    };

    std::vector<double> shown, bare, exited;
    for (int run = 0; run < Runs; ++run) {
        const double k = timeShown(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        const double b = timeShown(QStringLiteral(KEL_BARE_QT), {});
        if (k < 0 || b < 0)
            return 1;
        shown.push_back(k);
        bare.push_back(b);
    }
    for (int run = 0; run < Runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(KEL_BIN_DIR "/Kelbase"), {QStringLiteral("-exit")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            std::printf("Kelbase -exit failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        exited.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double s = median(shown), b = median(bare), e = median(exited);
    std::printf("start to main window shown: median %.1f ms (min %.1f) of %d runs\n", s,
                *std::min_element(shown.begin(), shown.end()), Runs);
    std::printf("bare Qt main window shown:  median %.1f ms (min %.1f) of %d runs, taken turn by turn\n", b,
                *std::min_element(bare.begin(), bare.end()), Runs);
    std::printf("start to end with -exit:    median %.1f ms (min %.1f) of %d runs, %.2fx the bare window\n",
                e, *std::min_element(exited.begin(), exited.end()), Runs, e / b);
    std::printf("target: main window shown within %.1fx the bare Qt window: %.2fx %s\n", TargetRatio, s / b,
                s / b <= TargetRatio ? "met" : "MISSED");
    return 0;
}
