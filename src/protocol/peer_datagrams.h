// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Layouts of the engine's own datagrams: the peer header, the address echo, call control,
// probes, keep-alives, the NAT tests, the relay set-up and the LAN probes. IP and port fields
// are in network order, everything else little-endian.

#include "protocol/peer_codes.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace norvelo {

using UserIdBytes = std::array<std::uint8_t, 16>;

struct RelayWords {
    std::uint32_t ip = 0;   // network order
    std::uint32_t port = 0; // network-order port in the first two bytes
    bool operator==(const RelayWords&) const = default;
};

struct PeerHeader {
    std::uint32_t code = 0;
    RelayWords relay;
    std::uint32_t senderNumber = 0;
    std::uint32_t receiverNumber = 0;

    static PeerHeader decode(std::span<const std::uint8_t> data); // data.size() >= 20
    void encodeInto(std::span<std::uint8_t> out) const;           // out.size() >= 20
};

// The code of a received datagram, 0 when it is shorter than a code.
std::uint32_t DatagramCode(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> BuildPeerHeader(MsgCode code, RelayWords relay, std::uint32_t sender,
                                          std::uint32_t receiver);
std::vector<std::uint8_t> BuildAddressEcho(std::uint32_t ownNumber, std::uint32_t localIp,
                                           std::uint32_t localPort, const UserIdBytes& ownId);
std::vector<std::uint8_t> BuildCallKeepAlive(RelayWords relay, std::uint32_t sender,
                                             std::uint32_t presence, std::uint32_t receiver);
std::vector<std::uint8_t> BuildCallRequest(RelayWords relay, const UserIdBytes& callerId);
// ProbeA, ProbeAReply, ProbeB, ProbeBReply.
std::vector<std::uint8_t> BuildProbe(MsgCode code, std::uint32_t receiverNumber,
                                     const UserIdBytes& senderId);
// PeerKeepAliveA, PeerKeepAliveB.
std::vector<std::uint8_t> BuildPeerKeepAlive(MsgCode code, RelayWords relay, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint32_t presence);
std::vector<std::uint8_t> BuildCodeOnly(MsgCode code); // NatTestPort, NatTestChangePort
std::vector<std::uint8_t> BuildRelaySetup(std::uint32_t ownNumber, std::uint32_t friendNumber);
std::vector<std::uint8_t> BuildNatTestChangeAddress(std::uint32_t token, std::uint32_t publicIp,
                                                    std::uint32_t publicPort);
// LanProbe, LanProbeReply.
std::vector<std::uint8_t> BuildLanProbe(MsgCode code, std::uint32_t proberNumber,
                                        std::uint32_t probedNumber);

// Received server replies.
struct AddressReply {
    std::uint32_t ip = 0;
    std::uint32_t port = 0;
};
AddressReply ParseAddressReply(std::span<const std::uint8_t> data); // data.size() >= 12

} // namespace norvelo
