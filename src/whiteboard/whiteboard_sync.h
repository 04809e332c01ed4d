// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the two whiteboards of a call alike: builds the action the canvas or the Clear command
// asks for and sends it while talking, and applies the partner's actions to his strokes.
// Interface thread only.

#include "whiteboard/board_link.h"
#include "whiteboard/paint_board.h"

#include <functional>

namespace norvelo {

inline constexpr int kActionClear = 2;

class WhiteboardSync {
public:
    // enableClear: enables the whiteboard page's Clear button.
    WhiteboardSync(PaintBoard& board, BoardLink& link, std::function<void()> enableClear);

    // Kind 0 visible count, 1 the newest stroke, anything else clear. Outside a call nothing is
    // sent, then or later.
    void OnSendBoardAction(int kind);
    // The Clear command, after the board went back to one blank page: the partner drops this
    // side's strokes of every page the board had (`pagesBefore`), one clear action a page.
    void SendClear(int pagesBefore);
    // One action as the sync channel delivered it (only the call partner's reach it). Invalid
    // actions are dropped.
    void OnBoardActionArrived(std::span<const std::uint8_t> bytes);

    // The page count of the document last opened or printed into the whiteboard; received
    // actions must name a page below it (page 0 only while it is 0).
    std::uint32_t DocPageCount = 0;

private:
    PaintBoard& m_board;
    BoardLink& m_link;
    std::function<void()> m_enableClear;
};

} // namespace norvelo
