// The fetch pacer: timer-driven steps on the main thread.
#include "kelthread.h"

#include <QPointer>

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
    if (m_finished)
        return;
    QPointer<TKelThread> self(this);
    QElapsedTimer slice;
    slice.start();
    // Several steps per turn keep a long fetch fast; the slice keeps the interface responsive.
    while (Next && !m_terminated) {
        DoIt();
        if (!self || m_finished)
            return;
        if (slice.elapsed() >= SliceMs)
            return;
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
