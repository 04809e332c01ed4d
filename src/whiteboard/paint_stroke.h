// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Strokes of the whiteboard: the drawing tools, the pen tables and one stroke's points.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace norvelo {

// Tool and command codes; they are also the tool bar's command ids and its tips' string ids.
enum class PaintTool : std::int32_t {
    None = 0,
    Brush = 205,
    Pencil = 206,
    WaveLine = 207,
    Hline = 208,
    Line = 209,
    Vline = 210,
    Rect = 211,
    FillRect = 212,
    Circle = 213,
    FillCircle = 214,
    Undo = 215,
    Redo = 216,
    AllUndo = 217,
    AllRedo = 218,
};

constexpr int toInt(PaintTool t)
{
    return static_cast<int>(t);
}
constexpr bool isDrawingTool(int code)
{
    return code >= toInt(PaintTool::Brush) && code <= toInt(PaintTool::FillCircle);
}
constexpr bool isUndoCommand(int code)
{
    return code >= toInt(PaintTool::Undo) && code <= toInt(PaintTool::AllRedo);
}

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Six entries each; indexes 0..4 are chosen.
inline constexpr int kPenChoices = 5;
inline constexpr std::array<Rgb, 6> PenColorTable{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}}};
inline constexpr std::array<Rgb, 6> BrushColorTable{{{255, 180, 180},
                                                     {180, 255, 180},
                                                     {180, 180, 255},
                                                     {255, 255, 180},
                                                     {180, 255, 255},
                                                     {180, 255, 180}}};
inline constexpr std::array<int, 5> PenWidthTable{1, 2, 3, 4, 5};

struct PaintPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const PaintPoint&) const = default;
};

// A point in canvas coordinates, kept to what a stroke can carry.
PaintPoint clampPoint(std::int64_t x, std::int64_t y);

struct PaintStroke {
    std::int32_t Tool = 0;
    std::uint8_t Colour = 0;
    std::uint8_t Width = 0;
    std::int32_t Own = 0;
    std::vector<PaintPoint> Points;

    void AddPoint(PaintPoint p) { Points.push_back(p); }
    std::optional<PaintPoint> Point(std::size_t i) const
    {
        return i < Points.size() ? std::optional(Points[i]) : std::nullopt;
    }
    std::size_t PointCount() const { return Points.size(); }
    bool operator==(const PaintStroke&) const = default;
};

} // namespace norvelo
