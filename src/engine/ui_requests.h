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
