// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvelo {
namespace {

using namespace std::chrono_literals;

// Records what the player writes; every write takes a little time, like a device.
class RecordingOutput final : public SoundOutput {
public:
    // One entry per successful open, so the number of entries tells how many sounds reached the
    // device and in what order.
    struct Stream {
        std::uint32_t rate = 0;
        std::uint16_t channels = 0;
        std::vector<std::int16_t> samples; // the first kKeep only
        // Counts samples beyond kKeep too, so a long loop still shows progress once storing has
        // stopped.
        std::size_t written = 0;
        bool closed = false;
        bool drained = false;
    };
    // Bounds the memory of a sound that loops for long: 1,048,576 samples, or 2 MiB, per stream.
    static constexpr std::size_t kKeep = 1 << 20;

    AudioStatus open(std::uint32_t rate, std::uint16_t channels) override
    {
        std::lock_guard lock(m_mutex);
        // Returns before a stream is added, so a failed open leaves no trace in the list.
        if (failOpen)
            return Error{0, "no speaker"};
        m_streams.push_back(Stream{rate, channels, {}, 0, false, false});
        return AudioOk{};
    }
    bool write(std::span<const std::int16_t> samples) override
    {
        // Sleeps before taking the lock, so a test that reads the streams is not held up by a
        // write in progress.
        std::this_thread::sleep_for(200us);
        std::lock_guard lock(m_mutex);
        Stream& s = m_streams.back();
        // The room left, with the inner min keeping the unsigned subtraction from wrapping. With
        // 1,048,000 samples stored and 1,000 offered, 576 are kept.
        const std::size_t keep =
            std::min(samples.size(), kKeep - std::min(kKeep, s.samples.size()));
        s.samples.insert(s.samples.end(), samples.begin(), samples.begin() + keep);
        s.written += samples.size();
        return true;
    }
    void close(bool drain) override
    {
        std::lock_guard lock(m_mutex);
        m_streams.back().closed = true;
        // Keeps which way the sound ended: true when it was to be played out, false when it was
        // cut off.
        m_streams.back().drained = drain;
    }

    // Returns a copy made under the lock, so a test can look through it while the player's thread
    // goes on writing.
    std::vector<Stream> streams()
    {
        std::lock_guard lock(m_mutex);
        return m_streams;
    }

    // Waits (at most 10 s) until `done` holds for the recorded streams.
    template <typename Pred> bool waitFor(Pred done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The lock is already released when the predicate runs, so it may ask the player
            // itself, as waitIdle does.
            if (done(streams()))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // The tests change this only while the player is idle, so no open is under way at that moment.
    bool failOpen = false;

private:
    std::mutex m_mutex;
    std::vector<Stream> m_streams;
};

// Sample i is base + i % 1000, counted across the interleaved channels, so a lost, repeated or
// misplaced chunk shows in a comparison. Different bases tell two clips apart.
SoundClip rampClip(std::size_t frames, std::uint16_t channels, std::int16_t base)
{
    SoundClip c;
    c.sampleRate = 11025;
    c.channels = channels;
    for (std::size_t i = 0; i < frames * channels; ++i)
        c.samples.push_back(static_cast<std::int16_t>(base + static_cast<std::int16_t>(i % 1000)));
    return c;
}

struct PlayerFixture : ::testing::Test {
    // Borrowed: the player owns the output, so this is valid only as long as the player is.
    RecordingOutput* out = nullptr;
    std::unique_ptr<SoundPlayer> player;
    void SetUp() override
    {
        auto o = std::make_unique<RecordingOutput>();
        out = o.get();
        player = std::make_unique<SoundPlayer>(std::move(o));
    }
    bool waitIdle()
    {
        // Borrows the output's bounded polling loop and ignores the streams it passes in.
        return out->waitFor([this](const auto&) { return !player->busy(); });
    }
};

TEST_F(PlayerFixture, PlaysOnceWholeAndDrains)
{
    const SoundClip clip = rampClip(5000, 2, 0); // several chunks, the last one partial
    player->play(clip, false);
    ASSERT_TRUE(waitIdle());
    const auto s = out->streams();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].rate, 11025u);
    EXPECT_EQ(s[0].channels, 2);
    EXPECT_EQ(s[0].samples, clip.samples);
    EXPECT_TRUE(s[0].closed);
    EXPECT_TRUE(s[0].drained);
}

TEST_F(PlayerFixture, LoopsUntilStopped)
{
    const SoundClip clip = rampClip(700, 1, 0);
    player->play(clip, true);
    // More than three clip lengths, 2,100 samples, must be written so that the comparison below
    // stays within what was recorded.
    ASSERT_TRUE(out->waitFor(
        [&](const auto& s) { return !s.empty() && s[0].written > 3 * clip.samples.size(); }));
    EXPECT_TRUE(player->busy());
    player->stop();
    ASSERT_TRUE(waitIdle());
    const auto s = out->streams();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].closed);
    EXPECT_FALSE(s[0].drained); // cut off, not played out
    // The loop starts over from the first sample each time.
    for (std::size_t i = 0; i < 3 * clip.samples.size(); ++i)
        ASSERT_EQ(s[0].samples[i], clip.samples[i % clip.samples.size()]) << i;
    const std::size_t after = s[0].written;
    // A write takes about 200 microseconds, so 20 ms leaves room for many more if the loop were
    // still running.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(out->streams()[0].written, after);
}

TEST_F(PlayerFixture, NewSoundReplacesTheCurrentOne)
{
    player->play(rampClip(700, 1, 0), true);
    ASSERT_TRUE(out->waitFor([](const auto& s) { return !s.empty() && s[0].written > 0; }));
    // Values start at 5000, while the first clip stays below 700, so leftovers of the first sound
    // in the second stream would be seen.
    const SoundClip second = rampClip(300, 1, 5000);
    player->play(second, false);
    ASSERT_TRUE(waitIdle());
    const auto s = out->streams();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s[0].closed);
    EXPECT_FALSE(s[0].drained);
    EXPECT_EQ(s[1].samples, second.samples);
    EXPECT_TRUE(s[1].drained);
}

// The clip is set to loop, so this also shows that a failed open ends the sound instead of being
// tried again without end. The same player must work once the speaker is back.
TEST_F(PlayerFixture, NoSpeakerIsNotFatal)
{
    out->failOpen = true;
    player->play(rampClip(100, 1, 0), true);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(out->streams().empty());
    out->failOpen = false;
    player->play(rampClip(100, 1, 0), false);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(out->streams().size(), 1u);
}

TEST_F(PlayerFixture, UnreadableFileLeavesTheCurrentSound)
{
    player->play(rampClip(700, 1, 0), true);
    // The failed load must return before the current sound is touched, so the loop is still busy
    // afterwards.
    EXPECT_FALSE(player->play("/nonexistent/norvelo/fcall.wav", false));
    EXPECT_TRUE(player->busy());
    ASSERT_TRUE(player->play(std::string(NORVELO_SOUNDS_DIR) + "/telstop.wav", false));
    ASSERT_TRUE(waitIdle());
    const auto s = out->streams();
    ASSERT_FALSE(s.empty());
    // The file's rate differs from the ramp's 11025, which proves the last stream is the file.
    // Only the last is checked, because the ramp may have been replaced before it opened one.
    EXPECT_EQ(s.back().rate, 22050u);
    EXPECT_TRUE(s.back().drained);
}

// Collects the end notices of the sounds, from whatever thread they come.
struct EndLog {
    std::mutex mutex;
    std::vector<std::pair<int, SoundEnd::How>> ends;
    // The notice keeps a pointer to this log, so the log must outlive the sounds it watches. The
    // tests wait for idle before they return.
    SoundEndNotice notice(int which)
    {
        return [this, which](const SoundEnd& end) {
            std::lock_guard lock(mutex);
            ends.emplace_back(which, end.how);
        };
    }
    std::vector<std::pair<int, SoundEnd::How>> get()
    {
        std::lock_guard lock(mutex);
        return ends;
    }
};

TEST_F(PlayerFixture, EachStartedSoundTellsOnceHowItEnded)
{
    using How = SoundEnd::How;
    EndLog log;
    player->play(rampClip(300, 1, 0), false, log.notice(1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(log.get(), (std::vector<std::pair<int, How>>{{1, How::PlayedOut}}));

    player->play(rampClip(700, 1, 0), true, log.notice(2));
    // Waits until sound 2 has written something, so it is certainly cut off in the middle and not
    // replaced before its start.
    ASSERT_TRUE(out->waitFor([](const auto& s) { return s.size() == 2 && s[1].written > 0; }));
    player->play(rampClip(700, 1, 0), true, log.notice(3));  // cuts 2 off
    player->play(rampClip(300, 1, 0), false, log.notice(4)); // may replace 3 before it starts
    ASSERT_TRUE(waitIdle());
    player->play(rampClip(700, 1, 0), true, log.notice(5));
    // Sound 5 may be stopped before or after its first write; both count as cut off.
    player->stop();
    ASSERT_TRUE(waitIdle());
    auto ends = log.get();
    ASSERT_EQ(ends.size(), 5u);
    // Sorting orders the pairs by sound number, so the check is about one notice for each sound
    // and not about the order they came in.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::pair<int, How>>{{1, How::PlayedOut},
                                                      {2, How::CutOff},
                                                      {3, How::CutOff},
                                                      {4, How::PlayedOut},
                                                      {5, How::CutOff}}));

    out->failOpen = true;
    player->play(rampClip(100, 1, 0), false, log.notice(6));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(log.get().back(), std::make_pair(6, How::Failed));
}

TEST_F(PlayerFixture, OnlyARegularFileIsPlayed)
{
    EndLog log;
    EXPECT_FALSE(player->play("/dev/zero", false, log.notice(1))); // would never end
    EXPECT_FALSE(player->play(NORVELO_SOUNDS_DIR, false, log.notice(2)));
    EXPECT_FALSE(player->busy());
    // A sound that was refused never started, so the false result is the only answer and no end
    // notice follows.
    EXPECT_TRUE(log.get().empty());
}

// Has no assertion: it passes if the reset returns, since an endless loop that ignored the
// destructor would hang the test.
TEST(SoundPlayer, DestroyedWhileLooping)
{
    auto player = std::make_unique<SoundPlayer>(makeNullSoundOutput());
    player->play(rampClip(700, 1, 0), true);
    player.reset(); // joins without hanging
}

} // namespace
} // namespace norvelo
