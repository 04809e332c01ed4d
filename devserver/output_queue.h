// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The output of one connection, frame by frame. Frames are queued whole and handed to the
// socket many at a time; what the socket has taken is dropped without moving what follows it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace norvelo::devserver {

class OutputQueue {
public:
    void push(std::vector<std::uint8_t> frame);
    // Bytes queued and not yet taken by the socket.
    std::size_t size() const { return m_bytes; }
    bool empty() const { return m_bytes == 0; }

    // Writes as much as the socket takes without blocking. False on a socket error (errno
    // tells which); a full socket is not one.
    bool writeTo(int fd);

private:
    std::deque<std::vector<std::uint8_t>> m_frames;
    std::size_t m_sent = 0; // of the first frame
    std::size_t m_bytes = 0;
};

} // namespace norvelo::devserver
