// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/audio_backend.h"
#include "media/fake_voice_link.h"
#include "media/file_audio_backend.h"
#include "media/null_audio_backend.h"
#include "media/portaudio_backend.h"
#include "media/wav_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

// Checks how a setting string selects an audio backend, then how the null and file backends play
// and capture blocks of 960 samples. The null backend moves only when the test calls advance(), so
// its sample counts are exact. The file backend runs by itself, so its test waits on the capture
// ring and on the played count, then closes it and reads the output file back. TempDir holds the
// WAV files and deletes its folder when the test ends.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp() writes the final name over the X's, so it needs a writable string. On failure
        // the path stays empty.
        std::string tmpl = ::testing::TempDir() + "voice_XXXXXX";
        path = ::mkdtemp(tmpl.data()) ? tmpl : std::string{};
    }
    ~TempDir()
    {
        // An empty path means that no folder was made, so there is nothing to delete.
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
};

TEST(AudioBackend, NamedByTheAudioSettingAndRefusedForUnknownOrIncompleteNames)
{
    struct Row {
        const char* spec;
        const char* kind; // nullptr: refused
    };
    // The file form needs two paths around a comma, neither of them empty. Names are
    // case-sensitive, so "Null" is refused although "null" works.
    for (const Row r :
         {Row{"", "portaudio"}, Row{"portaudio", "portaudio"}, Row{"null", "null"},
          Row{"file:/tmp/in.wav,/tmp/out.wav", "file"}, Row{"file:", nullptr},
          Row{"file:/tmp/in.wav", nullptr}, Row{"file:,/tmp/out.wav", nullptr},
          Row{"file:/tmp/in.wav,", nullptr}, Row{"alsa", nullptr}, Row{"Null", nullptr}}) {
        SCOPED_TRACE(r.spec);
        auto b = makeAudioBackend(r.spec);
        // A refused row has no backend to look into, so it must leave the loop body here.
        if (!r.kind) {
            EXPECT_FALSE(b);
            continue;
        }
        ASSERT_TRUE(b);
        AudioBackend* p = b.value().get();
        const std::string kind = r.kind;
        if (kind == "portaudio")
            EXPECT_NE(dynamic_cast<PortAudioBackend*>(p), nullptr);
        else if (kind == "null")
            EXPECT_NE(dynamic_cast<NullAudioBackend*>(p), nullptr);
        else {
            auto* f = dynamic_cast<FileAudioBackend*>(p);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->inputPath(), "/tmp/in.wav");
            EXPECT_EQ(f->outputPath(), "/tmp/out.wav");
        }
    }
}

TEST(NullAudioBackend, PlaysQueuedBlocksAndCountsOnlyRealSamples)
{
    NullAudioBackend audio;
    ASSERT_TRUE(audio.openOutput());
    PcmBlock block;
    block.fill(20000);
    audio.advance(120); // nothing queued: silence, not counted
    EXPECT_EQ(audio.playedSamples(), 0u);
    ASSERT_TRUE(audio.writeBlock(block));
    audio.setVolume(0x00008000); // about half, on the louder channel
    audio.advance(60);
    // 60 ms at 8 samples per ms are 480, half of the block. The 120 ms of silence before it are
    // not counted.
    EXPECT_EQ(audio.playedSamples(), 480u);
    const auto played = audio.takePlayed();
    // The silence is in the played signal all the same: 960 zeros come first, so the block starts
    // at index 960.
    ASSERT_EQ(played.size(), 960u + 480u);
    EXPECT_EQ(played[0], 0);
    // 20000 * 32768 / 65535 is 10000 in integer division.
    EXPECT_EQ(played[960], static_cast<std::int16_t>(20000 * 0x8000 / 0xFFFF));
    audio.resetOutput();
    EXPECT_EQ(audio.playedSamples(), 0u);
    EXPECT_EQ(audio.queuedBlocks(), 0u);
    // The reset above also dropped the half-played block, so the whole queue is free and exactly
    // kOutputQueueBlocks writes fit.
    for (std::size_t i = 0; i < kOutputQueueBlocks; ++i)
        ASSERT_TRUE(audio.writeBlock(block));
    EXPECT_FALSE(audio.writeBlock(block)); // the queue holds 128 blocks
}

TEST(FileAudioBackend, PacesInputFromAndOutputToWavFiles)
{
    TempDir dir;
    // 100 samples more than one block, so the second block has to run over the end of the input.
    // Values start at 1 because 0 would look like silence.
    std::vector<std::int16_t> signal(kBlockSamples + 100);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<std::int16_t>(i + 1);
    ASSERT_TRUE(writeVoiceWav(dir.file("in.wav"), signal));

    FileAudioBackend audio(dir.file("in.wav"), dir.file("out.wav"));
    CaptureRing ring;
    ASSERT_TRUE(audio.openOutput());
    ASSERT_TRUE(audio.openInput(ring));
    ASSERT_TRUE(audio.startInput());
    PcmBlock a, b;
    a.fill(111);
    b.fill(-222);
    ASSERT_TRUE(audio.writeBlock(a));
    ASSERT_TRUE(audio.writeBlock(b));

    PcmBlock first, second;
    ASSERT_TRUE(ring.pop(first, std::chrono::seconds(5)));
    ASSERT_TRUE(ring.pop(second, std::chrono::seconds(5)));
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[959], 960);
    EXPECT_EQ(second[0], 961);
    // Index 100 of the second block is sample 1060 of the stream, one past the end of the
    // 1060-sample signal, so it is the first value again.
    EXPECT_EQ(second[100], 1); // the input loops
    // 1920 samples are the two queued blocks. Closing earlier could cut the second one off.
    ASSERT_TRUE(test::FakeVoiceLink::waitUntil([&] { return audio.playedSamples() >= 1920; }));
    audio.close();

    auto out = readVoiceWav(dir.file("out.wav"));
    ASSERT_TRUE(out);
    const auto& pcm = out.value();
    // The output opened before the blocks were queued, so the file may begin with silence. Neither
    // block contains a 0, so the first other value marks the start.
    const auto start = std::find_if(pcm.begin(), pcm.end(), [](auto s) { return s != 0; });
    // Guards the ranges below, which reach 1920 samples past the start.
    ASSERT_GE(pcm.end() - start, 1920);
    EXPECT_TRUE(std::all_of(start, start + 960, [](auto s) { return s == 111; }));
    EXPECT_TRUE(std::all_of(start + 960, start + 1920, [](auto s) { return s == -222; }));
}

TEST(FileAudioBackend, MissingInputFails)
{
    TempDir dir;
    FileAudioBackend audio(dir.file("none.wav"), dir.file("out.wav"));
    CaptureRing ring;
    // Only the input needs an existing file; the output still opens after this failure.
    EXPECT_FALSE(audio.openInput(ring));
    EXPECT_TRUE(audio.openOutput());
    audio.close();
}

} // namespace
} // namespace norvelo
