// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/dev_server.h"

#include "devserver/net_address.h"
#include "platform/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo::devserver {

namespace {

constexpr std::size_t kMaxQueuedOutput = 1 << 20; // a client that reads nothing is dropped
constexpr std::size_t kDatagramBuffer = 8192;
// Input read ahead of serving; past this a connection is not read until it has been served.
constexpr std::size_t kMaxBufferedInput = 256 * 1024;
// Frames served per connection in one loop turn, so that a pipelining client shares the loop.
constexpr int kFramesPerTurn = 8;
// Password hashes (log-in, creation, password change) done in one loop turn, over all
// connections: each takes a good fraction of a second by design.
constexpr int kHashesPerTurn = 2;
constexpr auto kAcceptPause = std::chrono::milliseconds(250);

bool hashesAPassword(const Frame& f)
{
    switch (static_cast<ServerCommand>(f.command)) {
    case ServerCommand::CmdCreateAccount:
    case ServerCommand::CmdLogin:
    case ServerCommand::CmdChangePassword:
        return true;
    default:
        return false;
    }
}

void logInfo(const std::string& m)
{
    Log(LogLevel::Info, "devserver", m);
}
void logWarn(const std::string& m)
{
    Log(LogLevel::Warning, "devserver", m);
}

int bindSocket(int type, sockaddr_in& address, std::string& error, const char* what)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (type == SOCK_STREAM) {
        // Restarting the server must not wait for old connections to time out. (UDP sockets
        // never get this, so a second server on the same port fails loudly.)
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("cannot bind the ") + what + " at " + ToString(address) + ": " +
                std::strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    return fd;
}

} // namespace

DevServer::DevServer(DevServerConfig config)
    : m_config(std::move(config))
{}

DevServer::~DevServer()
{
    for (auto& [id, s] : m_sessions)
        close(s->fd);
    for (int fd : {m_listen, m_udpFirst, m_udpSecond, m_udpChangePort, m_udpChangeAddr,
                   m_stopPipe[0], m_stopPipe[1]})
        if (fd >= 0)
            close(fd);
}

bool DevServer::start(std::string& error)
{
    if (pipe2(m_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    m_accounts = AccountStore::open(m_config.database, m_config.hashStrength, error);
    if (!m_accounts)
        return false;
    if (m_config.sampleAccounts > 0)
        Log(LogLevel::Info, "devserver",
            std::to_string(m_accounts->addSampleAccounts(m_config.sampleAccounts)) +
                " sample accounts added");
    m_listen = bindSocket(SOCK_STREAM, m_config.tcp, error, "command link");
    if (m_listen < 0)
        return false;
    if (listen(m_listen, 64) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return false;
    }
    m_udpFirst = bindSocket(SOCK_DGRAM, m_config.udpFirst, error, "first UDP address");
    if (m_udpFirst < 0)
        return false;
    m_udpSecond = bindSocket(SOCK_DGRAM, m_config.udpSecond, error, "second UDP address");
    if (m_udpSecond < 0)
        return false;
    m_udpChangePort = bindSocket(SOCK_DGRAM, m_config.udpChangePort, error, "change-port socket");
    if (m_udpChangePort < 0)
        return false;
    m_udpChangeAddr =
        bindSocket(SOCK_DGRAM, m_config.udpChangeAddr, error, "change-address socket");
    if (m_udpChangeAddr < 0)
        return false;
    m_ports = {HostPort(m_config.tcp), HostPort(m_config.udpFirst), HostPort(m_config.udpSecond),
               HostPort(m_config.udpChangePort), HostPort(m_config.udpChangeAddr)};
    logInfo("command link on " + ToString(m_config.tcp) + "; UDP first " +
            ToString(m_config.udpFirst) + ", second " + ToString(m_config.udpSecond) +
            ", change-port " + ToString(m_config.udpChangePort) + ", change-address " +
            ToString(m_config.udpChangeAddr) + "; accounts in " + m_config.database);
    return m_config.portFile.empty() || writePortFile(error);
}

bool DevServer::writePortFile(std::string& error) const
{
    // Written whole under a temporary name, so a reader never sees half a file.
    const std::string temp = m_config.portFile + ".tmp";
    {
        std::ofstream f(temp, std::ios::trunc);
        f << "tcp=" << m_ports.tcp << "\nudp1=" << m_ports.udpFirst
          << "\nudp2=" << m_ports.udpSecond << "\nchange-port=" << m_ports.udpChangePort
          << "\nchange-address=" << m_ports.udpChangeAddr << "\n";
        if (!f) {
            error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_config.portFile.c_str()) != 0) {
        error = "cannot rename " + temp + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void DevServer::stop()
{
    const char byte = 1;
    // A full pipe already holds a stop request, so a failed write loses nothing.
    if (m_stopPipe[1] >= 0 && write(m_stopPipe[1], &byte, 1) < 0) {
    }
}

bool DevServer::run()
{
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (true) {
        fds.clear();
        ids.clear();
        const auto now = Clock::now();
        const bool acceptPaused = now < m_acceptPausedUntil;
        for (int fd :
             {m_stopPipe[0], m_listen, m_udpFirst, m_udpSecond, m_udpChangePort, m_udpChangeAddr})
            fds.push_back({fd, POLLIN, 0});
        if (acceptPaused)
            fds[1].fd = -1; // poll skips it
        bool backlog = false;
        for (auto& [id, s] : m_sessions) {
            const bool readMore = s->decoder.pending() < kMaxBufferedInput;
            const short events =
                static_cast<short>((readMore ? POLLIN : 0) | (s->out.empty() ? 0 : POLLOUT));
            fds.push_back({s->fd, events, 0});
            ids.push_back(id);
            backlog = backlog || s->backlog;
        }
        int timeout = 1000;
        if (backlog)
            timeout = 0;
        else if (acceptPaused)
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(m_acceptPausedUntil - now).count());
        const int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            logWarn(std::string("poll: ") + std::strerror(errno));
            return false;
        }
        if (fds[0].revents & POLLIN) {
            logInfo("stopping");
            return true;
        }
        if (fds[1].revents & POLLIN)
            accept();
        for (std::size_t i = 2; i < 6; ++i)
            if (fds[i].revents & POLLIN)
                receiveDatagrams(fds[i].fd);
        // The turn starts at another connection each time, so that the hashing budget is
        // not always spent by the same one.
        int hashBudget = kHashesPerTurn;
        const std::size_t first = ids.empty() ? 0 : m_turn++ % ids.size();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const std::size_t i = (first + k) % ids.size();
            auto it = m_sessions.find(ids[i]);
            if (it == m_sessions.end())
                continue;
            Session& s = *it->second;
            const short rev = fds[6 + i].revents;
            if (!s.closing && (rev & (POLLIN | POLLHUP | POLLERR)))
                readFrom(s);
            if (!s.closing)
                serve(s, hashBudget);
            if (!s.closing && (rev & POLLOUT))
                flush(s);
        }
        dropSilent();
        reap();
        expire();
    }
}

bool DevServer::admit(const sockaddr_in& peer) const
{
    if (m_sessions.size() >= m_config.maxConnections)
        return false;
    std::size_t fromThere = 0;
    for (const auto& [id, s] : m_sessions)
        if (!s->closing && s->peer.sin_addr.s_addr == peer.sin_addr.s_addr)
            ++fromThere;
    return fromThere < m_config.maxConnectionsPerAddress;
}

void DevServer::accept()
{
    while (true) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory, the pending connection stays queued and the
            // listener stays readable: polling it again at once would spin. Clients are
            // refused meanwhile by the backlog, and served again once something is closed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                logWarn(std::string("accept: ") + std::strerror(errno) + "; pausing");
                m_acceptPausedUntil = Clock::now() + kAcceptPause;
            }
            return;
        }
        if (!admit(peer)) {
            Log(LogLevel::Debug, "devserver", "connection from " + ToString(peer) + " refused");
            close(fd);
            continue;
        }
        auto s = std::make_unique<Session>();
        s->fd = fd;
        s->id = m_nextSessionId++;
        s->peer = peer;
        s->opened = Clock::now();
        logInfo("connection " + std::to_string(s->id) + " from " + ToString(peer));
        m_sessions.emplace(s->id, std::move(s));
    }
}

void DevServer::readFrom(Session& s)
{
    std::uint8_t buf[65536];
    while (!s.closing && s.decoder.pending() < kMaxBufferedInput) {
        const ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n == 0) {
            drop(s, "closed by the client");
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            drop(s, std::strerror(errno));
            return;
        }
        s.decoder.feed(std::span(buf, static_cast<std::size_t>(n)));
    }
}

void DevServer::serve(Session& s, int& hashBudget)
{
    s.backlog = false;
    for (int served = 0; !s.closing; ++served) {
        if (!s.held)
            s.held = s.decoder.next();
        if (!s.held)
            break;
        s.completedFrame = true;
        if (served == kFramesPerTurn || (hashesAPassword(*s.held) && hashBudget == 0)) {
            s.backlog = true;
            return;
        }
        if (hashesAPassword(*s.held))
            --hashBudget;
        const Frame frame = std::move(*s.held);
        s.held.reset();
        onFrame(s, frame);
    }
    if (!s.closing && s.decoder.failed())
        drop(s,
             s.decoder.error() == FrameError::BodyTooLarge ? "frame too large" : "bad frame head");
}

void DevServer::dropSilent()
{
    const auto now = Clock::now();
    for (auto& [id, s] : m_sessions)
        if (!s->closing && !s->completedFrame && now - s->opened > m_config.firstFrameTimeout)
            drop(*s, "no complete frame in time");
}

void DevServer::send(Session& s, ServerCommand command, const std::vector<std::uint8_t>& body)
{
    if (s.closing)
        return;
    auto frame = EncodeFrame(ToWord(command), body);
    if (!frame)
        return;
    if (s.out.size() + frame->size() > kMaxQueuedOutput) {
        drop(s, "client does not read its replies");
        return;
    }
    s.out.insert(s.out.end(), frame->begin(), frame->end());
    flush(s);
}

void DevServer::flush(Session& s)
{
    while (!s.out.empty()) {
        const ssize_t n = ::send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            drop(s, std::strerror(errno));
            return;
        }
        s.out.erase(s.out.begin(), s.out.begin() + n);
    }
}

void DevServer::drop(Session& s, const char* reason)
{
    if (s.closing)
        return;
    s.closing = true;
    std::string who = "connection " + std::to_string(s.id);
    if (s.number != 0)
        who += " (" + s.profile.userId + ")";
    logInfo(who + " dropped: " + reason);
}

void DevServer::reap()
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        Session& s = *it->second;
        if (!s.closing) {
            ++it;
            continue;
        }
        if (s.number != 0) {
            auto found = m_byNumber.find(s.number);
            if (found != m_byNumber.end() && found->second == &s)
                m_byNumber.erase(found);
        }
        close(s.fd);
        it = m_sessions.erase(it);
    }
}

DevServer::Session* DevServer::online(std::uint32_t number)
{
    if (number == 0)
        return nullptr;
    auto it = m_byNumber.find(number);
    return it == m_byNumber.end() || it->second->closing ? nullptr : it->second;
}

void DevServer::receiveDatagrams(int fd)
{
    std::uint8_t buf[kDatagramBuffer];
    // A bounded batch per wake-up keeps the command link served under a datagram flood.
    for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        const std::span<const std::uint8_t> d(buf, static_cast<std::size_t>(n));
        if (const NatPersonality* p = personality(from); p && p->blocked)
            continue;
        if (fd == m_udpFirst)
            onFirstDatagram(d, from);
        else if (fd == m_udpSecond)
            onSecondDatagram(d, from);
        // The change-port and change-address sockets only answer; what reaches them is read
        // and dropped.
    }
}

void DevServer::sendDatagram(int fd, std::span<const std::uint8_t> d, const sockaddr_in& to)
{
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DevServer::expire()
{
    const auto now = Clock::now();
    if (now - m_lastExpiry < std::chrono::seconds(5))
        return;
    m_lastExpiry = now;
    std::erase_if(m_pendingRelays,
                  [&](const auto& e) { return now - e.second > std::chrono::seconds(30); });
    // Relayed links send keep-alives every few seconds; echoes come at least every 15 minutes.
    std::erase_if(m_secondPeers,
                  [&](const auto& e) { return now - e.second > std::chrono::minutes(5); });
    std::erase_if(m_echoSources,
                  [&](const auto& e) { return now - e.second > std::chrono::minutes(20); });
}

} // namespace norvelo::devserver
