// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvelo {

// Every code of the UDP protocol, with the server's and the peers'.
enum class MsgCode : std::uint32_t {
    AddressEcho = 0x2001,
    CallAccept = 0x2005,
    CallHangUp = 0x2006,
    CallKeepAlive = 0x2007,
    VideoPiece = 0x2008,
    VoicePacket = 0x2009,
    VideoRequest = 0x200B,
    VideoStop = 0x200C,
    ProbeA = 0x200D,
    ProbeAReply = 0x200E,
    ProbeB = 0x200F,
    ProbeBReply = 0x2010,
    PeerKeepAliveA = 0x2011,
    PeerKeepAliveB = 0x2012,
    CallRequest = 0x2013,
    TextPiece = 0x2015,
    TextAck = 0x2016,
    UrgentNotice = 0x2018,
    TypingNotice = 0x2019,
    SyncPiece = 0x201A,
    SyncAck = 0x201B,
    FileOffer = 0x2200,
    FileBlock = 0x2201,
    FileBlockAck = 0x2202,
    FileSendEnd = 0x2203,
    FileSendEndAck = 0x2204,
    FileAccept = 0x2210,
    FileReceiveEnd = 0x2211,
    FileReceiveEndAck = 0x2212,
    DocListChunk = 0x2300,
    DocListChunkAck = 0x2301,
    WbShareOpen = 0x2400,
    WbShareOpenReply = 0x2401,
    WbPassword = 0x2402,
    WbPasswordReply = 0x2403,
    WbDocRequest = 0x2404,
    WbDocInfo = 0x2405,
    WbDocReady = 0x2406,
    WbDocBlock = 0x2407,
    WbDocBlockAck = 0x2408,
    WbDocDone = 0x2409,
    WbDocDoneAck = 0x2410,
    NatTestPort = 0x2502,
    NatTestChangePort = 0x2503,
    RelaySetup = 0x2504,
    NatTestChangeAddress = 0x2505,
    VideoStopAck = 0x2550,
    LanProbe = 0x2551,
    LanProbeReply = 0x2552,
};

// Who may send a datagram of a code to this client, as the dispatcher checks it before the
// receive case runs.
enum class Sender {
    Anyone,  // the case checks what it needs itself
    Server,  // a reply of the server's UDP side: only from the server's addresses
    Friend,  // sender number names a friend record and receiver number is ours
    Partner, // sender number is the call partner's and receiver number is ours
};

struct PeerCodeInfo {
    MsgCode code;
    std::string_view name;
    std::size_t minimumLength; // a shorter datagram is dropped unread
    Sender sender;
    std::uint8_t senderOffset;   // where the sender's number sits (Friend, Partner)
    std::uint8_t receiverOffset; // where the receiver's number sits; 0 = not carried
};

// The receive catalogue: the smallest datagram each code's receive case may read, and its
// sender rule. Codes not listed are not received.
std::optional<PeerCodeInfo> LookUpPeerCode(std::uint32_t code);

inline constexpr std::size_t kReceiveBufferSize = 8192;
inline constexpr std::size_t kPeerHeaderSize = 20;

} // namespace norvelo
