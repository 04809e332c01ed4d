// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One page of the whiteboard: its background image and two stroke lists, the user's own and
// the call partner's. Each list has a visible count: the own one is the undo position, the
// partner's follows the position the partner announces.

#include "whiteboard/packed_dib.h"
#include "whiteboard/paint_stroke.h"

#include <vector>

namespace norvelo {

class PaintPage {
public:
    // Appends a stroke with its first point after dropping the strokes of that list at or beyond
    // its visible count (undone strokes are lost); the new count becomes visible and is returned.
    int AddStroke(std::int32_t tool, std::uint8_t colour, PaintPoint first, std::uint8_t width,
                  bool own);
    // Appends a point to stroke n - 1 of the list; nothing for a stroke that does not exist.
    void AddOwnPoint(int n, PaintPoint p);
    void AddPeerPoint(int n, PaintPoint p);

    void Undo();
    void Redo();
    void AllUndo();
    void AllRedo();

    // The partner strokes shown: the smaller of the list's length and the announced count,
    // none for a negative count.
    int DrawnPeerCount() const;
    void ClearPeer();
    void SetBackground(PackedDib dib);
    void ReleaseBackground();

    PackedDib Background;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<PaintStroke> OwnStrokes;
    std::vector<PaintStroke> PeerStrokes;
    std::int32_t PeerVisible = 0;
    std::int32_t OwnVisible = 0;

    int OwnCount() const { return static_cast<int>(OwnStrokes.size()); }
};

} // namespace norvelo
