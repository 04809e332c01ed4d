// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The voice engine's view of the engine's call: where voice goes, whether the call's audio
// runs, where the partner's voice must come from, and the speaker state. Also connects the
// call machine's voice hooks and the voice datagram's receive case to a voice engine.

#include "media/voice_link.h"

namespace norvelo {

class CallMachine;
class Engine;
class VoiceAudioEngine;

class EngineVoiceLink final : public VoiceLink {
public:
    EngineVoiceLink(Engine& engine, CallMachine& calls)
        : m_engine(engine)
        , m_calls(calls)
    {}

    // Fills the engine's StartVoiceAudio and StopVoiceAudio hooks and registers the voice
    // datagram's receive case. `voice` must be built on this link and outlive the engine's
    // threads and socket.
    void attach(VoiceAudioEngine& voice);

    void sendToPartner(std::span<std::uint8_t> datagram) override;
    bool isCallAudioActive() const override;
    bool isFromPartner(const sockaddr_in& from) const override;
    int speakerState() const override;

private:
    Engine& m_engine;
    CallMachine& m_calls;
};

} // namespace norvelo
