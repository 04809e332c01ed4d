// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_reorder_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvelo {
namespace {

// Feeds VoiceReorderBuffer lists of arriving sequence numbers and compares, arrival by arrival,
// which packets come out to play. Each packet's frames are derived from its sequence, so run can
// also tell that a played packet carries its own frames. run keeps the state of the buffer it is
// given, which lets a test feed it in stages.
VoiceFrames framesOf(std::uint32_t seq)
{
    VoiceFrames f{};
    f.fill(static_cast<std::uint8_t>(seq));
    f[1] = static_cast<std::uint8_t>(seq >> 8);
    return f;
}

// Pushes the arrivals in order; returns, per arrival, the sequences played, and checks that
// the frames played are those of the packets named.
std::vector<std::vector<std::uint32_t>> run(VoiceReorderBuffer& store,
                                            const std::vector<std::uint32_t>& arrivals)
{
    std::vector<std::vector<std::uint32_t>> out;
    // Reused for each push, so push must reset the count when nothing plays; a stale one would
    // show as repeated sequences.
    VoiceReorderBuffer::Playable playable;
    for (auto s : arrivals) {
        store.push(s, framesOf(s), playable);
        auto& step = out.emplace_back();
        for (std::size_t i = 0; i < playable.count; ++i) {
            step.push_back(playable.sequence[i]);
            EXPECT_EQ(playable.frames[i], framesOf(playable.sequence[i]));
        }
        EXPECT_LE(store.held(), 2u);
    }
    return out;
}

using Steps = std::vector<std::vector<std::uint32_t>>;

struct Trace {
    std::string name;
    std::vector<std::uint32_t> arrivals;
    Steps played;
};

TEST(VoiceReorderBuffer, Traces)
{
    // Within a stream, a packet plays once a number at least two higher has arrived. After 1, 2, 3
    // the arrival of 5 releases 2 and 3; the late 4 then plays at once, because 6 is already
    // there.
    const std::vector<Trace> traces{
        {"in order: each packet plays when the one two after it arrives",
         {1, 2, 3, 4, 5, 6},
         {{}, {}, {1}, {2}, {3}, {4}}},
        {"one late: order is restored", {1, 2, 4, 3, 5, 6}, {{}, {}, {1, 2}, {}, {3}, {4}}},
        {"late predecessor of the held packets plays at once",
         {1, 2, 3, 5, 6, 4},
         {{}, {}, {1}, {2, 3}, {}, {4}}},
        {"one lost: the held packets still play, nothing good is discarded",
         {1, 2, 3, 4, 6, 7, 8},
         {{}, {}, {1}, {2}, {3, 4}, {}, {6}}},
        {"duplicates never play twice",
         {1, 1, 2, 2, 3, 3, 1, 4, 2},
         {{}, {}, {}, {}, {1}, {}, {}, {2}, {}}},
        {"too late for its turn: dropped", {1, 2, 3, 4, 5, 2}, {{}, {}, {1}, {2}, {3}, {}}},
        {"a jump ahead plays what was held", {1, 2, 40, 41, 42}, {{}, {}, {1, 2}, {}, {40}}},
        {"sequence 0 is an ordinary number", {0, 1, 2, 3}, {{}, {}, {0}, {1}}},
        {"far behind the last played: the old stream's rest plays, then the new one starts",
         {20, 21, 22, 23, 1, 2, 3},
         {{}, {}, {20}, {21}, {22, 23}, {}, {1}}},
    };
    for (const auto& t : traces) {
        SCOPED_TRACE(t.name);
        VoiceReorderBuffer store;
        EXPECT_EQ(run(store, t.arrivals), t.played);
    }
}

TEST(VoiceReorderBuffer, ClearForgetsHeldAndPlayedPackets)
{
    VoiceReorderBuffer store;
    // Leaves 4 and 5 held and 3 as the last played. If clear kept that last number, the new 1
    // could be taken for a late packet and dropped.
    run(store, {1, 2, 3, 4, 5});
    store.clear();
    EXPECT_EQ(store.held(), 0u);
    // A new call numbers from 1 again and is played from its first packet.
    EXPECT_EQ(run(store, {1, 2, 3, 4}), (Steps{{}, {}, {1}, {2}}));
}

TEST(VoiceReorderBuffer, HighestSequencesDoNotOverflow)
{
    VoiceReorderBuffer store;
    // Adding 2 to the first number gives the largest 32-bit value, and anything more wraps to 0,
    // so a careless comparison would hold these packets back or drop them.
    EXPECT_EQ(run(store, {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF}), (Steps{{}, {}, {0xFFFFFFFD}}));
}

} // namespace
} // namespace norvelo
