// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <optional>

namespace norvelo {

// Told when a request has been left in a mailbox, so that the poller can poll only while
// there is something to take. Any thread; must not wait.
class UiRequestListener {
public:
    virtual ~UiRequestListener() = default;
    virtual void requestArrived() = 0;
};

// A flag-and-value request for the main window's polling step. The writer stores the value,
// then sets the flag; the poller clears the flag, then reads the value. A newer request
// replaces one not yet taken. The listener hears of it after the flag is set.
class UiRequestMailbox {
public:
    void put(int value)
    {
        m_value.store(value, std::memory_order_relaxed);
        raise();
    }
    std::optional<int> take()
    {
        if (m_flag.exchange(0, std::memory_order_acquire) == 0)
            return std::nullopt;
        return m_value.load(std::memory_order_relaxed);
    }
    bool pending() const { return m_flag.load(std::memory_order_acquire) != 0; }
    void setListener(UiRequestListener* listener)
    {
        m_listener.store(listener, std::memory_order_release);
    }

    // The value as it stands, flag untouched.
    int peek() const { return m_value.load(std::memory_order_relaxed); }
    // Puts `desired` with the flag when the value is `expected`, in one step against the
    // engine's writers; false when it was not.
    bool replace(int expected, int desired)
    {
        if (!m_value.compare_exchange_strong(expected, desired, std::memory_order_relaxed))
            return false;
        raise();
        return true;
    }
    // Sets the flag only.
    void touch() { raise(); }

private:
    void raise()
    {
        m_flag.store(1, std::memory_order_release);
        if (UiRequestListener* listener = m_listener.load(std::memory_order_acquire))
            listener->requestArrived();
    }

    std::atomic<int> m_flag{0};
    std::atomic<int> m_value{0};
    std::atomic<UiRequestListener*> m_listener{nullptr};
};

struct UiRequests {
    UiRequestMailbox StatusTextRequest;
    UiRequestMailbox StatusIconRequest;
    UiRequestMailbox RecordingRequest;
    UiRequestMailbox SpeakerButtonRequest;

    bool anyPending() const
    {
        return StatusTextRequest.pending() || StatusIconRequest.pending() ||
               RecordingRequest.pending() || SpeakerButtonRequest.pending();
    }
    // Set before the engine's threads start and cleared after they stop.
    void setListener(UiRequestListener* listener)
    {
        for (UiRequestMailbox* m :
             {&StatusTextRequest, &StatusIconRequest, &RecordingRequest, &SpeakerButtonRequest})
            m->setListener(listener);
    }
};

} // namespace norvelo
