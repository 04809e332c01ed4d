// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sound_player.h"
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvelo {
namespace {

using namespace std::chrono_literals;

void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

void putId(std::vector<std::uint8_t>& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

struct WavSpec {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0; // 0: channels * 2
    std::uint32_t fmtSize = 16;
    std::vector<std::int16_t> samples{1, -2, 3, -4};
    std::uint32_t dataSize = 0xFFFFFFFF; // 0xFFFFFFFF: the real size
    bool extraChunk = false;             // an odd-sized chunk before "data"
    bool dataFirst = false;
};

std::vector<std::uint8_t> makeWav(const WavSpec& s)
{
    std::vector<std::uint8_t> fmt;
    putId(fmt, "fmt ");
    put32(fmt, s.fmtSize);
    put16(fmt, s.format);
    put16(fmt, s.channels);
    put32(fmt, s.rate);
    put32(fmt, s.rate * s.channels * 2);
    put16(fmt, s.blockAlign ? s.blockAlign : static_cast<std::uint16_t>(s.channels * 2));
    put16(fmt, s.bits);
    // Real padding for a slightly longer fmt chunk; a huge claimed size stays a lie.
    if (s.fmtSize > 16 && s.fmtSize <= 64)
        fmt.resize(fmt.size() + s.fmtSize - 16);
    std::vector<std::uint8_t> data;
    putId(data, "data");
    put32(data,
          s.dataSize == 0xFFFFFFFF ? static_cast<std::uint32_t>(s.samples.size() * 2) : s.dataSize);
    for (auto v : s.samples)
        put16(data, static_cast<std::uint16_t>(v));

    std::vector<std::uint8_t> body;
    putId(body, "WAVE");
    if (s.extraChunk) {
        putId(body, "LIST");
        put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    if (s.dataFirst) {
        body.insert(body.end(), data.begin(), data.end());
        body.insert(body.end(), fmt.begin(), fmt.end());
    } else {
        body.insert(body.end(), fmt.begin(), fmt.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    std::vector<std::uint8_t> out;
    putId(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(SoundWav, OurDefaultSoundsParse)
{
    for (const char* name :
         {"tcall.wav", "fcall.wav", "already.wav", "telstop.wav", "rtxt.wav", "Alame.wav"}) {
        SCOPED_TRACE(name);
        auto clip = readSoundWav(std::string(NORVELO_SOUNDS_DIR) + "/" + name);
        ASSERT_TRUE(clip) << clip.error().message;
        EXPECT_EQ(clip->sampleRate, 22050u);
        EXPECT_EQ(clip->channels, 1);
        // The data chunk is the rest of each file after a 44-byte header.
        const FileContents raw = ReadWholeFile(std::string(NORVELO_SOUNDS_DIR) + "/" + name);
        EXPECT_EQ(clip->samples.size(), (raw.bytes.size() - 44) / 2);
    }
}

TEST(SoundWav, AcceptsStereoOtherRatesAndSkipsPaddedChunks)
{
    WavSpec s;
    s.channels = 2;
    s.rate = 44100;
    s.fmtSize = 18;
    s.extraChunk = true;
    s.samples = {10, -10, 20, -20, 30}; // a trailing half frame is dropped
    auto clip = parseSoundWav(makeWav(s));
    ASSERT_TRUE(clip) << clip.error().message;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 44100u);
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{10, -10, 20, -20}));
}

TEST(SoundWav, RefusesHostileOrForeignFiles)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto with = [](auto change) {
        WavSpec s;
        change(s);
        return makeWav(s);
    };
    auto good = makeWav({});
    auto truncated = [&](std::size_t n) { return std::vector(good.begin(), good.begin() + n); };
    auto notRiff = good;
    notRiff[0] = 'X';
    auto hugeRiff = good;
    std::memcpy(hugeRiff.data() + 4, "\xff\xff\xff\xff", 4); // harmless: size is not trusted
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not RIFF", notRiff},
        {"cut in the RIFF header", truncated(10)},
        {"cut in a chunk header", truncated(16)},
        {"cut in the fmt chunk", truncated(30)},
        {"cut before the data chunk", truncated(36)},
        {"cut in the samples", truncated(good.size() - 1)},
        {"compressed", with([](WavSpec& s) { s.format = 2; })},
        {"float", with([](WavSpec& s) {
             s.format = 3;
             s.bits = 32;
         })},
        {"8-bit", with([](WavSpec& s) { s.bits = 8; })},
        {"no channels", with([](WavSpec& s) { s.channels = 0; })},
        {"six channels", with([](WavSpec& s) { s.channels = 6; })},
        {"rate 0", with([](WavSpec& s) { s.rate = 0; })},
        {"bad block align", with([](WavSpec& s) { s.blockAlign = 3; })},
        {"short fmt", with([](WavSpec& s) { s.fmtSize = 14; })},
        {"huge fmt", with([](WavSpec& s) { s.fmtSize = 0xFFFFFFF0; })},
        {"huge data", with([](WavSpec& s) { s.dataSize = 0xFFFFFFFF - 1; })},
        {"data past the end", with([](WavSpec& s) { s.dataSize = 10; })},
        {"no samples", with([](WavSpec& s) { s.samples.clear(); })},
        {"data before fmt", with([](WavSpec& s) { s.dataFirst = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = parseSoundWav(c.bytes);
        ASSERT_FALSE(clip);
        EXPECT_NE(clip.error().message.find("not a playable WAV file"), std::string::npos);
    }
    EXPECT_TRUE(parseSoundWav(hugeRiff));
}

TEST(SoundWav, MissingFileIsAnError)
{
    auto clip = readSoundWav("/nonexistent/norvelo/tcall.wav");
    ASSERT_FALSE(clip);
    EXPECT_NE(clip.error().message.find("tcall.wav"), std::string::npos);
}

// Records what the player writes; every write takes a little time, like a device.
class RecordingOutput final : public SoundOutput {
public:
    struct Stream {
        std::uint32_t rate = 0;
        std::uint16_t channels = 0;
        std::vector<std::int16_t> samples; // the first kKeep only
        std::size_t written = 0;
        bool closed = false;
        bool drained = false;
    };
    static constexpr std::size_t kKeep = 1 << 20;

    AudioStatus open(std::uint32_t rate, std::uint16_t channels) override
    {
        std::lock_guard lock(m_mutex);
        if (failOpen)
            return Error{0, "no speaker"};
        m_streams.push_back(Stream{rate, channels, {}, 0, false, false});
        return AudioOk{};
    }
    bool write(std::span<const std::int16_t> samples) override
    {
        std::this_thread::sleep_for(200us);
        std::lock_guard lock(m_mutex);
        Stream& s = m_streams.back();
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
        m_streams.back().drained = drain;
    }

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
            if (done(streams()))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    bool failOpen = false;

private:
    std::mutex m_mutex;
    std::vector<Stream> m_streams;
};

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
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(out->streams()[0].written, after);
}

TEST_F(PlayerFixture, NewSoundReplacesTheCurrentOne)
{
    player->play(rampClip(700, 1, 0), true);
    ASSERT_TRUE(out->waitFor([](const auto& s) { return !s.empty() && s[0].written > 0; }));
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
    EXPECT_FALSE(player->play("/nonexistent/norvelo/fcall.wav", false));
    EXPECT_TRUE(player->busy());
    ASSERT_TRUE(player->play(std::string(NORVELO_SOUNDS_DIR) + "/telstop.wav", false));
    ASSERT_TRUE(waitIdle());
    const auto s = out->streams();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back().rate, 22050u);
    EXPECT_TRUE(s.back().drained);
}

TEST(SoundPlayer, DestroyedWhileLooping)
{
    auto player = std::make_unique<SoundPlayer>(makeNullSoundOutput());
    player->play(rampClip(700, 1, 0), true);
    player.reset(); // joins without hanging
}

} // namespace
} // namespace norvelo
