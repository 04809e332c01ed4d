// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/peer_datagrams.h"

#include "protocol/wire.h"

namespace norvelo {

namespace {

// Lays out the client's UDP datagrams at fixed byte offsets and reads back the shared header and
// the address replies. Most builders get a writer from start(), which has put the code at offset
// 0, fill in their fields and hand the bytes out with take(). Those that begin with the full peer
// header go through PeerHeader::encodeInto instead. Relay, IP and port words use the raw32 calls
// and numbers use the u32 calls, so both directions must keep the same kind for a field.
std::uint32_t codeOf(MsgCode code)
{
    return static_cast<std::uint32_t>(code);
}

wire::Writer start(MsgCode code, std::size_t size)
{
    wire::Writer w(size);
    w.u32(0, codeOf(code));
    return w;
}

} // namespace

PeerHeader PeerHeader::decode(std::span<const std::uint8_t> data)
{
    const wire::Reader r(data);
    PeerHeader h;
    h.code = r.u32(0);
    h.relay = {r.raw32(4), r.raw32(8)};
    h.senderNumber = r.u32(12);
    h.receiverNumber = r.u32(16);
    return h;
}

// `out` must hold at least kPeerHeaderSize bytes, since the last word fills offsets 16 to 19.
void PeerHeader::encodeInto(std::span<std::uint8_t> out) const
{
    wire::storeU32(out.data(), code);
    wire::storeRaw32(out.data() + 4, relay.ip);
    wire::storeRaw32(out.data() + 8, relay.port);
    wire::storeU32(out.data() + 12, senderNumber);
    wire::storeU32(out.data() + 16, receiverNumber);
}

std::uint32_t DatagramCode(std::span<const std::uint8_t> data)
{
    // No MsgCode is 0, so a datagram too short for a code finds no entry in LookUpPeerCode.
    return data.size() >= 4 ? wire::loadU32(data.data()) : 0;
}

std::vector<std::uint8_t> BuildPeerHeader(MsgCode code, RelayWords relay, std::uint32_t sender,
                                          std::uint32_t receiver)
{
    std::vector<std::uint8_t> out(kPeerHeaderSize);
    PeerHeader{codeOf(code), relay, sender, receiver}.encodeInto(out);
    return out;
}

std::vector<std::uint8_t> BuildAddressEcho(std::uint32_t ownNumber, std::uint32_t localIp,
                                           std::uint32_t localPort, const UserIdBytes& ownId)
{
    auto w = start(MsgCode::AddressEcho, 32);
    w.u32(4, ownNumber);
    w.raw32(8, localIp);
    w.raw32(12, localPort);
    w.bytes(16, ownId);
    return w.take();
}

// Presence sits at 16, where PeerHeader has the receiver, and the receiver moves to 20, as the
// catalogue's offsets for this code say. PeerHeader::decode would take the presence for the
// receiver's number.
std::vector<std::uint8_t> BuildCallKeepAlive(RelayWords relay, std::uint32_t sender,
                                             std::uint32_t presence, std::uint32_t receiver)
{
    auto w = start(MsgCode::CallKeepAlive, 24);
    w.raw32(4, relay.ip);
    w.raw32(8, relay.port);
    w.u32(12, sender);
    w.u32(16, presence);
    w.u32(20, receiver);
    return w.take();
}

std::vector<std::uint8_t> BuildCallRequest(RelayWords relay, const UserIdBytes& callerId)
{
    auto w = start(MsgCode::CallRequest, 28);
    w.raw32(4, relay.ip);
    w.raw32(8, relay.port);
    // The caller's id starts at 12, where other datagrams have the sender's number, so this one
    // cannot be read as a PeerHeader.
    w.bytes(12, callerId);
    return w.take();
}

// Carries no relay words: the receiver's number follows the code directly, at the offset 4 that
// the catalogue checks for the four probe codes.
std::vector<std::uint8_t> BuildProbe(MsgCode code, std::uint32_t receiverNumber,
                                     const UserIdBytes& senderId)
{
    auto w = start(code, 24);
    w.u32(4, receiverNumber);
    w.bytes(8, senderId);
    return w.take();
}

std::vector<std::uint8_t> BuildPeerKeepAlive(MsgCode code, RelayWords relay, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint32_t presence)
{
    std::vector<std::uint8_t> out(24);
    PeerHeader{codeOf(code), relay, sender, receiver}.encodeInto(out);
    // Presence comes after the whole 20-byte header here, unlike in BuildCallKeepAlive, so
    // PeerHeader::decode reads both numbers correctly.
    wire::storeU32(out.data() + 20, presence);
    return out;
}

std::vector<std::uint8_t> BuildCodeOnly(MsgCode code)
{
    return start(code, 4).take();
}

std::vector<std::uint8_t> BuildRelaySetup(std::uint32_t ownNumber, std::uint32_t friendNumber)
{
    auto w = start(MsgCode::RelaySetup, 12);
    w.u32(4, ownNumber);
    w.u32(8, friendNumber);
    return w.take();
}

std::vector<std::uint8_t> BuildNatTestChangeAddress(std::uint32_t token, std::uint32_t publicIp,
                                                    std::uint32_t publicPort)
{
    auto w = start(MsgCode::NatTestChangeAddress, 16);
    w.u32(4, token);
    w.raw32(8, publicIp);
    w.raw32(12, publicPort);
    return w.take();
}

// Prober and probed keep their places in both directions. If 5 probes 9, probe and reply both
// carry 5, 9; the catalogue finds the receiver at offset 8 in the probe and at 4 in the reply.
std::vector<std::uint8_t> BuildLanProbe(MsgCode code, std::uint32_t proberNumber,
                                        std::uint32_t probedNumber)
{
    auto w = start(code, 12);
    w.u32(4, proberNumber);
    w.u32(8, probedNumber);
    return w.take();
}

// Takes the same two words that PeerHeader::decode stores as the relay; the second ends at byte
// 12.
AddressReply ParseAddressReply(std::span<const std::uint8_t> data)
{
    const wire::Reader r(data);
    return {r.raw32(4), r.raw32(8)};
}

} // namespace norvelo
