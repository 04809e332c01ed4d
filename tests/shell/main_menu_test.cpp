// SPDX-License-Identifier: GPL-3.0-or-later
// Every item of the main and tray menus, in each language, against the texts users are told.
#include "controls/command_action.h"
#include "shell/main_menu.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>

namespace norvelo {
namespace {

struct Texts {
    const char* zh;
    const char* en;
    const char* ja;
};

// Command id → the item's text in Chinese, English and Japanese.
const std::map<int, Texts>& expectedTexts()
{
    // The table is built on the first call and then shared, so callers can hold references into
    // it.
    static const std::map<int, Texts> table{
        {605, {"作为新用户登录", "Log in as a New User", "新規ユーザーとしてログイン"}},
        {11481, {"选项(&S)", "Options(&S)", "オプション(&S)"}},
        {1213, {"更改密码", "Change Password", "パスワードの変更"}},
        {11483, {"关闭\tAlt+F4", "Close\tAlt+F4", "閉じる\tAlt+F4"}},
        {993, {"显示工具栏", "View Toolbar", "ツールバーの表示"}},
        {994, {"显示状态栏", "View Statusbar", "ステータスバーの表示"}},
        {614, {"电话", "Phone", "電話"}},
        {613, {"白板", "WhiteBoard", "ホワイトボード"}},
        {975, {"播放", "Record", "録音"}},
        {612, {"呼叫记录", "Log", "ログ"}},
        {600, {"联机", "Online", "オンライン"}},
        {601, {"脱机", "Offline", "オフライン"}},
        {602, {"离开", "Away", "退席中"}},
        {606, {"添加好友", "Add a Friend", "フレンド追加"}},
        {609, {"管理被阻止的用户", "Manage Blocked Users", "ブロック管理"}},
        {252, {"日语", "Japanese", "日本語"}},
        {253, {"英语", "English", "英語"}},
        {254, {"中文", "Chinese", "中国語"}},
        {976, {"帮助", "Help", "ヘルプ"}},
        {57664, {"关于", "About", "バージョン情報"}},
        {971, {"展开Norvelo", "Open Norvelo", "Norveloを開く"}},
        {972, {"退出", "Quit", "終了"}},
    };
    return table;
}

// Every command item of a menu tree, by id.
void collect(const QMenu& menu, std::map<int, QString>& out)
{
    // Submenus are entered but their own titles are not recorded, and separators are skipped. If
    // an id occurs twice, the text found later replaces the earlier one.
    for (QAction* a : menu.actions()) {
        if (a->menu())
            collect(*a->menu(), out);
        else if (!a->isSeparator())
            out[commandIdOf(a)] = a->text();
    }
}

TEST(MainMenu, EveryItemInEveryLanguageHasItsText)
{
    for (UiLanguage lang : {UiLanguage::Chinese, UiLanguage::English, UiLanguage::Japanese}) {
        // Bar and tray are new for each language, so no text from the previous round can remain.
        QMenuBar bar;
        FillMainMenu(&bar, lang);
        QMenu tray;
        FillTrayMenu(&tray, lang);
        std::map<int, QString> items;
        // Each top-level entry of the bar is taken to have a menu, so its pointer is used without
        // a check.
        for (QAction* a : bar.actions())
            collect(*a->menu(), items);
        // The tray items join the same map, so an id found in both menus counts once, with the
        // tray's text.
        collect(tray, items);
        // The loop below looks up expected ids and would miss a surplus item. Comparing the sizes,
        // 22 ids in the table, catches that.
        EXPECT_EQ(items.size(), expectedTexts().size());
        for (const auto& [id, texts] : expectedTexts()) {
            const char* want = lang == UiLanguage::Chinese   ? texts.zh
                               : lang == UiLanguage::English ? texts.en
                                                             : texts.ja;
            SCOPED_TRACE(std::to_string(id) + " in language " +
                         std::to_string(static_cast<int>(lang)));
            // The check must come first and be fatal, because operator[] would insert an empty
            // text for a missing id.
            ASSERT_TRUE(items.contains(id));
            EXPECT_EQ(items[id].toStdString(), want);
        }
    }
}

} // namespace
} // namespace norvelo
