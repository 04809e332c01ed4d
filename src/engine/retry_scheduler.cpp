// SPDX-License-Identifier: GPL-3.0-or-later
// Serving the retry table on the F thread. The actions of the kinds live with their owners,
// which register them with the engine.
#include "engine/engine.h"

namespace norvelo {

void Engine::ProcessRetries()
{
    EngineLockGuard guard(m_lock);
    if (!m_retryAllocated || m_retry.count() == 0)
        return;
    if (RetryCursor >= m_retry.count())
        RetryCursor = 0;
    const std::size_t index = RetryCursor;
    RetryEntry& entry = m_retry.at(index);

    if (entry.sends >= entry.maximumSends) {
        // Removed by position under the same hold of the lock that found it spent, so an entry
        // of the same kind scheduled meanwhile by another thread is never the one removed.
        m_retry.removeAt(index);
        ++RetryCursor;
        return;
    }
    const std::uint32_t t = now();
    if (t - entry.lastSendTick < entry.interval) {
        ++RetryCursor;
        return;
    }
    entry.lastSendTick = t;
    if (entry.maximumSends != kRetryUnlimited)
        ++entry.sends;
    if (KindBacksOff(entry.kind) && entry.sends < 18)
        entry.interval = BackOffInterval(entry.sends);

    // An action that steps out of the lock no longer touches the entry afterwards: the table
    // may have changed meanwhile.
    performRetry(entry, guard);
    ++RetryCursor;
}

void Engine::performRetry(RetryEntry& entry, EngineLockGuard& guard)
{
    if (entry.kind < m_retryActions.size() && m_retryActions[entry.kind])
        m_retryActions[entry.kind](entry, guard);
}

} // namespace norvelo
