// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/tcp_transport.h"

#include "platform/log.h"
#include "platform/udp_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo {

// Runs one TCP connection at a time on the reactor. connect() makes a Stream and watches its
// socket for writability; onWritable settles the attempt, swaps the write watch for a read watch
// and tells the handler. From then on onReadable passes data up, and flush drains what write() had
// to queue. Callbacks hold the Stream by shared_ptr, so a late one can still read its closed flag.
// fail() ends a stream with a callback to the handler, close() without one.
struct TcpTransport::Stream {
    int fd = -1;
    Handler* handler = nullptr;
    bool connected = false;
    bool closed = false;
    bool paused = false;
    bool flushPosted = false;
    std::vector<std::uint8_t> queue;
    Reactor::Id readWatch = 0;
    Reactor::Id writeWatch = 0;
    Reactor::Id timer = 0;
};

TcpTransport::TcpTransport(Reactor& reactor, std::chrono::milliseconds connectTimeout)
    : m_reactor(reactor)
    , m_connectTimeout(connectTimeout)
{}

TcpTransport::~TcpTransport()
{
    close();
}

bool TcpTransport::connect(const sockaddr_in& to, Handler& handler)
{
    // An earlier stream is dropped without a callback, so there is one current stream at most.
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Log(LogLevel::Error, "link",
            std::string("cannot create a socket: ") + std::strerror(errno));
        return false;
    }
    // Turns off Nagle's algorithm, so a small command does not wait for earlier bytes to be
    // acknowledged.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A non-blocking connect normally returns -1 with EINPROGRESS, which means the attempt is
    // under way; another error is final.
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
                         errno != EINPROGRESS;
    auto s = std::make_shared<Stream>();
    s->fd = fd;
    s->handler = &handler;
    {
        std::lock_guard lock(m_mutex);
        m_stream = s;
    }
    if (refused) {
        // A refusal known at once (a server that is not running on this host) is reported like
        // one that arrives later: the attempt did start.
        Log(LogLevel::Debug, "link",
            "cannot connect to " + FormatAddress(to) + ": " + std::strerror(errno));
        // Goes through the reactor like a late failure. If close() comes first, fail() finds the
        // stream closed and stays silent.
        m_reactor.post([this, s] { fail(s, true); });
        return true;
    }
    // The socket turns writable when the attempt is decided, for good or bad; onWritable asks
    // which.
    s->writeWatch = m_reactor.watchWrite(fd, [this, s] { onWritable(s); });
    s->timer = m_reactor.singleShot(m_connectTimeout, [this, s] {
        // The timer has fired, so its id is cleared before fail() could cancel it.
        s->timer = 0;
        if (!s->connected && !s->closed)
            fail(s, true);
    });
    return true;
}

void TcpTransport::onWritable(const std::shared_ptr<Stream>& s)
{
    if (s->closed)
        return;
    if (!s->connected) {
        int err = 0;
        socklen_t len = sizeof err;
        // SO_ERROR holds the result of the finished attempt: 0 for a connection, otherwise the
        // errno value, such as ECONNREFUSED.
        getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            fail(s, true);
            return;
        }
        s->connected = true;
        if (s->timer) {
            m_reactor.cancelTimer(s->timer);
            s->timer = 0;
        }
        // A connected socket is writable most of the time, so a kept watch would fire without
        // need. flush() sets it again when the socket is full.
        m_reactor.unwatch(s->writeWatch);
        s->writeWatch = 0;
        s->readWatch = m_reactor.watchRead(s->fd, [this, s] { onReadable(s); });
        s->handler->onConnected();
        flush(s);
        return;
    }
    flush(s);
}

void TcpTransport::flush(const std::shared_ptr<Stream>& s)
{
    bool broken = false;
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the lock, so a write() that queues after this flush can post another.
        s->flushPosted = false;
        while (!s->queue.empty() && !s->closed) {
            const ssize_t n = ::send(s->fd, s->queue.data(), s->queue.size(), MSG_NOSIGNAL);
            if (n > 0) {
                // A send may take only a part: of 1000 queued bytes with 600 sent, 400 move to the
                // front for the next round.
                s->queue.erase(s->queue.begin(), s->queue.begin() + n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                more = true;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                broken = true;
            break;
        }
    }
    // fail() locks m_mutex itself and the mutex is not recursive, so it is called after the locked
    // block.
    if (broken) {
        fail(s, false);
        return;
    }
    if (more && s->writeWatch == 0)
        s->writeWatch = m_reactor.watchWrite(s->fd, [this, s] { onWritable(s); });
    else if (!more && s->writeWatch != 0 && s->connected) {
        m_reactor.unwatch(s->writeWatch);
        s->writeWatch = 0;
    }
}

bool TcpTransport::write(std::span<const std::uint8_t> data)
{
    std::shared_ptr<Stream> s;
    bool overflow = false;
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        s = m_stream;
        if (!s || s->closed)
            return false;
        std::size_t done = 0;
        // Straight to the socket when nothing is waiting before us; the rest keeps its order.
        if (s->connected && s->queue.empty()) {
            // A failed send is not judged here: done stays 0, the bytes are queued, and flush()
            // meets the error on the reactor thread.
            const ssize_t n = ::send(s->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done = static_cast<std::size_t>(n);
        }
        if (done < data.size()) {
            // The bound covers the waiting bytes plus the unsent rest: 60000 queued and 6000 more
            // make 66000, above 65536, so none of the rest is queued.
            if (s->queue.size() + (data.size() - done) > kMaxQueued)
                overflow = true;
            else {
                s->queue.insert(s->queue.end(), data.begin() + static_cast<std::ptrdiff_t>(done),
                                data.end());
                // Before the connection stands nothing is posted, since onWritable flushes once it
                // does. The flag keeps a burst of writes to one pending flush.
                if (s->connected && !s->flushPosted) {
                    s->flushPosted = true;
                    post = true;
                }
            }
        }
    }
    if (overflow) {
        // Watches and handler calls belong to the reactor thread, and write() may run on another.
        m_reactor.post([this, s] { fail(s, false); });
        return false;
    }
    if (post)
        m_reactor.post([this, s] { flush(s); });
    return true;
}

void TcpTransport::onReadable(const std::shared_ptr<Stream>& s)
{
    std::uint8_t buffer[16384];
    // At most four reads, 64 KiB, per call, so a busy stream does not hold up the reactor. Both
    // flags are tested each round because onData may close or pause the stream.
    for (int round = 0; round < 4 && !s->closed && !s->paused; ++round) {
        const ssize_t n = ::recv(s->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            s->handler->onData(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // A result of 0 means the peer has ended its side; it closes the stream just as an error
        // does.
        fail(s, false);
        return;
    }
}

void TcpTransport::fail(const std::shared_ptr<Stream>& s, bool connecting)
{
    if (s->closed)
        return;
    Handler* handler = s->handler;
    {
        // Only the current stream is cleared, so the late failure of an old one leaves its
        // successor in place.
        std::lock_guard lock(m_mutex);
        if (m_stream == s)
            m_stream.reset();
    }
    // Close first: the handler may start a new stream at once.
    if (s->readWatch)
        m_reactor.unwatch(s->readWatch);
    if (s->writeWatch)
        m_reactor.unwatch(s->writeWatch);
    if (s->timer)
        m_reactor.cancelTimer(s->timer);
    {
        // write() sends under this lock after testing closed, so it cannot use a descriptor number
        // that was closed and given out again.
        std::lock_guard lock(m_mutex);
        s->closed = true;
        ::close(s->fd);
        s->fd = -1;
    }
    if (connecting)
        handler->onConnectFailed();
    else
        handler->onClosed();
}

void TcpTransport::close()
{
    std::shared_ptr<Stream> s;
    {
        // Once swapped out, the stream is gone for write(), which then returns false.
        std::lock_guard lock(m_mutex);
        s.swap(m_stream);
    }
    if (!s || s->closed)
        return;
    {
        std::lock_guard lock(m_mutex);
        s->closed = true;
    }
    // The watches belong to the reactor thread; the descriptor is closed only once they are gone.
    Reactor& reactor = m_reactor;
    // Captures the reactor and the Stream but not this, so a posted finish can run after the
    // transport is destroyed. The reactor must outlive it.
    auto finish = [&reactor, s] {
        if (s->readWatch)
            reactor.unwatch(s->readWatch);
        if (s->writeWatch)
            reactor.unwatch(s->writeWatch);
        if (s->timer)
            reactor.cancelTimer(s->timer);
        ::close(s->fd);
        s->fd = -1;
    };
    if (m_reactor.isReactorThread())
        finish();
    else
        m_reactor.post(finish);
}

void TcpTransport::pauseReading(bool paused)
{
    std::shared_ptr<Stream> s;
    {
        std::lock_guard lock(m_mutex);
        s = m_stream;
    }
    if (!s || s->closed || !s->connected)
        return;
    // Also ends the read loop when onData itself pauses. Without the read watch, unread bytes wait
    // in the kernel's buffer.
    s->paused = paused;
    if (paused && s->readWatch) {
        m_reactor.unwatch(s->readWatch);
        s->readWatch = 0;
    } else if (!paused && !s->readWatch) {
        s->readWatch = m_reactor.watchRead(s->fd, [this, s] { onReadable(s); });
    }
}

} // namespace norvelo
