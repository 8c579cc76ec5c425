// The fetch pacer: runs a step event again and again on the main thread, from a timer, so that
// the user interface stays responsive while a long result arrives. It stands in for the
// system's pacing thread and keeps its promises: a Terminate takes effect after the current
// step, and the terminate event runs once, on the main thread, when the steps end.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

using TKelThreadEvent = std::function<void(bool &aNext)>;

class TKelThread : public QObject
{
public:
    // Starts on the next turn of the event loop once both events are set; deletes itself
    // (deleteLater) after the terminate event has run.
    TKelThread();
    ~TKelThread() override;

    bool Next = true;
    TKelThreadEvent OnNext;
    std::function<void()> OnTerminate;

    // Calls OnNext with Next.
    void DoIt();
    // Asks the steps to stop; takes effect after the current step.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Whether the steps have ended (the terminate event has run or is running).
    bool Finished() const { return m_finished; }
    // Drops both events and stops without calling anything (the owner is going away).
    void Abandon();

    // Steps run back to back for at most this long before the event loop gets a turn.
    static int SliceMs;
    // How often a paused pacer looks again whether the call that waits has returned.
    static constexpr int WaitPauseMs = 10;

private:
    void tick();
    void finish();

    QTimer m_timer;
    bool m_terminated = false;
    bool m_finished = false;
    // A step waiting on a server lets the event loop run: no tick may begin inside a step.
    bool m_inTick = false;
};
