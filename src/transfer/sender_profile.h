// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What distinguishes the two block senders: the file sender (one transfer at a time, to the
// friend the user picked) and the document sender (a whiteboard document to each friend that
// asks for one). Everything else of the sender is shared.

#include "protocol/peer_codes.h"

#include <algorithm>
#include <cstdint>

namespace norvelo {

enum class SenderVariant { File, Document };

struct SenderProfile {
    SenderVariant variant;
    MsgCode blockCode;
    MsgCode ackCode;
    // The interval gives up 1/shrinkDivisor of itself when sends and acknowledgements keep
    // pace, and moves 1/approachDivisor of the gap towards the acknowledgement spacing.
    std::uint32_t shrinkDivisor;
    std::uint32_t approachDivisor;
    // The document sender looks the receiver's number up at every send; the file sender keeps
    // the number it found when the target was set.
    bool numberAtEverySend;
};

inline constexpr SenderProfile kFileSenderProfile{
    SenderVariant::File, MsgCode::FileBlock, MsgCode::FileBlockAck, 5, 4, false};
inline constexpr SenderProfile kDocumentSenderProfile{
    SenderVariant::Document, MsgCode::WbDocBlock, MsgCode::WbDocBlockAck, 2, 2, true};

// The next minimum spacing of first sends, from the current one and the mean spacings of the
// sends and of the acknowledgements (ms). Acknowledgements that come more slowly than the sends
// mean the path or the receiver cannot keep up, so the interval grows towards their spacing;
// acknowledgements that come faster let it shrink. Keeping pace, it shrinks by at least 1 ms, so
// that a rate once lowered is found again.
inline std::uint32_t AdaptInterval(const SenderProfile& p, std::uint32_t interval,
                                   std::uint32_t sendSpacing, std::uint32_t ackSpacing)
{
    const std::uint32_t gap =
        sendSpacing > ackSpacing ? sendSpacing - ackSpacing : ackSpacing - sendSpacing;
    if (gap <= 2)
        return interval - std::max(interval / p.shrinkDivisor, interval > 1 ? 1u : 0u);
    if (ackSpacing > sendSpacing) {
        const std::uint32_t x = interval + gap;
        return x - x / p.shrinkDivisor;
    }
    const std::uint32_t d = gap / p.approachDivisor;
    return d < interval ? interval - d : interval;
}

} // namespace norvelo
