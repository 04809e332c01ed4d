// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/account_record.h"
#include "engine/machine_states.h"
#include "engine/reliable_slots.h"
#include "protocol/peer_datagrams.h"

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

// Progress of sending the own shared-document list to one friend.
struct DocListOutState {
    std::uint32_t AllAcknowledged = 0;
    std::uint16_t NextChunk = 0;
    std::uint16_t ResendCursor = 0;
    std::uint32_t Tick = 0;
    std::array<std::uint8_t, 512> AckMap{};
};

// One friend's published shared-document list as received.
struct DocListInState {
    std::uint16_t Version = 0;
    std::uint16_t ChunkCount = 0;
    std::array<std::uint8_t, 512> ChunkMap{};
    std::uint32_t Complete = 0;
    // The chunks as they arrive (ChunkCount x 1,024 bytes) and the list's true length, known
    // once its last chunk is in.
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Length = 0;
    // The last list found complete: what the friends' documents pane shows, never a list
    // still arriving.
    std::vector<std::uint8_t> Published;
    bool HasPublished = false;
};

// Everything the client knows of one user, friend or not. The persistent fields are stored
// in "fdb.dat" as the 17,784-byte image that encodeImage() writes; the run-time fields live
// only in memory and are zero in every image.
struct FriendRecord {
    static constexpr std::size_t kImageSize = 17784;

    std::uint8_t Status = 0;
    UserIdBytes UserId{};
    std::uint32_t UserNumber = 0;
    std::uint32_t Presence = 0;         // run-time
    std::uint32_t MissedKeepAlives = 0; // run-time
    std::uint8_t NatType = 0;           // run-time
    std::uint32_t DirectAllowed = 0;    // run-time
    std::uint32_t OnLan = 0;            // run-time
    RelayWords RelayTargetA;            // run-time
    RelayWords RelayTargetB;            // run-time
    std::uint32_t Blocked = 0;
    std::uint32_t IsFriend = 0;
    std::uint32_t ContactedMe = 0;
    std::uint32_t PublicIp = 0;   // network order
    std::uint32_t LanIp = 0;      // network order
    std::uint32_t PublicPort = 0; // network-order port in the first two bytes
    std::uint32_t LanPort = 0;
    sockaddr_in PeerAddr{};
    AccountRecord Profile;
    PeerLinkStateA LinkStateA = PeerLinkStateA::Reset;
    PeerLinkStateB LinkStateB = PeerLinkStateB::Reset;
    // ProbeAReply received, ProbeB received, ProbeA received, ProbeBReply received.
    std::array<std::uint32_t, 4> ProbeFlags{};
    std::uint16_t NextTextMessageId = 0;
    std::uint16_t NextActionMessageId = 0;
    MessageSlots Messages; // run-time: the reliable channels' slot tables

    // Run-time state of the other subsystems.
    DocListOutState DocListOut;
    DocListInState DocListIn;
    std::uint32_t WbSendState = 0;
    std::uint32_t WbRecvState = 0;
    std::u16string WantedTitle;   // at most 512 units
    std::u16string TypedPassword; // at most 16 units

    void encodeImage(std::span<std::uint8_t, kImageSize> out) const;
    // Reads the persistent fields of an image; run-time fields come back zero and both link
    // states 1. Nothing when the image's user id is not a valid id.
    static std::optional<FriendRecord> decodeImage(std::span<const std::uint8_t, kImageSize> in);

    // Clears the run-time fields as a save does.
    void clearRunTimeFields();
};

// Golden offsets of the image, shared with the tests.
namespace friend_image {
inline constexpr std::size_t Status = 0, UserId = 1, UserNumber = 20, Presence = 24,
                             MissedKeepAlives = 28, NatType = 36, DirectAllowed = 40, OnLan = 44,
                             RelayTargetA = 48, RelayTargetB = 56, Blocked = 64, IsFriend = 68,
                             ContactedMe = 72, PublicIp = 76, LanIp = 80, PublicPort = 84,
                             LanPort = 88, PeerAddr = 92, Profile = 108, LinkStateA = 268,
                             LinkStateB = 272, ProbeFlags = 276, TextOutSlots = 292,
                             TextOutCount = 4132, NextTextMessageId = 4134, TextInSlots = 4136,
                             TextInCount = 7976, SyncOutSlots = 7978, SyncOutCount = 11818,
                             NextActionMessageId = 11820, SyncInSlots = 11822, SyncInCount = 15662,
                             DocListOut = 15664, DocListIn = 16188, WbSendState = 16712,
                             WbRecvState = 16716, DocSender = 16720, DocRecvWindow = 16724,
                             WantedTitle = 16728, TypedPassword = 17752;
} // namespace friend_image

} // namespace norvelo
