// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/friend_record.h"

#include "engine/user_id.h"
#include "protocol/wire.h"

#include <arpa/inet.h>
#include <cstring>

namespace norvelo {

namespace fi = friend_image;

// Converts a friend record to its fixed-size image and back, and resets the part of a record that
// belongs to one run. Both directions use the offsets in friend_image, so a field moved or added
// on one side must change on the other. Encoding starts from a zeroed buffer, which is why the
// fields it does not store read as zero. Decoding checks the user id before anything else and
// starts from a default record.
void FriendRecord::encodeImage(std::span<std::uint8_t, kImageSize> out) const
{
    std::memset(out.data(), 0, kImageSize);
    std::uint8_t* p = out.data();
    p[fi::Status] = Status;
    std::memcpy(p + fi::UserId, UserId.data(), UserId.size());
    wire::storeU32(p + fi::UserNumber, UserNumber);
    wire::storeU32(p + fi::Blocked, Blocked);
    wire::storeU32(p + fi::IsFriend, IsFriend);
    wire::storeU32(p + fi::ContactedMe, ContactedMe);
    // Addresses and ports use the raw store here and the raw load in decodeImage; the two must
    // stay paired or the byte order could change on a round trip.
    wire::storeRaw32(p + fi::PublicIp, PublicIp);
    wire::storeRaw32(p + fi::LanIp, LanIp);
    wire::storeRaw32(p + fi::PublicPort, PublicPort);
    wire::storeRaw32(p + fi::LanPort, LanPort);
    // The socket address as the system lays it out: family, port, address, eight zero bytes.
    wire::storeU16(p + fi::PeerAddr, PeerAddr.sin_family == 0 ? 0 : AF_INET);
    std::memcpy(p + fi::PeerAddr + 2, &PeerAddr.sin_port, 2);
    std::memcpy(p + fi::PeerAddr + 4, &PeerAddr.sin_addr.s_addr, 4);
    Profile.encodeInto(
        std::span<std::uint8_t, AccountRecord::kSize>(p + fi::Profile, AccountRecord::kSize));
    wire::storeU32(p + fi::LinkStateA, static_cast<std::uint32_t>(LinkStateA));
    wire::storeU32(p + fi::LinkStateB, static_cast<std::uint32_t>(LinkStateB));
    for (std::size_t i = 0; i < ProbeFlags.size(); ++i)
        wire::storeU32(p + fi::ProbeFlags + 4 * i, ProbeFlags[i]);
    wire::storeU16(p + fi::NextTextMessageId, NextTextMessageId);
    wire::storeU16(p + fi::NextActionMessageId, NextActionMessageId);
}

std::optional<FriendRecord> FriendRecord::decodeImage(std::span<const std::uint8_t, kImageSize> in)
{
    const std::uint8_t* p = in.data();
    FriendRecord r;
    std::memcpy(r.UserId.data(), p + fi::UserId, r.UserId.size());
    if (!IsValidUserIdField(r.UserId))
        return std::nullopt;
    r.Status = p[fi::Status];
    r.UserNumber = wire::loadU32(p + fi::UserNumber);
    // Any nonzero value becomes 1, so a stored 5 reads as 1. AddFriendRecord compares IsFriend
    // with 1 and relies on this.
    r.Blocked = wire::loadU32(p + fi::Blocked) ? 1 : 0;
    r.IsFriend = wire::loadU32(p + fi::IsFriend) ? 1 : 0;
    r.ContactedMe = wire::loadU32(p + fi::ContactedMe) ? 1 : 0;
    r.PublicIp = wire::loadRaw32(p + fi::PublicIp);
    r.LanIp = wire::loadRaw32(p + fi::LanIp);
    r.PublicPort = wire::loadRaw32(p + fi::PublicPort);
    r.LanPort = wire::loadRaw32(p + fi::LanPort);
    if (wire::loadU16(p + fi::PeerAddr) == AF_INET) {
        r.PeerAddr.sin_family = AF_INET;
        std::memcpy(&r.PeerAddr.sin_port, p + fi::PeerAddr + 2, 2);
        std::memcpy(&r.PeerAddr.sin_addr.s_addr, p + fi::PeerAddr + 4, 4);
    }
    r.Profile = AccountRecord::decode(
        std::span<const std::uint8_t, AccountRecord::kSize>(p + fi::Profile, AccountRecord::kSize));
    // A loaded record carries no password, whatever the profile bytes in the image held.
    r.Profile.Password.fill(0);
    for (std::size_t i = 0; i < r.ProbeFlags.size(); ++i)
        r.ProbeFlags[i] = wire::loadU32(p + fi::ProbeFlags + 4 * i);
    r.NextTextMessageId = wire::loadU16(p + fi::NextTextMessageId);
    r.NextActionMessageId = wire::loadU16(p + fi::NextActionMessageId);
    // The stored link states are not read: a link does not outlive the run, so both machines start
    // over.
    r.LinkStateA = PeerLinkStateA::Reset;
    r.LinkStateB = PeerLinkStateB::Reset;
    return r;
}

// Leaves the persistent fields alone, including ProbeFlags and the next message ids, though the
// message slots are emptied. The link states are reset as well because encodeImage writes them as
// they stand.
void FriendRecord::clearRunTimeFields()
{
    Presence = 0;
    MissedKeepAlives = 0;
    NatType = 0;
    DirectAllowed = 0;
    OnLan = 0;
    RelayTargetA = {};
    RelayTargetB = {};
    DocListOut = {};
    DocListIn = {};
    WbSendState = 0;
    WbRecvState = 0;
    WantedTitle.clear();
    TypedPassword.clear();
    Messages.clear();
    LinkStateA = PeerLinkStateA::Reset;
    LinkStateB = PeerLinkStateB::Reset;
}

} // namespace norvelo
