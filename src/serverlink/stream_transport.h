// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <span>

namespace norvelo {

// The byte stream under the command link. The framing and the commands sit above it, so an
// encrypted stream can take its place without touching them. Callbacks run on the reactor
// thread; write() may be called from any thread and never blocks.
class StreamTransport {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onConnected() = 0;
        virtual void onConnectFailed() = 0;
        virtual void onData(std::span<const std::uint8_t> data) = 0;
        // The stream ended: closed by the peer, an error, or a write that could not be kept.
        // Not called after close().
        virtual void onClosed() = 0;
    };

    virtual ~StreamTransport() = default;
    // Starts connecting; false when the attempt could not even start.
    virtual bool connect(const sockaddr_in& to, Handler& handler) = 0;
    // Queues bytes for the stream; false when there is no stream.
    virtual bool write(std::span<const std::uint8_t> data) = 0;
    // Ends the stream at once, without a callback.
    virtual void close() = 0;
    // Stops and resumes delivering data, for while a handler waits on the user.
    virtual void pauseReading(bool paused) = 0;
};

} // namespace norvelo
