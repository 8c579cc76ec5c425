// SIGTERM and SIGINT taken by the program itself (see rtlquitsignals.h).
#include "rtlquitsignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const int quitSignals[] = {SIGTERM, SIGINT};

int wakeFds[2] = {-1, -1};
std::atomic<int> taken{0}; // signals taken since the last Rearm
std::function<void(int)> onSignal;
QPointer<QSocketNotifier> notifier; // owned by the application, goes with it

// Only what is safe in a signal handler: an atomic count, write and _exit. A signal the process
// sent itself is never the second: a client library that took the first (Firebird's chains to
// ours) sends it again once its engine is down.
void handler(int aSignal, siginfo_t *aInfo, void *)
{
    const int savedErrno = errno;
    const bool own =
        aInfo && aInfo->si_pid == ::getpid() && (aInfo->si_code == SI_USER || aInfo->si_code == SI_TKILL);
    if (taken.fetch_add(1) > 0) {
        if (!own)
            _exit(128 + aSignal);
        taken.fetch_sub(1);
        errno = savedErrno;
        return;
    }
    const unsigned char number = static_cast<unsigned char>(aSignal);
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &number, 1);
    errno = savedErrno;
}

bool setHandler(int aSignal)
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    return ::sigaction(aSignal, &action, nullptr) == 0;
}

void drain()
{
    QuitSignals::Reclaim(); // a library may have set its own meanwhile: the second signal is ours again
    unsigned char number = 0;
    while (::read(wakeFds[0], &number, 1) == 1)
        if (onSignal)
            onSignal(number);
}

} // namespace

namespace QuitSignals
{

bool Install(std::function<void(int aSignal)> aOnSignal)
{
    onSignal = std::move(aOnSignal);
    taken = 0; // a program started again in this process
    if (notifier)
        return true;
    if (!QCoreApplication::instance())
        return false;
    // The pipe outlives an application: a handler may still write to it.
    if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drain(); });
    bool ok = true;
    for (int number : quitSignals)
        ok = setHandler(number) && ok;
    return ok;
}

bool Installed()
{
    return !notifier.isNull();
}

void Reclaim()
{
    if (!notifier)
        return;
    for (int number : quitSignals) {
        struct sigaction current = {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_sigaction != handler)
            setHandler(number);
    }
}

void Rearm()
{
    taken = 0;
}

} // namespace QuitSignals
