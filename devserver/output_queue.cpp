// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/output_queue.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace norvelo::devserver {

namespace {
// Frames handed to the socket in one call.
constexpr std::size_t kPartsPerWrite = 32;
} // namespace

// Queues whole frames and sends them in gathered writes. m_bytes counts the unsent bytes of all
// frames and m_sent those already gone from the front one; both must change together with the
// deque. Empty frames are left out, so zero bytes means no frames.
void OutputQueue::push(std::vector<std::uint8_t> frame)
{
    if (frame.empty())
        return;
    m_bytes += frame.size();
    m_frames.push_back(std::move(frame));
}

bool OutputQueue::writeTo(int fd)
{
    while (m_bytes > 0) {
        iovec parts[kPartsPerWrite];
        std::size_t count = 0;
        for (auto it = m_frames.begin(); it != m_frames.end() && count < kPartsPerWrite;
             ++it, ++count) {
            const std::size_t skip = count == 0 ? m_sent : 0;
            parts[count] = {it->data() + skip, it->size() - skip};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        // A full socket or an interrupted call leaves the rest queued for a later call.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        auto taken = static_cast<std::size_t>(n);
        m_bytes -= taken;
        while (taken > 0) {
            const std::size_t rest = m_frames.front().size() - m_sent;
            // With frames of 10 and 20 bytes, m_sent 4 and 12 bytes taken, the first frame's last
            // 6 go, it is popped, and m_sent becomes 6 in the second.
            if (taken < rest) {
                m_sent += taken;
                break;
            }
            taken -= rest;
            m_frames.pop_front();
            m_sent = 0;
        }
    }
    return true;
}

} // namespace norvelo::devserver
