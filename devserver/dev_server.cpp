// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/dev_server.h"

#include "devserver/net_address.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/epoll.h>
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
// Time for password hashes (log-in, creation, password change) in one loop turn, over all
// connections: an interactive-strength hash takes a good fraction of a second by design, so a
// turn then does one; light hashes (tests) go many to a turn, and so share one commit.
constexpr auto kHashTimePerTurn = std::chrono::milliseconds(20);
constexpr auto kAcceptPause = std::chrono::milliseconds(250);
constexpr int kEventsPerWait = 256;

// Tags of the descriptors that are not connections; connections are tagged with their id,
// which counts up from 1.
constexpr std::uint64_t kFixedTag = ~std::uint64_t{0} - 16;
constexpr std::uint64_t kStopTag = kFixedTag;
constexpr std::uint64_t kListenTag = kFixedTag + 1;
constexpr std::uint64_t kUdpTag = kFixedTag + 2; // + 0 .. 3, in the order of udpSockets()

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
                   m_stopPipe[0], m_stopPipe[1], m_epoll})
        if (fd >= 0)
            close(fd);
}

bool DevServer::watch(int op, int fd, std::uint64_t tag, std::uint32_t events)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    return epoll_ctl(m_epoll, op, fd, &ev) == 0;
}

bool DevServer::start(std::string& error)
{
    if (pipe2(m_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        error = std::string("epoll: ") + std::strerror(errno);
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
    bool watched = watch(EPOLL_CTL_ADD, m_stopPipe[0], kStopTag, EPOLLIN);
    const int udp[] = {m_udpFirst, m_udpSecond, m_udpChangePort, m_udpChangeAddr};
    for (std::uint64_t i = 0; i < 4; ++i)
        watched = watched && watch(EPOLL_CTL_ADD, udp[i], kUdpTag + i, EPOLLIN);
    if (!watched) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    watchListener(true);
    m_ports = {HostPort(m_config.tcp), HostPort(m_config.udpFirst), HostPort(m_config.udpSecond),
               HostPort(m_config.udpChangePort), HostPort(m_config.udpChangeAddr)};
    logInfo("command link on " + ToString(m_config.tcp) + "; UDP first " +
            ToString(m_config.udpFirst) + ", second " + ToString(m_config.udpSecond) +
            ", change-port " + ToString(m_config.udpChangePort) + ", change-address " +
            ToString(m_config.udpChangeAddr) + "; accounts in " + m_config.database);
    return m_config.portFile.empty() || writePortFile(error);
}

void DevServer::watchListener(bool on)
{
    if (on == m_listenWatched)
        return;
    if (watch(on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_listen, kListenTag, EPOLLIN))
        m_listenWatched = on;
    else
        logWarn(std::string("epoll on the listener: ") + std::strerror(errno));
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
    epoll_event events[kEventsPerWait];
    const int udp[] = {m_udpFirst, m_udpSecond, m_udpChangePort, m_udpChangeAddr};
    while (true) {
        const auto now = Clock::now();
        if (!m_listenWatched && now >= m_acceptPausedUntil)
            watchListener(true);
        int timeout = 1000;
        if (!m_backlog.empty())
            timeout = 0;
        else if (!m_listenWatched)
            timeout = std::min<int>(
                timeout, static_cast<int>(
                             std::chrono::ceil<std::chrono::milliseconds>(m_acceptPausedUntil - now)
                                 .count()));
        const int n = epoll_wait(m_epoll, events, kEventsPerWait, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            logWarn(std::string("epoll_wait: ") + std::strerror(errno));
            return false;
        }
        ++m_turn;
        m_work.clear();
        // Work the last turn left goes ahead of new input.
        for (std::uint64_t id : m_backlog)
            if (Session* s = find(id))
                list(*s, 0);
        m_backlog.clear();
        for (int i = 0; i < n; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kStopTag) {
                logInfo("stopping");
                return true;
            }
            if (tag == kListenTag)
                accept();
            else if (tag >= kUdpTag && tag < kUdpTag + 4)
                receiveDatagrams(udp[tag - kUdpTag]);
            else if (Session* s = find(tag))
                list(*s, events[i].events);
        }
        m_hashTime = {};
        for (Session* s : m_work) {
            if (!s->closing && (s->ready & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                readFrom(*s);
            if (!s->closing)
                serve(*s);
            if (!s->closing && (s->ready & EPOLLOUT))
                flush(*s);
            if (!s->closing && s->backlog)
                (s->hashed ? m_backlogHashed : m_backlog).push_back(s->id);
            // Replies queued now leave at the turn's end, which watches for what is left.
            if (!s->flushDue)
                updateInterest(*s);
        }
        // Who had to wait for the hashing budget is served before who spent it.
        m_backlog.insert(m_backlog.end(), m_backlogHashed.begin(), m_backlogHashed.end());
        m_backlogHashed.clear();
        endTurn();
        dropSilent();
        reap();
        expire();
    }
}

DevServer::Session* DevServer::find(std::uint64_t id)
{
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void DevServer::list(Session& s, std::uint32_t events)
{
    if (s.closing)
        return;
    if (s.listedTurn != m_turn) {
        s.listedTurn = m_turn;
        s.ready = 0;
        s.hashed = false;
        m_work.push_back(&s);
    }
    s.ready |= events;
}

void DevServer::updateInterest(Session& s)
{
    if (s.closing)
        return;
    // Input past the bound waits until it has been served; output is watched only while some
    // is queued.
    const std::uint32_t want =
        (s.decoder.pending() < kMaxBufferedInput ? EPOLLIN : 0u) | (s.out.empty() ? 0u : EPOLLOUT);
    if (want == s.watched)
        return;
    if (!watch(EPOLL_CTL_MOD, s.fd, s.id, want))
        return drop(s, std::strerror(errno));
    s.watched = want;
}

void DevServer::endTurn()
{
    // The turn's account writes are made lasting in one commit before any reply leaves, so
    // no client is told of an account that a failed write lost.
    if (!m_accounts->commit()) {
        logWarn("the account database could not be written; this turn's changes are undone");
        for (std::uint64_t id : m_writers)
            if (Session* s = find(id))
                drop(*s, "the account database could not be written");
    }
    m_writers.clear();
    for (Session* s : m_flushDue) {
        s->flushDue = false;
        if (!s->closing) {
            flush(*s);
            updateInterest(*s);
        }
    }
    m_flushDue.clear();
}

bool DevServer::admit(const sockaddr_in& peer) const
{
    if (m_sessions.size() >= m_config.maxConnections)
        return false;
    auto it = m_perAddress.find(peer.sin_addr.s_addr);
    return it == m_perAddress.end() || it->second < m_config.maxConnectionsPerAddress;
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
            // listener stays readable: watching it meanwhile would spin. Clients are refused
            // meanwhile by the backlog, and served again once something is closed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                logWarn(std::string("accept: ") + std::strerror(errno) + "; pausing");
                m_acceptPausedUntil = Clock::now() + kAcceptPause;
                watchListener(false);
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
        s->watched = EPOLLIN;
        if (!watch(EPOLL_CTL_ADD, fd, s->id, s->watched)) {
            logWarn(std::string("epoll on a connection: ") + std::strerror(errno));
            close(fd);
            continue;
        }
        ++m_perAddress[peer.sin_addr.s_addr];
        m_silent.emplace_back(s->opened, s->id);
        logInfo("connection " + std::to_string(s->id) + " from " + ToString(peer));
        m_sessions.emplace(s->id, std::move(s));
        // Connections that are gone or have sent a frame stay listed until their time is up;
        // once they outnumber the open ones they are left out, so that a stream of short
        // connections cannot grow the list.
        if (m_silent.size() > 2 * m_sessions.size() + 64)
            std::erase_if(m_silent, [this](const auto& entry) {
                const Session* listed = find(entry.second);
                return !listed || listed->closing || listed->completedFrame;
            });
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

void DevServer::serve(Session& s)
{
    s.backlog = false;
    for (int served = 0; !s.closing; ++served) {
        if (!s.held)
            s.held = s.decoder.next();
        if (!s.held)
            break;
        s.completedFrame = true;
        const bool hashes = hashesAPassword(*s.held);
        // The first hash of a turn is always done, so a slow one cannot stall the server.
        if (served == kFramesPerTurn || (hashes && m_hashTime >= kHashTimePerTurn)) {
            s.backlog = true;
            return;
        }
        const Frame frame = std::move(*s.held);
        s.held.reset();
        const auto started = hashes ? Clock::now() : Clock::time_point{};
        onFrame(s, frame);
        if (hashes) {
            m_hashTime += Clock::now() - started;
            s.hashed = true;
        }
    }
    if (!s.closing && s.decoder.failed())
        drop(s,
             s.decoder.error() == FrameError::BodyTooLarge ? "frame too large" : "bad frame head");
}

void DevServer::dropSilent()
{
    const auto now = Clock::now();
    while (!m_silent.empty() && now - m_silent.front().first > m_config.firstFrameTimeout) {
        Session* s = find(m_silent.front().second);
        m_silent.pop_front();
        if (s && !s->closing && !s->completedFrame)
            drop(*s, "no complete frame in time");
    }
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
    s.out.push(std::move(*frame));
    if (!s.flushDue) {
        s.flushDue = true;
        m_flushDue.push_back(&s);
    }
}

void DevServer::flush(Session& s)
{
    if (!s.out.writeTo(s.fd))
        drop(s, std::strerror(errno));
}

void DevServer::drop(Session& s, const char* reason)
{
    if (s.closing)
        return;
    s.closing = true;
    m_closing.push_back(s.id);
    leaveHosts(s);
    if (auto it = m_perAddress.find(s.peer.sin_addr.s_addr);
        it != m_perAddress.end() && --it->second == 0)
        m_perAddress.erase(it);
    std::string who = "connection " + std::to_string(s.id);
    if (s.number != 0)
        who += " (" + s.profile.userId + ")";
    logInfo(who + " dropped: " + reason);
}

void DevServer::reap()
{
    for (std::uint64_t id : m_closing) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            continue;
        Session& s = *it->second;
        if (s.number != 0) {
            auto found = m_byNumber.find(s.number);
            if (found != m_byNumber.end() && found->second == &s) {
                m_byNumber.erase(found);
                m_numberById.erase(s.profile.userId);
            }
        }
        close(s.fd);
        m_sessions.erase(it);
    }
    m_closing.clear();
}

void DevServer::enterHosts(Session& s)
{
    if (s.hostsCounted)
        return;
    s.hostsCounted = true;
    s.countedHosts[0] = s.peer.sin_addr.s_addr;
    s.countedHosts[1] = s.udpFirst ? s.udpFirst->sin_addr.s_addr : s.countedHosts[0];
    for (std::uint32_t host : s.countedHosts)
        ++m_loggedInHosts[host];
}

void DevServer::leaveHosts(Session& s)
{
    if (!s.hostsCounted)
        return;
    s.hostsCounted = false;
    for (std::uint32_t host : s.countedHosts)
        if (auto it = m_loggedInHosts.find(host); it != m_loggedInHosts.end() && --it->second == 0)
            m_loggedInHosts.erase(it);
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
