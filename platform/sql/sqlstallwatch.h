// Ends calls on a network connection that the server (or the path to it) no longer answers: the
// sockets a connection opened are shut down when a call waits longer than the timeouts allow,
// so the blocked driver returns with a lost connection instead of waiting for ever.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// How long a connection may take to open, and how long a call may go without any byte from the
// server (read) or without being able to send (write), in seconds; 0 switches a limit off.
struct SqlTimeouts {
    int ConnectSeconds = 15;
    int ReadSeconds = 45;
    int WriteSeconds = 45;
};

// The limits every connection uses from its next open or call on (the program's settings).
void SetSqlTimeouts(const SqlTimeouts &aTimeouts);
SqlTimeouts GetSqlTimeouts();
// The limits as QODBC connect options (login and connection timeout), for drivers such as FreeTDS
// that end a call themselves; drivers that ignore them are still covered by the stall watch.
QString SqlOdbcTimeoutOptions();

// The watch of one connection. Everything but the watching thread runs on the connection's
// thread; the watching thread only reads socket state and shuts a socket down.
class SqlStallWatch
{
public:
    struct State;

    SqlStallWatch();
    ~SqlStallWatch();
    SqlStallWatch(const SqlStallWatch &) = delete;
    SqlStallWatch &operator=(const SqlStallWatch &) = delete;

    // Around the driver's open: TCP sockets made in between belong to the connection; an open
    // longer than the connect limit has them shut down.
    void BeginOpen();
    void EndOpen(bool aOpened);
    // Before the driver closes the connection: its sockets are no longer watched.
    void Stop();

    // A call under way (nested calls count once); the read and write limits apply only then.
    class Call
    {
    public:
        explicit Call(SqlStallWatch &aWatch);
        // A call that may go at most aLimitMs without a byte from the server or without being
        // able to send, whatever the limits: past that its sockets are shut down as in a stall.
        Call(SqlStallWatch &aWatch, int aLimitMs);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        std::shared_ptr<State> m_state; // the watch may go while its call waits
        // The limit of the call around this one, given back as this one ends; -1: none set here.
        int m_outerLimitMs = -1;
        std::chrono::steady_clock::time_point m_outerLimitStart;
    };

    // How the engine is asked to stop the statement a call runs (SqlCatalog::Stopper): cancelling
    // a wait runs it on a thread of its own, and it returns false when it could not ask. Without
    // one, when it could not ask, or when the call has not ended StopAnswerMs after, the
    // connection is cut.
    void SetStopper(std::function<bool()> aStopper);
    static constexpr int StopAnswerMs = 5000;
    // Whether the wait of a call was cancelled and the engine asked to stop it instead of the
    // connection being cut, since ForgetStop (an action of the connection begins: its driver
    // calls, its rows read, the failure it reports belong to it).
    bool WasStopped() const;
    void ForgetStop();

    // Runs a call on the connection (as a Call). When it may wait on the server, the main thread
    // keeps handling events meanwhile, and cancelling the wait asks the engine to stop the call,
    // or cuts the connection (rtlwait.h, SetStopper). A call waits first for the stop asked for
    // the call before it, so that the stop never reaches it.
    // aWholeMessages false: bytes waiting on every socket let the call run at once; true for a
    // call that may need more than the bytes there (a message that came only in part). The watch
    // may be freed by an event the wait let run: nothing of it is touched after the wait.
    void Run(const std::function<void()> &aCall, bool aWholeMessages = false);
    // Runs a call on a local file (as a Call) on the waiting thread while the main thread keeps
    // handling events (rtlwait.h): cancelling the wait asks the engine to stop it (SetStopper);
    // nothing is cut.
    void RunLocal(const std::function<void()> &aCall);
    // Asks the engine to stop the call on a local file running now (SetStopper).
    void StopLocal();
    // Whether a call now could wait on the server: an open under way, or a socket of the
    // connection with no byte waiting to be read.
    bool MayWait() const;
    // Whether a call now could wait on the server at all: an open under way or a socket watched.
    bool OnServer() const;
    // Shuts the connection's sockets down now: a call waiting on the server returns at once with
    // a lost connection.
    void Cut();
    // Whether Cut ended the connection.
    bool WasCut() const;

    // Whether a socket was shut down because the server did not answer; the seconds it was given.
    bool Stalled() const;
    int StalledAfter() const;

private:
    static void cut(State &aState);
    static void stop(const std::shared_ptr<State> &aState);
    static void stopLocal(State &aState);
    std::shared_ptr<State> m_state;
};
