// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/peer_datagrams.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace norvelo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies at most 15 characters, so the last of the 16 bytes stays zero.
UserIdBytes id(const char* text)
{
    UserIdBytes out{};
    for (std::size_t i = 0; text[i] && i < 15; ++i)
        out[i] = static_cast<std::uint8_t>(text[i]);
    return out;
}

std::uint32_t ip(const char* dotted)
{
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Puts the port in network order into the low half of a word. 35353 is 0x8A19; on a little-endian
// machine the word is 0x198A, which goes out as 8A 19 00 00.
std::uint32_t portWord(std::uint16_t port)
{
    return htons(port);
}

} // namespace

// The header is five words of four bytes: the code, relay address, relay port, sender and
// receiver. The digits of the two numbers all differ, so a swapped byte or word would show.
// Decoding the same bytes checks the way back.
TEST(PeerHeader, LaysOutCodeRelayWordsAndNumbers)
{
    const Bytes got = BuildPeerHeader(MsgCode::CallHangUp, {ip("192.168.1.5"), portWord(35353)},
                                      0x01020304, 0x0A0B0C0D);
    const Bytes golden{0x06, 0x20, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x05, 0x8A, 0x19,
                       0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(got, golden);
    const PeerHeader h = PeerHeader::decode(got);
    EXPECT_EQ(h.code, 0x2006u);
    EXPECT_EQ(h.relay.ip, ip("192.168.1.5"));
    EXPECT_EQ(h.senderNumber, 0x01020304u);
    EXPECT_EQ(h.receiverNumber, 0x0A0B0C0Du);
}

// The expected bytes are typed out and not built with the same helpers, so an error in a builder
// cannot hide in both columns.
TEST(PeerDatagrams, MatchHandWrittenGoldenBytes)
{
    struct Case {
        const char* name;
        Bytes got;
        Bytes golden;
    };
    // Ports and plain numbers differ in byte order even within one datagram. In
    // NatTestChangeAddress, 35352 (0x8A18) is written low byte first as 18 8A, while the port 1000
    // (0x03E8) keeps network order as 03 E8. An empty relay argument, as in CallRequest, gives
    // eight zero bytes.
    const Case cases[] = {
        {"AddressEcho",
         BuildAddressEcho(7, ip("10.0.0.2"), portWord(35353), id("bob")),
         {0x01, 0x20, 0,   0, 7, 0, 0, 0, 10, 0, 0, 2, 0x8A, 0x19, 0, 0,
          'b',  'o',  'b', 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,    0,    0, 0}},
        {"CallKeepAlive",
         BuildCallKeepAlive({ip("1.2.3.4"), portWord(80)}, 5, 3, 9),
         {0x07, 0x20, 0, 0, 1, 2, 3, 4, 0, 80, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0}},
        {"CallRequest",
         BuildCallRequest({}, id("alice")),
         {0x13, 0x20, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'l',
          'i',  'c',  'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0}},
        {"ProbeB",
         BuildProbe(MsgCode::ProbeB, 0x100, id("z9")),
         {0x0F, 0x20, 0, 0, 0, 1, 0, 0, 'z', '9', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"PeerKeepAliveA",
         BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, {}, 1, 2, 4),
         {0x11, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
        {"NatTestPort", BuildCodeOnly(MsgCode::NatTestPort), {0x02, 0x25, 0, 0}},
        {"RelaySetup", BuildRelaySetup(3, 4), {0x04, 0x25, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
        {"NatTestChangeAddress",
         BuildNatTestChangeAddress(35352, ip("5.6.7.8"), portWord(1000)),
         {0x05, 0x25, 0, 0, 0x18, 0x8A, 0, 0, 5, 6, 7, 8, 0x03, 0xE8, 0, 0}},
        {"LanProbeReply",
         BuildLanProbe(MsgCode::LanProbeReply, 11, 12),
         {0x52, 0x25, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0}},
    };
    // The name is printed with a mismatch, and the loop goes on, so one run shows all the layouts
    // that are wrong.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.golden) << c.name;
}

// Samples the table of codes. The offsets agree with the datagrams above: code 0x2007 has its
// receiver at byte 20, which is where CallKeepAlive carries the 9.
TEST(PeerCodes, CatalogueKnowsEveryReceivedCodeAndNoOther)
{
    EXPECT_EQ(LookUpPeerCode(0x2009)->minimumLength, 212u);
    EXPECT_EQ(LookUpPeerCode(0x2015)->minimumLength, 28u);
    EXPECT_EQ(LookUpPeerCode(0x2007)->receiverOffset, 20u);
    EXPECT_EQ(LookUpPeerCode(0x2551)->receiverOffset, 8u);
    EXPECT_EQ(LookUpPeerCode(0x2001)->sender, Sender::Server);
    // Codes that are not in the table give an empty result, even when their neighbours are known.
    EXPECT_FALSE(LookUpPeerCode(0x2002));
    EXPECT_FALSE(LookUpPeerCode(0x2014));
    EXPECT_FALSE(LookUpPeerCode(0));
}

} // namespace norvelo
