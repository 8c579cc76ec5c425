// Ends calls on a network connection that the server no longer answers.
#include "sqlstallwatch.h"

#include "rtlwait.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <linux/sockios.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

std::mutex timeoutsMutex;
SqlTimeouts timeouts;

// Inode of a socket descriptor; 0 when fd is no socket.
ino_t socketInode(int fd)
{
    struct stat st {
    };
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    return st.st_ino;
}

bool tcpInfo(int fd, tcp_info &info)
{
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0;
}

struct Socket {
    int fd;
    ino_t inode;
};

// The process's TCP sockets now.
std::vector<Socket> tcpSockets()
{
    std::vector<Socket> result;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        tcp_info info{};
        if (!ok)
            continue;
        if (const ino_t inode = socketInode(fd); inode != 0 && tcpInfo(fd, info))
            result.push_back({fd, inode});
    }
    return result;
}

} // namespace

struct SqlStallWatch::State {
    enum Phase { Idle, Opening, Watching };
    Phase phase = Idle;
    Clock::time_point openStart;
    std::set<ino_t> before; // sockets that existed when the open began
    std::vector<Socket> sockets;
    int calls = 0;
    Clock::time_point callStart;
    int limitMs = 0; // a call's own limit (Call with a limit); 0: none
    Clock::time_point limitStart;
    std::atomic<bool> stalled{false};
    std::atomic<int> stalledAfter{0};
    std::atomic<bool> cut{false};
    // Asking the engine to stop the call (under the watcher's mutex but for the flag).
    std::function<bool()> stopper;
    std::atomic<bool> stopAsked{false};
    bool stopPending = false; // until the stopped call is over: cut at stopDeadline
    Clock::time_point stopDeadline;
    std::set<ino_t> beforeStop; // sockets there before the stop: those made after are the stop's
    // Stops of this session (from one open on) still being asked on their threads.
    std::mutex stopMutex;
    std::condition_variable stopDone;
    int stopping = 0;
    unsigned session = 0;
};

namespace
{

// Shuts the connection's sockets down; the watcher's mutex is held.
void cutLocked(SqlStallWatch::State &aState)
{
    std::vector<Socket> sockets = aState.sockets;
    if (aState.phase == SqlStallWatch::State::Opening)
        for (const Socket &s : tcpSockets())
            if (!aState.before.count(s.inode))
                sockets.push_back(s);
    for (const Socket &s : sockets)
        if (socketInode(s.fd) == s.inode)
            shutdown(s.fd, SHUT_RDWR);
    aState.cut = true;
}

// One thread for every watch of the process; it sleeps while nothing is watched.
class Watcher
{
public:
    // Never freed: connections may close while the program's statics go.
    static Watcher &instance()
    {
        static Watcher *watcher = new Watcher;
        return *watcher;
    }
    std::mutex mutex;

    void add(const std::shared_ptr<SqlStallWatch::State> &state)
    {
        std::lock_guard lock(mutex);
        if (std::find(m_states.begin(), m_states.end(), state) == m_states.end())
            m_states.push_back(state);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_wake.notify_all();
    }
    // Called with mutex held.
    void removeLocked(const std::shared_ptr<SqlStallWatch::State> &state)
    {
        m_states.erase(std::remove(m_states.begin(), m_states.end(), state), m_states.end());
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (m_states.empty())
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(200));
            const SqlTimeouts limits = GetSqlTimeouts();
            const auto now = Clock::now();
            for (const auto &state : m_states)
                check(*state, limits, now);
        }
    }

    // A read stall ends the socket's reading only: the waiting driver sees the end of the stream,
    // and whatever it writes afterwards raises no signal. A write stall needs both ends shut.
    static void shut(SqlStallWatch::State &state, const Socket &socket, int seconds, bool writing)
    {
        if (socketInode(socket.fd) != socket.inode)
            return; // the descriptor is no longer the connection's
        shutdown(socket.fd, writing ? SHUT_RDWR : SHUT_RD);
        state.stalledAfter = seconds;
        state.stalled = true;
    }

    static void check(SqlStallWatch::State &state, const SqlTimeouts &limits, Clock::time_point now)
    {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        if (state.phase == SqlStallWatch::State::Opening) {
            // An open cut before the driver made its socket: the socket is shut once it is there.
            if (state.cut) {
                for (const Socket &s : tcpSockets())
                    if (!state.before.count(s.inode))
                        shutdown(s.fd, SHUT_RDWR);
                return;
            }
            if (limits.ConnectSeconds <= 0 || state.stalled ||
                now - state.openStart < std::chrono::seconds(limits.ConnectSeconds))
                return;
            for (const Socket &s : tcpSockets())
                if (!state.before.count(s.inode))
                    shut(state, s, limits.ConnectSeconds, false);
            return;
        }
        if (state.phase != SqlStallWatch::State::Watching || state.calls == 0)
            return;
        // A stop the engine did not carry out in time: the connection goes as without one, and
        // so does the stop's own connection to the server (a cancel request that waits for the
        // server's answer may wait for ever, and the call waits for it).
        if (state.stopPending && now >= state.stopDeadline) {
            if (!state.cut)
                cutLocked(state);
            for (const Socket &s : tcpSockets())
                if (!state.beforeStop.count(s.inode))
                    shutdown(s.fd, SHUT_RDWR);
            return;
        }
        if (state.stalled)
            return;
        const qint64 sinceCall = duration_cast<milliseconds>(now - state.callStart).count();
        for (const Socket &s : state.sockets) {
            tcp_info info{};
            if (socketInode(s.fd) != s.inode || !tcpInfo(s.fd, info))
                continue;
            int unsent = 0;
            ioctl(s.fd, SIOCOUTQ, &unsent);
            // Silence since the call began or since the last byte went either way.
            const qint64 quiet = std::min<qint64>(
                {sinceCall, qint64(info.tcpi_last_data_recv), qint64(info.tcpi_last_data_sent)});
            const int limit = unsent > 0 ? limits.WriteSeconds : limits.ReadSeconds;
            if (limit > 0 && quiet >= qint64(limit) * 1000) {
                shut(state, s, limit, unsent > 0);
            } else if (state.limitMs > 0) {
                const qint64 sinceLimit = duration_cast<milliseconds>(now - state.limitStart).count();
                if (std::min<qint64>({sinceLimit, qint64(info.tcpi_last_data_recv),
                                      qint64(info.tcpi_last_data_sent)}) >= state.limitMs)
                    shut(state, s, (state.limitMs + 999) / 1000, unsent > 0);
            }
        }
    }

    std::vector<std::shared_ptr<SqlStallWatch::State>> m_states;
    std::condition_variable m_wake;
    bool m_started = false;
};

} // namespace

void SetSqlTimeouts(const SqlTimeouts &aTimeouts)
{
    std::lock_guard lock(timeoutsMutex);
    timeouts = aTimeouts;
}

SqlTimeouts GetSqlTimeouts()
{
    std::lock_guard lock(timeoutsMutex);
    return timeouts;
}

QString SqlOdbcTimeoutOptions()
{
    const SqlTimeouts limits = GetSqlTimeouts();
    QStringList options;
    if (limits.ConnectSeconds > 0)
        options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(limits.ConnectSeconds);
    if (limits.ReadSeconds > 0)
        options << QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(limits.ReadSeconds);
    return options.join(QLatin1Char(';'));
}

SqlStallWatch::SqlStallWatch() : m_state(std::make_shared<State>()) {}

SqlStallWatch::~SqlStallWatch()
{
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    w.removeLocked(m_state);
}

void SqlStallWatch::BeginOpen()
{
    {
        // A stop still asked of the connection before reaches none of the new one's calls.
        std::lock_guard lock(m_state->stopMutex);
        ++m_state->session;
        m_state->stopping = 0;
        m_state->stopDone.notify_all();
    }
    std::set<ino_t> before;
    for (const Socket &s : tcpSockets())
        before.insert(s.inode);
    Watcher &w = Watcher::instance();
    {
        std::lock_guard lock(w.mutex);
        m_state->phase = State::Opening;
        m_state->before = std::move(before);
        m_state->sockets.clear();
        m_state->openStart = Clock::now();
        m_state->calls = 0;
        m_state->stalled = false;
        m_state->cut = false;
        m_state->stopPending = false;
        m_state->stopAsked = false;
    }
    w.add(m_state);
}

void SqlStallWatch::EndOpen(bool aOpened)
{
    std::vector<Socket> mine;
    if (aOpened)
        for (const Socket &s : tcpSockets())
            if (!m_state->before.count(s.inode))
                mine.push_back(s);
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    m_state->before.clear();
    m_state->sockets = std::move(mine);
    m_state->phase = m_state->sockets.empty() ? State::Idle : State::Watching;
    if (m_state->phase == State::Idle)
        w.removeLocked(m_state);
}

void SqlStallWatch::Stop()
{
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    m_state->phase = State::Idle;
    m_state->sockets.clear();
    w.removeLocked(m_state);
}

SqlStallWatch::Call::Call(SqlStallWatch &aWatch) : m_state(aWatch.m_state)
{
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    if (m_state->calls++ == 0)
        m_state->callStart = Clock::now();
}

SqlStallWatch::Call::Call(SqlStallWatch &aWatch, int aLimitMs) : Call(aWatch)
{
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    m_outerLimitMs = m_state->limitMs;
    m_outerLimitStart = m_state->limitStart;
    m_state->limitMs = aLimitMs;
    m_state->limitStart = Clock::now();
}

SqlStallWatch::Call::~Call()
{
    // Under the lock: once a call is over its sockets are never shut for it.
    Watcher &w = Watcher::instance();
    std::lock_guard lock(w.mutex);
    if (--m_state->calls == 0)
        m_state->stopPending = false;
    if (m_outerLimitMs >= 0) {
        m_state->limitMs = m_outerLimitMs;
        m_state->limitStart = m_outerLimitStart;
    }
}

bool SqlStallWatch::Stalled() const
{
    return m_state->stalled;
}

int SqlStallWatch::StalledAfter() const
{
    return m_state->stalledAfter;
}

void SqlStallWatch::SetStopper(std::function<bool()> aStopper)
{
    std::lock_guard lock(Watcher::instance().mutex);
    m_state->stopper = std::move(aStopper);
}

bool SqlStallWatch::WasStopped() const
{
    return m_state->stopAsked;
}

void SqlStallWatch::ForgetStop()
{
    m_state->stopAsked = false;
}

void SqlStallWatch::Run(const std::function<void()> &aCall, bool aWholeMessages)
{
    Call call(*this);
    bool outermost = false;
    {
        std::lock_guard lock(Watcher::instance().mutex);
        outermost = m_state->calls == 1;
    }
    if (!(aWholeMessages ? OnServer() : MayWait())) {
        aCall();
        return;
    }
    KelWaitFor(
        [&aCall, outermost, state = m_state] {
            // A stop asked for the call before reaches the engine first (a late one would stop this).
            if (outermost) {
                std::unique_lock lock(state->stopMutex);
                state->stopDone.wait(lock, [&] { return state->stopping == 0; });
            }
            aCall();
        },
        [state = m_state] { stop(state); });
}

void SqlStallWatch::RunLocal(const std::function<void()> &aCall)
{
    Call call(*this);
    KelWaitFor(aCall, [state = m_state] { stopLocal(*state); });
}

void SqlStallWatch::StopLocal()
{
    stopLocal(*m_state);
}

void SqlStallWatch::stopLocal(State &aState)
{
    std::function<bool()> stopper;
    {
        std::lock_guard lock(Watcher::instance().mutex);
        stopper = aState.stopper;
    }
    // Noted first: the call may end with the engine's answer to it at once.
    if (stopper) {
        aState.stopAsked = true;
        stopper();
    }
}

void SqlStallWatch::stop(const std::shared_ptr<State> &aState)
{
    std::function<bool()> stopper;
    {
        std::lock_guard lock(Watcher::instance().mutex);
        if (aState->phase == State::Watching && aState->calls > 0 && aState->stopper) {
            stopper = aState->stopper;
            aState->stopDeadline = Clock::now() + std::chrono::milliseconds(StopAnswerMs);
            aState->beforeStop.clear();
            for (const Socket &s : tcpSockets())
                aState->beforeStop.insert(s.inode);
            aState->stopPending = true;
            aState->stopAsked = true;
        }
    }
    if (!stopper) {
        cut(*aState);
        return;
    }
    unsigned session = 0;
    {
        std::lock_guard lock(aState->stopMutex);
        ++aState->stopping;
        session = aState->session;
    }
    // Asking may wait itself (a connection of its own to the server): never on the main thread.
    std::thread([aState, stopper, session] {
        bool asked = false;
        try {
            asked = stopper();
        } catch (...) {
        }
        std::lock_guard lock(aState->stopMutex);
        if (aState->session != session)
            return; // the connection was opened again meanwhile
        if (!asked)
            cut(*aState);
        --aState->stopping;
        aState->stopDone.notify_all();
    }).detach();
}

bool SqlStallWatch::MayWait() const
{
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(Watcher::instance().mutex);
        if (m_state->phase == State::Opening)
            return true;
        if (m_state->phase != State::Watching)
            return false;
        for (const Socket &s : m_state->sockets)
            fds.push_back({s.fd, POLLIN, 0});
    }
    // Bytes already here on every socket: the call reads them at once (a stall after them still
    // ends by the limits).
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0)
        return true;
    for (const pollfd &fd : fds)
        if (!(fd.revents & POLLIN))
            return true;
    return false;
}

bool SqlStallWatch::OnServer() const
{
    std::lock_guard lock(Watcher::instance().mutex);
    return m_state->phase == State::Opening || m_state->phase == State::Watching;
}

void SqlStallWatch::Cut()
{
    cut(*m_state);
}

void SqlStallWatch::cut(State &aState)
{
    std::lock_guard lock(Watcher::instance().mutex);
    cutLocked(aState);
}

bool SqlStallWatch::WasCut() const
{
    return m_state->cut;
}
