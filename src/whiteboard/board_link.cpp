// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/board_link.h"

#include "engine/engine.h"
#include "engine/machine_states.h"

namespace norvelo {

// Connects the whiteboard to the engine: it reads the call state and both user ids under the
// engine lock and hands each action to the engine's sync hook.
bool EngineBoardLink::Talking()
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    return me && me->CallState == CallState::CallTalking;
}

int EngineBoardLink::QueueSyncMessage(std::span<const std::uint8_t> action)
{
    UserIdBytes own{};
    UserIdBytes partner{};
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        const CallPartnerRecord* p = m_engine.callPartner();
        if (!me || !p)
            return 0;
        // Both ids are copied so that the hook call below needs neither record once the guard's
        // scope has ended.
        own = me->UserId;
        partner = p->UserId;
    }
    // The channel takes the lock itself.
    return m_engine.hooks.QueueSyncMessage ? m_engine.hooks.QueueSyncMessage(own, partner, action)
                                           : 0;
}

} // namespace norvelo
