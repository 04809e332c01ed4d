// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/fake_voice_link.h"
#include "media/null_audio_backend.h"
#include "media/signal_tools.h"
#include "media/voice_audio_engine.h"
#include "media/voice_message_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

namespace fs = std::filesystem;
using test::FakeVoiceLink;

// Codec frames of a test tune, encoded as a call partner would send them.
std::vector<std::uint8_t> speechFrames(std::size_t blocks)
{
    // A codec of its own, so that encoding leaves no trace in the decoder under test.
    VoiceCodec codec;
    EXPECT_EQ(codec.LoadCodecLibrary(), 1);
    const auto pcm = test::melody(blocks * kBlockSamples);
    std::vector<std::uint8_t> frames(blocks * kPlaybackBlockBytes);
    // Four frames to a block: frame f is read from sample f * kCodecFrameSamples and written to
    // byte f * kCodecFrameBytes.
    for (std::size_t f = 0; f < blocks * 4; ++f)
        codec.encode(std::span(pcm).subspan(f * kCodecFrameSamples).first<kCodecFrameSamples>(),
                     std::span(frames).subspan(f * kCodecFrameBytes).first<kCodecFrameBytes>());
    return frames;
}

// What a fresh decoder makes of `frames` from byte `from` on, whole blocks only.
std::vector<std::int16_t> decoded(const std::vector<std::uint8_t>& frames, std::size_t from = 0)
{
    // One decoder runs through all the blocks, because the output of a frame depends on the frames
    // before it.
    VoiceCodec codec;
    EXPECT_EQ(codec.LoadCodecLibrary(), 1);
    std::vector<std::int16_t> pcm;
    // A tail shorter than a block is left out, as the player leaves it out.
    for (std::size_t at = from; at + kPlaybackBlockBytes <= frames.size();
         at += kPlaybackBlockBytes) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::array<std::int16_t, kCodecFrameSamples> out{};
            codec.decode(
                std::span(frames).subspan(at + k * kCodecFrameBytes).first<kCodecFrameBytes>(),
                out);
            pcm.insert(pcm.end(), out.begin(), out.end());
        }
    }
    return pcm;
}

// Drops the silence a device plays before the first sample of a stream and after its last.
std::vector<std::int16_t> trimmed(std::vector<std::int16_t> pcm)
{
    const auto first = std::find_if(pcm.begin(), pcm.end(), [](std::int16_t s) { return s; });
    // Searched from the back; base() of the result points one past the last non-zero sample, so 0
    // 0 5 0 7 0 becomes 5 0 7 and zeros inside the sound stay.
    const auto last = std::find_if(pcm.rbegin(), pcm.rend(), [](std::int16_t s) { return s; });
    if (first == pcm.end())
        return {};
    return {first, last.base()};
}

// Plays messages without a playback thread: a test advances the fake device by a number of
// milliseconds and then calls the pump itself, so the timing is the same on every run. The one
// test with threads runs its own pump.
class PlayerRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        m_dir = fs::temp_directory_path() /
                ("norvelo-player-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ASSERT_EQ(codec.LoadCodecLibrary(), 1);
        // A message may only start while no call audio is active, so the fixture begins without
        // it.
        link.callAudio = false;
        voice = std::make_unique<VoiceAudioEngine>(audio, codec, link);
        // The callbacks tell the player whether it may play, tell it whether a call has the audio,
        // and receive its change notices.
        player = std::make_unique<VoiceMessagePlayer>(
            *voice, [this] { return ready.load(); }, [this] { return link.callAudio.load(); },
            [this] {
                ++changes;
                // Remembers the highest position reported, since stopping puts the position back
                // to 0 before a test could read it.
                maxProgress = std::max(maxProgress.load(), player->progress());
            });
        // Unity gain, so that what the device plays is the decoder's output sample for sample.
        player->SetPlaybackVolume(kVolumeKnobRange, kVolumeKnobRange);
    }
    void TearDown() override
    {
        // The player works on the voice engine, so it is destroyed first.
        player.reset();
        voice.reset();
        fs::remove_all(m_dir);
    }

    // Writes the header, the frames and then `extra` further bytes, which stand for a frame that
    // was cut off.
    fs::path file(const std::string& name, std::span<const std::uint8_t> frames,
                  std::size_t extra = 0)
    {
        const fs::path p = m_dir / name;
        std::ofstream out(p, std::ios::binary);
        const auto header = RecordingHeader{{2024, 3, 2, 5, 7, 8, 9, 0}, 2400}.encode();
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        out.write(reinterpret_cast<const char*>(frames.data()),
                  static_cast<std::streamsize>(frames.size()));
        out << std::string(extra, '\x7f');
        return p;
    }
    // Filler bytes and not encoded speech, for tests that look at positions and states and not at
    // the sound.
    fs::path blank(const std::string& name, std::size_t frameBytes)
    {
        return file(name, std::vector<std::uint8_t>(frameBytes, 0x33));
    }
    // One playback-thread step after `ms` of playing.
    void step(unsigned ms = 100)
    {
        audio.advance(ms);
        // The pump comes after the device has moved on, so it sees the freed room and refills it.
        player->PlaybackPump();
    }
    // Steps until the message closes; false when it is still open after `limit` steps.
    bool playToEnd(int limit, unsigned ms = 100)
    {
        // The limit keeps a message that never ends from hanging the test.
        for (int i = 0; i < limit && player->IsPlaybackActive(); ++i)
            step(ms);
        return !player->IsPlaybackActive();
    }

    NullAudioBackend audio;
    VoiceCodec codec;
    FakeVoiceLink link;
    std::atomic<bool> ready{true};
    std::unique_ptr<VoiceAudioEngine> voice;
    std::unique_ptr<VoiceMessagePlayer> player;
    std::atomic<int> changes{0};
    std::atomic<int> maxProgress{0};
    fs::path m_dir;
};

TEST_F(PlayerRig, PlaysEveryBlockOnceInOrderAndEndsWhenTheDeviceHasPlayedTheLast)
{
    // Longer than the device's ring of 128 blocks, with a tail of three frames that make no
    // block and a trailing partial frame, as a cut-off file has.
    auto frames = speechFrames(150);
    // Three frames of 50 bytes are 150 bytes, short of the 200 that make a block.
    const std::size_t tail = 3 * kCodecFrameBytes;
    frames.resize(frames.size() + tail, 0x55);
    ASSERT_EQ(player->StartPlayback(file("long.nvr", frames, 17)), 1);
    // The 17 stray bytes are not counted, as they fill no frame: 150 * 200 + 150 = 30150 remain.
    EXPECT_EQ(player->frameBytes(), frames.size());
    // 30150 / 200 rounds down to 150, so the tail is counted in the bytes but not in the blocks.
    EXPECT_EQ(player->totalBlocks(), 150u);

    // The pump runs late and early by turns, as a loaded playback thread does.
    const unsigned pattern[] = {100, 100, 40, 260, 100, 700, 10, 100};
    std::vector<std::int16_t> played;
    // The steps average about 176 ms, so 18 seconds of speech need roughly 102 of them, far fewer
    // than the cap of 400.
    for (int i = 0; i < 400 && player->IsPlaybackActive(); ++i) {
        step(pattern[i % std::size(pattern)]);
        // Collected after every step, so the samples of the whole message are joined in the order
        // the device played them.
        auto now = audio.takePlayed();
        played.insert(played.end(), now.begin(), now.end());
    }
    ASSERT_FALSE(player->IsPlaybackActive());
    EXPECT_EQ(voice->state(), VoiceAudioEngine::Stopped);

    // Exactly what a fresh decoder makes of the whole blocks, with no hole and no repeat.
    const auto expected = trimmed(decoded(frames));
    const auto got = trimmed(played);
    // The lengths are compared first: a lost or repeated block shows up here as a plain number.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    // The position reached the end of the scale before the stop put it back to 0.
    EXPECT_EQ(maxProgress.load(), kProgressScale);
    EXPECT_EQ(player->progress(), 0);
}

TEST_F(PlayerRig, PositionArithmeticTable)
{
    struct Case {
        const char* what;
        std::size_t frameBytes;
        std::function<void(VoiceMessagePlayer&)> act;
        std::uint64_t readPos;
        int progress;
    };
    // Captures the two numbers by value, because the returned function runs long after this call
    // has ended.
    auto seek = [](std::int64_t a, std::int64_t b) {
        return [a, b](VoiceMessagePlayer& p) { p.SeekPlayback(a, b); };
    };
    // Moves only the bar and then pauses; the read position that follows must be worked out from
    // the bar.
    auto pauseAt = [](int progress) {
        return [progress](VoiceMessagePlayer& p) {
            p.setProgress(progress);
            p.PausePlayback();
        };
    };
    // The position is size * a / b, rounded down to a 50-byte frame: 10000 * 196 / 393 is 4987,
    // which gives 4950. In the last row 150 * 200 / 393 is 76, which gives 50.
    const std::vector<Case> cases{
        {"seek rounds down to a whole frame", 10000, seek(196, 393), 4950, 196},
        {"seek to the start", 10000, seek(0, 393), 0, 0},
        {"seek to the end", 10000, seek(393, 393), 10000, 393},
        {"seek past the end stops at the end", 10000, seek(500, 393), 10000, 393},
        {"seek before the start stops at the start", 10000, seek(-5, 393), 0, 0},
        {"seek by no fraction is ignored", 10000, seek(1, 0), 0, 0},
        {"pause resumes where the bar stands", 39300, pauseAt(100), 10000, 100},
        // Products that overflow 32 bits: an hour and a half of speech.
        {"seek in a long message", 9000000, seek(392, 393), 8977050, 392},
        {"pause in a long message", 9000000, pauseAt(390), 8931250, 390},
        {"seek in a message without a whole block", 150, seek(200, 393), 50, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(player->StartPlayback(blank("table.nvr", c.frameBytes)), 1);
        EXPECT_EQ(player->totalBlocks(), c.frameBytes / 200);
        c.act(*player);
        EXPECT_EQ(player->readPos(), c.readPos);
        EXPECT_EQ(player->progress(), c.progress);
        // A message left open or paused would be kept by the next row's start instead of the new
        // file being opened.
        player->StopPlayback();
    }
}

TEST_F(PlayerRig, VolumeKnobTable)
{
    // The level is 65535 * position / range, repeated in both 16-bit halves: 65535 * 30 / 43 gives
    // 45722. Positions outside the range are held to its ends.
    const struct {
        int position, range;
        std::uint32_t word;
    } cases[] = {
        {43, 43, 0xFFFFFFFFu},
        {0, 43, 0u},
        {30, 43, 45722u | (45722u << 16)},
        {60, 43, 0xFFFFFFFFu},
        {-1, 43, 0u},
        {10, 0, 0u}, // no range: the level stays as the case before left it
    };
    // A new player shows the level it has by default, which the fixture had already changed on its
    // own. It also shows that a player without callbacks can start a message.
    player = std::make_unique<VoiceMessagePlayer>(*voice, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->volumeWord(), 65500u | (65500u << 16));
    for (const auto& c : cases) {
        player->SetPlaybackVolume(c.position, c.range);
        EXPECT_EQ(player->volumeWord(), c.word) << c.position << "/" << c.range;
    }
    // The pump puts the level on the device.
    player->SetPlaybackVolume(43, 43);
    ASSERT_EQ(player->StartPlayback(blank("v.nvr", 4000)), 1);
    // Changed while the message is open, so the new level can reach the device only through the
    // next pump.
    player->SetPlaybackVolume(20, 43);
    step();
    // 65535 * 20 / 43 gives 30481 for each half.
    EXPECT_EQ(audio.volume(), 30481u | (30481u << 16));
}

TEST_F(PlayerRig, PauseHoldsTheMessageAndResumesAtTheBarsPlace)
{
    const auto frames = speechFrames(40);
    const fs::path path = file("p.nvr", frames);
    ASSERT_EQ(player->StartPlayback(path), 1);
    for (int i = 0; i < 12; ++i)
        step(120);
    const int at = player->progress();
    EXPECT_GT(at, 0);
    player->PausePlayback();
    EXPECT_TRUE(player->isPaused());
    // Pausing also empties the device's queue, so sound already handed over is not played during
    // the pause.
    EXPECT_EQ(audio.queuedBlocks(), 0u);
    // Discards what was played before the pause; whatever is collected next belongs to the pause
    // itself.
    audio.takePlayed();
    for (int i = 0; i < 5; ++i)
        step(120);
    EXPECT_TRUE(trimmed(audio.takePlayed()).empty());
    // Pumping during a pause moves neither the sound nor the bar.
    EXPECT_EQ(player->progress(), at);

    // Resuming with another file named still resumes the paused one.
    ASSERT_EQ(player->StartPlayback(m_dir / "other.nvr"), 1);
    // The file named in that start was never written, so opening it would have failed; the paused
    // message goes on instead.
    EXPECT_FALSE(player->isPaused());
    // Read before the next step moves it; the expected sound is decoded from this very byte.
    const std::size_t from = player->readPos();
    ASSERT_TRUE(playToEnd(200));
    const auto got = trimmed(audio.takePlayed());
    // The decoder starts afresh at the place of resuming, so the comparison also uses a new one
    // instead of cutting a piece out of the full decoding.
    const auto expected = trimmed(decoded(frames, from));
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST_F(PlayerRig, SeekPlaysFromTheNewPlaceWithAFreshDecoder)
{
    const auto frames = speechFrames(60);
    ASSERT_EQ(player->StartPlayback(file("s.nvr", frames)), 1);
    for (int i = 0; i < 6; ++i)
        step();
    // 12000 * 200 / 393 is 6106, rounded down to byte 6100. Blocks are counted from there, so 29
    // whole ones follow and the last 100 bytes are not played.
    player->SeekPlayback(200, 393);
    // Sound queued from the old place is dropped, so it cannot be heard after the jump.
    EXPECT_EQ(audio.queuedBlocks(), 0u);
    // Discards what was played before the seek.
    audio.takePlayed();
    const std::size_t from = player->readPos();
    ASSERT_TRUE(playToEnd(200));
    const auto got = trimmed(audio.takePlayed());
    const auto expected = trimmed(decoded(frames, from));
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(maxProgress.load(), kProgressScale);

    // Seeking to the end ends the message at the next step.
    ASSERT_EQ(player->StartPlayback(file("s.nvr", frames)), 1);
    step();
    player->SeekPlayback(393, 393);
    // Nothing is left to read and the queue was emptied by the seek, so a single step closes the
    // message.
    step();
    EXPECT_FALSE(player->IsPlaybackActive());
}

TEST_F(PlayerRig, ShortTruncatedAndHostileFiles)
{
    struct Case {
        const char* what;
        // A function and not a path, so each file is made only when its row runs.
        std::function<fs::path()> make;
        int started;
    };
    const std::vector<Case> cases{
        {"shorter than a header",
         [&] {
             std::ofstream(m_dir / "short.nvr", std::ios::binary) << std::string(19, 'x');
             return m_dir / "short.nvr";
         },
         0},
        {"missing", [&] { return m_dir / "missing.nvr"; }, 0},
        {"a folder", [&] { return m_dir; }, 0},
        {"a header only", [&] { return blank("empty.nvr", 0); }, 1},
        {"three frames and a partial one",
         [&] { return file("three.nvr", std::vector<std::uint8_t>(150, 1), 30); }, 1},
        {"frames no decoder makes sense of", [&] { return blank("noise.nvr", 4000); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, so the count below belongs to this message alone.
        changes = 0;
        EXPECT_EQ(player->StartPlayback(c.make()), c.started);
        // A refused file must leave an error text and a stopped engine, since the next row starts
        // from there.
        if (!c.started) {
            EXPECT_FALSE(player->IsPlaybackActive());
            EXPECT_FALSE(player->lastError().empty());
            EXPECT_EQ(voice->state(), VoiceAudioEngine::Stopped);
            continue;
        }
        // A message without a whole block ends at the first step; the others play out.
        EXPECT_TRUE(playToEnd(100));
        // The listener has to hear of a change at least once; the exact number is left open.
        EXPECT_GE(changes.load(), 1);
        EXPECT_EQ(voice->state(), VoiceAudioEngine::Stopped);
    }
    // Two frames are half a block, so the start succeeds but there is nothing to play.
    ASSERT_EQ(player->StartPlayback(blank("one.nvr", 100)), 1);
    step();
    EXPECT_FALSE(player->IsPlaybackActive());
}

TEST_F(PlayerRig, TheCallsVoiceAndAClosedOutputComeFirst)
{
    const fs::path path = blank("c.nvr", 4000);
    // The first callback now says no, and the start is refused although the file and the device
    // are fine.
    ready = false;
    EXPECT_EQ(player->StartPlayback(path), 0);
    ready = true;

    // With call audio active the message may not take the output, so the start is refused too.
    link.callAudio = true;
    EXPECT_EQ(player->StartPlayback(path), 0);
    link.callAudio = false;

    audio.setFailOutputOpen(true);
    EXPECT_EQ(player->StartPlayback(path), 0);
    EXPECT_FALSE(player->IsPlaybackActive());
    // The text has to name the output as the cause, so that the user is not sent looking for a
    // fault in the file.
    EXPECT_NE(player->lastError().find("sound output"), std::string::npos);
    audio.setFailOutputOpen(false);

    ASSERT_EQ(player->StartPlayback(path), 1);
    EXPECT_EQ(player->StartPlayback(path), 1); // already open: no change
    link.callAudio = true;
    EXPECT_EQ(player->StopPlayback(), 0); // the call's audio is not the player's to stop
    // The refused stop changes nothing: the message is still open and can be stopped once the call
    // audio ends.
    EXPECT_TRUE(player->IsPlaybackActive());
    link.callAudio = false;
    EXPECT_EQ(player->StopPlayback(), 1);
    // Returns 0 because there is no longer anything to stop.
    EXPECT_EQ(player->StopPlayback(), 0);
}

TEST_F(PlayerRig, StopSeekAndPumpFromThreeThreadsAtOnce)
{
    const fs::path path = blank("t.nvr", 20000);
    std::atomic<bool> done{false};
    // Plays the part of the playback thread: it moves the device and refills it while the other
    // two threads stop, start and seek.
    std::thread pump([&] {
        while (!done) {
            audio.advance(30);
            player->PlaybackPump();
        }
    });
    // Stops as often as it can, so a stop can fall between any two calls of the loop below.
    std::thread stopper([&] {
        while (!done) {
            player->StopPlayback();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The result is not checked: the stopper may close the message at any moment, so neither
        // outcome is wrong.
        player->StartPlayback(path);
        player->SeekPlayback(i % 394, 393);
        if (i % 3 == 0)
            player->PausePlayback();
        // The one thing that must hold at every moment is that the position stays within the 20000
        // bytes. EXPECT, because an early return would destroy threads that are still joinable and
        // end the process.
        EXPECT_LE(player->readPos(), 20000u);
    }
    done = true;
    pump.join();
    stopper.join();
    // The loop may have started the message again after the stopper's last call, so it is stopped
    // once more with no other thread running.
    player->StopPlayback();
    EXPECT_FALSE(player->IsPlaybackActive());
}

} // namespace
} // namespace norvelo
