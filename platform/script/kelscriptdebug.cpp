// The script engine's debugger side: break points, steps, and the look-in at each statement
// while a script is watched (a stop asked for, the debugger, the host's events).
#include "kelscript.h"

#include "pscompiler.h"
#include "pshost.h"

#include <chrono>
#include <ctime>

namespace kelscript
{

bool ScriptEngine::debugging() const
{
    return bool(OnLineInfo) || !m_breakpoints.isEmpty() || m_step != StepMode::None;
}

void ScriptEngine::SetBreakPoint(int row)
{
    if (!m_breakpoints.contains(row))
        m_breakpoints.append(row);
    // Raising the flag brings a running script into onAttention, which calls lineReached as long
    // as debugging() holds.
    if (m_running)
        m_attention->store(true);
}

void ScriptEngine::ClearBreakPoint(int row)
{
    m_breakpoints.removeAll(row);
}

void ScriptEngine::StepInto()
{
    m_step = StepMode::Into;
    m_paused = false;
    if (m_running)
        m_attention->store(true);
}

void ScriptEngine::StepOver()
{
    m_step = StepMode::Over;
    // Before a run the step is measured from depth 0; during one, from the depth recorded in
    // m_pauseDepth.
    m_stepDepth = m_running ? m_pauseDepth : 0;
    m_paused = false;
    if (m_running)
        m_attention->store(true);
}

void ScriptEngine::Resume()
{
    m_step = StepMode::None;
    m_paused = false;
}

std::chrono::steady_clock::time_point ScriptEngine::busyClock()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                                 std::chrono::nanoseconds(ts.tv_nsec));
}

void ScriptEngine::busy()
{
    if (m_inBusy || m_inPause)
        return;
    const auto now = busyClock();
    if (now - m_busyAt < std::chrono::milliseconds(BusyIntervalMs))
        return;
    m_inBusy = true;
    // The destructor clears m_inBusy even when OnBusy throws. It also restarts the interval at the
    // end of the callback, so a slow handler is not called again straight away.
    struct Leave {
        ScriptEngine &e;
        ~Leave()
        {
            e.m_inBusy = false;
            e.m_busyAt = busyClock();
        }
    } leave{*this};
    OnBusy(*this);
}

void onAttention(Ctx &c, const Stmt *s)
{
    ScriptEngine *e = c.engine;
    if (e && e->m_stopRequested)
        throw ScriptStop{};
    if (e && e->watched()) {
        if (e->debugging())
            e->lineReached(c, s);
        if (e->OnBusy && !e->m_stopRequested)
            e->busy();
        // Tested a second time because a stop may have been requested during lineReached or OnBusy
        // above.
        if (e->m_stopRequested)
            throw ScriptStop{};
        return; // stays armed
    }
    // Reached when the engine is not watched, so the flag can drop. SetBreakPoint, StepInto and
    // StepOver raise it again for a running script.
    c.attention->store(false);
}

} // namespace kelscript
