// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/reactor.h"
#include "serverlink/stream_transport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace norvelo {

// A non-blocking TCP stream on the reactor. Writes go straight to the socket when it takes
// them and are queued otherwise; a queue beyond its bound counts as a lost stream.
class TcpTransport final : public StreamTransport {
public:
    static constexpr std::size_t kMaxQueued = 64 * 1024;

    explicit TcpTransport(Reactor& reactor,
                          std::chrono::milliseconds connectTimeout = std::chrono::seconds(10));
    ~TcpTransport() override;

    bool connect(const sockaddr_in& to, Handler& handler) override;
    bool write(std::span<const std::uint8_t> data) override;
    void close() override;
    void pauseReading(bool paused) override;

private:
    // Shared with callbacks posted to the reactor, which may outlive a stream.
    struct Stream;

    void onWritable(const std::shared_ptr<Stream>& s);
    void onReadable(const std::shared_ptr<Stream>& s);
    void fail(const std::shared_ptr<Stream>& s, bool connecting);
    void flush(const std::shared_ptr<Stream>& s);

    Reactor& m_reactor;
    std::chrono::milliseconds m_connectTimeout;
    std::mutex m_mutex; // guards m_stream and each stream's fd and queue
    std::shared_ptr<Stream> m_stream;
};

} // namespace norvelo
