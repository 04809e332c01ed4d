// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine_lock.h"

namespace norvelo {

void EngineLock::lock()
{
    m_mutex.lock();
    if (m_depth++ == 0)
        m_owner = std::this_thread::get_id();
}

bool EngineLock::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner = std::this_thread::get_id();
    return true;
}

void EngineLock::unlock()
{
    // The owner is cleared while the mutex is still held; once it is released, another thread may
    // already have stored its own id in m_owner.
    if (--m_depth == 0)
        m_owner = std::thread::id{};
    m_mutex.unlock();
}

} // namespace norvelo
