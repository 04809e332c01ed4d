// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace norvelo {

// The one re-entrant lock over the engine's shared data. It knows its owner and depth, so code
// that must not hold it (sending to a window, waiting for a thread or an event) can check.
class EngineLock {
public:
    void lock();
    void unlock();
    bool try_lock();

    bool heldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }
    int depth() const { return heldByCurrentThread() ? m_depth : 0; }

    // Debug builds stop at a wait or a window send made while holding the lock.
    void assertNotHeld() const
    {
        assert(!heldByCurrentThread() && "EngineLock held across a wait");
    }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // written only by the owner
};

// Holds EngineLock for a scope; unlock() and lock() let a holder step out around a wait and
// come back. Only releases what it took itself.
class EngineLockGuard {
public:
    explicit EngineLockGuard(EngineLock& lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~EngineLockGuard()
    {
        if (m_held)
            m_lock.unlock();
    }
    EngineLockGuard(const EngineLockGuard&) = delete;
    EngineLockGuard& operator=(const EngineLockGuard&) = delete;

    void unlock()
    {
        if (m_held) {
            m_lock.unlock();
            m_held = false;
        }
    }
    void lock()
    {
        if (!m_held) {
            m_lock.lock();
            m_held = true;
        }
    }
    bool held() const { return m_held; }

private:
    EngineLock& m_lock;
    bool m_held = true;
};

} // namespace norvelo
