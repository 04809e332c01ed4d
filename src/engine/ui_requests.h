// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <optional>

namespace norvelo {

// A flag-and-value request for the main window's polling step. The writer stores the value,
// then sets the flag; the poller clears the flag, then reads the value. A newer request
// replaces one not yet taken.
class UiRequestMailbox {
public:
    void put(int value)
    {
        m_value.store(value, std::memory_order_relaxed);
        m_flag.store(1, std::memory_order_release);
    }
    std::optional<int> take()
    {
        if (m_flag.exchange(0, std::memory_order_acquire) == 0)
            return std::nullopt;
        return m_value.load(std::memory_order_relaxed);
    }

    // The value as it stands, flag untouched.
    int peek() const { return m_value.load(std::memory_order_relaxed); }
    // Puts `desired` with the flag when the value is `expected`, in one step against the
    // engine's writers; false when it was not.
    bool replace(int expected, int desired)
    {
        if (!m_value.compare_exchange_strong(expected, desired, std::memory_order_relaxed))
            return false;
        m_flag.store(1, std::memory_order_release);
        return true;
    }
    // Sets the flag only.
    void touch() { m_flag.store(1, std::memory_order_release); }

private:
    std::atomic<int> m_flag{0};
    std::atomic<int> m_value{0};
};

struct UiRequests {
    UiRequestMailbox StatusTextRequest;
    UiRequestMailbox StatusIconRequest;
    UiRequestMailbox RecordingRequest;
    UiRequestMailbox SpeakerButtonRequest;
};

} // namespace norvelo
