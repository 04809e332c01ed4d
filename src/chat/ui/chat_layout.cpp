// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/chat_layout.h"

#include "chat/ui/chat_ids.h"

namespace norvelo::chat {

// Stacks the parts from top to bottom by pure arithmetic on the client size, so a hidden bar gives
// its height to the input row.
ChatLayout computeChatLayout(QSize client, int toolBarHeight, bool toolBarShown,
                             bool statusBarShown, bool minimised)
{
    const int w = client.width();
    const int h = client.height();
    const int a = toolBarShown ? toolBarHeight : 0;
    const int b = statusBarShown ? kStatusBarHeight : 0;
    const int historyHeight = 3 * h / 4 - b;

    ChatLayout l;
    l.toolBar = QRect(0, 0, w, toolBarHeight);
    l.history = QRect(0, a, w, historyHeight);
    l.formatBar = QRect(0, a + historyHeight, w, kFormatBarHeight);
    // With a 400 × 400 client, a 30-pixel tool bar and the status bar shown, the history is 280
    // high, y is 332 and the input 48 high.
    const int y = a + historyHeight + kFormatBarHeight;
    l.input = QRect(0, y, w - kSendButtonWidth, h - b - y);
    l.send = QRect(w - kSendButtonWidth, y, kSendButtonWidth, h - b - y);
    l.placeStatus = !minimised && b != 0;
    l.status = QRect(0, h - b, w, b);
    return l;
}

} // namespace norvelo::chat
