// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "whiteboard/board_link.h"
#include "whiteboard/paint_board.h"

#include <functional>
#include <map>
#include <vector>

namespace norvelo::test {

// Records what the board tells its window.
struct RecordingBoardEvents final : PaintBoardEvents {
    std::map<int, bool> enabled;
    std::vector<int> actions;
    int repaints = 0;
    std::function<void(int)> onAction;

    void EnableBoardButton(bool enable, PaintTool command) override
    {
        enabled[toInt(command)] = enable;
    }
    void SendBoardAction(int kind) override
    {
        actions.push_back(kind);
        if (onAction)
            onAction(kind);
    }
    void Repaint() override { ++repaints; }
};

// A link whose call state is set by the test; queued actions are kept or handed on.
struct FakeBoardLink final : BoardLink {
    bool talking = true;
    std::vector<std::vector<std::uint8_t>> queued;
    std::function<void(std::span<const std::uint8_t>)> deliver;

    bool Talking() override { return talking; }
    int QueueSyncMessage(std::span<const std::uint8_t> action) override
    {
        queued.emplace_back(action.begin(), action.end());
        if (deliver)
            deliver(action);
        return 1;
    }
};

} // namespace norvelo::test
