// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receive side's small reorder store. It holds the two newest packets and plays a packet
// once a packet two or more places after it has arrived, which absorbs about 240 ms of
// network jitter. A packet is played at most once; a loss only lets the held packets play
// (nothing good is discarded); a packet older than the last one played is too late and is
// dropped, unless it is so much older that the sender must have started over.

#include "media/voice_packet.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace norvelo {

class VoiceReorderBuffer {
public:
    // How far below the last played sequence a packet still counts as merely late.
    static constexpr std::uint32_t kLateWindow = 8;

    struct Playable {
        std::array<VoiceFrames, 3> frames{};
        std::array<std::uint32_t, 3> sequence{};
        std::size_t count = 0;
    };

    void clear();
    // Takes one packet; `out` receives the packets to play now, oldest first.
    void push(std::uint32_t sequence, const VoiceFrames& frames, Playable& out);
    std::size_t held() const;

private:
    struct Slot {
        bool used = false;
        std::uint32_t sequence = 0;
        VoiceFrames frames{};
    };

    void take(Slot& slot, Playable& out);

    std::array<Slot, 3> m_slots{};
    bool m_havePlayed = false;
    std::uint32_t m_lastPlayed = 0;
};

} // namespace norvelo
