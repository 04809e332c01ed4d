// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/chat_texts.h"

#include "chat/ui/chat_ids.h"
#include "controls/ui_text.h"

#include <array>

namespace norvelo::chat {

namespace {

// Supplies the chat window's wording in the requested language. Menu, context menu and failure
// texts come from the tables here, searched by number and resolved with PickText; tool tips,
// titles and status texts come from the numbered strings of the shared UI text functions. Lookups
// by an unknown number end in an empty string, so callers can probe without checking first.
// Nothing here keeps state, so a language switch means asking for each text again.
struct Texts {
    int id;
    const char* ja;
    const char* en;
    const char* zh;
};

// Menus 312 (Japanese), 13698 (English) and 12993 (Chinese).
constexpr std::array kMenuItems{
    Texts{toInt(ChatCommand::Save), "保存(&S)", "Save(&S)", "保存(&S)"},
    Texts{toInt(ChatCommand::Print), "Print(&P)", "Print(&P)", "打印(&P)"},
    Texts{toInt(ChatCommand::Close), "閉じる\tAlt+F4", "Exit\tAlt+F4", "关闭\tAlt+F4"},
    Texts{toInt(ChatCommand::Cut), "切り取り(&T)", "Cut(&T)", "剪切(&T)"},
    Texts{toInt(ChatCommand::Copy), "ｺﾋﾟｰ(&C)", "Copy(&C)", "复制(&C)"},
    Texts{toInt(ChatCommand::Paste), "貼り付け(&P)", "Paste(&P)", "粘贴(&P)"},
    Texts{toInt(ChatCommand::Delete), "削除(&E)", "Delete(&E)", "清除(&E)"},
    Texts{toInt(ChatCommand::SelectAll), "すべて選択(&A)", "Select All(&A)", "全部选择(&A)"},
    Texts{toInt(ChatCommand::ViewToolbar), "ツールバー", "View Toolbar", "工具兰"},
    Texts{toInt(ChatCommand::ViewStatusbar), "ステータスバー", "View Statusbar", "状态兰"},
    Texts{toInt(ChatCommand::Help), "メッセージヘルプ", "help", "帮助"},
    Texts{toInt(ChatCommand::About), "Norveloについて", "About", "关于Norvelo"},
};

// Here id is the menu's place in the bar, not a command number, so these rows must not be merged
// with kMenuItems.
constexpr std::array kMenuTitles{
    Texts{0, "ﾌｧｲﾙ(&F)", "File(&F)", "文件(&F)"},
    Texts{1, "編集(&E)", "Edit(&E)", "编辑(&E)"},
    Texts{2, "表示(&V)", "View(&V)", "查看(&V)"},
    Texts{3, "ﾍﾙﾌﾟ(&H)", "Help(&H)", "帮助(&H)"},
};

// Menus 302 (Japanese), 13701 (English) and 12997 (Chinese).
constexpr std::array kContextMenuItems{
    Texts{toInt(ChatCommand::Copy), "ｺﾋﾟｰ(&C)", "Copy(&C)", "复制(&C)"},
    Texts{toInt(ChatCommand::Paste), "貼り付け(&P)", "Paste(&P)", "粘贴(&P)"},
    Texts{toInt(ChatCommand::SelectAll), "すべて選択", "Select All", "全部选择"},
};

// %1 takes the path and %2 the reason; a translation may reorder them but must keep both.
constexpr Texts kSaveFailed{0, "会話を %1 に保存できませんでした: %2",
                            "The conversation could not be saved to %1: %2",
                            "无法将对话保存到 %1：%2"};

// SendRefusedText picks rows by position, not by id: row 0 is the too-long text and row 1 serves
// the other refusal. Keep this order.
constexpr std::array kRefusals{
    Texts{0, "メッセージが長すぎるため送信できません。", "The message is too long to send.",
          "消息太长，无法发送。"},
    Texts{1, "メッセージを送信できませんでした。", "The message could not be sent.",
          "消息未能发送。"},
};

} // namespace

QString ChatMenuText(int commandId, UiLanguage lang)
{
    for (const Texts& t : kMenuItems)
        if (t.id == commandId)
            return PickText(t, lang);
    return {};
}

QString ChatMenuTitle(int menu, UiLanguage lang)
{
    for (const Texts& t : kMenuTitles)
        if (t.id == menu)
            return PickText(t, lang);
    return {};
}

// Searches its own table because wording can differ from the menu bar: Select All has no (&A)
// mnemonic here.
QString ChatContextMenuText(int commandId, UiLanguage lang)
{
    for (const Texts& t : kContextMenuItems)
        if (t.id == commandId)
            return PickText(t, lang);
    return {};
}

QString PrintDocumentName()
{
    return uiStringById(127);
}

QString CantPrintText()
{
    return uiStringById(126);
}

QString SaveFailedText(const QString& path, const QString& reason, UiLanguage lang)
{
    // Both values go into one arg() call, which substitutes them in a single pass. A path that
    // itself contains "%2" therefore stays intact, where chained arg() calls would put the reason
    // inside it.
    return PickText(kSaveFailed, lang).arg(path, reason);
}

QString ChatToolTip(int commandId, UiLanguage lang)
{
    // ChatCommand has int as its fixed underlying type, so casting any number is well defined and
    // unlisted ones reach the default.
    switch (static_cast<ChatCommand>(commandId)) {
    case ChatCommand::Save:
        return uiString(164, lang);
    case ChatCommand::Print:
        return uiString(165, lang);
    case ChatCommand::BackgroundColor:
        return uiString(166, lang);
    // The same string number also serves UrgentLineText, so changing that string alters both the
    // tip and the line.
    case ChatCommand::Urgent:
        return uiString(153, lang);
    case ChatCommand::DeleteAll:
        return uiString(167, lang);
    default:
        return {};
    }
}

QString ChatTitle(const QString& peerId, UiLanguage lang)
{
    // The id is joined directly, so any space between prefix and id has to be part of the string
    // itself.
    return uiString(151, lang) + peerId;
}

QString ChatSendText(UiLanguage lang)
{
    return uiString(13552, lang);
}

QString TypingStatusText(const QString& peerId, UiLanguage lang)
{
    return peerId + uiString(152, lang);
}

QString UrgentLineText(UiLanguage lang)
{
    return uiString(153, lang);
}

QString SendRefusedText(SendRefusal why, UiLanguage lang)
{
    return PickText(kRefusals[why == SendRefusal::TooLong ? 0 : 1], lang);
}

} // namespace norvelo::chat
