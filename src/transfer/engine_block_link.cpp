// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/engine_block_link.h"

#include "engine/engine.h"
#include "protocol/wire.h"

namespace norvelo {

// Writes the user numbers into the caller's buffer in place, then hands it to the friend routing
// under one hold of the lock. False means no local user or no such friend, and then the datagram
// is untouched.
bool EngineBlockLink::sendToPeer(const UserIdBytes& peer, std::span<std::uint8_t> datagram,
                                 bool writeReceiver)
{
    EngineLockGuard guard(m_engine.lock());
    FriendRecord* f = m_engine.friends().find(peer);
    const LocalUserRecord* me = m_engine.localUser();
    if (!f || !me)
        return false;
    wire::storeU32(datagram.data() + block_layout::Sender, me->UserNumber);
    if (writeReceiver)
        wire::storeU32(datagram.data() + block_layout::Receiver, f->UserNumber);
    m_engine.sendToFriend(*f, FriendTraffic::Established, datagram);
    return true;
}

} // namespace norvelo
