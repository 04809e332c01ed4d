// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace norvelo {

// A signalled/non-signalled flag that threads wait on. A manual-reset event stays signalled
// until reset and releases every waiter; an auto-reset event releases one waiter and clears
// itself as that waiter returns.
class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Manual, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // Waits until signalled or until the time-out passes; no time-out waits for ever.
    // Returns true when the event was signalled.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Waits until signalled or until `deadline`; true when the event was signalled.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

private:
    const Reset m_reset;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
};

} // namespace norvelo
