// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the user's watching of the call partner's video stands, as LocalUserRecord.VideoState
// holds it.

#include <cstdint>

namespace norvelo {

enum class VideoState : std::uint32_t {
    None = 0,
    WindowOpened = 1,        // the user opened the contact's video window
    Requesting = 2,          // VideoRequest is being repeated
    FirstPiece = 3,          // the first piece arrived
    Arriving = 4,            // video arriving, requests ended
    ClosedWhileArriving = 5, // the window closed while video arrived
    Stopping = 6,            // VideoStop is being repeated
    StopConfirmed = 10,      // stop confirmed, or the window closed before any piece
    Finished = 11,
};

} // namespace norvelo
