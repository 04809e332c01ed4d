// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui_sink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace norvelo::test {

// Records every message the engine sends or posts; send() answers with `reply`.
class RecordingUiSink final : public UiSink {
public:
    // Owns a copy of the payload, because the span passed in is only a view of the caller's bytes.
    struct Message {
        UiMsg msg;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        std::vector<std::uint8_t> payload;
        bool sent; // send (waited) rather than post
    };

    void post(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
              std::span<const std::uint8_t> payload) override
    {
        record({msg, wParam, lParam, {payload.begin(), payload.end()}, false});
    }
    std::intptr_t send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                       std::span<const std::uint8_t> payload) override
    {
        // Recorded before the answer is worked out, and the lock is released by then, so onSend
        // may itself call messages() or of(). Without a callback the answer is 1.
        record({msg, wParam, lParam, {payload.begin(), payload.end()}, true});
        return onSend ? onSend(msg, wParam, lParam) : 1;
    }

    std::vector<Message> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<Message> of(UiMsg msg) const
    {
        std::vector<Message> out;
        // Filters a copy taken by messages(), so the lock is not held meanwhile and the order of
        // arrival is kept.
        for (const auto& m : messages())
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }
    // Waits until a message of that kind has arrived.
    bool waitFor(UiMsg msg, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        // The predicate looks at everything recorded so far, so a message that came before the
        // call ends the wait at once; call clear() first to wait for a new one. Returns false on
        // timeout.
        return m_cv.wait_for(lock, timeout, [&] {
            return std::any_of(m_messages.begin(), m_messages.end(),
                               [&](const Message& m) { return m.msg == msg; });
        });
    }

    // Read without the lock, so set it before other threads can send.
    std::function<std::intptr_t(UiMsg, std::uintptr_t, std::intptr_t)> onSend;

private:
    void record(Message m)
    {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::move(m));
        }
        // Notifies after the lock is released, so a woken waiter can take it straight away.
        m_cv.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Message> m_messages;
};

} // namespace norvelo::test
