// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whiteboard actions as they travel to the call partner, one per reliable sync message.
// Little-endian, unaligned:
//   0  u32 kind: 0 visible count, 1 stroke, 2 clear
//   4  u32 page index
//   kinds 0 and 2 (12 bytes): 8  i32 the sender's visible own strokes of that page (0 for clear)
//   kind 1 (18 + 4n bytes):   8  i32 tool, 12 u8 colour, 13 u8 width, 14 u32 n,
//                             18 n points of i16 x, i16 y in canvas coordinates

#include "whiteboard/paint_stroke.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

enum class WhiteboardActionKind : std::uint32_t {
    WBA_VISIBLE_COUNT = 0,
    WBA_STROKE = 1,
    WBA_CLEAR = 2,
};

inline constexpr std::size_t kCountActionLength = 12;
inline constexpr std::size_t kStrokeActionHeader = 18;
// The longest message the sync channel carries.
inline constexpr std::size_t kMaxActionLength = 65535;
inline constexpr std::size_t kMaxActionPoints = (kMaxActionLength - kStrokeActionHeader) / 4;

struct WhiteboardAction {
    // Any kind other than 0 and 1 clears the page's partner strokes, as kind 2 does.
    std::uint32_t kind = 0;
    std::uint32_t page = 0;
    std::int32_t count = 0; // kinds 0 and 2
    std::int32_t tool = 0;  // kind 1
    std::uint8_t colour = 0;
    std::uint8_t width = 0;
    std::vector<PaintPoint> points;

    bool operator==(const WhiteboardAction&) const = default;
};

// Empty for a stroke with more points than one message can carry.
std::vector<std::uint8_t> EncodeWhiteboardAction(const WhiteboardAction& action);
// None when the bytes are shorter than the kind's layout or announce more points than they
// hold. The fields' values are checked where the action is applied.
std::optional<WhiteboardAction> DecodeWhiteboardAction(std::span<const std::uint8_t> bytes);

} // namespace norvelo
