// Waits on a server or a network path off the main thread.
#include "rtlwait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QVariant>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace
{

const char *const stopperProperty = "kelWaitStopper";

struct Wait {
    std::function<void()> cancel;
    bool cancelled = false;
};

Wait *current = nullptr; // the main thread's wait; only the main thread touches it
quint64 cancels = 0;     // waits ended by KelCancelWait; main thread only
int stoppableScopes = 0; // KelStoppableScope objects living; main thread only

// One thread for every wait of the process; it sleeps between calls.
class Waiter
{
public:
    // Never freed: a call may still run while the program's statics go.
    static Waiter &instance()
    {
        static Waiter *waiter = new Waiter;
        return *waiter;
    }

    // Runs aJob on the waiting thread; aDone runs there after it.
    void start(std::function<void()> aJob)
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(aJob);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return bool(m_job); });
            std::function<void()> job = std::move(m_job);
            m_job = nullptr;
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_started = false;
};

// Keeps the user's input from everything but the objects that end a wait.
class InputGate : public QObject
{
protected:
    bool eventFilter(QObject *aReceiver, QEvent *aEvent) override
    {
        if (!KelIsUserInput(aEvent->type()) && aEvent->type() != QEvent::Close)
            return false;
        // A window hands its input on to the widget it is for, which is asked then.
        if (aReceiver->isWindowType())
            return false;
        for (QObject *o = aReceiver; o; o = o->parent())
            if (o->property(stopperProperty).toBool())
                return false;
        return true;
    }
};

} // namespace

bool KelIsUserInput(QEvent::Type aType)
{
    switch (aType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

namespace
{

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void KelWaitFor(const std::function<void()> &aCall, const std::function<void()> &aCancel)
{
    if (current || !onMainThread()) {
        aCall();
        return;
    }
    Wait wait{aCancel, false};
    current = &wait;
    QEventLoop loop;
    std::exception_ptr failure;
    std::mutex doneMutex;
    bool done = false;
    InputGate gate;
    QCoreApplication::instance()->installEventFilter(&gate);
    Waiter::instance().start([&] {
        try {
            aCall();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    for (;;) {
        {
            std::lock_guard lock(doneMutex);
            if (done)
                break;
        }
        loop.exec();
    }
    QCoreApplication::instance()->removeEventFilter(&gate);
    current = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

bool KelWaiting()
{
    return current != nullptr;
}

bool KelCancelWait()
{
    if (!current || !current->cancel || current->cancelled)
        return false;
    current->cancelled = true;
    ++cancels;
    current->cancel();
    return true;
}

bool KelWaitCancelled()
{
    return current && current->cancelled;
}

quint64 KelWaitCancels()
{
    return cancels;
}

KelStoppableScope::KelStoppableScope()
{
    if (onMainThread())
        ++stoppableScopes;
}

KelStoppableScope::~KelStoppableScope()
{
    if (onMainThread())
        --stoppableScopes;
}

bool KelInStoppableScope()
{
    return stoppableScopes > 0 && onMainThread();
}

void KelMarkWaitStopper(QObject *aObject)
{
    aObject->setProperty(stopperProperty, true);
}

struct KelWaitInPlace::State {
    Wait wait;
    InputGate gate;
};

KelWaitInPlace::KelWaitInPlace(const std::function<void()> &aCancel)
{
    if (current || !onMainThread())
        return;
    m_state = new State;
    m_state->wait.cancel = aCancel;
    current = &m_state->wait;
    QCoreApplication::instance()->installEventFilter(&m_state->gate);
}

KelWaitInPlace::~KelWaitInPlace()
{
    if (!m_state)
        return;
    QCoreApplication::instance()->removeEventFilter(&m_state->gate);
    current = nullptr;
    delete m_state;
}

void KelWaitInPlace::Events()
{
    if (m_state)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
