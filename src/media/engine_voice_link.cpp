// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/engine_voice_link.h"

#include "engine/call_machine.h"
#include "engine/engine.h"
#include "media/voice_audio_engine.h"
#include "platform/udp_socket.h"

#include <cstring>

namespace norvelo {

// Ties a voice engine to the current call: attach() passes the engine's start, stop and voice
// packet events to it, and the other methods answer its questions about the call. Sending and the
// sender check each take a fresh route snapshot; without a valid one, the datagram is dropped or
// the sender refused.
void EngineVoiceLink::attach(VoiceAudioEngine& voice)
{
    m_engine.hooks.StartVoiceAudio = [&voice] { return voice.StartVoiceAudio(); };
    m_engine.hooks.StopVoiceAudio = [&voice] { return voice.StopVoiceAudio(); };
    m_engine.registerReceiveCase(
        MsgCode::VoicePacket,
        [&voice](const Received& r, EngineLockGuard&) { voice.onVoiceDatagram(r.data, r.from); });
}

void EngineVoiceLink::sendToPartner(std::span<std::uint8_t> datagram)
{
    // The capture thread: the route comes from the call machine's snapshot, never from the
    // partner record, which only EngineLock guards.
    const CallRouteSnapshot s = m_calls.routeSnapshot();
    if (!s.valid || datagram.size() < 12)
        return;
    // The two words are copied as stored, with no byte swap, and end at byte 12, hence the minimum
    // size above.
    std::memcpy(datagram.data() + 4, &s.route.relay.ip, 4);
    std::memcpy(datagram.data() + 8, &s.route.relay.port, 4);
    m_engine.sendTo(datagram, s.route.to);
}

bool EngineVoiceLink::isCallAudioActive() const
{
    return m_engine.IsCallAudioActive() == 1;
}

bool EngineVoiceLink::isFromPartner(const sockaddr_in& from) const
{
    const CallRouteSnapshot s = m_calls.routeSnapshot();
    return s.valid && SameAddress(from, s.expectedSource);
}

int EngineVoiceLink::speakerState() const
{
    return m_calls.speakerState();
}

} // namespace norvelo
