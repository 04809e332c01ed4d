// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_menu.h"

#include "controls/command_action.h"
#include "controls/control_ids.h"

#include <QMenu>
#include <QMenuBar>

#include <array>

namespace norvelo {

namespace {

// Popup titles have no command; they use negative numbers here only.
enum Popup : int {
    // The values are negative so popup titles can share kRows and the MenuText lookup with the
    // commands, whose numbers in the table are all positive.
    PopupFile = -1,
    PopupView = -2,
    PopupManager = -3,
    PopupStatus = -4,
    PopupLanguage = -5,
    PopupHelp = -6,
};

// One caption in three languages. The strings are UTF-8; "&" marks the mnemonic letter and "\t"
// starts the shortcut column of a menu item.
struct MenuRow {
    int id;
    const char* zh; // UiLanguage order: Chinese, English, Japanese
    const char* en;
    const char* ja;
};

// The array size is deduced, so a new row needs no count to be changed. MenuText returns the first
// match, so an id must appear once only; a menu item whose id has no row gets an empty caption.
constexpr std::array kRows{
    MenuRow{PopupFile, "文件(&F)", "File(&F)", "ファイル(&F)"},
    MenuRow{PopupView, "查看(&V)", "View(&V)", "表示(&V)"},
    MenuRow{PopupManager, "管理(&M)", "Manager(&M)", "管理(&M)"},
    MenuRow{PopupStatus, "更改状态", "Change Status", "状態の変更"},
    MenuRow{PopupLanguage, "选择语言", "Select Language", "言語の選択"},
    MenuRow{PopupHelp, "帮助", "Help", "ヘルプ"},
    MenuRow{605, "作为新用户登录", "Log in as a New User", "新規ユーザーとしてログイン"},
    MenuRow{11481, "选项(&S)", "Options(&S)", "オプション(&S)"},
    MenuRow{1213, "更改密码", "Change Password", "パスワードの変更"},
    MenuRow{11483, "关闭\tAlt+F4", "Close\tAlt+F4", "閉じる\tAlt+F4"},
    MenuRow{993, "显示工具栏", "View Toolbar", "ツールバーの表示"},
    MenuRow{994, "显示状态栏", "View Statusbar", "ステータスバーの表示"},
    MenuRow{614, "电话", "Phone", "電話"},
    MenuRow{613, "白板", "WhiteBoard", "ホワイトボード"},
    MenuRow{975, "播放", "Record", "録音"},
    MenuRow{612, "呼叫记录", "Log", "ログ"},
    MenuRow{600, "联机", "Online", "オンライン"},
    MenuRow{601, "脱机", "Offline", "オフライン"},
    MenuRow{602, "离开", "Away", "退席中"},
    MenuRow{606, "添加好友", "Add a Friend", "フレンド追加"},
    MenuRow{609, "管理被阻止的用户", "Manage Blocked Users", "ブロック管理"},
    MenuRow{252, "日语", "Japanese", "日本語"},
    MenuRow{253, "英语", "English", "英語"},
    MenuRow{254, "中文", "Chinese", "中国語"},
    MenuRow{976, "帮助", "Help", "ヘルプ"},
    MenuRow{57664, "关于", "About", "バージョン情報"},
    MenuRow{971, "展开Norvelo", "Open Norvelo", "Norveloを開く"},
    MenuRow{972, "退出", "Quit", "終了"},
};

QAction* addItem(QMenu* menu, int id, UiLanguage lang, bool checkable = false)
{
    // "Close\tAlt+F4" only names the window manager's key; no shortcut of our own is set.
    QAction* action = menu->addAction(MenuText(id, lang));
    // The caption changes with the language, so the number is what identifies the item.
    setCommandId(action, id);
    // This only permits a tick. A new action starts unticked, so refilling a menu does not carry
    // over earlier ticks.
    action->setCheckable(checkable);
    return action;
}

// Creates the popup without inserting it: the parent owns it, but the title appears only once the
// caller passes it to addMenu.
QMenu* addPopup(QWidget* parent, int id, UiLanguage lang)
{
    auto* menu = new QMenu(MenuText(id, lang), parent);
    return menu;
}

} // namespace

QString MenuText(int commandId, UiLanguage lang)
{
    for (const MenuRow& row : kRows) {
        if (row.id != commandId)
            continue;
        // Any value other than Chinese or English falls through to the Japanese text.
        const char* text = lang == UiLanguage::Chinese   ? row.zh
                           : lang == UiLanguage::English ? row.en
                                                         : row.ja;
        return QString::fromUtf8(text);
    }
    return {};
}

// Captions are fixed when the items are created, so a language change needs another call. The
// order of the addItem and addMenu calls is the order on screen.
void FillMainMenu(QMenuBar* bar, UiLanguage lang)
{
    // Without this, a second call would append another set of titles after the first.
    bar->clear();
    QMenu* file = addPopup(bar, PopupFile, lang);
    addItem(file, toInt(CommandId::LoginAsNewUser), lang);
    addItem(file, toInt(CommandId::Options), lang);
    addItem(file, toInt(CommandId::ChangePassword), lang);
    file->addSeparator();
    addItem(file, toInt(CommandId::Close), lang);
    bar->addMenu(file);

    QMenu* view = addPopup(bar, PopupView, lang);
    addItem(view, toInt(CommandId::ViewToolbar), lang, true);
    addItem(view, toInt(CommandId::ViewStatusbar), lang, true);
    view->addSeparator();
    // No QActionGroup ties these page items together, so ticking one does not untick the others by
    // itself.
    for (CommandId page : {CommandId::ViewPhone, CommandId::ViewWhiteboard, CommandId::ViewRecord,
                           CommandId::ViewLog})
        addItem(view, toInt(page), lang, true);
    bar->addMenu(view);

    QMenu* manager = addPopup(bar, PopupManager, lang);
    // The submenu is a child of the Manager popup, so it is destroyed along with it.
    QMenu* status = addPopup(manager, PopupStatus, lang);
    for (CommandId c :
         {CommandId::PresenceOnline, CommandId::PresenceOffline, CommandId::PresenceAway})
        addItem(status, toInt(c), lang, true);
    // This call, not the creation above, sets the position: the status submenu comes before the
    // friend commands, the language and help submenus after them.
    manager->addMenu(status);
    addItem(manager, toInt(CommandId::AddFriend), lang);
    addItem(manager, toInt(CommandId::ManageBlocked), lang);
    QMenu* language = addPopup(manager, PopupLanguage, lang);
    for (CommandId c :
         {CommandId::LanguageJapanese, CommandId::LanguageEnglish, CommandId::LanguageChinese})
        addItem(language, toInt(c), lang, true);
    manager->addMenu(language);
    QMenu* help = addPopup(manager, PopupHelp, lang);
    addItem(help, toInt(CommandId::Help), lang);
    addItem(help, toInt(CommandId::About), lang);
    manager->addMenu(help);
    bar->addMenu(manager);
}

void FillTrayMenu(QMenu* menu, UiLanguage lang)
{
    // QMenu::clear deletes the actions the menu owns, so pointers to earlier tray items must not
    // be kept across a call.
    menu->clear();
    addItem(menu, toInt(CommandId::TrayOpen), lang);
    addItem(menu, toInt(CommandId::TrayQuit), lang);
}

} // namespace norvelo
