// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/call_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {
namespace {

namespace fmt = call_log_format;
namespace fs = std::filesystem;

// 2000-01-01 and 2050-01-01 at midnight UTC.
constexpr fmt::TimeWindow kUtcWindow{946684800, 2524608000};

// Builds one 40-byte record by hand, apart from the code under test: up to 16 UTF-16 units of
// name, low byte first, in bytes 0 to 31, the time in 32 to 35, the kind in 36 and zeros in the
// rest. A 16-unit name fills its field and has no terminator.
std::vector<std::uint8_t> record(std::u16string_view name, std::uint32_t time, std::uint8_t kind)
{
    std::vector<std::uint8_t> r(fmt::kRecordSize, 0);
    for (std::size_t i = 0; i < name.size() && i < 16; ++i) {
        r[2 * i] = static_cast<std::uint8_t>(name[i]);
        r[2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    // The time is stored lowest byte first: 0x5E0BE100 becomes 00 E1 0B 5E.
    for (int b = 0; b < 4; ++b)
        r[32 + b] = static_cast<std::uint8_t>(time >> (8 * b));
    r[36] = kind;
    return r;
}

// The second entry covers two limits: its name leaves no room for a terminating zero, and its time
// does not fit a signed 32-bit number, so the time must be read as unsigned.
TEST(CallLogFormat, WritesTheGoldenRecordAndReadsItBack)
{
    const std::vector<CallLogEntry> entries{
        {u"alice", 0x5E0BE100u, CallLogKind::Missed},
        {u"abcdefghijklmnop", 0x80000001u, CallLogKind::Outgoing}, // all 16 units, after 2038
    };
    const std::vector<std::uint8_t> bytes = fmt::Serialize(entries);
    // Each record takes two rows of 20 bytes. The bytes are spelled out so that an error shared by
    // writing and reading cannot go unnoticed.
    const std::vector<std::uint8_t> golden{
        'a', 0, 'l', 0, 'i', 0, 'c', 0, 'e', 0, 0,   0, 0,    0,    0,    0,    0,   0, 0,   0,
        0,   0, 0,   0, 0,   0, 0,   0, 0,   0, 0,   0, 0x00, 0xE1, 0x0B, 0x5E, 0,   0, 0,   0,
        'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g',  0,    'h',  0,    'i', 0, 'j', 0,
        'k', 0, 'l', 0, 'm', 0, 'n', 0, 'o', 0, 'p', 0, 0x01, 0x00, 0x00, 0x80, 2,   0, 0,   0,
    };
    EXPECT_EQ(bytes, golden);
    EXPECT_EQ(fmt::Parse(bytes, kUtcWindow), entries);
}

TEST(CallLogFormat, DropsInvalidRecordsAndAPartialTail)
{
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](std::vector<std::uint8_t> r) {
        bytes.insert(bytes.end(), r.begin(), r.end());
    };
    // Both ends of the window are inclusive, so each is tested with the last time kept and the
    // first one dropped.
    put(record(u"first", kUtcWindow.first, 0));     // the first second of 2000: kept
    put(record(u"early", kUtcWindow.first - 1, 0)); // dropped
    put(record(u"last", kUtcWindow.last, 1));       // the first second of 2050: kept
    put(record(u"late", kUtcWindow.last + 1, 1));   // dropped
    put(record(u"", 1000000000, 2));                // empty name: dropped
    put(record(u"kind", 1000000000, 3));            // no such kind: dropped
    bytes.insert(bytes.end(), 17, 'x');             // not a whole record
    const auto entries = fmt::Parse(bytes, kUtcWindow);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"first");
    EXPECT_EQ(entries[1].name, u"last");
    EXPECT_EQ(entries[1].kind, CallLogKind::Incoming);
}

// Of 130 records the first 30 are dropped, so the times kept run from 1000000030 to 1000000129,
// still oldest first.
TEST(CallLogFormat, KeepsTheNewestHundredRecords)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 130; ++i) {
        // The names repeat from u0 to u9, so it is the time that tells the records apart.
        const auto r = record(u"u" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)),
                              1000000000u + static_cast<std::uint32_t>(i), 2);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    const auto entries = fmt::Parse(bytes, kUtcWindow);
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front().time, 1000000030u);
    EXPECT_EQ(entries.back().time, 1000000129u);
}

TEST(CallLogFormat, WindowFollowsLocalTime)
{
    const char* old = std::getenv("TZ");
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards the pointer only tells whether TZ was set at all.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    // The window is computed while TZ is changed, and TZ is restored before the checks, so later
    // tests see the old zone.
    const fmt::TimeWindow tokyo = fmt::LocalTimeWindow();
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Tokyo is nine hours ahead of UTC, so its midnight comes 32400 seconds earlier: 946684800
    // becomes 946652400.
    EXPECT_EQ(tokyo.first, kUtcWindow.first - 9 * 3600);
    EXPECT_EQ(tokyo.last, kUtcWindow.last - 9 * 3600);
}

struct CallLogFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/calllogXXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    // Owner access is restored first, because a folder without write permission could not be
    // emptied.
    void TearDown() override
    {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
};

TEST_F(CallLogFileTest, SurvivesARunAndRemovesByNameAndKind)
{
    const fs::path path = dir / "Norvello.log";
    {
        CallLogFile log(path);
        // A log file that does not exist yet gives an empty log.
        EXPECT_TRUE(log.entries().empty());
        log.add({u"bob", 1100000000, CallLogKind::Missed});
        log.add({u"bobby", 1100000001, CallLogKind::Missed});
        log.add({u"bob", 1100000002, CallLogKind::Outgoing});
        // Name and kind must both match, and the name as a whole: bobby's missed call and bob's
        // outgoing one stay.
        log.remove(u"bob", CallLogKind::Missed);
        ASSERT_TRUE(log.save());
    }
    CallLogFile again(path);
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0].name, u"bobby");
    EXPECT_EQ(again.entries()[1].kind, CallLogKind::Outgoing);
    // Without a name or a kind nothing is filtered, so all entries go. Saving then leaves an empty
    // file rather than deleting it.
    again.remove(std::nullopt, std::nullopt);
    ASSERT_TRUE(again.save());
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(CallLogFileTest, ALogThatCannotBeReadIsLeftAlone)
{
    // Opens but cannot be read, whoever runs the test.
    const fs::path path = dir / "Norvello.log";
    fs::create_directory(path);
    CallLogFile log(path);
    EXPECT_TRUE(log.loadFailed());
    log.add({u"dave", 1100000001, CallLogKind::Missed});
    std::string error;
    // The failed load is remembered, so save refuses even though an entry has been added since.
    EXPECT_FALSE(log.save(&error));
    EXPECT_NE(error.find("left as it was"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(CallLogFileTest, AnUnreadableLogIsNeverOverwritten)
{
    // Permission bits do not stop root from reading, so the load would not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const fs::path path = dir / "Norvello.log";
    const auto r = record(u"carol", 1100000000, 1);
    // The temporary stream closes at the end of this statement, so the record is on disk before
    // the permissions change.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.data()), 40);
    ::chmod(path.c_str(), 0200);
    // The file can still be opened for writing, so permissions alone would not keep save from
    // replacing it.
    CallLogFile log(path);
    EXPECT_TRUE(log.loadFailed());
    log.add({u"dave", 1100000001, CallLogKind::Missed});
    std::string error;
    EXPECT_FALSE(log.save(&error));
    EXPECT_FALSE(error.empty());
    ::chmod(path.c_str(), 0600);
    // With reading allowed again, carol's record is still there and dave's was not written.
    EXPECT_EQ(CallLogFile(path).entries(),
              (std::vector<CallLogEntry>{{u"carol", 1100000000, CallLogKind::Incoming}}));
}

} // namespace
} // namespace norvelo
