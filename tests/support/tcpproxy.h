// A loopback TCP proxy for tests: forwards every connection it accepts to a server and can be
// told to stop forwarding, as a stalled network path does (the sockets stay open, no byte moves).
#pragma once

#include "keltest.h"
#include <QElapsedTimer>
#include <QProcess>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TcpProxy
{
public:
    explicit TcpProxy(int aTargetPort) : m_target(aTargetPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t length = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &length);
        Port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TcpProxy()
    {
        m_quit = true;
        m_thread.join();
        ::close(m_listen);
        for (const Pair &p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // From now on no byte is forwarded and no connection is accepted; nothing is closed.
    void Stall() { m_stalled = true; }
    void Resume() { m_stalled = false; }

    int Port = 0;

private:
    void run()
    {
        while (!m_quit) {
            if (m_stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair &p : m_pairs) {
                // A side that ended is no longer polled (poll skips negative descriptors).
                fds.push_back({p.clientDone ? -1 : p.client, POLLIN, 0});
                fds.push_back({p.serverDone ? -1 : p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size() && !m_stalled; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Pair &pair = m_pairs[(i - 1) / 2];
                const bool fromClient = i % 2 == 1;
                const int from = fromClient ? pair.client : pair.server;
                const int to = fromClient ? pair.server : pair.client;
                char buffer[65536];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n <= 0) {
                    ::shutdown(to, SHUT_WR);
                    (fromClient ? pair.clientDone : pair.serverDone) = true;
                    continue;
                }
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(to, buffer + done, size_t(n - done));
                    if (w <= 0)
                        break;
                    done += w;
                }
            }
        }
    }
    void accept()
    {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_target));
        if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        m_pairs.push_back({client, server});
    }

    int m_target;
    int m_listen = -1;
    struct Pair {
        int client;
        int server;
        bool clientDone = false;
        bool serverDone = false;
    };
    std::vector<Pair> m_pairs;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_stalled{false};
};

// The same proxy in a process of its own (tcpproxy.py): its sockets are not the test process's,
// so that a connection's watch of its sockets sees only the connection's own, as with a real path.
class TcpProxyProcess
{
public:
    explicit TcpProxyProcess(int aTargetPort)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            QStringLiteral("python3"),
            {kelSourceRoot() + QStringLiteral("/tests/support/tcpproxy.py"), QString::number(aTargetPort)});
        const QByteArray line = readLine();
        Port = line.trimmed().toInt();
    }
    ~TcpProxyProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    TcpProxyProcess(const TcpProxyProcess &) = delete;
    TcpProxyProcess &operator=(const TcpProxyProcess &) = delete;

    void Stall() { command("stall"); }
    void Resume() { command("resume"); }
    void StallInsideNext() { command("inside"); }
    // Stalls as the client sends bytes holding aText (one line, no spaces at its ends); those
    // bytes are not forwarded.
    void StallOnClientText(const QByteArray &aText)
    {
        m_held = false;
        command("hold " + aText);
    }
    // Whether the stall of the last StallOnClientText came; does not wait.
    bool HeldYet()
    {
        while (!m_held && m_process.canReadLine())
            note(m_process.readLine().trimmed());
        return m_held;
    }
    // Waits (bounded) until the bytes of StallInsideNext went to the client; false when they did not.
    bool WaitStalledInside()
    {
        while (!m_insideDone) {
            const QByteArray line = readLine();
            if (line.isEmpty())
                return false;
            m_insideDone = line.trimmed() == "inside-done";
        }
        return true;
    }

    int Port = 0;

private:
    void command(const QByteArray &aCommand)
    {
        m_process.write(aCommand + '\n');
        m_process.waitForBytesWritten(10000);
        for (;;) {
            const QByteArray line = readLine().trimmed();
            note(line);
            if (line.isEmpty() || line == "ok")
                return;
        }
    }
    // A line the proxy printed of its own.
    void note(const QByteArray &aLine)
    {
        if (aLine == "inside-done")
            m_insideDone = true;
        if (aLine == "held")
            m_held = true;
    }
    // A line of the proxy's output; empty when none came within a generous bound.
    QByteArray readLine()
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || t.elapsed() > 30000)
                return {};
            m_process.waitForReadyRead(100);
        }
        return m_process.readLine();
    }

    QProcess m_process;
    bool m_insideDone = false;
    bool m_held = false;
};
