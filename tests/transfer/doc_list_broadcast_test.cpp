// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/doc_datagrams.h"
#include "transfer/doc_list_broadcast.h"
#include "transfer/doc_list_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace norvelo::test {

namespace {

Bytes listOf(std::size_t length)
{
    Bytes b(length);
    std::iota(b.begin(), b.end(), std::uint8_t{7});
    return b;
}

// ---- Cutting.

struct CutCase {
    std::size_t length;
    std::size_t chunks;
    std::size_t lastLength;
};

class CutChunks : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutChunks, ListIsCutIntoKilobyteChunksWithAShortLastOne)
{
    const auto [length, chunks, lastLength] = GetParam();
    const Bytes list = listOf(length);
    const auto cut = CutDocListChunks(list, 9);
    ASSERT_EQ(cut.size(), chunks);
    if (chunks == 0)
        return;
    Bytes joined;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const auto c = ParseDocListChunk(cut[i]);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->version, 9);
        EXPECT_EQ(c->count, chunks);
        EXPECT_EQ(c->index, i);
        EXPECT_EQ(c->data.size(), i + 1 == chunks ? lastLength : kListChunkBytes);
        joined.insert(joined.end(), c->data.begin(), c->data.end());
    }
    EXPECT_EQ(joined, list);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CutChunks,
                         ::testing::Values(CutCase{2, 1, 2}, CutCase{1024, 1, 1024},
                                           CutCase{1025, 2, 1}, CutCase{65535, 64, 1023},
                                           CutCase{0, 0, 0}, CutCase{512 * 1024 + 1, 0, 0}));

// ---- Chunks a peer sends: what is filed and what is dropped before any buffer is made.

struct ChunkShape {
    const char* what;
    std::uint16_t count;
    std::uint16_t index;
    std::uint16_t lengthField;
    std::size_t dataPresent;
    bool filed;
};

class ChunkLimits : public ::testing::TestWithParam<ChunkShape> {};

TEST_P(ChunkLimits, OnlyChunksInsideTheirLimitsAreTaken)
{
    const ChunkShape c = GetParam();
    Bytes d = BuildDocListChunk(5, 100, 3, c.count, c.index, Bytes(c.dataPresent, 0x41));
    wire::storeU16(d.data() + doc_list_layout::Length, c.lengthField);
    EXPECT_EQ(ParseDocListChunk(d).has_value(), c.filed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ChunkLimits,
    ::testing::Values(ChunkShape{"last chunk, short", 2, 1, 10, 10, true},
                      ChunkShape{"count 512", 512, 511, 1024, 1024, true},
                      ChunkShape{"count 0", 0, 0, 10, 10, false},
                      ChunkShape{"count 513", 513, 0, 1024, 1024, false},
                      ChunkShape{"count 65535", 65535, 3, 1024, 1024, false},
                      ChunkShape{"index at the count", 2, 2, 10, 10, false},
                      ChunkShape{"length 0", 1, 0, 0, 0, false},
                      ChunkShape{"length 1025", 2, 1, 1025, 1025, false},
                      ChunkShape{"length past the datagram", 1, 0, 20, 10, false},
                      ChunkShape{"short chunk before the last", 3, 0, 1000, 1000, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- The broadcast.

class DocListBroadcastTest : public ::testing::Test {
protected:
    DocListBroadcastTest()
    {
        broadcast.setSend(owner.recorder());
        broadcast.install();
    }
    void publish(const Bytes& list)
    {
        {
            EngineLockGuard guard(owner.engine->lock());
            owner.engine->localUser()->DocList = list;
        }
        broadcast.CutDocList();
    }
    std::uint16_t version()
    {
        EngineLockGuard guard(owner.engine->lock());
        return owner.engine->localUser()->DocListVersion;
    }
    void ack(const char* from, std::uint32_t number, std::uint16_t v, std::uint16_t index)
    {
        owner.receive(from, BuildDocListAck(number, 100, v, index),
                      [&](const Received& r) { broadcast.onAck(r); });
    }

    VirtualParty owner;
    DocListBroadcast broadcast{*owner.engine, std::uint16_t{40}};
};

TEST_F(DocListBroadcastTest, VersionsOfARunFollowTheirStartAndEachCutRestartsEveryFriend)
{
    owner.befriend("ann", 201);
    publish(listOf(1500));
    EXPECT_EQ(version(), 41);
    broadcast.SendSharedDocPackets();
    ack("ann", 201, 41, 0);
    publish(listOf(10));
    EXPECT_EQ(version(), 42);
    EngineLockGuard guard(owner.engine->lock());
    const DocListOutState& out = owner.friendOf("ann").DocListOut;
    EXPECT_EQ(out.NextChunk, 0);
    EXPECT_EQ(out.AckMap[0], 0);
}

TEST_F(DocListBroadcastTest, FirstPassGoesOneChunkPerCallAcrossLinkedFriendsOnly)
{
    owner.befriend("ann", 201);
    owner.befriend("bob", 202).LinkStateA = PeerLinkStateA::Reset; // no link
    owner.befriend("cy", 203);
    owner.befriend("dee", 204).IsFriend = 0; // known from a call only
    publish(listOf(2048));
    for (int i = 0; i < 6; ++i)
        broadcast.SendSharedDocPackets();
    std::vector<std::pair<std::uint32_t, std::uint16_t>> got;
    for (const auto& s : owner.take()) {
        const auto c = ParseDocListChunk(s.bytes);
        ASSERT_TRUE(c);
        EXPECT_EQ(wire::loadU32(s.bytes.data() + doc_list_layout::Receiver), s.to);
        got.emplace_back(s.to, c->index);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                       {201, 0}, {203, 0}, {201, 1}, {203, 1}}));
}

TEST_F(DocListBroadcastTest, MissingChunksAreResentAfterHalfASecondUntilAllAreAcknowledged)
{
    owner.befriend("ann", 201);
    publish(listOf(3000));
    for (int i = 0; i < 3; ++i)
        broadcast.SendSharedDocPackets();
    owner.take();
    ack("ann", 201, 41, 0);
    ack("ann", 201, 40, 1); // an older version's acknowledgement changes nothing
    ack("ann", 201, 41, 2);

    owner.clock.advance(500);
    broadcast.ResendSharedDocPackets();
    EXPECT_TRUE(owner.take().empty()) << "not yet older than 500 ms";
    owner.clock.advance(1);
    broadcast.ResendSharedDocPackets();
    auto resent = owner.take();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(ParseDocListChunk(resent[0].bytes)->index, 1);

    ack("ann", 201, 41, 1);
    owner.clock.advance(501);
    broadcast.ResendSharedDocPackets();
    EXPECT_TRUE(owner.take().empty());
    {
        EngineLockGuard guard(owner.engine->lock());
        EXPECT_EQ(owner.friendOf("ann").DocListOut.AllAcknowledged, 1u);
    }
    owner.clock.advance(5000);
    broadcast.SendSharedDocPackets();
    broadcast.ResendSharedDocPackets();
    EXPECT_TRUE(owner.take().empty()) << "a friend who has it all gets nothing more";
}

TEST_F(DocListBroadcastTest, AcknowledgementsNamingNoChunkOfTheListAreIgnored)
{
    owner.befriend("ann", 201);
    publish(listOf(10));
    ack("ann", 201, 41, 1);   // past the own chunk count
    ack("ann", 201, 41, 511); // inside the map, past the list
    ack("ann", 201, 41, 600); // past the map
    EngineLockGuard guard(owner.engine->lock());
    const auto& map = owner.friendOf("ann").DocListOut.AckMap;
    EXPECT_EQ(std::count(map.begin(), map.end(), 1), 0);
}

TEST_F(DocListBroadcastTest, NothingIsSentWhileLoggedOut)
{
    owner.befriend("ann", 201);
    publish(listOf(10));
    owner.engine->setServerLinkState(ServerLinkState::ServerLost);
    broadcast.SendSharedDocPackets();
    EXPECT_TRUE(owner.take().empty());
}

// ---- Receiving friends' lists.

struct Arrival {
    std::uint16_t version;
    std::uint16_t count;
    std::uint16_t index;
    std::size_t length;
    std::uint8_t fill;
};

struct MergeCase {
    const char* what;
    std::vector<Arrival> arrivals;
    bool complete;
    Bytes expected; // the list shown once complete
};

Bytes filled(std::initializer_list<std::pair<std::size_t, std::uint8_t>> runs)
{
    Bytes b;
    for (const auto& [n, v] : runs)
        b.insert(b.end(), n, v);
    return b;
}

class MergeLists : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeLists, FriendsListIsShownOnlyOnceEveryChunkOfOneVersionIsIn)
{
    const MergeCase& c = GetParam();
    VirtualParty me;
    DocListBroadcast broadcast{*me.engine, std::uint16_t{1}};
    broadcast.setSend(me.recorder());
    me.befriend("ann", 201);
    std::size_t acks = 0;
    for (const Arrival& a : c.arrivals) {
        me.receive(
            "ann",
            BuildDocListChunk(201, 100, a.version, a.count, a.index, Bytes(a.length, a.fill)),
            [&](const Received& r) { broadcast.onChunk(r); });
        ++acks;
    }
    const auto sent = me.take();
    EXPECT_EQ(sent.size(), acks) << "every filed chunk is acknowledged, duplicates too";
    broadcast.HandleCompletedDocList();
    const auto shown = broadcast.friendList(MakeUserId("ann"));
    EXPECT_EQ(shown.has_value(), c.complete) << c.what;
    if (shown && c.complete) {
        EXPECT_EQ(*shown, c.expected) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, MergeLists,
    ::testing::Values(
        MergeCase{
            "in order", {{5, 2, 0, 1024, 1}, {5, 2, 1, 3, 2}}, true, filled({{1024, 1}, {3, 2}})},
        MergeCase{"out of order",
                  {{5, 2, 1, 3, 2}, {5, 2, 0, 1024, 1}},
                  true,
                  filled({{1024, 1}, {3, 2}})},
        MergeCase{"duplicate is not written again",
                  {{5, 2, 0, 1024, 1}, {5, 2, 0, 1024, 9}, {5, 2, 1, 3, 2}},
                  true,
                  filled({{1024, 1}, {3, 2}})},
        MergeCase{"one chunk missing", {{5, 3, 0, 1024, 1}, {5, 3, 2, 3, 2}}, false, {}},
        MergeCase{"a new version drops the old one",
                  {{5, 2, 0, 1024, 1}, {6, 2, 1, 4, 3}, {6, 2, 0, 1024, 4}},
                  true,
                  filled({{1024, 4}, {4, 3}})},
        MergeCase{"the old version's chunk does not complete the new",
                  {{6, 2, 0, 1024, 4}, {5, 2, 1, 3, 2}},
                  false,
                  {}},
        MergeCase{"same version, other count: a list of another run",
                  {{5, 3, 0, 1024, 1}, {5, 3, 1, 1024, 1}, {5, 1, 0, 2, 8}},
                  true,
                  filled({{2, 8}})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DocListReceive, ANewVersionArrivingLeavesTheLastCompleteListShown)
{
    VirtualParty me;
    DocListBroadcast broadcast{*me.engine, std::uint16_t{1}};
    broadcast.setSend(me.recorder());
    me.befriend("ann", 201);
    auto chunk = [&](std::uint16_t v, std::uint16_t count, std::uint16_t i, Bytes data) {
        me.receive("ann", BuildDocListChunk(201, 100, v, count, i, data),
                   [&](const Received& r) { broadcast.onChunk(r); });
    };
    chunk(5, 1, 0, Bytes{2, 0});
    broadcast.HandleCompletedDocList();
    chunk(6, 2, 0, Bytes(1024, 1));
    broadcast.HandleCompletedDocList();
    EXPECT_EQ(broadcast.friendList(MakeUserId("ann")), (Bytes{2, 0}));
    {
        EngineLockGuard guard(me.engine->lock());
        me.friendOf("ann").LinkStateA = PeerLinkStateA::Reset;
    }
    EXPECT_FALSE(broadcast.friendList(MakeUserId("ann"))) << "a friend without a link";
}

TEST(DocListReceive, ThreeFriendsOfWhichTheFirstLacksAChunkTheThirdIsStillCompleted)
{
    VirtualParty me;
    DocListBroadcast broadcast{*me.engine, std::uint16_t{1}};
    broadcast.setSend(me.recorder());
    std::vector<UserIdBytes> refreshed;
    me.engine->hooks.RefreshFriendDocList = [&](const UserIdBytes& id) { refreshed.push_back(id); };
    me.befriend("ann", 201);
    me.befriend("bob", 202);
    me.befriend("cy", 203);
    auto chunk = [&](const char* from, std::uint32_t n, std::uint16_t count, std::uint16_t i,
                     std::size_t len) {
        me.receive(from, BuildDocListChunk(n, 100, 3, count, i, Bytes(len, 1)),
                   [&](const Received& r) { broadcast.onChunk(r); });
    };
    chunk("ann", 201, 2, 0, 1024);
    chunk("cy", 203, 1, 0, 5);
    broadcast.HandleCompletedDocList();
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_TRUE(SameUserId(refreshed[0], MakeUserId("cy")));
    broadcast.HandleCompletedDocList();
    EXPECT_EQ(refreshed.size(), 1u) << "a list is found complete once";
}

TEST(DocListReceive, ChunksFromAUserWhoIsNoFriendOrFromAnotherPathAreNotFiled)
{
    VirtualParty me;
    DocListBroadcast broadcast{*me.engine, std::uint16_t{1}};
    broadcast.setSend(me.recorder());
    me.befriend("ann", 201).IsFriend = 0;
    me.befriend("bob", 202);
    me.receive("ann", BuildDocListChunk(201, 100, 3, 1, 0, Bytes{0, 0}),
               [&](const Received& r) { broadcast.onChunk(r); });
    me.receive("bob", BuildDocListChunk(202, 100, 3, 1, 0, Bytes{0, 0}), [&](const Received& r) {
        Received spoofed = r;
        spoofed.from = MakeAddress(inet_addr("127.0.0.99"), 4000);
        broadcast.onChunk(spoofed);
    });
    broadcast.HandleCompletedDocList();
    EXPECT_TRUE(me.take().empty());
    EXPECT_FALSE(broadcast.friendList(MakeUserId("ann")));
    EXPECT_FALSE(broadcast.friendList(MakeUserId("bob")));
}

} // namespace

} // namespace norvelo::test
