// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

namespace fs = std::filesystem;

// Exercises the recording format, a 20-byte header followed by 50-byte codec frames, and the
// numbered files kept per peer. The plain tests work on byte arrays and names, while the fixture
// gives each test a folder named after the process and the test, so parallel runs do not collide.
// In the full path, NextRecordingPath picks the file, VoiceRecorder collects frames between start
// and stop, and ReadVoiceRecording reads the result back.
class RecordingFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("norvelo-recordings-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files under a reused process id, and these
        // would change the numbering.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path rdir() const { return RecordingsFolder(m_root); }
    // The one byte is too short for a recording, which is enough where only the name counts. A
    // missing parent folder fails silently here, so it has to exist first.
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path m_root;
};

// The first byte is the seed, so different seeds give different frames; the rest count up and wrap
// past 255.
std::array<std::uint8_t, kCodecFrameBytes> frame(std::uint8_t seed)
{
    std::array<std::uint8_t, kCodecFrameBytes> f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(seed + i);
    return f;
}

TEST(RecordingHeaderTest, LaysOutTheTimeAndDurationLittleEndian)
{
    // The third value is the weekday and the fourth the day: Saturday (6) the 19th. The eight time
    // values take 16 bits each, so 2026 = 0x07EA becomes EA 07, and the 32-bit duration follows at
    // offset 16.
    const RecordingHeader h{{2026, 12, 6, 19, 7, 5, 59, 999}, 0x01020304};
    const auto b = h.encode();
    const std::array<std::uint8_t, 20> expected = {
        0xEA, 0x07, 12, 0, 6, 0, 19, 0, 7, 0, 5, 0, 59, 0, 0xE7, 0x03, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(RecordingHeader::decode(b), h);
}

TEST(RecordingHeaderTest, LocalTimeCountsMonthsFromOneAndSundayAsZero)
{
    // 2026-12-20 is a Sunday; noon keeps the date in any time zone within twelve hours.
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026 and the
    // expected month is 12.
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 20;
    tm.tm_hour = 12;
    // A negative value lets mktime work out daylight saving time itself; a wrong fixed value could
    // shift the hour.
    tm.tm_isdst = -1;
    const auto when =
        std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(250);
    const auto t = RecordingTime::Local(when);
    EXPECT_EQ(t, (RecordingTime{2026, 12, 0, 20, 12, 0, 0, 250}));
}

TEST(VoiceRecordingParseTest, RefusesShortFilesAndDropsATrailingPartialFrame)
{
    struct Case {
        std::size_t size;
        bool ok;
        std::uint64_t frames;
    };
    // Frames are the whole 50-byte blocks after the header: 69 leaves 49 bytes and no frame, 70
    // leaves exactly one, and 4049 leaves 4029 bytes, which is 80 frames with 29 bytes dropped.
    for (const Case c :
         {Case{0, false, 0}, Case{19, false, 0}, Case{20, true, 0}, Case{69, true, 0},
          Case{70, true, 1}, Case{4020, true, 80}, Case{4049, true, 80}}) {
        std::vector<std::uint8_t> bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        auto r = ParseVoiceRecording(bytes);
        ASSERT_EQ(r.ok(), c.ok) << c.size;
        if (!c.ok) {
            EXPECT_NE(r.error().message.find("shorter than its header"), std::string::npos);
            continue;
        }
        EXPECT_EQ(r->frameCount(), c.frames) << c.size;
        EXPECT_EQ(r->frames.size(), c.frames * kCodecFrameBytes);
        // A file of 20 to 69 bytes is valid but has no frames, so there is no first element to
        // look at.
        if (c.frames) {
            EXPECT_EQ(r->frames[0], bytes[20]);
        }
    }
}

TEST(VoiceRecordingNamesTest, PeerIdsAndFileNumbers)
{
    for (const char* good : {"a", "bob7", "abcdefghijklmno", "0"})
        EXPECT_TRUE(IsRecordingPeerId(good)) << good;
    // Sixteen characters are one too many, as the fifteen above still pass. Upper case,
    // separators, dots, spaces, underscores and non-ASCII bytes are refused too.
    for (const char* bad : {"", "abcdefghijklmnop", "Bob", "..", "a/b", "a b", "a_b", "\xc3\xa9"})
        EXPECT_FALSE(IsRecordingPeerId(bad)) << bad;

    struct Case {
        const char* name;
        std::optional<std::uint32_t> number;
    };
    // The name must be a peer id, one underscore, digits and the extension, whose case does not
    // matter. 2147483647 is refused although it would fit the 32-bit result.
    for (const Case c :
         {Case{"bob_0.nvr", 0u}, Case{"bob_11.nvr", 11u}, Case{"bob_3.NVR", 3u},
          Case{"a_b_4.nvr", std::nullopt}, Case{"_5.nvr", std::nullopt},
          Case{"bob5.nvr", std::nullopt}, Case{"bob_.nvr", std::nullopt},
          Case{"bob_5.wav", std::nullopt}, Case{"bob_x.nvr", std::nullopt},
          Case{"_.nvr", std::nullopt}, Case{"bob_99999999999999999999.nvr", std::nullopt},
          Case{"bob_2147483647.nvr", std::nullopt}}) {
        EXPECT_EQ(RecordingNumber(c.name), c.number) << c.name;
    }
}

TEST_F(RecordingFolder, NextPathNumbersOnePastTheLargestAndMakesTheFolders)
{
    auto first = NextRecordingPath(rdir(), "bob");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(*first, rdir() / "bob" / "bob_0.nvr");
    EXPECT_TRUE(fs::is_directory(rdir() / "bob"));

    touch(rdir() / "bob" / "bob_3.nvr");
    touch(rdir() / "bob" / "bob_10.nvr");
    // Neither this name, which lacks a peer id, nor the .tmp file below may count; otherwise the
    // next number would be 41 or 13 instead of 11.
    touch(rdir() / "bob" / "_40.nvr");
    touch(rdir() / "bob" / "bob_12.tmp");
    auto next = NextRecordingPath(rdir(), "bob");
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, rdir() / "bob" / "bob_11.nvr");

    const auto listed = ListRecordings(rdir(), "bob");
    // The order is by number: sorting the names as text would put bob_10 before bob_3.
    EXPECT_EQ(listed,
              (std::vector<fs::path>{rdir() / "bob" / "bob_3.nvr", rdir() / "bob" / "bob_10.nvr"}));
    fs::create_directories(rdir() / "Not A Peer");
    EXPECT_EQ(ListRecordingPeers(rdir()), std::vector<std::string>{"bob"});
}

TEST_F(RecordingFolder, NextPathRefusesForeignIdsAndReportsFoldersItCannotMake)
{
    for (const char* bad : {"..", "../x", "", "Bob"}) {
        auto r = NextRecordingPath(rdir(), bad);
        EXPECT_FALSE(r.ok()) << bad;
    }
    // The id has to be refused before any folder is made, or "../x" would leave one outside the
    // recordings folder.
    EXPECT_FALSE(fs::exists(rdir() / ".." / "x"));

    // A file where the peer's folder should be.
    fs::create_directories(rdir());
    touch(rdir() / "carol");
    auto r = NextRecordingPath(rdir(), "carol");
    ASSERT_FALSE(r.ok());
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(r.error().message.rfind(kRecordingCreateError, 0), 0u) << r.error().message;
}

TEST_F(RecordingFolder, RecorderWritesHeaderAndPlayedFramesOnly)
{
    VoiceRecorder rec;
    // The clock values are passed in, so the duration is exact and the test need not wait.
    const auto t0 = VoiceRecorder::Clock::time_point{} + std::chrono::hours(5);
    rec.append(frame(1)); // not recording yet: dropped
    // Stopping an idle recorder is no error: the result holds false, meaning nothing was written.
    EXPECT_FALSE(rec.stop(t0).value());

    const auto path = NextRecordingPath(rdir(), "bob").value();
    const RecordingTime start{2026, 12, 6, 19, 7, 0, 0, 0};
    rec.start(path, start, t0);
    EXPECT_TRUE(rec.active());
    for (int i = 0; i < 80; ++i)
        rec.append(frame(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(rec.frameCount(), 80u);
    const auto stopped = rec.stop(t0 + std::chrono::milliseconds(2400));
    ASSERT_TRUE(stopped.ok()) << stopped.error().message;
    EXPECT_TRUE(stopped.value());
    EXPECT_FALSE(rec.active());
    rec.append(frame(9)); // after the stop: dropped

    // 20 + 80 * 50 = 4020; a frame kept from before the start or after the stop would add 50.
    EXPECT_EQ(fs::file_size(path), 4020u);
    auto read = ReadVoiceRecording(path);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->header, (RecordingHeader{start, 2400}));
    ASSERT_EQ(read->frameCount(), 80u);
    const auto last = frame(79);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), read->frames.end() - 50));
    // Nothing but the recording is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(rdir() / "bob"), fs::directory_iterator{}), 1);
    EXPECT_EQ(*NextRecordingPath(rdir(), "bob"), rdir() / "bob" / "bob_1.nvr");
}

TEST_F(RecordingFolder, RecorderReportsAFileItCannotWrite)
{
    VoiceRecorder rec;
    const auto t0 = VoiceRecorder::Clock::now();
    // The folder "gone" is never made. The failure is reported by stop, which must still leave the
    // recorder inactive so that it does not stay stuck in a recording.
    rec.start(m_root / "gone" / "bob_0.nvr", {}, t0);
    rec.append(frame(1));
    auto r = rec.stop(t0);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("bob_0.nvr"), std::string::npos);
    EXPECT_FALSE(rec.active());

    EXPECT_FALSE(ReadVoiceRecording(m_root / "gone" / "bob_0.nvr").ok());
}

} // namespace
} // namespace norvelo
