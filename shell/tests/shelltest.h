// Shared helpers of the shell's tests: one widget application per test program and a bounded
// wait on the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

#include "registry.h"

inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        // The registry stand-in writes into the test's own directory, never the user's.
        static QTemporaryDir registryDir;
        SetRegistryFileName(registryDir.path() + QLatin1String("/registry.ini"));
        static int argc = 1;
        static char name[] = "kelshell-test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test program
    }
}

// Runs the event loop (deferred deletes included) until the condition holds, at most 2 s.
template <class Pred> bool waitFor(Pred aPred)
{
    QElapsedTimer timer;
    timer.start();
    while (!aPred() && timer.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return aPred();
}

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

#include "kelfform.h"

// A dockable window with unsaved changes that counts its saves.
class TestWindow : public TFrm1Object
{
public:
    explicit TestWindow(const QString &aCaption, bool aModified = false, bool aSaveOk = true)
        : modified(aModified), saveOk(aSaveOk)
    {
        setWindowTitle(aCaption);
        setObjectName(aCaption);
        resize(300, 200);
    }
    bool IsModified() const override { return modified; }
    bool SaveChanges() override
    {
        ++saves;
        ++totalSaves;
        return saveOk;
    }
    bool modified;
    bool saveOk;
    int saves = 0;
    static inline int totalSaves = 0; // outlives the windows
};
