// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/env_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

namespace fs = std::filesystem;

class EnvSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name make the folder unique, so tests running in parallel do not
        // share files.
        dir = fs::temp_directory_path() /
              ("envset-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id is removed, as the first-start
        // test needs the file to be absent.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / kEnvSettingsFileName;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the file byte by byte in binary mode. A missing file gives an empty vector.
    std::vector<std::uint8_t> readAll() const
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeAll(const std::vector<std::uint8_t>& bytes) const
    {
        // Truncating matters when a test writes several contents in turn: a shorter one leaves no
        // tail of the one before.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
    fs::path file;
    const fs::path program{"/opt/norvelo"};
};

// The size is 19 bytes of switches and numbers plus six path fields of 256 bytes: 19 + 6 * 256 =
// 1555.
TEST(EnvSettingsRecord, GoldenBytesOfTheDefaults)
{
    const auto bytes = EncodeEnvSettings(DefaultEnvSettings("/p"));
    ASSERT_EQ(bytes.size(), 1555u);
    // The minutes are the four bytes from offset 2, here 20. The six sound switches start at 8 and
    // the port at 14, lowest byte first, so 0x19 0x8A is 0x8A19, or 35353.
    const std::uint8_t head[] = {1, 0, 20, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0x19, 0x8A, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    // "/p/tcall.wav" as UTF-16LE at 19, terminated; "/p/Alame.wav" at 1299.
    const std::string tcall = "/p/tcall.wav";
    // These characters are ASCII, so each has a zero high byte. Twelve of them take 24 bytes,
    // which puts the terminator at 43.
    for (std::size_t i = 0; i < tcall.size(); ++i) {
        EXPECT_EQ(bytes[19 + 2 * i], tcall[i]);
        EXPECT_EQ(bytes[19 + 2 * i + 1], 0);
    }
    EXPECT_EQ(bytes[19 + 2 * tcall.size()], 0);
    // Unit 3 is the first letter after "/p/". It differs between these neighbouring fields, so two
    // swapped paths would show.
    EXPECT_EQ(bytes[275 + 2 * 3], 'f');
    EXPECT_EQ(bytes[531 + 2 * 3], 'a');
    EXPECT_EQ(bytes[787 + 2 * 3], 't');
    EXPECT_EQ(bytes[1043 + 2 * 3], 'r');
    EXPECT_EQ(bytes[1299 + 2 * 3], 'A');
    EXPECT_EQ(bytes[1554], 0);
}

TEST(EnvSettingsRecord, RoundTripKeepsEveryFieldButThePort80Flag)
{
    EnvSettings s = DefaultEnvSettings("/p");
    s.bAutoStart = false;
    s.bAwayEnabled = true;
    s.nAwayMinutes = 7;
    s.bPopupOnCall = false;
    s.bAutoAnswer = true;
    s.soundOn = {false, true, false, true, true, false};
    s.nPort = 40000;
    s.bUsePort80 = true;
    s.path(EnvSound::Rtxt) = u"/home/ユーザー/音.wav";
    // An empty path must come back empty and not be replaced by the default sound.
    s.path(EnvSound::Alame).clear();
    const auto bytes = EncodeEnvSettings(s);
    // The port 80 flag is written as set, but decoding gives false, which is the one difference
    // between what goes in and what comes out.
    EXPECT_EQ(bytes[18], 1);
    // Starting at -1 shows that the decoder itself sets the count to 0.
    int bad = -1;
    auto back = DecodeEnvSettings(bytes, "/p", &bad);
    ASSERT_TRUE(back);
    EXPECT_EQ(bad, 0);
    EnvSettings expected = s;
    expected.bUsePort80 = false;
    EXPECT_EQ(back.value(), expected);
}

TEST(EnvSettingsRecord, ALongPathIsCutSoThatItsTerminatorFits)
{
    EnvSettings s = DefaultEnvSettings("/p");
    // A path field holds 128 units including the terminator, so 200 units cannot fit.
    s.path(EnvSound::Tcall) = std::u16string(200, u'x');
    auto back = DecodeEnvSettings(EncodeEnvSettings(s), "/p");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path(EnvSound::Tcall), std::u16string(kSoundPathUnits, u'x'));
}

TEST(EnvSettingsRecord, ABadFieldTakesItsDefaultAndTheRestHolds)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Some values sit just past a limit: 0x05A1 is 1441 minutes, one more than a day has. The port
    // 0x00010050 has 80 in its low 16 bits, so it would pass a check made after cutting it to 16
    // bits. The 256 bytes of 'z' fill a path field without a zero unit.
    const Case cases[] = {
        {"boolean 2", 0, {2}},
        {"sound switch 255", 12, {255}},
        {"no minutes", 2, {0, 0, 0, 0}},
        {"minutes beyond a day", 2, {0xA1, 0x05, 0, 0}},
        {"port 0", 14, {0, 0, 0, 0}},
        {"port 65535", 14, {0xFF, 0xFF, 0, 0}},
        {"port beyond 16 bits", 14, {0x50, 0, 1, 0}},
        {"path without terminator", 275, std::vector<std::uint8_t>(256, 'z')},
    };
    // The values differ from the defaults, so a decoder that reset more than the damaged field
    // would be noticed.
    EnvSettings custom = DefaultEnvSettings("/p");
    custom.bAutoStart = false;
    custom.soundOn = {false, false, false, false, true, false};
    custom.nAwayMinutes = 5;
    custom.nPort = 4000;
    custom.path(EnvSound::Fcall) = u"/x.wav";
    custom.bAutoAnswer = true;
    const EnvSettings defaults = DefaultEnvSettings("/p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is encoded anew for each case, so damage does not add up and the count of bad
        // fields is 1 each time.
        auto bytes = EncodeEnvSettings(custom);
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
        int bad = 0;
        auto got = DecodeEnvSettings(bytes, "/p", &bad);
        ASSERT_TRUE(got);
        EXPECT_EQ(bad, 1);
        EnvSettings expected = custom;
        // Each offset in the table matches one of these branches, which puts the default into the
        // field that was overwritten and leaves the rest as in custom.
        if (c.offset == 0)
            expected.bAutoStart = defaults.bAutoStart;
        if (c.offset == 12)
            expected.on(EnvSound::Rtxt) = defaults.on(EnvSound::Rtxt);
        if (c.offset == 2)
            expected.nAwayMinutes = kDefaultAwayMinutes;
        if (c.offset == 14)
            expected.nPort = kDefaultUdpPort;
        if (c.offset == 275)
            expected.path(EnvSound::Fcall) = defaults.path(EnvSound::Fcall);
        EXPECT_EQ(got.value(), expected);
    }
}

TEST_F(EnvSettingsFileTest, AFirstStartCreatesTheFileEmptyAndSaveWritesTheRecord)
{
    auto loaded = LoadEnvSettings(file, program);
    EXPECT_TRUE(loaded.newFile);
    EXPECT_EQ(loaded.settings, DefaultEnvSettings(program));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    // An empty file from an earlier start is a first start as well.
    EXPECT_TRUE(LoadEnvSettings(file, program).newFile);

    EnvSettings s = loaded.settings;
    // 65534 is the highest port that is stored unchanged, as 65535 is replaced when saving.
    s.nPort = 65534;
    s.bAutoAnswer = true;
    auto saved = SaveEnvSettings(file, s);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->portReplaced);
    EXPECT_EQ(fs::file_size(file), 1555u);
    // Saving goes through a temporary file, which must not remain after a success.
    EXPECT_FALSE(fs::exists(dir / "EnvSet.dat.tmp"));
    auto again = LoadEnvSettings(file, program);
    EXPECT_FALSE(again.newFile);
    EXPECT_EQ(again.settings, s);
}

TEST_F(EnvSettingsFileTest, APortOf65535IsStoredAsTheDefault)
{
    EnvSettings s = DefaultEnvSettings(program);
    s.nPort = 65535;
    auto saved = SaveEnvSettings(file, s);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->portReplaced);
    // Saving also changes the port in the caller's settings, so memory and file agree.
    EXPECT_EQ(s.nPort, kDefaultUdpPort);
    EXPECT_EQ(LoadEnvSettings(file, program).settings.nPort, kDefaultUdpPort);
}

TEST_F(EnvSettingsFileTest, AFileOfTheWrongSizeIsUnusableAndLeftAsItIs)
{
    // The sizes are far too short, one byte short and one byte too long. Size 0 is not among them
    // because an empty file counts as a first start.
    for (std::size_t size : {std::size_t{1}, std::size_t{1554}, std::size_t{1556}}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes(size, 1);
        writeAll(bytes);
        auto loaded = LoadEnvSettings(file, program);
        EXPECT_TRUE(loaded.unusable);
        EXPECT_FALSE(loaded.newFile);
        EXPECT_EQ(loaded.settings, DefaultEnvSettings(program));
        // Loading must not write to a file it cannot use, so the bytes are compared with those
        // written before.
        EXPECT_EQ(readAll(), bytes);
    }
}

TEST_F(EnvSettingsFileTest, AFailedSaveLeavesTheOldFileWhole)
{
    EnvSettings s = DefaultEnvSettings(program);
    s.nPort = 1234;
    ASSERT_TRUE(SaveEnvSettings(file, s));
    const auto before = readAll();
    // The temporary file's place is taken by a folder, so the write cannot start.
    fs::create_directories(dir / "EnvSet.dat.tmp" / "x");
    s.nPort = 4321;
    EXPECT_FALSE(SaveEnvSettings(file, s));
    EXPECT_EQ(readAll(), before);
}

// A reset keeps both port fields and returns the rest to the defaults. The changed auto answer
// switch and sound path show that it does something.
TEST(EnvSettingsRecord, DefaultKeepsThePort)
{
    EnvSettings s = DefaultEnvSettings("/p");
    s.nPort = 999;
    s.bUsePort80 = true;
    s.bAutoAnswer = true;
    s.path(EnvSound::Tcall) = u"/a.wav";
    ResetToDefaults(s, "/p");
    EnvSettings expected = DefaultEnvSettings("/p");
    expected.nPort = 999;
    expected.bUsePort80 = true;
    EXPECT_EQ(s, expected);
}

} // namespace
} // namespace norvelo
