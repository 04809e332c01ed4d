// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/machine_states.h"
#include "protocol/peer_datagrams.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace norvelo {

// A presence word as peers send it: 0 offline, 1 online, 2 away, 3 and 4 the same two with the
// own camera on. Anything else is no presence and is not taken.
inline constexpr bool IsPresenceWord(std::uint32_t word)
{
    return word <= 4;
}

// The logged-in user. Made by StartNetwork and kept until the program ends; guarded by
// EngineLock.
struct LocalUserRecord {
    std::uint32_t UserNumber = 0;
    UserIdBytes UserId{};
    // Presence word sent to friends: 0 offline, 1 online, 2 away, 3 online with own video on,
    // 4 away with own video on.
    std::uint32_t Presence = 0;
    std::uint16_t NatType = 0;
    std::uint32_t LocalIp = 0;    // network order
    std::uint32_t PublicIp = 0;   // network order, as the first server sees us
    std::uint32_t PublicPort = 0; // network-order port in the low half
    std::uint32_t LocalPort = 0;  // the UDP port as bound, network order
    norvelo::NatTestState NatTestState = norvelo::NatTestState::EchoSent;
    norvelo::CallState CallState = norvelo::CallState::CallReset;
    norvelo::VideoState VideoState = norvelo::VideoState::None;
    std::uint32_t FileSendState = 0;
    std::uint32_t FileRecvState = 0;
    std::uint32_t PresenceChoice = 0; // 0 offline, 1 online, 2 away
    // The current incoming file offer.
    std::uint32_t FilePeerNumber = 0;
    std::u16string FilePeerId;
    std::u16string FileName;
    std::uint32_t FileSize = 0;
    // The own published shared-document list and its chunks.
    std::vector<std::uint8_t> DocList;
    std::vector<std::vector<std::uint8_t>> DocListChunks;
    std::uint16_t DocListVersion = 0;
    std::uint32_t ChunksReady = 0;
    std::uint32_t ListChanged = 0;
};

// The current call partner. Filled when a call starts and never cleared; guarded by EngineLock.
struct CallPartnerRecord {
    UserIdBytes UserId{};
    std::array<std::uint8_t, 64> Name{}; // UTF-16LE
    std::uint32_t Birthday = 0;
    std::uint8_t Sex = 0;
    std::uint8_t Language = 0;
    std::array<std::uint8_t, 16> Phone{};
    std::array<std::uint8_t, 32> Mail{};
    std::uint32_t UserNumber = 0;
    std::uint32_t Presence = 0;
    std::uint32_t MissedKeepAlives = 0;
    // The address through which he is reached: his peer address when direct, his relay target
    // when relayed, his public address for an incoming call.
    std::uint32_t PublicIp = 0;
    std::uint32_t LanIp = 0;
    std::uint32_t PublicPort = 0;
    std::uint32_t LanPort = 0;
    std::uint32_t DirectAllowed = 0;
    std::uint32_t OnLan = 0;
};

} // namespace norvelo
