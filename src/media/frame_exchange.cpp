// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/frame_exchange.h"

namespace norvelo {

// Holds one current frame for any number of readers. A new frame replaces the old one even if
// nobody took it, and its number lets takeNewer() wait for a later one. Readers share ownership,
// so a replaced frame lives until its last holder lets go.
void FrameExchange::publish(RgbImage frame)
{
    auto shared = std::make_shared<const RgbImage>(std::move(frame));
    {
        std::lock_guard lock(m_mutex);
        m_latest = std::move(shared);
        ++m_number;
    }
    m_changed.notify_all();
}

void FrameExchange::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_latest.reset();
        m_taken = m_number;
    }
    m_changed.notify_all();
}

std::shared_ptr<const RgbImage> FrameExchange::takeNewer(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return m_latest && m_number > m_taken; }))
        return nullptr;
    // The mark is common to all callers: a frame taken by one is no longer new to another.
    m_taken = m_number;
    return m_latest;
}

std::shared_ptr<const RgbImage> FrameExchange::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

} // namespace norvelo
