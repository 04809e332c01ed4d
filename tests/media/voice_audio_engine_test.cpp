// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/fake_voice_link.h"
#include "media/null_audio_backend.h"
#include "media/signal_tools.h"
#include "media/voice_audio_engine.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvelo {
namespace {

using test::FakeVoiceLink;

// Packets of a real voice stream, encoded by a codec of their own like a peer's.
std::vector<VoicePacketBytes> voiceStream(const std::vector<std::int16_t>& pcm)
{
    VoiceCodec codec;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(codec.LoadCodecLibrary(), 1);
    std::vector<VoicePacketBytes> out;
    std::uint32_t seq = 1;
    // Takes whole blocks only; samples left over at the end that do not fill a block are dropped.
    for (std::size_t at = 0; at + kBlockSamples <= pcm.size(); at += kBlockSamples) {
        VoicePacket p;
        // A packet carries one block as four codec frames, each encoded into its own 50-byte slot
        // in order.
        for (std::size_t k = 0; k < 4; ++k) {
            const auto in = std::span(pcm).subspan(at + k * kCodecFrameSamples);
            const auto out = std::span(p.frames).subspan(k * kCodecFrameBytes);
            codec.encode(in.first<kCodecFrameSamples>(), out.first<kCodecFrameBytes>());
        }
        // Numbers run from 1, as they do from an engine that has just started, so a receiver sees
        // the beginning of a stream.
        p.sequence = seq++;
        out.push_back(p.serialize());
    }
    return out;
}

// The engine works on references to the audio, codec and link declared before it, so they have to
// outlive it.
struct Rig {
    NullAudioBackend audio;
    VoiceCodec codec;
    FakeVoiceLink link;
    std::unique_ptr<VoiceAudioEngine> engine;

    Rig()
    {
        EXPECT_EQ(codec.LoadCodecLibrary(), 1);
        engine = std::make_unique<VoiceAudioEngine>(audio, codec, link);
    }
    // Ends the engine before the objects it refers to.
    ~Rig() { engine.reset(); }

    // Gives the link's partner as sender, so the datagram passes the sender check; the test for
    // strangers calls the engine directly.
    void deliver(std::span<const std::uint8_t> d) { engine->onVoiceDatagram(d, link.partner); }
    void deliver(const std::vector<VoicePacketBytes>& packets)
    {
        for (const auto& p : packets)
            deliver(p);
    }
};

TEST(VoiceAudioEngine, StartStopTable)
{
    Rig rig;
    int inputFailures = 0;
    rig.engine->setInputFailureHandler([&](const std::string&) { ++inputFailures; });

    // The steps run in order on one engine, and each starts from the state the step before left.
    // In the state column 0 is stopped and 2 is running.
    struct Step {
        std::string what;
        std::function<int()> act;
        int result;
        int state;
        bool outputOpen;
        bool inputOpen;
    };
    auto start = [&] { return rig.engine->StartVoiceAudio(); };
    auto stop = [&] { return rig.engine->StopVoiceAudio(); };
    const std::vector<Step> steps{
        {"stop while stopped does nothing", stop, 0, 0, false, false},
        {"start opens both sides", start, 1, 2, true, true},
        {"start while running changes nothing", start, 1, 2, true, true},
        {"stop releases both sides", stop, 1, 0, false, false},
        {"second stop", stop, 0, 0, false, false},
        {"output fails: start fails and releases everything",
         [&] {
             // The failure setting stays on in the backend until the next step clears it.
             rig.audio.setFailOutputOpen(true);
             return start();
         },
         0, 0, false, false},
        {"a later start tries again",
         [&] {
             rig.audio.setFailOutputOpen(false);
             return start();
         },
         1, 2, true, true},
        {"stop", stop, 1, 0, false, false},
        {"no microphone: playback still starts",
         [&] {
             // A missing microphone does not fail the start: the result is 1 and only the output
             // is open.
             rig.audio.setFailInputOpen(true);
             return start();
         },
         1, 2, true, false},
        {"stop after a start without input", stop, 1, 0, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), s.result);
        EXPECT_EQ(rig.engine->state(), s.state);
        EXPECT_EQ(rig.audio.isOutputOpen(), s.outputOpen);
        EXPECT_EQ(rig.audio.isInputOpen(), s.inputOpen);
    }
    // One report over the whole table, from the single start that could not open its microphone.
    EXPECT_EQ(inputFailures, 1);
}

TEST(VoiceAudioEngine, SequenceNumbersStartAtOneAtEveryStart)
{
    Rig rig;
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    // A block lasts 120 ms, so 360 ms of device time yields three packets.
    rig.audio.advance(360);
    // Packets may not be out yet when advance() returns, so the test waits for the count before it
    // goes on.
    ASSERT_TRUE(rig.link.waitForSent(3));
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1); // already running: numbering goes on
    rig.audio.advance(120);
    ASSERT_TRUE(rig.link.waitForSent(4));
    ASSERT_EQ(rig.engine->StopVoiceAudio(), 1);
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    rig.audio.advance(240);
    ASSERT_TRUE(rig.link.waitForSent(6));
    // The second start changed nothing, so 4 follows 3; the stop and the new start bring the
    // numbering back to 1.
    EXPECT_EQ(rig.link.sentSequences(), (std::vector<std::uint32_t>{1, 2, 3, 4, 1, 2}));
    for (const auto& d : rig.link.sent()) {
        ASSERT_EQ(d.size(), kVoicePacketSize);
        EXPECT_EQ(wire::loadU32(d.data()), kVoicePacketCode);
        // The relay words are the link's to fill, by the call's path.
        EXPECT_EQ(wire::loadU32(d.data() + 4), 0u);
        EXPECT_EQ(wire::loadU32(d.data() + 8), 0u);
    }
}

TEST(VoiceAudioEngine, SendsNothingWithoutCallAudioAndNothingAfterStop)
{
    Rig rig;
    rig.link.callAudio = false; // e.g. a voice message playing
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    rig.audio.advance(360);
    // Waits until the engine has asked three times whether call audio is active. That shows the
    // three blocks were reached and held back, which an empty list alone would not.
    ASSERT_TRUE(FakeVoiceLink::waitUntil([&] { return rig.link.activeQueries >= 3; }));
    EXPECT_TRUE(rig.link.sent().empty());

    rig.link.callAudio = true;
    rig.audio.advance(120);
    ASSERT_TRUE(rig.link.waitForSent(1));
    // The three silent blocks were numbered though not sent.
    EXPECT_EQ(rig.link.sentSequences(), std::vector<std::uint32_t>{4});

    ASSERT_EQ(rig.engine->StopVoiceAudio(), 1);
    // Time for four more blocks, none of which may be sent once the engine is stopped.
    rig.audio.advance(480);
    EXPECT_EQ(rig.link.sent().size(), 1u);
}

TEST(VoiceAudioEngine, LeadLimit)
{
    struct Row {
        int write, played;
        bool passes;
    };
    // The lead is counted round a ring of 128 blocks and may be at most ten: write 2 is five past
    // 125 and passes, while 0 is eleven past 117 and fails but ten past 118 and passes. A write
    // index just behind the playing one, 127 against 0, passes too.
    for (const Row r :
         {Row{0, 0, true}, Row{10, 0, true}, Row{11, 0, false}, Row{2, 125, true},
          Row{20, 5, false}, Row{0, 117, false}, Row{0, 118, true}, Row{127, 0, true}}) {
        EXPECT_EQ(withinLeadLimit(r.write, r.played), r.passes) << r.write << " " << r.played;
    }

    // At most eleven blocks are queued ahead of the one playing.
    Rig rig;
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    // A packet of this length is played at once without waiting in the reordering store, so each
    // one tests the lead limit directly.
    const std::vector<std::uint8_t> shortPacket = [] {
        std::vector<std::uint8_t> d(214, 0);
        wire::storeU32(d.data(), kVoicePacketCode);
        return d;
    }();
    // The first eleven are queued while the lead goes from 0 to 10; the remaining four meet a lead
    // of 11 and are dropped.
    for (int i = 0; i < 15; ++i)
        rig.deliver(shortPacket);
    EXPECT_EQ(rig.audio.queuedBlocks(), 11u);
    // One block played brings the lead back to 10, so there is room for exactly one more: the
    // queue is eleven again and the write index moves from 11 to 12.
    rig.audio.advance(120);
    rig.deliver(shortPacket);
    EXPECT_EQ(rig.audio.queuedBlocks(), 11u);
    EXPECT_EQ(rig.engine->outputWriteIndex(), 12);
}

TEST(VoiceAudioEngine, ReceiveGates)
{
    const auto stream = voiceStream(test::tone(440, kBlockSamples * 3));
    std::vector<std::uint8_t> bytes214(stream[0].begin(), stream[0].begin() + 214);
    std::vector<std::uint8_t> bytes211(stream[0].begin(), stream[0].begin() + 211);
    std::vector<std::uint8_t> otherCode(stream[0].begin(), stream[0].end());
    // Only the first byte changes, so the packet is refused for its code and not for its length or
    // contents.
    otherCode[0] = 0x0A;

    struct Row {
        std::string what;
        std::function<void(Rig&)> setUp;
        std::function<void(Rig&)> send;
        std::size_t queued;
    };
    // The store holds back the two newest packets, so three is the smallest number that lets one
    // play. A result of 0 therefore shows a gate at work and not just the wait.
    auto three = [&](Rig& r) { r.deliver(stream); };
    auto none = [](Rig&) {};
    const std::vector<Row> rows{
        {"three packets from the partner: the first plays", none, three, 1},
        {"from anyone else: dropped", none,
         [&](Rig& r) {
             for (const auto& p : stream)
                 r.engine->onVoiceDatagram(p, test::ipv4("127.0.0.1", 40002));
         },
         0},
        {"no call audio: dropped", [](Rig& r) { r.link.callAudio = false; }, three, 0},
        {"speaker held: dropped", [](Rig& r) { r.link.speaker = 2; }, three, 0},
        {"no call speaker state: dropped", [](Rig& r) { r.link.speaker = 0; }, three, 0},
        {"engine stopped: dropped", [](Rig& r) { r.engine->StopVoiceAudio(); }, three, 0},
        {"214 bytes: played at once", none, [&](Rig& r) { r.deliver(bytes214); }, 1},
        {"211 bytes: dropped", none, [&](Rig& r) { r.deliver(bytes211); }, 0},
        {"another code: dropped", none,
         [&](Rig& r) {
             for (int i = 0; i < 3; ++i)
                 r.deliver(otherCode);
         },
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        // Started before setUp runs, so that a row can stop the engine or change the link while it
        // is running.
        ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
        row.setUp(rig);
        row.send(rig);
        EXPECT_EQ(rig.audio.queuedBlocks(), row.queued);
    }
}

TEST(VoiceAudioEngine, EveryStartBeginsWithAnEmptyStoreAndAFreshDecoder)
{
    // Both streams carry the sequence numbers 1 to 6, so packets left over from the first could be
    // mistaken for those of the second.
    const auto first = voiceStream(test::tone(300, kBlockSamples * 6));
    const auto second = voiceStream(test::glide(kBlockSamples * 6));

    auto playSecond = [&](Rig& rig) {
        EXPECT_EQ(rig.engine->StartVoiceAudio(), 1);
        rig.deliver(second);
        EXPECT_EQ(rig.audio.queuedBlocks(), 4u); // packets 1..4 play, 5 and 6 are held
        // Longer than the 480 ms the four blocks take, so all of them have been played when the
        // samples are collected.
        rig.audio.advance(600);
        return rig.audio.takePlayed();
    };

    Rig fresh;
    // An engine that has played nothing before gives the reference output.
    const auto expected = playSecond(fresh);

    Rig reused;
    ASSERT_EQ(reused.engine->StartVoiceAudio(), 1);
    reused.deliver(first);
    // At the stop, two packets of the first stream are still held and the decoder carries that
    // stream's history.
    reused.audio.advance(600);
    ASSERT_EQ(reused.engine->StopVoiceAudio(), 1);
    // Discards what the first stream played, so that only the second is compared.
    reused.audio.takePlayed();
    // Equal sample for sample: a leftover packet or leftover decoder memory would show up as a
    // difference.
    EXPECT_EQ(playSecond(reused), expected);
}

TEST(VoiceAudioEngine, RecordingTapSeesEveryPlayedFrameInOrder)
{
    Rig rig;
    std::vector<CodecFrame> tapped;
    rig.engine->setRecordingTap([&](std::span<const std::uint8_t, kCodecFrameBytes> f) {
        // The span only lends the frame, so the bytes are copied before they are kept.
        CodecFrame c;
        std::copy(f.begin(), f.end(), c.begin());
        tapped.push_back(c);
    });
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    const auto stream = voiceStream(test::glide(kBlockSamples * 4));
    rig.deliver(stream); // plays packets 1 and 2
    // Two of the four packets are held back, which leaves 2 * 4 = 8 frames. ASSERT, because the
    // packets are indexed by this count.
    ASSERT_EQ(tapped.size(), 8u);
    // Frame i lies in packet i / 4, after the 12-byte header: frame 5 is in the second packet at
    // byte 12 + 50 = 62.
    for (std::size_t i = 0; i < tapped.size(); ++i)
        EXPECT_TRUE(std::equal(tapped[i].begin(), tapped[i].end(),
                               stream[i / 4].begin() + 12 + 50 * static_cast<long>(i % 4)));
}

TEST(VoiceAudioEngine, VolumeIsResetAtStart)
{
    Rig rig;
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    rig.engine->setOutputVolume(0x40004000);
    EXPECT_EQ(rig.audio.volume(), 0x40004000u);
    ASSERT_EQ(rig.engine->StopVoiceAudio(), 1);
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    // A volume set during one run does not carry over to the next; a start puts the full level on
    // the device.
    EXPECT_EQ(rig.audio.volume(), 0xFFFFFFFFu);
}

TEST(VoiceAudioEngine, PlayerWritesThroughTheOutputRing)
{
    Rig rig;
    PcmBlock block{};
    block.fill(1000);
    // Refused while the engine is stopped, since no output is open to take the block.
    EXPECT_FALSE(rig.engine->writeOutputBlock(block)); // not running
    ASSERT_EQ(rig.engine->StartVoiceAudio(), 1);
    // Placed on the last slot of the ring, so that a single write has to wrap to 0.
    rig.engine->setOutputWriteIndex(127);
    EXPECT_TRUE(rig.engine->writeOutputBlock(block));
    EXPECT_EQ(rig.engine->outputWriteIndex(), 0); // wraps
    rig.audio.advance(120);
    EXPECT_EQ(rig.engine->PlayedBlocks(), 1u);
    rig.engine->resetOutput();
    // Resetting the output also starts the count of played blocks again from 0.
    EXPECT_EQ(rig.engine->PlayedBlocks(), 0u);
}

TEST(VoiceAudioEngine, WithoutTheCodecModuleNothingIsSentOrHeard)
{
    NullAudioBackend audio;
    // Without the codec the start still succeeds and the devices run; only the coding and decoding
    // fall away.
    VoiceCodec missing; // never loaded
    FakeVoiceLink link;
    VoiceAudioEngine engine(audio, missing, link);
    ASSERT_EQ(engine.StartVoiceAudio(), 1);
    audio.advance(360);
    const auto stream = voiceStream(test::tone(440, kBlockSamples * 4));
    // Four packets are enough for two to leave the store, so the decoding path is reached and must
    // yield silence.
    for (const auto& p : stream)
        engine.onVoiceDatagram(p, link.partner);
    audio.advance(600);
    const auto played = audio.takePlayed();
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](auto s) { return s == 0; }));
    ASSERT_EQ(engine.StopVoiceAudio(), 1);
    // Checked after the stop, when no capture can still add a packet.
    EXPECT_TRUE(link.sent().empty());
}

} // namespace
} // namespace norvelo
