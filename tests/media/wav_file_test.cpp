// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/wav_file.h"
#include "platform/data_folder.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

// Tests WAV reading and writing, mostly on files built in memory. A WavSpec describes a file,
// valid by default, and makeWav turns it into bytes with the little-endian put helpers, so a test
// changes only the fields it is about. parseSoundWav is tried with several sample formats, rates
// and channel counts, while the voice functions are held to one fixed format. The last tests go
// through real files in the temporary folder, which they remove themselves.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    // The low half goes first, so 0x01020304 is stored as 04 03 02 01.
    put16(b, static_cast<std::uint16_t>(v));
    put16(b, static_cast<std::uint16_t>(v >> 16));
}

void putId(std::vector<std::uint8_t>& b, const char* id)
{
    // Copies exactly four characters without the terminating zero, so a shorter id needs padding,
    // as the space in "fmt " does.
    b.insert(b.end(), id, id + 4);
}

struct WavSpec {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0; // 0: channels * bits / 8
    // The size the chunk claims. The fields written always take 16 bytes, so a smaller value makes
    // the header disagree with its content.
    std::uint32_t fmtSize = 16;
    std::vector<std::int16_t> samples{1, -2, 3, -4};
    std::vector<std::uint8_t> data;      // when not empty: the data chunk's bytes, not `samples`
    std::uint32_t dataSize = 0xFFFFFFFF; // 0xFFFFFFFF: the real size
    bool extraChunk = false;             // an odd-sized chunk before "data"
    bool dataFirst = false;
};

std::vector<std::uint8_t> makeWav(const WavSpec& s)
{
    // Bytes per sample frame: two channels of 16 bits give 2 * 16 / 8 = 4.
    const auto align =
        s.blockAlign ? s.blockAlign : static_cast<std::uint16_t>(s.channels * s.bits / 8);
    std::vector<std::uint8_t> fmt;
    putId(fmt, "fmt ");
    put32(fmt, s.fmtSize);
    put16(fmt, s.format);
    put16(fmt, s.channels);
    put32(fmt, s.rate);
    put32(fmt, s.rate * align);
    put16(fmt, align);
    put16(fmt, s.bits);
    // Real padding for a slightly longer fmt chunk; a huge claimed size stays a lie.
    if (s.fmtSize > 16 && s.fmtSize <= 64)
        fmt.resize(fmt.size() + s.fmtSize - 16);
    // Raw bytes win over the 16-bit samples. With both empty, the data chunk is present but holds
    // nothing.
    std::vector<std::uint8_t> samples = s.data;
    if (samples.empty())
        for (auto v : s.samples)
            put16(samples, static_cast<std::uint16_t>(v));
    std::vector<std::uint8_t> data;
    putId(data, "data");
    put32(data, s.dataSize == 0xFFFFFFFF ? static_cast<std::uint32_t>(samples.size()) : s.dataSize);
    data.insert(data.end(), samples.begin(), samples.end());

    std::vector<std::uint8_t> body;
    putId(body, "WAVE");
    if (s.extraChunk) {
        putId(body, "LIST");
        // RIFF pads odd chunks to an even length without counting the pad byte. The chunk claims 3
        // bytes but takes 4, so a reader that skips only 3 looks for the next id one byte too
        // early.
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
    // The RIFF size leaves out its own 8-byte header: the default file has 52 bytes and says 44.
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> floatBytes(std::initializer_list<float> values)
{
    std::vector<std::uint8_t> out;
    for (float f : values) {
        std::uint32_t bits;
        // Copies the bit pattern, where a cast would convert the value: 0.5f is 0x3F000000 and is
        // stored as 00 00 00 3F.
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }
    return out;
}

// A file name in the test's temporary folder, unique to this process.
std::string tempFile(const std::string& name)
{
    return ::testing::TempDir() + "wav_" + std::to_string(::getpid()) + "_" + name;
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
        // The 44 bytes are 12 for the RIFF header, 24 for the fmt chunk and 8 for the data chunk's
        // header; each mono sample then takes 2 bytes.
        EXPECT_EQ(clip->samples.size(), (raw.bytes.size() - 44) / 2);
    }
}

TEST(SoundWav, AcceptsStereoOtherRatesAndSkipsPaddedChunks)
{
    WavSpec s;
    s.channels = 2;
    s.rate = 44100;
    // Two bytes more than the fields need, so the parser must move on by the claimed size to find
    // the next chunk.
    s.fmtSize = 18;
    s.extraChunk = true;
    s.samples = {10, -10, 20, -20, 30}; // a trailing half frame is dropped
    auto clip = parseSoundWav(makeWav(s));
    ASSERT_TRUE(clip) << clip.error().message;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 44100u);
    EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{10, -10, 20, -20}));
}

TEST(SoundWav, DecodesEightBitFloatAndCompandedSamplesToSixteenBits)
{
    struct Case {
        const char* what;
        std::uint16_t format;
        std::uint16_t bits;
        std::vector<std::uint8_t> data;
        std::vector<std::int16_t> expected;
    };
    // 8-bit samples are centred on 0x80 and scaled by 256: 0xFF gives (255 - 128) * 256 = 32512.
    // A-law has no code for zero, so its quietest values are 8 and -8.
    const std::vector<Case> cases = {
        {"8-bit PCM (unsigned)", 1, 8, {0x80, 0xFF, 0x00, 0xC0}, {0, 32512, -32768, 16384}},
        // Full scale maps to full scale; beyond it is clipped rather than wrapped.
        {"32-bit float",
         3,
         32,
         floatBytes({0.0f, 0.5f, -1.0f, 4.0f, -4.0f}),
         {0, 16384, -32768, 32767, -32768}},
        {"mu-law", 7, 8, {0xFF, 0x80, 0x00}, {0, 32124, -32124}},
        {"A-law", 6, 8, {0xD5, 0x55, 0xAA, 0x2A}, {8, -8, 32256, -32256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WavSpec s;
        s.format = c.format;
        s.bits = c.bits;
        // The formats other than PCM get the longer fmt chunk, whose last two bytes, the size of
        // any extra fields, are zero.
        s.fmtSize = c.format == 1 ? 16 : 18;
        s.data = c.data;
        auto clip = parseSoundWav(makeWav(s));
        ASSERT_TRUE(clip) << clip.error().message;
        EXPECT_EQ(clip->channels, 1);
        EXPECT_EQ(clip->sampleRate, 22050u);
        EXPECT_EQ(clip->samples, c.expected);
    }
}

TEST(SoundWav, RefusesHostileOrForeignFiles)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Applies one change to an otherwise valid file, so a refusal can be put down to that change.
    auto with = [](auto change) {
        WavSpec s;
        change(s);
        return makeWav(s);
    };
    auto good = makeWav({});
    // The count must not exceed the 52 bytes of the default file. The cuts below go by its layout:
    // RIFF header to 12, fmt header to 20, fmt fields to 36, then the data chunk.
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
        {"compressed", with([](WavSpec& s) { s.format = 2; })},
        {"24-bit", with([](WavSpec& s) {
             s.bits = 24;
             // Six bytes make two whole 24-bit samples, so it is the sample width that gets
             // refused, not a partial sample.
             s.data = {1, 2, 3, 4, 5, 6};
         })},
        {"no channels", with([](WavSpec& s) { s.channels = 0; })},
        {"six channels", with([](WavSpec& s) { s.channels = 6; })},
        {"rate 0", with([](WavSpec& s) { s.rate = 0; })},
        {"short fmt", with([](WavSpec& s) { s.fmtSize = 14; })},
        {"huge fmt", with([](WavSpec& s) { s.fmtSize = 0xFFFFFFF0; })},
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

TEST(SoundWav, KeepsTheSamplesOfAFileCutShort)
{
    auto good = makeWav({});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> expected;
    };
    WavSpec pastEnd;
    pastEnd.dataSize = 10;
    WavSpec huge;
    // 0xFFFFFFFF would select the real size, so this is the largest false size a WavSpec can
    // claim.
    huge.dataSize = 0xFFFFFFFF - 1;
    // Dropping the last byte leaves 7 of 8, which is three whole samples. The other two claim more
    // than the 8 bytes present, and all four samples are kept.
    const std::vector<Case> cases = {
        {"cut in the samples", std::vector(good.begin(), good.end() - 1), {1, -2, 3}},
        {"data past the end", makeWav(pastEnd), {1, -2, 3, -4}},
        {"huge data", makeWav(huge), {1, -2, 3, -4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = parseSoundWav(c.bytes);
        ASSERT_TRUE(clip) << clip.error().message;
        EXPECT_EQ(clip->samples, c.expected);
    }
}

TEST(SoundWav, MissingFileIsAnError)
{
    auto clip = readSoundWav("/nonexistent/norvelo/tcall.wav");
    ASSERT_FALSE(clip);
    EXPECT_NE(clip.error().message.find("tcall.wav"), std::string::npos);
}

TEST(WavFile, RoundTripAndRefusals)
{
    const std::string path = tempFile("a.wav");
    // Includes both ends of the 16-bit range, where a sign or clipping mistake would show.
    std::vector<std::int16_t> pcm{0, 1, -1, 32767, -32768, 1234};
    ASSERT_TRUE(writeVoiceWav(path, pcm));
    auto back = readVoiceWav(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), pcm);

    const FileContents file = ReadWholeFile(path);
    std::filesystem::remove(path);
    const std::vector<std::uint8_t>& bytes = file.bytes;
    ASSERT_EQ(bytes.size(), 44 + 12u);

    // Overwrites one header field in a copy, so the patches do not add up. The offsets used are 20
    // for the format, 22 for the channels, 24 for the rate and 40 for the data size.
    auto patched = [&](std::size_t offset, std::uint32_t value, int width) {
        auto b = bytes;
        if (width == 2)
            wire::storeU16(b.data() + offset, static_cast<std::uint16_t>(value));
        else
            wire::storeU32(b.data() + offset, value);
        return b;
    };
    EXPECT_FALSE(parseVoiceWav(patched(22, 2, 2)));     // stereo
    EXPECT_FALSE(parseVoiceWav(patched(24, 44100, 4))); // another rate
    EXPECT_FALSE(parseVoiceWav(patched(20, 3, 2)));     // float of 16 bits
    EXPECT_FALSE(parseVoiceWav(std::span(bytes).first(30)));
    EXPECT_FALSE(readVoiceWav(tempFile("missing.wav")));
    // A data size beyond the file is held to what is there.
    EXPECT_EQ(parseVoiceWav(patched(40, 0xFFFFFFF0u, 4)).value(), pcm);
}

TEST(WavFile, IsReadableWhileItsWriterIsStillOpen)
{
    const std::string path = tempFile("open.wav");
    WavWriter writer;
    ASSERT_TRUE(writer.open(path));
    const std::vector<std::int16_t> first{5, -6, 7};
    ASSERT_TRUE(writer.append(first));
    // Opens the file a second time by its path, so append must already have brought the samples
    // and a usable header to the file; anything left in a buffer until finish would be missing
    // here.
    auto early = readVoiceWav(path);
    ASSERT_TRUE(early) << early.error().message;
    EXPECT_EQ(early.value(), first);

    ASSERT_TRUE(writer.append(first));
    auto later = readVoiceWav(path);
    ASSERT_TRUE(later);
    // The second append adds to the first instead of replacing it: 3 + 3 samples.
    EXPECT_EQ(later->size(), 6u);
    writer.finish();
    EXPECT_FALSE(writer.isOpen());
    std::filesystem::remove(path);
}

} // namespace
} // namespace norvelo
