// The fetch pacer: timer-driven steps on the main thread.
#include "kelthread.h"

#include <QPointer>
#include <algorithm>

#include "sqlconnection.h"

// Short: the event loop may run a few slices back to back before its timers get a turn, and
// a paint comes on top; several of these must stay well below a noticeable stall.
int TKelThread::SliceMs = 8;

TKelThread::TKelThread()
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // The creator sets both events before control returns to the event loop.
    m_timer.start();
}

TKelThread::~TKelThread() = default;

void TKelThread::DoIt()
{
    if (OnNext)
        OnNext(Next);
}

void TKelThread::Terminate()
{
    m_terminated = true;
}

void TKelThread::Abandon()
{
    OnNext = nullptr;
    OnTerminate = nullptr;
    m_terminated = true;
    m_finished = true;
    m_timer.stop();
    deleteLater();
}

void TKelThread::tick()
{
    if (m_finished || m_inTick)
        return;
    // No step begins while a call on a local file waits off the main thread: the step may read
    // through the same connection, which serves one thread at a time. The steps go on after it.
    if (SqlLocalCallWaiting()) {
        m_timer.start(WaitPauseMs);
        return;
    }
    m_timer.setInterval(0);
    QPointer<TKelThread> self(this);
    // The timer rests while a step runs: a step waiting on a server lets the event loop run.
    struct InTick {
        QPointer<TKelThread> thread;
        explicit InTick(TKelThread *aThread) : thread(aThread)
        {
            thread->m_inTick = true;
            thread->m_timer.stop();
        }
        ~InTick()
        {
            if (!thread)
                return;
            thread->m_inTick = false;
            if (!thread->m_finished)
                thread->m_timer.start();
        }
    } inTick(this);
    QElapsedTimer slice;
    slice.start();
    const qint64 sliceNs = qint64(SliceMs) * 1000000;
    // Several steps per turn keep a long fetch fast; the slice keeps the interface responsive.
    // A clock read costs about as much as a cheap step (a fetched row): while the steps are far
    // shorter than the slice, the clock is read after every few of them, never letting more than
    // a 32nd of the slice pass unread at the pace measured so far.
    int steps = 0;
    int due = 1;
    while (Next && !m_terminated) {
        DoIt();
        if (!self || m_finished)
            return;
        ++steps;
        if (--due > 0)
            continue;
        const qint64 elapsed = slice.nsecsElapsed();
        if (elapsed >= sliceNs)
            return;
        const qint64 perStep = std::max<qint64>(elapsed / steps, 1);
        due = int(std::clamp<qint64>(sliceNs / 32 / perStep, 1, 16));
    }
    finish();
}

void TKelThread::finish()
{
    m_finished = true;
    m_timer.stop();
    QPointer<TKelThread> self(this);
    if (std::function<void()> done = std::move(OnTerminate)) {
        OnTerminate = nullptr;
        done();
    }
    if (self)
        deleteLater();
}
