// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/frame_codec.h"
#include "protocol/server_commands.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo::netlab {

// The command link: a blocking TCP stream read on a thread of its own.
class CommandLink {
public:
    // The order matters. The shutdown wakes a reader that is blocked in recv, the join waits until
    // it has left, and only then is the descriptor closed; closed earlier, its number could be
    // reused while the reader still uses it.
    ~CommandLink()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Call it before start and send, which use m_fd without checking it. After a failed connect
    // the socket stays open until the destructor closes it.
    bool connect(const sockaddr_in& to)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd >= 0
            && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    void send(std::uint16_t command, const std::vector<std::uint8_t>& body)
    {
        const auto frame = EncodeFrame(command, body);
        // A body that is too long for a frame is dropped without a word to the caller.
        if (!frame)
            return;
        // Held until the whole frame is out, so that frames sent from two threads do not mix.
        std::lock_guard lock(m_sendMutex);
        std::size_t done = 0;
        while (done < frame->size()) {
            // The kernel may take only part of the frame, hence the loop. Without MSG_NOSIGNAL,
            // writing to a closed connection would raise SIGPIPE and end the process.
            const auto n = ::send(m_fd, frame->data() + done, frame->size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    template <typename T>
    void send(const T& message)
    {
        send(ToWord(T::kCommand), Encode(message));
    }
    // Call it once, after connect. onFrame runs on the reader thread, so it must guard what it
    // shares and must not destroy this object, whose destructor joins that thread.
    void start(std::function<void(const Frame&)> onFrame)
    {
        m_reader = std::thread([this, onFrame = std::move(onFrame)] {
            std::vector<std::uint8_t> buffer(4096);
            for (;;) {
                const auto n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    closed = true;
                    return;
                }
                m_decoder.feed({buffer.data(), static_cast<std::size_t>(n)});
                // One read may bring several frames or only part of one, so the decoder is emptied
                // before the next read.
                while (auto frame = m_decoder.next())
                    onFrame(*frame);
                if (m_decoder.failed()) {
                    closed = true;
                    return;
                }
            }
        });
    }
    // Set by the reader when the stream ends, a read fails or the decoder gives up; it is not set
    // back.
    std::atomic<bool> closed{false};

private:
    int m_fd = -1;
    std::mutex m_sendMutex;
    std::thread m_reader;
    FrameDecoder m_decoder;
};

} // namespace norvelo::netlab
