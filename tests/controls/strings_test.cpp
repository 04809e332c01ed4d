// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace norvelo {
namespace {

struct Lookup {
    int id;
    UiLanguage lang;
    std::string_view text;
};

TEST(Strings, AnyOfATextsIdsFindsItInEveryLanguage)
{
    const Lookup cases[] = {
        {103, UiLanguage::Japanese, "相手のユーザー名を入力"},
        {103, UiLanguage::English, "Type Norvelo Name"},
        {103, UiLanguage::Chinese, "请键入要拨呼叫的用户名"},
        {13500, UiLanguage::Japanese, "相手のユーザー名を入力"},
        {12841, UiLanguage::English, "Type Norvelo Name"},
        // Leading ideographic space and two blanks, trailing blanks: kept byte for byte.
        {132, UiLanguage::Japanese, "\u3000  オンライン"},
        {13576, UiLanguage::English, "Invalid Password. "},
        {13549, UiLanguage::English, "with "},
        {171, UiLanguage::English, "View contact\u2019s video"},
        // A text whose Japanese copy is the dialog's own, not a string of its own.
        {13504, UiLanguage::Japanese, "ログイン"},
        {12848, UiLanguage::English, "Cancel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strings::get(c.id, c.lang), c.text) << "id " << c.id;
}

TEST(Strings, DefaultLanguageIsJapanese)
{
    EXPECT_EQ(Strings::get(138), "電話を切る");
}

TEST(Strings, ByIdGivesTheIdsOwnLanguage)
{
    EXPECT_EQ(Strings::byId(111), "\u3000接続中...");
    EXPECT_EQ(Strings::byId(13531), "Connecting...");
    EXPECT_EQ(Strings::byId(12862), "正在连接...");
    EXPECT_EQ(Strings::languageOf(13531), UiLanguage::English);
    EXPECT_EQ(Strings::languageOf(12862), UiLanguage::Chinese);
    EXPECT_EQ(Strings::languageOf(111), UiLanguage::Japanese);
}

TEST(Strings, OneLanguageTextsExistOnlyInThatLanguage)
{
    EXPECT_EQ(Strings::byId(106), "Failed to Create the Windows Socket");
    EXPECT_EQ(Strings::get(106, UiLanguage::Japanese), "");
    // The offline status text has a Japanese string only; the others come from the menu.
    EXPECT_EQ(Strings::get(136, UiLanguage::Japanese), "\u3000  オフライン");
    EXPECT_EQ(Strings::get(136, UiLanguage::English), "");
    EXPECT_EQ(Strings::byId(928), std::string(48, ' '));
}

TEST(Strings, UnknownIdsGiveNothing)
{
    for (int id : {0, -1, 104, 99999}) {
        EXPECT_EQ(Strings::get(id, UiLanguage::English), "") << id;
        EXPECT_EQ(Strings::byId(id), "") << id;
        EXPECT_FALSE(Strings::contains(id)) << id;
    }
}

TEST(Strings, Utf16CopiesMatchTheTable)
{
    EXPECT_EQ(Strings::getUtf16(103, UiLanguage::Japanese), u"相手のユーザー名を入力");
    EXPECT_EQ(Strings::getUtf16(103, UiLanguage::English), u"Type Norvelo Name");
    EXPECT_EQ(Strings::getUtf16(103, UiLanguage::Chinese), u"请键入要拨呼叫的用户名");
    EXPECT_EQ(Strings::getUtf16(136, UiLanguage::Japanese), u"\u3000  オフライン");
    EXPECT_EQ(Strings::getUtf16(99999, UiLanguage::English), u"");
}

// Every string id the windows use where all three languages have a text.
TEST(Strings, IdsInUseExistInAllThreeLanguages)
{
    const int used[] = {
        103,   111,   131,   132,   133,   134,   135,   130,
        138,                                                    // main window, status and call box
        112,   113,   114,   115,   116,   117,                 // log page
        168,   170,   171,   172,   173,   174,                 // tool bar tips
        999,   998,   118,   255,   119,   1000,  1035,         // whiteboard buttons
        193,   13502, 13503, 13504, 13505, 13506, 13507,        // login
        108,   109,   148,   149,                               // login messages
        143,   105,   107,   13521, 13522, 13523, 13524, 13525, // account
        13526, 13527, 13528, 13529, 13530, 144,   145,   146,   // account
        338,   339,   340,   341,   342,   343,   1023,  345,
        346, // password
    };
    for (int id : used) {
        for (auto lang : {UiLanguage::Chinese, UiLanguage::English, UiLanguage::Japanese})
            EXPECT_FALSE(Strings::get(id, lang).empty())
                << "id " << id << " language " << static_cast<int>(lang);
    }
}

// The generator guards the table: a malformed row must stop the build.
class GenStrings : public ::testing::Test {
protected:
    int run(const std::string& table)
    {
        // One file pair per test: CTest may run the cases side by side.
        const std::string base = ::testing::TempDir() + "gen_strings_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string in = base + ".tsv";
        const std::string out = base + ".cpp";
        std::ofstream(in, std::ios::binary) << table;
        const std::string cmd =
            std::string(NORVELO_GEN_STRINGS) + " '" + in + "' '" + out + "' 2>/dev/null";
        return std::system(cmd.c_str());
    }
    const std::string header = "ja_id\ten_id\tzh_id\tja\ten\tzh\tnote\n";
};

TEST_F(GenStrings, AcceptsAWellFormedTable)
{
    EXPECT_EQ(run(header + "# comment\n1\t2\t3\tあ\tA\t啊\tx\n\t5\t\t\tB\t\t\n"), 0);
}

TEST_F(GenStrings, RejectsMalformedRows)
{
    const std::string bad[] = {
        "1\t2\t3\tあ\tA\t啊\n",                     // six columns
        "1\t2\t3\tあ\tA\t啊\tx\n1\t\t\tい\t\t\t\n", // id used twice
        "1\t2\t3\tあ\t\t啊\tx\n",                   // English id without English text
        "x\t\t\tあ\t\t\t\n",                        // not a number
        "\t\t\tあ\t\t\t\n",                         // no id at all
        "1\t\t\t\xff\t\t\t\n",                      // not UTF-8
    };
    for (const auto& row : bad)
        EXPECT_NE(run(header + row), 0) << row;
}

} // namespace
} // namespace norvelo
