// Program block of Kelbase: starts the application and runs the message loop.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelbase"));
    QLabel window(QStringLiteral("Kelbase"));
    window.setWindowTitle(QStringLiteral("Kelbase"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
