// The reference of bench_startup: a bare Qt Widgets program that shows a QMainWindow with a menu
// bar and exits once the window is exposed, as the benchmark's Kelbase child does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("System"));
    menu->addAction(QStringLiteral("Exit"));
    window.resize(800, 600);
    window.show();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("shown 1\n");
    std::fflush(stdout);
    _exit(0);
}
