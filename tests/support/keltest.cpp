// Shared test support: the application of a test program and bounded waits.
#include "keltest.h"
#include "keltestpaths.h"

#include <QApplication>
#include <QElapsedTimer>

namespace
{

int argc = 1;
char name[] = "kelbase-test";
char *argv[] = {name, nullptr};

} // namespace

void ensureApplication()
{
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // lives for the whole test program
}

void ensureCoreApplication()
{
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the whole test program
}

bool waitFor(const std::function<bool()> &aCondition, int aBoundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!aCondition() && timer.elapsed() < aBoundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return aCondition();
}

void PrintTo(const QString &aText, std::ostream *aStream)
{
    *aStream << '"' << aText.toStdString() << '"';
}

QString kelBinDir()
{
    return QStringLiteral(KEL_BIN_DIR);
}

QString kelBuildDir()
{
    return QStringLiteral(KEL_BUILD_DIR);
}

QString kelSourceRoot()
{
    return QStringLiteral(KEL_SOURCE_ROOT);
}
