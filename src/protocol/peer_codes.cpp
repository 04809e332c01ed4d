// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/peer_codes.h"

#include <array>

namespace norvelo {

namespace {

using enum MsgCode;
using enum Sender;

// Minimum lengths are the fixed parts of each layout; a variable part (a title, a name, a
// block) is bounded by its own length field against the received size in the receive case.
constexpr std::array kCatalogue{
    PeerCodeInfo{AddressEcho, "AddressEcho", 12, Server, 0, 0},
    PeerCodeInfo{CallAccept, "CallAccept", 20, Partner, 12, 16},
    PeerCodeInfo{CallHangUp, "CallHangUp", 20, Partner, 12, 16},
    PeerCodeInfo{CallKeepAlive, "CallKeepAlive", 24, Partner, 12, 20},
    // Nor does a video piece: the video path checks its source address itself.
    PeerCodeInfo{VideoPiece, "VideoPiece", 24, Anyone, 0, 0},
    // A voice packet names no user: the voice path checks its source address itself.
    PeerCodeInfo{VoicePacket, "VoicePacket", 212, Anyone, 0, 0},
    PeerCodeInfo{VideoRequest, "VideoRequest", 20, Partner, 12, 16},
    PeerCodeInfo{VideoStop, "VideoStop", 20, Partner, 12, 16},
    PeerCodeInfo{ProbeA, "ProbeA", 24, Anyone, 0, 4},
    PeerCodeInfo{ProbeAReply, "ProbeAReply", 24, Anyone, 0, 4},
    PeerCodeInfo{ProbeB, "ProbeB", 24, Anyone, 0, 4},
    PeerCodeInfo{ProbeBReply, "ProbeBReply", 24, Anyone, 0, 4},
    PeerCodeInfo{PeerKeepAliveA, "PeerKeepAliveA", 24, Friend, 12, 16},
    PeerCodeInfo{PeerKeepAliveB, "PeerKeepAliveB", 24, Friend, 12, 16},
    PeerCodeInfo{CallRequest, "CallRequest", 28, Anyone, 0, 0},
    PeerCodeInfo{TextPiece, "TextPiece", 28, Friend, 20, 24},
    PeerCodeInfo{TextAck, "TextAck", 22, Friend, 12, 16},
    PeerCodeInfo{UrgentNotice, "UrgentNotice", 16, Friend, 12, 0},
    PeerCodeInfo{TypingNotice, "TypingNotice", 16, Friend, 12, 0},
    PeerCodeInfo{SyncPiece, "SyncPiece", 28, Partner, 20, 24},
    PeerCodeInfo{SyncAck, "SyncAck", 22, Partner, 12, 16},
    PeerCodeInfo{FileOffer, "FileOffer", 26, Friend, 12, 16},
    PeerCodeInfo{FileBlock, "FileBlock", 26, Friend, 12, 16},
    PeerCodeInfo{FileBlockAck, "FileBlockAck", 24, Friend, 12, 16},
    PeerCodeInfo{FileSendEnd, "FileSendEnd", 20, Friend, 12, 16},
    PeerCodeInfo{FileSendEndAck, "FileSendEndAck", 20, Friend, 12, 16},
    PeerCodeInfo{FileAccept, "FileAccept", 20, Friend, 12, 16},
    PeerCodeInfo{FileReceiveEnd, "FileReceiveEnd", 20, Friend, 12, 16},
    PeerCodeInfo{FileReceiveEndAck, "FileReceiveEndAck", 20, Friend, 12, 16},
    PeerCodeInfo{DocListChunk, "DocListChunk", 28, Friend, 12, 16},
    PeerCodeInfo{DocListChunkAck, "DocListChunkAck", 24, Friend, 12, 16},
    PeerCodeInfo{WbShareOpen, "WbShareOpen", 22, Friend, 12, 16},
    PeerCodeInfo{WbShareOpenReply, "WbShareOpenReply", 21, Friend, 12, 16},
    PeerCodeInfo{WbPassword, "WbPassword", 54, Friend, 12, 16},
    PeerCodeInfo{WbPasswordReply, "WbPasswordReply", 21, Friend, 12, 16},
    PeerCodeInfo{WbDocRequest, "WbDocRequest", 22, Friend, 12, 16},
    PeerCodeInfo{WbDocInfo, "WbDocInfo", 26, Friend, 12, 16},
    PeerCodeInfo{WbDocReady, "WbDocReady", 22, Friend, 12, 16},
    PeerCodeInfo{WbDocBlock, "WbDocBlock", 26, Friend, 12, 16},
    PeerCodeInfo{WbDocBlockAck, "WbDocBlockAck", 24, Friend, 12, 16},
    PeerCodeInfo{WbDocDone, "WbDocDone", 20, Friend, 12, 16},
    PeerCodeInfo{WbDocDoneAck, "WbDocDoneAck", 20, Friend, 12, 0},
    PeerCodeInfo{NatTestPort, "NatTestPort", 12, Server, 0, 0},
    PeerCodeInfo{NatTestChangePort, "NatTestChangePort", 4, Server, 0, 0},
    PeerCodeInfo{RelaySetup, "RelaySetup", 12, Server, 0, 0},
    // The change-address test is answered from an address the client never wrote to: that is
    // what it tests, so the reply cannot be tied to the two server addresses.
    PeerCodeInfo{NatTestChangeAddress, "NatTestChangeAddress", 8, Anyone, 0, 0},
    PeerCodeInfo{VideoStopAck, "VideoStopAck", 20, Partner, 12, 16},
    PeerCodeInfo{LanProbe, "LanProbe", 12, Anyone, 0, 8},
    PeerCodeInfo{LanProbeReply, "LanProbeReply", 12, Anyone, 0, 4},
};

} // namespace

std::optional<PeerCodeInfo> LookUpPeerCode(std::uint32_t code)
{
    for (const auto& info : kCatalogue) {
        if (static_cast<std::uint32_t>(info.code) == code)
            return info;
    }
    return std::nullopt;
}

} // namespace norvelo
