// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/paint_page.h"

#include <algorithm>

namespace norvelo {

// Holds the state of one whiteboard page: a background and two stroke lists, each paired with a
// visible count. AddStroke returns a number counted from 1, which AddOwnPoint and AddPeerPoint
// take to extend that stroke. Undo and redo move only the count, so hidden strokes stay stored
// until the next AddStroke on that list cuts them off. Coordinates saturate here instead of
// wrapping: 40000 becomes 32767.
PaintPoint clampPoint(std::int64_t x, std::int64_t y)
{
    constexpr std::int64_t lo = INT16_MIN;
    constexpr std::int64_t hi = INT16_MAX;
    return {static_cast<std::int16_t>(std::clamp(x, lo, hi)),
            static_cast<std::int16_t>(std::clamp(y, lo, hi))};
}

int PaintPage::AddStroke(std::int32_t tool, std::uint8_t colour, PaintPoint first,
                         std::uint8_t width, bool own)
{
    std::vector<PaintStroke>& list = own ? OwnStrokes : PeerStrokes;
    std::int32_t& visible = own ? OwnVisible : PeerVisible;
    // The count can lie outside the list, so it is clamped before the resize, which then only
    // shrinks. With five strokes and a count of 3, two are dropped and the new one becomes number
    // 4.
    const std::size_t keep =
        static_cast<std::size_t>(std::clamp<std::int64_t>(visible, 0, std::int64_t(list.size())));
    list.resize(keep);
    PaintStroke s;
    s.Tool = tool;
    s.Colour = colour;
    s.Width = width;
    s.Own = own ? 1 : 0;
    s.Points.push_back(first);
    list.push_back(std::move(s));
    visible = static_cast<std::int32_t>(list.size());
    return visible;
}

void PaintPage::AddOwnPoint(int n, PaintPoint p)
{
    if (n >= 1 && n <= OwnCount())
        OwnStrokes[static_cast<std::size_t>(n - 1)].AddPoint(p);
}

void PaintPage::AddPeerPoint(int n, PaintPoint p)
{
    if (n >= 1 && n <= static_cast<int>(PeerStrokes.size()))
        PeerStrokes[static_cast<std::size_t>(n - 1)].AddPoint(p);
}

void PaintPage::Undo()
{
    if (OwnVisible > 0)
        --OwnVisible;
}

void PaintPage::Redo()
{
    if (OwnVisible < OwnCount())
        ++OwnVisible;
}

void PaintPage::AllUndo()
{
    OwnVisible = 0;
}

void PaintPage::AllRedo()
{
    OwnVisible = OwnCount();
}

int PaintPage::DrawnPeerCount() const
{
    return std::clamp(PeerVisible, 0, static_cast<std::int32_t>(PeerStrokes.size()));
}

void PaintPage::ClearPeer()
{
    PeerStrokes.clear();
    PeerVisible = 0;
}

void PaintPage::SetBackground(PackedDib dib)
{
    // The header is read before the move takes the bytes away.
    const auto h = ReadDibHeader(dib.bytes);
    Background = std::move(dib);
    Width = h ? h->width : 0;
    // A negative height marks a top-down bitmap, so -600 is stored as 600.
    Height = h ? (h->height < 0 ? -h->height : h->height) : 0;
}

void PaintPage::ReleaseBackground()
{
    Background = {};
    Width = Height = 0;
}

} // namespace norvelo
