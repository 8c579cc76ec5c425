// Waits on a server or a network path that do not hold the main thread: the call runs on a
// waiting thread while the main thread keeps handling its events (painting, timers). User input
// reaches only the objects marked as ending the wait (a Stop or Cancel button); the rest of the
// program stays as it was until the call returns.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

// Runs aCall, which may wait long on something outside the program. On the main thread it runs
// on the waiting thread while the main thread handles events; aCancel, when given, makes the call
// return soon (KelCancelWait runs it on the main thread). Elsewhere, or inside another wait, the
// call runs at once where it is. An exception of the call is thrown here.
void KelWaitFor(const std::function<void()> &aCall, const std::function<void()> &aCancel = {});
// Whether the main thread is waiting for such a call now.
bool KelWaiting();
// Ends the running wait: its cancel runs (once); the wait ends when the call returns. False when
// nothing waits or the wait has no cancel.
bool KelCancelWait();
// Whether the running wait was cancelled.
bool KelWaitCancelled();
// How many waits KelCancelWait has ended so far: a command that makes several calls compares it
// before and after to learn that the user ended one of its waits (and makes no further call).
quint64 KelWaitCancels();
// A user's command that opens data or runs a statement, and shows the progress of its waits:
// while one lives on the main thread, a call on a local database file waits as a call on a
// server does (KelWaitFor), so that it can be stopped. Commands that write many rows (Apply, an
// import) open none: their calls stay where they are.
class KelStoppableScope
{
public:
    KelStoppableScope();
    ~KelStoppableScope();
    KelStoppableScope(const KelStoppableScope &) = delete;
    KelStoppableScope &operator=(const KelStoppableScope &) = delete;
};
// Whether such a command runs now and this is the main thread.
bool KelInStoppableScope();
// Lets the user's input reach aObject (and its children) while a wait runs.
void KelMarkWaitStopper(QObject *aObject);
// Whether an event of this type is the user's input (keys, mouse, wheel, touch, a drop): what a
// wait keeps from the program.
bool KelIsUserInput(QEvent::Type aType);

// A wait that runs on the main thread itself in short steps (a transfer driven by a loop of its
// own): while it lives user input reaches only the stoppers and KelCancelWait runs aCancel;
// Events lets the pending events run between steps. Off the main thread, or inside another
// wait, it does nothing.
class KelWaitInPlace
{
public:
    explicit KelWaitInPlace(const std::function<void()> &aCancel);
    ~KelWaitInPlace();
    KelWaitInPlace(const KelWaitInPlace &) = delete;
    KelWaitInPlace &operator=(const KelWaitInPlace &) = delete;
    void Events();

private:
    struct State;
    State *m_state = nullptr;
};
