// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

namespace norvelo {

// Implements a waitable flag with a mutex and a condition variable. Waiters test the flag itself,
// so a set() that comes before the wait is not lost, and spurious wake-ups are ignored.
Event::Event(Reset reset, bool initiallySet)
    : m_reset(reset)
    , m_set(initiallySet)
{}

void Event::set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    // One wake-up is enough for an auto-reset event, since the first waiter through clears the
    // flag.
    if (m_reset == Reset::Manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::isSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool Event::wait(std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_set; };
    bool signalled;
    if (timeout)
        signalled = m_cv.wait_for(lock, *timeout, ready);
    else {
        m_cv.wait(lock, ready);
        signalled = true;
    }
    // Still under the lock, so no second waiter can take the same signal.
    if (signalled && m_reset == Reset::Auto)
        m_set = false;
    return signalled;
}

bool Event::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    const bool signalled = m_cv.wait_until(lock, deadline, [this] { return m_set; });
    if (signalled && m_reset == Reset::Auto)
        m_set = false;
    return signalled;
}

} // namespace norvelo
