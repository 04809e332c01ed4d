// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/whiteboard_action.h"

#include "protocol/wire.h"

namespace norvelo {

// Turns a whiteboard action into the bytes of one sync message and back again. Both directions
// choose the layout by kind alone: a stroke has the long header and its points, and every other
// kind the 12-byte form with a count. The decoder checks the length before each part it reads, so
// a short message gives no action.
std::vector<std::uint8_t> EncodeWhiteboardAction(const WhiteboardAction& a)
{
    const bool stroke = a.kind == static_cast<std::uint32_t>(WhiteboardActionKind::WBA_STROKE);
    if (stroke && a.points.size() > kMaxActionPoints)
        return {};
    // A stroke of 3 points takes 18 + 12 = 30 bytes.
    std::vector<std::uint8_t> out(stroke ? kStrokeActionHeader + 4 * a.points.size()
                                         : kCountActionLength);
    std::uint8_t* b = out.data();
    wire::storeU32(b, a.kind);
    wire::storeU32(b + 4, a.page);
    if (!stroke) {
        wire::storeU32(b + 8, static_cast<std::uint32_t>(a.count));
        return out;
    }
    wire::storeU32(b + 8, static_cast<std::uint32_t>(a.tool));
    b[12] = a.colour;
    b[13] = a.width;
    wire::storeU32(b + 14, static_cast<std::uint32_t>(a.points.size()));
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        // The cast keeps the bit pattern of a negative coordinate: -5 travels as 0xFFFB and the
        // decoder's signed cast makes it -5 again.
        wire::storeU16(b + 18 + 4 * i, static_cast<std::uint16_t>(a.points[i].x));
        wire::storeU16(b + 20 + 4 * i, static_cast<std::uint16_t>(a.points[i].y));
    }
    return out;
}

std::optional<WhiteboardAction> DecodeWhiteboardAction(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kCountActionLength)
        return std::nullopt;
    WhiteboardAction a;
    const std::uint8_t* b = bytes.data();
    a.kind = wire::loadU32(b);
    a.page = wire::loadU32(b + 4);
    if (a.kind != static_cast<std::uint32_t>(WhiteboardActionKind::WBA_STROKE)) {
        a.count = static_cast<std::int32_t>(wire::loadU32(b + 8));
        return a;
    }
    // A stroke of 12 to 17 bytes passes the first check but lacks its full header. This check also
    // keeps the subtraction below from wrapping.
    if (bytes.size() < kStrokeActionHeader)
        return std::nullopt;
    a.tool = static_cast<std::int32_t>(wire::loadU32(b + 8));
    a.colour = b[12];
    a.width = b[13];
    const std::uint32_t n = wire::loadU32(b + 14);
    // Compared by division: 18 + 4n can wrap for a hostile n.
    if (n > (bytes.size() - kStrokeActionHeader) / 4)
        return std::nullopt;
    // By now n is bounded by the bytes received, so a false count cannot cause a huge allocation.
    // A 30-byte message allows (30 - 18) / 4 = 3 points; a claim of 4 was refused above.
    a.points.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* q = b + kStrokeActionHeader + 4 * std::size_t{i};
        a.points[i] = {static_cast<std::int16_t>(wire::loadU16(q)),
                       static_cast<std::int16_t>(wire::loadU16(q + 2))};
    }
    return a;
}

} // namespace norvelo
