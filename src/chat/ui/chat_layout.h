// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

namespace norvelo::chat {

// Where the chat window's parts sit in its client area of size W × H: the tool bar on top, the
// history pane over the upper three quarters less the status bar, the 22-pixel formatting bar
// under it, the input box with the 40-pixel Send button at its right, and the 20-pixel status
// bar at the bottom.
struct ChatLayout {
    QRect toolBar;
    QRect history;
    QRect formatBar;
    QRect input;
    QRect send;
    QRect status;
    bool placeStatus = false; // false while minimised or with the status bar hidden
};

ChatLayout computeChatLayout(QSize client, int toolBarHeight, bool toolBarShown,
                             bool statusBarShown, bool minimised);

} // namespace norvelo::chat
