// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the voice engine needs from the call it serves. The network engine implements it;
// tests fake it. The media library knows nothing else about calls, friends or sockets.

#include <cstdint>
#include <netinet/in.h>
#include <span>

namespace norvelo {

class VoiceLink {
public:
    virtual ~VoiceLink() = default;

    // Capture thread. Sends one call datagram to the call partner by the call routing rule:
    // to his address with zero relay words when the path is direct or on the LAN, else to the
    // second server with his public address written into the relay words (bytes 4 to 11).
    // StopVoiceAudio waits for the capture thread, so this must never wait for the engine lock.
    virtual void sendToPartner(std::span<std::uint8_t> datagram) = 0;

    // Any thread, without the engine lock: 1 while the call's voice audio runs.
    virtual bool isCallAudioActive() const = 0;

    // Interface thread: whether a datagram from `from` came by the call partner's path (the
    // address his traffic must come from), so that nobody else can speak into a call.
    virtual bool isFromPartner(const sockaddr_in& from) const = 0;

    // Interface thread: the speaker state, 0 no call audio, 1 speaker on, 2 speaker held.
    virtual int speakerState() const = 0;
};

} // namespace norvelo
