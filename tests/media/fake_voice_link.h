// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A call as the voice engine sees it, with every answer set by the test and every sent
// datagram kept.

#include "media/voice_link.h"
#include "protocol/wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <span>
#include <thread>
#include <vector>

namespace norvelo::test {

// Stands in for a call so that voice code can run without a network. The test sets the answers
// through public fields, and sendToPartner() stores each datagram under a mutex and wakes
// waitForSent(). Other threads may send while the test waits or takes copies with sent(). The
// stored list only grows, so counts run from construction.
inline sockaddr_in ipv4(const char* ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

class FakeVoiceLink : public VoiceLink {
public:
    std::atomic<bool> callAudio{true};
    std::atomic<int> speaker{1};
    std::atomic<int> activeQueries{0};
    // Neither atomic nor locked, so set it before another thread can call isFromPartner().
    sockaddr_in partner = ipv4("127.0.0.1", 40001);

    void sendToPartner(std::span<std::uint8_t> datagram) override
    {
        std::lock_guard lock(m_mutex);
        // Copied, because the span only refers to the caller's buffer.
        m_sent.emplace_back(datagram.begin(), datagram.end());
        m_cv.notify_all();
    }
    bool isCallAudioActive() const override
    {
        // The interface makes this method const, hence the cast; the object itself must not be
        // const. The counter is atomic, so calls from several threads are all counted.
        ++const_cast<FakeVoiceLink*>(this)->activeQueries;
        return callAudio;
    }
    bool isFromPartner(const sockaddr_in& from) const override
    {
        // Both sides are in network byte order, so they compare without conversion.
        return from.sin_addr.s_addr == partner.sin_addr.s_addr && from.sin_port == partner.sin_port;
    }
    int speakerState() const override { return speaker; }

    bool waitForSent(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        // Returns at once if n datagrams are already there, and false on timeout.
        return m_cv.wait_for(lock, timeout, [&] { return m_sent.size() >= n; });
    }
    template <typename Pred>
    static bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before the clock, so it is tried at least once even with a zero
        // timeout.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<std::vector<std::uint8_t>> sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<std::uint32_t> sentSequences()
    {
        std::vector<std::uint32_t> out;
        // Reads four bytes at offset 212, so each stored datagram must be at least 216 bytes long.
        for (const auto& d : sent())
            out.push_back(wire::loadU32(d.data() + 212));
        return out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::vector<std::uint8_t>> m_sent;
};

} // namespace norvelo::test
