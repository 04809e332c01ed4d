// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QString>

namespace norvelo::chat {

// The texts of the chat window's menu bar (items by command number, the four menus by their
// place 0 to 3); empty for an unknown one.
QString ChatMenuText(int commandId, UiLanguage lang);
QString ChatMenuTitle(int menu, UiLanguage lang);

// The panes' context menu (Copy, Paste, Select All by command number); empty for another one.
QString ChatContextMenuText(int commandId, UiLanguage lang);

// The chat tool bar's tip for a command; empty for a button without one.
QString ChatToolTip(int commandId, UiLanguage lang);

// The window title: the language's prefix followed by the peer id.
QString ChatTitle(const QString& peerId, UiLanguage lang);
QString ChatSendText(UiLanguage lang);
// The status text of a typing notice: the peer id directly followed by the language's text.
QString TypingStatusText(const QString& peerId, UiLanguage lang);
QString UrgentLineText(UiLanguage lang);

// Printing: the print job's name and the box shown when a page cannot be printed, the same in
// every language.
QString PrintDocumentName();
QString CantPrintText();
// Our own text for a conversation that could not be saved: the file and the system's reason.
QString SaveFailedText(const QString& path, const QString& reason, UiLanguage lang);

enum class SendRefusal { TooLong, NotQueued };
// Our own texts for a message that could not be handed to the text channel.
QString SendRefusedText(SendRefusal why, UiLanguage lang);

} // namespace norvelo::chat
