// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace norvelo {

// Numbers the requests of one kind sent on one connection and tells which of them a reply
// answers. The server answers in order over the stream, so the n-th reply belongs to the n-th
// request; replies carry nothing else that would bind them.
class RequestSequence {
public:
    // The number of the request just sent (from 1).
    std::uint64_t onSend() { return ++m_sent; }
    // The number of the request this reply answers; 0 when every request has had its reply.
    std::uint64_t onReply() { return m_answered < m_sent ? ++m_answered : 0; }
    // Replies still due for the requests sent so far will not be handed on (the link drops
    // them once logged in), so they are no longer waited for.
    void settle() { m_answered = m_sent; }
    // A new connection: the old one's replies will never come.
    void reset() { m_sent = m_answered = 0; }

private:
    std::uint64_t m_sent = 0;
    std::uint64_t m_answered = 0;
};

} // namespace norvelo
